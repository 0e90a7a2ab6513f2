// Heading, help file name and colour settings on the fake console, and the
// conversions between attribute bytes and colour settings.
#include "editor/tests/editor_fixture.h"

using namespace editor_test;

namespace {

// Colours are checked on two levels here: first the plain conversions between attribute bytes and
// separate settings, then the windows that edit heading, help file name and colours through queued
// keys. The window tests share one course: phases of keys, run_menu, then checks of the numbered
// screens and of the menu's header. A snapshot's number is that of the phase whose keys came
// before it, and the last phase leaves the editor. A window's changes reach the header only on
// Return, which also sets the changed flag.
struct SplitCase {
    uint8_t attribute;
    int foreground, background;
};

// An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking in
// bit 7. A foreground setting takes in the blinking by adding 16: 0x9C splits into 12 + 16 = 28
// and background 1, and joining these must give 0x9C again.
TEST(SplitColor, SplitsAndJoinsBackToTheSameByte) {
    const SplitCase cases[] = {
        {0x00, 0, 0}, {0x1F, 15, 1}, {0x70, 0, 7}, {0x8E, 30, 0}, {0xF7, 23, 7}, {0x9C, 28, 1},
    };
    for (const SplitCase& c : cases) {
        SplitColor s = split_color(c.attribute);
        EXPECT_EQ(s.foreground, c.foreground) << int(c.attribute);
        EXPECT_EQ(s.background, c.background) << int(c.attribute);
        EXPECT_EQ(join_color(c.foreground, c.background), c.attribute) << int(c.attribute);
    }
}

// The table has 32 names because a foreground setting runs from 0 to 31; the upper half repeats
// the lower one with blinking.
TEST(ColorNames, NameEveryValueOfASetting) {
    EXPECT_STREQ(COLOR_NAMES[7], "Light Grey");
    EXPECT_STREQ(COLOR_NAMES[8], "Dark Gray");
    EXPECT_STREQ(COLOR_NAMES[16], "Black/Blinking");
    EXPECT_STREQ(COLOR_NAMES[31], "White/Blinking");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::string(COLOR_NAMES[i + 16]), std::string(COLOR_NAMES[i]) + "/Blinking");
}

// Status, heading, messages and prompt have only a foreground setting of their own.
// settings_to_colors must combine each with the outer background, here 4.
TEST(ColorSettings, StatusHeadingMessageAndPromptTakeTheOuterBackground) {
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
    // 20 is 16 + 4: the 16 becomes the blink bit 0x80, the 4 stays as foreground, and the outer
    // background adds 0x40, which makes 0xC4.
    EXPECT_EQ(h.status_color, 0xC4);
    EXPECT_EQ(h.heading_color, 0x4E);
    EXPECT_EQ(h.message_color, 0x40);
    EXPECT_EQ(h.prompt_color, 0x49);
    // The shadow's setting is used as a background with foreground 0, so 3 gives 0x30.
    EXPECT_EQ(h.shadow_color, 0x30);
    // The inner frame is 1 on 0 over an outer background of 4, so the box can be seen.
    EXPECT_EQ(h.box_visible, 1);
}

// All values are settings, so inner_fg may go up to 31 while the two backgrounds stay within 0 to
// 7.
struct BoxCase {
    int outer_bg, inner_fg, inner_bg;
    int box_visible;
};

// The box disappears when inner foreground, inner background and outer background are all equal.
// The visible cases each break one of these equalities, and 17 against 1 shows that the blinking
// counts in the comparison.
TEST(ColorSettings, BoxIsInvisibleOnlyWhenFrameAndOuterBackgroundAreOneColour) {
    const BoxCase cases[] = {
        {1, 1, 1, 0}, {0, 0, 0, 0}, {7, 7, 7, 0},  {1, 1, 2, 1},
        {1, 2, 1, 1}, {2, 1, 1, 1}, {1, 17, 1, 1},  // blinking blue is another colour
    };
    for (const BoxCase& c : cases) {
        uint8_t s[COLOR_SETTINGS] = {};
        s[SET_OUTER_BG] = static_cast<uint8_t>(c.outer_bg);
        s[SET_INNER_FG] = static_cast<uint8_t>(c.inner_fg);
        s[SET_INNER_BG] = static_cast<uint8_t>(c.inner_bg);
        MenuHeader h{};
        settings_to_colors(s, &h);
        EXPECT_EQ(h.box_visible, c.box_visible) << c.outer_bg << c.inner_fg << c.inner_bg;
    }
}

class SettingsTest : public EditorFixture {};

// Takes the three lines through three different endings: the first is emptied, the second filled
// to its full width, the third given a short text. It then checks the window, the header and the
// redrawn main screen.
TEST_F(SettingsTest, EditHeadingWindowAndReturn) {
    Menu m = make_menu({{"One"}});
    // 78 is the full length of a heading line, which fills columns 1 to 78 between the window's
    // borders.
    std::string long_line(78, 'L');
    phase({ALT_H});
    // Ctrl-End at the start of a line empties it. The first line stays empty, and the cursor is
    // left in the second for the long text.
    phase({CTRL_END, TAB, CTRL_END});
    // No Tab is queued after the text: filling the line to its last place moves the cursor to the
    // third line, where the next phase types.
    phase_text(long_line.c_str(), {});
    phase_text("third", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    EXPECT_EQ(s.ch(4, 0), 0xC9);
    EXPECT_EQ(s.ch(11, 79), 0xBC);
    EXPECT_EQ(s.ch(4, 2), 0xB5);
    EXPECT_EQ(s.text(4, 3, 21), " Edit Heading Window ");
    EXPECT_EQ(s.ch(4, 24), 0xC6);
    EXPECT_EQ(s.ch(9, 0), 0xC7);
    EXPECT_EQ(s.ch(9, 40), 0xC2);
    EXPECT_EQ(s.ch(9, 79), 0xB6);
    EXPECT_EQ(s.text(10, 10, 21), "Return - Save Changes");
    EXPECT_EQ(s.ch(10, 40), 0xB3);
    EXPECT_EQ(s.text(10, 54, 10), "Esc - Exit");
    EXPECT_EQ(s.ch(11, 40), 0xCF);
    EXPECT_EQ(s.text(6, 1, 12), "Heading One ");
    EXPECT_EQ(s.attr(6, 1), 0x1F);
    const MenuHeader& h = menu().header;
    EXPECT_STREQ(h.heading[0], "");
    EXPECT_EQ(std::string(h.heading[1]), long_line);
    EXPECT_STREQ(h.heading[2], "third");
    EXPECT_TRUE(state_.changed);
    // The main screen shows the new lines: blank, from column 1, centred.
    const Snapshot& after = snap(4);
    EXPECT_EQ(after.text(1, 1, 78), std::string(78, ' ')) << after.dump;
    EXPECT_EQ(after.text(2, 1, 78), long_line);
    // Five characters are centred at (81 - 5) / 2 = 38. By the same sum the line of 78 starts at
    // column 1.
    EXPECT_EQ(after.text(3, 38, 5), "third");
    EXPECT_EQ(after.text(5, 0, 80), snap(0).text(5, 0, 80)) << "the window is gone";
}

TEST_F(SettingsTest, EditHeadingEscKeepsTheOldLines) {
    Menu m = make_menu({{"One"}});
    phase({ALT_H, CTRL_END});
    phase_text("New", {ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_STREQ(menu().header.heading[0], "Heading One");
    EXPECT_FALSE(state_.changed);
    // The 960 characters cover rows 0 to 11 and thus the whole window, whose bottom edge is on row
    // 11.
    EXPECT_EQ(snap(2).text(0, 0, 80 * 12), snap(0).text(0, 0, 80 * 12));
}

// The window is checked before the name is erased, so snap(1) still shows the old one. The new
// name is typed in small letters to prove the conversion.
TEST_F(SettingsTest, HelpFileNameIsStoredInUpperCase) {
    Menu m = make_menu({{"One"}});
    phase({ALT_I});
    phase({CTRL_END});
    phase_text("\\menu\\dos.hlp", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    EXPECT_EQ(s.ch(4, 8), 0xC9);
    EXPECT_EQ(s.ch(9, 72), 0xBC);
    EXPECT_EQ(s.ch(4, 10), 0xB5);
    EXPECT_EQ(s.text(4, 11, 23), " Info/Help File Window ");
    EXPECT_EQ(s.ch(4, 34), 0xC6);
    EXPECT_EQ(s.text(6, 10, 10), "File Name:");
    EXPECT_EQ(s.text(6, 21, 15), "\\MENU\\MAIN.HLP ");
    EXPECT_EQ(s.ch(7, 8), 0xC7);
    EXPECT_EQ(s.ch(7, 40), 0xC2);
    EXPECT_EQ(s.ch(7, 72), 0xB6);
    EXPECT_EQ(s.text(8, 14, 21), "Return - Save Changes");
    EXPECT_EQ(s.text(8, 52, 10), "Esc - Exit");
    EXPECT_EQ(s.ch(9, 40), 0xCF);
    EXPECT_STREQ(menu().header.help_file, "\\MENU\\DOS.HLP");
    EXPECT_TRUE(state_.changed);
}

// No arrow key is sent before Esc, as the first one replaces the instructions on the right with
// the sample.
TEST_F(SettingsTest, ColorWindowLayoutBeforeTheFirstArrowKey) {
    Menu m = make_menu({{"One"}});
    phase({ALT_C});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    EXPECT_EQ(s.ch(1, 8), 0xC9);
    EXPECT_EQ(s.ch(23, 71), 0xBC);
    EXPECT_EQ(s.ch(1, 10), 0xB5);
    EXPECT_EQ(s.text(1, 11, 19), " Set Colors Window ");
    EXPECT_EQ(s.ch(1, 30), 0xC6);
    EXPECT_EQ(s.ch(1, 46), 0xD1);
    EXPECT_EQ(s.ch(7, 46), 0xB3);
    EXPECT_EQ(s.text(3, 13, 28), "Outer Frame Foreground Color");
    EXPECT_EQ(s.text(3, 48, 19), "Use the up and down") << "instructions where the sample goes";
    EXPECT_EQ(s.text(14, 13, 21), "Screen Messages Color");
    // The arrow down at the foot of the list says that more settings follow below the twelve rows
    // from 3 to 14.
    EXPECT_EQ(s.ch(14, 10), 0x19);
    EXPECT_EQ(s.attr(14, 10), 0x1B);
    EXPECT_EQ(s.ch(15, 8), 0xC7);
    EXPECT_EQ(s.ch(15, 46), 0xC1);
    EXPECT_EQ(s.ch(15, 71), 0xB6);
    // Palette: colour c at column 16 + 3c on the window's background.
    EXPECT_EQ(s.ch(17, 16), 0xDB);
    // Colour 14 begins at column 16 + 3 * 14 = 58 and is drawn on the window's blue background,
    // hence 0x1E.
    EXPECT_EQ(s.attr(17, 16 + 3 * 14), 0x1E);
    // The row below holds the blinking colours, so the same colour has 0x80 added: 0x9E. Column 60
    // is the last of the three belonging to it.
    EXPECT_EQ(s.attr(19, 16 + 3 * 14 + 2), 0x9E);
    EXPECT_EQ(s.ch(21, 35), 0xC2);
    EXPECT_EQ(s.ch(21, 54), 0xC2);
    EXPECT_EQ(s.text(22, 20, 12), "- Item/Color");
    EXPECT_EQ(s.ch(22, 12), 0x18);
    EXPECT_EQ(s.ch(22, 18), 0x1A);
    EXPECT_EQ(s.text(22, 39, 12), "Return - Set");
    EXPECT_EQ(s.text(22, 58, 10), "Esc - Exit");
    EXPECT_EQ(s.ch(23, 54), 0xCF);
    // Markers: setting 0 (outer foreground 15, white) selected.
    EXPECT_EQ(s.ch(3, 11), 0x1A);
    // The marker stands over the middle of the colour's three columns: 17 + 3 * 15 = 62.
    EXPECT_EQ(s.ch(16, 17 + 3 * 15), 0x19);
    EXPECT_EQ(snap(2).text(1, 8, 64), snap(0).text(1, 8, 64)) << "Esc restores";
    EXPECT_FALSE(state_.changed);
}

// The first phase selects the second setting and brings up the sample; the second runs to the end
// of the list, which makes it scroll.
TEST_F(SettingsTest, ArrowKeysDrawTheSampleAndScrollTheList) {
    Menu m = make_menu({{"One"}});
    std::vector<int> to_last;
    // There are 17 settings. The first phase leaves the selection on index 1, so 15 of these steps
    // reach index 16 and the sixteenth is refused.
    for (int i = 0; i < 16; ++i) to_last.push_back(DOWN);
    phase({ALT_C, DOWN});
    g_phases.push_back(to_last);  // 16 more: one beep at the end
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    EXPECT_EQ(s.ch(2, 48), 0xC9) << "the sample's frame";
    EXPECT_EQ(s.attr(2, 48), 0x1F);
    EXPECT_EQ(s.text(2, 52, 15), "Date/Level/Time");
    EXPECT_EQ(s.attr(2, 52), 0x1B);
    EXPECT_EQ(s.text(3, 56, 7), "Heading");
    EXPECT_EQ(s.ch(5, 50), 0xDA);
    EXPECT_EQ(s.attr(5, 50), 0x1E);
    EXPECT_EQ(s.text(6, 51, 12), "Comment Item");
    EXPECT_EQ(s.attr(6, 51), 0x13);
    EXPECT_EQ(s.attr(7, 51), 0x70);
    EXPECT_EQ(s.attr(8, 51), 0x1C);
    EXPECT_EQ(s.attr(8, 52), 0x17);
    EXPECT_EQ(s.attr(7, 66), 0x70) << "items filled to the box's width";
    // The shadow falls to the left of the sample's box and below it, which is why column 49 and
    // row 10 are tested.
    EXPECT_EQ(s.attr(6, 49), 0x00) << "the shadow";
    EXPECT_EQ(s.attr(10, 66), 0x00);
    EXPECT_EQ(s.ch(12, 48), 0xC7);
    EXPECT_EQ(s.text(12, 56, 6), "Prompt");
    EXPECT_EQ(s.text(13, 55, 8), "Messages");
    EXPECT_EQ(s.ch(4, 11), 0x1A);
    EXPECT_EQ(s.ch(3, 11), ' ');
    const Snapshot& last = snap(2);
    EXPECT_EQ(last.beeps, s.beeps + 1);
    EXPECT_EQ(last.text(14, 13, 25), "User Prompt Message Color") << last.dump;
    // With index 16 on the bottom row, the twelve visible rows start at index 5.
    EXPECT_EQ(last.text(3, 13, 32), "Unselected Item Foreground Color");
    EXPECT_EQ(last.ch(3, 48), 0xBA) << "the sample stays right of the list";
    // The list now has hidden entries above and none below, so the up arrow appears and the down
    // arrow on row 14 goes.
    EXPECT_EQ(last.ch(3, 10), 0x18);
    EXPECT_EQ(last.ch(14, 10), ' ');
    EXPECT_EQ(last.ch(14, 11), 0x1A);
}

struct WrapCase {
    const char* name;
    std::vector<int> keys;  // in the window, before Return
    // The expected attribute bytes after Return, not settings.
    int outer, status, inner;
    int box_visible;
};
class ColorWrap : public EditorFixture, public ::testing::WithParamInterface<WrapCase> {};

// The starting colours lie at the ends of their ranges, so that a single key can wrap: foreground
// 0 and background 7. Return marks the menu changed even in the case without keys.
TEST_P(ColorWrap, SettingsWrapAndReturnStoresTheAttributes) {
    const WrapCase& c = GetParam();
    Menu m = make_menu({{"One"}, {"Two"}});
    m.header.outer_frame_color = 0x70;  // black on light grey
    m.header.status_color = 0x7F;
    m.header.inner_frame_color = 0x71;
    std::vector<int> keys = {ALT_C};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(RET);
    g_phases.push_back(keys);
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(menu().header.outer_frame_color, c.outer);
    EXPECT_EQ(menu().header.status_color, c.status);
    EXPECT_EQ(menu().header.inner_frame_color, c.inner);
    EXPECT_EQ(menu().header.box_visible, c.box_visible);
    EXPECT_TRUE(state_.changed);
}

// Left from foreground 0 wraps to 31, white blinking, and gives 0xFF on background 7. Right from
// background 7 wraps to 0, which also turns the status colour from 0x7F into 0x0F. In
// hidden_status the status foreground starts at 15, and 17 steps right take it past 31 to 0.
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

// Outer background, inner foreground and inner background are all 1 here, so the box cannot be
// seen and neither shadow nor fill may give it away.
TEST_F(SettingsTest, InvisibleBoxHidesTheSampleShadowAndKeepsItemLengths) {
    Menu m = make_menu({{"Short"}, {"Much longer item"}});
    m.header.outer_frame_color = 0x17;
    m.header.inner_frame_color = 0x11;
    // Any arrow key brings up the sample; Right and Left together do so and leave the setting at
    // its old value.
    phase({ALT_C, RIGHT, LEFT});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    EXPECT_EQ(s.attr(6, 49), 0x17) << s.dump;
    // Column 66 is where a visible box would have its items filled to the edge. Here the outer
    // frame's colour must show instead.
    EXPECT_EQ(s.attr(7, 66), 0x17);
    EXPECT_EQ(menu().header.box_visible, 0);
    // With a visible box, the redraw would have padded this text to the length of the longer item.
    EXPECT_STREQ(menu().items[0].description, "Short") << "no padding without a box";
}

// When the status foreground equals the outer background, the line is drawn as plain frame instead
// of as text nobody can read. This holds for the sample at once and for the main screen after
// Return.
TEST_F(SettingsTest, HiddenStatusColourShowsFrameCharactersInTheSample) {
    Menu m = make_menu({{"One"}});
    m.header.status_color = 0x12;
    std::vector<int> keys = {ALT_C};
    // Nine steps down from the first setting reach the status colour.
    for (int i = 0; i < 9; ++i) keys.push_back(DOWN);
    keys.push_back(LEFT);  // 2 -> 1: blue on blue
    g_phases.push_back(keys);
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The fifteen places of "Date/Level/Time" are filled with the frame's horizontal line.
    EXPECT_EQ(snap(1).text(2, 52, 15), std::string(15, '\xCD')) << snap(1).dump;
    EXPECT_EQ(menu().header.status_color, 0x11);
    EXPECT_FALSE(state_.date_line_shown);
    EXPECT_EQ(snap(2).text(0, 2, 6), "\xCD\xCD\xCD\xCD\xCD\xCD") << "no date in the editor";
}

}  // namespace
