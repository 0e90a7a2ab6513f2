// Fuzz target: whatever a program writes to the pseudo-terminal goes into
// the model of the PC screen. Input bytes below 80h are passed as they are;
// the others pick an escape sequence that moves, inserts, deletes, scrolls
// or erases, with numbers from the next bytes, so that the random input
// reaches the model's cell moves. The cells must stay inside the grid and
// readable.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "loader/host.h"

namespace {

const char* const SEQUENCES[] = {
    "\x1b[%dL",
    "\x1b[%dM",
    "\x1b[%d@",
    "\x1b[%dP",
    "\x1b[%d;%dr",
    "\x1b[%d;%dH",
    "\x1b[%dS",
    "\x1b[%dT",
    "\x1bM",
    "\x1b"
    "D",
    "\x1b[%dJ",
    "\x1b[%dK",
    "\x1b[%dX",
    "\x1b[?6h",
    "\x1b[?6l",
    "\x1b[?69h",
    "\x1b[%d;%ds",
    "\x1b[?69l",
    "\x1b[%d;%dm",
    "\x1b[38;5;%dm",
    "\x1b[48;2;%d;%d;1m",
    "\x1b[4h",
    "\x1b[4l",
    "\xe4\xb8\xad",
    "\x1b#8",
    "\x1b[!p",
    "\x1b"
    "c",
    "\r\n",
    "\t",
    "\b",
    "\x1b[?7l",
    "\x1b[?7h",
    "\x1b[%dZ",
    "\x1b[%db",
    "\x1b[6n",
    "\x1b[c",
    "\x1b[?1000h",
    "\x1b[?25l",
    "\xcd\x90",
    "\x1b[%d;%dt",
    "\x1b[%dG",
    "\x1b[%dd",
};
constexpr int SEQUENCE_COUNT = sizeof SEQUENCES / sizeof SEQUENCES[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HostState host;
    // Long inputs add nothing a short one cannot reach but time.
    if (size > 320) size = 320;
    if (host_model_open(&host) != 0) return 0;
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < 0x80) {
            bytes += static_cast<char>(data[i]);
            continue;
        }
        int a = i + 1 < size ? data[i + 1] % 90 : 1;
        int b = i + 2 < size ? data[i + 2] % 90 : 1;
        char seq[64];
        snprintf(seq, sizeof seq, SEQUENCES[data[i] % SEQUENCE_COUNT], a, b, a);
        bytes += seq;
    }
    host_feed_child(&host, bytes.data(), bytes.size());
    uint8_t row[80];
    for (int r = 0; r < 25; ++r) host_row_text(&host, r, row, 80);
    host_model_close(&host);
    return 0;
}
