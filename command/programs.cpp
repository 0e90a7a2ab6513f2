// Everything that is not a built-in runs as a program: first on the
// machine's drives (the word as given, else the current directory and the
// machine's PATH, with .COM, .EXE, .BAT or no extension), then on the
// host's PATH, in the host folder of the current DOS directory.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"
#include "platform/console/cp437.h"

namespace shell {

// -------------------------------------------------------- program search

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

// The machine's directories of PATH: the entries separated by ";" that are
// not host lists, which no DOS path can be mistaken for since they hold "/".
bool is_host_entry(const char* entry, size_t length) {
    return std::memchr(entry, '/', length) != nullptr;
}

namespace {

int find_as_given(const char* word, char* found) {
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
        if (n > 0 && !is_host_entry(path, n) && n < sizeof directory - 2) {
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

}  // namespace

// The name as typed first: a host file of the machine's drives may have a
// longer one; then cut to 8.3, as the PC takes every name.
int find_on_drives(const char* typed, char* found) {
    if (has_wildcard(typed) || std::strchr(typed, '/') != nullptr) return FOUND_NONE;
    int kind = find_as_given(typed, found);
    if (kind != FOUND_NONE) return kind;
    char word[COMMAND_LINE_SIZE];
    cut_path_to_8_3(typed, word, sizeof word);
    return std::strcmp(word, typed) != 0 ? find_as_given(word, found) : FOUND_NONE;
}

// The host's directories of PATH: the entries with a "/" (a host list
// separated by ":"). Without any, the usual default of the host.
const char HOST_DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

void host_path_list(char* out, size_t size) {
    out[0] = '\0';
    const char* path = environment_value("PATH");
    while (path != nullptr && *path != '\0') {
        const char* end = std::strchr(path, ';');
        size_t n = end ? static_cast<size_t>(end - path) : std::strlen(path);
        if (n > 0 && is_host_entry(path, n)) {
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

// Break checking off: a program of the machine is not to see Ctrl-C at
// all, as break checking during its DOS calls is off. A host program gets
// Ctrl-C as a terminal delivers it, whatever BREAK says: BREAK must never
// make a runaway host program unstoppable.
struct BreakGuard {
    struct sigaction saved {};
    bool ignoring = false;
    explicit BreakGuard(bool machine_program) {
        if (machine_program && dos_get_break() == 0) {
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

// A program's status as the interpreter passes it on: never one of its
// own refusals.
int program_status(int status) {
    if (status == STATUS_BAD_COMMAND || status == STATUS_NO_MEMORY) return STATUS_PROGRAM_HIGH;
    return status;
}

bool is_refusal(int status) {
    return status == STATUS_BAD_COMMAND || status == STATUS_NO_MEMORY;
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
        BreakGuard guard(true);
        error = dos_exec(path, bytes);
    }
    redirect_end(redirection);
    if (error != DOS_OK) return report_exec_error(error);
    return program_status(dos_exit_code());
}

namespace {

// An argument that names a file of the machine's drives: "X:\..." or
// "X:NAME" on a drive the machine has, or a name with "\" whose file, or
// whose directory below the root, is there. Other text with a "\" in it
// ("\n", "a\b" of a format or a pattern) goes as it is. The host path
// of the file, cut to 8.3 as every DOS name is, into `out`; false when
// the argument is no such path.
bool host_path_of_argument(const char* arg, char* out, size_t size) {
    bool drive = arg[0] != '\0' && arg[1] == ':' && arg[2] != '\0' && drive_valid(arg) &&
                 path_drive(arg) >= 0 && dos_drive_exists(path_drive(arg));
    if (!drive && std::strchr(arg, '\\') == nullptr) return false;
    char path[COMMAND_LINE_SIZE];
    copy_text(path, sizeof path, arg);
    cut_path_to_8_3(path, path, sizeof path);
    if (!drive) {
        char directory[COMMAND_LINE_SIZE];
        const char* name = nullptr;
        split_dos_path(path, directory, sizeof directory, &name);
        size_t n = std::strlen(directory);
        if (n > 1 && directory[n - 1] == '\\') directory[n - 1] = '\0';
        bool below_root = n > 1;
        if (!is_file(path) && !(is_directory(path) && *name != '\0') &&
            !(below_root && is_directory(directory))) {
            return false;
        }
    }
    char host[1024];
    if (dos_resolve(path, host, sizeof host) != DOS_OK || std::strlen(host) + 1 > size)
        return false;
    copy_text(out, size, host);
    return true;
}

}  // namespace

int run_host_program(CommandState* state, const char* word, const char* tail,
                     Redirection* redirection) {
    char directory[1024];
    if (dos_host_directory(0, directory, sizeof directory) != DOS_OK) {
        redirect_end(redirection);
        return report_exec_error(DOS_FILE_NOT_FOUND);
    }
    char host_list[4096];
    host_path_list(host_list, sizeof host_list);
    char file[1024];
    char name[COMMAND_LINE_SIZE];
    copy_text(name, sizeof name, word);
    bool found = find_on_host(name, host_list, directory, file, sizeof file);
    if (!found) {
        // PC users type commands in upper case; host programs are lower.
        for (char* p = name; *p; ++p) *p = ascii_lower(*p);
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
    // Host programs speak UTF-8: characters typed on the PC's keyboard go
    // to them as the characters they are; a DOS path of the machine's
    // drives goes as the host file it names.
    char* argv[ARG_MAX + 2];
    char converted[8 * 1024];
    size_t used = 0;
    argv[0] = name;
    for (int i = 0; i < state->args.count; ++i) {
        char* arg = state->args.argv[i];
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(arg);
        int length = static_cast<int>(std::strlen(arg));
        if (host_path_of_argument(arg, converted + used, sizeof converted - used)) {
            argv[i + 1] = converted + used;
            used += std::strlen(converted + used) + 1;
            continue;
        }
        if (!utf8_valid(bytes, length) &&
            line_to_utf8(arg, converted + used, sizeof converted - used)) {
            arg = converted + used;
            used += std::strlen(arg) + 1;
        }
        argv[i + 1] = arg;
    }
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
        BreakGuard guard(false);
        error = dos_exec_host(file, argv, directory);
    }
    if (restore) dos_setenv("PATH", saved_path);
    redirect_end(redirection);
    if (error != DOS_OK) return report_exec_error(error);
    return program_status(dos_exit_code());
}

}  // namespace shell
