// What the console host's scrollback costs a kept line: the bytes it takes
// in the ring for real output (listings, coloured listings, kernel logs)
// and for the worst a line can take (wide characters each in colours of
// their own), how many lines of each the ring holds, and the time to keep
// a line and to read one back for the view, beside a copy of the whole
// row as the rows were kept before.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loader/bench/real_output.h"
#include "loader/host/host.h"
#include "loader/host/host_internal.h"
#include "platform/console/console.h"

namespace {

using namespace host_internal;

HostState host;  // large: in static storage, as in the loader
TermCell rows[SCROLLBACK_LINES][SCREEN_COLS];
TermCell copies[SCROLLBACK_LINES][SCREEN_COLS];

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t bytes_used() {
    const HostScrollback& sb = host.scrollback;
    return sb.count == 0 ? 0 : sb.end - sb.start[sb.first];
}

// Kept lines read back are written here, as the view would draw them.
TermCell* volatile sink;

// A line of 80 wide characters, each in a foreground and background of
// its own (two rows on the screen).
std::vector<std::string> colourful_wide_lines() {
    std::vector<std::string> lines;
    for (int l = 0; l < 100; ++l) {
        std::string s;
        char sgr[64];
        for (int i = 0; i < 80; ++i) {
            int v = (l * 80 + i) * 37;
            snprintf(sgr, sizeof sgr, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", v & 255, v >> 3 & 255,
                     v >> 6 & 255, 255 - (v & 255), v >> 2 & 255, v >> 5 & 255);
            s += sgr;
            uint32_t c = 0x4E00 + static_cast<uint32_t>(v % 20000);
            char u[4] = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 63)),
                         static_cast<char>(0x80 | (c & 63)), 0};
            s += u;
        }
        lines.push_back(s + "\x1b[0m\r\n");
    }
    return lines;
}

void measure(const char* name, const std::vector<std::string>& lines) {
    scrollback_clear(&host);
    host_feed_child(&host, "\x1b[0m\x1b[H\x1b[2J", 10);
    std::string text;
    // Enough to keep SCROLLBACK_LINES of them, where the ring holds them.
    for (size_t n = 0; n < SCROLLBACK_LINES + 25; ++n) text += lines[n % lines.size()];
    host_feed_child(&host, text.data(), text.size());
    const HostScrollback& sb = host.scrollback;
    int count = sb.count;
    double per_line = static_cast<double>(bytes_used()) / count;
    long room = static_cast<long>(SCROLLBACK_BYTES / per_line);  // lines, were there no limit
    // The same lines kept again, timed, beside the whole-row copy.
    for (int i = 0; i < count; ++i) scrollback_line(&host, i, rows[i]);
    TermCell* top = host.cells + host.row_at[0] * SCREEN_COLS;
    // The row to keep is in the cache, as the model has just drawn it: a
    // screen's rows in turn go onto the top row. Each figure is timed
    // several times in turn, the first with pages still to touch: the
    // fastest of the others counts.
    int64_t copy_ns = INT64_MAX, keep_ns = INT64_MAX;
    for (int pass = 0; pass < 8; ++pass) {
        int64_t t0 = now_ns();
        for (int i = 0; i < count; ++i) {
            memcpy(top, rows[i % SCREEN_ROWS], sizeof rows[0]);
            memcpy(copies[i], top, sizeof copies[i]);
        }
        int64_t t1 = now_ns();
        for (int i = 0; i < count; ++i) {
            memcpy(top, rows[i % SCREEN_ROWS], sizeof rows[0]);
            scrollback_keep_top(&host, 1);
        }
        int64_t t2 = now_ns();
        if (pass == 0) continue;
        copy_ns = std::min(copy_ns, t1 - t0);
        keep_ns = std::min(keep_ns, t2 - t1);
    }
    TermCell out[SCREEN_COLS];
    int64_t read_ns = INT64_MAX;
    for (int pass = 0; pass < 8; ++pass) {
        int64_t t0 = now_ns();
        for (int i = 0; i < count; ++i) scrollback_line(&host, i, out);
        sink = out;
        read_ns = std::min(read_ns, now_ns() - t0);
    }
    printf(
        "  %-22s %6.1f bytes/line  %5d kept  ring room %6ld  keep %5.0f ns (row copy %4.0f)  "
        "read %5.0f ns\n",
        name, per_line, count, room, static_cast<double>(keep_ns) / count,
        static_cast<double>(copy_ns) / count, static_cast<double>(read_ns) / count);
}

// Real output through the whole model (the emulator, the screen, the
// scrollback), as a flood of it reaches the host: lines a second.
void feed_rate() {
    constexpr long LINES = 200000;
    std::string text = real_output(LINES);
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        scrollback_clear(&host);
        int64_t t0 = now_ns();
        for (size_t at = 0; at < text.size(); at += 65536)
            host_feed_child(&host, text.data() + at, std::min<size_t>(65536, text.size() - at));
        double rate = LINES / ((now_ns() - t0) / 1e9);
        best = std::max(best, rate);
    }
    printf("  %ld lines of real output through the model: %.0f k lines/s (the best of 5)\n", LINES,
           best / 1e3);
}

}  // namespace

int main() {
    if (host_model_open(&host) != 0) {
        printf("the model could not be opened\n");
        return 1;
    }
    printf("Scrollback: %d lines at most in a ring of %u KiB (the rows were %zu KiB)\n",
           SCROLLBACK_LINES, SCROLLBACK_BYTES / 1024,
           sizeof(TermCell) * SCREEN_COLS * SCROLLBACK_LINES / 1024);
    for (int k = 0; k < REAL_KINDS; ++k)
        measure(REAL_KIND_NAMES[k], real_lines(static_cast<RealKind>(k)));
    measure("80 coloured wide chars", colourful_wide_lines());
    feed_rate();
    host_model_close(&host);
    return 0;
}
