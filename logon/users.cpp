// The user file's records, its text form, and the password hashes.
#include "logon/users.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/bytes.h"

namespace {

// Takes text that need not be NUL-terminated and refuses it rather than truncating. A length equal
// to size fails too, because the terminator needs a byte: a 9-byte field holds at most 8
// characters. On failure out is left untouched.
bool copy_field(char* out, size_t size, const char* text, size_t length) {
    if (length >= size) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// Ignores ASCII case, so "Bob" and "BOB" are the same user in lookups and duplicate checks.
bool same_name(const char* a, const char* b) {
    while (*a && *b) {
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
        ++a;
        ++b;
    }
    // At least one string has ended here, so this is true only when both have: "BOB" against
    // "BOBBY" compares NUL with 'B' and fails.
    return *a == *b;
}

// The pointer leads into the table itself, so writes through it change the stored record. It stops
// meaning the same user once users_remove shifts the entries.
UserRecord* find_mutable(UserTable* table, const char* name) {
    for (int i = 0; i < table->count; ++i) {
        if (same_name(table->users[i].name, name)) return &table->users[i];
    }
    return nullptr;
}

// Checks only what the file format needs: not empty, not too long, printable, no space and no ':'
// separator. It doesn't check that the text is a real crypt hash, so "xyz" passes.
bool hash_valid(const char* hash) {
    size_t n = std::strlen(hash);
    if (n == 0 || n > static_cast<size_t>(USER_HASH_MAX)) return false;
    for (const char* p = hash; *p; ++p) {
        if (*p < 33 || *p > 126 || *p == ':') return false;
    }
    return true;
}

// Parses one line (without its line end) into a record.
bool parse_line(const char* line, size_t length, UserRecord* user) {
    // The line isn't NUL-terminated, so the searches are bounded by length. For "BOB:xyz:AB"
    // (length 10) first is at 3, rest is 6 and second is at 7, which gives fields of 3, 3 and 2
    // characters.
    const char* first = static_cast<const char*>(std::memchr(line, ':', length));
    if (first == nullptr) return false;
    size_t rest = length - static_cast<size_t>(first + 1 - line);
    const char* second = static_cast<const char*>(std::memchr(first + 1, ':', rest));
    if (second == nullptr) return false;
    if (!copy_field(user->name, sizeof user->name, line, static_cast<size_t>(first - line)) ||
        !copy_field(user->hash, sizeof user->hash, first + 1,
                    static_cast<size_t>(second - first - 1)) ||
        !copy_field(user->rights, sizeof user->rights, second + 1,
                    length - static_cast<size_t>(second + 1 - line))) {
        return false;
    }
    // A third ':' isn't looked for above. It ends up in the rights field, where user_rights_valid
    // rejects it. Empty rights are accepted, empty names and hashes are not.
    return user_name_valid(user->name) && hash_valid(user->hash) && user_rights_valid(user->rights);
}

// Compares without stopping at the first difference.
bool same_secret(const char* a, const char* b) {
    size_t na = std::strlen(a);
    size_t nb = std::strlen(b);
    // Unequal lengths set diff from the start, so a matching prefix can't pass as a full match.
    unsigned char diff = na == nb ? 0 : 1;
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A hash no password gives, checked for a missing user so that a wrong
// name costs the same time as a wrong password.
const char DUMMY_SETTING[] = "$y$j9T$F5Jx5fExrKuPp53xLKQ..1$";

}  // namespace

bool user_name_valid(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > static_cast<size_t>(USER_NAME_MAX)) return false;
    for (const char* p = name; *p; ++p) {
        if (*p < 33 || *p > 126 || *p == ':') return false;
    }
    return true;
}

// Unlike a name, rights may be empty: a user without rights is a valid record.
bool user_rights_valid(const char* rights) {
    if (std::strlen(rights) > static_cast<size_t>(USER_RIGHTS_MAX)) return false;
    for (const char* p = rights; *p; ++p) {
        if (*p < 33 || *p > 126 || *p == ':') return false;
    }
    return true;
}

// Returns the first character outside A-Z, 0-9 and '*', or null if there is none. For "A1b*" the
// result points at "b*". Such characters still pass user_rights_valid, so this is a separate
// check.
const char* user_rights_unmatchable(const char* rights) {
    for (const char* p = rights; *p; ++p) {
        bool matchable = (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '*';
        if (!matchable) return p;
    }
    return nullptr;
}

bool hash_is_yescrypt(const char* hash) {
    return std::strncmp(hash, "$y$", 3) == 0;
}

// Spaces are allowed except as the last character: " abc" passes, "abc " doesn't.
bool user_password_valid(const char* password) {
    size_t n = std::strlen(password);
    if (n == 0 || n > static_cast<size_t>(USER_PASSWORD_MAX) || password[n - 1] == ' ')
        return false;
    for (const char* p = password; *p; ++p) {
        if (*p < 32 || *p > 126) return false;
    }
    return true;
}

// Bad lines are skipped and the rest still load. bad_line keeps the number of the first one,
// counted from 1 with blank and comment lines included, and 0 means none. A record beyond USER_MAX
// also counts as bad.
void users_parse(const char* text, size_t length, UserTable* table) {
    table->count = 0;
    table->bad_line = 0;
    size_t at = 0;
    int line_number = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n') ++end;
        ++line_number;
        size_t line_length = end - at;
        if (line_length > 0 && text[at + line_length - 1] == '\r') --line_length;
        const char* line = text + at;
        // Moves on before the tests below, since their continue would otherwise repeat the same
        // line forever.
        at = end + 1;
        if (line_length == 0 || line[0] == '#') continue;
        UserRecord user;
        bool duplicate = false;
        bool good = parse_line(line, line_length, &user);
        if (good) duplicate = users_find(*table, user.name) != nullptr;
        if (!good || duplicate || table->count == USER_MAX) {
            // A second line for one name would make it unclear which
            // password counts: the first one does, the file is marked bad.
            if (table->bad_line == 0) table->bad_line = line_number;
            continue;
        }
        table->users[table->count++] = user;
    }
}

// Writes records only, so comments and blank lines skipped by users_parse aren't restored. On
// failure length is not set, though text may already hold some records.
bool users_format(const UserTable& table, char* text, size_t size, size_t* length) {
    size_t n = 0;
    for (int i = 0; i < table.count; ++i) {
        const UserRecord& user = table.users[i];
        size_t need =
            std::strlen(user.name) + std::strlen(user.hash) + std::strlen(user.rights) + 3;
        if (n + need > size) return false;
        n += static_cast<size_t>(
            std::snprintf(text + n, size - n, "%s:%s:%s\n", user.name, user.hash, user.rights));
    }
    *length = n;
    return true;
}

const UserRecord* users_find(const UserTable& table, const char* name) {
    for (int i = 0; i < table.count; ++i) {
        if (same_name(table.users[i].name, name)) return &table.users[i];
    }
    return nullptr;
}

// All checks come before count is raised, so a refused call leaves the table unchanged. The
// copies' results are ignored because the validators have already limited the lengths; each field
// must hold its maximum plus a NUL.
int users_add(UserTable* table, const char* name, const char* hash, const char* rights) {
    if (!user_name_valid(name)) return USER_BAD_NAME;
    if (!user_rights_valid(rights)) return USER_BAD_RIGHTS;
    if (!hash_valid(hash)) return USER_HASH_FAILED;
    if (find_mutable(table, name) != nullptr) return USER_EXISTS;
    if (table->count == USER_MAX) return USER_TABLE_FULL;
    UserRecord& user = table->users[table->count++];
    copy_field(user.name, sizeof user.name, name, std::strlen(name));
    copy_field(user.hash, sizeof user.hash, hash, std::strlen(hash));
    copy_field(user.rights, sizeof user.rights, rights, std::strlen(rights));
    return USER_OK;
}

int users_remove(UserTable* table, const char* name) {
    UserRecord* user = find_mutable(table, name);
    if (user == nullptr) return USER_NOT_FOUND;
    int index = static_cast<int>(user - table->users);
    // Closes the gap and keeps the order: removing index 1 of 4 moves 2 to 1 and 3 to 2. Pointers
    // to later records then show a different user.
    for (int i = index; i + 1 < table->count; ++i) table->users[i] = table->users[i + 1];
    --table->count;
    return USER_OK;
}

int users_set_hash(UserTable* table, const char* name, const char* hash) {
    UserRecord* user = find_mutable(table, name);
    if (user == nullptr) return USER_NOT_FOUND;
    if (!hash_valid(hash)) return USER_HASH_FAILED;
    copy_field(user->hash, sizeof user->hash, hash, std::strlen(hash));
    return USER_OK;
}

int users_set_rights(UserTable* table, const char* name, const char* rights) {
    UserRecord* user = find_mutable(table, name);
    if (user == nullptr) return USER_NOT_FOUND;
    if (!user_rights_valid(rights)) return USER_BAD_RIGHTS;
    copy_field(user->rights, sizeof user->rights, rights, std::strlen(rights));
    return USER_OK;
}

int password_hash(const char* password, char* hash, size_t hash_size, HashScratch* scratch) {
    if (!user_password_valid(password)) return USER_BAD_PASSWORD;
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null random source the library draws the salt itself, and a count of 0 selects its
    // default cost.
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        return USER_HASH_FAILED;
    }
    std::memset(&scratch->data, 0, sizeof scratch->data);
    const char* result = crypt_rn(password, setting, &scratch->data, sizeof scratch->data);
    int status = USER_OK;
    // crypt_rn can report failure as null or as a string starting with '*', so both are tested.
    // hash is written only on success.
    if (result == nullptr || result[0] == '*' || !hash_valid(result) ||
        std::strlen(result) >= hash_size) {
        status = USER_HASH_FAILED;
    } else {
        // result points into the scratch data, so it must be copied before the wipe below.
        std::memcpy(hash, result, std::strlen(result) + 1);
    }
    // The library keeps the password's traces in its scratch space.
    explicit_bzero(&scratch->data, sizeof scratch->data);
    return status;
}

// A null user stands for an unknown name: the hash is still computed, but the answer is always
// false.
bool password_check(const char* password, const UserRecord* user, HashScratch* scratch) {
    // A stored hash doubles as the setting, since it carries its own method, cost and salt.
    const char* setting = user != nullptr ? user->hash : DUMMY_SETTING;
    std::memset(&scratch->data, 0, sizeof scratch->data);
    const char* result = crypt_rn(password, setting, &scratch->data, sizeof scratch->data);
    // This comparison must come before the wipe, because result lies in the scratch data.
    bool good =
        user != nullptr && result != nullptr && result[0] != '*' && same_secret(result, user->hash);
    explicit_bzero(&scratch->data, sizeof scratch->data);
    return good;
}

// Fills a fixed-width field padded with spaces and without a NUL, so it must not be used as a C
// string. Longer rights are cut to fit.
void rights_field(const char* rights, char field[USER_RIGHTS_MAX]) {
    std::memset(field, ' ', USER_RIGHTS_MAX);
    size_t n = std::strlen(rights);
    if (n > static_cast<size_t>(USER_RIGHTS_MAX)) n = USER_RIGHTS_MAX;
    std::memcpy(field, rights, n);
}

// Looks for that exact character; a '*' in the rights is not treated as a wildcard here.
bool may_end_shell(const UserRecord& user) {
    return std::strchr(user.rights, END_SHELL_RIGHT) != nullptr;
}
