// Heading, help file name and colour settings on the fake console, and the
// conversions between attribute bytes and colour settings.
#include "editor/tests/editor_fixture.h"

using namespace editor_test;

namespace {

// One row per attribute byte, with the two settings it stands for. The foreground runs from 0 to
// 31 because the blink bit counts as 16 in it; the background has three bits, so 0 to 7.
struct SplitCase {
    uint8_t attribute;
    int foreground, background;
};

// Checks both directions against fixed numbers. For 0x9C the low four bits give 12 and the set top
// bit adds 16, so the foreground is 28; the three bits between them give background 1.
TEST(SplitColor, SplitsAndJoinsBackToTheSameByte) {
    const SplitCase cases[] = {
        {0x00, 0, 0}, {0x1F, 15, 1}, {0x70, 0, 7}, {0x8E, 30, 0}, {0xF7, 23, 7}, {0x9C, 28, 1},
    };
    for (const SplitCase& c : cases) {
        SplitColor s = split_color(c.attribute);
        // The attribute is streamed as int because a uint8_t would be printed as a character, not
        // as a number.
        EXPECT_EQ(s.foreground, c.foreground) << int(c.attribute);
        EXPECT_EQ(s.background, c.background) << int(c.attribute);
        // Joins the numbers of the table, not those in s, so a wrong split can't hide or cause a
        // failure here. For 0xF7, foreground 23 is 16 + 7: the top bit, 7 in the low bits, and
        // background 7 in between.
        EXPECT_EQ(join_color(c.foreground, c.background), c.attribute) << int(c.attribute);
    }
}

// Pins the exact spelling, including "Grey" for 7 but "Gray" for 8. The upper sixteen names must
// be the lower sixteen in the same order with "/Blinking" added, so that index i + 16 is the
// blinking form of colour i.
TEST(ColorNames, NameEveryValueOfASetting) {
    EXPECT_STREQ(COLOR_NAMES[7], "Light Grey");
    EXPECT_STREQ(COLOR_NAMES[8], "Dark Gray");
    EXPECT_STREQ(COLOR_NAMES[16], "Black/Blinking");
    EXPECT_STREQ(COLOR_NAMES[31], "White/Blinking");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::string(COLOR_NAMES[i + 16]), std::string(COLOR_NAMES[i]) + "/Blinking");
}

// The four text colours have a foreground setting only. Their background must come from
// SET_OUTER_BG, so each expected byte except the shadow's has 4 in its background bits.
TEST(ColorSettings, StatusHeadingMessageAndPromptTakeTheOuterBackground) {
    // Settings not assigned below stay 0, which is black; the inner background is one of them.
    uint8_t s[COLOR_SETTINGS] = {};
    s[SET_OUTER_FG] = 15;
    s[SET_OUTER_BG] = 4;
    s[SET_STATUS] = 20;  // red, blinking
    s[SET_HEADING] = 14;
    s[SET_MESSAGES] = 0;
    s[SET_PROMPT] = 9;
    s[SET_SHADOW] = 3;
    s[SET_INNER_FG] = 1;
    MenuHeader h{};
    settings_to_colors(s, &h);
    EXPECT_EQ(h.outer_frame_color, 0x4F);
    // 20 is 16 + 4: the 16 becomes the top bit 0x80, the 4 stays in the low bits, and outer
    // background 4 adds 0x40, which makes 0xC4.
    EXPECT_EQ(h.status_color, 0xC4);
    EXPECT_EQ(h.heading_color, 0x4E);
    EXPECT_EQ(h.message_color, 0x40);
    EXPECT_EQ(h.prompt_color, 0x49);
    // The shadow's colour goes into the background bits with foreground 0, so 3 becomes 0x30. The
    // outer background plays no part in it.
    EXPECT_EQ(h.shadow_color, 0x30);
    // Inner foreground 1, inner background 0 and outer background 4 differ, so the box counts as
    // visible.
    EXPECT_EQ(h.box_visible, 1);
}

// The three settings that decide whether the inner box can be seen, and the expected flag: 0 for
// hidden, 1 for visible.
struct BoxCase {
    int outer_bg, inner_fg, inner_bg;
    int box_visible;
};

// All three colours have to be equal for a hidden box. The rows with 1 and 2 change one of them at
// a time, so a comparison that leaves out a pair would fail. In the last row 17 is blue plus 16
// for blinking, which is not equal to 1.
TEST(ColorSettings, BoxIsInvisibleOnlyWhenFrameAndOuterBackgroundAreOneColour) {
    const BoxCase cases[] = {
        {1, 1, 1, 0}, {0, 0, 0, 0}, {7, 7, 7, 0},  {1, 1, 2, 1},
        {1, 2, 1, 1}, {2, 1, 1, 1}, {1, 17, 1, 1},  // blinking blue is another colour
    };
    for (const BoxCase& c : cases) {
        // A new zeroed array and header for each row, so that nothing carries over from the case
        // before.
        uint8_t s[COLOR_SETTINGS] = {};
        s[SET_OUTER_BG] = static_cast<uint8_t>(c.outer_bg);
        s[SET_INNER_FG] = static_cast<uint8_t>(c.inner_fg);
        s[SET_INNER_BG] = static_cast<uint8_t>(c.inner_bg);
        MenuHeader h{};
        settings_to_colors(s, &h);
        // The message prints the three colours without separators: outer background 1, inner
        // foreground 17 and inner background 1 appear as 1171.
        EXPECT_EQ(h.box_visible, c.box_visible) << c.outer_bg << c.inner_fg << c.inner_bg;
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SettingsTest : public EditorFixture {};

// Each phase is a group of keys, and snap(n) is the screen after n phases, with snap(0) the main
// screen before the first key. Here snap(1) is the open window and snap(4) the main screen after
// Return.
TEST_F(SettingsTest, EditHeadingWindowAndReturn) {
    Menu m = make_menu({{"One"}});
    // 78 characters fill a heading line exactly: the 80 columns less the two frame columns.
    std::string long_line(78, 'L');
    phase({ALT_H});
    // Empties the first line, then goes to the second and empties that as well, so the long text
    // doesn't mix with the old heading.
    phase({CTRL_END, TAB, CTRL_END});
    // No key follows the text. The full line moves the cursor on by itself, which is why "third"
    // lands in heading[2] without a TAB.
    phase_text(long_line.c_str(), {});
    phase_text("third", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    // Adds the dump of this screen to the message of every check that fails in the rest of the
    // test.
    SCOPED_TRACE(s.dump);
    // The first list holds the characters and the second has a letter for the attribute of each
    // cell, which the third list translates. In this window 'a' is the frame, 'b' the title, 'c'
    // the input lines and 'd' the key hints.
    EXPECT_TRUE(s.shows(
        4, 0,
        {"╔═╡ Edit Heading Window ╞══════════════════════════════════════════════════════╗",
         "║                                                                              ║",
         "║Heading One                                                                   ║",
         "║Second Heading Line                                                           ║",
         "║                                                                              ║",
         "╟───────────────────────────────────────┬──────────────────────────────────────╢",
         "║         Return - Save Changes         │             Esc - Exit               ║",
         "╚═══════════════════════════════════════╧══════════════════════════════════════╝"},
        {"aaabbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "acccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "acccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "acccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaadddddddddddddddddddddaaaaaaaaaaaaaaaaaaaaaaaddddddddddaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1A}}));
    // Reads 21 characters from row 4, column 3, both counted from 0. This and the next three
    // checks find the texts on their own, apart from the comparison of the whole window.
    EXPECT_EQ(s.text(4, 3, 21), " Edit Heading Window ");
    EXPECT_EQ(s.text(10, 10, 21), "Return - Save Changes");
    EXPECT_EQ(s.text(10, 54, 10), "Esc - Exit");
    EXPECT_EQ(s.text(6, 1, 12), "Heading One ");
    const MenuHeader& h = menu().header;
    EXPECT_STREQ(h.heading[0], "");
    EXPECT_EQ(std::string(h.heading[1]), long_line);
    EXPECT_STREQ(h.heading[2], "third");
    EXPECT_TRUE(state_.changed);
    // The main screen shows the new lines: blank, from column 1, centred.
    const Snapshot& after = snap(4);
    // The emptied first heading must overwrite the old "Heading One" with blanks.
    EXPECT_EQ(after.text(1, 1, 78), std::string(78, ' ')) << after.dump;
    EXPECT_EQ(after.text(2, 1, 78), long_line);
    // Centring 5 characters in 80 columns leaves 75; the odd one goes to the left, so the text
    // starts at column 38.
    EXPECT_EQ(after.text(3, 38, 5), "third");
    // Row 5 lay under the window, which covered rows 4 to 11, so equality with the first screen
    // shows that the background was put back.
    EXPECT_EQ(after.text(5, 0, 80), snap(0).text(5, 0, 80)) << "the window is gone";
}

// The first line is emptied and given new text before ESC, so there is a real edit to drop.
// Neither the header nor the changed flag may show a trace of it.
TEST_F(SettingsTest, EditHeadingEscKeepsTheOldLines) {
    Menu m = make_menu({{"One"}});
    phase({ALT_H, CTRL_END});
    phase_text("New", {ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_STREQ(menu().header.heading[0], "Heading One");
    EXPECT_FALSE(state_.changed);
    // One read of 960 characters runs across the row ends and takes in rows 0 to 11, down to the
    // last row of the window.
    EXPECT_EQ(snap(2).text(0, 0, 80 * 12), snap(0).text(0, 0, 80 * 12));
}

// The name is typed in small letters and must come back in capitals. The window is compared in
// snap(1), before CTRL_END, so it still shows the old name.
TEST_F(SettingsTest, HelpFileNameIsStoredInUpperCase) {
    Menu m = make_menu({{"One"}});
    phase({ALT_I});
    phase({CTRL_END});
    phase_text("\\menu\\dos.hlp", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // Without a list of attributes only the characters are compared.
    EXPECT_TRUE(s.shows(4, 8,
                        {"╔═╡ Info/Help File Window ╞═════════════════════════════════════╗",
                         "║                                                               ║",
                         "║ File Name: \\MENU\\MAIN.HLP                                     ║",
                         "╟───────────────────────────────┬───────────────────────────────╢",
                         "║     Return - Save Changes     │           Esc - Exit          ║",
                         "╚═══════════════════════════════╧═══════════════════════════════╝"}));
    EXPECT_EQ(s.text(4, 11, 23), " Info/Help File Window ");
    EXPECT_EQ(s.text(6, 10, 10), "File Name:");
    EXPECT_EQ(s.text(6, 21, 15), "\\MENU\\MAIN.HLP ");
    EXPECT_EQ(s.text(8, 14, 21), "Return - Save Changes");
    EXPECT_EQ(s.text(8, 52, 10), "Esc - Exit");
    EXPECT_STREQ(menu().header.help_file, "\\MENU\\DOS.HLP");
    EXPECT_TRUE(state_.changed);
}

// Opening the window shows the instructions on the right; the sample replaces them only after an
// arrow key. The list shows 12 settings, and the arrow in its bottom left corner says that more
// follow.
TEST_F(SettingsTest, ColorWindowLayoutBeforeTheFirstArrowKey) {
    Menu m = make_menu({{"One"}});
    phase({ALT_C});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // In the palette, letters stand for single colours. The upper row holds colours 0 to 15 as
    // 0x10 to 0x1F and the lower one the blinking colours as 0x90 to 0x9F, three cells each. The
    // marker sits over the middle cell: colour 15 starts at 16 + 3 * 15 = 61, so the arrow is at
    // column 62.
    EXPECT_TRUE(s.shows(
        1, 8,
        {"╔═╡ Set Colors Window ╞═══════════════╤════════════════════════╗",
         "║                                     │                        ║",
         "║  → Outer Frame Foreground Color     │ Use the up and down    ║",
         "║    Outer Frame Background Color     │ arrows to select       ║",
         "║    Inner Frame Foreground Color     │ settings.              ║",
         "║    Inner Frame Background Color     │                        ║",
         "║    Inner Frame Shadow Color         │ Use the left and right ║",
         "║    Unselected Item Foreground Color │ arrows to select       ║",
         "║    Unselected Item Background Color │ colors.                ║",
         "║    Selected Item Foreground Color   │                        ║",
         "║    Selected Item Background Color   │ Background and shadow  ║",
         "║    Date/Level/Time Color            │ colors are limited     ║",
         "║    Screen Heading Color             │ to the first eight     ║",
         "║ ↓  Screen Messages Color            │ selections.            ║",
         "╟─────────────────────────────────────┴────────────────────────╢",
         "║                                                     ↓        ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "╟──────────────────────────┬──────────────────┬────────────────╢",
         "║   ↑ ↓ ← → - Item/Color   │   Return - Set   │   Esc - Exit   ║",
         "╚══════════════════════════╧══════════════════╧════════════════╝"},
        {"aaabbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaacabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbbbbaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbaaaaaaaaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbaaaaaaaaaaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbbbbbbaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbbbaaaaaa",
         "aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbbbbbbbbaaaaaa",
         "aadaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbabbbbbbbbbbbbaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacaaaaaaaaa",
         "aaaaaaaaeeefffggghhhiiijjjkkklllmmmnnnooodddaaapppbbbcccaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaqqqrrrssstttuuuvvvwwwxxxyyyzzzAAABBBCCCDDDEEEFFFaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaoaoaoaoaooooooooooooaaaaaaaooooooooooooaaaaaaaooooooooooaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1B}, {'e', 0x10}, {'f', 0x11}, {'g', 0x12},
         {'h', 0x13}, {'i', 0x14}, {'j', 0x15}, {'k', 0x16}, {'l', 0x17}, {'m', 0x18}, {'n', 0x19},
         {'o', 0x1A}, {'p', 0x1D}, {'q', 0x90}, {'r', 0x91}, {'s', 0x92}, {'t', 0x93}, {'u', 0x94},
         {'v', 0x95}, {'w', 0x96}, {'x', 0x97}, {'y', 0x98}, {'z', 0x99}, {'A', 0x9A}, {'B', 0x9B},
         {'C', 0x9C}, {'D', 0x9D}, {'E', 0x9E}, {'F', 0x9F}}));
    EXPECT_EQ(s.text(1, 11, 19), " Set Colors Window ");
    EXPECT_EQ(s.text(3, 13, 28), "Outer Frame Foreground Color");
    EXPECT_EQ(s.text(3, 48, 19), "Use the up and down") << "instructions where the sample goes";
    EXPECT_EQ(s.text(14, 13, 21), "Screen Messages Color");
    // Palette: colour c at column 16 + 3c on the window's background.
    EXPECT_EQ(s.text(22, 20, 12), "- Item/Color");
    EXPECT_EQ(s.text(22, 39, 12), "Return - Set");
    EXPECT_EQ(s.text(22, 58, 10), "Esc - Exit");
    // Markers: setting 0 (outer foreground 15, white) selected.
    EXPECT_EQ(snap(2).text(1, 8, 64), snap(0).text(1, 8, 64)) << "Esc restores";
    EXPECT_FALSE(state_.changed);
}

// The first DOWN selects the second setting and brings up the sample; the others run to the end of
// the list. With 17 settings and 12 rows, the last view starts at the sixth setting.
TEST_F(SettingsTest, ArrowKeysDrawTheSampleAndScrollTheList) {
    Menu m = make_menu({{"One"}});
    std::vector<int> to_last;
    // Sixteen more from the second setting: fifteen reach the seventeenth and last one, and the
    // sixteenth has nowhere to go and beeps. The list doesn't wrap, unlike the colours.
    for (int i = 0; i < 16; ++i) to_last.push_back(DOWN);
    phase({ALT_C, DOWN});
    // The keys were built in a loop, so the vector is added to the phases directly.
    g_phases.push_back(to_last);  // 16 more: one beep at the end
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // Where a marker has moved away, its cell is blank again but keeps the marker's attribute
    // 0x1F. That is why the attribute rows have a 'b' at the first setting and over colour 15,
    // beside those at the new places: the second setting and colour 1.
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // the sample's frame; items filled to the box's width; the shadow.
    EXPECT_TRUE(s.shows(
        2, 8,
        {"║                                     │ ╔═══Date/Level/Time══╗ ║",
         "║    Outer Frame Foreground Color     │ ║       Heading      ║ ║",
         "║  → Outer Frame Background Color     │ ║                    ║ ║",
         "║    Inner Frame Foreground Color     │ ║ ┌────────────────┐ ║ ║",
         "║    Inner Frame Background Color     │ ║ │Comment Item    │ ║ ║",
         "║    Inner Frame Shadow Color         │ ║ │Selected Item   │ ║ ║",
         "║    Unselected Item Foreground Color │ ║ │Unselected Item │ ║ ║",
         "║    Unselected Item Background Color │ ║ └────────────────┘ ║ ║",
         "║    Selected Item Foreground Color   │ ║                    ║ ║",
         "║    Selected Item Background Color   │ ║                    ║ ║",
         "║    Date/Level/Time Color            │ ╟───────Prompt───────╢ ║",
         "║    Screen Heading Color             │ ║      Messages      ║ ║",
         "║ ↓  Screen Messages Color            │ ╚════════════════════╝ ║",
         "╟─────────────────────────────────────┴────────────────────────╢",
         "║           ↓                                                  ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "╟──────────────────────────┬──────────────────┬────────────────╢",
         "║   ↑ ↓ ← → - Item/Color   │   Return - Set   │   Esc - Exit   ║"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbcccccccccccccccbbbaa",
         "aaabadddddddddddddddddddddddddddddddddadbbbbbbbbdddddddbbbbbbbaa",
         "aaabadddddddddddddddddddddddddddddddddadbbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbbddddddddddddddddddbbaa",
         "aaaaaddddddddddddddddddddddddddddaaaaaaabedffffffffffffffffdbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbedggggggggggggggggdbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbedahhhhhhhhhhhhhhhdbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbeddddddddddddddddddbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbeeeeeeeeeeeeeeeeeebbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaadddddddddddddddddddddddddddddddddadbbbbbbbiiiiiiiibbbbbbbaa",
         "aacaadddddddddddddddddddddddddddddddddadbbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaabaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabaaaaaaaaa",
         "aaaaaaaajjjkkklllfffmmmnnnooohhhpppqqqiiicccaaarrrdddbbbaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaassstttuuuvvvwwwxxxyyyzzzAAABBBCCCDDDEEEFFFGGGHHHaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaiaiaiaiaiiiiiiiiiiiiaaaaaaaiiiiiiiiiiiiaaaaaaaiiiiiiiiiiaaaa"},
        {{'a', 0x1C}, {'b', 0x1F}, {'c', 0x1B}, {'d', 0x1E}, {'e', 0x00}, {'f', 0x13}, {'g', 0x70},
         {'h', 0x17}, {'i', 0x1A}, {'j', 0x10}, {'k', 0x11}, {'l', 0x12}, {'m', 0x14}, {'n', 0x15},
         {'o', 0x16}, {'p', 0x18}, {'q', 0x19}, {'r', 0x1D}, {'s', 0x90}, {'t', 0x91}, {'u', 0x92},
         {'v', 0x93}, {'w', 0x94}, {'x', 0x95}, {'y', 0x96}, {'z', 0x97}, {'A', 0x98}, {'B', 0x99},
         {'C', 0x9A}, {'D', 0x9B}, {'E', 0x9C}, {'F', 0x9D}, {'G', 0x9E}, {'H', 0x9F}}));
    EXPECT_EQ(s.text(2, 52, 15), "Date/Level/Time");
    EXPECT_EQ(s.text(3, 56, 7), "Heading");
    EXPECT_EQ(s.text(6, 51, 12), "Comment Item");
    EXPECT_EQ(s.text(12, 56, 6), "Prompt");
    EXPECT_EQ(s.text(13, 55, 8), "Messages");
    const Snapshot& last = snap(2);
    // Counted against the earlier snapshot, so beeps from before these keys don't matter.
    EXPECT_EQ(last.beeps, s.beeps + 1);
    EXPECT_EQ(last.text(14, 13, 25), "User Prompt Message Color") << last.dump;
    // The sixth setting is now in the top row, and an up arrow beside it replaces the down arrow
    // at the bottom.
    EXPECT_EQ(last.text(3, 13, 32), "Unselected Item Foreground Color");
    // the sample stays right of the list.
    EXPECT_TRUE(last.shows(2, 8,
                           {"║                                     │ ╔═══Date/Level/Time══╗ ║",
                            "║ ↑  Unselected Item Foreground Color │ ║       Heading      ║ ║",
                            "║    Unselected Item Background Color │ ║                    ║ ║",
                            "║    Selected Item Foreground Color   │ ║ ┌────────────────┐ ║ ║",
                            "║    Selected Item Background Color   │ ║ │Comment Item    │ ║ ║",
                            "║    Date/Level/Time Color            │ ║ │Selected Item   │ ║ ║",
                            "║    Screen Heading Color             │ ║ │Unselected Item │ ║ ║",
                            "║    Screen Messages Color            │ ║ └────────────────┘ ║ ║",
                            "║    Quick Key Foreground Color       │ ║                    ║ ║",
                            "║    Quick Key Background Color       │ ║                    ║ ║",
                            "║    Comment Lines Foreground Color   │ ╟───────Prompt───────╢ ║",
                            "║    Comment Lines Background Color   │ ║      Messages      ║ ║",
                            "║  → User Prompt Message Color        │ ╚════════════════════╝ ║",
                            "╟─────────────────────────────────────┴────────────────────────╢",
                            "║                                                     ↓        ║",
                            "║       ████████████████████████████████████████████████       ║",
                            "║                                                              ║",
                            "║       ████████████████████████████████████████████████       ║",
                            "║                                                              ║",
                            "╟──────────────────────────┬──────────────────┬────────────────╢",
                            "║   ↑ ↓ ← → - Item/Color   │   Return - Set   │   Esc - Exit   ║"}));
}

// One run of the colour window: the keys to press and the attributes expected in the header
// afterwards. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
struct WrapCase {
    const char* name;
    std::vector<int> keys;  // in the window, before Return
    int outer, status, inner;
    int box_visible;
};
// WithParamInterface adds only the parameter. The Test base comes from EditorFixture already, and
// TestWithParam would bring in a second one.
class ColorWrap : public EditorFixture, public ::testing::WithParamInterface<WrapCase> {};

// Every case starts from the same three attributes, so a case lists only its key presses and the
// result can be worked out from them.
TEST_P(ColorWrap, SettingsWrapAndReturnStoresTheAttributes) {
    const WrapCase& c = GetParam();
    Menu m = make_menu({{"One"}, {"Two"}});
    // Start values as settings: outer foreground 0 and background 7, status 15, inner foreground 1
    // and background 7. The cases count their steps from these.
    m.header.outer_frame_color = 0x70;  // black on light grey
    m.header.status_color = 0x7F;
    m.header.inner_frame_color = 0x71;
    std::vector<int> keys = {ALT_C};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    // Return ends each list of keys, so the window closes by storing and not by dropping the
    // settings.
    keys.push_back(RET);
    g_phases.push_back(keys);
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(menu().header.outer_frame_color, c.outer);
    EXPECT_EQ(menu().header.status_color, c.status);
    EXPECT_EQ(menu().header.inner_frame_color, c.inner);
    EXPECT_EQ(menu().header.box_visible, c.box_visible);
    // Holds for the case without keys too: Return marks the menu as changed even when the colours
    // are the same as before.
    EXPECT_TRUE(state_.changed);
}

// Foregrounds wrap over 32 values and backgrounds over 8. LEFT from foreground 0 gives 31, so 0x70
// becomes 0xFF. RIGHT from background 7 gives 0, which also turns the status from 0x7F to 0x0F.
// For the invisible box six steps take the inner foreground from 1 to 7, equal to both
// backgrounds. For the hidden status nine DOWNs in all reach the tenth setting, and 17 RIGHTs from
// 15 make 32, which wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, ColorWrap,
    ::testing::Values(WrapCase{"nothing", {}, 0x70, 0x7F, 0x71, 1},
                      WrapCase{"foreground_left_wraps", {LEFT}, 0xFF, 0x7F, 0x71, 1},
                      WrapCase{"background_right_wraps", {DOWN, RIGHT}, 0x00, 0x0F, 0x71, 1},
                      // Inner frame: foreground and background both light grey, as the outer.
                      // Inner frame foreground light grey on light grey, as the outer background.
                      WrapCase{"invisible_box",
                               {DOWN, DOWN, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT},
                               0x70,
                               0x7F,
                               0x77,
                               0},
                      // Date/Level/Time black on a black outer background: hidden.
                      WrapCase{"hidden_status",
                               {DOWN,  RIGHT, DOWN,  DOWN,  DOWN,  DOWN,  DOWN,  DOWN,  DOWN,
                                DOWN,  RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT,
                                RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT},
                               0x00,
                               0x00,
                               0x71,
                               1}),
    [](const auto& info) { return std::string(info.param.name); });

// Outer background, inner foreground and inner background are all 1, so the box is hidden from the
// start. The sample still has the frame characters, but in 0x11, blue on blue, and the cells
// beside and below the box keep the outer colour 0x17 instead of a shadow.
TEST_F(SettingsTest, InvisibleBoxHidesTheSampleShadowAndKeepsItemLengths) {
    // Descriptions of 5 and 16 characters, so that filling them up to a common width would show in
    // the first.
    Menu m = make_menu({{"Short"}, {"Much longer item"}});
    m.header.outer_frame_color = 0x17;
    m.header.inner_frame_color = 0x11;
    // RIGHT and LEFT cancel out, from 7 to 8 and back, but an arrow key is needed to draw the
    // sample. The visit to colour 8 leaves its marker attribute behind, the second 'd' above the
    // palette.
    phase({ALT_C, RIGHT, LEFT});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    // The item bars end with their text: "Comment Item" has its colour for 12 cells and "Selected
    // Item" for 13, and the rest of the 16 are in the outer colour. With a visible box the bars
    // would fill the full width.
    EXPECT_TRUE(s.shows(
        2, 8,
        {"║                                     │ ╔═══Date/Level/Time══╗ ║",
         "║  → Outer Frame Foreground Color     │ ║       Heading      ║ ║",
         "║    Outer Frame Background Color     │ ║                    ║ ║",
         "║    Inner Frame Foreground Color     │ ║ ┌────────────────┐ ║ ║",
         "║    Inner Frame Background Color     │ ║ │Comment Item    │ ║ ║",
         "║    Inner Frame Shadow Color         │ ║ │Selected Item   │ ║ ║",
         "║    Unselected Item Foreground Color │ ║ │Unselected Item │ ║ ║",
         "║    Unselected Item Background Color │ ║ └────────────────┘ ║ ║",
         "║    Selected Item Foreground Color   │ ║                    ║ ║",
         "║    Selected Item Background Color   │ ║                    ║ ║",
         "║    Date/Level/Time Color            │ ╟───────Prompt───────╢ ║",
         "║    Screen Heading Color             │ ║      Messages      ║ ║",
         "║ ↓  Screen Messages Color            │ ╚════════════════════╝ ║",
         "╟─────────────────────────────────────┴────────────────────────╢",
         "║                             ↓                                ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "║       ████████████████████████████████████████████████       ║",
         "║                                                              ║",
         "╟──────────────────────────┬──────────────────┬────────────────╢",
         "║   ↑ ↓ ← → - Item/Color   │   Return - Set   │   Esc - Exit   ║"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbcccccccccccccccbbbaa",
         "aaadaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbeeeeeeebbbbbbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbffffffffffffffffffbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeaaaaaaabbfggggggggggggbbbbfbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbfhhhhhhhhhhhhhbbbfbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbfabbbbbbbbbbbbbbbfbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbffffffffffffffffffbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbddddddbbbbbbbbaa",
         "aaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbiiiiiiiibbbbbbbaa",
         "aacaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaebbbbbbbbbbbbbbbbbbbbbbaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaadaadaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaajjjfffkkkggglllmmmnnnbbbooopppiiicccaaaqqqeeedddaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaarrrssstttuuuvvvwwwxxxyyyzzzAAABBBCCCDDDEEEFFFGGGaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaiaiaiaiaiiiiiiiiiiiiaaaaaaaiiiiiiiiiiiiaaaaaaaiiiiiiiiiiaaaa"},
        {{'a', 0x1C}, {'b', 0x17}, {'c', 0x1B}, {'d', 0x1F}, {'e', 0x1E}, {'f', 0x11}, {'g', 0x13},
         {'h', 0x70}, {'i', 0x1A}, {'j', 0x10}, {'k', 0x12}, {'l', 0x14}, {'m', 0x15}, {'n', 0x16},
         {'o', 0x18}, {'p', 0x19}, {'q', 0x1D}, {'r', 0x90}, {'s', 0x91}, {'t', 0x92}, {'u', 0x93},
         {'v', 0x94}, {'w', 0x95}, {'x', 0x96}, {'y', 0x97}, {'z', 0x98}, {'A', 0x99}, {'B', 0x9A},
         {'C', 0x9B}, {'D', 0x9C}, {'E', 0x9D}, {'F', 0x9E}, {'G', 0x9F}}));
    EXPECT_EQ(menu().header.box_visible, 0);
    EXPECT_STREQ(menu().items[0].description, "Short") << "no padding without a box";
}

// A status colour equal to the outer background hides the date line. The frame is then drawn
// through in its place, both in the sample and on the editor's main screen after Return.
TEST_F(SettingsTest, HiddenStatusColourShowsFrameCharactersInTheSample) {
    Menu m = make_menu({{"One"}});
    m.header.status_color = 0x12;
    std::vector<int> keys = {ALT_C};
    // Nine steps down from the first setting lead to the tenth, Date/Level/Time.
    for (int i = 0; i < 9; ++i) keys.push_back(DOWN);
    keys.push_back(LEFT);  // 2 -> 1: blue on blue
    g_phases.push_back(keys);
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The 15 cells where "Date/Level/Time" would otherwise stand.
    EXPECT_TRUE(snap(1).shows(2, 52, {"═══════════════"}));
    EXPECT_EQ(menu().header.status_color, 0x11);
    EXPECT_FALSE(state_.date_line_shown);
    // text() gives the bytes of the screen, and 0xCD is the double horizontal line in code page
    // 437, the same character that shows() is given as ═ above.
    EXPECT_EQ(snap(2).text(0, 2, 6), "\xCD\xCD\xCD\xCD\xCD\xCD") << "no date in the editor";
}

}  // namespace
