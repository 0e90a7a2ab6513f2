// The editor program in a real pseudo-terminal, started from a host shell
// with a test machine: a menu made, saved under a new name and compared
// byte field by byte field with what was typed, and a printout of a
// sixteen-item menu through the machine's printer into a file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/test_menus.h"

namespace {

const std::string CTRL_END = "\x1b[1;5F";

using test_menus::menu_bytes;

Menu sample_menu(int count) {
    Menu m{};
    m.header = blank_menu_header();
    std::strcpy(m.header.heading[0], "Old Heading");
    m.header.password_key = 0x3C;
    test_menus::set_editor_colours(&m.header);
    m.header.box_visible = 1;
    m.header.item_count = static_cast<int8_t>(count);
    for (int i = 0; i < count; ++i) {
        m.items[i] = blank_menu_item();
        std::snprintf(m.items[i].description, ITEM_TEXT_SIZE, "Entry %02d", i + 1);
        std::snprintf(m.items[i].command_line, ITEM_TEXT_SIZE, "PROG%d", i + 1);
        m.items[i].quick_key_pos = 0;
        std::memcpy(m.items[i].password, "HIDDEN99  ", PASSWORD_SIZE);
    }
    return m;
}

class EditorE2E : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(machine_.host_path("C/MENU")); }
    void start(const std::vector<std::string>& extra_env, const std::string& menu) {
        std::vector<std::string> env = machine_.env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<std::string> argv = {TestMachine::diskette_dir() + "/TAVOEDIT.EXE"};
        if (!menu.empty()) argv.push_back(menu);
        ASSERT_TRUE(screen_.start(argv, env, machine_.host_path("C")));
        ASSERT_TRUE(screen_.wait_for_text("Menu Editor Program v1.00", 20000)) << screen_.dump();
    }
    // Types at a person's pace: the machine's keyboard buffer holds fifteen
    // keys, as the PC's does, and drops the rest. Key sequences go whole,
    // or their Esc would stand alone.
    void type(const std::string& bytes) {
        size_t step = bytes.find('\x1b') == std::string::npos ? 4 : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += step) {
            screen_.send(bytes.substr(at, step));
            screen_.settle(60, 2000);
        }
    }
    // Waits until `text` has left the screen (a busy machine may be slow).
    bool wait_gone(const std::string& text, int timeout_ms = 15000) {
        for (int waited = 0; waited < timeout_ms; waited += 100) {
            screen_.settle(100, 1000);
            if (screen_.dump().find(text) == std::string::npos) return true;
        }
        return false;
    }
    // Sends keys and waits until the screen shows `text`.
    void keys(const std::string& bytes, const std::string& text) {
        screen_.send(bytes);
        ASSERT_TRUE(screen_.wait_for_text(text, 15000)) << "waiting for " << text << "\n"
                                                        << screen_.dump();
    }
    void quit() {
        screen_.send(keys::alt('x'));
        ASSERT_TRUE(screen_.wait_for_text("Exit Menu Editor?", 15000)) << screen_.dump();
        screen_.send("y");
        EXPECT_EQ(screen_.wait_exit(15000), 0);
    }

    TestMachine machine_{true};
    PtyScreen screen_;
};

// The banner's ownership notice is worded as the loader's.
TEST_F(EditorE2E, BannerCarriesTheSystemsOwnershipNotice) {
    machine_.write_file("C/MENU/TEST.MNU", menu_bytes(sample_menu(1)));
    ASSERT_TRUE(screen_.start({TestMachine::diskette_dir() + "/TAVOEDIT.EXE", "\\MENU\\TEST.MNU"},
                              machine_.env(), machine_.host_path("C")));
    ASSERT_TRUE(screen_.wait_for_text("Copyright (C) The TAVOMENU Authors", 20000))
        << screen_.dump();
    EXPECT_EQ(screen_.row(18).substr(22, 34), "Copyright (C) The TAVOMENU Authors");
    EXPECT_EQ(screen_.row(20).substr(29, 19), "All Rights Reserved");
    ASSERT_TRUE(screen_.wait_for_text("Menu Editor Program v1.00", 20000)) << screen_.dump();
    quit();
}

TEST_F(EditorE2E, MakesAMenuAndSavesItUnderANewName) {
    machine_.write_file("C/MENU/TEST.MNU", menu_bytes(sample_menu(1)));
    start({}, "\\MENU\\TEST.MNU");
    EXPECT_NE(screen_.row(1).find("Old Heading"), std::string::npos);

    // A new item after the first: texts, types and quick key.
    keys(keys::alt('a'), "Add Item Window");
    type("Games");
    type(keys::TAB);
    type("Which game?");
    type(keys::TAB);
    type("\\MENU\\GAMES.MNU");
    type(std::string(keys::TAB) + keys::TAB + keys::TAB);
    type("pw42");
    type(keys::TAB);
    type("a1");
    type(keys::TAB);
    type("b");
    type("Put in the games disk");
    keys("\x1bOQ", "F2 - Change Quick Key");  // F2
    type(keys::DOWN);                         // item type Menu
    type(keys::RIGHT);
    type(std::string(keys::DOWN) + keys::DOWN + keys::DOWN);  // prompt type Both
    type(keys::RIGHT);
    type(keys::DOWN);  // return type Any Key
    keys("\x1bOQ", "F2 - Change Text");
    type(std::string(keys::RIGHT) + keys::RIGHT);  // quick key on 'a'
    type(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Games", 15000)) << screen_.dump();
    screen_.settle();

    // The first item edited: its description replaced.
    type(keys::UP);
    keys(keys::alt('e'), "Edit Item Window");
    type(CTRL_END);
    type("Word Processing   ");
    type(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Word Processing", 15000)) << screen_.dump();

    keys(keys::alt('h'), "Edit Heading Window");
    type(CTRL_END);
    type("Main Menu");
    type(keys::TAB);
    type("Second line");
    type(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("Second line", 15000)) << screen_.dump();

    keys(keys::alt('i'), "Info/Help File Window");
    type(CTRL_END);
    type("\\menu\\main.hlp");
    type(keys::RETURN);
    screen_.settle();

    // Colours: outer frame foreground one step on (white wraps to black
    // blinking), outer background one step on (blue to green).
    keys(keys::alt('c'), "Set Colors Window");
    type(keys::RIGHT);
    type(keys::DOWN);
    type(keys::RIGHT);
    type(keys::RETURN);
    screen_.settle();

    keys(keys::alt('s'), "Save Menu Window");
    type(CTRL_END);
    type("\\menu\\new.mnu");
    type(keys::RETURN);
    screen_.settle();
    quit();

    ASSERT_TRUE(machine_.exists("C/MENU/NEW.MNU"));
    std::string bytes = machine_.read_file("C/MENU/NEW.MNU");
    ASSERT_EQ(bytes.size(), 3u * MENU_RECORD_SIZE);
    Menu saved{};
    ASSERT_EQ(decode_menu(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &saved),
              IO_OK);
    const MenuHeader& h = saved.header;
    EXPECT_STREQ(h.heading[0], "Main Menu");
    EXPECT_STREQ(h.heading[1], "Second line");
    EXPECT_STREQ(h.heading[2], "");
    EXPECT_STREQ(h.help_file, "\\MENU\\MAIN.HLP");
    EXPECT_EQ(h.item_count, 2);
    EXPECT_EQ(h.item_width, 15);
    EXPECT_EQ(h.password_key, 0x3C) << "the loaded file's key";
    EXPECT_EQ(h.outer_frame_color, 0xA0);
    EXPECT_EQ(h.status_color, 0x2B);
    EXPECT_EQ(h.heading_color, 0x2E);
    EXPECT_EQ(h.message_color, 0x2A);
    EXPECT_EQ(h.prompt_color, 0x2F);
    EXPECT_EQ(h.inner_frame_color, 0x1E);
    EXPECT_EQ(h.box_visible, 1);
    // Descriptions padded to the box width, as the main screen shows them.
    EXPECT_STREQ(saved.items[0].description, "Word Processing");
    const MenuItem& g = saved.items[1];
    EXPECT_STREQ(g.description, "Games          ");
    EXPECT_EQ(g.item_type, ITEM_MENU);
    EXPECT_EQ(g.prompt_type, PROMPT_BOTH);
    EXPECT_EQ(g.return_type, RETURN_ANY_KEY);
    EXPECT_STREQ(g.command_prompt, "Which game?");
    EXPECT_STREQ(g.command_line, "\\MENU\\GAMES.MNU");
    EXPECT_STREQ(g.parameters_prompt, "");
    EXPECT_STREQ(g.parameters_line, "");
    EXPECT_EQ(std::string(g.password, PASSWORD_SIZE), "PW42      ");
    EXPECT_EQ(std::string(g.access_rights, ACCESS_RIGHTS_SIZE), "A1" + std::string(28, ' '));
    EXPECT_EQ(g.quick_key_pos, 1);
    EXPECT_EQ(g.diskette_drive, 'B');
    EXPECT_STREQ(g.diskette_message, "Put in the games disk");
    // On disk the password is scrambled with the file's key.
    std::string stored = bytes.substr(2 * MENU_RECORD_SIZE + ITEM_PASSWORD, PASSWORD_SIZE);
    EXPECT_NE(stored.substr(0, 4), "PW42");
    EXPECT_EQ(stored.substr(4), "      ");
    EXPECT_EQ(machine_.read_file("C/MENU/TEST.MNU"), menu_bytes(sample_menu(1)))
        << "the loaded file is untouched";
}

TEST_F(EditorE2E, PrintsASixteenItemMenuOnFivePages) {
    machine_.write_file("C/MENU/BIG.MNU", menu_bytes(sample_menu(16)));
    std::string out = machine_.folder() + "/printer.txt";
    start({"TAVO_PRINTER=" + out}, "\\MENU\\BIG.MNU");
    keys(keys::alt('p'), "Print Menu File?");
    screen_.send("y");
    // Keys other than Esc are dropped while the report is printed.
    ASSERT_TRUE(wait_gone("Print")) << screen_.dump();
    quit();

    std::string report = machine_.read_file("printer.txt");
    EXPECT_EQ(report.find("HIDDEN99"), std::string::npos) << "no password on paper";
    std::vector<std::string> pages;
    size_t start = 0, ff;
    while ((ff = report.find('\f', start)) != std::string::npos) {
        pages.push_back(report.substr(start, ff - start));
        start = ff + 1;
    }
    ASSERT_EQ(pages.size(), 5u) << report;
    EXPECT_EQ(report.substr(start), "\r\n");
    const int first_item[5] = {1, 2, 6, 10, 14};
    const int items[5] = {1, 4, 4, 4, 3};
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p + 1);
        const std::string& page = pages[p];
        std::string head = page.substr(p == 0 ? 0 : 2, 80);  // after the form feed's line feed
        EXPECT_EQ(head.substr(39, 7), "Page: " + std::to_string(p + 1)) << head;
        EXPECT_NE(page.find(std::string(38, ' ') + "Old Heading\r\n"), std::string::npos);
        char first[64];
        std::snprintf(first, sizeof first, "    Item Description:       \x1bGE\x1bHntry %02d\r\n",
                      first_item[p]);
        EXPECT_NE(page.find(first), std::string::npos) << page;
        size_t count = 0, at = 0;
        while ((at = page.find("    Password:               **********\r\n", at)) !=
               std::string::npos)
            ++count, ++at;
        EXPECT_EQ(count, static_cast<size_t>(items[p]));
    }
    const std::string& one = pages[0];
    EXPECT_NE(one.find("    Menu File Name\r\n    --------------\r\n    \\MENU\\BIG.MNU\r\n"),
              std::string::npos);
    EXPECT_NE(one.find("    Outer Frame Foreground Color:     White\r\n"
                       "    Outer Frame Background Color:     Blue\r\n"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("    Selected Item Foreground Color:   Black\r\n"
                       "    Selected Item Background Color:   Light Grey\r\n"),
              std::string::npos);
    EXPECT_NE(one.find("    Item Type:              Command\r\n"
                       "    Prompt Type:            None\r\n"
                       "    Return Type:            None\r\n"
                       "    Command Line Prompt:    \r\n"
                       "    Command Line:           PROG1\r\n"),
              std::string::npos);
    EXPECT_NE(pages[4].find("    *** End of Menu File ***\r\n"), std::string::npos);
}

TEST_F(EditorE2E, HelpTopicsComeFromTheBuiltHelpFile) {
    machine_.install_system();
    machine_.write_file("C/MENU/TEST.MNU", menu_bytes(sample_menu(2)));
    start({}, "\\MENU\\TEST.MNU");
    keys(keys::F1, "T A V O E D I T   H E L P");
    // The page may reach the screen in more than one piece: wait for the
    // line further down too.
    keys(keys::alt('p'), "PRINT MENU (Alt-P)");
    keys("", "Passwords are never printed");
    keys(keys::ESC, "ALT P - Print Menu");
    screen_.send(keys::ESC);
    EXPECT_TRUE(wait_gone("T A V O E D I T")) << screen_.dump();
    // In a command window F1 shows that command's topic.
    keys(keys::alt('c'), "Set Colors Window");
    keys(keys::F1, "SET COLORS (Alt-C)");
    keys(keys::ESC, "Set Colors Window");
    keys(keys::ESC, "Menu Editor Program v1.00");
    quit();
}

TEST_F(EditorE2E, GivesTheTerminalBackAndEndsOnEscInTheFirstWindow) {
    std::vector<std::string> env = machine_.env();
    ASSERT_TRUE(screen_.start({TestMachine::diskette_dir() + "/TAVOEDIT.EXE"}, env,
                              machine_.host_path("C")));
    ASSERT_TRUE(screen_.wait_for_text("Load Menu Window", 20000)) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("Menu File Name: \\MENU\\MAIN.MNU", 15000)) << screen_.dump();
    screen_.send(keys::ESC);
    EXPECT_EQ(screen_.wait_exit(15000), 0);
    // Outside the console host the editor drew on the alternate screen; the
    // user's own screen is back.
    EXPECT_EQ(screen_.dump().find("Menu Window"), std::string::npos) << screen_.dump();
}

}  // namespace
