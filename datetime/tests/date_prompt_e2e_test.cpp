// The date prompt for real: the loader runs it at start-up when the
// configuration asks, and what the user confirms is the machine's date and
// time from then on, for every program of the session (never the host's).
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

TEST(DatePromptEndToEnd, SetsTheMachineClockForTheSession) {
    TestMachine machine;
    machine.install_system();
    machine.write_config("Y25YN00NN0000N00NNNNNNN");
    time_t host_before = time(nullptr);
    PtyScreen screen;
    // The loader's own command runs after the prompt: it shows the date.
    ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENU.EXE"), "DATE"}, machine.env(),
                             machine.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("Enter the correct date and time of day.", 15000))
        << screen.dump();
    screen.settle();
    // 4 July 2003, 13:45.
    screen.send("070403");
    screen.send("1345");
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("Enter new date", 15000)) << screen.dump();
    EXPECT_NE(screen.dump().find("Current date is Fri 07-04-2003"), std::string::npos)
        << screen.dump();
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("Main Menu", 15000)) << screen.dump();
    // The clock line of the menu shows the machine's time (style 5).
    screen.settle();
    EXPECT_NE(screen.row(0).find("7/4/03"), std::string::npos) << screen.row(0);
    EXPECT_NE(screen.row(0).find("1:45:"), std::string::npos) << screen.row(0);
    // The host clock was not touched.
    EXPECT_LT(std::abs(difftime(time(nullptr), host_before)), 120.0);
}

TEST(DatePromptEndToEnd, RunsOnlyWhenTheConfigurationAsks) {
    TestMachine machine;
    machine.install_system();
    machine.write_config("N25YN00NN0000N00NNNNNNN");
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine.host_path("C/MENU/TAVOMENU.EXE")}, machine.env(),
                             machine.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("Main Menu", 15000)) << screen.dump();
    EXPECT_EQ(screen.dump().find("Enter the correct date"), std::string::npos);
}

}  // namespace
