// The console host's emulator on its own, without pseudo-terminal or
// drawing: megabytes a second of a child's output read into the model, for
// three kinds of output: plain text lines (a build log, a listing),
// coloured text (SGR around words, as ls and compilers write it) and a
// full-screen program's redraw (cursor moves, 256 and 24-bit colours, line
// characters, UTF-8). Each is fed in reads of 64 KB, as the host reads.
//   bench_emulator_bench [megabytes]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "loader/host/host.h"

namespace {

HostState g_host;  // large: in static storage, as in the loader

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string plain_text() {
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += "gcc -O2 -c file" + std::to_string(i) + ".c -o file" + std::to_string(i) +
             ".o  # compiling the sources of the project\r\n";
    return s;
}

std::string coloured_text() {
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += "\x1b[01;34mfolder" + std::to_string(i) + "\x1b[0m  \x1b[01;32mprogram\x1b[0m  " +
             "\x1b[00;31marchive.tar.gz\x1b[0m  notes.txt  \x1b[1;33mwarning:\x1b[0m unused\r\n";
    return s;
}

std::string redraw() {
    std::string s = "\x1b[H";
    for (int r = 1; r <= 24; ++r) {
        s += "\x1b[" + std::to_string(r) + ";1H\x1b[38;5;" + std::to_string(r * 9) + "m\x1b[48;2;0;" +
             std::to_string(r * 10) + ";80m\xe2\x94\x82";
        for (int c = 0; c < 6; ++c) s += " caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x80 item ";
        s += "\xe2\x94\x82\x1b[0m\x1b[K";
    }
    return s;
}

double megabytes_a_second(const std::string& unit, long total) {
    std::string chunk;
    while (chunk.size() < 65536) chunk += unit;
    long fed = 0;
    double start = now_s();
    while (fed < total) {
        host_feed_child(&g_host, chunk.data(), chunk.size());
        fed += static_cast<long>(chunk.size());
    }
    return static_cast<double>(fed) / 1e6 / (now_s() - start);
}

}  // namespace

int main(int argc, char** argv) {
    long megabytes = argc > 1 ? atol(argv[1]) : 200;
    if (megabytes <= 0) megabytes = 200;
    if (host_model_open(&g_host) != 0) return 1;
    const struct {
        const char* name;
        std::string unit;
    } kinds[] = {{"plain text", plain_text()}, {"coloured text", coloured_text()},
                 {"full-screen redraw", redraw()}};
    std::printf("The emulator alone, %ld MB of each kind of output\n", megabytes);
    for (const auto& k : kinds)
        std::printf("  %-20s %8.1f MB/s\n", k.name,
                    megabytes_a_second(k.unit, megabytes * 1000000L));
    host_model_close(&g_host);
    return 0;
}
