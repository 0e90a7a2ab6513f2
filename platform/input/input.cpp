// The key decoder: bytes from a terminal (xterm, rxvt, the Linux console)
// become the PC's key codes and mouse events. It is a pure function of the
// bytes and of the time they arrived at, so every terminal's dialect can be
// tested from a table and fuzzed; the only state is the unfinished sequence
// and the mouse buttons held.
//
// A sequence is parsed from the start of the pending bytes each time a byte
// arrives; it is either finished (an event, or nothing when it means nothing
// to the PC), or needs more bytes. Once ESC_TIMEOUT_MS has passed, what is
// pending is taken as it stands: a lone ESC is the Esc key.
#include "platform/input/input.h"

#include <cstring>

#include "platform/dos/bytes.h"
#include "platform/console/cp437.h"

namespace {

constexpr int MAX_SEQUENCE = 40;  // longer CSI runs are garbage, dropped
static_assert(sizeof InputDecoder{}.pending <= INPUT_RAW_MAX, "an event holds all it was read from");
constexpr int MAX_PARAMS = 8;

// Extended keys by what they are, with the scan code the PC gives them
// plain, with Shift, with Ctrl and with Alt.
struct ModifiedKey {
    int plain, shift, ctrl, alt;
};

// The named keys, numbered from 0 for the table below.
enum NamedKey : int {
    K_UP,
    K_DOWN,
    K_RIGHT,
    K_LEFT,
    K_HOME,
    K_END,
    K_PGUP,
    K_PGDN,
    K_INS,
    K_DEL,
    K_F1,
    K_F2,
    K_F3,
    K_F4,
    K_F5,
    K_F6,
    K_F7,
    K_F8,
    K_F9,
    K_F10,
    K_F11,
    K_F12,
    K_COUNT
};
static_assert(K_COUNT == NAMED_COUNT - 1, "one named key each");

constexpr ModifiedKey SCANS[K_COUNT] = {
    {72, 72, 141, 152},   {80, 80, 145, 160},   {77, 77, 116, 157}, {75, 75, 115, 155},
    {71, 71, 119, 151},   {79, 79, 117, 159},   {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},   {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

// xterm's modifier parameter is 1 + a bit set; Meta counts as Alt.
constexpr int MOD_SHIFT = INPUT_MOD_SHIFT, MOD_ALT = INPUT_MOD_ALT, MOD_CTRL = INPUT_MOD_CTRL,
              MOD_META = INPUT_MOD_META;

int named_key_code(int named, int mods) {
    const ModifiedKey& k = SCANS[named];
    int scan = k.plain;
    if (mods & (MOD_ALT | MOD_META))
        scan = k.alt;
    else if (mods & MOD_CTRL)
        scan = k.ctrl;
    else if (mods & MOD_SHIFT)
        scan = k.shift;
    return 256 + scan;
}

// Alt with a printable key: the scan code of the key's place on the PC
// keyboard; 0 where the PC has no Alt code.
int alt_code(uint8_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return alt_letter_key(ch);
    if (ch >= '1' && ch <= '9') return 256 + 120 + (ch - '1');
    switch (ch) {
        case '0':
            return 256 + 129;
        case '-':
            return 256 + 130;
        case '=':
            return 256 + 131;
        case '[':
            return 256 + 26;
        case ']':
            return 256 + 27;
        case ';':
            return 256 + 39;
        case '\'':
            return 256 + 40;
        case '`':
            return 256 + 41;
        case '\\':
            return 256 + 43;
        case ',':
            return 256 + 51;
        case '.':
            return 256 + 52;
        case '/':
            return 256 + 53;
        case 0x7F:
        case 0x08:
            return 256 + 14;  // Alt-Backspace
        case '\r':
        case '\n':
            return 256 + 28;  // Alt-Enter
        case '\t':
            return 256 + 165;  // Alt-Tab
        default:
            return 0;
    }
}

// What one parse step found at the start of the pending bytes.
struct Step {
    bool more;   // an unfinished sequence: wait for more bytes
    int length;  // bytes consumed
    bool has_event;
    InputEvent event;
};

Step need_more() {
    return {true, 0, false, {}};
}
// Bytes that mean nothing to the PC: an event all the same, which keeps them.
Step drop(int length) {
    Step s{false, length, true, {}};
    s.event.kind = INPUT_OTHER;
    return s;
}

Step key_step(int length, int key, int buttons) {
    Step s{false, length, true, {}};
    s.event.kind = INPUT_KEY;
    s.event.key = key;
    s.event.buttons = buttons;
    return s;
}

Step named_step(int length, int named, int mods, int buttons) {
    Step s = key_step(length, named_key_code(named, mods), buttons);
    s.event.named = NAMED_UP + named;
    s.event.modifiers = mods;
    return s;
}

Step paste_step(int length, bool start, int buttons) {
    Step s = key_step(length, start ? 1 : 0, buttons);
    s.event.kind = INPUT_PASTE;
    return s;
}

// A control or plain ASCII byte on its own.
int single_byte_key(uint8_t b) {
    switch (b) {
        case 0x7F:
        case 0x08:
            return PC_KEY_BACKSPACE;
        case 0x0A:
        case 0x0D:
            return PC_KEY_RETURN;
        case 0x00:
            return 256 + 3;  // Ctrl-@ is scan 3 with no ASCII
        default:
            return b;
    }
}

int bit_of_button(int button) {  // 0 left, 1 middle, 2 right
    return button == 0 ? 1 : button == 1 ? 4 : button == 2 ? 2 : 0;
}

// One mouse report; `code` is the report's button byte less 32 (X10) or
// its first parameter (SGR). X10 reports a release as button 3.
Step mouse_step(InputDecoder* d, int length, int code, int x, int y, bool release, bool x10) {
    Step s{false, length, true, {}};
    InputEvent& e = s.event;
    e.kind = INPUT_MOUSE;
    e.col = x > 1 ? x - 1 : 0;
    e.row = y > 1 ? y - 1 : 0;
    int low = code & 3;
    // Shift, Meta and Ctrl are bits 2, 3 and 4 of the report's button code.
    e.modifiers = (code >> 2) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (code & 64) {
        e.button = 4 + (low & 1);
        e.pressed = !release;
    } else if (code & 32) {
        e.button = 3;
        e.pressed = false;
    } else if (x10 && low == 3) {
        // Which button went up is not said; the first one held.
        int held = d->buttons;
        e.button = (held & 1) ? 0 : (held & 2) ? 2 : (held & 4) ? 1 : 0;
        d->buttons = 0;
        e.pressed = false;
    } else if (low == 3) {
        e.button = 3;
        e.pressed = false;
    } else {
        e.button = low;
        e.pressed = !release;
        if (release)
            d->buttons &= ~bit_of_button(low);
        else
            d->buttons |= bit_of_button(low);
    }
    e.buttons = d->buttons;
    return s;
}

// Numbers of a CSI or SS3 parameter string; missing ones are 0.
struct Params {
    int value[MAX_PARAMS];
    int count;
    char prefix;  // '<', '?', '>', '=' or 0
};

void parse_params(const uint8_t* p, int n, Params* out) {
    memset(out, 0, sizeof *out);
    int i = 0;
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) out->prefix = static_cast<char>(p[i++]);
    out->count = 1;
    bool sub = false;  // digits after ':' belong to a sub-parameter we ignore
    for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (sub) continue;
            int& v = out->value[out->count - 1];
            if (v < 100000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            sub = false;
            if (out->count < MAX_PARAMS) out->count++;
        } else if (c == ':') {
            sub = true;
        }
    }
}

int modifier_bits(int param) {
    return param > 1 ? param - 1 : 0;
}

int tilde_named_key(int number) {
    switch (number) {
        case 1:
        case 7:
            return K_HOME;
        case 2:
            return K_INS;
        case 3:
            return K_DEL;
        case 4:
        case 8:
            return K_END;
        case 5:
            return K_PGUP;
        case 6:
            return K_PGDN;
        case 11:
            return K_F1;
        case 12:
            return K_F2;
        case 13:
            return K_F3;
        case 14:
            return K_F4;
        case 15:
            return K_F5;
        case 17:
            return K_F6;
        case 18:
            return K_F7;
        case 19:
            return K_F8;
        case 20:
            return K_F9;
        case 21:
            return K_F10;
        case 23:
            return K_F11;
        case 24:
            return K_F12;
        default:
            return -1;
    }
}

int letter_named_key(uint8_t final) {
    switch (final) {
        case 'A':
            return K_UP;
        case 'B':
            return K_DOWN;
        case 'C':
            return K_RIGHT;
        case 'D':
            return K_LEFT;
        case 'H':
            return K_HOME;
        case 'F':
            return K_END;
        case 'P':
            return K_F1;
        case 'Q':
            return K_F2;
        case 'R':
            return K_F3;
        case 'S':
            return K_F4;
        default:
            return -1;
    }
}

// A key by its character and modifiers, as terminals with an unambiguous
// key protocol report it (CSI code ; mods u, and xterm's CSI 27 ; mods ;
// code ~): the PC's code for it, or 0.
int other_key_code(int code, int mods) {
    bool alt = mods & (MOD_ALT | MOD_META);
    switch (code) {
        case 27:
            return PC_KEY_ESC;
        case 13:
            return alt ? alt_code('\r') : PC_KEY_RETURN;
        case 9:
            return alt ? alt_code('\t') : (mods & MOD_SHIFT) ? PC_KEY_SHIFT_TAB : PC_KEY_TAB;
        case 8:
        case 127:
            return alt ? alt_code(0x7F) : PC_KEY_BACKSPACE;
        default:
            break;
    }
    if (mods & MOD_SHIFT) code = ascii_upper(code);
    if (code < 0x80 && alt) return alt_code(static_cast<uint8_t>(code));
    if (mods & MOD_CTRL) {
        if ((code >= '@' && code <= '_') || (code >= 'a' && code <= 'z')) return code & 0x1F;
        if (code == ' ') return 256 + 3;
    }
    if (code >= 0x20 && code < 0x7F) return code;
    int byte = code >= 0x80 ? unicode_to_cp437(static_cast<uint32_t>(code)) : -1;
    return byte > 0 ? byte : 0;
}

// ESC [ ...
Step parse_csi(InputDecoder* d, const uint8_t* p, int n, bool final) {
    // ESC [ and nothing after it is Alt-[.
    if (n < 3) return final ? key_step(2, alt_code('['), d->buttons) : need_more();
    // Linux console F1..F5: ESC [ [ A..E.
    if (p[2] == '[') {
        if (n < 4) return final ? drop(n) : need_more();
        if (p[3] >= 'A' && p[3] <= 'E') return named_step(4, K_F1 + (p[3] - 'A'), 0, d->buttons);
        return p[3] < 0x20 ? drop(3) : drop(4);
    }
    // X10 mouse: ESC [ M and three raw bytes.
    if (p[2] == 'M') {
        if (n < 6) return final ? drop(n) : need_more();
        int code = p[3] - 32;
        return mouse_step(d, 6, code, p[4] - 32, p[5] - 32, false, true);
    }
    int i = 2;
    for (;; ++i) {
        if (i >= n) return final ? drop(n) : need_more();
        if (i >= MAX_SEQUENCE) return drop(i);
        uint8_t c = p[i];
        if (c == '$' && i > 2) break;  // rxvt's Shift forms end in '$'
        if (c >= 0x20 && c <= 0x3F) continue;
        if (c >= 0x40 && c <= 0x7E) break;
        return drop(i);  // a control byte cuts the sequence off; it is read anew
    }
    int length = i + 1;
    uint8_t fin = p[i];
    Params params;
    parse_params(p + 2, i - 2, &params);
    if (params.prefix == '<') {
        if ((fin == 'M' || fin == 'm') && params.count == 3)
            return mouse_step(d, length, params.value[0], params.value[1], params.value[2],
                              fin == 'm', false);
        return drop(length);
    }
    if (params.prefix) return drop(length);
    if (fin == '~' && (params.value[0] == 200 || params.value[0] == 201) && params.count == 1)
        return paste_step(length, params.value[0] == 200, d->buttons);
    if (fin == '~' && params.value[0] == 27 && params.count == 3) {
        return key_step(length, other_key_code(params.value[2], modifier_bits(params.value[1])),
                        d->buttons);
    }
    if (fin == 'u') return key_step(length, other_key_code(params.value[0],
                                                          modifier_bits(params.value[1])),
                                    d->buttons);
    int named = -1, mods = 0;
    if (fin == '~' || fin == '^' || fin == '@' || fin == '$') {
        named = tilde_named_key(params.value[0]);
        mods = modifier_bits(params.value[1]);
        if (fin == '^') mods |= MOD_CTRL;
        if (fin == '@') mods |= MOD_CTRL | MOD_SHIFT;
        if (fin == '$') mods |= MOD_SHIFT;
    } else if (fin == 'Z') {
        return key_step(length, PC_KEY_SHIFT_TAB, d->buttons);
    } else {
        named = letter_named_key(fin);
        mods = modifier_bits(params.value[1]);
    }
    if (named < 0) return drop(length);
    return named_step(length, named, mods, d->buttons);
}

// ESC O ...: cursor and function keys in application mode, the keypad.
Step parse_ss3(InputDecoder* d, const uint8_t* p, int n, bool final) {
    if (n < 3) return final ? key_step(2, alt_code('O'), d->buttons) : need_more();
    int i = 2;
    while (i < n && i < 10 && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i >= n) return final ? drop(n) : need_more();
    uint8_t fin = p[i];
    if (fin < 0x40 || fin > 0x7E) return drop(i);
    int length = i + 1;
    Params params;
    parse_params(p + 2, i - 2, &params);
    // Old xterms put the modifier first ("ESC O 5 P"), newer ones second.
    int mods = modifier_bits(params.count > 1 ? params.value[1] : params.value[0]);
    int named = letter_named_key(fin);
    if (named >= 0) return named_step(length, named, mods, d->buttons);
    if (fin == 'M') return key_step(length, PC_KEY_RETURN, d->buttons);
    if (fin == 'X') return key_step(length, '=', d->buttons);
    if (fin >= 'j' && fin <= 'y') {
        static constexpr char KEYPAD[] = "*+,-./0123456789";
        return key_step(length, KEYPAD[fin - 'j'], d->buttons);
    }
    return drop(length);
}

// A UTF-8 character: the PC's byte for it, or nothing when it has none.
Step parse_utf8(InputDecoder* d, const uint8_t* p, int n, bool final) {
    uint8_t lead = p[0];
    int length;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return drop(1);
    }
    for (int i = 1; i < length; ++i) {
        if (i >= n) return final ? drop(n) : need_more();
        if ((p[i] & 0xC0) != 0x80) return drop(i);
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return drop(length);
    // A character the PC cannot show is still a key the user typed.
    int byte = unicode_to_cp437(cp);
    return key_step(length, byte > 0 ? byte : 0, d->buttons);
}

Step parse_one(InputDecoder* d, const uint8_t* p, int n, bool final) {
    uint8_t b = p[0];
    if (b == 0x1B) {
        if (n < 2) return final ? key_step(1, PC_KEY_ESC, d->buttons) : need_more();
        if (p[1] == '[') return parse_csi(d, p, n, final);
        if (p[1] == 'O') return parse_ss3(d, p, n, final);
        int alt = p[1] < 0x80 ? alt_code(p[1]) : 0;
        if (alt) return key_step(2, alt, d->buttons);
        // Esc, then whatever follows read on its own.
        return key_step(1, PC_KEY_ESC, d->buttons);
    }
    if (b < 0x80) return key_step(1, single_byte_key(b), d->buttons);
    return parse_utf8(d, p, n, final);
}

struct Output {
    InputEvent* events;
    int max;
    int count;
};

// Parses what is pending as far as it goes; `final` takes an unfinished
// sequence as it stands.
void drain(InputDecoder* d, bool final, int64_t now_ms, Output* out) {
    int start = 0;
    while (start < d->pending_count && out->count < out->max) {
        Step s = parse_one(d, d->pending + start, d->pending_count - start, final);
        if (s.more) break;
        if (s.has_event) {
            InputEvent& e = out->events[out->count++];
            e = s.event;
            e.raw_length = s.length;
            memcpy(e.raw, d->pending + start, static_cast<size_t>(s.length));
        }
        start += s.length;
    }
    if (start > 0) {
        memmove(d->pending, d->pending + start, d->pending_count - start);
        d->pending_count -= start;
        d->pending_since_ms = now_ms;
    }
}

bool timed_out(const InputDecoder* d, int64_t now_ms) {
    return d->pending_count > 0 && now_ms - d->pending_since_ms >= ESC_TIMEOUT_MS;
}

}  // namespace

int alt_letter_key(int letter) {
    static constexpr char ROWS[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    constexpr int FIRST_SCAN = 16;
    letter = ascii_upper(letter);
    if (letter < 'A' || letter > 'Z') return 0;
    for (int i = 0; i < static_cast<int>(sizeof ROWS) - 1; ++i)
        if (ROWS[i] == letter) return 256 + FIRST_SCAN + i;
    return 0;
}

void input_decoder_init(InputDecoder* decoder) {
    memset(decoder, 0, sizeof *decoder);
}

int input_decode(InputDecoder* decoder, const uint8_t* bytes, int count, int64_t now_ms,
                 InputEvent* events, int max_events) {
    Output out{events, max_events, 0};
    if (timed_out(decoder, now_ms)) drain(decoder, true, now_ms, &out);
    for (int i = 0; i < count; ++i) {
        if (decoder->pending_count == static_cast<int>(sizeof decoder->pending)) {
            drain(decoder, false, now_ms, &out);
            // No room for events and none for bytes: the oldest byte goes.
            if (decoder->pending_count == static_cast<int>(sizeof decoder->pending)) {
                memmove(decoder->pending, decoder->pending + 1, decoder->pending_count - 1);
                decoder->pending_count--;
            }
        }
        if (decoder->pending_count == 0) decoder->pending_since_ms = now_ms;
        decoder->pending[decoder->pending_count++] = bytes[i];
        drain(decoder, false, now_ms, &out);
    }
    return out.count;
}

int input_decode_idle(InputDecoder* decoder, int64_t now_ms, InputEvent* events, int max_events) {
    Output out{events, max_events, 0};
    drain(decoder, timed_out(decoder, now_ms), now_ms, &out);
    return out.count;
}

int input_decode_timeout(const InputDecoder* decoder, int64_t now_ms) {
    if (decoder->pending_count == 0) return -1;
    int64_t left = decoder->pending_since_ms + ESC_TIMEOUT_MS - now_ms;
    return left > 0 ? static_cast<int>(left) : 0;
}
