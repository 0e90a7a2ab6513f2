// The keyboard and the mouse as key sources, for every interactive program.
//
// A key poller returns at once (or, when nothing is waiting, after at most
// one timer tick of sleep inside the machine layer, which is how waiting
// programs use no CPU): 0 means nothing, 1..255 an ASCII code, 256 + scan
// code an extended key (the PC_KEY_ names of platform/input/input.h). The mouse,
// once mouse_init has found a driver, stands in for keys: a held button
// repeats its key, motion yields the direction keys of the map at the
// sensitivities given.
#pragma once

#include <cstdint>

#include "platform/console/console.h"
#include "platform/input/input.h"

// A replaceable key poller, as held by Form, PickList and the viewer.
using KeyReader = int (*)();

// Which keys the mouse stands for; one per program (in kit_state).
struct MouseKeyMap {
    bool mouse_present;  // set once a driver has answered a reset
    int16_t left_button_key;
    int16_t right_button_key;
    int16_t right_key;  // 0 = motion that way reports nothing
    int16_t left_key;
    int16_t down_key;
    int16_t up_key;
    int16_t h_sensitivity;  // polls with motion along the axis per key
    int16_t v_sensitivity;
    int16_t h_count;  // running countdowns
    int16_t v_count;
    // Buttons already held when the map was set: the click that ended the
    // screen before must not act on this one too, so they count only after
    // a release.
    uint8_t stale_buttons;
    int16_t wheel_steps;  // wheel notches read from the driver, not yet given as keys
};

// A terminal's pointer is seen and says where it is: there a left click is
// the left button's key once per press, with the cell it was on, so that a
// list or a form can act on what the click is on; the wheel gives the
// vertical keys of the map, a notch each; motion alone gives nothing. A
// mouse that reports only motion keeps the map's relative rules.
struct MouseClick {
    bool pending;  // the last key read_key gave came from this click
    int16_t key;
    int16_t row, col;
};

// The key waiting, else the mouse's key, else 0. May sleep until the next
// tick when nothing is waiting; never waits for a key.
int read_key();
// The same without any sleep: for callers that poll once in the middle of
// work (printing).
int read_key_now();
// Sleeps until input arrives or the next timer tick is due.
void wait_for_input();
// For the next read_key or wait_for_input only: sleep, when nothing is
// there, until the machine clock reaches `second` (seconds since
// midnight; one that has begun already ends the wait at once), or with
// WAKE_ON_INPUT until input comes: the moment the caller's screen or state
// next changes, so that a waiting program does not wake for nothing.
void wake_at(int32_t second);

// True when `key`, just returned by a key poller, is the left button's key
// of a click of a terminal's pointer; then (row, col) is the cell the click
// was on. The click is known until the next poll.
bool mouse_click_cell(int key, int* row, int* col);

// Resets the mouse driver and fills the map; always 0. Without a driver the
// map is left as it was.
int mouse_init(int left_button_key, int right_button_key, int right_key, int left_key, int down_key,
               int up_key, int h_sensitivity, int v_sensitivity);
// mouse_init, then remembers the eight values for mouse_resume.
int mouse_setup(int left_button_key, int right_button_key, int right_key, int left_key,
                int down_key, int up_key, int h_sensitivity, int v_sensitivity);
// mouse_init with the values last given to mouse_setup (undoes a temporary
// map set with mouse_init).
int mouse_resume();
