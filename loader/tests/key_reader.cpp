// A program that reads its terminal raw and logs what arrives, for the
// end-to-end tests of the console host's input path (and the same run in
// another terminal multiplexer, to compare). Arguments: the log file, then
// the modes to ask the terminal for:
//   app    cursor keys in application mode (DECCKM)
//   paste  bracketed paste (2004)
//   sgr    mouse reports of presses, releases and drags in the SGR form
//   x10    mouse reports of presses and releases in the old form
//   ask    asks the terminal everything it answers, and ends without
//          reading the answers
// Each burst of input (bytes with less than QUIET_MS between them) is one
// line of hex in the log, and "[GOT n]" on the screen. Ctrl-] alone ends it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int QUIET_MS = 40;
constexpr int IDLE_END_MS = 60000;

void say(const std::string& text) {
    ssize_t r = write(1, text.data(), text.size());
    (void)r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* log = fopen(argv[1], "w");
    if (!log) return 2;
    termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &raw);
    std::string on, off;
    for (int i = 2; i < argc; ++i) {
        std::string mode = argv[i];
        if (mode == "ask") {
            say("\x1b[c\x1b[>c\x1b[6n\x1b[5n\x1bP$qm\x1b\\\x1b[?25$p\x1b[18t");
            tcsetattr(0, TCSANOW, &saved);
            fclose(log);
            return 0;
        }
        if (mode == "app") on += "\x1b[?1h", off += "\x1b[?1l";
        if (mode == "paste") on += "\x1b[?2004h", off += "\x1b[?2004l";
        if (mode == "sgr") on += "\x1b[?1002h\x1b[?1006h", off += "\x1b[?1006l\x1b[?1002l";
        if (mode == "x10") on += "\x1b[?1000h", off += "\x1b[?1000l";
    }
    say(on);
    say("READY\r\n");
    int got = 0;
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, IDLE_END_MS) <= 0) break;
        std::string burst;
        for (;;) {
            unsigned char b[256];
            ssize_t n = read(0, b, sizeof b);
            if (n <= 0) break;
            burst.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
            if (poll(&p, 1, QUIET_MS) <= 0) break;
        }
        if (burst.empty()) break;
        if (burst == "\x1d") break;
        for (unsigned char c : burst) fprintf(log, "%02X", c);
        fprintf(log, "\n");
        fflush(log);
        say("[GOT " + std::to_string(++got) + "]\r\n");
    }
    say(off);
    tcsetattr(0, TCSANOW, &saved);
    fclose(log);
    return 0;
}
