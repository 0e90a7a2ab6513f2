// The menu text form: a readable, line-based form of a menu file that the
// sample menus and many tests are written in and that users can keep in
// version control. Text form and file bytes convert both ways exactly, the
// reserved bytes included.
//
//   # a comment line
//   heading1 "Main Menu"
//   help_file "\MENU\MAIN.HLP"
//   password_key 0x00
//   outer_frame_color yellow on blue      (or a number: 0x1E)
//   item command
//     description "Directory of the current drive"
//     quick_key_pos 0
//     return_type any-key
//     command_line "DIR /P"
//
// Texts are quoted, with \\, \" and \xNN escapes (any other backslash is
// itself, so DOS paths read as typed; a text ending in a backslash ends in
// \\ before its quote); characters beyond ASCII
// are written as UTF-8 of the code page 437 glyph. A field stored without
// its terminator is written as "hex" and its bytes. Passwords are plain.
// Without `item_width` the descriptions are normalised as the editor saves
// them (trailing blanks off, padded to the widest when the box is visible);
// `box_visible` without a line of its own follows from the colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/menu_file.h"

struct MenuTextError {
    int line;  // 1-based; 0 when the error is not tied to a line
    char message[160];
};

// The largest text form a menu file can give.
constexpr size_t MENU_TEXT_MAX_SIZE = 96 * 1024;

// Text form to file bytes; returns the byte count, or 0 with the error.
size_t menu_text_to_bytes(const char* text, size_t length, uint8_t* bytes, size_t capacity,
                          MenuTextError* error);
// Text form to a menu as read_menu_file gives it (passwords plain).
bool menu_text_to_menu(const char* text, size_t length, Menu* menu, MenuTextError* error);
// File bytes to the text form; returns the length written (not terminated
// unless there is room), or 0 with the error (a file no reader accepts, or
// no room). Bytes after the last item are not part of the form.
size_t menu_bytes_to_text(const uint8_t* bytes, size_t size, char* text, size_t capacity,
                          MenuTextError* error);

// Colour bytes as the text form writes them: "yellow on blue",
// "blink white on red". False when the text names no colour.
void color_to_text(uint8_t color, char* text, size_t size);
bool color_from_text(const char* text, uint8_t* color);
