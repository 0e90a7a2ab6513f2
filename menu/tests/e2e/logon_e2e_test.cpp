// Logon mode end to end: the logon program leaves the user's rights, the
// menu shows only the items they allow, Esc on the root menu logs off, and
// an idle user is logged off after the configured minute.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "logon/users.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/test_menus.h"

namespace {

// The idle logoff's minute lasts six seconds here.
const char SHORT_MINUTE[] = "TAVO_LOGOFF_MINUTE_S=6";

// One item for each outcome of item_visible: no rights asked, one of two rights held by the user,
// and none held. A single common letter is enough to show an item.
std::string menu_with_rights() {
    Menu menu{};
    menu.header = test_menus::header("Logon Root");
    struct {
        const char* description;
        const char* rights;
    } entries[] = {{"Everybody", ""}, {"Accounts B", "AB"}, {"Staff XY", "XY"}};
    int n = 0;
    for (const auto& e : entries) {
        MenuItem& item = menu.items[n++];
        item = blank_menu_item();
        std::snprintf(item.description, ITEM_TEXT_SIZE, "%.50s", e.description);
        std::snprintf(item.command_line, ITEM_TEXT_SIZE, "ECHO %s", e.description);
        // Unused places must be blanks, because item_visible skips only those; a zero byte would
        // count as a required right.
        for (int i = 0; i < ACCESS_RIGHTS_SIZE; ++i)
            item.access_rights[i] = i < static_cast<int>(std::strlen(e.rights)) ? e.rights[i] : ' ';
    }
    test_menus::finish(&menu, n);
    return test_menus::menu_bytes(menu);
}

class LogonEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        // Logon mode, idle logoff after one minute.
        machine_.write_config("N25YN00YN0000Y01NNNNNNN");
        machine_.write_file("C/MENU/MAIN.MNU", menu_with_rights());
        static HashScratch scratch;
        char hash[USER_HASH_MAX + 1];
        ASSERT_EQ(password_hash("pw1", hash, sizeof hash, &scratch), USER_OK);
        machine_.write_file("C/MENU/TAVOUSER.DAT", std::string("ann:") + hash + ":B\n");
        chmod(machine_.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
        std::vector<std::string> env = machine_.env();
        env.push_back(SHORT_MINUTE);
        ASSERT_TRUE(screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, env,
                                  machine_.host_path("C/MENU")));
    }
    void log_on() {
        ASSERT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
        screen_.settle();
        screen_.send("ann");
        screen_.send(keys::TAB);
        screen_.send("pw1");
        screen_.send(keys::RETURN);
        ASSERT_TRUE(screen_.wait_for_text("Logon Root", 10000)) << screen_.dump();
        screen_.settle();
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(LogonEndToEnd, RightsFilterTheItemsAndEscLogsOff) {
    log_on();
    std::string screen = screen_.dump();
    EXPECT_NE(screen.find("Everybody"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Accounts B"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Staff XY"), std::string::npos) << screen;
    // This text appears only at level 0 in logon mode, so it also shows that the menu runs as the
    // root.
    EXPECT_NE(screen_.row(23).find("ESC - Logoff"), std::string::npos) << screen;
    // On the root menu on_escape calls log_off, which ends the menu program with the logoff
    // action; the logon prompt must then return.
    screen_.send(keys::ESC);
    EXPECT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
}

TEST_F(LogonEndToEnd, IdleUserIsLoggedOffAfterTheMinute) {
    log_on();
    // Nothing typed: the menu logs off by itself after its minute, and not
    // before.
    EXPECT_FALSE(screen_.wait_for_text("User name:", 4000)) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("User name:", 20000)) << screen_.dump();
}

}  // namespace
