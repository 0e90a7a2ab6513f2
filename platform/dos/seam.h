// Where a test's doubles plug into the machine layer: the console backend,
// program start, file faults, the clock, the end of a program mid-save and
// the audit trail. In a shipped program every seam
// is null, and the machine uses the terminal, really starts programs, lets
// every file call through and reads the host clock; the doubles themselves
// live in a library only the tests link. Not for the programs.
#pragma once

#include <cstdint>

#include "platform/input/input.h"

// A console backend in place of the terminal: keys and mouse states come
// from it, nothing is drawn, and the speaker is logged.
struct ConsoleStandIn {
    int (*read_key)(bool may_wait);
    bool (*key_waiting)();
    void (*idle)();  // also for console_read_key's wait; honours wake_set
    int (*read_events)(InputEvent* events, int max_events);
    void (*note_beep)(int tone, uint32_t ticks);
};

struct MachineSeams {
    const ConsoleStandIn* console;
    // In place of starting `path` (a DOS path or a host file): the DOS
    // error, and the program's exit code in *exit_code.
    int (*run_program)(const char* path, const uint8_t* tail, int* exit_code);
    // True when the next file call of `kind` is to fail; *error and
    // *short_count say how.
    bool (*file_fault)(int kind, int* error, int* short_count);
    // The clock's base, ms since the epoch, in place of the host clock.
    int64_t (*clock_ms)();
    // Called just before each rename that puts a file in place; a double
    // may end the program there, as a kill would.
    void (*before_rename)();
    // Takes an audit message ("<priority>time tag[pid]: text") in place of
    // the system log; it then counts as sent.
    void (*audit_message)(const char* message);
    // The machine starts afresh: whatever the doubles logged goes too.
    void (*machine_reset)();
};

extern MachineSeams g_seams;
