// Code page 437 as the PC's character generator draws it, and the PC's
// colour numbers against the terminal's. The forward table is the one truth;
// the reverse lookup is derived from it at compile time, so the two can never
// disagree.
#include "platform/console/cp437.h"

#include <algorithm>
#include <array>

namespace {

// What the screen shows for each byte. 00h is drawn blank like 20h, so it
// is the one byte that does not come back from its code point.
constexpr uint32_t GLYPHS[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct Reverse {
    uint32_t code_point;
    uint8_t byte;
};

// Look-alikes that other systems use for the same glyphs, so text typed or
// pasted from them still lands on the PC's character.
constexpr Reverse ALIASES[] = {
    {0x0000, 0x20},  // an empty cell of a terminal model
    {0x03B2, 0xE1},  // beta for sharp s
    {0x03BC, 0xE6},  // mu for micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2205, 0xED},  // empty set for phi
    {0x2208, 0xEE},  // element of for epsilon
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x00F8, 0xED},  // o with stroke for phi
    {0x2713, 0xFB},  // check mark for square root
};

constexpr int REVERSE_COUNT = 255 + sizeof ALIASES / sizeof ALIASES[0];

constexpr std::array<Reverse, REVERSE_COUNT> build_reverse() {
    std::array<Reverse, REVERSE_COUNT> table{};
    int n = 0;
    for (int b = 1; b < 256; ++b) table[n++] = {GLYPHS[b], static_cast<uint8_t>(b)};
    for (const Reverse& a : ALIASES) table[n++] = a;
    std::sort(table.begin(), table.end(),
              [](const Reverse& x, const Reverse& y) { return x.code_point < y.code_point; });
    return table;
}

constexpr std::array<Reverse, REVERSE_COUNT> REVERSE = build_reverse();

constexpr bool reverse_is_unique() {
    for (int i = 1; i < REVERSE_COUNT; ++i)
        if (REVERSE[i].code_point == REVERSE[i - 1].code_point) return false;
    return true;
}
static_assert(reverse_is_unique(), "two bytes claim one code point");

constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

uint32_t cp437_to_unicode(uint8_t ch) {
    return GLYPHS[ch];
}

int unicode_to_cp437(uint32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
    const Reverse* end = REVERSE.data() + REVERSE_COUNT;
    const Reverse* it =
        std::lower_bound(REVERSE.data(), end, code_point,
                         [](const Reverse& entry, uint32_t cp) { return entry.code_point < cp; });
    if (it == end || it->code_point != code_point) return -1;
    return it->byte;
}

int cp437_to_utf8(uint8_t ch, char* out) {
    uint32_t cp = GLYPHS[ch];
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

void utf8_check_begin(Utf8Check* check) {
    *check = Utf8Check{0, 0, 0, true};
}

void utf8_check_feed(Utf8Check* check, const uint8_t* bytes, int count) {
    for (int i = 0; i < count && check->valid; ++i) {
        uint8_t b = bytes[i];
        if (check->needed > 0) {
            if ((b & 0xC0) != 0x80) {
                check->valid = false;
                break;
            }
            check->code_point = check->code_point << 6 | (b & 0x3F);
            if (--check->needed == 0) {
                uint32_t cp = check->code_point;
                if ((check->length == 3 && cp < 0x800) || (check->length == 4 && cp < 0x10000) ||
                    cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    check->valid = false;
            }
            continue;
        }
        if (b < 0x80) continue;
        if (b >= 0xC2 && b <= 0xDF) {
            check->needed = 1;
            check->code_point = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            check->needed = 2;
            check->code_point = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            check->needed = 3;
            check->code_point = b & 0x07;
        } else {
            check->valid = false;
        }
        check->length = check->needed + 1;
    }
}

bool utf8_check_end(const Utf8Check* check) {
    return check->valid && check->needed == 0;
}

bool utf8_valid(const uint8_t* bytes, int count) {
    Utf8Check check;
    utf8_check_begin(&check);
    utf8_check_feed(&check, bytes, count);
    return utf8_check_end(&check);
}

int pc_to_ansi_colour(int pc_colour) {
    int c = pc_colour & 15;
    return PC_TO_ANSI[c & 7] | (c & 8);
}

// The mapping swaps the red and blue bits, so it is its own inverse.
int ansi_to_pc_colour(int ansi_colour) {
    return pc_to_ansi_colour(ansi_colour);
}
