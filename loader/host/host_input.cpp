// The console host's input path: the user's keys and clicks, seen by the
// loader first (blanker, key wait, lone-Esc timing) and passed on to the
// child as the terminal sent them: the bytes of each key as they came,
// named keys (arrows, Home, F1, ...) with all their modifiers in the form
// the child's cursor-key mode asks for, mouse reports and paste marks only
// in the modes the child asked for. Input read with the key that ended a
// wait, and input held back after a lone Esc, wait here for their turn.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "loader/core.h"
#include "loader/host/host_internal.h"
#include "platform/console/console.h"
#include "platform/input/input.h"

using namespace host_internal;

bool host_internal::holding(const HostState* host) {
    return host->held_until_ms > 0;
}

namespace {

// What one round sends the child, gathered so that a paste goes in a few
// writes rather than one per character. The emulator writes its encodings
// straight to the child, so the gathered bytes go first.
struct Typed {
    HostState* host;
    size_t length;
    char bytes[2048];
};

void flush_typed(Typed* t) {
    if (t->length > 0) write_to_child(t->bytes, t->length, t->host);
    t->length = 0;
}

void type_bytes(Typed* t, const void* bytes, size_t length) {
    if (t->length + length > sizeof t->bytes) flush_typed(t);
    memcpy(t->bytes + t->length, bytes, length);
    t->length += length;
}

// A key code without the terminal's bytes (the tests' fake console).
void send_key(HostState* host, int key_code) {
    KeySend k = key_to_send(key_code);
    VTermModifier mod = static_cast<VTermModifier>(k.modifiers);
    if (k.kind == SEND_CHAR) {
        if (k.value < 32 || k.value == 127) {
            char b = static_cast<char>(k.value);
            if (k.modifiers & VTERM_MOD_ALT) write_to_child("\x1b", 1, host);
            write_to_child(&b, 1, host);
        } else {
            vterm_keyboard_unichar(host->vt, k.value, mod);
        }
    } else if (k.kind == SEND_KEY) {
        vterm_keyboard_key(host->vt, static_cast<VTermKey>(k.value), mod);
    }
}

// The emulator numbers buttons 1 left, 2 middle, 3 right; the console's
// button bits are 0 left, 1 right, 2 middle.
constexpr int BIT_TO_VTERM[3] = {1, 3, 2};

// What is typed within this time after a lone Esc is held back from a
// program that is not ours: the host took that long to know the Esc was
// alone, and the program's own wait for the rest of a sequence must not
// see the next key glued to it. Our own programs are told the Esc is
// complete instead.
constexpr int ESC_HOLD_MS = ESC_TIMEOUT_MS + 15;

VTermKey vterm_named_key(int named) {
    static constexpr VTermKey KEYS[] = {
        VTERM_KEY_UP,  VTERM_KEY_DOWN,   VTERM_KEY_RIGHT,    VTERM_KEY_LEFT, VTERM_KEY_HOME,
        VTERM_KEY_END, VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN, VTERM_KEY_INS,  VTERM_KEY_DEL,
    };
    if (named >= NAMED_F1) return static_cast<VTermKey>(VTERM_KEY_FUNCTION(named - NAMED_F1 + 1));
    return KEYS[named - NAMED_UP];
}

// The emulator's modifier bits are xterm's Shift, Alt and Ctrl.
VTermModifier vterm_modifiers(int modifiers) {
    return static_cast<VTermModifier>(modifiers &
                                      (INPUT_MOD_SHIFT | INPUT_MOD_ALT | INPUT_MOD_CTRL));
}

// Mouse reports are encoded by the emulator, which knows the child's mode;
// its urxvt form (1015) leaves out the 32 that the form adds to the button
// code, as the old form does, so that report is mended on its way.
struct MouseReport {
    char bytes[64];
    size_t length;
};

void capture_report(const char* bytes, size_t length, void* user) {
    MouseReport* r = static_cast<MouseReport*>(user);
    size_t n = std::min(length, sizeof r->bytes - r->length);
    memcpy(r->bytes + r->length, bytes, n);
    r->length += n;
}

void mend_urxvt_report(MouseReport* r) {
    if (r->length < 4 || r->bytes[0] != 0x1B || r->bytes[1] != '[' || r->bytes[2] < '0' ||
        r->bytes[2] > '9' || r->bytes[r->length - 1] != 'M')
        return;
    int code = 0;
    size_t i = 2;
    while (i < r->length && r->bytes[i] >= '0' && r->bytes[i] <= '9')
        code = code * 10 + (r->bytes[i++] - '0');
    char mended[64];
    int n = snprintf(mended, sizeof mended, "\x1b[%d%.*s", code + 32,
                     static_cast<int>(r->length - i), r->bytes + i);
    if (n <= 0 || n >= static_cast<int>(sizeof mended)) return;
    memcpy(r->bytes, mended, static_cast<size_t>(n));
    r->length = static_cast<size_t>(n);
}

void start_report(HostState* host, MouseReport* r) {
    vterm_output_set_callback(host->vt, capture_report, r);
}

void send_report(HostState* host, MouseReport* r) {
    vterm_output_set_callback(host->vt, write_to_child, host);
    mend_urxvt_report(r);
    if (r->length > 0) write_to_child(r->bytes, r->length, host);
}

// Where the mouse is; a report only in the modes that report motion.
void send_mouse_move(HostState* host, int row, int col, VTermModifier mod) {
    MouseReport r{};
    start_report(host, &r);
    vterm_mouse_move(host->vt, row, col, mod);
    send_report(host, &r);
}

// A button (the emulator's number) pressed or released where the mouse is.
void send_mouse_button(HostState* host, int button, bool pressed, VTermModifier mod) {
    MouseReport r{};
    start_report(host, &r);
    vterm_mouse_button(host->vt, button, pressed, mod);
    send_report(host, &r);
}

// A key of the keypad in its application form (ESC O M, ESC O j ...): the
// user's terminal sends it so while the child asks for that form.
bool application_keypad_key(const InputEvent& e) {
    if (e.raw_length != 3 || e.raw[0] != 0x1B || e.raw[1] != 'O') return false;
    uint8_t final = e.raw[2];
    return final == 'M' || final == 'X' || (final >= 'j' && final <= 'y');
}

bool lone_esc(const InputEvent& e) {
    return e.key == PC_KEY_ESC && e.raw_length == 1 && e.raw[0] == 0x1B;
}

// Our own programs: the screen kit's, and a program reading its keys
// through our decoder (the command interpreter's line editor).
bool ours(const HostState* host) {
    return host->kit_depth > 0 || host->decoder_depth > 0;
}

// One key to the child. Returns whether it was a lone Esc given to a
// program that must not see the next key glued to it.
bool forward_key(HostState* host, Typed* t, const InputEvent& e) {
    if (e.raw_length == 0) {
        flush_typed(t);
        send_key(host, e.key);
        return e.key == PC_KEY_ESC && !ours(host);
    }
    if (e.named != NAMED_NONE && !(e.modifiers & INPUT_MOD_META)) {
        // In the child's cursor-key mode and xterm's form, which its TERM
        // promises, whatever dialect the user's terminal speaks.
        flush_typed(t);
        vterm_keyboard_key(host->vt, vterm_named_key(e.named), vterm_modifiers(e.modifiers));
        return false;
    }
    if (lone_esc(e) && ours(host)) {
        type_bytes(t, INPUT_LONE_ESC, sizeof INPUT_LONE_ESC - 1);
        return false;
    }
    // A child back in the numeric mode before the user's terminal is gets
    // the key's character (Return for Enter).
    if (application_keypad_key(e) && !host->keypad_application && e.key > 0 && e.key < 128) {
        char c = static_cast<char>(e.key);
        type_bytes(t, &c, 1);
        return false;
    }
    type_bytes(t, e.raw, static_cast<size_t>(e.raw_length));
    return lone_esc(e);
}

// Events older than all that is kept go ahead of it; what does not fit is
// the newest.
void keep_in_front(HostState* host, const InputEvent* events, int count) {
    count = std::min(count, HOST_TYPE_AHEAD);
    int keep = std::min(host->pending_count, HOST_TYPE_AHEAD - count);
    memmove(host->pending + count, host->pending, sizeof(InputEvent) * static_cast<size_t>(keep));
    memcpy(host->pending, events, sizeof(InputEvent) * static_cast<size_t>(count));
    host->pending_count = count + keep;
}

// After a lone Esc: the rest waits its turn, in order.
void hold_back(HostState* host, const InputEvent* events, int count) {
    int n = std::min(HOST_INPUT_QUEUE - host->held_count, count);
    memcpy(host->held + host->held_count, events, sizeof(InputEvent) * static_cast<size_t>(n));
    host->held_count += n;
    host_note_activity(host);
}

// A mouse report: the buttons pressed and released since the last one, and
// the wheel. The press that wakes the screen or ends a wait is the loader's,
// and so is its release. Returns whether a press got through.
bool handle_mouse(HostState* host, const InputEvent& e, bool forward, bool was_blanked) {
    bool got = false;
    VTermModifier mod = vterm_modifiers(e.modifiers);
    int pressed = e.buttons & ~host->buttons_held & 7;
    int released = host->buttons_held & ~e.buttons & 7;
    host->buttons_held = e.buttons & 7;
    bool wheel = e.pressed && (e.button == 4 || e.button == 5);
    bool to_child = forward && host->mouse_mode != VTERM_PROP_MOUSE_NONE && e.row >= 0 &&
                    e.row < SCREEN_ROWS && e.col >= 0 && e.col < SCREEN_COLS;
    if (to_child) send_mouse_move(host, e.row, e.col, mod);
    for (int bit = 0; bit < 3; ++bit) {
        int mask = 1 << bit;
        if (pressed & mask) {
            if (was_blanked) {
                host->swallow_release |= mask;
                continue;
            }
            got = true;
            if (!forward) host->swallow_release |= mask;  // the click ended the wait
            if (to_child) send_mouse_button(host, BIT_TO_VTERM[bit], true, mod);
        }
        if (released & mask) {
            if (host->swallow_release & mask) {
                host->swallow_release &= ~mask;
                continue;
            }
            if (to_child) send_mouse_button(host, BIT_TO_VTERM[bit], false, mod);
        }
    }
    if (wheel && !was_blanked) {
        got = true;
        if (to_child) send_mouse_button(host, e.button, true, mod);
    }
    return got;
}

// Handles events of the user's input in order. With `forward` they go to
// the child in the modes the child asked for; the result tells whether a
// key or a button press got through (not swallowed by a blanked screen).
bool handle_events(HostState* host, const InputEvent* events, int count, bool forward) {
    Typed typed;
    typed.host = host;
    typed.length = 0;
    bool got = false;
    // A terminal too small shows its message in place of the screen; what
    // is typed at it meanwhile is nobody's.
    bool too_small = !console_size_ok();
    for (int i = 0; i < count; ++i) {
        if (forward && holding(host)) {
            hold_back(host, events + i, count - i);
            break;
        }
        if (got && !forward) {
            // The wait is over; what was typed after the key is kept.
            keep_in_front(host, events + i, count - i);
            break;
        }
        const InputEvent& e = events[i];
        bool was_blanked = host->blanker.blanked;
        host_note_activity(host);
        if (too_small) {
            if (e.kind == INPUT_MOUSE) host->buttons_held = e.buttons & 7;
            continue;
        }
        if (!was_blanked && scrollback_input(host, e)) continue;  // the view's own
        if (e.kind == INPUT_KEY) {
            if (was_blanked) continue;  // the key that wakes the screen is nobody's
            got = true;
            if (forward && forward_key(host, &typed, e))
                host->held_until_ms = now_ms() + ESC_HOLD_MS;
        } else if (e.kind == INPUT_PASTE) {
            // The marks reach a child that asked for them (mode 2004).
            if (!forward) continue;
            flush_typed(&typed);
            if (e.key)
                vterm_keyboard_start_paste(host->vt);
            else
                vterm_keyboard_end_paste(host->vt);
        } else if (e.kind == INPUT_OTHER) {
            if (forward && !was_blanked)
                type_bytes(&typed, e.raw, static_cast<size_t>(e.raw_length));
        } else if (e.kind == INPUT_MOUSE) {
            flush_typed(&typed);
            if (handle_mouse(host, e, forward, was_blanked)) got = true;
        }
    }
    flush_typed(&typed);
    return got;
}

// What was held back after a lone Esc, once its time has come; it may hold
// back again behind another Esc among it.
bool release_held(HostState* host, bool forward) {
    if (!holding(host) || now_ms() < host->held_until_ms) return false;
    InputEvent events[HOST_INPUT_QUEUE];
    int count = host->held_count;
    memcpy(events, host->held, sizeof(InputEvent) * static_cast<size_t>(count));
    host->held_count = 0;
    host->held_until_ms = 0;
    return handle_events(host, events, count, forward);
}

}  // namespace

namespace host_internal {

bool handle_input(HostState* host, bool forward) {
    bool got = release_held(host, forward);
    // What is kept goes first, all of it in this round: a program reading
    // what came before its question's answer gets all of it, and none comes
    // behind keys that follow. The terminal is read after it.
    while (true) {
        // Only as far as the held-back queue can take it; the rest waits
        // where it is.
        int room = HOST_INPUT_QUEUE;
        if (forward && holding(host)) room = std::min(room, HOST_INPUT_QUEUE - host->held_count);
        InputEvent events[HOST_INPUT_QUEUE];
        int count = std::min(host->pending_count, room);
        memcpy(events, host->pending, sizeof(InputEvent) * static_cast<size_t>(count));
        host->pending_count -= count;
        memmove(host->pending, host->pending + count,
                sizeof(InputEvent) * static_cast<size_t>(host->pending_count));
        bool last = host->pending_count == 0;
        if (last && room > count) count += console_read_events(events + count, room - count);
        bool taken = handle_events(host, events, count, forward);
        got = got || taken;
        // A wait ended by a key keeps the rest; a full held-back queue too.
        if (last || count == 0 || (taken && !forward)) return got;
    }
}

bool forward_events(HostState* host, const InputEvent* events, int count) {
    return handle_events(host, events, count, true);
}

void answer_to_child(const char* bytes, size_t len, void* user) {
    HostState* host = static_cast<HostState*>(user);
    int slot = host->answer_next;
    size_t kept = std::min(len, sizeof host->answers[slot]);
    memcpy(host->answers[slot], bytes, kept);
    host->answer_length[slot] = static_cast<int>(kept);
    host->answer_next = (slot + 1) % HOST_ANSWER_LOG;
    write_to_child(bytes, len, user);
}

void keep_typed_ahead(HostState* host, const uint8_t* bytes, int length) {
    // The answers nobody read, oldest first, each where it is found.
    uint8_t typed[HOST_INPUT_QUEUE * INPUT_RAW_MAX];
    int n = std::min(length, static_cast<int>(sizeof typed));
    memcpy(typed, bytes, static_cast<size_t>(n));
    for (int k = 0; k < HOST_ANSWER_LOG; ++k) {
        int slot = (host->answer_next + k) % HOST_ANSWER_LOG;
        int a = host->answer_length[slot];
        if (a == 0) continue;
        host->answer_length[slot] = 0;
        for (int at = 0; at + a <= n; ++at) {
            if (memcmp(typed + at, host->answers[slot], static_cast<size_t>(a)) != 0) continue;
            memmove(typed + at, typed + at + a, static_cast<size_t>(n - at - a));
            n -= a;
            break;
        }
    }
    if (n == 0) return;
    // The keys as the user's terminal sent them, ahead of what came since.
    InputEvent events[HOST_TYPE_AHEAD];
    InputDecoder decoder;
    input_decoder_init(&decoder);
    int64_t now = now_ms();
    int count = input_decode(&decoder, typed, n, now, events, HOST_TYPE_AHEAD);
    count += input_decode_idle(&decoder, now + ESC_TIMEOUT_MS + 1, events + count,
                               HOST_TYPE_AHEAD - count);
    keep_in_front(host, events, count);
}

void put_back_returned_keys(HostState* host) {
    keep_in_front(host, host->returned, host->returned_count);
    host->returned_count = 0;
}

// A child has ended: what it had no time to take is the next program's.
void hand_on_held_input(HostState* host) {
    int keep = std::min(host->held_count, HOST_TYPE_AHEAD - host->pending_count);
    memcpy(host->pending + host->pending_count, host->held,
           sizeof(InputEvent) * static_cast<size_t>(keep));
    host->pending_count += keep;
    host->held_count = 0;
    host->held_until_ms = 0;
}

}  // namespace host_internal

// ------------------------------------------------------- the key encoder

// The encoder keeps its own view of the child's input modes: it is told
// each as the emulator reads it, and nothing else of the output.
void host_internal::key_encoder_open(HostState* host) {
    host->vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
    if (!host->vt) return;
    vterm_set_utf8(host->vt, 1);
    vterm_output_set_callback(host->vt, write_to_child, host);
    vterm_state_reset(vterm_obtain_state(host->vt), 1);
}

void host_internal::key_encoder_close(HostState* host) {
    if (host->vt) vterm_free(host->vt);
    host->vt = nullptr;
}

void host_internal::key_encoder_mode(HostState* host, const char* sequence) {
    if (host->vt) vterm_input_write(host->vt, sequence, strlen(sequence));
}
