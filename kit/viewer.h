// The help text viewer: one topic of a help file over rows 1 to 24, a page
// of 21 lines at a time, PgUp and PgDn between pages, Esc back with the
// screen exactly restored. The file's layout: platform/dos/help_format.h.
#pragma once

#include "kit/keyboard.h"
#include "platform/dos/help_format.h"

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
