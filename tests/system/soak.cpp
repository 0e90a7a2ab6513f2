// The soak: one loader, one menu of three items, and a loop of key presses
// each of which must bring the expected screen back within a few seconds.
#include "tests/system/soak.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;
using Clock = std::chrono::steady_clock;

const char* const ROOT = "Soak Root Menu";
const char* const SUB = "Soak Sub Menu";

SoakSample sample(int pid, TestMachine& machine, int done) {
    return {done, open_descriptors(pid), resident_kib(pid),
            file_size(machine.stack_file())};
}

void fail(SoakReport* report, const char* what, int round, PtyScreen& screen) {
    std::snprintf(report->failure, sizeof report->failure, "%s in round %d; screen:\n%.150s", what,
                  round, screen.dump().c_str());
}

// One phase: `rounds` times `step`, sampled evenly.
template <typename Step>
void run_phase(SoakPhase* phase, int rounds, int samples, PtyScreen& screen, TestMachine& machine,
               SoakReport* report, Step step) {
    if (samples < 2) samples = 2;
    if (samples > SOAK_MAX_SAMPLES) samples = SOAK_MAX_SAMPLES;
    auto start = Clock::now();
    phase->samples[phase->sample_count++] = sample(screen.pid(), machine, 0);
    for (int round = 1; round <= rounds; ++round) {
        if (!step(round)) {
            fail(report, "no menu came back", round, screen);
            break;
        }
        phase->completed = round;
        // Sample points: evenly spread, the last one at the end.
        int next = phase->sample_count * rounds / (samples - 1);
        if (round >= next && phase->sample_count < samples)
            phase->samples[phase->sample_count++] = sample(screen.pid(), machine, round);
    }
    phase->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void run_soak(int round_trips, int submenu_opens, int samples_per_phase, SoakReport* report) {
    std::memset(report, 0, sizeof *report);
    TestMachine machine;
    machine.install_system();
    machine.write_config(QUIET_CONFIG);
    machine.write_file("C/MENU/MAIN.MNU",
                       menu_bytes(ROOT, {{ITEM_COMMAND, "Fast", "ECHO SOAK", 1},
                                         {ITEM_MENU, "Sub", "\\MENU\\SUB.MNU", 1},
                                         {ITEM_COMMAND, "Quit", "", 4}}));
    machine.write_file("C/MENU/SUB.MNU", menu_bytes(SUB, {{ITEM_COMMAND, "Inner", "ECHO X", 1}}));
    PtyScreen screen;
    if (!screen.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                      machine.host_path("C/MENU")) ||
        !screen.wait_for_text("Return - Execute Item", 20000)) {
        fail(report, "the loader did not show the menu", 0, screen);
        return;
    }
    report->started = true;
    screen.settle(300, 5000);
    long menu_bytes_drawn = screen.bytes_received();
    // A command: the screen is cleared, the command runs, the whole menu is
    // drawn again. Back when most of a menu's bytes have come and the
    // screen is quiet with the menu on it.
    auto round_trip = [&](int) {
        long before = screen.bytes_received();
        screen.send(keys::RETURN);
        auto end = Clock::now() + std::chrono::seconds(10);
        while (screen.bytes_received() - before < menu_bytes_drawn * 3 / 4) {
            if (Clock::now() > end) return false;
            screen.settle(1, 5);
        }
        screen.settle(40, 5000);
        return screen.wait_for_text("Return - Execute Item", 5000) &&
               screen.row(1).find(ROOT) != std::string::npos;
    };
    run_phase(&report->round_trips, round_trips, samples_per_phase, screen, machine, report,
              round_trip);
    if (report->failure[0]) return;
    screen.send(keys::DOWN);
    screen.settle(100, 3000);
    auto submenu = [&](int) {
        screen.send(keys::RETURN);
        if (!screen.wait_for_text(SUB, 10000)) return false;
        screen.settle(20, 3000);
        screen.send(keys::ESC);
        if (!screen.wait_for_text(ROOT, 10000)) return false;
        screen.settle(20, 3000);
        return true;
    };
    run_phase(&report->submenus, submenu_opens, samples_per_phase, screen, machine, report,
              submenu);
    if (report->failure[0]) return;
    screen.send(keys::DOWN);
    screen.settle(100, 3000);
    screen.send(keys::RETURN);
    if (screen.wait_exit(15000) != 0) fail(report, "the shell did not end", 0, screen);
}
