// Keys for a program that works on the terminal as a stream (the command
// interpreter): it writes through handle 1 and reads its lines key by key
// from handle 0, decoded into the PC's key codes by the same decoder as the
// console, so that editing keys mean the same at every terminal.
//
// The terminal is in key-at-a-time mode only between line_keys_begin and
// line_keys_end; in between programs run, the terminal keeps the modes it
// had. Ctrl-C still raises SIGINT, to the terminal's foreground group as
// the terminal raises it; in key-at-a-time mode it is taken from the keys
// in their order and held back until line_keys_read waits or looks for the
// next key, which then returns -1; the keys typed before it are dropped.
#pragma once

#include <cstdint>

// True when handles 0 and 1 are both a terminal.
bool line_keys_available();

// Key-at-a-time mode without echo; false when the terminal refused it.
bool line_keys_begin();
void line_keys_end();

// The terminal's own line mode (the line edited and echoed by the
// terminal, the interrupt key a signal) with quit and suspend as plain
// characters: for reading text lines from the console, in which Ctrl-Z is
// the end of the text and no key may end or stop the reader. False when
// handle 0 is no terminal or refused it; the end puts back what was.
bool line_keys_text_begin();
void line_keys_text_end();

// A typed character that code page 437 has no byte for comes as this plus
// its code point, so that a line keeps what the user typed.
constexpr int LINE_KEY_UNICODE = 0x10000000;

// The next key code; waits for it. 0 at the end of input, -1 when a signal
// interrupted the wait.
int line_keys_read();

// The column of the terminal's cursor (0-based), asked of the terminal;
// -1 when it does not answer within `timeout_ms`. Keys typed meanwhile are
// kept for line_keys_read.
int line_keys_cursor_column(int timeout_ms);

// Between line_keys_begin and line_keys_end, before a line: what the
// programs before left unread of the terminal's answers to their queries
// (device attributes, cursor and status reports, mode and setting reports,
// colour and window reports) is thrown away; keys typed meanwhile are kept
// for line_keys_read.
void line_keys_drop_answers();

// Length of the terminal answer at the start of `bytes` (ESC included), 0
// when they do not start with a whole one.
int terminal_answer_length(const uint8_t* bytes, int count);

// Columns of the terminal; 80 when it does not say.
int line_keys_width();
