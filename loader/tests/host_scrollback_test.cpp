// The scrollback on the model alone: which lines are kept, in what order
// and how many, with their full cells; the view over them that Shift-PgUp,
// Shift-PgDn and the wheel move; and what the child receives meanwhile.
#include <gtest/gtest.h>

#include <string>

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
    const TermCell* kept(int index) {
        const HostScrollback& sb = host.scrollback;
        return sb.rows[(sb.first + index) % SCROLLBACK_LINES];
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

}  // namespace
