// ASCII case whatever the locale, and the little-endian words of the files.
#include "platform/dos/bytes.h"

#include <gtest/gtest.h>

namespace {

// Checks the ASCII case helpers at the edges of both letter ranges, where a wrong bound would
// show, and the storing and reading of 16-bit words. Both tests run tables of values through the
// calls.
TEST(Bytes, AsciiCaseChangesTheTwentySixLettersAndNothingElse) {
    const struct Case {
        int c, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'z', 'Z', 'z'},
        {'A', 'A', 'a'},
        {'Z', 'Z', 'z'},
        {'m', 'M', 'm'},
        {'`', '`', '`'},
        {'{', '{', '{'},
        {'@', '@', '@'},
        {'[', '[', '['},
        {'0', '0', '0'},
        {' ', ' ', ' '},
        {0, 0, 0},
        {0xE1, 0xE1, 0xE1},
        {0x81, 0x81, 0x81},
        // Key codes above the bytes stay as they are.
        {0x148, 0x148, 0x148},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(ascii_upper(k.c), k.upper);
        EXPECT_EQ(ascii_lower(k.c), k.lower);
        if (k.c < 0x100) {
            // Where char is signed, 0xE1 becomes negative here; the expected value is cast the
            // same way so that the two can match.
            char c = static_cast<char>(k.c);
            EXPECT_EQ(ascii_upper(c), static_cast<char>(k.upper));
            EXPECT_EQ(ascii_lower(c), static_cast<char>(k.lower));
        }
    }
    char text[] = "autoexec.bat \xE1x";
    ascii_upper_text(text);
    EXPECT_STREQ(text, "AUTOEXEC.BAT \xE1X");
}

TEST(Bytes, LittleEndianWordsLowByteFirst) {
    for (uint16_t v : {0x0000, 0x0001, 0x00FF, 0x0100, 0x1234, 0xFF00, 0xFFFF}) {
        SCOPED_TRACE(v);
        uint8_t b[3] = {0xAA, 0xAA, 0xAA};
        // 0x1234 is stored as 34 then 12, and the third byte keeps its filler.
        put_le16(b, v);
        EXPECT_EQ(b[0], v & 0xFF);
        EXPECT_EQ(b[1], v >> 8);
        EXPECT_EQ(b[2], 0xAA) << "nothing past the word";
        EXPECT_EQ(get_le16(b), v);
    }
}

}  // namespace
