// Locked prompts with the real programs: with prompts=locked in MACHINE.INI
// what a user types at a menu's prompt reaches COMMAND.COM as data. A line
// that would redirect, pipe or chain is refused before it runs; ordinary
// parameters run as always.
#include <gtest/gtest.h>

#include <string>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

// The fixture builds a machine whose one menu item runs ECHO with whatever is typed at its
// parameter prompt, so the screen and KEEP.TXT show whether a line ran. SetUp prepares the disk,
// start() writes MACHINE.INI before it launches the loader, and type() then needs the menu on
// screen.
class LockedPrompts : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config(QUIET_CONFIG);
        Menu menu = make_menu("Prompt Menu", {{ITEM_COMMAND, "Echo", "ECHO", RETURN_ANY_KEY}});
        menu.items[0].prompt_type = PROMPT_PARAMETERS;
        machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(menu));
        machine_.write_file("C/KEEP.TXT", "kept\r\n");
    }
    bool start(bool locked) {
        machine_.write_file("MACHINE.INI", locked ? "prompts=locked\n" : "");
        return screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                             machine_.host_path("C/MENU"));
    }
    // Types the parameters into the item's prompt.
    void type(const std::string& parameters) {
        // A failed ASSERT here leaves only type(); the calling test goes on to its own checks.
        ASSERT_TRUE(screen_.wait_for_text("Prompt Menu", 15000)) << screen_.dump();
        screen_.settle();
        screen_.send(keys::RETURN);
        ASSERT_TRUE(screen_.wait_for_text("Enter Parameters", 5000)) << screen_.dump();
        screen_.send(parameters + keys::RETURN);
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(LockedPrompts, RefusedBeforeTheyRunWhileOrdinaryParametersPass) {
    ASSERT_TRUE(start(true));
    // One line for each operator: pipe, output redirection, input redirection and chaining.
    const char* refused[] = {
        "a | sh",
        "gone > C:\\KEEP.TXT",
        "< C:\\KEEP.TXT",
        "one & ECHO two",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        type(line);
        ASSERT_TRUE(screen_.wait_for_text("Invalid DOS Command Issued - Esc To Continue", 5000))
            << screen_.dump();
        // An item with RETURN_ANY_KEY asks for a key once its command has run, so the missing text
        // tells that ECHO was not reached.
        EXPECT_EQ(screen_.dump().find("Press any key"), std::string::npos) << "nothing ran";
        screen_.send(keys::ESC);
        screen_.settle();
    }
    // Had the second line run, the file would now hold "gone".
    EXPECT_EQ(machine_.read_file("C/KEEP.TXT"), "kept\r\n");
    type("ordinary *.TXT words");
    ASSERT_TRUE(screen_.wait_for_text("Press any key to return to the menu.", 10000))
        << screen_.dump();
    EXPECT_NE(screen_.dump().find("ordinary *.TXT words"), std::string::npos) << screen_.dump();
}

TEST_F(LockedPrompts, WithoutTheSettingTheLineIsTheCommandInterpretersAsAlways) {
    ASSERT_TRUE(start(false));
    type("gone > C:\\KEEP.TXT");
    ASSERT_TRUE(screen_.wait_for_text("Press any key to return to the menu.", 10000))
        << screen_.dump();
    // The line becomes ECHO gone > C:\KEEP.TXT, so the output replaces "kept", without the blank
    // before the redirection sign.
    EXPECT_EQ(machine_.read_file("C/KEEP.TXT"), "gone\r\n");
}

}  // namespace
