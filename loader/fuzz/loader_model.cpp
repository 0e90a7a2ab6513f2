// Fuzz target: whatever a program writes to the pseudo-terminal goes into
// the model of the screen, through the host's own emulator. The
// first byte chooses how the rest is read: as raw output, or with bytes from
// 80h up picking an escape sequence with numbers from the next bytes (so
// that random input reaches the model's cell moves, the repeat, the
// alternate screen, the renditions). Either way it is fed in pieces of
// random length, as reads of a pseudo-terminal come. Nothing may crash or
// hang, and the cells must stay whole: every wide character with its right
// half, every right half after its wide character; the cursor, the region
// and the margins stay on the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "loader/host/host.h"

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
    "\x1b[38:2::%d:%d:9m",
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
    "\x1b[?1049h",
    "\x1b[?1049l",
    "\x1b[?47h",
    "\x1b[?1047l",
    "\x1b[?3h",
    "\x1b"
    "7",
    "\x1b"
    "8",
    "\x1b(0",
    "\x1b(B",
    "\x0e",
    "\x0f",
    "\x1b[1\"q",
    "\x1b[0\"q",
    "\x1b[?%dJ",
    "\x1b[?%dK",
    "\x1b[;;;;;;;;;;;;;;;;m",
    "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;%dm",
    "\x1b]0;title\x07",
    "\x1bP$qm\x1b\\",
    "\xc2\x9b",
    "\x1b[%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%dH",
    "\x1b[%dI",
    "\x1b[%dg",
    "\x1bH",
    "\x1b[%d`",
    "\x1b[%da",
    "\x1b[%de",
    "\x1b[%dE",
    "\x1b[%dF",
    "\x1b[%dA",
    "\x1b[%dC",
    "\x1b[%dD",
    "\x1b)0\x0e",
    "\x1bN",
    "\x1b[20h",
    "\x1b[?%d$p",
    "\x1bP$qr\x1b\\",
    "\x1b[%d q",
    "\xe2\x94",
    "\xcc\x81",
    "\x1b[6n",
    "\x1b"
    "E",
    "\x1b[?5h",
};
constexpr int SEQUENCE_COUNT = sizeof SEQUENCES / sizeof SEQUENCES[0];

void check_cells(const HostState& host) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const TermCell& cell = host_cell(&host, r, c);
            bool left_wide = c > 0 && host_cell(&host, r, c - 1).width == 2;
            if ((cell.width == 0) != left_wide) abort();
            if (cell.width == 2 && c == 79) abort();
            if (cell.width > 2) abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HostState host;
    if (size == 0) return 0;
    bool raw = data[0] & 1;
    uint32_t split_seed = data[0];
    ++data;
    --size;
    // Long inputs add little a shorter one cannot reach but time; raw ones
    // may be screens of real programs.
    size_t limit = raw ? 16384 : 320;
    if (size > limit) size = limit;
    if (host_model_open(&host) != 0) return 0;
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        if (raw || data[i] < 0x80) {
            bytes += static_cast<char>(data[i]);
            continue;
        }
        int a = i + 1 < size ? data[i + 1] % 90 : 1;
        int b = i + 2 < size ? data[i + 2] % 90 : 1;
        char seq[128];
        snprintf(seq, sizeof seq, SEQUENCES[data[i] % SEQUENCE_COUNT], a, b, a, b, a, b, a, b, a, b,
                 a, b, a, b, a, b, a, b, a);
        bytes += seq;
    }
    // Pieces of 1 to 64 bytes, the lengths following from the first byte.
    size_t at = 0;
    while (at < bytes.size()) {
        split_seed = split_seed * 1103515245u + 12345u;
        size_t piece = 1 + (split_seed >> 16) % 64;
        if (piece > bytes.size() - at) piece = bytes.size() - at;
        host_feed_child(&host, bytes.data() + at, piece);
        at += piece;
    }
    check_cells(host);
    // The cursor, the region and the margins stay on the screen.
    const HostTerm& t = host.term;
    if (t.row < 0 || t.row > 24 || t.col < 0 || t.col > 79) abort();
    if (t.top < 0 || t.top >= t.bottom || t.bottom > 24) abort();
    if (t.left < 0 || t.left >= t.right || t.right > 79) abort();
    // Every row of the screen is in its place once.
    bool seen[25] = {};
    for (int r = 0; r < 25; ++r) {
        if (host.row_at[r] >= 25 || seen[host.row_at[r]]) abort();
        seen[host.row_at[r]] = true;
    }
    uint8_t row[80];
    for (int r = 0; r < 25; ++r) host_row_text(&host, r, row, 80);
    host_model_close(&host);
    return 0;
}
