// The parser of the console host's emulator. A child's output is read here
// byte by byte, once: runs of text are decoded (UTF-8) and go to the
// screen operations (host_emulator.cpp) as characters; controls are carried
// out; every escape and control sequence is read to its end within fixed
// limits (32 parameters of at most 65535, two intermediates, a command
// string of 4096 bytes) and dispatched, a malformed one dropped. The pen
// (every rendition and colour form) and the repeat (REP) are done here.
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
// A command string longer than this is cut; it still ends where it ends.
constexpr uint32_t STRING_LIMIT = STREAM_STRING_LIMIT;
constexpr uint8_t CAN = 0x18, SUB = 0x1A, ESC = 0x1B;
constexpr uint32_t REPLACEMENT = 0xFFFD;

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

// ----------------------------------------------------------- the repeat

// A repeat of the last glyph, when a glyph came just before it. Beyond a
// screenful more of it changes only where the cursor ends on its row.
void repeat_glyph(HostState* host, uint32_t count) {
    const TermCell g = host_cell(host, host->glyph_row, host->glyph_col);
    if (host->glyph_empty || g.width == 0 || g.ch[0] == 0) return;
    if (count == 0) count = 1;
    if (count > 4000) count = 4000 + (count - 4000) % 80;
    int n = 0;
    while (n < CELL_CHARS && g.ch[n]) ++n;
    for (uint32_t k = 0; k < count; ++k) term_repeat(host, g.ch, n, g.width);
}

// ----------------------------------------------------- control sequences

void dispatch_csi(HostState* host, char final) {
    HostStream& s = host->stream;
    if (s.bad) return;
    bool plain = s.leader == 0 && s.intermediate_count == 0;
    if (plain && final == 'm') {
        apply_sgr(host);
        return;
    }
    if (plain && final == 'b') {
        if (s.after_glyph) repeat_glyph(host, param(s, 0, 1));
        return;
    }
    term_csi(host, s, final);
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

void dispatch_esc(HostState* host, char final) {
    HostStream& s = host->stream;
    if (!s.bad) term_esc(host, s, final);
}

// ---------------------------------------------------------------- reading

// One read of the child's output as the parser goes through it.
struct Feed {
    HostState* host;
    const uint8_t* bytes;
    size_t length;
    size_t at;  // the next byte
};

// A character decoded: the C1 controls in UTF-8 are not ours to obey, and
// dropped.
void put_char(HostState* host, uint32_t c) {
    if (c >= 0x80 && c <= 0x9F) return;
    term_glyph(host, c);
    host->stream.after_glyph = true;
}

// A character cut short (a byte that cannot go on it) stands as U+FFFD.
void cut_char(HostState* host) {
    HostStream& s = host->stream;
    if (s.utf8_left == 0) return;
    s.utf8_left = 0;
    put_char(host, REPLACEMENT);
}

// A byte of UTF-8 above 0x7F: the start or a continuation of a character.
void read_utf8(HostState* host, uint8_t b) {
    HostStream& s = host->stream;
    if (b >= 0x80 && b <= 0xBF) {
        if (s.utf8_left == 0) {
            put_char(host, REPLACEMENT);
            return;
        }
        s.utf8_code = s.utf8_code << 6 | (b & 0x3F);
        if (--s.utf8_left > 0) return;
        uint32_t c = s.utf8_code;
        bool bad = c < static_cast<uint32_t>(s.utf8_min) || c > 0x10FFFF ||
                   (c >= 0xD800 && c <= 0xDFFF);
        put_char(host, bad ? REPLACEMENT : c);
        return;
    }
    cut_char(host);
    if (b >= 0xC2 && b <= 0xDF) {
        s.utf8_code = b & 0x1F, s.utf8_left = 1, s.utf8_min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        s.utf8_code = b & 0x0F, s.utf8_left = 2, s.utf8_min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        s.utf8_code = b & 0x07, s.utf8_left = 3, s.utf8_min = 0x10000;
    } else {
        put_char(host, REPLACEMENT);
    }
}

void read_text(Feed& f) {
    HostState* host = f.host;
    HostStream& s = host->stream;
    if (s.utf8_left == 0) {
        // The common case: a run of printable ASCII.
        size_t run = f.at;
        while (f.at < f.length && f.bytes[f.at] >= 0x20 && f.bytes[f.at] < 0x7F) ++f.at;
        if (f.at > run) {
            term_ascii(host, f.bytes + run, f.at - run);
            s.after_glyph = true;
        }
        if (f.at == f.length) return;
    }
    uint8_t c = f.bytes[f.at++];
    if (c >= 0x80) {
        read_utf8(host, c);
        return;
    }
    cut_char(host);
    if (c >= 0x20 && c < 0x7F) {
        --f.at;  // read again, as the start of a run
        return;
    }
    if (c == 0x7F) return;
    if (c == ESC) {
        // Whether a glyph came last is for the sequence to know.
        s.state = ST_ESC;
        start_sequence(&s);
        return;
    }
    s.after_glyph = false;
    term_control(host, c);
}

// What means the same inside any escape or control sequence: an Esc starts
// a new one, CAN and SUB cancel it, other controls are executed where they
// stand, DEL is ignored, and a byte above 0x7F shows it was text after all.
// False for the bytes that are the sequence's own.
bool interrupts_sequence(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (c >= 0x80) {
        s.state = ST_TEXT;  // the byte is read again, as text
        return true;
    }
    if (c == ESC) {
        start_sequence(&s);
        s.state = ST_ESC;
    } else if (c == CAN || c == SUB) {
        s.state = ST_TEXT;
    } else if (c < 0x20) {
        term_control(f.host, c);
        s.after_glyph = false;
    } else if (c != 0x7F) {
        return false;
    }
    ++f.at;
    return true;
}

// Commands (OSC) and device controls (DCS) are read to their end and
// handed to the emulator whole; the other strings are read and dropped.
void start_string(HostState* host, uint8_t introducer) {
    HostStream& s = host->stream;
    s.string_kept = introducer == ']' || introducer == 'P';
    s.leader = static_cast<char>(introducer);
    s.string_length = 0;
    s.state = ST_STRING;
    s.after_glyph = false;
}

void read_escape(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (interrupts_sequence(f, c)) return;
    ++f.at;
    if (c <= 0x2F) {
        add_intermediate(&s, c);
        s.state = ST_ESC_INTERMEDIATE;
    } else if (s.state == ST_ESC && c == '[') {
        s.state = ST_CSI;
    } else if (s.state == ST_ESC && strchr("]PX^_", c)) {
        start_string(f.host, c);
    } else {
        s.state = ST_TEXT;
        dispatch_esc(f.host, static_cast<char>(c));
        s.after_glyph = false;
    }
}

void read_csi(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    if (interrupts_sequence(f, c)) return;
    ++f.at;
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

// The string ends here, by its terminator, a BEL or a sequence that starts.
void end_string(HostState* host) {
    HostStream& s = host->stream;
    s.state = ST_TEXT;
    if (s.string_kept) term_string(host, s.leader, s.string_text, s.string_length);
}

void read_string(Feed& f) {
    HostStream& s = f.host->stream;
    size_t run = f.at;
    while (f.at < f.length && f.bytes[f.at] != ESC && f.bytes[f.at] != 0x07 &&
           f.bytes[f.at] != CAN && f.bytes[f.at] != SUB)
        ++f.at;
    // A string longer than the limit is cut.
    size_t taken = std::min<size_t>(f.at - run, STRING_LIMIT - s.string_length);
    if (s.string_kept) memcpy(s.string_text + s.string_length, f.bytes + run, taken);
    s.string_length += static_cast<uint32_t>(taken);
    if (f.at == f.length) return;
    uint8_t c = f.bytes[f.at++];
    if (c == ESC)
        s.state = ST_STRING_ESC;  // the terminator, or a sequence that ends the string
    else if (c == 0x07)
        end_string(f.host);
    else
        s.state = ST_TEXT;  // cancelled
}

void read_string_esc(Feed& f, uint8_t c) {
    HostStream& s = f.host->stream;
    end_string(f.host);
    if (c == '\\') {
        ++f.at;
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
    start_sequence(s);
}

void host_feed_child(HostState* host, const char* bytes, size_t length) {
    HostStream& s = host->stream;
    Feed f{host, reinterpret_cast<const uint8_t*>(bytes), length, 0};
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
}
