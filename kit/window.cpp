// Output straight into video memory: texts, characters, framed boxes and
// saved rectangles, plus the text routines of fields and windows. On a
// terminal there is no snow, so every write is a plain store; cells that
// would fall outside video memory are dropped rather than written.
#include "kit/window.h"

#include <cstring>

#include "platform/console/console.h"

namespace {

// Tests the full int before anything is narrowed: only 0 to 255 count as colours. 256 cut to a
// byte first would look like attribute 0.
bool keeps_attr(int attribute) {
    return attribute < 0 || attribute >= 256;
}

// Byte offset of a cell, or -1 outside the screen.
int cell_offset(int row, int col) {
    // The column needs its own test: column 80 of row 0 would otherwise give offset 160, the first
    // cell of row 1.
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return -1;
    return row * SCREEN_COLS * 2 + col * 2;
}

// Does no range check; the caller passes an offset already known to lie inside video memory. The
// attribute byte follows the character byte.
void store(int offset, int ch, int attribute) {
    uint8_t* video = video_memory();
    video[offset] = static_cast<uint8_t>(ch);
    if (!keeps_attr(attribute)) video[offset + 1] = static_cast<uint8_t>(attribute);
}

// The field order matters: frame_chars fills it by position.
struct FrameChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// The two mixed styles combine the lines of the others but need corners of their own:
// FRAME_DOUBLE_SIDES takes 196 from the single frame and 186 from the double one.
FrameChars frame_chars(int frame) {
    switch (frame) {
        case FRAME_SINGLE:
            return {218, 191, 192, 217, 196, 179};
        case FRAME_DOUBLE:
            return {201, 187, 200, 188, 205, 186};
        case FRAME_DOUBLE_SIDES:
            return {214, 183, 211, 189, 196, 186};
        case FRAME_SINGLE_SIDES:
            return {213, 184, 212, 190, 205, 179};
        default: {
            uint8_t c = static_cast<uint8_t>(frame);
            return {c, c, c, c, c, c};
        }
    }
}

// Stores both bytes unconditionally, unlike store: KEEP_ATTR has no meaning for a box. Cells
// outside the screen are skipped, so a box partly outside shows the part that fits.
void box_cell(int row, int col, int ch, int attribute) {
    int offset = cell_offset(row, col);
    if (offset < 0) return;
    uint8_t* video = video_memory();
    video[offset] = static_cast<uint8_t>(ch);
    video[offset + 1] = static_cast<uint8_t>(attribute);
}

}  // namespace

void put_string(const char* text, int row, int col, int attribute) {
    // Rows below the screen need no test here, since their offset already fails the loop's
    // condition.
    if (row < 0 || col < 0 || col >= SCREEN_COLS) return;
    // No clipping at the row's end: the text runs on into the next row.
    int offset = row * SCREEN_COLS * 2 + col * 2;
    // Ends at the terminator or at the end of video memory, whichever comes first.
    for (const char* p = text; *p != '\0' && offset < VIDEO_BYTES; ++p, offset += 2)
        store(offset, static_cast<uint8_t>(*p), attribute);
}

void put_char(int ch, int row, int col, int attribute) {
    int offset = cell_offset(row, col);
    if (offset >= 0) store(offset, ch, attribute);
}

void draw_box(int top, int left, int bottom, int right, int frame, int attribute) {
    // A box needs at least two rows and two columns, so that its four corners are different cells.
    // At exactly two by two the loops below draw nothing.
    if (bottom <= top || right <= left) return;
    FrameChars f = frame_chars(frame);
    box_cell(top, left, f.top_left, attribute);
    for (int c = left + 1; c < right; ++c) box_cell(top, c, f.horizontal, attribute);
    box_cell(top, right, f.top_right, attribute);
    for (int r = top + 1; r < bottom; ++r) {
        box_cell(r, left, f.vertical, attribute);
        for (int c = left + 1; c < right; ++c) box_cell(r, c, ' ', attribute);
        box_cell(r, right, f.vertical, attribute);
    }
    box_cell(bottom, left, f.bottom_left, attribute);
    for (int c = left + 1; c < right; ++c) box_cell(bottom, c, f.horizontal, attribute);
    box_cell(bottom, right, f.bottom_right, attribute);
}

// The buffer keeps its layout even where the rectangle leaves the screen:
// cells outside are skipped, so save and restore stay symmetric.
void save_area(int top, int left, int bottom, int right, uint8_t* buffer) {
    const uint8_t* video = video_memory();
    int width = right - left + 1;
    if (width <= 0) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            int offset = cell_offset(r, c);
            // The place in the buffer counts from the rectangle's corner: with top 3, left 7 and
            // width 24, cell (4, 9) is at (24 + 2) * 2 = 52. For a skipped cell the buffer's two
            // bytes stay as they were.
            uint8_t* cell = buffer + ((r - top) * width + (c - left)) * 2;
            if (offset < 0) continue;
            cell[0] = video[offset];
            cell[1] = video[offset + 1];
        }
}

void restore_area(int top, int left, int bottom, int right, const uint8_t* buffer) {
    uint8_t* video = video_memory();
    int width = right - left + 1;
    if (width <= 0) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            int offset = cell_offset(r, c);
            // Must stay the same formula as in save_area, or the cells come back in other places.
            const uint8_t* cell = buffer + ((r - top) * width + (c - left)) * 2;
            if (offset < 0) continue;
            video[offset] = cell[0];
            video[offset + 1] = cell[1];
        }
}

void trim_right(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    // A text of blanks only ends with n at 0 and becomes empty.
    text[n] = '\0';
}

void trim_left(char* text) {
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    // The ranges overlap, hence memmove; the extra byte brings the terminator along. For "  ab "
    // four bytes move down by two.
    if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void center_text(char* text, int width) {
    trim_left(text);
    trim_right(text);
    int length = static_cast<int>(std::strlen(text));
    int d = width - length;
    // A trimmed text as long as `width` or longer is left as it is, never cut.
    if (d <= 0) return;
    // Rounds down, so an odd blank goes to the right: "ab" in 5 has d = 3, one blank left and two
    // right.
    int left = d / 2;
    // The text has to move before the left blanks are written, or they would overwrite its start.
    std::memmove(text + left, text, static_cast<size_t>(length) + 1);
    std::memset(text, ' ', static_cast<size_t>(left));
    std::memset(text + left + length, ' ', static_cast<size_t>(d - left));
    // The terminator moved with the text has just been overwritten by the right-hand blanks, so a
    // new one is set.
    text[width] = '\0';
}

void text_insert(char* text, const char* insertion, int position) {
    int length = static_cast<int>(std::strlen(text));
    // Positions out of range are pulled in: a negative one inserts at the front, one past the end
    // appends.
    if (position < 0) position = 0;
    if (position > length) position = length;
    size_t n = std::strlen(insertion);
    // Opens the gap first, from the tail with its terminator: for "XY" at 2 in "abcd", three bytes
    // move from 2 to 4. The buffer must hold both texts and the zero.
    std::memmove(text + position + n, text + position, static_cast<size_t>(length - position) + 1);
    std::memcpy(text + position, insertion, n);
}

void text_mid(const char* source, int start, int count, char* destination) {
    int length = static_cast<int>(std::strlen(source));
    int n = 0;
    if (start >= 0 && start < length && count > 0) {
        // Takes the smaller of what remains and `count`: from 4 in "abcdef" only two characters
        // are left, even if ten are asked for.
        n = length - start < count ? length - start : count;
        std::memmove(destination, source + start, static_cast<size_t>(n));
    }
    // Also reached when the range is empty or `start` is outside the source; the result is then an
    // empty text.
    destination[n] = '\0';
}

void text_delete(char* text, int start, int count) {
    int length = static_cast<int>(std::strlen(text));
    if (start < 0 || start >= length || count <= 0) return;
    // Compares with the remaining length rather than adding start and count, so a huge count
    // cannot overflow.
    if (count > length - start) count = length - start;
    // Closes the gap with the tail and its terminator: deleting 1,2 from "abcde" moves three bytes
    // from 3 to 1 and gives "ade".
    std::memmove(text + start, text + start + count,
                 static_cast<size_t>(length - start - count) + 1);
}
