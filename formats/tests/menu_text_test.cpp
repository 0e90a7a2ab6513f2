// The menu text form: a known menu's bytes against a fixture assembled from
// the documented offsets, exact round trips both ways (odd files included),
// and the parser's errors with their line numbers.
#include "formats/menu_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/tests/raw_menu.h"

namespace {

// Menu text is turned into file bytes and back, and both directions are held against a file laid
// out by hand, since a round trip alone would miss two mistakes that cancel out. Parsing gives an
// empty vector on failure, with the line and cause in the caller's error or, if none is passed, in
// a local one that is dropped. Dumping reports a failure to the running test and returns an empty
// string. Tests change single bytes of the hand-made file or single lines of text and look at what
// comes through.
std::vector<uint8_t> build(const std::string& text, MenuTextError* e = nullptr) {
    MenuTextError local;
    if (!e) e = &local;
    std::vector<uint8_t> out(MENU_FILE_MAX_SIZE);
    size_t n = menu_text_to_bytes(text.data(), text.size(), out.data(), out.size(), e);
    out.resize(n);
    return out;
}

std::string dump(const std::vector<uint8_t>& bytes) {
    // The buffer is taken at its largest and cut to the returned length afterwards.
    std::string text(MENU_TEXT_MAX_SIZE, '\0');
    MenuTextError e = {};
    size_t n = menu_bytes_to_text(bytes.data(), bytes.size(), text.data(), text.size(), &e);
    EXPECT_GT(n, 0u) << e.message;
    text.resize(n);
    return text;
}

// In a raw string a backslash stands for itself, so the paths have the single backslash a user
// would type. heading2 is absent and has to come out empty.
const char* const KNOWN = R"(# two items
heading1 "Main Menu"
heading3 "Third"
help_file "\MENU\MAIN.HLP"
password_key 0x05
outer_frame_color green on blue
inner_frame_color blue on green
unselected_color yellow on green
selected_color white on blue
status_color yellow on blue
heading_color light-red on blue
message_color white on blue
shadow_color black on black
quick_key_color yellow on blue
comment_color yellow on red
prompt_color light-cyan on blue

item command
  description "Directory"
  quick_key_pos 0
  prompt_type parameters
  return_type any-key
  command_line "DIR"
  parameters_line "/W"
  parameters_prompt "Switches?"
  access_rights "AB"
  password "PW"
  diskette_drive A
  diskette_message "Insert diskette"

item menu
  description "Disk work"
  command_line "\MENU\DOS1.MNU"
)";

std::vector<uint8_t> known_fixture() {
    using raw_menu::put_text;
    std::vector<uint8_t> f(384 * 3, 0);
    put_text(f, 0, "Main Menu");
    put_text(f, 158, "Third");
    put_text(f, 237, "\\MENU\\MAIN.HLP");
    // Width 9: "Directory" and "Disk work"; the box, blue on green against
    // blue, is visible.
    raw_menu::put_header_numbers(f, 2, 9);
    // The 3 is the type byte that "prompt_type parameters" has to produce.
    raw_menu::put_dir_item(f, 384, 3, "Directory", "Switches?");
    size_t r = 768;
    f[r + 0] = 2;
    // This byte and the next are the prompt and return types. The text names neither for this
    // item, so 1 is the default of both.
    f[r + 1] = 1;
    f[r + 2] = 1;
    // 30 bytes of rights and 10 of password. Unset ones are blanks, not zeros.
    memset(&f[r + 3], ' ', 40);
    put_text(f, r + 43, "Disk work");
    put_text(f, r + 145, "\\MENU\\DOS1.MNU");
    f[r + 298] = 255;
    f[r + 299] = ' ';
    return f;
}

TEST(MenuText, KnownMenuGivesTheFixtureBytes) {
    MenuTextError e = {};
    std::vector<uint8_t> bytes = build(KNOWN, &e);
    ASSERT_FALSE(bytes.empty()) << e.line << ": " << e.message;
    EXPECT_EQ(bytes, known_fixture());
}

TEST(MenuText, DumpOfTheFixtureBuildsTheSameBytes) {
    std::string text = dump(known_fixture());
    // The text shows the password in plain form although the file holds it scrambled.
    EXPECT_NE(text.find("password \"PW\""), std::string::npos) << text;
    EXPECT_NE(text.find("outer_frame_color green on blue"), std::string::npos);
    EXPECT_NE(text.find("help_file \"\\MENU\\MAIN.HLP\""), std::string::npos);
    EXPECT_EQ(text.find("reserved"), std::string::npos);    // only when non-zero
    EXPECT_EQ(text.find("item_width"), std::string::npos);  // normalised: left to the build
    EXPECT_EQ(build(text), known_fixture());
    // Compared with the first dump and not with KNOWN, whose comment line and layout are not kept
    // in the bytes.
    EXPECT_EQ(dump(build(text)), text);
}

TEST(MenuText, DefaultColoursAreTheInstallersColourSet) {
    std::vector<uint8_t> bytes = build("item comment\n description \"x\"\n");
    ASSERT_EQ(bytes.size(), 768u);
    // The eleven colours in file order, from offset 292.
    const uint8_t colors[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C, 0x1F, 0x00, 0x1E, 0x4E, 0x1B};
    EXPECT_EQ(memcmp(&bytes[292], colors, 11), 0);
    EXPECT_EQ(bytes[384 + 298], 255);  // no quick key
    EXPECT_EQ(bytes[384 + 299], ' ');  // no diskette
}

TEST(MenuText, OddFilesRoundTripExactly) {
    // The changes below are mostly things a build would not produce by itself, so the dump has to
    // spell them out for the bytes to come back.
    std::vector<uint8_t> f = known_fixture();
    f[303] = 0x01;  // header reserved
    f[383] = 0xFE;
    f[384 + 331] = 0x10;                // item reserved
    memcpy(&f[79], "Two\0junk", 8);     // bytes after the terminator
    memset(&f[237], 'H', 51);           // help file without its terminator
    // The build would work out 9 here.
    f[289] = 40;                        // a width that is not the longest
    // The colours, 0x12 and 0x21, would give 1.
    f[290] = 0;                         // box flag against the colours
    memcpy(&f[768 + 43], "Pad   ", 6);  // trailing blanks kept
    f[768 + 0] = 9;                     // type bytes are not range-checked
    f[768 + 2] = 0;
    f[768 + 299] = 0;    // diskette drive zero (still a request)
    f[768 + 94] = 0xB3;  // code page 437 line character
    f[768 + 95] = 0x07;  // a control byte
    f[768 + 96] = '\\';  // a backslash before the end
    // A stored password byte that unscrambles to a blank (key 5, position 1).
    f[768 + 33] = ' ' + 6;
    std::string text = dump(f);
    // In plain form this byte would be a blank, and scrambling leaves a blank at 0x20 instead of
    // the stored 0x26. The dump therefore gives the stored form.
    EXPECT_NE(text.find("stored_password"), std::string::npos) << text;
    EXPECT_NE(text.find("item_width 40"), std::string::npos);
    EXPECT_NE(text.find("box_visible 0"), std::string::npos);
    // Without a terminator the field cannot be told from a shorter text when quoted, so its bytes
    // are listed; 48 is 'H'.
    EXPECT_NE(text.find("help_file hex 48"), std::string::npos);
    MenuTextError e = {};
    std::vector<uint8_t> back = build(text, &e);
    EXPECT_EQ(back, f) << e.line << ": " << e.message << "\n" << text;
}

TEST(MenuText, EveryByteValueInATextSurvives) {
    std::vector<uint8_t> f = known_fixture();
    // Starts at 1 because a zero would end the text.
    for (int b = 1; b < 256; ++b) {
        // Each byte after a backslash and before an escape-like text.
        f[768 + 145] = '\\';
        f[768 + 146] = static_cast<uint8_t>(b);
        // These four bytes spell \x41. If the dump did not escape the backslash, the build could
        // take them for one character, 'A'.
        f[768 + 147] = '\\';
        f[768 + 148] = 'x';
        f[768 + 149] = '4';
        f[768 + 150] = '1';
        std::vector<uint8_t> back = build(dump(f));
        ASSERT_EQ(back, f) << "byte " << b;
    }
}

TEST(MenuText, BoxFlagFollowsTheColoursAndPadsDescriptions) {
    std::string text =
        "outer_frame_color white on blue\ninner_frame_color blue on blue\n"
        "item command\n description \"A\"\nitem command\n description \"Longer  \"\n";
    std::vector<uint8_t> b = build(text);
    ASSERT_EQ(b.size(), 384u * 3);
    EXPECT_EQ(b[290], 0);
    // "Longer  " loses its two blanks before it is measured.
    EXPECT_EQ(b[289], 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[384 + 43]), "A");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[768 + 43]), "Longer");
    // Red on blue no longer has equal colours in the inner frame, so the box shows and "A" is
    // padded to the width 6.
    text.replace(text.find("blue on blue"), 12, "red on blue");
    b = build(text);
    EXPECT_EQ(b[290], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[384 + 43]), "A     ");
}

TEST(MenuText, ColourNamesAndNumbers) {
    struct Case {
        const char* text;
        // The expected byte, or -1 where the text must be refused. "blink white on red" is 0x80 +
        // 0x40 + 0x0F = 0xCF. Yellow is refused as a background: just three bits are left for it
        // beside the blink bit.
        int color;
    } cases[] = {
        {"yellow on blue", 0x1E},
        {"0x1E", 0x1E},
        {"30", 30},
        {"blink white on red", 0xCF},
        {"light-grey on black", 0x07},
        {"dark-gray on light-gray", 0x78},
        {"black on yellow", -1},
        {"yellow", -1},
        {"yellow on", -1},
        {"on blue", -1},
        {"0x100", -1},
        {"blink", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        uint8_t color = 0;
        bool ok = color_from_text(c.text, &color);
        EXPECT_EQ(ok, c.color >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
    // Each of the 256 values needs a name that parses back to the same value, blinking ones
    // included.
    for (int v = 0; v < 256; ++v) {
        char text[40];
        color_to_text(static_cast<uint8_t>(v), text, sizeof text);
        uint8_t back = 0;
        ASSERT_TRUE(color_from_text(text, &back)) << text;
        EXPECT_EQ(back, v);
    }
}

struct ErrorCase {
    std::string text;
    // Counts from 1; 0 means that the error belongs to the text as a whole, such as having no
    // items.
    int line;
    const char* words;  // expected in the message
};

TEST(MenuText, ErrorsNameTheLineAndTheCause) {
    const ErrorCase cases[] = {
        {"", 0, "at least one item"},
        {"# only\n\n", 0, "at least one item"},
        {"heading1 \"x\"\nbogus 1\nitem command\n", 2, "unknown menu field"},
        {"item command\n colour red\n", 2, "unknown item field"},
        {"item thing\n", 1, "item:"},
        {"item command\n description \"open\n", 2, "closing quote"},
        {"item command\n description \"x\" y\n", 2, "after the closing quote"},
        {"item command\n description \"C:\\\"\n", 2, "closing quote"},
        {"item command\n description \"" + std::string(51, 'd') + "\"\n", 2, "longer than 50"},
        {"item command\n access_rights \"" + std::string(31, 'A') + "\"\n", 2, "30 bytes"},
        {"item command\n password \"" + std::string(11, 'P') + "\"\n", 2, "10 bytes"},
        {"item command\n description \"a\"\n description \"b\"\n", 3, "twice"},
        {"heading1 \"a\"\nheading1 \"b\"\nitem command\n", 2, "twice"},
        {"item command\n quick_key_pos 256\n", 2, "quick_key_pos"},
        {"item command\n return_type later\n", 2, "return_type"},
        {"item command\n prompt_type 1 2\n", 2, "prompt_type"},
        {"item command\n diskette_drive AB\n", 2, "diskette_drive"},
        {"outer_frame_color purple on blue\nitem command\n", 1, "no colour"},
        {"password_key 0x1G\nitem command\n", 1, "password_key"},
        {"item command\n reserved \"x\"\n", 2, "hex"},
        {"item command\n reserved hex 0\n", 2, "two hex digits"},
        {"item command\n description \"\xC3\"\n", 2, "UTF-8"},
        {"item command\n description \"\xE2\x82\xAC\"\n", 2, "code page 437"},
        {"item command\n description \"tab\there\"\n", 2, "control character"},
    };
    for (const ErrorCase& c : cases) {
        MenuTextError e = {};
        std::vector<uint8_t> b = build(c.text, &e);
        EXPECT_TRUE(b.empty()) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.message;
        EXPECT_NE(std::string(e.message).find(c.words), std::string::npos)
            << c.text << " -> " << e.message;
    }
    std::string many;
    for (int i = 0; i < 17; ++i) many += "item comment\n";
    MenuTextError e = {};
    EXPECT_TRUE(build(many, &e).empty());
    // Sixteen items are allowed, so the line that opens the seventeenth is named.
    EXPECT_EQ(e.line, 17);
}

TEST(MenuText, Utf8GlyphsBecomeCodePage437) {
    std::vector<uint8_t> b = build("item comment\n description \"\u2500\u2502 caf\u00e9\"\n");
    ASSERT_EQ(b.size(), 768u);
    EXPECT_EQ(b[384 + 43], 0xC4);
    EXPECT_EQ(b[384 + 44], 0xB3);
    // The glyphs take two or three bytes in UTF-8 but one in the file, so the accented letter is
    // the seventh byte, at 43 + 6.
    EXPECT_EQ(b[384 + 49], 0x82);
}

TEST(MenuText, CrLfLinesAndHexDiskette) {
    std::vector<uint8_t> b =
        build("item command\r\n diskette_drive 0x00\r\n description \"x\"\r\n");
    ASSERT_EQ(b.size(), 768u);
    // Zero is kept as given and not turned into the blank that means no diskette.
    EXPECT_EQ(b[384 + 299], 0);
    EXPECT_EQ(b[384 + 43], 'x');
}

TEST(MenuText, DumpRefusesFilesNoReaderAccepts) {
    std::vector<uint8_t> f = known_fixture();
    // The count is a signed byte, so 0x80 is reported as -128.
    f[288] = 0x80;
    char text[256];
    MenuTextError e = {};
    EXPECT_EQ(menu_bytes_to_text(f.data(), f.size(), text, sizeof text, &e), 0u);
    EXPECT_NE(std::string(e.message).find("item count -128"), std::string::npos) << e.message;
    f[288] = 2;
    // The count asks for 1152 bytes and 700 are given.
    EXPECT_EQ(menu_bytes_to_text(f.data(), 700, text, sizeof text, &e), 0u);
    EXPECT_EQ(menu_bytes_to_text(f.data(), f.size(), text, 20, &e), 0u);  // no room
    EXPECT_NE(std::string(e.message).find("room"), std::string::npos);
}

TEST(MenuText, ToMenuGivesPlainPasswords) {
    Menu m;
    MenuTextError e = {};
    ASSERT_TRUE(menu_text_to_menu(KNOWN, strlen(KNOWN), &m, &e)) << e.message;
    EXPECT_EQ(m.header.item_count, 2);
    // The direct route to a Menu gives the password unscrambled and padded, just as decoding a
    // file does.
    EXPECT_EQ(std::string(m.items[0].password, 10), "PW        ");
    EXPECT_STREQ(m.items[1].command_line, "\\MENU\\DOS1.MNU");
}

}  // namespace
