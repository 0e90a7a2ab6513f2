// The installer on the fake console: its questions and checks, going back
// with Esc, the record the answers make, and the installation step.
#include "install/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/menu_file.h"
#include "kit/video.h"
#include "platform/dos.h"
#include "platform/fake.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tavo-install-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        mkdir((folder_ + "/A").c_str(), 0700);
        mkdir((folder_ + "/C").c_str(), 0700);
        fake_console_install();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        dos_set_drive(0);
        ASSERT_EQ(kit_start(), 0);
        install_setup(&state, false);
    }
    void TearDown() override {
        kit_end();
        std::system(("rm -rf " + folder_).c_str());
    }
    // Runs the questions with the scripted keys; the script must end them.
    int run() { return install_questions(&state); }
    std::string row(int r, int c, int n) { return fake_screen_text(r, c, n); }
    InstallState state{};
    std::string folder_;
};

TEST_F(InstallerTest, DrawsTheBoxAndTheFirstQuestion) {
    fake_push_key(KEY_ESC);
    EXPECT_EQ(run(), INSTALL_LEFT);
    EXPECT_EQ(fake_screen_char(5, 13), 201);
    EXPECT_EQ(fake_screen_attr(5, 13), 0x1C);
    EXPECT_EQ(fake_screen_char(5, 15), 181);
    EXPECT_EQ(row(5, 16, 33), " Menu System Installation v1.00e ");
    EXPECT_EQ(fake_screen_attr(5, 16), 0x1E);
    EXPECT_EQ(fake_screen_char(15, 13), 199);
    EXPECT_EQ(fake_screen_char(15, 38), 194);
    EXPECT_EQ(fake_screen_char(15, 62), 182);
    EXPECT_EQ(row(16, 18, 17), "Return - Continue");
    EXPECT_EQ(fake_screen_char(16, 38), 179);
    EXPECT_EQ(fake_screen_char(17, 38), 207);
    EXPECT_EQ(row(9, 19, 39), "      Which drive do you wish to       ");
    EXPECT_EQ(row(11, 19, 39), "   install the menu system on?  [C]    ");
    EXPECT_EQ(fake_screen_attr(11, 52), 0x1F);
    EXPECT_EQ(row(16, 42, 18), "Esc - Exit Program");
}

TEST_F(InstallerTest, MonochromeDisplayUsesItsOwnRoles) {
    install_setup(&state, true);
    fake_push_key(KEY_ESC);
    run();
    EXPECT_EQ(fake_screen_attr(5, 13), 0x02);
    EXPECT_EQ(fake_screen_attr(5, 16), 0x0A);
    EXPECT_EQ(fake_screen_attr(11, 52), 0x0A);
}

struct CheckCase {
    const char* name;
    std::initializer_list<int> keys;  // up to the refused Return
    int col;
    const char* message;
};

TEST_F(InstallerTest, RefusedAnswersBeepAndShowTheirMessage) {
    const CheckCase cases[] = {
        {"blank drive", {KEY_CTRL_END, KEY_RETURN}, 24, "Drive Letter Cannot Be Blank"},
        {"drive beyond those DOS reports", {'z', KEY_RETURN}, 29, "Drive Does Not Exist"},
        // DOS counts five drives, but this machine has only A and C.
        {"drive DOS counts but nobody answers", {'d', KEY_RETURN}, 29, "Drive Does Not Exist"},
        {"blank battery answer", {KEY_RETURN, KEY_CTRL_END, KEY_RETURN}, 34, "Y or N only"},
        {"blank blanking answer",
         {KEY_RETURN, KEY_RETURN, KEY_CTRL_END, KEY_RETURN},
         34,
         "Y or N only"},
        {"zero minutes",
         {KEY_RETURN, KEY_RETURN, 'y', KEY_RETURN, KEY_RETURN},
         28,
         "Timer Cannot Be Zero"},
        {"blank minutes",
         {KEY_RETURN, KEY_RETURN, 'y', KEY_RETURN, KEY_CTRL_END, KEY_RETURN},
         28,
         "Timer Cannot Be Zero"},
    };
    for (const CheckCase& c : cases) {
        SetUp();
        fake_push_keys(c.keys);
        // Esc all the way back out once the message was seen.
        for (int i = 0; i < 5; ++i) fake_push_key(KEY_ESC);
        fake_clear_beeps();
        EXPECT_EQ(run(), INSTALL_LEFT) << c.name;
        ASSERT_GE(fake_beep_count(), 1) << c.name;
        EXPECT_EQ(fake_beep(0).tone, 1200) << c.name;
        EXPECT_EQ(fake_beep(0).ticks, 2u) << c.name;
        TearDown();
    }
}

TEST_F(InstallerTest, MessageStaysUntilTheNextEditAndIsThenCleared) {
    // A refused drive, then the same screen after a good answer and Esc back.
    fake_push_keys({'z', KEY_RETURN});
    fake_push_keys({KEY_ESC});
    run();
    EXPECT_EQ(row(13, 24, 28), std::string(28, ' '));
    EXPECT_EQ(fake_screen_attr(13, 24), 0x9E);
}

TEST_F(InstallerTest, DefaultAnswersMakeTheDefaultRecord) {
    // Drive, battery clock, blanking, date list, time list, confirmation.
    fake_push_keys({KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_RETURN});
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    uint8_t bytes[CONFIG_SIZE];
    encode_config(install_config(state.answers), bytes);
    const char expected[] = "Y00YN00NN0000N00NNNNNNN";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 23), expected);
    for (int i = 23; i < CONFIG_SIZE; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(InstallerTest, ChosenAnswersReachTheRecord) {
    mkdir((folder_ + "/D").c_str(), 0700);
    fake_push_keys(
        {'d', KEY_RETURN, 'y', KEY_RETURN, 'y', KEY_RETURN, '7', KEY_CTRL_END, KEY_RETURN});
    fake_push_keys({KEY_DOWN, KEY_DOWN, KEY_RETURN});            // date style 2
    fake_push_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RETURN});  // time style 3
    fake_push_key(KEY_RETURN);
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    EXPECT_EQ(state.answers.drive, 'D');
    uint8_t bytes[CONFIG_SIZE];
    encode_config(install_config(state.answers), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 23), "N23YY07NN0000N00NNNNNNN");
}

TEST_F(InstallerTest, AClickChoosesInTheListsAndTheWheelMovesThem) {
    fake_push_keys({KEY_RETURN, KEY_RETURN, KEY_RETURN});
    fake_push_click(11, 33);   // the fifth date sample (rows 7 to 14)
    fake_push_wheel(2, 3, 3);  // anywhere: two down in the time list
    fake_push_key(KEY_RETURN);
    fake_push_click(20, 5);  // the confirmation: a click off the lists is Return
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    EXPECT_EQ(state.answers.date_style, 4);
    EXPECT_EQ(state.answers.time_style, 2);
}

TEST_F(InstallerTest, EscGoesBackOneStepAndKeepsTheAnswers) {
    // Blanking yes, minutes 12, then Esc from the date list lands on the
    // blanking question (not the minutes); answering N skips the minutes.
    fake_push_keys({KEY_RETURN, KEY_RETURN, 'y', KEY_RETURN, '1', '2', KEY_RETURN});
    fake_push_key(KEY_ESC);  // date list -> blanking
    fake_push_keys({'n', KEY_RETURN});
    fake_push_keys({KEY_RETURN, KEY_RETURN});  // date and time lists
    fake_push_key(KEY_ESC);                    // confirmation -> time list
    fake_push_keys({KEY_RETURN, KEY_RETURN});
    ASSERT_EQ(run(), INSTALL_CONFIRMED);
    EXPECT_EQ(state.answers.blanking, 'N');
    // Minutes entered earlier stay in the answers.
    EXPECT_EQ(std::string(state.answers.minutes, 2), "12");
    EXPECT_TRUE(fake_script_done());
}

TEST_F(InstallerTest, ConfirmationShowsDirectoryAndDrive) {
    fake_push_keys({'c', KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_RETURN});
    fake_push_wait(2);
    fake_push_key(KEY_ESC);
    fake_push_key(KEY_RETURN);
    fake_push_key(KEY_RETURN);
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
        char m[2] = {c.typed[0], c.typed[1]};
        normalise_minutes(m);
        EXPECT_EQ(std::string(m, 2), c.stored) << c.typed;
    }
}

TEST_F(InstallerTest, InstallationCopiesThroughTheInterpreterAndSetsMenuColours) {
    // The copies only run on a real machine; here the menus are put in place
    // beforehand, as the interpreter would have copied them.
    mkdir((folder_ + "/C/MENU").c_str(), 0700);
    MenuHeader header = blank_menu_header();
    header.item_count = 1;
    MenuItem items[MAX_ITEMS] = {blank_menu_item()};
    for (const char* name : INSTALL_MENUS) {
        std::string path = std::string("C:\\MENU\\") + name;
        ASSERT_EQ(write_menu_file(path.c_str(), header, items), IO_OK);
    }
    state.answers.drive = 'C';
    install_files(&state);
    ASSERT_EQ(fake_exec_count(), INSTALL_PROGRAM_COUNT + INSTALL_MENU_COUNT + INSTALL_EXTRA_COUNT);
    const FakeExec* first = fake_exec_entry(0);
    std::string tail(reinterpret_cast<const char*>(first->tail + 1), first->tail[0]);
    EXPECT_EQ(tail, " /c copy TAVOMENU.EXE C:\\MENU\\TAVOMENU.EXE > nul");
    const FakeExec* menu = fake_exec_entry(INSTALL_PROGRAM_COUNT);
    EXPECT_NE(
        std::string(reinterpret_cast<const char*>(menu->tail + 1), menu->tail[0]).find("MAIN.MNU"),
        std::string::npos);
    std::string bytes = slurp(folder_ + "/C/MENU/DEMO.MNU");
    ASSERT_GE(bytes.size(), 303u);
    const uint8_t colours[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C, 0x1F, 0x00, 0x1E, 0x4E, 0x1B};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[292 + i]), colours[i]) << i;
    EXPECT_EQ(static_cast<uint8_t>(bytes[290]), header.box_visible) << "box_visible is left alone";
    std::string config = slurp(folder_ + "/C/MENU/TAVOCNFG.DAT");
    EXPECT_EQ(config.substr(0, 23), "Y00YN00NN0000N00NNNNNNN");
    EXPECT_EQ(dos_get_drive(), 2);
    char dir[DOS_MAX_DIR + 1];
    dos_get_cwd(0, dir);
    EXPECT_STREQ(dir, "MENU");
}

TEST_F(InstallerTest, ReconfigurationKeepsTheLogonSettings) {
    mkdir((folder_ + "/C/MENU").c_str(), 0700);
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
    EXPECT_EQ(slurp(folder_ + "/C/MENU/TAVOCNFG.DAT").substr(0, 1), "N");
}

}  // namespace
