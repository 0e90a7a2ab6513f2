// TAVOMENL with logon=pam, as the loader starts it: the built program in a
// pseudo-terminal, PAM wrapped so that the service "tavomenu" is a test
// module's, with its own small table of accounts; nothing of the host's
// accounts is read or changed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "logon/failures.h"
#include "logon/logon.h"
#include "tests/e2e/pty_screen.h"

namespace {

// Drives the logon program from outside: the fixture lays out a machine folder with accounts, a
// PAM service and a rights table, start() hands the program an open stack file, and the tests type
// keys at its screen. Results are read back from disk once the program has acted: rights and
// action from the stack file, wrong attempts from the failure file. SetUp() has to run before
// start(), which opens the stack file SetUp() writes; a test may change the accounts or the rights
// between the two. Tests with several cases call SetUp() again for each.
std::string stack_file_bytes() {
    std::string bytes(600, '\0');
    bytes[0] = 1;  // level 1
    bytes[2] = 1;  // ACTION_MENU
    // Both paths are exactly 14 characters, the count they replace, so the text stays 600 bytes
    // long and later offsets do not shift.
    bytes.replace(200, 14, "C:\\COMMAND.COM");
    bytes[400] = 1;
    bytes.replace(402, 14, "\\MENU\\MAIN.MNU");
    return bytes;
}

class PamLogon : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        machine.install_system();
        machine.write_file("MACHINE.INI", "logon=pam\n");
        // name:password:the one service the account may use
        machine.write_file("passdb",
                           "pat:right pass:tavomenu\n"
                           "boss:boss pass:tavomenu\n"
                           "locked:locked pass:elsewhere\n");
        std::string passdb = machine.host_path("passdb");
        mkdir(machine.host_path("pam.d").c_str(), 0700);
        // Authentication and account check are separate required steps over one table: "locked"
        // passes the first with its right password and fails the second, because its service is
        // not tavomenu.
        machine.write_file("pam.d/tavomenu", std::string("auth required ") + TAVO_PAM_MATRIX +
                                                 " passdb=" + passdb + "\naccount required " +
                                                 TAVO_PAM_MATRIX + " passdb=" + passdb + "\n");
        set_rights("user:pat:Q7\nuser:boss:*B\n", 0644);
        machine.write_file("C/MENU/TAVOMENU.DAT", stack_file_bytes());
        // Failure counts left by an earlier case would start the next one inside a wait and spoil
        // the exact counts the tests expect.
        unlink(machine.host_path("C/MENU/TAVOFAIL.DAT").c_str());
    }

    // The mode is set after the write, so it is exact whatever the umask; the logon accepts 0644
    // and 0600 here but refuses 0666.
    void set_rights(const std::string& text, mode_t mode) {
        machine.write_file("C/MENU/TAVORGHT.DAT", text);
        chmod(machine.host_path("C/MENU/TAVORGHT.DAT").c_str(), mode);
    }

    // The address sanitizer's runtime this test runs with, "" without.
    static std::string sanitizer_runtime() {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            // The columns before the path in a maps line hold no slash, so the first one starts
            // the library's full path.
            size_t at = line.find('/');
            if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos)
                return line.substr(at);
        }
        return "";
    }

    std::vector<std::string> pam_env() {
        std::vector<std::string> env = machine.env();
        // The sanitizer's runtime first, as it must be; the wrapper then
        // loads PAM without the deep binding the sanitizer cannot take.
        std::string runtime = sanitizer_runtime();
        env.push_back("LD_PRELOAD=" + (runtime.empty() ? "" : runtime + " ") +
                      TAVO_PAM_WRAPPER_LIB);
        env.push_back("PAM_WRAPPER=1");
        env.push_back("PAM_WRAPPER_SERVICE_DIR=" + machine.host_path("pam.d"));
        return env;
    }

    // Starts the program with the stack file's handle as a letter and returns once the logon title
    // shows; false means the file could not be opened, the program not started or the title not
    // seen in 10 seconds.
    bool start(PtyScreen& screen) {
        int handle = open(machine.host_path("C/MENU/TAVOMENU.DAT").c_str(), O_RDWR);
        if (handle <= 0) return false;
        // Handle 3 becomes "D". Handle 0 is turned away above together with a failed open.
        std::string letter(1, static_cast<char>('A' + handle));
        bool started = screen.start(
            {machine.host_path("C/MENU/TAVOMENL.EXE"), letter, "Y00YN00YN0000N00NNNNNNN"},
            pam_env(), machine.host_path("C/MENU"));
        // The child has its own copy of the handle by now, so closing this one does not take the
        // file from it.
        close(handle);
        return started && screen.wait_for_text("TAVOMENU Logon", 10000);
    }

    std::string rights_left() { return machine.read_file("C/MENU/TAVOMENU.DAT").substr(15, 30); }

    // Reads the count straight from the record at slot times record size; a file too short to hold
    // that slot gives 0.
    uint32_t count_of(const char* name) {
        std::string bytes = machine.read_file("C/MENU/TAVOFAIL.DAT");
        size_t at = static_cast<size_t>(failure_slot(name)) * FAILURE_RECORD_SIZE;
        FailureRecord r{};
        if (bytes.size() >= at + FAILURE_RECORD_SIZE)
            decode_failure(reinterpret_cast<const uint8_t*>(bytes.data() + at), &r);
        return r.count;
    }

    TestMachine machine{false};
};

std::string padded(const char* rights) {
    std::string field(rights);
    field.resize(30, ' ');
    return field;
}

TEST_F(PamLogon, TheAccountsOfPamLogOnWithTheRightsOfTheTable) {
    struct Case {
        const char* typed;
        const char* rights;
        int action;
    } cases[] = {
        {"pat\tright pass\r", "Q7", 1},
        {"boss\tboss pass\r", "*B", 1},
        {"boss\tboss pass\x1b[21~", "*B", 2},  // F10 with the right to end the shell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh stack file for each case, or the rights and the action of the case before could
        // satisfy the checks.
        SetUp();
        PtyScreen screen;
        ASSERT_TRUE(start(screen)) << screen.dump();
        screen.settle();
        screen.send(c.typed);
        EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
        EXPECT_EQ(rights_left(), padded(c.rights));
        // The stack file starts with action 1, so the first two cases show it kept and the F10
        // case shows it changed to 2.
        EXPECT_EQ(machine.read_file("C/MENU/TAVOMENU.DAT")[2], c.action);
    }
}

TEST_F(PamLogon, WrongPasswordsAndRefusedAccountsAreCountedAndLetNobodyIn) {
    struct Case {
        const char* name;
        const char* typed;
    } cases[] = {
        {"pat", "pat\twrong pass\r"},
        {"nobody", "nobody\tright pass\r"},
        {"locked", "locked\tlocked pass\r"},  // the password is right, the account refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUp();
        PtyScreen screen;
        ASSERT_TRUE(start(screen)) << screen.dump();
        screen.settle();
        screen.send(c.typed);
        EXPECT_TRUE(screen.wait_for_text("Logon incorrect", 10000)) << screen.dump();
        EXPECT_TRUE(screen.running());
        EXPECT_EQ(count_of(c.name), 1u);
        EXPECT_EQ(rights_left(), std::string(30, '\0')) << "nothing left in the stack file";
        screen.send("\x1b[21~");
    }
    // A good logon after a wrong one, once the wait is over.
    SetUp();
    PtyScreen screen;
    ASSERT_TRUE(start(screen)) << screen.dump();
    screen.settle();
    screen.send("pat\twrong pass\r");
    ASSERT_TRUE(screen.wait_for_text("Logon incorrect", 10000)) << screen.dump();
    // Polls until "wait" has left the message row, at most 100 times, so that the good password is
    // typed when the logon takes input again.
    for (int i = 0; i < 100 && screen.row(LOGON_MESSAGE_ROW).find("wait") != std::string::npos; ++i)
        screen.settle(50, 100);
    screen.send("pat\tright pass\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
    EXPECT_EQ(rights_left(), padded("Q7"));
    EXPECT_EQ(count_of("pat"), 0u) << "cleared by the good logon";
}

// The account this test runs as, known to PAM's test table by name, gets
// the rights of its host group (read from the host, never changed).
TEST_F(PamLogon, MembersOfAHostGroupGetItsRights) {
    passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    group* mine = getgrgid(me->pw_gid);
    ASSERT_NE(mine, nullptr);
    std::string name = me->pw_name;
    if (name.size() > USER_NAME_MAX) GTEST_SKIP() << "a name longer than the logon's field";
    machine.write_file("passdb", name + ":my pass:tavomenu\n");
    // Gives "MG": M from the user's own line, then G from the group, whose M is already there; the
    // X of the group the user is not in stays out.
    set_rights("user:" + name + ":M\ngroup:" + mine->gr_name + ":GM\ngroup:not-mine-" +
                   mine->gr_name + ":X\n",
               0600);
    PtyScreen screen;
    ASSERT_TRUE(start(screen)) << screen.dump();
    screen.settle();
    screen.send(name + "\tmy pass\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
    EXPECT_EQ(rights_left(), padded("MG"));
}

// start() still succeeds because the title is drawn; the refusal shows in place of the name
// prompt, so there is nothing to type into.
TEST_F(PamLogon, ARightsTableOthersCanWriteLetsNobodyIn) {
    set_rights("user:pat:Q7\n", 0666);
    PtyScreen screen;
    ASSERT_TRUE(start(screen)) << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("is open to others", 5000)) << screen.dump();
    EXPECT_EQ(screen.dump().find("User name:"), std::string::npos) << screen.dump();
}

}  // namespace
