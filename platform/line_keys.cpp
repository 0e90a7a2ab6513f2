// Key-at-a-time input from a terminal on handle 0: raw mode on and off,
// bytes through the key decoder (a lone Esc completes after its timeout),
// and the cursor position report, kept apart from keys typed ahead.
#include "platform/line_keys.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/input.h"

namespace {

// Turns bytes from handle 0 into key codes, one per call of line_keys_read. Bytes pass through one
// decoder into a ring of keys, and the reader goes back to the terminal only when that ring and
// the bytes set aside are both empty. The cursor question reads the same handle, so it sets aside
// what is not the report for later decoding. All of this shares one static state, and
// line_keys_end leaves queued keys in it for a later read.
constexpr int QUEUE_SIZE = 128;
constexpr int RAW_SIZE = 64;

struct LineKeys {
    bool raw;
    termios saved;
    InputDecoder decoder;
    bool decoder_ready;
    int queue[QUEUE_SIZE];  // decoded keys not yet taken
    int head, count;
    uint8_t ahead[RAW_SIZE];  // bytes read while waiting for a report
    int ahead_count;
};

LineKeys g_keys;

// Monotonic, so a change of the system's date or time cannot stretch or cut short a timeout.
int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void push_events(const InputEvent* events, int n) {
    for (int i = 0; i < n; ++i) {
        if (events[i].kind != INPUT_KEY || events[i].key == KEY_NONE) continue;
        if (g_keys.count == QUEUE_SIZE) return;  // far more typed ahead than a line holds
        // The ring wraps: with head 126 and count 3 the key goes to slot 129 % 128 = 1.
        g_keys.queue[(g_keys.head + g_keys.count++) % QUEUE_SIZE] = events[i].key;
    }
}

// Callers pass at most RAW_SIZE bytes. The decoder is set up once and kept between calls, so a
// sequence split over two reads can be completed by the second.
void decode(const uint8_t* bytes, int n) {
    if (!g_keys.decoder_ready) {
        input_decoder_init(&g_keys.decoder);
        g_keys.decoder_ready = true;
    }
    InputEvent events[RAW_SIZE + 64];
    int got = input_decode(&g_keys.decoder, bytes, n, now_ms(), events, RAW_SIZE + 64);
    push_events(events, got);
}

}  // namespace

bool line_keys_available() {
    return isatty(0) && isatty(1);
}

bool line_keys_begin() {
    // A second call must not reach tcgetattr: it would save the raw modes as the ones to restore.
    if (g_keys.raw) return true;
    if (tcgetattr(0, &g_keys.saved) != 0) return false;
    termios raw = g_keys.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    // With ICRNL off Enter arrives as 13, not 10; with IXON off Ctrl-S and Ctrl-Q arrive as bytes
    // instead of stopping and starting output.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) != 0) return false;
    g_keys.raw = true;
    return true;
}

void line_keys_end() {
    if (!g_keys.raw) return;
    tcsetattr(0, TCSANOW, &g_keys.saved);
    g_keys.raw = false;
}

int line_keys_read() {
    while (g_keys.count == 0) {
        if (g_keys.ahead_count > 0) {
            int n = g_keys.ahead_count;
            g_keys.ahead_count = 0;
            decode(g_keys.ahead, n);
            // The bytes may have given no complete key, so the count is tested again.
            continue;
        }
        // A timeout of -1 waits without limit. Poll can return 0 only after a limited wait, so the
        // decoder is already set up when the idle call below uses it.
        int timeout = g_keys.decoder_ready ? input_decode_timeout(&g_keys.decoder, now_ms()) : -1;
        pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) return -1;
            return 0;
        }
        if (ready == 0) {
            InputEvent events[64];
            push_events(events, input_decode_idle(&g_keys.decoder, now_ms(), events, 64));
            continue;
        }
        uint8_t bytes[RAW_SIZE];
        ssize_t n = read(0, bytes, sizeof bytes);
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
    // Older bytes are decoded first: they keep their place before newer keys, and `ahead` is free
    // to be overwritten below.
    if (g_keys.ahead_count > 0) {
        int pending = g_keys.ahead_count;
        g_keys.ahead_count = 0;
        decode(g_keys.ahead, pending);
    }
    if (write(1, QUERY, sizeof QUERY - 1) != static_cast<ssize_t>(sizeof QUERY - 1)) return -1;
    // The answer is ESC [ row ; col R; bytes before it are keys typed ahead.
    uint8_t got[RAW_SIZE];
    int n = 0;
    int64_t deadline = now_ms() + timeout_ms;
    while (n < RAW_SIZE) {
        // The search restarts after each read, since a report may come in pieces. ESC [ 12 ; 40 R
        // gives row 12 and col 40, and 39 is returned.
        for (int start = 0; start + 1 < n; ++start) {
            if (got[start] != 0x1b || got[start + 1] != '[') continue;
            int row = 0, col = 0, i = start + 2;
            bool semicolon = false;
            for (; i < n; ++i) {
                uint8_t c = got[i];
                if (c >= '0' && c <= '9') {
                    (semicolon ? col : row) = (semicolon ? col : row) * 10 + (c - '0');
                } else if (c == ';' && !semicolon) {
                    semicolon = true;
                } else {
                    break;
                }
            }
            if (i < n && got[i] == 'R' && semicolon) {
                // Keep what came before and after the report.
                int keep = 0;
                for (int k = 0; k < start; ++k) g_keys.ahead[keep++] = got[k];
                for (int k = i + 1; k < n && keep < RAW_SIZE; ++k) g_keys.ahead[keep++] = got[k];
                g_keys.ahead_count = keep;
                return col > 0 ? col - 1 : 0;
            }
        }
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) break;
        pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, left);
        // A signal does not end this wait; the time left is worked out again from the fixed
        // deadline, so retries do not lengthen it.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t r = read(0, got + n, static_cast<size_t>(RAW_SIZE - n));
        if (r <= 0) break;
        n += static_cast<int>(r);
    }
    // No answer: whatever arrived is typing.
    std::memcpy(g_keys.ahead, got, static_cast<size_t>(n));
    g_keys.ahead_count = n;
    return -1;
}

int line_keys_width() {
    winsize size{};
    // A terminal may report 0 columns when its size is not set, which counts as no answer.
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
