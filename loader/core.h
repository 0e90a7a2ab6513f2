// The loader's decisions, kept apart from the terminal and the processes so
// that tests can run them from tables: what each action code does, the
// command record built from the loader's own command line, the figure of the
// DOS prompt's banner, how a command's outcome is read off the screen, the
// blanker's idle limit, and how keys and screen cells cross between the
// PC's codes and the pseudo-terminal's.
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "formats/stack.h"
#include "platform/console/term_cell.h"

// ------------------------------------------------------------ dispatch

enum AfterStep : int {
    AFTER_MENU = 0,    // run the menu program, read the action, dispatch
    AFTER_EXIT = 1,    // shutdown
    AFTER_LOGOFF = 2,  // create the stack file afresh, then start_logon
};

struct DispatchEntry {
    bool command_step;  // run the command record's command when program_path is set
    bool wait_key;      // after a command that ran: the key wait
    bool shell_after;   // the interactive command interpreter, whether or not a command ran
    AfterStep after;
};

// What the loader does for an action code; codes outside 1..9 behave like
// ACTION_RUN.
DispatchEntry dispatch_entry(int action);

// ------------------------------------------------------ command template

// Record 1 of a fresh stack file from the loader's own command tail (count
// byte, text). A text longer than the record can carry is refused: false,
// and the record then holds COMSPEC with an empty tail.
bool build_command_template(const char* comspec, const uint8_t* own_tail, CommandRecord* record);

// COMSPEC as the loader keeps it: at most 79 characters, else none (a cut
// path could name another program). False when it had to be dropped.
bool take_comspec(const char* value, char comspec_path[STACK_PROGRAM_PATH_SIZE]);

// --------------------------------------------------------- memory figure

constexpr uint32_t SHELL_RESERVE_PARAGRAPHS = 200;

// Kilobytes free for the user's commands: the largest free block less the
// reserve, rounded half up; 0 when the reserve does not fit.
uint64_t memory_figure_kb(uint64_t free_paragraphs);
// The figure in full without leading zeros, then "K". Returns the length.
int format_memory_figure(uint64_t kb, char* out, int size);

// ---------------------------------------------------------------- outcome

// The command interpreter's exit statuses for a command it refused; it
// passes no program's status on as one of these.
constexpr int COMMAND_STATUS_BAD_COMMAND = 254;
constexpr int COMMAND_STATUS_NO_MEMORY = 253;

// Rows 0 and 1 of the screen (at least three characters each, code page
// 437) and the interpreter's exit status (-1 when it did not run). A message
// on the screen counts only when the status says the interpreter refused the
// command, so a program that prints "Processing" has not failed.
uint16_t outcome_from_screen(const uint8_t* row0, const uint8_t* row1, int exit_status);

// ---------------------------------------------------------------- blanker

// Timer ticks of the PC: 1,193,182 Hz / 65,536.
constexpr double PC_TICK_MS = 65536000.0 / 1193182.0;

// blank_minutes x 60 x 18 from the configuration's digits (not validated,
// as the installer wrote them).
uint32_t idle_limit_ticks(const ConfigRecord& config);
bool blanking_on(const ConfigRecord& config);
// Milliseconds after the last activity at which the screen goes dark: the
// first tick at which the count reaches the limit (a limit of 0 blanks at the
// first tick).
int64_t blank_after_ms(uint32_t limit_ticks, double tick_ms);

// ------------------------------------------------------ keys to the child

enum KeySendKind : int { SEND_NOTHING = 0, SEND_CHAR = 1, SEND_KEY = 2 };

// The keys a child gets in a terminal's form, which the console host
// encodes in the child's modes.
enum ChildKey : int {
    CHILD_KEY_NONE = 0,
    CHILD_KEY_ENTER,
    CHILD_KEY_TAB,
    CHILD_KEY_BACKSPACE,
    CHILD_KEY_ESCAPE,
    CHILD_KEY_UP,
    CHILD_KEY_DOWN,
    CHILD_KEY_LEFT,
    CHILD_KEY_RIGHT,
    CHILD_KEY_INS,
    CHILD_KEY_DEL,
    CHILD_KEY_HOME,
    CHILD_KEY_END,
    CHILD_KEY_PAGEUP,
    CHILD_KEY_PAGEDOWN,
    CHILD_KEY_F1,  // .. CHILD_KEY_F12 in order
    CHILD_KEY_F12 = CHILD_KEY_F1 + 11,
};

// How a PC key code goes to the child: a character (a Unicode code point,
// with modifiers) or a named key (ChildKey, with modifiers). Control
// characters go as themselves.
struct KeySend {
    int kind;
    uint32_t value;
    int modifiers;  // INPUT_MOD_SHIFT, INPUT_MOD_ALT, INPUT_MOD_CTRL
};
KeySend key_to_send(int key_code);

// ------------------------------------------------------- screen to the PC

// The code page 437 character and PC attribute a cell of the model shows
// as. Default colours are 07h; a character without a code page 437 form
// shows as "?", the right half of a wide character as a blank.
void model_cell_to_pc(const TermCell& cell, uint8_t* ch, uint8_t* attribute);

// The escape sequence that makes the emulator draw in a PC attribute, for
// the loader's own texts.
int attribute_sgr(int attribute, char* out, int size);
