// Figures of the console host beside a terminal multiplexer (tmux) and a
// bare pseudo-terminal, measured in one run on the same machine: resident
// memory while a command runs, throughput of a command writing 50 MB to the
// screen, and the time from a key on the user's terminal to its echo drawn
// there (and to its byte reaching the command). The user's terminal is a
// pseudo-terminal that this program drains; the command is the stand-in of
// the loader's tests.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loader/bench/real_output.h"
#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace {

constexpr long FLOOD_BYTES = 50'000'000;
constexpr int KEY_COUNT = 60;
constexpr int REDRAW_FRAMES = 20000;

// The monotonic clock does not jump when the system time is set, and on Linux it reads the same in
// every process, so stamps of two processes can be subtracted.
int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A program on a pseudo-terminal of 80 x 25 whose output is read and thrown
// away, as fast as a terminal would take it.
struct Terminal {
    int master = -1;
    pid_t pid = -1;
    // Kept across reads, so a word split between two of them is still found.
    std::string tail;  // the last bytes seen, to find a word in

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& dir) {
        pid = start_on_pty(argv, env, dir, &master);
        return pid >= 0;
    }
    // Reads for up to `ms`; false once the program has ended.
    bool drain(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            char buf[65536];
            // Stops only when read returns 0 or an error, so keeping to `ms` depends on a master
            // that does not block when empty.
            for (;;) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;
                tail.append(buf, static_cast<size_t>(n));
                // Only the newest 4096 bytes stay, which keeps a 50 MB flood from piling up in
                // memory.
                if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
            }
        }
        int st;
        // waitpid gives 0 while the program runs. Once it has ended this call reaps it, and later
        // calls fail with -1, so the answer stays false.
        return waitpid(pid, &st, WNOHANG) == 0;
    }
    bool wait_for(const std::string& word, int timeout_ms) {
        int64_t end = now_us() + timeout_ms * 1000LL;
        while (now_us() < end) {
            if (tail.find(word) != std::string::npos) return true;
            // The last drain may have brought the word together with the program's end, hence one
            // more search.
            if (!drain(10)) return tail.find(word) != std::string::npos;
        }
        return false;
    }
    // Goes on reading while it waits: a program whose output nobody takes would block on a full
    // pseudo-terminal and never end.
    void finish(int timeout_ms) {
        int64_t end = now_us() + timeout_ms * 1000LL;
        while (drain(10) && now_us() < end) {
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(master);
    }
    void send(char c) {
        ssize_t r = write(master, &c, 1);
        (void)r;
    }
};

// A figure of the process's memory (VmRSS: resident now, VmHWM: at its peak).
long rss_kb(pid_t pid, const char* figure = "VmRSS:") {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (f >> key) {
        if (key == figure) {
            long kb = 0;
            f >> kb;
            return kb;
        }
    }
    return -1;
}

// The proportional share of the process's memory (Pss), KiB.
long pss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    while (f >> key) {
        if (key == "Pss:") {
            long kb = 0;
            f >> kb;
            return kb;
        }
    }
    return -1;
}

std::string standin() {
    return TestMachine::build_dir() + "/testbin/loader_standin";
}

// Passes on three variables and fixes terminal type and language, so the user's other settings do
// not reach the direct and tmux runs.
std::vector<std::string> base_env() {
    std::vector<std::string> e = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* n : {"PATH", "HOME", "TMPDIR"})
        if (const char* v = getenv(n)) e.push_back(std::string(n) + "=" + v);
    return e;
}

// The ways to run a command for the user: BEFORE is the loader of another
// build (the folder in BENCH_BEFORE), to compare a change in one run;
// TMUX_5000 is tmux keeping as many lines as the loader.
enum Way { DIRECT, TMUX, LOADER, BEFORE, TMUX_5000, WAYS };
const char* const WAY_NAMES[] = {"pty alone", "tmux", "TAVOMENU", "before", "tmux 5000"};

std::string before_build() {
    const char* b = getenv("BENCH_BEFORE");
    return b ? b : "";
}

struct Setup {
    TestMachine machine{false};
    std::string result;
    std::string tmux_socket;

    Setup() {
        result = machine.folder() + "/result.txt";
        // A socket name of its own, made from the process id, keeps this run on a separate tmux
        // server, whose memory holds none of the user's other sessions.
        tmux_socket = "tavobench" + std::to_string(getpid());
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        std::string bin = read_host_file(standin());
        // One binary plays two parts: a program in the menu folder and the command interpreter
        // that COMSPEC names in start.
        for (const char* where : {"C/MENU/TAVOMENM.EXE", "C/TESTCMD.EXE"}) {
            machine.write_file(where, bin);
            chmod(machine.host_path(where).c_str(), 0755);
        }
        machine.write_config("N00YN00NN0000N00NNNNNNN");
    }

    // Starts `verb` (a stand-in command with its environment) the given way.
    bool start(Terminal* t, Way way, const std::vector<std::string>& command_env,
               const char* verb) {
        unlink(result.c_str());
        std::vector<std::string> env = base_env();
        env.push_back("STANDIN_RESULT=" + result);
        env.insert(env.end(), command_env.begin(), command_env.end());
        if (way == DIRECT) return t->start({standin()}, env, machine.folder());
        if (way == TMUX || way == TMUX_5000) {
            std::string cmd = "env";
            for (const auto& e : command_env) cmd += " " + e;
            cmd += " STANDIN_RESULT=" + result + " " + standin() + " " + verb;
            std::string conf = "/dev/null";
            if (way == TMUX_5000) {
                conf = machine.folder() + "/tmux5000.conf";
                std::ofstream(conf) << "set -g history-limit 5000\n";
            }
            return t->start({"/usr/bin/tmux", "-L", tmux_socket, "-f", conf, "new-session", "-x",
                             "80", "-y", "25", cmd},
                            env, machine.folder());
        }
        machine.write_file("C/STANDIN.RUN", "0");
        machine.write_file("C/STANDIN.TXT", std::string("5 $ /C ") + verb + "\n2 -\n");
        std::vector<std::string> lenv = machine.env();
        lenv.push_back("COMSPEC=C:\\TESTCMD.EXE");
        lenv.push_back("TERM=xterm-256color");
        lenv.push_back("LANG=C.UTF-8");
        lenv.push_back("STANDIN_RESULT=" + result);
        lenv.insert(lenv.end(), command_env.begin(), command_env.end());
        std::string diskette =
            way == BEFORE ? before_build() + "/diskette" : TestMachine::diskette_dir();
        return t->start({diskette + "/TAVOMENU.EXE"}, lenv, machine.host_path("C"));
    }

    pid_t tmux_server() {
        std::string cmd = "/usr/bin/tmux -L " + tmux_socket + " display -p '#{pid}' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        long pid = 0;
        if (fscanf(p, "%ld", &pid) != 1) pid = 0;
        pclose(p);
        return pid > 0 ? static_cast<pid_t>(pid) : -1;
    }
    long tmux_server_rss() {
        pid_t pid = tmux_server();
        return pid > 0 ? rss_kb(pid) : -1;
    }
};

void memory(Setup& s) {
    printf("\nResident memory while a command runs (VmRSS, KiB)\n");
    // The bare pseudo-terminal is left out, as it has no host process to measure.
    for (Way way : {TMUX, LOADER}) {
        Terminal t;
        bool started = way == TMUX
                           ? t.start({"/usr/bin/tmux", "-L", s.tmux_socket, "-f", "/dev/null",
                                      "new-session", "-x", "80", "-y", "25", "sleep 2"},
                                     base_env(), s.machine.folder())
                           : s.start(&t, way, {}, "SILENT 2000") && t.wait_for("quiet", 10000);
        if (!started) {
            printf("  %-10s could not be started\n", WAY_NAMES[way]);
            continue;
        }
        if (way == TMUX) {
            // tmux runs the shell command; give it time to be up.
            for (int i = 0; i < 50; ++i) t.drain(10);
        } else {
            for (int i = 0; i < 20; ++i) t.drain(10);
        }
        // Read before finish, since the entry under /proc goes with the process. For tmux this is
        // the client alone; the server is a process of its own and is added below.
        long client = rss_kb(t.pid);
        if (way == TMUX) {
            long server = s.tmux_server_rss();
            printf("  %-10s server %ld + client %ld = %ld\n", WAY_NAMES[way], server, client,
                   server + client);
        } else {
            printf("  %-10s %ld\n", WAY_NAMES[way], client);
        }
        t.finish(10000);
    }
}

// What the scrollback costs: the loader's peak while a command writes far
// more lines than it keeps, beside its figure above with none kept.
void memory_with_history(Setup& s) {
    constexpr long LINES = 12500;
    printf("\nResident memory at its peak while a command writes %ld lines (VmHWM, KiB)\n", LINES);
    Terminal t;
    if (!s.start(&t, LOADER, {"STANDIN_FLOOD=" + std::to_string(LINES * 80)}, "FLOOD")) {
        printf("  %-10s could not be started\n", WAY_NAMES[LOADER]);
        return;
    }
    long peak = -1;
    for (;;) {
        long kb = rss_kb(t.pid, "VmHWM:");  // read while the process still lives
        if (kb > peak) peak = kb;
        if (!t.drain(10)) break;
    }
    t.finish(10000);
    printf("  %-10s %ld\n", WAY_NAMES[LOADER], peak);
}

// Seconds the writer took, each way, or -1.
double timed_run(Setup& s, Way way, const std::string& setting, const char* verb) {
    Terminal t;
    int64_t start = now_us();
    std::vector<std::string> settings;  // blank-separated
    std::stringstream words(setting);
    for (std::string w; words >> w;) settings.push_back(w);
    if (!s.start(&t, way, settings, verb)) return -1;
    t.finish(300000);
    double wall = (now_us() - start) / 1e6;
    std::string r = read_host_file(s.result);
    double secs = r.empty() ? -1 : atol(r.c_str()) / 1e6;
    if (secs <= 0) printf("  %-10s no result (wall %.2f s)\n", WAY_NAMES[way], wall);
    return secs;
}

// Each way's rate, and the loader's against tmux's (above 1: faster).
void rates(Setup& s, const std::string& setting, const char* verb, double amount,
           const char* unit) {
    double rate[WAYS] = {-1, -1, -1, -1, -1};
    for (Way way : {DIRECT, TMUX, LOADER, BEFORE}) {
        if (way == BEFORE && before_build().empty()) continue;
        double secs = timed_run(s, way, setting, verb);
        if (secs <= 0) continue;
        rate[way] = amount / secs;
        printf("  %-10s %7.2f s  %10.1f %s\n", WAY_NAMES[way], secs, rate[way], unit);
    }
    if (rate[TMUX] > 0 && rate[LOADER] > 0)
        printf("  TAVOMENU / tmux: %.2f   TAVOMENU / pty alone: %.2f\n", rate[LOADER] / rate[TMUX],
               rate[DIRECT] > 0 ? rate[LOADER] / rate[DIRECT] : -1);
    if (rate[BEFORE] > 0 && rate[LOADER] > 0)
        printf("  TAVOMENU / before: %.2f\n", rate[LOADER] / rate[BEFORE]);
}

// Resident memory and its proportional share after a command wrote
// `LINES` lines of real output and waits: the history kept beside tmux's.
void memory_after_output(Setup& s) {
    constexpr long LINES = 12500;
    std::string text_file = s.machine.folder() + "/output.txt";
    std::ofstream(text_file) << real_output(LINES);
    printf("\nMemory after a command wrote %ld lines of listings and logs (KiB)\n", LINES);
    printf("  %-10s %18s %18s\n", "", "VmRSS", "Pss");
    for (Way way : {TMUX, TMUX_5000, LOADER, BEFORE}) {
        if (way == BEFORE && before_build().empty()) continue;
        Terminal t;
        if (!s.start(&t, way, {"STANDIN_TEXT=" + text_file}, "TEXT") ||
            !t.wait_for("TEXTDONE", 60000)) {
            printf("  %-10s could not be started\n", WAY_NAMES[way]);
            t.finish(1000);
            continue;
        }
        for (int i = 0; i < 30; ++i) t.drain(10);  // the last of the drawing
        long rss = rss_kb(t.pid), pss = pss_kb(t.pid);
        if (way == TMUX || way == TMUX_5000) {
            pid_t server = s.tmux_server();
            long srss = server > 0 ? rss_kb(server) : -1, spss = server > 0 ? pss_kb(server) : -1;
            printf("  %-10s %6ld+%5ld=%6ld %6ld+%5ld=%6ld  (server + client)\n", WAY_NAMES[way],
                   srss, rss, srss + rss, spss, pss, spss + pss);
        } else {
            printf("  %-10s %18ld %18ld\n", WAY_NAMES[way], rss, pss);
        }
        t.send('q');
        t.finish(10000);
    }
}

void throughput(Setup& s) {
    printf("\nA command writing %ld MB of text to the screen (as seen by the writer)\n",
           FLOOD_BYTES / 1000000);
    rates(s, "STANDIN_FLOOD=" + std::to_string(FLOOD_BYTES), "FLOOD", FLOOD_BYTES / 1e6, "MB/s");
    printf(
        "\nA full-screen program redrawing %d screens (256 and 24-bit colours, line "
        "characters)\n",
        REDRAW_FRAMES);
    rates(s, "STANDIN_REDRAW=" + std::to_string(REDRAW_FRAMES), "REDRAW", REDRAW_FRAMES,
          "screens/s");
    // Lines that differ, as listings and logs are, each kept in the history.
    constexpr long TEXT_LINES = 400000;
    std::string text = real_output(TEXT_LINES);
    std::string text_file = s.machine.folder() + "/listings.txt";
    std::ofstream(text_file) << text;
    printf("\nA command writing %ld lines of listings and logs (%.1f MB)\n", TEXT_LINES,
           text.size() / 1e6);
    rates(s, "STANDIN_TEXT=" + text_file + " STANDIN_HOLD=0", "TEXT", TEXT_LINES / 1e3,
          "k lines/s");
}

// This build's loader against the one in BENCH_BEFORE on the same output,
// in pairs whose order alternates, so that a slow moment of the machine
// weighs on both: the median of the pairs' ratios (above 1: faster now).
void against_before(Setup& s) {
    if (before_build().empty()) return;
    constexpr int PAIRS = 7;
    std::string text_file = s.machine.folder() + "/listings.txt";
    std::ofstream(text_file) << real_output(400000);
    struct Load {
        const char* what;
        std::string setting;
        const char* verb;
    };
    const Load loads[] = {
        {"50 MB of one line again and again", "STANDIN_FLOOD=" + std::to_string(FLOOD_BYTES),
         "FLOOD"},
        {"400000 lines of listings and logs", "STANDIN_TEXT=" + text_file + " STANDIN_HOLD=0",
         "TEXT"},
    };
    printf("\nThis build against the one before, %d pairs in turn (writer's seconds)\n", PAIRS);
    for (const Load& l : loads) {
        std::vector<double> ratios, now_secs, before_secs;
        for (int i = 0; i < PAIRS; ++i) {
            Way first = i % 2 ? BEFORE : LOADER, second = i % 2 ? LOADER : BEFORE;
            double a = timed_run(s, first, l.setting, l.verb);
            double b = timed_run(s, second, l.setting, l.verb);
            if (a <= 0 || b <= 0) continue;
            double now = first == LOADER ? a : b, before = first == LOADER ? b : a;
            now_secs.push_back(now);
            before_secs.push_back(before);
            ratios.push_back(before / now);
        }
        if (ratios.empty()) {
            printf("  %-36s no result\n", l.what);
            continue;
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        printf("  %-36s now %.3f  before %.3f  speed now / before: median %.3f (%.3f-%.3f)\n",
               l.what, median(now_secs), median(before_secs), median(ratios),
               *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end()));
    }
}

// Microsecond figures of one way: median, 95th percentile, slowest.
void print_times(Way way, std::vector<int64_t> d) {
    if (d.empty()) {
        printf("  %-10s no result\n", WAY_NAMES[way]);
        return;
    }
    std::sort(d.begin(), d.end());
    printf("  %-10s median %6lld   p95 %6lld   max %6lld   (%zu keys)\n", WAY_NAMES[way],
           static_cast<long long>(d[d.size() / 2]), static_cast<long long>(d[d.size() * 95 / 100]),
           static_cast<long long>(d.back()), d.size());
}

// Each key, once the screen is quiet, to its echo drawn on the user's
// terminal (what a user waits for); the command notes when each key reached
// it, the half of the way there.
void latency(Setup& s) {
    std::string keys = "STANDIN_KEYS=" + std::to_string(KEY_COUNT);
    std::vector<int64_t> echo[WAYS], arrival[WAYS];
    for (Way way : {DIRECT, TMUX, LOADER}) {
        Terminal t;
        if (!s.start(&t, way, {keys}, "KEYS") || !t.wait_for("READY", 10000)) {
            printf("  %-10s could not be started\n", WAY_NAMES[way]);
            continue;
        }
        for (int i = 0; i < 20; ++i) t.drain(10);
        std::vector<int64_t> sent;
        for (int i = 0; i < KEY_COUNT; ++i) {
            std::string token = echo_token(i).substr(1);
            t.tail.clear();
            sent.push_back(now_us());
            t.send('a' + i % 26);
            while (t.tail.find(token) == std::string::npos && now_us() - sent.back() < 2000000)
                t.drain(100);
            if (t.tail.find(token) != std::string::npos)
                echo[way].push_back(now_us() - sent.back());
            // Whatever the drawing still sends comes before the next key.
            int64_t until = now_us() + 20000;
            while (now_us() < until) t.drain(5);
        }
        t.finish(10000);
        std::stringstream ss(read_host_file(s.result));
        int64_t at;
        for (size_t i = 0; ss >> at && i < sent.size(); ++i) arrival[way].push_back(at - sent[i]);
    }
    printf("\nKey on the user's terminal to its echo drawn there (%d keys, microseconds)\n",
           KEY_COUNT);
    for (Way way : {DIRECT, TMUX, LOADER}) print_times(way, echo[way]);
    printf("\nKey on the user's terminal to its byte in the command (%d keys, microseconds)\n",
           KEY_COUNT);
    for (Way way : {DIRECT, TMUX, LOADER}) print_times(way, arrival[way]);
}

}  // namespace

int main() {
    if (!getenv("TAVO_BUILD")) {
        // The build folder is the one above bench/.
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        std::string dir(self);
        dir = dir.substr(0, dir.rfind('/'));
        setenv("TAVO_BUILD", dir.substr(0, dir.rfind('/')).c_str(), 1);
    }
    signal(SIGPIPE, SIG_IGN);
#if defined(__SANITIZE_ADDRESS__)
    printf("(built with AddressSanitizer: memory figures are inflated)\n");
#endif
    Setup s;
    memory(s);
    memory_with_history(s);
    memory_after_output(s);
    throughput(s);
    against_before(s);
    latency(s);
    return 0;
}
