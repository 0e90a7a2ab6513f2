// TAVOMENL as the loader starts it: the built program in a real
// pseudo-terminal, the stack file an inherited handle named on its command
// tail, the user file found on the drive it was started from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

TEST(Tavomenl, WithoutATailItEndsAtOnce) {
    TestMachine machine(false);
    machine.install_system();
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENL.EXE")}, machine.env(),
                             machine.host_path("C/MENU")));
    EXPECT_EQ(screen.wait_exit(10000), 1);
}

}  // namespace
