// The wrong logon attempts of each name, kept in \MENU\TAVOFAIL.DAT beside
// the user file, so that the growing wait holds across runs of the logon
// program and across sessions: a program killed during its wait, or a
// second session, starts where the last attempt left off.
//
// The file has up to FAILURE_SLOTS records of 16 bytes (one beyond its end
// reads as zeros); a name's record is chosen by a hash of the name in upper
// case, so that names that exist and names that do not are counted alike
// (and the file never grows past FAILURE_FILE_SIZE). A record:
// the count of wrong attempts (32 bits) and the host time of the last one
// in seconds (64 bits), little-endian, then 4 bytes of zero.
#pragma once

#include <cstdint>

constexpr int FAILURE_SLOTS = 64;
constexpr int FAILURE_RECORD_SIZE = 16;
constexpr int FAILURE_FILE_SIZE = FAILURE_SLOTS * FAILURE_RECORD_SIZE;
// A count is forgotten this long after its wait has ended.
constexpr int64_t FAILURE_MEMORY_SECONDS = 15 * 60;
constexpr const char* FAILURE_FILE_PATH = "\\MENU\\TAVOFAIL.DAT";

struct FailureRecord {
    uint32_t count;
    int64_t last;  // host time, seconds
};

// The record of a name (0 .. FAILURE_SLOTS - 1), without regard to case.
int failure_slot(const char* name);
void decode_failure(const uint8_t bytes[FAILURE_RECORD_SIZE], FailureRecord* record);
void encode_failure(const FailureRecord& record, uint8_t bytes[FAILURE_RECORD_SIZE]);

// Wrong attempts that still count at `now`: none once their wait has been
// over for FAILURE_MEMORY_SECONDS.
uint32_t failures_in_force(const FailureRecord& record, int64_t now);
// Seconds still to wait before an attempt on the name is checked, at most
// the whole wait of its count (a clock set back does not lengthen it).
int failure_wait_seconds(const FailureRecord& record, int64_t now);
// One more wrong attempt at `now`.
void failure_note(FailureRecord* record, int64_t now);

// The record of a slot in the open file `handle`, held by this process
// from its read through the wait and the check to its write, so that
// sessions guessing one name take their turns and lose no count. A lock
// of the slot's bytes: other slots stay free, and the lock goes with the
// process however it ends. Every access to the file while it is held goes
// through `handle` (closing another handle of the file would free it).
enum FailureHoldStatus : int {
    FAILURE_HELD = 0,
    FAILURE_BUSY = 1,     // another process holds it: try again
    FAILURE_NO_LOCK = 2,  // the file takes no lock (not open for writing ...)
};
int failure_try_hold(int handle, int slot);
void failure_release(int handle, int slot);
// The record in the file, none when the file ends before it.
FailureRecord failure_read(int handle, int slot);
// Writes the whole record in place; false when it could not.
bool failure_write(int handle, int slot, const FailureRecord& record);
