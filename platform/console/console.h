// The machine's console: the 80 x 25 text video memory with its BIOS
// services, the keyboard as BIOS key codes, the mouse driver, the speaker.
//
// Programs write video memory directly; the console brings the terminal up
// to date from it (changed cells only) whenever a program polls the
// keyboard and when the display signal is switched on. Two backends: the
// terminal (ncursesw) and the fake one of the tests (fake.h).
//
// Waiting never spins: a keyboard poll that finds nothing, when the caller
// allows it, blocks until input arrives or the next timer tick is due; a
// program that knows when its screen next changes says so
// (console_wake_at_second), and then sleeps until that moment.
#pragma once

#include <cstdint>

#include "platform/input/input.h"
#include "platform/console/term_cell.h"

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int VIDEO_BYTES = SCREEN_ROWS * SCREEN_COLS * 2;

// Opens the console with the backend chosen by machine_start (terminal) or
// by fake_console_install. Called by the programs that use the screen; the
// terminal backend takes the terminal over here and gives it back as it was
// at console_close (also on a fatal signal). Returns 0, or an errno value:
// ENOTTY without a terminal, EINVAL for a terminal type terminfo does not
// know.
int console_open();
// The console's state (video mode, memory, cursor) without the terminal
// yet: a program that has work to start first (the loader its first
// child) opens the terminal meanwhile; console_open then keeps the state,
// and the terminal is used as it was when the console was prepared (the
// user's own, when no session had begun yet).
void console_prepare();
void console_close();

// Video memory: cell (row, col) at byte row * 160 + col * 2, character then
// attribute (foreground + 16 * background, + 128 blink).
uint8_t* video_memory();

// BIOS video (interrupt 10h).
int bios_get_video_mode();                  // 0Fh: 3 colour, 7 monochrome
void bios_set_video_mode(int mode);         // 00h: clears the screen
void bios_set_cursor_pos(int row, int col); // 02h
void bios_get_cursor_pos(int* row, int* col);
void bios_set_cursor_shape(int start, int end);  // 01h; start 20h or start > end hides it
void bios_get_cursor_shape(int* start, int* end);  // 03h
void bios_scroll_up(int lines, int top, int left, int bottom, int right, int attribute);  // 06h
void bios_scroll_down(int lines, int top, int left, int bottom, int right, int attribute);  // 07h
void bios_set_border(int colour);           // 0Bh
void bios_write_char_attr(int ch, int attribute, int count);  // 09h at the cursor
void bios_read_char_attr(int* ch, int* attribute);  // 08h at the cursor
void bios_write_tty(int ch);                // 0Eh: teletype output, moves the cursor

// Display signal (mode control port): off, nothing reaches the terminal;
// on, the terminal is brought up to date.
void video_signal(bool on);
bool video_signal_is_on();

// Brings the terminal up to date now.
void console_flush();

// Keyboard: the PC key code (0 none, 1..255 ASCII, 256 +
// scan code for extended keys). With may_wait, a poll that finds nothing
// first blocks until input arrives or the next tick is due, then returns 0
// if still nothing; without it, it returns at once.
int console_read_key(bool may_wait);
bool console_key_waiting();  // 16h function 01h, never blocks

// Blocks until input arrives or the next timer tick is due.
void console_idle();

// The end of the next wait (console_read_key with may_wait, or
// console_idle), for that one wait: the moment the machine clock's time of
// day reaches `second` (seconds since midnight, as the clock line counts
// them), or with WAKE_ON_INPUT none, so that only input ends it. A second
// that has begun already (up to half a day back) ends the wait at once.
// A held mouse button still wakes the wait every tick, as it repeats.
constexpr int32_t WAKE_ON_INPUT = -1;
void console_wake_at_second(int32_t second);

// Mouse driver (interrupt 33h).
int mouse_reset();                          // 00h: 0 when no driver, else FFFFh; resets counters
int mouse_buttons();                        // 03h: bit 0 left, bit 1 right
void mouse_motion(int* dx, int* dy);        // 0Bh: counts since the last call (reset by the read)
// 05h: presses of `button` (0 left, 1 right, 2 middle) since the last call,
// and the cell the pointer was on at the last of them (unchanged without
// one).
int mouse_press_count(int button, int* row = nullptr, int* col = nullptr);
// The pointer's cell. True when the mouse is a terminal's pointer, which the
// user sees and which reports where it is; false for a mouse that only
// reports motion (then nothing is written).
bool mouse_pointer(int* row, int* col);
// Wheel steps since the last call: negative away from the user (up).
int mouse_wheel();

// Speaker (timer channel 2 and port 61h); on a terminal a tone is the bell.
void speaker_on(int tone);
void speaker_off();

// Activity reporting to the console host: a program of the screen kit says
// when it starts and ends (its direct video writes are no activity); the
// cursor, scroll and mode services and file and printer calls report
// activity themselves.
//
// The protocol: when the environment variable TAVO_HOST_FD names an open
// descriptor (the write end of a pipe the host made), single bytes are
// written to it, without blocking (a full pipe drops the byte):
//   'K'  a screen-kit program started (console_kit_program(true))
//   'k'  it ended (console_kit_program(false))
//   'A'  the machine was used (console_note_activity); at most one per tick
//   'W'  the program drew its screen and now waits for input or time
//   'E'  the program reads its keys through the machine's key decoder from
//        now on (console_decodes_keys(true)): the host tells it a lone Esc
//        is complete (INPUT_LONE_ESC) instead of both waiting for more
//   'e'  it no longer does
//   'Y'  and four hex digits: a key the program read ahead and did not
//        take, handed back for the next program (console_hand_back_keys)
//   'y'  the same for the program it starts now
// Without the variable nothing is written.
void console_kit_program(bool running);
void console_decodes_keys(bool decoding);
// Keys read ahead and not taken go back to the console host, in order, for
// the next program (`now`: for the one the caller starts next, which the
// host does not see start); false when there is no host to take them (they
// stay the caller's). With no keys it only tells whether there is one.
bool console_hand_back_keys(const int* keys, int count, bool now);
void console_note_activity();

// For the console host, which waits on its pseudo-terminal and the user's
// terminal at once: the descriptor to poll, the raw decoded events (keys and
// mouse reports as they arrived, not turned into BIOS state), and the time
// until a pending Esc completes.
int console_input_fd();
// From now on a byte (SIGWINCH) goes to `fd` when the user's terminal changes
// size, so that a wait that polls it wakes for a change that came between
// two waits; -1 ends it.
void console_notify_resize(int fd);
int console_read_events(InputEvent* events, int max_events);
int console_input_timeout_ms();
// The user's terminal shown black, or the screen again, without touching
// video memory (the blanker).
void console_blank(bool blank);
// Gives the user's terminal back as it was (modes, mouse, cursor, the
// alternate screen), from a signal handler: async-signal-safe, and the
// console is not usable afterwards.
void console_restore_now();
// The console host's screen of full cells, 25 x 80 like video memory: while
// it is in use, the terminal is drawn from these cells (wide characters,
// combining marks, every colour and rendition the terminal can show, the
// others as near as it can) in place of video memory.
TermCell* console_cells();
void console_use_cells(bool on);
// The keypad mode the console host's child asked for (application or
// numeric): the user's terminal is put in it, so that its keypad keys come
// in the form the child expects; it is left numeric on the way out.
void console_keypad_application(bool on);
bool console_keypad_is_application();
// False while the terminal is smaller than 80 x 25; the console then shows a
// message saying so in place of the screen.
bool console_size_ok();
