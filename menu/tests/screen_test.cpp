// The menu screen as the user sees it: the frame, the box geometry, the
// clock line and its colours, the key help per level and logon mode.
#include <string>

#include "menu/pick_list_kit.h"
#include "menu_fixture.h"

namespace {

// Draws menus onto a fake screen and compares single cells, text runs and attributes with the
// expected layout. A test builds a Menu, often with numbered_menu(), and hands it to show(), which
// writes it to the menu file, loads it back, and draws the screen first and the pick list over it.
// The checks then read the fake screen or menu_state(). show() resets the state on each call, so
// one test can run several cases in turn. Tests about a changing clock set it before show() and
// call refresh_date_time() after advancing it.
class MenuScreen : public MenuMachine {
  protected:
    // Loads the menu as a run would and draws the whole screen with its box.
    void show(const Menu& menu, const char* config = PLAIN_CONFIG, int level = 0) {
        // The menu reaches the screen through this file, so a test must finish its changes to
        // header and items before it calls show().
        write_menu("C:\\MENU\\MAIN.MNU", menu);
        // The reset comes first; configuration, level and current menu are then filled in for
        // load_menu() and the drawing to work from.
        menu_reset();
        MenuState& m = menu_state();
        m.config = config_from_tail_word(config, CONFIG_TAIL_SIZE);
        m.stack.state.level = static_cast<int16_t>(level);
        std::strcpy(m.stack.current_menu, "C:\\MENU\\MAIN.MNU");
        // Counts from 1, so the first item is the one drawn selected, while items[] and item_row()
        // count from 0.
        m.stack.current_item = 1;
        load_menu();
        // A failed ASSERT returns from show() alone: nothing is drawn, and the calling test goes
        // on to its own checks.
        ASSERT_EQ(m.error_code, 0);
        draw_menu_screen();
        pick_list_draw(&m.pick_list);
    }
};

// n must not exceed MAX_ITEMS, the size of names. The static buffer is filled again on each call,
// but item i gets the same text every time. "Item 01" has 7 characters, the width behind the 78 -
// 7 in the tests.
Menu numbered_menu(int n) {
    static char names[MAX_ITEMS][16];
    Menu menu = make_menu({});
    for (int i = 0; i < n; ++i) {
        std::snprintf(names[i], sizeof names[i], "Item %02d", i + 1);
        menu.items[i] = make_item({ITEM_COMMAND, names[i], "X"});
    }
    menu.header.item_count = static_cast<int8_t>(n);
    normalise_descriptions(&menu.header, menu.items);
    return menu;
}

// The box is centred on 25 rows: top is (25 - items) / 2 and bottom is top + items + 1. For 16
// items that is 9 / 2 = 4 and 4 + 17 = 21; for 3 items it is 11 and 15.
TEST_F(MenuScreen, BoxGeometryFollowsTheItemCount) {
    struct Case {
        int items, top, bottom;
    } cases[] = {{16, 4, 21}, {1, 12, 14}, {3, 11, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        show(numbered_menu(c.items));
        // This gives left 35 and right 43, with the text in columns 36 to 42 between them.
        int left = (78 - 7) / 2, right = left + 8;
        // The numbers are code page 437 line characters: 218 and 191 are the upper corners, 192
        // and 217 the lower ones.
        EXPECT_EQ(fake_screen_char(c.top, left), 218);
        EXPECT_EQ(fake_screen_char(c.top, right), 191);
        EXPECT_EQ(fake_screen_char(c.bottom, left), 192);
        EXPECT_EQ(fake_screen_char(c.bottom, right), 217);
        EXPECT_EQ(fake_screen_attr(c.top, left), INNER);
        EXPECT_EQ(fake_screen_text(c.top + 1, left + 1, 7), "Item 01");
        EXPECT_EQ(fake_screen_attr(c.top + 1, left + 1), SELECTED);
        // With a single item, top + 2 is already the bottom edge.
        if (c.items > 1) {
            EXPECT_EQ(fake_screen_attr(c.top + 2, left + 1), UNSELECTED);
        }
        EXPECT_TRUE(fake_display_on());
    }
}

// Even a width of 0 leaves one column between the edges. Left is 39 and the right edge 41; left +
// width + 1 would be 40, which is the highlighted cell itself.
TEST_F(MenuScreen, EmptyDescriptionsStayInsideTheBox) {
    Menu menu = make_menu({{ITEM_COMMAND, "", "X"}, {ITEM_COMMAND, "", "Y"}});
    normalise_descriptions(&menu.header, menu.items);
    ASSERT_EQ(menu.header.item_width, 0);
    show(menu);
    int top = (25 - 2) / 2, left = 78 / 2;
    EXPECT_EQ(fake_screen_char(top, left), 218);
    EXPECT_EQ(fake_screen_char(top, left + 2), 191);
    for (int row : {top + 1, top + 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fake_screen_char(row, left), 179);
        EXPECT_EQ(fake_screen_char(row, left + 2), 179) << "the right edge stays";
    }
    EXPECT_EQ(fake_screen_attr(top + 1, left + 1), SELECTED);
    EXPECT_EQ(fake_screen_char(top + 3, left + 2), 217);
}

TEST_F(MenuScreen, FrameSeparatorAndCompartments) {
    show(numbered_menu(2));
    EXPECT_EQ(fake_screen_char(0, 0), 201);
    EXPECT_EQ(fake_screen_char(24, 79), 188);
    EXPECT_EQ(fake_screen_char(22, 0), 199);
    EXPECT_EQ(fake_screen_char(22, 79), 182);
    EXPECT_EQ(fake_screen_char(22, 1), 196);
    // Each column is one divider followed through three rows: it branches down from the separator,
    // passes through the key help row and joins the double bottom line.
    for (int c : {26, 48, 67}) {
        EXPECT_EQ(fake_screen_char(22, c), 194);
        EXPECT_EQ(fake_screen_char(23, c), 179);
        EXPECT_EQ(fake_screen_char(24, c), 207);
        EXPECT_EQ(fake_screen_attr(23, c), OUTER);
    }
    // Heading line 1 "Main Menu" (9 characters) at (83 - 9) / 2 - 1.
    EXPECT_EQ(fake_screen_text(1, 36, 9), "Main Menu");
    EXPECT_EQ(fake_screen_attr(1, 36), HEADING);
}

TEST_F(MenuScreen, HiddenBoxKeepsDescriptionLengthsAndDropsRules) {
    Menu menu =
        make_menu({{ITEM_COMMAND, "Ab", "X"}, {ITEM_RULE, ""}, {ITEM_COMMAND, "Longer text", "Y"}});
    // Box frame foreground, its background and the outer background alike.
    menu.header.outer_frame_color = 0x1E;
    // Foreground and background are both 1, as is the background of 0x1E, so the frame characters
    // are still written but cannot be seen.
    menu.header.inner_frame_color = 0x11;
    menu.header.box_visible = menu_box_visible(menu.header);
    ASSERT_EQ(menu.header.box_visible, 0);
    show(menu);
    int left = (78 - 11) / 2;
    // The first item lies one row below the top edge, so the picture starts at row - 1.
    int row = item_row(3, 0);
    // Still item_width + 2 wide; the highlight not padded to the width.
    EXPECT_TRUE(screen_shows(row - 1, left,
                             {
                                 "┌───────────┐",
                                 "│Ab         │",
                                 "│           │",
                                 "│Longer text│",
                                 "└───────────┘",
                             },
                             {
                                 "fffffffffffff",
                                 "fSSffffffffff",
                                 "fffffffffffff",
                                 "fuuuuuuuuuuuf",
                                 "fffffffffffff",
                             },
                             {{'f', 0x11}, {'S', SELECTED}, {'u', UNSELECTED}}));
}

// The items are those of the hidden box test, but here the highlight covers all 11 columns
// although "Ab" fills 2, and the rule joins both edges.
TEST_F(MenuScreen, VisibleBoxPadsTheHighlightAndDrawsRules) {
    show(make_menu(
        {{ITEM_COMMAND, "Ab", "X"}, {ITEM_RULE, ""}, {ITEM_COMMAND, "Longer text", "Y"}}));
    int left = (78 - 11) / 2;
    int row = item_row(3, 0);
    EXPECT_TRUE(screen_shows(row - 1, left,
                             {
                                 "┌───────────┐",
                                 "│Ab         │",
                                 "├───────────┤",
                                 "│Longer text│",
                                 "└───────────┘",
                             },
                             {
                                 "fffffffffffff",
                                 "fSSSSSSSSSSSf",
                                 "fffffffffffff",
                                 "fuuuuuuuuuuuf",
                                 "fffffffffffff",
                             },
                             {{'f', INNER}, {'S', SELECTED}, {'u', UNSELECTED}}));
}

// The line is left out when both hex digits of the status colour are equal. 0xF7 is shown, so the
// whole digit F is compared with 7, not just its low three bits, which are 7 as well.
TEST_F(MenuScreen, StatusColourDecidesWhetherRowZeroShowsLevelDateAndTime) {
    struct Case {
        uint8_t status;
        bool shown;
    } cases[] = {{0x77, false}, {0x00, false}, {0x33, false},
                 {0xF7, true},  {0x1E, true},  {0x17, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Menu menu = numbered_menu(2);
        menu.header.status_color = c.status;
        show(menu);
        // Comparing the result with c.shown tests both ways: the text must be there when true and
        // absent when false.
        EXPECT_EQ(fake_screen_text(0, 36, 8) == "Level: 1", c.shown);
        EXPECT_EQ(fake_screen_text(0, 2, 6) == "1/5/88", c.shown);
        // 09:05:09 in style 5 is "9:05:09 am", ending at column 77.
        EXPECT_EQ(fake_screen_text(0, 68, 10) == "9:05:09 am", c.shown);
        EXPECT_EQ(menu_state().date_line_shown, c.shown);
        if (c.shown) {
            EXPECT_TRUE(screen_shows(0, 36, {"Level: 1"}, {"S"}, {{'S', c.status}}));
            // The time fills columns 68 to 77, so column 67 must still be frame, in the frame's
            // colour and not the status colour.
            EXPECT_TRUE(screen_shows(0, 67, {"═"}, {"O"}, {{'O', OUTER}}));
        } else {
            EXPECT_TRUE(screen_shows(0, 1, {repeated("═", 78)}));
        }
    }
}

TEST_F(MenuScreen, NoDateNoTimeShowsOnlyTheLevel) {
    // Differs from the word in the midnight test only in its second and third characters, 00
    // instead of 15, which turns off date and time.
    show(numbered_menu(2), "N00YN00NN0000N00NNNNNNN");
    // 35 + 8 + 35 fills the 78 columns between the corners and puts the level at column 36.
    EXPECT_TRUE(screen_shows(0, 1, {repeated("═", 35) + "Level: 1" + repeated("═", 35)}));
}

// Logon mode matters at level 0 only, where Esc logs off; from level 1 on, Esc and Home lead back
// in either mode.
TEST_F(MenuScreen, KeyHelpPerLevelAndLogonMode) {
    struct Case {
        int level;
        const char* config;
        bool previous, logoff;
    } cases[] = {
        {0, PLAIN_CONFIG, false, false},
        {0, LOGON_CONFIG, false, true},
        {1, PLAIN_CONFIG, true, false},
        {2, LOGON_CONFIG, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        show(numbered_menu(2), c.config, c.level);
        EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");
        EXPECT_EQ(fake_screen_text(23, 69, 9), "F1 - Help");
        EXPECT_EQ(fake_screen_attr(23, 3), MESSAGE);
        // This text and "ESC - Logoff" share the compartment between columns 26 and 48, so at most
        // one of them can be shown.
        EXPECT_EQ(fake_screen_text(23, 28, 19) == "ESC - Previous Menu", c.previous);
        EXPECT_EQ(fake_screen_text(23, 50, 16) == "Home - Main Menu", c.previous);
        EXPECT_EQ(fake_screen_text(23, 32, 12) == "ESC - Logoff", c.logoff);
        char level[24];
        std::snprintf(level, sizeof level, "Level: %d", c.level + 1);
        EXPECT_EQ(fake_screen_text(0, 36, 8), level);
    }
}

TEST_F(MenuScreen, ShorterDateAtMidnightLeavesNoStrayCharacters) {
    // 30 September 1988, 23:59:59 UTC.
    machine_clock_fake(591667199000LL);
    show(numbered_menu(2), "N15YN00NN0000N00NNNNNNN");
    ASSERT_EQ(fake_screen_text(0, 2, 18), "September 30, 1988");
    machine_clock_advance(1000);
    // Only date and time are refreshed and the screen is not drawn anew, so remains of the longer
    // text would stay visible.
    refresh_date_time(&menu_state().clock);
    // The old date filled columns 2 to 19 and the new one ends at 16, so 17 to 19 must turn back
    // into frame; the O checks the colour at 17.
    EXPECT_TRUE(screen_shows(0, 2, {"October 1, 1988" + repeated("═", 19)}, {"               O"},
                             {{'O', OUTER}}));
    EXPECT_EQ(fake_screen_text(0, 67, 11), "12:00:00 am");
}

TEST_F(MenuScreen, ShorterTimeIsCoveredByTheFrame) {
    // 12:59:59 "12:59:59 pm" then 13:00:00 "1:00:00 pm".
    machine_clock_fake(568385999000LL);  // 5 January 1988
    show(numbered_menu(2));
    ASSERT_EQ(fake_screen_text(0, 67, 11), "12:59:59 pm");
    machine_clock_advance(1000);
    refresh_date_time(&menu_state().clock);
    // The time is aligned to end at column 77, so losing a character moves its start from 67 to
    // 68, and column 67 becomes frame again.
    EXPECT_TRUE(screen_shows(0, 66, {"══1:00:00 pm"}));
}

TEST_F(MenuScreen, QuickKeysAreDrawnForCommandAndMenuItemsOnly) {
    Menu menu = make_menu(
        {{ITEM_COMMAND, "Alpha", "X"},
         {ITEM_COMMAND, "Bravo", "X", RETURN_NONE, PROMPT_NONE, "", "", NO_DISKETTE, "", "", 1},
         {ITEM_COMMENT, "Comment"},
         {ITEM_MENU, "Delta", "D.MNU", RETURN_NONE, PROMPT_NONE, "", "", NO_DISKETTE, "", "",
          200}});
    // Position 0 would be valid for a command; on a comment it must be ignored.
    menu.items[2].quick_key_pos = 0;
    show(menu);
    const PickList& p = menu_state().pick_list;
    EXPECT_EQ(p.quick_pos[1], 1);
    EXPECT_EQ(p.quick_pos[2], NO_QUICK_KEY);
    EXPECT_EQ(p.quick_pos[3], NO_QUICK_KEY);  // 128 or more counts as none
    int left = (78 - 7) / 2;
    // Positions count from 0, so 1 marks the "r" of Bravo, at left + 2. Bravo is not the selected
    // item, so the highlight does not interfere.
    EXPECT_EQ(fake_screen_attr(item_row(4, 1), left + 2), QUICK);
    EXPECT_EQ(fake_screen_attr(item_row(4, 2), left + 1), COMMENT);
}

// Esc and Home end the pick list just where the key help offers them; Return and the idle logoff
// do so in every case.
TEST_F(MenuScreen, ExitKeysDependOnLevelAndLogonMode) {
    struct Case {
        int level;
        const char* config;
        bool esc, home;
    } cases[] = {{0, PLAIN_CONFIG, false, false},
                 {0, LOGON_CONFIG, true, false},
                 {1, PLAIN_CONFIG, true, true}};
    for (const Case& c : cases) {
        show(numbered_menu(2), c.config, c.level);
        const PickList& p = menu_state().pick_list;
        auto has = [&](int key) {
            for (int i = 0; i < p.exit_key_count; ++i)
                if (p.exit_keys[i] == key) return true;
            return false;
        };
        EXPECT_TRUE(has(PC_KEY_RETURN));
        EXPECT_TRUE(has(KEY_IDLE_LOGOFF));
        EXPECT_EQ(has(PC_KEY_ESC), c.esc);
        EXPECT_EQ(has(PC_KEY_HOME), c.home);
    }
}

}  // namespace
