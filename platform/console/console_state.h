// The console's own state and the seam between its parts: console.cpp keeps
// the PC side (video memory, BIOS cursor and mode, the keyboard buffer, the
// mouse driver's counters), terminal_backend.cpp draws it on a terminal and
// reads the terminal's bytes, and a test's stand-in (seam.h) may take the
// terminal's place. Not for the programs.
#pragma once

#include <cstdint>

#include "platform/console/console.h"
#include "platform/input/input.h"

constexpr int KEY_BUFFER_SIZE = 32;
// Mouse motion per character cell, in the driver's counting units; the PC
// driver counts 8 per character in text mode.
constexpr int MICKEYS_PER_CELL = 8;

struct ConsoleState {
    bool open;
    bool prepared;         // the state is set up; the terminal is opened later
    bool outside_session;  // prepared before a session began: the user's own terminal
    uint8_t video[VIDEO_BYTES];
    int mode;
    int cursor_row, cursor_col;
    int cursor_start, cursor_end;
    int border;
    bool signal_on;
    bool blanked;             // the console host's blanker
    bool cells_on;            // the terminal shows `cells`, not video memory
    bool keypad_application;  // the user's terminal's keypad sends the application forms
    TermCell cells[SCREEN_ROWS * SCREEN_COLS];

    int keys[KEY_BUFFER_SIZE];  // BIOS keyboard buffer, a ring
    int key_head, key_count;

    bool mouse_present;
    int mouse_buttons;  // bit 0 left, bit 1 right, bit 2 middle
    int button_latch;   // pressed since the last button read, held or not
    int mouse_dx, mouse_dy;
    int press_count[3];              // left, right, middle, as function 05h numbers them
    int press_row[3], press_col[3];  // where the last press of each was
    int wheel;                       // steps since the last read, negative up
    bool pointer_known;              // a terminal's pointer has said where it is
    int pointer_row, pointer_col;

    bool speaker;
    int tone;
    uint32_t speaker_start_tick;

    // The end of the next wait on the machine clock (ms), -1 only input;
    // without wake_set a wait lasts at most a tick.
    bool wake_set;
    int64_t wake_ms;
    bool drawn_since_wait;  // the terminal was drawn since the host last heard 'W'

    int host_fd;  // the console host's activity pipe, -1 without one
    bool host_fd_checked;
    bool kit_program;  // the program told the host it is one of the screen kit
    bool activity_sent;
    uint32_t activity_tick;
    int activity_count;
};

extern ConsoleState g_console;

// Cursor hidden the way the BIOS hides it: bit 5 of the start line, or a
// start below the end.
bool cursor_shape_hidden(int start, int end);

// Keyboard buffer and mouse driver fed by either backend.
void console_push_key(int key);
void console_apply_mouse(const InputEvent& event);
void console_reset_state(bool mono);

// How a cell's attribute looks on a terminal with `colours` colours (16, 8,
// or 0 for none): colours in ANSI order and the renditions.
struct CellStyle {
    int fg, bg;
    bool bold, blink, underline, reverse, invisible;
};
CellStyle cell_style(int attribute, bool mono_mode, int colours);

// How a glyph is drawn on a terminal whose character set lacks it: a VT100
// line-drawing character (its letter in the terminfo "acsc" string), or
// else a printable ASCII look-alike.
struct GlyphFallback {
    bool line_drawing;
    char ch;
};
GlyphFallback cp437_fallback(uint8_t ch);

// The terminal backend.
int terminal_open();
void terminal_close();
void terminal_use_cells(bool on);
void terminal_keypad(bool application);
void terminal_draw();  // the screen shown and the cursor onto the terminal, changed cells only
void terminal_restore_now();  // async-signal-safe
void terminal_pump(bool apply, InputEvent* raw, int max_raw, int* raw_count);
void terminal_wait(int timeout_ms);  // until input arrives or the time is up; -1 no limit
int terminal_input_timeout_ms();
int terminal_input_fd();
void terminal_notify_resize(int fd);
void terminal_bell();
void terminal_blank(bool blank);
bool terminal_size_ok();
void terminal_suspend();
void terminal_resume();

