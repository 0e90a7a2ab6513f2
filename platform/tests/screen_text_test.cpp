// The comparison of a screen region with expected screen text: it passes
// only when every checked cell and attribute agrees, and its message shows
// where and how a screen differs.
#include "tests/e2e/screen_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// 80 x 25 video memory, blank in attribute 07, with a small framed window.
struct Video {
    // Each cell takes two bytes, the character and then its attribute, so row r, column c starts
    // at byte (r * 80 + c) * 2. Row 2, column 10 is byte 340.
    std::array<uint8_t, 80 * 25 * 2> cells;
    Video() {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        put(2, 10, "\xC9\xCD\xCD\xCD\xBB", 0x1F);
        put(3, 10, "\xBA", 0x1F);
        // The three inner cells lie at columns 11 to 13, between the bars at 10 and 14, which is
        // why the middle row of COLOURS reads FHHHF.
        put(3, 11, "Ab\xFA", 0x70);
        put(3, 14, "\xBA", 0x1F);
        put(4, 10, "\xC8\xCD\xCD\xCD\xBC", 0x1F);
    }
    // The position must lie on the screen, for nothing is clipped: text that passes column 79 goes
    // on in the next row. A zero byte ends the text and so cannot be put.
    void put(int row, int col, const char* bytes, uint8_t attr) {
        for (size_t i = 0; bytes[i]; ++i) {
            cells[(row * 80 + col + i) * 2] = static_cast<uint8_t>(bytes[i]);
            cells[(row * 80 + col + i) * 2 + 1] = attr;
        }
    }
};

// The text as a reader sees it, while the cells hold one byte a character: FA in memory has to
// match "·" here.
const ScreenLines WINDOW = {"╔═══╗", "║Ab·║", "╚═══╝"};
const ScreenLines COLOURS = {"FFFFF", "FHHHF", "FFFFF"};
const AttrLegend LEGEND = {{'F', 0x1F}, {'H', 0x70}};

TEST(ScreenText, AWindowAsItLooksMatchesItsCellsAndColours) {
    Video v;
    EXPECT_TRUE(video_shows(v.cells.data(), 2, 10, WINDOW));
    EXPECT_TRUE(video_shows(v.cells.data(), 2, 10, WINDOW, COLOURS, LEGEND));
    // The blanks around it are cells like any other.
    EXPECT_TRUE(
        video_shows(v.cells.data(), 1, 9, {"       ", " ╔═══╗ "}, {"aaaaaaa", "a"}, {{'a', 0x07}}));
}

struct Fault {
    const char* name;
    int row, col;
    ScreenLines text, attrs;
    const char* says;  // in the message
};

TEST(ScreenText, EveryWrongCellOrColourFailsAndIsNamed) {
    // In "shifted" the expected corner meets the second cell of the frame. In "blanks" five spaces
    // meet five frame characters, hence the count of 5.
    const Fault faults[] = {
        {"corner", 2, 10, {"╔═══┐", "║Ab·║", "╚═══╝"}, {}, "row 2 col 14: expected '┐', got '╗'"},
        {"letter", 2, 10, {"╔═══╗", "║Ac·║", "╚═══╝"}, {}, "row 3 col 12: expected 'c', got 'b'"},
        {"shifted", 2, 11, WINDOW, {}, "row 2 col 11: expected '╔', got '═'"},
        {"colour",
         2,
         10,
         WINDOW,
         {"FFFFF", "FHFHF", "FFFFF"},
         "row 3 col 12: expected attribute 1F, got 70"},
        {"blanks", 2, 10, {"     "}, {}, "5 cell(s) differ"},
    };
    Video v;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ::testing::AssertionResult r = video_shows(v.cells.data(), f.row, f.col, f.text, f.attrs,
                                                   f.attrs.empty() ? AttrLegend{} : LEGEND);
        EXPECT_FALSE(r);
        EXPECT_NE(std::string(r.message()).find(f.says), std::string::npos) << r.message();
    }
}

TEST(ScreenText, TheMessageSetsTheExpectedRowsBesideTheActualOnes) {
    Video v;
    ::testing::AssertionResult r =
        video_shows(v.cells.data(), 2, 10, {"╔═══╗", "║AB·║", "╚═══╝"}, COLOURS, LEGEND);
    // The message is worth reading only after a failure, so the test stops here if the comparison
    // passed.
    ASSERT_FALSE(r);
    std::string m = r.message();
    EXPECT_NE(m.find("   expected | actual\n"), std::string::npos) << m;
    EXPECT_NE(m.find(" ! ║AB·║    | ║Ab·║\n"), std::string::npos) << "the differing row\n" << m;
    EXPECT_NE(m.find("   ╚═══╝    | ╚═══╝\n"), std::string::npos) << "rows that agree unmarked\n"
                                                                    << m;
    EXPECT_NE(m.find("   FHHHF    | FHHHF\n"), std::string::npos) << "the colours as letters\n"
                                                                    << m;
}

TEST(ScreenText, UncheckedCellsAndBlankLettersAreLeftOut) {
    Video v;
    // This replaces both the "b" and its attribute 70, so the character and the colour must each
    // be left out for the next check to pass.
    v.put(3, 12, "Z", 0x4E);  // a clock digit, say, that changes
    EXPECT_TRUE(video_shows(v.cells.data(), 2, 10, {"╔═══╗", "║A¤·║", "╚═══╝"},
                            {"FFFFF", "FH HF", "FFFFF"}, LEGEND));
    // COLOURS has H at this cell and so wants 70, but the cell now holds 4E.
    EXPECT_FALSE(video_shows(v.cells.data(), 2, 10, {"╔═══╗", "║A¤·║", "╚═══╝"}, COLOURS, LEGEND))
        << "its colour still counts where the map gives one";
}

TEST(ScreenText, AMapLetterOutsideTheLegendOrACellOffTheScreenFails) {
    Video v;
    // The four F cells do agree, so only the unknown X can make this fail.
    EXPECT_FALSE(video_shows(v.cells.data(), 2, 10, WINDOW, {"FFFFX"}, LEGEND));
    // Columns 78 and 79 are blank as expected, but the third space would be column 80.
    EXPECT_FALSE(video_shows(v.cells.data(), 24, 78, {"   "}));
    // Row 25 would start at byte 4000, just past the end of the cells.
    EXPECT_FALSE(video_shows(v.cells.data(), 25, 0, {" "}));
}

}  // namespace
