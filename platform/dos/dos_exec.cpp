// Load and execute: runs a program of the machine (a host executable at a
// DOS path) with its command tail and a copy of the environment, and waits
// for it, the console handed over meanwhile. The started program finds its
// raw tail in TAVO_TAIL (NUL bytes included) and the session and machine in
// TAVO_SESSION and TAVO_MACHINE; it gets argv as a PC start-up code splits
// the tail. Only handles marked inheritable reach it. A test's stand-in for
// program start (seam.h) takes the call instead.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/dos/internal.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"

namespace {

// Scratch space of one exec: the child's environment and arguments.
struct ExecBuffers {
    const char* env[ENV_MAX_ENTRIES + 8];
    char tail_entry[16 + 2 * TAIL_SIZE + 1];
    char machine_entry[16 + MACHINE_PATH];
    char session_entry[16 + MACHINE_PATH];
    char arg_text[TAIL_SIZE + 1];
    const char* argv[MAX_ARGS + 2];
    char file[MACHINE_PATH];
    char program[MACHINE_PATH];  // argv[0]: the DOS path
};
ExecBuffers g_exec;

bool named(const char* entry, const char* name) {
    size_t n = strlen(name);
    return strncmp(entry, name, n) == 0 && entry[n] == '=';
}

// Does the entry set a variable that one of `entries` sets too?
bool replaced(const char* entry, const char* const* entries, int count) {
    for (int i = 0; i < count; ++i) {
        if (!entries[i]) continue;
        const char* eq = strchr(entries[i], '=');
        size_t n = eq ? static_cast<size_t>(eq - entries[i]) : strlen(entries[i]);
        if (strncmp(entry, entries[i], n) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// The environment for the child: ours, with the machine's own variables
// set afresh (and the tail only when there is one to pass), and what a
// terminal of its own replaces.
void build_env(const uint8_t* tail, const ProgramTerminal* terminal = nullptr,
               int handed_fd = -1) {
    ExecBuffers& b = g_exec;
    int n = 0;
    for (const char* const* e = dos_environment(); e && *e && n < ENV_MAX_ENTRIES; ++e) {
        if (named(*e, "TAVO_TAIL") || named(*e, "TAVO_MACHINE") || named(*e, "TAVO_SESSION") ||
            named(*e, HANDED_STATE_VARIABLE))
            continue;
        if (terminal && (named(*e, "LINES") || named(*e, "COLUMNS") ||
                         replaced(*e, terminal->env, 4)))
            continue;
        b.env[n++] = *e;
    }
    if (terminal)
        for (const char* entry : terminal->env)
            if (entry) b.env[n++] = entry;
    snprintf(b.machine_entry, sizeof b.machine_entry, "TAVO_MACHINE=%s", g_machine.folder);
    b.env[n++] = b.machine_entry;
    if (g_machine.in_session) {
        snprintf(b.session_entry, sizeof b.session_entry, "TAVO_SESSION=%s",
                 g_machine.session_path);
        b.env[n++] = b.session_entry;
    } else if (handed_fd >= 0) {
        snprintf(b.session_entry, sizeof b.session_entry, "%s=%d", HANDED_STATE_VARIABLE,
                 handed_fd);
        b.env[n++] = b.session_entry;
    }
    if (tail) {
        int k = snprintf(b.tail_entry, sizeof b.tail_entry, "TAVO_TAIL=");
        tail_to_hex(tail, b.tail_entry + k, sizeof b.tail_entry - static_cast<size_t>(k));
        b.env[n++] = b.tail_entry;
    }
    b.env[n] = nullptr;
}

// A stand-in's result, as the program's would be.
int stand_in_run(const char* path, const uint8_t* tail) {
    return g_seams.run_program(path, tail, &g_machine.exit_code);
}

// What a started program gets: the file, its arguments and environment,
// the folder it starts in, and its terminal (null: ours).
struct Spawn {
    const char* file;
    const char* const* argv;
    const char* const* env;
    const char* directory;
    const ProgramTerminal* terminal;
    bool host_program;  // a host program: no signal ignored for it
};

// Closes every descriptor from 3 on but the ones kept: in ranges between
// them, one call each, rather than a call for every possible number.
void close_all_but(const ProgramTerminal& t) {
    constexpr int KEPT = sizeof t.keep / sizeof t.keep[0];
    int kept[KEPT];
    int n = 0;
    for (int k : t.keep) kept[n++] = k;
    std::sort(kept, kept + n);
    unsigned from = 3;
    for (int i = 0; i <= n; ++i) {
        unsigned to = i < n ? static_cast<unsigned>(kept[i]) : ~0U;
        if (i < n && (kept[i] < 3 || static_cast<unsigned>(kept[i]) < from)) continue;
        if (to > from && syscall(SYS_close_range, from, to - 1, 0) != 0) {
            for (unsigned fd = from; fd < to && fd < 1024; ++fd) close(static_cast<int>(fd));
        }
        if (i < n) from = static_cast<unsigned>(kept[i]) + 1;
    }
}

// In the child, on a terminal of its own: a new session, the terminal as
// controlling terminal and standard handles, nothing else open but what
// it keeps, and the dispositions a fresh program expects.
void take_terminal(const ProgramTerminal& t) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    ioctl(t.terminal, TIOCSCTTY, 0);
    dup2(t.terminal, 0);
    dup2(t.terminal, 1);
    dup2(t.terminal, 2);
    close_all_but(t);
    for (int k : t.keep)
        if (k > 2) fcntl(k, F_SETFD, 0);
}

// The child until its execve: it shares our memory (vfork), so it only
// makes system calls, and it runs none of our signal handlers, which would
// act on our state. A failed execve leaves its errno in `*failed`.
[[noreturn]] void child_side(const Spawn& s, const struct sigaction* old_int,
                             volatile int* failed) {
    // Every signal as a fresh program expects it, whatever we or the ones
    // before us ignored: a program that cannot be stopped with Ctrl-C or
    // ended by a hang-up is no program of a terminal. Our handlers must not
    // run here meanwhile either. Set at once, without a look at each first:
    // we block in vfork for every call the child makes. (SIGKILL and SIGSTOP
    // refuse, as they are default anyway.)
    struct sigaction fresh {};
    fresh.sa_handler = SIG_DFL;
    sigemptyset(&fresh.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &fresh, nullptr);
    if (s.terminal) {
        take_terminal(*s.terminal);
    } else if (!s.host_program) {
        // A program of the machine with break checking off: the caller
        // ignores Ctrl-C for it on purpose.
        if (old_int && !(old_int->sa_flags & SA_SIGINFO) && old_int->sa_handler == SIG_IGN)
            signal(SIGINT, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (s.directory && chdir(s.directory) != 0) {
        *failed = -1;
    } else {
        execve(s.file, const_cast<char* const*>(s.argv), const_cast<char* const*>(s.env));
        *failed = errno ? errno : EINVAL;
    }
    _exit(127);
}

// Starts the program. The child shares our memory until it has called
// execve (vfork): nothing of ours is copied for a process that throws it
// away at once, and when vfork returns the child has either started the
// program or told why not. A child that could not start is waited for
// here. `old_int` is the caller's Ctrl-C from before it ignored it for the
// wait: ignored on purpose, a program of the machine keeps that.
int spawn(const Spawn& s, const struct sigaction* old_int, pid_t* pid) {
    sigset_t all, old_mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old_mask);
    volatile int failed = 0;
    pid_t child = vfork();
    if (child == 0) child_side(s, old_int, &failed);
    int saved = errno;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    *pid = child;
    if (child < 0) {
        errno = saved;
        return DOS_INSUFFICIENT_MEMORY;
    }
    int child_errno = failed;
    if (child_errno == 0) return DOS_OK;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    *pid = -1;
    int result = child_errno == -1 ? DOS_PATH_NOT_FOUND : dos_error_from_errno(child_errno);
    return result == DOS_GENERAL_FAILURE ? DOS_INVALID_FORMAT : result;
}

// Runs the program on our terminal and waits for it. Ctrl-C meant for the
// child does not end us meanwhile.
int run_and_wait(const Spawn& s) {
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A program whose standard handles all lead elsewhere (NUL, files) never
    // sees the terminal, which then stays as it is: no flicker around it.
    bool on_terminal = isatty(0) || isatty(1) || isatty(2);
    if (on_terminal) console_suspend_for_exec();
    // The line discipline the program gets is given back after it, as a
    // shell does: one killed in raw mode must not leave the next one
    // without Ctrl-C.
    int tty = isatty(0) ? 0 : isatty(1) ? 1 : isatty(2) ? 2 : -1;
    termios modes{};
    bool have_modes = tty >= 0 && tcgetattr(tty, &modes) == 0;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = -1;
    int result = spawn(s, &old_int, &pid);
    if (result == DOS_OK) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        g_machine.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (have_modes) tcsetattr(tty, TCSANOW, &modes);
    // The program may have changed drive, directory, clock or break.
    session_refresh();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (on_terminal) console_resume_after_exec();
    return result;
}

// The file, arguments and environment of a program of the machine.
int prepare(const char* dos_path, const uint8_t* tail, const ProgramTerminal* terminal,
            int handed_fd = -1) {
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error == DOS_INVALID_DRIVE) return DOS_PATH_NOT_FOUND;
    if (error != DOS_OK) return error;
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    struct stat st;
    if (r.is_dir || stat(r.host, &st) != 0 || !S_ISREG(st.st_mode)) return DOS_ACCESS_DENIED;
    if (access(r.host, X_OK) != 0) return DOS_ACCESS_DENIED;
    ExecBuffers& b = g_exec;
    snprintf(b.file, sizeof b.file, "%s", r.host);
    snprintf(b.program, sizeof b.program, "%s", r.canonical);
    b.argv[0] = b.program;
    int words = tail_split(tail, b.arg_text, sizeof b.arg_text, b.argv + 1, MAX_ARGS);
    b.argv[1 + words] = nullptr;
    build_env(tail, terminal, handed_fd);
    return DOS_OK;
}

// The host file of a program word, searched in the host's PATH as a shell
// would when it has no "/".
bool find_host_program(const char* name, char* out, size_t size) {
    if (strchr(name, '/')) {
        snprintf(out, size, "%s", name);
        return access(out, F_OK) == 0;
    }
    const char* path = getenv("PATH");
    if (!path) path = "/usr/bin:/bin";
    while (*path) {
        const char* end = strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
        snprintf(out, size, "%.*s/%s", static_cast<int>(length), length ? path : ".", name);
        struct stat st;
        if (stat(out, &st) == 0 && S_ISREG(st.st_mode) && access(out, X_OK) == 0) return true;
        path += length;
        if (*path == ':') ++path;
    }
    return false;
}

}  // namespace

int dos_exec(const char* dos_path, const uint8_t* tail) {
    static const uint8_t EMPTY_TAIL[2] = {0, 13};
    if (!tail) tail = EMPTY_TAIL;
    if (g_seams.run_program) return stand_in_run(dos_path ? dos_path : "", tail);
    // Outside a session the program shares our state, as on the PC: what
    // it changes (INSTALL's new current directory) is ours when it ends.
    int handed = machine_hand_down_state();
    int error = prepare(dos_path, tail, nullptr, handed);
    if (error != DOS_OK) return error;
    ExecBuffers& b = g_exec;
    if (handed >= 0) fcntl(handed, F_SETFD, 0);
    error = run_and_wait({b.file, b.argv, b.env, nullptr, nullptr, false});
    if (handed >= 0) fcntl(handed, F_SETFD, FD_CLOEXEC);
    return error;
}

int dos_start_program(const char* dos_path, const uint8_t* tail, const ProgramTerminal* terminal,
                      int* pid) {
    static const uint8_t EMPTY_TAIL[2] = {0, 13};
    if (!tail) tail = EMPTY_TAIL;
    *pid = -1;
    int error = prepare(dos_path, tail, terminal);
    if (error != DOS_OK) return error;
    ExecBuffers& b = g_exec;
    pid_t child = -1;
    error = spawn({b.file, b.argv, b.env, nullptr, terminal, false}, nullptr, &child);
    *pid = child;
    return error;
}

int dos_exit_code() {
    return g_machine.exit_code;
}

int dos_exec_host(const char* host_file, char* const* argv, const char* directory) {
    if (!host_file || !*host_file) return DOS_FILE_NOT_FOUND;
    if (g_seams.run_program) {
        // Handed on as a tail of the arguments, the way a user typed them.
        uint8_t tail[TAIL_SIZE] = {};
        int n = 0;
        for (int i = 1; argv && argv[i]; ++i) {
            if (n < TAIL_SIZE - 2) tail[1 + n++] = ' ';
            for (const char* p = argv[i]; *p && n < TAIL_SIZE - 2; ++p)
                tail[1 + n++] = static_cast<uint8_t>(*p);
        }
        tail[0] = static_cast<uint8_t>(n);
        tail[1 + n] = 13;
        return stand_in_run(host_file, tail);
    }
    ExecBuffers& b = g_exec;
    if (!find_host_program(host_file, b.file, sizeof b.file)) return DOS_FILE_NOT_FOUND;
    struct stat st;
    if (stat(b.file, &st) != 0 || !S_ISREG(st.st_mode) || access(b.file, X_OK) != 0)
        return DOS_ACCESS_DENIED;
    if (directory) {
        struct stat dir;
        if (stat(directory, &dir) != 0 || !S_ISDIR(dir.st_mode)) return DOS_PATH_NOT_FOUND;
    }
    build_env(nullptr);
    const char* fallback[] = {host_file, nullptr};
    const char* const* args = argv ? const_cast<const char* const*>(argv) : fallback;
    return run_and_wait({b.file, args, b.env, directory, nullptr, true});
}

// ------------------------------------------------------------ processes

namespace {

// Far more processes than a session ever has below it.
constexpr int MAX_DESCENDANTS = 1024;

// The parent of a process and whether it still runs (a zombie does not),
// read from /proc/PID/stat with system calls only.
bool parent_of(const char* pid_text, pid_t* parent, bool* alive) {
    char path[48] = "/proc/";
    size_t n = 6;
    for (const char* p = pid_text; *p && n < sizeof path - 8; ++p) path[n++] = *p;
    memcpy(path + n, "/stat", 6);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (got <= 0) return false;
    buf[got] = '\0';
    // The name in parentheses may hold anything: the fields follow the last ')'.
    char* close_paren = nullptr;
    for (char* p = buf; *p; ++p)
        if (*p == ')') close_paren = p;
    if (!close_paren || close_paren[1] != ' ' || !close_paren[2] || close_paren[3] != ' ')
        return false;
    *alive = close_paren[2] != 'Z' && close_paren[2] != 'X';
    pid_t value = 0;
    for (const char* p = close_paren + 4; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    *parent = value;
    return true;
}

bool listed(const pid_t* pids, int count, pid_t pid) {
    for (int i = 0; i < count; ++i)
        if (pids[i] == pid) return true;
    return false;
}

// Every running process below this one: passes over /proc until one finds
// no more (a child may be listed before its parent). Async-signal-safe.
int find_descendants(pid_t* found, int max) {
    static pid_t tree[MAX_DESCENDANTS + 1];
    tree[0] = getpid();
    int count = 1;
    for (bool grew = true; grew && count <= max;) {
        grew = false;
        int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) break;
        alignas(8) char entries[4096];
        long got;
        while ((got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
            for (long at = 0; at < got;) {
                // struct linux_dirent64: inode, offset, record length, type, name.
                unsigned short length;
                memcpy(&length, entries + at + 16, sizeof length);
                const char* name = entries + at + 19;
                at += length;
                if (name[0] < '1' || name[0] > '9') continue;
                pid_t pid = 0;
                for (const char* p = name; *p >= '0' && *p <= '9'; ++p) pid = pid * 10 + (*p - '0');
                pid_t parent = 0;
                bool alive = false;
                if (listed(tree, count, pid) || !parent_of(name, &parent, &alive) || !alive ||
                    !listed(tree, count, parent) || count > max)
                    continue;
                tree[count++] = pid;
                grew = true;
            }
        }
        close(dir);
    }
    for (int i = 1; i < count; ++i) found[i - 1] = tree[i];
    return count - 1;
}

pid_t g_descendants[MAX_DESCENDANTS];

int64_t monotonic_now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool signal_is_fault(int sig) {
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        if (sig == fault) return true;
    return false;
}

bool signal_ends_process(int sig) {
    if (sig <= 0 || sig > SIGRTMAX || sig == SIGKILL) return false;
    // Those whose default is to be ignored, to stop or to go on.
    for (int kept : {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH})
        if (sig == kept) return false;
    // The C library's own real-time signals, which no program is sent.
    return sig < 32 || sig >= SIGRTMIN;
}

void dos_keep_descendants() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int dos_signal_descendants(int sig) {
    int count = find_descendants(g_descendants, MAX_DESCENDANTS);
    for (int i = 0; i < count; ++i) {
        kill(g_descendants[i], sig);
        // A stopped one acts on the signal only once it runs again.
        if (sig != SIGKILL) kill(g_descendants[i], SIGCONT);
    }
    return count;
}

void dos_reap_strays(int own) {
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
        // Our own child's status is its waiter's; what ended behind it is
        // taken at the next call.
        if (info.si_pid == own) return;
        waitpid(info.si_pid, nullptr, WNOHANG);
    }
}

void dos_end_descendants(int grace_ms) {
    dos_reap_strays(-1);
    if (dos_signal_descendants(SIGHUP) == 0) return;
    dos_signal_descendants(SIGTERM);
    int64_t end = monotonic_now_ms() + grace_ms;
    while (monotonic_now_ms() < end) {
        usleep(10000);
        dos_reap_strays(-1);
        if (find_descendants(g_descendants, MAX_DESCENDANTS) == 0) return;
    }
    // What killing a parent hands on to us is found by the next pass; one
    // that forks faster than it is killed still runs out of passes.
    for (int pass = 0; pass < 100 && dos_signal_descendants(SIGKILL) > 0; ++pass) {
        usleep(2000);
        dos_reap_strays(-1);
    }
    dos_reap_strays(-1);
}
