// The benchmark suite: TAVOMENU side by side with the tools a user would
// pick instead, in one run on the same 16-item menu in a real 80 x 25
// pseudo-terminal: dialog, whiptail, and dialog inside tmux. Time to the
// first complete menu, bytes and time of one highlight move, the round trip
// from choosing a command to the menu being back (for the peers: a shell
// loop that runs the tool, the command, the tool again), and the CPU a
// waiting menu uses. The console host's own figures (resident memory while
// a command runs, throughput of a command's output beside tmux and the bare
// terminal) come from bench_loader_bench, run from here. One table, each
// figure also as a ratio to each peer.
//   bench_suite [idle seconds]
#include <dirent.h>
#include <sys/stat.h>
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

enum Peer { TAVOMENU, DIALOG, WHIPTAIL, TMUX_DIALOG, PEERS };
const char* const PEER_NAMES[PEERS] = {"TAVOMENU", "dialog", "whiptail", "tmux+dialog"};

enum Figure { FIRST_MS, FIRST_BYTES, MOVE_MS, MOVE_BYTES, ROUND_TRIP_MS, IDLE_CPU_MS, FIGURES };

struct Run {
    double value[FIGURES];
    const char* note = "";
};

// How a peer is started and driven.
struct Driver {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string directory;
    const char* down;         // the key bytes of Down for it
    const char* complete;     // text that shows once the menu is drawn
    const char* again;        // text that shows once it is drawn the second time
    std::string tmux_socket;  // when it runs inside tmux
};

// Reads what has come, waiting at most 1 ms: a settle would wait a whole
// poll period after the first byte and put a floor of 20 ms under every
// figure.
void pump_once(PtyScreen& s) {
    s.wait_for_text("\x7f\x7f", 1);
}

void measure_move(PtyScreen& s, Run* r, const char* down) {
    constexpr int MOVES = 7;
    double times[MOVES];
    long counts[MOVES];
    for (int move = 0; move < MOVES; ++move) {
        s.settle(300, 5000);
        long before = s.bytes_received();
        auto t = Clock::now();
        s.send(down);
        while (s.bytes_received() == before && ms_since(t) < 2000) pump_once(s);
        times[move] = ms_since(t);
        s.settle(200, 3000);
        counts[move] = s.bytes_received() - before;
    }
    std::sort(times, times + MOVES);
    std::sort(counts, counts + MOVES);
    r->value[MOVE_MS] = times[MOVES / 2];
    r->value[MOVE_BYTES] = static_cast<double>(counts[MOVES / 2]);
}

int tmux_server_pid(const std::string& socket) {
    std::string cmd = "tmux -L " + socket + " display-message -p '#{pid}' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int pid = -1;
    if (std::fscanf(p, "%d", &pid) != 1) pid = -1;
    pclose(p);
    return pid;
}

Run run_peer(const Driver& d, int idle_seconds) {
    Run r;
    std::fill(r.value, r.value + FIGURES, -1.0);
    PtyScreen s;
    auto t = Clock::now();
    if (!s.start(d.argv, d.env, d.directory)) {
        r.note = "could not be started";
        return r;
    }
    if (!s.wait_for_text(bench_item_name(15), 20000) || !s.wait_for_text(d.complete, 5000)) {
        r.note = "no menu";
        return r;
    }
    r.value[FIRST_MS] = ms_since(t);
    s.settle(300, 5000);
    r.value[FIRST_BYTES] = static_cast<double>(s.bytes_received());
    measure_move(s, &r, d.down);
    // Idle: the menu waits; its clock line (TAVOMENU) still ticks.
    s.settle(300, 5000);
    std::vector<int> roots = {s.pid()};
    if (!d.tmux_socket.empty()) roots.push_back(tmux_server_pid(d.tmux_socket));
    double before = tree_cpu_ms(roots);
    auto end = Clock::now() + std::chrono::seconds(idle_seconds);
    while (Clock::now() < end) s.settle(1000, 1100);
    r.value[IDLE_CPU_MS] = tree_cpu_ms(roots) - before;
    // Return on the highlighted command item: it runs, the menu is drawn
    // again. Back when most of a first menu's bytes have come and the
    // last item shows.
    s.settle(300, 3000);
    long bytes_before = s.bytes_received();
    t = Clock::now();
    s.send(keys::RETURN);
    if (d.again) {
        if (s.wait_for_text(d.again, 10000) && s.wait_for_text(bench_item_name(15), 5000) &&
            s.wait_for_text(d.complete, 5000))
            r.value[ROUND_TRIP_MS] = ms_since(t);
    } else {
        // The loader clears the screen for the command and draws the whole
        // menu again: back when most of a first menu's bytes have come.
        while (s.bytes_received() - bytes_before < r.value[FIRST_BYTES] * 0.6 &&
               ms_since(t) < 10000)
            pump_once(s);
        if (s.wait_for_text(bench_item_name(15), 10000) && s.wait_for_text(d.complete, 5000))
            r.value[ROUND_TRIP_MS] = ms_since(t);
    }
    if (!d.tmux_socket.empty()) {
        std::string kill = "tmux -L " + d.tmux_socket + " kill-server 2>/dev/null";
        if (std::system(kill.c_str()) != 0) r.note = "tmux server not ended";
    }
    return r;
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

// Figures of bench_loader_bench, found by the words its lines start with.
struct HostFigures {
    double loader_rss = -1, tmux_rss = -1;
    double mbps[3] = {-1, -1, -1};  // bare pty, tmux, TAVOMENU
    std::string raw;
};

HostFigures run_loader_bench(const std::string& build) {
    HostFigures h;
    std::string cmd = "'" + build + "/bench/bench_loader_bench' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return h;
    char line[512];
    enum { NONE, MEMORY, FLOOD, OTHER } section = NONE;
    while (std::fgets(line, sizeof line, p)) {
        h.raw += line;
        if (std::strstr(line, "Resident memory"))
            section = MEMORY;
        else if (std::strstr(line, "MB to the screen"))
            section = FLOOD;
        else if (std::strncmp(line, "  ", 2) != 0)
            section = line[0] == '\n' ? section : OTHER;
        const char* names[3] = {"  pty alone", "  tmux", "  TAVOMENU"};
        for (int w = 0; w < 3; ++w) {
            size_t n = std::strlen(names[w]);
            if (std::strncmp(line, names[w], n) != 0) continue;
            const char* rest = line + n;
            if (section == MEMORY) {
                long a = 0, b = 0, c = 0;
                if (w == 1 && std::sscanf(rest, " server %ld + client %ld = %ld", &a, &b, &c) == 3)
                    h.tmux_rss = static_cast<double>(c);
                if (w == 2 && std::sscanf(rest, " %ld", &a) == 1)
                    h.loader_rss = static_cast<double>(a);
            } else if (section == FLOOD) {
                double secs = 0, rate = 0;
                if (std::sscanf(rest, " %lf s %lf MB/s", &secs, &rate) == 2) h.mbps[w] = rate;
            }
        }
    }
    pclose(p);
    return h;
}

std::string cell(double v, const char* format = "%11.1f") {
    char b[32];
    if (v < 0)
        std::snprintf(b, sizeof b, "%11s", "-");
    else
        std::snprintf(b, sizeof b, format, v);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (idle_seconds < 1) idle_seconds = 10;
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    TestMachine machine;
    machine.install_system();
    machine.write_config("N00YN00NN0000N00NNNNNNN");
    machine.write_file("C/MENU/MAIN.MNU", bench_menu_bytes());
    const char* home = std::getenv("HOME");
    std::vector<std::string> peer_env = {"TERM=xterm-256color",
                                         std::string("HOME=") + (home ? home : "/"),
                                         "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::string socket = "tavo-suite-" + std::to_string(getpid());

    Driver drivers[PEERS];
    drivers[TAVOMENU] = {{machine.host_path("C/MENU/TAVOMENU.EXE")},
                         machine.env(),
                         machine.host_path("C/MENU"),
                         keys::DOWN,
                         "F1 - Help",
                         nullptr,
                         ""};
    drivers[DIALOG] = {{"/bin/sh", "-c", peer_script("dialog")},
                       peer_env,
                       machine.folder(),
                       "\x1bOB",
                       "Cancel",
                       "Benchmark Menu 2",
                       ""};
    drivers[WHIPTAIL] = {{"/bin/sh", "-c", peer_script("whiptail")},
                         peer_env,
                         machine.folder(),
                         "\x1bOB",
                         "Cancel",
                         "Benchmark Menu 2",
                         ""};
    drivers[TMUX_DIALOG] = {{"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session", "-x",
                             "80", "-y", "25", peer_script("dialog")},
                            peer_env,
                            machine.folder(),
                            "\x1bOB",
                            "Cancel",
                            "Benchmark Menu 2",
                            socket};
    Run runs[PEERS];
    for (int p = 0; p < PEERS; ++p) {
        bool present = access(p == TAVOMENU      ? drivers[p].argv[0].c_str()
                              : p == TMUX_DIALOG ? "/usr/bin/tmux"
                              : p == DIALOG      ? "/usr/bin/dialog"
                                                 : "/usr/bin/whiptail",
                              X_OK) == 0;
        if (!present) {
            std::fill(runs[p].value, runs[p].value + FIGURES, -1.0);
            runs[p].note = "not installed";
            continue;
        }
        runs[p] = run_peer(drivers[p], idle_seconds);
    }
    HostFigures host = run_loader_bench(TestMachine::build_dir());

    std::printf("16 items, 80 x 25 pseudo-terminal, one run\n");
    std::printf("%-38s", "");
    for (const char* n : PEER_NAMES) std::printf("%12s", n);
    std::printf("   unit; TAVOMENU / peer\n");
    struct Row {
        Figure f;
        const char* name;
        const char* unit;
    } rows[] = {{FIRST_MS, "start to complete first menu", "ms"},
                {FIRST_BYTES, "bytes of the first menu", "bytes"},
                {MOVE_MS, "one highlight move, to first byte", "ms (median of 7)"},
                {MOVE_BYTES, "bytes of one highlight move", "bytes"},
                {ROUND_TRIP_MS, "command chosen to menu back", "ms"},
                {IDLE_CPU_MS, "CPU of a waiting menu", "ms"}};
    for (const Row& row : rows) {
        char name[64];
        if (row.f == IDLE_CPU_MS)
            std::snprintf(name, sizeof name, "CPU of a waiting menu over %d s", idle_seconds);
        else
            std::snprintf(name, sizeof name, "%s", row.name);
        std::printf("%-38s", name);
        for (int p = 0; p < PEERS; ++p) std::printf(" %s", cell(runs[p].value[row.f]).c_str());
        std::printf("   %s;", row.unit);
        double ours = runs[TAVOMENU].value[row.f];
        for (int p = 1; p < PEERS; ++p) {
            double theirs = runs[p].value[row.f];
            if (ours >= 0 && theirs > 0)
                std::printf(" %.2f", ours / theirs);
            else
                std::printf(" -");
        }
        std::printf("\n");
    }
    std::printf("%-38s %s %11s %11s %s   KiB; %s (tmux)\n", "resident memory while a command runs",
                cell(host.loader_rss, "%11.0f").c_str(), "-", "-",
                cell(host.tmux_rss, "%11.0f").c_str(),
                host.loader_rss > 0 && host.tmux_rss > 0
                    ? std::to_string(host.loader_rss / host.tmux_rss).substr(0, 4).c_str()
                    : "-");
    std::printf("%-38s %s %11s %11s %s   MB/s; %s (tmux), %s (bare pty %.1f MB/s)\n",
                "a command's output to the screen", cell(host.mbps[2]).c_str(), "-", "-",
                cell(host.mbps[1]).c_str(),
                host.mbps[2] > 0 && host.mbps[1] > 0
                    ? std::to_string(host.mbps[2] / host.mbps[1]).substr(0, 4).c_str()
                    : "-",
                host.mbps[2] > 0 && host.mbps[0] > 0
                    ? std::to_string(host.mbps[2] / host.mbps[0]).substr(0, 4).c_str()
                    : "-",
                host.mbps[0]);
    for (int p = 0; p < PEERS; ++p)
        if (runs[p].note[0]) std::printf("note: %s: %s\n", PEER_NAMES[p], runs[p].note);
    if (host.loader_rss < 0) std::printf("note: bench_loader_bench gave no figures\n");
#if defined(__SANITIZE_ADDRESS__)
    std::printf("note: built with AddressSanitizer; times and memory are inflated\n");
#endif
    return 0;
}
