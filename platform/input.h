// Terminal input to PC input: a pure function of the bytes that arrived and
// the time that passed. Used by the terminal backend of the console and by
// the console host, which decodes the user's terminal before the child sees
// anything.
#pragma once

#include <cstdint>

// Key codes (ASCII, or 256 + BIOS scan code).
enum KeyCode : int {
    KEY_NONE = 0,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_RETURN = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
    KEY_SHIFT_TAB = 271,
    KEY_ALT_Q = 272,
    KEY_ALT_A = 286,
    KEY_ALT_X = 301,
    KEY_F1 = 315,
    KEY_F10 = 324,
    KEY_HOME = 327,
    KEY_UP = 328,
    KEY_PGUP = 329,
    KEY_LEFT = 331,
    KEY_RIGHT = 333,
    KEY_END = 335,
    KEY_DOWN = 336,
    KEY_PGDN = 337,
    KEY_INS = 338,
    KEY_DEL = 339,
    KEY_CTRL_END = 373,
};

// Key code of Alt with a letter ('A'..'Z' or 'a'..'z'): 256 + its scan code.
int alt_letter_key(int letter);

enum InputKind : int { INPUT_KEY = 1, INPUT_MOUSE = 2 };

struct InputEvent {
    int kind;
    int key;      // INPUT_KEY: the key code
    int buttons;  // INPUT_MOUSE: buttons held after the event, bit 0 left, bit 1 right, bit 2 middle
    int row, col; // INPUT_MOUSE: 0-based cell of the pointer
    int button;   // INPUT_MOUSE: 0 left, 1 middle, 2 right, 3 motion only, 4/5 wheel
    bool pressed; // INPUT_MOUSE: a press (false: release or motion)
};

// Esc alone counts as Esc once this much time has passed without the rest
// of a sequence.
constexpr int ESC_TIMEOUT_MS = 50;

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
