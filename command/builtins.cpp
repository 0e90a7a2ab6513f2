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
    // ESC[H moves the cursor to the top left and ESC[2J erases the screen. Both are sent because
    // the erase by itself leaves the cursor where it was.
    say("\x1b[H\x1b[2J");
    return 0;
}

// One character after the name is dropped and the rest goes out unchanged, further blanks
// included: a tail of "  hi" shows " hi". A tail of "." therefore shows an empty line, while an
// empty or blank tail tells the echo state.
int cmd_echo(CommandState* state, const char* tail) {
    // The character after ECHO separates; everything after it is the text.
    const char* text = tail[0] != '\0' ? tail + 1 : tail;
    const char* word = skip_blanks(tail);
    if (*word == '\0' && (tail[0] == '\0' || is_blank(tail[0]))) {
        say(state->echo_on ? "ECHO is on\r\n" : "ECHO is off\r\n");
        return 0;
    }
    // ON and OFF are looked for after the blanks, not after the dropped character, so a tail of
    // ".ON" is no switch and shows the text "ON".
    if (same_name(word, "ON") || same_name(word, "OFF")) {
        state->echo_on = same_name(word, "ON");
        return 0;
    }
    // The text is passed as an argument and not as the format, so percent signs in a message come
    // out as typed.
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

// Nothing stops here: the handler raises a flag and returns. The loop of cmd_for, for one, looks
// at that flag between turns and ends when it is set.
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
    // The first "=" divides name from text, so "A=B=C" sets A to "B=C". A tail with no "=" or with
    // nothing before it is refused.
    const char* equal = std::strchr(text, '=');
    if (equal == nullptr || equal == text) {
        say("Syntax error\r\n");
        return STATUS_FAILED;
    }
    char name[COMMAND_LINE_SIZE];
    // The name is everything up to the "=", a blank before it included: "A =1" sets a variable
    // called "A " with the blank.
    size_t n = static_cast<size_t>(equal - text);
    std::memcpy(name, text, n);
    name[n] = '\0';
    // The name is stored in upper case; the text after the "=" keeps the case it was typed in.
    ascii_upper_text(name);
    if (dos_setenv(name, equal + 1) != DOS_OK) {
        say("Out of environment space\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// The $ codes are stored as typed and not worked out here. PROMPT alone stores an empty text
// instead of showing the present one.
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
        // A missing variable and an empty one count as the same, so "PATH ;" is followed by "No
        // Path" whichever way the environment keeps an empty text.
        if (path == nullptr || *path == '\0') {
            say("No Path\r\n");
        } else {
            sayf("PATH=%s\r\n", path);
        }
        return 0;
    }
    // Only a semicolon standing alone, blanks aside, empties the list. ";C:\DOS" goes on below as
    // a list whose first entry is empty.
    if (text[0] == ';' && skip_blanks(text + 1)[0] == '\0') {
        dos_setenv("PATH", "");
        return 0;
    }
    // Directories of the machine are upper case, as the PC keeps them; a
    // host directory list (an entry with a "/") keeps its case.
    char value[COMMAND_LINE_SIZE];
    // The entries are changed in place below, which the constant tail does not allow, hence the
    // copy.
    copy_text(value, sizeof value, text);
    // Takes the list one entry at a time, so that the choice about case is made for each by
    // itself: "c:\dos;/usr/bin" becomes "C:\DOS;/usr/bin".
    for (char* entry = value; *entry != '\0';) {
        char* end = std::strchr(entry, ';');
        size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        // The search is held to this entry's length. Without that limit, a "/" in a later entry
        // would keep this one from being upper-cased.
        if (std::memchr(entry, '/', length) == nullptr) {
            for (size_t i = 0; i < length; ++i) entry[i] = ascii_upper(entry[i]);
        }
        if (end == nullptr) break;
        // After a closing semicolon this points at the terminator, and the loop condition ends the
        // walk.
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
    // Works on a copy of the position: `*text` and `*value` are written only on success, so a
    // caller's default survives a failed read. The digit limit, 4 at most in the calls here, also
    // keeps the sum far from overflow.
    const char* p = *text;
    int n = 0;
    int v = 0;
    while (*p >= '0' && *p <= '9' && n < digits) {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    // A digit left over means the number is too long, and it is refused rather than split: "123"
    // with a limit of 2 fails instead of giving 12.
    if (n == 0 || (*p >= '0' && *p <= '9')) return false;
    *text = p;
    *value = v;
    return true;
}

// The end of the text is no separator, so set_date_text can test the character after a number
// without first asking whether there is one.
bool is_date_separator(char c) {
    return c == '-' || c == '/' || c == '.';
}

// "mm-dd-yy" or "mm-dd-yyyy" with "-", "/" or "."; the year may be left
// out. Two-digit years 80..99 are 1980..1999, the others 2000..2079.
bool set_date_text(const char* text) {
    // Checks the form alone. Whether such a day exists is left to dos_set_date, and any answer
    // from it but 0 makes the whole text invalid.
    const char* p = skip_blanks(text);
    int month = 0;
    int day = 0;
    DosDate today;
    dos_get_date(&today);
    // The default for a date without a year: "12-25" means that day in the machine's current year.
    int year = today.year;
    // The step past the separator happens even when the test fails, but then the function returns
    // at once and `p` is not read again.
    if (!take_number(&p, 2, &month) || !is_date_separator(*p++)) return false;
    if (!take_number(&p, 2, &day)) return false;
    if (is_date_separator(*p)) {
        ++p;
        const char* start = p;
        if (!take_number(&p, 4, &year)) return false;
        // The count of digits typed, not the value, decides how the year is read: "95" gives 1995,
        // "05" gives 2005, and "1995" stands as it is. One or three digits are refused.
        int length = static_cast<int>(p - start);
        if (length == 2) {
            year += year >= 80 ? 1900 : 2000;
        } else if (length != 4) {
            return false;
        }
    }
    // Blanks may follow the date; anything else makes it invalid, so a date with text behind it is
    // not half accepted.
    if (*skip_blanks(p) != '\0') return false;
    return dos_set_date(year, month, day) == 0;
}

// "hh[:mm[:ss[.cc]]]", with ":" or "." between the parts.
bool set_time_text(const char* text) {
    // Parts left out stay 0, so "9:30" sets 9:30:00.00. The last part counts hundredths as a whole
    // number: "10:00:00.5" means 5 hundredths, not half a second.
    const char* p = skip_blanks(text);
    int part[4] = {0, 0, 0, 0};
    if (!take_number(&p, 2, &part[0])) return false;
    // Takes at most three more parts, and a separator must be followed by a number: "9:" fails. A
    // fifth part is left unread and is caught by the test for trailing text.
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
    // `apply` both checks and sets: it returns false for a text it will not take, and that false
    // is what brings the question back.
    while (true) {
        say(prompt);
        char answer[COMMAND_LINE_SIZE];
        int n = read_console_line(state, answer, sizeof answer, false);
        // At the end of input no further answer can come, so asking again would loop for good. The
        // line break closes the line the prompt was left on.
        if (n < 0) {
            say("\r\n");
            return;
        }
        // The blank test comes first, so an empty answer does not reach `apply`, which would call
        // it invalid and ask again.
        if (*skip_blanks(answer) == '\0' || apply(answer)) return;
        say(invalid);
    }
}

// A good date on the command line is set without a question. A bad one gets the message and then
// the same question as DATE alone, but without the current date. The status is 0 in each case,
// even when the question ends with nothing set.
int cmd_date(CommandState* state, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text != '\0') {
        if (set_date_text(text)) return 0;
        say("Invalid date\r\n");
    } else {
        DosDate date;
        dos_get_date(&date);
        // The remainder keeps the index below 7, whatever weekday number comes back.
        sayf("Current date is %s %02d-%02d-%04d\r\n", WEEKDAYS[date.weekday % 7], date.month,
             date.day, date.year);
    }
    ask_until_valid(state, "Enter new date (mm-dd-yy): ", "Invalid date\r\n", set_date_text);
    return 0;
}

// Runs the way cmd_date does, with set_time_text as the check: a bad time leads to the question,
// and the status is 0 on each path.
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

// Unlike ECHO, whose state is a field of CommandState, this setting is read from and written to
// DOS through its own calls.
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
    // One colon is dropped, so "GOTO :END" and "GOTO END" look for the same label.
    if (*label == ':') ++label;
    if (!state->in_batch) return 0;  // only a batch has labels
    // An empty label is ruled out before batch_goto is called, so a bare GOTO or "GOTO :" ends the
    // batch like an unknown label.
    if (*label == '\0' || !batch_goto(state, label)) {
        say("Label not found\r\n");
        state->batch_position = INT32_MAX;  // the batch ends, as on the PC
        return STATUS_FAILED;
    }
    return 0;
}

// No parameter is moved: the count of shifts goes up by one. Outside a batch nothing changes and
// the status is still 0.
int cmd_shift(CommandState* state, const char*) {
    if (state->in_batch) ++state->batch_shift;
    return 0;
}

// The word at `text` up to a blank, into `out`; returns what follows.
const char* take_word(const char* text, char* out, size_t size) {
    // A word too long for `out` is cut to size - 1 characters but passed over in full, so the rest
    // of it is not taken for the next word. At the end of the text `out` becomes empty, which
    // cmd_if uses to notice a missing operand.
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
        // The device name by itself proves nothing, so the answer rests on the part before it:
        // "C:\NOWHERE\NUL" exists only if C: is valid and C:\NOWHERE is a directory.
        return drive_valid(directory) && is_directory(directory);
    }
    DosFindData find;
    // One find is enough: a pattern counts as existing as soon as a first name matches.
    return dos_find_first(path, 0, &find) == DOS_OK;
}

// IF [NOT] ERRORLEVEL n command, IF [NOT] EXIST file command,
// IF [NOT] text1==text2 command.
int cmd_if(CommandState* state, const char* tail) {
    // Reads the condition word by word with `rest` moving along the tail. Once the condition is
    // settled, what is left at `rest` is the command, which goes to execute_line.
    char word[COMMAND_LINE_SIZE];
    const char* rest = take_word(skip_blanks(tail), word, sizeof word);
    bool negate = same_name(word, "NOT");
    // NOT is taken once. A second NOT would be read as the left text of a comparison.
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
            // Holds for the given status or a higher one, so a batch that tells statuses apart has
            // to test the highest first. An operand that is no number counts as 0 through atoi.
            holds = state->errorlevel >= std::atoi(operand);
        } else {
            // The same buffer is source and target here, so cut_path_to_8_3 must go on working
            // when the two are one.
            cut_path_to_8_3(operand, operand, sizeof operand);
            holds = name_exists(operand);
        }
    } else {
        // The comparison may stand alone ("a==b") or be split by blanks.
        char text[2 * COMMAND_LINE_SIZE];
        // The buffer has room for two full words, because a word as long as `word` allows may be
        // joined by another of that length.
        copy_text(text, sizeof text, word);
        // Words are joined without their blanks until "==" turns up: "a == b" grows from "a" to
        // "a==". In the same way "a b==c" compares "ab" with "c".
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
        // Nothing stands after the "==" yet, so the next word is the right-hand text: "a==" and
        // "b" become "a==b". With "a==b" typed in one piece this step is passed over and `rest`
        // already stands at the command.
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
        // The comparison is exact: "abc" and "ABC" differ, and quotation marks count as part of
        // the text. The terminator written over the first "=" ends the left text.
        holds = std::strcmp(text, equal + 2) == 0;
    }
    // Tested before the outcome is looked at, so an IF without a command is a syntax error even
    // when its condition is false.
    if (*rest == '\0') {
        say("Syntax error\r\n");
        return STATUS_FAILED;
    }
    // Equal values mean the command is not wanted: false without NOT, or true with it. The status
    // from before is handed back, so a skipped command does not reset it to 0.
    if (holds == negate) return state->status;
    char command[COMMAND_LINE_SIZE];
    // `rest` points into the caller's tail, so execute_line is given the command in a buffer of
    // this call's own.
    copy_text(command, sizeof command, rest);
    return execute_line(state, command);
}

// -------------------------------------------------------- LOADHIGH

// The machine has no upper memory to speak of: the program runs as it
// would without LOADHIGH; its own switches (/L:..., /S) are passed over.
int cmd_loadhigh(CommandState* state, const char* tail) {
    // Passes over leading words that begin with "/", each up to its next blank, so a value joined
    // to a switch goes with it: "/L:1 /S PROG" leaves "PROG". Switches after the program name stay
    // in its command line.
    const char* rest = skip_blanks(tail);
    while (*rest == '/') {
        while (*rest != '\0' && !is_blank(*rest)) ++rest;
        rest = skip_blanks(rest);
    }
    // Switches with no program after them end up here as well as an empty tail.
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
    "Lists the files and directories of a directory.\r\n\r\n"
    "DIR [drive:][path][filename] [/P] [/W] [/A[[:]attributes]]\r\n"
    "    [/O[[:]sortorder]] [/S] [/B] [/L] [/C]\r\n\r\n"
    "  /P  Stops after every screenful until a key is pressed.\r\n"
    "  /W  Lists the names only, five to a line.\r\n"
    "  /A  Lists only the entries with these attributes:\r\n"
    "      D directory  R read-only  H hidden  S system  A to archive\r\n"
    "      (a - before a letter: those without it).\r\n"
    "  /O  Lists in this order:\r\n"
    "      N name  E extension  S size  D date and time  G directories first\r\n"
    "      (a - before a letter: the other way round).\r\n"
    "  /S  Lists the subdirectories too, each after its own heading.\r\n"
    "  /B  Lists the names alone, without heading or totals.\r\n"
    "  /L  Lists the names in small letters.\r\n"
    "  /C  Shows how far each file is compressed.\r\n\r\n"
    "The DIRCMD variable holds switches that DIR takes before those typed.\r\n";
constexpr char HELP_COPY[] =
    "Copies files, or joins several into one.\r\n\r\n"
    "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]] [destination\r\n"
    "  [/A | /B]] [/V] [/Y | /-Y]\r\n\r\n"
    "  source       The file or files to copy (wildcards allowed).\r\n"
    "  destination  Where the copies go: a directory, a name or a device.\r\n"
    "  /A           Text: a file ends at its first Ctrl-Z.\r\n"
    "  /B           Binary: every byte of the file is copied.\r\n"
    "  /V           Checks the copies once written.\r\n"
    "  /Y           Writes over existing files without asking.\r\n"
    "  /-Y          Asks before writing over an existing file.\r\n\r\n"
    "Sources joined by + go into one file: COPY A.TXT + B.TXT C.TXT\r\n";
constexpr char HELP_TYPE[] = "Shows what a text file holds.\r\n\r\nTYPE [drive:][path]filename\r\n";
// The rows for DEL and ERASE both point at this text, so it has to give both spellings. The same
// goes for the other commands with two names.
constexpr char HELP_DEL[] =
    "Deletes files.\r\n\r\n"
    "DEL [drive:][path]filename [/P]\r\nERASE [drive:][path]filename [/P]\r\n\r\n"
    "  /P  Asks about each file before it is deleted.\r\n";
constexpr char HELP_REN[] =
    "Gives files new names.\r\n\r\n"
    "RENAME [drive:][path]filename1 filename2\r\nREN [drive:][path]filename1 filename2\r\n\r\n"
    "The new name stays in the directory of the old one.\r\n";
constexpr char HELP_MD[] = "Makes a directory.\r\n\r\nMKDIR [drive:]path\r\nMD [drive:]path\r\n";
constexpr char HELP_CD[] =
    "Shows the current directory, or moves to another one.\r\n\r\n"
    "CHDIR [drive:][path]\r\nCHDIR[..]\r\nCD [drive:][path]\r\nCD[..]\r\n\r\n"
    "  ..  The directory above.\r\n\r\n"
    "CD with only a drive shows where that drive stands.\r\n";
constexpr char HELP_RD[] =
    "Removes an empty directory.\r\n\r\nRMDIR [drive:]path\r\nRD [drive:]path\r\n";
constexpr char HELP_CLS[] = "Blanks the screen.\r\n\r\nCLS\r\n";
constexpr char HELP_ECHO[] =
    "Shows a message, or says whether commands are shown as they run.\r\n\r\n"
    "  ECHO [ON | OFF]\r\n  ECHO [message]\r\n\r\n"
    "ECHO alone tells whether echoing is on or off.\r\n";
constexpr char HELP_VER[] = "Shows the machine's DOS version.\r\n\r\nVER\r\n";
constexpr char HELP_SET[] =
    "Shows, sets or removes environment variables.\r\n\r\n"
    "SET [variable=[string]]\r\n\r\n"
    "  variable  The name of the variable.\r\n"
    "  string    Its new text; none removes the variable.\r\n\r\n"
    "SET alone lists every variable.\r\n";
constexpr char HELP_PATH[] =
    "Shows or sets the directories searched for programs.\r\n\r\n"
    "PATH [[drive:]path[;...]]\r\nPATH ;\r\n\r\n"
    "PATH ; empties the list; PATH alone shows it.\r\n";
constexpr char HELP_DATE[] =
    "Shows or sets the date.\r\n\r\nDATE [date]\r\n\r\n"
    "DATE alone shows the date and asks for a new one; Return keeps it.\r\n";
constexpr char HELP_TIME[] =
    "Shows or sets the time.\r\n\r\nTIME [time]\r\n\r\n"
    "TIME alone shows the time and asks for a new one; Return keeps it.\r\n";
constexpr char HELP_BREAK[] =
    "Says whether Ctrl-C is looked for during every DOS call, or only while\r\n"
    "the screen, keyboard or printer are used.\r\n\r\nBREAK [ON | OFF]\r\n\r\n"
    "BREAK alone shows the setting.\r\n";
constexpr char HELP_EXIT[] = "Leaves the command interpreter.\r\n\r\nEXIT\r\n";
constexpr char HELP_REM[] =
    "A remark in a batch file: the line does nothing.\r\n\r\nREM [comment]\r\n";
constexpr char HELP_PAUSE[] = "Waits in a batch file until a key is pressed.\r\n\r\nPAUSE\r\n";
constexpr char HELP_PROMPT[] =
    "Sets the text of the command prompt.\r\n\r\nPROMPT [text]\r\n\r\n"
    "Besides plain characters the text may hold these codes:\r\n\r\n"
    "  $P  drive and directory   $N  drive            $G  >   $L  <\r\n"
    "  $D  date                  $T  time             $B  |   $Q  =\r\n"
    "  $V  DOS version           $E  Esc              $H  Backspace\r\n"
    "  $_  a new line            $$  $\r\n\r\n"
    "PROMPT alone brings back the usual prompt.\r\n";
constexpr char HELP_IF[] =
    "Runs a command in a batch file only when a condition holds.\r\n\r\n"
    "IF [NOT] ERRORLEVEL number command\r\nIF [NOT] string1==string2 command\r\n"
    "IF [NOT] EXIST filename command\r\n\r\n"
    "  NOT                 The command runs when the condition does not hold.\r\n"
    "  ERRORLEVEL number   The last program ended with this status or a higher one.\r\n"
    "  string1==string2    The two texts are the same.\r\n"
    "  EXIST filename      The file is there (DIR\\NUL: the directory is).\r\n";
constexpr char HELP_GOTO[] =
    "Goes on at a labelled line of a batch file.\r\n\r\nGOTO label\r\n\r\n"
    "A label is a line of its own that begins with a colon.\r\n";
// The bare percent signs here and in the text for FOR mean these texts must be shown as plain
// text. Used as the format of sayf, "%2 b" would be read as a conversion.
constexpr char HELP_SHIFT[] =
    "Moves the parameters of a batch file down by one: %2 becomes %1.\r\n\r\nSHIFT\r\n";
// cmd_for takes a variable of exactly one character, followed by a blank, and refuses a doubled
// percent sign. The "%%" of a batch file must therefore be a single one by the time the handler
// sees it.
constexpr char HELP_FOR[] =
    "Runs a command once for each word or file of a set.\r\n\r\n"
    "FOR %variable IN (set) DO command [command-parameters]\r\n\r\n"
    "  %variable  Stands for each word of the set in turn.\r\n"
    "  (set)      Words or file names; a name with wildcards stands for the files.\r\n"
    "  command    What runs for each one.\r\n\r\n"
    "In a batch file the variable is written %%variable.\r\n";
constexpr char HELP_CALL[] =
    "Runs another batch file and comes back after it.\r\n\r\n"
    "CALL [drive:][path]filename [batch-parameters]\r\n";
constexpr char HELP_VOL[] = "Shows the label of a drive.\r\n\r\nVOL [drive:]\r\n";
constexpr char HELP_VERIFY[] =
    "Says whether files written are checked on the disk.\r\n\r\nVERIFY [ON | OFF]\r\n\r\n"
    "VERIFY alone shows the setting.\r\n";
constexpr char HELP_MEM[] = "Shows the machine's memory and what is free of it.\r\n\r\nMEM\r\n";
constexpr char HELP_TRUENAME[] =
    "Shows the full name of a file or directory, as DOS sees it.\r\n\r\n"
    "TRUENAME [drive:][path][filename]\r\n";
constexpr char HELP_LOADHIGH[] =
    "Runs a program; this machine has no upper memory to put it in.\r\n\r\n"
    "LOADHIGH [drive:][path]filename [parameters]\r\n"
    "LH [drive:][path]filename [parameters]\r\n";
constexpr char HELP_MOVE[] =
    "Moves files to another directory or drive, and renames directories.\r\n"
    "\r\n"
    "MOVE [/Y | /-Y] [drive:][path]filename[,filename[...]] destination\r\n"
    "MOVE [/Y | /-Y] [drive:][path]directory newname\r\n"
    "\r\n"
    "  filename     The file or files to move (wildcards allowed).\r\n"
    "  destination  A drive, a directory, or for one file a new name.\r\n"
    "  directory    The directory to rename; newname is its new name.\r\n"
    "  /Y           Replaces files already there without asking.\r\n"
    "  /-Y          Asks before it replaces a file already there.\r\n";
constexpr char HELP_XCOPY[] =
    "Copies files and the directories under them.\r\n"
    "\r\n"
    "XCOPY source [destination] [/P] [/S [/E]] [/V] [/Y | /-Y]\r\n"
    "\r\n"
    "  source       The files to copy (a directory means all its files).\r\n"
    "  destination  Where the copies go; the current directory when left out.\r\n"
    "  /P           Asks before each file is copied.\r\n"
    "  /S           Copies the directories under the source too, unless empty.\r\n"
    "  /E           With /S, copies empty directories as well.\r\n"
    "  /V           Checks each copy (always done).\r\n"
    "  /Y           Replaces files already there without asking.\r\n"
    "  /-Y          Asks before it replaces a file already there.\r\n";
constexpr char HELP_DELTREE[] =
    "Deletes a directory with all its files and subdirectories.\r\n"
    "\r\n"
    "DELTREE [/Y] [drive:]path [[drive:]path[...]]\r\n"
    "\r\n"
    "  path  A directory or file to delete (wildcards allowed); files are\r\n"
    "        deleted whatever their attributes.\r\n"
    "  /Y    Deletes without asking first.\r\n";
// cmd_doskey takes /H for /HISTORY too, and refuses any other word.
constexpr char HELP_DOSKEY[] =
    "Recalls and edits the command lines typed before.\r\n\r\n"
    "DOSKEY [/HISTORY]\r\n\r\n"
    "  /HISTORY  Lists the lines kept.\r\n\r\n"
    "  Up, Down    the line before or after   Esc     clears the line\r\n"
    "  PgUp, PgDn  the oldest or the newest   F7      lists the lines, numbered\r\n"
    "  F8          the line before that begins as typed\r\n"
    "  F9          a line by its number       Alt-F7  forgets every line\r\n";

// One row of the table. Two names for one command are two rows with the same handler and help
// text.
struct Builtin {
    const char* name;
    BuiltinHandler handler;
    const char* help;  // null: the handler answers "/?" itself
};

// A handler can be found by name only through a row here. The search runs from the top and stops
// at the first match, so a second row with the same name would not be reached.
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
    // The commands on trees of files.
    {"MOVE", cmd_move, HELP_MOVE},
    {"XCOPY", cmd_xcopy, HELP_XCOPY},
    {"DELTREE", cmd_deltree, HELP_DELTREE},
};

// The pointer returned leads into the constant table, so it stays valid for the whole run and
// nobody frees it.
const Builtin* builtin_named(const char* name) {
    for (const Builtin& builtin : BUILTINS) {
        if (same_name(builtin.name, name)) return &builtin;
    }
    return nullptr;
}

}  // namespace

// Null means that the name is no built-in, which leaves the caller free to look for something else
// under it.
BuiltinHandler find_builtin(const char* name) {
    const Builtin* builtin = builtin_named(name);
    return builtin != nullptr ? builtin->handler : nullptr;
}

// Null has two meanings here: no such built-in, or one whose handler answers "/?" itself.
// find_builtin tells the two apart.
const char* builtin_help(const char* name) {
    const Builtin* builtin = builtin_named(name);
    return builtin != nullptr ? builtin->help : nullptr;
}

}  // namespace shell
