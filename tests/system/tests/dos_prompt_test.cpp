// The DOS prompt as a user lives in it: the installed system, "DOS Prompt"
// taken from the main menu, and the line editor driven with the keys a
// terminal sends, through the console host: arrows and Backspace in the
// middle of a line brought back by Up, F3, Esc, Tab completion on drive C,
// and the history kept from one prompt of the session to the next.
#include <gtest/gtest.h>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

class DosPrompt : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config(QUIET_CONFIG);
        machine_.write_file("C/NOTEFILE.TXT", "note-content\r\n");
        ASSERT_TRUE(screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                                  machine_.host_path("C/MENU")));
        ASSERT_TRUE(open_prompt()) << screen_.dump();
    }
    bool open_prompt() {
        if (!screen_.wait_for_text("Main Menu", 15000)) return false;
        screen_.settle(200, 5000);
        screen_.send("D");  // the quick key of "DOS Prompt"
        if (!screen_.wait_for_text("Type \"EXIT\" to return", 10000)) return false;
        return screen_.wait_for_text("C:\\MENU>", 10000);
    }
    // Keys one after the other, each taken before the next is sent, so an
    // Esc stays an Esc.
    void press(std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            screen_.send(k);
            screen_.settle(80, 2000);
        }
    }
    static std::string trimmed(std::string row) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
    }
    // The row the cursor stands on.
    std::string cursor_row() { return trimmed(screen_.row(screen_.cursor_row())); }
    // Waits until the cursor stands at a fresh prompt: the line is read from there.
    bool at_prompt(int timeout_ms = 5000) {
        for (int waited = 0; waited < timeout_ms && cursor_row() != "C:\\MENU>"; waited += 20)
            screen_.settle(20, 20);
        return cursor_row() == "C:\\MENU>";
    }
    // Rows that show exactly `text` (a command's output line).
    int rows_showing(const std::string& text) {
        int n = 0;
        for (int r = 0; r < 25; ++r) n += trimmed(screen_.row(r)) == text;
        return n;
    }
    int count(const std::string& text) {
        std::string all = screen_.dump();
        int n = 0;
        for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
        return n;
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(DosPrompt, EditHistoryTemplateEscAndTab) {
    // Up brings the line back; Left and Backspace edit it in the middle.
    screen_.send("echo hello\r");
    ASSERT_TRUE(screen_.wait_for_text("hello", 5000)) << screen_.dump();
    ASSERT_TRUE(at_prompt()) << screen_.dump();
    press({keys::UP});
    EXPECT_EQ(cursor_row().rfind("C:\\MENU>echo hello", 0), 0u) << screen_.dump();
    press({keys::LEFT, keys::LEFT, keys::BACKSPACE, keys::RETURN});
    screen_.settle(200, 3000);
    EXPECT_EQ(rows_showing("helo"), 1) << screen_.dump();

    // F3 repeats the line before.
    press({"\x1bOR", keys::RETURN});
    screen_.settle(200, 3000);
    EXPECT_EQ(rows_showing("C:\\MENU>echo helo"), 2) << screen_.dump();
    EXPECT_EQ(rows_showing("helo"), 2) << screen_.dump();

    // Esc clears what was typed: only the line after it runs.
    press({"echo cancelled", keys::ESC, "echo after-esc", keys::RETURN});
    screen_.settle(200, 3000);
    EXPECT_EQ(rows_showing("after-esc"), 1) << screen_.dump();
    EXPECT_EQ(count("cancelled"), 0) << screen_.dump();

    // Tab completes a name on drive C.
    press({"type \\NOTEF", keys::TAB});
    EXPECT_EQ(cursor_row(), "C:\\MENU>type \\NOTEFILE.TXT") << screen_.dump();
    press({keys::RETURN});
    ASSERT_TRUE(screen_.wait_for_text("note-content", 5000)) << screen_.dump();

    // The next prompt of the session has the same history.
    press({"exit", keys::RETURN});
    ASSERT_TRUE(open_prompt()) << screen_.dump();
    press({keys::UP, keys::UP});
    EXPECT_EQ(cursor_row(), "C:\\MENU>type \\NOTEFILE.TXT") << screen_.dump();
    press({keys::ESC, "exit", keys::RETURN});
    ASSERT_TRUE(screen_.wait_for_text("Main Menu", 15000)) << screen_.dump();
}

}  // namespace
