// DIR: the listing of a directory in the layout of DOS 5 and later (the
// volume's serial number, sizes with thousands separators, "N file(s)
// X bytes" and "X bytes free"), with its switches: /P a page at a time,
// /W wide, /B bare names, /S the subdirectories too, /A the entries of
// given attributes, /O a sort order, /L lower case, /C accepted (no drive
// of the machine is compressed). DIRCMD holds switches taken before the
// command's own; "/-X" cancels switch X.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

namespace {

constexpr int PAGE_LINES = 23;  // what fits above the pause message

struct DirOptions {
    bool paged;
    bool wide;
    bool bare;
    bool recurse;
    bool lower;
    bool attributes_given;  // /A: hidden and system entries too
    int attributes_on;      // /A letters: bits an entry must have
    int attributes_off;     // and "-" letters: bits it must not have
    char order[12];         // /O letters, each "-" kept before its letter; "" unsorted
};

struct DirRun {
    CommandState* state;
    DirOptions options;
    int lines;        // on the page so far
    bool stopped;     // the end of input at a pause, or Ctrl-C
    int column;       // of /W
    int wide_length;  // of the name last shown there
    long files;       // of every directory listed
    uint64_t bytes;
    int directories;  // listed with at least one entry
};

// ------------------------------------------------------------- switches

bool attribute_bit(char letter, int* bit) {
    switch (ascii_upper(letter)) {
        case 'D':
            *bit = DOS_ATTR_DIRECTORY;
            return true;
        case 'H':
            *bit = DOS_ATTR_HIDDEN;
            return true;
        case 'S':
            *bit = DOS_ATTR_SYSTEM;
            return true;
        case 'R':
            *bit = DOS_ATTR_READONLY;
            return true;
        case 'A':
            *bit = DOS_ATTR_ARCHIVE;
            return true;
        default:
            return false;
    }
}

// "/A", "/A:HS", "/AD-R": false for a letter that is no attribute.
bool take_attributes(const char* text, DirOptions* options) {
    options->attributes_given = true;
    options->attributes_on = 0;
    options->attributes_off = 0;
    if (*text == ':') ++text;
    for (bool negate = false; *text != '\0'; ++text) {
        if (*text == '-') {
            negate = true;
            continue;
        }
        int bit = 0;
        if (!attribute_bit(*text, &bit)) return false;
        (negate ? options->attributes_off : options->attributes_on) |= bit;
        negate = false;
    }
    return true;
}

// "/O" alone is directories first, then by name.
bool take_order(const char* text, DirOptions* options) {
    if (*text == ':') ++text;
    if (*text == '\0') text = "GN";
    size_t n = 0;
    for (; *text != '\0'; ++text) {
        char letter = ascii_upper(*text);
        if (letter != '-' && std::strchr("NEDSG", letter) == nullptr) return false;
        if (n + 1 >= sizeof options->order) return false;
        options->order[n++] = letter;
    }
    options->order[n] = '\0';
    return true;
}

// One switch word; false when it is none of DIR's.
bool take_switch(const char* word, DirOptions* options) {
    bool cancel = word[1] == '-';
    const char* body = word + (cancel ? 2 : 1);
    char letter = ascii_upper(body[0]);
    if (letter == '\0') return false;
    if (letter == 'A' || letter == 'O') {
        if (cancel) {
            if (body[1] != '\0') return false;
            if (letter == 'A') {
                options->attributes_given = false;
            } else {
                options->order[0] = '\0';
            }
            return true;
        }
        return letter == 'A' ? take_attributes(body + 1, options) : take_order(body + 1, options);
    }
    // "/CH" is the compression ratio on a host of 8K clusters: no drive here is compressed.
    bool compression =
        letter == 'C' && (body[1] == '\0' || (ascii_upper(body[1]) == 'H' && body[2] == '\0'));
    if (body[1] != '\0' && !compression) return false;
    switch (letter) {
        case 'P':
            options->paged = !cancel;
            return true;
        case 'W':
            options->wide = !cancel;
            return true;
        case 'B':
            options->bare = !cancel;
            return true;
        case 'S':
            options->recurse = !cancel;
            return true;
        case 'L':
            options->lower = !cancel;
            return true;
        case 'C':
            return true;
        default:
            return false;
    }
}

// The switches of `params` onto `options`; the first unknown one, or null.
const char* take_switches(const ParamList& params, DirOptions* options) {
    for (int i = 0; i < params.count; ++i) {
        const char* word = params.word[i];
        if (word[0] == '/' && !take_switch(word, options)) return word;
    }
    return nullptr;
}

// --------------------------------------------------------------- output

void with_separators(uint64_t value, char* out, size_t size) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    size_t at = 0;
    for (int i = 0; i < n && at + 1 < size; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && at + 2 < size) out[at++] = ',';
        out[at++] = digits[i];
    }
    out[at] = '\0';
}

// A line has been written: with /P the page waits when it is full.
void end_line(DirRun* run, const char* directory) {
    ++run->lines;
    if (!run->options.paged || run->lines < PAGE_LINES) return;
    if (!pause_for_key(run->state) || interrupted) {
        run->stopped = true;
        return;
    }
    sayf("(continuing %s)\r\n", directory);
    run->lines = 1;
}

void line(DirRun* run, const char* directory, const char* text) {
    say(text);
    say("\r\n");
    end_line(run, directory);
}

void lower_name(char* name) {
    for (; *name != '\0'; ++name) *name = ascii_lower(*name);
}

// A number of 8 hexadecimal digits that stays the same for a drive, as a
// disk's serial number does: made from where the drive's folder lives.
uint32_t volume_serial(int drive) {
    char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
    char host[1024];
    struct stat info {};
    if (dos_resolve(root, host, sizeof host) != DOS_OK || stat(host, &info) != 0) return 0;
    uint64_t mix = (static_cast<uint64_t>(info.st_dev) << 32) ^ static_cast<uint64_t>(info.st_ino);
    mix ^= static_cast<uint64_t>(drive) * 0x9E3779B97F4A7C15ull;
    mix = (mix ^ (mix >> 31)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(mix ^ (mix >> 32));
}

void volume_heading(DirRun* run, int drive, const char* directory) {
    say("\r\n");
    end_line(run, directory);
    char text[64];
    std::snprintf(text, sizeof text, " Volume in drive %c has no label", 'A' + drive);
    line(run, directory, text);
    uint32_t serial = volume_serial(drive);
    std::snprintf(text, sizeof text, " Volume Serial Number is %04X-%04X", serial >> 16,
                  serial & 0xFFFF);
    line(run, directory, text);
}

void directory_heading(DirRun* run, const char* directory) {
    if (run->options.bare) return;
    char text[DOS_MAX_PATH + 32];
    std::snprintf(text, sizeof text, " Directory of %s", directory);
    line(run, directory, text);
    line(run, directory, "");
}

void count_line(DirRun* run, const char* directory, long files, uint64_t bytes) {
    char size[32];
    with_separators(bytes, size, sizeof size);
    char text[64];
    std::snprintf(text, sizeof text, "%9ld file(s) %14s bytes", files, size);
    line(run, directory, text);
}

void free_line(DirRun* run, const char* directory, int drive) {
    uint64_t free_bytes = 0;
    uint64_t total = 0;
    dos_disk_space(drive + 1, &free_bytes, &total);
    char size[32];
    with_separators(free_bytes, size, sizeof size);
    char text[64];
    std::snprintf(text, sizeof text, "%32s bytes free", size);
    line(run, directory, text);
}

// ------------------------------------------------------------- entries

// The date and time in the packed form of a directory entry, which sorts
// as the moments do.
uint32_t packed_stamp(const DosFindData& find) {
    uint32_t year = find.year >= 1980 ? static_cast<uint32_t>(find.year - 1980) : 0;
    return year << 25 | static_cast<uint32_t>(find.month) << 21 |
           static_cast<uint32_t>(find.day) << 16 | static_cast<uint32_t>(find.hour) << 11 |
           static_cast<uint32_t>(find.minute) << 5 | static_cast<uint32_t>(find.second / 2);
}

bool entry_wanted(const DirOptions& options, int attributes) {
    if (attributes & DOS_ATTR_VOLUME) return false;
    if (!options.attributes_given) return !(attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM));
    return (attributes & options.attributes_on) == options.attributes_on &&
           (attributes & options.attributes_off) == 0;
}

DirEntry entry_of(const DosFindData& find) {
    DirEntry entry{};
    copy_text(entry.name, sizeof entry.name, find.name);
    entry.attributes = static_cast<uint8_t>(find.attributes);
    entry.size =
        find.attributes & DOS_ATTR_DIRECTORY ? 0 : find.size;  // the host's own is no DOS size
    entry.stamp = packed_stamp(find);
    return entry;
}

// A name in a directory given as DIR shows it ("C:\\" or "C:\\MENU").
void in_directory(char* out, size_t size, const char* directory, const char* name) {
    copy_text(out, size, directory);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] != '\\' && out[n - 1] != ':') append_text(out, size, "\\");
    append_text(out, size, name);
}

// A name as DIR shows it: the name and the extension in columns of their own.
void split_name(const char* name, char* base, char* ext) {
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr || dot == name) {
        copy_text(base, 9, name);
        ext[0] = '\0';
        return;
    }
    size_t n = static_cast<size_t>(dot - name);
    if (n > 8) n = 8;
    std::memcpy(base, name, n);
    base[n] = '\0';
    copy_text(ext, 4, dot + 1);
}

void show_entry(DirRun* run, const char* directory, const DirEntry& entry) {
    const DirOptions& options = run->options;
    bool folder = entry.attributes & DOS_ATTR_DIRECTORY;
    char name[16];
    copy_text(name, sizeof name, entry.name);
    if (options.lower) lower_name(name);
    if (options.bare) {
        if (is_dot_name(name)) return;
        char text[DOS_MAX_PATH + 16];
        if (options.recurse) {
            in_directory(text, sizeof text, directory, name);
            if (options.lower) lower_name(text);
        } else {
            copy_text(text, sizeof text, name);
        }
        line(run, directory, text);
        return;
    }
    if (options.wide) {
        char text[16];
        int length = std::snprintf(text, sizeof text, folder ? "[%s]" : "%s", name);
        // Columns of 16; the blanks come before the next name, so that no
        // line ends in them.
        if (run->column > 0) sayf("%*s", 16 - run->wide_length, "");
        if (run->column == 4) {
            line(run, directory, text);
        } else {
            say(text);
        }
        run->wide_length = length;
        run->column = (run->column + 1) % 5;
        return;
    }
    char base[9];
    char ext[4];
    split_name(name, base, ext);
    char size[24];
    if (folder) {
        copy_text(size, sizeof size, " <DIR>");
    } else {
        char digits[24];
        with_separators(entry.size, digits, sizeof digits);
        std::snprintf(size, sizeof size, "%14s", digits);
    }
    int month = entry.stamp >> 21 & 0x0F;
    int day = entry.stamp >> 16 & 0x1F;
    int year = static_cast<int>((entry.stamp >> 25) + 1980) % 100;
    int hour = entry.stamp >> 11 & 0x1F;
    int minute = entry.stamp >> 5 & 0x3F;
    char text[80];
    std::snprintf(text, sizeof text, "%-8s %-3s%-14s %02d-%02d-%02d  %2d:%02d%c", base, ext, size,
                  month, day, year, hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? 'a' : 'p');
    line(run, directory, text);
}

// Sorts by the /O letters in turn ("-" before a letter reverses it), the
// name last of all, so that equal keys still come in one order.
struct EntryOrder {
    const char* order;
    int compare_key(char letter, const DirEntry& a, const DirEntry& b) const {
        switch (letter) {
            case 'N': {
                char base_a[9], ext_a[4], base_b[9], ext_b[4];
                split_name(a.name, base_a, ext_a);
                split_name(b.name, base_b, ext_b);
                return std::strcmp(base_a, base_b);
            }
            case 'E': {
                char base_a[9], ext_a[4], base_b[9], ext_b[4];
                split_name(a.name, base_a, ext_a);
                split_name(b.name, base_b, ext_b);
                return std::strcmp(ext_a, ext_b);
            }
            case 'D':
                return a.stamp < b.stamp ? -1 : a.stamp > b.stamp;
            case 'S':
                return a.size < b.size ? -1 : a.size > b.size;
            case 'G': {
                bool da = a.attributes & DOS_ATTR_DIRECTORY;
                bool db = b.attributes & DOS_ATTR_DIRECTORY;
                return da == db ? 0 : (da ? -1 : 1);
            }
            default:
                return 0;
        }
    }
    bool operator()(const DirEntry& a, const DirEntry& b) const {
        for (const char* p = order; *p != '\0'; ++p) {
            bool reverse = *p == '-';
            if (reverse && *++p == '\0') break;
            int c = compare_key(*p, a, b);
            if (c != 0) return reverse ? c > 0 : c < 0;
        }
        return std::strcmp(a.name, b.name) < 0;
    }
};

// The entries of one directory that `pattern` matches, sorted when asked
// for; a directory of more entries than the table holds comes in the
// machine's name order instead, every entry still shown. Returns how many
// entries were shown and adds their bytes to `bytes`.
long list_entries(DirRun* run, const char* directory, const char* pattern, uint64_t* bytes) {
    CommandState* state = run->state;
    const int search = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
    long shown = 0;
    DosFindData find;
    int error = DOS_OK;
    bool sorted = run->options.order[0] != '\0';
    if (sorted) {
        state->dir_entry_count = 0;
        for (error = dos_find_first(pattern, search, &find); error == DOS_OK && !interrupted;
             error = dos_find_next(&find)) {
            if (!entry_wanted(run->options, find.attributes)) continue;
            if (state->dir_entry_count == DIR_ENTRIES_MAX) {
                sorted = false;
                break;
            }
            state->dir_entries[state->dir_entry_count++] = entry_of(find);
        }
    }
    if (sorted) {
        std::sort(state->dir_entries, state->dir_entries + state->dir_entry_count,
                  EntryOrder{run->options.order});
        for (int i = 0; i < state->dir_entry_count && !run->stopped && !interrupted; ++i) {
            if (shown == 0 && run->options.recurse) directory_heading(run, directory);
            show_entry(run, directory, state->dir_entries[i]);
            if (!(state->dir_entries[i].attributes & DOS_ATTR_DIRECTORY)) {
                *bytes += state->dir_entries[i].size;
            }
            ++shown;
        }
        return shown;
    }
    for (error = dos_find_first(pattern, search, &find);
         error == DOS_OK && !run->stopped && !interrupted; error = dos_find_next(&find)) {
        if (!entry_wanted(run->options, find.attributes)) continue;
        if (shown == 0 && run->options.recurse) directory_heading(run, directory);
        show_entry(run, directory, entry_of(find));
        if (!(find.attributes & DOS_ATTR_DIRECTORY)) *bytes += find.size;
        ++shown;
    }
    return shown;
}

// One directory and, with /S, each of its subdirectories after it, in name
// order. `name` is the name pattern of every directory's listing.
void list_directory(DirRun* run, const char* directory, const char* name) {
    char pattern[DOS_MAX_PATH + 16];
    in_directory(pattern, sizeof pattern, directory, name);
    uint64_t bytes = 0;
    long shown = list_entries(run, directory, pattern, &bytes);
    if (interrupted) return;
    if (run->options.wide && run->column != 0 && !run->stopped) {
        say("\r\n");
        end_line(run, directory);
    }
    run->column = 0;
    run->files += shown;
    run->bytes += bytes;
    if (shown > 0) ++run->directories;
    if (shown > 0 && !run->options.bare && !run->stopped) {
        count_line(run, directory, shown, bytes);
        if (run->options.recurse) line(run, directory, "");
    }
    if (!run->options.recurse) return;
    char all[DOS_MAX_PATH + 16];
    in_directory(all, sizeof all, directory, "*.*");
    DosFindData find;
    for (int error =
             dos_find_first(all, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &find);
         error == DOS_OK && !run->stopped && !interrupted; error = dos_find_next(&find)) {
        if (!(find.attributes & DOS_ATTR_DIRECTORY) || is_dot_name(find.name)) continue;
        char below[DOS_MAX_PATH + 16];
        in_directory(below, sizeof below, directory, find.name);
        // A path longer than the machine takes cannot be listed (nor made).
        if (std::strlen(below) > static_cast<size_t>(DOS_MAX_PATH)) continue;
        list_directory(run, below, name);
    }
}

}  // namespace

int cmd_dir(CommandState* state, const char* tail) {
    DirRun run{};
    run.state = state;
    if (const char* preset = environment_value("DIRCMD")) {
        ParamList words;
        split_params(preset, &words);
        if (const char* bad = take_switches(words, &run.options)) {
            sayf("Invalid switch - %s\r\n", bad + 1);
            return STATUS_FAILED;
        }
    }
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    if (const char* bad = take_switches(params, &run.options)) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return STATUS_FAILED;
    }
    if (param_count_plain(params) > 1 || params.truncated) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* path = param_plain(params, 0);
    if (path == nullptr) path = "";
    if (!drive_valid(path)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    int drive = path_drive(path);
    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(path, true, pattern, sizeof pattern);
    char directory[COMMAND_LINE_SIZE];
    pattern_directory_text(pattern, directory, sizeof directory);
    char unused[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(pattern, unused, sizeof unused, &name);

    if (!run.options.bare) {
        volume_heading(&run, drive, directory);
        if (!run.options.recurse) directory_heading(&run, directory);
    }
    // Ctrl-C ends a listing at once, whatever BREAK says: DIR only writes
    // to the console, which is always checked.
    list_directory(&run, directory, name);
    if (interrupted) {
        say("\r\n");  // the terminal has shown the ^C
        return STATUS_FAILED;
    }
    if (run.stopped) return 0;
    if (run.files == 0) {
        say("File not found\r\n");
        return STATUS_FAILED;
    }
    if (run.options.bare) return 0;
    if (run.options.recurse) {
        line(&run, directory, "Total files listed:");
        count_line(&run, directory, run.files, run.bytes);
    }
    free_line(&run, directory, drive);
    return 0;
}

}  // namespace shell
