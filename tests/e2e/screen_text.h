// A region of a text screen compared with the screen text it should show:
// rows written as UTF-8, one character per cell, the code page 437
// characters as they look ("╔══╗"), and where colours matter an attribute
// map of one letter per cell with a legend. On a mismatch the message sets
// the expected rows beside the actual ones and names each differing cell.
//
//     EXPECT_TRUE(video_shows(video_memory(), 4, 0,
//                             {"╔═══╗",
//                              "║ A ║"},
//                             {"     ",
//                              " HHH "}, {{'H', 0x1F}}));
//
// A '¤' in the text (not in code page 437) and a blank in the map are cells
// left unchecked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console/cp437.h"

// A cell of the attribute map: its letter and the attribute byte it stands for.
struct AttrLetter {
    char letter;
    int attr;
};
using AttrLegend = std::vector<AttrLetter>;
using ScreenLines = std::vector<std::string>;

inline const char* const UNCHECKED_CELL = "\u00A4";

// `n` times the character `c` ("═"), for long rules in expected rows.
inline std::string repeated(const char* c, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += c;
    return out;
}

// The characters of a UTF-8 row, one string each.
inline std::vector<std::string> utf8_chars(const std::string& row) {
    std::vector<std::string> out;
    for (size_t i = 0; i < row.size();) {
        unsigned char b = static_cast<unsigned char>(row[i]);
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(row.substr(i, n));
        i += n;
    }
    return out;
}

// What a screen holds at a cell: the character as UTF-8 and its attribute
// byte (-1 where the screen has none to give).
struct ShownCell {
    std::string glyph;
    int attr;
};
using CellReader = std::function<ShownCell(int row, int col)>;

inline char legend_letter(const AttrLegend& legend, int attr) {
    for (const AttrLetter& l : legend)
        if (l.attr == attr) return l.letter;
    return '?';
}

// With SCREEN_RECORD set in the environment, every comparison also prints
// the region as the screen holds it, as the text, map and legend to give
// (letters in order of appearance): for writing the expected screen of a
// new or changed window, to be read over before it goes into a test.
inline void print_region(const CellReader& read, int row, int col, const ScreenLines& text,
                         const ScreenLines& attrs) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    AttrLegend seen;
    std::string rows, maps, legend;
    for (size_t r = 0; r < std::max(text.size(), attrs.size()); ++r) {
        size_t width = std::max(r < text.size() ? utf8_chars(text[r]).size() : 0,
                                r < attrs.size() ? attrs[r].size() : 0);
        std::string t, m;
        for (size_t c = 0; c < width; ++c) {
            ShownCell cell = read(row + static_cast<int>(r), col + static_cast<int>(c));
            t += cell.glyph == "\\" || cell.glyph == "\"" ? "\\" + cell.glyph : cell.glyph;
            char letter = 0;
            for (const AttrLetter& l : seen)
                if (l.attr == cell.attr) letter = l.letter;
            if (!letter) {
                letter = LETTERS[seen.size() % (sizeof LETTERS - 1)];
                seen.push_back({letter, cell.attr});
                char entry[32];
                std::snprintf(entry, sizeof entry, "{'%c', 0x%02X}, ", letter, cell.attr & 0xFF);
                legend += entry;
            }
            m += letter;
        }
        rows += "\"" + t + "\",\n";
        maps += "\"" + m + "\",\n";
    }
    std::fprintf(stderr, "RECORD %s {\n%s} {\n%s} {%s}\nEND\n", text.empty() ? "" : text[0].c_str(),
                 rows.c_str(), maps.c_str(), legend.c_str());
}

// The comparison itself, for any screen that `read` gives the cells of.
inline ::testing::AssertionResult region_shows(const CellReader& read, int row, int col,
                                               const ScreenLines& text,
                                               const ScreenLines& attrs = {},
                                               const AttrLegend& legend = {}) {
    std::string cells_wrong;
    std::vector<std::string> expected_rows, actual_rows;  // marked, for the side by side view
    int wrong = 0;
    size_t rows = std::max(text.size(), attrs.size());
    for (size_t r = 0; r < rows; ++r) {
        std::vector<std::string> want =
            r < text.size() ? utf8_chars(text[r]) : std::vector<std::string>();
        std::string map = r < attrs.size() ? attrs[r] : "";
        size_t width = std::max(want.size(), map.size());
        std::string got_text, got_attrs, want_attrs;
        bool row_wrong = false;
        for (size_t c = 0; c < width; ++c) {
            int at_row = row + static_cast<int>(r), at_col = col + static_cast<int>(c);
            ShownCell cell = read(at_row, at_col);
            got_text += cell.glyph;
            char letter = c < map.size() ? map[c] : ' ';
            int want_attr = -1;
            if (letter != ' ') {
                want_attr = -2;
                for (const AttrLetter& l : legend)
                    if (l.letter == letter) want_attr = l.attr;
                if (want_attr == -2)
                    return ::testing::AssertionFailure()
                           << "letter '" << letter << "' of the attribute map is not in the legend";
            }
            got_attrs += letter == ' ' ? ' ' : legend_letter(legend, cell.attr);
            bool glyph_ok = c >= want.size() || want[c] == UNCHECKED_CELL || want[c] == cell.glyph;
            bool attr_ok = want_attr < 0 || want_attr == cell.attr;
            if (glyph_ok && attr_ok) continue;
            row_wrong = true;
            if (++wrong > 12) continue;
            char where[96];
            std::snprintf(where, sizeof where, "  row %d col %d: ", at_row, at_col);
            cells_wrong += where;
            if (!glyph_ok) cells_wrong += "expected '" + want[c] + "', got '" + cell.glyph + "' ";
            if (!attr_ok) {
                char a[64];
                std::snprintf(a, sizeof a, "expected attribute %02X, got %02X", want_attr,
                              cell.attr & 0xFF);
                cells_wrong += a;
            }
            cells_wrong += "\n";
        }
        const char* mark = row_wrong ? " ! " : "   ";
        expected_rows.push_back(mark + (r < text.size() ? text[r] : std::string()));
        actual_rows.push_back(got_text);
        if (!map.empty()) {
            expected_rows.push_back("   " + map);
            actual_rows.push_back(got_attrs);
        }
    }
    if (std::getenv("SCREEN_RECORD")) print_region(read, row, col, text, attrs);
    if (wrong == 0) return ::testing::AssertionSuccess();
    char head[96];
    std::snprintf(head, sizeof head, "%d cell(s) differ in the region at row %d col %d\n", wrong,
                  row, col);
    // Expected rows on the left, the screen's on the right, a '!' before
    // each row that differs.
    const std::string title = "   expected";
    size_t width = title.size();
    for (const std::string& e : expected_rows) width = std::max(width, utf8_chars(e).size());
    auto padded = [width](const std::string& t) {
        return t + std::string(width - std::min(width, utf8_chars(t).size()), ' ');
    };
    std::string view = padded(title) + " | actual\n";
    for (size_t i = 0; i < expected_rows.size(); ++i)
        view += padded(expected_rows[i]) + " | " + actual_rows[i] + "\n";
    return ::testing::AssertionFailure()
           << head << cells_wrong << (wrong > 12 ? "  ...\n" : "") << view;
}

// Video memory as the PC lays it out: character and attribute byte pairs,
// `cols` cells a row.
inline ::testing::AssertionResult video_shows(const uint8_t* video, int row, int col,
                                              const ScreenLines& text,
                                              const ScreenLines& attrs = {},
                                              const AttrLegend& legend = {}, int cols = 80) {
    CellReader read = [video, cols](int r, int c) {
        if (r < 0 || r >= 25 || c < 0 || c >= cols) return ShownCell{"(off screen)", -1};
        const uint8_t* cell = video + (r * cols + c) * 2;
        char utf8[4];
        int n = cp437_to_utf8(cell[0], utf8);
        return ShownCell{std::string(utf8, static_cast<size_t>(n)), cell[1]};
    };
    return region_shows(read, row, col, text, attrs, legend);
}
