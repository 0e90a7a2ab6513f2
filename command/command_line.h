// The command interpreter's reading of a command line, kept apart from
// running it so that tests and the fuzzer can drive it as pure functions:
// redirections taken out of the line, the command word and its tail, the
// argument split a PC program's start-up code makes, the split of a
// built-in's parameters into words and switches, and the 8.3 name
// templates of COPY and REN.
#pragma once

#include <cstddef>
#include <cstdint>

// A command line is at most 127 characters, as the PC's input buffer.
constexpr int COMMAND_LINE_MAX = 127;
constexpr int COMMAND_LINE_SIZE = COMMAND_LINE_MAX + 1;
constexpr int REDIRECT_SIZE = 80;

enum ParseStatus : int {
    PARSE_OK = 0,
    PARSE_EMPTY = 1,        // nothing but blanks
    PARSE_NO_REDIRECT = 2,  // "<" or ">" without a file name
    PARSE_TOO_LONG = 3,     // a redirection file name longer than it may be
};

struct ParsedLine {
    char word[COMMAND_LINE_SIZE];  // the command word, as typed
    // The rest of the line after the word, redirections removed, beginning
    // with the character that ended the word: what a program receives as
    // its command tail.
    char tail[COMMAND_LINE_SIZE];
    char input[REDIRECT_SIZE];   // "<" file, empty when none
    char output[REDIRECT_SIZE];  // ">" or ">>" file, empty when none
    bool append;                 // output given with ">>"
};

// Reads `length` bytes of `line` (stops early at a carriage return, line
// feed or NUL). Double quotes keep "<", ">" and "|" as plain text. The last
// redirection of each direction wins. A leading "@" is dropped.
int parse_command_line(const char* line, size_t length, ParsedLine* parsed);

// When `word` is a built-in name followed at once by its first parameter
// ("CD..", "CD\MENU", "DIR/W", "ECHO."), moves that parameter to the front
// of `tail` and shortens `word`. `is_builtin` decides what a built-in is.
// A program name (TIME.EXE, DIR.COM) is left alone.
void split_builtin_word(ParsedLine* parsed, bool (*is_builtin)(const char* name));

// The argument split of a PC program's start-up code: words separated by
// blanks and tabs; double quotes group a word with blanks and are removed;
// a backslash before a double quote makes it literal.
constexpr int ARG_MAX = 64;
struct ArgumentList {
    char storage[2 * COMMAND_LINE_SIZE];
    char* argv[ARG_MAX + 1];  // null-terminated
    int count;
};
// Appends the words of `text` after the ones already in `list` (start with
// count 0). Returns false when a word did not fit; what fitted is kept.
bool split_arguments(const char* text, ArgumentList* list);
void argument_list_clear(ArgumentList* list);

// A built-in's parameters: words separated by blanks, tabs, commas,
// semicolons and equal signs; every "/" begins a switch word of its own
// ("*.MNU/W" gives "*.MNU" and "/W").
constexpr int PARAM_MAX = 16;
struct ParamList {
    char storage[2 * COMMAND_LINE_SIZE];
    const char* word[PARAM_MAX];
    int count;       // all words, switches included
    bool truncated;  // more words than PARAM_MAX
};
void split_params(const char* text, ParamList* params);
// The words that are not switches, in order; the switches by letter.
int param_count_plain(const ParamList& params);
const char* param_plain(const ParamList& params, int index);
bool param_has_switch(const ParamList& params, char letter);
// First switch whose letter is not in `known`, or null.
const char* param_unknown_switch(const ParamList& params, const char* known);

// True when a name holds "*" or "?".
bool has_wildcard(const char* name);

// Gives a file name in the 8.3 form of a template: "?" keeps the source's
// character at that place, "*" keeps the rest of the name or extension,
// anything else replaces it ("*.BAK" on "MAIN.MNU" gives "MAIN.BAK").
// `out` holds at least 13 bytes. False when the result is empty.
bool apply_name_template(const char* name, const char* pattern, char* out);

// Splits a DOS path into its directory part (everything up to and
// including the last "\" or the drive's ":") and its last name.
void split_dos_path(const char* path, char* directory, size_t directory_size, const char** name);

// The path as the PC's file services take it: every name in it cut to 8.3,
// eight characters of name and three of extension ("VERYLONGNAME.TEXT"
// is "VERYLONG.TEX", "\LONGDIRNAME\X" is "\LONGDIRN\X"). The drive,
// the separators, "." and ".." stay; a name with a second dot or none
// before its extension is left for the file services to refuse. Every
// path a built-in or a redirection is given goes through it. The result
// is cut to `size`, always terminated; `out` may be `path` itself, as
// the result is never longer.
void cut_path_to_8_3(const char* path, char* out, size_t size);

// A line as the interpreter keeps it: code page 437 bytes, and for a
// character typed that the code page lacks, its UTF-8 sequence, so that
// built-ins see the PC's byte where there is one and nothing typed is
// lost. One character at `text`: the bytes it takes (0 at the end), with
// its code point in `wide` when it is one the code page lacks, else 0.
int line_char(const char* text, uint32_t* wide);
// The line as UTF-8, as a host program takes it; false when it does not
// fit `size`.
bool line_to_utf8(const char* text, char* out, size_t size);

// Case-insensitive comparison of ASCII names.
bool same_name(const char* a, const char* b);
