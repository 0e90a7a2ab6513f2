// The benchmark suite: TAVOMENU side by side with the tools a user would
// pick instead, in one run on the same 16-item menu in a real 80 x 25
// pseudo-terminal: dialog, whiptail, and dialog inside tmux and inside GNU
// screen. The peers take turns: every repetition starts each of them once,
// so a noisy moment of the machine falls on all alike, and each figure is a
// median with its spread (10th to 90th percentile) over the repetitions.
//
// Figures: start to the complete first menu (TAVOMENU also with the date
// prompt first: to the complete prompt) beside its floors (a static program
// that only writes that screen, and two that pass it through a
// pseudo-terminal, also for a move), bytes of it; highlight moves, to
// the first byte of the answer (median and the slowest tenth); the round
// trip from Return on a command item to the menu back (for the peers a
// shell loop that runs the tool, the command, the tool again); opening a
// submenu and Esc back to the menu before; at a waiting menu, with and
// without a clock line that shows the seconds, wake-ups per second and CPU
// per minute of the whole process tree (TAVOMENU's loader and menu program
// also apart) and its memory (PSS); the CPU of keys typed ahead that only
// beep; DIR, COPY (to new names, then onto the copies) and DEL of a folder
// of 10,000 files (DIR also of 100,000) beside ls -l, cp and rm. The console
// host's own figures (throughput of a command's output beside tmux, key to
// echo) come from bench_loader_bench, run from here.
//   bench_suite [repetitions [idle seconds [menus]]]
// "menus" measures the menu rows alone (first screen, moves, round trip,
// Esc back, waiting menu), for a quick comparison of two builds.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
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

constexpr int MOVES_PER_SESSION = 16;  // 8 down, 8 back up
constexpr int ROUND_TRIPS_PER_SESSION = 3;
constexpr int ESC_PER_SESSION = 3;

enum Column { T_PLAIN, T_CLOCK, T_PROMPT, DIALOG, WHIPTAIL, TMUX, SCREEN, COLUMNS };
const char* const COLUMN_NAMES[COLUMNS] = {"TAVOMENU", "+clock", "+prompt", "dialog",
                                           "whiptail", "tmux",   "screen"};

struct Samples {
    std::vector<double> v;
    void add(double x) {
        if (x >= 0) v.push_back(x);
    }
    double at(double q) const {
        if (v.empty()) return -1;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        size_t i = static_cast<size_t>(q * static_cast<double>(s.size() - 1) + 0.5);
        return s[std::min(i, s.size() - 1)];
    }
    double median() const { return at(0.5); }
};

struct Figures {
    Samples first, move, round_trip, submenu, esc;
    double first_bytes = -1, move_bytes = -1;
    double wakeups = -1, loader_wakeups = -1, menu_wakeups = -1;  // per second
    double cpu_per_minute = -1, pss_kb = -1;
    std::string note;
};

// How a peer is started and driven.
struct Driver {
    bool present = false;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string directory;
    std::string down, up;
    const char* complete = "";         // text that shows once the menu is drawn
    const char* again = nullptr;       // the title, before its count of runs (peers)
    const char* first_text = nullptr;  // the first screen when it is not the menu
    std::string tmux_socket;
    std::string screen_name;
};

// The processes of a peer: its tree, and a multiplexer's server.
std::vector<int> peer_pids(const PtyScreen& s, const Driver& d) {
    std::vector<int> roots = {s.pid()};
    if (!d.tmux_socket.empty()) {
        std::string cmd = "tmux -L " + d.tmux_socket + " display-message -p '#{pid}' 2>/dev/null";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            int pid = -1;
            if (std::fscanf(p, "%d", &pid) == 1) roots.push_back(pid);
            pclose(p);
        }
    }
    if (!d.screen_name.empty()) {
        // The server names its session in its command line.
        DIR* dir = opendir("/proc");
        while (dir) {
            dirent* e = readdir(dir);
            if (!e) break;
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::string path = std::string("/proc/") + e->d_name + "/cmdline";
            FILE* f = std::fopen(path.c_str(), "r");
            if (!f) continue;
            char text[4096] = {};
            size_t n = std::fread(text, 1, sizeof text - 1, f);
            std::fclose(f);
            std::replace(text, text + n, '\0', ' ');
            if (std::strstr(text, d.screen_name.c_str())) roots.push_back(std::atoi(e->d_name));
        }
        if (dir) closedir(dir);
    }
    return tree_pids(roots);
}

std::string comm_of(int pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/comm";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    char name[64] = {};
    if (!std::fgets(name, sizeof name, f)) name[0] = '\0';
    std::fclose(f);
    std::string s = name;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// The times a process went to sleep of its own: one for each wake-up (the
// times another process was put in its place are no wake-ups).
double switches(int pid) {
    double a = proc_number(pid, "status", "voluntary_ctxt_switches:");
    return a < 0 ? 0 : a;
}

// A waiting menu: wake-ups, CPU and memory of the whole tree over the time.
void measure_idle(PtyScreen& s, const Driver& d, Figures* f, int seconds) {
    s.settle(500, 5000);
    std::vector<int> pids = peer_pids(s, d);
    std::vector<double> before;
    double cpu_before = 0;
    for (int pid : pids) {
        before.push_back(switches(pid));
        cpu_before += std::max(0.0, proc_number(pid, "schedstat", nullptr));
    }
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) s.settle(1000, 1100);  // as a terminal reads what comes
    double elapsed_s = ms_since(start) / 1000;
    double all = 0, loader = 0, menu = 0, cpu = 0, pss = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
        double n = switches(pids[i]) - before[i];
        all += n;
        std::string name = comm_of(pids[i]);
        if (name == "TAVOMENU.EXE") loader += n;
        if (name == "TAVOMENM.EXE") menu += n;
        cpu += std::max(0.0, proc_number(pids[i], "schedstat", nullptr));
        double p = proc_number(pids[i], "smaps_rollup", "Pss:");
        if (p > 0) pss += p;
    }
    f->wakeups = all / elapsed_s;
    if (!d.again) {
        f->loader_wakeups = loader / elapsed_s;
        f->menu_wakeups = menu / elapsed_s;
    }
    f->cpu_per_minute = (cpu - cpu_before) / 1e6 * 60 / elapsed_s;
    f->pss_kb = pss;
}

// Return on the highlighted command item: it runs, the menu is back (for
// the peers: shown for the `run`th time).
double round_trip(PtyScreen& s, const Driver& d, double first_bytes, int run) {
    s.settle(150, 3000);
    long bytes_before = s.bytes_received();
    auto t = Clock::now();
    s.send(keys::RETURN);
    if (d.again) {
        std::string again = d.again + std::to_string(run);
        if (s.wait_for_text(again, 10000) && s.wait_for_text(bench_item_name(15), 5000) &&
            s.wait_for_text(d.complete, 5000))
            return ms_since(t);
        return -1;
    }
    // The loader clears the screen for the command and draws the whole menu
    // again: back when most of a first menu's bytes have come.
    while (s.bytes_received() - bytes_before < first_bytes * 0.6 && ms_since(t) < 10000)
        s.wait_for_bytes(s.bytes_received(), 100);
    if (s.wait_for_text(bench_item_name(15), 10000) && s.wait_for_text(d.complete, 5000))
        return ms_since(t);
    return -1;
}

void end_session(const Driver& d) {
    if (!d.tmux_socket.empty()) {
        std::string kill = "tmux -L " + d.tmux_socket + " kill-server 2>/dev/null";
        if (std::system(kill.c_str()) != 0) {
        }
    }
    if (!d.screen_name.empty()) {
        // The session lives in the peer's SCREENDIR, not in ours: asked
        // elsewhere, screen finds no such session and the server stays.
        std::string dir;
        for (const std::string& e : d.env)
            if (e.rfind("SCREENDIR=", 0) == 0) dir = "SCREENDIR='" + e.substr(10) + "' ";
        std::string quit = dir + "screen -S " + d.screen_name + " -X quit >/dev/null 2>&1";
        if (std::system(quit.c_str()) != 0) {
        }
    }
}

// One key, once the screen is quiet: the time to the first byte of the
// answer. Returns the bytes received before it.
long time_move(PtyScreen& s, const std::string& key, Samples* out) {
    s.settle(20, 2000);
    long before = s.bytes_received();
    auto m = Clock::now();
    s.send(key);
    if (s.wait_for_bytes(before, 2000)) out->add(ms_since(m));
    return before;
}

// One start of a peer: the first menu, moves, round trips; the first time
// also its bytes and the waiting menu.
void session(const Driver& d, Figures* f, bool first_time, int idle_seconds) {
    PtyScreen s;
    auto t = Clock::now();
    if (!s.start(d.argv, d.env, d.directory)) {
        f->note = "could not be started";
        return;
    }
    if (d.first_text) {
        if (s.wait_for_text(d.first_text, 20000))
            f->first.add(ms_since(t));
        else
            f->note = "no first screen";
        if (first_time) {
            s.settle(300, 5000);
            f->first_bytes = static_cast<double>(s.bytes_received());
        }
        end_session(d);
        return;
    }
    if (!s.wait_for_text(bench_item_name(15), 20000) || !s.wait_for_text(d.complete, 5000)) {
        f->note = "no menu";
        end_session(d);
        return;
    }
    f->first.add(ms_since(t));
    if (first_time) {
        s.settle(300, 5000);
        f->first_bytes = static_cast<double>(s.bytes_received());
    }
    for (int i = 0; i < MOVES_PER_SESSION; ++i) {
        long before = time_move(s, i < MOVES_PER_SESSION / 2 ? d.down : d.up, &f->move);
        if (first_time && i == 0) {
            s.settle(200, 3000);
            f->move_bytes = static_cast<double>(s.bytes_received() - before);
        }
    }
    if (first_time) measure_idle(s, d, f, idle_seconds);
    for (int i = 0; i < ROUND_TRIPS_PER_SESSION; ++i)
        f->round_trip.add(round_trip(s, d, f->first_bytes, i + 2));
    end_session(d);
}

// PSS of the whole trees of some sessions.
double trees_pss_kb(const std::vector<int>& roots) {
    double pss = 0;
    for (int pid : tree_pids(roots)) {
        double p = proc_number(pid, "smaps_rollup", "Pss:");
        if (p > 0) pss += p;
    }
    return pss;
}

// The floors beside the first menu: start to the same texts on the screen,
// then moves, each to the first byte of the answer.
struct Floor {
    Samples first, move;
    double pss_kb = -1;  // the whole tree, waiting for a key
};

void floor_session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& directory, Floor* out) {
    PtyScreen s;
    auto t = Clock::now();
    if (!s.start(argv, env, directory) || !s.wait_for_text(bench_item_name(15), 5000) ||
        !s.wait_for_text("F1 - Help", 5000))
        return;
    out->first.add(ms_since(t));
    for (int i = 0; i < MOVES_PER_SESSION; ++i) time_move(s, keys::DOWN, &out->move);
    if (out->pss_kb < 0) {
        s.settle(300, 3000);
        out->pss_kb = trees_pss_kb({s.pid()});
    }
}

// The installed command, which finds the machine and brings its programs up
// to date before it starts TAVOMENU there: start to the complete first menu.
void installed_session(const std::vector<std::string>& command, const Driver& d, Samples* out) {
    PtyScreen s;
    auto t = Clock::now();
    if (!s.start(command, d.env, d.directory) || !s.wait_for_text(bench_item_name(15), 20000) ||
        !s.wait_for_text(d.complete, 5000))
        return;
    out->add(ms_since(t));
}

// Memory of further sessions at a waiting menu on the same machine, as more
// users start TAVOMENU: what each adds to the first one's, on average (PSS
// divides a shared page between its users, so the sum is the whole).
constexpr int FURTHER_SESSIONS = 4;

double further_session_kb(const Driver& d) {
    PtyScreen s[FURTHER_SESSIONS + 1];
    std::vector<int> roots;
    double alone = -1;
    for (int i = 0; i <= FURTHER_SESSIONS; ++i) {
        if (!s[i].start(d.argv, d.env, d.directory) ||
            !s[i].wait_for_text(bench_item_name(15), 20000) || !s[i].wait_for_text(d.complete, 5000))
            return -1;
        s[i].settle(300, 3000);
        roots.push_back(s[i].pid());
        if (i == 0) alone = trees_pss_kb(roots);
    }
    for (auto& one : s) one.settle(300, 3000);
    return (trees_pss_kb(roots) - alone) / FURTHER_SESSIONS;
}

// TAVOMENU on a menu whose first item opens a submenu: opening it, and Esc
// back to the menu before.
void esc_session(const Driver& d, Figures* f) {
    PtyScreen s;
    if (!s.start(d.argv, d.env, d.directory) || !s.wait_for_text(bench_item_name(15), 20000) ||
        !s.wait_for_text(d.complete, 5000))
        return;
    for (int i = 0; i < ESC_PER_SESSION; ++i) {
        s.settle(150, 3000);
        auto t = Clock::now();
        s.send(keys::RETURN);
        if (!s.wait_for_text("Benchmark Submenu", 5000) || !s.wait_for_text(d.complete, 5000))
            return;
        f->submenu.add(ms_since(t));
        s.settle(150, 3000);
        t = Clock::now();
        s.send(keys::ESC);
        if (!s.wait_for_text("Benchmark Menu", 5000) || !s.wait_for_text(d.complete, 5000)) return;
        f->esc.add(ms_since(t));
    }
}

// Keys typed ahead that only beep: help on the first item of the sample
// main menu, then 40 PgDn at once; each one past the last page beeps for
// two ticks. The CPU of the whole tree while the beeps sound, and their
// length.
struct BeepFigures {
    double cpu_ms = -1, beeps_s = -1;
};

BeepFigures typed_ahead_beeps(TestMachine& machine) {
    BeepFigures b;
    PtyScreen s;
    if (!s.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                 machine.host_path("C/MENU")) ||
        !s.wait_for_text("F1 - Help", 20000))
        return b;
    s.settle(300, 3000);
    s.send(keys::F1);
    if (!s.wait_for_text("Esc - Return", 5000)) return b;
    s.settle(300, 3000);
    double before = tree_cpu_ms({s.pid()});
    auto t = Clock::now();
    std::string keys_at_once;
    for (int i = 0; i < 40; ++i) keys_at_once += keys::PGDN;
    s.send(keys_at_once);
    // Until the program is quiet again: no CPU and no output for a second.
    for (double last = -1;;) {
        s.settle(1000, 1100);
        double now = tree_cpu_ms({s.pid()});
        if (now - last < 1 || ms_since(t) > 20000) break;
        last = now;
    }
    b.cpu_ms = tree_cpu_ms({s.pid()}) - before;
    b.beeps_s = ms_since(t) / 1000 - 1;
    return b;
}

// The peers' loop: the tool shows the menu, the chosen tag's command runs,
// the tool comes back; Cancel or Esc ends it.
std::string peer_script(const char* tool) {
    // The title counts the runs, so that a redrawn menu can be told from
    // the one before even where a multiplexer sends only what changed.
    std::string s = "n=0; while :; do n=$((n+1)); c=$(" + std::string(tool) +
                    " --title \"Benchmark Menu $n\" --menu 'Choose an entry' 24 78 16";
    for (int i = 0; i < MAX_ITEMS; ++i)
        s += " " + std::to_string(i + 1) + " '" + bench_item_name(i) + "'";
    s += " 3>&1 1>&2 2>&3) || exit 0; echo \"$c\" >/dev/null; done";
    return s;
}

// ------------------------------------------------------------ folders

struct FolderFigures {
    int files = 0;
    Samples ours, theirs;
    long ours_max_rss_kb = -1;
    const char* what = "";
    const char* peer = "";
};

// Wall time of a program with its output thrown away; its peak memory.
double timed_run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& directory, const std::string& input, long* max_rss_kb) {
    std::string input_file = directory + "/../bench-input.txt";
    FILE* in = std::fopen(input_file.c_str(), "wb");
    if (!in) return -1;
    std::fwrite(input.data(), 1, input.size(), in);
    std::fclose(in);
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> a = argv, e = env;
        std::vector<char*> av, ev;
        for (auto& s : a) av.push_back(s.data());
        av.push_back(nullptr);
        for (auto& s : e) ev.push_back(s.data());
        ev.push_back(nullptr);
        int fd = open(input_file.c_str(), O_RDONLY);
        int null = open("/dev/null", O_WRONLY);
        dup2(fd, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(av[0], av.data(), ev.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    double ms = ms_since(t);
    if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void make_files(const std::string& folder, int count) {
    mkdir(folder.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/F%06d.DAT", i);
        int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, name, 8) != 8) {
            }
            close(fd);
        }
    }
}

// DIR of 10,000 and 100,000 files; COPY and DEL of 2,000 and 10,000 (the
// two sizes show whether the time grows with the folder). What the disk
// still has to write is written before each timing, so that one figure
// does not pay for the one before.
std::vector<FolderFigures> run_folders(TestMachine& machine, int repetitions) {
    std::vector<FolderFigures> out;
    std::string command = machine.host_path("C/COMMAND.COM");
    std::vector<std::string> env = machine.env();
    std::string c = machine.host_path("C");
    std::vector<std::string> host_env = {"PATH=/usr/bin:/bin", "LANG=C"};
    int reps = std::max(3, repetitions / 2);
    auto wipe = [&](const char* folders) {
        std::istringstream names(folders);
        for (std::string name; names >> name;)
            if (!remove_tree(c + "/" + name))
                std::fprintf(stderr, "could not remove %s\n", name.c_str());
        sync();
    };
    for (int files : {2000, 10000, 100000}) {
        make_files(c + "/BIG", files);
        sync();
        if (files >= 10000) {
            FolderFigures f;
            f.files = files;
            f.what = "DIR";
            f.peer = "ls -l";
            for (int r = 0; r < reps; ++r) {
                long rss = 0;
                f.ours.add(timed_run({command, "/C", "DIR \\BIG"}, env, c, "", &rss));
                f.ours_max_rss_kb = std::max(f.ours_max_rss_kb, rss);
                f.theirs.add(timed_run({"/bin/ls", "-l", c + "/BIG"}, host_env, c, "", nullptr));
            }
            out.push_back(f);
        }
        if (files <= 10000) {
            FolderFigures copy, over, del;
            copy.files = over.files = del.files = files;
            copy.what = "COPY";
            copy.peer = "cp";
            // The same again onto the copies: every file replaces an old one.
            over.what = "COPY over";
            over.peer = "cp";
            del.what = "DEL";
            del.peer = "rm";
            for (int r = 0; r < reps; ++r) {
                wipe("TO TO2");
                mkdir((c + "/TO").c_str(), 0755);
                mkdir((c + "/TO2").c_str(), 0755);
                long rss = 0;
                copy.ours.add(timed_run({command, "/C", "COPY \\BIG\\*.* \\TO"}, env, c, "", &rss));
                copy.ours_max_rss_kb = std::max(copy.ours_max_rss_kb, rss);
                sync();  // cp does not pay for what our copy left to write
                copy.theirs.add(
                    timed_run({"/bin/sh", "-c", "cp -p BIG/* TO2/"}, host_env, c, "", nullptr));
                sync();
                over.ours.add(timed_run({command, "/C", "COPY \\BIG\\*.* \\TO"}, env, c, "", &rss));
                over.ours_max_rss_kb = std::max(over.ours_max_rss_kb, rss);
                sync();
                over.theirs.add(
                    timed_run({"/bin/sh", "-c", "cp -p BIG/* TO2/"}, host_env, c, "", nullptr));
                sync();
                del.ours.add(timed_run({command, "/C", "DEL \\TO\\*.*"}, env, c, "Y\r\n", &rss));
                del.ours_max_rss_kb = std::max(del.ours_max_rss_kb, rss);
                sync();
                del.theirs.add(
                    timed_run({"/bin/sh", "-c", "rm -f TO2/*"}, host_env, c, "", nullptr));
            }
            out.push_back(copy);
            out.push_back(over);
            out.push_back(del);
        }
        wipe("BIG TO TO2");
    }
    return out;
}

// ------------------------------------------------------------ host figures

// Figures of bench_loader_bench, found by the words its lines start with.
struct HostFigures {
    double loader_rss = -1, tmux_rss = -1;
    double mbps[3] = {-1, -1, -1};        // bare pty, tmux, TAVOMENU
    double key_us[3] = {-1, -1, -1};      // medians to the echo drawn, the same order
    double arrival_us[3] = {-1, -1, -1};  // medians to the key in the command
};

HostFigures run_loader_bench(const std::string& build) {
    HostFigures h;
    std::string cmd = "'" + build + "/bench/bench_loader_bench' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return h;
    char line[512];
    // Every heading of the benchmark ends the section before it, so a figure
    // of one workload is never read as another's.
    enum { NONE, MEMORY, FLOOD, REDRAW, KEYS, ARRIVAL } section = NONE;
    while (std::fgets(line, sizeof line, p)) {
        if (line[0] != ' ' && line[0] != '\n') section = NONE;
        if (std::strstr(line, "Resident memory"))
            section = MEMORY;
        else if (std::strstr(line, "MB of text to the screen"))
            section = FLOOD;
        else if (std::strstr(line, "redrawing"))
            section = REDRAW;
        else if (std::strstr(line, "Key on the user's terminal to its echo"))
            section = KEYS;
        else if (std::strstr(line, "Key on the user's terminal to its byte"))
            section = ARRIVAL;
        const char* names[3] = {"  pty alone", "  tmux", "  TAVOMENU"};
        for (int w = 0; w < 3; ++w) {
            size_t n = std::strlen(names[w]);
            if (std::strncmp(line, names[w], n) != 0) continue;
            const char* rest = line + n;
            long a = 0, b = 0, c = 0;
            double secs = 0, rate = 0;
            if (section == MEMORY) {
                if (w == 1 && std::sscanf(rest, " server %ld + client %ld = %ld", &a, &b, &c) == 3)
                    h.tmux_rss = static_cast<double>(c);
                if (w == 2 && std::sscanf(rest, " %ld", &a) == 1)
                    h.loader_rss = static_cast<double>(a);
            } else if (section == FLOOD) {
                if (std::sscanf(rest, " %lf s %lf MB/s", &secs, &rate) == 2) h.mbps[w] = rate;
            } else if (section == KEYS) {
                if (std::sscanf(rest, " median %ld", &a) == 1) h.key_us[w] = static_cast<double>(a);
            } else if (section == ARRIVAL) {
                if (std::sscanf(rest, " median %ld", &a) == 1)
                    h.arrival_us[w] = static_cast<double>(a);
            }
        }
    }
    pclose(p);
    return h;
}

// ------------------------------------------------------------ the table

std::string cell(double v, const char* format = "%.1f") {
    char b[32];
    if (v < 0)
        std::snprintf(b, sizeof b, "%10s", "-");
    else {
        char n[24];
        std::snprintf(n, sizeof n, format, v);
        std::snprintf(b, sizeof b, "%10s", n);
    }
    return b;
}

std::string spread(const Samples& s) {
    char b[32];
    if (s.v.empty()) return std::string(10 - 1, ' ') + "-";
    std::snprintf(b, sizeof b, "%.1f-%.1f", s.at(0.1), s.at(0.9));
    char out[32];
    std::snprintf(out, sizeof out, "%10s", b);
    return out;
}

void print_row(const char* name, const double (&values)[COLUMNS], const char* unit,
               const char* format = "%.1f") {
    std::printf("%-34s", name);
    for (double v : values) std::printf(" %s", cell(v, format).c_str());
    std::printf("  %s\n", unit);
}

void print_spread(const char* name, Samples Figures::*which, const Figures (&f)[COLUMNS]) {
    std::printf("%-34s", name);
    for (int c = 0; c < COLUMNS; ++c) std::printf(" %s", spread(f[c].*which).c_str());
    std::printf("  p10-p90\n");
}

double ratio(double a, double b) {
    return a >= 0 && b > 0 ? a / b : -1;
}

void goal(const char* text, double ours, double peer, const char* peer_name, bool met) {
    std::printf("  %-58s %8.2f %-8s %10.2f %-12s %s\n", text, ours, "", peer, peer_name,
                ours < 0 || peer < 0 ? "not measured"
                : met                ? "met"
                                     : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 10;
    int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (repetitions < 1) repetitions = 10;
    if (idle_seconds < 1) idle_seconds = 10;
    bool menus_only = argc > 3 && std::strcmp(argv[3], "menus") == 0;
    signal(SIGPIPE, SIG_IGN);
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    // The programs run in folders of their own.
    if (char* build = realpath(std::getenv("TAVO_BUILD"), nullptr)) {
        setenv("TAVO_BUILD", build, 1);
        std::free(build);
    }
    // TAVOMENU without a clock line, with one that shows the seconds, and
    // with the date prompt first (the default machine).
    const char* configs[3] = {"N00YN00NN0000N00NNNNNNN", "N25YN00NN0000N00NNNNNNN",
                              "Y25YN00NN0000N00NNNNNNN"};
    TestMachine machines[3];
    for (int i = 0; i < 3; ++i) {
        machines[i].install_system();
        machines[i].write_config(configs[i]);
        machines[i].write_file("C/MENU/MAIN.MNU", bench_menu_bytes());
    }
    // The same menu, its first item opening a submenu of the same items.
    TestMachine esc_machine;
    esc_machine.install_system();
    esc_machine.write_config(configs[0]);
    {
        std::string main = bench_menu_bytes();
        Menu menu{};
        decode_menu(reinterpret_cast<const uint8_t*>(main.data()), main.size(), &menu);
        std::snprintf(menu.header.heading[0], HEADING_SIZE, "Benchmark Submenu");
        uint8_t bytes[MENU_FILE_MAX_SIZE];
        size_t n = encode_menu(menu, bytes, sizeof bytes);
        esc_machine.write_file("C/MENU/SUB.MNU", std::string(reinterpret_cast<char*>(bytes), n));
        std::snprintf(menu.header.heading[0], HEADING_SIZE, "Benchmark Menu");
        menu.items[0].item_type = ITEM_MENU;
        std::snprintf(menu.items[0].command_line, ITEM_TEXT_SIZE, "\\MENU\\SUB.MNU");
        n = encode_menu(menu, bytes, sizeof bytes);
        esc_machine.write_file("C/MENU/MAIN.MNU", std::string(reinterpret_cast<char*>(bytes), n));
    }

    const char* home = std::getenv("HOME");
    std::string screen_dir = machines[0].folder() + "/screens";
    mkdir(screen_dir.c_str(), 0700);
    std::vector<std::string> peer_env = {
        "TERM=xterm-256color", std::string("HOME=") + (home ? home : "/"), "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8", "SCREENDIR=" + screen_dir};
    std::string tag = std::to_string(getpid());

    Driver d[COLUMNS];
    for (int i = 0; i < 3; ++i) {
        d[i].present = access(machines[i].host_path("C/MENU/TAVOMENU.EXE").c_str(), X_OK) == 0;
        d[i].argv = {machines[i].host_path("C/MENU/TAVOMENU.EXE")};
        d[i].env = machines[i].env();
        d[i].directory = machines[i].host_path("C/MENU");
        d[i].down = keys::DOWN;
        d[i].up = keys::UP;
        d[i].complete = "F1 - Help";
    }
    d[T_PROMPT].first_text = "Press return when ready.";
    Driver esc = d[T_PLAIN];
    esc.argv = {esc_machine.host_path("C/MENU/TAVOMENU.EXE")};
    esc.env = esc_machine.env();
    esc.directory = esc_machine.host_path("C/MENU");
    auto peer = [&](Column c, const char* program, std::vector<std::string> argv) {
        d[c].present = access(program, X_OK) == 0 && access("/usr/bin/dialog", X_OK) == 0;
        d[c].argv = std::move(argv);
        d[c].env = peer_env;
        d[c].directory = machines[0].folder();
        d[c].down = "\x1bOB";
        d[c].up = "\x1bOA";
        d[c].complete = "Cancel";
        d[c].again = "Benchmark Menu ";
    };
    peer(DIALOG, "/usr/bin/dialog", {"/bin/sh", "-c", peer_script("dialog")});
    peer(WHIPTAIL, "/usr/bin/whiptail", {"/bin/sh", "-c", peer_script("whiptail")});
    std::string socket = "tavo-suite-" + tag;
    peer(TMUX, "/usr/bin/tmux",
         {"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session", "-x", "80", "-y", "25",
          peer_script("dialog")});
    d[TMUX].tmux_socket = socket;
    std::string screen_name = "tavo-suite-" + tag;
    peer(SCREEN, "/usr/bin/screen",
         {"/usr/bin/screen", "-S", screen_name, "-c", "/dev/null", "/bin/sh", "-c",
          peer_script("dialog")});
    d[SCREEN].screen_name = screen_name;

    Figures f[COLUMNS];
    Figures esc_figures;
    // What no menu shell can undercut: one static program that writes the
    // screen, and two that pass it through a pseudo-terminal.
    std::string floor_program = TestMachine::build_dir() + "/testbin/screen_floor";
    bool floors = access(floor_program.c_str(), X_OK) == 0;
    Floor floor_one, floor_two;
    std::string installed_command = TestMachine::build_dir() + "/tools/tavomenu";
    bool installed = access(installed_command.c_str(), X_OK) == 0;
    Samples installed_first, exec_floor_first;
    for (int r = 0; r < repetitions; ++r) {
        // Each repetition in another order, so that no peer always follows
        // the same one.
        for (int k = 0; k < COLUMNS; ++k) {
            int c = (k + r) % COLUMNS;
            if (!d[c].present) {
                f[c].note = "not installed";
                continue;
            }
            // The clock line matters only while the menu waits.
            if (c == T_CLOCK && r > 0) continue;
            session(d[c], &f[c], r == 0, idle_seconds);
        }
        if (d[T_PLAIN].present) esc_session(esc, &esc_figures);
        if (d[T_PLAIN].present && installed)
            installed_session({installed_command}, d[T_PLAIN], &installed_first);
        if (d[T_PLAIN].present && floors)
            installed_session({floor_program, "exec", d[T_PLAIN].argv[0]}, d[T_PLAIN],
                              &exec_floor_first);
        if (floors) {
            floor_session({floor_program}, peer_env, machines[0].folder(), &floor_one);
            floor_session({floor_program, "relay"}, peer_env, machines[0].folder(), &floor_two);
        }
    }
    BeepFigures beeps;
    if (!menus_only) {
        TestMachine sample;
        sample.install_system();
        sample.write_config(configs[0]);
        beeps = typed_ahead_beeps(sample);
    }
    double further_kb =
        d[T_PLAIN].present && !menus_only ? further_session_kb(d[T_PLAIN]) : -1;
    std::vector<FolderFigures> folders;
    HostFigures host;
    if (!menus_only) {
        folders = run_folders(machines[0], repetitions);
        host = run_loader_bench(TestMachine::build_dir());
    }

    std::printf("16 items, 80 x 25 pseudo-terminal; %d interleaved repetitions, medians\n",
                repetitions);
    std::printf("%-34s", "");
    for (const char* n : COLUMN_NAMES) std::printf(" %10s", n);
    std::printf("\n");
    double first[COLUMNS], first_bytes[COLUMNS], move[COLUMNS], move_p90[COLUMNS],
        move_max[COLUMNS], move_bytes[COLUMNS], trip[COLUMNS], trip_max[COLUMNS], wake[COLUMNS],
        wake_loader[COLUMNS], wake_menu[COLUMNS], cpu[COLUMNS], pss[COLUMNS];
    for (int c = 0; c < COLUMNS; ++c) {
        first[c] = f[c].first.median();
        first_bytes[c] = f[c].first_bytes;
        move[c] = f[c].move.median();
        move_p90[c] = f[c].move.at(0.9);
        move_max[c] = f[c].move.at(1.0);
        move_bytes[c] = f[c].move_bytes;
        trip[c] = f[c].round_trip.median();
        trip_max[c] = f[c].round_trip.at(1.0);
        wake[c] = f[c].wakeups;
        wake_loader[c] = f[c].loader_wakeups;
        wake_menu[c] = f[c].menu_wakeups;
        cpu[c] = f[c].cpu_per_minute;
        pss[c] = f[c].pss_kb;
    }
    print_row("start to complete first screen", first, "ms (+prompt: the date prompt)");
    print_spread("", &Figures::first, f);
    std::printf("%-34s %10s %10s  ms: one static program writes the screen; two, the\n"
                "%-34s %10s %10s  second through a pseudo-terminal (no model, no curses)\n",
                "  floors of the first screen", cell(floor_one.first.median()).c_str(),
                cell(floor_two.first.median()).c_str(), "", spread(floor_one.first).c_str(),
                spread(floor_two.first).c_str());
    std::printf("%-34s %10s %10s %10s  ms: the command tavomenu, its machine up to date;\n"
                "%-34s %10s %10s %10s  TAVOMENU.EXE itself; started by a static program\n",
                "  the installed command", cell(installed_first.median()).c_str(),
                cell(first[T_PLAIN]).c_str(), cell(exec_floor_first.median()).c_str(), "",
                spread(installed_first).c_str(), spread(f[T_PLAIN].first).c_str(),
                spread(exec_floor_first).c_str());
    print_row("bytes of the first screen", first_bytes, "bytes", "%.0f");
    print_row("highlight move, to first byte", move, "ms");
    print_row("  slowest tenth (90th percentile)", move_p90, "ms");
    print_row("  slowest", move_max, "ms");
    std::printf(
        "%-34s %10s %10s  ms, median and slowest tenth: the same two programs\n"
        "%-34s %10s %10s  answering a key with two rows\n",
        "  floors of a move", cell(floor_one.move.median()).c_str(),
        cell(floor_two.move.median()).c_str(), "", cell(floor_one.move.at(0.9)).c_str(),
        cell(floor_two.move.at(0.9)).c_str());
    print_row("bytes of one move", move_bytes, "bytes", "%.0f");
    print_row("command chosen to menu back", trip, "ms");
    print_spread("", &Figures::round_trip, f);
    print_row("  slowest", trip_max, "ms");
    std::printf("%-34s %10s %10s  ms, TAVOMENU only (p10-p90 %s)\n", "submenu opened / Esc back",
                cell(esc_figures.submenu.median()).c_str(), cell(esc_figures.esc.median()).c_str(),
                spread(esc_figures.esc).c_str());
    char idle_title[64];
    std::snprintf(idle_title, sizeof idle_title, "waiting menu (%d s): wake-ups", idle_seconds);
    print_row(idle_title, wake, "per second, whole tree", "%.2f");
    print_row("  the loader", wake_loader, "per second", "%.2f");
    print_row("  the menu program", wake_menu, "per second", "%.2f");
    print_row("waiting menu: CPU", cpu, "ms per minute", "%.2f");
    print_row("waiting menu: memory (PSS)", pss, "KiB, whole tree", "%.0f");
    std::printf("%-34s %10s  KiB each, on the same machine (%d more)\n", "  each further session",
                cell(further_kb, "%.0f").c_str(), FURTHER_SESSIONS);
    std::printf("%-34s %10s %10s  KiB: the floors, one static program and two\n",
                "  floors of the memory", cell(floor_one.pss_kb, "%.0f").c_str(),
                cell(floor_two.pss_kb, "%.0f").c_str());

    std::printf("%-34s %10s  ms CPU of the tree while they sound (%.1f s)\n",
                "40 PgDn typed ahead, each a beep", cell(beeps.cpu_ms).c_str(), beeps.beeps_s);

    std::printf("\nfolders (medians; COMMAND.COM beside the host's tool)\n");
    for (const FolderFigures& x : folders)
        std::printf(
            "  %-9s %6d files %10.1f ms  %-6s %8.1f ms  ratio %5.2f   peak memory %ld KiB\n",
            x.what, x.files, x.ours.median(), x.peer, x.theirs.median(),
            ratio(x.ours.median(), x.theirs.median()), x.ours_max_rss_kb);

    std::printf("\nconsole host (bench_loader_bench)\n");
    std::printf("  output to the screen   TAVOMENU %8.1f MB/s  tmux %8.1f MB/s  bare pty %8.1f MB/s\n",
                host.mbps[2], host.mbps[1], host.mbps[0]);
    std::printf("  key to echo (median)   TAVOMENU %8.0f us    tmux %8.0f us    bare pty %8.0f us\n",
                host.key_us[2], host.key_us[1], host.key_us[0]);
    std::printf("    key to the program   TAVOMENU %8.0f us    tmux %8.0f us    bare pty %8.0f us\n",
                host.arrival_us[2], host.arrival_us[1], host.arrival_us[0]);
    std::printf("  resident while a command runs  TAVOMENU %.0f KiB  tmux %.0f KiB\n",
                host.loader_rss, host.tmux_rss);

    std::printf("\ngoals                                                          TAVOMENU     "
                "    peer\n");
    goal("first menu within 0.9 times dialog's time", first[T_PLAIN], first[DIALOG], "dialog",
         ratio(first[T_PLAIN], first[DIALOG]) <= 0.9);
    goal("  (the floor, two static programs, within 0.9 times)", floor_two.first.median(),
         first[DIALOG] * 0.9, "dialog x 0.9", ratio(floor_two.first.median(), first[DIALOG]) <= 0.9);
    goal("highlight move (median) at most dialog's", move[T_PLAIN], move[DIALOG], "dialog",
         move[T_PLAIN] >= 0 && move[DIALOG] >= 0 && move[T_PLAIN] <= move[DIALOG]);
    goal("  (the floor, two static programs, median)", floor_two.move.median(), move[DIALOG],
         "dialog", floor_two.move.median() >= 0 && floor_two.move.median() <= move[DIALOG]);
    goal("the date prompt in the same time", first[T_PROMPT], first[DIALOG] / 3, "dialog / 3",
         ratio(first[T_PROMPT], first[DIALOG]) <= 1.0 / 3);
    goal("  (the floor, two static programs, within it)", floor_two.first.median(),
         first[DIALOG] / 3, "dialog / 3", ratio(floor_two.first.median(), first[DIALOG]) <= 1.0 / 3);
    goal("the installed command within 1.15 times TAVOMENU.EXE", installed_first.median(),
         first[T_PLAIN], "TAVOMENU.EXE", ratio(installed_first.median(), first[T_PLAIN]) <= 1.15);
    goal("  (the floor, a static program in between, within it)", exec_floor_first.median(),
         first[T_PLAIN], "TAVOMENU.EXE",
         ratio(exec_floor_first.median(), first[T_PLAIN]) <= 1.15);
    goal("round trip within 1.25 times the shell loop's", trip[T_PLAIN], trip[DIALOG],
         "dialog loop", ratio(trip[T_PLAIN], trip[DIALOG]) <= 1.25);
    goal("memory at a waiting menu at most screen+dialog's (KiB)", pss[T_PLAIN], pss[SCREEN],
         "screen", pss[T_PLAIN] >= 0 && pss[SCREEN] > 0 && pss[T_PLAIN] <= pss[SCREEN]);
    goal("  (the floor, two static programs, within it)", floor_two.pss_kb, pss[SCREEN], "screen",
         floor_two.pss_kb >= 0 && pss[SCREEN] > 0 && floor_two.pss_kb <= pss[SCREEN]);
    goal("each further session at most 512 KiB more", further_kb, 512, "", further_kb >= 0 &&
         further_kb <= 512);
    goal("Esc back in under 15 ms", esc_figures.esc.median(), esc_figures.submenu.median(),
         "submenu", esc_figures.esc.at(1.0) >= 0 && esc_figures.esc.at(1.0) < 15);
    goal("every highlight move under 1 ms (slowest)", move_max[T_PLAIN], move_max[DIALOG], "dialog",
         move_max[T_PLAIN] >= 0 && move_max[T_PLAIN] < 1);
    goal("  the slowest tenth under 1 ms", move_p90[T_PLAIN], move_p90[DIALOG], "dialog",
         move_p90[T_PLAIN] >= 0 && move_p90[T_PLAIN] < 1);
    goal("  (the floor, two static programs: its slowest tenth)", floor_two.move.at(0.9), 1, "",
         floor_two.move.at(0.9) >= 0 && floor_two.move.at(0.9) < 1);
    goal("waiting, no clock: zero wake-ups a second (menu)", wake_menu[T_PLAIN], wake[DIALOG],
         "dialog", wake_menu[T_PLAIN] >= 0 && wake_menu[T_PLAIN] < 0.2);
    goal("waiting, no clock: zero wake-ups a second (loader)", wake_loader[T_PLAIN], wake[TMUX],
         "tmux", wake_loader[T_PLAIN] >= 0 && wake_loader[T_PLAIN] < 0.2);
    goal("waiting, seconds clock: one wake-up a second (menu)", wake_menu[T_CLOCK], 1, "",
         wake_menu[T_CLOCK] >= 0 && wake_menu[T_CLOCK] < 1.3);
    for (const FolderFigures& x : folders) {
        char text[80];
        std::snprintf(text, sizeof text, "%s of %d files within 3 times %s", x.what, x.files,
                      x.peer);
        goal(text, x.ours.median(), x.theirs.median(), x.peer,
             ratio(x.ours.median(), x.theirs.median()) <= 3);
    }
    goal("typed-ahead beeps cost no more than their sound (CPU ms)", beeps.cpu_ms,
         beeps.beeps_s * 1000, "ms of sound",
         beeps.cpu_ms >= 0 && beeps.cpu_ms < 0.05 * beeps.beeps_s * 1000);
    goal("throughput through the host equal to tmux's", host.mbps[2], host.mbps[1], "tmux",
         ratio(host.mbps[2], host.mbps[1]) >= 0.9);
    goal("key to echo drawn, at most tmux's (us)", host.key_us[2], host.key_us[1], "tmux",
         ratio(host.key_us[2], host.key_us[1]) <= 1);
    for (int c = 0; c < COLUMNS; ++c)
        if (!f[c].note.empty()) std::printf("note: %s: %s\n", COLUMN_NAMES[c], f[c].note.c_str());
    if (host.loader_rss < 0) std::printf("note: bench_loader_bench gave no figures\n");
#if defined(__SANITIZE_ADDRESS__)
    std::printf("note: built with AddressSanitizer; times and memory are inflated\n");
#endif
    return 0;
}
