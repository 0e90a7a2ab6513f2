// The console host's scrollback: the lines that scroll off the top of the
// normal screen are kept, each encoded in a ring of bytes, and the user can
// look back over them in the 80 x 25 screen (Shift-PgUp, Shift-PgDn, the
// wheel) as in a multiplexer's copy mode. The view is the host's alone: the
// model, the child's input and video memory stay the live screen's, and the
// first key or click that is not the view's returns to the live screen and
// goes on as usual.
//
// A kept line is a stream of codes that gives back its cells exactly, every
// field of every cell, read from the left with a pen that starts as the
// default one:
//   0x20-0x7E      a cell of that ASCII character, width 1, in the pen
//   0xC0 | w << 3 | n, then n code points (7 bits a byte, low bits first,
//                  the top bit set on all but the last byte)
//                  a cell of width w (0-7) with n (0-6) code points, the
//                  rest of its characters 0, in the pen
//   0x80 + k       the last cell again, k + 1 times (1-64)
//   0x01 f ...     a new pen: f holds how fg (bits 0-1), bg (bits 2-3) and
//                  the attributes (bits 4-5) follow: 0 as 0, 1 in one byte
//                  (an index of the palette, or attributes below 256), 2
//                  in three bytes (RGB) or two (attributes), 3 in four
//   0x02, then a TermCell as it is in memory: a cell no other code gives
// The cells after the last code are default blanks, which the line drops.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"

using namespace host_internal;

static_assert((SCROLLBACK_BYTES & (SCROLLBACK_BYTES - 1)) == 0,
              "byte positions wrap with uint32_t: the ring's size divides 2^32");

namespace {

enum : uint8_t {
    CODE_PEN = 0x01,
    CODE_RAW = 0x02,
    CODE_REPEAT = 0x80,  // 0x80-0xBF
    CODE_CELL = 0xC0,    // 0xC0-0xFF
};
constexpr int REPEAT_MAX = 64;
constexpr int CELL_WIDTH_MAX = 7;
static_assert(CELL_CHARS <= 7, "a cell's count of code points fits in its code");

// The most a line takes: a new pen (14 bytes) and a cell of six code
// points of five bytes each (31) in every column.
constexpr size_t LINE_BYTES_MAX = SCREEN_COLS * (14 + 1 + CELL_CHARS * 5);
static_assert(sizeof(TermCell) + 1 <= 14 + 1 + CELL_CHARS * 5, "a raw cell is no longer");
static_assert(LINE_BYTES_MAX <= SCROLLBACK_BYTES, "the ring holds the longest line");

// Two cells alike past their first characters (the rest of the
// characters, the pen, the width and the spare byte): compared in place,
// as this runs for every cell kept.
bool same_rest(const TermCell& a, const TermCell& b) {
    using Words = uint32_t __attribute__((vector_size(16)));
    constexpr size_t FIRST = sizeof a.ch[0];
    static_assert(sizeof(TermCell) - FIRST == 2 * sizeof(Words), "two vectors past the first");
    Words a1, a2, b1, b2;
    memcpy(&a1, reinterpret_cast<const char*>(&a) + FIRST, sizeof a1);
    memcpy(&a2, reinterpret_cast<const char*>(&a) + FIRST + sizeof a1, sizeof a2);
    memcpy(&b1, reinterpret_cast<const char*>(&b) + FIRST, sizeof b1);
    memcpy(&b2, reinterpret_cast<const char*>(&b) + FIRST + sizeof b1, sizeof b2);
    Words d = (a1 ^ b1) | (a2 ^ b2);
    uint64_t halves[2];
    memcpy(halves, &d, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}
bool same_cell(const TermCell& a, const TermCell& b) {
    return a.ch[0] == b.ch[0] && same_rest(a, b);
}

const TermCell DEFAULT_BLANK = blank_cell(COLOUR_DEFAULT);
struct BlankRow {
    TermCell cells[SCREEN_COLS];
    BlankRow() {
        for (TermCell& c : cells) c = DEFAULT_BLANK;
    }
};
const BlankRow BLANKS;
const TermCell* const BLANK_ROW = BLANKS.cells;

// A cell of one character and width 1 in this pen, as the short ASCII
// code gives it.
TermCell plain_cell(uint32_t fg, uint32_t bg, uint16_t attributes) {
    TermCell c{};
    c.fg = fg;
    c.bg = bg;
    c.attributes = attributes;
    c.width = 1;
    return c;
}

// The form (0-3) of a colour and the bytes it takes.
int colour_form(uint32_t c) {
    if (c == COLOUR_DEFAULT) return 0;
    if ((c & ~COLOUR_VALUE) == COLOUR_INDEXED && (c & COLOUR_VALUE) <= 0xFF) return 1;
    if ((c & ~COLOUR_VALUE) == COLOUR_RGB) return 2;
    return 3;
}
int attribute_form(uint16_t a) {
    return a == 0 ? 0 : a <= 0xFF ? 1 : 2;
}

uint8_t* put_bytes(uint8_t* out, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

uint8_t* put_pen(uint8_t* out, const TermCell& c) {
    static const int COLOUR_BYTES[4] = {0, 1, 3, 4};
    int fg = colour_form(c.fg), bg = colour_form(c.bg), attr = attribute_form(c.attributes);
    *out++ = CODE_PEN;
    *out++ = static_cast<uint8_t>(fg | bg << 2 | attr << 4);
    out = put_bytes(out, c.fg, COLOUR_BYTES[fg]);
    out = put_bytes(out, c.bg, COLOUR_BYTES[bg]);
    return put_bytes(out, c.attributes, attr);
}

// The code points a cell keeps: up to its last that is not 0.
int used_chars(const TermCell& c) {
    int n = CELL_CHARS;
    while (n > 0 && c.ch[n - 1] == 0) --n;
    return n;
}

// A line's cells as codes; returns the bytes written (at most
// LINE_BYTES_MAX).
size_t encode_line(const TermCell* cells, uint8_t* out) {
    int length = SCREEN_COLS;
    // The trailing blanks, eight cells at a time while they last: most
    // lines end in many.
    constexpr int CHUNK = 8;
    static_assert(SCREEN_COLS % CHUNK == 0, "whole chunks");
    while (length > 0 && memcmp(cells + length - CHUNK, BLANK_ROW, CHUNK * sizeof(TermCell)) == 0)
        length -= CHUNK;
    while (length > 0 && same_cell(cells[length - 1], DEFAULT_BLANK)) --length;
    uint8_t* p = out;
    TermCell pen = DEFAULT_BLANK;
    TermCell plain = plain_cell(pen.fg, pen.bg, pen.attributes);
    for (int col = 0; col < length;) {
        // Plain ASCII cells in the pen, the most of real output: a byte
        // each, in a loop of their own.
        while (col < length && cells[col].ch[0] - 0x20u < 0x5Fu && same_rest(cells[col], plain))
            *p++ = static_cast<uint8_t>(cells[col++].ch[0]);
        if (col == length) break;
        const TermCell& c = cells[col];
        if (col > 0 && same_cell(c, cells[col - 1])) {
            int run = 1;
            while (run < REPEAT_MAX && col + run < length && same_cell(cells[col + run], c)) ++run;
            *p++ = static_cast<uint8_t>(CODE_REPEAT + run - 1);
            col += run;
            continue;
        }
        if (c.unused != 0 || c.width > CELL_WIDTH_MAX) {
            *p++ = CODE_RAW;
            memcpy(p, &c, sizeof c);
            p += sizeof c;
            ++col;
            continue;
        }
        if (c.fg != pen.fg || c.bg != pen.bg || c.attributes != pen.attributes) {
            p = put_pen(p, c);
            pen.fg = c.fg;
            pen.bg = c.bg;
            pen.attributes = c.attributes;
            plain = plain_cell(c.fg, c.bg, c.attributes);
            if (c.ch[0] - 0x20u < 0x5Fu && same_rest(c, plain)) continue;  // the loop above
        }
        int n = used_chars(c);
        *p++ = static_cast<uint8_t>(CODE_CELL | c.width << 3 | n);
        for (int i = 0; i < n; ++i) {
            uint32_t v = c.ch[i];
            while (v >= 0x80) {
                *p++ = static_cast<uint8_t>(v | 0x80);
                v >>= 7;
            }
            *p++ = static_cast<uint8_t>(v);
        }
        ++col;
    }
    return static_cast<size_t>(p - out);
}

// Reads `count` little-endian bytes; false past the end.
bool get_bytes(const uint8_t*& p, const uint8_t* end, int count, uint32_t* value) {
    if (end - p < count) return false;
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    *value = v;
    return true;
}

// A code point written 7 bits a byte; false past the end.
bool get_code_point(const uint8_t*& p, const uint8_t* end, uint32_t* value) {
    uint32_t v = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
        if (p == end) return false;
        uint8_t b = *p++;
        v |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// One cell (or a run of them) from the codes at `p`, at column `col` of
// `out`; returns the cells written, 0 for a new pen, -1 where the codes
// are not this file's.
int decode_code(const uint8_t*& p, const uint8_t* end, TermCell* pen, TermCell* out, int col) {
    static const int COLOUR_BYTES[4] = {0, 1, 3, 4};
    static const uint32_t COLOUR_KINDS[4] = {COLOUR_DEFAULT, COLOUR_INDEXED, COLOUR_RGB, 0};
    uint8_t code = *p++;
    TermCell& c = out[col];
    if (code >= 0x20 && code < 0x7F) {
        c = *pen;
        c.ch[0] = code;
        c.width = 1;
        return 1;
    }
    if (code >= CODE_CELL) {
        c = *pen;
        c.width = static_cast<uint8_t>(code >> 3 & CELL_WIDTH_MAX);
        int n = code & 7;
        if (n > CELL_CHARS) return -1;
        for (int i = 0; i < n; ++i)
            if (!get_code_point(p, end, &c.ch[i])) return -1;
        return 1;
    }
    if (code >= CODE_REPEAT) {
        if (col == 0) return -1;
        int run = std::min(code - CODE_REPEAT + 1, SCREEN_COLS - col);
        for (int i = 0; i < run; ++i) out[col + i] = out[col - 1];
        return run;
    }
    if (code == CODE_PEN) {
        if (p == end) return -1;
        uint8_t f = *p++;
        int fg = f & 3, bg = f >> 2 & 3, attr = f >> 4 & 3;
        uint32_t fv, bv, av;
        if (attr == 3 || !get_bytes(p, end, COLOUR_BYTES[fg], &fv) ||
            !get_bytes(p, end, COLOUR_BYTES[bg], &bv) || !get_bytes(p, end, attr, &av))
            return -1;
        pen->fg = COLOUR_KINDS[fg] | fv;
        pen->bg = COLOUR_KINDS[bg] | bv;
        pen->attributes = static_cast<uint16_t>(av);
        return 0;
    }
    if (code == CODE_RAW && static_cast<size_t>(end - p) >= sizeof(TermCell)) {
        memcpy(&c, p, sizeof c);
        p += sizeof c;
        return 1;
    }
    return -1;
}

// The cells of a line from its codes; what does not decode is blank.
void decode_line(const uint8_t* p, size_t length, TermCell* out) {
    const uint8_t* end = p + length;
    TermCell pen{};  // characters 0, the default colours, no attributes
    int col = 0;
    while (p < end && col < SCREEN_COLS) {
        int cells = decode_code(p, end, &pen, out, col);
        if (cells < 0) break;
        col += cells;
    }
    for (; col < SCREEN_COLS; ++col) out[col] = DEFAULT_BLANK;
}

uint32_t line_start(const HostScrollback& sb, int index) {
    return sb.start[(sb.first + index) % SCROLLBACK_LINES];
}

// The bytes a kept line takes.
uint32_t line_bytes(const HostScrollback& sb, int index) {
    uint32_t next = index + 1 < sb.count ? line_start(sb, index + 1) : sb.end;
    return next - line_start(sb, index);
}

void drop_oldest(HostScrollback* sb) {
    sb->first = (sb->first + 1) % SCROLLBACK_LINES;
    --sb->count;
}

void keep_line(HostScrollback* sb, const TermCell* cells) {
    uint8_t code[LINE_BYTES_MAX];
    size_t length = encode_line(cells, code);
    // The oldest lines make room, for the line count or for the bytes.
    while (sb->count == SCROLLBACK_LINES ||
           (sb->count > 0 && sb->end - line_start(*sb, 0) + length > SCROLLBACK_BYTES))
        drop_oldest(sb);
    sb->start[(sb->first + sb->count++) % SCROLLBACK_LINES] = sb->end;
    size_t at = sb->end % SCROLLBACK_BYTES;
    size_t first_part = std::min(length, SCROLLBACK_BYTES - at);
    memcpy(sb->bytes + at, code, first_part);
    memcpy(sb->bytes, code + first_part, length - first_part);
    sb->end += static_cast<uint32_t>(length);
}

// The view `lines` further back (negative: nearer the live screen), within
// what is kept.
void move_view(HostState* host, int lines) {
    HostScrollback& sb = host->scrollback;
    int offset = std::clamp(sb.offset + lines, 0, sb.count);
    if (offset == sb.offset) return;
    sb.offset = offset;
    host_mark_all(host);
}

// The position in the top right corner, in reverse video over what is there.
void draw_mark(const HostState* host, TermCell* top_row) {
    const HostScrollback& sb = host->scrollback;
    int first = sb.count - sb.offset + 1;
    char text[48];
    int n = snprintf(text, sizeof text, "[lines %d-%d of %d]", first, first + SCREEN_ROWS - 1,
                     sb.count + SCREEN_ROWS);
    n = std::clamp(n, 0, SCREEN_COLS);
    TermCell* cell = top_row + SCREEN_COLS - n;
    // A wide character the mark cuts in half loses its left half too.
    if (cell->width == 0 && cell > top_row) cell[-1] = blank_cell(COLOUR_DEFAULT);
    for (int i = 0; i < n; ++i) {
        cell[i] = blank_cell(COLOUR_DEFAULT);
        cell[i].ch[0] = static_cast<unsigned char>(text[i]);
        cell[i].attributes = CELL_REVERSE;
    }
}

}  // namespace

namespace host_internal {

void scrollback_keep_top(HostState* host, int lines) {
    HostScrollback& sb = host->scrollback;
    for (int r = 0; r < lines && r < SCREEN_ROWS; ++r) keep_line(&sb, &host_cell(host, r, 0));
    // A view back stays on the lines it shows while the output goes on.
    if (sb.offset > 0) sb.offset = std::min(sb.offset + lines, sb.count);
}

void scrollback_clear(HostState* host) {
    scrollback_live(host);
    HostScrollback& sb = host->scrollback;
    sb.first = sb.count = 0;
}

bool scrollback_input(HostState* host, const InputEvent& e) {
    const HostScrollback& sb = host->scrollback;
    // The alternate screen has no history: its program gets these keys.
    if (host->alternate) return false;
    // Shift-PgDn is the view's only while it is back; on the live screen it
    // is the program's.
    bool shift_page = e.kind == INPUT_KEY && e.modifiers == INPUT_MOD_SHIFT;
    if (shift_page && (e.named == NAMED_PGUP || (e.named == NAMED_PGDN && sb.offset > 0))) {
        move_view(host, e.named == NAMED_PGUP ? SCROLLBACK_PAGE_LINES : -SCROLLBACK_PAGE_LINES);
        return true;
    }
    bool wheel = e.kind == INPUT_MOUSE && e.pressed && (e.button == 4 || e.button == 5);
    if (wheel && host->mouse_mode == HOST_MOUSE_NONE) {
        move_view(host, e.button == 4 ? SCROLLBACK_WHEEL_LINES : -SCROLLBACK_WHEEL_LINES);
        return true;
    }
    // Anything the user means for the program ends the view; reports and
    // mere motion do not.
    bool meant =
        e.kind == INPUT_KEY || e.kind == INPUT_PASTE || (e.kind == INPUT_MOUSE && e.pressed);
    if (meant) scrollback_live(host);
    return false;
}

bool scrollback_showing(const HostState* host) {
    return host->scrollback.offset > 0;
}

void scrollback_live(HostState* host) {
    if (host->scrollback.offset == 0) return;
    host->scrollback.offset = 0;
    host_mark_all(host);
}

void scrollback_line(const HostState* host, int index, TermCell* out) {
    const HostScrollback& sb = host->scrollback;
    if (index < 0 || index >= sb.count) {
        for (int c = 0; c < SCREEN_COLS; ++c) out[c] = DEFAULT_BLANK;
        return;
    }
    uint8_t code[LINE_BYTES_MAX];
    uint32_t length = std::min<uint32_t>(line_bytes(sb, index), LINE_BYTES_MAX);
    size_t at = line_start(sb, index) % SCROLLBACK_BYTES;
    size_t first_part = std::min<size_t>(length, SCROLLBACK_BYTES - at);
    memcpy(code, sb.bytes + at, first_part);
    memcpy(code + first_part, sb.bytes, length - first_part);
    decode_line(code, length, out);
}

void scrollback_view_row(const HostState* host, int row, TermCell* out) {
    const HostScrollback& sb = host->scrollback;
    if (row < sb.offset)
        scrollback_line(host, sb.count - sb.offset + row, out);
    else
        memcpy(out, &host_cell(host, row - sb.offset, 0), SCREEN_COLS * sizeof(TermCell));
    if (row == 0 && sb.offset > 0) draw_mark(host, out);
}

}  // namespace host_internal
