// The kit's output layer: texts and characters straight into video memory,
// framed boxes, saving and restoring a rectangle under a window, and the
// small text routines that lay texts out in fields and windows.
//
// An attribute of 256 or more, or negative (the programs pass -1), writes
// characters only and keeps the attributes on the screen. Writes that would
// leave video memory are dropped; texts are not clipped at column 79 but
// continue on the next row.
#pragma once

#include <cstdint>

// Frame values of draw_box; any other value fills the whole box with itself.
constexpr int FRAME_SINGLE = 218;
constexpr int FRAME_DOUBLE = 201;
constexpr int FRAME_DOUBLE_SIDES = 214;  // double sides, single top and bottom
constexpr int FRAME_SINGLE_SIDES = 213;  // single sides, double top and bottom

// Attribute value that keeps the screen's attributes.
constexpr int KEEP_ATTR = -1;

void put_string(const char* text, int row, int col, int attribute);
void put_char(int ch, int row, int col, int attribute);
// Frame and blank inside, every cell in `attribute`.
void draw_box(int top, int left, int bottom, int right, int frame, int attribute);
// A rectangle row by row, two bytes a cell: (bottom - top + 1) * (right -
// left + 1) * 2 bytes in the caller's buffer (4000 for the whole screen).
void save_area(int top, int left, int bottom, int right, uint8_t* buffer);
void restore_area(int top, int left, int bottom, int right, const uint8_t* buffer);

// Text routines on zero-terminated texts in caller buffers large enough for
// the result. Only the blank (32) counts as blank.
void trim_right(char* text);
void trim_left(char* text);
// Trims both ends and pads to `width`, the smaller half of the blanks left.
void center_text(char* text, int width);
// Inserts `insertion` before `position`.
void text_insert(char* text, const char* insertion, int position);
// Up to `count` characters of `source` from `start`, terminated.
void text_mid(const char* source, int start, int count, char* destination);
void text_delete(char* text, int start, int count);
