// The logon program on the fake console: good and bad logons, the rights
// and the action it leaves in the stack file (and nothing else changed),
// the hidden password, the growing wait, ending the shell, and the
// program's start without a usable tail.
#include "logon/logon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/stack.h"
#include "logon/failures.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/pty_screen.h"

namespace {

LogonState state;

// Between scripted stretches: when the script is used up, the screen is
// kept and the next stretch of keys is pushed.
std::vector<std::string> screens;
// One function for each later stretch of keys. Stretch n starts when the keys before it are used
// up, and screens[n] is what the program showed at that moment.
std::vector<std::function<void()>> next_stretches;

// Used as the program's key reader. A call with the script used up means that the program has
// dealt with all earlier keys and asks for more, so the screen kept here shows their outcome, such
// as a refusal.
int spying_reader() {
    if (fake_script_done() && !next_stretches.empty()) {
        screens.push_back(fake_screen_dump());
        // Taken as a copy, since the erase destroys the stored function before it is called.
        std::function<void()> stretch = next_stretches.front();
        next_stretches.erase(next_stretches.begin());
        stretch();
    }
    return read_key();
}

// Expects the cursor in the name field and the field empty, because the name is typed without
// clearing anything first. `key` sends the form: Return to log on, F10 to end the shell.
void type_logon(const char* name, const char* password, int key = PC_KEY_RETURN) {
    fake_push_text(name);
    fake_push_key(PC_KEY_TAB);
    fake_push_text(password);
    fake_push_key(key);
}

std::string user_file_text;  // made once: hashing is slow on purpose

// Builds the text of the user file once and a new machine with its files for each SetUp(). A test
// pushes keys and later stretches, calls run(), and then reads the outcome back from the stack
// file and from `state`.
class Logon : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UserTable table{};
        HashScratch* scratch = new HashScratch;
        // The users differ where the tests need it: Bob has a capital in his name, a blank in his
        // password and no rights, and root is the one whose F10 ends the shell.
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
        write_users(user_file_text);
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
        fake_console_install();
        ASSERT_EQ(
            stack_create_file("C:\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle),
            DOS_OK);
        // Kept before the logon runs, so that a test can tell which bytes of record 0 the logon
        // changed.
        ASSERT_EQ(stack_read_record(handle, 0, before), DOS_OK);
        letter[0] = static_cast<char>('A' + handle);
        // These lists are global, so what an earlier case left in them would be played or counted
        // in this one.
        screens.clear();
        next_stretches.clear();
        logon_init(&state);
        state.key_reader = spying_reader;
        // The counts beside the user file in the fake clock's time.
        state.clock_seconds = [] { return machine_clock_ms() / 1000; };
    }

    void TearDown() override { dos_close(handle); }

    // The user file as the administration command leaves it: the owner's.
    void write_users(const std::string& text) {
        machine.write_file("C/MENU/TAVOUSER.DAT", text);
        // Set after the writing, and to the owner alone, since a file open to others lets nobody
        // in.
        chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
    }

    // Passes the handle's letter and the same settings string that SetUp() wrote as the
    // configuration.
    int run() { return logon_run(&state, letter, "Y00YN00YN0000N00NNNNNNN", 2); }

    std::string rights_in_file() {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
        // The field has no terminator, so it is taken by its fixed size with its blanks; compare
        // it with padded().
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
            // Skips the action byte and the rights field, which ends just before STATE_RESERVED.
            if (i == STATE_ACTION || (i >= STATE_USER_RIGHTS && i < STATE_RESERVED)) continue;
            EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
        }
        uint8_t level[STACK_RECORD_SIZE];
        // The level record has to stand as it was made too: the first item of the main menu.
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

// Fills up with blanks to the size of the field, as the logon writes it: "AB" is followed by
// blanks, and no rights are blanks throughout.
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
        // A new machine for each case, so that the rights and action found afterwards cannot come
        // from the case before.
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
    fake_push_key(PC_KEY_TAB);
    fake_push_text("secret");
    // Return is held back to a second stretch, so that the screen is kept with both fields filled
    // in and the form not yet sent.
    next_stretches.push_back([] { fake_push_key(PC_KEY_RETURN); });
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
    fake_push_key(PC_KEY_RETURN);
    fake_push_text("secret");
    fake_push_key(PC_KEY_RETURN);
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("AB"));
    EXPECT_EQ(state.failures, 0);
}

TEST_F(Logon, WrongAttemptsAreRefusedAndWaitLonger) {
    const int64_t start = machine_clock_ms();
    type_logon("alice", "wrong");
    // The password is alice's right one, so only the unknown name can be the cause of this
    // refusal.
    next_stretches.push_back([] { type_logon("nobody", "secret"); });
    next_stretches.push_back([] { type_logon("alice", "secret"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(state.failures, 2);
    EXPECT_EQ(rights_in_file(), padded("AB"));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].find("Logon incorrect"), std::string::npos) << screens[0];
    // A wrong name reads the same as a wrong password.
    EXPECT_NE(screens[1].find("Logon incorrect"), std::string::npos) << screens[1];
    // The name typed first must be gone from its field, as the next attempt types its name from
    // the start.
    EXPECT_EQ(screens[1].find("alice"), std::string::npos) << screens[1];
    // One second after the first, two after the second.
    EXPECT_GE(machine_clock_ms() - start, 3000);
}

TEST_F(Logon, KeysTypedDuringTheWaitAreThrownAway) {
    type_logon("alice", "wrong");
    fake_push_text("alice");  // typed ahead while the program waits
    fake_push_key(PC_KEY_TAB);
    fake_push_text("secret");
    fake_push_key(PC_KEY_RETURN);
    next_stretches.push_back([] { type_logon("root", "toor"); });
    EXPECT_EQ(run(), LOGON_DONE);
    // The keys typed ahead were a good logon of alice. Had they been kept, her "AB" would stand
    // here instead of root's rights.
    EXPECT_EQ(rights_in_file(), padded("XYZ*"));
    EXPECT_EQ(state.failures, 1);
}

// The counts beside the user file, written as another run of the program
// (or another session) left them.
class LogonCounts : public Logon {
  protected:
    // Reads the record straight from the file's bytes at slot times record size. A missing or
    // short file gives a zero count, the same as a name without wrong attempts.
    FailureRecord counted(const char* name) {
        std::string bytes = machine.read_file("C/MENU/TAVOFAIL.DAT");
        FailureRecord r{};
        size_t at = static_cast<size_t>(failure_slot(name)) * FAILURE_RECORD_SIZE;
        if (bytes.size() >= at + FAILURE_RECORD_SIZE)
            decode_failure(reinterpret_cast<const uint8_t*>(bytes.data() + at), &r);
        return r;
    }
    // Writes a record as if `failures` wrong attempts had been made, the last one `seconds_ago` on
    // the fake clock. The other records keep their bytes.
    void count(const char* name, uint32_t failures, int64_t seconds_ago) {
        std::string bytes = machine.read_file("C/MENU/TAVOFAIL.DAT");
        // Fills a missing or short file up with zeros, so that the record's place exists before it
        // is replaced.
        bytes.resize(FAILURE_FILE_SIZE, '\0');
        uint8_t record[FAILURE_RECORD_SIZE];
        // The same seconds that `state.clock_seconds` gives; a record in real time would be far
        // from the program's clock.
        encode_failure({failures, machine_clock_ms() / 1000 - seconds_ago}, record);
        bytes.replace(static_cast<size_t>(failure_slot(name)) * FAILURE_RECORD_SIZE,
                      FAILURE_RECORD_SIZE, reinterpret_cast<char*>(record), FAILURE_RECORD_SIZE);
        machine.write_file("C/MENU/TAVOFAIL.DAT", bytes);
    }
};

TEST_F(LogonCounts, WrongAttemptsAreCountedPerNameAndAGoodLogonClearsThem) {
    type_logon("alice", "wrong");
    // Typed with a capital and looked up below without it, as both spellings share one record.
    next_stretches.push_back([] { type_logon("Nobody", "secret"); });
    next_stretches.push_back([] { type_logon("alice", "secret"); });
    ASSERT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(counted("nobody").count, 1u) << "a name that is no user counts alike";
    EXPECT_EQ(counted("alice").count, 0u) << "cleared by the good logon";
    struct stat info {};
    ASSERT_EQ(stat(machine.host_path("C/MENU/TAVOFAIL.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file has a fixed number of records, so trying many names cannot make it grow.
    EXPECT_LE(info.st_size, FAILURE_FILE_SIZE);
}

TEST_F(LogonCounts, ANewRunWaitsOutTheWaitOfTheLastRun) {
    struct Case {
        const char* name;
        uint32_t failures;
        int64_t seconds_ago;
        int64_t at_least_ms, below_ms;  // before the good logon is through (ticks of 55 ms)
    };
    // Three wrong attempts wait 4 seconds; with 1 of them gone, 3 are left. The lower bound is
    // 2900 ms and not 3000 because the clock moves in ticks. The other two cases must go through
    // without a noticeable wait.
    const Case cases[] = {
        {"nothing counted", 0, 0, 0, 1000},
        {"killed during the wait of the third", 3, 1, 2900, 4000},
        {"that wait long over", 3, 60, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Comes after SetUp(), which makes the machine whose folder and clock it uses.
        count("alice", c.failures, c.seconds_ago);
        const int64_t start = machine_clock_ms();
        type_logon("alice", "secret");
        EXPECT_EQ(run(), LOGON_DONE);
        EXPECT_EQ(rights_in_file(), padded("AB"));
        int64_t waited = machine_clock_ms() - start;
        EXPECT_GE(waited, c.at_least_ms);
        EXPECT_LT(waited, c.below_ms);
        TearDown();
    }
}

TEST_F(LogonCounts, TheCountOfEarlierRunsLengthensTheNextWait) {
    // 100 seconds are past the wait but still within the memory time, so the next wrong attempt is
    // the fifth and not the first.
    count("alice", 4, 100);  // four wrong attempts, their wait over
    const int64_t start = machine_clock_ms();
    type_logon("alice", "wrong");
    // Root ends the run instead of alice, because a good logon of alice would clear the count that
    // is checked below.
    next_stretches.push_back([] { type_logon("root", "toor"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(counted("alice").count, 5u);
    EXPECT_GE(machine_clock_ms() - start, 15900) << "the fifth wrong attempt waits 16 s";
}

TEST_F(Logon, AUserFileOthersCanReadOrWriteLetsNobodyIn) {
    // One mode for each way of being open: read by group and others, read by the group, written by
    // others, and read and written by the group.
    for (mode_t mode : {0644, 0640, 0602, 0660}) {
        SCOPED_TRACE(mode);
        SetUp();
        chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), mode);
        // A good logon is typed at the message, so the exit action and blank rights below show
        // that even the right password gets nowhere.
        next_stretches.push_back([] { type_logon("alice", "secret"); });
        EXPECT_EQ(run(), LOGON_DONE);
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_NE(screens[0].find("C:\\MENU\\TAVOUSER.DAT is open to others"), std::string::npos)
            << screens[0];
        EXPECT_NE(screens[0].find("tavo-users"), std::string::npos) << screens[0];
        EXPECT_EQ(action_in_file(), ACTION_EXIT);
        EXPECT_EQ(rights_in_file(), padded(""));
        TearDown();
    }
    SetUp();
    chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0400);
    type_logon("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("AB")) << "read-only for its owner alone is fine";
}

TEST_F(Logon, APasswordHashThatIsNotYescryptIsRefused) {
    static HashScratch scratch;
    std::string text = user_file_text;
    int tried = 0;
    // Each setting asks the library for a hash of an older method, which the logon has to refuse
    // although the password matches it.
    for (const char* setting : {"$1$saltsalt$", "ab", "$5$saltsalt$"}) {
        // Cleared so that nothing from the setting before is carried into this hash.
        std::memset(&scratch.data, 0, sizeof scratch.data);
        const char* hash = crypt_rn("oldpass", setting, &scratch.data, sizeof scratch.data);
        if (hash == nullptr || hash[0] == '*') continue;  // a method this library leaves out
        ++tried;
        std::string name = std::string("old") + std::to_string(text.size() % 97);
        // The hash is copied into the text here, before the next round uses the scratch again.
        text += name + ":" + hash + ":Q\n";
        SCOPED_TRACE(setting);
        SetUp();
        // Has to follow SetUp(), which writes the usual user file and would replace this one.
        write_users(text);
        type_logon(name.c_str(), "oldpass");
        // The refusal does not end the run, so another user has to log on to finish it.
        next_stretches.push_back([] { type_logon("alice", "secret"); });
        EXPECT_EQ(run(), LOGON_DONE);
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_NE(screens[0].find("Password to be set again with tavo-users"), std::string::npos)
            << screens[0];
        EXPECT_EQ(rights_in_file(), padded("AB")) << "the next user logs on";
        EXPECT_EQ(state.failures, 0) << "the right password is no wrong attempt";
        TearDown();
    }
    if (tried == 0) GTEST_SKIP() << "the hashing library makes none of the old hashes";
}

TEST(LogonDelay, GrowsAndStopsAtItsLimit) {
    // The wait doubles from 1 second: 1, 2, 4 and so on to 16 for the fifth. The sixth would be 32
    // and is cut to 30. The count of 1000 shows that the doubling does not overflow far beyond the
    // limit.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 16}, {6, 30}, {7, 30}, {1000, 30}};
    for (const auto& c : cases) EXPECT_EQ(logon_delay_seconds(c[0]), c[1]) << c[0];
}

TEST_F(Logon, OnlyAUserWithTheRightEndsTheShell) {
    type_logon("alice", "secret", PC_KEY_F10);
    next_stretches.push_back([] {
        fake_push_text("secret");  // the name stays; the password is asked again
        fake_push_key(PC_KEY_RETURN);
    });
    EXPECT_EQ(run(), LOGON_DONE);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("You have no right to end TAVOMENU"), std::string::npos)
        << screens[0];
    // The second attempt was sent with Return, so the earlier F10 must have left no trace in the
    // action.
    EXPECT_EQ(action_in_file(), ACTION_MENU);
    EXPECT_EQ(state.failures, 0);

    // Starts again with a new stack file, so that the action read below is root's and not the one
    // alice left.
    SetUp();
    type_logon("root", "toor", PC_KEY_F10);
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(action_in_file(), ACTION_EXIT);
    expect_rest_unchanged();

    // A wrong password with F10 ends nothing.
    SetUp();
    type_logon("root", "wrong", PC_KEY_F10);
    // Alice logs on with Return to end the run. If the F10 of the wrong attempt were remembered,
    // the action below would be the exit.
    next_stretches.push_back([] { type_logon("alice", "secret"); });
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(action_in_file(), ACTION_MENU);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, EmptyNameAsksAgainWithoutCountingAFailure) {
    // Two Returns with nothing typed. The type_logon() after them relies on the cursor being in
    // the name field.
    fake_push_key(PC_KEY_RETURN);
    fake_push_key(PC_KEY_RETURN);
    type_logon("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(state.failures, 0);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, AMalformedLineLeavesTheOtherUsers) {
    // The broken line stands before the good ones, so alice is found only if reading goes on past
    // it.
    write_users("# users\nbroken line\n" + user_file_text);
    type_logon("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    EXPECT_EQ(rights_in_file(), padded("AB"));
}

TEST_F(Logon, WithoutUsersNobodyGetsInAndTheShellEnds) {
    dos_delete("C:\\MENU\\TAVOUSER.DAT");
    // The program waits at its message, and any key does. The screen is kept just before this one
    // is pushed.
    next_stretches.push_back([] { fake_push_key('x'); });
    EXPECT_EQ(run(), LOGON_DONE);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("No users in C:\\MENU\\TAVOUSER.DAT"), std::string::npos)
        << screens[0];
    EXPECT_NE(screens[0].find("Press a key to end TAVOMENU"), std::string::npos) << screens[0];
    EXPECT_NE(screens[0].find("Any key End TAVOMENU"), std::string::npos) << screens[0];
    // Without users there is no way to the menus, so the hint for it must not be offered.
    EXPECT_EQ(screens[0].find("Go on to the menus"), std::string::npos) << screens[0];
    EXPECT_EQ(action_in_file(), ACTION_EXIT);
    EXPECT_EQ(rights_in_file(), padded(""));
}

TEST_F(Logon, AStackFileThatCannotBeWrittenIsReported) {
    type_logon("alice", "secret");
    // Set after SetUp() has written its files, so that the fault meets a write of the logon
    // itself.
    dos_inject_fault(FAULT_WRITE, DOS_WRITE_FAULT);
    EXPECT_EQ(run(), LOGON_STACK_ERROR);
    uint8_t bytes[STACK_RECORD_SIZE];
    ASSERT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
    // Record 0 has to be as before, with neither rights nor action partly stored.
    EXPECT_EQ(std::memcmp(bytes, before, STACK_RECORD_SIZE), 0);
}

TEST_F(Logon, WithoutAUsableTailNothingIsTouched) {
    EXPECT_EQ(logon_run(&state, nullptr, nullptr, 2), LOGON_NO_TAIL);
    // The state has been through a run, so it is set up anew before the second one.
    logon_init(&state);
    // "A" stands for handle 0, which DOS opens as standard input. It must be refused before
    // anything is written.
    EXPECT_EQ(logon_run(&state, "A", "Y", 2), LOGON_NO_TAIL);  // handle 0 is no stack file
    uint8_t bytes[STACK_RECORD_SIZE];
    ASSERT_EQ(stack_read_record(handle, 0, bytes), DOS_OK);
    // The real stack file was open all the time, and neither run may have changed its first
    // record.
    EXPECT_EQ(std::memcmp(bytes, before, STACK_RECORD_SIZE), 0);
}

}  // namespace
