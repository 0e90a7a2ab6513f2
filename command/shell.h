// COMMAND.COM, the machine's command interpreter: its state, the table of
// built-in commands, and the two ways it runs (one command line for "/C",
// or the interactive prompt until EXIT). Everything that is not a built-in
// runs as a program: first on the machine's drives, then on the host.
// Commands joined by "|" pass their output on through files, as on the PC.
//
// Exit statuses the loader relies on: its own refusals have statuses that
// no program's status is passed on as, so that a program which prints
// "Processing" and ends with 8 is not taken for a refusal. 254 for a
// command that cannot be found ("Bad command or file name"), 253 for one
// that cannot be loaded for lack of memory ("Program too big to fit in
// memory"); otherwise the status of the program run (its 253 and 254
// passed on as 255), 1 for a built-in that failed, 0 for one that
// succeeded.
#pragma once

#include <cstdint>

#include "command/command_line.h"
#include "command/line_editor.h"
#include "platform/dos/dos.h"

constexpr int STATUS_BAD_COMMAND = 254;
constexpr int STATUS_NO_MEMORY = 253;
constexpr int STATUS_PROGRAM_HIGH = 255;  // what a program's 253 or 254 is passed on as
constexpr int STATUS_FAILED = 1;          // a built-in that could not do its work

// DEL and REN first collect the names they change, since changing a
// directory while it is searched would skip or repeat entries.
constexpr int NAME_TABLE_SIZE = 4096;
constexpr int COPY_BUFFER_SIZE = 32768;
constexpr int BATCH_ARGS = 10;      // %0 .. %9
constexpr int CALL_DEPTH_MAX = 8;   // batch files CALLed from batch files
constexpr int FOR_NAMES_MAX = 512;  // names one wildcard of a FOR set gives

// An entry of a directory as DIR sorts it: the date and time packed as on
// the disk, so that they sort as the moments do.
constexpr int DIR_ENTRIES_MAX = 4096;
struct DirEntry {
    char name[13];
    uint8_t attributes;
    uint32_t size;
    uint32_t stamp;
};

// SORT holds what it sorts, as the PC's did, in 64K.
constexpr int SORT_TEXT_SIZE = 65536;
constexpr int SORT_LINES_MAX = 8192;
struct SortTable {
    char text[SORT_TEXT_SIZE];
    int32_t start[SORT_LINES_MAX];
    int32_t length[SORT_LINES_MAX];
    int32_t order[SORT_LINES_MAX];
    int32_t count;
    int32_t used;
};

// The filters' input, line by line, up to its end or its first Ctrl-Z.
struct LineReader {
    int handle;
    uint8_t bytes[4096];
    int position;
    int count;
    bool ended;
    bool skip_line_feed;
};

// Where a batch file is: what CALL keeps of the caller while the called runs.
struct BatchContext {
    char path[DOS_MAX_PATH + 1];
    char tail[COMMAND_LINE_SIZE];
    char name[COMMAND_LINE_SIZE];
    int32_t position;
    int shift;
};

struct CommandState {
    bool echo_on;
    bool exit_requested;
    bool at_prompt;  // lines come from the user at the prompt, not from "/C"
    int status;      // of the last command
    int errorlevel;  // exit status of the last program run, for IF ERRORLEVEL

    // The line being carried out and its parts.
    char line[COMMAND_LINE_SIZE];
    ParsedLine parsed;
    ParamList params;
    ArgumentList args;

    // Standard input: a carriage return just read ends the line, and a line
    // feed right after it belongs to the same line end.
    bool skip_line_feed;

    // The batch file being run. A batch that starts another batch hands
    // over to it, as on the PC, so batches never nest.
    bool in_batch;
    bool batch_chained;  // set by a line that started another batch
    bool batch_abort;    // the user ended the batch job: every CALLed level ends
    BatchContext callers[CALL_DEPTH_MAX];
    int call_depth;
    bool in_for;  // FOR cannot be nested
    char for_names[FOR_NAMES_MAX][13];
    bool verify_on;
    char batch_path[DOS_MAX_PATH + 1];
    char batch_tail[COMMAND_LINE_SIZE];
    char batch_name[COMMAND_LINE_SIZE];  // %0, as typed
    int32_t batch_position;
    int batch_shift;  // SHIFTs so far: %n is parameter n + batch_shift

    // Lines typed at the console: the editor, the template of F1 and F3,
    // and the prompt's history, which lives beside the session state so
    // that every prompt of one session shares it.
    LineEditor editor;
    char last_line[COMMAND_LINE_SIZE];
    LineHistory history;
    bool history_loaded;

    char names[NAME_TABLE_SIZE][13];
    int name_count;
    DirEntry dir_entries[DIR_ENTRIES_MAX];
    int dir_entry_count;
    uint8_t buffer[COPY_BUFFER_SIZE];

    // SORT, FIND and MORE.
    SortTable sort;
    LineReader reader;
};

// A fresh interpreter: echo on, no batch. The state is one in static
// storage (the program's, or a test's), zero before the first call.
void command_init(CommandState* state);

// The program: reads the command tail ("/C command" runs it and returns,
// anything else starts the prompt) and returns the exit status.
int command_main(CommandState* state, const uint8_t* tail);

// The text after "/C" in a command tail (count byte first), or null when
// the tail asks for the interactive prompt. `text` holds COMMAND_LINE_SIZE bytes.
const char* command_tail_command(const uint8_t* tail, char* text);

// Carries out one command line (a batch it starts runs to its end) and
// returns its status, also kept in state->status.
int command_execute(CommandState* state, const char* line);

// The interactive prompt until EXIT or the end of standard input.
int command_interactive(CommandState* state);

// Names of the built-in commands, case-insensitive.
bool command_is_builtin(const char* name);
