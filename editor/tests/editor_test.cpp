// Start-up, main screen, command loop, help, messages and the exit question
// of the editor, on the fake console.
#include "editor/tests/editor_fixture.h"
#include "formats/help_file.h"

using namespace editor_test;

namespace {

// Screens are checked by snapshot index. The idle hook takes snapshot i just before it feeds the
// keys of phase i, so snap(0) is the screen before any key and snap(i) shows what phase i - 1 did.
// The last phase gets no snapshot: its effect has to be read from state_, the return code or the
// live fake screen.
class EditorMain : public EditorFixture {
  protected:
    // The editor's help file with one line per command topic: "Topic number N".
    void write_help_file() {
        // Serves both as the writer's output area and as the source of the file. The writer is
        // given its full size as the limit, and w.size says how much of it to copy to the file.
        uint8_t bytes[512];
        HelpWriter w;
        help_writer_begin(&w, bytes, sizeof bytes);
        // Topics are added in ascending order, with a text that carries their number, so a test
        // can tell from the screen which one the editor opened. Alt-E is second in the list of
        // commands and is expected to show "Topic number 2".
        for (int t = 1; t <= EDITOR_COMMANDS; ++t) {
            help_begin_topic(&w);
            char line[32];
            // snprintf returns the length without the terminator. The text has 13 characters
            // before the number and fits easily in 32 bytes, so n is the true line length.
            int n = std::snprintf(line, sizeof line, "Topic number %d", t);
            help_add_line(&w, line, n);
        }
        // A fatal assertion leaves just this helper, not the test that called it, so on failure no
        // help file is written and the test body still goes on.
        ASSERT_EQ(help_finish(&w), HELP_OK);
        write_bytes("C/MENU/TAVOEDIT.HLP", std::string(reinterpret_cast<char*>(bytes), w.size));
    }
};

// Compares the whole 25 by 80 screen, characters and colours, so a change in any part of the main
// screen's layout shows up here first.
TEST_F(EditorMain, MainScreenShowsTheMenuAsTheMenuProgramWould) {
    Menu m = make_menu({{"First"}, {"Second item"}, {"Third"}});
    // Alt-X opens the exit question and Y answers it. With both in one phase the question itself
    // is never photographed, which leaves a single snapshot of the untouched main screen.
    phase({ALT_X, 'Y'});
    EXPECT_EQ(run_menu(m), 0);
    // The reference points into g_snaps, which grows during the run. It must be taken after the
    // run has ended, since a later push_back could move the snapshots.
    const Snapshot& s = snap(0);
    EXPECT_TRUE(s.display_on);
    // Frame and separator with its junction over the key help, headings,
    // the box with the first item highlighted, and the status line.
    EXPECT_TRUE(s.shows(
        0, 0,
        {"╔═1/5/88════════════════════════════════════════════════════════════9:05:¤¤ am═╗",
         "║                                  Heading One                                 ║",
         "║                              Second Heading Line                             ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                ┌───────────┐                                 ║",
         "║                                │First      │                                 ║",
         "║                                │Second item│                                 ║",
         "║                                │Third      │                                 ║",
         "║                                └───────────┘                                 ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "╟──────────────────────────────────────────────────────────────────┬───────────╢",
         "║                      Menu Editor Program v1.00                   │ F1 - Help ║",
         "╚══════════════════════════════════════════════════════════════════╧═══════════╝"},
        {"aabbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacccccccccccaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacccccccccccccccccccaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacccccccccccccaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadceeeeeeeeeeecaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadcfffffffffffcaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadcfffffffffffcaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadcccccccccccccaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadddddddddddddaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaagggggggggggggggggggggggggaaaaaaaaaaaaaaaaaaaaagggggggggaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1F},
         {'b', 0x1B},
         {'c', 0x1E},
         {'d', 0x00},
         {'e', 0x70},
         {'f', 0x17},
         {'g', 0x1A}}));
    EXPECT_EQ(s.text(23, 23, 25), "Menu Editor Program v1.00");
    EXPECT_EQ(s.text(23, 69, 9), "F1 - Help");
    // Heading lines centred at (81 - length) / 2.
    EXPECT_EQ(s.text(1, 35, 11), "Heading One");
    // Worked through: (81 - 19) / 2 = 31 for this line and (81 - 11) / 2 = 35 for the one above
    // it.
    EXPECT_EQ(s.text(2, 31, 19), "Second Heading Line");
    // The fixture leaves the third heading line unset, so all 78 columns between the frame's sides
    // must be blank.
    EXPECT_EQ(s.text(3, 1, 78), std::string(78, ' '));
    // The box: three items of width 11, the first highlighted.
    int top = (25 - 3) / 2, left = (78 - 11) / 2;
    // With three items top is 11 and left is (78 - 11) / 2 = 33. The border takes row 11 and
    // column 33, so the first item starts at row 12, column 34, padded to the width of the longest
    // description.
    EXPECT_EQ(s.text(top + 1, left + 1, 11), "First      ");
    EXPECT_EQ(s.text(top + 2, left + 1, 11), "Second item");
}

TEST_F(EditorMain, DateAndTimeFollowTheConfiguration) {
    // No configuration file: the fallback shows date style 2 and time style 5.
    Menu m = make_menu({{"One"}});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(snap(0).text(0, 2, 6), "1/5/88") << snap(0).dump;
    EXPECT_EQ(snap(0).attr(0, 2), 0x1B);
    // state_ is static and is cleared by fresh_run, not at the end of a run, so the editor's own
    // copy of the date can still be read here.
    EXPECT_EQ(std::string(state_.clock.date_text), "1/5/88");
    // The banner's wait has passed; the time ends at column 77.
    EXPECT_EQ(snap(0).text(0, 68, 5), "9:05:");
    // The hour and minute fill columns 68 to 72 and " am" fills 75 to 77. The seconds at 73 and 74
    // are left out because they depend on how long the banner stayed up.
    EXPECT_EQ(snap(0).text(0, 75, 3), " am");
}

TEST_F(EditorMain, HiddenStatusColourShowsNoDateOrTime) {
    Menu m = make_menu({{"One"}});
    // In 0x44 the text and background halves are equal, and the frame colour below has the same
    // background 4, so a date in this colour could not be seen. The editor is expected to leave it
    // out altogether.
    m.header.status_color = 0x44;
    m.header.outer_frame_color = 0x4F;
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_FALSE(state_.date_line_shown);
    // 0xCD is the double horizontal line in the PC character set. Columns 1 to 78 are everything
    // between the two corners, so the frame must run unbroken where date and time would stand.
    EXPECT_EQ(snap(0).text(0, 1, 78), std::string(78, '\xCD'));
}

TEST_F(EditorMain, ConfigurationFileChoosesTheStyles) {
    // The file must be in place before the run starts. The nine zero bytes are added with the
    // counted constructor because a plain C string would end at the first one; together with the
    // 23 characters they make 32 bytes.
    write_bytes("C/MENU/TAVOCNFG.DAT",
                std::string("Y30YN00NN0000N00NNNNNNN") + std::string(9, '\0'));
    Menu m = make_menu({{"One"}});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The same day appears as "1/5/88" without a configuration file, so the padded form proves
    // that the file was read.
    EXPECT_EQ(snap(0).text(0, 2, 8), "01/05/88");
    // Searches columns 50 to 77, which include the place of the time, for the colon that a time
    // would contain. The date lies far to the left and cannot disturb the search.
    EXPECT_EQ(snap(0).text(0, 50, 28).find(':'), std::string::npos) << "no time with style 0";
}

// One command line and what the Load window must show for it.
struct StartCase {
    // Becomes the end of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    const char* name;
    // Starts with the program name as argument 0. The closing null is left out here and added by
    // the test.
    std::vector<const char*> args;
    const char* field;  // what the Load window offers
    const char* error;  // in the window at row 5, column 28, or ""
};

// EditorFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base.
class EditorStart : public EditorFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(EditorStart, LoadWindowOpensWhenTheCommandLineNamesNoReadableMenu) {
    const StartCase& c = GetParam();
    // The default menu exists in every case, so the window cannot be blamed on its absence: the
    // editor offers this name but does not load it unasked.
    write_menu("C/MENU/MAIN.MNU", make_menu({{"Main"}}));
    phase({ESC});
    // The parameter is const, so a copy takes the null that ends argv. The count passed on comes
    // from c.args and therefore leaves the null out.
    std::vector<const char*> argv = c.args;
    argv.push_back(nullptr);
    // Called directly because run() takes an initializer list and these arguments are in a vector.
    // Its checks for leftover keys and unreached phases are therefore not made here.
    EXPECT_EQ(editor_main(&state_, static_cast<int>(c.args.size()), argv.data()), 0);
    const Snapshot& s = snap(0);
    EXPECT_EQ(s.text(4, 9, 17), "Load Menu Window ") << s.dump;
    EXPECT_EQ(s.text(6, 7, 15), "Menu File Name:");
    std::string field(c.field);
    EXPECT_EQ(s.text(6, 23, static_cast<int>(field.size())), field);
    // When no error is expected, both the text and its colour string are empty. Otherwise the
    // colour string is made exactly as long as the message, so each of its cells is checked.
    EXPECT_TRUE(s.shows(5, 28, {c.error}, {std::string(std::strlen(c.error), 'M')}, {{'M', 0x9E}}));
    // Esc in the first window ends the program on a light grey screen.
    EXPECT_EQ(fake_screen_attr(10, 10), 0x07);
    // This is the cell where the error message began. Both checks read the live fake screen,
    // because no snapshot follows the last phase.
    EXPECT_EQ(fake_screen_char(5, 28), ' ');
}

// Two names count as none: the default is offered without an error. A single name that cannot be
// opened stays in the field, with the error above it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, EditorStart,
    ::testing::Values(StartCase{"none", {"TAVOEDIT"}, "\\MENU\\MAIN.MNU", ""},
                      StartCase{"two", {"TAVOEDIT", "A.MNU", "B.MNU"}, "\\MENU\\MAIN.MNU", ""},
                      StartCase{"missing",
                                {"TAVOEDIT", "\\MENU\\NONE.MNU"},
                                "\\MENU\\NONE.MNU",
                                "Error Opening Menu File"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorMain, ACommandLineNameTooLongIsNotCutToAnotherFile) {
    // Its first 50 characters name a menu that exists.
    std::string fifty = "\\MENU\\" + std::string(40, 'A') + ".MNU";
    // 6 characters of folder, 40 of name and 4 of extension. The test means nothing unless the sum
    // is exactly 50, hence the assertion.
    ASSERT_EQ(fifty.size(), 50u);
    write_menu("C/MENU/" + std::string(40, 'A') + ".MNU", make_menu({{"Wrong menu"}}));
    // Now 53 characters. An editor that cut the argument to 50 would find "Wrong menu" and go
    // straight to the main screen, and the Load window expected below would be missing.
    std::string argument = fifty + "XYZ";
    phase({ESC});
    const char* argv[] = {"TAVOEDIT", argument.c_str(), nullptr};
    EXPECT_EQ(editor_main(&state_, 2, argv), 0);
    const Snapshot& s = snap(0);
    EXPECT_EQ(s.text(5, 28, 23), "Error Opening Menu File") << s.dump;
    EXPECT_EQ(s.text(4, 9, 17), "Load Menu Window ");
}

TEST_F(EditorMain, StartupLoadWindowLoadsTheTypedName) {
    write_menu("C/MENU/OTHER.MNU", make_menu({{"Other one"}, {"Other two"}}));
    // The field already holds the offered \MENU\MAIN.MNU. Ctrl-End clears it, so that the typed
    // name does not mix with the old one.
    phase({CTRL_END});
    phase_text("\\menu\\other.mnu", {RET});
    phase({ALT_X, 'Y'});
    run({"TAVOEDIT"});
    EXPECT_EQ(std::string(menu().items[1].description), "Other two");
    // The name was typed in small letters and is kept in capitals.
    EXPECT_STREQ(state_.menu_file_name, "\\MENU\\OTHER.MNU");
    // Two items of width 9 put the box at row (25 - 2) / 2 = 11 and column (78 - 9) / 2 = 34, so
    // the first text starts at row 12, column 35.
    EXPECT_EQ(snap(2).text(12, 35, 9), "Other one") << snap(2).dump;
}

TEST_F(EditorMain, ReturnOnTheMainScreenIsRefusedOnTheStatusLine) {
    Menu m = make_menu({{"One"}, {"Two"}});
    phase({RET});
    // Both keys share a phase, so snap(2) shows their joint result: one more beep for 'x' and a
    // restored status line from Esc.
    phase({'x', ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    std::string text = "Cannot Execute Program From Menu Editor - Esc To Continue";
    int col = (81 - static_cast<int>(text.size())) / 2;
    // The message has 57 characters, so it starts at column (81 - 57) / 2 = 12.
    EXPECT_EQ(s.text(23, col, static_cast<int>(text.size())), text) << s.dump;
    EXPECT_EQ(s.attr(23, col), 0x1A);
    // The divider's junction disappears with the key help.
    EXPECT_TRUE(s.shows(
        22, 0,
        {"╟──────────────────────────────────────────────────────────────────────────────╢",
         "║           Cannot Execute Program From Menu Editor - Esc To Continue          ║",
         "╚══════════════════════════════════════════════════════════════════════════════╝"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbba",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1F}, {'b', 0x1A}}));
    // The beep counter runs on through the session, so each check compares it with the snapshot
    // before instead of expecting a fixed number.
    EXPECT_EQ(s.beeps, snap(0).beeps + 1);
    // 'x' beeps, Esc restores the status line.
    EXPECT_EQ(snap(2).beeps, s.beeps + 1);
    EXPECT_EQ(snap(2).text(23, 23, 25), "Menu Editor Program v1.00");
    EXPECT_TRUE(snap(2).shows(
        22, 0,
        {"╟──────────────────────────────────────────────────────────────────┬───────────╢",
         "║                      Menu Editor Program v1.00                   │ F1 - Help ║",
         "╚══════════════════════════════════════════════════════════════════╧═══════════╝"}));
}

TEST_F(EditorMain, HelpScreenListsTheCommandsAndRefusesF1) {
    Menu m = make_menu({{"One"}});
    phase({F1});
    // The second F1 arrives while the help screen is open and must do nothing but beep.
    phase({F1});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    EXPECT_TRUE(s.shows(4, 24,
                        {"╔═════════════════════════════╗", "║  T A V O E D I T   H E L P  ║",
                         "╟─────────────────────────────╢", "║ ALT A - Add Item            ║",
                         "║ ALT E - Edit Item           ║", "║ ALT D - Delete Item         ║",
                         "║ ALT R - Reorder Item        ║", "║ ALT H - Edit Heading        ║",
                         "║ ALT I - Edit Help File Name ║", "║ ALT C - Set Colors          ║",
                         "║ ALT L - Load Menu           ║", "║ ALT S - Save Menu           ║",
                         "║ ALT P - Print Menu          ║", "║ ALT X - Exit Menu Editor    ║",
                         "║ ALT T - Edit Item Help Text ║", "╟─────────────────────────────╢",
                         "║          Esc - Exit         ║", "╚═════════════════════════════╝"},
                        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaabbbbbbbbbbbbbbbbbbbbbbbbbaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbaaaaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbaaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbbbbaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbbbbaaaaaaaaa", "aabbbbbbbbbbbbbbbbbbbbaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbbbbbbbbbbbaa", "aabbbbbbbbbbbbbbbbbbaaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbaaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbbaaaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbbaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbbbbbbbbbaaaaa",
                         "aabbbbbbbbbbbbbbbbbbbbbbbbbbbaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaccccccccccaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1A}}));
    EXPECT_EQ(s.text(5, 27, 25), "T A V O E D I T   H E L P");
    EXPECT_EQ(s.text(7, 26, 16), "ALT A - Add Item");
    EXPECT_EQ(s.text(17, 26, 24), "ALT X - Exit Menu Editor");
    EXPECT_EQ(s.text(18, 26, 27), "ALT T - Edit Item Help Text");
    EXPECT_EQ(s.text(20, 35, 10), "Esc - Exit");
    EXPECT_EQ(snap(2).beeps, s.beeps + 1) << "F1 in the help screen";
    // Rows 4 and 21 are the top and bottom borders of the 18-line window, and 31 is its width. If
    // these match the first snapshot, the covered screen came back.
    for (int row : {4, 21})
        EXPECT_EQ(snap(3).text(row, 24, 31), snap(0).text(row, 24, 31)) << "Esc restores";
}

TEST_F(EditorMain, HelpTopicWithoutHelpFileIsReportedOnTheStatusLine) {
    Menu m = make_menu({{"One"}});
    phase({F1});
    // Inside the help screen a command key asks for that command's help topic instead of running
    // the command. No help file was written in this test, so the request fails.
    phase({ALT_A});
    // The first Esc dismisses the message and the second closes the help screen. Alt-X works as a
    // command only after both.
    phase({ESC});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The help screen is open, so the message goes to the status line.
    std::string text = "Sorry, Help Is Not Available - Esc To Continue";
    EXPECT_EQ(snap(2).text(23, (81 - 46) / 2, 46), text) << snap(2).dump;
}

TEST_F(EditorMain, MessageInAnItemWindowGoesIntoTheWindow) {
    Menu m = make_menu({{"One"}});
    phase({ALT_E});
    phase({F1});
    phase({ESC});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string text = "Sorry, Help Is Not Available - Esc To Continue";
    const Snapshot& s = snap(2);
    // The column is the same centred 17 as on the status line, (81 - 46) / 2, but the row is 2,
    // inside the open window.
    EXPECT_TRUE(s.shows(2, 17, {text}, {std::string(46, 'M')}, {{'M', 0x9E}})) << s.dump;
    EXPECT_EQ(s.text(23, 23, 25), snap(1).text(23, 23, 25)) << "the status line stays";
    // Esc clears the message row, which keeps the message colour.
    EXPECT_TRUE(
        snap(3).shows(2, 17, {std::string(50, ' ')}, {std::string(50, 'M')}, {{'M', 0x9E}}));
}

TEST_F(EditorMain, HelpTopicIsShownFromTheHelpFile) {
    write_help_file();
    Menu m = make_menu({{"One"}});
    phase({ALT_E});
    phase({F1});
    phase({ESC});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // Alt-E opened the item window, so F1 there leads to the topic of that command, the second one
    // in the file.
    EXPECT_EQ(snap(2).text(1, 2, 14), "Topic number 2") << snap(2).dump;
    EXPECT_EQ(snap(3).text(1, 5, 18), " Edit Item Window ") << "the viewer gave the window back";
}

TEST_F(EditorMain, CtrlAInTheHelpViewerIsRefused) {
    write_help_file();
    Menu m = make_menu({{"One"}});
    phase({ALT_E});
    phase({F1});
    // Key code 1 is Ctrl-A.
    phase({1});
    phase({ESC});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The topic must still be on screen: the key is refused with a beep and neither closes the
    // viewer nor changes the page.
    EXPECT_EQ(snap(3).text(1, 2, 14), "Topic number 2") << snap(3).dump;
    EXPECT_EQ(snap(3).beeps, snap(2).beeps + 1);
    EXPECT_EQ(snap(4).text(1, 5, 18), " Edit Item Window ") << "the viewer gave the window back";
}

TEST_F(EditorMain, ExitQuestionMentionsChangesOnlyWhenThereAreSome) {
    Menu m = make_menu({{"One"}, {"Two"}});
    phase({ALT_X});
    phase({'q', 'n'});
    // Deleting an item is the change that makes the second exit question differ from the first.
    phase({ALT_D, 'y'});
    phase({ALT_X});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& plain = snap(1);
    EXPECT_EQ(plain.text(2, 32, 17), "Exit Menu Editor?") << plain.dump;
    EXPECT_TRUE(plain.shows(
        1, 30, {"╔═══════════════════╗", "║ Exit Menu Editor? ║", "╚═══════════════════╝"},
        {"aaaaaaaaaaaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbbaa", "aaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1C}, {'b', 0x1E}}));
    EXPECT_EQ(snap(2).beeps, plain.beeps + 1) << "q is refused";
    // Columns 18 to 63 span the wider of the two question windows, so this covers the narrower one
    // at column 30 with room on both sides.
    EXPECT_EQ(snap(2).text(1, 18, 46), snap(0).text(1, 18, 46)) << "n restores";
    const Snapshot& changed = snap(4);
    EXPECT_EQ(changed.text(2, 20, 42), "Changes Have Been Made - Exit Menu Editor?")
        << changed.dump;
    EXPECT_TRUE(changed.shows(1, 18,
                              {"╔════════════════════════════════════════════╗",
                               "║ Changes Have Been Made - Exit Menu Editor? ║",
                               "╚════════════════════════════════════════════╝"}));
    // The Y of the last phase is seen through the state, as no picture is taken after it.
    EXPECT_FALSE(state_.running);
}

TEST_F(EditorMain, ExitAfterSaveAsksWithoutMentioningChanges) {
    Menu m = make_menu({{"One"}, {"Two"}});
    phase({ALT_D, 'y'});
    phase({ALT_S});
    // Return accepts the file name offered in the save window, the one the menu was loaded from.
    phase({RET});
    phase({ALT_X});
    phase({'Y'});
    run_menu(m);
    // Snapshot 4 follows the second Alt-X key phase, after the save. The short question shows that
    // saving cleared the mark left by the deletion.
    EXPECT_EQ(snap(4).text(2, 32, 17), "Exit Menu Editor?") << snap(4).dump;
    EXPECT_FALSE(state_.changed);
}

TEST_F(EditorMain, MonochromeDisplayGivesTheWindowsItsOwnAttributes) {
    // Replaces the colour console that SetUp installed, and must come before the run. The test
    // relies on the idle hook set in fresh_run staying in force, since without it no phase would
    // be fed.
    fake_console_install(true);
    Menu m = make_menu({{"One"}, {"Two"}});
    phase({ALT_D});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    EXPECT_EQ(s.text(2, 32, 17), "Delete This Item?") << s.dump;
    EXPECT_TRUE(s.shows(1, 30,
                        {"╔═══════════════════╗", "║ Delete This Item? ║", "╚═══════════════════╝"},
                        {"aaaaaaaaaaaaaaaaaaaaa", "aabbbbbbbbbbbbbbbbbaa", "aaaaaaaaaaaaaaaaaaaaa"},
                        {{'a', 0x02}, {'b', 0x0A}}));
}

TEST_F(EditorMain, EmptyDescriptionsStayInsideTheBox) {
    Menu m = make_menu({{""}, {""}});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(0);
    int top = (25 - 2) / 2, left = 78 / 2;
    // The right edge stays.
    EXPECT_TRUE(s.shows(top, left - 1, {" ┌─┐", " │ │", " │ │", " └─┘"},
                        {"abbb", "cbdb", "cbeb", "cbbb"},
                        {{'a', 0x1F}, {'b', 0x1E}, {'c', 0x00}, {'d', 0x70}, {'e', 0x17}}));
}

TEST_F(EditorMain, BannerStaysForAFixedTimeThenTheMenuIsShown) {
    Menu m = make_menu({{"One"}});
    write_menu("C/MENU/TEST.MNU", m);
    // Read after the menu file is written, so the measured span covers the editor's run alone.
    // This is why run() is called here in place of run_menu().
    int64_t before = machine_clock_ms();
    phase({ALT_X, 'Y'});
    run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
    int64_t waited = machine_clock_ms() - before;
    // The time comes from the machine's clock in milliseconds. The lower limit proves that the
    // banner was held, and the upper one that the whole session adds little to it.
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 3000);
}

// A menu size and the item, counted from 1, that must be highlighted after one downward step.
struct MouseCase {
    int items;
    int highlighted;  // after the mouse moved down
};
class EditorMouse : public EditorFixture, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(EditorMouse, VerticalMotionMovesTheHighlightOnlyWithTwoItemsOrMore) {
    Menu m = numbered_menu(GetParam().items);
    write_menu("C/MENU/TEST.MNU", m);
    // Five polls with motion make one key at the main screen's sensitivity.
    const int down = MOUSE_MOTION + 3;
    // Each entry becomes a separate mouse report of 3 rows with no button held. The five together
    // are worth one Down key, not five.
    phase({down, down, down, down, down});
    phase({ALT_X, 'Y'});
    run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
    // One item has nowhere to go and stays at 1. The case with three items ends at 2 and not 3,
    // which shows that the motion made a single step.
    EXPECT_EQ(state_.current_item, GetParam().highlighted);
}

// The item count is the test's name, so no two cases may use the same count.
INSTANTIATE_TEST_SUITE_P(Items, EditorMouse,
                         ::testing::Values(MouseCase{1, 1}, MouseCase{2, 2}, MouseCase{3, 2}),
                         [](const auto& info) { return std::to_string(info.param.items); });

}  // namespace
