// The console host's model of the screen: the cells, kept as the user's
// terminal keeps them, full characters and renditions, which the emulator's
// screen operations (host_emulator.cpp) write, erase and move; the user's
// terminal is drawn from them, and the PC's view of a cell is derived
// where the loader needs one. The loader's own texts go in as output.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader/core.h"
#include "loader/host/host_internal.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos.h"

using namespace host_internal;

namespace host_internal {

// A child that reads nothing for this long loses the rest of what was
// written to it, so that the host never waits on it for good.
constexpr int WRITE_PATIENCE_MS = 1000;

void write_to_child(const char* bytes, size_t len, void* user) {
    HostState* host = static_cast<HostState*>(user);
    int64_t end = now_ms() + WRITE_PATIENCE_MS;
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
        return;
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

void host_internal::mark_rows(HostState* host, int top, int bottom) {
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

namespace {

TermCell* cell_at(HostState* host, int row, int col) {
    return host->cells + host->row_at[row] * SCREEN_COLS + col;
}

// Blanks take the pen's background, as a terminal's erase does.
void fill_blank(HostState* host, int row, int start_col, int end_col, bool selective) {
    TermCell* cell = cell_at(host, row, start_col);
    int count = end_col - start_col;
    // A row of blanks made once for each background: an erase is a copy.
    if (host->blank_row[0].bg != host->pen.bg || host->blank_row[0].width != 1) {
        TermCell blank = blank_cell(host->pen.bg);
        for (TermCell& b : host->blank_row) b = blank;
    }
    if (!selective) {
        memcpy(cell, host->blank_row, static_cast<size_t>(count) * sizeof(TermCell));
        return;
    }
    for (int c = 0; c < count; ++c)
        if (!(cell[c].attributes & CELL_PROTECTED)) cell[c] = host->blank_row[0];
}

bool clip(ModelRect* r) {
    if (r->top < 0) r->top = 0;
    if (r->left < 0) r->left = 0;
    if (r->bottom > SCREEN_ROWS) r->bottom = SCREEN_ROWS;
    if (r->right > SCREEN_COLS) r->right = SCREEN_COLS;
    return r->top < r->bottom && r->left < r->right;
}

// A wide character loses both halves when either is written over.
void break_wide(HostState* host, int row, int col) {
    TermCell* cell = cell_at(host, row, col);
    if (cell->width == 0 && col > 0) {
        TermCell* left = cell - 1;
        *left = blank_cell(left->bg);
    } else if (cell->width == 2 && col + 1 < SCREEN_COLS) {
        TermCell* right = cell + 1;
        *right = blank_cell(right->bg);
    }
}

// After a part of a row moved sideways: a half of a wide character that
// lost its other half becomes a blank.
void repair_row(HostState* host, int row) {
    TermCell* line = cell_at(host, row, 0);
    for (int c = 0; c < SCREEN_COLS; ++c) {
        bool left_wide = c > 0 && line[c - 1].width == 2;
        if (line[c].width == 0 && !left_wide) line[c] = blank_cell(line[c].bg);
        bool right_half = c + 1 < SCREEN_COLS && line[c + 1].width == 0;
        if (line[c].width == 2 && !right_half) line[c] = blank_cell(line[c].bg);
    }
}

void mark_row(HostState* host, int row) {
    if (!host->dirty || row < host->dirty_top || row > host->dirty_bottom)
        mark_rows(host, row, row);
}

void move_rect(HostState* host, ModelRect dest, ModelRect src) {
    if (!clip(&dest) || !clip(&src)) return;
    int rows = std::min(dest.bottom - dest.top, src.bottom - src.top);
    size_t width =
        static_cast<size_t>(std::min(dest.right - dest.left, src.right - src.left)) *
        sizeof(TermCell);
    // Rows in the order that never reads a row already written.
    bool up = dest.top <= src.top;
    bool whole_rows = dest.left == 0 && dest.right == SCREEN_COLS && src.left == 0 &&
                      src.right == SCREEN_COLS;
    for (int i = 0; i < rows; ++i) {
        int k = up ? i : rows - 1 - i;
        memmove(cell_at(host, dest.top + k, dest.left), cell_at(host, src.top + k, src.left),
                width);
        if (!whole_rows) repair_row(host, dest.top + k);
    }
    mark_rows(host, dest.top, dest.top + rows - 1);
}

}  // namespace

void host_internal::model_put(HostState* host, int row, int col, const uint32_t* chars,
                              int count, int width) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return;
    if (width == 2 && col + 1 >= SCREEN_COLS) width = 1;
    TermCell* cell = cell_at(host, row, col);
    if (cell->width != 1 || width == 2) {
        break_wide(host, row, col);
        if (width == 2) break_wide(host, row, col + 1);
    }
    cell->ch[0] = chars[0] == 0 ? ' ' : chars[0];
    int n = 1;
    for (; n < CELL_CHARS && n < count; ++n) cell->ch[n] = chars[n];
    for (; n < CELL_CHARS; ++n) cell->ch[n] = 0;
    cell->fg = host->pen.fg;
    cell->bg = host->pen.bg;
    cell->attributes = host->pen.attributes;
    if (host->term.protect) cell->attributes |= CELL_PROTECTED;
    cell->width = static_cast<uint8_t>(width);
    cell->unused = 0;
    if (width == 2) {
        TermCell* right = cell + 1;
        *right = *cell;
        memset(right->ch, 0, sizeof right->ch);
        right->width = 0;
    }
    mark_row(host, row);
}

void host_internal::model_combine(HostState* host, int row, int col, uint32_t mark) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return;
    TermCell* cell = cell_at(host, row, col);
    for (int n = 1; n < CELL_CHARS; ++n) {
        if (cell->ch[n]) continue;
        cell->ch[n] = mark;
        if (cell->width == 2 && col + 1 < SCREEN_COLS) {
            TermCell* right = cell + 1;
            right->fg = cell->fg;  // the halves stay alike
        }
        break;
    }
    mark_row(host, row);
}

void host_internal::model_erase(HostState* host, ModelRect rect, bool selective) {
    if (!clip(&rect)) return;
    for (int r = rect.top; r < rect.bottom; ++r) {
        // A selective erase keeps a protected wide character whole, both
        // halves, even where the area's edge runs through it.
        auto edge = [&](int col) {
            if (!selective || !(cell_at(host, r, col)->attributes & CELL_PROTECTED))
                break_wide(host, r, col);
        };
        if (rect.left > 0) edge(rect.left);
        if (rect.right < SCREEN_COLS) edge(rect.right - 1);
        fill_blank(host, r, rect.left, rect.right, selective);
    }
    mark_rows(host, rect.top, rect.bottom - 1);
}

void host_internal::model_scroll(HostState* host, ModelRect rect, int downward, int rightward) {
    if (!clip(&rect) || (downward == 0 && rightward == 0)) return;
    int rows = rect.bottom - rect.top, cols = rect.right - rect.left;
    // Whole lines leaving the top of the normal screen go into the
    // scrollback, whatever the bottom margin (a status line may stay).
    if (downward > 0 && rightward == 0 && rect.top == 0 && rect.left == 0 &&
        rect.right == SCREEN_COLS && !host->alternate)
        scrollback_keep_top(host, std::min(downward, rows));
    if (std::abs(downward) >= rows || std::abs(rightward) >= cols) {
        model_erase(host, rect, false);
        return;
    }
    ModelRect src = rect, dest = rect;
    if (downward > 0) {
        src.top += downward;
        dest.bottom -= downward;
    } else {
        src.bottom += downward;
        dest.top -= downward;
    }
    if (rightward > 0) {
        src.left += rightward;
        dest.right -= rightward;
    } else {
        src.right += rightward;
        dest.left -= rightward;
    }
    if (rect.left == 0 && rect.right == SCREEN_COLS && rightward == 0) {
        // Whole lines: the rows change places, and those that come in at
        // the other end are blanked below.
        uint8_t order[SCREEN_ROWS];
        for (int i = 0; i < rows; ++i) {
            int from = (i + downward + rows) % rows;
            order[i] = host->row_at[rect.top + from];
        }
        memcpy(host->row_at + rect.top, order, static_cast<size_t>(rows));
    } else {
        move_rect(host, dest, src);
    }
    ModelRect gone = rect;
    if (downward > 0) gone.top = rect.bottom - downward;
    if (downward < 0) gone.bottom = rect.top - downward;
    if (downward != 0) model_erase(host, gone, false);
    gone = rect;
    if (rightward > 0) gone.left = rect.right - rightward;
    if (rightward < 0) gone.right = rect.left - rightward;
    if (rightward != 0) model_erase(host, gone, false);
    if (rect.left != 0 || rect.right != SCREEN_COLS)
        for (int r = rect.top; r < rect.bottom; ++r) repair_row(host, r);
    mark_rows(host, rect.top, rect.bottom - 1);
}

void host_internal::swap_screens(HostState* host) {
    if (!host->other_ready) {  // the first switch: the alternate screen starts blank
        for (TermCell& c : host->other) c = blank_cell(COLOUR_DEFAULT);
        for (int r = 0; r < SCREEN_ROWS; ++r) host->other_row_at[r] = static_cast<uint8_t>(r);
        host->other_ready = true;
    }
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
        TermCell t = host->cells[i];
        host->cells[i] = host->other[i];
        host->other[i] = t;
    }
    uint8_t rows[SCREEN_ROWS];
    memcpy(rows, host->row_at, sizeof rows);
    memcpy(host->row_at, host->other_row_at, sizeof rows);
    memcpy(host->other_row_at, rows, sizeof rows);
    host->alternate = !host->alternate;
    scrollback_live(host);
    host_mark_all(host);
}

void host_internal::clear_shown(HostState* host) {
    for (TermCell& c : host->cells) c = blank_cell(COLOUR_DEFAULT);
    host_mark_all(host);
}

void host_internal::host_mark_all(HostState* host) {
    mark_rows(host, 0, SCREEN_ROWS - 1);
}

int host_model_open(HostState* host) {
    // The kept lines are left alone: written before they are read, they
    // cost memory only as lines come.
    memset(host, 0, offsetof(HostState, scrollback.start));
    host->master = host->slave = -1;
    host->host_pipe[0] = host->host_pipe[1] = -1;
    host->signal_pipe[0] = host->signal_pipe[1] = -1;
    host->child_pid = -1;
    host->cursor_visible = true;
    stream_reset(&host->stream);
    host->pen = HostPen{COLOUR_DEFAULT, COLOUR_DEFAULT, 0};
    for (TermCell& c : host->cells) c = blank_cell(COLOUR_DEFAULT);
    for (int r = 0; r < SCREEN_ROWS; ++r) host->row_at[r] = static_cast<uint8_t>(r);
    term_reset(host);
    host->model_open = true;
    host->cursor_block = false;  // the PC's cursor, whatever a terminal's default
    return 0;
}

void host_model_close(HostState* host) {
    host->model_open = false;
}

void host_write_model(HostState* host, const char* bytes, size_t length) {
    host_feed_child(host, bytes, length);
}

void host_put_text(HostState* host, const char* text, int row, int col, int attribute) {
    char seq[64];
    // The PC's put_text moves neither the cursor nor the pen: both are saved
    // and restored around the text.
    int n = snprintf(seq, sizeof seq,
                     "\x1b"
                     "7\x1b[%d;%dH",
                     row + 1, col + 1);
    host_write_model(host, seq, static_cast<size_t>(n));
    n = attribute_sgr(attribute, seq, sizeof seq);
    host_write_model(host, seq, static_cast<size_t>(n));
    char utf8[4];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        host_write_model(host, utf8, static_cast<size_t>(cp437_to_utf8(*p, utf8)));
    static const char RESTORE[] =
        "\x1b"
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
    // loader can still read what the command left on it (the normal
    // screen, when the command left the alternate one up). Mouse reporting,
    // the keypad modes and the left and right margins mode (in which CSI s
    // saves no cursor) are switched off explicitly.
    static const char RESET[] =
        "\x1b[?1049l\x1b[?47l\x1b[!p\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l"
        "\x1b[?1015l\x1b[?1l\x1b>\x1b[?2004l\x1b[4l\x1b[20l\x1b[?6l\x1b[?69l\x1b[?7h\x1b[?25h"
        "\x1b[r\x1b(B\x1b[0m";
    host_write_model(host, RESET, sizeof RESET - 1);
    host->mouse_mode = HOST_MOUSE_NONE;
    host->cursor_block = false;
    reset_line_discipline(host);
}

const TermCell& host_cell(const HostState* host, int row, int col) {
    return host->cells[host->row_at[row] * SCREEN_COLS + col];
}

void host_row_text(const HostState* host, int row, uint8_t* out, int count) {
    for (int c = 0; c < count && c < SCREEN_COLS; ++c) {
        uint8_t attribute;
        model_cell_to_pc(host_cell(host, row, c), &out[c], &attribute);
    }
}

void host_draw(HostState* host) {
    if (!host->model_open) return;
    if (host->dirty) {
        int top = host->dirty_top, bottom = host->dirty_bottom;
        if (top <= bottom) {
            // The user's terminal gets the full cells, video memory the
            // PC's view of them.
            uint8_t* video = video_memory();
            bool back = scrollback_showing(host);
            if (back) {  // the view moves every row
                top = 0;
                bottom = SCREEN_ROWS - 1;
            }
            for (int r = top; r <= bottom; ++r) {
                const TermCell* row = cell_at(host, r, 0);
                if (back)
                    scrollback_view_row(host, r, console_cells() + r * SCREEN_COLS);
                else
                    memcpy(console_cells() + r * SCREEN_COLS, row, SCREEN_COLS * sizeof(TermCell));
                uint8_t* pc = video + r * SCREEN_COLS * 2;
                for (int c = 0; c < SCREEN_COLS; ++c)
                    model_cell_to_pc(row[c], pc + 2 * c, pc + 2 * c + 1);
            }
        }
        // A cursor past the last column (a wrap pending) shows on it.
        bios_set_cursor_pos(host->term.row, std::min(host->term.col, SCREEN_COLS - 1));
        int bottom_line = machine_is_mono() ? 13 : 7;
        // The view back has no cursor: it is on the live screen.
        if (host->cursor_visible && !scrollback_showing(host))
            bios_set_cursor_shape(host->cursor_block ? 0 : bottom_line - 1, bottom_line);
        else
            bios_set_cursor_shape(0x20, 0);
        host->dirty = false;
    }
    console_flush();
}
