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
    // Each timed twice, the second time with every page already touched.
    int64_t t0 = 0, t1 = 0, t2 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        t0 = now_ns();
        for (int i = 0; i < count; ++i) {
            memcpy(top, rows[i], sizeof rows[i]);
            memcpy(copies[i], top, sizeof copies[i]);
        }
        t1 = now_ns();
        for (int i = 0; i < count; ++i) {
            memcpy(top, rows[i], sizeof rows[i]);
            scrollback_keep_top(&host, 1);
        }
        t2 = now_ns();
    }
    TermCell out[SCREEN_COLS];
    for (int i = 0; i < count; ++i) scrollback_line(&host, i, out);
    sink = out;
    int64_t t3 = now_ns();
    printf(
        "  %-22s %6.1f bytes/line  %5d kept  ring room %6ld  keep %5.0f ns (row copy %4.0f)  "
        "read %5.0f ns\n",
        name, per_line, count, room, static_cast<double>(t2 - t1) / count,
        static_cast<double>(t1 - t0) / count, static_cast<double>(t3 - t2) / count);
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
    host_model_close(&host);
    return 0;
}
