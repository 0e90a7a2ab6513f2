// The screen kit's lowest layer: video mode, cursor, scrolling and clearing,
// the display signal, the cursor stack, the speaker, the tick wait, printer
// status, drives, Ctrl-Break and the critical-error trap; plus the kit-wide
// state of one program and kit_start / kit_end around its run.
//
// Video memory itself is platform video_memory() (row * 160 + col * 2,
// character then attribute). On a terminal there is no snow to avoid, so
// the kit writes straight into it without any retrace wait.
//
// speaker_on(tone) and speaker_off() are the machine's (platform/console/console.h,
// included here); the kit adds beep on top of them.
#pragma once

#include <cstdint>

#include "kit/keyboard.h"
#include "kit/viewer_state.h"
#include "platform/console/console.h"

struct CursorStack {
    uint16_t depth;  // 0 to 9
    int16_t start[10];
    int16_t end[10];
};

// Ctrl-Break state: the saved vector's segment holds BREAK_NOT_SAVED until
// the first break_off (the machine has no vectors: it becomes 0 there).
constexpr uint16_t BREAK_NOT_SAVED = 0xFEFE;
struct BreakState {
    uint16_t saved_segment;
    uint16_t saved_offset;
    uint8_t saved_break_flag;  // DOS break checking before break_off
};

struct Form;
struct PickList;

// Everything the kit keeps for one program. kit_start sets it fresh.
struct KitState {
    MouseKeyMap mouse;
    MouseClick click;               // the click behind the last key read_key gave, if any
    int16_t mouse_setup_values[8];  // the last mouse_setup, for mouse_resume
    CursorStack cursor;
    BreakState brk;
    int16_t* critical_flag;  // the caller's flag of trap_critical_errors
    Form* current_form;      // while form_edit runs
    PickList* current_list;  // while pick_list_run runs
    int16_t shown;           // the item pick_list_run last drew highlighted
    ViewerState viewer;
};
extern KitState kit_state;

// Around a program's run: fresh kit state, console opened, the console host
// told that a kit program (whose direct video writes are no activity) runs.
// kit_start returns the console's status (0 = opened).
int kit_start();
void kit_end();

// Video and cursor (BIOS 10h).
int get_video_mode();
void set_cursor_pos(int row, int col, int page = 0);
void get_cursor_shape(int16_t* start, int16_t* end, int page = 0);
void set_cursor_shape(int start, int end);
void scroll_up(int lines, int top, int left, int bottom, int right, int attribute);
void set_border(int colour);
// Blanks the screen in foreground + 16 * background and sets the border.
void clear_screen(int foreground, int background);
// Display signal: programs switch it off while they draw a window.
void screen_off();
void screen_on();

// Saves the cursor shape and hides the cursor / restores the last saved
// shape. Ten entries: from the tenth push on, the tenth entry is reused.
void cursor_push();
void cursor_pop();

// Sounds the speaker for `ticks` timer ticks; nothing when either is 0.
void beep(int tone, int ticks);
// Returns after `ticks` BIOS timer ticks (18.2 a second), sleeping.
void wait_ticks(int32_t ticks);

// Status byte of BIOS 17h function 02h; 144 means ready.
int printer_status(int printer);
int get_current_drive();      // 0 = A
int select_drive(int drive);  // returns the number of drives DOS reports
// Ctrl-Break and Ctrl-C no longer end the program; break checking off.
// Only the first call saves the previous state.
void break_off();
// From now on a DOS call meeting a drive that cannot be read fails and sets
// *flag to 1; clearing it is the caller's business.
void trap_critical_errors(int16_t* flag);
// hour * 3600 + minute * 60 + second of the machine clock.
int32_t seconds_since_midnight();
