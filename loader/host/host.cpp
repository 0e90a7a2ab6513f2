// The console host's main loop. Children run with the pseudo-terminal as
// controlling terminal and standard handles; what they write goes into the
// model only (our emulator), and the user's terminal is drawn from the model's
// cells (video memory gets the PC's view of them), so queries are answered
// once (by the emulator) and no mode a child sets can leak into the user's
// terminal. One wait at a time covers the child's output, the user's
// terminal, the kit's reports and signals. The loader sees every key and
// click first: the blanker counts them and swallows the one that wakes the
// screen.
#include "loader/host/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "formats/logon_result.h"
#include "loader/core.h"
#include "loader/host/host_internal.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/input/input.h"

using namespace host_internal;

int64_t host_internal::now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

constexpr int DRAW_INTERVAL_MS = 10;  // at most this often while output streams
constexpr int OUTPUT_PAUSE_MS = 1;    // output that stops this long is complete
constexpr int KILL_GRACE_MS = 1000;
constexpr int START_SETTLE_MS = 1000;

// How long a hang-up or termination may wait for the loop to act on it.
// Past that the host is stuck (in the emulator, or a wait that never
// ends), and it ends itself from the signal handler: the child's group
// killed, the user's terminal restored, the session's files removed.
constexpr unsigned OVERDUE_S = 5;

int signal_write_fd = -1;
volatile sig_atomic_t g_child_group = 0;
volatile sig_atomic_t g_ending = 0;

// Every signal that would end the loader from outside ends the session as
// SIGTERM does: the children ended, the terminal given back, the session's
// files removed. SIGALRM is the host's own (on_overdue), and the faults
// of its own code end it at once (on_fault).
bool ends_the_session(int sig) {
    return signal_ends_process(sig) && !signal_is_fault(sig) && sig != SIGALRM;
}

void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (signal_write_fd >= 0) {
        ssize_t r = write(signal_write_fd, &b, 1);
        (void)r;
    }
    if (ends_the_session(sig) && !g_ending) {
        g_ending = 1;
        alarm(OVERDUE_S);
    }
    errno = saved;
}

// What is left of the session when the loader cannot end it in order:
// every process below it killed, the user's terminal restored, the
// session's files removed.
void end_at_once() {
    int child = g_child_group;
    if (child > 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    // Killing one may hand its own children on to us: a second pass.
    for (int pass = 0; pass < 2; ++pass) dos_signal_descendants(SIGKILL);
    console_restore_now();
    machine_session_abandon();
}

void on_overdue(int) {
    end_at_once();
    _exit(1);
}

void on_fault(int sig) {
    end_at_once();
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_nonblock(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
void set_cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void blank_now(HostState* host) {
    host->blanker.blanked = true;
    console_blank(true);
}

void restore_now(HostState* host) {
    host->blanker.blanked = false;
    console_blank(false);
    host_mark_all(host);
}

int64_t blank_deadline(const HostState* host) {
    const HostBlanker& b = host->blanker;
    if (!b.enabled || b.blanked) return -1;
    return b.last_activity_ms + blank_after_ms(b.idle_limit, b.tick_ms);
}

void check_blank(HostState* host) {
    int64_t deadline = blank_deadline(host);
    if (deadline >= 0 && now_ms() >= deadline) blank_now(host);
}

// Reads of the child's output in one go, so that a wait on a child that
// streams still comes round to the user's input and the drawing.
constexpr int READS_AT_ONCE = 16;

// Reads what the child wrote into the model. True when something arrived.
bool read_child_output(HostState* host) {
    char buf[65536];
    bool any = false, drained = false;
    for (int reads = 0; reads < READS_AT_ONCE; ++reads) {
        ssize_t n = read(host->master, buf, sizeof buf);
        if (n > 0) {
            host_feed_child(host, buf, static_cast<size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        drained = n < 0 && errno == EAGAIN;
        break;
    }
    if (any) {
        host->output_drained = drained;
        host->output_ms = now_ms();
        if (host->dirty_since_ms < 0) host->dirty_since_ms = host->output_ms;
        // Text of a program that is not ours went through the PC's video
        // service; the kit's direct video writes did not.
        if (host->kit_depth == 0) host_note_activity(host);
    }
    return any;
}

// One more or one fewer program of a kind running; an end without a start
// counts for nothing.
void count_program(int* depth, bool starts) {
    if (starts)
        ++*depth;
    else if (*depth > 0)
        --*depth;
}

// A hex digit of a key handed back, which may come in a later read than
// its 'Y'. False when the byte is none.
bool take_returned_digit(HostState* host, char c) {
    if (host->returned_digits < 0) return false;
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) {
        host->returned_digits = -1;
        return false;
    }
    host->returned_code = host->returned_code * 16 + v;
    if (++host->returned_digits == 4) {
        host->returned_digits = -1;
        InputEvent e{};
        e.kind = INPUT_KEY;
        e.key = host->returned_code;
        e.named = NAMED_NONE;
        if (host->returned_code <= 0) return true;
        // For now: behind what is kept already, the next to go to the child.
        if (host->returned_now && host->pending_count < HOST_TYPE_AHEAD)
            host->pending[host->pending_count++] = e;
        else if (!host->returned_now && host->returned_count < HOST_TYPE_AHEAD)
            host->returned[host->returned_count++] = e;
    }
    return true;
}

// The reports of our own programs: a kit program starts (K) and ends (k), a
// program reading keys through our decoder starts (E) and ends (e), the
// machine was used (A), a screen is drawn and waits for keys (W), a key
// is handed back for the next program (Y) or the one the child starts (y).
void read_host_pipe(HostState* host) {
    char buf[256];
    ssize_t n;
    while ((n = read(host->host_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (take_returned_digit(host, c)) continue;
            if (c == 'Y' || c == 'y') {
                host->returned_digits = 0;
                host->returned_code = 0;
                host->returned_now = c == 'y';
            } else if (c == 'K' || c == 'k')
                count_program(&host->kit_depth, c == 'K');
            else if (c == 'E' || c == 'e')
                count_program(&host->decoder_depth, c == 'E');
            else if (c == 'A')
                host_note_activity(host);
            else if (c == 'W')
                host->child_waits = true;
        }
    }
}

void read_signals(HostState* host) {
    unsigned char buf[64];
    ssize_t n;
    while ((n = read(host->signal_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (ends_the_session(buf[i])) host->terminate_signal = buf[i];
            // An orphan the session adopted has ended.
            if (buf[i] == SIGCHLD) dos_reap_strays(host->child_pid);
            // The terminal's new size: the console redraws for it.
            if (buf[i] == SIGWINCH) mark_cursor(host);
        }
    }
}

}  // namespace

// At once when the child waits with its screen complete, when the changes
// are not the child's output, or when a program that does not report its
// screens (the interpreter, a host program) has had all it wrote read and
// nothing was drawn for it lately: a key's echo is shown without waiting
// for a pause, while streaming output is still gathered into a draw every
// DRAW_INTERVAL_MS. A kit program's screen waits for its report, so that it
// is never drawn half-way.
int64_t host_internal::draw_due(const HostState* host) {
    if (!host->dirty) return -1;
    if (host->child_waits || host->dirty_since_ms < 0) return 0;
    if (host->kit_depth == 0 && host->output_drained &&
        host->output_ms - host->drawn_ms >= DRAW_INTERVAL_MS)
        return 0;
    return std::min(host->output_ms + OUTPUT_PAUSE_MS, host->dirty_since_ms + DRAW_INTERVAL_MS);
}

namespace {

// The user's terminal is taken over at the first wait, and what the model
// holds already (the loader's banner) is drawn at once.
void take_terminal(HostState* host) {
    if (host->terminal_taken) return;
    host->terminal_taken = true;
    if (console_open() != 0) {
        host->terminal_failed = true;
        if (!host->terminate_signal) host->terminate_signal = SIGTERM;
        return;
    }
    console_flush();
}

// How long the next wait may last: until the first deadline (a draw, the
// blanker, the caller's, held input's turn, the console's Esc timing). With
// nothing due there is no limit: a child's end comes as SIGCHLD through
// the signal pipe. Input that has no descriptor to wake the wait is asked
// for every 10 ms at least.
int round_timeout(const HostState* host, bool ask_input, bool settle) {
    int64_t now = now_ms();
    int64_t wake = -1;
    auto by = [&wake](int64_t moment) {
        if (moment >= 0 && (wake < 0 || moment < wake)) wake = moment;
    };
    by(draw_due(host));
    by(blank_deadline(host));
    by(host->wake_ms);
    if (holding(host)) by(host->held_until_ms);
    int timeout = wake < 0      ? -1
                  : wake <= now ? 0
                                : static_cast<int>(std::min<int64_t>(wake - now, 1 << 30));
    int input_timeout = console_input_timeout_ms();
    if (input_timeout >= 0 && (timeout < 0 || input_timeout < timeout)) timeout = input_timeout;
    if (host->pending_count > 0 && !settle) timeout = 0;
    if ((ask_input || settle) && (timeout < 0 || timeout > 10)) timeout = 10;
    return timeout;
}

// The descriptors of a round's wait, in order.
enum RoundFd { ROUND_CHILD, ROUND_TERMINAL, ROUND_REPORTS, ROUND_SIGNALS };

// What the wait brought, but the user's input: signals, the user's terminal
// gone, the kit's reports and the child's output.
void take_what_came(HostState* host, const pollfd* fds, int ready) {
    // A signal may be the terminal's new size: the console redraws for it.
    if (ready < 0) mark_cursor(host);
    if (ready > 0 && fds[ROUND_SIGNALS].revents) read_signals(host);
    // The user's terminal is gone: as good as a hang-up, and no busy loop.
    if (ready > 0 && (fds[ROUND_TERMINAL].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !host->terminate_signal)
        host->terminate_signal = SIGHUP;
    if (ready > 0 && fds[ROUND_REPORTS].revents) read_host_pipe(host);
    if (host->child_waits) {
        // All it wrote before it said so is in the pseudo-terminal.
        while (read_child_output(host)) {
        }
    } else if (ready > 0 && (fds[ROUND_CHILD].revents & POLLIN)) {
        read_child_output(host);
    }
}

// Keys kept for a program that has just started wait until it has set up
// its terminal (modes of its own), or START_SETTLE_MS for one that keeps
// them: given in the modes of the start, they would be echoed and Return
// would become a line feed.
bool settling(const HostState* host, bool forward) {
    if (!forward || host->pending_count == 0 || host->child_pid <= 0) return false;
    if (now_ms() >= host->child_start_ms + START_SETTLE_MS) return false;
    termios now{};
    if (tcgetattr(host->slave, &now) != 0) return false;
    return now.c_lflag == host->sane.c_lflag && now.c_iflag == host->sane.c_iflag;
}

// One wait of the host on the child, the user's terminal, the report pipe
// and signals, until one of them or the next deadline, and what is due
// after it. `forward` says whether input goes to a child; returns whether a
// key or click got through.
bool host_round(HostState* host, bool forward) {
    take_terminal(host);
    if (!host->dirty) host->dirty_since_ms = -1;
    // A console without a descriptor (the tests' fake) is asked every round,
    // and input kept from a wait is handled at once.
    // Meanwhile the terminal's input waits too, behind the kept keys.
    bool settle = settling(host, forward);
    bool ask_input = !settle && (console_input_fd() < 0 || host->pending_count > 0);
    // While the held-back queue is full, the terminal's input waits there.
    bool input_room = !settle && (!holding(host) || host->held_count < HOST_INPUT_QUEUE);
    pollfd fds[4] = {{host->master, POLLIN, 0},
                     {input_room ? console_input_fd() : -1, POLLIN, 0},
                     {host->host_pipe[0], POLLIN, 0},
                     {host->signal_pipe[0], POLLIN, 0}};
    int ready = poll(fds, 4, round_timeout(host, ask_input, settle));
    if (ready < 0 && errno != EINTR) return false;
    take_what_came(host, fds, ready);
    // Time passed first: a key that arrives after the moment wakes the screen.
    check_blank(host);
    bool got = false;
    if (!settle &&
        (ask_input || (ready > 0 && fds[ROUND_TERMINAL].revents) ||
         console_input_timeout_ms() == 0 || (holding(host) && now_ms() >= host->held_until_ms)))
        got = handle_input(host, forward);
    int64_t due = draw_due(host);
    if (due >= 0 && now_ms() >= due) {
        host_draw(host);
        host->drawn_ms = now_ms();
    }
    if (!host->dirty) {
        host->dirty_since_ms = -1;
        host->child_waits = false;
    }
    return got;
}

// The signal to the child, its group and whatever group holds the
// pseudo-terminal's foreground.
void signal_child_groups(HostState* host, int sig) {
    if (host->child_pid <= 0) return;
    kill(-host->child_pid, sig);
    kill(host->child_pid, sig);
    pid_t fg = tcgetpgrp(host->master);
    if (fg > 1 && fg != getpgrp()) kill(-fg, sig);
}

// Asks the child to end as a closed terminal would; SIGKILL follows after
// KILL_GRACE_MS.
void ask_child_to_end(HostState* host) {
    signal_child_groups(host, SIGHUP);
    signal_child_groups(host, SIGTERM);
}

}  // namespace

// ------------------------------------------------------------------ open

int host_open(HostState* host) {
    int error = host_model_open(host);
    if (error != 0) return error;
    host->blanker.tick_ms = PC_TICK_MS;
    // Tests and demonstrations may run the blanker's clock faster.
    if (const char* t = getenv("TAVO_BLANK_TICK_MS")) {
        double v = atof(t);
        if (v > 0) host->blanker.tick_ms = v;
    }
    host->blanker.last_activity_ms = now_ms();
    host->returned_digits = -1;

    winsize ws{};
    ws.ws_row = SCREEN_ROWS;
    ws.ws_col = SCREEN_COLS;
    if (openpty(&host->master, &host->slave, nullptr, nullptr, &ws) != 0) return errno;
    set_cloexec(host->master);
    set_cloexec(host->slave);
    set_nonblock(host->master);
    tcgetattr(host->slave, &host->sane);
    if (pipe2(host->host_pipe, O_CLOEXEC) != 0 || pipe2(host->signal_pipe, O_CLOEXEC) != 0)
        return errno;
    set_nonblock(host->host_pipe[0]);
    set_nonblock(host->signal_pipe[0]);
    set_nonblock(host->signal_pipe[1]);

    signal_write_fd = host->signal_pipe[1];
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    struct sigaction fault {};
    fault.sa_handler = on_fault;
    fault.sa_flags = SA_RESETHAND;
    sigemptyset(&fault.sa_mask);
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (ends_the_session(sig))
            sigaction(sig, &sa, nullptr);
        else if (signal_is_fault(sig))
            sigaction(sig, &fault, nullptr);
    }
    // Whatever the session starts stays below the loader, also what leaves
    // its process groups, so that it ends with the session.
    dos_keep_descendants();
    // A new size that comes while a round is busy still wakes the next wait.
    console_notify_resize(host->signal_pipe[1]);
    struct sigaction overdue {};
    overdue.sa_handler = on_overdue;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
    host_mark_all(host);
    host->dirty_since_ms = -1;
    host->wake_ms = -1;
    console_use_cells(true);
    return 0;
}

void host_close(HostState* host) {
    if (host->child_pid > 0) {
        ask_child_to_end(host);
        int64_t end = now_ms() + KILL_GRACE_MS;
        while (waitpid(host->child_pid, nullptr, WNOHANG) == 0) {
            if (now_ms() >= end) {
                signal_child_groups(host, SIGKILL);
                waitpid(host->child_pid, nullptr, 0);
                break;
            }
            usleep(10000);
        }
        host->child_pid = -1;
    }
    host_end_strays(host);
    signal(SIGCHLD, SIG_DFL);
    signal_write_fd = -1;
    console_notify_resize(-1);
    if (host->blanker.blanked) restore_now(host);
    console_use_cells(false);
    for (int* fd : {&host->master, &host->slave, &host->host_pipe[0], &host->host_pipe[1],
                    &host->signal_pipe[0], &host->signal_pipe[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    host_model_close(host);
}

void host_internal::reset_line_discipline(HostState* host) {
    if (host->slave < 0) return;
    // What no program read, a line not ended included: read back raw.
    termios left{};
    bool return_as_line_feed = tcgetattr(host->slave, &left) == 0 && (left.c_iflag & ICRNL) &&
                               !(left.c_iflag & (IGNCR | INLCR));
    termios raw = host->sane;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(host->slave, TCSANOW, &raw);
    uint8_t unread[HOST_INPUT_QUEUE * INPUT_RAW_MAX];
    int n = 0;
    while (n < static_cast<int>(sizeof unread)) {
        ssize_t got = read(host->slave, unread + n, sizeof unread - static_cast<size_t>(n));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<int>(got);
    }
    tcflush(host->slave, TCIFLUSH);
    tcsetattr(host->slave, TCSANOW, &host->sane);
    // The line discipline made the Return typed under it a line feed; the
    // next program gets the key as it was typed.
    if (return_as_line_feed)
        for (int i = 0; i < n; ++i)
            if (unread[i] == '\n') unread[i] = '\r';
    keep_typed_ahead(host, unread, n);
}

void host_end_strays(HostState* host) {
    if (host->child_pid <= 0) dos_end_descendants(KILL_GRACE_MS);
}

bool host_console_failed(const HostState* host) {
    return host->terminal_failed;
}

bool host_terminating(HostState* host) {
    if (host->signal_pipe[0] >= 0) read_signals(host);
    return host->terminate_signal != 0;
}

// ------------------------------------------------------------------- run

int host_run(HostState* host, const char* dos_path, const uint8_t* tail, int keep_handle,
             int* exit_status, int logon_channel) {
    *exit_status = -1;
    if (host_terminating(host)) return DOS_GENERAL_FAILURE;
    // A program finds the cursor shown, as on a terminal of its own,
    // whatever the loader's own screens did with it.
    static const char SHOW_CURSOR[] = "\x1b[?25h";
    host_write_model(host, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    // The child's output must show what the loader wrote before it.
    host_draw(host);
    // Every program starts on a terminal in its usual modes, and what the
    // one before did not read (typed keys, the terminal's answers to its
    // queries) is not the next one's: the prompt never gets a stale answer.
    reset_line_discipline(host);
    // The program gets the pseudo-terminal, the terminal type the emulator
    // speaks, and the report pipe; the stack file only when asked.
    char host_fd[32];
    snprintf(host_fd, sizeof host_fd, "TAVO_HOST_FD=%d", host->host_pipe[1]);
    char channel_fd[32];
    snprintf(channel_fd, sizeof channel_fd, "%s=%d", LOGON_RESULT_ENV, logon_channel);
    ProgramTerminal terminal = {
        host->slave,
        {keep_handle, host->host_pipe[1], logon_channel, -1},
        {"TERM=xterm-256color", host_fd, logon_channel >= 0 ? channel_fd : nullptr, nullptr}};
    int pid = -1;
    int error = dos_start_program(dos_path, tail, &terminal, &pid);
    if (error != DOS_OK) return error;
    host->child_pid = pid;
    host->child_start_ms = now_ms();
    g_child_group = pid;

    // Reports that came while no program ran are no program's.
    host->kit_depth = 0;
    host->decoder_depth = 0;
    host->returned_count = 0;
    host->returned_digits = -1;
    int64_t kill_at = -1;
    int status = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (host->terminate_signal && kill_at < 0) {
            ask_child_to_end(host);
            kill_at = now_ms() + KILL_GRACE_MS;
        }
        if (kill_at >= 0 && now_ms() >= kill_at) signal_child_groups(host, SIGKILL);
        host->wake_ms = kill_at;
        host_round(host, true);
    }
    host->wake_ms = -1;
    host->child_pid = -1;
    g_child_group = 0;
    // Orphans that ended while its status was first in line.
    dos_reap_strays(-1);
    hand_on_held_input(host);
    // The child may have changed the session's drive, directories or clock.
    machine_session_changed();
    // What it wrote last is still in the pseudo-terminal.
    while (read_child_output(host)) {
    }
    host->kit_depth = 0;
    host->decoder_depth = 0;
    read_host_pipe(host);
    // What it typed ahead of: the keys it handed back, then those it left
    // in the pseudo-terminal, then what came since.
    reset_line_discipline(host);
    put_back_returned_keys(host);
    host_draw(host);
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return DOS_OK;
}

// ------------------------------------------------------------ waiting

bool host_wait_key_or_click(HostState* host) {
    while (!host_terminating(host)) {
        if (host_round(host, false)) return true;
    }
    return false;
}

bool host_pause(HostState* host, int ms) {
    host_draw(host);
    int64_t end = now_ms() + ms;
    host->wake_ms = end;
    while (!host_terminating(host) && now_ms() < end) host_round(host, false);
    host->wake_ms = -1;
    return !host_terminating(host);
}

// ---------------------------------------------------------------- blanker

void host_blanker_apply(HostState* host, bool enabled, uint32_t idle_limit) {
    host->blanker.enabled = enabled;
    host->blanker.idle_limit = idle_limit;
    if (!enabled && host->blanker.blanked) restore_now(host);
}

void host_note_activity(HostState* host) {
    host->blanker.last_activity_ms = now_ms();
    if (host->blanker.blanked) restore_now(host);
}
