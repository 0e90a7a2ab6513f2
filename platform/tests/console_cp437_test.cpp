// Code page 437 and the PC colours as a terminal shows them.
#include <gtest/gtest.h>

#include <set>

#include "platform/console/console_state.h"
#include "platform/console/cp437.h"

namespace {

// Checks the conversions between the PC's bytes and Unicode, the ASCII fallback for poorer
// terminals, and the turning of a screen attribute into a terminal's colours and flags. Loops over
// whole ranges prove general rules such as the round trip, and tables pin single values. The tests
// share no state, so their order does not matter.
TEST(Cp437, EveryByteComesBackFromItsGlyph) {
    std::set<uint32_t> seen;
    // The loop starts at 1 because 00h shares its blank with 20h and would fail both the
    // uniqueness check and the round trip.
    for (int b = 1; b < 256; ++b) {
        uint32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
        EXPECT_NE(cp, 0u) << b;
        EXPECT_FALSE(cp < 0x20 || cp == 0x7F) << "control code shown for byte " << b;
        EXPECT_TRUE(seen.insert(cp).second) << "two bytes show as U+" << std::hex << cp;
        EXPECT_EQ(unicode_to_cp437(cp), b) << b;
    }
    // 00h is drawn blank like 20h, and a blank reads back as 20h.
    EXPECT_EQ(cp437_to_unicode(0x00), 0x20u);
    EXPECT_EQ(unicode_to_cp437(0x20), 0x20);
}

TEST(Cp437, KnownGlyphs) {
    struct {
        uint8_t byte;
        uint32_t code_point;
    } const table[] = {
        {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x04, 0x2666}, {0x05, 0x2663},
        {0x06, 0x2660}, {0x07, 0x2022}, {0x08, 0x25D8}, {0x09, 0x25CB}, {0x0A, 0x25D9},
        {0x0B, 0x2642}, {0x0C, 0x2640}, {0x0D, 0x266A}, {0x0E, 0x266B}, {0x0F, 0x263C},
        {0x10, 0x25BA}, {0x11, 0x25C4}, {0x12, 0x2195}, {0x13, 0x203C}, {0x14, 0x00B6},
        {0x15, 0x00A7}, {0x16, 0x25AC}, {0x17, 0x21A8}, {0x18, 0x2191}, {0x19, 0x2193},
        {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1C, 0x221F}, {0x1D, 0x2194}, {0x1E, 0x25B2},
        {0x1F, 0x25BC}, {0x7F, 0x2302}, {'A', 'A'},     {'~', '~'},     {0x80, 0x00C7},
        {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554},
        {0xCD, 0x2550}, {0xDA, 0x250C}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
        {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& row : table)
        EXPECT_EQ(cp437_to_unicode(row.byte), row.code_point) << int(row.byte);
}

TEST(Cp437, CodePointsWithoutAByte) {
    // These are code points, not bytes: byte 01h shows as U+263A, but code point 01h is a control
    // code and has no byte. The last two lie beyond the end of Unicode.
    const uint32_t none[] = {0x01, 0x1B, 0x7F, 0x20AC, 0x1F600, 0x110000, 0xFFFFFFFF};
    // The answer -1 lies outside 0 to 255, so it cannot be mistaken for a byte.
    for (uint32_t cp : none) EXPECT_EQ(unicode_to_cp437(cp), -1) << std::hex << cp;
    // Look-alikes land on the PC's glyph.
    EXPECT_EQ(unicode_to_cp437(0x03B2), 0xE1);  // beta
    // This goes one way only: byte E6h shows as U+00B5, so U+03BC does not survive a round trip.
    EXPECT_EQ(unicode_to_cp437(0x03BC), 0xE6);  // mu
    EXPECT_EQ(unicode_to_cp437(0x0000), 0x20);  // an empty cell
}

TEST(Cp437, FallbackForTerminalsWithoutTheGlyphs) {
    for (int b = 0x20; b < 0x7F; ++b) {
        GlyphFallback f = cp437_fallback(static_cast<uint8_t>(b));
        EXPECT_FALSE(f.line_drawing) << b;
        EXPECT_EQ(f.ch, b);
    }
    for (int b = 0; b < 256; ++b) {
        GlyphFallback f = cp437_fallback(static_cast<uint8_t>(b));
        // Whatever the byte, the fallback must be printable ASCII, because a control code sent to
        // a terminal would move the cursor or worse.
        EXPECT_TRUE(f.ch >= 0x20 && f.ch < 0x7F) << b;
    }
    // Every frame piece, single, double or mixed, is a line of its shape.
    struct {
        uint8_t byte;
        // The letter that selects a line-drawing glyph in the VT100 alternate set, as curses uses
        // it: l is the upper left corner, q the horizontal line, x the vertical one. Double C9h
        // and single DAh therefore share the l.
        char acs;
    } const frames[] = {{0xC9, 'l'}, {0xCD, 'q'}, {0xBB, 'k'}, {0xBA, 'x'}, {0xC8, 'm'},
                        {0xBC, 'j'}, {0xDA, 'l'}, {0xC4, 'q'}, {0xD9, 'j'}, {0xC3, 't'},
                        {0xB9, 'u'}, {0xD1, 'w'}, {0xCA, 'v'}, {0xD8, 'n'}, {0xB1, 'a'},
                        {0xDB, '0'}, {0x18, '-'}, {0x19, '.'}, {0xFA, '~'}};
    for (const auto& f : frames) {
        GlyphFallback g = cp437_fallback(f.byte);
        EXPECT_TRUE(g.line_drawing) << int(f.byte);
        EXPECT_EQ(g.ch, f.acs) << int(f.byte);
    }
    // This is the code page's whole run of frame pieces, including the mixed ones that the table
    // leaves out.
    for (int b = 0xB3; b <= 0xDA; ++b)
        EXPECT_TRUE(cp437_fallback(static_cast<uint8_t>(b)).line_drawing) << b;
    // Accented letters fall back to the bare letter, and the no-break space to a plain blank.
    EXPECT_EQ(cp437_fallback(0x82).ch, 'e');
    EXPECT_EQ(cp437_fallback(0x8E).ch, 'A');
    EXPECT_EQ(cp437_fallback(0xA5).ch, 'N');
    EXPECT_EQ(cp437_fallback(0xFF).ch, ' ');
}

TEST(Colours, PcOrderToAnsiOrder) {
    // black blue green cyan red magenta brown grey, then the bright ones
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(pc_to_ansi_colour(pc), ansi[pc]) << pc;
        EXPECT_EQ(ansi_to_pc_colour(ansi[pc]), pc) << pc;
    }
}

struct StyleCase {
    const char* what;
    // The low four bits are the foreground, the next three the background and the top bit the
    // blink. 0x1E is foreground 14 on background 1, which in ANSI order is 11 on 4.
    int attribute;
    // When set, the attribute is read by the monochrome adapter's rules, where 0x01 means
    // underline and not blue.
    bool mono;
    // How many colours the terminal has. With 16 a bright foreground is a colour of its own; with
    // 8 it becomes the dark colour plus bold; 0 leaves only bold and reverse to show it.
    int colours;
    CellStyle style;  // fg, bg, bold, blink, underline, reverse, invisible
};

// The top bit means blink in colour too: 0xCF is blink, background 4 and foreground 15, giving 15
// on 1 in ANSI order. The mono rows all keep 7 on 0 and differ in their flags alone.
const StyleCase STYLE_CASES[] = {
    {"grey on black", 0x07, false, 16, {7, 0, false, false, false, false, false}},
    {"yellow on blue", 0x1E, false, 16, {11, 4, false, false, false, false, false}},
    {"white on red blinking", 0xCF, false, 16, {15, 1, false, true, false, false, false}},
    {"bright as bold on 8 colours", 0x1E, false, 8, {3, 4, true, false, false, false, false}},
    {"brown on cyan, 8 colours", 0x36, false, 8, {3, 6, false, false, false, false, false}},
    {"blink bit never brightens the background",
     0xF0,
     false,
     16,
     {0, 7, false, true, false, false, false}},
    {"no colours: a background shows reversed",
     0x70,
     false,
     0,
     {7, 0, false, false, false, true, false}},
    {"no colours: bright stays bold", 0x0F, false, 0, {7, 0, true, false, false, false, false}},
    {"mono normal", 0x07, true, 16, {7, 0, false, false, false, false, false}},
    {"mono bright", 0x0F, true, 16, {7, 0, true, false, false, false, false}},
    {"mono underline", 0x01, true, 16, {7, 0, false, false, true, false, false}},
    {"mono bright underline", 0x09, true, 16, {7, 0, true, false, true, false, false}},
    {"mono reverse", 0x70, true, 16, {7, 0, false, false, false, true, false}},
    {"mono invisible", 0x00, true, 16, {7, 0, false, false, false, false, true}},
    {"mono blinking reverse", 0xF0, true, 16, {7, 0, false, true, false, true, false}},
};

TEST(Colours, CellStyles) {
    for (const StyleCase& c : STYLE_CASES) {
        CellStyle s = cell_style(c.attribute, c.mono, c.colours);
        // The fields are compared one at a time so that a failure names both the case and the
        // field.
        EXPECT_EQ(s.fg, c.style.fg) << c.what;
        EXPECT_EQ(s.bg, c.style.bg) << c.what;
        EXPECT_EQ(s.bold, c.style.bold) << c.what;
        EXPECT_EQ(s.blink, c.style.blink) << c.what;
        EXPECT_EQ(s.underline, c.style.underline) << c.what;
        EXPECT_EQ(s.reverse, c.style.reverse) << c.what;
        EXPECT_EQ(s.invisible, c.style.invisible) << c.what;
    }
}

}  // namespace
