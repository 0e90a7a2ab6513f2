// The counted wrong attempts: which record a name has, its bytes, and how
// long the next attempt must wait.
#include "logon/failures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logon/logon.h"
#include "platform/dos/bytes.h"

// FNV-1a over the upper-cased bytes, reduced to a slot, so "bob" and "BOB" agree. Different names
// can land on one of the 64 slots and then share its count and its lock. The slot is a position in
// the file, so another hash would part names from their stored counts.
int failure_slot(const char* name) {
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) {
        char c = ascii_upper(*p);
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return static_cast<int>(h % FAILURE_SLOTS);
}

void decode_failure(const uint8_t b[FAILURE_RECORD_SIZE], FailureRecord* r) {
    r->count = 0;
    // Going from the highest byte down leaves b[0] lowest: 05 01 00 00 gives 0x105, or 261.
    for (int i = 3; i >= 0; --i) r->count = r->count << 8 | b[i];
    uint64_t last = 0;
    for (int i = 11; i >= 4; --i) last = last << 8 | b[i];
    r->last = static_cast<int64_t>(last);
}

void encode_failure(const FailureRecord& r, uint8_t b[FAILURE_RECORD_SIZE]) {
    std::memset(b, 0, FAILURE_RECORD_SIZE);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(r.count >> (8 * i));
    uint64_t last = static_cast<uint64_t>(r.last);
    for (int i = 0; i < 8; ++i) b[4 + i] = static_cast<uint8_t>(last >> (8 * i));
}

namespace {

int wait_of(uint32_t count) {
    // Capped before the cast, since a count above INT_MAX could turn negative and give no wait at
    // all. The delay reaches its maximum long before 1000.
    return logon_delay_seconds(count > 1000 ? 1000 : static_cast<int>(count));
}

}  // namespace

uint32_t failures_in_force(const FailureRecord& r, int64_t now) {
    if (r.count == 0) return 0;
    // With a count of 3 the wait is 4 seconds, so the count lapses 904 seconds after the last
    // attempt. A clock behind r.last keeps it in force.
    if (now > r.last && now - r.last >= wait_of(r.count) + FAILURE_MEMORY_SECONDS) return 0;
    return r.count;
}

int failure_wait_seconds(const FailureRecord& r, int64_t now) {
    uint32_t count = failures_in_force(r, now);
    if (count == 0) return 0;
    int whole = wait_of(count);
    if (now < r.last) return whole;
    // Count 3, last 100, now 102: 100 + 4 - 102 leaves 2 seconds; from 104 on nothing is left.
    int64_t left = r.last + whole - now;
    return left > 0 ? static_cast<int>(left) : 0;
}

void failure_note(FailureRecord* r, int64_t now) {
    uint32_t count = failures_in_force(*r, now);
    // A lapsed count starts again at 1. At the top it stays put, because wrapping to 0 would end
    // the wait.
    r->count = count == UINT32_MAX ? count : count + 1;
    r->last = now;
}

namespace {

int lock_slot(int handle, int slot, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(slot) * FAILURE_RECORD_SIZE;
    range.l_len = FAILURE_RECORD_SIZE;
    // F_SETLK returns at once instead of blocking, which lets the caller keep polling and show a
    // message.
    return fcntl(handle, F_SETLK, &range) == 0 ? 0 : errno;
}

}  // namespace

int failure_try_hold(int handle, int slot) {
    int error = lock_slot(handle, slot, F_WRLCK);
    if (error == 0) return FAILURE_HELD;
    // POSIX allows either code for a range that another process has locked.
    return error == EAGAIN || error == EACCES ? FAILURE_BUSY : FAILURE_NO_LOCK;
}

void failure_release(int handle, int slot) {
    lock_slot(handle, slot, F_UNLCK);
}

FailureRecord failure_read(int handle, int slot) {
    FailureRecord record{};
    uint8_t bytes[FAILURE_RECORD_SIZE];
    // A short or failed read leaves the record zeroed, which counts as no wrong attempts.
    if (pread(handle, bytes, sizeof bytes, static_cast<off_t>(slot) * FAILURE_RECORD_SIZE) ==
        FAILURE_RECORD_SIZE)
        decode_failure(bytes, &record);
    return record;
}

bool failure_write(int handle, int slot, const FailureRecord& record) {
    uint8_t bytes[FAILURE_RECORD_SIZE];
    encode_failure(record, bytes);
    return pwrite(handle, bytes, sizeof bytes, static_cast<off_t>(slot) * FAILURE_RECORD_SIZE) ==
           FAILURE_RECORD_SIZE;
}
