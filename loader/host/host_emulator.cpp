// The console host's emulator: the screen operations the parser
// (host_stream.cpp) dispatches the child's output to. Glyphs with their
// character sets, widths and combining marks; the cursor with its pending
// wrap, origin mode and margins; line feeds and scrolling in the region;
// the editing and erasing functions; tabs; the cursor save. The cells they
// change are the model's (host_model.cpp). Where terminals differ, this
// does as tmux does, the terminal our screens are compared with.
#include <algorithm>
#include <cstring>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"

using namespace host_internal;

namespace {

constexpr int LAST_ROW = SCREEN_ROWS - 1, LAST_COL = SCREEN_COLS - 1;

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A count parameter: missing or 0 is 1, and more than a screen is a screen.
int count_of(const HostStream& s, int i) {
    uint32_t n = param(s, i, 1);
    if (n == 0) n = 1;
    return static_cast<int>(std::min<uint32_t>(n, 1000));
}

bool within_margins(const HostTerm& t) {
    return t.col >= t.left && t.col <= t.right;
}
bool within_region(const HostTerm& t) {
    return t.row >= t.top && t.row <= t.bottom;
}

// ---------------------------------------------------------- scrolling

// The region's rectangle: its rows, and the margins' columns.
ModelRect region_rect(const HostTerm& t, int top) {
    return ModelRect{top, t.left, t.bottom + 1, t.right + 1};
}

void scroll_up(HostState* host, int top, int n) {
    model_scroll(host, region_rect(host->term, top), n, 0);
}

void scroll_down(HostState* host, int top, int n) {
    model_scroll(host, region_rect(host->term, top), -n, 0);
}

void line_feed(HostState* host) {
    HostTerm& t = host->term;
    t.pending_wrap = false;
    if (t.row == t.bottom)
        scroll_up(host, t.top, 1);
    else if (t.row < LAST_ROW)
        ++t.row;
}

void reverse_index(HostState* host) {
    HostTerm& t = host->term;
    t.pending_wrap = false;
    if (t.row == t.top)
        scroll_down(host, t.top, 1);
    else if (t.row > 0)
        --t.row;
}

void carriage_return(HostState* host) {
    HostTerm& t = host->term;
    t.col = 0;
    t.pending_wrap = false;
}

// ------------------------------------------------------------- glyphs

// The right edge a glyph wraps at: the screen's. Left and right margins
// bound what scrolls and shifts only, as in libvterm; tmux has none, and
// its cursor moves as here.
int wrap_edge(const HostTerm&) {
    return LAST_COL;
}

void wrap(HostState* host) {
    carriage_return(host);
    line_feed(host);
}

// Room for `n` cells at the cursor: the rest of the row within the
// margins moves right, and what passes the margin is lost.
void insert_cells(HostState* host, int n) {
    const HostTerm& t = host->term;
    int edge = wrap_edge(t);
    model_scroll(host, ModelRect{t.row, t.col, t.row + 1, edge + 1}, 0, -n);
}

// Where the cursor stands after a glyph: REP and a combining mark that
// follows belong to the glyph only while it is still there.
int cursor_key(const HostTerm& t) {
    return (t.row * SCREEN_COLS + t.col) * 2 + (t.pending_wrap ? 1 : 0);
}

void put_glyph(HostState* host, const uint32_t* chars, int count, int width) {
    HostTerm& t = host->term;
    if (t.pending_wrap) {
        if (t.autowrap) wrap(host);
        t.pending_wrap = false;
    }
    int edge = wrap_edge(t);
    if (width == 2 && t.col + 1 > edge) {
        // No room for both halves: a wide character goes on the next line.
        if (t.autowrap) {
            wrap(host);
            edge = wrap_edge(t);
        } else if (t.col > 0) {
            t.col = edge - 1;
        }
    }
    if (t.insert) insert_cells(host, width);
    model_put(host, t.row, t.col, chars, count, width);
    host->glyph_row = static_cast<int8_t>(t.row);
    host->glyph_col = static_cast<int8_t>(t.col);
    host->glyph_empty = false;
    if (t.col + width > edge) {
        t.col = edge;
        t.pending_wrap = t.autowrap;
    } else {
        t.col += width;
    }
    t.glyph_key = cursor_key(t);
}

// A combining mark goes onto the glyph just put; one with nothing to sit
// on stands in a cell of its own, and the cursor stays.
void put_mark(HostState* host, uint32_t c) {
    HostTerm& t = host->term;
    if (t.glyph_key == cursor_key(t) && !host->glyph_empty) {
        model_combine(host, host->glyph_row, host->glyph_col, c);
        return;
    }
    if (t.pending_wrap) return;
    model_put(host, t.row, t.col, &c, 1, 1);
    host->glyph_row = static_cast<int8_t>(t.row);
    host->glyph_col = static_cast<int8_t>(t.col);
    host->glyph_empty = true;
    t.glyph_key = -1;
}

// The DEC special graphics set over 0x5F-0x7E, and the arrows and block
// of the VT100's alternate set as tmux shows them.
const uint16_t LINE_DRAWING[] = {
    '_',    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

uint32_t translate(char set, uint32_t c) {
    if (set == '0') {
        if (c >= 0x5F && c <= 0x7E) return LINE_DRAWING[c - 0x5F];
        if (c == '+') return 0x2192;
        if (c == ',') return 0x2190;
        if (c == '-') return 0x2191;
        if (c == '.') return 0x2193;
        if (c == '0') return 0x25AE;
        return c;
    }
    return c;
}

// The set a character below 0x80 is read in: GL's, or a single shift's.
char set_now(HostTerm& t) {
    int g = t.gl;
    if (t.single_shift) {
        g = t.single_shift;
        t.single_shift = 0;
    }
    return t.designation[g & 3];
}

// ------------------------------------------------------ cursor motion

// The rows and columns a cursor in origin mode moves within.
int row_base(const HostTerm& t) {
    return t.origin ? t.top : 0;
}
int col_base(const HostTerm&) {
    return 0;
}

void cursor_up(HostState* host, int n) {
    HostTerm& t = host->term;
    int stop = t.row >= t.top ? t.top : 0;
    t.row = std::max(stop, t.row - n);
    t.pending_wrap = false;
}

void cursor_down(HostState* host, int n) {
    HostTerm& t = host->term;
    int stop = t.row <= t.bottom ? t.bottom : LAST_ROW;
    t.row = std::min(stop, t.row + n);
    t.pending_wrap = false;
}

void cursor_right(HostState* host, int n) {
    HostTerm& t = host->term;
    t.col = std::min(LAST_COL, t.col + n);
    t.pending_wrap = false;
}

// Backwards from a pending wrap counts from past the last column, as in
// tmux, whose cursor then stands there.
void cursor_left(HostState* host, int n) {
    HostTerm& t = host->term;
    int from = t.pending_wrap ? t.col + 1 : t.col;
    t.col = std::max(0, from - n);
    t.pending_wrap = false;
}

void tab_forward(HostState* host, int n) {
    HostTerm& t = host->term;
    if (t.pending_wrap) return;
    int stop = LAST_COL;
    while (n-- > 0 && t.col < stop) {
        do ++t.col;
        while (t.col < stop && !t.tab_stop[t.col]);
    }
}

void tab_backward(HostState* host, int n) {
    HostTerm& t = host->term;
    int stop = 0;
    t.pending_wrap = false;
    while (n-- > 0 && t.col > stop) {
        do --t.col;
        while (t.col > stop && !t.tab_stop[t.col]);
    }
}

void clear_tabs(HostState* host, uint32_t which) {
    HostTerm& t = host->term;
    if (which == 0) t.tab_stop[t.col] = false;
    if (which == 3)
        for (bool& stop : t.tab_stop) stop = false;
}

// --------------------------------------------------- editing, erasing

// Characters inserted (ICH) or deleted (DCH) at the cursor, within the
// margins; at a pending wrap there is no cell for them, as in tmux.
void shift_cells(HostState* host, int n, bool insert) {
    const HostTerm& t = host->term;
    if (t.pending_wrap || !within_margins(t)) return;
    ModelRect r{t.row, t.col, t.row + 1, t.right + 1};
    model_scroll(host, r, 0, insert ? -n : n);
}

// Lines inserted (IL) or deleted (DL) at the cursor's row, within the
// region; the cursor stays, as in tmux.
void shift_lines(HostState* host, int n, bool insert) {
    const HostTerm& t = host->term;
    if (!within_region(t) || !within_margins(t)) return;
    if (insert)
        scroll_down(host, t.row, n);
    else
        scroll_up(host, t.row, n);
}

void erase_chars(HostState* host, int n) {
    const HostTerm& t = host->term;
    if (t.pending_wrap) return;
    model_erase(host, ModelRect{t.row, t.col, t.row + 1, std::min(SCREEN_COLS, t.col + n)}, false);
}

// The first column an erase "from the cursor" starts at: past the last
// column when a wrap is pending, as in tmux.
int erase_from(const HostTerm& t) {
    return t.pending_wrap ? t.col + 1 : t.col;
}

void erase_in_line(HostState* host, uint32_t which, bool selective) {
    const HostTerm& t = host->term;
    ModelRect r{t.row, 0, t.row + 1, SCREEN_COLS};
    if (which == 0) r.left = erase_from(t);
    if (which == 1) r.right = t.col + 1;
    if (which > 2) return;
    model_erase(host, r, selective);
}

void erase_in_display(HostState* host, uint32_t which, bool selective) {
    const HostTerm& t = host->term;
    if (which == 0) {
        erase_in_line(host, 0, selective);
        model_erase(host, ModelRect{t.row + 1, 0, SCREEN_ROWS, SCREEN_COLS}, selective);
    } else if (which == 1) {
        model_erase(host, ModelRect{0, 0, t.row, SCREEN_COLS}, selective);
        erase_in_line(host, 1, selective);
    } else if (which == 2) {
        model_erase(host, ModelRect{0, 0, SCREEN_ROWS, SCREEN_COLS}, selective);
    } else if (which == 3 && !selective) {
        scrollback_clear(host);  // the lines kept, not the screen
    }
}

// The screen filled with E's, for the adjustment of a screen: the region
// and the cursor go home, as in tmux.
void alignment_test(HostState* host) {
    HostTerm& t = host->term;
    HostPen pen = host->pen;
    bool protect = t.protect;
    host->pen = HostPen{COLOUR_DEFAULT, COLOUR_DEFAULT, 0};
    t.protect = false;
    uint32_t e = 'E';
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) model_put(host, r, c, &e, 1, 1);
    host->pen = pen;
    t.protect = protect;
    t.top = 0;
    t.bottom = LAST_ROW;
    cursor_to(host, 0, 0);
}

// ------------------------------------------------------------ dispatch

bool cursor_csi(HostState* host, const HostStream& s, char final) {
    HostTerm& t = host->term;
    int n = count_of(s, 0);
    switch (final) {
        case 'A':
            cursor_up(host, n);
            return true;
        case 'B':
        case 'e':
            cursor_down(host, n);
            return true;
        case 'C':
        case 'a':
            cursor_right(host, n);
            return true;
        case 'D':
            cursor_left(host, n);
            return true;
        case 'E':
            cursor_down(host, n);
            carriage_return(host);
            return true;
        case 'F':
            cursor_up(host, n);
            carriage_return(host);
            return true;
        case 'G':
        case '`':
            cursor_to(host, t.row, col_base(t) + n - 1);
            return true;
        case 'H':
        case 'f':
            cursor_to(host, row_base(t) + n - 1, col_base(t) + count_of(s, 1) - 1);
            return true;
        case 'd':
            cursor_to(host, row_base(t) + n - 1, t.col);
            return true;
        case 'I':
            tab_forward(host, n);
            return true;
        case 'Z':
            tab_backward(host, n);
            return true;
        default:
            return false;
    }
}

bool edit_csi(HostState* host, const HostStream& s, char final) {
    HostTerm& t = host->term;
    int n = count_of(s, 0);
    switch (final) {
        case '@':
            shift_cells(host, n, true);
            return true;
        case 'P':
            shift_cells(host, n, false);
            return true;
        case 'X':
            erase_chars(host, n);
            return true;
        case 'L':
            shift_lines(host, n, true);
            return true;
        case 'M':
            shift_lines(host, n, false);
            return true;
        case 'S':
            scroll_up(host, t.top, n);
            return true;
        case 'T':
            // With more parameters it starts a mouse highlight, not a scroll.
            if (param_count(s) <= 1) scroll_down(host, t.top, n);
            return true;
        case 'J':
            erase_in_display(host, param(s, 0, 0), false);
            return true;
        case 'K':
            erase_in_line(host, param(s, 0, 0), false);
            return true;
        case 'g':
            clear_tabs(host, param(s, 0, 0));
            return true;
        case 'r':
            set_region(host, static_cast<int>(param(s, 0, 0)), static_cast<int>(param(s, 1, 0)));
            return true;
        case 's':
            // With left and right margins on (mode 69), CSI s sets them.
            if (t.left_right_margins)
                set_margins(host, static_cast<int>(param(s, 0, 0)),
                            static_cast<int>(param(s, 1, 0)));
            else if (param_count(s) == 0)
                save_cursor(host, &t.saved);
            return true;
        case 'u':
            if (param_count(s) == 0) restore_cursor(host, &t.saved);
            return true;
        default:
            return false;
    }
}

// Sequences with an intermediate: the cursor's shape (SP q), protection
// (" q) and the soft reset (! p).
void intermediate_csi(HostState* host, const HostStream& s, char final) {
    HostTerm& t = host->term;
    char i = s.intermediates[0];
    if (s.intermediate_count != 1 || s.leader) return;
    if (i == ' ' && final == 'q') {
        uint32_t shape = param(s, 0, 0);
        if (shape > 6) return;
        t.cursor_shape = static_cast<int>(shape == 0 ? 1 : shape);
        host->cursor_block = shape <= 2;
        mark_cursor(host);
    } else if (i == '"' && final == 'q') {
        uint32_t p = param(s, 0, 0);
        if (p <= 2) t.protect = p == 1;
    } else if (i == '!' && final == 'p') {
        term_soft_reset(host);
    }
}

}  // namespace

// ---------------------------------------------------------- the entries

void host_internal::cursor_to(HostState* host, int row, int col) {
    HostTerm& t = host->term;
    if (t.origin) {
        row = clamp(row, t.top, t.bottom);
    }
    t.row = clamp(row, 0, LAST_ROW);
    t.col = clamp(col, 0, LAST_COL);
    t.pending_wrap = false;
}

void host_internal::set_region(HostState* host, int top, int bottom) {
    HostTerm& t = host->term;
    if (top == 0) top = 1;
    if (bottom == 0 || bottom > SCREEN_ROWS) bottom = SCREEN_ROWS;
    if (bottom <= top) return;  // a region is two lines at least
    t.top = top - 1;
    t.bottom = bottom - 1;
    cursor_to(host, row_base(t), col_base(t));
}

void host_internal::set_margins(HostState* host, int left, int right) {
    HostTerm& t = host->term;
    if (left == 0) left = 1;
    if (right == 0 || right > SCREEN_COLS) right = SCREEN_COLS;
    if (right <= left) return;
    t.left = left - 1;
    t.right = right - 1;
    cursor_to(host, row_base(t), col_base(t));
}

void host_internal::save_cursor(HostState* host, HostCursorSave* save) {
    const HostTerm& t = host->term;
    save->row = t.row;
    save->col = t.col;
    save->pending_wrap = t.pending_wrap;
    save->origin = t.origin;
    save->protect = t.protect;
    save->pen = host->pen;
    memcpy(save->designation, t.designation, sizeof save->designation);
    save->gl = t.gl;
    save->gr = t.gr;
}

void host_internal::restore_cursor(HostState* host, const HostCursorSave* save) {
    HostTerm& t = host->term;
    t.row = clamp(save->row, 0, LAST_ROW);
    t.col = clamp(save->col, 0, LAST_COL);
    t.pending_wrap = save->pending_wrap && t.autowrap;
    t.origin = save->origin;
    t.protect = save->protect;
    host->pen = save->pen;
    memcpy(t.designation, save->designation, sizeof t.designation);
    t.gl = save->gl;
    t.gr = save->gr;
    mark_cursor(host);
}

void host_internal::term_reset(HostState* host) {
    HostTerm& t = host->term;
    memset(&t, 0, sizeof t);
    t.bottom = LAST_ROW;
    t.right = LAST_COL;
    t.autowrap = true;
    t.cursor_shape = 1;
    t.glyph_key = -1;
    for (int c = 0; c < SCREEN_COLS; ++c) t.tab_stop[c] = c % 8 == 0;
    for (char& d : t.designation) d = 'B';
    t.gr = 1;
    host->pen = HostPen{COLOUR_DEFAULT, COLOUR_DEFAULT, 0};
    save_cursor(host, &t.saved);
    t.alt_saved = t.saved;
}

void host_internal::term_glyph(HostState* host, uint32_t c) {
    HostTerm& t = host->term;
    if (c < 0x80) c = translate(set_now(t), c);
    int width = char_width(c);
    if (width == 0)
        put_mark(host, c);
    else
        put_glyph(host, &c, 1, width);
}

void host_internal::term_repeat(HostState* host, const uint32_t* chars, int count, int width) {
    put_glyph(host, chars, count, width);
}

void host_internal::term_ascii(HostState* host, const uint8_t* text, size_t n) {
    HostTerm& t = host->term;
    bool plain = t.designation[t.gl & 3] == 'B' && !t.single_shift;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (!plain) {
            term_glyph(host, c);
            plain = t.designation[t.gl & 3] == 'B';
            continue;
        }
        put_glyph(host, &c, 1, 1);
    }
}

void host_internal::term_control(HostState* host, uint8_t c) {
    HostTerm& t = host->term;
    switch (c) {
        case 0x07:
            speaker_on(1000);
            speaker_off();
            return;
        case 0x08:
            cursor_left(host, 1);
            break;
        case 0x09:
            tab_forward(host, 1);
            break;
        case 0x0A:
        case 0x0B:
        case 0x0C:
            line_feed(host);
            if (host->newline_mode) carriage_return(host);
            break;
        case 0x0D:
            carriage_return(host);
            break;
        case 0x0E:
            t.gl = 1;
            return;
        case 0x0F:
            t.gl = 0;
            return;
        default:
            return;
    }
    mark_cursor(host);
}

void host_internal::term_esc(HostState* host, const HostStream& s, char final) {
    HostTerm& t = host->term;
    if (s.intermediate_count == 1) {
        // The sets tmux knows: ASCII and the line-drawing set; the national
        // ones show as ASCII there, and so are not taken.
        const char* designate = "()*+";
        const char* g = strchr(designate, s.intermediates[0]);
        if (g && *g && (final == 'B' || final == '0')) t.designation[g - designate] = final;
        if (s.intermediates[0] == '#' && final == '8') alignment_test(host);
        return;
    }
    if (s.intermediate_count != 0) return;
    switch (final) {
        case '7':
            save_cursor(host, &t.saved);
            return;
        case '8':
            restore_cursor(host, &t.saved);
            return;
        case 'D':
            line_feed(host);
            break;
        case 'E':
            wrap(host);
            break;
        case 'M':
            reverse_index(host);
            break;
        case 'H':
            t.tab_stop[t.col] = true;
            return;
        case 'c':
            term_full_reset(host);
            return;
        case '=':
        case '>':
            term_keypad(host, final == '=');
            return;
        case 'N':
        case 'O':
            t.single_shift = final == 'N' ? 2 : 3;
            return;
        case 'n':
        case 'o':
            t.gl = final == 'n' ? 2 : 3;
            return;
        case '~':
        case '}':
        case '|':
            t.gr = final == '~' ? 1 : final == '}' ? 2 : 3;
            return;
        default:
            return;
    }
    mark_cursor(host);
}

void host_internal::term_csi(HostState* host, const HostStream& s, char final) {
    bool plain = s.leader == 0 && s.intermediate_count == 0;
    if (plain && (cursor_csi(host, s, final) || edit_csi(host, s, final))) {
        mark_cursor(host);
        return;
    }
    if (s.leader == '?' && s.intermediate_count == 0 && (final == 'J' || final == 'K')) {
        uint32_t which = param(s, 0, 0);
        if (final == 'J')
            erase_in_display(host, which, true);
        else
            erase_in_line(host, which, true);
        return;
    }
    if ((s.leader == '?' || s.leader == 0) && s.intermediate_count == 0 &&
        (final == 'h' || final == 'l')) {
        term_modes(host, s, final == 'h');
        return;
    }
    if (s.intermediate_count > 0 && final != 'p') {
        intermediate_csi(host, s, final);
        return;
    }
    if (s.intermediate_count == 1 && s.intermediates[0] == '!') {
        intermediate_csi(host, s, final);
        return;
    }
    term_answer(host, s, final);
}
