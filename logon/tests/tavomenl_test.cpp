// TAVOMENL as the loader starts it: the built program in a real
// pseudo-terminal, the stack file an inherited handle named on its command
// tail, the user file found on the drive it was started from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "logon/failures.h"
#include "logon/logon.h"
#include "logon/users.h"
#include "tests/e2e/pty_screen.h"

namespace {

std::string stack_file_bytes() {
    std::string bytes(600, '\0');
    bytes[0] = 1;  // level 1
    bytes[2] = 1;  // ACTION_MENU
    bytes.replace(200, 14, "C:\\COMMAND.COM");
    bytes[400] = 1;
    bytes.replace(402, 14, "\\MENU\\MAIN.MNU");
    return bytes;
}

TEST(Tavomenl, LogsOnThroughTheInheritedHandle) {
    TestMachine machine(false);
    ASSERT_FALSE(machine.folder().empty());
    machine.install_system();
    ASSERT_TRUE(machine.exists("C/MENU/TAVOMENL.EXE"));
    static HashScratch scratch;
    char hash[USER_HASH_MAX + 1];
    ASSERT_EQ(password_hash("pass word", hash, sizeof hash, &scratch), USER_OK);
    machine.write_file("C/MENU/TAVOUSER.DAT", std::string("carol:") + hash + ":Q7\n");
    chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
    machine.write_file("C/MENU/TAVOMENU.DAT", stack_file_bytes());

    // Not close-on-exec: the program inherits it, as from the loader.
    int handle = open(machine.host_path("C/MENU/TAVOMENU.DAT").c_str(), O_RDWR);
    ASSERT_GT(handle, 0);
    std::string letter(1, static_cast<char>('A' + handle));
    PtyScreen screen;
    ASSERT_TRUE(
        screen.start({machine.host_path("C/MENU/TAVOMENL.EXE"), letter, "Y00YN00YN0000N00NNNNNNN"},
                     machine.env(), machine.host_path("C/MENU")));
    close(handle);
    ASSERT_TRUE(screen.wait_for_text("TAVOMENU Logon")) << screen.dump();
    screen.send("carol\tpass word\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
    std::string after = machine.read_file("C/MENU/TAVOMENU.DAT");
    ASSERT_EQ(after.size(), 600u);
    EXPECT_EQ(after.substr(15, 30), "Q7" + std::string(28, ' '));
    EXPECT_EQ(after[2], 1);
    EXPECT_EQ(after.substr(200), stack_file_bytes().substr(200));
}

// The wait after a wrong attempt is over: the message stays, the count
// down is gone.
bool wrong_and_waited(PtyScreen& screen) {
    for (int i = 0; i < 300; ++i) {
        screen.settle(20, 100);
        std::string row = screen.row(LOGON_MESSAGE_ROW);
        if (row.find("Logon incorrect") != std::string::npos &&
            row.find("wait") == std::string::npos)
            return true;
    }
    return false;
}

uint32_t count_of(TestMachine& machine, const char* name) {
    std::string bytes = machine.read_file("C/MENU/TAVOFAIL.DAT");
    size_t at = static_cast<size_t>(failure_slot(name)) * FAILURE_RECORD_SIZE;
    FailureRecord r{};
    if (bytes.size() >= at + FAILURE_RECORD_SIZE)
        decode_failure(reinterpret_cast<const uint8_t*>(bytes.data() + at), &r);
    return r.count;
}

// Two sessions guessing one name at the same moment take their turns: the
// count holds every attempt, and the fourth is checked no sooner than one
// session's fourth would be (after waits of 1, 2 and 4 s; the counts keep
// whole seconds, so each wait may start up to a second late in its
// second).
TEST(Tavomenl, SessionsGuessingOneNameTogetherWaitAsOne) {
    TestMachine machine(false);
    machine.install_system();
    static HashScratch scratch;
    char hash[USER_HASH_MAX + 1];
    ASSERT_EQ(password_hash("pass word", hash, sizeof hash, &scratch), USER_OK);
    machine.write_file("C/MENU/TAVOUSER.DAT", std::string("carol:") + hash + ":Q7\n");
    chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
    PtyScreen screens[2];
    for (int i = 0; i < 2; ++i) {
        std::string file = "C/MENU/STACK" + std::to_string(i) + ".DAT";
        machine.write_file(file, stack_file_bytes());
        int handle = open(machine.host_path(file).c_str(), O_RDWR);
        ASSERT_GT(handle, 0);
        std::string letter(1, static_cast<char>('A' + handle));
        ASSERT_TRUE(screens[i].start(
            {machine.host_path("C/MENU/TAVOMENL.EXE"), letter, "Y00YN00YN0000N00NNNNNNN"},
            machine.env(), machine.host_path("C/MENU")));
        close(handle);
        ASSERT_TRUE(screens[i].wait_for_text("TAVOMENU Logon")) << screens[i].dump();
        screens[i].settle();
    }
    auto start = std::chrono::steady_clock::now();
    screens[0].send("carol\twrong\r");
    screens[1].send("carol\twrong\r");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(wrong_and_waited(screens[i])) << screens[i].dump();
        screens[i].send("carol\twrong again\r");
    }
    for (int i = 0; i < 200 && count_of(machine, "carol") < 4; ++i) usleep(50000);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    EXPECT_EQ(count_of(machine, "carol"), 4u) << "every wrong attempt counted";
    EXPECT_GE(elapsed, 4000) << "the fourth attempt was checked too soon";
}

TEST(Tavomenl, WithoutATailItEndsAtOnce) {
    TestMachine machine(false);
    machine.install_system();
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENL.EXE")}, machine.env(),
                             machine.host_path("C/MENU")));
    EXPECT_EQ(screen.wait_exit(10000), 1);
}

}  // namespace
