// Code page 437 as the screen shows it, to and from Unicode, and the PC's
// sixteen colours.
#pragma once

#include <cstdint>

// The character the PC shows for a byte, the control glyphs of 01h..1Fh and
// 7Fh included (18h..1Bh are arrows, FAh the middle dot, 00h a blank).
uint32_t cp437_to_unicode(uint8_t ch);

// The byte that shows as the code point, or -1 when code page 437 has none.
int unicode_to_cp437(uint32_t code_point);

// The UTF-8 bytes of the character the PC shows for `ch` (1 to 3 bytes,
// no terminator); returns how many.
int cp437_to_utf8(uint8_t ch, char* out);

// A check of text arriving in pieces: is it all UTF-8? Overlong forms,
// surrogates and code points past U+10FFFF are not.
struct Utf8Check {
    int needed;  // continuation bytes still to come
    uint32_t code_point;
    int length;  // of the sequence being read
    bool valid;
};
void utf8_check_begin(Utf8Check* check);
void utf8_check_feed(Utf8Check* check, const uint8_t* bytes, int count);
// True when everything fed so far was UTF-8 and no sequence is left open.
bool utf8_check_end(const Utf8Check* check);
bool utf8_valid(const uint8_t* bytes, int count);

// PC colour numbers in PC order (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms) to the ANSI
// order of terminals (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white, 8..15 bright), and back.
int pc_to_ansi_colour(int pc_colour);
int ansi_to_pc_colour(int ansi_colour);
