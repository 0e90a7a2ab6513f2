// The scrollback through the real loader in a pseudo-terminal: a long
// output at the DOS prompt, Shift-PgUp and the wheel show the lines that
// scrolled away with the mark of the position, and the key that returns to
// the live screen is the only one the program gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace {

class ScrollbackE2e : public ::testing::Test {
  protected:
    TestMachine machine{false};
    PtyScreen screen;

    void SetUp() override {
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        install(TestMachine::build_dir() + "/testbin/loader_standin", "C/MENU/TAVOMENM.EXE");
        install(TestMachine::build_dir() + "/testbin/key_reader", "C/KEYREAD.EXE");
        install(TestMachine::diskette_dir() + "/COMMAND.COM", "C/COMMAND.COM");
        machine.write_config("N00YN00NN0000N00NNNNNNN");
        std::string text;
        for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
        machine.write_file("C/LONG.TXT", text);
    }
    void install(const std::string& from, const std::string& where) {
        machine.write_file(where, read_host_file(from));
        chmod(machine.host_path(where).c_str(), 0755);
    }
    bool has_interpreter() {
        return !read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM").empty();
    }
    // The loader at the DOS prompt; LONG.TXT typed there, then the key
    // reader waits on the normal screen.
    bool long_output_then_reader(const std::vector<std::string>& extra_env = {}) {
        machine.write_file("C/STANDIN.TXT", "4 $\n2 -\n");
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\COMMAND.COM");
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        if (!screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                          machine.host_path("C")))
            return false;
        if (!screen.wait_for_text("C:\\>", 10000)) return false;
        screen.send("TYPE LONG.TXT\r");
        if (!screen.wait_for_text("line 100", 10000)) return false;
        screen.send("KEYREAD.EXE K.LOG\r");
        if (!screen.wait_for_text("READY", 10000)) return false;
        screen.settle(200);
        return true;
    }
    // The key reader ends; what it got, one line per burst of input.
    std::string reader_log() {
        screen.send("\x1d");
        EXPECT_TRUE(screen.wait_for_text("C:\\>", 5000)) << screen.dump();
        screen.settle(300);
        return read_host_file(machine.host_path("C/K.LOG"));
    }
    // The text of a row without trailing blanks.
    std::string text(int row) {
        std::string r = screen.row(row);
        while (!r.empty() && r.back() == ' ') r.pop_back();
        return r;
    }
    // The number of a "line N" row of LONG.TXT, or -1.
    int line_number(int row) {
        std::smatch m;
        std::string r = text(row);
        static const std::regex LINE("^line ([0-9]+)");
        return std::regex_search(r, m, LINE) ? std::stoi(m[1]) : -1;
    }
};

TEST_F(ScrollbackE2e, LongOutputAtTheDosPromptScrollsBack) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(long_output_then_reader());
    int top = line_number(0);  // the live screen's top line
    ASSERT_GT(top, 30) << screen.dump();

    // A page back: the 24 lines before the live top line, and that line at
    // the bottom; the mark in reverse video at the top right.
    screen.send("\x1b[5;2~");
    ASSERT_TRUE(screen.wait_for_text("[lines ", 3000)) << screen.dump();
    screen.settle(200);
    EXPECT_EQ(line_number(24), top) << screen.dump();
    EXPECT_EQ(line_number(1), top - 23) << screen.dump();
    EXPECT_TRUE(std::regex_search(
        text(0), std::regex("^line [0-9]+ .*\\[lines [0-9]+-[0-9]+ of [0-9]+\\]$")))
        << screen.dump();
    EXPECT_TRUE(screen.cell(0, 79).reverse);
    EXPECT_FALSE(screen.cell(0, 0).reverse);
    EXPECT_FALSE(screen.wait_for_text("READY", 0)) << screen.dump();
    // The wheel goes three lines further back.
    screen.send("\x1b[<64;10;5M");
    screen.settle(200);
    EXPECT_EQ(line_number(24), top - 3) << screen.dump();
    // Shift-PgDn a page nearer: still back, three lines.
    screen.send("\x1b[6;2~");
    screen.settle(200);
    EXPECT_EQ(line_number(3), top) << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("[lines ", 0)) << screen.dump();

    // Any other key: the live screen, and the key reaches the program.
    screen.send("x");
    ASSERT_TRUE(screen.wait_for_text("[GOT 1]", 3000)) << screen.dump();
    EXPECT_FALSE(screen.wait_for_text("[lines ", 0)) << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("READY", 0)) << screen.dump();
    // None of the view's keys reached it: one burst, the key alone.
    EXPECT_EQ(reader_log(), "78\n");
}

// The blanker blanks the view and brings it back with the key that wakes
// it, which nobody gets; a new size shows the view centred.
TEST_F(ScrollbackE2e, BlankerAndResizingWhileTheViewShows) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    machine.write_config("N00YY01NN0000N00NNNNNNN");  // the blanker after a minute
    ASSERT_TRUE(long_output_then_reader({"TAVO_BLANK_TICK_MS=1"})) << screen.dump();
    screen.send("\x1b[5;2~");
    ASSERT_TRUE(screen.wait_for_text("[lines ", 3000)) << screen.dump();
    bool blanked = false;
    for (int waited = 0; waited < 5000 && !blanked; waited += 50) {
        screen.settle(50, 50);
        blanked = screen.blank();
    }
    ASSERT_TRUE(blanked) << screen.dump();
    screen.send("a");
    EXPECT_TRUE(screen.wait_for_text("[lines ", 3000)) << screen.dump();
    screen.resize(30, 100);
    screen.settle(300);
    EXPECT_NE(screen.row(2).find("[lines "), std::string::npos) << screen.dump();
    screen.resize(25, 80);
    screen.settle(300);
    EXPECT_TRUE(screen.wait_for_text("[lines ", 0)) << screen.dump();
    screen.send("x");
    ASSERT_TRUE(screen.wait_for_text("[GOT 1]", 3000)) << screen.dump();
    EXPECT_EQ(reader_log(), "78\n");
}

// At the loader's key wait after a command the view is the user's to
// move; the key that returns from it ends the wait.
TEST_F(ScrollbackE2e, TheKeyWaitAfterACommandLetsTheUserScrollBack) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    machine.write_file("C/STANDIN.TXT", "6 $ /C TYPE LONG.TXT\n2 -\n");
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=C:\\COMMAND.COM");
    ASSERT_TRUE(
        screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env, machine.host_path("C")));
    ASSERT_TRUE(screen.wait_for_text("Press any key", 10000)) << screen.dump();
    for (const char* key : {"\x1b[5;2~", "\x1b[<64;10;5M", "\x1b[5;2~"}) screen.send(key);
    ASSERT_TRUE(screen.wait_for_text("[lines ", 3000)) << screen.dump();
    screen.settle(300);
    EXPECT_EQ(line_number(24), line_number(0) + 24) << screen.dump();
    EXPECT_TRUE(screen.running()) << "the wait goes on while the view moves";
    screen.send("x");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
}

}  // namespace
