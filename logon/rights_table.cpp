// The rights table's records, its text form, and the host groups of a user.
#include "logon/rights_table.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char USER_WORD[] = "user";
constexpr const char GROUP_WORD[] = "group";

// The kind is compared along with the name, so a user and a group of the same name are two
// separate lines. The match is exact, case included, and -1 means that no line has this name.
int index_of(const RightsTable& table, bool group, const char* name) {
    for (int i = 0; i < table.count; ++i) {
        const RightsEntry& e = table.entries[i];
        if (e.group == group && std::strcmp(e.name, name) == 0) return i;
    }
    return -1;
}

// The pointer leads into the table's own array, so it names a different line once rights_remove()
// has moved the entries up.
RightsEntry* find(RightsTable* table, bool group, const char* name) {
    int i = index_of(*table, group, name);
    return i < 0 ? nullptr : &table->entries[i];
}

// Refuses a text that does not fit instead of cutting it, since a cut name would be another name.
// A length equal to `size` is already too long because the terminator needs a byte.
bool copy_field(char* out, size_t size, const char* text, size_t length) {
    if (length >= size) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// Works by lengths throughout, because the line is not terminated. In "user:anna:AB" (length 12)
// kind is 4, the second colon is at 9 and 12 - 10 = 2 characters are left for the rights. Colons
// after the second belong to the rights text. On false `entry` may be partly filled, so the caller
// must drop it.
bool parse_line(const char* line, size_t length, RightsEntry* entry) {
    const char* first = static_cast<const char*>(std::memchr(line, ':', length));
    if (first == nullptr) return false;
    size_t kind = static_cast<size_t>(first - line);
    // sizeof counts the terminator, hence the - 1. Comparing the length first keeps "use" and
    // "users" from passing as "user".
    if (kind == sizeof USER_WORD - 1 && std::memcmp(line, USER_WORD, kind) == 0)
        entry->group = false;
    else if (kind == sizeof GROUP_WORD - 1 && std::memcmp(line, GROUP_WORD, kind) == 0)
        entry->group = true;
    else
        return false;
    size_t rest = length - kind - 1;
    const char* second = static_cast<const char*>(std::memchr(first + 1, ':', rest));
    if (second == nullptr) return false;
    if (!copy_field(entry->name, sizeof entry->name, first + 1,
                    static_cast<size_t>(second - first - 1)) ||
        !copy_field(entry->rights, sizeof entry->rights, second + 1,
                    length - static_cast<size_t>(second + 1 - line)))
        return false;
    return rights_name_valid(entry->name) && user_rights_valid(entry->rights);
}

// `field` has no terminator, so only its first `*used` characters are searched. "AB" followed by
// "BC" gives "ABC" with `*used` at 3; what comes after a full field is dropped.
void add_rights(const char* rights, char* field, int* used) {
    for (const char* r = rights; *r && *used < USER_RIGHTS_MAX; ++r)
        if (std::memchr(field, *r, static_cast<size_t>(*used)) == nullptr) field[(*used)++] = *r;
}

}  // namespace

bool rights_name_valid(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > static_cast<size_t>(RIGHTS_NAME_MAX)) return false;
    // Bytes above 127 are refused whether char is signed (they are below 33) or not (they are
    // above 126). A colon would split the line at the wrong place when it is read back.
    for (const char* p = name; *p; ++p)
        if (*p < 33 || *p > 126 || *p == ':') return false;
    return true;
}

void rights_parse(const char* text, size_t length, RightsTable* table) {
    table->count = 0;
    table->bad_line = 0;
    size_t at = 0;
    // Comments and empty lines are numbered too, so bad_line is the line's place in the file.
    for (int number = 1; at < length; ++number) {
        const char* line = text + at;
        const char* end = static_cast<const char*>(std::memchr(line, '\n', length - at));
        size_t n = end ? static_cast<size_t>(end - line) : length - at;
        // Steps on before the "\r" is taken off `n`; afterwards the step would be one byte short.
        at += n + (end ? 1 : 0);
        if (n > 0 && line[n - 1] == '\r') --n;
        if (n == 0 || line[0] == '#') continue;
        RightsEntry entry{};
        // The order counts: parse_line() fills the entry that find() then looks up. A good line
        // beyond RIGHTS_ENTRY_MAX is treated as a bad one.
        bool good = parse_line(line, n, &entry) && table->count < RIGHTS_ENTRY_MAX &&
                    find(table, entry.group, entry.name) == nullptr;
        if (good)
            table->entries[table->count++] = entry;
        else if (table->bad_line == 0)
            table->bad_line = number;
    }
}

bool rights_format(const RightsTable& table, char* text, size_t size, size_t* length) {
    size_t at = 0;
    for (int i = 0; i < table.count; ++i) {
        const RightsEntry& e = table.entries[i];
        int n = std::snprintf(text + at, size - at, "%s:%s:%s\n", e.group ? GROUP_WORD : USER_WORD,
                              e.name, e.rights);
        // snprintf returns the length it needed, so a value that reaches the space left means a
        // cut line. Going on only below it also keeps `size - at` above zero.
        if (n < 0 || static_cast<size_t>(n) >= size - at) return false;
        at += static_cast<size_t>(n);
    }
    *length = at;
    return true;
}

int rights_set(RightsTable* table, bool group, const char* name, const char* rights) {
    if (!rights_name_valid(name)) return USER_BAD_NAME;
    if (!user_rights_valid(rights)) return USER_BAD_RIGHTS;
    RightsEntry* e = find(table, group, name);
    if (e == nullptr) {
        // Checked only for a new name, so the rights of an existing line can still be changed in a
        // full table.
        if (table->count >= RIGHTS_ENTRY_MAX) return USER_TABLE_FULL;
        e = &table->entries[table->count++];
        e->group = group;
        std::snprintf(e->name, sizeof e->name, "%s", name);
    }
    std::snprintf(e->rights, sizeof e->rights, "%s", rights);
    return USER_OK;
}

int rights_remove(RightsTable* table, bool group, const char* name) {
    RightsEntry* e = find(table, group, name);
    if (e == nullptr) return USER_NOT_FOUND;
    int index = static_cast<int>(e - table->entries);
    // Closes the gap by moving the later entries up, which keeps the order in which
    // rights_format() writes them.
    for (int i = index; i + 1 < table->count; ++i) table->entries[i] = table->entries[i + 1];
    --table->count;
    return USER_OK;
}

void rights_of(const RightsTable& table, const char* user, const HostGroups& groups,
               char field[USER_RIGHTS_MAX]) {
    std::memset(field, ' ', USER_RIGHTS_MAX);
    int used = 0;
    // The user's own rights go in first, so they have precedence if the field fills up.
    int own = index_of(table, false, user);
    if (own >= 0) add_rights(table.entries[own].rights, field, &used);
    for (int g = 0; g < groups.count; ++g) {
        int i = index_of(table, true, groups.names[g]);
        if (i >= 0) add_rights(table.entries[i].rights, field, &used);
    }
}

void host_groups_of(const char* user, HostGroups* groups) {
    groups->count = 0;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // An unknown name is no error to getpwnam_r: it returns 0 and leaves `found` null, so both are
    // tested.
    if (getpwnam_r(user, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return;
    gid_t ids[RIGHTS_GROUPS_MAX];
    int count = RIGHTS_GROUPS_MAX;
    // More groups than fit: the first RIGHTS_GROUPS_MAX are looked at.
    getgrouplist(user, entry.pw_gid, ids, &count);
    // When the array is too small, getgrouplist leaves the full number of groups in `count`, which
    // would lead the loop past the end of `ids`.
    if (count > RIGHTS_GROUPS_MAX) count = RIGHTS_GROUPS_MAX;
    for (int i = 0; i < count; ++i) {
        group g{};
        group* got = nullptr;
        char names[4096];
        if (getgrgid_r(ids[i], &g, names, sizeof names, &got) != 0 || got == nullptr) continue;
        // Left out rather than cut, because a cut name could match the line of another group.
        if (std::strlen(g.gr_name) > static_cast<size_t>(RIGHTS_NAME_MAX)) continue;
        std::snprintf(groups->names[groups->count++], RIGHTS_NAME_MAX + 1, "%s", g.gr_name);
    }
}
