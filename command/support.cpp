// The interpreter's plumbing: text out through handle 1 ("\r\n" line ends,
// as a PC program writes), lines in from handle 0, Ctrl-C, redirection of
// the standard handles, and the DOS path helpers the built-ins share.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"
#include "platform/console/cp437.h"
#include "platform/input/input.h"
#include "platform/input/line_keys.h"

namespace shell {

const char VERSION_TEXT[] = "TAVOMENU machine DOS Version 6.22";
const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// ------------------------------------------------------------------ output

// Where the terminal's cursor stands after our own output, for a line
// editor whose terminal does not report the cursor position.
int output_column = 0;

void track_column(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        if (c == '\r' || c == '\n') {
            output_column = 0;
        } else if (c == '\b') {
            if (output_column > 0) --output_column;
        } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
            output_column = (output_column + 1) % 80;
        }
    }
}

bool output_is_console() {
    return isatty(1);
}

void write_console(const uint8_t* bytes, int count, bool as_cp437) {
    if (!as_cp437 || !output_is_console()) {
        int done = 0;
        dos_write(1, bytes, count, &done);
        if (output_is_console()) track_column(bytes, count);
        return;
    }
    // The PC's characters as the terminal shows them; the controls that
    // the PC's console acts on stay controls.
    char out[1024];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        bool control = c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27;
        if (control || (c >= 0x20 && c < 0x7F)) {
            out[n++] = static_cast<char>(c);
        } else {
            n += cp437_to_utf8(c, out + n);
        }
        if (n > static_cast<int>(sizeof out) - 4 || i + 1 == count) {
            int done = 0;
            dos_write(1, out, n, &done);
            track_column(reinterpret_cast<const uint8_t*>(out), n);
            n = 0;
        }
    }
}

void say(const char* text) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int n = static_cast<int>(std::strlen(text));
    // Text of the machine is code page 437; what came from the host as
    // UTF-8 (a batch file written there) stays UTF-8.
    if (utf8_valid(bytes, n) || !output_is_console()) {
        write_console(bytes, n, false);
        return;
    }
    // A typed character the code page lacks is kept as its UTF-8 in the line.
    int run = 0;
    for (int i = 0; i < n;) {
        uint32_t wide = 0;
        int k = line_char(text + i, &wide);
        if (wide == 0) {
            i += k;
            ++run;
            continue;
        }
        write_console(bytes + i - run, run, true);
        write_console(bytes + i, k, false);
        run = 0;
        i += k;
    }
    write_console(bytes + n - run, run, true);
}

__attribute__((format(printf, 1, 2))) void sayf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    say(text);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_dot_name(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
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

// Ctrl-C reaches COMMAND.COM only to end what it waits for; it never ends
// the interpreter itself.
volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) {
    interrupted = 1;
}
void on_broken_pipe(int) {}
void on_quit(int) {}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A handler rather than SIG_IGN, so that started programs get the
    // default back when they are loaded.
    action.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &action, nullptr);
    // Ctrl-\ at a read in the terminal's own line mode (PAUSE, a console
    // given as input) is no way out of the interpreter; the read goes on.
    action.sa_handler = on_quit;
    action.sa_flags = SA_RESTART;
    sigaction(SIGQUIT, &action, nullptr);
}

// ------------------------------------------------------------------ input

namespace {

constexpr int INPUT_ENDED = -1;
constexpr int INPUT_INTERRUPTED = -2;

// One character of handle 0, the line feed of a CR LF passed over so that
// a line end counts once; INPUT_ENDED, or INPUT_INTERRUPTED on Ctrl-C
// (`interrupted` stays set). Read directly rather than through dos_read,
// which would sleep through the interruption.
int read_input_char(CommandState* state) {
    while (true) {
        char c;
        ssize_t got = read(0, &c, 1);
        if (got < 0 && errno == EINTR) {
            if (interrupted) return INPUT_INTERRUPTED;
            continue;
        }
        if (got != 1) return INPUT_ENDED;
        if (state->skip_line_feed) {
            state->skip_line_feed = false;
            if (c == '\n') continue;
        }
        if (c == '\r') state->skip_line_feed = true;
        return static_cast<uint8_t>(c);
    }
}

}  // namespace

// Reads one line from handle 0; -1 at the end of input, or on Ctrl-C,
// which leaves `interrupted` set.
int read_line(CommandState* state, char* line, int size) {
    int n = 0;
    bool overflow = false;
    while (true) {
        int c = read_input_char(state);
        if (c == INPUT_INTERRUPTED) return -1;
        if (c == INPUT_ENDED) {
            if (n == 0 && !overflow) return -1;
            break;
        }
        if (c == '\r' || c == '\n') break;
        if (n + 1 < size) {
            line[n++] = static_cast<char>(c);
        } else {
            overflow = true;
        }
    }
    line[n] = '\0';
    return n;
}

// ----------------------------------------------------------- line editor

namespace {

void flush_editor(LineEditor* editor) {
    if (editor->output_length == 0) return;
    int done = 0;
    dos_write(1, editor->output, editor->output_length, &done);
    track_column(reinterpret_cast<const uint8_t*>(editor->output), editor->output_length);
    editor->output_length = 0;
}

// The history file beside the session state: one line per entry.
bool history_file(char* path, size_t size) {
    return machine_session_file("HISTORY", path, size);
}

void history_save(const CommandState* state) {
    char path[1024];
    char temporary[1040];
    if (!history_file(path, sizeof path)) return;
    std::snprintf(temporary, sizeof temporary, "%s.%d", path, static_cast<int>(getpid()));
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    bool ok = true;
    for (int i = 0; i < state->history.count && ok; ++i) {
        const char* line = state->history.lines[i];
        size_t n = std::strlen(line);
        ok = write(fd, line, n) == static_cast<ssize_t>(n) && write(fd, "\n", 1) == 1;
    }
    if (close(fd) != 0) ok = false;
    // Another prompt of the session may write it too: whole versions only.
    if (!ok || rename(temporary, path) != 0) unlink(temporary);
}

}  // namespace

void history_load(CommandState* state) {
    if (state->history_loaded) return;
    state->history_loaded = true;
    char path[1024];
    if (!history_file(path, sizeof path)) return;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return;
    char line[4 * COMMAND_LINE_SIZE];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        history_add(&state->history, line);
    }
    std::fclose(f);
    if (state->history.count > 0) {
        copy_text(state->last_line, sizeof state->last_line,
                  state->history.lines[state->history.count - 1]);
    }
}

int read_console_line(CommandState* state, char* line, int size, bool with_history) {
    if (!line_keys_available() || !line_keys_begin()) return read_line(state, line, size);
    // What a program before left unread of the terminal's answers is not
    // typing; keys typed meanwhile are.
    line_keys_drop_answers();
    int origin = line_keys_cursor_column(300);
    if (origin < 0) origin = output_column;
    LineEditor* editor = &state->editor;
    line_editor_begin(editor, line_keys_width(), origin, with_history ? &state->history : nullptr,
                      state->last_line);
    flush_editor(editor);
    int result = -1;
    while (true) {
        int key = line_keys_read();
        if (key < 0 && !interrupted) continue;  // another signal
        if (key <= 0) {
            if (interrupted) {
                // Shown where the line ends, as the PC shows it.
                line_editor_key(editor, PC_KEY_END);
                flush_editor(editor);
                say("^C");
            }
            break;
        }
        int status = line_editor_key(editor, key);
        if (status == LINE_DONE) {
            result = 0;
            break;
        }
        flush_editor(editor);
        if (status == LINE_LIST || status == LINE_SHOW) {
            if (status == LINE_LIST) {
                for (int i = 0; i < state->history.count; ++i) {
                    sayf("%d: %s\r\n", i + 1, state->history.lines[i]);
                }
            }
            show_prompt();
            line_editor_show(editor, output_column);
            flush_editor(editor);
        }
    }
    flush_editor(editor);
    line_keys_end();
    if (result < 0) return -1;
    char typed[COMMAND_LINE_SIZE];
    line_editor_line(editor, typed);
    copy_text(line, static_cast<size_t>(size), typed);
    copy_text(state->last_line, sizeof state->last_line, typed);
    if (with_history) {
        history_add(&state->history, typed);
        history_save(state);
    }
    return static_cast<int>(std::strlen(line));
}

namespace {

// An answer's keys are read without echo from before its question shows,
// so that a key typed the moment the question appears is taken as the
// answer, not echoed by the terminal's line mode.
bool begin_answer() {
    return line_keys_available() && line_keys_begin();
}

// `keyed`: begin_answer took the terminal.
int read_answer_key(CommandState* state, bool keyed) {
    if (keyed) {
        int key = -1;
        while (key < 0 && !interrupted) key = line_keys_read();  // < 0 alone: another signal
        return interrupted ? -1 : key;
    }
    // Input from a file or a pipe: one character, a line end counting once.
    int c = read_input_char(state);
    return c == INPUT_ENDED ? 0 : c == INPUT_INTERRUPTED ? -1 : c;
}

char ask_taken(CommandState* state, bool keyed, const char* question, const char* letters,
               int flags) {
    say(question);
    while (true) {
        int key = read_answer_key(state, keyed);
        if (key < 0) {
            say("^C\r\n");
            if ((flags & ASK_AGAIN_ON_CTRL_C) == 0) return '\0';
            interrupted = 0;
            say(question + (question[0] == '\r' ? 2 : 0));  // on the line after the ^C
            continue;
        }
        if (key == 0) {
            say("\r\n");
            return '\0';
        }
        char letter = key < 256 ? ascii_upper(static_cast<char>(key)) : '\0';
        if (letter != '\0' && std::strchr(letters, letter) != nullptr) {
            if (flags & ASK_SHOWN) {
                char shown[2] = {static_cast<char>(key), '\0'};
                say(shown);
            }
            say("\r\n");
            return letter;
        }
    }
}

}  // namespace

int read_key(CommandState* state) {
    bool keyed = begin_answer();
    int key = read_answer_key(state, keyed);
    if (keyed) line_keys_end();
    return key;
}

char ask_letter(CommandState* state, const char* question, const char* letters, int flags) {
    bool keyed = begin_answer();
    char letter = ask_taken(state, keyed, question, letters, flags);
    if (keyed) line_keys_end();
    return letter;
}

bool pause_for_key(CommandState* state) {
    bool keyed = begin_answer();
    say("Press any key to continue . . . ");
    int key = read_answer_key(state, keyed);
    if (keyed) line_keys_end();
    say(key < 0 ? "^C\r\n" : "\r\n");
    return key > 0;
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
        cut_path_to_8_3(name, name, sizeof name);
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
        cut_path_to_8_3(name, name, sizeof name);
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
        char letter = ascii_upper(path[0]);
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
        ascii_upper_text(out);
    }
}

bool canonical_path(const char* path, char* canonical) {
    char host[1024];
    return dos_resolve(path, host, sizeof host, canonical) == DOS_OK;
}

void cut_params_to_8_3(ParamList* params) {
    for (int i = 0; i < params->count; ++i) {
        if (params->word[i][0] == '/') continue;
        char* word = params->storage + (params->word[i] - params->storage);
        cut_path_to_8_3(word, word, std::strlen(word) + 1);
    }
}

const char* environment_value(const char* name) {
    size_t n = std::strlen(name);
    for (const char* const* entry = dos_environment(); *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, n) == 0 && (*entry)[n] == '=') return *entry + n + 1;
    }
    return nullptr;
}

}  // namespace shell
