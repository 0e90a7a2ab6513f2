// The console host's input path: the user's keys and clicks, seen by the
// loader first (blanker, key wait, lone-Esc timing) and passed on to the
// child as the terminal sent them: the bytes of each key as they came,
// named keys (arrows, Home, F1, ...) with all their modifiers in the form
// the child's cursor-key mode asks for, mouse reports and paste marks only
// in the modes the child asked for. Input read with the key that ended a
// wait, and input held back after a lone Esc, wait here for their turn.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "loader/core.h"
#include "loader/host/host_internal.h"
#include "loader/host/host_keys.h"
#include "platform/console/console.h"
#include "platform/input/input.h"

using namespace host_internal;

bool host_internal::holding(const HostState* host) {
    return host->held_until_ms > 0;
}

namespace {

// What one round sends the child, gathered so that a paste goes in a few
// writes rather than one per character.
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

HostKeyModes key_modes(const HostState* host) {
    return HostKeyModes{host->cursor_keys_application, host->newline_mode};
}

// A key code without the terminal's bytes (the tests' fake console).
void send_key(HostState* host, Typed* t, int key_code) {
    KeySend k = key_to_send(key_code);
    char bytes[HOST_KEY_BYTES];
    size_t n = 0;
    if (k.kind == SEND_CHAR)
        n = encode_char(k.value, k.modifiers, bytes);
    else if (k.kind == SEND_KEY)
        n = encode_key(static_cast<int>(k.value), k.modifiers, key_modes(host), bytes);
    type_bytes(t, bytes, n);
}

// The child numbers buttons 1 left, 2 middle, 3 right; the console's
// button bits are 0 left, 1 right, 2 middle.
constexpr int BIT_TO_BUTTON[3] = {1, 3, 2};

// What is typed within this time after a lone Esc is held back from a
// program that is not ours: the host took that long to know the Esc was
// alone, and the program's own wait for the rest of a sequence must not
// see the next key glued to it. Our own programs are told the Esc is
// complete instead.
constexpr int ESC_HOLD_MS = ESC_TIMEOUT_MS + 15;

int child_named_key(int named) {
    static constexpr int KEYS[] = {
        CHILD_KEY_UP,  CHILD_KEY_DOWN,   CHILD_KEY_RIGHT,    CHILD_KEY_LEFT, CHILD_KEY_HOME,
        CHILD_KEY_END, CHILD_KEY_PAGEUP, CHILD_KEY_PAGEDOWN, CHILD_KEY_INS,  CHILD_KEY_DEL,
    };
    if (named >= NAMED_F1) return CHILD_KEY_F1 + named - NAMED_F1;
    return KEYS[named - NAMED_UP];
}

// Where the mouse is; a report only in the modes that report motion.
void send_mouse_move(HostState* host, Typed* t, int row, int col, int mods) {
    char bytes[HOST_KEY_BYTES];
    type_bytes(t, bytes,
               encode_mouse_move(&host->mouse_reported, host->mouse_mode, host->mouse_encoding, row,
                                 col, mods, bytes));
}

// A button (the child's number) pressed or released where the mouse is.
void send_mouse_button(HostState* host, Typed* t, int button, bool pressed, int mods) {
    char bytes[HOST_KEY_BYTES];
    type_bytes(t, bytes,
               encode_mouse_button(&host->mouse_reported, host->mouse_mode, host->mouse_encoding,
                                   button, pressed, mods, bytes));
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
        send_key(host, t, e.key);
        return e.key == PC_KEY_ESC && !ours(host);
    }
    if (e.named != NAMED_NONE && !(e.modifiers & INPUT_MOD_META)) {
        // In the child's cursor-key mode and xterm's form, which its TERM
        // promises, whatever dialect the user's terminal speaks.
        char bytes[HOST_KEY_BYTES];
        type_bytes(t, bytes,
                   encode_key(child_named_key(e.named), e.modifiers, key_modes(host), bytes));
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
bool handle_mouse(HostState* host, Typed* t, const InputEvent& e, bool forward, bool was_blanked) {
    bool got = false;
    int mod = e.modifiers;
    int pressed = e.buttons & ~host->buttons_held & 7;
    int released = host->buttons_held & ~e.buttons & 7;
    host->buttons_held = e.buttons & 7;
    bool wheel = e.pressed && (e.button == 4 || e.button == 5);
    bool to_child = forward && host->mouse_mode != HOST_MOUSE_NONE && e.row >= 0 &&
                    e.row < SCREEN_ROWS && e.col >= 0 && e.col < SCREEN_COLS;
    if (to_child) send_mouse_move(host, t, e.row, e.col, mod);
    for (int bit = 0; bit < 3; ++bit) {
        int mask = 1 << bit;
        if (pressed & mask) {
            if (was_blanked) {
                host->swallow_release |= mask;
                continue;
            }
            got = true;
            if (!forward) host->swallow_release |= mask;  // the click ended the wait
            if (to_child) send_mouse_button(host, t, BIT_TO_BUTTON[bit], true, mod);
        }
        if (released & mask) {
            if (host->swallow_release & mask) {
                host->swallow_release &= ~mask;
                continue;
            }
            if (to_child) send_mouse_button(host, t, BIT_TO_BUTTON[bit], false, mod);
        }
    }
    if (wheel && !was_blanked) {
        got = true;
        if (to_child) send_mouse_button(host, t, e.button, true, mod);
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
            char mark[HOST_KEY_BYTES];
            type_bytes(&typed, mark, encode_paste_mark(e.key != 0, host->bracketed_paste, mark));
        } else if (e.kind == INPUT_OTHER) {
            if (forward && !was_blanked)
                type_bytes(&typed, e.raw, static_cast<size_t>(e.raw_length));
        } else if (e.kind == INPUT_MOUSE) {
            if (handle_mouse(host, &typed, e, forward, was_blanked)) got = true;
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

void note_input_mode(HostState* host, char leader, uint32_t mode, bool set) {
    if (leader == 0) {
        if (mode == 20) host->newline_mode = set;
        return;
    }
    if (leader != '?') return;
    if (mode == 1)
        host->cursor_keys_application = set;
    else if (mode == 2004)
        host->bracketed_paste = set;
    else
        mouse_modes_after(mode, set, &host->mouse_mode, &host->mouse_encoding);
    // A button let go while nothing was reported was never told: reports
    // start again from none held, or the next press would be taken for one
    // already told.
    if (host->mouse_mode == HOST_MOUSE_NONE) host->mouse_reported.buttons = 0;
}

void reset_input_modes(HostState* host) {
    host->cursor_keys_application = false;
    host->bracketed_paste = false;
    host->newline_mode = false;
    host->mouse_mode = HOST_MOUSE_NONE;
    host->mouse_encoding = HOST_MOUSE_X10;
    host->mouse_reported.buttons = 0;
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
