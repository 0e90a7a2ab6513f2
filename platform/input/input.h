// Terminal input to PC input: a pure function of the bytes that arrived and
// the time that passed. Used by the terminal backend of the console and by
// the console host, which decodes the user's terminal before the child sees
// anything.
#pragma once

#include <cstdint>

// Key codes (ASCII, or 256 + BIOS scan code).
enum KeyCode : int {
    PC_KEY_NONE = 0,
    PC_KEY_BACKSPACE = 8,
    PC_KEY_TAB = 9,
    PC_KEY_RETURN = 13,
    PC_KEY_ESC = 27,
    PC_KEY_SPACE = 32,
    PC_KEY_SHIFT_TAB = 271,
    PC_KEY_ALT_Q = 272,
    PC_KEY_ALT_A = 286,
    PC_KEY_ALT_X = 301,
    PC_KEY_F1 = 315,
    PC_KEY_F10 = 324,
    PC_KEY_HOME = 327,
    PC_KEY_UP = 328,
    PC_KEY_PGUP = 329,
    PC_KEY_LEFT = 331,
    PC_KEY_RIGHT = 333,
    PC_KEY_END = 335,
    PC_KEY_DOWN = 336,
    PC_KEY_PGDN = 337,
    PC_KEY_INS = 338,
    PC_KEY_DEL = 339,
    PC_KEY_CTRL_END = 373,
};

// Key code of Alt with a letter ('A'..'Z' or 'a'..'z'): 256 + its scan code.
int alt_letter_key(int letter);

// INPUT_KEY: a key, with or without a PC code. INPUT_MOUSE: a mouse report.
// INPUT_PASTE: the start or end mark of a bracketed paste. INPUT_OTHER:
// bytes that mean nothing to the PC (a report, a sequence not known, a
// broken character); they are still the user's, and the console host
// passes them on.
enum InputKind : int { INPUT_KEY = 1, INPUT_MOUSE = 2, INPUT_PASTE = 3, INPUT_OTHER = 4 };

// The terminal's named keys, by what they are (for the console host, which
// sends them on in the form the child's modes ask for).
enum InputNamedKey : int {
    NAMED_NONE = 0,
    NAMED_UP,
    NAMED_DOWN,
    NAMED_RIGHT,
    NAMED_LEFT,
    NAMED_HOME,
    NAMED_END,
    NAMED_PGUP,
    NAMED_PGDN,
    NAMED_INS,
    NAMED_DEL,
    NAMED_F1,  // .. NAMED_F12 in order
    NAMED_F12 = NAMED_F1 + 11,
    NAMED_COUNT
};

// Modifier bits as xterm counts them (its parameter is 1 + these).
constexpr int INPUT_MOD_SHIFT = 1, INPUT_MOD_ALT = 2, INPUT_MOD_CTRL = 4, INPUT_MOD_META = 8;

// Every event keeps the bytes it was read from, so that nothing the user
// typed is lost on its way to a program that wants the terminal's own
// bytes. A sequence is never longer than the decoder's pending buffer.
constexpr int INPUT_RAW_MAX = 64;

struct InputEvent {
    int kind;
    int key;       // INPUT_KEY: the PC key code, 0 when the PC has none (a character outside
                   // code page 437); INPUT_PASTE: 1 at the start, 0 at the end
    int named;     // INPUT_KEY: the named key (InputNamedKey), else NAMED_NONE
    int modifiers; // INPUT_KEY with a named key, INPUT_MOUSE: INPUT_MOD_* bits
    int buttons;  // INPUT_MOUSE: buttons held after the event, bit 0 left, bit 1 right, bit 2 middle
    int row, col; // INPUT_MOUSE: 0-based cell of the pointer
    int button;   // INPUT_MOUSE: 0 left, 1 middle, 2 right, 3 motion only, 4/5 wheel
    bool pressed; // INPUT_MOUSE: a press (false: release or motion)
    int raw_length;
    uint8_t raw[INPUT_RAW_MAX];
};

// Esc alone counts as Esc once this much time has passed without the rest
// of a sequence. A terminal sends a sequence in one write, so its bytes
// come together; the wait only covers a sequence cut by a slow line.
constexpr int ESC_TIMEOUT_MS = 10;

// The console host's word for "this Esc is complete", sent to our own
// programs in place of a lone ESC so that they need not wait for the rest
// of a sequence the host already knows will not come. It is the form
// terminals with an unambiguous key protocol send for Esc.
constexpr char INPUT_LONE_ESC[] = "\x1b[27u";

struct InputDecoder {
    uint8_t pending[64];
    int pending_count;
    int64_t pending_since_ms;
    int buttons;
};

void input_decoder_init(InputDecoder* decoder);

// Feeds bytes that arrived at `now_ms`; writes at most `max_events` events
// and returns how many. Bytes of an unfinished sequence stay pending. Every
// event takes at least one byte, so room for `count` + 64 events never runs
// short; with less, what does not fit stays pending (up to 64 bytes) and
// comes out of the next call.
int input_decode(InputDecoder* decoder, const uint8_t* bytes, int count, int64_t now_ms,
                 InputEvent* events, int max_events);

// Called when no byte arrived: completes what is pending once the timeout
// has passed (a lone Esc becomes Esc).
int input_decode_idle(InputDecoder* decoder, int64_t now_ms, InputEvent* events, int max_events);

// Milliseconds until input_decode_idle has something to do; -1 when nothing
// is pending.
int input_decode_timeout(const InputDecoder* decoder, int64_t now_ms);
