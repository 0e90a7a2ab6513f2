// The interpreter's plumbing: text out through handle 1 ("\r\n" line ends,
// as a PC program writes), lines in from handle 0, Ctrl-C, redirection of
// the standard handles, and the DOS path helpers the built-ins share.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

const char VERSION_TEXT[] = "TAVOMENU machine DOS Version 3.30";
const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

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

bool pause_for_key(CommandState* state) {
    say("Strike a key when ready . . . ");
    char line[COMMAND_LINE_SIZE];
    int n = read_line(state, line, sizeof line);
    say("\r\n");
    return n >= 0;
}

// ----------------------------------------------------------- redirection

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

const char* environment_value(const char* name) {
    size_t n = std::strlen(name);
    for (const char* const* entry = dos_environment(); *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, n) == 0 && (*entry)[n] == '=') return *entry + n + 1;
    }
    return nullptr;
}

}  // namespace shell
