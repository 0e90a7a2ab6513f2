// The built-in commands on files and directories: DIR, COPY, TYPE, DEL,
// REN, MD, CD, RD and the drive change, with the messages of the PC's
// interpreter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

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
    // Ctrl-C ends a listing at once, whatever BREAK says: DIR only writes
    // to the console, which is always checked.
    while (error == DOS_OK && !interrupted) {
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
    if (interrupted) {
        say("\r\n");  // the terminal has shown the ^C
        return STATUS_FAILED;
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

enum CopyResult {
    COPY_DONE,
    COPY_NO_SOURCE,
    COPY_NO_TARGET,
    COPY_DISK_FULL,
    COPY_READ_ERROR,
    COPY_NOT_READY,
};

// A new file of this copy's own in the folder of `to`; its name in `temp`.
int create_copy_temp(const char* to, char* temp, size_t size, int* handle) {
    const char* name = to;
    for (const char* p = to; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    size_t folder = static_cast<size_t>(name - to);
    if (folder + 13 > size) return DOS_PATH_NOT_FOUND;
    std::memcpy(temp, to, folder);
    unsigned seed = static_cast<unsigned>(getpid()) * 40503u;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::snprintf(temp + folder, size - folder, "%08X.$$$", seed + static_cast<unsigned>(attempt));
        int error = dos_create_new(temp, 0, handle);
        if (error != DOS_FILE_EXISTS) return error;
    }
    return DOS_FILE_EXISTS;
}

// Copies (or appends) one file through the state's buffer. A copy onto a
// file goes through a file of its own that takes the target's name once
// it is whole: a program reading the target meanwhile (in another session)
// reads the old file or the new one, and a copy that fails leaves the old
// one in place.
int copy_one(CommandState* state, const char* from, const char* to, bool append) {
    int in = -1;
    if (dos_open(from, DOS_READ, &in) != DOS_OK) return COPY_NO_SOURCE;
    int out = -1;
    int error = DOS_FILE_NOT_FOUND;
    char temp[COMMAND_LINE_SIZE + 16] = "";
    if (append) {
        error = dos_open(to, DOS_WRITE, &out);
        int32_t position = 0;
        if (error == DOS_OK) dos_seek(out, 0, DOS_SEEK_END, &position);
    }
    if (error != DOS_OK && !dos_is_device_name(to)) {
        int attributes = 0;
        bool read_only =
            dos_get_attributes(to, &attributes) == DOS_OK && (attributes & DOS_ATTR_READONLY);
        error = read_only ? DOS_ACCESS_DENIED : create_copy_temp(to, temp, sizeof temp, &out);
        if (error != DOS_OK) temp[0] = '\0';
    } else if (error != DOS_OK) {
        error = dos_create(to, 0, &out);
    }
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
    if (temp[0] && result == COPY_DONE && dos_commit(out) != DOS_OK) result = COPY_DISK_FULL;
    if (dos_close(out) != DOS_OK && result == COPY_DONE) result = COPY_DISK_FULL;
    // A device that takes nothing has no disk to be full: it is the printer.
    if (result == COPY_DISK_FULL && dos_is_device_name(to)) result = COPY_NOT_READY;
    if (temp[0]) {
        if (result == COPY_DONE && dos_replace(temp, to) != DOS_OK) result = COPY_NO_TARGET;
        if (result == COPY_DONE)
            copy_host_details(from, to);
        else
            dos_delete(temp);
    } else if (result != COPY_DONE) {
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
        case COPY_NOT_READY:
            say("Printer Not Ready\r\n");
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
                    if (result == COPY_DISK_FULL || result == COPY_NO_TARGET ||
                        result == COPY_NOT_READY)
                        break;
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
            int n = read_console_line(state, answer, sizeof answer, false);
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

namespace {

// MD and RD: exactly one directory, one operation, one message on failure.
int directory_command(CommandState* state, const char* tail, int (*operation)(const char*),
                      const char* failure) {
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
    if (operation(path) != DOS_OK) {
        say(failure);
        return STATUS_FAILED;
    }
    return 0;
}

}  // namespace

int cmd_md(CommandState* state, const char* tail) {
    return directory_command(state, tail, dos_mkdir, "Unable to create directory\r\n");
}

int cmd_rd(CommandState* state, const char* tail) {
    return directory_command(state, tail, dos_rmdir,
                             "Invalid path, not directory,\r\nor directory not empty\r\n");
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

}  // namespace shell
