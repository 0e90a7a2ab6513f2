// The least a menu shell can do, for the benchmark suite to set beside the
// real thing: a program that writes the benchmark menu's first screen in
// one write and answers every key it reads with a highlight move's worth
// of bytes, and (with "relay") a program that starts that one on a
// pseudo-terminal of its own and passes keys and screen between it and its
// own terminal, as the console host does, but with no model of the screen,
// no terminal library and no files; and (with "exec PROGRAM") a program
// that only starts another in its place. All are linked as the machine's
// programs are.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/bench_menu.h"
#include "tests/e2e/pty_launch.h"

namespace {

void write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// The texts the suite waits for, where the menu has them.
int show_screen() {
    std::string screen = "\x1b[H\x1b[2J\x1b[1;30HBenchmark Menu";
    for (int i = 0; i < 16; ++i) {
        char at[16];
        std::snprintf(at, sizeof at, "\x1b[%d;20H", 5 + i);
        screen += at + bench_item_name(i);
    }
    screen += "\x1b[24;68HF1 - Help";
    write_all(1, screen.data(), screen.size());
    // Two rows change colour, as when the highlight moves.
    const char move[] =
        "\x1b[8;20H\x1b[33;44mMenu entry number 01\x1b[9;20H\x1b[37;42mMenu entry number 02\x1b[m";
    termios raw{};
    if (tcgetattr(0, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    char keys[64];
    // Its terminal gone, it ends.
    while (read(0, keys, sizeof keys) > 0) write_all(1, move, sizeof move - 1);
    return 0;
}

int relay(const char* self) {
    int master = -1;
    pid_t child = fork_on_pty(&master);
    if (child == 0) {
        execl(self, self, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return 1;
    termios raw{};
    if (tcgetattr(0, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            write_all(master, buffer, static_cast<size_t>(n));
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            write_all(1, buffer, static_cast<size_t>(n));
        }
    }
    kill(child, SIGTERM);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "relay") == 0) return relay(argv[0]);
    // The least a command that starts another can cost: one more static
    // program started, which starts the other at once.
    if (argc > 2 && std::strcmp(argv[1], "exec") == 0) {
        execv(argv[2], argv + 2);
        return 127;
    }
    return show_screen();
}
