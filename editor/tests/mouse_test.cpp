// The editor and the pointer of a terminal: a click highlights an item of
// the main list, puts the cursor on a field, moves an item in the reorder
// window and chooses a setting and a colour in the Set Colors window;
// elsewhere it is Return.
#include "editor/tests/editor_fixture.h"

namespace editor_test {
namespace {

// A phase entry from CLICK on is a left click on row (entry - CLICK) / 100,
// column (entry - CLICK) % 100.
constexpr int CLICK = 0x20000;
constexpr int click(int row, int col) {
    return CLICK + row * 100 + col;
}

void click_hook() {
    if (!fake_script_done() || g_next_phase >= g_phases.size()) return;
    take_snapshot();
    for (int key : g_phases[g_next_phase]) {
        if (key >= CLICK)
            fake_push_click((key - CLICK) / 100, (key - CLICK) % 100);
        else
            fake_push_key(key);
    }
    ++g_next_phase;
}

class EditorMouse : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        fake_on_idle(click_hook);
    }
    // Four items, "Charlie" the widest: rows 11 to 14, text from column 36.
    Menu four() { return make_menu({{"Alpha"}, {"Bravo"}, {"Charlie"}, {"Delta"}}); }
};

TEST_F(EditorMouse, AClickOnAnItemOfTheMainListOnlyHighlightsIt) {
    phase({click(13, 38)});
    phase({click(13, 38)});  // again on the highlighted item: nothing
    phase({click(20, 5)});   // off the items: Return, which the editor refuses
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(four());
    EXPECT_TRUE(
        snap(1).shows(10, 30,
                      {"     ┌───────┐       ", "     │Alpha  │       ", "     │Bravo  │       ",
                       "     │Charlie│       ", "     │Delta  │       ", "     └───────┘       "},
                      {"aaaaabbbbbbbbbaaaaaaa", "aaaacbdddddddbaaaaaaa", "aaaacbdddddddbaaaaaaa",
                       "aaaacbeeeeeeebaaaaaaa", "aaaacbdddddddbaaaaaaa", "aaaacbbbbbbbbbaaaaaaa"},
                      {{'a', 0x1F}, {'b', 0x1E}, {'c', 0x00}, {'d', 0x17}, {'e', 0x70}}));
    EXPECT_EQ(snap(2).dump, snap(1).dump);
    EXPECT_EQ(snap(2).beeps, snap(1).beeps);
    EXPECT_NE(snap(3).dump.find("Cannot Execute Program From Menu Editor - Esc To Continue"),
              std::string::npos)
        << snap(3).dump;
    EXPECT_EQ(state_.current_item, 3);
}

TEST_F(EditorMouse, AClickOnAFieldOfTheItemWindowPutsTheCursorThere) {
    phase({ALT_E, click(15, 30), 'Z', click(17, 24), 'P', click(3, 40)});
    phase({ALT_X, 'Y'});
    run_menu(four());
    EXPECT_STREQ(menu().items[0].command_line, "      Z");
    EXPECT_STREQ(menu().items[0].parameters_line, "P");
    EXPECT_EQ(std::string(menu().items[0].description).substr(0, 6), "Alpha ")
        << "a click off the fields keeps the item";
    EXPECT_TRUE(state_.changed);
}

TEST_F(EditorMouse, AClickOnTheTypeTableChoosesTheTypeInEveryMode) {
    // From the fields: Menu as the item type (row 6); the window stays, the
    // types have the input. Then Both as the prompt type (row 8), Logoff as
    // the return type (row 9) from the quick key mode.
    phase({ALT_E, click(6, 20)});
    phase({click(8, 35), F2, click(9, 55)});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    EXPECT_EQ(snap(1).text(1, 5, 18), " Edit Item Window ") << snap(1).dump;
    EXPECT_EQ(snap(1).text(22, 5, 22), "F2 - Change Quick Key ");
    // the column with the input blinks; the old arrow is gone.
    EXPECT_TRUE(snap(1).shows(
        5, 15,
        {"  Command       → None             →", "→ Menu            Command           ",
         "  Comment         Parameters        ", "  Rule Comment    Both              ",
         "                                    "},
        {"abccccccccccccccacccccccccccccccccca", "dbcccccccccccccccccccccccccccccccccc",
         "bbcccccccccccccccccccccccccccccccccc", "bbcccccccccccccccccccccccccccccccccc",
         "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {{'a', 0x1F}, {'b', 0x1C}, {'c', 0x1E}, {'d', 0x9F}}));
    EXPECT_TRUE(snap(2).shows(
        5, 15,
        {"  Command         None              ", "→ Menu            Command           ",
         "  Comment         Parameters        ", "  Rule Comment  → Both              ",
         "                                   →"}));
    EXPECT_EQ(menu().items[0].item_type, ITEM_MENU);
    EXPECT_EQ(menu().items[0].prompt_type, PROMPT_BOTH);
    EXPECT_EQ(menu().items[0].return_type, RETURN_LOGOFF);
}

TEST_F(EditorMouse, InTheQuickKeyModeAClickOnTheDescriptionMovesTheArrowThere) {
    phase({ALT_E, F2, F2, click(13, 26)});  // the third letter of "Alpha"
    phase({click(12, 23), click(13, 25), RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    EXPECT_TRUE(snap(1).shows(12, 23, {"   ↓                                               "}));
    EXPECT_EQ(menu().items[0].quick_key_pos, 1) << "the last click: the second letter";
}

TEST_F(EditorMouse, AClickInTheReorderWindowMovesTheItemThere) {
    phase({ALT_R, click(5, 20)});
    phase({click(4, 20), RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    // Alpha to the third place (row 5), then back to the second (row 4).
    EXPECT_EQ(snap(1).text(5, 15, 5), "Alpha") << snap(1).dump;
    EXPECT_EQ(snap(1).text(3, 15, 5), "Bravo");
    EXPECT_EQ(std::string(menu().items[0].description).substr(0, 5), "Bravo");
    EXPECT_EQ(std::string(menu().items[1].description).substr(0, 5), "Alpha");
    EXPECT_EQ(state_.current_item, 2);
}

TEST_F(EditorMouse, ClicksInTheSetColorsWindowChooseTheSettingAndItsColour) {
    // The second setting (outer frame background) and the palette's fifth
    // colour; a blinking colour is refused for a background.
    phase({ALT_C, click(4, 20), click(17, 28)});
    phase({click(19, 16)});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    EXPECT_EQ(snap(2).beeps, snap(1).beeps + 1);
    EXPECT_EQ((menu().header.outer_frame_color >> 4) & 7, 4);
    EXPECT_EQ(menu().header.outer_frame_color & 0x0F, 0x0F) << "the foreground kept";
}

}  // namespace
}  // namespace editor_test
