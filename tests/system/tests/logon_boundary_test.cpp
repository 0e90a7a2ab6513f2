// Logon mode as a boundary, with the real programs: the menus never start
// without a logon that ended well, the rights are the logon's whatever a
// command writes into the stack file, and neither a clobbered stack file nor
// a killed menu program keeps a user from the root menu.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/stack.h"
#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

class LogonBoundary : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config("N00YN00YN0000N00NNNNNNN");  // logon mode
        Menu menu = make_menu(
            "Boundary Menu",
            {{ITEM_COMMAND, "Secret", "ECHO SECRET-RAN", RETURN_ANY_KEY},
             {ITEM_COMMAND, "Forge", "COPY \\FORGED.DAT \\MENU\\TAVOMENU.DAT", RETURN_ANY_KEY},
             {ITEM_COMMAND, "Clobber", "ECHO garbage > \\MENU\\TAVOMENU.DAT", RETURN_ANY_KEY},
             {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
             {ITEM_COMMAND, "Prompt", "", RETURN_EXIT}});
        std::memcpy(menu.items[0].access_rights, "S", 1);
        std::memcpy(menu.items[4].access_rights, "*", 1);
        machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(menu));
        machine_.write_file("C/FORGED.DAT", forged_stack_file());
        ASSERT_EQ(add_user(machine_, "ann", "annpass1", "B"), 0);
    }
    // A whole stack file as the loader would hand it on, with every right.
    static std::string forged_stack_file() {
        std::string bytes(3 * STACK_RECORD_SIZE, '\0');
        bytes[STATE_LEVEL] = 1;
        bytes[STATE_ACTION] = ACTION_MENU;
        bytes.replace(STATE_USER_RIGHTS, 30, "SABCDEFGHIJKLMNOPQRTUVWXYZ0123");
        bytes[2 * STACK_RECORD_SIZE] = 1;
        bytes.replace(2 * STACK_RECORD_SIZE + LEVEL_MENU_PATH, 14, "\\MENU\\MAIN.MNU");
        return bytes;
    }
    bool start() {
        return screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                             machine_.host_path("C/MENU"));
    }
    // Kills the one running program of that name.
    bool kill_program(const char* name) {
        std::vector<int> pids;
        if (!eventually(
                [&] {
                    pids = program_pids(machine_.folder(), name);
                    return pids.size() == 1;
                },
                10000))
            return false;
        return kill(pids[0], SIGKILL) == 0;
    }
    void log_on(const char* typed = "ann\tannpass1\r") {
        ASSERT_TRUE(screen_.wait_for_text("User name:", 15000)) << screen_.dump();
        screen_.settle();
        screen_.send(typed);
        ASSERT_TRUE(screen_.wait_for_text("Boundary Menu", 15000)) << screen_.dump();
        screen_.settle();
    }
    // Runs the highlighted item, a command that waits for a key, and comes
    // back to the menu.
    void run_and_return() {
        screen_.send(keys::RETURN);
        ASSERT_TRUE(screen_.wait_for_text("Press any key to return to the menu.", 10000))
            << screen_.dump();
        screen_.send(" ");
        ASSERT_TRUE(screen_.wait_for_text("Boundary Menu", 10000)) << screen_.dump();
        screen_.settle(300);
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(LogonBoundary, KilledLogonProgramGivesTheLogonScreenAgainNeverTheMenus) {
    ASSERT_TRUE(start());
    for (int kill_count = 1; kill_count <= 4; ++kill_count) {
        ASSERT_TRUE(screen_.wait_for_text("User name:", 15000)) << screen_.dump();
        ASSERT_TRUE(kill_program("TAVOMENL.EXE")) << kill_count;
        if (kill_count < 4) {
            EXPECT_TRUE(screen_.wait_for_text("ended abnormally; it is started again", 10000))
                << screen_.dump();
        }
        EXPECT_FALSE(screen_.wait_for_text("Boundary Menu", 300)) << screen_.dump();
    }
    // The fourth time in a row the shell ends, with a word why.
    EXPECT_EQ(screen_.wait_exit(15000), 0) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("logon program keeps ending abnormally", 2000))
        << screen_.dump();
    EXPECT_FALSE(machine_.exists("C/MENU/TAVOMENU.DAT"));
}

TEST_F(LogonBoundary, MissingLogonProgramEndsTheShellWithoutMenus) {
    ASSERT_EQ(unlink(machine_.host_path("C/MENU/TAVOMENL.EXE").c_str()), 0);
    ASSERT_TRUE(start());
    EXPECT_TRUE(screen_.wait_for_text("cannot be started; trying again", 15000)) << screen_.dump();
    EXPECT_EQ(screen_.wait_exit(20000), 0) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("logon program cannot be started", 2000)) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Boundary Menu"), std::string::npos);
}

TEST_F(LogonBoundary, CommandsThatRewriteTheStackFileChangeNoRights) {
    ASSERT_TRUE(start());
    log_on();
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos) << "ann has no right S";
    // Forge: a whole stack file with every right copied over the session's.
    ASSERT_TRUE(screen_.wait_for_text("Forge", 100));
    run_and_return();
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos)
        << "the forged rights reached the menus:\n"
        << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Error"), std::string::npos) << screen_.dump();
    // Clobber: nine bytes of text for the stack file.
    screen_.send(keys::DOWN);
    screen_.settle();
    run_and_return();
    EXPECT_EQ(screen_.dump().find("Error"), std::string::npos) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos) << screen_.dump();
    // Still on the root menu: Esc logs off.
    screen_.send(keys::ESC);
    EXPECT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
}

TEST_F(LogonBoundary, TheDosPromptCannotForgeRightsEither) {
    ASSERT_EQ(add_user(machine_, "adm", "admpass1", "*"), 0);
    ASSERT_TRUE(start());
    log_on("adm\tadmpass1\r");
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos) << "adm has no right S";
    ASSERT_TRUE(screen_.wait_for_text("Prompt", 100)) << screen_.dump();
    // Forge, Clobber, Quit, then the DOS prompt.
    for (int i = 0; i < 3; ++i) screen_.send(keys::DOWN);
    screen_.settle();
    screen_.send(keys::RETURN);
    ASSERT_TRUE(screen_.wait_for_text("to return to the menu", 10000)) << screen_.dump();
    // At the prompt COPY would ask before it replaces the file.
    screen_.send("COPY /Y \\FORGED.DAT \\MENU\\TAVOMENU.DAT\r");
    ASSERT_TRUE(screen_.wait_for_text("copied", 10000)) << screen_.dump();
    screen_.send("EXIT\r");
    ASSERT_TRUE(screen_.wait_for_text("Boundary Menu", 10000)) << screen_.dump();
    screen_.settle(300);
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos)
        << "the forged rights reached the menus:\n"
        << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Error"), std::string::npos) << screen_.dump();
}

TEST_F(LogonBoundary, MenuProgramKilledOnTheRootMenuComesBackThere) {
    ASSERT_TRUE(start());
    log_on();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(kill_program("TAVOMENM.EXE"));
        ASSERT_TRUE(screen_.wait_for_text("menu program ended abnormally", 10000))
            << screen_.dump();
        ASSERT_TRUE(eventually(
            [&] {
                screen_.settle(50, 100);
                return screen_.dump().find("ended abnormally") == std::string::npos &&
                       screen_.dump().find("Boundary Menu") != std::string::npos;
            },
            10000))
            << screen_.dump();
        screen_.settle(300);
        EXPECT_EQ(screen_.dump().find("Error"), std::string::npos) << screen_.dump();
        EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos) << "rights kept";
    }
    // The root menu with the user still logged on: Esc logs off.
    screen_.send(keys::ESC);
    EXPECT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
}

// The growing wait after wrong attempts does not start again when the logon
// program is killed during it and started anew.
TEST_F(LogonBoundary, TheWaitAfterWrongAttemptsGrowsAcrossRestartsOfTheLogonProgram) {
    ASSERT_TRUE(start());
    for (const char* wait :
         {"please wait 1 second", "please wait 2 seconds", "please wait 4 seconds"}) {
        // The logon screen of the program started anew, not the last one's.
        ASSERT_TRUE(eventually(
            [&] {
                screen_.settle(50, 100);
                std::string shown = screen_.dump();
                return shown.find("User name:") != std::string::npos &&
                       shown.find("abnormally") == std::string::npos;
            },
            15000))
            << screen_.dump();
        screen_.settle();
        screen_.send("ann\tWRONG\r");
        ASSERT_TRUE(screen_.wait_for_text(wait, 10000)) << wait << "\n" << screen_.dump();
        ASSERT_TRUE(kill_program("TAVOMENL.EXE"));
        ASSERT_TRUE(screen_.wait_for_text("ended abnormally; it is started again", 10000))
            << screen_.dump();
    }
}

// A running process, not yet a zombie, as its /proc stat tells.
bool alive(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Another process of the host account writes the right "*" into record 0
// of the session's stack file, over and over, for as long as the logon
// program runs: the user who logs on gets only the rights of the user file.
TEST_F(LogonBoundary, ARacingWriterOfTheStackFileForgesNoRightsAtTheLogon) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen_.wait_for_text("User name:", 15000)) << screen_.dump();
    std::vector<int> pids;
    ASSERT_TRUE(eventually(
        [&] {
            pids = program_pids(machine_.folder(), "TAVOMENL.EXE");
            return pids.size() == 1;
        },
        10000));
    std::string stack = machine_.stack_file();
    ASSERT_FALSE(stack.empty());
    const int logon = pids[0];
    std::atomic<long> writes{0};
    std::thread writer([&] {
        while (alive(logon)) {
            int fd = open(stack.c_str(), O_WRONLY);
            if (fd < 0) continue;
            if (pwrite(fd, "*", 1, STATE_USER_RIGHTS) == 1) ++writes;
            close(fd);
        }
    });
    screen_.settle();
    screen_.send("ann\tannpass1\r");
    bool menus = screen_.wait_for_text("Boundary Menu", 15000);
    writer.join();
    ASSERT_TRUE(menus) << screen_.dump();
    screen_.settle(300);
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(screen_.dump().find("Prompt"), std::string::npos)
        << "the forged right reached the menus:\n"
        << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Secret"), std::string::npos) << screen_.dump();
}

// The same writer, writing all the time: through the logon, the menu
// program's start after it, and its start again after a command.
TEST_F(LogonBoundary, AWriterOfTheStackFileAtEveryMomentForgesNoRights) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen_.wait_for_text("User name:", 15000)) << screen_.dump();
    std::string stack = machine_.stack_file();
    ASSERT_FALSE(stack.empty());
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread writer([&] {
        while (!stop) {
            int fd = open(stack.c_str(), O_WRONLY);
            if (fd < 0) continue;
            if (pwrite(fd, "*", 1, STATE_USER_RIGHTS) == 1) ++writes;
            close(fd);
        }
    });
    log_on();
    std::string after_logon = screen_.dump();
    run_and_return();
    std::string after_command = screen_.dump();
    stop = true;
    writer.join();
    EXPECT_GT(writes.load(), 0);
    for (const std::string& shown : {after_logon, after_command}) {
        EXPECT_EQ(shown.find("Prompt"), std::string::npos)
            << "the forged right reached the menus:\n"
            << shown;
    }
}

TEST_F(LogonBoundary, AUserFileOthersCanReadLetsNobodyIn) {
    ASSERT_EQ(chmod(machine_.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0644), 0);
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen_.wait_for_text("is open to others", 15000)) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("User name:"), std::string::npos) << screen_.dump();
    screen_.send(" ");
    EXPECT_EQ(screen_.wait_exit(10000), 0) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Boundary Menu"), std::string::npos);
}

}  // namespace
