// INSTALL for real: from the diskette in drive A onto an empty drive C, in a
// real pseudo-terminal, copying through the machine's command interpreter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

namespace fs = std::filesystem;

const char* const INSTALLED[] = {"TAVOMENU.EXE", "TAVOMENM.EXE", "TAVOMENT.EXE", "TAVOEDIT.EXE",
                                 "MAIN.MNU",     "DOS1.MNU",     "DOS2.MNU",     "DEMO.MNU"};

class InstallEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(TestMachine::diskette_dir() + "/INSTALL.EXE"));
        fs::copy_file(TestMachine::diskette_dir() + "/COMMAND.COM",
                      machine.host_path("C/COMMAND.COM"));
    }
    // Runs INSTALL.EXE from `drive_dir` of the machine with the keys given.
    void run_install(const std::string& program, const std::string& drive_dir,
                     const std::vector<std::string>& keys) {
        PtyScreen screen;
        ASSERT_TRUE(screen.start({program}, machine.env(), machine.host_path(drive_dir)));
        ASSERT_TRUE(screen.wait_for_text("Which drive")) << screen.dump();
        for (const std::string& k : keys) {
            screen.send(k);
            screen.settle(60);
        }
        ASSERT_TRUE(screen.wait_for_text("Enter TAVOMENU and press return to begin.", 20000))
            << screen.dump();
        // From a host shell the shell stays where it was: INSTALL says where to go.
        EXPECT_TRUE(screen.wait_for_text("From this shell: cd '" + machine.host_path("C/MENU") +
                                         "' && ./TAVOMENU.EXE"))
            << screen.dump();
        EXPECT_EQ(screen.wait_exit(10000), 0);
        // The copies run without the terminal: the host screen is left once.
        EXPECT_EQ(screen.alt_screen_entries(), 1);
    }
    TestMachine machine;
};

TEST_F(InstallEndToEnd, InstallsTheFilesWithTheColoursAndTheChosenConfiguration) {
    // Drive C, battery clock yes, blanking yes for 5 minutes, date style 3,
    // time style 5, confirmed.
    const std::string R = keys::RETURN, D = keys::DOWN;
    run_install(machine.host_path("A/INSTALL.EXE"), "A",
                {"c", R, "y", R, "y", R, "5", "\x1b[1;5F", R, D, D, D, R, D, D, D, D, D, R, R});
    std::string config = machine.read_file("C/MENU/TAVOCNFG.DAT");
    ASSERT_EQ(config.size(), 32u);
    EXPECT_EQ(config.substr(0, 23), "N35YY05NN0000N00NNNNNNN");
    EXPECT_EQ(config.substr(23), std::string(9, '\0'));
    for (const char* name : INSTALLED) {
        std::string copied = machine.read_file(std::string("C/MENU/") + name);
        std::string original = machine.read_file(std::string("A/") + name);
        ASSERT_FALSE(copied.empty()) << name;
        if (std::string(name).find(".MNU") == std::string::npos) {
            EXPECT_TRUE(copied == original) << name << " differs from the diskette's";
            EXPECT_TRUE(access(machine.host_path(std::string("C/MENU/") + name).c_str(), X_OK) == 0)
                << name;
            continue;
        }
        const unsigned char colours[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C,
                                           0x1F, 0x00, 0x1E, 0x4E, 0x1B};
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(static_cast<unsigned char>(copied[292 + i]), colours[i])
                << name << " byte " << 292 + i;
        }
        // Every other byte is the diskette's.
        EXPECT_TRUE(copied.substr(0, 292) == original.substr(0, 292)) << name;
        EXPECT_TRUE(copied.substr(303) == original.substr(303)) << name;
    }
}

TEST_F(InstallEndToEnd, RunAgainFromTheInstalledDirectoryRewritesOnlyTheConfiguration) {
    run_install(machine.host_path("A/INSTALL.EXE"), "A", std::vector<std::string>(6, keys::RETURN));
    // A changed menu must survive the second run.
    std::string menu = machine.read_file("C/MENU/MAIN.MNU");
    menu[0] = 'X';
    machine.write_file("C/MENU/MAIN.MNU", menu);
    // The installation put INSTALL itself into \MENU, for this second run.
    ASSERT_TRUE(machine.exists("C/MENU/INSTALL.EXE"));
    // Logon mode was switched on in between; a reconfiguration keeps it.
    std::string config = machine.read_file("C/MENU/TAVOCNFG.DAT");
    config[7] = 'Y';
    config[13] = 'Y';
    config[14] = '1';
    config[15] = '5';
    machine.write_file("C/MENU/TAVOCNFG.DAT", config);
    run_install(
        machine.host_path("C/MENU/INSTALL.EXE"), "C/MENU",
        {keys::RETURN, "y", keys::RETURN, keys::RETURN, keys::RETURN, keys::RETURN, keys::RETURN});
    EXPECT_TRUE(machine.read_file("C/MENU/MAIN.MNU") == menu) << "the second run changed MAIN.MNU";
    EXPECT_EQ(machine.read_file("C/MENU/TAVOCNFG.DAT").substr(0, 23), "N00YN00YN0000Y15NNNNNNN");
}

TEST_F(InstallEndToEnd, PreparedMachineEqualsWhatInstallMakesWithItsDefaults) {
    run_install(machine.host_path("A/INSTALL.EXE"), "A", std::vector<std::string>(6, keys::RETURN));
    TestMachine prepared;
    fs::copy_file(TestMachine::diskette_dir() + "/COMMAND.COM",
                  prepared.host_path("C/COMMAND.COM"));
    std::string command = TestMachine::build_dir() + "/tools/tavo-prepare " + prepared.folder();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const auto& entry : fs::directory_iterator(machine.host_path("C/MENU"))) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(prepared.read_file("C/MENU/" + name) == machine.read_file("C/MENU/" + name))
            << name;
    }
    size_t installed = 0, made = 0;
    for (auto& e : fs::directory_iterator(machine.host_path("C/MENU")))
        installed += e.is_regular_file();
    for (auto& e : fs::directory_iterator(prepared.host_path("C/MENU")))
        made += e.is_regular_file();
    EXPECT_EQ(made, installed);
}

TEST_F(InstallEndToEnd, ADriveWhereCopyingFailsIsReportedWithAFailureStatus) {
    // Without the command interpreter on drive C no copy can be made.
    fs::remove(machine.host_path("C/COMMAND.COM"));
    PtyScreen screen;
    ASSERT_TRUE(
        screen.start({machine.host_path("A/INSTALL.EXE")}, machine.env(), machine.host_path("A")));
    ASSERT_TRUE(screen.wait_for_text("Which drive")) << screen.dump();
    for (int i = 0; i < 6; ++i) {
        screen.send(keys::RETURN);
        screen.settle(60);
    }
    EXPECT_TRUE(screen.wait_for_text("TAVOMENU.EXE could not be copied to C:\\MENU.", 20000))
        << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("The menu system is not completely installed."));
    EXPECT_EQ(screen.wait_exit(10000), 1);
    EXPECT_EQ(screen.dump().find("Enter TAVOMENU"), std::string::npos) << screen.dump();
    EXPECT_FALSE(machine.exists("C/MENU/TAVOMENU.EXE"));
}

// "Reconfigure the Menu System" from the main menu, under TAVOMENU: the
// answers in force are offered, and the last screen is shown before the
// loader asks for a key.
TEST(InstallUnderTavomenu, ReconfiguringOffersTheAnswersInForceAndEndsOnItsLastScreen) {
    TestMachine machine;
    machine.install_system();
    // Battery clock, blanking after 7 minutes, date style 3, time style 5.
    machine.write_config("N35YY07NN0000N00NNNNNNN");
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                             machine.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("Main Menu", 15000)) << screen.dump();
    screen.settle(200);
    screen.send("R");  // the item's quick key
    ASSERT_TRUE(screen.wait_for_text("Which drive", 15000)) << screen.dump();
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("battery operated clock?  [Y]")) << screen.dump();
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("screen blanking?  [Y]")) << screen.dump();
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("screen blanking:  [07]")) << screen.dump();
    for (int i = 0; i < 4; ++i) {  // minutes, date list, time list, confirmation
        screen.send(keys::RETURN);
        screen.settle(100);
    }
    ASSERT_TRUE(screen.wait_for_text("Press any key to return to the menu.", 15000))
        << screen.dump();
    screen.settle(200);
    EXPECT_NE(screen.row(0).find("Enter TAVOMENU and press return to begin."), std::string::npos)
        << screen.dump();
    EXPECT_EQ(screen.dump().find("Menu System Installation"), std::string::npos)
        << "the box is gone\n"
        << screen.dump();
    EXPECT_EQ(machine.read_file("C/MENU/TAVOCNFG.DAT").substr(0, 23), "N35YY07NN0000N00NNNNNNN");
    screen.send(" ");
    ASSERT_TRUE(screen.wait_for_text("Main Menu", 15000)) << screen.dump();
    // Esc at the first question: the box goes before the key is asked for.
    screen.settle(200);
    screen.send("R");
    ASSERT_TRUE(screen.wait_for_text("Which drive", 15000)) << screen.dump();
    screen.send(keys::ESC);
    ASSERT_TRUE(screen.wait_for_text("Press any key to return to the menu.", 15000))
        << screen.dump();
    screen.settle(200);
    EXPECT_EQ(screen.dump().find("Menu System Installation"), std::string::npos) << screen.dump();
}

// Each copy slowed by a command interpreter that waits before it works:
// what is being copied is on the screen while it is copied, when INSTALL
// runs alone and when it runs from the DOS prompt under TAVOMENU.
TEST(InstallProgress, ShowsWhatItCopiesWhileCopying) {
    const char* const SHOWN[] = {"Copying: TAVOMENU.EXE", "Copying: TAVOMENM.EXE",
                                 "Copying: MAIN.MNU", "Copying: DEMO.MNU"};
    for (bool under_tavomenu : {false, true}) {
        SCOPED_TRACE(under_tavomenu ? "under TAVOMENU" : "alone");
        TestMachine machine;
        if (under_tavomenu) {
            machine.install_system();
            machine.write_config("N00YN00NN0000N00NNNNNNN");  // no date prompt
        }
        fs::copy_file(TestMachine::diskette_dir() + "/COMMAND.COM",
                      machine.host_path("C/COMMAND.COM"), fs::copy_options::overwrite_existing);
        machine.write_file("C/SLOW.COM",
                           "#!/bin/sh\nsleep 0.4\nexec \"$(dirname \"$0\")/COMMAND.COM\" \"$@\"\n");
        fs::permissions(machine.host_path("C/SLOW.COM"), fs::perms::owner_all);
        fs::create_directories(machine.host_path("D"));
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\SLOW.COM");
        PtyScreen screen;
        if (under_tavomenu) {
            ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, env,
                                     machine.host_path("C/MENU")));
            ASSERT_TRUE(screen.wait_for_text("Main Menu", 15000)) << screen.dump();
            screen.settle(200);
            screen.send("D");  // "DOS Prompt"
            ASSERT_TRUE(screen.wait_for_text("C:\\MENU>", 15000)) << screen.dump();
            screen.send("A:\\INSTALL\r");
        } else {
            ASSERT_TRUE(screen.start({machine.host_path("A/INSTALL.EXE")}, env,
                                     machine.host_path("A")));
        }
        ASSERT_TRUE(screen.wait_for_text("Which drive", 15000)) << screen.dump();
        screen.settle(100);
        screen.send("d");
        for (int i = 0; i < 6; ++i) {  // drive, clock, blanking, date, time, confirmation
            screen.send(keys::RETURN);
            screen.settle(100);
        }
        EXPECT_TRUE(screen.wait_for_text("Installing Menu System", 10000)) << screen.dump();
        for (const char* shown : SHOWN)
            EXPECT_TRUE(screen.wait_for_text(shown, 10000)) << shown << "\n" << screen.dump();
        EXPECT_TRUE(screen.wait_for_text("Enter TAVOMENU and press return to begin.", 20000))
            << screen.dump();
        EXPECT_TRUE(machine.exists("D/MENU/DEMO.MNU"));
    }
}

// From the machine's own prompt, with no TAVOMENU running: INSTALL leaves
// the prompt in C:\MENU, as on the PC, and typing TAVOMENU there starts the
// installed system; no host shell's line is shown at a DOS prompt.
TEST_F(InstallEndToEnd, FromTheDosPromptItLeavesThePromptWhereTavomenuStarts) {
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine.host_path("A/COMMAND.COM")}, machine.env(),
                             machine.host_path("A")));
    ASSERT_TRUE(screen.wait_for_text("A:\\>", 15000)) << screen.dump();
    screen.send("INSTALL\r");
    ASSERT_TRUE(screen.wait_for_text("Which drive", 15000)) << screen.dump();
    for (int i = 0; i < 6; ++i) {
        screen.send(keys::RETURN);
        screen.settle(60);
    }
    ASSERT_TRUE(screen.wait_for_text("C:\\MENU>", 20000)) << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("Enter TAVOMENU and press return to begin.")) << screen.dump();
    EXPECT_EQ(screen.dump().find("From this shell"), std::string::npos) << screen.dump();
    EXPECT_TRUE(machine.exists("C/MENU/TAVOMENM.EXE"));
    screen.send("TAVOMENU\r");
    ASSERT_TRUE(screen.wait_for_text("Press return when ready.", 20000)) << screen.dump();
    screen.settle(200, 3000);
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("Exit the Menu System", 20000)) << screen.dump();
    screen.settle(200, 3000);
    screen.send(keys::UP);
    screen.settle(200, 3000);
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("C:\\MENU>TAVOMENU", 15000)) << screen.dump();
    screen.send("EXIT\r");
    EXPECT_EQ(screen.wait_exit(10000), 0);
}

TEST_F(InstallEndToEnd, EscAtTheFirstQuestionWritesNothing) {
    PtyScreen screen;
    ASSERT_TRUE(
        screen.start({machine.host_path("A/INSTALL.EXE")}, machine.env(), machine.host_path("A")));
    ASSERT_TRUE(screen.wait_for_text("Which drive")) << screen.dump();
    screen.send("\x1b");
    EXPECT_EQ(screen.wait_exit(10000), 0);
    EXPECT_FALSE(machine.exists("C/MENU"));
}

}  // namespace
