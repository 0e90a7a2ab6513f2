// The command interpreter's run: one line at a time (pipes, redirection,
// built-in or program), batch files line by line, the prompt, and the two
// ways the program runs ("/C" or the interactive prompt).
#include "command/shell.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"
#include "platform/input/line_keys.h"

using namespace shell;

namespace {

// ---------------------------------------------------------------- batch

void start_batch(CommandState* state, const char* path, const char* name, const char* tail) {
    copy_text(state->batch_path, sizeof state->batch_path, path);
    copy_text(state->batch_name, sizeof state->batch_name, name);
    copy_text(state->batch_tail, sizeof state->batch_tail, tail);
    state->batch_position = 0;
    state->batch_shift = 0;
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
            // %0 is the batch's name until SHIFT moves the parameters down.
            int index = p[1] - '0' + state->batch_shift;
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
            ascii_upper_text(name);
            const char* value = environment_value(name);
            if (value != nullptr) put(value);
            p = close;
        }
    }
    out[n] = '\0';
}

// The prompt codes that stand for a fixed text.
struct PromptText {
    char code;
    const char* text;
};
constexpr PromptText PROMPT_TEXTS[] = {{'G', ">"},    {'L', "<"},     {'B', "|"},
                                       {'Q', "="},    {'$', "$"},     {'_', "\r\n"},
                                       {'E', "\x1b"}, {'H', "\b \b"}, {'V', VERSION_TEXT}};

const char* fixed_prompt_text(char code) {
    for (const PromptText& t : PROMPT_TEXTS)
        if (t.code == code) return t.text;
    return nullptr;
}

}  // namespace

// The prompt from the PROMPT variable's codes ($P directory, $G ">", ...);
// "$P$G" when there is none, which gives "C:\MENU>".
void shell::show_prompt() {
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
        if (const char* fixed = fixed_prompt_text(static_cast<char>(ascii_upper(*p)))) {
            append_text(text, sizeof text, fixed);
            continue;
        }
        switch (ascii_upper(*p)) {
            case 'P':
                current_directory_text(dos_get_drive(), part, sizeof part);
                break;
            case 'N':
                std::snprintf(part, sizeof part, "%c", 'A' + dos_get_drive());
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

namespace {

// After Ctrl-C, in the interpreter or ending a program run from the
// batch: the user decides whether the batch goes on, as on the PC.
bool batch_terminated(CommandState* state) {
    interrupted = 0;
    // Ctrl-C again asks again; no answer can come at the end of input:
    // end rather than hang.
    char answer = ask_letter(state, "\r\nTerminate batch job (Y/N)? ", "YN", ASK_AGAIN_ON_CTRL_C);
    interrupted = 0;
    return answer != 'N';
}

// Runs the batch of the state's batch fields to its end. A batch CALLed
// from another runs inside its caller's run; ECHO OFF in a batch lasts
// until the outermost one ends, as on the PC.
void run_batch(CommandState* state) {
    bool echo_was_on = state->echo_on;
    bool was_in_batch = state->in_batch;
    state->in_batch = true;
    char raw[COMMAND_LINE_SIZE];
    char line[COMMAND_LINE_SIZE];
    interrupted = 0;
    while (!state->exit_requested && !state->batch_abort) {
        state->batch_chained = false;
        if (!next_batch_line(state, raw)) break;
        expand_batch_line(state, raw, line);
        const char* first = skip_blanks(line);
        if (*first == '\0' || *first == ':') continue;  // labels are for GOTO
        if (state->echo_on && *first != '@') {
            say("\r\n");
            show_prompt();
            sayf("%s\r\n", line);
        }
        int status = execute_line(state, line);
        // A line that started another batch has handed over to it.
        if ((interrupted || status == 128 + SIGINT) && batch_terminated(state)) {
            state->batch_abort = true;
            break;
        }
        interrupted = 0;
    }
    state->in_batch = was_in_batch;
    if (!was_in_batch) {
        state->echo_on = echo_was_on;
        state->batch_abort = false;
    }
}

// ------------------------------------------------------------ one line

// "/?" among a command's words asks for its help instead of its work;
// where the words are text (ECHO's message, REM's remark) only as the
// first, so that a message or a remark that speaks of "/?" stays one.
bool asks_for_help(CommandState* state, const char* word, const char* tail) {
    split_params(tail, &state->params);
    bool text = same_name(word, "ECHO") || same_name(word, "REM");
    int words = text && state->params.count > 0 ? 1 : state->params.count;
    for (int i = 0; i < words; ++i) {
        if (std::strcmp(state->params.word[i], "/?") == 0) return true;
    }
    return false;
}

int execute_one(CommandState* state, const char* line) {
    // A label typed at the prompt (or met by IF) is no command.
    if (*skip_blanks(line) == ':') return state->status;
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
    BuiltinHandler builtin = find_builtin(word_copy);
    if (builtin != nullptr) {
        if (redirect_begin(parsed, &redirection) != 0) return state->status = STATUS_FAILED;
        const char* help = builtin_help(word_copy);
        if (help != nullptr && asks_for_help(state, word_copy, tail_copy)) {
            say(help);
            status = 0;
        } else {
            status = builtin(state, tail_copy);
        }
        redirect_end(&redirection);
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
        BuiltinHandler filter = has_dos_path ? nullptr : find_filter(word_copy);
        if (has_dos_path) {
            redirect_end(&redirection);
            status = report_exec_error(DOS_FILE_NOT_FOUND);
        } else if (filter != nullptr) {
            status = filter(state, tail_copy);
            redirect_end(&redirection);
        } else {
            status = run_host_program(state, word_copy, tail_copy, &redirection);
        }
    }
    // Only a program that ran sets ERRORLEVEL; a refusal leaves it as it was.
    if (!is_refusal(status)) state->errorlevel = status;
    return state->status = status;
}

constexpr int PIPE_MAX = 8;  // commands joined by "|" in one line

}  // namespace

// ---------------------------------------------------------------- pipes

// The unquoted "|" of a line split it into commands; each one's output
// becomes the next one's input through a file in the root of the current
// drive, as on the PC, removed afterwards.
int shell::execute_line(CommandState* state, const char* line) {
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

// ---------------------------------------------------------------- CALL

int shell::call_batch(CommandState* state, const char* line) {
    char text[COMMAND_LINE_SIZE];
    copy_text(text, sizeof text, skip_blanks(line));
    ParsedLine parsed;
    if (parse_command_line(text, std::strlen(text), &parsed) != PARSE_OK) {
        return execute_line(state, text);
    }
    char found[DOS_MAX_PATH + 2];
    if (find_on_drives(parsed.word, found) != FOUND_BATCH) return execute_line(state, text);
    if (state->call_depth == CALL_DEPTH_MAX) {
        say("Insufficient memory\r\n");
        return state->status = STATUS_FAILED;
    }
    bool from_batch = state->in_batch;
    if (from_batch) {
        BatchContext& caller = state->callers[state->call_depth];
        copy_text(caller.path, sizeof caller.path, state->batch_path);
        copy_text(caller.tail, sizeof caller.tail, state->batch_tail);
        copy_text(caller.name, sizeof caller.name, state->batch_name);
        caller.position = state->batch_position;
        caller.shift = state->batch_shift;
    }
    ++state->call_depth;
    start_batch(state, found, parsed.word, parsed.tail);
    run_batch(state);
    --state->call_depth;
    if (from_batch) {
        const BatchContext& caller = state->callers[state->call_depth];
        copy_text(state->batch_path, sizeof state->batch_path, caller.path);
        copy_text(state->batch_tail, sizeof state->batch_tail, caller.tail);
        copy_text(state->batch_name, sizeof state->batch_name, caller.name);
        state->batch_position = caller.position;
        state->batch_shift = caller.shift;
    }
    state->batch_chained = false;
    return state->status;
}

// ---------------------------------------------------------------- GOTO

bool shell::batch_goto(CommandState* state, const char* label) {
    // Labels compare on their first eight characters, as on the PC.
    char wanted[9];
    size_t n = 0;
    for (const char* p = label; *p && !is_blank(*p) && n < 8; ++p) wanted[n++] = ascii_upper(*p);
    wanted[n] = '\0';
    int32_t saved = state->batch_position;
    state->batch_position = 0;
    char line[COMMAND_LINE_SIZE];
    while (next_batch_line(state, line)) {
        const char* first = skip_blanks(line);
        if (*first != ':') continue;
        char name[9];
        size_t k = 0;
        for (const char* p = first + 1; *p && !is_blank(*p) && k < 8; ++p)
            name[k++] = ascii_upper(*p);
        name[k] = '\0';
        if (std::strcmp(name, wanted) == 0) return true;
    }
    state->batch_position = saved;
    return false;
}

// ------------------------------------------------------------- interface

bool command_is_builtin(const char* name) {
    return find_builtin(name) != nullptr;
}

void command_init(CommandState* state) {
    // The state lives in static storage, zero at start: clearing it the
    // first time would only give every start of the interpreter its
    // 360 KiB of scratch (listings, copy buffer, SORT) as pages of its own.
    static bool used = false;
    if (used) std::memset(state, 0, sizeof *state);
    used = true;
    state->echo_on = true;
}

int command_execute(CommandState* state, const char* line) {
    copy_text(state->line, sizeof state->line, line);
    return execute_line(state, state->line);
}

int command_interactive(CommandState* state) {
    state->at_prompt = true;
    history_load(state);
    while (!state->exit_requested) {
        // Keys typed once the prompt shows are the line editor's: the
        // terminal must not echo them in the moment before it reads them.
        if (line_keys_available()) line_keys_begin();
        if (state->echo_on) {
            say("\r\n");
            show_prompt();
        }
        interrupted = 0;
        int n = read_console_line(state, state->line, sizeof state->line, true);
        if (n < 0) {
            if (interrupted) {
                say("\r\n");  // after the ^C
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
            if (ascii_upper(p[1]) == 'C' && (word_start || in_switch)) return skip_blanks(p + 2);
            if (word_start) in_switch = true;
        }
    }
    return nullptr;
}

namespace {

// The interpreter's critical-error handler says what the PC's says for a
// write-protected drive; the call then fails, as after the answer Fail.
void report_critical(int error, int drive) {
    if (error == DOS_WRITE_PROTECT && drive >= 0)
        shell::sayf("Write protect error writing drive %c\r\n", 'A' + drive);
}

}  // namespace

int command_main(CommandState* state, const uint8_t* tail) {
    install_signal_handlers();
    dos_set_critical_handler(report_critical);
    char text[COMMAND_LINE_SIZE];
    const char* command = command_tail_command(tail, text);
    if (command != nullptr) {
        command_execute(state, command);
        return state->status;
    }
    return command_interactive(state);
}
