// The configuration record: the fallback text, the field offsets, the
// readers' fallbacks and the writer's replace through a temporary file.
#include "formats/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/tests/machine_fixture.h"

namespace {

// The explicit length keeps NUL bytes in the string, so zeroed fields and fillers take part in the
// comparisons.
std::string bytes_of(const ConfigRecord& r) {
    uint8_t b[CONFIG_SIZE];
    encode_config(r, b);
    return std::string(reinterpret_cast<char*>(b), CONFIG_SIZE);
}

// The visible text is 23 characters and the nine blanks bring it to the full 32. Building a string
// from DEFAULT_CONFIG stops at the first NUL, so equality also shows there is none inside it.
TEST(Config, DefaultIsTheFallbackTextWithNineBlanks) {
    EXPECT_EQ(std::string(DEFAULT_CONFIG), "N25YN00NN0000N00NNNNNNN" + std::string(9, ' '));
    EXPECT_EQ(bytes_of(default_config()), std::string(DEFAULT_CONFIG));
    EXPECT_EQ(bytes_of(zero_config()), std::string(32, '\0'));
}

TEST(Config, FieldsSitAtTheirOffsets) {
    // All 32 characters differ, so a field read from a wrong offset cannot match by chance.
    // Encoding the record again at the end checks the same offsets in the other direction.
    const char* text = "YabcdEFGhIJKLmNOpqrstuv123456789";
    ConfigRecord r;
    decode_config(reinterpret_cast<const uint8_t*>(text), &r);
    EXPECT_EQ(r.ask_date_time, 'Y');
    EXPECT_EQ(r.date_style, 'a');
    EXPECT_EQ(r.time_style, 'b');
    EXPECT_EQ(r.show_level, 'c');
    EXPECT_EQ(r.screen_blanking, 'd');
    EXPECT_EQ(std::string(r.blank_minutes, 2), "EF");
    EXPECT_EQ(r.logon_mode, 'G');
    EXPECT_EQ(r.reserved_flag, 'h');
    EXPECT_EQ(std::string(r.reserved_digits, 4), "IJKL");
    EXPECT_EQ(r.auto_logoff, 'm');
    EXPECT_EQ(std::string(r.auto_logoff_minutes, 2), "NO");
    EXPECT_EQ(std::string(r.reserved_flags, 7), "pqrstuv");
    EXPECT_EQ(std::string(r.filler, 9), "123456789");
    EXPECT_EQ(bytes_of(r), std::string(text));
}

TEST(Config, NumbersAreDigitsMinusZeroTensFirst) {
    EXPECT_EQ(config_number("00"), 0);
    EXPECT_EQ(config_number("07"), 7);
    EXPECT_EQ(config_number("99"), 99);
    // The colon follows '9' in ASCII and counts as 10, so the sum is 1 x 10 + 10.
    EXPECT_EQ(config_number("1:"), 20);  // no check that the characters are digits
    char d[2];
    config_set_number(d, 5);
    EXPECT_EQ(std::string(d, 2), "05");
    // A number too large for two digits is held at 99 and does not wrap to 20.
    config_set_number(d, 120);
    EXPECT_EQ(std::string(d, 2), "99");
}

TEST(Config, TailWordStoppingEarlyLeavesTheRestUnset) {
    // The word ends after four characters although the size allows more; the fields behind it are
    // zero, not the defaults.
    ConfigRecord r = config_from_tail_word("N25Y", CONFIG_TAIL_SIZE);
    EXPECT_EQ(r.show_level, 'Y');
    EXPECT_EQ(r.screen_blanking, '\0');
    EXPECT_EQ(r.logon_mode, '\0');
    r = config_from_tail_word(DEFAULT_CONFIG, CONFIG_TAIL_SIZE);
    EXPECT_EQ(std::string(r.reserved_flags, 7), "NNNNNNN");
    EXPECT_EQ(std::string(r.filler, 9), std::string(9, '\0'));  // offsets 23..31 never travel
    // A null word gives the all-zero record even when a length comes with it.
    r = config_from_tail_word(nullptr, 23);
    EXPECT_EQ(bytes_of(r), std::string(32, '\0'));
}

class ConfigFile : public MachineTest {};

TEST_F(ConfigFile, ReadTakesExactly32Bytes) {
    const char* path = "\\MENU\\TAVOCNFG.DAT";
    // The filler here is nine NULs where the default has blanks, so the comparisons show that the
    // bytes come from the file and pass through unchanged.
    std::string installer = "Y17YY05NN0000N00NNNNNNN" + std::string(9, '\0');
    spill("MENU/TAVOCNFG.DAT", std::vector<uint8_t>(installer.begin(), installer.end()));
    ConfigRecord r = zero_config();
    ASSERT_EQ(read_config(path, &r), CONFIG_OK);
    EXPECT_EQ(bytes_of(r), installer);
    EXPECT_EQ(config_number(r.blank_minutes), 5);
    EXPECT_EQ(bytes_of(read_config_or_default(path)), installer);
}

// Covers a missing file and one that is a single byte short. read_config reports each with its own
// status and leaves r at zero, while read_config_or_default gives the default text in both cases.
TEST_F(ConfigFile, FailedReadsKeepTheCopyAndTheEditorFallsBack) {
    const char* path = "\\MENU\\TAVOCNFG.DAT";
    ConfigRecord r = zero_config();
    EXPECT_EQ(read_config(path, &r), CONFIG_NOT_OPENED);
    EXPECT_EQ(bytes_of(r), std::string(32, '\0'));
    EXPECT_EQ(bytes_of(read_config_or_default(path)), std::string(DEFAULT_CONFIG));
    spill("MENU/TAVOCNFG.DAT", std::vector<uint8_t>(31, 'Y'));
    EXPECT_EQ(read_config(path, &r), CONFIG_SHORT);
    EXPECT_EQ(bytes_of(r), std::string(32, '\0'));
    EXPECT_EQ(bytes_of(read_config_or_default(path)), std::string(DEFAULT_CONFIG));
}

TEST_F(ConfigFile, WriteReplacesTheFileAndLeavesNoTemporary) {
    const char* path = "\\MENU\\TAVOCNFG.DAT";
    // The old file is longer than a record: writing 32 bytes over it in place would leave eight X
    // at the end, which the comparison would catch.
    spill("MENU/TAVOCNFG.DAT", std::vector<uint8_t>(40, 'X'));
    ConfigRecord r = default_config();
    ASSERT_EQ(write_config(path, r), CONFIG_OK);
    std::vector<uint8_t> on_disk = slurp("MENU/TAVOCNFG.DAT");
    EXPECT_EQ(std::string(on_disk.begin(), on_disk.end()), std::string(DEFAULT_CONFIG));
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"TAVOCNFG.DAT"});
}

// One way for a save to fail, with the status write_config must return for it. short_count is -1
// in the cases that fail through an error code; the short write has DOS_OK and a count of 31
// instead.
struct WriteFault {
    const char* name;
    int kind;
    int error;
    int short_count;
    int status;
};

// MachineTest already supplies the test base through ConfigFile, so only the parameter interface
// is added.
class ConfigWriteFault : public ConfigFile, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(ConfigWriteFault, OldRecordStaysWhole) {
    const WriteFault& c = GetParam();
    std::vector<uint8_t> old(DEFAULT_CONFIG, DEFAULT_CONFIG + 32);
    spill("MENU/TAVOCNFG.DAT", old);
    // The new record differs from the old one in every byte, so even a partial overwrite would
    // show up.
    ConfigRecord r = zero_config();
    r.ask_date_time = 'Y';
    // Set after spill has prepared the old file and just before the save it is meant for.
    dos_inject_fault(c.kind, c.error, 1, c.short_count);
    EXPECT_EQ(write_config("\\MENU\\TAVOCNFG.DAT", r), c.status);
    EXPECT_EQ(slurp("MENU/TAVOCNFG.DAT"), old);
    // The directory must hold the one file only, so a failed save has to remove its temporary as
    // well.
    EXPECT_EQ(names("MENU"), std::vector<std::string>{"TAVOCNFG.DAT"});
}

// Follows a save through its steps: create, write, close, rename. A refused create and a refused
// rename share one status, as do a short write and a write error. The last argument names each
// test after its case, so names must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigWriteFault,
    ::testing::Values(
        WriteFault{"create_refused", FAULT_CREATE, DOS_ACCESS_DENIED, -1, CONFIG_NOT_OPENED},
        WriteFault{"short_write", FAULT_WRITE, DOS_OK, 31, CONFIG_SHORT},
        WriteFault{"write_fault", FAULT_WRITE, DOS_WRITE_FAULT, -1, CONFIG_SHORT},
        WriteFault{"close_fails", FAULT_CLOSE, DOS_WRITE_FAULT, -1, CONFIG_CLOSE_FAILED},
        WriteFault{"rename_refused", FAULT_RENAME, DOS_ACCESS_DENIED, -1, CONFIG_NOT_OPENED}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
