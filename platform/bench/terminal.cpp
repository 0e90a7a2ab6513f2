// How much the terminal backend writes and how long it takes: a child
// process owns a pseudo-terminal as its terminal and draws through the
// console; the parent reads everything it writes and counts the bytes of
// each flush. Prints figures; it is not a test.
//   bench_terminal [iterations]
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/console/console.h"
#include "tests/e2e/pty_launch.h"

namespace {

// Measures the output and time of console flushes for four kinds of screen change. The child runs
// each scenario for all its rounds, changing video memory, flushing, and sending a Record through
// a pipe. The parent empties the pseudo-terminal meanwhile and, when a Record arrives, books the
// bytes gathered since the last one to its scenario. After the child has closed the console and
// ended, the parent prints means and medians.
enum Scenario : int { FULL_COLOUR, FULL_TEXT, ONE_CELL, NOTHING, SCENARIOS };
const char* const NAMES[SCENARIOS] = {"full screen, every cell a new colour",
                                      "full screen, new text in one colour", "one cell changed",
                                      "nothing changed"};

int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Cells are pairs of character and attribute. In the full screen cases the round shifts the
// pattern, so each cell's letter differs from the round before.
void change(int scenario, int round) {
    uint8_t* v = video_memory();
    int cells = SCREEN_ROWS * SCREEN_COLS;
    switch (scenario) {
        case FULL_COLOUR:
            for (int i = 0; i < cells; ++i) {
                v[i * 2] = static_cast<uint8_t>('A' + (i + round) % 26);
                // The remainder keeps the attribute below 0x80, so the top bit stays clear: cell
                // 127 in round 1 gets 0, not 128.
                v[i * 2 + 1] = static_cast<uint8_t>((i + round) % 128);
            }
            break;
        case FULL_TEXT:
            for (int i = 0; i < cells; ++i) {
                v[i * 2] = static_cast<uint8_t>('a' + (i + round) % 26);
                v[i * 2 + 1] = 0x1E;
            }
            break;
        case ONE_CELL: {
            // 37 shares no factor with the 2000 cells, so 2000 rounds pass before a cell repeats:
            // round 54 changes cell 1998, round 55 cell 35.
            int i = (round * 37) % cells;
            v[i * 2] = static_cast<uint8_t>(v[i * 2] == 'x' ? 'y' : 'x');
            break;
        }
        default:
            break;
    }
}

// Much smaller than a pipe's atomic write limit, so a record arrives whole.
struct Record {
    int32_t scenario;
    int32_t round;
    int64_t micros;
};

// Leaves through _exit(), so the child never returns into the parent's code nor runs its exit
// handlers. Codes 2 and 3 make main() return 1.
[[noreturn]] void run_child(int sync_fd, int iterations) {
    if (console_open() != 0) _exit(2);
    bios_set_cursor_shape(0x20, 0);  // the cursor's moves are not what is measured
    console_flush();
    for (int s = 0; s < SCENARIOS; ++s)
        for (int r = 0; r < iterations; ++r) {
            // The time covers filling video memory as well as the flush, but not sending the
            // record.
            int64_t t0 = now_us();
            change(s, r);
            console_flush();
            Record rec{s, r, now_us() - t0};
            if (write(sync_fd, &rec, sizeof rec) != sizeof rec) _exit(3);
        }
    console_close();
    _exit(0);
}

// The timeout applies to the first wait only; after that the loop takes what is ready and returns
// once nothing is left.
long drain(int master, int timeout_ms) {
    long total = 0;
    char buf[65536];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return total;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return total;
        total += n;
        timeout_ms = 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 and so becomes 1 round.
    int iterations = argc > 1 ? atoi(argv[1]) : 200;
    if (iterations < 1) iterations = 1;
    int sync[2];
    if (pipe(sync) != 0) return 1;
    setenv("TERM", "xterm-256color", 1);
    int master;
    pid_t pid = fork_on_pty(&master);
    if (pid < 0) return 1;
    if (pid == 0) {
        close(sync[0]);
        run_child(sync[1], iterations);
    }
    // With the parent's copy closed, the child's exit ends the pipe, and the loop stops at once
    // instead of after the 5 second timeout.
    close(sync[1]);

    std::vector<long> bytes[SCENARIOS];
    std::vector<int64_t> micros[SCENARIOS];
    long pending = 0;
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {sync[0], POLLIN, 0}};
        if (poll(p, 2, 5000) <= 0) break;
        // Reading during a flush keeps the child from blocking on a full terminal buffer.
        if (p[0].revents & POLLIN) pending += drain(master, 0);
        if (p[1].revents & (POLLIN | POLLHUP)) {
            Record rec;
            if (read(sync[0], &rec, sizeof rec) != sizeof rec) break;
            // The flush's bytes were all written before its record was.
            pending += drain(master, 0);
            if (rec.scenario >= 0 && rec.scenario < SCENARIOS) {
                bytes[rec.scenario].push_back(pending);
                micros[rec.scenario].push_back(rec.micros);
            }
            pending = 0;
        }
    }
    // Takes the output of console_close(), which belongs to no round, before waiting for the
    // child.
    drain(master, 100);
    int status = 0;
    waitpid(pid, &status, 0);

    printf("terminal backend, xterm-256color, 80 x 25, %d rounds each\n", iterations);
    printf("%-40s %12s %12s %12s\n", "", "bytes/flush", "us mean", "us median");
    for (int s = 0; s < SCENARIOS; ++s) {
        // Without records there would be a division by zero. Bytes and times are added in pairs,
        // so one check covers both.
        if (micros[s].empty()) continue;
        double b = 0, t = 0;
        for (long x : bytes[s]) b += static_cast<double>(x);
        for (int64_t x : micros[s]) t += static_cast<double>(x);
        std::vector<int64_t> sorted = micros[s];
        std::sort(sorted.begin(), sorted.end());
        // For an even count this is the upper of the two middle values: index 100 of 200.
        printf("%-40s %12.0f %12.1f %12lld\n", NAMES[s], b / bytes[s].size(), t / micros[s].size(),
               static_cast<long long>(sorted[sorted.size() / 2]));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
