// The menu program with the real loader and command interpreter in a real
// pseudo-terminal: the road of one command from a second-level menu and
// back, a refused command, and a missing root menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/test_menus.h"

namespace {

constexpr uint8_t SELECTED = 0x4F;  // white on red, as the test menus have it

using test_menus::menu_bytes;

class MenuEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        // No date and time prompt at start; date and time on the menus.
        machine_.write_config("N25YN00NN0000N00NNNNNNN");
        machine_.write_file("C/MENU/MAIN.MNU",
                            menu_bytes("Root Menu", {{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
                                                     {ITEM_MENU, "Tools", "\\MENU\\TOOLS.MNU", 1},
                                                     {ITEM_COMMAND, "Nothing", "NOSUCHPROG", 1}}));
        machine_.write_file(
            "C/MENU/TOOLS.MNU",
            menu_bytes("Tools Menu",
                       {{ITEM_COMMAND, "Other", "ECHO OTHER", RETURN_NONE},
                        {ITEM_COMMAND, "Greet", "ECHO HELLO FROM TOOLS", RETURN_ANY_KEY}}));
    }
    void start() {
        ASSERT_TRUE(screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                                  machine_.host_path("C/MENU")));
    }
    // The 1-based item of a menu of n items that shows the highlight.
    int highlighted(int n, int width) {
        int left = (78 - width) / 2;
        for (int i = 0; i < n; ++i) {
            int row = (25 - n) / 2 + 1 + i;
            if (screen_.bg(row, left + 1) == 1 /* ANSI red */) return i + 1;
        }
        return 0;
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(MenuEndToEnd, RoadOfOneCommand) {
    start();
    ASSERT_TRUE(screen_.wait_for_text("Root Menu", 10000)) << screen_.dump();
    screen_.send(keys::DOWN);
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Tools Menu")) << screen_.dump();
    ASSERT_TRUE(screen_.wait_for_text("Level: 2")) << screen_.dump();
    screen_.send(keys::DOWN);
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("HELLO FROM TOOLS", 10000)) << screen_.dump();
    ASSERT_TRUE(screen_.wait_for_text("Press any key to return to the menu.")) << screen_.dump();
    EXPECT_EQ(screen_.row(24).substr(0, 36), "Press any key to return to the menu.");
    screen_.send("x");
    ASSERT_TRUE(screen_.wait_for_text("Tools Menu", 10000)) << screen_.dump();
    screen_.settle();
    EXPECT_EQ(highlighted(2, 5), 2) << screen_.dump();
    screen_.send(keys::ESC);
    ASSERT_TRUE(screen_.wait_for_text("Root Menu")) << screen_.dump();
    screen_.settle();
    EXPECT_EQ(highlighted(3, 7), 2) << screen_.dump();
    EXPECT_NE(screen_.row(0).find("Level: 1"), std::string::npos);
    // Quit ends the shell.
    screen_.send(keys::UP);
    screen_.send(keys::RETURN);
    EXPECT_EQ(screen_.wait_exit(10000), 0) << screen_.dump();
    EXPECT_TRUE(machine_.sessions().empty());
}

TEST_F(MenuEndToEnd, ClockKeepsRunningWhileTheMenuWaits) {
    start();
    ASSERT_TRUE(screen_.wait_for_text("Root Menu", 10000)) << screen_.dump();
    screen_.settle();
    std::string first = screen_.row(0);
    // The time (style 5, with seconds) ends at column 77 and changes within
    // a second or so.
    bool changed = false;
    for (int i = 0; i < 30 && !changed; ++i) {
        screen_.settle(100, 200);
        changed = screen_.row(0) != first;
    }
    EXPECT_TRUE(changed) << first;
    std::string row = screen_.row(0);
    EXPECT_TRUE(row.find(" am") != std::string::npos || row.find(" pm") != std::string::npos)
        << row;
}

TEST_F(MenuEndToEnd, RefusedCommandComesBackWithTheMessage) {
    start();
    ASSERT_TRUE(screen_.wait_for_text("Root Menu", 10000)) << screen_.dump();
    screen_.send(keys::UP);  // from Quit round to Nothing
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Invalid DOS Command Issued - Esc To Continue", 10000))
        << screen_.dump();
    EXPECT_NE(screen_.row(23).find("Invalid DOS Command Issued - Esc To Continue"),
              std::string::npos);
    screen_.send(keys::ESC);
    ASSERT_TRUE(screen_.wait_for_text("Return - Execute Item")) << screen_.dump();
    screen_.settle();
    EXPECT_EQ(highlighted(3, 7), 3) << screen_.dump();
}

TEST_F(MenuEndToEnd, MissingRootMenuGivesTheErrorMenu) {
    // The "Menu System" diskette's menu, whatever the build put there.
    machine_.write_file("A/MENU/CONFIG.MNU",
                        menu_bytes("System Configuration", {{ITEM_COMMAND, "Back", "", 4}}));
    std::remove(machine_.host_path("C/MENU/MAIN.MNU").c_str());
    start();
    ASSERT_TRUE(screen_.wait_for_text("Error Opening Menu File - Esc To Continue", 10000))
        << screen_.dump();
    EXPECT_NE(screen_.dump().find("Error Loading Root Menu From Disk"), std::string::npos);
    screen_.send(keys::ESC);
    ASSERT_TRUE(screen_.wait_for_text("Return - Execute Item")) << screen_.dump();
    EXPECT_NE(screen_.row(13).find("TAVOMENU System Menu"), std::string::npos);
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Insert Menu System disk in drive A and press any key"))
        << screen_.dump();
    screen_.send("x");
    ASSERT_TRUE(screen_.wait_for_text("System Configuration")) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("Level: 2")) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Error Loading Root Menu From Disk"), std::string::npos);
    // Esc tries the failed root menu again and comes back to the error menu.
    screen_.send(keys::ESC);
    EXPECT_TRUE(screen_.wait_for_text("Error Loading Root Menu From Disk")) << screen_.dump();
}

// The mouse of the user's terminal through the console host: the pointer
// aims, a click chooses the item it is on, the wheel moves the highlight.
TEST_F(MenuEndToEnd, AClickRunsTheItemItIsOn) {
    machine_.write_file(
        "C/MENU/MAIN.MNU",
        menu_bytes("Click Menu", {{ITEM_COMMAND, "First", "ECHO FIRST RAN", RETURN_ANY_KEY},
                                  {ITEM_COMMAND, "Second", "ECHO SECOND RAN", RETURN_ANY_KEY},
                                  {ITEM_COMMAND, "Third", "ECHO THIRD RAN", RETURN_ANY_KEY},
                                  {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    start();
    // Four items of width 6: rows 11 to 14, text from column 37 (SGR
    // reports count from 1).
    auto back_to_the_menu = [&] {
        ASSERT_TRUE(screen_.wait_for_text("Press any key to return to the menu.", 10000))
            << screen_.dump();
        screen_.send("x");
        ASSERT_TRUE(screen_.wait_for_text("Click Menu", 10000)) << screen_.dump();
        screen_.settle();
    };
    ASSERT_TRUE(screen_.wait_for_text("Click Menu", 10000)) << screen_.dump();
    screen_.settle();
    screen_.send("\x1b[<35;40;14M");  // motion alone over the third item
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("FIRST RAN", 10000)) << screen_.dump();
    back_to_the_menu();
    screen_.send("\x1b[<65;5;3M");  // one notch down, wherever the pointer is
    screen_.settle();
    EXPECT_EQ(highlighted(4, 6), 2) << screen_.dump();
    screen_.send("\x1b[<0;40;14M\x1b[<0;40;14m");
    ASSERT_TRUE(screen_.wait_for_text("THIRD RAN", 10000)) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("SECOND RAN"), std::string::npos);
    back_to_the_menu();
    EXPECT_EQ(highlighted(4, 6), 3) << screen_.dump();
    // A click off the items is Return on the highlighted one.
    screen_.send("\x1b[<0;70;3M\x1b[<0;70;3m");
    ASSERT_TRUE(screen_.wait_for_text("THIRD RAN", 10000)) << screen_.dump();
}

// The editor keeps the help file in step: an item added before item 2, with
// its own help text, and every item's F1 in the menu program still shows
// that item's topic.
TEST_F(MenuEndToEnd, HelpFollowsItsItemsThroughTheEditor) {
    std::string menu = menu_bytes("Help Menu", {{ITEM_COMMAND, "Alpha", "ECHO A", 1},
                                                {ITEM_COMMAND, "Bravo", "ECHO B", 1},
                                                {ITEM_COMMAND, "Charlie", "ECHO C", 1},
                                                {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
    std::strcpy(reinterpret_cast<char*>(&menu[HEADER_HELP_FILE]), "\\MENU\\MAIN.HLP");
    machine_.write_file("C/MENU/MAIN.MNU", menu);
    static uint8_t help[4096];
    HelpWriter w;
    help_writer_begin(&w, help, sizeof help);
    for (const char* text :
         {"Help for Alpha", "Help for Bravo", "Help for Charlie", "Help for Quit"}) {
        help_begin_topic(&w);
        help_add_line(&w, text, static_cast<int>(std::strlen(text)));
    }
    ASSERT_EQ(help_finish(&w), HELP_OK);
    machine_.write_file("C/MENU/MAIN.HLP", std::string(reinterpret_cast<char*>(help), w.size));

    PtyScreen editor;
    ASSERT_TRUE(editor.start({TestMachine::diskette_dir() + "/TAVOEDIT.EXE", "\\MENU\\MAIN.MNU"},
                             machine_.env(), machine_.host_path("C")));
    ASSERT_TRUE(editor.wait_for_text("Menu Editor Program", 10000)) << editor.dump();
    editor.settle();
    editor.send(keys::alt('a'));  // after item 1, so before item 2
    ASSERT_TRUE(editor.wait_for_text("Add Item Window")) << editor.dump();
    editor.send("Newcomer");
    editor.send(keys::RETURN);
    ASSERT_TRUE(editor.wait_for_text("Newcomer")) << editor.dump();
    editor.settle();
    editor.send(keys::alt('t'));
    ASSERT_TRUE(editor.wait_for_text("Help Text Of Item 2")) << editor.dump();
    editor.send("Help for Newcomer");
    editor.send(keys::RETURN);
    editor.settle();
    editor.send(keys::alt('s'));
    ASSERT_TRUE(editor.wait_for_text("Save Menu Window")) << editor.dump();
    editor.send(keys::RETURN);
    editor.settle();
    editor.send(keys::alt('x'));
    ASSERT_TRUE(editor.wait_for_text("Exit Menu Editor?")) << editor.dump();
    editor.send("y");
    ASSERT_EQ(editor.wait_exit(10000), 0) << editor.dump();

    start();
    ASSERT_TRUE(screen_.wait_for_text("Help Menu", 10000)) << screen_.dump();
    screen_.settle();
    for (const char* item : {"Alpha", "Newcomer", "Bravo", "Charlie", "Quit"}) {
        screen_.send(keys::F1);
        ASSERT_TRUE(screen_.wait_for_text(std::string("Help for ") + item)) << item << "\n"
                                                                            << screen_.dump();
        screen_.send(keys::ESC);
        ASSERT_TRUE(screen_.wait_for_text("Return - Execute Item")) << screen_.dump();
        screen_.send(keys::DOWN);
        screen_.settle();
    }
}

}  // namespace
