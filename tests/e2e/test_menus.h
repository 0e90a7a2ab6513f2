// The menus that the end-to-end and system tests and the benchmarks write
// for the real programs: one set of colours, items from a short
// description, and the bytes of the menu file. Header only; the program
// that includes it links the formats library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "formats/menu_file.h"

namespace test_menus {

// A header with `heading` and the colours of the test menus: blue frames,
// the selected item white on red (0x4F), status line and heading yellow.
// The prompt colour stays the blank header's unless the caller sets it.
inline MenuHeader header(const char* heading) {
    MenuHeader h = blank_menu_header();
    std::snprintf(h.heading[0], HEADING_SIZE, "%s", heading);
    h.outer_frame_color = 0x17;
    h.inner_frame_color = 0x1F;
    h.unselected_color = 0x17;
    h.selected_color = 0x4F;
    h.status_color = 0x1E;
    h.heading_color = 0x1E;
    h.message_color = 0x1F;
    return h;
}

// The colours the editor's tests give their menus, the unit tests on the
// fake console and the end-to-end ones alike.
inline void set_editor_colours(MenuHeader* h) {
    h->outer_frame_color = 0x1F;
    h->inner_frame_color = 0x1E;
    h->unselected_color = 0x17;
    h->selected_color = 0x70;
    h->status_color = 0x1B;
    h->heading_color = 0x1E;
    h->message_color = 0x1A;
    h->shadow_color = 0x00;
    h->quick_key_color = 0x1C;
    h->comment_color = 0x13;
    h->prompt_color = 0x1F;
}

// Counts the first `count` items in, and sets the box and the description
// widths from them as the editor does on saving.
inline void finish(Menu* menu, int count) {
    MenuHeader& h = menu->header;
    h.item_count = static_cast<int8_t>(count);
    h.box_visible = menu_box_visible(h);
    normalise_descriptions(&h, menu->items);
}

inline std::string menu_bytes(const Menu& menu) {
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    size_t size = encode_menu(menu, bytes, sizeof bytes);
    return std::string(reinterpret_cast<char*>(bytes), size);
}

struct Entry {
    uint8_t type;
    const char* description;
    const char* command;
    uint8_t return_type;
};

// A menu of these entries, with the prompt colour yellow (0x1E).
inline Menu make_menu(const char* heading, std::initializer_list<Entry> entries) {
    Menu menu{};
    menu.header = header(heading);
    menu.header.prompt_color = 0x1E;
    int n = 0;
    for (const Entry& e : entries) {
        MenuItem& item = menu.items[n++];
        item = blank_menu_item();
        item.item_type = e.type;
        item.return_type = e.return_type;
        std::snprintf(item.description, ITEM_TEXT_SIZE, "%.50s", e.description);
        std::snprintf(item.command_line, ITEM_TEXT_SIZE, "%.50s", e.command);
    }
    finish(&menu, n);
    return menu;
}

inline std::string menu_bytes(const char* heading, std::initializer_list<Entry> entries) {
    return menu_bytes(make_menu(heading, entries));
}

}  // namespace test_menus
