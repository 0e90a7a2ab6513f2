// The help text viewer. A page is read straight from the file with one
// seek; going back reads the 21 records before the page backwards through
// their trailing lengths, so no topic is ever rescanned from its start.
// Everything read from the file is checked: a length or offset that does
// not fit ends the topic instead of reaching outside the page or the file.
#include "kit/viewer.h"

#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/bytes.h"
#include "platform/dos/dos.h"

KeyReader viewer_key_reader = nullptr;

namespace {

constexpr int PAGE_ROWS = 21;
constexpr int TEXT_COL = 2;
constexpr int LAST_COL = 78;

struct Colours {
    int text, frame, key;
};

bool read_exact(int handle, void* buffer, int count) {
    int done = 0;
    return dos_read(handle, buffer, count, &done) == DOS_OK && done == count;
}

bool seek_to(int handle, int32_t offset) {
    int32_t at = 0;
    return offset >= 0 && dos_seek(handle, offset, DOS_SEEK_SET, &at) == DOS_OK && at == offset;
}

void blank(int row, int from, int attribute) {
    for (int c = from; c <= LAST_COL; ++c) put_char(' ', row, c, attribute);
}

void show_line(int row, const uint8_t* text, int length, int attribute) {
    for (int i = 0; i < length; ++i) put_char(text[i], row, TEXT_COL + i, attribute);
    blank(row, TEXT_COL + length, attribute);
}

void fill(int row, int col, int ch, int count, int attribute) {
    for (int i = 0; i < count; ++i) put_char(ch, row, col + i, attribute);
}

void draw_frame(const Colours& c) {
    for (int row = 1; row <= 3; ++row) put_char(' ', row, 1, c.text);
    for (int row = 4; row <= 13; ++row) {
        put_char(186, row, 0, c.frame);
        put_char(' ', row, 1, c.frame);
        put_char(186, row, 79, c.frame);
    }
    const int spans[3] = {30, 20, 26};
    put_char(199, 22, 0, c.frame);
    put_char(200, 24, 0, c.frame);
    int col = 1;
    for (int s = 0; s < 3; ++s) {
        fill(22, col, 196, spans[s], c.frame);
        fill(24, col, 205, spans[s], c.frame);
        col += spans[s];
        put_char(s < 2 ? 194 : 182, 22, col, c.frame);
        put_char(s < 2 ? 207 : 188, 24, col, c.frame);
        ++col;
    }
    blank(23, 2, c.key);
    put_char(' ', 23, 1, c.frame);
    put_char(179, 23, 31, c.frame);
    put_char(179, 23, 52, c.frame);
    put_string("Esc - Return", 23, 36, c.key);
}

void draw_labels(const ViewerState& v, const Colours& c) {
    put_string(v.pages_back > 0 ? "Pg Up - Previous Page" : "                     ", 23, 6, c.key);
    put_string(v.more ? "Pg Dn - Next Page" : "                     ", 23, 57, c.key);
}

// Reads one line record at the file position: its length (clamped for the
// screen) into *shown, its text into `text`. False at the end of the file
// or when the record is cut short.
bool read_record(ViewerState& v, uint8_t* text, int* shown, bool* form_feed) {
    uint8_t head[2];
    if (!read_exact(v.handle, head, 2)) return false;
    int length = get_le16(head);
    int keep = length < HELP_MAX_LINE ? length : HELP_MAX_LINE;
    if (!read_exact(v.handle, text, keep)) return false;
    if (length > keep && !seek_to(v.handle, v.next_start + 2 + length)) return false;
    uint8_t tail[2];
    if (!read_exact(v.handle, tail, 2)) return false;
    v.next_start += length + 4;
    *shown = keep;
    *form_feed = length > 0 && text[0] == HELP_TOPIC_END;
    return true;
}

void show_page(ViewerState& v, const Colours& c) {
    int row = 1;
    bool stopped = !seek_to(v.handle, v.page_start);
    v.next_start = v.page_start;
    while (row <= PAGE_ROWS && !stopped) {
        uint8_t text[HELP_MAX_LINE];
        int length = 0;
        bool form_feed = false;
        if (!read_record(v, text, &length, &form_feed) || form_feed) {
            stopped = true;
            break;
        }
        show_line(row, text, length, c.text);
        ++row;
    }
    for (; row <= PAGE_ROWS; ++row) blank(row, TEXT_COL, c.text);
    v.more = false;
    if (!stopped) {
        uint8_t head[3];
        int done = 0;
        if (dos_read(v.handle, head, 3, &done) == DOS_OK && done >= 2) {
            int length = get_le16(head);
            v.more = !(length == 1 && done == 3 && head[2] == HELP_TOPIC_END);
        }
    }
}

// Back over the 21 records before the page. Records whose two lengths
// disagree, or that would lead before the topic, mean a damaged file: the
// viewer then starts the topic again from its first page.
bool show_previous_page(ViewerState& v, const Colours& c) {
    int32_t p = v.page_start;
    for (int row = PAGE_ROWS; row >= 1; --row) {
        uint8_t tail[2], head[2];
        if (p - 4 < v.topic_start || !seek_to(v.handle, p - 2) || !read_exact(v.handle, tail, 2))
            return false;
        int length = get_le16(tail);
        p -= 2 + length;
        if (p - 2 < v.topic_start || !seek_to(v.handle, p - 2) || !read_exact(v.handle, head, 2) ||
            get_le16(head) != length)
            return false;
        uint8_t text[HELP_MAX_LINE];
        int keep = length < HELP_MAX_LINE ? length : HELP_MAX_LINE;
        if (!read_exact(v.handle, text, keep)) return false;
        show_line(row, text, keep, c.text);
        p -= 2;
    }
    v.next_start = v.page_start;
    v.page_start = p;
    --v.pages_back;
    v.more = true;
    return true;
}

void error_beep() {
    beep(1000, 2);
}

}  // namespace

int view_text_file(const char* path, int topic, int text_attr, int frame_attr, int key_attr) {
    if (viewer_key_reader == nullptr) viewer_key_reader = read_key;
    ViewerState& v = kit_state.viewer;
    if (path == nullptr || dos_open(path, DOS_READ, &v.handle) != DOS_OK) {
        v.handle = -1;
        return VIEWER_NO_FILE;
    }
    uint8_t header[HELP_INDEX_SIZE];
    if (!read_exact(v.handle, header, HELP_INDEX_SIZE)) {
        dos_close(v.handle);
        v.handle = -1;
        return VIEWER_NO_FILE;
    }
    int topics = get_le16(header);
    if (topics > HELP_MAX_TOPICS) topics = HELP_MAX_TOPICS;
    if (topic < 1 || topic > topics) {
        dos_close(v.handle);
        v.handle = -1;
        return VIEWER_BAD_TOPIC;
    }
    const Colours c{text_attr, frame_attr, key_attr};
    cursor_push();
    save_area(1, 0, 24, 79, v.save);
    draw_frame(c);
    v.topic_start = get_le16(header + 2 * topic);
    v.page_start = v.next_start = v.topic_start;
    v.pages_back = 0;
    show_page(v, c);

    int key = 0;
    for (;;) {
        draw_labels(v, c);
        while ((key = viewer_key_reader()) == 0) {
        }
        if (key == PC_KEY_ESC || key == 1) break;
        if (key == PC_KEY_PGDN && v.more) {
            v.page_start = v.next_start;
            show_page(v, c);
            ++v.pages_back;
        } else if (key == PC_KEY_PGUP && v.pages_back > 0) {
            if (!show_previous_page(v, c)) {
                v.page_start = v.topic_start;
                v.pages_back = 0;
                show_page(v, c);
            }
        } else {
            error_beep();
        }
    }
    if (key == PC_KEY_ESC) {
        restore_area(1, 0, 24, 79, v.save);
        cursor_pop();
    }
    dos_close(v.handle);
    v.handle = -1;
    return VIEWER_OK;
}
