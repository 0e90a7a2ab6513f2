// Terminal answers told apart from keys typed ahead: what a program left
// unread of them never reaches the command interpreter's next line, while
// every key a terminal sends stays a key.
#include "platform/input/line_keys.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/input/input.h"
#include "tests/e2e/pty_launch.h"

namespace {

int answer_length(const std::string& bytes) {
    return terminal_answer_length(reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
}

TEST(TerminalAnswers, AnswersAreKnownWhole) {
    const std::string answers[] = {
        "\x1b[?1;2c",                      // primary device attributes
        "\x1b[>41;330;0c",                 // secondary
        "\x1b[12;40R",                     // cursor position
        "\x1b[?12;40;1R",                  // the extended one
        "\x1b[0n",                         // status
        "\x1b[?25;1$y",                    // a private mode
        "\x1b[4;2$y",                      // an ANSI mode
        "\x1b[8;25;80t",                   // window size
        "\x1b[?0u",                        // keyboard protocol flags
        "\x1bP1$r0;1m\x1b\\",              // a setting (DECRQSS)
        "\x1bP1+r544e\x1b\\",              // a capability
        "\x1b]11;rgb:0000/0000/0000\x07",  // a colour
    };
    for (const std::string& a : answers) {
        EXPECT_EQ(answer_length(a), static_cast<int>(a.size())) << a.substr(1);
        EXPECT_EQ(answer_length(a + "x"), static_cast<int>(a.size())) << a.substr(1);
        EXPECT_EQ(answer_length(a.substr(0, a.size() - 1)), 0) << "cut: " << a.substr(1);
    }
}

TEST(TerminalAnswers, KeysAreNotAnswers) {
    const std::string keys_sent[] = {
        "\x1b[A",    "\x1b[1;5A",    "\x1bOP",       "\x1b[15~",       "\x1b[3;5~", "\x1b[Z",
        "\x1b[H",    "\x1b[1;2F",    "\x1b[<0;5;3M", "\x1b[M !!",      "\x1bx",     "\x1b",
        "\x1b[200~", INPUT_LONE_ESC, "\x1b[97;5u",   "\x1b[27;5;105~", "a",         "\r",
    };
    for (const std::string& k : keys_sent) EXPECT_EQ(answer_length(k), 0) << k;
}

// A program that asked the terminal much and ended leaves more answers than
// one read of keys takes: they all go, however long, and the key typed
// after them is the next key.
TEST(TerminalAnswers, AllAnswersLeftUnreadAreDropped) {
    const std::string answers =
        "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
        "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"
        "\x1b]11;rgb:0000/0000/0000\x1b\\"
        "\x1b[>41;330;0c"
        "\x1b[8;25;80t";
    ASSERT_GT(answers.size(), 64u);
    int master = -1;
    pid_t pid = fork_on_pty(&master);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!line_keys_begin()) _exit(2);
        if (write(1, "R", 1) != 1) _exit(3);
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) _exit(4);
        poll(nullptr, 0, 300);  // the rest of what was sent with them
        line_keys_drop_answers();
        int key = line_keys_read();
        line_keys_end();
        _exit(key == 'x' ? 0 : 1);
    }
    char ready = 0;
    pollfd p{master, POLLIN, 0};
    while (ready != 'R' && poll(&p, 1, 5000) == 1 && read(master, &ready, 1) == 1) {
    }
    EXPECT_EQ(ready, 'R');
    std::string sent = answers + "x";
    EXPECT_EQ(write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    int status = -1;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the next key was not the one typed";
}

}  // namespace
