// The console host: one 80 x 25 pseudo-terminal for the whole session, in
// which every program the loader starts runs as in the PC's one screen; a
// terminal emulator holding the model of that screen; the user's terminal
// drawn from the model through the machine's console; keys and mouse passed
// on in the modes the child asked for; and the idle-screen blanker, which
// sees every key first.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "loader/core.h"
#include "loader/host/host_keys.h"
#include "platform/input/input.h"
#include "platform/console/term_cell.h"

// The rendition glyphs and erased cells take (TermCell's colours and
// attributes).
enum HostMouseMode : int { HOST_MOUSE_NONE = 0, HOST_MOUSE_CLICK, HOST_MOUSE_DRAG, HOST_MOUSE_MOVE };
enum HostMouseEncoding : int {
    HOST_MOUSE_X10 = 0,
    HOST_MOUSE_UTF8,   // 1005
    HOST_MOUSE_SGR,    // 1006
    HOST_MOUSE_URXVT,  // 1015
};

struct HostPen {
    uint32_t fg, bg;
    uint16_t attributes;
};

constexpr int STREAM_PARAMS = 32;
// A command string longer than this is cut.
constexpr uint32_t STREAM_STRING_LIMIT = 4096;
constexpr uint32_t STREAM_MISSING = 0xFFFFFFFFu;

// Where the child's output stands between reads, for the parser of the
// emulator (host_stream.cpp): the escape or control sequence or command
// string being read, and a character of UTF-8 not complete yet.
struct HostStream {
    int state;
    // The control sequence being read.
    char leader;  // '?', '>', '<', '=' or 0
    char intermediates[2];
    int intermediate_count;
    uint32_t params[STREAM_PARAMS];  // STREAM_MISSING where left out
    bool sub[STREAM_PARAMS];         // a ':' follows this parameter
    int param_index;
    bool any_param;
    bool bad;                // malformed: dropped at its end
    uint32_t string_length;  // of a command string (OSC, DCS, ...)
    bool string_kept;        // the emulator reads it (OSC, DCS), or nobody does
    char string_text[STREAM_STRING_LIMIT];
    bool after_glyph;    // the last output was a graphic character
    uint32_t utf8_code;  // the code point being read
    int utf8_left;       // its continuation bytes still to come, 0 none
    int utf8_min;        // the least code point its length may encode
};

// What a cursor save (DECSC, CSI s, mode 1048) keeps, and the alternate
// screen's own save (mode 1049).
struct HostCursorSave {
    int row, col;
    bool pending_wrap;
    bool origin;
    bool protect;
    HostPen pen;
    char designation[4];
    int gl, gr;
};

// The emulator's screen state: the cursor, the margins, the modes that
// change what output does, the character sets.
struct HostTerm {
    int row, col;       // the cursor
    bool pending_wrap;  // the last column was written: the next glyph wraps first
    int top, bottom;    // the scrolling region, rows inclusive
    int left, right;    // the left and right margins, columns inclusive
    bool left_right_margins;  // mode 69: CSI s sets margins, not a save
    bool autowrap;            // DECAWM
    bool origin;              // DECOM
    bool insert;              // IRM
    bool protect;             // DECSCA: glyphs are put protected
    bool reverse_video;       // DECSCNM: kept and reported only
    int cursor_shape;         // DECSCUSR's number as last set
    bool tab_stop[80];
    // Character sets: the designations of G0-G3, the sets shifted into GL
    // and GR, and a single shift (SS2, SS3) for the next character.
    char designation[4];
    int gl, gr;
    int single_shift;
    int glyph_key;             // where the cursor stood after the last glyph, -1 none
    HostCursorSave saved;      // DECSC
    HostCursorSave alt_saved;  // mode 1049
};

// Events of the user's input the host reads at once, and keeps at most.
constexpr int HOST_INPUT_QUEUE = 32;
// Keys kept for the next reader (typed ahead of a program, left unread by
// it, or read past a line and handed back): as many as the interpreter
// reads ahead at most, as a paste of several lines must come through whole.
constexpr int HOST_TYPE_AHEAD = 1024;
// The emulator's last answers to queries, kept to tell them from typing in
// what a program left unread; a longer answer is kept cut, as no program
// leaves one that long unread.
constexpr int HOST_ANSWER_LOG = 16;
constexpr int HOST_ANSWER_MAX = 64;

struct HostBlanker {
    bool enabled;
    bool blanked;
    uint32_t idle_limit;       // ticks
    double tick_ms;            // length of one tick
    int64_t last_activity_ms;  // monotonic
};

// Lines that scrolled off the top of the normal screen, oldest first from
// `first`, and the view over them (copy mode): `offset` lines back from the
// live screen, 0 when the live screen shows. Each line is kept encoded
// (host_scrollback.cpp: trailing blanks dropped, a pen once for its run,
// short forms for the common characters) in a ring of bytes; at most
// SCROLLBACK_LINES are kept, and fewer when long lines fill the ring first.
// The ring comes last in HostState (with the key queues) and is written
// before it is read, so that memory is used only as lines come.
constexpr int SCROLLBACK_LINES = 5000;
// Room for SCROLLBACK_LINES of ordinary output (ls -l, logs, coloured
// listings take 40-110 bytes a line) with a wide margin; a power of two.
constexpr uint32_t SCROLLBACK_BYTES = 1u << 20;
constexpr int SCROLLBACK_PAGE_LINES = 24;  // a page back keeps one line in sight
constexpr int SCROLLBACK_WHEEL_LINES = 3;

struct HostScrollback {
    int first;   // the oldest line's entry in `start`
    int count;   // lines kept
    int offset;  // lines back the view is, at most `count`
    // Byte positions counted on from the first line ever kept, wrapping
    // with uint32_t; a position's byte is bytes[position % SCROLLBACK_BYTES].
    uint32_t end;                      // where the next line goes
    uint32_t start[SCROLLBACK_LINES];  // where each kept line begins
    uint8_t bytes[SCROLLBACK_BYTES];
};

struct HostState {
    int master;
    int slave;
    termios sane;  // the pseudo-terminal's modes as created
    bool model_open;
    // The model of the screen: our emulator reads the child's output and
    // keeps the cells here as the user's terminal keeps them; the PC's view
    // of a cell is derived from them where the loader needs it.
    TermCell cells[25 * 80];  // the screen shown
    // Where each row of the shown screen is in its array: scrolling whole
    // lines moves these numbers, not the cells.
    uint8_t row_at[25];
    // `other` (at the end) is blank only once a program first switches
    // screens; until then it is neither read nor written.
    bool other_ready;
    TermCell blank_row[80];  // blanks in the background last erased with
    bool alternate;
    HostPen pen;                  // what the next glyph is drawn in
    int8_t glyph_row, glyph_col;  // the last glyph put, which a repeat (REP) repeats
    bool glyph_empty;             // it had no width
    HostStream stream;            // the parser's state between reads
    HostTerm term;                // the emulator's cursor, margins and modes
    int host_pipe[2];             // kit programs report here ('K', 'k', 'A', 'W', 'E', 'e')
    int signal_pipe[2];           // SIGCHLD and the signals that end the session, from the handler
    int kit_depth;                // kit programs running: their output is no activity
    int decoder_depth;            // programs reading keys through our decoder ('E', 'e')
    // The child's input modes: how its keys and the mouse are encoded.
    int mouse_mode;                // HostMouseMode: what the child asked for
    int mouse_encoding;            // HostMouseEncoding (modes 1005, 1006, 1015)
    bool keypad_application;       // the child's keypad mode (ESC = / ESC >)
    bool cursor_keys_application;  // DECCKM (mode 1)
    bool bracketed_paste;          // mode 2004
    bool newline_mode;             // LNM (mode 20): Return sends CR LF
    // What the child was last told of the mouse.
    HostMouseReported mouse_reported;
    bool cursor_visible;
    bool cursor_block;  // a block asked for (the command line's insert mode), else the underline
    bool dirty;         // the next draw has something to do
    int dirty_top, dirty_bottom;  // rows to draw, inclusive (none when top > bottom)
    // The user's terminal is drawn at once when a kit program has drawn its
    // screen and waits ('W') or when another program's output has been read
    // to the end and it does not stream (an echo), else when the output
    // pauses, and at most every DRAW_INTERVAL_MS while it streams.
    int64_t dirty_since_ms;  // the first change not drawn yet, -1 none
    int64_t output_ms;       // when the child's output last came
    int64_t drawn_ms;        // when the child's output was last drawn
    bool output_drained;     // the last reading found the pseudo-terminal empty
    bool child_waits;        // a 'W' came, and the screen it announced is not drawn yet
    int64_t wake_ms;         // a deadline of the caller (a kill, a pause), -1 none
    int swallow_release;     // buttons whose release belongs to a swallowed press
    // Buttons the user holds, across waits and programs: the release of a
    // click whose press ended a wait comes while the next program runs.
    int buttons_held;
    // Input read together with the key that ended a wait: the next child's.
    // Also what a program handed back or left unread: the next reader's
    // (`pending`, at the end).
    int pending_count;
    // Input typed just after a lone Esc waits here until the child's own
    // decoder has taken that Esc alone; glued to it, Esc and Return would
    // reach the child as Alt-Enter.
    InputEvent held[HOST_INPUT_QUEUE];
    int held_count;
    int64_t held_until_ms;  // monotonic; 0 when nothing is held back
    int child_pid;
    int64_t child_start_ms;  // monotonic, when the running child started
    // Keys a kit program had in its keyboard buffer when it ended ('Y' and
    // four hex digits each on the report pipe): the next program's first.
    // (`returned`, at the end)
    int returned_count;
    int returned_digits;  // of the code being read, -1 when none
    int returned_code;
    bool returned_now;  // 'y': for the program the child starts, at once
    // The emulator's answers, newest last in a ring: what of them no
    // program read is thrown away after it, and only that.
    char answers[HOST_ANSWER_LOG][HOST_ANSWER_MAX];
    int answer_length[HOST_ANSWER_LOG];
    int answer_next;
    int terminate_signal;  // the signal that ends the session, once one arrived
    // The user's terminal is taken over at the first wait, while the first
    // program starts; one that cannot be used ends the session.
    bool terminal_taken;
    bool terminal_failed;
    HostBlanker blanker;
    HostScrollback scrollback;  // see HostScrollback
    // The key queues come last too: room for a long paste, of which a
    // session mostly uses a few entries. Read only below their counts, they
    // need no clearing, and a page of them costs memory only once used.
    InputEvent pending[HOST_TYPE_AHEAD];
    InputEvent returned[HOST_TYPE_AHEAD];
    // The screen not shown: the normal one while a program has the
    // alternate screen up, else what the alternate screen holds. Not
    // cleared at open: most sessions never switch, and then its pages are
    // never touched (see `other_ready`).
    TermCell other[25 * 80];
    uint8_t other_row_at[25];
};

// Opens the pseudo-terminal and the model. Returns 0 or an errno value.
int host_open(HostState* host);
// Ends what still runs in the pseudo-terminal and closes everything.
void host_close(HostState* host);
// The model alone, without terminal or processes (for tests of the model).
int host_model_open(HostState* host);
void host_model_close(HostState* host);

// Runs the program at the DOS path in the pseudo-terminal with the command
// tail (count byte, text, optional carriage return) and the machine's
// environment, handing on `keep_handle` (-1: none) and `logon_channel` (-1:
// none; named in the program's environment), and waits for it while
// drawing its screen and passing the user's input to it. Returns a DOS error
// (the program did not start) or DOS_OK with *exit_status set.
int host_run(HostState* host, const char* dos_path, const uint8_t* tail, int keep_handle,
             int* exit_status, int logon_channel = -1);

// Ends every process the session started that still runs, also those that
// left its process groups (asked first, killed after a short grace); with
// no program of the loader's running. For logoff and the session's end.
void host_end_strays(HostState* host);

// True once SIGTERM, SIGHUP, SIGINT or another signal that ends a process
// from outside has arrived: the loader then shuts
// down. If it has not ended a few seconds later, the host ends itself from
// the signal handler, leaving the terminal restored and no session files.
bool host_terminating(HostState* host);
// True when the user's terminal could not be taken over.
bool host_console_failed(const HostState* host);

// A child's output into the model.
void host_feed_child(HostState* host, const char* bytes, size_t length);
// The loader's own texts go into the model, as the user sees it.
void host_write_model(HostState* host, const char* bytes, size_t length);
void host_put_text(HostState* host, const char* text, int row, int col, int attribute);
void host_clear_screen(HostState* host);
void host_show_cursor(HostState* host, bool visible, int row, int col);
// Back to a sane pseudo-terminal after a command: modes, pen, mouse
// reporting and the line discipline; the screen is left as it is.
void host_reset_modes(HostState* host);
// The first `count` characters of a model row as code page 437.
void host_row_text(const HostState* host, int row, uint8_t* out, int count);
// A cell of the model.
const TermCell& host_cell(const HostState* host, int row, int col);
// Draws what changed now.
void host_draw(HostState* host);

// Waits for one key or mouse button (a key that wakes a blanked screen does
// not count). False when the host is terminating.
bool host_wait_key_or_click(HostState* host);

// Lets `ms` pass with the screen kept up to date; what is typed meanwhile
// is thrown away. False when the host is terminating.
bool host_pause(HostState* host, int ms);

// The blanker's settings, from the configuration; the idle count runs on.
void host_blanker_apply(HostState* host, bool enabled, uint32_t idle_limit);
// Use of the machine: the count starts again and a blank screen comes back.
void host_note_activity(HostState* host);
