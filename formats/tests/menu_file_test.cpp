// Menu file records against bytes assembled here from the documented
// offsets, the password scramble, the reader's checks, the writer's
// replace-in-one-step, and the box and description rules.
#include "formats/menu_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/tests/machine_fixture.h"
#include "formats/tests/raw_menu.h"

namespace {

// A file of `items` item records with the given count byte; every byte the
// tests look at is put at its offset by number, not through the codec.
std::vector<uint8_t> fixture(int items, uint8_t count) {
    using raw_menu::put_text;
    // The header and each item take 384 bytes, so item i starts at 384 x (1 + i). Bytes not set
    // below stay zero, which also terminates the texts. With no items this is a bare header.
    std::vector<uint8_t> f(384 * (1 + items), 0);
    put_text(f, 0, "Heading One");
    put_text(f, 79, "Heading Two");
    put_text(f, 158, "Heading Three");
    put_text(f, 237, "\\MENU\\MAIN.HLP");
    // The count is passed in apart from the number of records, so that tests can make the two
    // disagree. The width 12 is the length of the item text with its three trailing blanks.
    raw_menu::put_header_numbers(f, count, 12);
    // The first and last of the header's 81 reserved bytes; a codec that shifts or shortens the
    // block loses one of them.
    f[303] = 0xAA;
    f[383] = 0x55;
    for (int i = 0; i < items; ++i) {
        size_t r = 384 * (1 + i);
        // The 4 is the prompt type that decodes as PROMPT_BOTH.
        raw_menu::put_dir_item(f, r, 4, "Item text   ", "Parameters?");
        put_text(f, r + 94, "Command?");
        // The ends of the item's 53 reserved bytes, 331 to 383.
        f[r + 331] = 0x77;
        f[r + 383] = 0x88;
    }
    return f;
}

TEST(MenuRecords, DecodeFindsEveryFieldAtItsOffset) {
    std::vector<uint8_t> f = fixture(1, 1);
    Menu m;
    ASSERT_EQ(decode_menu(f.data(), f.size(), &m), IO_OK);
    const MenuHeader& h = m.header;
    EXPECT_STREQ(h.heading[0], "Heading One");
    EXPECT_STREQ(h.heading[1], "Heading Two");
    EXPECT_STREQ(h.heading[2], "Heading Three");
    EXPECT_STREQ(h.help_file, "\\MENU\\MAIN.HLP");
    EXPECT_EQ(h.item_count, 1);
    EXPECT_EQ(h.item_width, 12);
    EXPECT_EQ(h.box_visible, 1);
    EXPECT_EQ(h.password_key, 5);
    EXPECT_EQ(h.outer_frame_color, 0x12);
    EXPECT_EQ(h.inner_frame_color, 0x21);
    EXPECT_EQ(h.unselected_color, 0x2E);
    EXPECT_EQ(h.selected_color, 0x1F);
    EXPECT_EQ(h.status_color, 0x1E);
    EXPECT_EQ(h.heading_color, 0x1C);
    EXPECT_EQ(h.message_color, 0x1F);
    EXPECT_EQ(h.shadow_color, 0x00);
    EXPECT_EQ(h.quick_key_color, 0x1E);
    EXPECT_EQ(h.comment_color, 0x4E);
    EXPECT_EQ(h.prompt_color, 0x1B);
    EXPECT_EQ(h.reserved[0], 0xAA);
    EXPECT_EQ(h.reserved[80], 0x55);
    const MenuItem& it = m.items[0];
    EXPECT_EQ(it.item_type, ITEM_COMMAND);
    EXPECT_EQ(it.prompt_type, PROMPT_BOTH);
    EXPECT_EQ(it.return_type, RETURN_ANY_KEY);
    // Rights and password are padded with blanks to 30 and 10 bytes, so they are compared by
    // length and not as terminated strings.
    EXPECT_EQ(std::string(it.access_rights, 30), "AB" + std::string(28, ' '));
    // Decoding has already unscrambled this with the header's key 5; in the file the first byte is
    // 'P' + 6.
    EXPECT_EQ(std::string(it.password, 10), "PW        ");
    EXPECT_STREQ(it.description, "Item text   ");
    EXPECT_STREQ(it.command_prompt, "Command?");
    EXPECT_STREQ(it.command_line, "DIR");
    EXPECT_STREQ(it.parameters_prompt, "Parameters?");
    EXPECT_STREQ(it.parameters_line, "/W");
    EXPECT_EQ(it.quick_key_pos, 0);
    EXPECT_EQ(it.diskette_drive, 'A');
    EXPECT_STREQ(it.diskette_message, "Insert diskette");
    EXPECT_EQ(it.reserved[0], 0x77);
    EXPECT_EQ(it.reserved[52], 0x88);
}

TEST(MenuRecords, EncodeGivesTheFixtureBack) {
    std::vector<uint8_t> f = fixture(3, 3);
    Menu m;
    ASSERT_EQ(decode_menu(f.data(), f.size(), &m), IO_OK);
    std::vector<uint8_t> out(MENU_FILE_MAX_SIZE);
    // encode_menu returns the number of bytes it produced, here 4 x 384 = 1536, and 0 when it
    // refuses. Passwords are scrambled again with the same key, which is why the stored bytes come
    // back.
    ASSERT_EQ(encode_menu(m, out.data(), out.size()), f.size());
    out.resize(f.size());
    EXPECT_EQ(out, f);
}

TEST(MenuRecords, EncodeRefusesCountsNoReaderAccepts) {
    Menu m = {};
    m.header = blank_menu_header();
    uint8_t out[MENU_FILE_MAX_SIZE];
    // Valid counts run from 1 to 16. The field is signed, so -1 stands for the stored bytes from
    // 0x80 up.
    for (int count : {0, 17, -1}) {
        m.header.item_count = static_cast<int8_t>(count);
        EXPECT_EQ(encode_menu(m, out, sizeof out), 0u) << count;
    }
    m.header.item_count = 2;
    // Two items need 1152 bytes; the buffer is declared one byte smaller.
    EXPECT_EQ(encode_menu(m, out, 384 * 3 - 1), 0u);
}

struct ReadCase {
    const char* name;
    // Counts 384-byte records including the header, so a complete file has one more than its item
    // count.
    int records;
    uint8_t count;
    int status;
};

class MenuReadStatus : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MenuReadStatus, DecodeChecksLikeTheReader) {
    const ReadCase& c = GetParam();
    // fixture cannot make less than a header, so the case without records is emptied on the next
    // line.
    std::vector<uint8_t> f = fixture(c.records > 0 ? c.records - 1 : 0, c.count);
    if (c.records == 0) f.clear();
    Menu m;
    m.header = blank_menu_header();
    m.header.item_width = 99;  // a marker: a failed read must not change the menu
    int status = decode_menu(f.data(), f.size(), &m);
    EXPECT_EQ(status, c.status);
    // A successful read replaces the marker with the fixture's 12, so the check applies to
    // failures alone.
    if (status != IO_OK) {
        EXPECT_EQ(m.header.item_width, 99);
    }
}

// The bad counts come with more than a bare header, so the count itself is the cause: 17 has all
// its 18 records, and 0x80 reads as -128. In "one_item_missing" a count of 2 needs three records
// and finds two. The names become test names, which allow letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MenuReadStatus,
                         ::testing::Values(ReadCase{"empty", 0, 0, IO_READ_ERROR},
                                           ReadCase{"header_only_valid_count", 1, 1, IO_READ_ERROR},
                                           ReadCase{"count_zero_with_records", 3, 0, IO_INVALID},
                                           ReadCase{"count_17_with_records", 18, 17, IO_INVALID},
                                           ReadCase{"count_80h_negative", 3, 0x80, IO_INVALID},
                                           ReadCase{"count_ffh_negative", 3, 0xFF, IO_INVALID},
                                           ReadCase{"one_item_missing", 2, 2, IO_READ_ERROR},
                                           ReadCase{"sixteen_items", 17, 16, IO_OK},
                                           ReadCase{"bytes_after_last_item_ignored", 5, 2, IO_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuRecords, ShortLastRecordIsAReadError) {
    std::vector<uint8_t> f = fixture(2, 2);
    // 1151 bytes: the last item lacks just its final byte, and a partial record is not accepted.
    f.pop_back();
    Menu m;
    EXPECT_EQ(decode_menu(f.data(), f.size(), &m), IO_READ_ERROR);
}

// ------------------------------------------------------------ passwords

TEST(Password, ScrambleMovesEachPositionByItsStep) {
    char pw[10];
    memcpy(pw, "AB C      ", 10);
    scramble_password(pw, 5);
    // Positions count from 1, and position p moves by p x key + p. With key 5 'A' moves by 6 and
    // 'B' by 12. The cast matters because a scrambled byte may pass 127, where a signed char turns
    // negative.
    EXPECT_EQ(static_cast<uint8_t>(pw[0]), 'A' + 1 * 5 + 1);
    EXPECT_EQ(static_cast<uint8_t>(pw[1]), 'B' + 2 * 5 + 2);
    EXPECT_EQ(pw[2], ' ');
    // The blank before it is left alone but still counts as a position, so 'C' moves by the step
    // of position 4, which is 24.
    EXPECT_EQ(static_cast<uint8_t>(pw[3]), 'C' + 4 * 5 + 4);
    unscramble_password(pw, 5);
    EXPECT_EQ(std::string(pw, 10), "AB C      ");
}

TEST(Password, WrapsModulo256AtTheLastPosition) {
    char pw[10];
    memcpy(pw, "         Z", 10);
    scramble_password(pw, 0xFF);  // 10 x 255 + 10 = 2560 = 0 mod 256
    // With key 0xFF position p moves by 256 x p, so this key leaves a password as it was.
    EXPECT_EQ(pw[9], 'Z');
    memcpy(pw, "         Z", 10);
    scramble_password(pw, 0x80);  // 10 x 128 + 10 = 1290 = 10 mod 256
    EXPECT_EQ(static_cast<uint8_t>(pw[9]), 'Z' + 10);
    unscramble_password(pw, 0x80);
    EXPECT_EQ(pw[9], 'Z');
}

TEST(Password, TenBlanksStayBlanksWhateverTheKey) {
    // Blanks are skipped in both directions. This keeps "no password" recognisable in the file
    // without knowing the key.
    for (int key : {0x00, 0x01, 0x1F, 0x7F, 0x80, 0xDE, 0xFF}) {
        char pw[10];
        memset(pw, ' ', 10);
        scramble_password(pw, static_cast<uint8_t>(key));
        EXPECT_TRUE(password_is_blank(pw)) << key;
        unscramble_password(pw, static_cast<uint8_t>(key));
        EXPECT_TRUE(password_is_blank(pw)) << key;
    }
}

TEST(Password, AScrambledBlankReadsBackAsABlank) {
    // 'A' + 1 x 0xDE + 1 = 0x120: the stored byte is a blank.
    std::vector<uint8_t> f = fixture(1, 1);
    // Offset 291 is the password key. The stored password is blanked as well, so decoding under
    // the new key gives a blank password.
    f[291] = 0xDE;
    memset(&f[384 + 33], ' ', 10);
    Menu m;
    ASSERT_EQ(decode_menu(f.data(), f.size(), &m), IO_OK);
    // The letter is set in the decoded menu, where passwords are plain; encode_menu does the
    // scrambling. 0x41 + 0xDF = 0x120, of which the byte 0x20 is kept.
    m.items[0].password[0] = 'A';
    uint8_t out[MENU_FILE_MAX_SIZE];
    ASSERT_GT(encode_menu(m, out, sizeof out), 0u);
    EXPECT_EQ(out[384 + 33], ' ');
    ASSERT_EQ(decode_menu(out, 768, &m), IO_OK);
    // The letter does not come back: unscrambling leaves a stored blank as it is, so the password
    // now counts as blank.
    EXPECT_TRUE(password_is_blank(m.items[0].password));
}

// ------------------------------------------------------------ names

TEST(MenuTempName, FollowsTheFirstFullStop) {
    // Everything from the first full stop on is replaced by ".###", and a stop in a folder name
    // counts too: "\V1.0\MAIN.MNU" is cut after "\V1". A name without a stop gets the four
    // characters appended.
    struct Case {
        const char* name;
        const char* temp;
    } cases[] = {
        {"A:MENU", "A:MENU.###"},
        {"\\MENU\\DOS1.MNU", "\\MENU\\DOS1.###"},
        {"\\MENU\\MAIN.MNU", "\\MENU\\MAIN.###"},
        {"\\V1.0\\MAIN.MNU", "\\V1.###"},
        {"MAIN.", "MAIN.###"},
        {"X.Y.Z", "X.###"},
    };
    for (const Case& c : cases) {
        char temp[MENU_TEMP_NAME_SIZE];
        ASSERT_TRUE(menu_temp_name(c.name, temp, sizeof temp)) << c.name;
        EXPECT_STREQ(temp, c.temp);
    }
    std::string fifty(50, 'N');
    char temp[MENU_TEMP_NAME_SIZE];
    ASSERT_TRUE(menu_temp_name(fifty.c_str(), temp, sizeof temp));
    // 50 characters plus the four of ".###"; the buffer must hold this and a terminator.
    EXPECT_EQ(strlen(temp), 54u);
    EXPECT_FALSE(menu_temp_name("A:MENU", temp, 10));  // needs 11 with the terminator
}

// ------------------------------------------------------------ rules

TEST(MenuRules, BoxVisibleUnlessFrameAndOuterBackgroundAreOneColour) {
    // The box is hidden when the inner frame's foreground and background are both equal to the
    // outer frame's background. 0x10 with 0x11 is 1, 1 and 1, so it is hidden; 0x20 with 0x11 has
    // background 2 outside, so it shows.
    struct Case {
        uint8_t outer, inner, visible;
    } cases[] = {
        {0x12, 0x21, 1}, {0x10, 0x11, 0}, {0x70, 0x77, 0},
        {0x10, 0x01, 1}, {0x20, 0x11, 1}, {0x90, 0x11, 0},  // blink is not a background bit
        {0x00, 0x88, 1},                                    // bright black is not black
    };
    for (const Case& c : cases) {
        MenuHeader h = blank_menu_header();
        h.outer_frame_color = c.outer;
        h.inner_frame_color = c.inner;
        EXPECT_EQ(menu_box_visible(h), c.visible)
            << std::hex << int(c.outer) << " " << int(c.inner);
    }
}

TEST(MenuRules, ExactlyEightStatusColoursHideTheStatusLine) {
    int hidden = 0;
    for (int c = 0; c < 256; ++c)
        if (status_line_hidden(static_cast<uint8_t>(c))) {
            ++hidden;
            // A multiple of 0x11 has equal halves, text on its own colour. Sixteen values have
            // that form, but only eight of them may hide the line.
            EXPECT_EQ(c % 0x11, 0) << c;
        }
    EXPECT_EQ(hidden, 8);
    EXPECT_TRUE(status_line_hidden(0x77));
    // Unlike in the box rule, the blink bit counts here: without it 0xF7 would be grey on grey and
    // hidden.
    EXPECT_FALSE(status_line_hidden(0xF7));
}

TEST(MenuRules, NormalisationTrimsMeasuresAndPadsWhenTheBoxShows) {
    MenuHeader h = blank_menu_header();
    MenuItem items[MAX_ITEMS];
    for (MenuItem& it : items) it = blank_menu_item();
    h.item_count = 3;
    strcpy(items[0].description, "Short   ");
    strcpy(items[1].description, "A longer one");
    strcpy(items[2].description, "");
    // With the box hidden, descriptions are trimmed but not padded. The width is still the longest
    // trimmed length, 12 for "A longer one".
    h.box_visible = 0;
    normalise_descriptions(&h, items);
    EXPECT_EQ(h.item_width, 12);
    EXPECT_STREQ(items[0].description, "Short");
    EXPECT_STREQ(items[2].description, "");

    // The function takes this flag as it stands in the header. "Short" now gets seven blanks to
    // reach 12, and the empty text becomes twelve blanks.
    h.box_visible = 1;
    normalise_descriptions(&h, items);
    EXPECT_EQ(h.item_width, 12);
    EXPECT_STREQ(items[0].description, "Short       ");
    EXPECT_STREQ(items[1].description, "A longer one");
    EXPECT_STREQ(items[2].description, "            ");
    // Doing it again changes nothing.
    MenuItem before = items[0];
    // Blanks are trimmed before measuring, so padding from the last run does not count as text.
    // The memcmp also covers the bytes behind the terminator.
    normalise_descriptions(&h, items);
    EXPECT_EQ(memcmp(&before, &items[0], sizeof before), 0);
}

TEST(MenuRules, NormalisationCopesWithAnUnterminatedDescription) {
    MenuHeader h = blank_menu_header();
    MenuItem items[MAX_ITEMS];
    for (MenuItem& it : items) it = blank_menu_item();
    h.item_count = 1;
    h.box_visible = 1;
    // Fills the whole field, terminator included, so a plain strlen would run on into the next
    // field.
    memset(items[0].description, 'x', ITEM_TEXT_SIZE);
    normalise_descriptions(&h, items);
    // At most 50 characters are kept, as the last of the 51 bytes has to hold the terminator.
    EXPECT_EQ(h.item_width, 50);
    EXPECT_EQ(items[0].description[50], '\0');
}

// ------------------------------------------------------------ on disk

class MenuFileOnDisk : public MachineTest {
  protected:
    Menu menu_from_fixture(int items) {
        std::vector<uint8_t> f = fixture(items, static_cast<uint8_t>(items));
        Menu m;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(decode_menu(f.data(), f.size(), &m), IO_OK);
        return m;
    }
};

TEST_F(MenuFileOnDisk, WriteThenReadGivesTheSameMenuAndBytes) {
    Menu m = menu_from_fixture(2);
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    EXPECT_EQ(slurp("MENU/MAIN.MNU"), fixture(2, 2));
    Menu back;
    ASSERT_EQ(read_menu_file("\\MENU\\MAIN.MNU", &back.header, back.items), IO_OK);
    EXPECT_EQ(memcmp(&back.header, &m.header, sizeof m.header), 0);
    // Just the two items within the count are compared; back was not initialised, so the others
    // have no defined contents.
    EXPECT_EQ(memcmp(back.items, m.items, 2 * sizeof(MenuItem)), 0);
    EXPECT_EQ(std::string(back.items[0].password, 10), "PW        ");
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"MAIN.MNU"});  // no temporary left
}

TEST_F(MenuFileOnDisk, ReservedBytesSurviveALoadAndSave) {
    std::vector<uint8_t> f = fixture(1, 1);
    // Gives the 81 reserved bytes distinct values, 47 to 127, so a swapped or shifted byte shows
    // up too.
    for (int i = 303; i < 384; ++i) f[i] = static_cast<uint8_t>(i);
    spill("MENU/DEMO.MNU", f);
    Menu m;
    ASSERT_EQ(read_menu_file("\\MENU\\DEMO.MNU", &m.header, m.items), IO_OK);
    ASSERT_EQ(write_menu_file("\\MENU\\DEMO.MNU", m.header, m.items), IO_OK);
    EXPECT_EQ(slurp("MENU/DEMO.MNU"), f);
}

TEST_F(MenuFileOnDisk, ReadStatusesAndTheCallersMenuOnFailure) {
    Menu m = menu_from_fixture(1);
    EXPECT_EQ(read_menu_file("\\MENU\\NONE.MNU", &m.header, m.items), IO_OPEN_ERROR);
    std::vector<uint8_t> header_only = fixture(1, 1);
    // Cuts the item off but leaves the count at 1, so the reader looks for a record that is not
    // there.
    header_only.resize(384);
    spill("MENU/SHORT.MNU", header_only);
    EXPECT_EQ(read_menu_file("\\MENU\\SHORT.MNU", &m.header, m.items), IO_READ_ERROR);
    spill("MENU/BAD.MNU", fixture(3, 0x80));
    EXPECT_EQ(read_menu_file("\\MENU\\BAD.MNU", &m.header, m.items), IO_INVALID);
    EXPECT_STREQ(m.header.heading[0], "Heading One");  // unchanged after each failure
    std::vector<uint8_t> longer = fixture(4, 2);
    spill("MENU/LONG.MNU", longer);
    // This read succeeds and overwrites m, so it has to come after the check that m is unchanged.
    // Records beyond the count are ignored.
    EXPECT_EQ(read_menu_file("\\MENU\\LONG.MNU", &m.header, m.items), IO_OK);
    EXPECT_EQ(m.header.item_count, 2);
}

TEST_F(MenuFileOnDisk, SavingWithoutAFullStopUsesDotHashes) {
    Menu m = menu_from_fixture(1);
    // The fault strikes once: the first save fails at its rename, and the same call then succeeds.
    // A refused rename is reported as an open error.
    dos_inject_fault(FAULT_RENAME, DOS_ACCESS_DENIED);
    EXPECT_EQ(write_menu_file("\\MENU\\PLAIN", m.header, m.items), IO_OPEN_ERROR);
    ASSERT_EQ(write_menu_file("\\MENU\\PLAIN", m.header, m.items), IO_OK);
    EXPECT_TRUE(exists("MENU/PLAIN"));
    EXPECT_FALSE(exists("MENU/PLAIN.###"));
}

// A failed save keeps the old file exactly, and leaves no temporary file.
struct FaultCase {
    const char* name;
    int kind;
    int error;
    // Number of bytes the faulted write takes while reporting DOS_OK, so the writer must compare
    // counts and not just errors. It is -1 in the cases that fail otherwise.
    int short_count;
    int status;
};

// MachineTest already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class MenuSaveFault : public MenuFileOnDisk, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MenuSaveFault, OldFileUntouched) {
    const FaultCase& c = GetParam();
    std::vector<uint8_t> old = fixture(1, 1);
    spill("MENU/MAIN.MNU", old);
    // Three items against one in the old file, so a save that got through would change both size
    // and contents.
    Menu m = menu_from_fixture(3);
    dos_inject_fault(c.kind, c.error, 1, c.short_count);
    EXPECT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), c.status);
    EXPECT_EQ(slurp("MENU/MAIN.MNU"), old);
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"MAIN.MNU"});
}

// The status tells the step that failed. Create and rename give an open error, and the first write
// is the header's. A failed close counts as an item write error, and it must be noticed before the
// rename, or the old file would be lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuSaveFault,
    ::testing::Values(
        FaultCase{"create_refused", FAULT_CREATE, DOS_ACCESS_DENIED, -1, IO_OPEN_ERROR},
        FaultCase{"header_write_fails", FAULT_WRITE, DOS_WRITE_FAULT, -1, IO_HEADER_WRITE_ERROR},
        FaultCase{"header_short_write", FAULT_WRITE, DOS_OK, 100, IO_HEADER_WRITE_ERROR},
        FaultCase{"disk_full", FAULT_WRITE, DOS_OK, 0, IO_HEADER_WRITE_ERROR},
        FaultCase{"rename_refused", FAULT_RENAME, DOS_ACCESS_DENIED, -1, IO_OPEN_ERROR},
        FaultCase{"close_fails", FAULT_CLOSE, DOS_WRITE_FAULT, -1, IO_ITEM_WRITE_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuFileOnDisk, TextFieldsWithoutTerminatorAreSavedWithOne) {
    // Fields filled to their last byte, as another program may leave them.
    struct Field {
        // Covers the terminated texts, four in the header and six in the item. Rights and password
        // are left out because they have no terminator.
        size_t offset, size;
    } fields[] = {{0, 79},         {79, 79},        {158, 79},       {237, 51},
                  {384 + 43, 51},  {384 + 94, 51},  {384 + 145, 51}, {384 + 196, 51},
                  {384 + 247, 51}, {384 + 300, 31}};
    std::vector<uint8_t> f = fixture(1, 1);
    for (const Field& field : fields) memset(&f[field.offset], 'x', field.size);
    Menu m;
    ASSERT_EQ(decode_menu(f.data(), f.size(), &m), IO_OK);
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    std::vector<uint8_t> out = slurp("MENU/MAIN.MNU");
    ASSERT_EQ(out.size(), f.size());
    for (const Field& field : fields) {
        SCOPED_TRACE(field.offset);
        // The writer gives up the last character for the terminator: of 79 bytes in a heading 78
        // survive.
        EXPECT_EQ(out[field.offset + field.size - 1], 0);
        EXPECT_EQ(std::string(out.begin() + field.offset, out.begin() + field.offset + field.size - 1),
                  std::string(field.size - 1, 'x'));
        // Brings the expected file into line, so that the comparison after the loop can cover all
        // bytes.
        f[field.offset + field.size - 1] = 0;
    }
    // The header's width is still 12 though the description now has 50 characters: saving does not
    // normalise.
    EXPECT_EQ(out, f) << "nothing else changes";
}

TEST_F(MenuFileOnDisk, OnlyPlainFilesAreWritten) {
    Menu m = menu_from_fixture(1);
    // Device names, also under an extension, and names whose temporary
    // name would be one.
    for (const char* name : {"PRN", "CON", "AUX", "NUL", "\\MENU\\CON.MNU", "LPT1.MNU",
                             "COM2", "C:\\MENU\\prn.mnu", "\\MENU\\PRN.D\\MAIN"}) {
        SCOPED_TRACE(name);
        // The check ignores case, as "prn.mnu" shows. "\MENU\PRN.D\MAIN" is refused for its
        // temporary name, which is cut at the first full stop to "\MENU\PRN.###" and so names a
        // device with an extension.
        EXPECT_EQ(write_menu_file(name, m.header, m.items), IO_OPEN_ERROR);
    }
    EXPECT_EQ(names("MENU"), std::vector<std::string>{});
    // A pipe in a drive is not replaced.
    ASSERT_EQ(mkfifo(host("MENU/PIPE.MNU").c_str(), 0644), 0);
    EXPECT_EQ(write_menu_file("\\MENU\\PIPE.MNU", m.header, m.items), IO_OPEN_ERROR);
    struct stat st;
    // lstat looks at the entry without opening it; slurp would wait here for a process to write to
    // the pipe.
    ASSERT_EQ(lstat(host("MENU/PIPE.MNU").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"PIPE.MNU"});
}

TEST_F(MenuFileOnDisk, AReadOnlyFileIsKeptAndAReplacedOneKeepsItsMode) {
    std::vector<uint8_t> old = fixture(1, 1);
    spill("MENU/MAIN.MNU", old);
    ASSERT_EQ(chmod(host("MENU/MAIN.MNU").c_str(), 0444), 0);
    Menu m = menu_from_fixture(2);
    // Renaming over a file needs write permission on the folder, not on the file, so the file's
    // own mode has to be checked for this refusal.
    EXPECT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OPEN_ERROR);
    EXPECT_EQ(slurp("MENU/MAIN.MNU"), old);
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"MAIN.MNU"}) << "no temporary left";

    ASSERT_EQ(chmod(host("MENU/MAIN.MNU").c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(host("MENU/MAIN.MNU").c_str(), &before), 0);
    // The save puts a new file in place of the old one, so mode, owner and group must be carried
    // over. 0640 differs from the 0644 that a new file often gets.
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    EXPECT_EQ(slurp("MENU/MAIN.MNU"), fixture(2, 2));
    struct stat after;
    ASSERT_EQ(stat(host("MENU/MAIN.MNU").c_str(), &after), 0);
    // The mask drops the file type, which st_mode holds alongside the permissions.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST_F(MenuFileOnDisk, CallersPasswordsStayPlain) {
    Menu m = menu_from_fixture(1);
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    // The scrambled form goes to the file alone. If it leaked into the caller's menu, a second
    // save would scramble it twice.
    EXPECT_EQ(std::string(m.items[0].password, 10), "PW        ");
    std::vector<uint8_t> bytes = slurp("MENU/MAIN.MNU");
    // Position 1 with key 5: 1 x 5 + 1 = 6.
    EXPECT_EQ(bytes[384 + 33], 'P' + 6);
}

TEST_F(MenuFileOnDisk, AMenuNoReaderWouldAcceptIsNotWritten) {
    std::vector<uint8_t> old = fixture(1, 1);
    spill("MENU/MAIN.MNU", old);
    Menu m = menu_from_fixture(1);
    // The count is refused as a header write error, and the old file and the folder stay as they
    // were.
    for (int count : {0, 17, -3}) {
        m.header.item_count = static_cast<int8_t>(count);
        EXPECT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_HEADER_WRITE_ERROR)
            << count;
        EXPECT_EQ(slurp("MENU/MAIN.MNU"), old);
        EXPECT_EQ(names("MENU"), std::vector<std::string>{"MAIN.MNU"});
    }
}

TEST_F(MenuFileOnDisk, ANewNameIsCreated) {
    Menu m = menu_from_fixture(1);
    ASSERT_EQ(write_menu_file("\\MENU\\NEW.MNU", m.header, m.items), IO_OK);
    // With no old file to replace, the save goes through all the same and gives the same bytes.
    EXPECT_EQ(slurp("MENU/NEW.MNU"), fixture(1, 1));
}

}  // namespace
