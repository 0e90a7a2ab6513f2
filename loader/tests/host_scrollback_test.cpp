// The scrollback on the model alone: which lines are kept, in what order
// and how many, with their full cells; the view over them that Shift-PgUp,
// Shift-PgDn and the wheel move; and what the child receives meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/host/host.h"
#include "loader/host/host_internal.h"
#include "loader/tests/typing.h"
#include "platform/console/console.h"
#include "platform/input/input.h"
#include "tests/e2e/host_tools.h"

namespace {

using namespace host_internal;

class Scrollback : public ::testing::Test {
  protected:
    static HostState host;  // large: in static storage, as in the loader
    ChildPipe child;

    void SetUp() override {
        ASSERT_EQ(host_model_open(&host), 0);
        ASSERT_TRUE(child.open(&host));
    }
    void TearDown() override {
        child.close_pipe(&host);
        host_model_close(&host);
    }
    void feed(const std::string& bytes) { host_feed_child(&host, bytes.data(), bytes.size()); }
    // Numbered lines "L<from>" .. "L<to - 1>", each ended as a program ends it.
    void lines(int from, int to) {
        std::string out;
        for (int i = from; i < to; ++i) out += "L" + std::to_string(i) + "\r\n";
        feed(out);
    }
    static std::string text_of(const TermCell* row, int count) {
        std::string s;
        for (int c = 0; c < count; ++c)
            if (row[c].width != 0) s += row[c].ch[0] < 0x80 ? static_cast<char>(row[c].ch[0]) : '?';
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // A kept line, 0 the oldest.
    TermCell kept_cells[SCREEN_COLS];
    const TermCell* kept(int index) {
        scrollback_line(&host, index, kept_cells);
        return kept_cells;
    }
    std::string kept_text(int index) { return text_of(kept(index), SCREEN_COLS); }
    // A row as the user's terminal shows it now.
    std::string shown(int row, int count = SCREEN_COLS) {
        TermCell cells[SCREEN_COLS];
        scrollback_view_row(&host, row, cells);
        return text_of(cells, count);
    }
    // Bytes from the user's terminal, decoded and handled; what the child got.
    std::string type(const std::string& bytes) { return type_to_child(&host, child, bytes); }
};
HostState Scrollback::host;

const char SHIFT_PGUP[] = "\x1b[5;2~";
const char SHIFT_PGDN[] = "\x1b[6;2~";
const char WHEEL_UP[] = "\x1b[<64;10;5M";
const char WHEEL_DOWN[] = "\x1b[<65;10;5M";

// The lines that leave the top of the screen are kept oldest first, the
// screen keeps the rest.
TEST_F(Scrollback, LinesThatScrollOffAreKeptInOrder) {
    lines(0, 60);  // 24 lines stay on the screen above the cursor's empty row
    ASSERT_EQ(host.scrollback.count, 36);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(kept_text(i), "L" + std::to_string(i));
    EXPECT_EQ(text_of(&host_cell(&host, 0, 0), 10), "L36");
    // More at once: an index at the bottom, a scroll up of three lines.
    feed(
        "\x1b[25;1HA\x1b"
        "D\x1b[3S");
    ASSERT_EQ(host.scrollback.count, 40);
    EXPECT_EQ(kept_text(36), "L36");
    EXPECT_EQ(kept_text(39), "L39");
}

// At most SCROLLBACK_LINES are kept: the oldest make room, in order.
TEST_F(Scrollback, TheOldestLinesMakeRoom) {
    lines(0, SCROLLBACK_LINES + 400);
    int gone = SCROLLBACK_LINES + 400 - 24 - SCROLLBACK_LINES;
    ASSERT_EQ(host.scrollback.count, SCROLLBACK_LINES);
    EXPECT_EQ(kept_text(0), "L" + std::to_string(gone));
    EXPECT_EQ(kept_text(1), "L" + std::to_string(gone + 1));
    EXPECT_EQ(kept_text(SCROLLBACK_LINES - 1), "L" + std::to_string(SCROLLBACK_LINES + 400 - 25));
    // The view back reaches the oldest line kept, and no further.
    for (int i = 0; i < SCROLLBACK_LINES / SCROLLBACK_PAGE_LINES + 2; ++i) type(SHIFT_PGUP);
    EXPECT_EQ(host.scrollback.offset, SCROLLBACK_LINES);
    EXPECT_EQ(shown(1, 20), "L" + std::to_string(gone + 1));
}

// Only whole lines leaving the top of the normal screen are kept.
TEST_F(Scrollback, WhichScrollsKeepLines) {
    struct Case {
        const char* what;
        const char* setup;  // and to the last row of the scrolling lines
        int kept;
    };
    const Case cases[] = {
        {"the whole screen", "\x1b[25;1H", 10},
        {"a status line kept at the bottom", "\x1b[1;24r\x1b[24;1H", 10},
        {"a region below the top", "\x1b[3;25r\x1b[25;1H", 0},
        {"left and right margins", "\x1b[?69h\x1b[5;60s\x1b[25;10H", 0},
        {"the alternate screen", "\x1b[?1049h\x1b[25;1H", 0},
        {"the alternate screen of mode 47", "\x1b[?47h\x1b[25;1H", 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        feed(c.setup);
        lines(0, 10);
        EXPECT_EQ(host.scrollback.count, c.kept) << c.what;
    }
    // Back from the alternate screen, the normal one scrolls into it again.
    feed("\x1b[?47l\x1b[25;1H");
    lines(0, 3);
    EXPECT_EQ(host.scrollback.count, 3);
}

// A kept line has the cells the screen had: characters with their marks,
// wide characters, colours and renditions.
TEST_F(Scrollback, FullCellsAreKept) {
    feed(
        "\x1b[1;4;38;2;1;2;3;48;5;200m\xe4\xb8\xad"
        "e\xcc\x81\x1b[0m!\x1b[25;1H\n");
    ASSERT_EQ(host.scrollback.count, 1);
    const TermCell* line = kept(0);
    EXPECT_EQ(line[0].ch[0], 0x4E2Du);
    EXPECT_EQ(line[0].width, 2);
    EXPECT_EQ(line[1].width, 0);
    EXPECT_EQ(line[2].ch[0], 'e');
    EXPECT_EQ(line[2].ch[1], 0x301u);
    EXPECT_EQ(line[2].fg, colour_rgb(1, 2, 3));
    EXPECT_EQ(line[2].bg, colour_indexed(200));
    EXPECT_EQ(line[2].attributes, CELL_BOLD | CELL_UNDERLINE);
    EXPECT_EQ(line[3].ch[0], '!');
    EXPECT_EQ(line[3].attributes, 0);
}

// What a command or the loader does to the terminal after it keeps the
// history; only an erase of the saved lines ends it.
TEST_F(Scrollback, ResetsKeepTheHistory) {
    struct Case {
        const char* what;
        const char* output;
        bool reset_modes;  // the loader's reset after a command
        int kept;
        bool view_stays;
    };
    const Case cases[] = {
        {"the loader's reset", "", true, 30, true},
        {"a hard reset",
         "\x1b"
         "c",
         false, 30, true},
        {"a soft reset", "\x1b[!p", false, 30, true},
        {"a clear screen", "\x1b[H\x1b[2J", false, 30, true},
        {"a reset from the alternate screen",
         "\x1b[?1049h\x1b"
         "c",
         true, 30, false},
        {"the saved lines erased", "\x1b[3J", false, 0, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        lines(0, 54);
        type(SHIFT_PGUP);
        feed(c.output);
        if (c.reset_modes) host_reset_modes(&host);
        EXPECT_EQ(host.scrollback.count, c.kept) << c.what;
        if (c.kept > 0) {
            EXPECT_EQ(kept_text(29), "L29") << c.what;
        }
        EXPECT_EQ(host.scrollback.offset, c.view_stays ? SCROLLBACK_PAGE_LINES : 0) << c.what;
    }
}

// Shift-PgUp, Shift-PgDn and the wheel move the view; the child gets none
// of them, and the view shows kept lines above the live screen's with the
// position in the top right corner.
TEST_F(Scrollback, TheViewMovesAndTheChildSeesNothing) {
    lines(0, 124);  // 100 kept, L100 .. L123 on the screen
    ASSERT_EQ(host.scrollback.count, 100);
    EXPECT_EQ(type(SHIFT_PGUP), "");
    EXPECT_EQ(host.scrollback.offset, SCROLLBACK_PAGE_LINES);
    EXPECT_TRUE(scrollback_showing(&host));
    EXPECT_EQ(shown(0, 20), "L76");
    EXPECT_EQ(shown(23, 20), "L99");
    EXPECT_EQ(shown(24, 20), "L100");  // the live screen's top line below
    const std::string mark = "[lines 77-101 of 125]";
    EXPECT_EQ(shown(0), "L76" + std::string(SCREEN_COLS - 3 - mark.size(), ' ') + mark);
    TermCell top[SCREEN_COLS];
    scrollback_view_row(&host, 0, top);
    EXPECT_EQ(top[SCREEN_COLS - 1].attributes & CELL_REVERSE, CELL_REVERSE);
    EXPECT_EQ(top[0].attributes & CELL_REVERSE, 0);
    EXPECT_EQ(type(WHEEL_UP), "");
    EXPECT_EQ(shown(0, 20), "L73");
    EXPECT_EQ(type(WHEEL_DOWN), "");
    EXPECT_EQ(type(SHIFT_PGDN), "");
    EXPECT_FALSE(scrollback_showing(&host));
    EXPECT_EQ(shown(0), "L100");  // live again, without the mark
    // On the live screen Shift-PgDn is the program's; the wheel down does
    // nothing.
    EXPECT_EQ(hex_of(type(SHIFT_PGDN)), hex_of(SHIFT_PGDN));
    EXPECT_EQ(type(WHEEL_DOWN), "");
    EXPECT_FALSE(scrollback_showing(&host));
}

// The output goes on into the model while the view shows: the view stays
// on the lines it shows, and the live screen has them when it comes back.
TEST_F(Scrollback, OutputGoesOnWhileTheViewShows) {
    lines(0, 124);
    type(SHIFT_PGUP);
    lines(124, 130);
    EXPECT_EQ(host.scrollback.offset, SCROLLBACK_PAGE_LINES + 6);
    EXPECT_EQ(shown(0, 20), "L76");
    EXPECT_EQ(type("x"), "x");  // any other key returns and reaches the child
    EXPECT_FALSE(scrollback_showing(&host));
    EXPECT_EQ(shown(0, 20), "L106");
    EXPECT_EQ(shown(23, 20), "L129");
    // A click returns too and goes on in the child's mode; motion does not.
    type(SHIFT_PGUP);
    EXPECT_EQ(type("\x1b[<35;9;9M"), "");
    EXPECT_TRUE(scrollback_showing(&host));
    EXPECT_EQ(type("\x1b[<0;5;3M\x1b[<0;5;3m"), "");  // no mouse asked for: nothing sent
    EXPECT_FALSE(scrollback_showing(&host));
    // A program taking the alternate screen shows at once, live.
    type(SHIFT_PGUP);
    feed("\x1b[?1049h");
    EXPECT_FALSE(scrollback_showing(&host));
    EXPECT_EQ(host.scrollback.offset, 0);
}

// The keys and the wheel are the program's where the host has no view:
// on the alternate screen, and the wheel when the program asked for the
// mouse.
TEST_F(Scrollback, KeysAndWheelThatStayThePrograms) {
    lines(0, 60);
    feed("\x1b[?1049h");
    EXPECT_EQ(hex_of(type(SHIFT_PGUP)), hex_of(SHIFT_PGUP));
    EXPECT_EQ(hex_of(type(SHIFT_PGDN)), hex_of(SHIFT_PGDN));
    feed("\x1b[?1049l\x1b[?1000h\x1b[?1006h");
    EXPECT_EQ(hex_of(type(WHEEL_UP)), hex_of(WHEEL_UP));
    EXPECT_FALSE(scrollback_showing(&host));
    // Shift-PgUp still scrolls there, and a wheel then goes to the program
    // and returns to the live screen.
    EXPECT_EQ(type(SHIFT_PGUP), "");
    EXPECT_TRUE(scrollback_showing(&host));
    EXPECT_EQ(hex_of(type(WHEEL_UP)), hex_of(WHEEL_UP));
    EXPECT_FALSE(scrollback_showing(&host));
    // Other modifiers with PgUp are the program's.
    EXPECT_EQ(hex_of(type("\x1b[5;5~")), hex_of("\x1b[5;5~"));
}

// Kept lines are stored encoded: what comes back, in the kept line and in
// the view, is the row as it was, every field of every cell.
class ScrollbackStore : public Scrollback {
  protected:
    using Row = std::vector<TermCell>;
    static Row blank_row(uint32_t bg = COLOUR_DEFAULT) { return Row(SCREEN_COLS, blank_cell(bg)); }
    static TermCell glyph(uint32_t ch, uint32_t fg = COLOUR_DEFAULT, uint32_t bg = COLOUR_DEFAULT,
                          uint16_t attributes = 0) {
        TermCell c = blank_cell(bg);
        c.ch[0] = ch;
        c.fg = fg;
        c.attributes = attributes;
        return c;
    }
    // A wide character at `col` and its right half, as the model puts them.
    static void wide(Row& row, int col, uint32_t ch, uint32_t fg, uint32_t bg) {
        row[col] = glyph(ch, fg, bg);
        row[col].width = 2;
        row[col + 1] = row[col];
        memset(row[col + 1].ch, 0, sizeof row[col + 1].ch);
        row[col + 1].width = 0;
    }
    // The row goes onto the top of the screen and scrolls off it.
    void keep(const Row& row) {
        memcpy(host.cells + host.row_at[0] * SCREEN_COLS, row.data(),
               sizeof(TermCell) * SCREEN_COLS);
        scrollback_keep_top(&host, 1);
    }
    static std::string differences(const TermCell* got, const Row& want) {
        std::string d;
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (memcmp(&got[c], &want[c], sizeof(TermCell)) != 0) d += " " + std::to_string(c);
        return d.empty() ? "" : "columns" + d;
    }
    static uint32_t rgb(int i) { return colour_rgb(i * 3, 255 - i, i * 7); }
    // Line `n`: its number in five digits, then 40 wide characters with
    // colours of their own, then three marks on one letter: the longest
    // kind of line real output makes.
    static Row long_line(int n) {
        Row row = blank_row();
        std::string digits = std::to_string(100000 + n).substr(1);
        for (int i = 0; i < 5; ++i) row[i] = glyph(static_cast<uint32_t>(digits[i]));
        for (int i = 0; i < 36; ++i) wide(row, 5 + 2 * i, 0x4E00u + i, rgb(i), rgb(i + 50));
        row[77] = glyph('a', colour_indexed(n % 256));
        row[77].ch[1] = 0x301;
        row[77].ch[2] = 0x302;
        row[77].ch[3] = 0x303;
        return row;
    }
    static Row short_line(int n) {
        Row row = blank_row();
        std::string text = "S" + std::to_string(n);
        for (size_t i = 0; i < text.size(); ++i) row[i] = glyph(static_cast<uint32_t>(text[i]));
        return row;
    }
    uint32_t bytes_used() const {
        const HostScrollback& sb = host.scrollback;
        return sb.count == 0 ? 0 : sb.end - sb.start[sb.first];
    }
};

TEST_F(ScrollbackStore, EveryKindOfRowComesBackAsItWas) {
    struct Case {
        const char* what;
        Row row;
    };
    std::vector<Case> cases;
    cases.push_back({"an empty line", blank_row()});
    {
        Row r = blank_row(colour_indexed(4));  // erased in blue to the end
        r[0] = glyph('a', COLOUR_DEFAULT, colour_indexed(4));
        cases.push_back({"blanks in a coloured background to the end", r});
    }
    {
        Row r = blank_row();
        r[SCREEN_COLS - 1] = glyph('z');
        cases.push_back({"one character in the last column", r});
    }
    {
        Row r = blank_row();
        r[40] = glyph(' ', colour_indexed(1));  // a blank in a foreground colour
        r[79] = glyph(' ', COLOUR_DEFAULT, COLOUR_DEFAULT, CELL_REVERSE);
        cases.push_back({"blanks that differ from the default only in pen", r});
    }
    {
        Row r = blank_row();
        r[79] = blank_cell(colour_rgb(0, 0, 0));  // RGB black is not the default
        cases.push_back({"a blank in RGB black at the end", r});
    }
    {
        Row r = blank_row();
        wide(r, 0, 0x4E2D, COLOUR_DEFAULT, COLOUR_DEFAULT);
        wide(r, 78, 0x1F600, colour_rgb(9, 8, 7), colour_indexed(200));
        cases.push_back({"wide characters at both edges", r});
    }
    {
        Row r = blank_row();
        for (int i = 0; i < 40; ++i) wide(r, 2 * i, 0xAC00u + i * 37, rgb(i), rgb(i + 90));
        cases.push_back({"40 wide characters, each in colours of its own", r});
    }
    {
        Row r = blank_row();
        r[0] = glyph('e');
        r[0].ch[1] = 0x301;
        r[1] = glyph('o', colour_indexed(2));
        for (int i = 1; i < CELL_CHARS; ++i) r[1].ch[i] = 0x300u + i;  // every mark a cell holds
        r[2] = glyph(0x10FFFF);
        r[2].ch[1] = 0xFFFFFFFFu;  // no code point, yet kept as the model had it
        r[3] = glyph(0x7F);        // below and above the short form's range
        r[4] = glyph(0x1F);
        r[5] = glyph(0x80);
        r[6] = glyph(0x3FFF);
        r[7] = glyph(0x4000);
        cases.push_back({"combining marks and code points at the forms' limits", r});
    }
    {
        Row r = blank_row();
        const uint16_t attrs[] = {CELL_BOLD,      CELL_DIM,     CELL_ITALIC,  CELL_UNDERLINE,
                                  CELL_BLINK,     CELL_REVERSE, CELL_CONCEAL, CELL_STRIKE,
                                  CELL_PROTECTED, 0x1FF,        0xFFFF};
        int col = 0;
        for (uint16_t a : attrs) {
            r[col++] = glyph('A', COLOUR_DEFAULT, COLOUR_DEFAULT, a);
            r[col++] = glyph(' ', COLOUR_DEFAULT, COLOUR_DEFAULT, a);
        }
        r[79] =
            glyph(' ', COLOUR_DEFAULT, COLOUR_DEFAULT, CELL_PROTECTED);  // a protected blank last
        cases.push_back({"every attribute, a protected cell", r});
    }
    {
        Row r = blank_row();
        const uint32_t colours[] = {COLOUR_DEFAULT,         colour_indexed(0),
                                    colour_indexed(15),     colour_indexed(255),
                                    colour_rgb(0, 0, 0),    colour_rgb(255, 255, 255),
                                    colour_rgb(1, 2, 3),    COLOUR_INDEXED | 0x1234,
                                    COLOUR_KIND | 0xABCDEF, 0xFFFFFFFFu};
        int col = 0;
        for (uint32_t fg : colours)
            for (uint32_t bg : {COLOUR_DEFAULT, colour_indexed(4), colour_rgb(4, 5, 6)})
                if (col < SCREEN_COLS) r[col++] = glyph('x', fg, bg);
        for (uint32_t bg : colours) r[col++] = glyph(' ', COLOUR_DEFAULT, bg);
        cases.push_back({"RGB and indexed colours, and values no colour has", r});
    }
    {
        Row r = blank_row();
        for (int c = 0; c < SCREEN_COLS; ++c)
            r[c] = glyph(0x2500, colour_indexed(6), colour_indexed(1));
        cases.push_back({"one cell 80 times (longer than a run)", r});
    }
    {
        Row r = blank_row();
        for (int c = 0; c < SCREEN_COLS; ++c)
            r[c] = glyph("ab"[c % 2], c % 2 ? colour_indexed(1) : COLOUR_DEFAULT);
        cases.push_back({"the pen changing at every cell", r});
    }
    {
        Row r = blank_row();
        r[0] = glyph('q');
        r[0].width = 9;  // cells the model never makes are kept too
        r[1] = glyph('r');
        r[1].unused = 5;
        r[2] = r[1];
        r[3] = glyph(0, colour_indexed(3));
        cases.push_back({"cells the short forms do not cover", r});
    }
    for (const Case& c : cases) {
        keep(c.row);
        TermCell got[SCREEN_COLS];
        scrollback_line(&host, host.scrollback.count - 1, got);
        EXPECT_EQ(differences(got, c.row), "") << c.what;
    }
    // The view shows the same cells: each case once in row 1 of a view back.
    for (size_t i = 0; i < cases.size(); ++i) {
        host.scrollback.offset = static_cast<int>(cases.size() - i) + 1;
        TermCell shown_row[SCREEN_COLS];
        scrollback_view_row(&host, 1, shown_row);
        EXPECT_EQ(differences(shown_row, cases[i].row), "") << "in the view: " << cases[i].what;
    }
    host.scrollback.offset = 0;
}

// The oldest lines make room when the lines reach their limit and when the
// bytes do, whichever comes first, and only as many as must; every line
// kept is whole, also across the ring's end.
TEST_F(ScrollbackStore, TheOldestLinesGoWhenTheRingIsFull) {
    struct Case {
        const char* what;
        Row (*line)(int);
        bool bytes_limit;  // the ring fills before the lines reach their limit
    };
    const Case cases[] = {
        {"short lines: the line limit", short_line, false},
        {"long lines: the byte limit", long_line, true},
    };
    const int written = SCROLLBACK_LINES + 1234;
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        for (int n = 0; n < written; ++n) keep(c.line(n));
        const HostScrollback& sb = host.scrollback;
        if (c.bytes_limit) {
            EXPECT_LT(sb.count, SCROLLBACK_LINES) << c.what;
            // Lines of one length: not one more fits, and none went early.
            uint32_t per_line = bytes_used() / static_cast<uint32_t>(sb.count);
            EXPECT_LE(bytes_used(), SCROLLBACK_BYTES) << c.what;
            EXPECT_GT(bytes_used() + per_line, SCROLLBACK_BYTES) << c.what;
        } else {
            EXPECT_EQ(sb.count, SCROLLBACK_LINES) << c.what;
        }
        int oldest = written - sb.count;
        TermCell got[SCREEN_COLS];
        for (int k = 0; k < sb.count; ++k) {
            scrollback_line(&host, k, got);
            ASSERT_EQ(differences(got, c.line(oldest + k)), "") << c.what << ", line " << k;
        }
    }
    // After long lines, short ones take their room until the line limit.
    for (int n = 0; n < written; ++n) keep(short_line(n));
    EXPECT_EQ(host.scrollback.count, SCROLLBACK_LINES);
    TermCell got[SCREEN_COLS];
    scrollback_line(&host, 0, got);
    EXPECT_EQ(differences(got, short_line(written - SCROLLBACK_LINES)), "");
}

// A view back at the oldest line stays within what is kept while long
// lines push the oldest out.
TEST_F(ScrollbackStore, TheViewStaysOnKeptLinesAsTheOldestGo) {
    int n = 0;
    while (host.scrollback.count < 50) keep(long_line(n++));
    host.scrollback.offset = host.scrollback.count;  // at the oldest
    int before = host.scrollback.count;
    for (int i = 0; i < 3 * SCROLLBACK_LINES; ++i) keep(long_line(n++));
    const HostScrollback& sb = host.scrollback;
    ASSERT_GT(sb.count, before);
    EXPECT_EQ(sb.offset, sb.count);
    TermCell row1[SCREEN_COLS];
    scrollback_view_row(&host, 1, row1);
    EXPECT_EQ(differences(row1, long_line(n - sb.count + 1)), "");
    host.scrollback.offset = 0;
}

}  // namespace
