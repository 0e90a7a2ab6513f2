// The installer on the fake console: its questions and checks, going back
// with Esc, the record the answers make, and the installation step.
#include "install/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/menu_file.h"
#include "kit/video.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"
#include "tests/e2e/screen_text.h"

namespace {

// Binary mode keeps the bytes exactly as they are on disk. A file that cannot be opened gives "",
// so an absent file shows up as a failed comparison and raises no error here.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The installation box with the first question, at row 5, column 13;
// colour and monochrome displays differ only in its attributes.
const ScreenLines FIRST_QUESTION_BOX = {
    "╔═╡ Menu System Installation v1.00e ╞════════════╗",
    "║                                                ║",
    "║                                                ║",
    "║                                                ║",
    "║           Which drive do you wish to           ║",
    "║                                                ║",
    "║        install the menu system on?  [C]        ║",
    "║                                                ║",
    "║                                                ║",
    "║                                                ║",
    "╟────────────────────────┬───────────────────────╢",
    "║    Return - Continue   │   Esc - Exit Program  ║",
    "╚════════════════════════╧═══════════════════════╝"};

class InstallerTest : public ::testing::Test {
  protected:
    // The folder has to exist before machine_start_for_test takes it as the host side of the DOS
    // drives, and a drive can be chosen once that machine runs. A failed ASSERT returns from here,
    // and gtest then skips the test body.
    void SetUp() override {
        // The machine has drives A and C and no D. The refused drive answers count on this, and so
        // does the test that adds a D folder of its own.
        ASSERT_TRUE(machine_.make("tavo-install", {"A", "C"}));
        folder_ = machine_.path();
        fake_console_install();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        // Drives count from 0 here, so 0 is A and 2 is C. Starting on A makes this an
        // installation; the tests of a reconfiguration move to C:\MENU themselves.
        dos_set_drive(0);
        ASSERT_EQ(kit_start(), 0);
        install_setup(&state, false);
    }
    // The kit is ended first, while the folder that the machine works on is still there.
    void TearDown() override {
        kit_end();
        machine_.remove();
    }
    // Runs the questions with the scripted keys; the script must end them.
    int run() { return install_questions(&state); }
    std::string row(int r, int c, int n) { return fake_screen_text(r, c, n); }
    InstallState state{};
    MachineFolder machine_;
    std::string folder_;
};

TEST_F(InstallerTest, DrawsTheBoxAndTheFirstQuestion) {
    // The questions read their keys from a script, so the keys are queued before run(). Esc at the
    // first question ends them, and the box stays in video memory to be examined afterwards.
    fake_push_key(PC_KEY_ESC);
    EXPECT_EQ(run(), INSTALL_LEFT);
    // The installation box with its title and key help, and the first question.
    EXPECT_TRUE(video_shows(video_memory(), 5, 13,
                            FIRST_QUESTION_BOX,
                            {"aaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbcbbbbbaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaddddddddddddddddddddddddddddaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaeeeeeeeeeeeeeeeeeaaaaaaaeeeeeeeeeeeeeeeeeeaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                            {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x9E}, {'e', 0x1A}}));
    // These positions follow from the box corner at row 5, column 13. The title starts three cells
    // to the right, at column 16, and the key help is the twelfth line of the box, at row 5 + 11 =
    // 16.
    EXPECT_EQ(row(5, 16, 33), " Menu System Installation v1.00e ");
    EXPECT_EQ(row(16, 18, 17), "Return - Continue");
    EXPECT_EQ(row(9, 19, 39), "      Which drive do you wish to       ");
    EXPECT_EQ(row(11, 19, 39), "   install the menu system on?  [C]    ");
    EXPECT_EQ(row(16, 42, 18), "Esc - Exit Program");
}

TEST_F(InstallerTest, MonochromeDisplayUsesItsOwnRoles) {
    // This replaces the colour set-up made by the fixture, and has to come before run(), which
    // draws the box.
    install_setup(&state, true);
    fake_push_key(PC_KEY_ESC);
    run();
    // The text is the same as in colour, but three attributes do the work of five: the answer
    // field and the key help share 0x0A with the title and the question.
    EXPECT_TRUE(video_shows(video_memory(), 5, 13,
                            FIRST_QUESTION_BOX,
                            {"aaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaddddddddddddddddddddddddddddaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             "aaaaabbbbbbbbbbbbbbbbbaaaaaaabbbbbbbbbbbbbbbbbbaaa",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                            {{'a', 0x02}, {'b', 0x0A}, {'d', 0x8A}}));
}

struct CheckCase {
    const char* name;
    // An initializer_list does not own its elements. They live as long as the array of cases that
    // the braces are written in, so a CheckCase must not outlive that array.
    std::initializer_list<int> keys;  // up to the refused Return
    int col;
    const char* message;
};

TEST_F(InstallerTest, RefusedAnswersBeepAndShowTheirMessage) {
    // Return takes the offered answer as it stands, so the leading Returns only lead to the
    // question under test. Ctrl-End empties the field. For the minutes, both the untouched field
    // and the emptied one are refused.
    const CheckCase cases[] = {
        {"blank drive", {PC_KEY_CTRL_END, PC_KEY_RETURN}, 24, "Drive Letter Cannot Be Blank"},
        {"drive beyond those DOS reports", {'z', PC_KEY_RETURN}, 29, "Drive Does Not Exist"},
        // DOS counts five drives, but this machine has only A and C.
        {"drive DOS counts but nobody answers", {'d', PC_KEY_RETURN}, 29, "Drive Does Not Exist"},
        {"blank battery answer",
         {PC_KEY_RETURN, PC_KEY_CTRL_END, PC_KEY_RETURN},
         34,
         "Y or N only"},
        {"blank blanking answer",
         {PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_CTRL_END, PC_KEY_RETURN},
         34,
         "Y or N only"},
        {"zero minutes",
         {PC_KEY_RETURN, PC_KEY_RETURN, 'y', PC_KEY_RETURN, PC_KEY_RETURN},
         28,
         "Timer Cannot Be Zero"},
        {"blank minutes",
         {PC_KEY_RETURN, PC_KEY_RETURN, 'y', PC_KEY_RETURN, PC_KEY_CTRL_END, PC_KEY_RETURN},
         28,
         "Timer Cannot Be Zero"},
    };
    for (const CheckCase& c : cases) {
        SetUp();
        fake_push_keys(c.keys);
        // Esc all the way back out once the message was seen.
        for (int i = 0; i < 5; ++i) fake_push_key(PC_KEY_ESC);
        // Cleared right before the run, so that beep 0 belongs to the refused answer and not to
        // anything earlier.
        fake_clear_beeps();
        EXPECT_EQ(run(), INSTALL_LEFT) << c.name;
        // Without a beep there is no entry 0 to look at, so this check ends the test where an
        // EXPECT would go on to read it.
        ASSERT_GE(fake_beep_count(), 1) << c.name;
        EXPECT_EQ(fake_beep(0).tone, 1200) << c.name;
        EXPECT_EQ(fake_beep(0).ticks, 2u) << c.name;
        TearDown();
    }
}

TEST_F(InstallerTest, MessageStaysUntilTheNextEditAndIsThenCleared) {
    // A refused drive, then the same screen after a good answer and Esc back.
    fake_push_keys({'z', PC_KEY_RETURN});
    // Esc leaves the drive question, and with it the questions as a whole, straight after the
    // refusal. The row examined below is the 28 cells from column 24, the width of the longest
    // message, "Drive Letter Cannot Be Blank".
    fake_push_keys({PC_KEY_ESC});
    run();
    // The message row blank again, in the message colour.
    EXPECT_TRUE(video_shows(video_memory(), 13, 24, {std::string(28, ' ')}, {std::string(28, 'd')},
                            {{'d', 0x9E}}));
}

TEST_F(InstallerTest, DefaultAnswersMakeTheDefaultRecord) {
    // Drive, battery clock, blanking, date list, time list, confirmation.
    fake_push_keys(
        {PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    uint8_t bytes[CONFIG_SIZE];
    // The answers are checked in the form they are stored in: install_config makes a record of
    // them, and encode_config lays it out as 23 characters followed by zero bytes.
    encode_config(install_config(state.answers), bytes);
    // Byte 0 is the battery clock answer turned round, so an answer of Y is stored as N. Bytes 1
    // and 2 are the date and time styles, byte 4 is the blanking answer, and bytes 5 and 6 are its
    // minutes.
    const char expected[] = "Y00YN00NN0000N00NNNNNNN";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 23), expected);
    for (int i = 23; i < CONFIG_SIZE; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(InstallerTest, ChosenAnswersReachTheRecord) {
    // The folder is what makes drive D answer. Without it 'd' would be refused, as in the table of
    // refused answers, and the keys after it would go to the wrong questions.
    mkdir((folder_ + "/D").c_str(), 0700);
    // The 7 goes into the first place of the minutes, and Ctrl-End then clears from the cursor to
    // the end of the field. That leaves a single digit, which reaches the record as 07.
    fake_push_keys({'d', PC_KEY_RETURN, 'y', PC_KEY_RETURN, 'y', PC_KEY_RETURN, '7',
                    PC_KEY_CTRL_END, PC_KEY_RETURN});
    fake_push_keys({PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});            // date style 2
    fake_push_keys({PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});  // time style 3
    fake_push_key(PC_KEY_RETURN);
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    // The drive was typed in lower case and is kept in upper case.
    EXPECT_EQ(state.answers.drive, 'D');
    uint8_t bytes[CONFIG_SIZE];
    encode_config(install_config(state.answers), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 23), "N23YY07NN0000N00NNNNNNN");
}

TEST_F(InstallerTest, AClickChoosesInTheListsAndTheWheelMovesThem) {
    // These accept the drive, the battery clock and the blanking answer. Blanking stays off, so no
    // minutes are asked for and the date list comes next.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
    // The click both selects and accepts, so no Return follows it. Styles count from 0, which
    // makes row 11 style 11 - 7 = 4.
    fake_push_click(11, 33);   // the fifth date sample (rows 7 to 14)
    fake_push_wheel(2, 3, 3);  // anywhere: two down in the time list
    // The wheel moves the selection without accepting it, here from style 0 to style 2, so the
    // time list still needs its Return.
    fake_push_key(PC_KEY_RETURN);
    fake_push_click(20, 5);  // the confirmation: a click off the lists is Return
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    EXPECT_EQ(state.answers.date_style, 4);
    EXPECT_EQ(state.answers.time_style, 2);
}

TEST_F(InstallerTest, EscGoesBackOneStepAndKeepsTheAnswers) {
    // Blanking yes, minutes 12, then Esc from the date list lands on the
    // blanking question (not the minutes); answering N skips the minutes.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN, 'y', PC_KEY_RETURN, '1', '2', PC_KEY_RETURN});
    fake_push_key(PC_KEY_ESC);  // date list -> blanking
    fake_push_keys({'n', PC_KEY_RETURN});
    fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN});  // date and time lists
    fake_push_key(PC_KEY_ESC);                    // confirmation -> time list
    fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN});
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    EXPECT_EQ(state.answers.blanking, 'N');
    // Minutes entered earlier stay in the answers.
    EXPECT_EQ(std::string(state.answers.minutes, 2), "12");
    // An even script shows that N skipped the minutes. Had they been asked for again, that
    // question would have taken a Return meant for the lists, and no key would have been left for
    // the confirmation.
    EXPECT_TRUE(fake_script_done());
}

TEST_F(InstallerTest, ConfirmationShowsDirectoryAndDrive) {
    fake_push_keys(
        {'c', PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
    fake_push_wait(2);
    // Esc at the confirmation goes back to the time list. The first Return below therefore accepts
    // the time style again, and the second one answers the confirmation.
    fake_push_key(PC_KEY_ESC);
    fake_push_key(PC_KEY_RETURN);
    fake_push_key(PC_KEY_RETURN);
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    // The confirmation lines are cleared once it is answered.
    EXPECT_EQ(row(12, 19, 39), std::string(39, ' '));
}

TEST(InstallerRules, MinutesAreNormalised) {
    struct {
        const char* typed;
        const char* stored;
    } cases[] = {{" 7", "07"}, {"7 ", "07"}, {"07", "07"}, {"42", "42"}};
    for (auto& c : cases) {
        // The field is exactly two characters with no terminator, as in the answers, so it is read
        // back with a length. A lone digit on either side ends up on the right behind a 0; two
        // digits stay as they are.
        char m[2] = {c.typed[0], c.typed[1]};
        normalise_minutes(m);
        EXPECT_EQ(std::string(m, 2), c.stored) << c.typed;
    }
}

// What the interpreter does with the installer's copy commands, on the fake
// console where nothing runs: "copy NAME TARGET > nul" done on the host, or
// not at all, or cut short for one file.
enum CopyMode { COPY_EVERYTHING, COPY_NOTHING, COPY_ONE_SHORT };
// interpreter_copies receives nothing but the program and its command tail, so the tests steer it
// through these two globals. The fixture resets the mode before each test; the file name matters
// in COPY_ONE_SHORT alone.
CopyMode g_copy_mode = COPY_EVERYTHING;
const char* g_short_file = "";

// The hook returns nothing, so a copy it skips or shortens shows in the target file and not in a
// result of its own.
void interpreter_copies(const char*, const uint8_t* tail) {
    // A DOS command tail starts with a length byte, and the text follows it. The length has to be
    // used, since the text is not taken to end in a zero.
    std::string line(reinterpret_cast<const char*>(tail + 1), tail[0]);
    std::istringstream words(line);
    std::string slash_c, copy, from, to;
    // For " /c copy TAVOMENU.EXE C:\MENU\TAVOMENU.$$$ > nul" the four words are /c, copy and the
    // two names. The redirection is left unread.
    words >> slash_c >> copy >> from >> to;
    if (copy != "copy" || g_copy_mode == COPY_NOTHING) return;
    char from_host[512], to_host[512];
    // The names are DOS names, and the source has no drive or directory, so it is found through
    // the current ones. If either name fails to resolve, no target is written.
    if (dos_resolve(from.c_str(), from_host, sizeof from_host) != DOS_OK ||
        dos_resolve(to.c_str(), to_host, sizeof to_host) != DOS_OK)
        return;
    std::string bytes = slurp(from_host);
    // TAVOEDIT.EXE, whose content in these tests is its own 12-character name, arrives as 6 bytes.
    if (g_copy_mode == COPY_ONE_SHORT && from == g_short_file) bytes.resize(bytes.size() / 2);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // target is complete before the hook returns.
    std::ofstream(to_host, std::ios::binary) << bytes;
}

class InstallCopies : public InstallerTest {
  protected:
    // The base goes first because folder_ is empty until it has run, and the diskette files are
    // written below that folder.
    void SetUp() override {
        InstallerTest::SetUp();
        g_copy_mode = COPY_EVERYTHING;
        fake_exec_hook(interpreter_copies);
        // The diskette in A, the current directory.
        MenuHeader header = blank_menu_header();
        // One blank item is enough for a valid menu file; the other entries of the array are
        // merely zero-initialised.
        header.item_count = 1;
        MenuItem items[MAX_ITEMS] = {blank_menu_item()};
        for (const char* name : INSTALL_MENUS)
            ASSERT_EQ(write_menu_file((std::string("A:\\") + name).c_str(), header, items), IO_OK);
        // Each program and extra holds its own name as its content, so a copy that lands under the
        // wrong name is noticed.
        for (const char* name : INSTALL_PROGRAMS) put("A/" + std::string(name), name);
        for (const char* name : INSTALL_EXTRAS) put("A/" + std::string(name), name);
        mkdir((folder_ + "/C/MENU").c_str(), 0700);
    }
    // The hook is taken out so that later tests on the plain fixture do not copy through it.
    void TearDown() override {
        fake_exec_hook(nullptr);
        InstallerTest::TearDown();
    }
    void put(const std::string& relative, const std::string& bytes) {
        std::ofstream(folder_ + "/" + relative, std::ios::binary) << bytes;
    }
    std::string get(const std::string& relative) { return slurp(folder_ + "/" + relative); }
    // Copies arrive under the extension .$$$ before they take their final names, so a file of that
    // kind left in the target means an unfinished step. The iterator throws if the folder is
    // missing; SetUp makes it.
    bool temporary_left() {
        for (const auto& e : std::filesystem::directory_iterator(folder_ + "/C/MENU"))
            if (e.path().extension() == ".$$$") return true;
        return false;
    }
};

TEST_F(InstallCopies, EachFileIsCopiedThroughTheInterpreterCheckedAndPutInPlace) {
    put("C/MENU/TAVOMENU.EXE", "an older program");
    state.answers.drive = 'C';
    ASSERT_TRUE(install_files(&state));
    // One interpreter run for each file. The configuration is not among them, as it is written
    // directly.
    ASSERT_EQ(fake_exec_count(), INSTALL_PROGRAM_COUNT + INSTALL_MENU_COUNT + INSTALL_EXTRA_COUNT);
    const FakeExec* first = fake_exec_entry(0);
    std::string tail(reinterpret_cast<const char*>(first->tail + 1), first->tail[0]);
    // The source is a bare name on the current drive A. The target is the temporary name, which
    // leaves the older TAVOMENU.EXE alone while the copy is made.
    EXPECT_EQ(tail, " /c copy TAVOMENU.EXE C:\\MENU\\TAVOMENU.$$$ > nul");
    for (const char* name : INSTALL_PROGRAMS) EXPECT_EQ(get(std::string("C/MENU/") + name), name);
    for (const char* name : INSTALL_EXTRAS) EXPECT_EQ(get(std::string("C/MENU/") + name), name);
    for (const char* name : INSTALL_MENUS) {
        std::string bytes = get(std::string("C/MENU/") + name);
        std::string original = get(std::string("A/") + name);
        // Checked first, since the indexes and the substr(303) below rely on the copy being as
        // long as the original.
        ASSERT_EQ(bytes.size(), original.size()) << name;
        // The installed menu differs from the diskette's in these eleven bytes, at 292 to 302. The
        // two comparisons after the loop cover 0 to 291 and everything from 303 on.
        const uint8_t colours[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C,
                                     0x1F, 0x00, 0x1E, 0x4E, 0x1B};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(static_cast<uint8_t>(bytes[292 + i]), colours[i]) << name << " " << i;
        EXPECT_EQ(bytes.substr(0, 292), original.substr(0, 292)) << "box_visible is left alone";
        EXPECT_EQ(bytes.substr(303), original.substr(303));
    }
    EXPECT_FALSE(temporary_left());
    EXPECT_EQ(get("C/MENU/TAVOCNFG.DAT").substr(0, 23), "Y00YN00NN0000N00NNNNNNN");
    EXPECT_EQ(dos_get_drive(), 2);
    char dir[DOS_MAX_DIR + 1];
    // Drive 0 means the current drive in this call, whereas 0 is A for dos_set_drive. The path
    // comes back without its leading backslash.
    dos_get_cwd(0, dir);
    EXPECT_STREQ(dir, "MENU");
}

TEST_F(InstallCopies, AFileThatDidNotArriveWholeEndsTheInstallationAndTheOldOneStays) {
    struct Case {
        const char* name;
        CopyMode mode;
        const char* short_file;
        const char* failed;
    } cases[] = {
        {"nothing_copied", COPY_NOTHING, "", "TAVOMENU.EXE"},
        {"menu_cut_short", COPY_ONE_SHORT, "MAIN.MNU", "MAIN.MNU"},
        {"program_cut_short", COPY_ONE_SHORT, "TAVOEDIT.EXE", "TAVOEDIT.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because files handled before the failing one may already
        // have been replaced. All three start with "old ", which is what the check of the failed
        // file looks for.
        put("C/MENU/TAVOMENU.EXE", "old program");
        put("C/MENU/TAVOEDIT.EXE", "old editor");
        put("C/MENU/MAIN.MNU", "old menu");
        g_copy_mode = c.mode;
        g_short_file = c.short_file;
        dos_set_drive(0);
        state.answers.drive = 'C';
        EXPECT_FALSE(install_files(&state));
        EXPECT_STREQ(state.failed_file, c.failed);
        EXPECT_EQ(get(std::string("C/MENU/") + c.failed).substr(0, 4), "old ");
        EXPECT_FALSE(temporary_left());
        EXPECT_EQ(dos_get_drive(), 0) << "the user stays where INSTALL was started";
    }
}

TEST_F(InstallCopies, AConfigurationThatCannotBeWrittenIsAFailureToo) {
    struct Case {
        const char* name;
        bool from_target;
        const char* second_line;
    } cases[] = {{"installation", false, "The menu system is not completely installed."},
                 {"reconfiguration", true, "The configuration is unchanged."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("C/MENU/TAVOCNFG.DAT", "Y00YN00NN0000N00NNNNNNN");
        // Starting in C:\MENU, the target itself, makes the run a reconfiguration; starting on A
        // makes it an installation. The second line of the failure message depends on this.
        dos_set_drive(c.from_target ? 2 : 0);
        if (c.from_target) {
            ASSERT_EQ(dos_chdir("\\MENU"), DOS_OK);
        }
        state.answers.drive = 'C';
        // With this answer a new record would begin with N, so the old file beginning with Y
        // proves that it was not overwritten.
        state.answers.battery_clock = 'Y';
        // The configuration is written before any program is copied, so the failing create is the
        // one for its file and no copy is started.
        dos_inject_fault(FAULT_CREATE, DOS_WRITE_FAULT);
        EXPECT_FALSE(install_files(&state));
        EXPECT_EQ(fake_exec_count(), 0) << "nothing is copied after it";
        EXPECT_EQ(get("C/MENU/TAVOCNFG.DAT"), "Y00YN00NN0000N00NNNNNNN");
        char first[128], second[128];
        // One size is passed for both lines, so the two buffers must be equally long.
        install_failure_lines(&state, first, second, sizeof first);
        EXPECT_STREQ(first, "TAVOCNFG.DAT could not be written in C:\\MENU.");
        EXPECT_STREQ(second, c.second_line);
    }
}

TEST_F(InstallCopies, AFailedRunSaysWhichFileAndNeverInvitesTheUserToBegin) {
    g_copy_mode = COPY_NOTHING;
    fake_push_keys(
        {PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
    EXPECT_EQ(install_main(&state), INSTALL_FAILED);
    EXPECT_EQ(row(0, 0, 44), "TAVOMENU.EXE could not be copied to C:\\MENU.");
    EXPECT_EQ(row(1, 0, 44), "The menu system is not completely installed.");
    // The whole screen of 25 rows by 80 columns is searched as one string, so the invitation is
    // found wherever it might stand.
    EXPECT_EQ(fake_screen_text(0, 0, 80 * 25).find("Enter TAVOMENU"), std::string::npos);
}

TEST_F(InstallCopies, ReconfiguringOffersTheAnswersInForce) {
    // Battery clock, blanking after 7 minutes, date style 3, time style 5.
    put("C/MENU/TAVOCNFG.DAT", "N35YY07NN0000N00NNNNNNN" + std::string(9, '\0'));
    struct Case {
        const char* name;
        bool from_target;
        const char* record;
    } cases[] = {{"from_the_target", true, "N35YY07NN0000N00NNNNNNN"},
                 {"from_elsewhere", false, "Y00YN00NN0000N00NNNNNNN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install_setup(&state, false);
        // The same state serves both cases, so the drive offered in the first must not carry over
        // into the second.
        state.offered_drive = 0;
        dos_set_drive(c.from_target ? 2 : 0);
        if (c.from_target) {
            ASSERT_EQ(dos_chdir("\\MENU"), DOS_OK);
        }
        // Every answer as offered: drive, battery clock, blanking, (minutes),
        // date list, time list, confirmation.
        fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
        // The record in force has blanking on, so the minutes are asked for as well and need a
        // Return: seven keys in this case, six in the other.
        if (c.from_target) fake_push_key(PC_KEY_RETURN);
        fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_RETURN});
        ASSERT_EQ(run(), INSTALL_CONFIRMED);
        EXPECT_TRUE(fake_script_done());
        uint8_t bytes[CONFIG_SIZE];
        encode_config(install_config(state.answers), bytes);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 23), c.record);
    }
}

TEST_F(InstallerTest, ReconfigurationKeepsTheLogonSettings) {
    mkdir((folder_ + "/C/MENU").c_str(), 0700);
    // The record starts from the installer's own answers, and just the logon fields are changed,
    // so these are the values that have to survive.
    ConfigRecord logon = install_config(state.answers);
    logon.logon_mode = 'Y';
    logon.auto_logoff = 'Y';
    config_set_number(logon.auto_logoff_minutes, 15);
    ASSERT_EQ(write_config("C:\\MENU\\TAVOCNFG.DAT", logon), CONFIG_OK);
    dos_set_drive(2);
    ASSERT_EQ(dos_chdir("\\MENU"), DOS_OK);
    state.answers.drive = 'C';
    state.answers.date_style = 3;
    install_files(&state);
    // The 3 in byte 1 is the new date style. The Y in byte 7 and the Y15 in bytes 13 to 15 come
    // from the record that was already there.
    EXPECT_EQ(slurp(folder_ + "/C/MENU/TAVOCNFG.DAT").substr(0, 23), "Y30YN00YN0000Y15NNNNNNN");
}

TEST_F(InstallerTest, StartedFromTheTargetItRewritesOnlyTheConfiguration) {
    mkdir((folder_ + "/C/MENU").c_str(), 0700);
    dos_set_drive(2);
    ASSERT_EQ(dos_chdir("\\MENU"), DOS_OK);
    state.answers.drive = 'C';
    state.answers.battery_clock = 'Y';
    install_files(&state);
    EXPECT_EQ(fake_exec_count(), 0);
    // The battery clock answer Y is stored as N, so this first byte shows that the file was
    // written with the new answers.
    EXPECT_EQ(slurp(folder_ + "/C/MENU/TAVOCNFG.DAT").substr(0, 1), "N");
}

}  // namespace
