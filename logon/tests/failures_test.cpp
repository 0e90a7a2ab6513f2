// The counts of wrong attempts kept beside the user file: the record of a
// name, its bytes, and how long the next attempt waits.
#include "logon/failures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks failure records by value, with every time passed in as an argument: a name becomes a
// slot, a record becomes bytes and comes back, and a record together with a time gives a wait and
// a count in force. The tests share no state and can run in any order.
TEST(Failures, NamesShareTheirRecordWithoutRegardToCase) {
    EXPECT_EQ(failure_slot("alice"), failure_slot("ALICE"));
    EXPECT_EQ(failure_slot("Bob"), failure_slot("bOB"));
    for (const char* name : {"", "a", "alice", "nobody", "x_y-z.1"}) {
        EXPECT_GE(failure_slot(name), 0) << name;
        EXPECT_LT(failure_slot(name), FAILURE_SLOTS) << name;
    }
}

TEST(Failures, RecordBytesAreLittleEndian) {
    // The count takes the first four bytes, so 03 02 01 00 reads as 0x010203, and the time takes
    // the next eight. The closing zeros are compared as well, so encoding must write them.
    const uint8_t bytes[FAILURE_RECORD_SIZE] = {0x03, 0x02, 0x01, 0x00, 0x88, 0x77, 0x66, 0x55,
                                                0x44, 0x33, 0x22, 0x11, 0,    0,    0,    0};
    FailureRecord r{};
    decode_failure(bytes, &r);
    EXPECT_EQ(r.count, 0x010203u);
    EXPECT_EQ(r.last, 0x1122334455667788);
    uint8_t back[FAILURE_RECORD_SIZE];
    encode_failure(r, back);
    EXPECT_EQ(std::memcmp(bytes, back, sizeof back), 0);
}

TEST(Failures, TheWaitRunsOnFromTheLastAttemptAndIsForgottenLater) {
    const int64_t t = 1'800'000'000;
    struct Case {
        const char* name;
        FailureRecord record;
        int64_t now;
        int wait;           // seconds before the next attempt is checked
        uint32_t in_force;  // wrong attempts that still count
    };
    // Three attempts wait 4 s, so 2 s are left at t + 2; forty wait the longest, 30 s, which
    // leaves 25 at t + 5. Forgetting is timed from the end of the wait, not from the attempt
    // itself.
    const Case cases[] = {
        {"none", {0, 0}, t, 0, 0},
        {"just after the first", {1, t}, t, 1, 1},
        {"the first's wait over", {1, t}, t + 1, 0, 1},
        {"third, half way", {3, t}, t + 2, 2, 3},
        {"many: the longest wait", {40, t}, t + 5, 25, 40},
        {"a clock set back waits no longer than the whole wait", {3, t}, t - 3600, 4, 3},
        {"still counted just before it is forgotten",
         {3, t},
         t + 4 + FAILURE_MEMORY_SECONDS - 1,
         0,
         3},
        {"forgotten", {3, t}, t + 4 + FAILURE_MEMORY_SECONDS, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_wait_seconds(c.record, c.now), c.wait) << c.name;
        EXPECT_EQ(failures_in_force(c.record, c.now), c.in_force) << c.name;
    }
}

TEST(Failures, NotingCountsOnOrStartsAgainWhenForgotten) {
    const int64_t t = 1'800'000'000;
    FailureRecord r{};
    failure_note(&r, t);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.last, t);
    failure_note(&r, t + 2);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.last, t + 2);
    failure_note(&r, t + 2 + 3600);
    EXPECT_EQ(r.count, 1u) << "an hour later the old attempts no longer count";
    // At the top of its range the count must stay put, as wrapping to 0 would wipe out the wait.
    r.count = UINT32_MAX;
    failure_note(&r, r.last);
    EXPECT_EQ(r.count, UINT32_MAX);
}

}  // namespace
