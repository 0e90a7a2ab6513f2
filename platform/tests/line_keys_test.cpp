// Terminal answers told apart from keys typed ahead: what a program left
// unread of them never reaches the command interpreter's next line, while
// every key a terminal sends stays a key.
#include "platform/line_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/input.h"

namespace {

int answer_length(const std::string& bytes) {
    return terminal_answer_length(reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
}

TEST(TerminalAnswers, AnswersAreKnownWhole) {
    const std::string answers[] = {
        "\x1b[?1;2c",           // primary device attributes
        "\x1b[>41;330;0c",      // secondary
        "\x1b[12;40R",          // cursor position
        "\x1b[?12;40;1R",       // the extended one
        "\x1b[0n",              // status
        "\x1b[?25;1$y",         // a private mode
        "\x1b[4;2$y",           // an ANSI mode
        "\x1b[8;25;80t",        // window size
        "\x1b[?0u",             // keyboard protocol flags
        "\x1bP1$r0;1m\x1b\\",   // a setting (DECRQSS)
        "\x1bP1+r544e\x1b\\",   // a capability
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
        "\x1b[A",   "\x1b[1;5A", "\x1bOP",     "\x1b[15~", "\x1b[3;5~", "\x1b[Z",
        "\x1b[H",   "\x1b[1;2F", "\x1b[<0;5;3M", "\x1b[M !!", "\x1bx",   "\x1b",
        "\x1b[200~", INPUT_LONE_ESC, "\x1b[97;5u", "\x1b[27;5;105~", "a", "\r",
    };
    for (const std::string& k : keys_sent) EXPECT_EQ(answer_length(k), 0) << k;
}

}  // namespace
