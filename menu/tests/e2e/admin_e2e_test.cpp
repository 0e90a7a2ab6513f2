// An administrator's commands against a running session, end to end: the
// real loader, logon and menu programs in a pseudo-terminal, tavo-users run
// beside them, and the audit trail read from a system log socket of the
// test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "logon/users.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/test_menus.h"

namespace {

// Root: an item for everybody, a submenu, and one for the rights XY.
std::string root_menu() {
    Menu menu = test_menus::make_menu("Admin Root", {{ITEM_COMMAND, "Everybody", "ECHO ALL", 1},
                                                     {ITEM_MENU, "Tools", "\\MENU\\TOOLS.MNU", 1},
                                                     {ITEM_COMMAND, "Staff XY", "ECHO XY", 1}});
    menu.items[0].return_type = RETURN_ANY_KEY;
    std::memcpy(menu.items[2].access_rights, "XY", 2);
    return test_menus::menu_bytes(menu);
}

class AdminEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config("N25YN00NN0000N00NNNNNNN");  // no logon
        machine_.write_file("C/MENU/MAIN.MNU", root_menu());
        machine_.write_file(
            "C/MENU/TOOLS.MNU",
            test_menus::menu_bytes("Tools Menu", {{ITEM_COMMAND, "One", "ECHO 1", 1}}));
        static HashScratch scratch;
        char hash[USER_HASH_MAX + 1];
        ASSERT_EQ(password_hash("pw1", hash, sizeof hash, &scratch), USER_OK);
        machine_.write_file("C/MENU/TAVOUSER.DAT", std::string("ann:") + hash + ":B\n");
        chmod(machine_.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
    }
    void start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = machine_.env();
        env.insert(env.end(), extra.begin(), extra.end());
        ASSERT_TRUE(screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, env,
                                  machine_.host_path("C/MENU")));
    }
    // tavo-users on this machine, as its administrator runs it beside the session.
    int users(std::vector<std::string> args) {
        std::string program = TestMachine::build_dir() + "/tools/tavo-users";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = machine_.env();
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), envp.data()) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&quiet);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Into the submenu and back: the root menu is shown again.
    void show_root_again() {
        screen_.send(keys::DOWN);
        screen_.send(keys::RETURN);
        ASSERT_TRUE(screen_.wait_for_text("Tools Menu", 10000)) << screen_.dump();
        screen_.send(keys::ESC);
        ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
        screen_.settle();
    }
    bool shows(const std::string& text) { return screen_.dump().find(text) != std::string::npos; }
    void log_on(const char* password) {
        ASSERT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
        screen_.settle();
        screen_.send("ann");
        screen_.send(keys::TAB);
        screen_.send(password);
        screen_.send(keys::RETURN);
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(AdminEndToEnd, ARunningSessionTakesLogonModeAtItsNextMenu) {
    start();
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    EXPECT_TRUE(shows("Staff XY")) << "without logon mode every item shows";

    ASSERT_EQ(users({"logon", "on"}), 0);
    show_root_again();
    EXPECT_FALSE(shows("Staff XY")) << "nobody logged on has no right to it\n" << screen_.dump();
    // Esc on the root menu is a logoff now, and the logon follows.
    screen_.send(keys::ESC);
    log_on("pw1");
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    EXPECT_FALSE(shows("Staff XY")) << screen_.dump();

    ASSERT_EQ(users({"logon", "off"}), 0);
    show_root_again();
    EXPECT_TRUE(shows("Staff XY")) << screen_.dump();
    screen_.send(keys::ESC);  // no logoff without logon mode
    screen_.settle(300);
    EXPECT_TRUE(shows("Admin Root")) << screen_.dump();
    EXPECT_FALSE(shows("User name:")) << screen_.dump();
}

// The automatic logoff switched on for a user already logged on: it counts
// from the next menu shown. Its minute lasts six seconds here.
TEST_F(AdminEndToEnd, AnAutoLogoffSetMeanwhileLogsTheIdleUserOff) {
    machine_.write_config("N25YN00YN0000N00NNNNNNN");
    start({"TAVO_LOGOFF_MINUTE_S=6"});
    log_on("pw1");
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    ASSERT_EQ(users({"auto-logoff", "1"}), 0);
    show_root_again();
    EXPECT_FALSE(screen_.wait_for_text("User name:", 4000)) << screen_.dump();
    EXPECT_TRUE(screen_.wait_for_text("User name:", 20000)) << screen_.dump();
}

// The date prompt at start-up can wait long: logon mode switched on while it
// waits holds when it ends.
TEST_F(AdminEndToEnd, LogonModeSwitchedDuringTheDatePromptHoldsAtOnce) {
    machine_.write_config("Y25YN00NN0000N00NNNNNNN");
    start();
    ASSERT_TRUE(screen_.wait_for_text("Press return when ready", 10000)) << screen_.dump();
    ASSERT_EQ(users({"logon", "on"}), 0);
    screen_.send(keys::RETURN);
    EXPECT_TRUE(screen_.wait_for_text("User name:", 10000)) << screen_.dump();
    EXPECT_FALSE(shows("Admin Root")) << screen_.dump();
}

// The system log's socket is the test's own: what a session sends there is
// what journald or a log server would keep.
TEST_F(AdminEndToEnd, TheAuditTrailReachesTheSystemLog) {
    std::string socket_path = machine_.folder() + "/log";
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    FILE* ini = std::fopen((machine_.folder() + "/MACHINE.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "audit.socket=%s\n", socket_path.c_str());
    std::fclose(ini);
    machine_.write_config("N25YN00YN0000N00NNNNNNN");

    start();
    log_on("wrong-pw");
    ASSERT_TRUE(screen_.wait_for_text("Logon incorrect", 10000)) << screen_.dump();
    screen_.settle(1500);  // the wait after a wrong password
    log_on("pw1");
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    screen_.send(keys::RETURN);  // Everybody: ECHO ALL
    ASSERT_TRUE(screen_.wait_for_text("Press any key", 10000)) << screen_.dump();
    screen_.send("x");
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    screen_.send(keys::ESC);
    // Logged on again, the terminal hangs up.
    log_on("pw1");
    ASSERT_TRUE(screen_.wait_for_text("Admin Root", 10000)) << screen_.dump();
    screen_.settle();
    kill(screen_.pid(), SIGHUP);
    screen_.wait_exit(10000);

    std::vector<std::string> got;
    char buffer[2048];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        got.emplace_back(buffer, static_cast<size_t>(n));
    close(fd);
    struct Expected {
        int priority;
        std::string text;
    } expected[] = {
        {LOG_AUTHPRIV | LOG_WARNING, "logon-failed user=\"ann\""},
        {LOG_AUTHPRIV | LOG_NOTICE, "logon user=\"ann\" rights=\"B\""},
        {LOG_AUTH | LOG_INFO,
         "command user=\"ann\" rights=\"B\" action=\"run-wait\" item=\"Everybody\" "
         "command=\"C:\\\\COMMAND.COM /C ECHO ALL\""},
        {LOG_AUTHPRIV | LOG_NOTICE, "logoff user=\"ann\" rights=\"B\""},
        {LOG_AUTHPRIV | LOG_NOTICE, "logon user=\"ann\" rights=\"B\""},
        {LOG_AUTHPRIV | LOG_NOTICE, "session-end user=\"ann\" rights=\"B\""},
    };
    ASSERT_EQ(got.size(), std::size(expected)) << (got.empty() ? "" : got.back());
    std::string session;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        EXPECT_EQ(got[i].rfind("<" + std::to_string(expected[i].priority) + ">", 0), 0u);
        EXPECT_NE(got[i].find("]: " + expected[i].text + " account="), std::string::npos);
        EXPECT_EQ(got[i].find("pw1"), std::string::npos);
        EXPECT_EQ(got[i].find("wrong-pw"), std::string::npos);
        // One session's events, all named the same.
        std::string named = got[i].substr(got[i].find(" session=") + 9);
        EXPECT_NE(named, "-");
        if (i == 0) session = named;
        EXPECT_EQ(named, session);
    }
}

}  // namespace
