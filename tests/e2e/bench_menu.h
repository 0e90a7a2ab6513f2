// The 16-item menu that the benchmarks measure, the same for TAVOMENU and
// for the peers it is compared with: items "Menu entry number 01" to "16",
// each echoing its number, the last one ending the shell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/menu_file.h"

inline std::string bench_item_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Menu entry number %02d", i + 1);
    return name;
}

// The menu as the bytes of a menu file.
inline std::string bench_menu_bytes() {
    Menu menu{};
    menu.header = blank_menu_header();
    MenuHeader& h = menu.header;
    std::snprintf(h.heading[0], HEADING_SIZE, "Benchmark Menu");
    h.outer_frame_color = 0x17;
    h.inner_frame_color = 0x1F;
    h.unselected_color = 0x17;
    h.selected_color = 0x4F;
    h.status_color = 0x1E;
    h.heading_color = 0x1E;
    h.message_color = 0x1F;
    for (int i = 0; i < MAX_ITEMS; ++i) {
        menu.items[i] = blank_menu_item();
        std::snprintf(menu.items[i].description, ITEM_TEXT_SIZE, "%.50s",
                      bench_item_name(i).c_str());
        std::snprintf(menu.items[i].command_line, ITEM_TEXT_SIZE, "ECHO %d", i + 1);
        menu.items[i].return_type = RETURN_NONE;
    }
    menu.items[15].return_type = RETURN_TERMINATE;
    menu.items[15].command_line[0] = '\0';
    h.item_count = MAX_ITEMS;
    h.box_visible = menu_box_visible(h);
    normalise_descriptions(&h, menu.items);
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    size_t n = encode_menu(menu, bytes, sizeof bytes);
    return std::string(reinterpret_cast<char*>(bytes), n);
}
