// Load, save and print on the fake console: the menu window and its
// in-window errors, saving under another name, and the printed report.
#include "editor/tests/editor_fixture.h"

using namespace editor_test;

namespace {

class FilesTest : public EditorFixture {};

// The numbering used by all tests here: snap(0) is the screen before the first phase and snap(n)
// the screen once the keys of phase n are handled. So snap(1) has the window opened by Alt-S and
// snap(2) is the screen after Esc.
TEST_F(FilesTest, MenuWindowLayout) {
    Menu m = make_menu({{"One"}});
    phase({ALT_S});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // The first list is the text from row 4, column 5. The second is a colour map of the same
    // shape, one letter per cell, and the last list gives the attribute byte for each letter. A
    // changed label needs its map row changed to the same width.
    EXPECT_TRUE(s.shows(4, 5,
                        {"╔═╡ Save Menu Window ╞═══════════════════════════════════════════════╗",
                         "║                                                                    ║",
                         "║ Menu File Name: \\MENU\\TEST.MNU                                     ║",
                         "╟──────────────────────────────────┬─────────────────────────────────╢",
                         "║        Return - Save Menu        │            Esc - Exit           ║",
                         "╚══════════════════════════════════╧═════════════════════════════════╝"},
                        {"aaaabbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbaccccccccccccccccccccccccccccccccccccccccccccccccccaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaddddddddaddddaddddaaaaaaaaaaaaaaaaaaaaaddddddddddaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1A}}));
    // The text checks below repeat parts of the picture at absolute columns. The frame starts at
    // column 5, so the title's S, four cells further on, is at 9, and the file name field starts
    // at 23. Trailing blanks in the expected text prove that nothing follows the words.
    EXPECT_EQ(s.text(4, 9, 17), "Save Menu Window ");
    EXPECT_EQ(s.text(6, 7, 15), "Menu File Name:");
    EXPECT_EQ(s.text(6, 23, 16), "\\MENU\\TEST.MNU  ");
    EXPECT_EQ(s.text(8, 14, 18), "Return - Save Menu");
    EXPECT_EQ(s.text(8, 53, 10), "Esc - Exit");
    // Row 4 held the title bar, so equality with snap(0) over the 70 columns of the window shows
    // that Esc put back what was underneath.
    EXPECT_EQ(snap(2).text(4, 5, 70), snap(0).text(4, 5, 70));
}

struct LoadErrorCase {
    const char* name;
    std::string bytes;  // of C:\MENU\BAD.MNU; empty: no file
    // Padded with blanks to 23 characters, because the test compares it with a colour row of
    // exactly 23 cells. The padding also shows that a shorter message fills the whole message
    // area.
    const char* message;
};
class LoadError : public EditorFixture, public ::testing::WithParamInterface<LoadErrorCase> {};

using test_menus::menu_bytes;

TEST_P(LoadError, ErrorIsShownInTheWindowAndTheMenuStays) {
    const LoadErrorCase& c = GetParam();
    // Without bytes the file is not created, so the load already fails when it opens the name.
    if (!c.bytes.empty()) write_bytes("C/MENU/BAD.MNU", c.bytes);
    Menu m = make_menu({{"One"}, {"Two"}});
    // Down makes item 2 the current one before the load, so the later check on current_item can
    // tell an untouched state from one reset to 1. Ctrl-End empties the name field; otherwise the
    // rest of the old name would stay behind a shorter new one.
    phase({DOWN, ALT_L, CTRL_END});
    phase_text("\\MENU\\BAD.MNU", {RET});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(2);
    EXPECT_TRUE(s.shows(5, 28, {c.message}, {std::string(23, 'M')}, {{'M', 0x9E}})) << s.dump;
    // Measured against snap(1), the screen just before the name was typed, so the single beep
    // belongs to the failed load.
    EXPECT_EQ(s.beeps, snap(1).beeps + 1);
    EXPECT_EQ(s.text(6, 23, 13), "\\MENU\\BAD.MNU") << "the name stays for correction";
    EXPECT_EQ(menu().header.item_count, 2);
    EXPECT_STREQ(menu().items[1].description, "Two");
    EXPECT_EQ(state_.current_item, 2);
    EXPECT_STREQ(state_.menu_file_name, "\\MENU\\TEST.MNU") << "Esc gives the old name back";
    EXPECT_EQ(snap(3).text(4, 5, 70), snap(0).text(4, 5, 70));
}

// Starts from a valid menu of two items, then cuts or pads the file with zeros to the given number
// of records and overwrites only the count byte. The header takes the first record, so a file with
// room for n items needs n + 1 records.
std::string bytes_with_count(int count, int records) {
    std::string b = menu_bytes(numbered_menu(2));
    b.resize(MENU_RECORD_SIZE * records, '\0');
    b[HEADER_ITEM_COUNT] = static_cast<char>(count);
    return b;
}

// header_only has a valid count of 1 but no item record behind it, so reading fails. The last
// three have records enough or a count that can't be right, and are refused for the count alone:
// 0, 17, and 0x81, which is -127 as a signed byte and 129 as an unsigned one.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadError,
    ::testing::Values(
        LoadErrorCase{"missing", "", "Error Opening Menu File"},
        LoadErrorCase{"header_only", bytes_with_count(1, 1), "Error Reading Menu File"},
        LoadErrorCase{"no_items", bytes_with_count(0, 3), "Invalid Menu File      "},
        LoadErrorCase{"seventeen", bytes_with_count(17, 18), "Invalid Menu File      "},
        LoadErrorCase{"negative", bytes_with_count(0x81, 3), "Invalid Menu File      "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, LoadReplacesTheMenuAndClearsChanged) {
    write_menu("C/MENU/DOS1.MNU", make_menu({{"Format"}, {"Copy"}, {"Dir"}}));
    Menu m = make_menu({{"One"}, {"Two"}});
    // Alt-D with 'y' deletes an item first, so the menu counts as changed and the later check that
    // the flag is clear means something. The load window then opens at once, with no question
    // about the unsaved change.
    phase({DOWN, ALT_D, 'y', ALT_L, CTRL_END});
    phase_text("\\MENU\\DOS1.MNU", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(menu().header.item_count, 3);
    EXPECT_EQ(state_.current_item, 1);
    EXPECT_FALSE(state_.changed);
    EXPECT_STREQ(state_.menu_file_name, "\\MENU\\DOS1.MNU");
}

TEST_F(FilesTest, ATypedUnderscoreStaysInTheName) {
    // The file holds two items and the running menu one. Had the underscore become a blank on the
    // way, the name would not be found and the count would stay 1.
    write_menu("C/MENU/MY_MENU.MNU", make_menu({{"Mine"}, {"Yours"}}));
    phase({ALT_L, CTRL_END});
    phase_text("C:\\MENU\\MY_MENU.MNU", {RET});
    phase({ALT_X, 'Y'});
    run_menu(make_menu({{"One"}}));
    EXPECT_EQ(menu().header.item_count, 2) << snap(2).dump;
    EXPECT_STREQ(state_.menu_file_name, "C:\\MENU\\MY_MENU.MNU");
}

TEST_F(FilesTest, SaveUnderANewNameCreatesItAndOffersTheOldNameAgain) {
    Menu m = make_menu({{"One", ITEM_COMMAND, 0, "pw1"}, {"Two"}});
    // A value the editor has no field for, set so that the test can see whether a save carries the
    // header's unused bytes through.
    m.header.reserved[5] = 0x5A;
    // Deletes "One" before saving, so the new file must hold one item while the old one keeps two.
    // That tells the two files apart at the end.
    phase({ALT_D, 'y', ALT_S, CTRL_END});
    phase_text("\\MENU\\NEW.MNU", {RET});
    phase({ALT_S});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_FALSE(state_.changed);
    // Saving under another name does not move the editor to that name: the second Alt-S offers
    // TEST.MNU again. The 14 characters are the length of that name.
    EXPECT_EQ(snap(3).text(6, 23, 14), "\\MENU\\TEST.MNU") << snap(3).dump;
    Menu saved = read_menu("C/MENU/NEW.MNU");
    EXPECT_EQ(saved.header.item_count, 1);
    // Only the first three characters are compared, so whatever fills the rest of the description
    // field does not matter.
    EXPECT_EQ(std::string(saved.items[0].description).substr(0, 3), "Two");
    EXPECT_EQ(saved.header.password_key, 7);
    EXPECT_EQ(saved.header.reserved[5], 0x5A) << "reserved bytes written back";
    EXPECT_EQ(read_menu("C/MENU/TEST.MNU").header.item_count, 2) << "the old file untouched";
}

// Every text of a menu may hold underscores; none may turn into a blank on
// the way through the editor's windows.
TEST_F(FilesTest, UnderscoresSurviveEveryWindowAndTheSaveByteForByte) {
    // The texts put underscores at the start, in the middle, at the end and, in the third heading,
    // alone, since trimming or blank filling could treat each place differently.
    Menu m = make_menu({{"My_Item", ITEM_COMMAND, 0, "PW1", "DEL MY_FILE.TXT"}});
    std::strcpy(m.header.heading[0], "_Heading_One_");
    std::strcpy(m.header.heading[2], "__");
    std::strcpy(m.header.help_file, "\\MENU\\MY_HELP.HLP");
    MenuItem& it = m.items[0];
    std::strcpy(it.command_prompt, "Enter_Command");
    std::strcpy(it.parameters_prompt, "_P_");
    std::strcpy(it.parameters_line, "A_B C_D");
    std::strcpy(it.diskette_message, "Disk_2_");
    // Copies three characters without a terminator; the rest of the field stays as make_menu left
    // it.
    std::memcpy(it.access_rights, "AB*", 3);
    it.diskette_drive = 'A';
    // Must come before write_menu: the file is compared byte for byte at the end, so the
    // descriptions have to be in their normalised form already in the copy taken as the reference.
    normalise_descriptions(&m.header, m.items);
    write_menu("C/MENU/MY_MENU.MNU", m);
    std::string before = read_bytes("C/MENU/MY_MENU.MNU");
    // Each window is opened and left with Return, so its fields are read back.
    phase({ALT_E});
    // Return closes the window of the phase before and the next key opens another, so each
    // snapshot shows one open window: snap(1) the item, snap(4) the save window with the name
    // still to be confirmed.
    phase({RET, ALT_H});
    phase({RET, ALT_I});
    phase({RET, ALT_S});
    // Return in the save window writes the menu back under its own name, over the file that was
    // read.
    phase({RET});
    phase({ALT_X, 'Y'});
    run({"TAVOEDIT", "\\MENU\\MY_MENU.MNU"});
    // An underscore and an empty place look different.
    EXPECT_EQ(snap(1).text(15, 24, 17), "DEL MY_FILE.TXT  ") << snap(1).dump;
    EXPECT_EQ(snap(4).text(6, 23, 20), "\\MENU\\MY_MENU.MNU   ") << snap(4).dump;
    // A save that turned the underscore into a blank would have left this second file behind while
    // the first stayed unchanged, and the byte comparison alone would not notice.
    EXPECT_FALSE(std::filesystem::exists(host("C/MENU/MY MENU.MNU")));
    EXPECT_EQ(read_bytes("C/MENU/MY_MENU.MNU"), before);
}

TEST_F(FilesTest, SpaceBlanksAPasswordPlaceAndAnUnderscoreIsRefusedThere) {
    Menu m = make_menu({{"One", ITEM_COMMAND, 0, "AB"}});
    phase({ALT_E});
    // Five Tabs lead to the password field, where typing overwrites: 'C' replaces 'A', the space
    // blanks 'B' and 'D' takes the third place. The '_' comes in a phase of its own so that its
    // beep can be counted alone.
    phase({TAB, TAB, TAB, TAB, TAB, 'C', ' ', 'D'});
    phase({'_'});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(snap(3).beeps, snap(2).beeps + 1) << "'_' is no password character";
    // Built with an explicit length, so the whole field is compared, blanks included. A blank
    // inside the password is kept as a character and does not end it.
    EXPECT_EQ(std::string(menu().items[0].password, PASSWORD_SIZE), "C D       ");
}

TEST_F(FilesTest, SavingOnADeviceOrAReadOnlyFileIsRefusedInTheWindow) {
    Menu m = make_menu({{"One"}});
    write_menu("C/MENU/RO.MNU", m);
    std::string before = read_bytes("C/MENU/RO.MNU");
    ASSERT_EQ(chmod(host("C/MENU/RO.MNU").c_str(), 0444), 0);
    phase({ALT_S, CTRL_END});
    // PRN is the DOS name of the printer, not a file. The window stays open after the refusal, so
    // the next phase can empty the field and try the second name without another Alt-S.
    phase_text("PRN", {RET});
    phase({CTRL_END});
    phase_text("\\MENU\\RO.MNU", {RET});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(snap(2).text(5, 28, 23), "Error Opening Menu File") << snap(2).dump;
    EXPECT_EQ(snap(4).text(5, 28, 23), "Error Opening Menu File") << snap(4).dump;
    EXPECT_FALSE(std::filesystem::exists(printer_)) << "nothing went to the printer";
    EXPECT_EQ(read_bytes("C/MENU/RO.MNU"), before);
}

// One way for a save to fail. The kind, error and short_count go to dos_inject_fault as they are;
// short_count is -1 where the fault is an error code.
struct SaveFaultCase {
    const char* name;
    int kind;
    int error;
    int short_count;
    const char* message;
};
class SaveFault : public EditorFixture, public ::testing::WithParamInterface<SaveFaultCase> {};
// The idle callback captures nothing, so it reaches the case of the running test through this
// pointer. It must be set before run.
const SaveFaultCase* g_fault = nullptr;

TEST_P(SaveFault, ErrorIsShownInTheWindowAndTheOldFileStays) {
    const SaveFaultCase& c = GetParam();
    Menu m = make_menu({{"One"}, {"Two"}});
    write_menu("C/MENU/TEST.MNU", m);
    std::string before = read_bytes("C/MENU/TEST.MNU");
    // The deletion makes the menu in memory differ from the file, so the checks at the end can
    // tell which of the two a failed save has touched.
    phase({ALT_D, 'y', ALT_S});
    phase({RET});
    phase({ESC});
    phase({ALT_X, 'Y'});
    // The fault is armed once the editor has read the file.
    g_fault = &c;
    // g_next_phase is 1 once the first phase has been handed out, and the script is done once its
    // keys are used up: the save window is then open and Return comes next. The fault has to be
    // set before idle_hook, which carries the script on to that Return.
    fake_on_idle([] {
        if (g_next_phase == 1 && fake_script_done())
            dos_inject_fault(g_fault->kind, g_fault->error, 1, g_fault->short_count);
        idle_hook();
    });
    run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
    const Snapshot& s = snap(2);
    EXPECT_TRUE(s.shows(5, 28, {c.message}, {std::string(23, 'M')}, {{'M', 0x9E}})) << s.dump;
    EXPECT_TRUE(state_.changed) << "a failed save leaves the menu changed";
    // In the two write cases the create has already succeeded, so this holds only if a save does
    // not write straight over the old file.
    EXPECT_EQ(read_bytes("C/MENU/TEST.MNU"), before);
    EXPECT_EQ(menu().header.item_count, 1);
}

// disk_full has no error code, because DOS reports a full disk as a write that succeeds with fewer
// bytes than asked. The editor must therefore compare the count as well as check the error.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFault,
    ::testing::Values(
        SaveFaultCase{"create", FAULT_CREATE, DOS_ACCESS_DENIED, -1, "Error Opening Menu File"},
        SaveFaultCase{"disk_full", FAULT_WRITE, DOS_OK, 100, "Error Writing Menu File"},
        SaveFaultCase{"write_fault", FAULT_WRITE, DOS_WRITE_FAULT, -1, "Error Writing Menu File"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ print

std::string printed(const std::string& path) {
    // Binary mode keeps each "\r\n" and form feed as printed. A file that can't be opened gives an
    // empty string, so a test then fails on the text it looks for.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at form feeds and drops them. The piece after the last one is always added, even when
// empty, so n form feeds give n + 1 entries: "a\fb\f" becomes "a", "b" and "".
std::vector<std::string> pages_of(const std::string& report) {
    std::vector<std::string> pages;
    size_t start = 0, ff;
    while ((ff = report.find('\f', start)) != std::string::npos) {
        pages.push_back(report.substr(start, ff - start));
        start = ff + 1;
    }
    pages.push_back(report.substr(start));
    return pages;
}

TEST_F(FilesTest, PrintQuestionAndReportOfOneItem) {
    Menu m = make_menu({{"  Word Processor", ITEM_COMMAND, 4, "SECRET", "WP"}});
    m.header.help_file[0] = '\0';
    std::strcpy(m.header.heading[2], "   Third   ");
    m.items[0].diskette_drive = 'A';
    std::strcpy(m.items[0].diskette_message, "Insert the WP diskette");
    std::memcpy(m.items[0].access_rights, "AB", 2);
    phase({ALT_P});
    // The 'q' is no answer and must leave the question standing; the 'y' after it starts the
    // report.
    phase({'q', 'y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& q = snap(1);
    EXPECT_EQ(q.text(2, 32, 16), "Print Menu File?") << q.dump;
    EXPECT_TRUE(
        q.shows(1, 30, {"╔══════════════════╗", "║ Print Menu File? ║", "╚══════════════════╝"}));
    // The box covers columns 30 to 49. One column more on each side is compared, so damage beside
    // the frame would show too.
    EXPECT_EQ(snap(2).text(1, 29, 22), snap(0).text(1, 29, 22)) << "the area is restored";
    std::string report = printed(printer_);
    EXPECT_EQ(report.find("SECRET"), std::string::npos) << "no password on paper";
    std::vector<std::string> pages = pages_of(report);
    ASSERT_EQ(pages.size(), 2u) << report;  // one page, then what follows the last form feed
    EXPECT_EQ(pages[1], "\r\n");
    const std::string& p = pages[0];
    // Date from column 4, the page at column 39, the time ending at column 79.
    std::string line = p.substr(0, p.find("\r\n"));
    ASSERT_EQ(line.size(), 80u) << line;
    EXPECT_EQ(line.substr(0, 39), "    1/5/88" + std::string(29, ' '));
    EXPECT_EQ(line.substr(39, 8), "Page: 1 ");
    // The time runs from column 70 to 79 as "9:05:", two digits of seconds and " am". The seconds
    // at 75 and 76 are not compared, so the test does not depend on them.
    EXPECT_EQ(line.substr(70, 5), "9:05:");
    EXPECT_EQ(line.substr(77), " am");
    EXPECT_EQ(p.substr(80, 4), "\r\n\r\n");
    // A heading is centred with 43 minus half its length, rounded down, blanks before it: "Heading
    // One" has 11 characters, so 43 - 5 = 38. "Third" gets 43 - 2 = 41. Its line end follows
    // directly, which shows that the blanks stored after it are not printed.
    EXPECT_NE(p.find("\r\n\r\n" + std::string(38, ' ') + "Heading One\r\n" + std::string(34, ' ') +
                     "Second Heading Line\r\n" + std::string(41, ' ') + "Third\r\n\r\n    " +
                     std::string(76, '-') + "\r\n\r\n    Menu File Name"),
              std::string::npos)
        << p;
    EXPECT_NE(
        p.find("    Menu File Name\r\n    --------------\r\n    \\MENU\\TEST.MNU\r\n\r\n\r\n"),
        std::string::npos);
    // An empty help file name still gets its line, which then holds just the four blanks of the
    // margin.
    EXPECT_NE(p.find("    Info/Help File Name\r\n    -------------------\r\n    \r\n\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(p.find("    Heading Color:                    Yellow\r\n"
                     "    Date/Level/Time Color:            Light Cyan\r\n"),
              std::string::npos);
    EXPECT_NE(p.find("    Inner Frame Shadow Color:         Black\r\n"), std::string::npos);
    EXPECT_NE(p.find("    User Prompt Message Color:        White\r\n\r\n\r\n"
                     "    Menu Selection Items\r\n    " +
                     std::string(76, '-') + "\r\n"),
              std::string::npos);
    // The leading blanks of the description are not printed, but the quick key position 4 still
    // counts them from zero, which makes it the 'r' of "Word". ESC G and ESC H switch the emphasis
    // on and off around that letter. The password line shows ten asterisks for a password of six
    // letters, and the access rights are filled with blanks to 30 places.
    EXPECT_NE(
        p.find("    Item Description:       Wo\x1bGr\x1bHd Processor\r\n"
               "    Item Type:              Command\r\n"
               "    Prompt Type:            None\r\n"
               "    Return Type:            None\r\n"
               "    Command Line Prompt:    \r\n"
               "    Command Line:           WP\r\n"
               "    Parameters Line Prompt: \r\n"
               "    Parameters Line:        \r\n"
               "    Password:               **********\r\n"
               "    Access Rights:          AB" +
               std::string(28, ' ') +
               "\r\n"
               "    Insert Diskette:        A     Message: Insert the WP diskette\r\n\r\n\r\n    " +
               std::string(76, '-') + "\r\n\r\n    *** End of Menu File ***\r\n"),
        std::string::npos)
        << p;
}

TEST_F(FilesTest, SixteenItemsPrintOnFivePages) {
    Menu m = numbered_menu(16);
    // A comment item with a quick key position inside its text, and below it a command whose
    // position lies beyond its text. Neither may print an escape code, which the last check of the
    // test looks for in the whole report.
    m.items[3].item_type = ITEM_COMMENT;
    m.items[3].quick_key_pos = 1;
    m.items[4].quick_key_pos = 30;  // past the description
    phase({ALT_P, 'Y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::vector<std::string> pages = pages_of(printed(printer_));
    // Five pages and the piece behind the last form feed.
    ASSERT_EQ(pages.size(), 6u);
    // The first page also carries the file names, headings and colours, so it has room for one
    // item; the others take up to four. 1 + 4 + 4 + 4 + 3 = 16.
    const int items_per_page[5] = {1, 4, 4, 4, 3};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string& p = pages[i];
        // The search position moves one past each match, or find would return the same one
        // forever.
        size_t count = 0, at = 0;
        while ((at = p.find("Item Description:", at)) != std::string::npos) ++count, ++at;
        EXPECT_EQ(count, static_cast<size_t>(items_per_page[i]));
        std::string page = "Page: " + std::to_string(i + 1);
        EXPECT_NE(p.find(page), std::string::npos);
        EXPECT_EQ(p.find("Color Selections") != std::string::npos, i == 0);
    }
    EXPECT_NE(pages[4].find("*** End of Menu File ***"), std::string::npos);
    EXPECT_EQ(printed(printer_).find('\x1b'), std::string::npos)
        << "no emphasis for a comment or a quick key past the description";
}

TEST_F(FilesTest, TypesOutsideTheirTablesPrintAsNumbers) {
    Menu m = make_menu({{"One"}});
    m.items[0].item_type = 9;
    m.items[0].prompt_type = 0;
    // Must print as 200; the same byte read as signed would give -56.
    m.items[0].return_type = 200;
    phase({ALT_P, 'y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string report = printed(printer_);
    EXPECT_NE(report.find("    Item Type:              9\r\n"
                          "    Prompt Type:            0\r\n"
                          "    Return Type:            200\r\n"),
              std::string::npos)
        << report;
}

TEST_F(FilesTest, HeaderLineWithoutClockHoldsOnlyThePage) {
    Menu m = make_menu({{"One"}});
    // With this status colour, whose two colour nibbles are equal, the report prints neither date
    // nor time. The line still keeps its 80 columns: 39 blanks, 7 characters of page text and 34
    // blanks.
    m.header.status_color = 0x11;
    phase({ALT_P, 'y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string report = printed(printer_);
    std::string header = std::string(39, ' ') + "Page: 1" + std::string(34, ' ') + "\r\n\r\n";
    EXPECT_EQ(report.substr(0, header.size()), header);
    // The empty third heading line: blanks only.
    EXPECT_NE(report.find("Second Heading Line\r\n" + std::string(43, ' ') + "\r\n\r\n    ---"),
              std::string::npos)
        << report;
}

struct HeaderCase {
    const char* name;
    const char* config;  // first 23 bytes of TAVOCNFG.DAT; null: no file
    const char* date;    // as printed from column 4
    int time_col;        // where the time starts; 0: no time
    const char* time;    // its first characters
};
class PrintHeader : public EditorFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(PrintHeader, PageTextStandsAtColumn39AndTheTimeEndsTheLine) {
    const HeaderCase& c = GetParam();
    // The nine blanks bring the 23 given bytes to a file of 32. With a null config no file is
    // written, and the editor has to fall back on its own date and time style.
    if (c.config) write_bytes("C/MENU/TAVOCNFG.DAT", std::string(c.config) + std::string(9, ' '));
    Menu m = make_menu({{"One"}});
    // 78 characters give the smallest indent checked here: 43 - 39 = 4 blanks.
    std::string heading(78, 'H');
    std::strcpy(m.header.heading[0], heading.c_str());
    phase({ALT_P, 'y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string report = printed(printer_);
    std::string line = report.substr(0, report.find("\r\n"));
    ASSERT_EQ(line.size(), 80u) << line;
    std::string date = c.date;
    EXPECT_EQ(line.substr(0, 4 + date.size()), "    " + date);
    // The page text stays at column 39 whatever the length of the date: "January 5, 1988" has 15
    // characters, so 4 + 15 + 20 = 39.
    EXPECT_EQ(line.substr(4 + date.size(), 35 - date.size()), std::string(35 - date.size(), ' '));
    EXPECT_EQ(line.substr(39, 7), "Page: 1");
    if (c.time_col == 0) {
        EXPECT_EQ(line.substr(46), std::string(34, ' '));
    } else {
        // The time is set against the right edge, so its start depends on its length: ten
        // characters with " am" start at 70, eight without it at 72.
        EXPECT_EQ(line.substr(46, c.time_col - 46), std::string(c.time_col - 46, ' '));
        EXPECT_EQ(line.substr(c.time_col, std::strlen(c.time)), c.time);
    }
    EXPECT_NE(report.find("\r\n\r\n    " + heading + "\r\n"), std::string::npos)
        << "a full heading line has four blanks in front";
}

INSTANTIATE_TEST_SUITE_P(Styles, PrintHeader,
                         ::testing::Values(HeaderCase{"fallback", nullptr, "1/5/88", 70, "9:05:"},
                                           HeaderCase{"ten_characters", "N51YN00NN0000N00NNNNNNN",
                                                      "01-05-1988", 72, "09:05:"},
                                           HeaderCase{"month_name_no_time",
                                                      "N10YN00NN0000N00NNNNNNN", "January 5, 1988",
                                                      0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, PrinterNotReadyIsShownOnTheStatusLineAndAsksAgain) {
    // The folder in this path does not exist, so the printer file can't be opened. The variable is
    // set before the machine is started again, so that the new start sees it, and the fake console
    // is installed anew after that.
    setenv("TAVO_PRINTER", (folder_ + "/no/such/dir/out").c_str(), 1);
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    fake_console_install();
    Menu m = make_menu({{"One"}});
    phase({ALT_P, 'y'});
    phase({ESC});
    // Esc only closes the message and the question comes back, so it needs an 'n' before Alt-X can
    // leave the editor.
    phase({'n'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string text = "Printer Not Ready - Esc To Continue";
    // The message is 35 characters long and centred: (81 - 35) / 2 = 23 is its first column.
    EXPECT_EQ(snap(1).text(23, (81 - 35) / 2, 35), text) << snap(1).dump;
    EXPECT_EQ(snap(2).text(2, 32, 16), "Print Menu File?");
}

// A print command that fails, or takes nothing of its job, is a printer
// that is not ready.
class FailingPrinter : public EditorFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingPrinter, IsPrinterNotReadySaidOnce) {
    // A value that starts with '|' is a shell command that gets the report on its input, not a
    // file name.
    setenv("TAVO_PRINTER", GetParam(), 1);
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    fake_console_install();
    Menu m = make_menu({{"One"}});
    phase({ALT_P, 'y'});
    phase({ESC});
    phase({'n'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string text = "Printer Not Ready - Esc To Continue";
    EXPECT_EQ(snap(1).text(23, (81 - 35) / 2, 35), text) << snap(1).dump;
    EXPECT_EQ(snap(1).beeps, snap(0).beeps + 1) << "said once";
    EXPECT_EQ(snap(2).text(2, 32, 16), "Print Menu File?");
}

// The first command reads the whole job and fails only by its exit status; the second never reads
// its input. Both must end in the same message.
INSTANTIATE_TEST_SUITE_P(Commands, FailingPrinter,
                         ::testing::Values("|cat > /dev/null; exit 3", "|sleep 60"),
                         [](const auto& info) {
                             // The parameters are shell commands, and GoogleTest accepts only
                             // letters, digits and underscores in a test name, so the index picks
                             // the name. A third command needs a name of its own, as duplicates
                             // are refused.
                             return std::string(info.index == 0 ? "failing" : "taking_nothing");
                         });

TEST_F(FilesTest, EscWhilePrintingStopsTheReport) {
    Menu m = numbered_menu(16);
    // Esc is queued right behind the 'y', so it is already waiting when printing begins. Sixteen
    // items make five pages, which leaves plenty of report to cut short; the closing line must
    // then be absent.
    phase({ALT_P, 'y', ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string report = printed(printer_);
    EXPECT_EQ(report.find("End of Menu File"), std::string::npos);
    EXPECT_EQ(snap(1).text(1, 29, 22), snap(0).text(1, 29, 22)) << "closed without a message";
}

}  // namespace
