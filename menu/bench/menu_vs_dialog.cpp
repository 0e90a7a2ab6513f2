// Figures for the menu program, side by side in one run with the dialog
// utility's --menu on the same 16 items, both in a real 80 x 25
// pseudo-terminal: the time from start to the complete first menu, the
// bytes and time of one highlight move, the CPU a waiting menu uses, and
// the round trip from Return on a command item to the menu being back.
//
// Run from the build folder (or with TAVO_BUILD set): bench/bench_menu_menu_vs_dialog
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "tests/e2e/bench_menu.h"
#include "tests/e2e/pty_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
    double first_ms = -1;
    long first_bytes = -1;
    double move_ms = -1;
    long move_bytes = -1;
    double idle_cpu_ms = -1;
    double round_trip_ms = -1;
};

// Highlight moves: the bytes and the time until the first byte of the
// answer arrives, the median of a few moves.
void measure_move(PtyScreen& s, Figures* f, const char* down) {
    constexpr int MOVES = 7;
    double times[MOVES];
    long counts[MOVES];
    for (int move = 0; move < MOVES; ++move) {
        s.settle(300, 5000);
        long before = s.bytes_received();
        auto t = Clock::now();
        s.send(down);
        for (int i = 0; i < 400 && s.bytes_received() == before; ++i) s.settle(1, 5);
        times[move] = ms_since(t);
        s.settle(200, 3000);
        counts[move] = s.bytes_received() - before;
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "move %d: %ld bytes, %.1f ms\n", move, counts[move], times[move]);
    }
    std::sort(times, times + MOVES);
    std::sort(counts, counts + MOVES);
    f->move_ms = times[MOVES / 2];
    f->move_bytes = counts[MOVES / 2];
}

void measure_idle(PtyScreen& s, Figures* f, int seconds) {
    s.settle(300, 5000);
    double before = tree_cpu_ms({s.pid()});
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) s.settle(1000, 1100);
    f->idle_cpu_ms = tree_cpu_ms({s.pid()}) - before;
}

Figures run_menu(int idle_seconds) {
    Figures f;
    TestMachine machine;
    machine.install_system();
    machine.write_config("N25YN00NN0000N00NNNNNNN");  // no date and time prompt first
    machine.write_file("C/MENU/MAIN.MNU", bench_menu_bytes());
    PtyScreen s;
    auto t = Clock::now();
    if (!s.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                 machine.host_path("C/MENU"))) {
        std::fprintf(stderr, "the loader did not start\n");
        return f;
    }
    if (!s.wait_for_text(bench_item_name(15), 20000)) {
        std::fprintf(stderr, "no menu:\n%s\n", s.dump().c_str());
        return f;
    }
    s.wait_for_text("Return - Execute Item", 5000);
    f.first_ms = ms_since(t);
    f.first_bytes = s.bytes_received();
    measure_move(s, &f, keys::DOWN);
    measure_idle(s, &f, idle_seconds);
    // Return on item 8 (ECHO 8, return type None): the loader runs it and
    // the menu comes back.
    s.settle(200, 2000);
    t = Clock::now();
    s.send(keys::RETURN);
    // The screen is cleared for the command, then the whole menu is drawn
    // again: wait for most of a first menu's bytes, then for its last rows.
    long before = s.bytes_received();
    for (int i = 0; i < 2000 && s.bytes_received() - before < f.first_bytes * 4 / 5; ++i)
        s.settle(1, 5);
    if (s.wait_for_text("Return - Execute Item", 10000) &&
        s.wait_for_text(bench_item_name(15), 10000))
        f.round_trip_ms = ms_since(t);
    return f;
}

Figures run_dialog(int idle_seconds) {
    Figures f;
    std::vector<std::string> argv = {"/usr/bin/dialog",
                                     "--title",
                                     "Benchmark Menu",
                                     "--menu",
                                     "Choose an entry",
                                     "24",
                                     "78",
                                     "16"};
    for (int i = 0; i < MAX_ITEMS; ++i) {
        argv.push_back(std::to_string(i + 1));
        argv.push_back(bench_item_name(i));
    }
    PtyScreen s;
    const char* home = std::getenv("HOME");
    auto t = Clock::now();
    if (!s.start(argv, {"TERM=xterm-256color", std::string("HOME=") + (home ? home : "/")})) {
        std::fprintf(stderr, "dialog did not start\n");
        return f;
    }
    if (!s.wait_for_text(bench_item_name(15), 20000)) return f;
    s.settle(100, 5000);
    f.first_ms = ms_since(t);
    f.first_bytes = s.bytes_received();
    // dialog switches the terminal to application cursor keys, where
    // xterm sends Down as SS3 B.
    measure_move(s, &f, "\x1bOB");
    measure_idle(s, &f, idle_seconds);
    return f;
}

void print_row(const char* what, double menu, double dialog, const char* unit) {
    auto cell = [](double v) {
        char b[32];
        if (v < 0)
            std::snprintf(b, sizeof b, "%12s", "-");
        else
            std::snprintf(b, sizeof b, "%12.1f", v);
        return std::string(b);
    };
    std::printf("%-44s %s %s  %s\n", what, cell(menu).c_str(), cell(dialog).c_str(), unit);
}

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (idle_seconds < 1) idle_seconds = 10;
    if (!std::getenv("TAVO_BUILD")) {
        // bench/ lies in the build folder.
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    Figures menu = run_menu(idle_seconds);
    Figures dialog = run_dialog(idle_seconds);
    std::printf("%-44s %12s %12s\n", "16 items, 80 x 25 pseudo-terminal", "TAVOMENU", "dialog");
    print_row("start to complete first menu", menu.first_ms, dialog.first_ms, "ms");
    print_row("bytes of the first menu", static_cast<double>(menu.first_bytes),
              static_cast<double>(dialog.first_bytes), "bytes");
    print_row("one highlight move", menu.move_ms, dialog.move_ms,
              "ms to the first byte (median of 7)");
    print_row("bytes of one highlight move", static_cast<double>(menu.move_bytes),
              static_cast<double>(dialog.move_bytes), "bytes");
    char idle[64];
    std::snprintf(idle, sizeof idle, "CPU of a waiting menu over %d s", idle_seconds);
    print_row(idle, menu.idle_cpu_ms, dialog.idle_cpu_ms, "ms");
    print_row("  the same per 30 s",
              menu.idle_cpu_ms < 0 ? -1 : menu.idle_cpu_ms * 30 / idle_seconds,
              dialog.idle_cpu_ms < 0 ? -1 : dialog.idle_cpu_ms * 30 / idle_seconds, "ms");
    print_row("Return on a command item to the menu back", menu.round_trip_ms, -1, "ms");
    if (menu.first_ms > 0 && dialog.first_ms > 0)
        std::printf("first menu: %.2f of dialog's time\n", menu.first_ms / dialog.first_ms);
    return 0;
}
