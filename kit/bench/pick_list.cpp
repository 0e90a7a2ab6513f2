// What a pick list costs on a real terminal: a child process owns a
// pseudo-terminal and runs the kit through the terminal backend; the
// parent reads everything the child writes and counts the bytes of each
// step. Steps: drawing a 16-item list of 20-character items with a shadow
// (on a cleared screen), and one highlight move in it (Down or Up). After
// each step the child waits until the parent has drained the terminal, so
// every byte is counted against the step that wrote it. Prints figures; it
// is not a test.
//   bench_pick_list [rounds]
#include "kit/pick_list.h"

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

#include "kit/video.h"
#include "tests/e2e/pty_launch.h"

namespace {

enum Step : int32_t { STEP_OTHER, STEP_DRAW, STEP_REDRAW, STEP_MOVE, STEPS };
const char* const NAMES[STEPS] = {"", "draw 16 items x 20, shadow", "the same draw again",
                                  "one highlight move"};

struct Record {
    int32_t step;
    int64_t micros;      // the step with its flush to the terminal
    int64_t kit_micros;  // the kit's share, until the flush begins; -1 not measured
};

int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Child {
    int to_parent, from_parent;
    int rounds;
    int moves_done;
    int64_t move_start;
};
Child g_child;
PickList g_list;

// Reports a step and waits until the parent has counted its bytes.
void sync_step(int32_t step, int64_t micros, int64_t kit_micros) {
    Record r{step, micros, kit_micros};
    char go = 0;
    if (write(g_child.to_parent, &r, sizeof r) != sizeof r) _exit(3);
    if (read(g_child.from_parent, &go, 1) != 1) _exit(4);
}

void fill_list() {
    pick_list_init(&g_list);
    const char* words[16] = {
        "Word processing", "Spreadsheet",    "Database",   "Accounts",    "Mail",
        "Diary",           "Telephone list", "Backup",     "Restore",     "Format diskette",
        "Copy diskette",   "Directory",      "Check disk", "Print queue", "Games",
        "Exit to DOS"};
    for (int i = 0; i < 16; ++i) {
        snprintf(g_list.items[i], sizeof g_list.items[i], "%-20.20s", words[i]);
        g_list.quick_pos[i] = 0;
    }
    g_list.count = 16;
    g_list.width = 19;
    g_list.top = 4;
    g_list.left = 29;
    g_list.right = 29 + 19 + 2;
    g_list.bottom = 4 + 16 + 1;
    g_list.frame = 218;
    g_list.shadow = 1;
    g_list.frame_attr = 0x1F;
    g_list.shadow_attr = 0x08;
    g_list.highlight_attr = 0x70;
    g_list.item_attr = 0x17;
    g_list.quick_attr = 0x1E;
    g_list.title_attr = 0x1E;
    snprintf(g_list.title, sizeof g_list.title, "Main Menu");
}

// pick_list_run's poller: each call after the first ends one move.
int bench_reader() {
    int64_t kit_done = now_us();
    console_flush();
    if (g_child.moves_done > 0)
        sync_step(STEP_MOVE, now_us() - g_child.move_start, kit_done - g_child.move_start);
    if (g_child.moves_done == 2 * g_child.rounds) return PC_KEY_ESC;
    ++g_child.moves_done;
    g_child.move_start = now_us();
    return g_child.moves_done % 2 == 1 ? PC_KEY_DOWN : PC_KEY_UP;
}

[[noreturn]] void run_child() {
    if (kit_start() != 0) _exit(2);
    fill_list();
    for (int r = 0; r < g_child.rounds; ++r) {
        clear_screen(7, 1);
        console_flush();
        sync_step(STEP_OTHER, 0, 0);
        int64_t t0 = now_us();
        pick_list_draw(&g_list);  // its screen_on sends it to the terminal
        console_flush();
        int64_t t1 = now_us();
        sync_step(STEP_DRAW, t1 - t0, -1);
        // The same list again: nothing changes, so nothing is sent, and the
        // time is the kit's drawing plus the backend's comparison.
        t0 = now_us();
        pick_list_draw(&g_list);
        console_flush();
        t1 = now_us();
        sync_step(STEP_REDRAW, t1 - t0, -1);
    }
    g_list.draw_on_entry = 0;
    g_list.key_reader = bench_reader;
    pick_list_run(&g_list);
    kit_end();
    _exit(0);
}

long drain(int master, int quiet_ms) {
    long total = 0;
    char buffer[65536];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) return total;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return total;
        total += n;
    }
}

int64_t median(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char* name, std::vector<long> bytes, const std::vector<int64_t>& micros,
           const std::vector<int64_t>& kit_micros) {
    if (bytes.empty()) return;
    std::sort(bytes.begin(), bytes.end());
    double mean = 0;
    for (int64_t m : micros) mean += static_cast<double>(m);
    mean /= static_cast<double>(micros.size());
    int64_t kit = kit_micros.empty() || kit_micros[0] < 0 ? -1 : median(kit_micros);
    printf("%-28s %9ld %6ld %9.1f %9lld", name, bytes.front(), bytes.back(), mean,
           static_cast<long long>(median(micros)));
    if (kit >= 0)
        printf(" %9lld\n", static_cast<long long>(kit));
    else
        printf(" %9s\n", "-");
}

}  // namespace

int main(int argc, char** argv) {
    g_child.rounds = argc > 1 ? atoi(argv[1]) : 100;
    if (g_child.rounds < 1) g_child.rounds = 1;
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return 1;
    setenv("TERM", "xterm-256color", 1);
    int master = -1;
    pid_t pid = fork_on_pty(&master);
    if (pid < 0) return 1;
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        g_child.to_parent = up[1];
        g_child.from_parent = down[0];
        run_child();
    }
    close(up[1]);
    close(down[0]);

    std::vector<long> bytes[STEPS];
    std::vector<int64_t> micros[STEPS], kit_micros[STEPS];
    long pending = 0;
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {up[0], POLLIN, 0}};
        if (poll(p, 2, 10000) <= 0) break;
        if (p[0].revents & POLLIN) pending += drain(master, 0);
        if (!(p[1].revents & (POLLIN | POLLHUP))) continue;
        Record r;
        if (read(up[0], &r, sizeof r) != sizeof r) break;
        // The step's bytes are all written; wait until the terminal is quiet.
        pending += drain(master, 30);
        if (r.step > STEP_OTHER && r.step < STEPS) {
            bytes[r.step].push_back(pending);
            micros[r.step].push_back(r.micros);
            kit_micros[r.step].push_back(r.kit_micros);
        }
        pending = 0;
        char go = 1;
        if (write(down[1], &go, 1) != 1) break;
    }
    drain(master, 100);
    int status = 0;
    waitpid(pid, &status, 0);

    printf("pick list on the terminal backend, xterm-256color, 80 x 25, %d rounds\n",
           g_child.rounds);
    printf("%-28s %9s %6s %9s %9s %9s\n", "", "bytes min", "max", "us mean", "us median", "kit us");
    for (int s = STEP_DRAW; s < STEPS; ++s) print(NAMES[s], bytes[s], micros[s], kit_micros[s]);
    printf("(us: with the flush to the terminal; kit us: median before the flush begins)\n");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
