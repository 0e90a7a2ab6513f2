// The fake console of the tests: video memory in memory, a script of keys,
// waits and mouse states, a fake clock, and a log of beeps. A program that
// polls for a key when the script is used up gets idle ticks; after a long
// time with nothing scripted the test fails instead of hanging. With it,
// program start is faked too. All of it lives in tavo_platform_fakes, which
// only tests link, with the fault seam and the clock of dos.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Switches the console to the fake backend, empties the script and the logs,
// blanks video memory (attribute 07h), mode 3 (7 with mono), cursor (0, 0)
// with shape 6..7, clock 1988-01-05 09:05:09 unless set otherwise.
void fake_console_install(bool mono = false);
// True once the fake console stands in for the terminal.
bool console_is_fake();

// Script. Keys are delivered in order, one per poll.
void fake_push_key(int key);
void fake_push_keys(std::initializer_list<int> keys);
void fake_push_text(const char* text);  // one key per character
// The next polls find nothing until `ticks` timer ticks have passed.
void fake_push_wait(uint32_t ticks);
// From the next poll on, the mouse holds `buttons` and has moved (dx, dy)
// since the previous motion read.
void fake_push_mouse(int buttons, int dx, int dy);
// A terminal's pointer: from the next poll on, it is on cell (row, col) and
// holds `buttons` (bit 0 left, bit 1 right, bit 2 middle), as the reports of
// a terminal would say; the driver then knows where the pointer is.
void fake_push_mouse_at(int buttons, int row, int col);
// Press and release there (left unless told otherwise), in two polls.
void fake_push_click(int row, int col, int buttons = 1);
// The wheel turned `steps` notches (negative up) with the pointer on the
// cell.
void fake_push_wheel(int steps, int row = 0, int col = 0);
// True when every scripted entry has been consumed.
bool fake_script_done();
// A wait with a wake-up (console_wake_at_second) moves the clock on to it
// at once, or to the end of a scripted wait that comes first; one that waits
// for input alone with the script used up fails the test.
// Idle ticks allowed after the script is used up before the test fails
// (abort, with the screen on stderr); the same limit holds while the
// program idles without taking a scripted key. Scripted waits do not count.
// Default: 20000 ticks.
void fake_set_idle_limit(uint32_t ticks);
// Mouse driver installed or not (default: installed).
void fake_mouse_present(bool present);
// Called when the program asks for a key, willing to wait, with the script
// used up and after a poll that found nothing: the program has had one idle
// round, as it has when it waits for the user. The hook may look at the
// screen and push the next keys, which this poll then delivers. nullptr for
// none. Kept over fake_console_install, as a test may install anew.
void fake_on_idle(void (*hook)());

// What the user sees.
std::string fake_screen_text(int row, int col = 0, int length = 80);  // characters as bytes
std::string fake_screen_row(int row);  // the row as UTF-8 of what the terminal would show
int fake_screen_char(int row, int col);
int fake_screen_attr(int row, int col);
std::string fake_screen_dump();  // all 25 rows as UTF-8 lines, for failure messages
int fake_cursor_row();
int fake_cursor_col();
bool fake_cursor_visible();
bool fake_display_on();

// Beeps: each speaker_on .. speaker_off with its tone and length in ticks;
// the bell character of bios_write_tty is logged as tone 0, 0 ticks.
struct FakeBeep {
    int tone;
    uint32_t ticks;
};
int fake_beep_count();
FakeBeep fake_beep(int index);
void fake_clear_beeps();

// Waits that slept until the wake-up the program asked for
// (console_wake_at_second): how often the program would have woken.
int fake_sleep_count();

// Activity the console host would have been told about.
int fake_activity_count();

// With the fake console, dos_exec does not run anything: it records the
// call and returns this result and exit code.
struct FakeExec {
    char path[80];
    uint8_t tail[128];
};
void fake_exec_result(int error, int exit_code);
int fake_exec_count();
const FakeExec* fake_exec_entry(int index);  // nullptr past the log (64 entries kept)
// Empties the log and sets the result back to DOS_OK, exit code 0
// (machine_start_for_test does it too).
void fake_exec_clear();
// Called with each recorded call, so that a test can do what the program
// would have done (a copy, say); nullptr for none. Kept over a machine start.
void fake_exec_hook(void (*hook)(const char* dos_path, const uint8_t* tail));
