// The console host's own emulator on its own: what the screen operations
// leave (cursor, margins, region, origin mode, tabs, wraps, decoding), the
// input modes it keeps for the key and mouse encoding and what resets them,
// and its answers to the child's queries.
#include <gtest/gtest.h>

#include <string>

#include "loader/host/host.h"

namespace {

class Emulator : public ::testing::Test {
  protected:
    static HostState host;  // large: in static storage, as in the loader
    void SetUp() override { ASSERT_EQ(host_model_open(&host), 0); }
    void TearDown() override { host_model_close(&host); }
    void feed(const std::string& bytes) { host_feed_child(&host, bytes.data(), bytes.size()); }
    void fresh() {
        host_model_close(&host);
        ASSERT_EQ(host_model_open(&host), 0);
    }
    // A row as text, U+FFFD as '?' and other characters above ASCII as '*'.
    std::string row_text(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) {
            const TermCell& cell = host_cell(&host, row, c);
            if (cell.width == 0) continue;
            uint32_t ch = cell.ch[0];
            s += ch == 0xFFFD ? '?' : ch < 0x80 ? static_cast<char>(ch) : '*';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string last_answer() {
        int slot = (host.answer_next + HOST_ANSWER_LOG - 1) % HOST_ANSWER_LOG;
        return std::string(host.answers[slot], static_cast<size_t>(host.answer_length[slot]));
    }
};
HostState Emulator::host;

// What the screen operations leave: a row of text and where the cursor
// stands (the last column when a wrap is pending).
TEST_F(Emulator, ScreenOperationsLeaveRowsAndCursor) {
    struct Case {
        const char* what;
        std::string output;
        int row;
        std::string text;
        int cursor_row, cursor_col;
    };
    const Case cases[] = {
        {"origin mode counts from the region and stays in it", "\x1b[5;10r\x1b[?6h\x1b[2;3Hx\x1b[30;1Hy",
         4 + 1, "  x", 9, 1},
        {"a line feed at the region's bottom scrolls only the region",
         "\x1b[1;1Htop\x1b[2;3r\x1b[2;1Hone\x1b[3;1Htwo\n", 1, "two", 2, 3},
        {"left and right margins bound a scroll, not the cursor",
         "\x1b[25;1Habcdefghijkl\x1b[?69h\x1b[5;10s\x1b[25;1H\n", 23, "    efghij", 24, 0},
        {"CSI s saves the cursor while the margins mode is off", "\x1b[3;3H\x1b[s\x1b[1;1H\x1b[ux",
         2, "  x", 2, 3},
        {"tabs stand every eight columns", "\tA\tB", 0, "        A       B", 0, 17},
        {"a tab set and a backward tab", "\x1b[1;4H\x1bH\x1b[1;8H\x1b[ZC", 0, "   C", 0, 4},
        {"a wrap pending is kept by a tab", "\x1b[1;80HZ\tW", 1, "W", 1, 1},
        {"autowrap off overwrites the last column", "\x1b[?7l\x1b[1;79Habc\x1b[?7h", 0,
         std::string(78, ' ') + "ac", 0, 79},
        {"insert mode pushes the row to the right", "abc\x1b[1;1H\x1b[4hXY\x1b[4l", 0, "XYabc", 0, 2},
        {"line feed in newline mode returns the carriage", "\x1b[20hab\ncd\x1b[20l", 1, "cd", 1, 2},
        {"a soft reset keeps the cursor and the screen", "\x1b[3;5Hkept\x1b[!p", 2, "    kept", 2, 8},
        {"a full reset clears and homes", "\x1b[3;5Hgone\x1b" "c", 2, "", 0, 0},
        {"a bad byte and a cut character are U+FFFD", "a\x80" "b\xe4\xb8" "c", 0, "a?b?c", 0, 5},
        {"an overlong form and a surrogate are U+FFFD", "\xc0\xaf\xed\xa0\x80.", 0, "???.", 0, 4},
        {"a C1 control in UTF-8 is dropped", "a\xc2\x9b" "31mb", 0, "a31mb", 0, 5},
        {"a combining mark after the last column joins it", "\x1b[1;80He\xcc\x81", 0,
         std::string(79, ' ') + "e", 0, 79},
        {"DECALN fills the screen and homes the cursor", "\x1b[5;5H\x1b#8", 24,
         std::string(80, 'E'), 0, 0},
        {"the repeat repeats a wide character", "\xe4\xb8\xad\x1b[2b", 0, "***", 0, 6},
        {"lines deleted in the region pull the rest up",
         "\x1b[1;1Ha\x1b[2;1Hb\x1b[3;1Hc\x1b[1;3r\x1b[1;1H\x1b[M", 0, "b", 0, 0},
    };
    for (const Case& c : cases) {
        fresh();
        feed(c.output);
        EXPECT_EQ(row_text(c.row), c.text) << c.what;
        EXPECT_EQ(host.term.row, c.cursor_row) << c.what;
        EXPECT_EQ(host.term.col, c.cursor_col) << c.what;
    }
}

// A combining mark that follows the last glyph sits on it; one after the
// cursor moved does not join a character it was not written after.
TEST_F(Emulator, CombiningMarksJoinTheGlyphJustPut) {
    feed("e\xcc\x81\xcc\x88");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[1], 0x301u);
    EXPECT_EQ(host_cell(&host, 0, 0).ch[2], 0x308u);
    feed("\x1b[2;1Hx\x1b[2;5H\xcc\x81");
    EXPECT_EQ(host_cell(&host, 1, 0).ch[1], 0u);
    EXPECT_EQ(host_cell(&host, 1, 4).ch[0], 0x301u);
    EXPECT_EQ(host.term.col, 4);  // a mark alone takes no room
}

// The input modes the key and mouse encoding read: set by the child's
// modes, and back to their defaults by a full reset and by the host after
// a command; a soft reset puts back only the keypad, and leaves the cursor
// keys as tmux does.
TEST_F(Emulator, InputModesAreKeptAndReset) {
    struct Reset {
        const char* name;
        const char* output;  // nullptr: the host's reset after a command
        bool all;
    };
    const Reset resets[] = {{"RIS", "\x1b" "c", true}, {"DECSTR", "\x1b[!p", false},
                            {"host", nullptr, true}};
    for (const Reset& r : resets) {
        fresh();
        feed("\x1b[?1h\x1b=\x1b[?2004h\x1b[20h\x1b[?1002h\x1b[?1006h");
        EXPECT_TRUE(host.cursor_keys_application);
        EXPECT_TRUE(host.keypad_application);
        EXPECT_TRUE(host.bracketed_paste);
        EXPECT_TRUE(host.newline_mode);
        EXPECT_EQ(host.mouse_mode, HOST_MOUSE_DRAG);
        EXPECT_EQ(host.mouse_encoding, HOST_MOUSE_SGR);
        if (r.output)
            feed(r.output);
        else
            host_reset_modes(&host);
        EXPECT_EQ(host.cursor_keys_application, !r.all) << r.name;
        EXPECT_FALSE(host.keypad_application) << r.name;
        EXPECT_EQ(host.bracketed_paste, !r.all) << r.name;
        EXPECT_EQ(host.newline_mode, !r.all) << r.name;
        EXPECT_EQ(host.mouse_mode, r.all ? HOST_MOUSE_NONE : HOST_MOUSE_DRAG) << r.name;
        EXPECT_EQ(host.mouse_encoding, r.all ? HOST_MOUSE_X10 : HOST_MOUSE_SGR) << r.name;
    }
    struct Case {
        const char* output;
        int mode, encoding;
    };
    const Case mice[] = {
        {"\x1b[?1000h", HOST_MOUSE_CLICK, HOST_MOUSE_X10},
        {"\x1b[?1003h\x1b[?1005h", HOST_MOUSE_MOVE, HOST_MOUSE_UTF8},
        {"\x1b[?1002h\x1b[?1015h", HOST_MOUSE_DRAG, HOST_MOUSE_URXVT},
        {"\x1b[?1003h\x1b[?1000l", HOST_MOUSE_NONE, HOST_MOUSE_X10},
        {"\x1b[?1006h\x1b[?1006l", HOST_MOUSE_NONE, HOST_MOUSE_X10},
    };
    for (const Case& c : mice) {
        fresh();
        feed(c.output);
        EXPECT_EQ(host.mouse_mode, c.mode) << c.output + 1;
        EXPECT_EQ(host.mouse_encoding, c.encoding) << c.output + 1;
    }
}

TEST_F(Emulator, AnswersToQueries) {
    struct Case {
        std::string output;
        std::string answer;
    };
    const Case cases[] = {
        {"\x1b[c", "\x1b[?1;2c"},
        {"\x1b[>c", "\x1b[>0;100;0c"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[4;6H\x1b[6n", "\x1b[4;6R"},
        {"\x1b[4;6H\x1b[?6n", "\x1b[?4;6R"},
        {"\x1b[3;10r\x1b[?6h\x1b[2;4H\x1b[6n", "\x1b[4;4R"},  // on the screen, as tmux
        {"\x1b[1;80Hx\x1b[6n", "\x1b[1;81R"},  // a wrap pending, as tmux says it
        {"\x1b[1;80Hx\x1b[D\x1b[6n", "\x1b[1;80R"},
        {"\x1b[?25l\x1b[?25$p", "\x1b[?25;2$y"},
        {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
        {"\x1b[?4711$p", "\x1b[?4711;0$y"},
        {"\x1b[4h\x1b[4$p", ""},  // a standard mode is not reported, as in tmux
        {"\x1b[18t", "\x1b[8;25;80t"},
        {"\x1b[14t", "\x1b[4;400;640t"},
        {"\x1b[?69h\x1b[3;70s\x1bP$qs\x1b\\", "\x1bP1$r3;70s\x1b\\"},
        {"\x1b[1;31;48;5;200m\x1bP$qm\x1b\\", "\x1bP1$r1;31;48;5;200m\x1b\\"},
        {"\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
    };
    for (const Case& c : cases) {
        fresh();
        feed(c.output);
        EXPECT_EQ(last_answer(), c.answer) << c.output.substr(1);
    }
}

}  // namespace
