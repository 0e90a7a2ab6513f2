// Stack file records against bytes assembled from the documented offsets,
// the child command tail, and the push/pop discipline over a real file: the
// moves of the menu program between runs keep the file's invariants.
#include "formats/stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/tests/machine_fixture.h"

namespace {

// Fills the 200 bytes by hand at both edges of the fields, decodes them and encodes the result
// again. The byte-for-byte comparison at the end means that a decoder which drops unused or
// reserved bytes fails here, even if the named fields come out right.
TEST(StackRecords, StateFieldsAndLittleEndian) {
    uint8_t b[200] = {};
    b[0] = 0x34;
    b[1] = 0x12;
    b[2] = 6;
    b[3] = 2;
    b[4] = 0;
    b[5] = 0xEE;
    memcpy(b + 15, "ABC", 3);
    // The reserved bytes begin at 45, straight after the 30 bytes of rights at 15, so byte 199 is
    // reserved[199 - 45], which is reserved[154], the last one.
    b[45] = 0x99;
    b[199] = 0x42;
    StateRecord s;
    decode_state(b, &s);
    EXPECT_EQ(s.level, 0x1234);
    EXPECT_EQ(s.action, ACTION_RUN_WAIT);
    EXPECT_EQ(s.outcome, OUTCOME_BAD_COMMAND);
    EXPECT_EQ(s.unused[0], 0xEE);
    EXPECT_EQ(std::string(s.user_rights, 3), "ABC");
    EXPECT_EQ(s.reserved[0], 0x99);
    EXPECT_EQ(s.reserved[154], 0x42);
    uint8_t back[200];
    encode_state(s, back);
    EXPECT_EQ(memcmp(b, back, 200), 0);

    // The level is a signed 16-bit number: FF FF must come out as -1 and not as 65535, because
    // stack_check has to recognise a level that has fallen below zero.
    b[0] = 0xFF;
    b[1] = 0xFF;
    decode_state(b, &s);
    EXPECT_EQ(s.level, -1);  // signed
}

// A command record holds the program path in bytes 0 to 79 and the tail from byte 80: a count, the
// text and a 13. A level record holds the item number in two bytes, the path from byte 2 and
// reserved bytes from 53.
TEST(StackRecords, CommandAndLevelFields) {
    uint8_t b[200] = {};
    // The path is exactly 14 characters long, so its terminating zero comes from the cleared array
    // and not from this copy.
    memcpy(b, "C:\\COMMAND.COM", 14);
    b[80] = 3;
    memcpy(b + 81, "DIR", 3);
    b[84] = 13;
    CommandRecord c;
    decode_command(b, &c);
    EXPECT_STREQ(c.program_path, "C:\\COMMAND.COM");
    EXPECT_EQ(command_tail_length(c), 3);
    uint8_t back[200];
    encode_command(c, back);
    EXPECT_EQ(memcmp(b, back, 200), 0);

    // The setters must produce the same 200 bytes as the hand-made record, so command_set_tail has
    // to write the count and the closing 13 itself.
    CommandRecord built = {};
    ASSERT_TRUE(command_set_program(&built, "C:\\COMMAND.COM"));
    ASSERT_TRUE(command_set_tail(&built, "DIR", 3));
    encode_command(built, back);
    EXPECT_EQ(memcmp(b, back, 200), 0);

    // The decoder keeps both bytes of the item number, 0x0103. Cutting it down to the low byte
    // happens later, when a level is popped.
    memset(b, 0, 200);
    b[0] = 0x03;
    b[1] = 0x01;  // readers use the low byte: item 3
    memcpy(b + 2, "\\MENU\\DOS1.MNU", 14);
    b[53] = 0x5A;
    LevelRecord l;
    decode_level(b, &l);
    EXPECT_EQ(l.item_number, 0x0103);
    EXPECT_STREQ(l.menu_path, "\\MENU\\DOS1.MNU");
    EXPECT_EQ(l.reserved[0], 0x5A);
    encode_level(l, back);
    EXPECT_EQ(memcmp(b, back, 200), 0);
}

// The limits follow from the field sizes. The path field of 80 bytes takes 79 characters and a
// zero; the tail field of 120 takes a count, 117 characters, a 13 and a zero; the menu path field
// of 51 takes 50 and a zero.
TEST(StackRecords, TextsThatDoNotFitAreRefused) {
    CommandRecord c = {};
    std::string p79(79, 'P');
    EXPECT_TRUE(command_set_program(&c, p79.c_str()));
    EXPECT_FALSE(command_set_program(&c, (p79 + "X").c_str()));
    EXPECT_EQ(std::string(c.program_path), p79);  // unchanged
    std::string t(117, 'T');
    ASSERT_TRUE(command_set_tail(&c, t.data(), 117));
    EXPECT_EQ(c.command_tail[0], 117);
    EXPECT_EQ(c.command_tail[118], 13);
    EXPECT_EQ(c.command_tail[119], 0);
    EXPECT_FALSE(command_set_tail(&c, t.data(), 118));
    // An empty tail still needs its 13, which moves up to directly behind the zero count.
    ASSERT_TRUE(command_set_tail(&c, "", 0));
    EXPECT_EQ(c.command_tail[0], 0);
    EXPECT_EQ(c.command_tail[1], 13);
    // The tail field is 120 bytes and the first is the count, so at most 119 can follow; a larger
    // count is cut to that, so that a reader stays inside the field.
    c.command_tail[0] = 250;  // a count beyond the field from a foreign file
    EXPECT_EQ(command_tail_length(c), 119);
    LevelRecord l = {};
    EXPECT_TRUE(level_set_menu(&l, std::string(50, 'M').c_str()));
    EXPECT_FALSE(level_set_menu(&l, std::string(51, 'M').c_str()));
}

// The fresh file starts at level 1, not 0, because every run begins with a pop that takes one off:
// 1 becomes 0, and the root menu's record is the one read.
TEST(StackRecords, InitialRecords) {
    StateRecord s;
    CommandRecord c;
    LevelRecord l;
    stack_initial_records("C:\\COMMAND.COM", "DIR /W", 6, &s, &c, &l);
    uint8_t b[200];
    encode_state(s, b);
    uint8_t expect[200] = {};
    expect[0] = 1;
    expect[2] = 1;
    EXPECT_EQ(memcmp(b, expect, 200), 0);
    encode_command(c, b);
    memset(expect, 0, 200);
    memcpy(expect, "C:\\COMMAND.COM", 14);
    expect[80] = 6;
    memcpy(expect + 81, "DIR /W", 6);
    expect[87] = 13;
    EXPECT_EQ(memcmp(b, expect, 200), 0);
    encode_level(l, b);
    memset(expect, 0, 200);
    expect[0] = 1;
    memcpy(expect + 2, "\\MENU\\MAIN.MNU", 14);
    EXPECT_EQ(memcmp(b, expect, 200), 0);

    // Null texts with length 0 stand for no command: the path and the tail count both come out
    // empty.
    stack_initial_records(nullptr, nullptr, 0, &s, &c, &l);
    EXPECT_EQ(c.program_path[0], '\0');
    EXPECT_EQ(c.command_tail[0], 0);
}

// The tail is 35 bytes: a count, the handle letter, a blank and 32 bytes of configuration. The
// count leaves itself out, 1 + 1 + 32 = 34, and handle 5 becomes 'A' + 5, which is 'F'.
TEST(StackRecords, ChildTailCarriesHandleLetterAndConfiguration) {
    uint8_t tail[35];
    child_tail_build(5, default_config(), tail);
    EXPECT_EQ(tail[0], 34);
    EXPECT_EQ(tail[1], 'F');
    EXPECT_EQ(tail[2], ' ');
    EXPECT_EQ(memcmp(tail + 3, DEFAULT_CONFIG, 32), 0);
}

// A letter stands for its distance from 'A'. Handles 0 to 2 are refused, and so are characters
// below 'A': '@' would come out as -1.
TEST(StackRecords, HandleLetters) {
    struct Case {
        char letter;
        int status;
        int handle;
    } cases[] = {{'F', STACK_OK, 5},
                 {'D', STACK_OK, 3},
                 // Standard output and error are the terminal, not a file.
                 {'C', STACK_OPEN_ERROR, -1},
                 {'B', STACK_OPEN_ERROR, -1},
                 {'A', STACK_OPEN_ERROR, -1},
                 {'@', STACK_OPEN_ERROR, -1},
                 {'\0', STACK_OPEN_ERROR, -1}};
    for (const Case& c : cases) {
        // Starts at -1 so that a refused letter fails the test if it puts any other number here.
        int h = -1;
        EXPECT_EQ(stack_handle_from_letter(c.letter, &h), c.status) << c.letter;
        EXPECT_EQ(h, c.handle);
    }
}

// ------------------------------------------------------------ on the file

StateRecord state_at(int handle) {
    uint8_t b[200];
    // Reads the record straight from the file and not through a StackFile, so the tests see what
    // is stored and not what a run holds in memory.
    EXPECT_EQ(stack_read_record(handle, 0, b), DOS_OK);
    StateRecord s;
    decode_state(b, &s);
    return s;
}

// The report callback receives a group and a code and nothing that points to a test, so the
// reports are gathered in a global. SetUp empties it; otherwise the reports of one test would
// count in the next.
std::vector<std::pair<int, int>> reports;
void record_report(int group, int code) {
    reports.emplace_back(group, code);
}

// Each test gets a new stack file of three records and keeps its handle open throughout. Several
// StackFile objects attached in turn to that handle play successive runs of the menu program.
class StackOnFile : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        reports.clear();
        ASSERT_EQ(
            stack_create_file("\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle_),
            DOS_OK);
    }
    void TearDown() override {
        // The file is closed before the base class takes its part down, the reverse of the order
        // in SetUp.
        dos_close(handle_);
        MachineTest::TearDown();
    }
    // One run of the menu program: attach, read the state, pop.
    void start_run(StackFile* s) {
        // The order matters: pop_level lowers the level that read_state brought in from the file,
        // so the state has to be read first.
        stack_attach(s, handle_, record_report);
        ASSERT_EQ(read_state(s), STACK_OK);
        ASSERT_EQ(pop_level(s), STACK_OK);
    }
    LevelRecord level_record(int level) {
        // Records 0 and 1 are the state and the command, so level 0 lies in record 2 and level n
        // in record n + 2.
        uint8_t b[200];
        EXPECT_EQ(stack_read_record(handle_, level + 2, b), DOS_OK);
        LevelRecord l;
        decode_level(b, &l);
        return l;
    }
    StateRecord state_record() { return state_at(handle_); }
    size_t file_size() { return slurp("MENU/TAVOMENU.DAT").size(); }
    void open_submenu(StackFile* s, const char* menu) {
        // The push comes first because it saves the current menu and item as the opener's record.
        // With the new path already set, the submenu would be stored in the opener's place. The
        // submenu itself is then known only in memory until the next push.
        ASSERT_EQ(push_level(s), STACK_OK);
        strcpy(s->current_menu, menu);
        s->current_item = 1;
    }
    int handle_ = -1;
};

// The file starts as three records of 200 bytes with level 1. The pop makes that level 0 and loads
// the root's record; the push writes the item back to the same record and raises the level to 1
// again for the next run.
TEST_F(StackOnFile, FirstRunShowsTheRootAndLeavesLevelOne) {
    EXPECT_EQ(file_size(), 600u);
    StackFile s;
    start_run(&s);
    EXPECT_EQ(s.state.level, 0);
    EXPECT_EQ(s.current_item, 1);
    EXPECT_STREQ(s.current_menu, "\\MENU\\MAIN.MNU");
    EXPECT_STREQ(s.command.program_path, "");  // the images start empty; record 1 is the loader's
    s.current_item = 4;
    s.state.action = ACTION_RUN_WAIT;
    ASSERT_EQ(push_level(&s), STACK_OK);
    StateRecord st = state_record();
    EXPECT_EQ(st.level, 1);
    EXPECT_EQ(st.action, ACTION_RUN_WAIT);
    EXPECT_EQ(level_record(0).item_number, 4);
    EXPECT_STREQ(level_record(0).menu_path, "\\MENU\\MAIN.MNU");
    EXPECT_TRUE(reports.empty());
}

// The first run leaves MAIN with item 3, DOS1 with item 2 and DOS2 with item 5 in the records of
// levels 0 to 2, and level 3 in the state. Five records make 1000 bytes. The next run's pops walk
// that path backwards, one level at a time.
TEST_F(StackOnFile, CommandOnLevelTwoComesBackThereAndEscReturnsToTheOpener) {
    StackFile s;
    start_run(&s);
    s.current_item = 3;
    open_submenu(&s, "\\MENU\\DOS1.MNU");  // level 1
    s.current_item = 2;
    open_submenu(&s, "\\MENU\\DOS2.MNU");  // level 2
    s.current_item = 5;                    // the command chosen here
    ASSERT_EQ(push_level(&s), STACK_OK);   // end of the run
    EXPECT_EQ(state_record().level, 3);
    EXPECT_EQ(file_size(), 1000u);  // the file grew by one record per level left

    // A new StackFile stands for a new process: whatever it knows about the path must have come
    // from the file.
    StackFile next;
    start_run(&next);
    EXPECT_EQ(next.state.level, 2);
    EXPECT_STREQ(next.current_menu, "\\MENU\\DOS2.MNU");
    EXPECT_EQ(next.current_item, 5);
    ASSERT_EQ(pop_level(&next), STACK_OK);  // Esc
    EXPECT_EQ(next.state.level, 1);
    EXPECT_STREQ(next.current_menu, "\\MENU\\DOS1.MNU");
    EXPECT_EQ(next.current_item, 2);
    ASSERT_EQ(pop_level(&next), STACK_OK);  // Esc again
    EXPECT_EQ(next.state.level, 0);
    EXPECT_STREQ(next.current_menu, "\\MENU\\MAIN.MNU");
    EXPECT_EQ(next.current_item, 3);
}

TEST_F(StackOnFile, HomeFromLevelThreeReadsTheRootRecord) {
    StackFile s;
    start_run(&s);
    s.current_item = 7;
    open_submenu(&s, "\\A.MNU");
    open_submenu(&s, "\\B.MNU");
    open_submenu(&s, "\\C.MNU");
    EXPECT_EQ(s.state.level, 3);
    // Setting the level to 1 before the pop lets the usual step down land on 0 at once. The
    // records of the levels in between are neither read nor cleared; they stay behind the path
    // until a later push overwrites them.
    s.state.level = 1;  // Home
    ASSERT_EQ(pop_level(&s), STACK_OK);
    EXPECT_EQ(s.state.level, 0);
    EXPECT_STREQ(s.current_menu, "\\MENU\\MAIN.MNU");
    EXPECT_EQ(s.current_item, 7);
    EXPECT_EQ(state_record().action, ACTION_MENU);
}

TEST_F(StackOnFile, ItemNumberLowByteOnlyAndReservedBytesWrittenBack) {
    uint8_t b[200] = {};
    b[0] = 0x02;
    b[1] = 0x01;
    memcpy(b + 2, "\\X.MNU", 6);
    // Byte 100 lies beyond the path field, which ends at byte 52, so it belongs to the reserved
    // part as index 100 - 53 = 47. The push must bring it back unchanged although the menu program
    // has no use for it.
    b[100] = 0xAB;
    // Record 2 is replaced before the run starts, so that the pop reads this one as the root. Its
    // item number 0x0102 must come out as item 2.
    ASSERT_EQ(stack_write_record(handle_, 2, b), DOS_OK);
    StackFile s;
    start_run(&s);
    EXPECT_EQ(s.current_item, 2);
    ASSERT_EQ(push_level(&s), STACK_OK);
    EXPECT_EQ(level_record(0).reserved[100 - 53], 0xAB);
}

TEST_F(StackOnFile, OutcomeBytesReachTheMenuProgram) {
    uint8_t b[200];
    // The record is read first and only the outcome bytes are changed, so that the level in it
    // still suits the pop that follows.
    ASSERT_EQ(stack_read_record(handle_, 0, b), DOS_OK);
    b[3] = 2;
    b[4] = 0;
    ASSERT_EQ(stack_write_record(handle_, 0, b), DOS_OK);
    StackFile s;
    start_run(&s);
    EXPECT_EQ(s.state.outcome, OUTCOME_BAD_COMMAND);
}

TEST_F(StackOnFile, ShortTransfersAreReportedAtOnceAndTheImageStays) {
    StackFile s;
    start_run(&s);
    strcpy(s.current_menu, "\\KEEP.MNU");
    // A marker value: the failed read below must leave the level image as it was and not half
    // filled.
    s.level_image.item_number = 9;
    // Level 5 has no record yet: a short read.
    EXPECT_EQ(read_level_record(&s, 5), STACK_READ_ERROR);
    EXPECT_EQ(s.error_group, 1);
    EXPECT_EQ(s.error_code, STACK_READ_ERROR);
    EXPECT_EQ(s.level_image.item_number, 9);
    ASSERT_EQ(reports.size(), 1u);
    // The pair is the error group and the code; code 2 is the read error and, further down, 3 the
    // write error.
    EXPECT_EQ(reports[0], std::make_pair(1, 2));

    // The injected fault carries DOS_OK, so the write has to be found out by the number of bytes
    // moved and not by its status.
    dos_inject_fault(FAULT_WRITE, DOS_OK, 1, 10);
    EXPECT_EQ(write_state(&s), STACK_WRITE_ERROR);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::make_pair(1, 3));
    EXPECT_EQ(read_state(&s), STACK_OK);
    EXPECT_EQ(s.error_code, STACK_OK);  // each operation starts afresh

    // pop_level reports both halves when both fail and carries on.
    dos_inject_fault(FAULT_WRITE, DOS_WRITE_FAULT);
    // With both faults set, pop_level returns the write error and still tries the read: two
    // reports are added, from 2 to 4.
    dos_inject_fault(FAULT_READ, DOS_READ_FAULT);
    EXPECT_EQ(pop_level(&s), STACK_WRITE_ERROR);
    EXPECT_EQ(reports.size(), 4u);
}

// Handle 0 is refused for reading and for writing, so a StackFile with a wrong handle cannot take
// its records from the keyboard or write them to the terminal.
TEST_F(StackOnFile, StandardHandlesAreNeverUsedInItsPlace) {
    StackFile s;
    stack_attach(&s, 0, record_report);
    EXPECT_EQ(read_state(&s), STACK_READ_ERROR);
    EXPECT_EQ(write_state(&s), STACK_WRITE_ERROR);
}

TEST_F(StackOnFile, CommandRecordGoesToRecordOne) {
    StackFile s;
    start_run(&s);
    ASSERT_TRUE(command_set_program(&s.command, "C:\\COMMAND.COM"));
    ASSERT_TRUE(command_set_tail(&s.command, "/C DIR", 6));
    ASSERT_EQ(write_command_record(&s), STACK_OK);
    uint8_t b[200];
    ASSERT_EQ(stack_read_record(handle_, 1, b), DOS_OK);
    EXPECT_EQ(b[80], 6);
    // Compares seven bytes, the six of the text and the 13 that ends them, which the count of 6
    // does not include.
    EXPECT_EQ(memcmp(b + 81, "/C DIR\r", 7), 0);
}

TEST_F(StackOnFile, LogoffRecreatesExactlyThreeRecords) {
    StackFile s;
    start_run(&s);
    open_submenu(&s, "\\A.MNU");
    open_submenu(&s, "\\B.MNU");
    ASSERT_EQ(push_level(&s), STACK_OK);
    EXPECT_GT(file_size(), 600u);
    // The old handle is closed before the file is created anew, since the new handle takes its
    // place in handle_ and TearDown closes just that one.
    dos_close(handle_);
    ASSERT_EQ(stack_create_file("\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle_),
              DOS_OK);
    // The file had grown to 1000 bytes by the pushes. Creating it again must cut it back, not just
    // write over its first three records.
    EXPECT_EQ(file_size(), 600u);
    EXPECT_EQ(state_record().level, 1);
}

// ------------------------------------------------- the loader's safeguard

// A stack file made of records: the state with `level`, record 1, and one
// level record per path (an empty path stays zero).
std::vector<uint8_t> stack_bytes(int level, const std::vector<std::string>& menus) {
    std::vector<uint8_t> bytes(200 * (2 + menus.size()), 0);
    // The level goes in low byte first and may be negative: -1 becomes FF FF and -59 becomes C5
    // FF.
    bytes[0] = static_cast<uint8_t>(level & 0xFF);
    bytes[1] = static_cast<uint8_t>((level >> 8) & 0xFF);
    bytes[2] = ACTION_MENU;
    for (size_t i = 0; i < menus.size(); ++i) {
        uint8_t* record = bytes.data() + 200 * (2 + i);
        record[0] = 1;
        // No terminator is copied; it comes from the zeroed bytes. A path of 51 characters fills
        // the field and so leaves it unterminated, which one of the damage cases relies on.
        memcpy(record + 2, menus[i].data(), menus[i].size());
    }
    return bytes;
}

// Unlike StackOnFile, this fixture creates no file beforehand: a test lays down the bytes it
// wants, sound or damaged. The handle is -1 until then, so TearDown has nothing to close if no
// file was laid.
class StackSafeguard : public MachineTest {
  protected:
    void TearDown() override {
        if (handle_ >= 0) dos_close(handle_);
        MachineTest::TearDown();
    }
    // The bytes as the stack file, open as the loader holds it.
    void lay(const std::vector<uint8_t>& bytes) {
        // Tests lay several files one after another, so the previous handle is given up before the
        // bytes under it are replaced.
        if (handle_ >= 0) dos_close(handle_);
        spill("MENU/TAVOMENU.DAT", bytes);
        ASSERT_EQ(dos_open("\\MENU\\TAVOMENU.DAT", DOS_READ_WRITE, &handle_), DOS_OK);
    }
    StateRecord state() { return state_at(handle_); }
    // The menu and item the next run of the menu program starts on.
    std::string next_run() {
        // Plays the start of a run and returns the outcome as text, "<error>" included, so that
        // one comparison covers menu, item and level. The pop writes the lowered level back to the
        // file, so the soundness has to be checked before this is called.
        StackFile s;
        stack_attach(&s, handle_, nullptr);
        if (read_state(&s) != STACK_OK || pop_level(&s) != STACK_OK) return "<error>";
        return std::string(s.current_menu) + " " + std::to_string(s.current_item) + " at " +
               std::to_string(s.state.level);
    }
    int handle_ = -1;
};

TEST_F(StackSafeguard, DamagedFilesAreToldFromSoundOnes) {
    std::string long_path(51, 'X');  // fills the field, no terminator
    // One byte more than three whole records, 601 in all.
    std::vector<uint8_t> ragged = stack_bytes(1, {"\\MENU\\MAIN.MNU"});
    ragged.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int soundness;
    };
    // The rows go through the rules of stack_check: whole records and at least three of them, a
    // level from 1 up to the number of level records, and a terminated, non-empty path in the
    // records on the way. Level 0 is damage between runs, because a run that ends properly has
    // pushed and left at least 1.
    const Case cases[] = {
        {"fresh", stack_bytes(1, {"\\MENU\\MAIN.MNU"}), STACK_SOUND},
        {"two levels", stack_bytes(2, {"\\MENU\\MAIN.MNU", "\\MENU\\DOS1.MNU"}), STACK_SOUND},
        // Records beyond the path are left from deeper visits: not looked at.
        {"stale deeper record", stack_bytes(1, {"\\MENU\\MAIN.MNU", ""}), STACK_SOUND},
        {"echo into the file", std::vector<uint8_t>{'g', 'a', 'r', 'b', 'a', 'g', 'e', 13, 10},
         STACK_BAD_SIZE},
        {"empty", {}, STACK_BAD_SIZE},
        {"not whole records", ragged, STACK_BAD_SIZE},
        {"no level record", std::vector<uint8_t>(400, 0), STACK_BAD_SIZE},
        {"killed on the root menu", stack_bytes(0, {"\\MENU\\MAIN.MNU"}), STACK_BAD_LEVEL},
        {"killed again", stack_bytes(-1, {"\\MENU\\MAIN.MNU"}), STACK_BAD_LEVEL},
        {"many times", stack_bytes(-59, {"\\MENU\\MAIN.MNU"}), STACK_BAD_LEVEL},
        {"level beyond the records", stack_bytes(2, {"\\MENU\\MAIN.MNU"}), STACK_BAD_LEVEL},
        {"highest level", stack_bytes(32767, {"\\MENU\\MAIN.MNU"}), STACK_BAD_LEVEL},
        {"root without a path", stack_bytes(1, {""}), STACK_BAD_LEVEL_RECORD},
        {"unterminated root", stack_bytes(1, {long_path}), STACK_BAD_LEVEL_RECORD},
        {"parent without a path", stack_bytes(2, {"\\MENU\\MAIN.MNU", ""}), STACK_BAD_LEVEL_RECORD},
    };
    for (const Case& c : cases) {
        lay(c.bytes);
        EXPECT_EQ(stack_check(handle_), c.soundness) << c.name;
    }
}

TEST_F(StackSafeguard, RebuiltFileComesBackWhereTheCopyWasTakenWithTheGivenRights) {
    // Four level records but level 3: the fourth lies beyond the path, so the copy takes three.
    lay(stack_bytes(3, {"\\MENU\\MAIN.MNU", "\\MENU\\DOS1.MNU", "\\MENU\\DOS2.MNU", "\\OLD.MNU"}));
    ASSERT_EQ(stack_check(handle_), STACK_SOUND);
    StackCopy copy;
    stack_copy_initial(&copy);
    ASSERT_TRUE(stack_take_copy(handle_, &copy));
    EXPECT_EQ(copy.level, 3);
    EXPECT_EQ(copy.count, 3);

    char rights[STACK_USER_RIGHTS_SIZE];
    memset(rights, ' ', sizeof rights);
    memcpy(rights, "AB", 2);
    CommandRecord command{};
    command_set_program(&command, "C:\\COMMAND.COM");
    // The kinds of damage differ on purpose: too short, a bad level in a file of the right size,
    // and ten whole records of FF, longer than the rebuilt file. The last one shows that the
    // rebuild cuts the file to 2 + 3 records, 1000 bytes.
    for (const auto& damage :
         {std::vector<uint8_t>{'x', 13, 10}, stack_bytes(-1, {"\\MENU\\MAIN.MNU"}),
          std::vector<uint8_t>(2000, 0xFF)}) {
        lay(damage);
        ASSERT_NE(stack_check(handle_), STACK_SOUND);
        ASSERT_EQ(stack_rebuild(handle_, copy, command, OUTCOME_BAD_COMMAND, rights), DOS_OK);
        EXPECT_EQ(stack_check(handle_), STACK_SOUND);
        EXPECT_EQ(slurp("MENU/TAVOMENU.DAT").size(), 1000u) << "nothing left beyond the path";
        StateRecord st = state();
        EXPECT_EQ(st.action, ACTION_MENU);
        EXPECT_EQ(st.outcome, OUTCOME_BAD_COMMAND);
        EXPECT_EQ(std::string(st.user_rights, 30), "AB" + std::string(28, ' '));
        uint8_t b[200];
        ASSERT_EQ(stack_read_record(handle_, 1, b), DOS_OK);
        EXPECT_STREQ(reinterpret_cast<char*>(b), "C:\\COMMAND.COM");
        // The rebuilt state names level 3, and the next run's pop takes it to 2, where DOS2.MNU
        // was open.
        EXPECT_EQ(next_run(), "\\MENU\\DOS2.MNU 1 at 2");
    }
}

TEST_F(StackSafeguard, PathDeeperThanTheCopyComesBackAtTheDeepestKeptLevel) {
    std::vector<std::string> menus;
    // Every level gets its own file name, so the result shows which level the rebuilt file came
    // back to.
    for (int i = 0; i < STACK_KEPT_LEVELS + 8; ++i)
        menus.push_back("\\M" + std::to_string(i) + ".MNU");
    lay(stack_bytes(static_cast<int>(menus.size()), menus));
    ASSERT_EQ(stack_check(handle_), STACK_SOUND);
    StackCopy copy;
    ASSERT_TRUE(stack_take_copy(handle_, &copy));
    EXPECT_EQ(copy.count, STACK_KEPT_LEVELS);
    lay({});
    char rights[STACK_USER_RIGHTS_SIZE] = {};
    ASSERT_EQ(stack_rebuild(handle_, copy, CommandRecord{}, 0, rights), DOS_OK);
    EXPECT_EQ(stack_check(handle_), STACK_SOUND);
    // The kept levels are numbered from 0, so the deepest of them is STACK_KEPT_LEVELS - 1, the
    // level the pop reaches from a count of STACK_KEPT_LEVELS.
    EXPECT_EQ(next_run(), "\\M" + std::to_string(STACK_KEPT_LEVELS - 1) + ".MNU 1 at " +
                              std::to_string(STACK_KEPT_LEVELS - 1));
}

TEST_F(StackSafeguard, UnreadableFileLeavesTheCopyAsItWas) {
    StackCopy copy;
    stack_copy_initial(&copy);
    // 250 bytes are not whole records; the second file has whole records but a level too high. In
    // both cases the copy must keep its initial single root level, since a rebuild may depend on
    // it.
    lay(std::vector<uint8_t>(250, 0));
    EXPECT_FALSE(stack_take_copy(handle_, &copy));
    lay(stack_bytes(3, {"\\A.MNU"}));  // names levels it does not have
    EXPECT_FALSE(stack_take_copy(handle_, &copy));
    EXPECT_EQ(copy.level, 1);
    EXPECT_EQ(copy.count, 1);
    EXPECT_STREQ(copy.levels[0].menu_path, "\\MENU\\MAIN.MNU");
}

// A run of the menu program that ends at any of its steps (killed) leaves a
// file that is either sound or made sound again from the copy of the run's
// start; the next run then starts on a menu of the path, never below the root.
TEST_F(StackSafeguard, RunEndedAtAnyStepComesBackOnAMenuOfThePath) {
    ASSERT_EQ(stack_create_file("\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle_),
              DOS_OK);
    StackCopy copy;
    ASSERT_TRUE(stack_take_copy(handle_, &copy));
    char rights[STACK_USER_RIGHTS_SIZE] = {};
    std::vector<std::vector<uint8_t>> moments;
    // Keeps the whole file as it stands at this step, which is what a run killed here would leave
    // behind.
    auto snapshot = [&] { moments.push_back(slurp("MENU/TAVOMENU.DAT")); };
    StackFile s;
    stack_attach(&s, handle_, nullptr);
    ASSERT_EQ(read_state(&s), STACK_OK);
    ASSERT_EQ(pop_level(&s), STACK_OK);
    snapshot();  // waiting on the root menu
    // The push has stored the root and level 1, while the submenu below exists only in memory.
    // That moment is sound as it is, and the next run comes back to the root.
    ASSERT_EQ(push_level(&s), STACK_OK);
    strcpy(s.current_menu, "\\MENU\\DOS1.MNU");
    s.current_item = 1;
    snapshot();  // on a submenu
    ASSERT_EQ(pop_level(&s), STACK_OK);
    snapshot();  // Esc back to the root
    ASSERT_EQ(push_level(&s), STACK_OK);
    snapshot();  // the run's end
    for (size_t i = 0; i < moments.size(); ++i) {
        lay(moments[i]);
        // The moments with the root menu on screen have level 0 in the file and need the rebuild;
        // those after a push have level 1 and pass the check.
        if (stack_check(handle_) != STACK_SOUND) {
            ASSERT_EQ(stack_rebuild(handle_, copy, CommandRecord{}, 0, rights), DOS_OK);
        }
        std::string next = next_run();
        // 14 is the length of the root menu's path, which next_run puts first in its text.
        EXPECT_EQ(next.substr(0, 14), "\\MENU\\MAIN.MNU") << "moment " << i << ": " << next;
        EXPECT_NE(next.find(" at 0"), std::string::npos) << "moment " << i << ": " << next;
    }
}

}  // namespace
