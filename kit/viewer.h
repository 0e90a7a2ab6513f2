// The help text viewer: one topic of a help file over rows 1 to 24, a page
// of 21 lines at a time, PgUp and PgDn between pages, Esc back with the
// screen exactly restored.
//
// Help file: topic_count (2 bytes, 1 to 50), 50 topic offsets (2 bytes
// each, file offset of the topic's first line record), then line records:
// length L (2), L bytes of text (at most 77, no line end), L again (2).
// A topic ends with a record holding the single byte 12, or at the end of
// the file. All numbers little-endian.
#pragma once

#include "kit/keyboard.h"

constexpr int VIEWER_MAX_TOPICS = 50;
constexpr int VIEWER_HEADER_SIZE = 102;
constexpr int VIEWER_MAX_LINE = 77;

enum ViewerResult : int {
    VIEWER_OK = 0,         // the user has left the viewer
    VIEWER_NO_FILE = 1,    // the file cannot be opened or read; nothing shown
    VIEWER_BAD_TOPIC = 2,  // topic below 1 or above topic_count; nothing shown
};

// The viewer's key poller; when empty the viewer sets it to read_key. A
// poller returning 1 abandons the viewer at once, leaving the screen as it
// is and the cursor hidden.
extern KeyReader viewer_key_reader;

int view_text_file(const char* path, int topic, int text_attr, int frame_attr, int key_attr);
