// What the console host sends a child for a key, a character, a paste mark
// or the mouse, in the input modes the child asked for: xterm's forms,
// which the child's TERM promises. Pure functions, apart from the little
// the mouse must remember between reports.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest encoding.
constexpr size_t HOST_KEY_BYTES = 64;

// The child's modes that change how its keys are encoded.
struct HostKeyModes {
    bool cursor_keys_application;  // DECCKM: the cursor keys as ESC O A ...
    bool newline_mode;             // LNM: Return as CR LF
};

// A named key (ChildKey) with INPUT_MOD_SHIFT, INPUT_MOD_ALT and
// INPUT_MOD_CTRL. Returns the length, 0 for no key.
size_t encode_key(int key, int modifiers, HostKeyModes modes, char out[HOST_KEY_BYTES]);
// A character with modifiers: as UTF-8, Alt as an Esc before it, Ctrl with
// a letter as its control code, and the forms that have no such code
// (Ctrl with a digit, say) as CSI code ; modifiers u.
size_t encode_char(uint32_t c, int modifiers, char out[HOST_KEY_BYTES]);
// The start or end mark of a paste: only for a child that asked for them.
size_t encode_paste_mark(bool start, bool bracketed, char out[HOST_KEY_BYTES]);

// What the child was last told of the mouse: where it is, and the buttons
// held (bit 0 button 1, the left; bit 1 button 2, the middle; bit 2 the
// right). A move to where the child was told the mouse is says nothing.
struct HostMouseReported {
    int row, col;
    int buttons;
};

// The mouse moved to a cell (0-based): a report in the modes that report
// motion (HostMouseMode), in the child's encoding (HostMouseEncoding).
size_t encode_mouse_move(HostMouseReported* told, int mode, int encoding, int row, int col,
                         int modifiers, char out[HOST_KEY_BYTES]);
// A button pressed or released where the mouse is: 1 left, 2 middle,
// 3 right; 4 to 7 the wheel (4 up, 5 down; a press only). A press of a
// button held, or a release of one not held, says nothing.
size_t encode_mouse_button(HostMouseReported* told, int mode, int encoding, int button,
                           bool pressed, int modifiers, char out[HOST_KEY_BYTES]);

// The mouse modes after the child set or reset a private mode (1000, 1002,
// 1003: what is reported; 1005, 1006, 1015: the encoding); other modes
// leave them. A reset of any reporting mode ends reporting; a reset of an
// encoding goes back to the old form only if it is the one in force.
void mouse_modes_after(uint32_t private_mode, bool set, int* mode, int* encoding);
