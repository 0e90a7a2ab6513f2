// The field editor on the fake console: masks, key translation, exit keys,
// movement over fields, editing inside a field, and what the screen shows.
#include "kit/form.h"

#include <cstring>
#include <string>

#include "kit/tests/kit_fixture.h"
#include "kit/window.h"

namespace {

// Same value that form_init is expected to choose when the record holds no printable fill
// character, so the expected strings below can spell an empty cell as an underscore.
constexpr int FILL = '_';
constexpr int ATTR = 0x1F;

// Shared base of the tests: the helpers lay out fields in one Form, queue keys on the fake console
// and run form_edit until it returns. The results are then read three ways, as the field's text
// (get), as the record's cells (image) and from the fake screen.
class FormTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        // The record is zeroed first because form_init deliberately keeps a printable fill_char
        // and the insert mode it finds; leftover bytes in those members would otherwise leak into
        // the defaults.
        std::memset(&form, 0, sizeof form);
        form_init(&form);
    }
    // A field and its tab stop (stops must be added in screen order).
    void field(const char* text, int length, int row, int col, int mask = 1) {
        form_put_field(&form, text, length, row, col, ATTR, mask);
        // The stop goes into the slot at tab_count before the count is raised, so a test that lays
        // out the same field repeatedly has to reset tab_count itself.
        form.tab_stops[form.tab_count][0] = static_cast<int16_t>(row);
        form.tab_stops[form.tab_count][1] = static_cast<int16_t>(col);
        ++form.tab_count;
    }
    // form_edit starts from the row and col in the record and leaves the final position there, so
    // a test that skips this call goes on where the last edit stopped.
    void at(int row, int col) {
        form.row = static_cast<int16_t>(row);
        form.col = static_cast<int16_t>(col);
    }
    // Sends the keys and then Return, and edits until Return.
    void edit(std::initializer_list<int> keys) {
        // The whole script is queued before form_edit runs, because that call comes back only on
        // an exit key. Return must therefore still be an exit key of the form; tests that take it
        // out of the list call form_edit directly. The check at the end catches an edit that
        // stopped before using up its keys.
        fake_push_keys(keys);
        fake_push_key(PC_KEY_RETURN);
        form_edit(&form);
        EXPECT_TRUE(fake_script_done());
    }
    void edit_text(const char* typed) {
        fake_push_text(typed);
        edit({});
    }
    // form_get_field writes no terminator, so the string is built from an explicit length and
    // keeps its trailing blanks: "ab d" in a field of six comes back as "ab d" and two spaces.
    std::string get(int length, int row, int col) const {
        char buffer[81] = {};
        form_get_field(&form, buffer, length, row, col);
        return std::string(buffer, static_cast<size_t>(length));
    }
    // Reads the characters stored in the record, not the screen. Fill cells stay visible here,
    // where get turns them into spaces: the same field gives "a_c" here and "a c" there.
    std::string image(int length, int row, int col) const {
        std::string out;
        for (int k = 0; k < length; ++k) out += static_cast<char>(form.image[row][col + k].ch);
        return out;
    }
    // Row and column as one string, so that a single comparison checks both and a failure prints
    // both.
    std::string cursor() const { return std::to_string(form.row) + "," + std::to_string(form.col); }
    Form form;
};

TEST_F(FormTest, InitSetsTheDefaults) {
    EXPECT_EQ(form.bottom, 24);
    EXPECT_EQ(form.right, 79);
    EXPECT_EQ(form.cursor_on, -1);
    EXPECT_EQ(form.shape.start, 6);
    EXPECT_EQ(form.shape.end, 7);
    EXPECT_EQ(form.insert_shape.start, 3);
    EXPECT_EQ(form.fill_char, FILL);
    EXPECT_EQ(form.hide_char, 250);
    EXPECT_EQ(form.key_map_count, 3);
    EXPECT_EQ(form.key_map[0][1], FILL);
    EXPECT_EQ(form.key_map[1][0], PC_KEY_PGDN);
    EXPECT_EQ(form.key_map[1][1], PC_KEY_TAB);
    EXPECT_EQ(form.key_map[2][1], PC_KEY_SHIFT_TAB);
    EXPECT_EQ(form.exit_key_count, 1);
    EXPECT_EQ(form.exit_keys[0], PC_KEY_RETURN);
    // Mask numbers count from 1, so index 11 is mask 12. U folds the key to upper case before the
    // codes are compared, and 78 and 89 are N and Y: a typed 'y' is stored as 'Y', while 'x' is
    // refused.
    EXPECT_STREQ(form.masks[11], "U 78 89");
    EXPECT_STREQ(form.masks[29], "32-255");
}

// The first pair of the key map has to follow the fill character that was kept, or Space would go
// on producing the old one. 7 is a control code and not printable, so form_init replaces it.
TEST_F(FormTest, InitKeepsAPrintableFillCharAndTheInsertMode) {
    form.fill_char = '.';
    form.insert_on = -1;
    form_init(&form);
    EXPECT_EQ(form.fill_char, '.');
    EXPECT_EQ(form.key_map[0][1], '.');
    EXPECT_EQ(form.insert_on, -1);
    form.fill_char = 7;
    form_init(&form);
    EXPECT_EQ(form.fill_char, FILL);
}

TEST_F(FormTest, MonochromeCursorShapes) {
    // SetUp has already run form_init on the colour screen, and the cursor shapes are chosen in
    // form_init, so it has to run again after the switch to monochrome.
    restart_mono();
    form_init(&form);
    EXPECT_EQ(form.shape.start, 11);
    EXPECT_EQ(form.shape.end, 12);
    EXPECT_EQ(form.insert_shape.start, 7);
    EXPECT_EQ(form.insert_shape.end, 12);
}

// One key offered to one numbered mask. The hidden member counts only for keys that are accepted;
// in a rejected row it is a filler.
struct MaskCase {
    int mask;
    int key;
    int stored;  // 0: rejected
    bool hidden;
};

// Probes the numbered masks at their borders. Mask 1, for example, refuses 31, takes 32 and 255,
// and refuses 256, where the extended key codes begin.
TEST_F(FormTest, DefaultMaskTable) {
    const MaskCase cases[] = {
        {1, ' ', ' ', false},  {1, 255, 255, false},  {1, 31, 0, false},    {1, 256, 0, false},
        {2, '-', '-', false},  {2, '.', '.', false},  {2, '7', '7', false}, {2, '/', 0, false},
        {2, FILL, 0, false},   {3, 'a', 'a', false},  {3, 'Z', 'Z', false}, {3, '1', 0, false},
        {4, 'a', 'A', false},  {4, '_', 0, false},    {5, 'A', 'a', false}, {5, 'b', 'b', false},
        {6, '1', '1', false},  {6, '2', 0, false},    {7, 'f', 'F', false}, {7, 'g', 0, false},
        {7, '9', '9', false},  {8, '0', '0', false},  {8, FILL, 0, false},  {9, FILL, FILL, false},
        {9, '1', 0, false},    {10, 'x', 'X', false}, {10, '1', 0, false},  {11, 'X', 'x', false},
        {12, 'y', 'Y', false}, {12, 'N', 'N', false}, {12, 'x', 0, false},  {13, 'a', 'A', false},
        {13, '!', '!', false}, {14, 'Q', 'q', false}, {15, 'a', 'a', true}, {16, 'a', 'A', true},
        {17, '*', '*', false}, {17, 'a', 'A', false}, {17, '-', 0, false},  {18, '*', 0, false},
        {18, '5', '5', false}, {19, 'z', 'Z', true},  {19, '*', 0, false},  {20, '~', '~', false},
        {30, ' ', ' ', false},
    };
    for (const MaskCase& c : cases) {
        // mask_check rewrites the key through its pointer when the mask folds case, as when mask 4
        // turns 'a' into 'A', so it gets a copy and the table stays constant.
        int key = c.key;
        bool hidden = false;
        bool accepted = mask_check(form.masks[c.mask - 1], &key, &hidden);
        EXPECT_EQ(accepted, c.stored != 0) << "mask " << c.mask << " key " << c.key;
        if (accepted) {
            EXPECT_EQ(key, c.stored) << "mask " << c.mask << " key " << c.key;
            EXPECT_EQ(hidden, c.hidden) << "mask " << c.mask;
        }
    }
}

// Covers the mask syntax itself: single codes, ranges, leading zeros, case folding and unknown
// items. "N L 97-122" takes 'Q' because L first folds it to 'q', code 113, which is inside the
// range. "300" matches a comma because 300 cut to 8 bits is 300 - 256 = 44.
TEST_F(FormTest, MaskLanguageEdges) {
    struct Case {
        const char* mask;
        int key;
        bool accepted;
    };
    const Case cases[] = {
        {"65", 'A', true},         {"65", 'B', false},        {"065-067", 'C', true},
        {"065-067", 'D', false},   {"L U 65-90", 'A', false},  // only "U" after "L" is an item
        {"N L 97-122", 'Q', true}, {"300", ',', true},         // bounds are 8-bit
        {"1234", 'A', false},      {"", 'A', false},          {"x 65", 'A', true},
    };
    for (const Case& c : cases) {
        int key = c.key;
        bool hidden = false;
        EXPECT_EQ(mask_check(c.mask, &key, &hidden), c.accepted) << c.mask;
    }
    // A null mask refuses the key instead of being read, which a field whose mask number has no
    // text depends on.
    int key = 'A';
    bool hidden = false;
    EXPECT_FALSE(mask_check(nullptr, &key, &hidden));
}

TEST_F(FormTest, PutFieldShowsTheTextWithFillAndGetFieldGivesItBack) {
    field("ab d", 6, 5, 10);
    // The inner blank of "ab d" is stored as a fill just like the two unused cells at the end, so
    // the screen cannot tell them apart.
    EXPECT_TRUE(video_shows(video_memory(), 5, 10, {"ab_d__"}, {"FFFFFF"}, {{'F', ATTR}}));
    EXPECT_EQ(get(6, 5, 10), "ab d  ");
    // The field covers columns 10 to 15. Its last cell carries the mask number, and the cell after
    // it holds 0, which marks it as outside any field.
    EXPECT_EQ(form.field_map[5][15], 1);
    EXPECT_EQ(form.field_map[5][16], 0);
    form_put_field(&form, "secret", 8, 7, 10, ATTR, 15);
    // All eight cells show the hide character, including the two beyond the six letters, so the
    // screen does not give away how long the text is.
    EXPECT_EQ(text(7, 10, 8), std::string(8, '\xFA'));
    EXPECT_EQ(get(8, 7, 10), "secret  ");
}

// The '#' after the tenth byte must survive, which proves that neither a terminator nor the rest
// of the 13-character field is written. A caller who wants a C string has to supply the zero
// itself.
TEST_F(FormTest, GetFieldWritesExactlyLengthBytes) {
    field("0123456789ABC", 13, 2, 0);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    form_get_field(&form, buffer, 10, 2, 0);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(buffer[10], '#');
}

// Space reaches the mask already translated to the fill character, so whether it may blank a cell
// depends on the mask accepting '_'. Mask 1 does; mask 8 does not, so the digit stays and the
// error tone sounds.
TEST_F(FormTest, SpaceBecomesFillWhereTheMaskAcceptsItAndBeepsElsewhere) {
    field("abc", 3, 3, 0, 1);
    field("123", 3, 4, 0, 8);
    at(3, 1);
    edit_text(" ");
    EXPECT_EQ(image(3, 3, 0), "a_c");
    EXPECT_EQ(get(3, 3, 0), "a c");
    EXPECT_EQ(beeps(), "");
    at(4, 1);
    edit_text(" ");
    EXPECT_EQ(get(3, 4, 0), "123");
    EXPECT_EQ(beeps(), "1000/2");
}

TEST_F(FormTest, TypingShowsEntryAttrAndFoldsCase) {
    field("", 3, 6, 20, 12);
    form.entry_attr = 0x4E;
    at(6, 20);
    // The refused 'x' beeps and leaves the cursor where it is, so 'n' lands in the second cell,
    // directly after the 'Y'.
    edit_text("yxn");
    EXPECT_EQ(get(3, 6, 20), "YN ");
    EXPECT_TRUE(video_shows(video_memory(), 6, 20, {"YN_"}, {"EEF"}, {{'E', 0x4E}, {'F', ATTR}}));
    EXPECT_EQ(beeps(), "1000/2");
    EXPECT_EQ(form.image[6][20].attr, ATTR) << "without attr_mode the image keeps its colour";
}

TEST_F(FormTest, AttrModeStoresTheEntryAttributeAndMovesItOnDelete) {
    field("abc", 4, 1, 0);
    form.attr_mode = -1;
    form.entry_attr = 0x2A;
    at(1, 1);
    edit_text("X");
    EXPECT_EQ(form.image[1][1].attr, 0x2A);
    // Del at column 0 pulls "aXc" one cell to the left. The attribute stored with the X has to
    // travel with it from column 1 to column 0, in the record and on the screen.
    at(1, 0);
    edit({PC_KEY_DEL});
    EXPECT_EQ(image(4, 1, 0), "Xc__");
    EXPECT_EQ(form.image[1][0].attr, 0x2A);
    EXPECT_TRUE(video_shows(video_memory(), 1, 0, {"Xc__"}, {"EFFF"}, {{'E', 0x2A}, {'F', ATTR}}));
}

TEST_F(FormTest, HiddenFieldStoresAsTypedAndShowsHideChar) {
    field("", 5, 8, 30, 15);
    at(8, 30);
    edit_text("pw1");
    EXPECT_EQ(get(5, 8, 30), "pw1  ");
    EXPECT_EQ(text(8, 30, 5), std::string(5, '\xFA'));
    at(8, 30);
    // Del and End are run as well because they redraw or scan the field: neither may bring the
    // stored letters onto the screen.
    edit({PC_KEY_DEL, PC_KEY_END});
    EXPECT_EQ(text(8, 30, 5), std::string(5, '\xFA'));
    EXPECT_EQ(get(5, 8, 30), "w1   ");
}

// The fields have two cells, so the second character fills each one and moves the cursor on. From
// (9,6), the last cell of the last field, it goes back to the first field at (3,10).
TEST_F(FormTest, TypingPastAFieldsEndGoesToTheNextFieldAndFromTheLastToTheFirst) {
    field("", 2, 3, 10);
    field("", 2, 3, 20);
    field("", 2, 9, 5);
    at(3, 10);
    fake_push_text("ab");
    fake_push_key(PC_KEY_RETURN);
    form_edit(&form);
    EXPECT_EQ(cursor(), "3,20");
    at(9, 5);
    edit_text("cd");
    EXPECT_EQ(cursor(), "3,10");
    EXPECT_EQ(get(2, 9, 5), "cd");
}

TEST_F(FormTest, TypingIntoTheAreasLastColumnAdvancesToTheNextField) {
    // The field takes columns 77 to 79 and 79 is the default right edge, so there is no cell to
    // the right to step to and the search has to continue on the rows below.
    field("", 3, 4, 77);
    field("", 3, 6, 0);
    at(4, 79);
    edit_text("z");
    EXPECT_EQ(cursor(), "6,0");
    EXPECT_EQ(get(3, 4, 77), "  z");
}

// One key pressed at a starting position. The expected cursor has the "row,col" form of cursor(),
// and beeps says only whether there was an error tone, not how many.
struct MoveCase {
    const char* name;
    int row, col;
    int key;
    const char* cursor;
    bool beeps;
};

// Three fields: (3,10) 4 cells, (3,20) 4 cells, (7,10) 4 cells, area 2..8.
TEST_F(FormTest, MovementOverFields) {
    form.top = 2;
    form.bottom = 8;
    form.left = 5;
    form.right = 40;
    // The home position is deliberately not a field's first cell, so Home cannot be confused with
    // a jump to a tab stop.
    form.home_row = 7;
    form.home_col = 12;
    field("", 4, 3, 10);
    field("", 4, 3, 20);
    field("", 4, 7, 10);
    // Down from (3,12) tries (4,12), finds no field there and scans rightwards row by row, so it
    // meets (7,10) and not (7,12). Up scans leftwards in the same way and meets the last cell of a
    // field, as in (7,13) to (3,23). Going back past the first field is different: it gives the
    // last field's first cell, (7,10).
    const MoveCase cases[] = {
        {"Tab from the last goes to the first", 7, 11, PC_KEY_TAB, "3,10", false},
        {"Tab goes to the next stop", 3, 12, PC_KEY_TAB, "3,20", false},
        {"PgDn is Tab", 3, 12, PC_KEY_PGDN, "3,20", false},
        {"Shift-Tab from the first goes to the last", 3, 10, PC_KEY_SHIFT_TAB, "7,10", false},
        {"Shift-Tab inside a field goes to its start", 3, 22, PC_KEY_SHIFT_TAB, "3,20", false},
        {"PgUp is Shift-Tab", 3, 22, PC_KEY_PGUP, "3,20", false},
        {"Right skips the gap", 3, 13, PC_KEY_RIGHT, "3,20", false},
        {"Left skips the gap", 3, 20, PC_KEY_LEFT, "3,13", false},
        {"Right from the last cell wraps to the next row's field", 3, 23, PC_KEY_RIGHT, "7,10",
         false},
        {"Left from the first field wraps up to the last field", 3, 10, PC_KEY_LEFT, "7,10", false},
        {"Down over empty rows searches on to the right", 3, 12, PC_KEY_DOWN, "7,10", false},
        {"Down from the field right of nothing searches right", 3, 21, PC_KEY_DOWN, "7,10", false},
        {"Up from the top row goes to the last field", 3, 12, PC_KEY_UP, "7,10", false},
        {"Down on the bottom row goes to the first field", 7, 12, PC_KEY_DOWN, "3,10", false},
        {"Up over empty rows searches on to the left", 7, 13, PC_KEY_UP, "3,23", false},
        {"Home", 3, 21, PC_KEY_HOME, "7,12", false},
        {"End in an empty field", 3, 22, PC_KEY_END, "3,20", false},
        {"Unassigned key", 3, 21, PC_KEY_F1, "3,21", true},
    };
    for (const MoveCase& c : cases) {
        // One form serves all the cases: these keys change no text, so only the cursor and the
        // recorded beeps need a reset between them.
        fake_clear_beeps();
        at(c.row, c.col);
        edit({c.key});
        EXPECT_EQ(cursor(), c.cursor) << c.name;
        EXPECT_EQ(fake_beep_count() > 0, c.beeps) << c.name;
    }
}

TEST_F(FormTest, UpAndDownKeepTheColumnBetweenAdjacentFields) {
    field("", 4, 3, 10);
    field("", 4, 4, 10);
    // The cell directly above or below belongs to a field here, so no sideways search starts and
    // the column is kept.
    at(3, 12);
    edit({PC_KEY_DOWN});
    EXPECT_EQ(cursor(), "4,12");
    at(4, 13);
    edit({PC_KEY_UP});
    EXPECT_EQ(cursor(), "3,13");
    EXPECT_EQ(beeps(), "");
}

// The fields lie on the area's first and last rows, so Up and Down wrap at once without crossing
// an empty row. The column is not kept: from column 11 the cursor goes to the first cell of the
// field at the other end.
TEST_F(FormTest, UpOnTheTopRowWithFieldsOnTheTopRow) {
    form.top = 3;
    form.bottom = 7;
    field("", 4, 3, 10);
    field("", 4, 7, 10);
    at(3, 11);
    edit({PC_KEY_UP});
    EXPECT_EQ(cursor(), "7,10");
    at(7, 11);
    edit({PC_KEY_DOWN});
    EXPECT_EQ(cursor(), "3,10");
}

TEST_F(FormTest, MovementWithoutFieldsOnlyAndWithoutWrap) {
    // With fields_only off the cursor may rest on any cell of the area, here rows 2 to 4 and
    // columns 10 to 20, and the arrows move cell by cell. Keys that need a field or a tab stop
    // then have nothing to act on and beep.
    form.fields_only = 0;
    form.top = 2;
    form.bottom = 4;
    form.left = 10;
    form.right = 20;
    const MoveCase wrapping[] = {
        {"Right at the right edge goes to the next row", 2, 20, PC_KEY_RIGHT, "3,10", false},
        {"Left at the left edge goes to the row above", 3, 10, PC_KEY_LEFT, "2,20", false},
        {"Down on the bottom row wraps to the top", 4, 15, PC_KEY_DOWN, "2,15", false},
        {"Up on the top row wraps to the bottom", 2, 15, PC_KEY_UP, "4,15", false},
        {"Right at the last cell wraps to the first", 4, 20, PC_KEY_RIGHT, "2,10", false},
        {"Tab without tab stops beeps", 3, 15, PC_KEY_TAB, "3,15", true},
        {"Shift-Tab without tab stops beeps", 3, 15, PC_KEY_SHIFT_TAB, "3,15", true},
        {"End outside a field beeps", 3, 15, PC_KEY_END, "3,15", true},
        {"Del outside a field beeps", 3, 15, PC_KEY_DEL, "3,15", true},
        {"Esc outside a field beeps", 3, 15, PC_KEY_ESC, "3,15", true},
    };
    for (const MoveCase& c : wrapping) {
        fake_clear_beeps();
        at(c.row, c.col);
        edit({c.key});
        EXPECT_EQ(cursor(), c.cursor) << c.name;
        EXPECT_EQ(fake_beep_count() > 0, c.beeps) << c.name;
    }
    // Without wrap each edge stops the cursor, not just the corners of the area: Right at (2,20)
    // stays and beeps although row 3 lies below.
    form.wrap = 0;
    const MoveCase stopping[] = {
        {"Right at the right edge", 2, 20, PC_KEY_RIGHT, "2,20", true},
        {"Left at the left edge", 3, 10, PC_KEY_LEFT, "3,10", true},
        {"Down on the bottom row", 4, 15, PC_KEY_DOWN, "4,15", true},
        {"Up on the top row", 2, 15, PC_KEY_UP, "2,15", true},
        {"Right inside", 3, 15, PC_KEY_RIGHT, "3,16", false},
    };
    for (const MoveCase& c : stopping) {
        fake_clear_beeps();
        at(c.row, c.col);
        edit({c.key});
        EXPECT_EQ(cursor(), c.cursor) << c.name;
        EXPECT_EQ(fake_beep_count() > 0, c.beeps) << c.name;
    }
}

// (5,12) is the last cell of the only field. The search to the right finds nothing before the area
// ends, so the cursor must be left at its starting cell and not wherever the search gave up.
TEST_F(FormTest, FieldsOnlyWithoutWrapStopsWhereNoFieldLiesAhead) {
    form.wrap = 0;
    field("", 3, 5, 10);
    at(5, 12);
    edit({PC_KEY_RIGHT});
    EXPECT_EQ(cursor(), "5,12");
    EXPECT_EQ(beeps(), "1000/2");
}

struct EditCase {
    const char* name;
    const char* before;  // five cells, '_' = fill
    int col;             // cursor column within the field
    int key;
    const char* after;
    int cursor_col;
    bool beeps;
};

// Backspace steps left and then deletes like Del, so from column 2 it removes the Q in column 1.
// End goes to the cell after the last character that is not a fill: column 3 for "P_R", past the
// inner gap, but column 4, the last cell, when the field is full. Ins refuses a full field because
// the shift would push the last character out.
TEST_F(FormTest, EditingKeysInsideAField) {
    const EditCase cases[] = {
        {"Del on Q", "PQR", 1, PC_KEY_DEL, "PR___", 1, false},
        {"Del on the last cell", "PQRST", 4, PC_KEY_DEL, "PQRS_", 4, false},
        {"Backspace after Q", "PQR", 2, PC_KEY_BACKSPACE, "PR___", 1, false},
        {"Backspace at the field's start", "PQR", 0, PC_KEY_BACKSPACE, "PQR__", 0, true},
        {"End after the text", "PQ", 0, PC_KEY_END, "PQ___", 2, false},
        {"End in a full field", "PQRST", 0, PC_KEY_END, "PQRST", 4, false},
        {"End in an empty field", "", 3, PC_KEY_END, "_____", 0, false},
        {"End over an inner gap", "P R", 4, PC_KEY_END, "P_R__", 3, false},
        {"Esc clears to the end", "PQRST", 2, PC_KEY_ESC, "PQ___", 2, false},
        {"Ins inserts a fill", "PQR", 1, PC_KEY_INS, "P_QR_", 1, false},
        {"Ins in a full field", "PQRST", 1, PC_KEY_INS, "PQRST", 1, true},
    };
    for (const EditCase& c : cases) {
        // The record is reused, so the map and the tab stops of the previous case are dropped
        // first; field() would otherwise add the same stop again for each case.
        std::memset(form.field_map, 0, sizeof form.field_map);
        form.tab_count = 0;
        fake_clear_beeps();
        field(c.before, 5, 10, 30);
        at(10, 30 + c.col);
        edit({c.key});
        EXPECT_EQ(image(5, 10, 30), c.after) << c.name;
        EXPECT_EQ(text(10, 30, 5), c.after) << c.name << ": the screen shows the image";
        EXPECT_EQ(form.col, 30 + c.cursor_col) << c.name;
        EXPECT_EQ(fake_beep_count() > 0, c.beeps) << c.name;
    }
}

// Esc has to blank characters only. Columns 31 to 33 keep the 0x5C written behind the form's back,
// while column 34, also cleared, keeps the field's own colour.
TEST_F(FormTest, EscKeepsTheScreensAttributes) {
    field("PQRST", 5, 10, 30);
    put_string("QRS", 10, 31, 0x5C);  // a program coloured some cells itself
    at(10, 31);
    edit({PC_KEY_ESC});
    EXPECT_TRUE(
        video_shows(video_memory(), 10, 30, {"P____"}, {"FPPPF"}, {{'P', 0x5C}, {'F', ATTR}}));
}

TEST_F(FormTest, InsertModeToggleShiftsTextAndReshapesTheCursor) {
    // With this set, Ins switches the insert mode; with it clear, Ins puts a single fill at the
    // cursor.
    form.insert_toggle = 1;
    field("PQR", 5, 10, 30);
    // KeyReader is a plain function pointer, so the lambda cannot capture anything and reports
    // through statics. It samples the cursor shape on each call, and the value left at the end is
    // the one seen just before Return.
    static int16_t seen_start = -1;
    form.key_reader = [] {
        static int step = 0;
        int16_t s = 0, e = 0;
        get_cursor_shape(&s, &e);
        seen_start = s;
        const int keys[] = {PC_KEY_INS, 'x', 'y', PC_KEY_RETURN};
        return keys[step++ % 4];
    };
    at(10, 31);
    form_edit(&form);
    // Starting on the Q at column 31, x gives "PxQR" and y gives "PxyQR"; the cursor has moved two
    // cells, to 33.
    EXPECT_EQ(image(5, 10, 30), "PxyQR");
    EXPECT_EQ(form.insert_on, -1);
    EXPECT_EQ(form.shape.start, 3);
    EXPECT_EQ(seen_start, 3) << "the cursor had the insert shape while typing";
    EXPECT_EQ(form.col, 33);
    int16_t s = 0, e = 0;
    get_cursor_shape(&s, &e);
    EXPECT_EQ(s, 6) << "form_edit puts back the shape it found";
    // Full now: a typed key in insert mode beeps and the cursor stays.
    form.key_reader = read_key;
    at(10, 31);
    edit_text("z");
    EXPECT_EQ(image(5, 10, 30), "PxyQR");
    EXPECT_EQ(form.col, 31);
    EXPECT_EQ(beeps(), "1000/2");
    // Insert mode survives form_init and the next form_edit; Ins turns it off.
    form_init(&form);
    EXPECT_EQ(form.insert_on, -1);
    form.insert_toggle = 1;
    // Starts from the insert shape so that the last check passes only if Ins really puts
    // normal_shape back.
    form.shape = form.insert_shape;
    edit({PC_KEY_INS});
    EXPECT_EQ(form.insert_on, 0);
    EXPECT_EQ(form.shape.start, form.normal_shape.start);
}

// Esc at column 31 would clear "QRST" if it were handled as an editing key. The unchanged text
// shows that exit keys are tested before editing keys.
TEST_F(FormTest, AnExitKeyThatIsAlsoAnEditingKeyOnlyEndsEditing) {
    field("PQRST", 5, 10, 30);
    form.exit_keys[form.exit_key_count++] = PC_KEY_ESC;
    at(10, 31);
    fake_push_key(PC_KEY_ESC);
    form_edit(&form);
    EXPECT_EQ(form.exit_key, PC_KEY_ESC);
    EXPECT_EQ(image(5, 10, 30), "PQRST");
    EXPECT_EQ(cursor(), "10,31");
}

TEST_F(FormTest, EditorKeyMapTranslatesBeforeTheExitKeys) {
    const int16_t extra[3][2] = {
        {PC_KEY_F10, 323}, {PC_KEY_ESC, PC_KEY_F10}, {PC_KEY_CTRL_END, PC_KEY_ESC}};
    for (const auto& pair : extra) {
        form.key_map[form.key_map_count][0] = pair[0];
        form.key_map[form.key_map_count][1] = pair[1];
        ++form.key_map_count;
    }
    form.exit_key_count = 0;
    form.exit_keys[form.exit_key_count++] = 323;
    form.exit_keys[form.exit_key_count++] = PC_KEY_F10;
    field("PQRST", 5, 10, 30);
    // exit_key reports the code after translation. Esc arrives as F10 and stays F10; it is not
    // looked up again and turned into 323.
    const int cases[][2] = {{PC_KEY_F10, 323}, {PC_KEY_ESC, PC_KEY_F10}};
    for (const auto& c : cases) {
        fake_push_key(c[0]);
        form_edit(&form);
        EXPECT_EQ(form.exit_key, c[1]);
    }
    // Ctrl-End arrives as Esc, which clears; only the first pair applies.
    at(10, 32);
    fake_push_keys({PC_KEY_CTRL_END, PC_KEY_F10});
    form_edit(&form);
    EXPECT_EQ(image(5, 10, 30), "PQ___");
    EXPECT_EQ(form.exit_key, 323);
}

TEST_F(FormTest, CursorOffAllowsOnlyTypingAndExitKeys) {
    form.cursor_on = 0;
    field("", 3, 2, 2);
    bool visible = true;
    static bool* seen = nullptr;
    // The lambda cannot capture the local variable, so it reaches it through a static pointer. The
    // variable starts as true, so the check below fails unless the reader ran and found the cursor
    // hidden.
    seen = &visible;
    form.key_reader = [] {
        static int step = 0;
        *seen = fake_cursor_visible();
        const int keys[] = {'a', PC_KEY_LEFT, PC_KEY_DEL, 'b', PC_KEY_RETURN};
        return keys[step++ % 5];
    };
    at(2, 2);
    form_edit(&form);
    EXPECT_FALSE(visible);
    // Left and Del are refused with one beep each, so 'b' still lands right after 'a': typing
    // advances the position even while the cursor is hidden.
    EXPECT_EQ(get(3, 2, 2), "ab ");
    EXPECT_EQ(beeps(), "1000/2 1000/2");
}

TEST_F(FormTest, ClickAfterEveryKey) {
    form.click_tone = 1200;
    form.click_ticks = 1;
    field("", 3, 2, 2);
    at(2, 2);
    edit_text("a");
    // One click belongs to the 'a' and one to the Return that ends the edit, so exit keys click
    // too.
    EXPECT_EQ(beeps(), "1200/1 1200/1");
}

TEST_F(FormTest, FieldMapAndImagePersistBetweenCalls) {
    field("abc", 3, 2, 2);
    at(2, 2);
    edit_text("X");
    EXPECT_EQ(form.exit_key, PC_KEY_RETURN);
    // Only the cursor is set again between the two calls; the X from the first must still be in
    // the field when the Y is typed next to it.
    at(2, 3);
    edit_text("Y");
    EXPECT_EQ(get(3, 2, 2), "XYc");
}

TEST_F(FormTest, FieldsSideBySideActAsOne) {
    form_put_field(&form, "ab", 2, 4, 10, ATTR, 1);
    form_put_field(&form, "cd", 2, 4, 12, ATTR, 8);
    at(4, 10);
    // Del shifts straight through the border between columns 11 and 12 although the masks differ,
    // turning "abcd" into "bcd_". Fields that must stay separate need at least one cell between
    // them.
    edit({PC_KEY_DEL});
    EXPECT_EQ(image(4, 4, 10), "bcd_");
}

TEST_F(FormTest, AMaskNumberWithoutTextRejectsTypedKeys) {
    form.tab_count = 0;
    // Two ways to have a mask number without text: 31, just above the highest number in the table
    // test, and 2 after its pointer is cleared. Both cells still belong to a field, so the typed
    // key is refused with a beep and the fill stays.
    form_put_field(&form, "", 2, 4, 10, ATTR, 31);
    form.masks[1] = nullptr;
    form_put_field(&form, "", 2, 5, 10, ATTR, 2);
    at(4, 10);
    edit_text("a");
    at(5, 10);
    edit_text("1");
    EXPECT_EQ(beeps(), "1000/2 1000/2");
    EXPECT_EQ(image(2, 4, 10), "__");
}

TEST_F(FormTest, TypedKeysOutsideAnyFieldBeep) {
    // fields_only has to be off so that the cursor can stay on a cell that belongs to no field.
    form.fields_only = 0;
    at(12, 40);
    edit_text("a");
    EXPECT_EQ(beeps(), "1000/2");
    EXPECT_EQ(fake_screen_char(12, 40), ' ');
}

TEST_F(FormTest, AClickOnAFieldPutsTheCursorThereAndElsewhereIsTheButtonsKey) {
    field("", 5, 3, 10);
    field("", 5, 4, 10);
    // Return, the left button's key, is an exit key as well. A click on a field must therefore be
    // handled by its position before its key is compared with the exit keys, or the first click
    // would end the edit.
    form.exit_key_count = 2;
    form.exit_keys[1] = PC_KEY_ESC;
    mouse_init(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3, 5);
    at(3, 10);
    fake_push_click(4, 12);
    fake_push_text("x");
    fake_push_click(3, 14);
    fake_push_text("y");
    fake_push_mouse_at(0, 4, 11);  // motion alone leaves the cursor
    fake_push_text("z");
    fake_push_click(10, 40);  // on no field: Return
    // The x goes to (4,12). The y fills (3,14), the last cell of the first field, which sends the
    // cursor to (4,10), where z is typed. The final click is on no field and passes on as Return,
    // leaving the cursor at (4,11).
    form_edit(&form);
    EXPECT_EQ(form.exit_key, PC_KEY_RETURN);
    EXPECT_EQ(get(5, 3, 10), "    y");
    EXPECT_EQ(get(5, 4, 10), "z x  ") << "after y the cursor went on to the next field";
    EXPECT_EQ(cursor(), "4,11");
    EXPECT_EQ(fake_beep_count(), 0);
}

}  // namespace
