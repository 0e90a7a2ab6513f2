// The interactive prompt in a real pseudo-terminal, as the loader opens it
// for a DOS prompt: commands typed at "C:\>", Ctrl-C at the prompt and
// under a host program with BREAK on and off, and EXIT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <iterator>
#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        ASSERT_TRUE(screen.start({TestMachine::diskette_dir() + "/COMMAND.COM"}, machine.env(),
                                 machine.folder() + "/C"));
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
    }
    // Types a line and waits for the text it should bring.
    bool line(const std::string& text, const std::string& expect, int timeout_ms = 5000) {
        screen.send(text + "\r");
        return screen.wait_for_text(expect, timeout_ms);
    }
    TestMachine machine{false};
    PtyScreen screen;
};

TEST_F(Prompt, CommandsAtThePromptUntilExit) {
    EXPECT_TRUE(line("echo hello there", "hello there")) << screen.dump();
    EXPECT_TRUE(line("md work", "C:\\>")) << screen.dump();
    EXPECT_TRUE(line("cd work", "C:\\WORK>")) << screen.dump();
    EXPECT_TRUE(line("nosuch", "Bad command or file name")) << screen.dump();
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(), 0);
}

TEST_F(Prompt, CtrlCAtThePromptLeavesTheInterpreterRunning) {
    screen.send("typed but not wanted");
    screen.send("\x03");
    EXPECT_TRUE(line("ver", "Version 3.30")) << screen.dump();
    EXPECT_TRUE(screen.running());
    EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
}

// A Ctrl-C that comes while the interpreter still waits for the terminal to
// tell where its cursor is (a slow terminal, a busy machine) ends the line
// all the same, and what was typed ahead before it goes with it.
TEST_F(Prompt, CtrlCWhileTheTerminalHasNotAnsweredYet) {
    screen.hold_answers(true);
    screen.send("\rtyped but not wanted");
    ASSERT_TRUE(screen.wait_for_question()) << screen.dump();
    screen.send("\x03");
    screen.hold_answers(false);
    EXPECT_TRUE(line("ver", "Version 3.30")) << screen.dump();
    EXPECT_TRUE(screen.running());
    EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
}

// Ctrl-C ends a host program as a terminal delivers it, with BREAK off
// (the default) and on, and the interpreter goes on.
TEST_F(Prompt, CtrlCEndsAHostProgramWhateverBreakSays) {
    for (const char* setting : {"off", "on"}) {
        EXPECT_TRUE(line(std::string("break ") + setting, "C:\\>")) << screen.dump();
        // The program's output ("ran-off") differs from the line typed.
        screen.send(std::string("sh -c \"sleep 2; printf 'ran-%s' ") + setting + "\"\r");
        screen.settle(300);
        screen.send("\x03");
        EXPECT_TRUE(line(std::string("echo next-") + setting, std::string("next-") + setting))
            << screen.dump();
    }
    screen.settle(2500);
    EXPECT_EQ(screen.dump().find("ran-off"), std::string::npos) << screen.dump();
    EXPECT_EQ(screen.dump().find("ran-on"), std::string::npos) << screen.dump();
    EXPECT_TRUE(screen.running());
}

TEST_F(Prompt, CtrlCInABatchAsksWhetherToEndIt) {
    machine.write_file("C/T.BAT", "@ECHO OFF\r\nsh -c \"sleep 1\"\r\nECHO after-%1\r\n");
    EXPECT_TRUE(line("break on", "C:\\>")) << screen.dump();
    screen.send("T yes\r");
    screen.settle(300);
    screen.send("\x03");
    ASSERT_TRUE(screen.wait_for_text("Terminate batch job (Y/N)? ")) << screen.dump();
    EXPECT_TRUE(line("y", "C:\\>")) << screen.dump();
    screen.settle(1500);
    EXPECT_EQ(screen.dump().find("after-yes"), std::string::npos) << screen.dump();

    screen.send("T no\r");
    screen.settle(300);
    screen.send("\x03");
    ASSERT_TRUE(screen.wait_for_text("(Y/N)? ", 5000)) << screen.dump();
    EXPECT_TRUE(line("n", "after-no")) << screen.dump();
}

// The signals a program finds ignored, read off the screen after it printed
// its /proc status line; the C library's own two real-time signals, which
// no program can set, left out. -1 when no such line shows.
long long ignored_signals_shown(PtyScreen& screen, const std::string& mark) {
    long long found = -1;
    for (int r = 0; r < 25; ++r) {
        std::string row = screen.row(r);
        if (row.rfind(mark + "SigIgn:", 0) != 0) continue;
        found = std::stoll(row.substr(mark.size() + 7), nullptr, 16) & ~(3LL << 31);
    }
    return found;
}

// A host program starts with every signal at its default, whatever the
// interpreter was started with, whatever BREAK says, from the prompt and
// from a batch file; only a program of the machine's own drives finds
// Ctrl-C ignored, and only while BREAK is off.
TEST(PromptSignals, ProgramsStartWithNoSignalIgnoredButBreaksOwn) {
    TestMachine machine{false};
    machine.write_file("C/SHOW.BAT", "@sh -c \"printf bat; grep SigIgn /proc/self/status\"\r\n");
    machine.write_file("C/MSHOW", "#!/bin/sh\nprintf own; grep SigIgn /proc/self/status\n");
    chmod(machine.host_path("C/MSHOW").c_str(), 0755);
    // The interpreter inherits these ignored, as from a careless parent.
    const int inherited[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGPIPE, SIGTSTP};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old[std::size(inherited)];
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &ignore, &old[i]);
    PtyScreen screen;
    bool started = screen.start({TestMachine::diskette_dir() + "/COMMAND.COM"}, machine.env(),
                                machine.folder() + "/C");
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &old[i], nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();

    struct Case {
        const char* line;
        const char* mark;  // what the program prints before its status line
        const char* brk;
        long long ignored;
    };
    const Case cases[] = {
        {"sh -c \"printf host; grep SigIgn /proc/self/status\"", "host", "off", 0},
        {"sh -c \"printf host; grep SigIgn /proc/self/status\"", "host", "on", 0},
        {"show", "bat", "off", 0},
        {"show", "bat", "on", 0},
        {"mshow", "own", "off", 1LL << (SIGINT - 1)},
        {"mshow", "own", "on", 0},
    };
    for (const Case& c : cases) {
        screen.send(std::string("cls\rbreak ") + c.brk + "\r");
        screen.settle(100);
        screen.send(std::string(c.line) + "\r");
        ASSERT_TRUE(screen.wait_for_text(std::string(c.mark) + "SigIgn:")) << screen.dump();
        EXPECT_EQ(ignored_signals_shown(screen, c.mark), c.ignored)
            << c.line << " with BREAK " << c.brk << "\n"
            << screen.dump();
    }
}

// A program that puts the terminal in raw mode and is killed leaves the
// next one the line discipline it found: Ctrl-C still ends a `cat`.
TEST_F(Prompt, AProgramKilledInRawModeLeavesTheTerminalAsItFoundIt) {
    machine.write_file("C/RAWDIE", "#!/bin/sh\nstty raw -echo\nkill -9 $$\n");
    chmod(machine.host_path("C/RAWDIE").c_str(), 0755);
    int round = 0;
    for (const char* killed : {"sh -c \"stty raw -echo; kill -9 $$\"", "rawdie"}) {
        std::string mark = "alive-" + std::to_string(++round);
        screen.send(std::string("cls\r") + killed + "\r");
        screen.settle(300);
        screen.send("cat\r");
        screen.settle(300);
        screen.send("\x03");
        screen.settle(300);
        screen.send("echo " + mark + "\r");
        screen.settle(300);
        bool shown = false;
        for (int r = 0; r < 25; ++r) shown |= screen.row(r).rfind(mark, 0) == 0;
        EXPECT_TRUE(shown) << "after " << killed << ", cat did not end with Ctrl-C\n"
                           << screen.dump();
        // What is left running is not the next case's.
        if (!shown) screen.send("\x1c");
    }
}

// TYPE CON shows what is typed until the end of input, once: the console
// cannot be read twice, as a file is for its character set.
TEST_F(Prompt, TypeConShowsWhatIsTypedOnce) {
    screen.send("type con\r");
    screen.settle(300);
    screen.send("typed once\r");
    screen.settle(300);
    screen.send("\x04");  // the terminal's end of input
    screen.settle(300);
    int shown = 0;
    int prompts = 0;
    for (int r = 0; r < 25; ++r) {
        shown += screen.row(r).rfind("typed once ", 0) == 0;
        prompts += screen.row(r).rfind("C:\\>", 0) == 0;
    }
    EXPECT_EQ(shown, 2) << screen.dump();  // as typed, and as TYPE shows it
    EXPECT_EQ(prompts, 2) << screen.dump();
}

// What the machine's files hold is code page 437 on the PC: shown as its
// glyphs, unless the file is UTF-8, as host files mostly are.
TEST_F(Prompt, TextInCodePage437AndInUtf8) {
    machine.write_file("C/BOX.TXT", "\xC9\xCD\xBB caf\x82 \x9C\r\n");
    machine.write_file("C/UTF.TXT", "na\xC3\xAFve \xE2\x98\xBA ok\r\n");
    EXPECT_TRUE(line("type box.txt", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC2\xA3"))
        << screen.dump();
    EXPECT_TRUE(line("type utf.txt", "na\xC3\xAFve \xE2\x98\xBA ok")) << screen.dump();
    EXPECT_TRUE(line("copy box.txt con", "1 File(s) copied")) << screen.dump();
    EXPECT_EQ(screen.dump().find("\xC3\x89"), std::string::npos) << screen.dump();
    int boxes = 0;
    for (int r = 0; r < 25; ++r) {
        boxes += screen.row(r).rfind("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC2\xA3",
                                     0) == 0;
    }
    EXPECT_EQ(boxes, 2) << screen.dump();
    // A character typed at the prompt is the PC's, and shows as typed.
    screen.send("echo d\xC3\xA9j\xC3\xA0 vu > SAID.TXT\r");
    screen.settle(300);
    EXPECT_EQ(machine.read_file("C/SAID.TXT"), "d\x82j\x85 vu\r\n");
    EXPECT_TRUE(line("type said.txt", "d\xC3\xA9j\xC3\xA0 vu")) << screen.dump();
    // A host program gets them as UTF-8.
    EXPECT_TRUE(line("printf [%s] caf\xC3\xA9", "[caf\xC3\xA9]")) << screen.dump();
}

}  // namespace
