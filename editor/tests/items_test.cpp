// The item commands on the fake console: the item window's layout, its
// three modes and what Return keeps; adding, deleting and reordering.
#include "editor/tests/editor_fixture.h"

using namespace editor_test;

namespace {

// Drives the editor's item commands with scripted keys and checks both what the user sees and what
// the menu holds afterwards. A test builds a menu, queues phases of keys and calls run_menu;
// snap(0) is the main screen before any key and snap(n) the screen after the first n phases, so a
// key whose effect is to be seen has to end a phase. The last phase of these tests is ALT_X and
// 'Y', which ends the editor; then menu() and state_ are examined. Adding and deleting are also
// run over tables of menu sizes and highlighted places, and exchange_items is tested directly,
// without the editor.
class ItemWindowTest : public EditorFixture {};

TEST_F(ItemWindowTest, EditWindowLayout) {
    // Quick key positions count from 0, so 5 is the 'P' of "Word Processor". The description field
    // starts at column 24, and the arrow therefore stands at column 24 + 5 = 29 in the row above
    // it.
    Menu m = make_menu({{"Word Processor", ITEM_MENU, 5, "", "WP"}});
    // The three types are chosen from different rows, so an arrow drawn in the wrong column or row
    // shows: Menu is on row 6, Both on row 8 and Logoff on row 9, with the lists starting on row
    // 5.
    m.items[0].prompt_type = PROMPT_BOTH;
    m.items[0].return_type = RETURN_LOGOFF;
    phase({ALT_E});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // The password field is hidden; the diskette drive field empty.
    EXPECT_TRUE(
        s.shows(1, 3,
                {"╔╡ Edit Item Window ╞═══════════════════════════════════════════════════╗",
                 "║                                                                       ║",
                 "║           Item Type       Prompt Type        Return Type              ║",
                 "║                                                                       ║",
                 "║             Command         None               None                   ║",
                 "║           → Menu            Command            Any Key                ║",
                 "║             Comment         Parameters         Exit                   ║",
                 "║             Rule Comment  → Both               Terminate              ║",
                 "║                                              → Logoff                 ║",
                 "║                                                                       ║",
                 "╟───────────────────────────────────────────────────────────────────────╢",
                 "║ Item Quick Key:         ↓                                             ║",
                 "║ Item Description:  Word Processor                                     ║",
                 "║ Command Prompt:                                                       ║",
                 "║ Command Line:      WP                                                 ║",
                 "║ Parameters Prompt:                                                    ║",
                 "║ Parameters Line:                                                      ║",
                 "║ Password:          ··········                                         ║",
                 "║ Access Rights:                                                        ║",
                 "║ Insert Diskette:      Message:                                        ║",
                 "╟────────────────────────┬───────────────────────────┬──────────────────╢",
                 "║    F2 - Change Types   │   Return - Save Changes   │    Esc - Exit    ║",
                 "╚════════════════════════╧═══════════════════════════╧══════════════════╝"},
                {"aabbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaccccccccccccccccccccccccccccccccccccccccccccccaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaadabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaabbbbbbbbbbbbbbdbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaadabbbbbbaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aabbbbbbbbbbbbbbbaaaaaaaaadaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aabbbbbbbbbbbbbbbbbaaddddddddddddddddddddddddddddddddddddddddddddddddddaa",
                 "aabbbbbbbbbbbbbbbaaaaddddddddddddddddddddddddddddddddddddddddddddddddddaa",
                 "aabbbbbbbbbbbbbaaaaaaddddddddddddddddddddddddddddddddddddddddddddddddddaa",
                 "aabbbbbbbbbbbbbbbbbbaddddddddddddddddddddddddddddddddddddddddddddddddddaa",
                 "aabbbbbbbbbbbbbbbbaaaddddddddddddddddddddddddddddddddddddddddddddddddddaa",
                 "aabbbbbbbbbaaaaaaaaaaddddddddddaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aabbbbbbbbbbbbbbaaaaaddddddddddddddddddddddddddddddaaaaaaaaaaaaaaaaaaaaaa",
                 "aabbbbbbbbbbbbbbbbbbbdbbbbbbbbbbbddddddddddddddddddddddddddddddaaaaaaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "aaaaaeeeeeeeeeeeeeeeeeaaaaaaaeeeeeeeeeeeeeeeeeeeeeaaaaaaaaeeeeeeeeeeaaaaa",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1B}, {'d', 0x1F}, {'e', 0x1A}}));
    EXPECT_EQ(s.text(1, 5, 18), " Edit Item Window ");
    EXPECT_EQ(s.text(3, 15, 46), "Item Type       Prompt Type        Return Type");
    // Arrows sit in the gaps between the columns.
    EXPECT_EQ(s.text(8, 17, 12), "Rule Comment");
    // Starts at column 33, past the arrow that marks Both at column 31, and ends in the middle of
    // "Terminate"; the width is 4 letters, 15 blanks and 7 letters.
    EXPECT_EQ(s.text(8, 33, 26), "Both               Termina");
    EXPECT_EQ(s.text(9, 52, 6), "Logoff");
    EXPECT_EQ(s.text(12, 5, 15), "Item Quick Key:");
    EXPECT_EQ(s.text(20, 5, 19), "Insert Diskette:   ");
    EXPECT_EQ(s.text(20, 27, 9), "Message: ");
    EXPECT_EQ(s.text(22, 32, 21), "Return - Save Changes");
    EXPECT_EQ(s.text(22, 61, 10), "Esc - Exit");
    EXPECT_EQ(s.text(22, 8, 17), "F2 - Change Types");
    // Selection arrows: Menu (2), Both (4), Logoff (5); quick key under 'P'.
    // Fields: texts in the entry attribute, empty positions as fill.
    EXPECT_EQ(s.text(13, 24, 16), "Word Processor  ") << "empty places are blanks";
    EXPECT_EQ(s.text(15, 24, 3), "WP ");
    // Esc restores the screen.
    EXPECT_EQ(snap(2).text(1, 3, 73), snap(0).text(1, 3, 73));
}

TEST_F(ItemWindowTest, AddWindowTitleAndBlankItem) {
    Menu m = make_menu({{"One"}});
    // ALT_A opens the same form for an item that is not in the menu yet. Its arrows stand on the
    // first entry of each type list, and the quick key arrow is one column left of the description
    // field, which means no quick key.
    phase({ALT_A});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    EXPECT_EQ(s.text(1, 5, 17), " Add Item Window ") << s.dump;
    EXPECT_TRUE(
        s.shows(1, 3,
                {"╔╡ Add Item Window ╞════════════════════════════════════════════════════╗",
                 "║                                                                       ║",
                 "║           Item Type       Prompt Type        Return Type              ║",
                 "║                                                                       ║",
                 "║           → Command       → None             → None                   ║",
                 "║             Menu            Command            Any Key                ║",
                 "║             Comment         Parameters         Exit                   ║",
                 "║             Rule Comment    Both               Terminate              ║",
                 "║                                                Logoff                 ║",
                 "║                                                                       ║",
                 "╟───────────────────────────────────────────────────────────────────────╢",
                 "║ Item Quick Key:   ↓                                                   ║",
                 "║ Item Description:                                                     ║",
                 "║ Command Prompt:                                                       ║",
                 "║ Command Line:                                                         ║",
                 "║ Parameters Prompt:                                                    ║",
                 "║ Parameters Line:                                                      ║",
                 "║ Password:          ··········                                         ║",
                 "║ Access Rights:                                                        ║",
                 "║ Insert Diskette:      Message:                                        ║",
                 "╟────────────────────────┬───────────────────────────┬──────────────────╢",
                 "║    F2 - Change Types   │   Return - Save Changes   │    Esc - Exit    ║",
                 "╚════════════════════════╧═══════════════════════════╧══════════════════╝"}));
    // The new item must enter the menu on Return and not when the window opens, or Esc would leave
    // a blank item behind.
    EXPECT_EQ(menu().header.item_count, 1) << "Esc adds nothing";
    EXPECT_EQ(state_.current_item, 1);
    EXPECT_FALSE(state_.changed);
}

TEST_F(ItemWindowTest, ReturnKeepsTrimmedTextsAndPaddedPasswordAndRights) {
    Menu m = make_menu({{"One"}});
    // CTRL_END clears the old description, so that the text typed next replaces "One" instead of
    // overwriting its first letters.
    phase({ALT_E, CTRL_END});
    // Description with trailing blanks, then the other fields by Tab.
    phase_text("Edited  ", {TAB});
    phase_text("Prompt?", {TAB});
    // The second TAB passes over the parameters prompt, which is expected to stay empty below.
    phase_text("DIR /W", {TAB, TAB});
    phase_text("*.TXT", {TAB});
    phase_text("se7", {TAB});
    phase_text("ab*", {TAB});
    // No TAB follows: the drive field takes one character, and once it is filled the input goes on
    // to the message field. A TAB here would move one field too far.
    phase_text("b");
    phase_text("Insert disk", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const MenuItem& it = menu().items[0];
    // Descriptions are padded to the box width by the redraw; one item.
    EXPECT_STREQ(it.description, "Edited");
    EXPECT_STREQ(it.command_prompt, "Prompt?");
    EXPECT_STREQ(it.command_line, "DIR /W");
    EXPECT_STREQ(it.parameters_prompt, "");
    EXPECT_STREQ(it.parameters_line, "*.TXT");
    // Password and rights are fixed-size fields filled with blanks and without a terminating zero,
    // so the string is built with an explicit length. "se7" is stored in capitals with 7 blanks to
    // make 10, and "ab*" with 27 to make 30.
    EXPECT_EQ(std::string(it.password, PASSWORD_SIZE), "SE7       ");
    EXPECT_EQ(std::string(it.access_rights, ACCESS_RIGHTS_SIZE), "AB*" + std::string(27, ' '));
    // Typed as a small 'b' and stored as a capital.
    EXPECT_EQ(it.diskette_drive, 'B');
    EXPECT_STREQ(it.diskette_message, "Insert disk");
    EXPECT_EQ(it.quick_key_pos, NO_QUICK_KEY);
    EXPECT_TRUE(state_.changed);
}

TEST_F(ItemWindowTest, NeverTypedPasswordAndRightsAreBlanks) {
    Menu m = make_menu({{"One"}});
    phase({ALT_A});
    phase_text("New", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // The new item is placed after the highlighted first one, hence index 1.
    const MenuItem& it = menu().items[1];
    // A field that was never entered must have the same padded form as one that was typed in,
    // blanks and not zero bytes, so that both kinds compare alike.
    EXPECT_EQ(std::string(it.password, PASSWORD_SIZE), std::string(10, ' '));
    EXPECT_EQ(std::string(it.access_rights, ACCESS_RIGHTS_SIZE), std::string(30, ' '));
    EXPECT_EQ(it.diskette_drive, ' ');
    EXPECT_EQ(it.item_type, ITEM_COMMAND);
    EXPECT_EQ(it.prompt_type, PROMPT_NONE);
    EXPECT_EQ(it.return_type, RETURN_NONE);
}

TEST_F(ItemWindowTest, ReturnWithoutChangesStillMarksTheMenuChanged) {
    Menu m = make_menu({{"One"}});
    phase({ALT_E, RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // Return counts as a change even when the item is the same as before; the editor does not
    // compare the old item with the new. Esc is the way out that leaves the flag alone.
    EXPECT_TRUE(state_.changed);
    EXPECT_STREQ(menu().items[0].description, "One");
}

TEST_F(ItemWindowTest, TypesModeMovesAndWrapsTheArrows) {
    Menu m = make_menu({{"One"}});
    // F2 switches from the text fields to the type lists, with the input in the item type column.
    phase({ALT_E, F2});
    // Item type: Up from Command wraps to Rule Comment.
    phase({UP});
    // Left from the item type column wraps to the return type; Up wraps to Logoff.
    phase({LEFT, UP});
    // Right wraps back to the item type; Down from Rule Comment wraps to Command,
    // then Right, Down, Down: prompt type Parameters.
    phase({RIGHT, DOWN, RIGHT, DOWN, DOWN, 'x'});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& types = snap(1);
    // The key line names the mode F2 leads to, not the current one: in the types mode it offers
    // the quick key, in the quick key mode the text, and in the text mode the types.
    EXPECT_EQ(types.text(22, 5, 22), "F2 - Change Quick Key ") << types.dump;
    // The column with the input blinks.
    EXPECT_TRUE(
        types.shows(5, 15,
                    {"→ Command       → None             →", "  Menu            Command           ",
                     "  Comment         Parameters        ", "  Rule Comment    Both              ",
                     "                                    "},
                    {"abccccccccccccccdccccccccccccccccccd", "bbcccccccccccccccccccccccccccccccccc",
                     "bbcccccccccccccccccccccccccccccccccc", "bbcccccccccccccccccccccccccccccccccc",
                     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                    {{'a', 0x9F}, {'b', 0x1C}, {'c', 0x1E}, {'d', 0x1F}}));
    // The block read starts at column 15, where the item type arrows stand, and is 36 wide so that
    // it ends at column 50 with the return type arrows. Each mark is thus part of the picture, and
    // an arrow left behind at its old place would fail the comparison.
    EXPECT_TRUE(snap(2).shows(
        5, 15,
        {"  Command       → None             →", "  Menu            Command           ",
         "  Comment         Parameters        ", "→ Rule Comment    Both              ",
         "                                    "}));
    // No longer blinking.
    EXPECT_TRUE(snap(3).shows(
        5, 15,
        {"  Command       → None              ", "  Menu            Command           ",
         "  Comment         Parameters        ", "→ Rule Comment    Both              ",
         "                                   →"},
        {"abccccccccccccccacccccccccccccccccca", "bbcccccccccccccccccccccccccccccccccc",
         "bbcccccccccccccccccccccccccccccccccc", "abcccccccccccccccccccccccccccccccccc",
         "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbd"},
        {{'a', 0x1F}, {'b', 0x1C}, {'c', 0x1E}, {'d', 0x9F}}));
    // Letters have no meaning among the type lists; the key must be refused without changing the
    // choice just made.
    EXPECT_EQ(snap(4).beeps, snap(3).beeps + 1) << "x is refused";
    const MenuItem& it = menu().items[0];
    // Each type ends where its own column was left, although the input moved through the columns
    // more than once.
    EXPECT_EQ(it.item_type, ITEM_COMMAND);
    EXPECT_EQ(it.prompt_type, PROMPT_PARAMETERS);
    EXPECT_EQ(it.return_type, RETURN_LOGOFF);
}

TEST_F(ItemWindowTest, QuickKeyModeMovesTheArrowWithinItsRange) {
    Menu m = make_menu({{"Editor"}});
    // The first F2 goes to the type lists, the second to the quick key.
    phase({ALT_E, F2, F2});
    phase({LEFT});                 // at position 0: beep
    // The arrow starts on the place for no quick key, so the first RIGHT reaches position 0 and
    // the third position 2, the 'i' of "Editor".
    phase({RIGHT, RIGHT, RIGHT});  // third character
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& q = snap(1);
    EXPECT_EQ(q.text(22, 5, 22), "   F2 - Change Text   ") << q.dump;
    // The quick key arrow blinks.
    EXPECT_TRUE(q.shows(12, 23, {"↓                                                  "},
                        {"abbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                        {{'a', 0x9F}, {'b', 0x1C}}));
    EXPECT_EQ(snap(2).beeps, q.beeps + 1);
    // Index 3 of the row, which is position 2 in the item.
    EXPECT_TRUE(snap(3).shows(12, 23, {"   ↓                                               "}));
    EXPECT_EQ(menu().items[0].quick_key_pos, 2);
}

TEST_F(ItemWindowTest, QuickKeyMayPointPastTheDescriptionAndStopsAtFifty) {
    Menu m = make_menu({{"Ab"}});
    std::vector<int> keys = {ALT_E, F2, F2};
    // Fifty steps from the place for no quick key lead to position 49, the last one: the first
    // step gives 0. The description has two characters, so nearly all of these positions lie
    // behind its text, which is allowed.
    for (int i = 0; i < 50; ++i) keys.push_back(RIGHT);
    g_phases.push_back(keys);
    // The extra step has a phase of its own so that its beep can be told apart from the fifty
    // moves before it.
    phase({RIGHT});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_TRUE(snap(1).shows(12, 23, {"                                                  ↓"}));
    EXPECT_EQ(snap(2).beeps, snap(1).beeps + 1) << "no position beyond 50";
    EXPECT_EQ(menu().items[0].quick_key_pos, 49);
}

TEST_F(ItemWindowTest, F2CyclesBackToTheFieldsAndEscDiscardsEverything) {
    // The item starts with a quick key at position 0 rather than none, so that the test can show a
    // real position being changed and then discarded.
    Menu m = make_menu({{"One", ITEM_COMMAND, 0}});
    // One pass through the three modes with a change in the first two: DOWN sets the item type to
    // Menu and RIGHT moves the quick key from 0 to 1. The third F2 is back at the text fields,
    // where "Zap" is typed before Esc.
    phase({ALT_E, F2, DOWN, F2, RIGHT, F2});
    phase_text("Zap", {ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(snap(1).text(22, 8, 17), "F2 - Change Types") << snap(1).dump;
    // The quick key arrow drawn without blinking.
    EXPECT_TRUE(snap(1).shows(12, 23, {"  ↓                                                "},
                              {"abbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                              {{'a', 0x1C}, {'b', 0x1F}}));
    const MenuItem& it = menu().items[0];
    // The window has to work on a copy for this to hold: text, type and quick key were changed in
    // it, and none of the three may reach the menu.
    EXPECT_STREQ(it.description, "One");
    EXPECT_EQ(it.item_type, ITEM_COMMAND);
    EXPECT_EQ(it.quick_key_pos, 0);
    EXPECT_FALSE(state_.changed);
}

TEST_F(ItemWindowTest, TypesOutsideTheirTablesShowNoArrowAndStartAgainAtOne) {
    Menu m = make_menu({{"One"}});
    // Both values are out of range for what the window can draw: the type list has four entries
    // and the quick key 50 positions. They are put into the menu directly, as a menu read from
    // disk might hold them.
    m.items[0].item_type = 200;
    m.items[0].quick_key_pos = 120;
    phase({ALT_E, F2});
    // With no entry marked, DOWN goes to the first one, Command, instead of counting on from 200.
    phase({DOWN, RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // No arrow; a position past the field counts as none.
    EXPECT_TRUE(snap(1).shows(
        5, 15,
        {"  Command       → None             →", "  Menu            Command           ",
         "  Comment         Parameters        ", "  Rule Comment    Both              ",
         "                                    "}));
    // The arrow at index 0 is the place for no quick key, the same picture as an item without one.
    EXPECT_TRUE(snap(1).shows(12, 23, {"↓                                                  "}));
    EXPECT_EQ(menu().items[0].item_type, ITEM_COMMAND);
}

// ------------------------------------------------------------ add, delete

struct AddCase {
    int count;
    int highlighted;
    int new_number;
};
// Runs the one test below for each row of the table, with a menu of numbered items, so that the
// place of every old item can be checked along with the new one.
class AddTest : public EditorFixture, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddTest, NewItemGoesRightAfterTheHighlightedOne) {
    const AddCase& c = GetParam();
    Menu m = numbered_menu(c.count);
    std::vector<int> keys;
    // The first item is highlighted at the start, so item h takes h - 1 DOWNs.
    for (int i = 1; i < c.highlighted; ++i) keys.push_back(DOWN);
    keys.push_back(ALT_A);
    g_phases.push_back(keys);
    phase_text("New", {RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(menu().header.item_count, c.count + 1);
    EXPECT_EQ(state_.current_item, c.new_number);
    for (int n = 1; n <= c.count + 1; ++n) {
        // Items before the new one keep their numbers and those behind it are one place further
        // on. With 5 items and the third highlighted, place 4 is "New", place 3 still "Item 3" and
        // place 5 "Item 4".
        std::string expected =
            n == c.new_number ? "New" : "Item " + std::to_string(n < c.new_number ? n : n - 1);
        std::string got = menu().items[n - 1].description;
        // Descriptions may be filled up with blanks to the width of the box, so the padding is cut
        // off before comparing. For a text of blanks alone find_last_not_of returns npos, and npos
        // + 1 is 0, which erases the whole string.
        got.erase(got.find_last_not_of(' ') + 1);
        EXPECT_EQ(got, expected) << "item " << n;
    }
    EXPECT_TRUE(state_.changed);
}

// The rows cover the last item, one in the middle, a menu of a single item, and 15 items, where
// the addition makes the largest menu the editor accepts.
INSTANTIATE_TEST_SUITE_P(Places, AddTest,
                         ::testing::Values(AddCase{5, 5, 6}, AddCase{5, 3, 4}, AddCase{1, 1, 2},
                                           AddCase{15, 1, 2}),
                         [](const auto& info) {
                             // The names must differ from each other and consist of letters,
                             // digits and underscores, as GoogleTest requires; two rows with the
                             // same count and highlighted item would clash.
                             return "of" + std::to_string(info.param.count) + "_at" +
                                    std::to_string(info.param.highlighted);
                         });

TEST_F(ItemWindowTest, FullMenuRefusesAddOnTheStatusLine) {
    // Sixteen items are a full menu, so ALT_A must answer with a message in place of the window.
    Menu m = numbered_menu(16);
    phase({ALT_A});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string text = "Menu Full, Cannot Add New Item - Esc To Continue";
    // Centred on the 80 columns: 48 characters start at column (81 - 48) / 2 = 16. Using 81
    // matters for texts of odd length, which then stand half a column to the right.
    EXPECT_EQ(snap(1).text(23, (81 - 48) / 2, 48), text) << snap(1).dump;
    EXPECT_EQ(snap(1).text(2, 1, 78), snap(0).text(2, 1, 78)) << "the heading stays";
    // Esc has to take the message away without disturbing the heading; the status line is a
    // separate row.
    EXPECT_EQ(snap(2).text(2, 1, 78), snap(0).text(2, 1, 78));
    EXPECT_EQ(menu().header.item_count, 16);
}

// A deletion and its outcome. The highlight stays at its number, which then belongs to the next
// item, unless the last item was deleted: of 4 items, deleting the fourth leaves 3 highlighted,
// deleting the second leaves 2, now the former third.
struct DeleteCase {
    int count;
    int highlighted;
    int after;              // highlighted afterwards
    const char* remaining;  // first characters of the items' numbers left
};
// Runs the deletion below for each row of the table; the digits left over tell both which item
// went and whether the others kept their order.
class DeleteTest : public EditorFixture, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, DeletesTheHighlightedItem) {
    const DeleteCase& c = GetParam();
    Menu m = numbered_menu(c.count);
    std::vector<int> keys;
    for (int i = 1; i < c.highlighted; ++i) keys.push_back(DOWN);
    keys.push_back(ALT_D);
    g_phases.push_back(keys);
    // 'z' is no answer: it gives one beep and the question stays open, so the 'y' after it still
    // deletes the item.
    phase({'z', 'y'});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& q = snap(1);
    EXPECT_EQ(q.text(2, 32, 17), "Delete This Item?") << q.dump;
    // The box is 21 cells wide and starts at column 30, two columns before the 17 characters of
    // the question.
    EXPECT_TRUE(q.shows(
        1, 30, {"╔═══════════════════╗", "║ Delete This Item? ║", "╚═══════════════════╝"}));
    EXPECT_EQ(snap(2).beeps, q.beeps + 1);
    EXPECT_EQ(menu().header.item_count, c.count - 1);
    EXPECT_EQ(state_.current_item, c.after);
    std::string left;
    // Index 5 is the first digit in "Item 3". This tells items apart up to number 9; from 10 on
    // the first digits repeat, so the tables keep to small menus.
    for (int i = 0; i < menu().header.item_count; ++i) left += menu().items[i].description[5];
    EXPECT_EQ(left, c.remaining);
}

// The rows delete the last item, one in the middle, and the first of two, which leaves the
// smallest menu allowed.
INSTANTIATE_TEST_SUITE_P(Places, DeleteTest,
                         ::testing::Values(DeleteCase{4, 4, 3, "123"}, DeleteCase{4, 2, 2, "134"},
                                           DeleteCase{2, 1, 1, "2"}),
                         [](const auto& info) {
                             return "of" + std::to_string(info.param.count) + "_at" +
                                    std::to_string(info.param.highlighted);
                         });

// Of the three deletions asked for from a menu of two, 'n' and Esc refuse and 'Y' agrees, leaving
// one item. The fourth ALT_D then meets the last item and must bring the message instead of the
// question.
TEST_F(ItemWindowTest, DeleteAnswersNoAndRefusesTheLastItem) {
    Menu m = numbered_menu(2);
    phase({ALT_D, 'n'});
    phase({ALT_D, ESC});
    phase({ALT_D, 'Y'});
    phase({ALT_D});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    // Row 1 from column 30 is where the top edge of the question box was, so the screen under it
    // has been put back after the 'n'.
    EXPECT_EQ(snap(1).text(1, 30, 21), snap(0).text(1, 30, 21));
    std::string text = "Cannot Delete Last Item - Esc To Continue";
    // The text has 41 characters, so it starts at column (81 - 41) / 2 = 20, with 20 columns free
    // on its left and 19 on its right.
    EXPECT_EQ(snap(4).text(23, (81 - 41) / 2, 41), text) << snap(4).dump;
    EXPECT_EQ(menu().header.item_count, 1);
}

// ---------------------------------------------------------------- reorder

TEST_F(ItemWindowTest, ReorderWindowLayoutAndMoves) {
    Menu m = make_menu({{"Alpha"}, {"-----", ITEM_RULE}, {"Gamma"}});
    // Gamma is highlighted when the window opens, and it is the item that the arrow keys then
    // carry along.
    phase({DOWN, DOWN, ALT_R});
    phase({UP});
    // The first UP takes Gamma from place 2 to place 1, the second has nowhere to go and beeps.
    phase({UP, UP});
    phase({RET});
    phase({ALT_X, 'Y'});
    run_menu(m);
    const Snapshot& s = snap(1);
    SCOPED_TRACE(s.dump);
    // A rule comment shows as a line; the moving item is highlighted.
    EXPECT_TRUE(s.shows(1, 13,
                        {"╔╡ Reorder Item Window ╞═════════════════════════════╗",
                         "║                                                    ║",
                         "║ Alpha                                              ║",
                         "║ ─────                                              ║",
                         "║ Gamma                                              ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "║                                                    ║",
                         "╟──────────────────────────┬─────────────────────────╢",
                         "║       Return - Save      │       Esc - Exit        ║",
                         "╚══════════════════════════╧═════════════════════════╝"},
                        {"aabbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaa",
                         "aabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaa",
                         "aaccccccccccccccccccccccccccccccccccccccccccccccccccaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         "aaaaaaaadddddddddddddaaaaaaaaaaaaaaddddddddddaaaaaaaaa",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1A}}));
    EXPECT_EQ(s.text(1, 15, 21), " Reorder Item Window ");
    EXPECT_EQ(s.text(20, 21, 13), "Return - Save");
    EXPECT_EQ(s.text(20, 48, 10), "Esc - Exit");
    EXPECT_EQ(s.text(3, 15, 5), "Alpha");
    EXPECT_EQ(s.text(5, 15, 5), "Gamma");
    // The first item is on row 3, so row 4 is place 2: Gamma and the rule have changed places, and
    // the highlight has gone with Gamma.
    EXPECT_EQ(snap(2).text(4, 15, 5), "Gamma");
    EXPECT_TRUE(snap(2).shows(1, 13,
                              {"╔╡ Reorder Item Window ╞═════════════════════════════╗",
                               "║                                                    ║",
                               "║ Alpha                                              ║",
                               "║ Gamma                                              ║",
                               "║ ─────                                              ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "║                                                    ║",
                               "╟──────────────────────────┬─────────────────────────╢",
                               "║       Return - Save      │       Esc - Exit        ║",
                               "╚══════════════════════════╧═════════════════════════╝"},
                              {"aabbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaa",
                               "aaccccccccccccccccccccccccccccccccccccccccccccccccccaa",
                               "aabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                               "aaaaaaaadddddddddddddaaaaaaaaaaaaaaddddddddddaaaaaaaaa",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                              {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1A}}));
    EXPECT_EQ(snap(3).beeps, snap(2).beeps + 1) << "no place above the first";
    // The first five characters are compared because the descriptions may have blanks behind them.
    EXPECT_EQ(std::string(menu().items[0].description).substr(0, 5), "Gamma");
    EXPECT_EQ(std::string(menu().items[1].description).substr(0, 5), "Alpha");
    // The highlight on the main screen follows the moved item to its new place; it does not stay
    // at 3, where the item came from.
    EXPECT_EQ(state_.current_item, 1);
    EXPECT_TRUE(state_.changed);
}

TEST_F(ItemWindowTest, ReorderEscAfterMovesKeepsTheOrder) {
    Menu m = numbered_menu(4);
    // The blank and RIGHT move the item forward just as DOWN does. From place 1 the three keys
    // lead to place 4, the last, which is why the DOWN of the next phase is refused.
    phase({ALT_R, DOWN, ' ', RIGHT});
    phase({DOWN});  // past the last place
    // BACKSPACE moves the item one place back, to 3, so the order on the screen still differs from
    // the original when Esc is pressed.
    phase({BACKSPACE, ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_EQ(snap(2).beeps, snap(1).beeps + 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu().items[i].description[5], '1' + i) << "item " << i + 1;
    // The highlight has to return as well: the item was carried away from place 1 and is back
    // there.
    EXPECT_EQ(state_.current_item, 1);
    EXPECT_FALSE(state_.changed);
    // The window is 54 cells wide from column 13, so this is its whole top row, now showing the
    // main screen again.
    EXPECT_EQ(snap(3).text(1, 13, 54), snap(0).text(1, 13, 54));
}

TEST_F(ItemWindowTest, ReorderRefusesASingleItem) {
    // With one item there is no other place to move to, so ALT_R answers with a message and opens
    // no window.
    Menu m = numbered_menu(1);
    phase({ALT_R});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    std::string text = "Cannot Reorder One Item - Esc To Continue";
    EXPECT_EQ(snap(1).text(23, (81 - 41) / 2, 41), text) << snap(1).dump;
}

TEST(ExchangeItems, ExchangesEveryField) {
    // Both items start out blank and then get values in different fields, so a field that was
    // copied one way or left out of the exchange shows up in one of the comparisons.
    MenuItem a = blank_menu_item(), b = blank_menu_item();
    std::strcpy(a.description, "A");
    a.item_type = ITEM_MENU;
    a.quick_key_pos = 0;
    // Copied with memcpy because the field holds exactly ten characters and has no room for the
    // zero that strcpy would add.
    std::memcpy(a.password, "SECRET    ", PASSWORD_SIZE);
    b.diskette_drive = 'B';
    std::strcpy(b.diskette_message, "Disk two");
    // Copies taken before the exchange. Afterwards a must equal the old b and b the old a, byte
    // for byte over the whole structure, so a field added to MenuItem later is covered without a
    // change here.
    MenuItem a0 = a, b0 = b;
    exchange_items(&a, &b);
    EXPECT_EQ(std::memcmp(&a, &b0, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &a0, sizeof b), 0);
}

}  // namespace
