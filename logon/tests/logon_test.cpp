// The logon program on the fake console: good and bad logons, the rights
// and the action it leaves in the stack file (and nothing else changed),
// the hidden password, the growing wait, ending the shell, and the
// program's start without a usable tail.
#include "logon/logon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/stack.h"
#include "platform/dos.h"
#include "platform/fake.h"
#include "tests/e2e/pty_screen.h"

namespace {

LogonState state;

// Between scripted stretches: when the script is used up, the screen is
// kept and the next stretch of keys is pushed.
std::vector<std::string> screens;
std::vector<std::function<void()>> next_stretches;

int spying_reader() {
    if (fake_script_done() && !next_stretches.empty()) {
        screens.push_back(fake_screen_dump());
        std::function<void()> stretch = next_stretches.front();
        next_stretches.erase(next_stretches.begin());
        stretch();
    }
    return read_key();
}

void type_logon(const char* name, const char* password, int key = KEY_RETURN) {
    fake_push_text(name);
    fake_push_key(KEY_TAB);
    fake_push_text(password);
    fake_push_key(key);
}

std::string user_file_text;  // made once: hashing is slow on purpose

class Logon : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UserTable table{};
        HashScratch* scratch = new HashScratch;
        struct {
            const char* name;
            const char* password;
            const char* rights;
        } users[] = {
            {"alice", "secret", "AB"},
            {"Bob", "under_score ok", ""},
            {"root", "toor", "XYZ*"},
        };
        for (const auto& u : users) {
            char hash[USER_HASH_MAX + 1];
            ASSERT_EQ(password_hash(u.password, hash, sizeof hash, scratch), USER_OK);
            ASSERT_EQ(users_add(&table, u.name, hash, u.rights), USER_OK);
        }
        delete scratch;
        static char text[8192];
        size_t length = 0;
        ASSERT_TRUE(users_format(table, text, sizeof text, &length));
        user_file_text.assign(text, length);
    }

    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        machine.write_config("Y00YN00YN0000N00NNNNNNN");
        machine.write_file("C/MENU/TAVOUSER.DAT", user_file_text);
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
        fake_console_install();
        ASSERT_EQ(
            stack_create_file("C:\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle),
            DOS_OK);
        ASSERT_EQ(stack_read_record(handle, 0, before), DOS_OK);
        letter[0] = static_cast<char>('A' + handle);
        screens.clear();
        next_stretches.clear();
        logon_init(&state);
        state.key_reader = spying_reader;
    }

    void TearDown() override { dos_close(handle); }

    int run() { return logon_run(&state, letter, "Y00YN00YN0000N00NNNNNNN", 2); }

    std::string rights_in_file() {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
        return std::string(reinterpret_cast<char*>(bytes + STATE_USER_RIGHTS),
                           STACK_USER_RIGHTS_SIZE);
    }
    int action_in_file() {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
        return bytes[STATE_ACTION];
    }
    // Everything of the stack file but the two fields the logon writes is
    // as the loader left it.
    void expect_rest_unchanged() {
        uint8_t bytes[STACK_RECORD_SIZE];
        ASSERT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
        for (int i = 0; i < STACK_RECORD_SIZE; ++i) {
            if (i == STATE_ACTION || (i >= STATE_USER_RIGHTS && i < STATE_RESERVED)) continue;
            EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
        }
        uint8_t level[STACK_RECORD_SIZE];
        ASSERT_EQ(stack_read_record(handle, 2, level), DOS_OK);
        LevelRecord root;
        decode_level(level, &root);
        EXPECT_EQ(root.item_number, 1);
        EXPECT_STREQ(root.menu_path, "\\MENU\\MAIN.MNU");
    }

    TestMachine machine{false};
    int handle = -1;
    char letter[2] = {0, 0};
    uint8_t before[STACK_RECORD_SIZE];
};

std::string padded(const char* rights) {
    std::string field(rights);
    field.resize(STACK_USER_RIGHTS_SIZE, ' ');
    return field;
}

TEST_F(Logon, GoodLogonsLeaveRightsAndTheMenuAction) {
    struct Case {
        const char* name;
        const char* password;
        const char* rights;
    } cases[] = {
        {"alice", "secret", "AB"},
        {"ALICE", "secret", "AB"},  // names without regard to case
        {"bob", "under_score ok", ""},
        {"root", "toor", "XYZ*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        type_logon(c.name, c.password);
        EXPECT_EQ(run(), LOGON_DONE);
        EXPECT_EQ(action_in_file(), ACTION_MENU);
        EXPECT_EQ(rights_in_file(), padded(c.rights));
        EXPECT_EQ(state.failures, 0);
        expect_rest_unchanged();
        TearDown();
    }
}

TEST_F(Logon, TheScreenFramesTheFieldsAndHidesThePassword) {
    fake_push_text("alice");
    fake_push_key(KEY_TAB);
    fake_push_text("secret");
    next_stretches.push_back([] { fake_push_key(KEY_RETURN); });
    EXPECT_EQ(run(), LOGON_DONE);
    ASSERT_EQ(screens.size(), 1u);
    const std::string& screen = screens[0];
    EXPECT_NE(screen.find("╔"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╡ TAVOMENU Logon ╞"), std::string::npos) << screen;
    EXPECT_NE(screen.find("User name:  alice"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Password:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    EXPECT_NE(screen.find("F10 End TAVOMENU"), std::string::npos) << screen;
    // Every place of the password field shows the same character, so
    // neither the password nor its length shows.
    EXPECT_NE(screen.find("Password:   ··············"), std::string::npos) << screen;
}

TEST_F(Logon, ReturnInTheNameFieldGoesOnToThePassword) {
    fake_push_text("alice");
    fake_push_key(KEY_RETURN);
    fake_push_text("secret");
    fake_push_key(KEY_RETURN);
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("AB"));
    EXPECT_EQ(state.failures, 0);
}

TEST_F(Logon, WrongAttemptsAreRefusedAndWaitLonger) {
    const int64_t start = machine_clock_ms();
    type_logon("alice", "wrong");
    next_stretches.push_back([] { type_logon("nobody", "secret"); });
    next_stretches.push_back([] { type_logon("alice", "secret"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(state.failures, 2);
    EXPECT_EQ(rights_in_file(), padded("AB"));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].find("Logon incorrect"), std::string::npos) << screens[0];
    // A wrong name reads the same as a wrong password.
    EXPECT_NE(screens[1].find("Logon incorrect"), std::string::npos) << screens[1];
    EXPECT_EQ(screens[1].find("alice"), std::string::npos) << screens[1];
    // One second after the first, two after the second.
    EXPECT_GE(machine_clock_ms() - start, 3000);
}

TEST_F(Logon, KeysTypedDuringTheWaitAreThrownAway) {
    type_logon("alice", "wrong");
    fake_push_text("alice");  // typed ahead while the program waits
    fake_push_key(KEY_TAB);
    fake_push_text("secret");
    fake_push_key(KEY_RETURN);
    next_stretches.push_back([] { type_logon("root", "toor"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("XYZ*"));
    EXPECT_EQ(state.failures, 1);
}

TEST(LogonDelay, GrowsAndStopsAtItsLimit) {
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 16}, {6, 30}, {7, 30}, {1000, 30}};
    for (const auto& c : cases) EXPECT_EQ(logon_delay_seconds(c[0]), c[1]) << c[0];
}

TEST_F(Logon, OnlyAUserWithTheRightEndsTheShell) {
    type_logon("alice", "secret", KEY_F10);
    next_stretches.push_back([] {
        fake_push_text("secret");  // the name stays; the password is asked again
        fake_push_key(KEY_RETURN);
    });
    EXPECT_EQ(run(), LOGON_DONE);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("You have no right to end TAVOMENU"), std::string::npos)
        << screens[0];
    EXPECT_EQ(action_in_file(), ACTION_MENU);
    EXPECT_EQ(state.failures, 0);

    SetUp();
    type_logon("root", "toor", KEY_F10);
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(action_in_file(), ACTION_EXIT);
    expect_rest_unchanged();

    // A wrong password with F10 ends nothing.
    SetUp();
    type_logon("root", "wrong", KEY_F10);
    next_stretches.push_back([] { type_logon("alice", "secret"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(action_in_file(), ACTION_MENU);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, EmptyNameAsksAgainWithoutCountingAFailure) {
    fake_push_key(KEY_RETURN);
    fake_push_key(KEY_RETURN);
    type_logon("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(state.failures, 0);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, AMalformedLineLeavesTheOtherUsers) {
    machine.write_file("C/MENU/TAVOUSER.DAT", "# users\nbroken line\n" + user_file_text);
    type_logon("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, WithoutUsersNobodyGetsInAndTheShellEnds) {
    dos_delete("C:\\MENU\\TAVOUSER.DAT");
    next_stretches.push_back([] { fake_push_key('x'); });
    EXPECT_EQ(run(), LOGON_DONE);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("No users in C:\\MENU\\TAVOUSER.DAT"), std::string::npos)
        << screens[0];
    EXPECT_NE(screens[0].find("Press a key to end TAVOMENU"), std::string::npos) << screens[0];
    EXPECT_NE(screens[0].find("Any key End TAVOMENU"), std::string::npos) << screens[0];
    EXPECT_EQ(screens[0].find("Go on to the menus"), std::string::npos) << screens[0];
    EXPECT_EQ(action_in_file(), ACTION_EXIT);
    EXPECT_EQ(rights_in_file(), padded(""));
}

TEST_F(Logon, AStackFileThatCannotBeWrittenIsReported) {
    type_logon("alice", "secret");
    dos_inject_fault(FAULT_WRITE, DOS_WRITE_FAULT);
    EXPECT_EQ(run(), LOGON_STACK_ERROR);
    uint8_t bytes[STACK_RECORD_SIZE];
    ASSERT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
    EXPECT_EQ(std::memcmp(bytes, before, STACK_RECORD_SIZE), 0);
}

TEST_F(Logon, WithoutAUsableTailNothingIsTouched) {
    EXPECT_EQ(logon_run(&state, nullptr, nullptr, 2), LOGON_NO_TAIL);
    logon_init(&state);
    EXPECT_EQ(logon_run(&state, "A", "Y", 2), LOGON_NO_TAIL);  // handle 0 is no stack file
    uint8_t bytes[STACK_RECORD_SIZE];
    ASSERT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
    EXPECT_EQ(std::memcmp(bytes, before, STACK_RECORD_SIZE), 0);
}

}  // namespace
