// A cell of a full terminal screen: what the console host's model keeps of
// every cell, and what the console draws when the host gives it a screen
// of them (console_cells). The PC's own cells (a code page 437 character
// and an attribute byte) are a narrower view of these.
#pragma once

#include <cstdint>

// A character and the combining marks written onto it.
constexpr int CELL_CHARS = 6;

// Colours: the terminal's default, an index of the 256-colour palette
// (0-15 the ANSI colours), or 24-bit RGB.
constexpr uint32_t COLOUR_DEFAULT = 0;
constexpr uint32_t COLOUR_INDEXED = 1u << 24;
constexpr uint32_t COLOUR_RGB = 2u << 24;
constexpr uint32_t COLOUR_KIND = 3u << 24;
constexpr uint32_t COLOUR_VALUE = 0xFFFFFFu;

enum CellAttribute : uint16_t {
    CELL_BOLD = 1 << 0,
    CELL_DIM = 1 << 1,
    CELL_ITALIC = 1 << 2,
    CELL_UNDERLINE = 1 << 3,
    CELL_BLINK = 1 << 4,
    CELL_REVERSE = 1 << 5,
    CELL_CONCEAL = 1 << 6,
    CELL_STRIKE = 1 << 7,
    CELL_PROTECTED = 1 << 8,  // spared by a selective erase; not drawn
};

struct TermCell {
    uint32_t ch[CELL_CHARS];  // code points, unused ones 0; a blank is ' '
    uint32_t fg, bg;          // COLOUR_*
    uint16_t attributes;      // CellAttribute bits
    uint8_t width;            // 1, 2 for a wide character, 0 for the cell its right half covers
    uint8_t unused;
};

inline uint32_t colour_indexed(int index) {
    return COLOUR_INDEXED | static_cast<uint32_t>(index & 0xFF);
}
inline uint32_t colour_rgb(int r, int g, int b) {
    return COLOUR_RGB | static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// The blank a terminal erases to, in a background colour.
inline TermCell blank_cell(uint32_t bg) {
    TermCell c{};
    c.ch[0] = ' ';
    c.bg = bg;
    c.width = 1;
    return c;
}

// The RGB value of a colour of the 256-colour palette as xterm shows it.
uint32_t palette_rgb(int index);
// The colour of the first `count` of that palette (8 or 16) nearest to an
// RGB value; with 256, of the colour cube and the grey ramp (16-255), which
// terminals leave as they are where the first 16 are often themed.
int nearest_palette_colour(uint32_t rgb, int count);
