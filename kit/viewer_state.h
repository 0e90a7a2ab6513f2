// What the help text viewer keeps between pages, in the kit's own storage
// (part of KitState): the open file, the page offsets and the saved rows
// 1 to 24 of the screen under it.
#pragma once

#include <cstdint>

constexpr int VIEWER_SAVE_BYTES = 24 * 80 * 2;  // rows 1 to 24

struct ViewerState {
    int handle;           // -1 while no file is open
    int32_t topic_start;  // offset of the first record of the topic shown
    int32_t page_start;   // offset of the page shown
    int32_t next_start;   // offset just after the last record read
    int16_t pages_back;   // pages that PgUp can go back
    bool more;            // a next page exists
    uint8_t save[VIEWER_SAVE_BYTES];
};
