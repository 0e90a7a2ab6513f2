// The console host's model of the PC screen: libvterm's state layer
// parses what the children write, and its callbacks keep the cells here,
// as the PC keeps them; the user's terminal is drawn from these cells.
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader/core.h"
#include "loader/host_internal.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"

using namespace host_internal;

namespace host_internal {

// The emulator's answers and encoded keys go to the child's input.
void write_to_child(const char* bytes, size_t len, void* user) {
    HostState* host = static_cast<HostState*>(user);
    int64_t end = now_ms() + 1000;
    while (len > 0) {
        ssize_t n = write(host->master, bytes, len);
        if (n > 0) {
            bytes += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && now_ms() < end) {
            pollfd p{host->master, POLLOUT, 0};
            poll(&p, 1, 50);
            continue;
        }
        return;  // a child that reads nothing for a second loses the rest
    }
}

void mark_cursor(HostState* host) {
    if (!host->dirty) {
        host->dirty = true;
        host->dirty_top = 1;
        host->dirty_bottom = 0;  // no rows, only the cursor
    }
}

}  // namespace host_internal

namespace {

void mark_rows(HostState* host, int top, int bottom) {
    if (top < 0) top = 0;
    if (bottom > SCREEN_ROWS - 1) bottom = SCREEN_ROWS - 1;
    if (top > bottom) return;
    if (!host->dirty || host->dirty_top > host->dirty_bottom) {
        host->dirty_top = top;
        host->dirty_bottom = bottom;
    } else {
        if (top < host->dirty_top) host->dirty_top = top;
        if (bottom > host->dirty_bottom) host->dirty_bottom = bottom;
    }
    host->dirty = true;
}

uint8_t* cell_at(HostState* host, int row, int col) {
    return host->grid + (row * SCREEN_COLS + col) * 2;
}

// Blanks take the pen as it is, as a terminal's erase does.
void fill_blank(HostState* host, int row, int start_col, int end_col) {
    for (int c = start_col; c < end_col; ++c) {
        uint8_t* cell = cell_at(host, row, c);
        cell[0] = ' ';
        cell[1] = host->pen_attribute;
    }
}

bool clip(VTermRect* r) {
    if (r->start_row < 0) r->start_row = 0;
    if (r->start_col < 0) r->start_col = 0;
    if (r->end_row > SCREEN_ROWS) r->end_row = SCREEN_ROWS;
    if (r->end_col > SCREEN_COLS) r->end_col = SCREEN_COLS;
    return r->start_row < r->end_row && r->start_col < r->end_col;
}

int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (pos.row < 0 || pos.row >= SCREEN_ROWS || pos.col < 0 || pos.col >= SCREEN_COLS) return 1;
    // The pen's attribute is worked out when the pen changes; printable
    // ASCII is the same byte in code page 437.
    uint8_t* cell = cell_at(host, pos.row, pos.col);
    uint32_t ch = info->chars[0];
    if (ch >= 0x20 && ch < 0x7F) {
        cell[0] = static_cast<uint8_t>(ch);
    } else {
        int pc = ch == 0 ? ' ' : unicode_to_cp437(ch);
        cell[0] = pc < 0 ? '?' : static_cast<uint8_t>(pc);
    }
    cell[1] = host->pen_attribute;
    host->last_glyph_empty = info->width == 0;
    // A double-width character has no PC form; its second cell is blank.
    for (int w = 1; w < info->width && pos.col + w < SCREEN_COLS; ++w)
        fill_blank(host, pos.row, pos.col + w, pos.col + w + 1);
    mark_rows(host, pos.row, pos.row);
    return 1;
}

int on_erase(VTermRect rect, int, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&rect)) return 1;
    for (int r = rect.start_row; r < rect.end_row; ++r)
        fill_blank(host, r, rect.start_col, rect.end_col);
    mark_rows(host, rect.start_row, rect.end_row - 1);
    return 1;
}

int on_moverect(VTermRect dest, VTermRect src, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&dest) || !clip(&src)) return 1;
    int rows = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    size_t width =
        static_cast<size_t>(std::min(dest.end_col - dest.start_col, src.end_col - src.start_col)) *
        2;
    // Rows in the order that never reads a row already written.
    bool up = dest.start_row <= src.start_row;
    for (int i = 0; i < rows; ++i) {
        int k = up ? i : rows - 1 - i;
        memmove(cell_at(host, dest.start_row + k, dest.start_col),
                cell_at(host, src.start_row + k, src.start_col), width);
    }
    mark_rows(host, dest.start_row, dest.start_row + rows - 1);
    return 1;
}

// Scrolling: the content moves `downward` rows up (or down when negative)
// and `rightward` columns left, and the space it leaves is blanked.
int on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&rect)) return 1;
    int rows = rect.end_row - rect.start_row, cols = rect.end_col - rect.start_col;
    if (std::abs(downward) >= rows || std::abs(rightward) >= cols) return on_erase(rect, 0, user);
    VTermRect src = rect, dest = rect;
    if (downward > 0) {
        src.start_row += downward;
        dest.end_row -= downward;
    } else {
        src.end_row += downward;
        dest.start_row -= downward;
    }
    if (rightward > 0) {
        src.start_col += rightward;
        dest.end_col -= rightward;
    } else {
        src.end_col += rightward;
        dest.start_col -= rightward;
    }
    if (rect.start_col == 0 && rect.end_col == SCREEN_COLS && rightward == 0) {
        // Whole lines: one move of a block.
        int moved = rows - std::abs(downward);
        memmove(cell_at(host, dest.start_row, 0), cell_at(host, src.start_row, 0),
                static_cast<size_t>(moved) * SCREEN_COLS * 2);
    } else {
        on_moverect(dest, src, user);
    }
    VTermRect gone = rect;
    if (downward > 0) gone.start_row = rect.end_row - downward;
    if (downward < 0) gone.end_row = rect.start_row - downward;
    if (downward != 0) on_erase(gone, 0, user);
    gone = rect;
    if (rightward > 0) gone.start_col = rect.end_col - rightward;
    if (rightward < 0) gone.end_col = rect.start_col - rightward;
    if (rightward != 0) on_erase(gone, 0, user);
    mark_rows(host, rect.start_row, rect.end_row - 1);
    return 1;
}

void update_pen(HostState* host) {
    ModelCell m = host->pen;
    m.ch = ' ';
    uint8_t ch;
    model_cell_to_pc(m, &ch, &host->pen_attribute);
}

int on_initpen(void* user) {
    HostState* host = static_cast<HostState*>(user);
    host->pen = ModelCell{};
    host->pen.fg = host->pen.bg = -1;
    update_pen(host);
    return 1;
}

void take_colour(const VTermColor& c, int* out, bool* rgb) {
    *rgb = false;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        *out = -1;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        *out = c.indexed.idx;
    } else {
        *out = c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
        *rgb = true;
    }
}

int on_setpenattr(VTermAttr attr, VTermValue* value, void* user) {
    HostState* host = static_cast<HostState*>(user);
    switch (attr) {
        case VTERM_ATTR_BOLD:
            host->pen.bold = value->boolean;
            break;
        case VTERM_ATTR_BLINK:
            host->pen.blink = value->boolean;
            break;
        case VTERM_ATTR_REVERSE:
            host->pen.reverse = value->boolean;
            break;
        case VTERM_ATTR_FOREGROUND:
            take_colour(value->color, &host->pen.fg, &host->pen.fg_rgb);
            break;
        case VTERM_ATTR_BACKGROUND:
            take_colour(value->color, &host->pen.bg, &host->pen.bg_rgb);
            break;
        default:
            return 1;  // underline, italics and fonts have no PC form
    }
    update_pen(host);
    return 1;
}

int on_movecursor(VTermPos, VTermPos, int, void* user) {
    mark_cursor(static_cast<HostState*>(user));
    return 1;
}

int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        host->cursor_visible = value->boolean;
        mark_cursor(host);
    } else if (prop == VTERM_PROP_CURSORSHAPE) {
        host->cursor_block = value->number == VTERM_PROP_CURSORSHAPE_BLOCK;
        mark_cursor(host);
    } else if (prop == VTERM_PROP_MOUSE) {
        host->mouse_mode = value->number;
    }
    return 1;
}

int on_bell(void*) {
    speaker_on(1000);
    speaker_off();
    return 1;
}

const VTermStateCallbacks STATE_CALLBACKS = {
    on_putglyph,   on_movecursor,  on_scrollrect, on_moverect, on_erase, on_initpen,
    on_setpenattr, on_settermprop, on_bell,       nullptr,     nullptr,
};

}  // namespace

int host_model_open(HostState* host) {
    memset(host, 0, sizeof *host);
    host->master = host->slave = -1;
    host->host_pipe[0] = host->host_pipe[1] = -1;
    host->signal_pipe[0] = host->signal_pipe[1] = -1;
    host->child_pid = -1;
    host->cursor_visible = true;
    host->vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
    if (!host->vt) return ENOMEM;
    vterm_set_utf8(host->vt, 1);
    vterm_output_set_callback(host->vt, write_to_child, host);
    host->state = vterm_obtain_state(host->vt);
    vterm_state_set_callbacks(host->state, &STATE_CALLBACKS, host);
    attach_answers(host);
    on_initpen(host);
    for (int r = 0; r < SCREEN_ROWS; ++r) fill_blank(host, r, 0, SCREEN_COLS);
    vterm_state_reset(host->state, 1);
    host->cursor_block = false;  // the PC's cursor, whatever the emulator's default
    // The emulator repeats (REP) its last glyph by that glyph's width and
    // loops for ever while it has none yet: one invisible blank gives it one.
    static const char FIRST_GLYPH[] = " \x1b[H";
    vterm_input_write(host->vt, FIRST_GLYPH, sizeof FIRST_GLYPH - 1);
    return 0;
}

void host_model_close(HostState* host) {
    if (host->vt) vterm_free(host->vt);
    host->vt = nullptr;
    host->state = nullptr;
}

// ------------------------------------------------------------- the model

enum SequenceState : int { SEQ_TEXT = 0, SEQ_ESC = 1, SEQ_CSI = 2 };

// The emulator repeats a REP's glyph by the glyph's width and loops for
// ever when that is 0 (a combining mark with nothing to combine with). Such
// a repeat would show nothing, so its final byte becomes CAN, which cancels
// the sequence. The output is fed up to each REP, so the emulator's last
// glyph is known when the REP comes.
void host_feed_child(HostState* host, char* bytes, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (host->sequence_state) {
            case SEQ_TEXT:
                if (b == 0x1B) host->sequence_state = SEQ_ESC;
                break;
            case SEQ_ESC:
                if (b == '[') {
                    host->sequence_state = SEQ_CSI;
                    host->sequence_plain = true;
                } else if (b >= 0x30 || b == 0x18 || b == 0x1A) {
                    host->sequence_state = SEQ_TEXT;
                }
                break;
            case SEQ_CSI:
                if (b == 0x1B) {
                    host->sequence_state = SEQ_ESC;
                } else if (b == 0x18 || b == 0x1A) {
                    host->sequence_state = SEQ_TEXT;
                } else if (b >= 0x40 && b <= 0x7E) {
                    host->sequence_state = SEQ_TEXT;
                    if (b == 'b' && host->sequence_plain) {
                        vterm_input_write(host->vt, bytes + start, i - start);
                        start = i;
                        if (host->last_glyph_empty) bytes[i] = 0x18;
                    }
                } else if ((b >= 0x20 && b <= 0x2F) || (b >= 0x3C && b <= 0x3F)) {
                    host->sequence_plain = false;
                }
                break;
        }
    }
    vterm_input_write(host->vt, bytes + start, length - start);
}

void host_write_model(HostState* host, const char* bytes, size_t length) {
    vterm_input_write(host->vt, bytes, length);
}

void host_put_text(HostState* host, const char* text, int row, int col, int attribute) {
    char seq[64];
    // Save and restore the cursor: the PC's put_text does not move it.
    int n = snprintf(seq, sizeof seq,
                     "\x1b"
                     "7\x1b[%d;%dH",
                     row + 1, col + 1);
    host_write_model(host, seq, static_cast<size_t>(n));
    n = attribute_sgr(attribute, seq, sizeof seq);
    host_write_model(host, seq, static_cast<size_t>(n));
    char utf8[8];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t c = cp437_to_unicode(*p);
        int len = 0;
        if (c < 0x80) {
            utf8[len++] = static_cast<char>(c);
        } else if (c < 0x800) {
            utf8[len++] = static_cast<char>(0xC0 | c >> 6);
            utf8[len++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8[len++] = static_cast<char>(0xE0 | c >> 12);
            utf8[len++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8[len++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        host_write_model(host, utf8, static_cast<size_t>(len));
    }
    static const char RESTORE[] =
        "\x1b[0m\x1b"
        "8";
    host_write_model(host, RESTORE, sizeof RESTORE - 1);
}

void host_clear_screen(HostState* host) {
    static const char CLEAR[] = "\x1b[0m\x1b[2J\x1b[H";
    host_write_model(host, CLEAR, sizeof CLEAR - 1);
}

void host_show_cursor(HostState* host, bool visible, int row, int col) {
    char seq[32];
    int n =
        snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[?25%c", row + 1, col + 1, visible ? 'h' : 'l');
    host_write_model(host, seq, static_cast<size_t>(n));
}

void host_reset_modes(HostState* host) {
    // Soft reset: modes, pen, margins, cursor; the screen stays, so the
    // loader can still read what the command left on it. Mouse reporting
    // and the keypad modes are switched off explicitly.
    static const char RESET[] =
        "\x1b[!p\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
        "\x1b[?1l\x1b>\x1b[?2004l\x1b[4l\x1b[20l\x1b[?6l\x1b[?7h\x1b[?25h\x1b[r\x1b(B\x1b[0m";
    host_write_model(host, RESET, sizeof RESET - 1);
    host->mouse_mode = VTERM_PROP_MOUSE_NONE;
    host->cursor_block = false;
    tcsetattr(host->slave, TCSANOW, &host->sane);
    tcflush(host->slave, TCIFLUSH);
}

void host_row_text(HostState* host, int row, uint8_t* out, int count) {
    for (int c = 0; c < count && c < SCREEN_COLS; ++c) out[c] = cell_at(host, row, c)[0];
}

void host_draw(HostState* host) {
    if (!host->vt) return;
    if (host->dirty) {
        uint8_t* video = video_memory();
        int top = host->dirty_top, bottom = host->dirty_bottom;
        if (top <= bottom)
            memcpy(video + top * SCREEN_COLS * 2, cell_at(host, top, 0),
                   static_cast<size_t>(bottom - top + 1) * SCREEN_COLS * 2);
        VTermPos pos;
        vterm_state_get_cursorpos(host->state, &pos);
        bios_set_cursor_pos(pos.row, pos.col);
        int bottom_line = machine_is_mono() ? 13 : 7;
        if (host->cursor_visible)
            bios_set_cursor_shape(host->cursor_block ? 0 : bottom_line - 1, bottom_line);
        else
            bios_set_cursor_shape(0x20, 0);
        host->dirty = false;
    }
    console_flush();
}
