// Esc one menu back, through the loader and console host to the real menu
// program: the time from Esc on the user's terminal to the parent menu's
// heading on it, beside opening the submenu (Return) in the same run. The
// host tells the menu program that a lone Esc is complete, so neither
// waits for the rest of a sequence twice.
//   bench_esc_back [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "tests/e2e/pty_screen.h"
#include "tests/system/tests/system_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Four items echoing their number; the first opens `submenu` when given.
std::string menu_bytes(const char* heading, const char* submenu) {
    using system_test::Entry;
    char names[4][ITEM_TEXT_SIZE];
    for (int i = 0; i < 4; ++i)
        std::snprintf(names[i], sizeof names[i], "Entry %d of %s", i + 1, heading);
    Entry first = submenu ? Entry{ITEM_MENU, names[0], submenu, RETURN_NONE}
                          : Entry{ITEM_COMMAND, names[0], "ECHO 1", RETURN_NONE};
    return system_test::menu_bytes(heading, {first,
                                             {ITEM_COMMAND, names[1], "ECHO 2", RETURN_NONE},
                                             {ITEM_COMMAND, names[2], "ECHO 3", RETURN_NONE},
                                             {ITEM_COMMAND, names[3], "ECHO 4", RETURN_NONE}});
}

// Milliseconds from sending `keys` until `text` shows; -1 when it never did.
double timed(PtyScreen& s, const char* keys, const char* text) {
    Clock::time_point start = Clock::now();
    s.send(keys);
    if (!s.wait_for_text(text, 5000)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double median, p90, max;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {-1, -1, -1};
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 25;
    if (rounds < 1) rounds = 25;
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    TestMachine machine;
    machine.install_system();
    machine.write_config("N00YN00NN0000N00NNNNNNN");
    machine.write_file("C/MENU/MAIN.MNU", menu_bytes("First Level Menu", "C:\\MENU\\SUB.MNU"));
    machine.write_file("C/MENU/SUB.MNU", menu_bytes("Second Level Menu", nullptr));
    PtyScreen s;
    if (!s.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                 machine.host_path("C/MENU")) ||
        !s.wait_for_text("First Level Menu", 10000)) {
        std::fprintf(stderr, "bench_esc_back: the menu did not come up\n%s", s.dump().c_str());
        return 1;
    }
    s.settle(300);
    std::vector<double> open, back;
    for (int i = 0; i < rounds; ++i) {
        double o = timed(s, keys::RETURN, "Second Level Menu");
        s.settle(50);
        double b = timed(s, keys::ESC, "First Level Menu");
        s.settle(50);
        if (o < 0 || b < 0) {
            std::fprintf(stderr, "bench_esc_back: round %d lost its menu\n%s", i, s.dump().c_str());
            return 1;
        }
        open.push_back(o);
        back.push_back(b);
    }
    Spread so = spread(open), sb = spread(back);
    std::printf(
        "Menu program through the console host, %d rounds (ms: median, 90th percentile, "
        "max)\n",
        rounds);
    std::printf("  %-26s %7.2f %7.2f %7.2f\n", "Return: submenu opens", so.median, so.p90, so.max);
    std::printf("  %-26s %7.2f %7.2f %7.2f\n", "Esc: one menu back", sb.median, sb.p90, sb.max);
    std::printf("  Esc back / submenu open (medians): %.2f\n",
                so.median > 0 ? sb.median / so.median : -1.0);
    s.send(keys::ESC);
    return 0;
}
