// Framed vertical pick lists of up to 23 one-line items: a title in the top
// edge, an optional shadow, one highlighted item, quick keys, separator
// lines and dim items. A program fills a PickList (pick_list_init, then
// items, geometry and colours); pick_list_run draws it, lets the user move
// the highlight and returns when an exit key or a quick key ends the
// choice. Moving the highlight rewrites only the two items concerned.
#pragma once

#include <cstdint>

#include "kit/keyboard.h"

constexpr int PICK_MAX_ITEMS = 23;
constexpr int PICK_TITLE_SIZE = 74;
constexpr int PICK_ITEM_SIZE = 76;
constexpr int PICK_MAX_KEY_MAP = 50;
constexpr int PICK_MAX_EXIT_KEYS = 49;
constexpr int PICK_SAVE_BYTES = 4000;

// Item types: below 3 ordinary; 3 dim and skipped; 4 separator, skipped.
constexpr int PICK_DIM = 3;
constexpr int PICK_SEPARATOR = 4;
constexpr int PICK_NO_QUICK_KEY = 255;
// exit_key when a quick key chose the item.
constexpr int PICK_QUICK_EXIT = -1;

struct PickList {
    char title[PICK_TITLE_SIZE];  // empty = no title
    char items[PICK_MAX_ITEMS][PICK_ITEM_SIZE];
    int16_t item_type[PICK_MAX_ITEMS];
    int16_t quick_pos[PICK_MAX_ITEMS];  // index of the quick-key character; 255 none
    int16_t top, left, bottom, right;   // frame; item i on row top + 1 + i from left + 1
    int16_t frame;                      // draw_box frame value; 0 no frame
    int16_t count;
    int16_t current;  // highlighted item, 0-based; the result of a choice
    int16_t frame_attr;
    int16_t shadow_attr;
    int16_t highlight_attr;
    int16_t item_attr;  // also the blank on each side of the title
    int16_t title_attr;
    int16_t quick_attr;
    int16_t dim_attr;
    int16_t allow_all;   // nonzero: every type can be chosen
    int16_t width;       // item width minus one
    int16_t save_under;  // nonzero: the screen under the list is put back at the end
    int16_t shadow;      // 0 none, 1 below and to the left, 2 below and to the right
    int16_t shadow_char;
    int16_t draw_on_entry;
    int16_t select_on_quick;
    int16_t key_map_count;
    int16_t key_map[PICK_MAX_KEY_MAP][2];
    uint8_t save_buffer[PICK_SAVE_BYTES];
    int16_t exit_key_count;
    int16_t exit_keys[PICK_MAX_EXIT_KEYS];
    int16_t exit_key;  // an exit key, or -1 when a quick key chose; 0 while running
    int16_t error_tone, error_ticks;
    int16_t click_tone, click_ticks;
    KeyReader key_reader;
};

void pick_list_init(PickList* list);
// Shadow, frame, title and items; saves the screen under it first with
// save_under. Pads the item texts to width + 1 and turns separators into
// their line, in the record.
void pick_list_draw(PickList* list);
// Draws (with draw_on_entry), then lets the user choose; sets current and
// exit_key.
void pick_list_run(PickList* list);
