// The model of the screen on its own: what a child's output leaves in the
// cells (characters with their marks and widths, every rendition and colour
// form), the alternate screen, the emulator's faults the host mends, and
// the output that used to crash or hang the emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loader/host/host.h"

namespace {

class Model : public ::testing::Test {
  protected:
    static HostState host;  // large: in static storage, as in the loader
    void SetUp() override { ASSERT_EQ(host_model_open(&host), 0); }
    void TearDown() override { host_model_close(&host); }
    void feed(const std::string& bytes) { host_feed_child(&host, bytes.data(), bytes.size()); }
    // Output fed in pieces of `piece` bytes, as reads may split it.
    void feed_in_pieces(const std::string& bytes, size_t piece) {
        for (size_t at = 0; at < bytes.size(); at += piece)
            host_feed_child(&host, bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    std::string row_text(int row, int from, int count) {
        std::string s;
        for (int c = from; c < from + count; ++c) {
            const TermCell& cell = host_cell(&host, row, c);
            if (cell.width == 0) continue;
            for (int i = 0; i < CELL_CHARS && cell.ch[i]; ++i) {
                char utf8[4];
                uint32_t ch = cell.ch[i];
                // Enough UTF-8 for the tests' characters.
                if (ch < 0x80) {
                    s += static_cast<char>(ch);
                } else if (ch < 0x800) {
                    utf8[0] = static_cast<char>(0xC0 | ch >> 6);
                    utf8[1] = static_cast<char>(0x80 | (ch & 0x3F));
                    s.append(utf8, 2);
                } else {
                    utf8[0] = static_cast<char>(0xE0 | ch >> 12);
                    utf8[1] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
                    utf8[2] = static_cast<char>(0x80 | (ch & 0x3F));
                    s.append(utf8, 3);
                }
            }
        }
        return s;
    }
};
HostState Model::host;

TEST_F(Model, RenditionsAndColourForms) {
    struct Case {
        const char* name;
        const char* sgr;
        uint32_t fg, bg;
        uint16_t attributes;
    };
    const uint32_t D = COLOUR_DEFAULT;
    const Case cases[] = {
        {"default", "", D, D, 0},
        {"ANSI colours", "31;42", colour_indexed(1), colour_indexed(2), 0},
        {"bright foreground and background", "91;104", colour_indexed(9), colour_indexed(12), 0},
        {"256 colours", "38;5;196;48;5;17", colour_indexed(196), colour_indexed(17), 0},
        {"24-bit with semicolons", "38;2;10;20;30", colour_rgb(10, 20, 30), D, 0},
        {"24-bit with colons and colour space", "38:2::255:0:0", colour_rgb(255, 0, 0), D, 0},
        {"24-bit with colons", "48:2:1:2:3", D, colour_rgb(1, 2, 3), 0},
        {"256 colours with colons", "38:5:82", colour_indexed(82), D, 0},
        {"colon colour then more", "38:2::0:0:255;1", colour_rgb(0, 0, 255), D, CELL_BOLD},
        {"underline colour taken and ignored", "58;2;1;2;3;4", D, D, CELL_UNDERLINE},
        {"out of range colour ignored", "38;5;300", D, D, 0},
        {"every attribute", "1;2;3;4;5;7;8;9", D, D,
         CELL_BOLD | CELL_DIM | CELL_ITALIC | CELL_UNDERLINE | CELL_BLINK | CELL_REVERSE |
             CELL_CONCEAL | CELL_STRIKE},
        {"attributes off again", "1;2;3;4;5;7;8;9;22;23;24;25;27;28;29", D, D, 0},
        {"curly underline, and 4:0 off", "4:3", D, D, CELL_UNDERLINE},
        {"4:0", "4;4:0", D, D, 0},
        {"default colours back", "31;41;39;49", D, D, 0},
        {"reset by 0", "1;31;0", D, D, 0},
        {"more than sixteen parameters", "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;3;31",
         colour_indexed(1), D, CELL_BOLD | CELL_ITALIC},
    };
    for (const Case& c : cases) {
        feed(std::string("\x1b[0m\x1b[H\x1b[") + c.sgr + "mX");
        const TermCell& cell = host_cell(&host, 0, 0);
        EXPECT_EQ(cell.ch[0], 'X') << c.name;
        EXPECT_EQ(cell.fg, c.fg) << c.name;
        EXPECT_EQ(cell.bg, c.bg) << c.name;
        EXPECT_EQ(cell.attributes, c.attributes) << c.name;
    }
}

TEST_F(Model, CharactersAsTheTerminalKeepsThem) {
    feed(
        "\xe2\x95\xad\xe2\x82\xac\xd0\x96"
        "e\xcc\x81\xe4\xb8\xadz\xf0\x9f\x98\x80!");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], 0x256Du);  // a round corner
    EXPECT_EQ(host_cell(&host, 0, 1).ch[0], 0x20ACu);  // the euro sign
    EXPECT_EQ(host_cell(&host, 0, 2).ch[0], 0x416u);   // Cyrillic
    EXPECT_EQ(host_cell(&host, 0, 3).ch[0], 'e');      // with its combining mark
    EXPECT_EQ(host_cell(&host, 0, 3).ch[1], 0x301u);
    EXPECT_EQ(host_cell(&host, 0, 4).ch[0], 0x4E2Du);  // wide: two cells
    EXPECT_EQ(host_cell(&host, 0, 4).width, 2);
    EXPECT_EQ(host_cell(&host, 0, 5).width, 0);
    EXPECT_EQ(host_cell(&host, 0, 6).ch[0], 'z');
    EXPECT_EQ(host_cell(&host, 0, 7).ch[0], 0x1F600u);
    EXPECT_EQ(host_cell(&host, 0, 9).ch[0], '!');
    // The DEC special graphics set, as programs draw lines.
    feed("\x1b[2;1H\x1b(0lqk`xyz{|}~\x1b(B");
    EXPECT_EQ(row_text(1, 0, 11), "┌─┐◆│≤≥π≠£·");
    // The PC's view: what code page 437 has, or "?".
    uint8_t pc[8];
    host_row_text(&host, 1, pc, 3);
    EXPECT_EQ(pc[0], 0xDA);
    EXPECT_EQ(pc[1], 0xC4);
    host_row_text(&host, 0, pc, 6);
    EXPECT_EQ(pc[1], '?');
    EXPECT_EQ(pc[4], '?');
    EXPECT_EQ(pc[5], ' ');
}

TEST_F(Model, WideCharactersLoseBothHalvesWhenWrittenOver) {
    feed("\xe4\xb8\xad\xe4\xb8\xad\x1b[1;2Hx");  // over the right half of the first
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], ' ');
    EXPECT_EQ(host_cell(&host, 0, 1).ch[0], 'x');
    EXPECT_EQ(host_cell(&host, 0, 2).width, 2);
    feed("\x1b[1;3Hy");  // over the left half of the second
    EXPECT_EQ(host_cell(&host, 0, 2).ch[0], 'y');
    EXPECT_EQ(host_cell(&host, 0, 3).ch[0], ' ');
    EXPECT_EQ(host_cell(&host, 0, 3).width, 1);
    // Deleting a character moves a right half away from its left one.
    feed("\x1b[2;1H\xe4\xb8\xad\x1b[2;1H\x1b[P");
    EXPECT_EQ(host_cell(&host, 1, 0).width, 1);
}

// A selective erase whose edge runs through a wide character: a protected
// one stays whole, an unprotected one goes whole; no half is left alone.
TEST_F(Model, SelectiveEraseKeepsWideCharactersWhole) {
    struct Case {
        const char* output;
        uint32_t left;  // what column 0 holds after it
        uint8_t width;
    };
    const Case cases[] = {
        {"\x1b[1\"q\xe4\xb8\xad\b\x1b[?1K", 0x4E2D, 2},         // edge after the right half
        {"\x1b[1\"q\xe4\xb8\xad\x1b[1;2H\x1b[?0K", 0x4E2D, 2},  // from the right half on
        {"\x1b[1\"q\xe4\xb8\xad\x1b[1;2H\x1b[?1X", 0x4E2D, 2},
        {"\xe4\xb8\xad\b\x1b[?1K", ' ', 1},  // unprotected: erased whole
        {"\xe4\xb8\xad\x1b[1;2H\x1b[?0K", ' ', 1},
    };
    for (const Case& c : cases) {
        feed("\x1b[0\"q\x1b[0m\x1b[2J\x1b[H");
        feed(c.output);
        EXPECT_EQ(host_cell(&host, 0, 0).ch[0], c.left) << c.output;
        EXPECT_EQ(host_cell(&host, 0, 0).width, c.width) << c.output;
        for (int col = 0; col < 80; ++col) {
            bool after_wide = col > 0 && host_cell(&host, 0, col - 1).width == 2;
            EXPECT_EQ(host_cell(&host, 0, col).width == 0, after_wide)
                << c.output << " col " << col;
        }
    }
    feed("\x1b[0\"q");
}

TEST_F(Model, AlternateScreenKeepsTheNormalOne) {
    for (const char* mode : {"1049", "1047", "47"}) {
        feed("\x1b[0m\x1b[2J\x1b[3;5Hnormal text");
        feed(std::string("\x1b[?") + mode + "h");
        if (std::string(mode) != "47") {
            EXPECT_EQ(row_text(2, 4, 6), "      ") << mode;
        }
        feed("\x1b[1;1Hfull screen program");
        EXPECT_EQ(row_text(0, 0, 4), "full") << mode;
        feed(std::string("\x1b[?") + mode + "l");
        EXPECT_EQ(row_text(2, 4, 11), "normal text") << mode;
        EXPECT_EQ(row_text(0, 0, 4), "    ") << mode;
    }
    // 1049 saves and restores the cursor; 47 and 1047 leave it where it is.
    feed("\x1b[5;7H\x1b[?1049h\x1b[20;20Hx\x1b[?1049lA");
    EXPECT_EQ(host_cell(&host, 4, 6).ch[0], 'A');
    // 47 keeps what the alternate screen held; 1047 clears it on leaving.
    feed("\x1b[?47h\x1b[1;1Hkept\x1b[?47l\x1b[?47h");
    EXPECT_EQ(row_text(0, 0, 4), "kept");
    feed("\x1b[?47l\x1b[?1047h\x1b[1;1Hgone\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(row_text(0, 0, 4), "    ");
    feed("\x1b[?1047l");
    // A reset after the program ended brings the normal screen back.
    feed("\x1b[?1049hleft up");
    host_reset_modes(&host);
    EXPECT_EQ(row_text(2, 4, 11), "normal text");
}

// The screen not shown is blanked only at the first switch: a model opened
// again after one that left text on it starts with a blank alternate screen
// (47 clears nothing), and going back gives the normal screen cell for cell.
TEST_F(Model, FirstSwitchShowsABlankAlternateScreen) {
    constexpr int ROWS = 25, COLS = 80;
    feed("\x1b[?47h\x1b[1;1Hleft on the alternate screen\x1b[?47l");
    host_model_close(&host);
    ASSERT_EQ(host_model_open(&host), 0);
    feed("\x1b[1;33;44m\x1b[2J\x1b[1;1Htop\x1b[25;70Hbottom\x1b[0m");
    static TermCell normal[ROWS * COLS];
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) normal[r * COLS + c] = host_cell(&host, r, c);
    feed("\x1b[?47h");
    const TermCell blank = blank_cell(COLOUR_DEFAULT);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            ASSERT_EQ(memcmp(&host_cell(&host, r, c), &blank, sizeof blank), 0) << r << "," << c;
    feed("\x1b[?47l");
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            ASSERT_EQ(memcmp(&host_cell(&host, r, c), &normal[r * COLS + c], sizeof(TermCell)), 0)
                << r << "," << c;
}

TEST_F(Model, EmulationFaultsMendedByTheHost) {
    // The character set comes back with the cursor.
    feed(
        "\x1b(0\x1b"
        "7\x1b(B\x1b"
        "8q");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], 0x2500u);
    feed("\x1b(B\x1b[2J\x1b[H");
    // So does the pen, also through CSI s and u.
    feed("\x1b[31m\x1b[s\x1b[0m\x1b[uR");
    EXPECT_EQ(host_cell(&host, 0, 0).fg, colour_indexed(1));
    // A scroll region of no height is ignored, not taken as one line.
    feed("\x1b[0m\x1b[2J\x1b[5;1H\x1b[0;1rx");
    EXPECT_EQ(host_cell(&host, 4, 0).ch[0], 'x');  // a region would have homed the cursor
    feed("\x1b[25;1H\ny");
    EXPECT_EQ(host_cell(&host, 24, 0).ch[0], 'y');
    EXPECT_EQ(host_cell(&host, 3, 0).ch[0], 'x');  // and the whole screen still scrolls
    // DECCOLM clears and homes.
    feed("\x1b[2J\x1b[10;10Hsomething\x1b[?3hH");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], 'H');
    EXPECT_EQ(host_cell(&host, 9, 9).ch[0], ' ');
    // A selective erase spares protected cells.
    feed("\x1b[2J\x1b[H\x1b[1\"qP\x1b[0\"qU\x1b[?2J");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], 'P');
    EXPECT_EQ(host_cell(&host, 0, 1).ch[0], ' ');
    feed("\x1b[2J\x1b[H\x1b[1\"qP\x1b[0\"q\x1b[2J");
    EXPECT_EQ(host_cell(&host, 0, 0).ch[0], ' ');  // an ordinary erase does not
    // A repeat repeats the glyph just before it, and nothing after anything
    // else.
    struct Repeat {
        const char* output;
        const char* row;
    };
    const Repeat repeats[] = {
        {"ab\x1b[3bX", "abbbbX"},      {"cd\x1b[1m\x1b[3bY", "cdY   "}, {"ef\r\x1b[3bZ", "Zf    "},
        {"g\x1b[C\x1b[2bW", "g W   "}, {"h\x1b[3b\x1b[2bV", "hhhhV "},
    };
    for (const Repeat& r : repeats) {
        feed("\x1b[0m\x1b[2J\x1b[H");
        feed(r.output);
        EXPECT_EQ(row_text(0, 0, 6), r.row) << r.output;
    }
    // A character with its mark is repeated whole.
    feed("\x1b[2J\x1b[He\xcc\x81\x1b[2b.");
    EXPECT_EQ(row_text(0, 0, 4),
              "e\xcc\x81"
              "e\xcc\x81"
              "e\xcc\x81.");
}

// Output that crashed the emulator, overwrote its memory or hung it: the
// host lives on and the screen is still a screen.
TEST_F(Model, OutputThatBrokeTheEmulatorIsHarmless) {
    const std::string cases[] = {
        "\x1b[;;;;;;;;;;;;;;;;m",
        "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4702111234474983745m",
        std::string("\x1b[") + std::string(200, ';') + "H",
        std::string("\x1b[") + std::string(5000, '9') + "@",
        "\xcd\x90",
        "\xcd\x90\x1b#8\x1b[1b",
        "\x1b[1b",
        "\x1b+[1b\xcd\x90",
        "\xc2\x9b"
        "31m\xc2\x85",
        "\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;1049h",
        std::string("\x1b]0;") + std::string(10000, 'x') + "\x07",
        "\x1b_\xc2\x9b\x1b[1b\x1b\\",
        "\x1b[65535b",
        "\x1b[!!!!!!!!!!!!!!!!!!!!p",
    };
    for (const std::string& c : cases) {
        host_model_close(&host);
        ASSERT_EQ(host_model_open(&host), 0);
        feed(c);
        feed_in_pieces(c, 1);
        feed("\x1b[0m\x1b[H\x1b[2Jalive");
        EXPECT_EQ(row_text(0, 0, 5), "alive") << c.substr(0, 40);
    }
}

TEST_F(Model, SequencesSplitAcrossReadsMeanTheSame) {
    const std::string output =
        "\x1b[38:2::255:0:0mred\x1b[0m \xe4\xb8\xad\x1b(0q\x1b(B\xc2\xa9\x1b]0;t\x07z";
    feed(output);
    TermCell whole[6];
    for (int c = 0; c < 6; ++c) whole[c] = host_cell(&host, 0, c);
    for (size_t piece = 1; piece <= 3; ++piece) {
        host_model_close(&host);
        ASSERT_EQ(host_model_open(&host), 0);
        feed_in_pieces(output, piece);
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(host_cell(&host, 0, c).ch[0], whole[c].ch[0]) << piece << " " << c;
            EXPECT_EQ(host_cell(&host, 0, c).fg, whole[c].fg) << piece << " " << c;
        }
    }
    EXPECT_EQ(row_text(0, 0, 9), "red 中─©z");
}

}  // namespace
