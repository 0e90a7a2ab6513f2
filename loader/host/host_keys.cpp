// The encoder of keys, pastes and the mouse for the child: xterm's forms,
// with the modifiers as its parameter (1 + Shift 1, Alt 2, Ctrl 4).
#include "loader/host/host_keys.h"

#include <cstdio>
#include <cstring>

#include "loader/core.h"
#include "loader/host/host_internal.h"
#include "platform/input/input.h"

namespace {

constexpr int MODIFIER_BITS = INPUT_MOD_SHIFT | INPUT_MOD_ALT | INPUT_MOD_CTRL;

enum KeyForm : int {
    FORM_NONE = 0,
    FORM_ENTER,    // CR, or CR LF in the newline mode
    FORM_TAB,      // HT; Shift-Tab is CSI Z
    FORM_LITERAL,  // the byte; with Shift or Ctrl CSI byte ; m u
    FORM_CURSOR,   // CSI final, or SS3 final in the cursor-key mode
    FORM_SS3,      // SS3 final, with modifiers CSI 1 ; m final
    FORM_TILDE,    // CSI number ~
};

struct KeyEncoding {
    int form;
    char final;  // or the literal byte
    int number;
};

// By ChildKey.
constexpr KeyEncoding KEY_ENCODINGS[] = {
    {FORM_NONE, 0, 0},       {FORM_ENTER, '\r', 0}, {FORM_TAB, '\t', 0},   {FORM_LITERAL, 0x7F, 0},
    {FORM_LITERAL, 0x1B, 0}, {FORM_CURSOR, 'A', 0}, {FORM_CURSOR, 'B', 0}, {FORM_CURSOR, 'D', 0},
    {FORM_CURSOR, 'C', 0},   {FORM_TILDE, '~', 2},  {FORM_TILDE, '~', 3},  {FORM_CURSOR, 'H', 0},
    {FORM_CURSOR, 'F', 0},   {FORM_TILDE, '~', 5},  {FORM_TILDE, '~', 6},  {FORM_SS3, 'P', 0},
    {FORM_SS3, 'Q', 0},      {FORM_SS3, 'R', 0},    {FORM_SS3, 'S', 0},    {FORM_TILDE, '~', 15},
    {FORM_TILDE, '~', 17},   {FORM_TILDE, '~', 18}, {FORM_TILDE, '~', 19}, {FORM_TILDE, '~', 20},
    {FORM_TILDE, '~', 21},   {FORM_TILDE, '~', 23}, {FORM_TILDE, '~', 24},
};
static_assert(sizeof KEY_ENCODINGS / sizeof KEY_ENCODINGS[0] == CHILD_KEY_F12 + 1);

size_t put(char* out, const char* format, int a, int b = 0, int c = 0, int d = 0) {
    int n = snprintf(out, HOST_KEY_BYTES, format, a, b, c, d);
    return n > 0 && static_cast<size_t>(n) < HOST_KEY_BYTES ? static_cast<size_t>(n) : 0;
}

// With Shift or Ctrl a byte has no form of its own: CSI byte ; m u.
size_t literal(char byte, int mods, char* out) {
    if (mods & (INPUT_MOD_SHIFT | INPUT_MOD_CTRL)) return put(out, "\x1b[%d;%du", byte, mods + 1);
    size_t n = 0;
    if (mods & INPUT_MOD_ALT) out[n++] = 0x1B;
    out[n++] = byte;
    return n;
}

size_t csi_final(char final, int mods, char* out) {
    if (mods == 0) return put(out, "\x1b[%c", final);
    return put(out, "\x1b[1;%d%c", mods + 1, final);
}

// Ctrl with these has no control code that tells it from another key (Tab,
// line feed, Return, Esc), so it goes as CSI code ; m u; so do all but the
// letters and the four that have codes of their own.
bool needs_csi_u(uint32_t c, int mods) {
    switch (c) {
        case 'i':
        case 'j':
        case 'm':
        case '[':
            return true;
        case '\\':
        case ']':
        case '^':
        case '_':
            return false;
        case ' ':
            return (mods & INPUT_MOD_SHIFT) != 0;
        default:
            return c < 'a' || c > 'z';
    }
}

// The report in the child's encoding: `code` is the button's (0-2, 3 for
// none, 32 up for motion, 64 up for the wheel), without the modifiers.
size_t mouse_report(int encoding, int code, bool pressed, int mods, int row, int col, char* out) {
    int bits = (mods & MODIFIER_BITS) << 2;
    // The old forms say only that a button went up, not which.
    int button = pressed || encoding == HOST_MOUSE_SGR ? code : 3;
    switch (encoding) {
        case HOST_MOUSE_SGR:
            return put(out, "\x1b[<%d;%d;%d%c", code | bits, col + 1, row + 1, pressed ? 'M' : 'm');
        case HOST_MOUSE_URXVT:
            return put(out, "\x1b[%d;%d;%dM", (button | bits) + 32, col + 1, row + 1);
        case HOST_MOUSE_UTF8: {
            size_t n = put(out, "\x1b[M", 0);
            n += host_internal::utf8_encode(static_cast<uint32_t>((button | bits) + 32), out + n);
            n += host_internal::utf8_encode(static_cast<uint32_t>(col + 33), out + n);
            n += host_internal::utf8_encode(static_cast<uint32_t>(row + 33), out + n);
            return n;
        }
        default: {
            // One byte each: a cell beyond the form's reach is told as the
            // last it can name.
            if (col + 33 > 255) col = 255 - 33;
            if (row + 33 > 255) row = 255 - 33;
            size_t n = put(out, "\x1b[M", 0);
            out[n++] = static_cast<char>((button | bits) + 32);
            out[n++] = static_cast<char>(col + 33);
            out[n++] = static_cast<char>(row + 33);
            return n;
        }
    }
}

}  // namespace

size_t encode_key(int key, int modifiers, HostKeyModes modes, char out[HOST_KEY_BYTES]) {
    if (key <= CHILD_KEY_NONE || key > CHILD_KEY_F12) return 0;
    const KeyEncoding& k = KEY_ENCODINGS[key];
    int mods = modifiers & MODIFIER_BITS;
    switch (k.form) {
        case FORM_ENTER:
            if (modes.newline_mode) return put(out, "\r\n", 0);
            return literal(k.final, mods, out);
        case FORM_TAB:
            if (mods == INPUT_MOD_SHIFT) return put(out, "\x1b[Z", 0);
            if (mods & INPUT_MOD_SHIFT) return put(out, "\x1b[1;%dZ", mods + 1);
            return literal(k.final, mods, out);
        case FORM_LITERAL:
            return literal(k.final, mods, out);
        case FORM_CURSOR:
            if (!modes.cursor_keys_application) return csi_final(k.final, mods, out);
            [[fallthrough]];
        case FORM_SS3:
            if (mods == 0) return put(out, "\x1bO%c", k.final);
            return csi_final(k.final, mods, out);
        case FORM_TILDE:
            if (mods == 0) return put(out, "\x1b[%d~", k.number);
            return put(out, "\x1b[%d;%d~", k.number, mods + 1);
        default:
            return 0;
    }
}

size_t encode_char(uint32_t c, int modifiers, char out[HOST_KEY_BYTES]) {
    int mods = modifiers & MODIFIER_BITS;
    // Shift is in the character already, but for the space.
    if (c != ' ') mods &= ~INPUT_MOD_SHIFT;
    if (needs_csi_u(c, mods) && (mods & ~INPUT_MOD_ALT))
        return put(out, "\x1b[%d;%du", static_cast<int>(c), mods + 1);
    if (mods & INPUT_MOD_CTRL) c &= 0x1F;
    size_t n = 0;
    if (mods & INPUT_MOD_ALT) out[n++] = 0x1B;
    return n + host_internal::utf8_encode(c, out + n);
}

size_t encode_paste_mark(bool start, bool bracketed, char out[HOST_KEY_BYTES]) {
    if (!bracketed) return 0;
    return put(out, "\x1b[%d~", start ? 200 : 201);
}

size_t encode_mouse_move(HostMouseReported* told, int mode, int encoding, int row, int col,
                         int modifiers, char out[HOST_KEY_BYTES]) {
    if (mode == HOST_MOUSE_NONE || (row == told->row && col == told->col)) return 0;
    told->row = row;
    told->col = col;
    if (mode != HOST_MOUSE_MOVE && !(mode == HOST_MOUSE_DRAG && told->buttons)) return 0;
    // A drag is told as the lowest button held; 3 is motion with none.
    int button = told->buttons & 1 ? 0 : told->buttons & 2 ? 1 : told->buttons & 4 ? 2 : 3;
    return mouse_report(encoding, 32 + button, true, modifiers, row, col, out);
}

size_t encode_mouse_button(HostMouseReported* told, int mode, int encoding, int button,
                           bool pressed, int modifiers, char out[HOST_KEY_BYTES]) {
    if (mode == HOST_MOUSE_NONE) return 0;
    if (button >= 1 && button <= 3) {
        int bit = 1 << (button - 1);
        if (((told->buttons & bit) != 0) == pressed) return 0;
        told->buttons ^= bit;
        return mouse_report(encoding, button - 1, pressed, modifiers, told->row, told->col, out);
    }
    if (button >= 4 && button <= 7)
        return mouse_report(encoding, 64 + button - 4, pressed, modifiers, told->row, told->col,
                            out);
    return 0;
}

void mouse_modes_after(uint32_t private_mode, bool set, int* mode, int* encoding) {
    switch (private_mode) {
        case 1000:
            *mode = set ? HOST_MOUSE_CLICK : HOST_MOUSE_NONE;
            return;
        case 1002:
            *mode = set ? HOST_MOUSE_DRAG : HOST_MOUSE_NONE;
            return;
        case 1003:
            *mode = set ? HOST_MOUSE_MOVE : HOST_MOUSE_NONE;
            return;
        default:
            break;
    }
    int form = private_mode == 1005   ? HOST_MOUSE_UTF8
               : private_mode == 1006 ? HOST_MOUSE_SGR
               : private_mode == 1015 ? HOST_MOUSE_URXVT
                                      : HOST_MOUSE_X10;
    if (form == HOST_MOUSE_X10) return;
    if (set)
        *encoding = form;
    else if (*encoding == form)
        *encoding = HOST_MOUSE_X10;
}
