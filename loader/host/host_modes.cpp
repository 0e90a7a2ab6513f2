// The console host's emulator: the modes a child sets and resets (SM, RM,
// DECSET, DECRST), the resets (RIS, DECSTR), the alternate screen, and the
// answers to its queries (device attributes, status and cursor reports,
// mode and setting requests, window reports). The input modes are noted in
// HostState, where the key and mouse encoding reads them; the answers go
// to the child's input through the log of answers.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"

using namespace host_internal;

namespace {

// The PC's text screen in pixels, for the reports that ask in pixels: 80 x
// 25 cells of 8 x 16.
constexpr int CELL_WIDTH_PX = 8, CELL_HEIGHT_PX = 16;

void answer(HostState* host, const char* text, int length) {
    if (length > 0) answer_to_child(text, static_cast<size_t>(length), host);
}

// ------------------------------------------------------------- modes

// The alternate screen's three modes: 47 switches, 1047 also clears it on
// the way back, 1049 also saves the cursor and clears it on the way in.
void alternate_screen(HostState* host, uint32_t mode, bool set) {
    HostTerm& t = host->term;
    if (set == host->alternate) return;
    if (mode == 1049 && set) save_cursor(host, &t.alt_saved);
    if (mode == 1047 && !set) clear_shown(host);
    swap_screens(host);
    if (mode == 1049 && set) clear_shown(host);
    if (mode == 1049 && !set) restore_cursor(host, &t.alt_saved);
}

// 132 columns cannot be had; what the switch also does, clearing and
// homing with the margins reset, is done.
void column_mode(HostState* host) {
    HostTerm& t = host->term;
    t.top = t.left = 0;
    t.bottom = SCREEN_ROWS - 1;
    t.right = SCREEN_COLS - 1;
    model_erase(host, ModelRect{0, 0, SCREEN_ROWS, SCREEN_COLS}, false);
    cursor_to(host, 0, 0);
}

// The screen's side of a private mode; the input modes are noted for the
// key and mouse encoding (host_input.cpp).
void dec_mode(HostState* host, uint32_t mode, bool set) {
    HostTerm& t = host->term;
    note_input_mode(host, '?', mode, set);
    switch (mode) {
        case 3:
            column_mode(host);
            return;
        case 5:
            t.reverse_video = set;
            return;
        case 6:
            t.origin = set;
            cursor_to(host, set ? t.top : 0, set ? t.left : 0);
            mark_cursor(host);
            return;
        case 7:
            t.autowrap = set;
            if (!set) t.pending_wrap = false;
            return;
        case 25:
            host->cursor_visible = set;
            mark_cursor(host);
            return;
        case 47:
        case 1047:
        case 1049:
            alternate_screen(host, mode, set);
            return;
        case 1048:
            if (set)
                save_cursor(host, &t.saved);
            else
                restore_cursor(host, &t.saved);
            return;
        case 66:
            term_keypad(host, set);
            return;
        case 69:
            t.left_right_margins = set;
            if (!set) t.left = 0, t.right = SCREEN_COLS - 1;
            return;
        default:
            return;
    }
}

void ansi_mode(HostState* host, uint32_t mode, bool set) {
    note_input_mode(host, 0, mode, set);
    if (mode == 4) host->term.insert = set;
}

// ----------------------------------------------------------- answers

// A mode's state for DECRQM: 1 set, 2 reset, 0 a mode not known.
int dec_mode_state(const HostState* host, uint32_t mode) {
    const HostTerm& t = host->term;
    switch (mode) {
        case 1:
            return host->cursor_keys_application ? 1 : 2;
        case 5:
            return t.reverse_video ? 1 : 2;
        case 6:
            return t.origin ? 1 : 2;
        case 7:
            return t.autowrap ? 1 : 2;
        case 25:
            return host->cursor_visible ? 1 : 2;
        case 69:
            return t.left_right_margins ? 1 : 2;
        case 1000:
            return host->mouse_mode == HOST_MOUSE_CLICK ? 1 : 2;
        case 1002:
            return host->mouse_mode == HOST_MOUSE_DRAG ? 1 : 2;
        case 1003:
            return host->mouse_mode == HOST_MOUSE_MOVE ? 1 : 2;
        case 1005:
            return host->mouse_encoding == HOST_MOUSE_UTF8 ? 1 : 2;
        case 1006:
            return host->mouse_encoding == HOST_MOUSE_SGR ? 1 : 2;
        case 1015:
            return host->mouse_encoding == HOST_MOUSE_URXVT ? 1 : 2;
        case 47:
        case 1047:
        case 1049:
            return host->alternate ? 1 : 2;
        case 2004:
            return host->bracketed_paste ? 1 : 2;
        default:
            return 0;
    }
}

int ansi_mode_state(const HostState* host, uint32_t mode) {
    if (mode == 4) return host->term.insert ? 1 : 2;
    if (mode == 20) return host->newline_mode ? 1 : 2;
    return 0;
}

void report_mode(HostState* host, const HostStream& s) {
    uint32_t mode = param(s, 0, 0);
    bool dec = s.leader == '?';
    int state = dec ? dec_mode_state(host, mode) : ansi_mode_state(host, mode);
    char text[32];
    answer(host, text, snprintf(text, sizeof text, "\x1b[%s%u;%d$y", dec ? "?" : "", mode, state));
}

// The cursor's position (DSR 6, DECXCPR) on the screen, whatever the
// origin mode, and with a wrap pending past the last column, as tmux and
// libvterm report it.
void report_cursor(HostState* host, bool dec) {
    const HostTerm& t = host->term;
    int row = t.row + 1;
    int col = t.col + 1 + (t.pending_wrap ? 1 : 0);
    char text[32];
    answer(host, text, snprintf(text, sizeof text, "\x1b[%s%d;%dR", dec ? "?" : "", row, col));
}

// Window reports (CSI Ps t): the text area in characters (18) and pixels
// (14), the cell in pixels (16) and the screen in characters (19). The
// other window operations change nothing.
void report_window(HostState* host, uint32_t ps) {
    char text[40];
    int n = 0;
    if (ps == 18 || ps == 19)
        n = snprintf(text, sizeof text, "\x1b[%d;%d;%dt", ps == 18 ? 8 : 9, SCREEN_ROWS,
                     SCREEN_COLS);
    else if (ps == 14)
        n = snprintf(text, sizeof text, "\x1b[4;%d;%dt", SCREEN_ROWS * CELL_HEIGHT_PX,
                     SCREEN_COLS * CELL_WIDTH_PX);
    else if (ps == 16)
        n = snprintf(text, sizeof text, "\x1b[6;%d;%dt", CELL_HEIGHT_PX, CELL_WIDTH_PX);
    answer(host, text, n);
}

// A colour as SGR parameters, after `base` (30 or 40); nothing for the
// default.
int colour_sgr(uint32_t colour, int base, char* out, size_t room) {
    uint32_t v = colour & COLOUR_VALUE;
    if ((colour & COLOUR_KIND) == COLOUR_INDEXED) {
        if (v < 8) return snprintf(out, room, ";%u", base + v);
        if (v < 16) return snprintf(out, room, ";%u", base + 60 + v - 8);
        return snprintf(out, room, ";%d;5;%u", base + 8, v);
    }
    if ((colour & COLOUR_KIND) == COLOUR_RGB)
        return snprintf(out, room, ";%d;2;%u;%u;%u", base + 8, v >> 16, v >> 8 & 0xFF, v & 0xFF);
    return 0;
}

// The pen as SGR parameters, for DECRQSS: empty for the default pen.
void pen_sgr(const HostPen& pen, char* out, size_t room) {
    static const struct {
        uint16_t bit;
        const char* number;
    } ATTRIBUTES[] = {{CELL_BOLD, ";1"},    {CELL_DIM, ";2"},     {CELL_ITALIC, ";3"},
                      {CELL_UNDERLINE, ";4"}, {CELL_BLINK, ";5"},  {CELL_REVERSE, ";7"},
                      {CELL_CONCEAL, ";8"}, {CELL_STRIKE, ";9"}};
    char text[96] = "";
    size_t n = 0;
    for (const auto& a : ATTRIBUTES)
        if (pen.attributes & a.bit) n += static_cast<size_t>(snprintf(text + n, 4, "%s", a.number));
    n += static_cast<size_t>(colour_sgr(pen.fg, 30, text + n, sizeof text - n));
    n += static_cast<size_t>(colour_sgr(pen.bg, 40, text + n, sizeof text - n));
    snprintf(out, room, "%s", n > 0 ? text + 1 : "");
}

// A setting asked for (DECRQSS): the pen, the region, the margins, the
// cursor's shape, the protection.
void report_setting(HostState* host, const char* name, size_t length) {
    const HostTerm& t = host->term;
    char value[112];
    std::string_view asked(name, length);
    if (asked == "m")
        pen_sgr(host->pen, value, sizeof value);
    else if (asked == "r")
        snprintf(value, sizeof value, "%d;%d", t.top + 1, t.bottom + 1);
    else if (asked == "s")
        snprintf(value, sizeof value, "%d;%d", t.left + 1, t.right + 1);
    else if (asked == " q")
        snprintf(value, sizeof value, "%d", t.cursor_shape);
    else if (asked == "\"q")
        snprintf(value, sizeof value, "%d", t.protect ? 1 : 2);
    else {
        answer(host, "\x1bP0$r\x1b\\", 7);
        return;
    }
    char text[160];
    answer(host, text,
           snprintf(text, sizeof text, "\x1bP1$r%s%.*s\x1b\\", value, static_cast<int>(length),
                    name));
}

}  // namespace

void host_internal::term_modes(HostState* host, const HostStream& s, bool set) {
    for (int i = 0; i < param_count(s); ++i) {
        uint32_t mode = param(s, i, 0);
        if (s.leader == '?')
            dec_mode(host, mode, set);
        else
            ansi_mode(host, mode, set);
    }
}

void host_internal::term_keypad(HostState* host, bool application) {
    // The user's terminal takes the child's keypad mode on: its keypad
    // keys then come as the child expects them.
    host->keypad_application = application;
    console_keypad_application(application);
}

// The modes, the region and margins, the pen and the character sets; the
// cursor stays where it is, and the screen as it is. Of the input modes
// only the keypad is reset: the cursor keys, the mouse, paste and newline
// modes are kept, as tmux keeps them.
void host_internal::term_soft_reset(HostState* host) {
    HostTerm& t = host->term;
    int row = t.row, col = t.col;
    bool pending = t.pending_wrap;
    term_reset(host);
    t.row = row;
    t.col = col;
    t.pending_wrap = pending;
    term_keypad(host, false);
    host->cursor_visible = true;
    host->cursor_block = true;
    mark_cursor(host);
}

// Everything as at the start, the normal screen shown and cleared.
void host_internal::term_full_reset(HostState* host) {
    if (host->alternate) swap_screens(host);
    term_reset(host);
    reset_input_modes(host);
    term_keypad(host, false);
    host->cursor_visible = true;
    host->cursor_block = true;
    model_erase(host, ModelRect{0, 0, SCREEN_ROWS, SCREEN_COLS}, false);
    mark_cursor(host);
}

void host_internal::term_answer(HostState* host, const HostStream& s, char final) {
    bool simple = s.intermediate_count == 0;
    if (final == 'c' && simple && param(s, 0, 0) == 0) {
        if (s.leader == 0) answer(host, "\x1b[?1;2c", 7);
        if (s.leader == '>') answer(host, "\x1b[>0;100;0c", 11);
    } else if (final == 'n' && simple) {
        uint32_t which = param(s, 0, 0);
        if (s.leader == 0 && which == 5) answer(host, "\x1b[0n", 4);
        if ((s.leader == 0 || s.leader == '?') && which == 6) report_cursor(host, s.leader == '?');
    } else if (final == 'p' && s.intermediate_count == 1 && s.intermediates[0] == '$' &&
               s.leader == '?') {
        // Of the modes only the private ones are reported, as by tmux and
        // libvterm; a request for a standard one goes unanswered.
        report_mode(host, s);
    } else if (final == 't' && simple && s.leader == 0 && param_count(s) >= 1) {
        report_window(host, param(s, 0, 0));
    }
}

// Commands (OSC: the window's title and the like) are taken and have no
// effect here; of the device controls, the request for a setting is
// answered.
void host_internal::term_string(HostState* host, char introducer, const char* text,
                                size_t length) {
    if (introducer == 'P' && length >= 2 && text[0] == '$' && text[1] == 'q')
        report_setting(host, text + 2, length - 2);
}
