// The loader's decisions from tables: dispatch of every action code, the
// command template, the memory figure, the outcome rule, the blanker's
// limit, keys for the child and cells for the PC screen.
#include "loader/core.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <string>

#include "platform/input/input.h"

namespace {

// Each row pairs an action code with the four parts of its entry. Codes 1, 2 and 3 skip the
// command step and go straight to their after step; 7 and 8 end the same way as 2 and 3 but run a
// command first. Only 6 waits for a key and only 9 asks for the shell. The rows for 0, 10 and 255
// run a command and return to the menu.
TEST(Dispatch, EveryActionCode) {
    struct Case {
        int code;
        bool command, wait, shell;
        AfterStep after;
    };
    const Case cases[] = {
        {0, true, false, false, AFTER_MENU},  // unknown: as ACTION_RUN
        {1, false, false, false, AFTER_MENU},   {2, false, false, false, AFTER_EXIT},
        {3, false, false, false, AFTER_LOGOFF}, {4, true, false, false, AFTER_MENU},
        {5, true, false, false, AFTER_MENU},    {6, true, true, false, AFTER_MENU},
        {7, true, false, false, AFTER_EXIT},    {8, true, false, false, AFTER_LOGOFF},
        {9, true, false, true, AFTER_MENU},     {10, true, false, false, AFTER_MENU},
        {255, true, false, false, AFTER_MENU},
    };
    // The code is printed with every failed check, since the rows carry no other label.
    for (const Case& c : cases) {
        DispatchEntry e = dispatch_entry(c.code);
        EXPECT_EQ(e.command_step, c.command) << c.code;
        EXPECT_EQ(e.wait_key, c.wait) << c.code;
        EXPECT_EQ(e.shell_after, c.shell) << c.code;
        EXPECT_EQ(e.after, c.after) << c.code;
    }
}

// Builds a tail as the loader gets it: one count byte, then the text. The count excludes itself
// and no carriage return is added, so a caller that wants one appends it. The count is a single
// byte, which limits the text to 255 characters.
std::string tail_of(const char* text) {
    std::string t(1, static_cast<char>(strlen(text)));
    return t + text;
}

// The text " DIR /W" has 7 characters and the "/C" put before it adds 2, so the count becomes 9.
// The carriage return sits after the counted bytes, at index 10, with a NUL at 11.
TEST(CommandTemplate, FromTheLoadersOwnTail) {
    CommandRecord r;
    std::string own = tail_of(" DIR /W") + "\r";
    ASSERT_TRUE(build_command_template("C:\\COMMAND.COM",
                                       reinterpret_cast<const uint8_t*>(own.data()), &r));
    EXPECT_STREQ(r.program_path, "C:\\COMMAND.COM");
    EXPECT_EQ(r.command_tail[0], 9);
    // The length 11 is given on both sides because the compared bytes include a NUL, at which a
    // plain string comparison would stop.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.command_tail + 1), 11),
              std::string("/C DIR /W\r\0", 11));
    // The rest of the tail must be zero from index 12 on. ASSERT ends the test at the first stray
    // byte instead of reporting every one after it.
    for (int i = 12; i < STACK_TAIL_SIZE; ++i) ASSERT_EQ(r.command_tail[i], 0) << i;
}

// With nothing to run the count is 0, although "/C " is still written behind it. A reader of the
// record has to go by the count, not by whether text is there.
TEST(CommandTemplate, EmptyTailHoldsSlashCBlankAndCountZero) {
    CommandRecord r;
    const uint8_t empty[] = {0, 13};
    ASSERT_TRUE(build_command_template("C:\\COMMAND.COM", empty, &r));
    EXPECT_EQ(r.command_tail[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.command_tail + 1), 4), std::string("/C \0", 4));
    // A count that runs into a carriage return at once is empty too.
    const uint8_t cr_only[] = {3, 13, 'X', 'Y'};
    // The carriage return ends the text before the count of 3 is used up, so X and Y are not
    // taken. A null interpreter path is no failure either: the call succeeds and leaves the
    // program path empty.
    ASSERT_TRUE(build_command_template(nullptr, cr_only, &r));
    EXPECT_EQ(r.command_tail[0], 0);
    EXPECT_EQ(r.program_path[0], 0);
}

// The limit is 115 characters of the loader's own text: with "/C" that makes a count of 117, the
// carriage return at index 118 and a NUL at 119. One character more is refused as a whole, not
// shortened.
TEST(CommandTemplate, LongestTailFitsAndOneMoreIsRefused) {
    CommandRecord r;
    std::string text(115, 'x');
    // The leading blank stands between "/C" and the command, as in a real tail.
    text[0] = ' ';
    std::string own = tail_of(text.c_str());
    ASSERT_TRUE(build_command_template("C:\\COMMAND.COM",
                                       reinterpret_cast<const uint8_t*>(own.data()), &r));
    EXPECT_EQ(r.command_tail[0], 117);
    EXPECT_EQ(r.command_tail[118], 13);
    EXPECT_EQ(r.command_tail[119], 0);

    std::string longer = tail_of((text + "y").c_str());
    // The record still holds the count of 117 from the call before, so the 0 checked below shows
    // that a refusal clears it. The program path is filled in all the same.
    EXPECT_FALSE(build_command_template("C:\\COMMAND.COM",
                                        reinterpret_cast<const uint8_t*>(longer.data()), &r));
    EXPECT_EQ(r.command_tail[0], 0) << "a cut command must not run";
    EXPECT_STREQ(r.program_path, "C:\\COMMAND.COM");
}

// 79 characters and their NUL take 80 bytes and are kept. With 80 characters the path is emptied
// rather than cut, since a cut path would name another file. A null pointer counts as success with
// an empty path.
TEST(Comspec, LongestKeptLongerDropped) {
    char path[STACK_PROGRAM_PATH_SIZE];
    std::string fits(79, 'C');
    EXPECT_TRUE(take_comspec(fits.c_str(), path));
    EXPECT_EQ(std::string(path), fits);
    std::string too_long(80, 'C');
    EXPECT_FALSE(take_comspec(too_long.c_str(), path));
    EXPECT_EQ(path[0], 0);
    EXPECT_TRUE(take_comspec(nullptr, path));
    EXPECT_EQ(path[0], 0);
}

TEST(MemoryFigure, RoundingAndSmallAndLarge) {
    struct Case {
        uint64_t paragraphs;
        const char* text;
    };
    // 200 paragraphs come off first, then 64 paragraphs of 16 bytes make a kilobyte, rounded to
    // the nearest. So 231 leaves 31 and gives 0K, while 232 leaves 32 and gives 1K. The row with
    // 199 guards the unsigned subtraction, which would wrap to a huge figure below 200. The last
    // row leaves 4294967095, or 67108860.86 kilobytes, hence 67108861K.
    const Case cases[] = {
        {0, "0K"},
        {199, "0K"},
        {200, "0K"},
        {231, "0K"},               // 31 paragraphs: under half a kilobyte
        {232, "1K"},               // 32: half rounds up
        {200 + 512 * 64, "512K"},  // no leading zeros
        {200 + 512 * 64 + 31, "512K"},
        {200 + 512 * 64 + 32, "513K"},
        {200 + 5 * 64, "5K"},
        {200 + 1000 * 64, "1000K"},  // no three-digit limit
        {200 + 16777216ull * 64, "16777216K"},
        {0xFFFFFFFFull, "67108861K"},
    };
    for (const Case& c : cases) {
        char out[32];
        int n = format_memory_figure(memory_figure_kb(c.paragraphs), out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.paragraphs;
        // The return value is the length of the text without its NUL.
        EXPECT_EQ(n, static_cast<int>(strlen(c.text)));
    }
}

// An outcome needs the screen and the exit status to agree. "Bad" counts only at the start of row
// 0, "Pro" at the start of either row, and when "Bad" is there it settles the test before "Pro" is
// looked at.
TEST(Outcome, ScreenAndStatusTogether) {
    struct Case {
        const char* row0;
        const char* row1;
        int status;
        uint16_t outcome;
    };
    constexpr int BAD = COMMAND_STATUS_BAD_COMMAND;
    constexpr int MEM = COMMAND_STATUS_NO_MEMORY;
    const Case cases[] = {
        {"Bad command or file name", "", BAD, OUTCOME_BAD_COMMAND},
        {"Bad command or file name", "", 0, OUTCOME_NONE},  // the program printed it itself
        {"Program too big to fit in memory", "", MEM, OUTCOME_NO_MEMORY},
        {"", "Program too big to fit in memory", MEM, OUTCOME_NO_MEMORY},
        {"Processing...", "", 0, OUTCOME_NONE},  // a program at work is no failure
        {"", "Processing...", 0, OUTCOME_NONE},
        // A program's own status 1 or 8 after such a line is its own.
        {"Processing data", "", 8, OUTCOME_NONE},
        {"", "Processing data", 8, OUTCOME_NONE},
        {"Bad news", "", 1, OUTCOME_NONE},
        {"Program too big", "", BAD, OUTCOME_NONE},  // message and status disagree
        {"Bad command", "", MEM, OUTCOME_NONE},
        {"bad command", "", BAD, OUTCOME_NONE},  // case matters
        {" Bad", "", BAD, OUTCOME_NONE},
        {"Ba", "d", BAD, OUTCOME_NONE},
        {"", "Bad command or file name", BAD, OUTCOME_NONE},  // only row 0 for "Bad"
        {"Bad", "Pro", MEM, OUTCOME_NONE},                    // "Bad" wins the screen test
        {"Bad command", "", -1, OUTCOME_NONE},                // it never ran
        {"", "", BAD, OUTCOME_NONE},
    };
    for (const Case& c : cases) {
        // The function sees just the first three cells of each row, so "Program too big" and
        // "Processing data" look alike to it and the status alone separates them. Shorter texts
        // are padded with blanks, as on a real screen, and no NUL is copied.
        uint8_t r0[3] = {' ', ' ', ' '}, r1[3] = {' ', ' ', ' '};
        memcpy(r0, c.row0, strnlen(c.row0, 3));
        memcpy(r1, c.row1, strnlen(c.row1, 3));
        EXPECT_EQ(outcome_from_screen(r0, r1, c.status), c.outcome)
            << "'" << c.row0 << "' / '" << c.row1 << "' status " << c.status;
    }
}

// The two digits are minutes at 1080 ticks each: "05" gives 5400 and "99" gives 106920. The limit
// is worked out even when blanking is off, as the 'N' row shows. Lower-case 'y' and a zero byte
// both leave blanking on.
TEST(Blanker, IdleLimitFromTheDigits) {
    struct Case {
        char blanking;
        const char* digits;
        uint32_t ticks;
        bool on;
    };
    const Case cases[] = {
        {'Y', "05", 5400, true}, {'Y', "99", 106920, true}, {'Y', "61", 65880, true},
        {'Y', "00", 0, true},    {'N', "05", 5400, false},  {'y', "10", 10800, true},
        {'\0', "00", 0, true},  // the all-zero record: digits taken as they are
    };
    for (const Case& c : cases) {
        ConfigRecord cfg = zero_config();
        cfg.screen_blanking = c.blanking;
        // Exactly two bytes are copied, leaving out the NUL of the literal.
        memcpy(cfg.blank_minutes, c.digits, 2);
        if (c.blanking == '\0') memset(cfg.blank_minutes, '0', 2);
        EXPECT_EQ(idle_limit_ticks(cfg), c.ticks) << c.digits;
        EXPECT_EQ(blanking_on(cfg), c.on) << c.blanking;
    }
}

// The tick length is a parameter, in milliseconds, so round values can replace the PC's tick. A
// limit of 0 with 10 ms ticks gives 10, one whole tick.
TEST(Blanker, TimeUntilDark) {
    // 5,400 ticks at the PC's 18.2 Hz: about 297 seconds.
    EXPECT_NEAR(blank_after_ms(5400, PC_TICK_MS) / 1000.0, 296.6, 0.1);
    // A limit of 0 blanks at the first tick, not at once.
    EXPECT_EQ(blank_after_ms(0, 10.0), 10);
    // A limit above 0 is a plain product, with no extra tick added.
    EXPECT_EQ(blank_after_ms(1080, 1.0), 1080);
}

// A key goes to the child either as a character, whose value is a Unicode code point (code page
// 437's 132 becomes 0xE4), or as a named key. Modifiers travel apart from the value: Shift-Tab is
// the Tab key plus Shift, and Alt-A is a plain 'a' plus Alt. Codes without a meaning give
// SEND_NOTHING with value and modifiers 0.
TEST(Keys, ToTheChild) {
    struct Case {
        int key;
        int kind;
        uint32_t value;
        int mods;
    };
    const Case cases[] = {
        {'a', SEND_CHAR, 'a', 0},
        {1, SEND_CHAR, 1, 0},  // Ctrl-A as its control byte
        {26, SEND_CHAR, 26, 0},
        {PC_KEY_RETURN, SEND_KEY, CHILD_KEY_ENTER, 0},
        {PC_KEY_ESC, SEND_KEY, CHILD_KEY_ESCAPE, 0},
        {PC_KEY_TAB, SEND_KEY, CHILD_KEY_TAB, 0},
        {PC_KEY_BACKSPACE, SEND_KEY, CHILD_KEY_BACKSPACE, 0},
        {132, SEND_CHAR, 0xE4, 0},  // cp437 a-umlaut
        {PC_KEY_F1, SEND_KEY, CHILD_KEY_F1, 0},
        {PC_KEY_F10, SEND_KEY, CHILD_KEY_F1 + 9, 0},
        {PC_KEY_UP, SEND_KEY, CHILD_KEY_UP, 0},
        {PC_KEY_DOWN, SEND_KEY, CHILD_KEY_DOWN, 0},
        {PC_KEY_HOME, SEND_KEY, CHILD_KEY_HOME, 0},
        {PC_KEY_END, SEND_KEY, CHILD_KEY_END, 0},
        {PC_KEY_PGUP, SEND_KEY, CHILD_KEY_PAGEUP, 0},
        {PC_KEY_PGDN, SEND_KEY, CHILD_KEY_PAGEDOWN, 0},
        {PC_KEY_INS, SEND_KEY, CHILD_KEY_INS, 0},
        {PC_KEY_DEL, SEND_KEY, CHILD_KEY_DEL, 0},
        {PC_KEY_SHIFT_TAB, SEND_KEY, CHILD_KEY_TAB, INPUT_MOD_SHIFT},
        {PC_KEY_CTRL_END, SEND_KEY, CHILD_KEY_END, INPUT_MOD_CTRL},
        {PC_KEY_ALT_A, SEND_CHAR, 'a', INPUT_MOD_ALT},
        {PC_KEY_ALT_X, SEND_CHAR, 'x', INPUT_MOD_ALT},
        {PC_KEY_ALT_Q, SEND_CHAR, 'q', INPUT_MOD_ALT},
        {256 + 50, SEND_CHAR, 'm', INPUT_MOD_ALT},
        {256 + 84, SEND_KEY, CHILD_KEY_F1, INPUT_MOD_SHIFT},
        {256 + 26, SEND_NOTHING, 0, 0},  // a hole in the Alt rows
        {0, SEND_NOTHING, 0, 0},
    };
    for (const Case& c : cases) {
        KeySend k = key_to_send(c.key);
        EXPECT_EQ(k.kind, c.kind) << c.key;
        EXPECT_EQ(k.value, c.value) << c.key;
        EXPECT_EQ(k.modifiers, c.mods) << c.key;
    }
    // Every Alt letter is reachable.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Going through alt_letter_key ties the two mappings together: a letter missing from
        // either one fails here. The value expected is lower case, so 'Q' must come back as 'q'.
        KeySend k = key_to_send(alt_letter_key(letter));
        EXPECT_EQ(k.kind, SEND_CHAR) << letter;
        EXPECT_EQ(k.value, static_cast<uint32_t>(letter - 'A' + 'a')) << letter;
    }
}

// Starts from a blank cell in the given background and sets the rest. A character of 0 stands for
// a cell never written, and a width of 0 for the right half of a wide character.
TermCell cell_of(uint32_t ch, uint32_t fg, uint32_t bg, uint16_t attributes = 0,
                 uint8_t width = 1) {
    TermCell c = blank_cell(bg);
    c.ch[0] = ch;
    c.fg = fg;
    c.attributes = attributes;
    c.width = width;
    return c;
}

// The PC attribute holds the foreground in the low four bits, the background in the next three and
// blink in the top bit. ANSI and the PC number red and blue the other way round, so ANSI 1 on 4
// becomes 0x14. Bold adds 8 to the foreground: blue 1 turns into 9. A bright background loses its
// brightness, because that bit means blink: ANSI 12 ends as 1, giving 0x17.
TEST(Cells, ModelToPc) {
    constexpr uint32_t D = COLOUR_DEFAULT;
    struct Case {
        TermCell cell;
        uint8_t ch, attr;
    };
    const Case cases[] = {
        {cell_of('A', D, D), 'A', 0x07},                                  // default colours
        {cell_of(0, D, D), ' ', 0x07},                                    // never written
        {cell_of('x', colour_indexed(2), D), 'x', 0x02},                  // ANSI green
        {cell_of('x', colour_indexed(1), colour_indexed(4)), 'x', 0x14},  // red on blue
        {cell_of('x', colour_indexed(9), colour_indexed(0)), 'x', 0x0C},  // bright red
        {cell_of('x', colour_indexed(4), D, CELL_BOLD), 'x', 0x09},       // bold blue: bright
        {cell_of('x', colour_indexed(7), colour_indexed(0), CELL_BLINK), 'x', 0x87},    // blink
        {cell_of('x', colour_indexed(2), colour_indexed(0), CELL_REVERSE), 'x', 0x20},  // reverse
        {cell_of('x', colour_rgb(255, 0, 0), D), 'x', 0x0C},                            // RGB red
        {cell_of('x', colour_indexed(196), D), 'x', 0x0C},  // 256-colour red
        {cell_of('x', D, colour_indexed(12)), 'x', 0x17},   // a bright background has no PC form
        {cell_of(0x2550, D, D), 0xCD, 0x07},                // double line
        {cell_of(0x4E2D, D, D), '?', 0x07},                 // no cp437 form
        {cell_of(0x4E2D, D, D, 0, 2), '?', 0x07},           // wide
        {cell_of(0, D, D, 0, 0), ' ', 0x07},                // the right half of a wide character
    };
    for (const Case& c : cases) {
        uint8_t ch = 0, attr = 0;
        model_cell_to_pc(c.cell, &ch, &attr);
        EXPECT_EQ(ch, c.ch) << std::hex << c.cell.ch[0];
        EXPECT_EQ(attr, c.attr) << std::hex << c.cell.ch[0] << " fg " << c.cell.fg;
    }
}

// The loader's texts, drawn through an emulator, come back in the
// attribute they were written in.
TEST(Cells, AttributeSequencesRoundTrip) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // All values go through the same emulator one after another, so each sequence must also undo
    // what the last one set. 0x47 straight after 0x8F fails if blink or brightness is left over.
    for (int attr : {0x02, 0x07, 0x0A, 0x0C, 0x0F, 0x1E, 0x70, 0x8F, 0x47}) {
        char seq[64];
        int n = attribute_sgr(attr, seq, sizeof seq);
        // Homes the cursor, so that each Z lands on the one cell read back below.
        vterm_input_write(vt, "\x1b[H", 3);
        vterm_input_write(vt, seq, static_cast<size_t>(n));
        vterm_input_write(vt, "Z", 1);
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
        // Carries the emulator's cell over into the loader's own form. The default flags are
        // tested first, and the palette index is read only for other colours; that holds as long
        // as the sequences use palette colours and not RGB ones.
        TermCell m =
            cell_of(cell.chars[0],
                    VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? COLOUR_DEFAULT
                                                        : colour_indexed(cell.fg.indexed.idx),
                    VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? COLOUR_DEFAULT
                                                        : colour_indexed(cell.bg.indexed.idx),
                    static_cast<uint16_t>((cell.attrs.blink ? CELL_BLINK : 0) |
                                          (cell.attrs.bold ? CELL_BOLD : 0)));
        uint8_t ch, back;
        model_cell_to_pc(m, &ch, &back);
        EXPECT_EQ(back, attr) << std::hex << attr;
    }
    // The checks in the loop are EXPECT, which does not leave the test, so this is reached after a
    // mismatch too. It frees the screen along with the terminal.
    vterm_free(vt);
}

}  // namespace
