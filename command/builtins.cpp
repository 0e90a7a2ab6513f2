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

// -------------------------------------------------------- LOADHIGH

// The machine has no upper memory to speak of: the program runs as it
// would without LOADHIGH; its own switches (/L:..., /S) are passed over.
int cmd_loadhigh(CommandState* state, const char* tail) {
    const char* rest = skip_blanks(tail);
    while (*rest == '/') {
        while (*rest != '\0' && !is_blank(*rest)) ++rest;
        rest = skip_blanks(rest);
    }
    if (*rest == '\0') {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    char command[COMMAND_LINE_SIZE];
    copy_text(command, sizeof command, rest);
    return execute_line(state, command);
}

// ----------------------------------------------------------- the table

// What "/?" after a command shows: what it does and the form of its
// words, as the PC's interpreter answers it.
constexpr char HELP_DIR[] =
    "Displays a list of files and subdirectories in a directory.\r\n\r\n"
    "DIR [drive:][path][filename] [/P] [/W] [/A[[:]attributes]]\r\n"
    "    [/O[[:]sortorder]] [/S] [/B] [/L] [/C]\r\n\r\n"
    "  /P  Pauses after each screenful of information.\r\n"
    "  /W  Uses wide list format.\r\n"
    "  /A  Displays files with specified attributes.\r\n"
    "      attributes  D Directories      R Read-only files   H Hidden files\r\n"
    "                  A Ready to archive S System files      - Prefix meaning not\r\n"
    "  /O  Lists by files in sorted order.\r\n"
    "      sortorder   N By name          S By size           E By extension\r\n"
    "                  D By date and time G Directories first - Prefix to reverse\r\n"
    "  /S  Displays files in specified directory and all subdirectories.\r\n"
    "  /B  Uses bare format (no heading information or summary).\r\n"
    "  /L  Uses lowercase.\r\n"
    "  /C  Displays file compression ratio.\r\n\r\n"
    "Switches may be preset in the DIRCMD environment variable.\r\n";
constexpr char HELP_COPY[] =
    "Copies one or more files to another location.\r\n\r\n"
    "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]] [destination\r\n"
    "  [/A | /B]] [/V] [/Y | /-Y]\r\n\r\n"
    "  source       Specifies the file or files to be copied.\r\n"
    "  /A           Indicates an ASCII text file.\r\n"
    "  /B           Indicates a binary file.\r\n"
    "  destination  Specifies the directory and/or filename for the new file(s).\r\n"
    "  /V           Verifies that new files are written correctly.\r\n"
    "  /Y           Replaces existing files without asking.\r\n"
    "  /-Y          Asks before replacing an existing file.\r\n\r\n"
    "To join files, give one file as the destination and several as the\r\n"
    "source, joined by + (COPY A.TXT + B.TXT C.TXT).\r\n";
constexpr char HELP_TYPE[] =
    "Displays the contents of a text file.\r\n\r\nTYPE [drive:][path]filename\r\n";
constexpr char HELP_DEL[] =
    "Deletes one or more files.\r\n\r\n"
    "DEL [drive:][path]filename [/P]\r\nERASE [drive:][path]filename [/P]\r\n\r\n"
    "  /P  Asks before deleting each file.\r\n";
constexpr char HELP_REN[] =
    "Renames a file or files.\r\n\r\n"
    "RENAME [drive:][path]filename1 filename2\r\nREN [drive:][path]filename1 filename2\r\n\r\n"
    "The new name cannot name another drive or directory.\r\n";
constexpr char HELP_MD[] = "Creates a directory.\r\n\r\nMKDIR [drive:]path\r\nMD [drive:]path\r\n";
constexpr char HELP_CD[] =
    "Displays the name of or changes the current directory.\r\n\r\n"
    "CHDIR [drive:][path]\r\nCHDIR[..]\r\nCD [drive:][path]\r\nCD[..]\r\n\r\n"
    "  ..   Changes to the parent directory.\r\n\r\n"
    "CD drive: shows the current directory of that drive.\r\n";
constexpr char HELP_RD[] =
    "Removes (deletes) a directory.\r\n\r\nRMDIR [drive:]path\r\nRD [drive:]path\r\n";
constexpr char HELP_CLS[] = "Clears the screen.\r\n\r\nCLS\r\n";
constexpr char HELP_ECHO[] =
    "Displays messages, or turns command-echoing on or off.\r\n\r\n"
    "  ECHO [ON | OFF]\r\n  ECHO [message]\r\n\r\n"
    "Type ECHO without parameters to display the current echo setting.\r\n";
constexpr char HELP_VER[] = "Displays the DOS version.\r\n\r\nVER\r\n";
constexpr char HELP_SET[] =
    "Displays, sets, or removes DOS environment variables.\r\n\r\n"
    "SET [variable=[string]]\r\n\r\n"
    "  variable  Specifies the environment-variable name.\r\n"
    "  string    Specifies a series of characters to assign to the variable.\r\n\r\n"
    "Type SET without parameters to display the current environment variables.\r\n";
constexpr char HELP_PATH[] =
    "Displays or sets a search path for executable files.\r\n\r\n"
    "PATH [[drive:]path[;...]]\r\nPATH ;\r\n\r\n"
    "Type PATH ; to clear all search-path settings.\r\n"
    "Type PATH without parameters to display the current path.\r\n";
constexpr char HELP_DATE[] =
    "Displays or sets the date.\r\n\r\nDATE [date]\r\n\r\n"
    "Type DATE without parameters to display the current date setting and\r\n"
    "a prompt for a new one.  Press ENTER to keep the same date.\r\n";
constexpr char HELP_TIME[] =
    "Displays or sets the system time.\r\n\r\nTIME [time]\r\n\r\n"
    "Type TIME with no parameters to display the current time setting and a prompt\r\n"
    "for a new one.  Press ENTER to keep the same time.\r\n";
constexpr char HELP_BREAK[] =
    "Sets or clears extended CTRL+C checking.\r\n\r\nBREAK [ON | OFF]\r\n\r\n"
    "Type BREAK without a parameter to display the current BREAK setting.\r\n";
constexpr char HELP_EXIT[] = "Quits the command interpreter.\r\n\r\nEXIT\r\n";
constexpr char HELP_REM[] = "Records comments (remarks) in a batch file.\r\n\r\nREM [comment]\r\n";
constexpr char HELP_PAUSE[] =
    "Suspends processing of a batch program and displays the message\r\n"
    "\"Press any key to continue . . .\"\r\n\r\nPAUSE\r\n";
constexpr char HELP_PROMPT[] =
    "Changes the command prompt.\r\n\r\nPROMPT [text]\r\n\r\n"
    "  text  Specifies a new command prompt.\r\n\r\n"
    "Prompt can be made up of normal characters and the following special codes:\r\n\r\n"
    "  $Q   = (equal sign)          $$   $ (dollar sign)\r\n"
    "  $T   Current time            $D   Current date\r\n"
    "  $P   Current drive and path  $V   DOS version number\r\n"
    "  $N   Current drive           $G   > (greater-than sign)\r\n"
    "  $L   < (less-than sign)      $B   | (pipe)\r\n"
    "  $H   Backspace               $E   Escape code\r\n"
    "  $_   Carriage return and linefeed\r\n\r\n"
    "Type PROMPT without parameters to reset the prompt to the default setting.\r\n";
constexpr char HELP_IF[] =
    "Performs conditional processing in batch programs.\r\n\r\n"
    "IF [NOT] ERRORLEVEL number command\r\nIF [NOT] string1==string2 command\r\n"
    "IF [NOT] EXIST filename command\r\n\r\n"
    "  NOT               Carries out the command only if the condition is false.\r\n"
    "  ERRORLEVEL number True if the last program run returned an exit code\r\n"
    "                    equal to or greater than the number specified.\r\n"
    "  string1==string2  True if the text strings match.\r\n"
    "  EXIST filename    True if the specified filename exists.\r\n";
constexpr char HELP_GOTO[] =
    "Directs DOS to a labelled line in a batch program.\r\n\r\nGOTO label\r\n\r\n"
    "Type a label on a line by itself, beginning with a colon.\r\n";
constexpr char HELP_SHIFT[] =
    "Changes the position of replaceable parameters in a batch file.\r\n\r\nSHIFT\r\n";
constexpr char HELP_FOR[] =
    "Runs a specified command for each file in a set of files.\r\n\r\n"
    "FOR %variable IN (set) DO command [command-parameters]\r\n\r\n"
    "  %variable  Specifies a replaceable parameter.\r\n"
    "  (set)      Specifies a set of one or more files. Wildcards may be used.\r\n"
    "  command    Specifies the command to carry out for each file.\r\n\r\n"
    "To use the FOR command in a batch program, specify %%variable instead of\r\n"
    "%variable.\r\n";
constexpr char HELP_CALL[] =
    "Calls one batch program from another.\r\n\r\n"
    "CALL [drive:][path]filename [batch-parameters]\r\n";
constexpr char HELP_VOL[] =
    "Displays the disk volume label and serial number, if they exist.\r\n\r\n"
    "VOL [drive:]\r\n";
constexpr char HELP_VERIFY[] =
    "Tells DOS whether to verify that your files are written correctly to a\r\n"
    "disk.\r\n\r\nVERIFY [ON | OFF]\r\n\r\n"
    "Type VERIFY without a parameter to display the current VERIFY setting.\r\n";
constexpr char HELP_MEM[] = "Displays the amount of used and free memory.\r\n\r\nMEM\r\n";
constexpr char HELP_TRUENAME[] =
    "Displays the full name of a file or directory, as DOS sees it.\r\n\r\n"
    "TRUENAME [drive:][path][filename]\r\n";
constexpr char HELP_LOADHIGH[] =
    "Loads a program into the upper memory area.\r\n\r\n"
    "LOADHIGH [drive:][path]filename [parameters]\r\n"
    "LH [drive:][path]filename [parameters]\r\n";
constexpr char HELP_DOSKEY[] =
    "Edits command lines and recalls commands typed before.\r\n\r\n"
    "DOSKEY [/HISTORY]\r\n\r\n"
    "  /HISTORY  Displays all commands stored in memory.\r\n\r\n"
    "  UP, DOWN      recall commands     ESC        clears the command line\r\n"
    "  PGUP, PGDN    oldest and newest   F7         numbered list of commands\r\n"
    "  F8            searches back for a command beginning with what is typed\r\n"
    "  F9            takes a command by its number   ALT+F7  clears the commands\r\n";

struct Builtin {
    const char* name;
    BuiltinHandler handler;
    const char* help;  // null: the handler answers "/?" itself
};

const Builtin BUILTINS[] = {
    {"DIR", cmd_dir, HELP_DIR},
    {"COPY", cmd_copy, HELP_COPY},
    {"TYPE", cmd_type, HELP_TYPE},
    {"DEL", cmd_del, HELP_DEL},
    {"ERASE", cmd_del, HELP_DEL},
    {"REN", cmd_ren, HELP_REN},
    {"RENAME", cmd_ren, HELP_REN},
    {"MD", cmd_md, HELP_MD},
    {"MKDIR", cmd_md, HELP_MD},
    {"CD", cmd_cd, HELP_CD},
    {"CHDIR", cmd_cd, HELP_CD},
    {"RD", cmd_rd, HELP_RD},
    {"RMDIR", cmd_rd, HELP_RD},
    {"CLS", cmd_cls, HELP_CLS},
    {"ECHO", cmd_echo, HELP_ECHO},
    {"VER", cmd_ver, HELP_VER},
    {"SET", cmd_set, HELP_SET},
    {"PATH", cmd_path, HELP_PATH},
    {"DATE", cmd_date, HELP_DATE},
    {"TIME", cmd_time, HELP_TIME},
    {"BREAK", cmd_break, HELP_BREAK},
    {"EXIT", cmd_exit, HELP_EXIT},
    {"REM", cmd_rem, HELP_REM},
    {"PAUSE", cmd_pause, HELP_PAUSE},
    {"PROMPT", cmd_prompt, HELP_PROMPT},
    {"IF", cmd_if, HELP_IF},
    {"GOTO", cmd_goto, HELP_GOTO},
    {"SHIFT", cmd_shift, HELP_SHIFT},
    {"FOR", cmd_for, HELP_FOR},
    {"CALL", cmd_call, HELP_CALL},
    {"VOL", cmd_vol, HELP_VOL},
    {"VERIFY", cmd_verify, HELP_VERIFY},
    {"MEM", cmd_mem, HELP_MEM},
    {"TRUENAME", cmd_truename, HELP_TRUENAME},
    {"LOADHIGH", cmd_loadhigh, HELP_LOADHIGH},
    {"LH", cmd_loadhigh, HELP_LOADHIGH},
    {"DOSKEY", cmd_doskey, HELP_DOSKEY},
};

const Builtin* builtin_named(const char* name) {
    for (const Builtin& builtin : BUILTINS) {
        if (same_name(builtin.name, name)) return &builtin;
    }
    return nullptr;
}

}  // namespace

BuiltinHandler find_builtin(const char* name) {
    const Builtin* builtin = builtin_named(name);
    return builtin != nullptr ? builtin->handler : nullptr;
}

const char* builtin_help(const char* name) {
    const Builtin* builtin = builtin_named(name);
    return builtin != nullptr ? builtin->help : nullptr;
}

}  // namespace shell
