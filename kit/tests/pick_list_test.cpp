// Pick lists on the fake console: drawing (frame, title caps, shadows,
// separators, dim items, quick keys), the choice loop, and the screen put
// back from save_under.
#include "kit/pick_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "kit/tests/kit_fixture.h"
#include "kit/window.h"

namespace {

// The attribute values differ from one another, so the attribute of one cell tells which part of
// the list painted it.
constexpr int FRAME = 0x1B, SHADOW = 0x08, HIGH = 0x70, ITEM = 0x1F, TITLE = 0x1E, QUICK = 0x1C,
              DIM = 0x17;

// One row for make(). A type below PICK_SEPARATOR is an item the user can choose; quick is the
// zero-based index in text of the quick key, so " charlie" with 1 answers to c and "Delta" with 2
// to l.
struct Item {
    const char* text;
    int type;
    int quick;
};

// Holds one list record on top of the fake machine. A test shapes the record with make() or
// make_standard(), changes single fields after that, then draws or runs it and reads the fake
// screen, the beeps and the record itself.
class PickListTest : public KitTest {
  protected:
    // The base SetUp has to be called by hand, because this override replaces it; without it
    // neither the fake console nor the kit would be started.
    void SetUp() override {
        KitTest::SetUp();
        // Zeroing comes before pick_list_init, so that a field the init does not write holds 0 and
        // not leftover memory.
        std::memset(&list, 0, sizeof list);
        pick_list_init(&list);
    }
    // The list at row 5, column 20, items 10 characters wide.
    void make(std::initializer_list<Item> items, int width = 9) {
        int i = 0;
        for (const Item& it : items) {
            // The texts are written anew on each call because drawing changes them in the record:
            // it pads items and fills separators. snprintf cuts a text that is longer than its
            // slot.
            std::snprintf(list.items[i], sizeof list.items[i], "%s", it.text);
            list.item_type[i] = static_cast<int16_t>(it.type);
            list.quick_pos[i] = static_cast<int16_t>(it.quick);
            ++i;
        }
        // Only the fields from here to dim_attr, and the item entries above, are set. The title,
        // current, shadow, save_under and select_on_quick keep their values, so a test that calls
        // make() in a loop must set those itself for each case.
        list.count = static_cast<int16_t>(i);
        list.top = 5;
        list.left = 20;
        list.width = static_cast<int16_t>(width);
        // Items take width + 1 cells between the two frame sides. With left 20 and width 9 the
        // right side is at 20 + 9 + 2 = 31, and the items fill columns 21 to 30.
        list.right = static_cast<int16_t>(list.left + width + 2);
        // One row for each item plus the frame's own two rows: six items from top 5 give 5 + 6 + 1
        // = 12.
        list.bottom = static_cast<int16_t>(list.top + i + 1);
        list.frame_attr = FRAME;
        list.shadow_attr = SHADOW;
        list.highlight_attr = HIGH;
        list.item_attr = ITEM;
        list.title_attr = TITLE;
        list.quick_attr = QUICK;
        list.dim_attr = DIM;
    }
    // Six items of which 0, 1, 4 and 5 can be chosen. The separator and the dim item stand next to
    // each other, so a move from 1 to 4 has to skip two in a row. Types 0, 1 and 2 are all
    // selectable.
    void make_standard() {
        make({{"Alpha", 0, 0},
              {"Bravo", 1, 0},
              {"", PICK_SEPARATOR, PICK_NO_QUICK_KEY},
              {"Comment", PICK_DIM, PICK_NO_QUICK_KEY},
              {" charlie", 2, 1},
              {"Delta", 0, 2}});
    }
    // Runs the list on the keys; an Esc at the end makes sure it ends.
    void run(std::initializer_list<int> keys) {
        // The whole script is queued before the run, as pick_list_run does not come back to the
        // test between keys.
        fake_push_keys(keys);
        pick_list_run(&list);
    }
    // Item 0 is on the row just below the top frame line: with top 5, items 0 to 5 are on rows 6
    // to 11.
    int item_row(int i) const { return list.top + 1 + i; }
    PickList list;
};

TEST_F(PickListTest, InitSetsTheDefaults) {
    EXPECT_EQ(list.frame, 201);
    // A quick_pos of 0 would mean the first character, which is what the zeroed record holds, so
    // the init has to write "none" into the entries. A late entry shows that it goes well past the
    // first ones.
    EXPECT_EQ(list.quick_pos[22], PICK_NO_QUICK_KEY);
    EXPECT_EQ(list.highlight_attr, 7);
    EXPECT_EQ(list.shadow_char, ' ');
    EXPECT_EQ(list.draw_on_entry, 1);
    EXPECT_EQ(list.select_on_quick, 1);
    EXPECT_EQ(list.key_map_count, 4);
    EXPECT_EQ(list.exit_key_count, 2);
    EXPECT_EQ(list.exit_keys[1], PC_KEY_ESC);
    EXPECT_EQ(list.error_tone, 1000);
    EXPECT_EQ(list.key_reader, &read_key);
}

TEST_F(PickListTest, DrawShowsFrameItemsHighlightQuickKeysAndDimItems) {
    make_standard();
    list.frame = FRAME_SINGLE;
    list.current = 1;
    pick_list_draw(&list);
    // 218 and 217 are the upper left and lower right corners of a single line frame in code page
    // 437, at top 5, left 20 and bottom 12, right 31.
    EXPECT_EQ(fake_screen_char(5, 20), 218);
    EXPECT_EQ(fake_screen_char(12, 31), 217);
    EXPECT_EQ(text(item_row(0), 21, 10), "Alpha     ");
    EXPECT_EQ(fake_screen_attr(item_row(0), 22), ITEM);
    EXPECT_EQ(fake_screen_attr(item_row(0), 21), QUICK);
    // The highlight runs over the full item width, columns 21 to 30, and also covers the quick
    // key's cell at 21, which would otherwise be QUICK.
    for (int c = 21; c <= 30; ++c) EXPECT_EQ(fake_screen_attr(item_row(1), c), HIGH) << c;
    EXPECT_EQ(text(item_row(3), 21, 10), "Comment   ");
    EXPECT_EQ(fake_screen_attr(item_row(3), 21), DIM);
    EXPECT_EQ(text(item_row(4), 21, 10), " charlie  ");
    // Quick position 1 counts the leading blank, so the coloured cell is 21 + 1 = 22 and the next
    // one is a plain item cell again.
    EXPECT_EQ(fake_screen_attr(item_row(4), 22), QUICK);
    EXPECT_EQ(fake_screen_attr(item_row(4), 23), ITEM);
    EXPECT_STREQ(list.items[0], "Alpha     ") << "drawing pads the texts in the record";
    EXPECT_TRUE(fake_display_on());
}

struct SeparatorCase {
    int frame;
    const char* row;  // columns 20 to 32: the end pieces on the frame, lines between
};

TEST_F(PickListTest, SeparatorIsWidthPlusOneLinesBetweenEndPiecesOnTheFrame) {
    const SeparatorCase cases[] = {{FRAME_SINGLE, "├───────────┤"},
                                   {FRAME_DOUBLE, "╟───────────╢"},
                                   {FRAME_DOUBLE_SIDES, "╟───────────╢"}};
    for (const SeparatorCase& c : cases) {
        SCOPED_TRACE(c.frame);
        // Width 10 puts the right side at column 32. The row is thus 13 cells: an end piece, 10 +
        // 1 = 11 lines, and an end piece.
        make({{"One", 0, PICK_NO_QUICK_KEY}, {"", PICK_SEPARATOR, PICK_NO_QUICK_KEY}}, 10);
        list.frame = static_cast<int16_t>(c.frame);
        pick_list_draw(&list);
        // The 13 letters F stand for 13 cells in the frame's attribute: the separator is painted
        // as part of the frame, not as an item.
        EXPECT_TRUE(video_shows(video_memory(), item_row(1), 20, {c.row}, {"FFFFFFFFFFFFF"},
                                {{'F', FRAME}}));
        // Drawing stores the separator line in the record too, width + 1 characters of 0xC4, in
        // place of the empty text.
        EXPECT_EQ(std::string(list.items[1]), std::string(11, '\xC4'));
    }
}

TEST_F(PickListTest, SeparatorWithWidthZeroIsNotDrawn) {
    make({{"One", 0, PICK_NO_QUICK_KEY}, {"keep", PICK_SEPARATOR, PICK_NO_QUICK_KEY}}, 0);
    // make() would put the right side at 20 + 0 + 2 = 22. Moving it to 30 leaves blank cells
    // inside the frame where a wrongly drawn line would be seen.
    list.right = 30;
    pick_list_draw(&list);
    // 186 is the double vertical line: the frame's side is still there and no end piece has
    // replaced it. The text "keep" also stays, as nothing was written to the record.
    EXPECT_EQ(fake_screen_char(item_row(1), 20), 186);
    EXPECT_EQ(text(item_row(1), 21, 4), "    ");
    EXPECT_STREQ(list.items[1], "keep");
}

struct TitleCase {
    int frame;
    int left_cap, right_cap;  // 0: none, the frame's own edge stays
};

TEST_F(PickListTest, TitleIsCentredWithCapsOnSingleAndDoubleFrames) {
    const TitleCase cases[] = {
        {FRAME_SINGLE, 180, 195}, {FRAME_DOUBLE, 181, 198}, {FRAME_SINGLE_SIDES, 0, 0}};
    for (const TitleCase& c : cases) {
        // Width 13 gives the right side 20 + 13 + 2 = 35, the 35 in the sum below; the 4 there is
        // the length of "Menu".
        make({{"Item one", 0, PICK_NO_QUICK_KEY}, {"Item two", 0, PICK_NO_QUICK_KEY}}, 13);
        list.frame = static_cast<int16_t>(c.frame);
        std::strcpy(list.title, "Menu");
        pick_list_draw(&list);
        // c = (35 - 4 - 20 - 3) / 2 = 4: cap at 24, blank 25, title 26..29, blank 30, cap 31.
        if (c.left_cap != 0) {
            EXPECT_EQ(fake_screen_char(5, 24), c.left_cap);
            EXPECT_EQ(fake_screen_char(5, 31), c.right_cap);
            EXPECT_EQ(fake_screen_attr(5, 24), FRAME);
        } else {
            // This frame has double lines at the top, so where a cap would be the plain 205 of the
            // top edge is left.
            EXPECT_EQ(fake_screen_char(5, 24), 205);
            EXPECT_EQ(fake_screen_char(5, 31), 205);
        }
        EXPECT_EQ(text(5, 25, 6), " Menu ");
        // The blanks on both sides of the title have the item attribute, while the caps outside
        // them keep the frame's.
        EXPECT_EQ(fake_screen_attr(5, 25), ITEM);
        EXPECT_EQ(fake_screen_attr(5, 26), TITLE);
        EXPECT_EQ(fake_screen_attr(5, 30), ITEM);
    }
}

struct ShadowCase {
    int shadow;
    int col_offset;  // of the shadow box against the frame
};

TEST_F(PickListTest, ShadowsAndAnExactRestoreWithSaveUnder) {
    const ShadowCase cases[] = {{0, 0}, {1, -1}, {2, +1}};
    for (const ShadowCase& c : cases) {
        paint_pattern();
        // The copy is taken after the pattern is painted and before the list is drawn, so the
        // comparison at the end covers characters and attributes of the whole screen.
        std::string before = video_copy();
        make_standard();
        list.shadow = static_cast<int16_t>(c.shadow);
        list.shadow_char = 177;
        list.save_under = 1;
        fake_push_key(PC_KEY_DOWN);
        fake_push_key(PC_KEY_RETURN);
        fake_clear_beeps();
        // Look at the screen while the list waits for its first key.
        static std::string* during = nullptr;
        std::string seen;
        // key_reader is a plain function pointer, so the lambda cannot capture anything. It
        // reaches this round's local string through the static pointer, which must be aimed anew
        // in each round.
        during = &seen;
        list.key_reader = [] {
            // Only the first read takes the copy. By the second read the Down key has already
            // moved the highlight.
            if (during->empty()) *during = video_copy();
            return read_key();
        };
        pick_list_run(&list);
        ASSERT_FALSE(seen.empty());
        auto cell = [&](int row, int col) {
            // A row is 160 bytes, two for each cell, with the character first and its attribute
            // after it. Row 13, column 19 is at 13 * 160 + 19 * 2 = 2118.
            return static_cast<uint8_t>(seen[static_cast<size_t>(row * 160 + col * 2)]);
        };
        auto attr = [&](int row, int col) {
            return static_cast<uint8_t>(seen[static_cast<size_t>(row * 160 + col * 2 + 1)]);
        };
        int bottom = list.bottom;
        if (c.shadow == 0) {
            // The pattern holds only the letters A to Z, so a 177 in the copy can come from
            // nowhere but the shadow.
            EXPECT_NE(cell(bottom + 1, 25), 177);
        } else {
            // The shadow box is as wide as the frame but moved by one column: 19 to 30 for shadow
            // 1, and 21 to 32 for shadow 2, with its last row at 13.
            int shadow_left = list.left + c.col_offset;
            int shadow_right = list.right + c.col_offset;
            EXPECT_EQ(cell(bottom + 1, shadow_left), 177) << c.shadow;
            EXPECT_EQ(cell(bottom + 1, shadow_right), 177) << c.shadow;
            EXPECT_EQ(attr(bottom + 1, shadow_left), SHADOW) << c.shadow;
            // The one column of the shadow that the frame does not cover: 19 on the left for
            // shadow 1, 32 on the right for shadow 2.
            int side = c.shadow == 1 ? list.left - 1 : list.right + 1;
            EXPECT_EQ(cell(list.top + 1, side), 177) << c.shadow;
            EXPECT_NE(cell(list.top, side), 177) << "the shadow starts a row lower";
        }
        EXPECT_EQ(cell(list.top, list.left), 201);
        EXPECT_EQ(list.exit_key, PC_KEY_RETURN);
        EXPECT_EQ(video_copy(), before) << "shadow " << c.shadow;
    }
}

TEST_F(PickListTest, FrameZeroDrawsOnlyTheItemsUnlessThereIsAShadow) {
    paint_pattern();
    make_standard();
    list.frame = 0;
    pick_list_draw(&list);
    // The pattern must still show here: cell 5 * 80 + 20 = 420 holds 'A' + 420 % 26, which is 'E'.
    EXPECT_EQ(fake_screen_char(list.top, list.left), 'A' + (5 * 80 + 20) % 26) << "no frame";
    EXPECT_EQ(text(item_row(0), 21, 10), "Alpha     ");
    EXPECT_TRUE(fake_display_on());
    list.shadow = 2;
    pick_list_draw(&list);
    EXPECT_EQ(fake_screen_char(list.top, list.left), 0) << "the frame box is a solid block of 0";
    // The shadow character is the blank set by the init, which can be told from the letter the
    // pattern had there.
    EXPECT_EQ(fake_screen_char(list.bottom + 1, list.right + 1), ' ') << "the shadow";
}

TEST_F(PickListTest, WithoutSaveUnderTheListStays) {
    paint_pattern();
    make_standard();
    run({PC_KEY_ESC});
    EXPECT_EQ(list.exit_key, PC_KEY_ESC);
    EXPECT_EQ(text(item_row(0), 21, 5), "Alpha");
}

// One run of the list: the item it starts on, the keys, and then the item, exit key and number of
// beeps expected at the end.
struct RunCase {
    const char* name;
    int start;
    std::vector<int> keys;  // the last one ends the run
    int current;
    int exit_key;
    int beeps;
};

TEST_F(PickListTest, ChoosingWithArrowsQuickKeysAndFirstLetters) {
    // 0 Alpha (A), 1 Bravo (B), 2 separator, 3 comment, 4 " charlie" (c), 5 Delta (l)
    const RunCase cases[] = {
        {"Return ends with current unchanged", 1, {PC_KEY_RETURN}, 1, PC_KEY_RETURN, 0},
        {"Esc ends with current unchanged", 4, {PC_KEY_ESC}, 4, PC_KEY_ESC, 0},
        {"Down skips separator and dim item", 1, {PC_KEY_DOWN, PC_KEY_RETURN}, 4, PC_KEY_RETURN, 0},
        {"Up skips them too", 4, {PC_KEY_UP, PC_KEY_RETURN}, 1, PC_KEY_RETURN, 0},
        {"Down on the last wraps to the first",
         5,
         {PC_KEY_DOWN, PC_KEY_RETURN},
         0,
         PC_KEY_RETURN,
         0},
        {"Up on the first wraps to the last", 0, {PC_KEY_UP, PC_KEY_RETURN}, 5, PC_KEY_RETURN, 0},
        {"Space and Right move down", 0, {' ', PC_KEY_RIGHT, PC_KEY_RETURN}, 4, PC_KEY_RETURN, 0},
        {"Backspace and Left move up",
         5,
         {PC_KEY_BACKSPACE, PC_KEY_LEFT, PC_KEY_RETURN},
         1,
         PC_KEY_RETURN,
         0},
        {"Quick key chooses at once", 0, {'b'}, 1, PICK_QUICK_EXIT, 0},
        {"Quick key in upper case", 0, {'B'}, 1, PICK_QUICK_EXIT, 0},
        {"Quick key after a blank", 0, {'c'}, 4, PICK_QUICK_EXIT, 0},
        {"Quick key of the current item chooses it", 5, {'L'}, 5, PICK_QUICK_EXIT, 0},
        {"First letter when no quick key matches", 0, {'d', PC_KEY_RETURN}, 5, PC_KEY_RETURN, 0},
        {"Neither quick key nor first letter beeps", 0, {'z', PC_KEY_RETURN}, 0, PC_KEY_RETURN, 1},
        {"Quick key of a later item", 0, {'C'}, 4, PICK_QUICK_EXIT, 0},
        {"Current beyond count starts at 0", 9, {PC_KEY_RETURN}, 0, PC_KEY_RETURN, 0},
        {"Function key beeps", 0, {PC_KEY_F1, PC_KEY_ESC}, 0, PC_KEY_ESC, 1},
    };
    for (const RunCase& c : cases) {
        make_standard();
        // Set after make_standard(), which leaves current as the last case ended. The value 9 is
        // beyond the six items and has to come out as 0.
        list.current = static_cast<int16_t>(c.start);
        fake_clear_beeps();
        for (int k : c.keys) fake_push_key(k);
        pick_list_run(&list);
        // No key may be left over. This shows that the run ended on the last key of the script and
        // not on an earlier one.
        EXPECT_TRUE(fake_script_done()) << c.name;
        EXPECT_EQ(list.current, c.current) << c.name;
        EXPECT_EQ(list.exit_key, c.exit_key) << c.name;
        EXPECT_EQ(fake_beep_count(), c.beeps) << c.name;
        for (int i = 0; i < list.count; ++i) {
            if (list.item_type[i] >= PICK_SEPARATOR) continue;
            // Column 28 is clear of the quick keys, which are in columns 21 to 23, so it is HIGH
            // on the current item and not on the other selectable ones.
            EXPECT_EQ(fake_screen_attr(item_row(i), 28) == HIGH, i == c.current)
                << c.name << ": item " << i;
        }
    }
}

TEST_F(PickListTest, WithoutSelectOnQuickTheQuickKeyMovesAndTheChoiceGoesOn) {
    // Quick keys: 'S' of "Save" and of "Set up", 'Q' of "Quiet"; the others by first letter.
    const RunCase cases[] = {
        {"Quick key moves without ending", 3, {'s', PC_KEY_RETURN}, 0, PC_KEY_RETURN, 0},
        {"Again on the current goes to the next with it",
         0,
         {'s', PC_KEY_RETURN},
         1,
         PC_KEY_RETURN,
         0},
        {"From the second back to the first", 1, {'S', PC_KEY_RETURN}, 0, PC_KEY_RETURN, 0},
        {"First letter when only the current has it", 3, {'q', PC_KEY_RETURN}, 4, PC_KEY_RETURN, 0},
        {"Dim items are not found by first letter", 0, {'z', PC_KEY_RETURN}, 0, PC_KEY_RETURN, 1},
    };
    for (const RunCase& c : cases) {
        // The search goes on from the current item and wraps: s from 3 finds 0, and from 0 finds
        // 1. For q from 3 no other item has that quick key, so the first letter decides, and the
        // next one after 3 is "Quota" at 4, not "Quit" at 2.
        make({{"Save", 0, 0},
              {"Set up", 0, 0},
              {"Quit", 0, PICK_NO_QUICK_KEY},
              {"Quiet", 0, 0},
              {"Quota", 0, PICK_NO_QUICK_KEY},
              {"Zone", PICK_DIM, PICK_NO_QUICK_KEY}});
        list.select_on_quick = 0;
        list.current = static_cast<int16_t>(c.start);
        fake_clear_beeps();
        for (int k : c.keys) fake_push_key(k);
        pick_list_run(&list);
        EXPECT_EQ(list.current, c.current) << c.name;
        EXPECT_EQ(list.exit_key, c.exit_key) << c.name;
        EXPECT_EQ(fake_beep_count(), c.beeps) << c.name;
    }
}

TEST_F(PickListTest, AllowAllStopsOnEveryType) {
    make_standard();
    list.allow_all = 1;
    list.current = 1;
    run({PC_KEY_DOWN, PC_KEY_RETURN});
    EXPECT_EQ(list.current, 2);
    EXPECT_EQ(fake_screen_attr(item_row(2), 25), HIGH) << "the separator line is highlighted";
    // The second run works on the screen the first one left, starting from current 2. Without a
    // fresh drawing, the separator can get its FRAME attribute back only from the move itself.
    list.draw_on_entry = 0;
    run({PC_KEY_DOWN, PC_KEY_RETURN});
    EXPECT_EQ(list.current, 3);
    EXPECT_EQ(fake_screen_attr(item_row(2), 25), FRAME);
    EXPECT_EQ(fake_screen_attr(item_row(3), 25), HIGH);
}

TEST_F(PickListTest, OneSelectableItemMakesUpAndDownBeep) {
    make({{"Only", 0, PICK_NO_QUICK_KEY}, {"dim", PICK_DIM, PICK_NO_QUICK_KEY}});
    run({PC_KEY_DOWN, PC_KEY_UP, PC_KEY_RETURN});
    EXPECT_EQ(list.current, 0);
    // With nowhere else to go, Down and Up each give the error beep, tone 1000 for 2 ticks, and
    // the highlight stays.
    EXPECT_EQ(beeps(), "1000/2 1000/2");
}

TEST_F(PickListTest, NoSelectableItemDoesNotHang) {
    make({{"dim", PICK_DIM, PICK_NO_QUICK_KEY}, {"", PICK_SEPARATOR, PICK_NO_QUICK_KEY}});
    // The letter d is the first letter of the dim item, yet it beeps like the arrows, because such
    // an item is not found by letter. Esc must still end the run.
    run({PC_KEY_DOWN, PC_KEY_UP, 'd', PC_KEY_ESC});
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(beeps(), "1000/2 1000/2 1000/2");
    // An empty list still has to read keys and end on Return.
    list.count = 0;
    run({PC_KEY_DOWN, PC_KEY_RETURN});
    EXPECT_EQ(list.exit_key, PC_KEY_RETURN);
}

TEST_F(PickListTest, MovingTheHighlightRewritesOnlyTheTwoItems) {
    make_standard();
    pick_list_draw(&list);
    std::string before = video_copy();
    // The list is already on the screen. A second drawing on entry would hide which rows the move
    // itself rewrites.
    list.draw_on_entry = 0;
    run({PC_KEY_DOWN, PC_KEY_RETURN});
    std::string after = video_copy();
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        // Compares one whole screen row, characters and attributes; only rows 6 and 7, the items
        // left and reached, may differ.
        bool changed = before.compare(row * 160, 160, after, row * 160, 160) != 0;
        EXPECT_EQ(changed, row == item_row(0) || row == item_row(1)) << row;
    }
    EXPECT_EQ(fake_screen_attr(item_row(0), 21), QUICK) << "the quick key comes back";
    EXPECT_EQ(fake_screen_attr(item_row(1), 21), HIGH);
}

TEST_F(PickListTest, ClickAndOwnExitKeys) {
    make_standard();
    list.click_tone = 1200;
    list.click_ticks = 1;
    // Cutting the count to 1 takes Esc, which was entry 1, out of use, and F10 replaces the first
    // entry.
    list.exit_key_count = 1;
    list.exit_keys[0] = PC_KEY_F10;
    run({PC_KEY_ESC, PC_KEY_F10});
    EXPECT_EQ(list.exit_key, PC_KEY_F10);
    // The click sounds for each key before it is acted on: Esc gives a click and then the error
    // beep as it no longer ends the list, and F10 gives a click and ends it.
    EXPECT_EQ(beeps(), "1200/1 1000/2 1200/1");
}

// The mouse of a terminal, whose pointer says where it is.
enum PointerStep { CLICK, RIGHT_CLICK, WHEEL, MOVE, KEY };
// One scripted event of the mouse or keyboard. For KEY only value counts; for clicks and moves
// value is not used.
struct Pointer {
    PointerStep step;
    int row, col;  // the item's index for rows 0 to 5 of the standard list, else a screen row
    int value;     // wheel notches, or the key
};

struct PointerCase {
    const char* name;
    int select_on_quick;
    std::vector<Pointer> script;
    int current, exit_key, beeps;
};

TEST_F(PickListTest, AClickChoosesWhatItIsOnAndElsewhereIsTheButtonsKey) {
    // Items at rows 6 to 11, text from column 21 to 30, frame sides at 20 and 31.
    const PointerCase cases[] = {
        {"click on an item chooses it", 1, {{CLICK, 4, 25, 0}}, 4, PC_KEY_RETURN, 0},
        {"on the last cell of an item", 1, {{CLICK, 1, 30, 0}}, 1, PC_KEY_RETURN, 0},
        {"on the frame is Return", 1, {{CLICK, 4, 20, 0}}, 0, PC_KEY_RETURN, 0},
        {"below the list is Return", 1, {{CLICK, 20, 25, 0}}, 0, PC_KEY_RETURN, 0},
        {"a dim item is not chosen",
         1,
         {{CLICK, 3, 25, 0}, {KEY, 0, 0, PC_KEY_ESC}},
         0,
         PC_KEY_ESC,
         1},
        {"nor a separator", 1, {{CLICK, 2, 25, 0}, {KEY, 0, 0, PC_KEY_ESC}}, 0, PC_KEY_ESC, 1},
        {"right click on an item is Esc", 1, {{RIGHT_CLICK, 4, 25, 0}}, 0, PC_KEY_ESC, 0},
        {"motion alone moves nothing",
         1,
         {{MOVE, 5, 25, 0}, {MOVE, 1, 25, 0}, {KEY, 0, 0, PC_KEY_RETURN}},
         0,
         PC_KEY_RETURN,
         0},
        {"the wheel moves over selectable items",
         1,
         {{WHEEL, 0, 25, 2}, {KEY, 0, 0, PC_KEY_RETURN}},
         4,
         PC_KEY_RETURN,
         0},
        {"and back up",
         1,
         {{WHEEL, 0, 25, 2}, {WHEEL, 0, 25, -1}, {KEY, 0, 0, PC_KEY_RETURN}},
         1,
         PC_KEY_RETURN,
         0},
        {"without select_on_quick a click only highlights",
         0,
         {{CLICK, 4, 25, 0}, {CLICK, 4, 25, 0}, {KEY, 0, 0, PC_KEY_ESC}},
         4,
         PC_KEY_ESC,
         0},
        {"and elsewhere is still Return",
         0,
         {{CLICK, 5, 25, 0}, {CLICK, 0, 60, 0}},
         5,
         PC_KEY_RETURN,
         0},
    };
    for (const PointerCase& c : cases) {
        make_standard();
        list.select_on_quick = static_cast<int16_t>(c.select_on_quick);
        list.current = 0;
        // With these keys a left click off the items is expected to act as Return and a right
        // click as Esc.
        mouse_init(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, PC_KEY_DOWN, PC_KEY_UP, 1, 5);
        fake_clear_beeps();
        for (const Pointer& p : c.script) {
            // Rows up to 5 are item indexes, so 4 becomes screen row 10, while 20 is taken as it
            // is. Index 0 with column 60 is beside the list, on row 6.
            int row = p.row <= 5 ? item_row(p.row) : p.row;
            switch (p.step) {
                case CLICK:
                    fake_push_click(row, p.col);
                    break;
                case RIGHT_CLICK:
                    fake_push_click(row, p.col, 2);
                    break;
                case WHEEL:
                    // Positive notches go down: 2 from item 0 lead over 1 to 4, past the separator
                    // and the dim item, and -1 then leads back to 1.
                    fake_push_wheel(p.value, row, p.col);
                    break;
                case MOVE:
                    fake_push_mouse_at(0, row, p.col);
                    break;
                case KEY:
                    fake_push_key(p.value);
                    break;
            }
        }
        pick_list_run(&list);
        EXPECT_EQ(list.current, c.current) << c.name;
        EXPECT_EQ(list.exit_key, c.exit_key) << c.name;
        EXPECT_EQ(fake_beep_count(), c.beeps) << c.name;
        // Column 22 is the quick key's cell of " charlie", so for item 4 this also shows that the
        // highlight covers it.
        EXPECT_EQ(fake_screen_attr(item_row(c.current), 22), HIGH) << c.name;
        // A release still scripted after the list ended is the next screen's.
        while (!fake_script_done()) console_read_key(false);
    }
}

TEST_F(PickListTest, TheCursorIsHiddenWhileTheListRunsAndShownAfter) {
    make_standard();
    // Starts as true, so the false expected below can only come from the key reader having run
    // while the cursor was hidden.
    static bool visible = true;
    list.key_reader = [] {
        visible = fake_cursor_visible();
        // The cast makes the lambda return int, which it must do exactly to convert to the
        // key_reader function pointer.
        return static_cast<int>(PC_KEY_RETURN);
    };
    EXPECT_TRUE(fake_cursor_visible());
    pick_list_run(&list);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(fake_cursor_visible());
}

}  // namespace
