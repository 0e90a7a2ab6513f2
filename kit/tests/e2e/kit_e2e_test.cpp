// The kit in a real pseudo-terminal: keys as a terminal sends them go
// through the machine's decoding into a form and a pick list, and the
// screen is read back through a terminal emulator.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

// The emulator gives ANSI colour numbers: PC blue (1) is ANSI 4, PC yellow
// (14) is ANSI bright yellow (11); light grey (7) is 7 in both.
constexpr int ANSI_BLUE = 4, ANSI_GREY = 7, ANSI_YELLOW = 11;

class KitEndToEnd : public ::testing::Test {
  protected:
    void start() {
        ASSERT_TRUE(screen_.start({TestMachine::build_dir() + "/kit/kit_probe"}, machine_.env(),
                                  machine_.host_path("C")));
        ASSERT_TRUE(screen_.wait_for_text("Name:")) << screen_.dump();
        screen_.settle();
    }
    TestMachine machine_{false};
    PtyScreen screen_;
};

TEST_F(KitEndToEnd, FormAndPickListFromTheKeyboard) {
    start();
    EXPECT_EQ(screen_.cursor_row(), 3);
    EXPECT_EQ(screen_.cursor_col(), 18);
    EXPECT_NE(screen_.row(3).find("Name: ____________________"), std::string::npos)
        << screen_.dump();
    screen_.send("Ada L");
    screen_.send(keys::BACKSPACE);
    screen_.send(keys::TAB);
    screen_.send("y");
    screen_.settle();
    EXPECT_NE(screen_.row(4).find("Sure: Y"), std::string::npos) << screen_.dump();
    EXPECT_NE(screen_.row(3).find("Name: Ada_________________"), std::string::npos)
        << screen_.dump();
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Fruit")) << screen_.dump();
    screen_.settle();
    EXPECT_NE(screen_.row(9).find("\u2524 Fruit \u251c"), std::string::npos) << screen_.dump();
    EXPECT_EQ(screen_.bg(10, 31), ANSI_GREY) << "the first item is highlighted";
    EXPECT_EQ(screen_.bg(11, 31), ANSI_BLUE);
    screen_.send(keys::DOWN);
    screen_.send(keys::DOWN);
    screen_.settle();
    EXPECT_EQ(screen_.bg(10, 31), ANSI_BLUE);
    EXPECT_EQ(screen_.bg(12, 31), ANSI_GREY) << screen_.dump();
    EXPECT_EQ(screen_.fg(11, 31), ANSI_YELLOW) << "the quick key of an item not highlighted";
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("RESULT name=Ada sure=Y item=2 exit=13 end"))
        << screen_.dump();
    EXPECT_EQ(screen_.row(10).find("Apples"), std::string::npos) << "the list is gone";
    screen_.send("x");
    EXPECT_EQ(screen_.wait_exit(5000), 0);
    EXPECT_TRUE(screen_.line_mode());
}

TEST_F(KitEndToEnd, QuickKeyAndEscape) {
    start();
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Fruit")) << screen_.dump();
    screen_.send("e");
    ASSERT_TRUE(screen_.wait_for_text("item=4 exit=-1")) << screen_.dump();
    screen_.send(keys::ESC);
    EXPECT_EQ(screen_.wait_exit(5000), 0);
}

}  // namespace
