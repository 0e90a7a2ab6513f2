// The counts of wrong attempts kept beside the user file: the record of a
// name, its bytes, and how long the next attempt waits.
#include "logon/failures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Failures, NamesShareTheirRecordWithoutRegardToCase) {
    EXPECT_EQ(failure_slot("alice"), failure_slot("ALICE"));
    EXPECT_EQ(failure_slot("Bob"), failure_slot("bOB"));
    // The empty name and names that belong to no user need a slot within range as well, since the
    // slot selects the record in the file.
    for (const char* name : {"", "a", "alice", "nobody", "x_y-z.1"}) {
        EXPECT_GE(failure_slot(name), 0) << name;
        EXPECT_LT(failure_slot(name), FAILURE_SLOTS) << name;
    }
}

TEST(Failures, RecordBytesAreLittleEndian) {
    // The count takes the first four bytes, lowest first: 03 02 01 00 is 0x010203. The time takes
    // the next eight, and the last four listed are zero.
    const uint8_t bytes[FAILURE_RECORD_SIZE] = {0x03, 0x02, 0x01, 0x00, 0x88, 0x77, 0x66, 0x55,
                                                0x44, 0x33, 0x22, 0x11, 0,    0,    0,    0};
    FailureRecord r{};
    decode_failure(bytes, &r);
    EXPECT_EQ(r.count, 0x010203u);
    EXPECT_EQ(r.last, 0x1122334455667788);
    uint8_t back[FAILURE_RECORD_SIZE];
    encode_failure(r, back);
    // `back` starts uninitialised and is compared whole, so encode_failure() has to write the
    // unused bytes as zeros too.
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
    // One wrong attempt waits 1 second and three wait 4, so two seconds after the third 2 are
    // left. Forty wait the longest time, 30, of which 25 are left after 5. The memory time runs
    // from the end of the wait, not from the attempt, hence t + 4 + FAILURE_MEMORY_SECONDS as the
    // first moment at which nothing counts.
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
    // At its largest value the count has to stand still; one more would wrap it to 0 and wipe out
    // the attempts.
    r.count = UINT32_MAX;
    failure_note(&r, r.last);
    EXPECT_EQ(r.count, UINT32_MAX);
}

}  // namespace

namespace {

// mkstemp creates the file and writes the final name into `path`. The descriptor is closed because
// each process in these tests opens the file by name for itself.
std::string scratch_file() {
    std::string path = ::testing::TempDir() + "tavofail-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

// A child process that holds the slot until its pipe is closed.
pid_t hold_in_child(const std::string& path, int slot, int* release) {
    // Two pipes: on `ready` the child tells whether it got the slot, on `done` it waits for the
    // parent to close its end.
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child must close its own copy of the write end, or its read below would never see
        // the end of the pipe.
        close(done[1]);
        int fd = open(path.c_str(), O_RDWR);
        char c = failure_try_hold(fd, slot) == FAILURE_HELD ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        if (read(done[0], &c, 1) < 0) _exit(1);
        // _exit leaves without running the exit handlers and buffered output inherited from the
        // test process.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before writing makes the read return 0
    // instead of blocking for good.
    close(ready[1]);
    close(done[0]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'y') pid = -1;
    close(ready[0]);
    *release = done[1];
    return pid;
}

}  // namespace

TEST(Failures, ARecordHeldByAnotherProcessIsBusyUntilItsHolderEnds) {
    std::string path = scratch_file();
    int release = -1;
    pid_t holder = hold_in_child(path, 5, &release);
    ASSERT_GT(holder, 0);
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(failure_try_hold(fd, 5), FAILURE_BUSY);
    EXPECT_EQ(failure_try_hold(fd, 6), FAILURE_HELD) << "another name's record is free";
    failure_release(fd, 6);
    close(release);  // the holder ends without releasing: its lock goes with it
    int status = 0;
    // The lock goes when the child ends, so the slot is tried again only after the child has been
    // waited for.
    waitpid(holder, &status, 0);
    EXPECT_EQ(failure_try_hold(fd, 5), FAILURE_HELD);
    failure_release(fd, 5);
    // A descriptor that cannot write must give its own answer: a caller that repeats while the
    // slot is busy, as the sessions below do, would never stop.
    int read_only = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(failure_try_hold(read_only, 5), FAILURE_NO_LOCK) << "never waited for in vain";
    close(read_only);
    close(fd);
    unlink(path.c_str());
}

// Sessions that count wrong attempts on one name at the same moment, each
// holding the record from its read to its write: every attempt counts.
TEST(Failures, SessionsCountingAtOnceLoseNoAttempt) {
    std::string path = scratch_file();
    constexpr int SESSIONS = 8, ATTEMPTS = 25, SLOT = 9;
    std::vector<pid_t> children;
    for (int i = 0; i < SESSIONS; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), O_RDWR);
            for (int k = 0; k < ATTEMPTS; ++k) {
                while (failure_try_hold(fd, SLOT) == FAILURE_BUSY) usleep(100);
                // Read only once the slot is held. A count read earlier could miss another
                // session's write and then overwrite it.
                FailureRecord r = failure_read(fd, SLOT);
                // Widens the gap between read and write, so that sessions without a working lock
                // would overlap here.
                usleep(200);  // the check of the password
                // The time is the same for every attempt, so none is forgotten and the count can
                // only rise.
                failure_note(&r, 1000);
                if (!failure_write(fd, SLOT, r)) _exit(2);
                failure_release(fd, SLOT);
            }
            // Keeps the child from going on with the parent's loop and forking sessions of its
            // own.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int fd = open(path.c_str(), O_RDONLY);
    // 8 sessions of 25 attempts make 200; a lower count means that one session wrote over
    // another's.
    EXPECT_EQ(failure_read(fd, SLOT).count, static_cast<uint32_t>(SESSIONS * ATTEMPTS));
    EXPECT_EQ(failure_read(fd, SLOT - 1).count, 0u) << "the record beside it untouched";
    close(fd);
    unlink(path.c_str());
}
