// Between the parts of the command interpreter, not for its users: text
// output through handle 1, line input from handle 0, redirection of the
// standard handles, DOS path helpers, the built-in table and the program
// search. Everything here lives in namespace shell.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "command/shell.h"
#include "platform/dos/bytes.h"

namespace shell {

extern const char VERSION_TEXT[];
extern const char* const WEEKDAYS[7];

// Set by Ctrl-C; what waits or loops in COMMAND.COM ends on it.
extern volatile sig_atomic_t interrupted;
void install_signal_handlers();

// ----------------------------------------------------------- text

void say(const char* text);
// The answer to a drive letter the machine does not have, wherever one is named.
constexpr char INVALID_DRIVE[] = "Invalid drive specified\r\n";
// Bytes for the screen: on a terminal, code page 437 shown as its glyphs
// when `as_cp437`; anywhere else (a file, a pipe) unchanged.
void write_console(const uint8_t* bytes, int count, bool as_cp437);
bool output_is_console();
__attribute__((format(printf, 1, 2))) void sayf(const char* format, ...);
bool is_blank(char c);
// The entries "." and ".." a directory search gives.
bool is_dot_name(const char* name);
const char* skip_blanks(const char* text);
// Copies and appends within `size` bytes; the result is always terminated.
void copy_text(char* out, size_t size, const char* text);
bool append_text(char* out, size_t size, const char* text);
void join_path(char* out, size_t size, const char* directory, const char* name);

// One line from handle 0; -1 at the end of input or on Ctrl-C.
int read_line(CommandState* state, char* line, int size);
// The same with the line editor when the console is a terminal; the
// prompt's lines go into the history.
int read_console_line(CommandState* state, char* line, int size, bool with_history);
void history_load(CommandState* state);
// One key, taken as it is pressed and not shown: its character, or the
// PC's extended code of a key without one; 0 at the end of input, -1 on
// Ctrl-C (`interrupted` stays set). From a file or a pipe, one character.
int read_key(CommandState* state);
// Asks `question` until one of `letters` (capitals) is pressed, in either
// case, and gives it as a capital; '\0' at the end of input, and on Ctrl-C
// unless ASK_AGAIN_ON_CTRL_C asks again (`interrupted` then stays set).
// ASK_SHOWN shows the key taken before the line ends, as the file
// commands' questions do; the others take it unseen.
enum AskFlags { ASK_SHOWN = 1, ASK_AGAIN_ON_CTRL_C = 2 };
char ask_letter(CommandState* state, const char* question, const char* letters, int flags);
// "Press any key to continue . . . " and one key; false at the end of
// input or on Ctrl-C.
bool pause_for_key(CommandState* state);

// ---------------------------------------------------- redirection

struct Redirection {
    int saved_input = -1;
    int saved_output = -1;
};
// Sets up the redirections of the line; on failure says why and returns
// STATUS_FAILED with the handles as they were.
int redirect_begin(const ParsedLine& parsed, Redirection* redirection);
void redirect_end(Redirection* redirection);

// ---------------------------------------------------------- paths

int path_drive(const char* path);  // 0 = A; -1 for a bad letter
bool drive_valid(const char* path);
void current_directory_text(int drive, char* out, size_t size);  // "C:\MENU"
bool is_directory(const char* path);
bool is_file(const char* path);
// A drive or directory means all its files; a name without extension all
// its extensions when `any_extension` (as DIR takes it).
void search_pattern(const char* path, bool any_extension, char* out, size_t size);
void pattern_directory_text(const char* pattern, char* out, size_t size);
bool canonical_path(const char* path, char* canonical);
// A device name without the colon it may carry ("NUL:" is NUL).
void device_name(const char* name, char* out, size_t size);
const char* environment_value(const char* name);
// Every word of `params` that is not a switch cut to 8.3 where it stands.
void cut_params_to_8_3(ParamList* params);

// ------------------------------------------------------- built-ins

using BuiltinHandler = int (*)(CommandState* state, const char* tail);
BuiltinHandler find_builtin(const char* name);
// What "/?" shows for a built-in; null when its handler answers it.
const char* builtin_help(const char* name);
int change_drive(const char* word);

int cmd_dir(CommandState* state, const char* tail);
int cmd_copy(CommandState* state, const char* tail);
int cmd_type(CommandState* state, const char* tail);
int cmd_del(CommandState* state, const char* tail);
int cmd_ren(CommandState* state, const char* tail);
int cmd_md(CommandState* state, const char* tail);
int cmd_rd(CommandState* state, const char* tail);
int cmd_cd(CommandState* state, const char* tail);
int cmd_for(CommandState* state, const char* tail);
int cmd_call(CommandState* state, const char* tail);
int cmd_vol(CommandState* state, const char* tail);
int cmd_verify(CommandState* state, const char* tail);
int cmd_mem(CommandState* state, const char* tail);
int cmd_move(CommandState* state, const char* tail);
int cmd_xcopy(CommandState* state, const char* tail);
int cmd_deltree(CommandState* state, const char* tail);

// COPY, MOVE and XCOPY replace a file already there without a question
// in batch files and "/C", and ask at the prompt; COPYCMD and then the
// command's own "/Y" or "/-Y" decide otherwise.
bool overwrite_default(CommandState* state);
void take_overwrite_switches(const ParamList& params, bool* confirm);
// "Overwrite NAME (Yes/No/All)?" when `*confirm` and `to` is a file; All
// clears `*confirm`. OVERWRITE_STOP when input ended, or Ctrl-C came,
// before an answer.
enum OverwriteAnswer { OVERWRITE_YES, OVERWRITE_NO, OVERWRITE_STOP };
int ask_overwrite(CommandState* state, bool* confirm, const char* to);
// One file copied as it is, as COPY does it; false (and COPY's message
// said) when it could not be.
bool copy_file_whole(CommandState* state, const char* from, const char* to);
int cmd_truename(CommandState* state, const char* tail);
int cmd_doskey(CommandState* state, const char* tail);

// The machine's filters (SORT, FIND, MORE) by the word typed; null for
// any other word.
BuiltinHandler find_filter(const char* word);

// ------------------------------------------------- program search

enum FoundKind { FOUND_NONE, FOUND_PROGRAM, FOUND_BATCH };
// The machine's drives: `word` as given, else the current directory and
// the machine's PATH directories, with .COM, .EXE, .BAT or no extension.
int find_on_drives(const char* word, char* found);
// Both end the redirection before they report a refusal on the screen.
int run_machine_program(const char* path, const char* tail, Redirection* redirection);
int run_host_program(CommandState* state, const char* word, const char* tail,
                     Redirection* redirection);
int report_exec_error(int error);
// True for the statuses of the interpreter's own refusals.
bool is_refusal(int status);

// --------------------------------------------------------- the run

// One line: its commands joined by "|", each with its redirections.
int execute_line(CommandState* state, const char* line);
// CALL: a batch file runs to its end and the caller goes on after the
// CALL; anything else runs as the line it is.
int call_batch(CommandState* state, const char* line);
// The prompt of the PROMPT variable.
void show_prompt();

// Moves the running batch to the line after ":label"; false when the
// batch has no such label (its position is then unchanged).
bool batch_goto(CommandState* state, const char* label);

}  // namespace shell
