// The other built-in commands (CLS, ECHO, VER, SET, PATH, PROMPT, DATE,
// TIME, BREAK, REM, PAUSE, EXIT, and IF, GOTO, SHIFT for batch files) and
// the table of every built-in's name and handler.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

namespace {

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
    // host directory list (an entry with a "/") keeps its case.
    char value[COMMAND_LINE_SIZE];
    copy_text(value, sizeof value, text);
    for (char* entry = value; *entry != '\0';) {
        char* end = std::strchr(entry, ';');
        size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        if (std::memchr(entry, '/', length) == nullptr) {
            for (size_t i = 0; i < length; ++i) entry[i] = upper(entry[i]);
        }
        if (end == nullptr) break;
        entry = end + 1;
    }
    if (dos_setenv("PATH", value) != DOS_OK) {
        say("Out of environment space\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// ------------------------------------------------------------ DATE, TIME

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
        int n = read_console_line(state, answer, sizeof answer, false);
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

// ----------------------------------------------------- IF, GOTO, SHIFT

int cmd_goto(CommandState* state, const char* tail) {
    const char* label = skip_blanks(tail);
    if (*label == ':') ++label;
    if (!state->in_batch) return 0;  // only a batch has labels
    if (*label == '\0' || !batch_goto(state, label)) {
        say("Label not found\r\n");
        state->batch_position = INT32_MAX;  // the batch ends, as on the PC
        return STATUS_FAILED;
    }
    return 0;
}

int cmd_shift(CommandState* state, const char*) {
    if (state->in_batch) ++state->batch_shift;
    return 0;
}

// The word at `text` up to a blank, into `out`; returns what follows.
const char* take_word(const char* text, char* out, size_t size) {
    size_t n = 0;
    while (*text != '\0' && !is_blank(*text)) {
        if (n + 1 < size) out[n++] = *text;
        ++text;
    }
    out[n] = '\0';
    return skip_blanks(text);
}

// A file, or a device: devices are in every directory of a drive, which
// makes "IF EXIST DIR\NUL" the batch file's test for a directory.
bool name_exists(const char* path) {
    if (dos_is_device_name(path)) {
        char directory[COMMAND_LINE_SIZE];
        const char* name = nullptr;
        split_dos_path(path, directory, sizeof directory, &name);
        return drive_valid(directory) && is_directory(directory);
    }
    DosFindData find;
    return dos_find_first(path, 0, &find) == DOS_OK;
}

// IF [NOT] ERRORLEVEL n command, IF [NOT] EXIST file command,
// IF [NOT] text1==text2 command.
int cmd_if(CommandState* state, const char* tail) {
    char word[COMMAND_LINE_SIZE];
    const char* rest = take_word(skip_blanks(tail), word, sizeof word);
    bool negate = same_name(word, "NOT");
    if (negate) rest = take_word(rest, word, sizeof word);
    bool holds = false;
    if (same_name(word, "ERRORLEVEL") || same_name(word, "EXIST")) {
        char operand[COMMAND_LINE_SIZE];
        bool errorlevel = same_name(word, "ERRORLEVEL");
        rest = take_word(rest, operand, sizeof operand);
        if (operand[0] == '\0') {
            say("Syntax error\r\n");
            return STATUS_FAILED;
        }
        if (errorlevel) {
            holds = state->errorlevel >= std::atoi(operand);
        } else {
            cut_path_to_8_3(operand, operand, sizeof operand);
            holds = name_exists(operand);
        }
    } else {
        // The comparison may stand alone ("a==b") or be split by blanks.
        char text[2 * COMMAND_LINE_SIZE];
        copy_text(text, sizeof text, word);
        while (std::strstr(text, "==") == nullptr && *rest != '\0') {
            char more[COMMAND_LINE_SIZE];
            rest = take_word(rest, more, sizeof more);
            append_text(text, sizeof text, more);
        }
        char* equal = std::strstr(text, "==");
        if (equal == nullptr) {
            say("Syntax error\r\n");
            return STATUS_FAILED;
        }
        if (equal[2] == '\0' && *rest != '\0') {
            char more[COMMAND_LINE_SIZE];
            rest = take_word(rest, more, sizeof more);
            append_text(text, sizeof text, more);
            equal = std::strstr(text, "==");
        }
        // "IF %1==ABC" with no %1: nothing to compare, as the PC says.
        if (equal == text) {
            say("Syntax error\r\n");
            return STATUS_FAILED;
        }
        *equal = '\0';
        holds = std::strcmp(text, equal + 2) == 0;
    }
    if (*rest == '\0') {
        say("Syntax error\r\n");
        return STATUS_FAILED;
    }
    if (holds == negate) return state->status;
    char command[COMMAND_LINE_SIZE];
    copy_text(command, sizeof command, rest);
    return execute_line(state, command);
}

// ----------------------------------------------------------- the table

struct Builtin {
    const char* name;
    BuiltinHandler handler;
};

const Builtin BUILTINS[] = {
    {"DIR", cmd_dir},       {"COPY", cmd_copy}, {"TYPE", cmd_type},  {"DEL", cmd_del},
    {"ERASE", cmd_del},     {"REN", cmd_ren},   {"RENAME", cmd_ren}, {"MD", cmd_md},
    {"MKDIR", cmd_md},      {"CD", cmd_cd},     {"CHDIR", cmd_cd},   {"RD", cmd_rd},
    {"RMDIR", cmd_rd},      {"CLS", cmd_cls},   {"ECHO", cmd_echo},  {"VER", cmd_ver},
    {"SET", cmd_set},       {"PATH", cmd_path}, {"DATE", cmd_date},  {"TIME", cmd_time},
    {"BREAK", cmd_break},   {"EXIT", cmd_exit}, {"REM", cmd_rem},    {"PAUSE", cmd_pause},
    {"PROMPT", cmd_prompt}, {"IF", cmd_if},     {"GOTO", cmd_goto},  {"SHIFT", cmd_shift},
    {"FOR", cmd_for},       {"CALL", cmd_call}, {"VOL", cmd_vol},    {"VERIFY", cmd_verify},
    {"MEM", cmd_mem},
};

}  // namespace

BuiltinHandler find_builtin(const char* name) {
    for (const Builtin& builtin : BUILTINS) {
        if (same_name(builtin.name, name)) return builtin.handler;
    }
    return nullptr;
}

}  // namespace shell
