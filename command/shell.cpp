// The command interpreter: the built-in commands as a table of name and
// handler, redirection of the standard handles around each command, the
// program search (machine drives first, then the host), batch files, and
// the prompt. All output goes through handle 1 so that redirection and the
// console host see it as a PC program's output; line ends are "\r\n".
#include "command/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char VERSION_TEXT[] = "TAVOMENU machine DOS Version 3.30";

// ------------------------------------------------------------------ output

void say(const char* text) {
    int done = 0;
    dos_write(1, text, static_cast<int>(std::strlen(text)), &done);
}

__attribute__((format(printf, 1, 2))) void sayf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    say(text);
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* text) {
    while (is_blank(*text)) ++text;
    return text;
}

// Copies at most size - 1 bytes; the result is always terminated.
void copy_text(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool append_text(char* out, size_t size, const char* text) {
    size_t used = std::strlen(out);
    size_t n = std::strlen(text);
    if (used + n >= size) return false;
    std::memcpy(out + used, text, n + 1);
    return true;
}

// Directory text and name; cut to the buffer (a DOS path is far shorter).
void join_path(char* out, size_t size, const char* directory, const char* name) {
    copy_text(out, size, directory);
    append_text(out, size, name);
}

void upper_case(char* text) {
    for (; *text; ++text) *text = upper(*text);
}

// Ctrl-C reaches COMMAND.COM only to end what it waits for; it never ends
// the interpreter itself.
volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) {
    interrupted = 1;
}
void on_broken_pipe(int) {}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A handler rather than SIG_IGN, so that started programs get the
    // default back when they are loaded.
    action.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &action, nullptr);
}

// ------------------------------------------------------------------ input

// Reads one line from handle 0; -1 at the end of input, or on Ctrl-C,
// which leaves `interrupted` set. Read directly rather than through
// dos_read, which would sleep through the interruption.
int read_line(CommandState* state, char* line, int size) {
    int n = 0;
    bool overflow = false;
    while (true) {
        char c;
        ssize_t got = read(0, &c, 1);
        if (got < 0 && errno == EINTR) {
            if (interrupted) return -1;
            continue;
        }
        if (got != 1) {
            if (n == 0 && !overflow) return -1;
            break;
        }
        if (state->skip_line_feed) {
            state->skip_line_feed = false;
            if (c == '\n') continue;
        }
        if (c == '\r') {
            state->skip_line_feed = true;
            break;
        }
        if (c == '\n') break;
        if (n + 1 < size) {
            line[n++] = c;
        } else {
            overflow = true;
        }
    }
    line[n] = '\0';
    return n;
}

// ----------------------------------------------------------- redirection

struct Redirection {
    int saved_input = -1;
    int saved_output = -1;
};

// Device names may carry the colon they have in other places ("NUL:").
void device_name(const char* name, char* out, size_t size) {
    copy_text(out, size, name);
    size_t n = std::strlen(out);
    if (n > 1 && out[n - 1] == ':' && n != 2) out[n - 1] = '\0';
}

int redirect_begin(const ParsedLine& parsed, Redirection* redirection) {
    char name[REDIRECT_SIZE];
    if (parsed.input[0] != '\0') {
        device_name(parsed.input, name, sizeof name);
        int handle = -1;
        if (dos_open(name, DOS_READ, &handle) != DOS_OK) {
            say("File not found\r\n");
            return STATUS_FAILED;
        }
        dos_dup(0, &redirection->saved_input);
        dos_force_dup(handle, 0);
        dos_close(handle);
    }
    if (parsed.output[0] != '\0') {
        device_name(parsed.output, name, sizeof name);
        int handle = -1;
        int error = DOS_FILE_NOT_FOUND;
        if (parsed.append) {
            error = dos_open(name, DOS_WRITE, &handle);
            if (error == DOS_OK) {
                int32_t position = 0;
                dos_seek(handle, 0, DOS_SEEK_END, &position);
            }
        }
        if (error != DOS_OK) error = dos_create(name, 0, &handle);
        if (error != DOS_OK) {
            if (redirection->saved_input >= 0) {
                dos_force_dup(redirection->saved_input, 0);
                dos_close(redirection->saved_input);
                redirection->saved_input = -1;
            }
            say("File creation error\r\n");
            return STATUS_FAILED;
        }
        dos_dup(1, &redirection->saved_output);
        dos_force_dup(handle, 1);
        dos_close(handle);
    }
    return 0;
}

void redirect_end(Redirection* redirection) {
    if (redirection->saved_input >= 0) {
        dos_force_dup(redirection->saved_input, 0);
        dos_close(redirection->saved_input);
        redirection->saved_input = -1;
    }
    if (redirection->saved_output >= 0) {
        dos_force_dup(redirection->saved_output, 1);
        dos_close(redirection->saved_output);
        redirection->saved_output = -1;
    }
}

// ----------------------------------------------------------------- paths

// Drive number (0 = A) named by a leading "X:", or the current drive.
int path_drive(const char* path) {
    if (path[0] != '\0' && path[1] == ':') {
        char letter = upper(path[0]);
        if (letter >= 'A' && letter <= 'Z') return letter - 'A';
        return -1;
    }
    return dos_get_drive();
}

bool drive_valid(const char* path) {
    int drive = path_drive(path);
    return drive >= 0 && dos_drive_exists(drive);
}

// "C:\MENU" for drive 2 with current directory MENU.
void current_directory_text(int drive, char* out, size_t size) {
    char cwd[DOS_MAX_DIR + 1] = "";
    dos_get_cwd(drive + 1, cwd);
    std::snprintf(out, size, "%c:\\%s", 'A' + drive, cwd);
}

bool is_directory(const char* path) {
    int attributes = 0;
    if (path[0] == '\0') return true;
    return dos_get_attributes(path, &attributes) == DOS_OK && (attributes & DOS_ATTR_DIRECTORY);
}

bool is_file(const char* path) {
    int attributes = 0;
    return dos_get_attributes(path, &attributes) == DOS_OK &&
           !(attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME));
}

// A search pattern for a path as DIR, COPY and DEL take it: a drive or a
// directory means all its files; a name without extension all extensions
// when `any_extension` (DIR does that, the others do not).
void search_pattern(const char* path, bool any_extension, char* out, size_t size) {
    char directory[COMMAND_LINE_SIZE];
    const char* name = nullptr;
    split_dos_path(path, directory, sizeof directory, &name);
    copy_text(out, size, path);
    if (*name == '\0') {
        append_text(out, size, "*.*");
    } else if (!has_wildcard(name) && (std::strcmp(name, ".") == 0 ||
                                       std::strcmp(name, "..") == 0 || is_directory(path))) {
        append_text(out, size, "\\*.*");
    } else if (any_extension && std::strchr(name, '.') == nullptr) {
        append_text(out, size, ".*");
    }
}

// The canonical text of a search pattern's directory ("C:\MENU").
void pattern_directory_text(const char* pattern, char* out, size_t size) {
    char directory[COMMAND_LINE_SIZE];
    const char* name = nullptr;
    split_dos_path(pattern, directory, sizeof directory, &name);
    size_t n = std::strlen(directory);
    int drive = path_drive(pattern);
    if (n == 0 || (n == 2 && directory[1] == ':')) {
        current_directory_text(drive, out, size);
        return;
    }
    if (n > 1 && directory[n - 1] == '\\' && directory[n - 2] != ':') directory[n - 1] = '\0';
    char host[1024];
    char canonical[DOS_MAX_PATH + 2];
    if (dos_resolve(directory, host, sizeof host, canonical) == DOS_OK) {
        copy_text(out, size, canonical);
    } else {
        copy_text(out, size, directory);
        upper_case(out);
    }
}

bool canonical_path(const char* path, char* canonical) {
    char host[1024];
    return dos_resolve(path, host, sizeof host, canonical) == DOS_OK;
}

// ------------------------------------------------------------------- DIR

int bytes_free_line(int count, int drive) {
    uint64_t free_bytes = 0;
    uint64_t total = 0;
    dos_disk_space(drive + 1, &free_bytes, &total);
    sayf("%9d File(s) %9llu bytes free\r\n", count, static_cast<unsigned long long>(free_bytes));
    return 0;
}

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

bool pause_for_key(CommandState* state) {
    say("Strike a key when ready . . . ");
    char line[COMMAND_LINE_SIZE];
    int n = read_line(state, line, sizeof line);
    say("\r\n");
    return n >= 0;
}

int cmd_dir(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const ParamList& params = state->params;
    if (const char* bad = param_unknown_switch(params, "WP")) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return STATUS_FAILED;
    }
    if (param_count_plain(params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* path = param_plain(params, 0);
    if (path == nullptr) path = "";
    if (!drive_valid(path)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }
    bool wide = param_has_switch(params, 'W');
    bool paged = param_has_switch(params, 'P');
    int drive = path_drive(path);

    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(path, true, pattern, sizeof pattern);
    char directory[COMMAND_LINE_SIZE];
    pattern_directory_text(pattern, directory, sizeof directory);

    sayf("\r\n Volume in drive %c has no label\r\n Directory of  %s\r\n\r\n", 'A' + drive,
         directory);
    DosFindData find;
    int error = dos_find_first(pattern, DOS_ATTR_DIRECTORY, &find);
    if (error != DOS_OK) {
        say("File not found\r\n");
        return STATUS_FAILED;
    }
    int count = 0;
    int lines = 4;
    int column = 0;
    while (error == DOS_OK) {
        if (!(find.attributes & DOS_ATTR_VOLUME)) {
            char base[9];
            char ext[4];
            split_name(find.name, base, ext);
            if (wide) {
                sayf("%-8s %-3s%s", base, ext, column == 4 ? "\r\n" : "     ");
                column = (column + 1) % 5;
                if (column == 0) ++lines;
            } else {
                char size[16];
                if (find.attributes & DOS_ATTR_DIRECTORY) {
                    std::snprintf(size, sizeof size, "<DIR>    ");
                } else {
                    std::snprintf(size, sizeof size, "%9lu", static_cast<unsigned long>(find.size));
                }
                int hour = find.hour % 12 == 0 ? 12 : find.hour % 12;
                sayf("%-8s %-3s %s  %2d-%02d-%02d  %2d:%02d%c\r\n", base, ext, size, find.month,
                     find.day, find.year % 100, hour, find.minute, find.hour < 12 ? 'a' : 'p');
                ++lines;
            }
            ++count;
            if (paged && lines >= 24 && column == 0) {
                if (!pause_for_key(state)) break;
                lines = 0;
            }
        }
        error = dos_find_next(&find);
    }
    if (wide && column != 0) say("\r\n");
    return bytes_free_line(count, drive);
}

// ------------------------------------------------------------------ COPY

// Keeps the host's execute bits and modification time of the source, so a
// copied program still runs and a copy looks as old as its original.
void copy_host_details(const char* from, const char* to) {
    char from_host[1024];
    char to_host[1024];
    if (dos_resolve(from, from_host, sizeof from_host) != DOS_OK ||
        dos_resolve(to, to_host, sizeof to_host) != DOS_OK) {
        return;
    }
    struct stat info {};
    if (stat(from_host, &info) != 0) return;
    struct stat target {};
    if (stat(to_host, &target) == 0 && (info.st_mode & 0111)) {
        mode_t exec_bits = info.st_mode & 0111 & ((target.st_mode & 0444) >> 2);
        chmod(to_host, (target.st_mode & 07777) | exec_bits);
    }
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(AT_FDCWD, to_host, times, 0);
}

enum CopyResult { COPY_DONE, COPY_NO_SOURCE, COPY_NO_TARGET, COPY_DISK_FULL, COPY_READ_ERROR };

// Copies (or appends) one file through the state's buffer. A target that
// could not be written completely is removed, as the PC's COPY does.
int copy_one(CommandState* state, const char* from, const char* to, bool append) {
    int in = -1;
    if (dos_open(from, DOS_READ, &in) != DOS_OK) return COPY_NO_SOURCE;
    int out = -1;
    int error = DOS_FILE_NOT_FOUND;
    if (append) {
        error = dos_open(to, DOS_WRITE, &out);
        int32_t position = 0;
        if (error == DOS_OK) dos_seek(out, 0, DOS_SEEK_END, &position);
    }
    if (error != DOS_OK) error = dos_create(to, 0, &out);
    if (error != DOS_OK) {
        dos_close(in);
        return COPY_NO_TARGET;
    }
    int result = COPY_DONE;
    while (true) {
        int got = 0;
        if (dos_read(in, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK) {
            result = COPY_READ_ERROR;
            break;
        }
        if (got == 0) break;
        int written = 0;
        if (dos_write(out, state->buffer, got, &written) != DOS_OK || written != got) {
            result = COPY_DISK_FULL;
            break;
        }
    }
    dos_close(in);
    if (dos_close(out) != DOS_OK && result == COPY_DONE) result = COPY_DISK_FULL;
    if (result != COPY_DONE) {
        if (!append) dos_delete(to);
    } else if (!append) {
        copy_host_details(from, to);
    }
    return result;
}

void report_copy_error(int result) {
    switch (result) {
        case COPY_NO_SOURCE:
            say("File not found\r\n");
            break;
        case COPY_NO_TARGET:
            say("File creation error\r\n");
            break;
        case COPY_DISK_FULL:
            say("Insufficient disk space\r\n");
            break;
        case COPY_READ_ERROR:
            say("File read error\r\n");
            break;
        default:
            break;
    }
}

int cmd_copy(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const ParamList& params = state->params;
    if (const char* bad = param_unknown_switch(params, "ABV")) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return STATUS_FAILED;
    }
    int plain = param_count_plain(params);
    if (plain == 0) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (plain > 2) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* source = param_plain(params, 0);
    const char* target = plain == 2 ? param_plain(params, 1) : "";
    if (!drive_valid(source) || !drive_valid(target)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }

    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(source, false, pattern, sizeof pattern);
    char source_dir[COMMAND_LINE_SIZE + 8];
    const char* source_name = nullptr;
    split_dos_path(pattern, source_dir, sizeof source_dir, &source_name);
    bool many = has_wildcard(source_name);

    // Where the copies go: a directory (the names stay), a name template,
    // or one file (several sources are then joined into it).
    char target_dir[COMMAND_LINE_SIZE + 8];
    char target_template[COMMAND_LINE_SIZE] = "*.*";
    bool join = false;
    {
        const char* name = nullptr;
        split_dos_path(target, target_dir, sizeof target_dir, &name);
        if (*name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            (!has_wildcard(name) && is_directory(target))) {
            copy_text(target_dir, sizeof target_dir, target);
            size_t n = std::strlen(target_dir);
            if (n > 0 && target_dir[n - 1] != '\\' && target_dir[n - 1] != ':') {
                append_text(target_dir, sizeof target_dir, "\\");
            }
        } else {
            copy_text(target_template, sizeof target_template, name);
            join = many && !has_wildcard(name);
        }
    }

    DosFindData find;
    int error = dos_find_first(pattern, 0, &find);
    if (error != DOS_OK) {
        say("File not found\r\n");
        say("        0 File(s) copied\r\n");
        return STATUS_FAILED;
    }
    int copied = 0;
    bool failed = false;
    bool joined_any = false;
    char joined_canonical[DOS_MAX_PATH + 2] = "";
    while (error == DOS_OK && !interrupted) {
        if (!(find.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME))) {
            char from[COMMAND_LINE_SIZE + 16];
            join_path(from, sizeof from, source_dir, find.name);
            char to_name[13];
            if (!apply_name_template(find.name, target_template, to_name)) {
                copy_text(to_name, sizeof to_name, find.name);
            }
            char to[COMMAND_LINE_SIZE + 16];
            join_path(to, sizeof to, target_dir, to_name);
            char from_canonical[DOS_MAX_PATH + 2] = "";
            char to_canonical[DOS_MAX_PATH + 2] = "";
            canonical_path(from, from_canonical);
            canonical_path(to, to_canonical);
            if (join && joined_any && same_name(from_canonical, joined_canonical)) {
                // The joined file itself is one of the sources: skip it.
            } else if (from_canonical[0] != '\0' && same_name(from_canonical, to_canonical) &&
                       !(join && joined_any)) {
                // Said once and the copying ends, as on the PC.
                say("File cannot be copied onto itself\r\n");
                failed = true;
                break;
            } else {
                if (many) sayf("%s\r\n", from);
                int result = copy_one(state, from, to, join && joined_any);
                if (result == COPY_DONE) {
                    if (!join) {
                        ++copied;
                    } else if (!joined_any) {
                        copied = 1;
                        joined_any = true;
                        copy_text(joined_canonical, sizeof joined_canonical, to_canonical);
                    }
                } else {
                    report_copy_error(result);
                    failed = true;
                    if (result == COPY_DISK_FULL || result == COPY_NO_TARGET) break;
                }
            }
        }
        error = dos_find_next(&find);
    }
    sayf("%9d File(s) copied\r\n", copied);
    return (failed || copied == 0) ? STATUS_FAILED : 0;
}

// ------------------------------------------------------------------ TYPE

int cmd_type(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const char* path = param_plain(state->params, 0);
    if (path == nullptr) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (param_count_plain(state->params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (has_wildcard(path)) {
        say("Invalid filename or file not found\r\n");
        return STATUS_FAILED;
    }
    int handle = -1;
    if (dos_open(path, DOS_READ, &handle) != DOS_OK) {
        say("File not found\r\n");
        return STATUS_FAILED;
    }
    // Text ends at the first Ctrl-Z, as the PC's TYPE stops there.
    bool end = false;
    while (!end && !interrupted) {
        int got = 0;
        if (dos_read(handle, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK || got == 0) break;
        void* eof = std::memchr(state->buffer, 0x1A, static_cast<size_t>(got));
        if (eof != nullptr) {
            got = static_cast<int>(static_cast<uint8_t*>(eof) - state->buffer);
            end = true;
        }
        int written = 0;
        dos_write(1, state->buffer, got, &written);
    }
    dos_close(handle);
    return 0;
}

// ------------------------------------------------------------------- DEL

// Collects the names of the files matching `pattern` into the state's
// table; false when there were more than fit.
bool collect_names(CommandState* state, const char* pattern, int attributes) {
    state->name_count = 0;
    DosFindData find;
    int error = dos_find_first(pattern, attributes, &find);
    while (error == DOS_OK) {
        if (!(find.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME))) {
            if (state->name_count == NAME_TABLE_SIZE) return false;
            copy_text(state->names[state->name_count++], 13, find.name);
        }
        error = dos_find_next(&find);
    }
    return true;
}

bool is_all_files(const char* name) {
    char result[13];
    // Every name keeps itself under the pattern: the pattern matches all.
    return apply_name_template("ABCDEFGH.IJK", name, result) &&
           std::strcmp(result, "ABCDEFGH.IJK") == 0 && apply_name_template("A", name, result) &&
           std::strcmp(result, "A") == 0;
}

int cmd_del(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const char* path = param_plain(state->params, 0);
    if (path == nullptr) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (param_count_plain(state->params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (!drive_valid(path)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }
    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(path, false, pattern, sizeof pattern);
    char directory[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(pattern, directory, sizeof directory, &name);
    if (is_all_files(name)) {
        while (true) {
            say("Are you sure (Y/N)?");
            char answer[COMMAND_LINE_SIZE];
            int n = read_line(state, answer, sizeof answer);
            if (n < 0) {
                say("\r\n");
                return STATUS_FAILED;
            }
            const char* a = skip_blanks(answer);
            if (upper(*a) == 'N') return 0;
            if (upper(*a) == 'Y') break;
        }
    }
    int deleted = 0;
    bool failed = false;
    bool more = true;
    while (more && !interrupted) {
        more = !collect_names(state, pattern, 0);
        int before = deleted;
        for (int i = 0; i < state->name_count; ++i) {
            char file[COMMAND_LINE_SIZE + 16];
            join_path(file, sizeof file, directory, state->names[i]);
            if (dos_delete(file) == DOS_OK) {
                ++deleted;
            } else {
                failed = true;
            }
        }
        if (deleted == before) break;  // a full table that changes nothing ends it
    }
    if (deleted == 0) {
        say(failed ? "Access denied\r\n" : "File not found\r\n");
        return STATUS_FAILED;
    }
    if (failed) {
        say("Access denied\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// ------------------------------------------------------------------- REN

int cmd_ren(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const ParamList& params = state->params;
    int plain = param_count_plain(params);
    if (plain < 2) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (plain > 2) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* from = param_plain(params, 0);
    const char* to = param_plain(params, 1);
    if (!drive_valid(from)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }
    // The new name is a name only: it stays in the directory of the old.
    if (std::strchr(to, '\\') != nullptr || std::strchr(to, ':') != nullptr) {
        say("Invalid parameter\r\n");
        return STATUS_FAILED;
    }
    char directory[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(from, directory, sizeof directory, &name);
    bool complete = collect_names(state, from, 0);
    if (state->name_count == 0) {
        say("Duplicate file name or File not found\r\n");
        return STATUS_FAILED;
    }
    bool failed = false;
    for (int i = 0; i < state->name_count; ++i) {
        char new_name[13];
        if (!apply_name_template(state->names[i], to, new_name)) {
            failed = true;
            continue;
        }
        char old_path[COMMAND_LINE_SIZE + 16];
        char new_path[COMMAND_LINE_SIZE + 16];
        join_path(old_path, sizeof old_path, directory, state->names[i]);
        join_path(new_path, sizeof new_path, directory, new_name);
        if (same_name(state->names[i], new_name)) continue;
        if (dos_rename(old_path, new_path) != DOS_OK) failed = true;
    }
    if (failed || !complete) {
        say("Duplicate file name or File not found\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// ------------------------------------------------------ MD, CD, RD, drive

const char* single_path(CommandState* state, const char* tail, bool* too_many) {
    split_params(tail, &state->params);
    *too_many = param_count_plain(state->params) > 1;
    return param_plain(state->params, 0);
}

int cmd_md(CommandState* state, const char* tail) {
    bool too_many = false;
    const char* path = single_path(state, tail, &too_many);
    if (path == nullptr) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (too_many) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (dos_mkdir(path) != DOS_OK) {
        say("Unable to create directory\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int cmd_rd(CommandState* state, const char* tail) {
    bool too_many = false;
    const char* path = single_path(state, tail, &too_many);
    if (path == nullptr) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (too_many) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (dos_rmdir(path) != DOS_OK) {
        say("Invalid path, not directory,\r\nor directory not empty\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int cmd_cd(CommandState* state, const char* tail) {
    bool too_many = false;
    const char* path = single_path(state, tail, &too_many);
    if (too_many) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (path == nullptr || (path[1] == ':' && path[2] == '\0')) {
        if (path != nullptr && !drive_valid(path)) {
            say("Invalid drive specification\r\n");
            return STATUS_FAILED;
        }
        char text[DOS_MAX_PATH + 8];
        current_directory_text(path ? path_drive(path) : dos_get_drive(), text, sizeof text);
        sayf("%s\r\n", text);
        return 0;
    }
    if (!drive_valid(path)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }
    if (dos_chdir(path) != DOS_OK) {
        say("Invalid directory\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int change_drive(const char* word) {
    int drive = path_drive(word);
    if (drive < 0 || !dos_drive_exists(drive)) {
        say("Invalid drive specification\r\n");
        return STATUS_FAILED;
    }
    dos_set_drive(drive);
    return 0;
}

// --------------------------------------------- CLS, ECHO, VER, REM, PAUSE

int cmd_cls(CommandState*, const char*) {
    say("\x1b[H\x1b[2J");
    return 0;
}

int cmd_echo(CommandState* state, const char* tail) {
    // The character after ECHO separates; everything after it is the text.
    const char* text = tail[0] != '\0' ? tail + 1 : tail;
    const char* word = skip_blanks(tail);
    if (*word == '\0' && (tail[0] == '\0' || is_blank(tail[0]))) {
        say(state->echo_on ? "ECHO is on\r\n" : "ECHO is off\r\n");
        return 0;
    }
    if (same_name(word, "ON") || same_name(word, "OFF")) {
        state->echo_on = same_name(word, "ON");
        return 0;
    }
    sayf("%s\r\n", text);
    return 0;
}

int cmd_ver(CommandState*, const char*) {
    sayf("\r\n%s\r\n", VERSION_TEXT);
    return 0;
}

int cmd_rem(CommandState*, const char*) {
    return 0;
}

int cmd_pause(CommandState* state, const char*) {
    pause_for_key(state);
    return 0;
}

int cmd_exit(CommandState* state, const char*) {
    state->exit_requested = true;
    return 0;
}

// -------------------------------------------------------------- SET, PATH

const char* environment_value(const char* name) {
    size_t n = std::strlen(name);
    for (const char* const* entry = dos_environment(); *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, n) == 0 && (*entry)[n] == '=') return *entry + n + 1;
    }
    return nullptr;
}

int cmd_set(CommandState*, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text == '\0') {
        for (const char* const* entry = dos_environment(); *entry != nullptr; ++entry) {
            sayf("%s\r\n", *entry);
        }
        return 0;
    }
    const char* equal = std::strchr(text, '=');
    if (equal == nullptr || equal == text) {
        say("Syntax error\r\n");
        return STATUS_FAILED;
    }
    char name[COMMAND_LINE_SIZE];
    size_t n = static_cast<size_t>(equal - text);
    std::memcpy(name, text, n);
    name[n] = '\0';
    upper_case(name);
    if (dos_setenv(name, equal + 1) != DOS_OK) {
        say("Out of environment space\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int cmd_prompt(CommandState*, const char* tail) {
    const char* text = skip_blanks(tail);
    if (dos_setenv("PROMPT", text) != DOS_OK) {
        say("Out of environment space\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int cmd_path(CommandState*, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text == '\0') {
        const char* path = environment_value("PATH");
        if (path == nullptr || *path == '\0') {
            say("No Path\r\n");
        } else {
            sayf("PATH=%s\r\n", path);
        }
        return 0;
    }
    if (text[0] == ';' && skip_blanks(text + 1)[0] == '\0') {
        dos_setenv("PATH", "");
        return 0;
    }
    // Directories of the machine are upper case, as the PC keeps them; a
    // host directory list (it begins with "/") keeps its case.
    char value[COMMAND_LINE_SIZE];
    copy_text(value, sizeof value, text);
    bool host = false;
    for (char* p = value; *p; ++p) {
        if (p == value || p[-1] == ';') host = *p == '/';
        if (!host) *p = upper(*p);
    }
    if (dos_setenv("PATH", value) != DOS_OK) {
        say("Out of environment space\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// ------------------------------------------------------------ DATE, TIME

const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Reads a number of at most `digits` digits; false when there is none.
bool take_number(const char** text, int digits, int* value) {
    const char* p = *text;
    int n = 0;
    int v = 0;
    while (*p >= '0' && *p <= '9' && n < digits) {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    if (n == 0 || (*p >= '0' && *p <= '9')) return false;
    *text = p;
    *value = v;
    return true;
}

bool is_date_separator(char c) {
    return c == '-' || c == '/' || c == '.';
}

// "mm-dd-yy" or "mm-dd-yyyy" with "-", "/" or "."; the year may be left
// out. Two-digit years 80..99 are 1980..1999, the others 2000..2079.
bool set_date_text(const char* text) {
    const char* p = skip_blanks(text);
    int month = 0;
    int day = 0;
    DosDate today;
    dos_get_date(&today);
    int year = today.year;
    if (!take_number(&p, 2, &month) || !is_date_separator(*p++)) return false;
    if (!take_number(&p, 2, &day)) return false;
    if (is_date_separator(*p)) {
        ++p;
        const char* start = p;
        if (!take_number(&p, 4, &year)) return false;
        int length = static_cast<int>(p - start);
        if (length == 2) {
            year += year >= 80 ? 1900 : 2000;
        } else if (length != 4) {
            return false;
        }
    }
    if (*skip_blanks(p) != '\0') return false;
    return dos_set_date(year, month, day) == 0;
}

// "hh[:mm[:ss[.cc]]]", with ":" or "." between the parts.
bool set_time_text(const char* text) {
    const char* p = skip_blanks(text);
    int part[4] = {0, 0, 0, 0};
    if (!take_number(&p, 2, &part[0])) return false;
    for (int i = 1; i < 4 && (*p == ':' || *p == '.'); ++i) {
        ++p;
        if (!take_number(&p, 2, &part[i])) return false;
    }
    if (*skip_blanks(p) != '\0') return false;
    return dos_set_time(part[0], part[1], part[2], part[3]) == 0;
}

// Asks until a valid answer, an empty line (keep) or the end of input.
void ask_until_valid(CommandState* state, const char* prompt, const char* invalid,
                     bool (*apply)(const char*)) {
    while (true) {
        say(prompt);
        char answer[COMMAND_LINE_SIZE];
        int n = read_line(state, answer, sizeof answer);
        if (n < 0) {
            say("\r\n");
            return;
        }
        if (*skip_blanks(answer) == '\0' || apply(answer)) return;
        say(invalid);
    }
}

int cmd_date(CommandState* state, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text != '\0') {
        if (set_date_text(text)) return 0;
        say("Invalid date\r\n");
    } else {
        DosDate date;
        dos_get_date(&date);
        sayf("Current date is %s %02d-%02d-%04d\r\n", WEEKDAYS[date.weekday % 7], date.month,
             date.day, date.year);
    }
    ask_until_valid(state, "Enter new date (mm-dd-yy): ", "Invalid date\r\n", set_date_text);
    return 0;
}

int cmd_time(CommandState* state, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text != '\0') {
        if (set_time_text(text)) return 0;
        say("Invalid time\r\n");
    } else {
        DosTime time;
        dos_get_time(&time);
        sayf("Current time is %2d:%02d:%02d.%02d\r\n", time.hour, time.minute, time.second,
             time.hundredths);
    }
    ask_until_valid(state, "Enter new time: ", "Invalid time\r\n", set_time_text);
    return 0;
}

int cmd_break(CommandState*, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text == '\0') {
        say(dos_get_break() ? "BREAK is on\r\n" : "BREAK is off\r\n");
        return 0;
    }
    if (same_name(text, "ON") || same_name(text, "OFF")) {
        dos_set_break(same_name(text, "ON") ? 1 : 0);
        return 0;
    }
    say("Must specify ON or OFF\r\n");
    return STATUS_FAILED;
}

// ----------------------------------------------------------- the table

struct Builtin {
    const char* name;
    int (*handler)(CommandState* state, const char* tail);
};

const Builtin BUILTINS[] = {
    {"DIR", cmd_dir},       {"COPY", cmd_copy}, {"TYPE", cmd_type},  {"DEL", cmd_del},
    {"ERASE", cmd_del},     {"REN", cmd_ren},   {"RENAME", cmd_ren}, {"MD", cmd_md},
    {"MKDIR", cmd_md},      {"CD", cmd_cd},     {"CHDIR", cmd_cd},   {"RD", cmd_rd},
    {"RMDIR", cmd_rd},      {"CLS", cmd_cls},   {"ECHO", cmd_echo},  {"VER", cmd_ver},
    {"SET", cmd_set},       {"PATH", cmd_path}, {"DATE", cmd_date},  {"TIME", cmd_time},
    {"BREAK", cmd_break},   {"EXIT", cmd_exit}, {"REM", cmd_rem},    {"PAUSE", cmd_pause},
    {"PROMPT", cmd_prompt},
};

const Builtin* find_builtin(const char* name) {
    for (const Builtin& builtin : BUILTINS) {
        if (same_name(builtin.name, name)) return &builtin;
    }
    return nullptr;
}

// -------------------------------------------------------- program search

enum FoundKind { FOUND_NONE, FOUND_PROGRAM, FOUND_BATCH };

bool is_program_extension(const char* ext) {
    return same_name(ext, "COM") || same_name(ext, "EXE") || same_name(ext, "BAT");
}

// Tries `directory` + `name` with the extensions the PC tries, then
// without one. `found` receives the canonical DOS path.
int try_directory(const char* directory, const char* name, char* found) {
    const char* dot = std::strrchr(name, '.');
    char candidate[COMMAND_LINE_SIZE + 16];
    if (dot != nullptr) {
        if (!is_program_extension(dot + 1)) return FOUND_NONE;
        join_path(candidate, sizeof candidate, directory, name);
        if (is_file(candidate) && canonical_path(candidate, found)) {
            return same_name(dot + 1, "BAT") ? FOUND_BATCH : FOUND_PROGRAM;
        }
        return FOUND_NONE;
    }
    static const char* const EXTENSIONS[] = {".COM", ".EXE", ".BAT", ""};
    for (const char* ext : EXTENSIONS) {
        join_path(candidate, sizeof candidate, directory, name);
        append_text(candidate, sizeof candidate, ext);
        if (is_file(candidate) && canonical_path(candidate, found)) {
            return std::strcmp(ext, ".BAT") == 0 ? FOUND_BATCH : FOUND_PROGRAM;
        }
    }
    return FOUND_NONE;
}

// The machine's directories of PATH: the entries that are not host lists.
int find_on_drives(const char* word, char* found) {
    if (has_wildcard(word) || std::strchr(word, '/') != nullptr) return FOUND_NONE;
    char directory[COMMAND_LINE_SIZE];
    const char* name = nullptr;
    split_dos_path(word, directory, sizeof directory, &name);
    if (*name == '\0' || !drive_valid(word)) return FOUND_NONE;
    int kind = try_directory(directory, name, found);
    if (kind != FOUND_NONE || directory[0] != '\0') return kind;
    const char* path = environment_value("PATH");
    if (path == nullptr) return FOUND_NONE;
    while (*path != '\0') {
        const char* end = std::strchr(path, ';');
        size_t n = end ? static_cast<size_t>(end - path) : std::strlen(path);
        if (n > 0 && path[0] != '/' && n < sizeof directory - 2) {
            std::memcpy(directory, path, n);
            directory[n] = '\0';
            if (directory[n - 1] != '\\' && directory[n - 1] != ':') {
                append_text(directory, sizeof directory, "\\");
            }
            if (drive_valid(directory)) {
                kind = try_directory(directory, name, found);
                if (kind != FOUND_NONE) return kind;
            }
        }
        if (end == nullptr) break;
        path = end + 1;
    }
    return FOUND_NONE;
}

// The host's directories of PATH: the entries that begin with "/" (a host
// list separated by ":"). Without any, the usual default of the host.
const char HOST_DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

void host_path_list(char* out, size_t size) {
    out[0] = '\0';
    const char* path = environment_value("PATH");
    while (path != nullptr && *path != '\0') {
        const char* end = std::strchr(path, ';');
        size_t n = end ? static_cast<size_t>(end - path) : std::strlen(path);
        if (n > 0 && path[0] == '/') {
            size_t used = std::strlen(out);
            if (used + n + 2 < size) {
                if (used > 0) out[used++] = ':';
                std::memcpy(out + used, path, n);
                out[used + n] = '\0';
            }
        }
        if (end == nullptr) break;
        path = end + 1;
    }
    if (out[0] == '\0') copy_text(out, size, HOST_DEFAULT_PATH);
}

bool host_executable(const char* file) {
    struct stat info {};
    return stat(file, &info) == 0 && S_ISREG(info.st_mode) && access(file, X_OK) == 0;
}

// An execvp-like search: a name with "/" is taken as it is (relative to
// the current directory's host folder), any other along the host PATH.
bool find_on_host(const char* name, const char* host_list, const char* directory, char* found,
                  size_t size) {
    if (*name == '\0') return false;
    if (std::strchr(name, '/') != nullptr) {
        if (name[0] == '/') {
            copy_text(found, size, name);
        } else {
            std::snprintf(found, size, "%s/%s", directory, name);
        }
        return host_executable(found);
    }
    const char* p = host_list;
    while (*p != '\0') {
        const char* end = std::strchr(p, ':');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n > 0) {
            int written = std::snprintf(found, size, "%.*s/%s", static_cast<int>(n), p, name);
            if (written > 0 && static_cast<size_t>(written) < size && host_executable(found)) {
                return true;
            }
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

// Break checking off: the program is not to see Ctrl-C at all.
struct BreakGuard {
    struct sigaction saved {};
    bool ignoring = false;
    BreakGuard() {
        if (dos_get_break() == 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGINT, &ignore, &saved);
            ignoring = true;
        }
    }
    ~BreakGuard() {
        if (ignoring) sigaction(SIGINT, &saved, nullptr);
        interrupted = 0;
    }
};

int report_exec_error(int error) {
    if (error == DOS_INSUFFICIENT_MEMORY) {
        say("Program too big to fit in memory\r\n");
        return STATUS_NO_MEMORY;
    }
    say("Bad command or file name\r\n");
    return STATUS_BAD_COMMAND;
}

int run_machine_program(const char* path, const char* tail, Redirection* redirection) {
    uint8_t bytes[COMMAND_LINE_SIZE + 2];
    size_t n = std::strlen(tail);
    if (n > COMMAND_LINE_MAX - 1) n = COMMAND_LINE_MAX - 1;
    bytes[0] = static_cast<uint8_t>(n);
    std::memcpy(bytes + 1, tail, n);
    bytes[1 + n] = '\r';
    int error;
    {
        BreakGuard guard;
        error = dos_exec(path, bytes);
    }
    redirect_end(redirection);
    if (error != DOS_OK) return report_exec_error(error);
    return dos_exit_code();
}

int run_host_program(CommandState* state, const char* word, const char* tail,
                     Redirection* redirection) {
    char directory[1024];
    if (dos_host_directory(0, directory, sizeof directory) != DOS_OK) {
        redirect_end(redirection);
        return report_exec_error(DOS_FILE_NOT_FOUND);
    }
    char host_list[1024];
    host_path_list(host_list, sizeof host_list);
    char file[1024];
    char name[COMMAND_LINE_SIZE];
    copy_text(name, sizeof name, word);
    bool found = find_on_host(name, host_list, directory, file, sizeof file);
    if (!found) {
        // PC users type commands in upper case; host programs are lower.
        for (char* p = name; *p; ++p) *p = lower(*p);
        if (std::strcmp(name, word) != 0) {
            found = find_on_host(name, host_list, directory, file, sizeof file);
        }
    }
    if (!found) {
        redirect_end(redirection);
        return report_exec_error(DOS_FILE_NOT_FOUND);
    }
    // argv[0] is the name as found; the words of the tail follow it.
    argument_list_clear(&state->args);
    if (!split_arguments(tail, &state->args) || state->args.count >= ARG_MAX) {
        redirect_end(redirection);
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    char* argv[ARG_MAX + 2];
    argv[0] = name;
    for (int i = 0; i < state->args.count; ++i) argv[i + 1] = state->args.argv[i];
    argv[state->args.count + 1] = nullptr;

    // The started program gets a PATH of host directories only.
    const char* path = environment_value("PATH");
    char saved_path[4096];
    bool restore = path != nullptr && std::strcmp(path, host_list) != 0 &&
                   std::strlen(path) < sizeof saved_path;
    if (restore) {
        copy_text(saved_path, sizeof saved_path, path);
        dos_setenv("PATH", host_list);
    }
    int error;
    {
        BreakGuard guard;
        error = dos_exec_host(file, argv, directory);
    }
    if (restore) dos_setenv("PATH", saved_path);
    redirect_end(redirection);
    if (error != DOS_OK) return report_exec_error(error);
    return dos_exit_code();
}

// ---------------------------------------------------------------- batch

void start_batch(CommandState* state, const char* path, const char* name, const char* tail) {
    copy_text(state->batch_path, sizeof state->batch_path, path);
    copy_text(state->batch_name, sizeof state->batch_name, name);
    copy_text(state->batch_tail, sizeof state->batch_tail, tail);
    state->batch_position = 0;
    state->batch_chained = true;
}

// The next line of the batch file; false at its end.
bool next_batch_line(CommandState* state, char* line) {
    int handle = -1;
    if (dos_open(state->batch_path, DOS_READ, &handle) != DOS_OK) return false;
    int32_t position = 0;
    if (dos_seek(handle, state->batch_position, DOS_SEEK_SET, &position) != DOS_OK) {
        dos_close(handle);
        return false;
    }
    int n = 0;
    bool any = false;
    bool ended = false;
    while (!ended) {
        char chunk[256];
        int got = 0;
        if (dos_read(handle, chunk, sizeof chunk, &got) != DOS_OK || got == 0) break;
        for (int i = 0; i < got; ++i) {
            char c = chunk[i];
            if (c == 0x1A) {
                state->batch_position = INT32_MAX;
                ended = true;
                break;
            }
            ++state->batch_position;
            any = true;
            if (c == '\n') {
                ended = true;
                break;
            }
            if (c != '\r' && n < COMMAND_LINE_MAX) line[n++] = c;
        }
    }
    dos_close(handle);
    line[n] = '\0';
    return any || n > 0;
}

// %0 .. %9 from the batch's command line, %NAME% from the environment,
// %% for one percent sign.
void expand_batch_line(CommandState* state, const char* line, char* out) {
    ParamList batch_params;
    split_params(state->batch_tail, &batch_params);
    size_t n = 0;
    auto put = [&](const char* text) {
        for (; *text && n < COMMAND_LINE_MAX; ++text) out[n++] = *text;
    };
    for (const char* p = line; *p; ++p) {
        if (*p != '%') {
            if (n < COMMAND_LINE_MAX) out[n++] = *p;
            continue;
        }
        if (p[1] == '%') {
            put("%");
            ++p;
        } else if (p[1] >= '0' && p[1] <= '9') {
            int index = p[1] - '0';
            if (index == 0) {
                put(state->batch_name);
            } else if (index - 1 < batch_params.count) {
                put(batch_params.word[index - 1]);
            }
            ++p;
        } else if (const char* close = std::strchr(p + 1, '%'); close != nullptr && close > p + 1) {
            char name[COMMAND_LINE_SIZE];
            size_t length = static_cast<size_t>(close - p - 1);
            if (length >= sizeof name) length = sizeof name - 1;
            std::memcpy(name, p + 1, length);
            name[length] = '\0';
            upper_case(name);
            const char* value = environment_value(name);
            if (value != nullptr) put(value);
            p = close;
        }
    }
    out[n] = '\0';
}

// The prompt from the PROMPT variable's codes ($P directory, $G ">", ...);
// "$P$G" when there is none, which gives "C:\MENU>".
void show_prompt() {
    const char* codes = environment_value("PROMPT");
    if (codes == nullptr || *codes == '\0') codes = "$P$G";
    char text[256] = "";
    for (const char* p = codes; *p != '\0'; ++p) {
        if (*p != '$') {
            char one[2] = {*p, '\0'};
            append_text(text, sizeof text, one);
            continue;
        }
        ++p;
        char part[DOS_MAX_PATH + 16] = "";
        switch (upper(*p)) {
            case 'P':
                current_directory_text(dos_get_drive(), part, sizeof part);
                break;
            case 'N':
                std::snprintf(part, sizeof part, "%c", 'A' + dos_get_drive());
                break;
            case 'G':
                copy_text(part, sizeof part, ">");
                break;
            case 'L':
                copy_text(part, sizeof part, "<");
                break;
            case 'B':
                copy_text(part, sizeof part, "|");
                break;
            case 'Q':
                copy_text(part, sizeof part, "=");
                break;
            case '$':
                copy_text(part, sizeof part, "$");
                break;
            case '_':
                copy_text(part, sizeof part, "\r\n");
                break;
            case 'E':
                copy_text(part, sizeof part, "\x1b");
                break;
            case 'H':
                copy_text(part, sizeof part, "\b \b");
                break;
            case 'V':
                copy_text(part, sizeof part, VERSION_TEXT);
                break;
            case 'D': {
                DosDate date;
                dos_get_date(&date);
                std::snprintf(part, sizeof part, "%s %02d-%02d-%04d", WEEKDAYS[date.weekday % 7],
                              date.month, date.day, date.year);
                break;
            }
            case 'T': {
                DosTime time;
                dos_get_time(&time);
                std::snprintf(part, sizeof part, "%2d:%02d:%02d.%02d", time.hour, time.minute,
                              time.second, time.hundredths);
                break;
            }
            case '\0':
                --p;  // a "$" at the very end stands for nothing
                break;
            default:
                break;  // unknown codes stand for nothing, as on the PC
        }
        append_text(text, sizeof text, part);
    }
    say(text);
}

int execute_line(CommandState* state, const char* line);

void run_batch(CommandState* state) {
    // ECHO OFF in a batch lasts until the batch ends, as on the PC.
    bool echo_was_on = state->echo_on;
    bool was_in_batch = state->in_batch;
    state->in_batch = true;
    char raw[COMMAND_LINE_SIZE];
    char line[COMMAND_LINE_SIZE];
    while (!state->exit_requested && !interrupted) {
        state->batch_chained = false;
        if (!next_batch_line(state, raw)) break;
        expand_batch_line(state, raw, line);
        const char* first = skip_blanks(line);
        if (*first == '\0') continue;
        if (state->echo_on && *first != '@') {
            say("\r\n");
            show_prompt();
            sayf("%s\r\n", line);
        }
        execute_line(state, line);
        // A line that started another batch has handed over to it.
    }
    state->in_batch = was_in_batch;
    state->echo_on = echo_was_on;
}

// ------------------------------------------------------------ one line

int execute_one(CommandState* state, const char* line) {
    ParsedLine& parsed = state->parsed;
    int status = parse_command_line(line, std::strlen(line), &parsed);
    if (status == PARSE_EMPTY) return state->status;
    if (status != PARSE_OK) {
        say("Syntax error\r\n");
        return state->status = STATUS_FAILED;
    }
    split_builtin_word(&parsed, command_is_builtin);

    const char* word = parsed.word;
    if (word[1] == ':' && word[2] == '\0') {
        return state->status = change_drive(word);
    }
    // Copies, since a batch started from here reuses the parse buffers.
    char word_copy[COMMAND_LINE_SIZE];
    char tail_copy[COMMAND_LINE_SIZE];
    copy_text(word_copy, sizeof word_copy, parsed.word);
    copy_text(tail_copy, sizeof tail_copy, parsed.tail);

    Redirection redirection;
    const Builtin* builtin = find_builtin(word_copy);
    if (builtin != nullptr) {
        if (redirect_begin(parsed, &redirection) != 0) return state->status = STATUS_FAILED;
        status = builtin->handler(state, tail_copy);
        redirect_end(&redirection);
        interrupted = 0;
        return state->status = status;
    }

    char found[DOS_MAX_PATH + 2];
    int kind = find_on_drives(word_copy, found);
    if (kind == FOUND_BATCH) {
        // Redirection does not apply to a batch file, as on the PC.
        start_batch(state, found, word_copy, tail_copy);
        if (!state->in_batch) run_batch(state);
        return state->status;
    }
    if (redirect_begin(parsed, &redirection) != 0) return state->status = STATUS_FAILED;
    if (kind == FOUND_PROGRAM) {
        status = run_machine_program(found, tail_copy, &redirection);
    } else {
        bool has_dos_path = std::strchr(word_copy, '\\') != nullptr || word_copy[1] == ':';
        if (has_dos_path) {
            redirect_end(&redirection);
            status = report_exec_error(DOS_FILE_NOT_FOUND);
        } else {
            status = run_host_program(state, word_copy, tail_copy, &redirection);
        }
    }
    return state->status = status;
}

// ---------------------------------------------------------------- pipes

constexpr int PIPE_MAX = 8;  // commands joined by "|" in one line

// The unquoted "|" of a line split it into commands; each one's output
// becomes the next one's input through a file in the root of the current
// drive, as on the PC, removed afterwards.
int execute_line(CommandState* state, const char* line) {
    int bars[PIPE_MAX];
    int count = 0;
    bool quoted = false;
    for (int i = 0; line[i] != '\0'; ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '|' && !quoted) {
            if (count == PIPE_MAX - 1) {
                say("Too many parameters\r\n");
                return state->status = STATUS_FAILED;
            }
            bars[count++] = i;
        }
    }
    if (count == 0) return execute_one(state, line);

    char files[PIPE_MAX][20];
    int drive = dos_get_drive();
    for (int k = 0; k < count; ++k) {
        std::snprintf(files[k], sizeof files[k], "%c:\\%04X%04X.PIP", 'A' + drive,
                      static_cast<unsigned>(getpid()) & 0xFFFF, static_cast<unsigned>(k));
    }
    int status = 0;
    for (int k = 0; k <= count && !state->exit_requested; ++k) {
        int start = k == 0 ? 0 : bars[k - 1] + 1;
        int end = k == count ? static_cast<int>(std::strlen(line)) : bars[k];
        // The pipe's redirections go last, so that they win.
        char segment[2 * COMMAND_LINE_SIZE];
        int n = end - start;
        if (n > COMMAND_LINE_MAX) n = COMMAND_LINE_MAX;
        std::memcpy(segment, line + start, static_cast<size_t>(n));
        segment[n] = '\0';
        if (k > 0) {
            append_text(segment, sizeof segment, " <");
            append_text(segment, sizeof segment, files[k - 1]);
        }
        if (k < count) {
            append_text(segment, sizeof segment, " >");
            append_text(segment, sizeof segment, files[k]);
        }
        status = execute_one(state, segment);
        if (k > 0) dos_delete(files[k - 1]);
    }
    for (int k = 0; k < count; ++k) dos_delete(files[k]);
    return state->status = status;
}

}  // namespace

// ------------------------------------------------------------- interface

bool command_is_builtin(const char* name) {
    return find_builtin(name) != nullptr;
}

void command_init(CommandState* state) {
    std::memset(state, 0, sizeof *state);
    state->echo_on = true;
}

int command_execute(CommandState* state, const char* line) {
    copy_text(state->line, sizeof state->line, line);
    return execute_line(state, state->line);
}

int command_interactive(CommandState* state) {
    while (!state->exit_requested) {
        if (state->echo_on) {
            say("\r\n");
            show_prompt();
        }
        interrupted = 0;
        int n = read_line(state, state->line, sizeof state->line);
        if (n < 0) {
            if (interrupted) {
                say("\r\n");  // the terminal has shown the ^C
                continue;
            }
            break;  // the end of input ends the interpreter
        }
        interrupted = 0;
        execute_line(state, state->line);
    }
    return 0;
}

const char* command_tail_command(const uint8_t* tail, char* text) {
    int count = tail[0];
    int n = 0;
    for (int i = 0; i < count && n < COMMAND_LINE_MAX; ++i) {
        char c = static_cast<char>(tail[1 + i]);
        if (c == '\r' || c == '\0') break;
        text[n++] = c;
    }
    text[n] = '\0';
    // Switches before "/C" (/P, /E:nnnn) and a first word naming the
    // interpreter's directory are passed over; "/C" may be joined to a
    // switch before it ("/P/C") and to the command after it ("/CDIR").
    bool in_switch = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (is_blank(*p)) {
            in_switch = false;
            continue;
        }
        bool word_start = p == text || is_blank(p[-1]);
        if (*p == '/') {
            if (upper(p[1]) == 'C' && (word_start || in_switch)) return skip_blanks(p + 2);
            if (word_start) in_switch = true;
        }
    }
    return nullptr;
}

int command_main(CommandState* state, const uint8_t* tail) {
    install_signal_handlers();
    char text[COMMAND_LINE_SIZE];
    const char* command = command_tail_command(tail, text);
    if (command != nullptr) {
        command_execute(state, command);
        return state->status;
    }
    return command_interactive(state);
}
