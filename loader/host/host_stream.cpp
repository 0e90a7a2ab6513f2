// The guard in front of the emulator. A child's output is read here byte by
// byte before libvterm sees it: text goes on as it came, in runs; every
// escape and control sequence is read to its end, checked, and handed on in
// a form the emulator takes safely (at most 16 parameters of at most 65535,
// at most two intermediates, nothing malformed, no C1 control in UTF-8), or
// carried out by the host where the emulator cannot do it right: the pen
// (every rendition and colour form), the repeat (REP), the alternate screen,
// the character sets and pen a cursor restore brings back, a scroll region
// of less than two lines, DECCOLM. What it costs is one look at each byte of
// text.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"

using namespace host_internal;

namespace {

enum StreamState : int {
    ST_TEXT = 0,
    ST_ESC,
    ST_ESC_INTERMEDIATE,
    ST_CSI,
    ST_STRING,      // a command string, passed on to its end
    ST_STRING_ESC,  // an Esc inside one: the string terminator or a new sequence
};

constexpr uint32_t PARAM_LIMIT = 65535;
// The emulator's own limit; more parameters than this overrun its memory.
constexpr int EMULATOR_PARAMS = 16;
// A command string longer than this is cut; its terminator still goes on.
constexpr uint32_t STRING_LIMIT = STREAM_STRING_LIMIT;
constexpr uint8_t CAN = 0x18, SUB = 0x1A, ESC = 0x1B;

void emit(HostState* host, const char* bytes, size_t length) {
    if (length > 0) vterm_input_write(host->vt, bytes, length);
}

void emit_text(HostState* host, const char* text) {
    emit(host, text, strlen(text));
}

int param_count(const HostStream& s) {
    return s.any_param ? s.param_index + 1 : 0;
}

uint32_t param(const HostStream& s, int i, uint32_t missing) {
    if (i >= param_count(s)) return missing;
    return s.params[i] == STREAM_MISSING ? missing : s.params[i];
}

// ---------------------------------------------------------------- the pen

void reset_pen(HostPen* pen) {
    *pen = HostPen{COLOUR_DEFAULT, COLOUR_DEFAULT, 0};
}

// An extended colour (38, 48, 58) from `count` values after its number:
// 5;index or 2;r;g;b, and in the ':' form also 2:space:r:g:b. Returns how
// many values it used; *valid says whether they made a colour (*colour).
int take_extended_colour(const uint32_t* v, int count, bool colon_form, uint32_t* colour,
                         bool* valid) {
    *valid = false;
    if (count < 1) return 0;
    auto value = [&](int i) { return v[i] == STREAM_MISSING ? 0u : v[i]; };
    if (value(0) == 5) {
        if (count < 2) return count;
        if (value(1) <= 255) *colour = colour_indexed(static_cast<int>(value(1))), *valid = true;
        return 2;
    }
    if (value(0) == 2) {
        int first = 1;
        if (colon_form && count >= 5) first = 2;  // the colour space is left out or ignored
        if (count < first + 3) return count;
        uint32_t r = value(first), g = value(first + 1), b = value(first + 2);
        if (r <= 255 && g <= 255 && b <= 255) {
            *colour = colour_rgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
            *valid = true;
        }
        return first + 3;
    }
    return 1;
}

void set_attribute(HostPen* pen, uint16_t bit, bool on) {
    if (on)
        pen->attributes = static_cast<uint16_t>(pen->attributes | bit);
    else
        pen->attributes = static_cast<uint16_t>(pen->attributes & ~bit);
}

void apply_sgr_number(HostPen* pen, uint32_t p) {
    switch (p) {
        case 0:
            reset_pen(pen);
            return;
        case 1:
            set_attribute(pen, CELL_BOLD, true);
            return;
        case 2:
            set_attribute(pen, CELL_DIM, true);
            return;
        case 3:
            set_attribute(pen, CELL_ITALIC, true);
            return;
        case 4:
        case 21:
            set_attribute(pen, CELL_UNDERLINE, true);
            return;
        case 5:
        case 6:
            set_attribute(pen, CELL_BLINK, true);
            return;
        case 7:
            set_attribute(pen, CELL_REVERSE, true);
            return;
        case 8:
            set_attribute(pen, CELL_CONCEAL, true);
            return;
        case 9:
            set_attribute(pen, CELL_STRIKE, true);
            return;
        case 22:
            set_attribute(pen, CELL_BOLD, false);
            set_attribute(pen, CELL_DIM, false);
            return;
        case 23:
            set_attribute(pen, CELL_ITALIC, false);
            return;
        case 24:
            set_attribute(pen, CELL_UNDERLINE, false);
            return;
        case 25:
            set_attribute(pen, CELL_BLINK, false);
            return;
        case 27:
            set_attribute(pen, CELL_REVERSE, false);
            return;
        case 28:
            set_attribute(pen, CELL_CONCEAL, false);
            return;
        case 29:
            set_attribute(pen, CELL_STRIKE, false);
            return;
        case 39:
            pen->fg = COLOUR_DEFAULT;
            return;
        case 49:
            pen->bg = COLOUR_DEFAULT;
            return;
        default:
            break;
    }
    if (p >= 30 && p <= 37) pen->fg = colour_indexed(static_cast<int>(p - 30));
    if (p >= 40 && p <= 47) pen->bg = colour_indexed(static_cast<int>(p - 40));
    if (p >= 90 && p <= 97) pen->fg = colour_indexed(static_cast<int>(p - 90 + 8));
    if (p >= 100 && p <= 107) pen->bg = colour_indexed(static_cast<int>(p - 100 + 8));
}

void apply_sgr(HostState* host) {
    const HostStream& s = host->stream;
    HostPen* pen = &host->pen;
    int count = param_count(s);
    if (count == 0) {
        reset_pen(pen);
        return;
    }
    int i = 0;
    while (i < count) {
        // A parameter with its ':' sub-parameters is one group.
        int end = i;
        while (end < count - 1 && s.sub[end]) ++end;
        uint32_t p = param(s, i, 0);
        uint32_t colour = 0;
        bool valid = false;
        if (p == 38 || p == 48 || p == 58) {
            int used;
            if (end > i) {
                take_extended_colour(s.params + i + 1, end - i, true, &colour, &valid);
                used = end - i;
            } else {
                used =
                    take_extended_colour(s.params + i + 1, count - i - 1, false, &colour, &valid);
            }
            // The underline colour (58) has no place in a cell.
            if (valid && p == 38) pen->fg = colour;
            if (valid && p == 48) pen->bg = colour;
            i += 1 + used;
            continue;
        }
        if (p == 4 && end > i) {
            // 4:0 ends underlining; the other styles are all an underline.
            set_attribute(pen, CELL_UNDERLINE, param(s, i + 1, 0) != 0);
        } else {
            apply_sgr_number(pen, p);
        }
        i = end + 1;
    }
}

// ------------------------------------------------- cursor save and restore

const char SHIFT_GL[4][3] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
const char SHIFT_GR[4][3] = {"", "\x1b~", "\x1b}", "\x1b|"};
const char DESIGNATE[4] = {'(', ')', '*', '+'};

void reset_charsets(HostStream* s) {
    for (char& d : s->designation) d = 'B';
    s->gl = 0;
    s->gr = 1;
}

// A restore with nothing saved brings back the state of a reset.
void forget_saved_cursor(HostStream* s) {
    for (char& d : s->saved_designation) d = 'B';
    s->saved_gl = 0;
    s->saved_gr = 1;
    reset_pen(&s->saved_pen);
}

// What the soft and the full reset do to the state the host keeps itself:
// the pen, the character sets and the saved cursor.
// The child's keypad mode (DECKPAM, DECKPNM, DECNKM), which the user's
// terminal takes on: its keypad keys then come as the child expects them.
void set_keypad(HostState* host, bool application) {
    host->keypad_application = application;
    console_keypad_application(application);
}

void reset_own_state(HostState* host) {
    set_keypad(host, false);
    reset_pen(&host->pen);
    reset_charsets(&host->stream);
    forget_saved_cursor(&host->stream);
}

void save_cursor(HostState* host) {
    HostStream& s = host->stream;
    emit_text(host,
              "\x1b"
              "7");
    memcpy(s.saved_designation, s.designation, sizeof s.designation);
    s.saved_gl = s.gl;
    s.saved_gr = s.gr;
    s.saved_pen = host->pen;
}

// The emulator restores the cursor but not the character sets, and the pen
// is the host's: both come back from what the save kept.
void restore_cursor(HostState* host) {
    HostStream& s = host->stream;
    emit_text(host,
              "\x1b"
              "8");
    for (int g = 0; g < 4; ++g) {
        if (s.saved_designation[g] == s.designation[g]) continue;
        char seq[3] = {static_cast<char>(ESC), DESIGNATE[g], s.saved_designation[g]};
        emit(host, seq, 3);
        s.designation[g] = s.saved_designation[g];
    }
    if (s.saved_gl != s.gl) emit_text(host, SHIFT_GL[s.saved_gl & 3]);
    if (s.saved_gr != s.gr) emit_text(host, SHIFT_GR[s.saved_gr & 3]);
    s.gl = s.saved_gl;
    s.gr = s.saved_gr;
    host->pen = s.saved_pen;
}

// --------------------------------------------------- the alternate screen

void swap_screens(HostState* host) {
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

void clear_shown(HostState* host) {
    for (TermCell& c : host->cells) c = blank_cell(COLOUR_DEFAULT);
    host_mark_all(host);
}

// A private mode the host keeps itself; false for the emulator's.
bool host_mode(HostState* host, uint32_t mode, bool set) {
    switch (mode) {
        case 47:
            if (set != host->alternate) swap_screens(host);
            return true;
        case 1047:
            if (set && !host->alternate) swap_screens(host);
            if (!set && host->alternate) {
                clear_shown(host);
                swap_screens(host);
            }
            return true;
        case 1048:
            if (set)
                save_cursor(host);
            else
                restore_cursor(host);
            return true;
        case 1049:
            if (set && !host->alternate) {
                save_cursor(host);
                swap_screens(host);
                clear_shown(host);
            } else if (!set && host->alternate) {
                swap_screens(host);
                restore_cursor(host);
            }
            return true;
        case 3:
            // 132 columns cannot be had; what the switch also does, clearing
            // and homing with the margins reset, is done.
            emit_text(host, "\x1b[r\x1b[2J\x1b[H");
            return true;
        case 69:
            host->stream.left_right_margins = set;
            return false;
        case 66:
            set_keypad(host, set);
            return false;
        default:
            return false;
    }
}

// ----------------------------------------------------- control sequences

// The sequence as the emulator gets it: at most its parameter limit.
void emit_csi(HostState* host, const uint32_t* params, const bool* sub, int count, char final) {
    const HostStream& s = host->stream;
    char seq[EMULATOR_PARAMS * 6 + 16];  // five digits and a separator each, at most
    size_t n = 0;
    seq[n++] = static_cast<char>(ESC);
    seq[n++] = '[';
    if (s.leader) seq[n++] = s.leader;
    if (count > EMULATOR_PARAMS) count = EMULATOR_PARAMS;
    for (int i = 0; i < count; ++i) {
        if (params[i] != STREAM_MISSING)
            n += static_cast<size_t>(snprintf(seq + n, 8, "%u", params[i]));
        if (i + 1 < count) seq[n++] = sub[i] ? ':' : ';';
    }
    for (int i = 0; i < s.intermediate_count; ++i) seq[n++] = s.intermediates[i];
    seq[n++] = final;
    emit(host, seq, n);
}

// A repeat of the last glyph, when a glyph came just before it, as a
// string of that glyph. Beyond a screenful more of it changes only where
// the cursor ends on its row.
void repeat_glyph(HostState* host, uint32_t count) {
    const TermCell& g = host_cell(host, host->glyph_row, host->glyph_col);
    if (host->glyph_empty || g.width == 0 || g.ch[0] == 0) return;
    if (count == 0) count = 1;
    if (count > 4000) count = 4000 + (count - 4000) % 80;
    char one[CELL_CHARS * 4];
    size_t len = 0;
    for (int i = 0; i < CELL_CHARS && g.ch[i]; ++i) len += utf8_encode(g.ch[i], one + len);
    char run[4096];
    size_t used = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (used + len > sizeof run) {
            emit(host, run, used);
            used = 0;
        }
        memcpy(run + used, one, len);
        used += len;
    }
    emit(host, run, used);
}

// A region must be two lines at least; anything else is ignored.
bool region_too_small(const HostStream& s) {
    uint32_t top = param(s, 0, 0), bottom = param(s, 1, 0);
    if (top == 0) top = 1;
    if (bottom == 0) bottom = SCREEN_ROWS;
    return bottom <= top;
}

// Modes set or reset (h, l) one by one: the host's own are taken out, and
// the rest go on in sequences the emulator can take.
void set_modes(HostState* host, char final) {
    const HostStream& s = host->stream;
    uint32_t rest[STREAM_PARAMS];
    bool no_sub[STREAM_PARAMS] = {};
    int kept = 0;
    for (int i = 0; i < param_count(s); ++i) {
        note_input_mode(host, s.leader, param(s, i, 0), final == 'h');
        if (s.leader == '?' && host_mode(host, param(s, i, 0), final == 'h')) continue;
        rest[kept++] = s.params[i];
        if (kept == EMULATOR_PARAMS) {
            emit_csi(host, rest, no_sub, kept, final);
            kept = 0;
        }
    }
    if (kept > 0) emit_csi(host, rest, no_sub, kept, final);
}

void dispatch_csi(HostState* host, char final) {
    HostStream& s = host->stream;
    if (s.bad) return;
    int count = param_count(s);
    bool plain = s.leader == 0 && s.intermediate_count == 0;
    if (plain && final == 'm') {
        apply_sgr(host);
        return;
    }
    if (plain && final == 'b') {
        if (s.after_glyph) repeat_glyph(host, param(s, 0, 1));
        return;
    }
    if (plain && final == 'r' && region_too_small(s)) return;
    if (plain && final == 'J' && param(s, 0, 0) == 3) scrollback_clear(host);  // saved lines erased
    // With left and right margins on (mode 69), CSI s sets them instead.
    if (plain && count == 0 && !s.left_right_margins && (final == 's' || final == 'u')) {
        if (final == 's')
            save_cursor(host);
        else
            restore_cursor(host);
        return;
    }
    if ((s.leader == '?' || s.leader == 0) && s.intermediate_count == 0 &&
        (final == 'h' || final == 'l')) {
        set_modes(host, final);
        return;
    }
    if (s.leader == 0 && s.intermediate_count == 1 && s.intermediates[0] == '!' && final == 'p')
        reset_own_state(host);  // DECSTR
    emit_csi(host, s.params, s.sub, count, final);
}

void dispatch_esc(HostState* host, char final) {
    HostStream& s = host->stream;
    // The emulator opens a control sequence or a string at these whatever
    // came between: such a sequence is not handed on at all.
    if (strchr("[]PX^_", final)) return;
    if (s.intermediate_count == 0) {
        switch (final) {
            case '7':
                save_cursor(host);
                return;
            case '8':
                restore_cursor(host);
                return;
            case 'c':
                if (host->alternate) swap_screens(host);
                reset_own_state(host);
                reset_input_modes(host);
                s.left_right_margins = false;
                break;
            case '=':
                set_keypad(host, true);
                break;
            case '>':
                set_keypad(host, false);
                break;
            case 'n':
                s.gl = 2;
                break;
            case 'o':
                s.gl = 3;
                break;
            case '~':
                s.gr = 1;
                break;
            case '}':
                s.gr = 2;
                break;
            case '|':
                s.gr = 3;
                break;
            default:
                break;
        }
    } else if (s.intermediate_count == 1) {
        for (int g = 0; g < 4; ++g)
            if (s.intermediates[0] == DESIGNATE[g]) s.designation[g] = final;
    }
    char seq[4];
    size_t n = 0;
    seq[n++] = static_cast<char>(ESC);
    for (int i = 0; i < s.intermediate_count; ++i) seq[n++] = s.intermediates[i];
    seq[n++] = final;
    emit(host, seq, n);
}

void start_sequence(HostStream* s) {
    s->leader = 0;
    s->intermediate_count = 0;
    s->param_index = 0;
    s->any_param = false;
    s->params[0] = STREAM_MISSING;
    s->sub[0] = false;
    s->bad = false;
}

void add_intermediate(HostStream* s, uint8_t b) {
    if (s->intermediate_count < 2)
        s->intermediates[s->intermediate_count++] = static_cast<char>(b);
    else
        s->bad = true;
}

void next_param(HostStream* s, bool sub) {
    s->any_param = true;
    if (s->param_index + 1 >= STREAM_PARAMS) {
        // What is beyond the limit is not read; the sequence still ends.
        s->param_index = STREAM_PARAMS - 1;
        s->params[s->param_index] = STREAM_MISSING;
        return;
    }
    s->sub[s->param_index] = sub;
    ++s->param_index;
    s->params[s->param_index] = STREAM_MISSING;
    s->sub[s->param_index] = false;
}

// ---------------------------------------------------------------- reading

// One read of the child's output as the guard goes through it.
struct Feed {
    HostState* host;
    const uint8_t* bytes;
    size_t length;
    size_t at;    // the next byte
    size_t text;  // the start of the text not handed on yet
};

void hand_on_text(Feed& f) {
    emit(f.host, reinterpret_cast<const char*>(f.bytes) + f.text, f.at - f.text);
}

bool is_c1(uint8_t b) {
    return b >= 0x80 && b <= 0x9F;
}

// 0xC2 leads the UTF-8 form of a C1 control (0x80-0x9F), which the emulator
// would take as one and move the cursor backwards for: such a control is
// dropped, also when the read ends between its two bytes.
void read_c2(Feed& f) {
    HostStream& s = f.host->stream;
    if (f.at + 1 == f.length) {
        hand_on_text(f);
        f.text = f.at = f.length;
        s.lead_c2 = true;
    } else if (is_c1(f.bytes[f.at + 1])) {
        hand_on_text(f);
        f.at += 2;
        f.text = f.at;
    } else {
        ++f.at;  // a character of its own, or a stray byte
        s.after_glyph = true;
    }
}

void read_text(Feed& f) {
    HostStream& s = f.host->stream;
    // The common case: a run of text with nothing in it to look at.
    size_t run = f.at;
    while (f.at < f.length && f.bytes[f.at] >= 0x20 && f.bytes[f.at] != 0x7F &&
           f.bytes[f.at] != 0xC2)
        ++f.at;
    if (f.at > run) s.after_glyph = true;
    if (f.at == f.length) return;
    uint8_t c = f.bytes[f.at];
    if (c == 0xC2) {
        read_c2(f);
        return;
    }
    if (c == ESC) {
        // Whether a glyph came last is for the sequence to know.
        hand_on_text(f);
        f.text = ++f.at;
        s.state = ST_ESC;
        start_sequence(&s);
        return;
    }
    s.after_glyph = false;
    if (c == 0x0E) s.gl = 1;
    if (c == 0x0F) s.gl = 0;
    ++f.at;  // other controls go on with the text
}

// What means the same inside any escape or control sequence: an Esc starts
// a new one, CAN and SUB cancel it, other controls are executed where they
// stand, DEL is ignored, and a byte above 0x7F shows it was text after all.
// False for the bytes that are the sequence's own.
bool interrupts_sequence(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (c >= 0x80) {
        s.state = ST_TEXT;  // the byte is read again, as text
        f.text = f.at;
        return true;
    }
    if (c == ESC) {
        start_sequence(&s);
        s.state = ST_ESC;
    } else if (c == CAN || c == SUB) {
        s.state = ST_TEXT;
    } else if (c < 0x20) {
        emit(f.host, reinterpret_cast<const char*>(f.bytes) + f.at, 1);
        s.after_glyph = false;
    } else if (c != 0x7F) {
        return false;
    }
    f.text = ++f.at;
    return true;
}

// Commands (OSC) and device controls (DCS) go to the emulator; the strings
// it has no use for are dropped.
void start_string(HostState* host, uint8_t introducer) {
    HostStream& s = host->stream;
    s.string_passed = introducer == ']' || introducer == 'P';
    s.string_text[0] = static_cast<char>(ESC);
    s.string_text[1] = static_cast<char>(introducer);
    s.string_length = 0;
    s.state = ST_STRING;
    s.after_glyph = false;
}

void read_escape(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (interrupts_sequence(f, c)) return;
    f.text = ++f.at;
    if (c <= 0x2F) {
        add_intermediate(&s, c);
        s.state = ST_ESC_INTERMEDIATE;
    } else if (s.state == ST_ESC && c == '[') {
        s.state = ST_CSI;
    } else if (s.state == ST_ESC && strchr("]PX^_", c)) {
        start_string(f.host, c);
    } else {
        s.state = ST_TEXT;
        if (!s.bad) dispatch_esc(f.host, static_cast<char>(c));
        s.after_glyph = false;
    }
}

void read_csi(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (interrupts_sequence(f, c)) return;
    f.text = ++f.at;
    if (c >= '0' && c <= '9') {
        if (s.intermediate_count > 0) s.bad = true;
        s.any_param = true;
        uint32_t& p = s.params[s.param_index];
        if (p == STREAM_MISSING) p = 0;
        p = p * 10 + (c - '0');
        if (p > PARAM_LIMIT) p = PARAM_LIMIT;
    } else if (c == ';' || c == ':') {
        if (s.intermediate_count > 0) s.bad = true;
        next_param(&s, c == ':');
    } else if (c >= 0x3C && c <= 0x3F) {
        if (s.any_param || s.leader || s.intermediate_count > 0) s.bad = true;
        s.leader = static_cast<char>(c);
    } else if (c <= 0x2F) {
        add_intermediate(&s, c);
    } else {
        // The final byte (0x40-0x7E).
        s.state = ST_TEXT;
        dispatch_csi(f.host, static_cast<char>(c));
        s.after_glyph = false;
    }
}

// The string ends here, however it ended: the emulator gets the one
// terminator it surely knows.
void end_string(HostState* host) {
    HostStream& s = host->stream;
    if (s.string_passed) {
        char* end = s.string_text + 2 + s.string_length;
        end[0] = static_cast<char>(ESC);
        end[1] = '\\';
        emit(host, s.string_text, 2 + s.string_length + 2);
    }
    s.state = ST_TEXT;
}

void read_string(Feed& f) {
    HostStream& s = f.host->stream;
    size_t run = f.at;
    while (f.at < f.length && f.bytes[f.at] != ESC && f.bytes[f.at] != 0x07 &&
           f.bytes[f.at] != CAN && f.bytes[f.at] != SUB)
        ++f.at;
    // A string longer than the limit is cut.
    size_t taken = std::min<size_t>(f.at - run, STRING_LIMIT - s.string_length);
    if (s.string_passed) memcpy(s.string_text + 2 + s.string_length, f.bytes + run, taken);
    s.string_length += static_cast<uint32_t>(taken);
    f.text = f.at;
    if (f.at == f.length) return;
    uint8_t c = f.bytes[f.at];
    f.text = ++f.at;
    if (c == ESC)
        s.state = ST_STRING_ESC;  // the terminator, or a sequence that ends the string
    else
        end_string(f.host);
}

void read_string_esc(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    end_string(f.host);
    if (c == '\\') {
        f.text = ++f.at;
    } else {
        start_sequence(&s);
        s.state = ST_ESC;
    }
}

}  // namespace

size_t host_internal::utf8_encode(uint32_t c, char* out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void host_internal::stream_reset(HostStream* s) {
    memset(s, 0, sizeof *s);
    reset_charsets(s);
    forget_saved_cursor(s);
    start_sequence(s);
}

void host_feed_child(HostState* host, const char* bytes, size_t length) {
    // What the emulator sends meanwhile answers the child's queries.
    vterm_output_set_callback(host->vt, answer_to_child, host);
    HostStream& s = host->stream;
    Feed f{host, reinterpret_cast<const uint8_t*>(bytes), length, 0, 0};
    if (s.lead_c2) {
        s.lead_c2 = false;
        if (length > 0 && is_c1(f.bytes[0]))
            f.at = f.text = 1;  // the C1 control the last read began
        else
            emit(host, "\xc2", 1);
    }
    while (f.at < f.length) {
        uint8_t c = f.bytes[f.at];
        switch (s.state) {
            case ST_TEXT:
                read_text(f);
                break;
            case ST_ESC:
            case ST_ESC_INTERMEDIATE:
                read_escape(f, c);
                break;
            case ST_CSI:
                read_csi(f, c);
                break;
            case ST_STRING:
                read_string(f);
                break;
            case ST_STRING_ESC:
                read_string_esc(f, c);
                break;
        }
    }
    if (s.state == ST_TEXT) hand_on_text(f);
    vterm_output_set_callback(host->vt, write_to_child, host);
}
