// Key-at-a-time input from a terminal on handle 0: raw mode on and off,
// bytes through the key decoder (a lone Esc completes after its timeout),
// and the cursor position report, kept apart from keys typed ahead.
#include "platform/input/line_keys.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/input/input.h"

namespace {

constexpr int QUEUE_SIZE = 128;
constexpr int RAW_SIZE = 64;
// Bytes waiting to be decoded: a paste of a screenful of lines typed at a
// prompt comes through whole, and the answers a program may have left
// unread are far fewer than this.
constexpr int AHEAD_SIZE = 1024;

struct LineKeys {
    bool raw;
    termios saved;
    InputDecoder decoder;
    bool decoder_ready;
    int queue[QUEUE_SIZE];  // decoded keys not yet taken
    int head, count;
    uint8_t ahead[AHEAD_SIZE];  // bytes read while waiting for a report
    int ahead_count;
    // A report that did not come in time may still come: it is not typing.
    bool report_late;
    // In key-at-a-time mode the terminal's interrupt key (`intr`, -1 for
    // none) comes in with the keys, so that what was typed before it and
    // what after stay apart; it is then raised as the terminal raises it.
    // SIGINT is blocked and let through only inside the wait for a key
    // (`waiting` is the mask from before): a Ctrl-C that comes while keys
    // are being handled still ends the line, instead of being noticed after
    // the next key or lost in the cursor question.
    int intr;
    sigset_t waiting;
    bool text;  // between line_keys_text_begin and line_keys_text_end
    termios text_saved;
};

LineKeys g_keys;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Only when the caller had not blocked Ctrl-C itself.
bool interrupt_pending() {
    sigset_t pending;
    return g_keys.raw && sigismember(&g_keys.waiting, SIGINT) == 0 && sigpending(&pending) == 0 &&
           sigismember(&pending, SIGINT) == 1;
}

// Keys typed before a Ctrl-C are dropped, as the terminal drops the input
// it holds at that moment; those after it are kept for after it. True when
// `bytes` held one: the rest is in `ahead` then.
bool take_interrupt(const uint8_t* bytes, int n) {
    if (g_keys.intr < 0) return false;
    const void* hit = std::memchr(bytes, g_keys.intr, static_cast<size_t>(n));
    if (!hit) return false;
    int after = static_cast<int>(static_cast<const uint8_t*>(hit) - bytes) + 1;
    g_keys.count = 0;
    g_keys.decoder_ready = false;
    std::memmove(g_keys.ahead, bytes + after, static_cast<size_t>(n - after));
    g_keys.ahead_count = n - after;
    pid_t group = tcgetpgrp(0);
    if (group <= 0 || kill(-group, SIGINT) != 0) raise(SIGINT);
    return true;
}

// The code point of a key the PC has no code for, when it was a typed
// UTF-8 character; 0 for anything else.
uint32_t typed_code_point(const InputEvent& event) {
    const uint8_t* b = event.raw;
    int n = event.raw_length;
    if (n < 2 || b[0] < 0xC2 || b[0] > 0xF4 || !utf8_valid(b, n)) return 0;
    uint32_t cp = b[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (b[i] & 0x3F);
    return cp;
}

void push_events(const InputEvent* events, int n) {
    for (int i = 0; i < n; ++i) {
        if (events[i].kind != INPUT_KEY) continue;
        int key = events[i].key;
        if (key == PC_KEY_NONE) {
            uint32_t cp = typed_code_point(events[i]);
            if (cp == 0) continue;
            key = LINE_KEY_UNICODE + static_cast<int>(cp);
        }
        if (g_keys.count == QUEUE_SIZE) return;  // far more typed ahead than a line holds
        g_keys.queue[(g_keys.head + g_keys.count++) % QUEUE_SIZE] = key;
    }
}

// A cursor position report (ESC [ row ; col R) in `bytes`: where it
// starts and ends (one past) and its column, 1-based.
bool find_report(const uint8_t* bytes, int n, int* start, int* end, int* col) {
    for (int s = 0; s + 1 < n; ++s) {
        if (bytes[s] != 0x1b || bytes[s + 1] != '[') continue;
        int row_digits = 0, value = 0, i = s + 2;
        while (i < n && bytes[i] >= '0' && bytes[i] <= '9') ++i, ++row_digits;
        if (row_digits == 0 || i >= n || bytes[i] != ';') continue;
        int col_digits = 0;
        for (++i; i < n && bytes[i] >= '0' && bytes[i] <= '9'; ++i, ++col_digits)
            value = value * 10 + (bytes[i] - '0');
        if (col_digits == 0 || i >= n || bytes[i] != 'R') continue;
        *start = s;
        *end = i + 1;
        *col = value;
        return true;
    }
    return false;
}

void decode(const uint8_t* bytes, int n) {
    uint8_t kept[RAW_SIZE];
    int start = 0, end = 0, col = 0;
    if (g_keys.report_late && n <= RAW_SIZE && find_report(bytes, n, &start, &end, &col)) {
        g_keys.report_late = false;
        std::memcpy(kept, bytes, static_cast<size_t>(start));
        std::memcpy(kept + start, bytes + end, static_cast<size_t>(n - end));
        bytes = kept;
        n -= end - start;
    }
    if (take_interrupt(bytes, n)) return;
    if (!g_keys.decoder_ready) {
        input_decoder_init(&g_keys.decoder);
        g_keys.decoder_ready = true;
    }
    InputEvent events[RAW_SIZE + 64];
    int got = input_decode(&g_keys.decoder, bytes, n, now_ms(), events, RAW_SIZE + 64);
    push_events(events, got);
}

// Bytes read past what is kept aside come after it, as far as there is room.
void keep_ahead(const uint8_t* bytes, int n) {
    int room = AHEAD_SIZE - g_keys.ahead_count;
    if (n > room) n = room;
    std::memcpy(g_keys.ahead + g_keys.ahead_count, bytes, static_cast<size_t>(n));
    g_keys.ahead_count += n;
}

// Bytes kept aside (typed during a wait for a report, or after a Ctrl-C)
// go through the decoder before anything newer, a piece at a time as it
// takes them. After a Ctrl-C among them the rest waits in `ahead` again.
void decode_ahead() {
    uint8_t all[AHEAD_SIZE];
    int n = g_keys.ahead_count;
    std::memcpy(all, g_keys.ahead, static_cast<size_t>(n));
    g_keys.ahead_count = 0;
    for (int at = 0; at < n;) {
        int piece = n - at < RAW_SIZE ? n - at : RAW_SIZE;
        bool intr = g_keys.intr >= 0 &&
                    std::memchr(all + at, g_keys.intr, static_cast<size_t>(piece)) != nullptr;
        decode(all + at, piece);
        at += piece;
        if (intr) {
            keep_ahead(all + at, n - at);
            return;
        }
    }
}

// The first of them only: a line may end there, and what follows it is the
// next reader's.
void decode_ahead_byte() {
    uint8_t first = g_keys.ahead[0];
    uint8_t rest[AHEAD_SIZE];
    int rest_count = g_keys.ahead_count - 1;
    std::memcpy(rest, g_keys.ahead + 1, static_cast<size_t>(rest_count));
    g_keys.ahead_count = 0;
    decode(&first, 1);
    keep_ahead(rest, rest_count);
}

}  // namespace

bool line_keys_available() {
    return isatty(0) && isatty(1);
}

bool line_keys_begin() {
    if (g_keys.raw) return true;
    if (tcgetattr(0, &g_keys.saved) != 0) return false;
    // No key is a signal at the line: the interrupt key comes in with the
    // others and is raised in its place (take_interrupt); quit and suspend
    // are keys, so that Ctrl-\ cannot end the interpreter nor Ctrl-Z stop it.
    termios raw = g_keys.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    bool intr = (g_keys.saved.c_lflag & ISIG) && g_keys.saved.c_cc[VINTR] != _POSIX_VDISABLE;
    g_keys.intr = intr ? g_keys.saved.c_cc[VINTR] : -1;
    if (tcsetattr(0, TCSANOW, &raw) != 0) return false;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &g_keys.waiting);
    g_keys.raw = true;
    console_decodes_keys(true);
    return true;
}

void line_keys_end() {
    if (!g_keys.raw) return;
    // Keys read past the line go back to the console host, which can only
    // put them behind what waits in the terminal: what waits there now is
    // newer, and goes back with them, in order. Read while still raw, as a
    // line not ended is in it too. A report still to come is left to be
    // found; with no host nothing is taken from the next program.
    bool read_past = g_keys.count > 0 || g_keys.ahead_count > 0;
    if (read_past && !g_keys.report_late && console_hand_back_keys(nullptr, 0, true)) {
        pollfd p{0, POLLIN, 0};
        while (g_keys.ahead_count < AHEAD_SIZE && poll(&p, 1, 0) > 0) {
            ssize_t r = read(0, g_keys.ahead + g_keys.ahead_count,
                             static_cast<size_t>(AHEAD_SIZE - g_keys.ahead_count));
            if (r <= 0) break;
            g_keys.ahead_count += static_cast<int>(r);
        }
    }
    console_decodes_keys(false);
    tcsetattr(0, TCSANOW, &g_keys.saved);
    g_keys.raw = false;
    sigprocmask(SIG_SETMASK, &g_keys.waiting, nullptr);
    // Keys read past the line are whoever reads next's: the program the
    // line starts, through the console host when there is one, in the
    // terminal's usual modes. Bytes with a Ctrl-C among them stay for the
    // next line, which takes the Ctrl-C as the terminal would.
    bool intr_ahead = g_keys.intr >= 0 && std::memchr(g_keys.ahead, g_keys.intr,
                                                      static_cast<size_t>(g_keys.ahead_count));
    bool pass_ahead = !g_keys.report_late && !intr_ahead;
    // A piece at a time, so that no more is decoded than the queue holds.
    while (true) {
        int left[QUEUE_SIZE];
        for (int i = 0; i < g_keys.count; ++i)
            left[i] = g_keys.queue[(g_keys.head + i) % QUEUE_SIZE];
        if (g_keys.count > 0 && !console_hand_back_keys(left, g_keys.count, true)) return;
        g_keys.count = 0;
        if (!pass_ahead || g_keys.ahead_count == 0) return;
        uint8_t piece[RAW_SIZE];
        int n = g_keys.ahead_count < RAW_SIZE ? g_keys.ahead_count : RAW_SIZE;
        std::memcpy(piece, g_keys.ahead, static_cast<size_t>(n));
        g_keys.ahead_count -= n;
        std::memmove(g_keys.ahead, g_keys.ahead + n, static_cast<size_t>(g_keys.ahead_count));
        decode(piece, n);
    }
}

bool line_keys_text_begin() {
    if (g_keys.text || g_keys.raw || !isatty(0)) return false;
    if (tcgetattr(0, &g_keys.text_saved) != 0) return false;
    termios text = g_keys.text_saved;
    text.c_lflag |= ICANON | ECHO;
    text.c_cc[VQUIT] = _POSIX_VDISABLE;
    text.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(0, TCSANOW, &text) != 0) return false;
    g_keys.text = true;
    return true;
}

void line_keys_text_end() {
    if (!g_keys.text) return;
    tcsetattr(0, TCSANOW, &g_keys.text_saved);
    g_keys.text = false;
}

int line_keys_read() {
    while (true) {
        if (interrupt_pending()) {
            timespec now{0, 0};
            ppoll(nullptr, 0, &now, &g_keys.waiting);  // the handler runs here
            return -1;
        }
        if (g_keys.count > 0) break;
        if (g_keys.ahead_count > 0) {
            decode_ahead_byte();
            continue;
        }
        int timeout = g_keys.decoder_ready ? input_decode_timeout(&g_keys.decoder, now_ms()) : -1;
        timespec limit{timeout / 1000, (timeout % 1000) * 1000000L};
        pollfd p{0, POLLIN, 0};
        int ready =
            ppoll(&p, 1, timeout < 0 ? nullptr : &limit, g_keys.raw ? &g_keys.waiting : nullptr);
        if (ready < 0) {
            if (errno == EINTR) return -1;
            return 0;
        }
        if (ready == 0) {
            InputEvent events[64];
            push_events(events, input_decode_idle(&g_keys.decoder, now_ms(), events, 64));
            continue;
        }
        // A byte at a time, as a line ends at a key: what is typed after
        // the line stays in the terminal for the program it starts. A
        // report that may still come is read whole, to be known.
        uint8_t bytes[RAW_SIZE];
        ssize_t n = read(0, bytes, g_keys.report_late ? sizeof bytes : 1);
        if (n < 0 && errno == EINTR) return -1;
        if (n <= 0) return 0;
        decode(bytes, static_cast<int>(n));
    }
    int key = g_keys.queue[g_keys.head];
    g_keys.head = (g_keys.head + 1) % QUEUE_SIZE;
    --g_keys.count;
    return key;
}

int line_keys_cursor_column(int timeout_ms) {
    static const char QUERY[] = "\x1b[6n";
    // A Ctrl-C among the bytes kept comes first; what followed it waits in
    // `ahead`. Others stay there, ahead of what comes with the answer.
    if (g_keys.intr >= 0 && g_keys.ahead_count > 0 &&
        std::memchr(g_keys.ahead, g_keys.intr, static_cast<size_t>(g_keys.ahead_count)))
        decode_ahead();
    if (interrupt_pending()) return -1;
    bool late = g_keys.report_late;
    if (write(1, QUERY, sizeof QUERY - 1) != static_cast<ssize_t>(sizeof QUERY - 1)) return -1;
    // The answer is ESC [ row ; col R; bytes before it are keys typed ahead.
    uint8_t got[RAW_SIZE];
    int n = 0;
    int64_t deadline = now_ms() + timeout_ms;
    // No more is read than can be kept.
    int most =
        AHEAD_SIZE - g_keys.ahead_count < RAW_SIZE ? AHEAD_SIZE - g_keys.ahead_count : RAW_SIZE;
    while (n < most) {
        int start = 0, end = 0, col = 0;
        if (find_report(got, n, &start, &end, &col)) {
            // Keep what came before and after the report.
            keep_ahead(got, start);
            keep_ahead(got + end, n - end);
            // After an unanswered question this may have been its answer;
            // the one to this question is then still to come.
            g_keys.report_late = late;
            return col > 0 ? col - 1 : 0;
        }
        // A Ctrl-C ends the wait; the next line_keys_read takes it.
        if (interrupt_pending()) break;
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) break;
        pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t r = read(0, got + n, static_cast<size_t>(most - n));
        if (r <= 0) break;
        n += static_cast<int>(r);
        // A Ctrl-C ends the wait; line_keys_read takes it with what came.
        if (g_keys.intr >= 0 && std::memchr(got + n - r, g_keys.intr, static_cast<size_t>(r)) &&
            !find_report(got, n, &start, &end, &col))
            break;
    }
    // No answer: whatever arrived is typing, and a report coming later is not.
    keep_ahead(got, n);
    g_keys.report_late = true;
    return -1;
}

int terminal_answer_length(const uint8_t* b, int n) {
    if (n < 2 || b[0] != 0x1b) return 0;
    if (b[1] == 'P' || b[1] == ']' || b[1] == '_' || b[1] == '^') {
        // A string (settings, capabilities, colours) up to ST or BEL.
        for (int i = 2; i < n; ++i) {
            if (b[i] == 0x07) return i + 1;
            if (b[i] == 0x1b) return i + 1 < n && b[i + 1] == '\\' ? i + 2 : 0;
        }
        return 0;
    }
    if (b[1] != '[') return 0;
    int i = 2;
    bool leader = i < n && b[i] >= 0x3C && b[i] <= 0x3F;
    if (leader) ++i;
    bool dollar = false;
    for (; i < n; ++i) {
        uint8_t c = b[i];
        if ((c >= '0' && c <= '9') || c == ';' || c == ':') continue;
        if (c == '$' && !dollar) {
            dollar = true;
            continue;
        }
        if (c < 0x40 || c > 0x7E) return 0;
        // Device attributes, cursor position, mode reports, status and
        // window reports, the keyboard protocol's flags.
        bool answer = (c == 'c' && leader) || c == 'R' || (c == 'y' && dollar) ||
                      (c == 'n' && !dollar) || (c == 't' && !leader) || (c == 'u' && leader);
        return answer ? i + 1 : 0;
    }
    return 0;
}

void line_keys_drop_answers() {
    if (!g_keys.raw) return;
    // All that is there at once: an answer cut by a short read would reach
    // the line as typing. Not more than can be kept: the rest of what was
    // typed waits in the terminal.
    uint8_t got[AHEAD_SIZE];
    int most = AHEAD_SIZE - g_keys.ahead_count;
    int n = 0;
    pollfd p{0, POLLIN, 0};
    while (n < most && poll(&p, 1, 0) > 0) {
        ssize_t r = read(0, got + n, static_cast<size_t>(most - n));
        if (r <= 0) break;
        n += static_cast<int>(r);
    }
    for (int i = 0; i < n;) {
        int answer = terminal_answer_length(got + i, n - i);
        if (answer > 0) {
            i += answer;
            continue;
        }
        if (g_keys.ahead_count < AHEAD_SIZE) g_keys.ahead[g_keys.ahead_count++] = got[i];
        ++i;
    }
}

int line_keys_width() {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
