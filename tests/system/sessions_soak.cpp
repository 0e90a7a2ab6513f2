// Many sessions on one machine folder at once; see sessions_soak.h.
#include "tests/system/sessions_soak.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;
using Clock = std::chrono::steady_clock;

const char* const ROOT = "Soak Shared Root";
const char* const SUB_A = "Soak Sub Version A";
const char* const SUB_B = "Soak Sub Version B";
// Must equal the number of entries in root_menu, since highlighted works out the menu's rows from
// it.
constexpr int ITEMS = 6;
// Values count from 1 in the order of root_menu's entries, which is also what highlighted returns.
// Reordering either one means reordering the other.
enum Item { FAST_A = 1, FAST_B = 2, SUB = 3, REPLACE_A = 4, REPLACE_B = 5, QUIT = 6 };

std::string root_menu() {
    return menu_bytes(ROOT, {{ITEM_COMMAND, "Fast A", "ECHO A", RETURN_NONE},
                             {ITEM_COMMAND, "Fast B", "ECHO B", RETURN_NONE},
                             {ITEM_MENU, "Sub", "\\MENU\\SUB.MNU", RETURN_NONE},
                             {ITEM_COMMAND, "Replace A", "COPY \\MENU\\SUBA.MNU \\MENU\\SUB.MNU",
                              RETURN_NONE},
                             {ITEM_COMMAND, "Replace B", "COPY \\MENU\\SUBB.MNU \\MENU\\SUB.MNU",
                              RETURN_NONE},
                             {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
}

// Version B is longer, so that half of it cannot pass for A.
std::string sub_menu(bool b) {
    if (!b) return menu_bytes(SUB_A, {{ITEM_COMMAND, "Inner", "ECHO X", RETURN_NONE}});
    return menu_bytes(SUB_B, {{ITEM_COMMAND, "Inner", "ECHO X", RETURN_NONE},
                              {ITEM_COMMAND, "Second", "ECHO Y", RETURN_NONE},
                              {ITEM_COMMAND, "Third", "ECHO Z", RETURN_NONE}});
}

// Finds the highlight by background colour alone. The menu is taken to be centred on 25 rows, so 6
// items start at (25 - 6) / 2 + 1 = row 10 and end at row 15. Returns the item's number from 1, or
// 0 when no row shows the highlight, as may happen halfway through a redraw.
int highlighted(PtyScreen& screen, int items) {
    for (int i = 0; i < items; ++i) {
        int row = (25 - items) / 2 + 1 + i;
        for (int c = 20; c < 60; ++c)
            if (screen.bg(row, c) == 1) return i + 1;
    }
    return 0;
}

// Shared by the session threads, which change it only under lock. The main thread reads it without
// the lock, after joining them.
struct Tally {
    std::mutex lock;
    long round_trips = 0, submenu_opens = 0, replacements = 0, foreign = 0, lost = 0;
    std::vector<double> trip_ms, open_ms;
    char failure[256] = "";
    // Keeps only the first failure, as later ones may just follow from it. It takes lock itself,
    // so a caller must not hold it already.
    void fail(int session, const char* what, PtyScreen& screen) {
        std::lock_guard<std::mutex> hold(lock);
        if (failure[0]) return;
        std::snprintf(failure, sizeof failure, "session %d: %s; screen:\n%.120s", session, what,
                      screen.dump().c_str());
    }
};

// One session, driven from start to end by the one thread that calls run. While that thread works,
// the sampler reads only pid, which is why pid alone is atomic; started and ended are read after
// the join.
class Session {
  public:
    Session(int index, TestMachine& machine) : index_(index), machine_(machine) {}
    PtyScreen screen;
    std::atomic<int> pid{-1};
    bool started = false, ended = false;

    void run(Clock::time_point deadline, Tally& tally) {
        bool forked;
        {
            // One start at a time: a terminal opened by another thread meanwhile
            // would be inherited by this loader before it is marked close-on-exec.
            static std::mutex starting;
            std::lock_guard<std::mutex> hold(starting);
            forked = screen.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                                  machine_.host_path("C/MENU"));
        }
        if (!forked || !screen.wait_for_text("Return - Execute Item", 120000)) {
            tally.fail(index_, "no first menu", screen);
            return;
        }
        // Stays -1 until the first menu is up, so the sampler passes over sessions still starting.
        pid = screen.pid();
        screen.settle(200, 10000);
        started = true;
        // What the first menu cost in bytes, the yardstick by which command_round later knows a
        // redraw. It must be taken after the screen has settled, or it would come out too small.
        menu_bytes_ = screen.bytes_received();
        // Neighbouring sessions rest on different items, so a highlight taken from the other one
        // shows up as the wrong item.
        const int own = index_ % 2 ? FAST_B : FAST_A;
        long cycle = 0;
        while (Clock::now() < deadline) {
            ++cycle;
            if (!move_to(own)) return tally.fail(index_, "highlight does not move", screen);
            // A command and back: the highlight must be on this session's
            // own item, on the root menu.
            auto t = Clock::now();
            if (!command_round(tally, own)) return;
            {
                std::lock_guard<std::mutex> hold(tally.lock);
                ++tally.round_trips;
                tally.trip_ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            }
            // The submenu and back with Esc.
            if (!move_to(SUB)) return tally.fail(index_, "highlight does not move", screen);
            t = Clock::now();
            screen.send(keys::RETURN);
            bool opened = screen.wait_for_text("Level: 2", 20000) &&
                          screen.wait_for_text("Inner", 5000);
            // Taken before the settling below, so that the quiet wait is not counted as opening
            // time.
            double open = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            std::string heading = screen.row(1);
            if (!opened) {
                std::lock_guard<std::mutex> hold(tally.lock);
                ++tally.lost;
                return;
            }
            screen.settle(30, 5000);
            // Either heading will do, since another session may have replaced the submenu at any
            // moment; a heading that is neither counts as foreign.
            bool whole = heading.find(SUB_A) != std::string::npos ||
                         heading.find(SUB_B) != std::string::npos;
            screen.send(keys::ESC);
            bool back = screen.wait_for_text("Level: 1", 20000) && screen.wait_for_text(ROOT, 5000);
            screen.settle(30, 5000);
            // Coming back to the root menu is not enough: the highlight must still be on the item
            // that opened the submenu.
            bool own_place = back && highlighted(screen, ITEMS) == SUB;
            {
                std::lock_guard<std::mutex> hold(tally.lock);
                if (back) ++tally.submenu_opens;
                tally.open_ms.push_back(open);
                if (!whole || !own_place) ++tally.foreign;
                if (!back) ++tally.lost;
            }
            if (!back) return;
            // Every tenth session replaces the shared submenu now and then.
            if (index_ % 10 == 0 && cycle % 4 == 0) {
                // Alternates the versions: cycle 4 leaves a remainder of 4 and copies A, cycle 8
                // leaves 0 and copies B, cycle 12 copies A again.
                int item = cycle % 8 ? REPLACE_A : REPLACE_B;
                if (!move_to(item) || !command_round(tally, item)) return;
                // Locked only after command_round has returned, because that takes the same lock
                // when it counts a loss or a foreign state.
                std::lock_guard<std::mutex> hold(tally.lock);
                ++tally.replacements;
            }
        }
        if (move_to(QUIT)) {
            screen.send(keys::RETURN);
            ended = screen.wait_exit(30000) == 0;
        }
    }

  private:
    // Sends one key at a time and looks again after each, so a key that had no effect is simply
    // tried again, up to 12 times. From item 1 to item 3 it sends DOWN twice. With no highlight in
    // sight it sends UP.
    bool move_to(int item) {
        for (int i = 0; i < 2 * ITEMS && highlighted(screen, ITEMS) != item; ++i) {
            int now = highlighted(screen, ITEMS);
            screen.send(now != 0 && now < item ? keys::DOWN : keys::UP);
            screen.settle(30, 3000);
        }
        return highlighted(screen, ITEMS) == item;
    }
    // The command of the highlighted item, and the root menu back on it.
    bool command_round(Tally& tally, int item) {
        long before = screen.bytes_received();
        screen.send(keys::RETURN);
        auto end = Clock::now() + std::chrono::seconds(20);
        // The root menu's text is still on the screen when RETURN is sent, so waiting for that
        // text alone would succeed at once. New bytes show that the menu was drawn again: if the
        // first one took 4000, this waits for 3000 more.
        while (screen.bytes_received() - before < menu_bytes_ * 3 / 4) {
            if (Clock::now() > end) {
                std::lock_guard<std::mutex> hold(tally.lock);
                ++tally.lost;
                return false;
            }
            screen.settle(1, 5);
        }
        // Three quarters of a menu may have come in the middle of a redraw; let the rest arrive
        // before reading the screen.
        screen.settle(40, 5000);
        bool back = screen.wait_for_text("Return - Execute Item", 5000) &&
                    screen.row(1).find(ROOT) != std::string::npos;
        if (!back || highlighted(screen, ITEMS) != item) {
            std::lock_guard<std::mutex> hold(tally.lock);
            // A menu that came back on the wrong item is foreign and the session goes on, so this
            // returns true; a menu that did not come back is lost and ends the session.
            ++(back ? tally.foreign : tally.lost);
            return back;
        }
        return true;
    }
    int index_;
    TestMachine& machine_;
    long menu_bytes_ = 0;
};

// Takes its own copy to sort and rounds the rank down, without interpolating: of 100 values, p =
// 0.99 gives 98.01 and so index 98. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[at];
}

void sample(std::vector<std::unique_ptr<Session>>& sessions, TestMachine& machine, double at,
            SessionsSample* s) {
    *s = SessionsSample{};
    s->at_seconds = at;
    // Starting values above any real reading, so the first loader measured replaces them.
    s->descriptors_min = 1 << 30;
    s->resident_min_kib = 1L << 40;
    for (auto& session : sessions) {
        int pid = session->pid;
        if (pid <= 0) continue;
        int fds = open_descriptors(pid);
        long rss = resident_kib(pid);
        // A loader may have ended since its pid was stored; a negative reading leaves it out of
        // alive and of the ranges.
        if (fds < 0 || rss < 0) continue;
        ++s->alive;
        s->descriptors_min = std::min(s->descriptors_min, fds);
        s->descriptors_max = std::max(s->descriptors_max, fds);
        s->resident_min_kib = std::min(s->resident_min_kib, rss);
        s->resident_max_kib = std::max(s->resident_max_kib, rss);
    }
    // With nothing measured, report 0 rather than the starting values.
    if (s->alive == 0) s->descriptors_min = 0, s->resident_min_kib = 0;
    for (const std::string& folder : machine.sessions()) {
        ++s->session_folders;
        long size = file_size(folder + "/TAVOMENU.DAT");
        // At least three records and no partial one: 600 and 800 bytes count, 700 does not.
        if (size >= 3 * 200 && size % 200 == 0) ++s->stack_files_whole;
    }
}

}  // namespace

void run_sessions_soak(int count, int seconds, SessionsSoakReport* report) {
    // The counters below are only ever added to, so they must start at zero. This holds only while
    // the report stays a plain struct.
    std::memset(report, 0, sizeof *report);
    report->sessions = count;
    // Declared before the sessions, which keep a reference to it, so that it is destroyed after
    // them.
    TestMachine machine;
    machine.install_system();
    machine.write_config(QUIET_CONFIG);
    machine.write_file("C/MENU/MAIN.MNU", root_menu());
    // The exact bytes the reader compares with; the replacing sessions copy from files holding
    // these same bytes.
    const std::string versions[2] = {sub_menu(false), sub_menu(true)};
    machine.write_file("C/MENU/SUB.MNU", versions[0]);
    machine.write_file("C/MENU/SUBA.MNU", versions[0]);
    machine.write_file("C/MENU/SUBB.MNU", versions[1]);

    Tally tally;
    std::vector<std::unique_ptr<Session>> sessions;
    // Held by pointer, because a Session with its atomic cannot be moved when the vector grows.
    // All exist before the first thread starts.
    for (int i = 0; i < count; ++i) sessions.push_back(std::make_unique<Session>(i, machine));
    auto start = Clock::now();
    auto deadline = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (auto& s : sessions) threads.emplace_back([&, raw = s.get()] { raw->run(deadline, tally); });

    // The reader: the shared submenu is always the one version or the other.
    std::atomic<bool> stop{false};
    // Only this thread changes file_reads and half_written, and they are plain longs, so they are
    // to be read after its join.
    std::thread reader([&] {
        while (!stop) {
            std::string bytes = read_host_file(machine.host_path("C/MENU/SUB.MNU"));
            ++report->file_reads;
            if (bytes != versions[0] && bytes != versions[1]) ++report->half_written;
            usleep(2000);
        }
    });
    for (int i = 0; i < SESSIONS_SOAK_SAMPLES - 1; ++i) {
        // Evenly spaced from the common start: a run of 60 seconds is sampled at 5, 10 and so on
        // up to 55, while the sessions are still at work.
        auto at = start + std::chrono::milliseconds(static_cast<long>(seconds) * 1000 * (i + 1) /
                                                    SESSIONS_SOAK_SAMPLES);
        std::this_thread::sleep_until(at);
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        sample(sessions, machine, elapsed, &report->samples[report->sample_count++]);
    }
    for (auto& t : threads) t.join();
    // Stopped only after the sessions are joined, so the reader watches through their last
    // replacement.
    stop = true;
    reader.join();
    report->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& s : sessions) {
        report->started += s->started;
        report->ended += s->ended;
    }
    report->round_trips = tally.round_trips;
    report->submenu_opens = tally.submenu_opens;
    report->replacements = tally.replacements;
    report->foreign_state = tally.foreign;
    report->lost = tally.lost;
    report->trip_ms_median = percentile(tally.trip_ms, 0.5);
    report->trip_ms_p99 = percentile(tally.trip_ms, 0.99);
    report->open_ms_median = percentile(tally.open_ms, 0.5);
    report->open_ms_p99 = percentile(tally.open_ms, 0.99);
    std::snprintf(report->failure, sizeof report->failure, "%s", tally.failure);
    sessions.clear();  // ends any loader still running
    // Counted after the sessions are gone, so what is found here was left behind by loaders that
    // have ended.
    report->folders_left = static_cast<int>(machine.sessions().size());
}
