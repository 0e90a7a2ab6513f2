// The line editor of the command interpreter: one line read key by key on
// the PC's key codes, drawn on a terminal of `width` columns that the
// interpreter writes as a stream. It is pure apart from the name
// completion, which asks the machine's directory search: keys go in, the
// line and the bytes that draw it come out, so tests drive it from a table.
//
// Keys: characters (overwrite, or insert after Ins; the cursor shape shows
// which), Left, Right, Home, End, Ctrl-Left and Ctrl-Right by words,
// Backspace, Del, Esc (clears the line), F1 and F3 (one character or the
// rest of the template, the line entered before), Up and Down (the
// history), Tab and Shift-Tab (the names of files and directories that
// complete the word before the cursor, one after the other), F6 or Ctrl-Z
// (the end-of-file mark) and Return. A line longer than the width wraps.
// The history keys: PgUp and PgDn (the oldest and the newest line), F8
// (the line before that begins with what is left of the cursor), F7 (the
// numbered list of lines, put out by the caller), F9 (a line by its
// number, asked below the line) and Alt-F7 (forgets every line).
#pragma once

#include <cstdint>

#include "command/command_line.h"

// Lines kept for Up and Down: oldest first, never the same twice in a row.
constexpr int HISTORY_MAX = 40;
struct LineHistory {
    char lines[HISTORY_MAX][COMMAND_LINE_SIZE];
    int count;
};
// Adds a line (blank lines and a repeat of the newest are not kept); the
// oldest goes when the history is full.
void history_add(LineHistory* history, const char* line);

constexpr int EDITOR_OUTPUT_SIZE = 2048;

// LINE_LIST (F7): the cursor has gone below the line; the caller puts out
// the numbered history, its prompt again and calls line_editor_show.
// LINE_SHOW (after F9): the same without the list.
enum LineEditStatus : int { LINE_EDITING = 0, LINE_DONE = 1, LINE_LIST = 2, LINE_SHOW = 3 };

struct LineEditor {
    int width;                  // columns of the terminal
    int origin;                 // column of the line's first character
    LineHistory* history;       // lent; null for lines that keep none
    const char* template_line;  // lent: the line entered before, for F1 and F3

    // The line, a cell for each character: its byte of the code page, or
    // for a character the code page lacks a stand-in byte and its code
    // point in `wide` (0 for the others).
    char text[COMMAND_LINE_SIZE];
    uint32_t wide[COMMAND_LINE_SIZE];
    int length;
    int cursor;
    bool insert;
    int shown;  // columns the screen holds of the line
    int at;     // position the terminal's cursor stands at

    int history_index;  // history->count while on the new line
    bool numbering;     // F9 asks for a line's number
    char number[4];
    int number_length;
    char typed[COMMAND_LINE_SIZE];  // the new line, kept while walking the history

    // Completion: the word's start, what followed the cursor, which match.
    bool completing;
    int word_start;
    char word[COMMAND_LINE_SIZE];
    char after[COMMAND_LINE_SIZE];
    int match;

    // Bytes that bring the terminal up to date; the caller writes them out
    // and sets output_length to 0.
    char output[EDITOR_OUTPUT_SIZE];
    int output_length;
};

// A new empty line; the cursor shape of overwrite mode is put out.
void line_editor_begin(LineEditor* editor, int width, int origin, LineHistory* history,
                       const char* template_line);

// The line as the interpreter takes it (see line_char), into
// COMMAND_LINE_SIZE bytes.
void line_editor_line(const LineEditor* editor, char* out);

// The line drawn again from `origin`, after LINE_LIST or LINE_SHOW put
// the caller's prompt out anew.
void line_editor_show(LineEditor* editor, int origin);

// One key. LINE_DONE after Return: text holds the line, and the output
// ends with the line end that leaves the cursor below it.
int line_editor_key(LineEditor* editor, int key);
