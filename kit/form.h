// The full-screen field editor. A Form mirrors the 25 x 80 screen: an image
// of what the fields hold, a map of which cells are fields and which mask
// each obeys, tab stops, key translations and exit keys. A program fills it
// (form_init, its own settings, form_put_field per field), runs form_edit
// until an exit key, and reads the fields back with form_get_field.
//
// Mask language: optional "N " (hidden: every position shows hide_char),
// then optional "U " or "L " (fold case before the test), then items
// separated by single blanks, each a decimal code ("095") or an inclusive
// range ("48-57").
#pragma once

#include <cstdint>

#include "kit/keyboard.h"

constexpr int FORM_ROWS = 25;
constexpr int FORM_COLS = 80;
constexpr int FORM_MAX_TAB_STOPS = 2000;
constexpr int FORM_MAX_KEY_MAP = 50;
constexpr int FORM_MAX_EXIT_KEYS = 49;
constexpr int FORM_MASK_COUNT = 30;  // masks numbered 1 to 30

struct FormCell {
    uint8_t ch;
    uint8_t attr;
};

struct CursorShape {
    int16_t start;
    int16_t end;
};

struct Form {
    int16_t row, col;  // cursor cell: where editing starts and where the user left
    int16_t home_row, home_col;
    int16_t top, bottom;  // editing area, inclusive
    int16_t left, right;
    int16_t cursor_on;         // 0: cursor hidden, only typed characters and exit keys work
    CursorShape normal_shape;  // overwrite mode
    CursorShape shape;         // in use
    int16_t insert_toggle;     // nonzero: Ins toggles insert mode; 0: Ins inserts one fill_char
    int16_t insert_on;         // -1 while insert mode is on; form_init leaves it alone
    CursorShape insert_shape;
    int16_t wrap;         // -1: the cursor wraps at the area's edges
    int16_t fields_only;  // nonzero: the cursor keeps to field cells
    int16_t attr_mode;    // -1: typed and shifted characters carry their attribute in image
    int16_t entry_attr;   // typed characters on the screen; -1 keeps the screen's
    uint8_t fill_char;    // empty position of a field
    uint8_t hide_char;    // shown in every position of a hidden field
    int16_t tab_count;
    int16_t tab_stops[FORM_MAX_TAB_STOPS]
                     [2];  // (row, col) of each field's first cell, screen order
    int16_t key_map_count;
    int16_t key_map[FORM_MAX_KEY_MAP][2];  // (from key, to key); the first match applies
    FormCell image[FORM_ROWS][FORM_COLS];
    const char* masks[FORM_MASK_COUNT];       // masks[n - 1] is the text of mask number n
    uint8_t field_map[FORM_ROWS][FORM_COLS];  // mask number of each cell, 0 = no field
    int16_t exit_key_count;
    int16_t exit_keys[FORM_MAX_EXIT_KEYS];
    int16_t exit_key;  // the exit key that ended form_edit; 0 while editing
    int16_t error_tone, error_ticks;
    int16_t click_tone, click_ticks;  // no click while click_ticks is 0
    KeyReader key_reader;
};

// Defaults: area the whole screen, cursor shown, fields_only, wrap, Return
// the only exit key, key map (space -> fill_char, PgDn -> Tab, PgUp ->
// Shift-Tab), the default masks. fill_char is kept when 32 or more.
void form_init(Form* form);
// Marks `length` cells from (row, col) as a field with `mask` (1 to 30),
// copies `text` into the image (blanks and missing characters become
// fill_char) with `attribute`, and shows the field.
void form_put_field(Form* form, const char* text, int length, int row, int col, int attribute,
                    int mask);
// Copies `length` characters of the image into `buffer`, fill_char as a
// blank; writes no terminator.
void form_get_field(const Form* form, char* buffer, int length, int row, int col);
// Edits until an exit key; it is left in exit_key, the cursor in row, col.
void form_edit(Form* form);

// The mask test of a typed key `*key` against mask text `mask`: true when
// accepted, with *key folded as the mask says and *hidden telling whether
// the field is hidden. A null mask rejects everything.
bool mask_check(const char* mask, int* key, bool* hidden);
