// Texts, characters, boxes, saved areas and the text routines, as they
// appear in video memory.
#include "kit/window.h"

#include <cstring>
#include <string>

#include "kit/tests/kit_fixture.h"

namespace {

using WindowTest = KitTest;

TEST_F(WindowTest, PutStringWritesTextAndAttribute) {
    // The check starts at column 9 so that both neighbours are covered: the blanks at columns 9
    // and 15 must still have 0x07, while the five letters between them have 0x1E.
    put_string("Hello", 3, 10, 0x1E);
    EXPECT_TRUE(
        video_shows(video_memory(), 3, 9, {" Hello "}, {"nHHHHHn"}, {{'H', 0x1E}, {'n', 0x07}}));
}

TEST_F(WindowTest, AttributeMinusOneOrAbove255KeepsTheColours) {
    // The low bytes of 256 and 65535 are 0 and 255, so an attribute cut to a byte before the range
    // test would show up here as a changed colour.
    for (int keep : {-1, 256, 65535}) {
        // With ' ' as the frame the box is blank all over in 0x4F. Drawing it again in each round
        // wipes the letters left by the round before.
        draw_box(5, 5, 7, 20, ' ', 0x4F);
        put_string("abc", 6, 6, keep);
        put_char('Z', 6, 9, keep);
        EXPECT_TRUE(video_shows(video_memory(), 6, 5, {" abcZ "}, {"BBBBBB"}, {{'B', 0x4F}}))
            << keep;
    }
}

TEST_F(WindowTest, TextRunsOnIntoTheNextRowAndStopsAtTheScreensEnd) {
    // Columns 75 to 79 take the first five digits; the other five land on row 5 from column 0.
    put_string("0123456789", 4, 75, 0x70);
    EXPECT_EQ(text(4, 75, 5), "01234");
    EXPECT_TRUE(
        video_shows(video_memory(), 5, 0, {"56789 "}, {"RRRRRn"}, {{'R', 0x70}, {'n', 0x07}}));
    put_string("tail of the screen", 24, 75, 0x70);  // must not write past video memory
    EXPECT_EQ(text(24, 75, 5), "tail ");
    // put_char does not run on as put_string does: row 25, column 80 and row -1 are each outside
    // the screen, so cell_offset gives -1 and nothing is stored.
    put_char('x', 25, 0, 0x70);
    put_char('x', 0, 80, 0x70);
    put_char('x', -1, 3, 0x70);
    EXPECT_EQ(text(0, 0, 80), std::string(80, ' '));
}

struct FrameCase {
    int frame;
    ScreenLines box;  // rows 2 to 6, columns 3 to 12
};

TEST_F(WindowTest, DrawBoxFiveFrameCases) {
    // Four styles are picked by the code of their top left corner. '*' has no case in frame_chars,
    // so it serves as every corner and side, while the inside stays blank.
    const FrameCase cases[] = {
        {218, {"┌────────┐", "│        │", "│        │", "│        │", "└────────┘"}},
        {201, {"╔════════╗", "║        ║", "║        ║", "║        ║", "╚════════╝"}},
        {214, {"╓────────╖", "║        ║", "║        ║", "║        ║", "╙────────╜"}},
        {213, {"╒════════╕", "│        │", "│        │", "│        │", "╘════════╛"}},
        {'*', {"**********", "*        *", "*        *", "*        *", "**********"}},
    };
    // The box in its attribute, and the cells beside and below it untouched.
    const ScreenLines colours = {"BBBBBBBBBBn", "BBBBBBBBBB", "BBBBBBBBBB",
                                 "BBBBBBBBBB",  "BBBBBBBBBB", "n"};
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.frame);
        // Each box covers the same five rows of ten cells, so it overwrites the previous case
        // completely and no clearing is needed between them.
        draw_box(2, 3, 6, 12, c.frame, 0x1F);
        EXPECT_TRUE(video_shows(video_memory(), 2, 3, c.box, colours, {{'B', 0x1F}, {'n', 0x07}}));
    }
}

TEST_F(WindowTest, WholeScreenBoxAndBlankFill) {
    // The largest box that fits: its corners are the first and the last cell of video memory.
    draw_box(0, 0, 24, 79, 201, 0x17);
    EXPECT_EQ(fake_screen_char(0, 0), 201);
    EXPECT_EQ(fake_screen_char(24, 79), 188);
    EXPECT_EQ(text(12, 1, 78), std::string(78, ' '));
    EXPECT_EQ(fake_screen_attr(12, 40), 0x17);
    paint_pattern();
    draw_box(10, 10, 12, 14, 32, 0x60);
    EXPECT_TRUE(video_shows(video_memory(), 10, 10, {"     ", "     ", "     "},
                            {"BBBBB", "BBBBB", "BBBBB"}, {{'B', 0x60}}));
    // Column 15 is just right of the box, so the fill must have stopped at column 14.
    EXPECT_NE(fake_screen_char(12, 15), ' ');
}

TEST_F(WindowTest, SaveThenRestoreLeavesTheScreenExactlyAsBefore) {
    paint_pattern();
    std::string before = video_copy();
    // Sized for the whole screen, 25 * 80 * 2; the first rectangle uses only 7 * 24 * 2 = 336
    // bytes of it.
    uint8_t buffer[4000];
    save_area(3, 7, 9, 30, buffer);
    draw_box(3, 7, 9, 30, 201, 0x70);
    put_string("over it", 5, 10, 0x0F);
    // The buffer holds no size or position, so the restore has to name the same rectangle as the
    // save.
    restore_area(3, 7, 9, 30, buffer);
    EXPECT_EQ(video_copy(), before);
    save_area(0, 0, 24, 79, buffer);
    clear_screen(7, 0);
    restore_area(0, 0, 24, 79, buffer);
    EXPECT_EQ(video_copy(), before);
}

TEST_F(WindowTest, SaveBufferIsRowByRowCharacterThenAttribute) {
    put_string("ab", 1, 1, 0x12);
    put_string("cd", 2, 1, 0x34);
    uint8_t buffer[8];
    // Rows follow each other at the rectangle's width, not the screen's: 'c' is at ((2 - 1) * 2 +
    // 0) * 2 = 4.
    save_area(1, 1, 2, 2, buffer);
    const uint8_t expected[8] = {'a', 0x12, 'b', 0x12, 'c', 0x34, 'd', 0x34};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
}

struct TextCase {
    const char* name;
    const char* before;
    const char* after;
};

// Runs the routine that `name` selects on a copy of `before`. A name that matches no line returns
// the text unchanged, so a new case in the table needs its line here too.
std::string apply(const char* name, const char* before) {
    // The routines work in place and some lengthen the text, so they need a writable buffer with
    // room to spare, not the literal itself.
    char buffer[64];
    std::strcpy(buffer, before);
    std::string op = name;
    if (op == "trim_right") trim_right(buffer);
    if (op == "trim_left") trim_left(buffer);
    if (op == "center 6") center_text(buffer, 6);
    if (op == "center 5") center_text(buffer, 5);
    if (op == "insert XY at 2") text_insert(buffer, "XY", 2);
    if (op == "insert XY at 0") text_insert(buffer, "XY", 0);
    if (op == "insert XY at end") text_insert(buffer, "XY", static_cast<int>(strlen(buffer)));
    if (op == "delete 1,2") text_delete(buffer, 1, 2);
    if (op == "delete 0,all") text_delete(buffer, 0, static_cast<int>(strlen(buffer)));
    return buffer;
}

TEST_F(WindowTest, TextRoutines) {
    // The tab cases show that only the blank is trimmed. Centring "ab" in 5 leaves three blanks,
    // one before and two after.
    const TextCase cases[] = {
        {"trim_right", "ab  ", "ab"},           {"trim_right", "    ", ""},
        {"trim_right", " a\t ", " a\t"},        {"trim_left", "  ab ", "ab "},
        {"trim_left", "\tab", "\tab"},          {"center 6", "  ab ", "  ab  "},
        {"center 5", "  ab ", " ab  "},         {"center 6", "", "      "},
        {"insert XY at 2", "abcd", "abXYcd"},   {"insert XY at 0", "abcd", "XYabcd"},
        {"insert XY at end", "abcd", "abcdXY"}, {"delete 1,2", "abcde", "ade"},
        {"delete 0,all", "abcde", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(apply(c.name, c.before), c.after) << c.name;
}

TEST_F(WindowTest, TextMidStopsAtTheSourcesEnd) {
    char out[16];
    // Filled with 'x' so that no zero is there by chance: the first comparison passes only if
    // text_mid terminates its result itself.
    std::memset(out, 'x', sizeof out);
    text_mid("abcdef", 2, 3, out);
    EXPECT_STREQ(out, "cde");
    text_mid("abcdef", 4, 10, out);
    EXPECT_STREQ(out, "ef");
    // Start 6 equals the length, so nothing is copied and only the terminator is written.
    text_mid("abcdef", 6, 2, out);
    EXPECT_STREQ(out, "");
}

}  // namespace
