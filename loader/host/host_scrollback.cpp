// The console host's scrollback: the lines that scroll off the top of the
// normal screen are kept in a ring of whole rows of cells, as the model
// keeps them, and the user can look back over them in the 80 x 25 screen
// (Shift-PgUp, Shift-PgDn, the wheel) as in a multiplexer's copy mode. The
// view is the host's alone: the model, the child's input and video memory
// stay the live screen's, and the first key or click that is not the
// view's returns to the live screen and goes on as usual.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"

using namespace host_internal;

static_assert(sizeof(HostScrollback::rows[0]) == SCREEN_COLS * sizeof(TermCell),
              "a kept line is one row of the screen");

namespace {

const TermCell* kept_line(const HostState* host, int index) {
    const HostScrollback& sb = host->scrollback;
    return sb.rows[(sb.first + index) % SCROLLBACK_LINES];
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
    for (int r = 0; r < lines && r < SCREEN_ROWS; ++r) {
        int slot;
        if (sb.count < SCROLLBACK_LINES) {
            slot = (sb.first + sb.count++) % SCROLLBACK_LINES;
        } else {
            slot = sb.first;  // the oldest line makes room
            sb.first = (sb.first + 1) % SCROLLBACK_LINES;
        }
        memcpy(sb.rows[slot], &host_cell(host, r, 0), sizeof sb.rows[slot]);
    }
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

void scrollback_view_row(const HostState* host, int row, TermCell* out) {
    const HostScrollback& sb = host->scrollback;
    const TermCell* from = row < sb.offset ? kept_line(host, sb.count - sb.offset + row)
                                           : &host_cell(host, row - sb.offset, 0);
    memcpy(out, from, SCREEN_COLS * sizeof(TermCell));
    if (row == 0 && sb.offset > 0) draw_mark(host, out);
}

}  // namespace host_internal
