// What the logon program tells the audit trail: good logons with the
// user's rights, wrong passwords by a known name, wrong names without the
// name, refusals, and never a password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/stack.h"
#include "logon/logon.h"
#include "platform/dos/audit.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "platform/tests/audit_events.h"
#include "tests/e2e/pty_screen.h"

namespace {

LogonState state;
std::string user_file_text;  // made once: hashing is slow on purpose

// Keys typed during the wait after a wrong attempt are thrown away: each
// attempt is typed when the one before has been taken.
struct Attempt {
    const char* name;
    const char* password;
    int key;
};
std::vector<Attempt> attempts;

// Without a name the one kept in its field stands, and the cursor is on the
// password.
void type(const Attempt& a) {
    if (a.name) {
        fake_push_text(a.name);
        fake_push_key(PC_KEY_TAB);
    }
    fake_push_text(a.password);
    fake_push_key(a.key);
}

// Stands in for the program's key reader. The next attempt is typed only when the program asks for
// a key and the script is used up, which is after the wait of the attempt before; then the key is
// read as usual.
int attempting_reader() {
    if (fake_script_done() && !attempts.empty()) {
        type(attempts.front());
        attempts.erase(attempts.begin());
    }
    return read_key();
}

// The users are hashed once for the whole suite, while each SetUp() makes a new user file, stack
// file and state. A test queues its attempts with attempt() and plays them with run().
class LogonAudit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UserTable table{};
        HashScratch* scratch = new HashScratch;
        const struct {
            const char* name;
            const char* password;
            const char* rights;
        } users[] = {{"alice", "secret", "AB"}, {"root", "toor", "XYZ*"}};
        for (const auto& u : users) {
            char hash[USER_HASH_MAX + 1];
            ASSERT_EQ(password_hash(u.password, hash, sizeof hash, scratch), USER_OK);
            ASSERT_EQ(users_add(&table, u.name, hash, u.rights), USER_OK);
        }
        delete scratch;
        static char text[4096];
        size_t length = 0;
        ASSERT_TRUE(users_format(table, text, sizeof text, &length));
        user_file_text.assign(text, length);
    }
    void SetUp() override {
        machine.write_config("Y00YN00YN0000N00NNNNNNN");
        machine.write_file("C/MENU/TAVOUSER.DAT", user_file_text);
        // Readable by its owner alone: the logon lets nobody in from a user file that is open to
        // others.
        chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0600);
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
        fake_console_install();
        ASSERT_EQ(
            stack_create_file("C:\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &handle),
            DOS_OK);
        // The stack file's handle is passed as a letter, 0 as "A" and 5 as "F". The second
        // character stays zero from the initialiser and ends the string.
        letter[0] = static_cast<char>('A' + handle);
        logon_init(&state);
        // Counts seconds on the fake machine's clock, so that the time of a wrong attempt and the
        // wait after it are measured alike.
        state.clock_seconds = [] { return machine_clock_ms() / 1000; };
        state.key_reader = attempting_reader;
        // The queue is global and outlasts the fixture, so attempts left over from one run would
        // be typed in the next.
        attempts.clear();
        audit_capture(true);
    }
    void TearDown() override {
        audit_capture(false);
        dos_close(handle);
    }
    // Only queues the attempt; nothing is typed until run() asks for keys.
    static void attempt(const char* name, const char* password, int key = PC_KEY_RETURN) {
        attempts.push_back({name, password, key});
    }
    int run() { return logon_run(&state, letter, "Y00YN00YN0000N00NNNNNNN", 2); }

    TestMachine machine{false};
    int handle = -1;
    char letter[2] = {};
};

TEST_F(LogonAudit, EachAttemptIsOneEventAndNoPasswordIsInAny) {
    // Each case ends with a good logon sent by Return, since that is what ends the run. In the
    // last case F10 is refused for lack of the right, and the null name keeps "alice" in its field
    // for the second attempt.
    struct Case {
        const char* name;
        std::vector<std::vector<const char*>> attempts;  // name, password, "F10" for that key
        std::vector<std::string> events;
    } cases[] = {
        {"a good logon", {{"alice", "secret"}}, {"logon user=\"alice\" rights=\"AB\""}},
        {"the name in another case is the user's",
         {{"ROOT", "toor"}},
         {"logon user=\"root\" rights=\"XYZ*\""}},
        {"a wrong password, then the good one",
         {{"alice", "wrongpw1"}, {"alice", "secret"}},
         {"logon-failed user=\"alice\"", "logon user=\"alice\" rights=\"AB\""}},
        // A name nobody has may be a password typed in the wrong field.
        {"a wrong name",
         {{"s3cr3tpass", "whatever"}, {"root", "toor"}},
         {"logon-failed user=-", "logon user=\"root\" rights=\"XYZ*\""}},
        {"ending the shell without the right",
         {{"alice", "secret", "F10"}, {nullptr, "secret"}},
         {"refused user=\"alice\" rights=\"AB\" reason=\"no-right-to-end\"",
          "logon user=\"alice\" rights=\"AB\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp() once per test, so each case calls it again to start with a
        // new machine and no events of the case before.
        SetUp();
        for (const auto& a : c.attempts)
            attempt(a[0], a[1], a.size() > 2 ? PC_KEY_F10 : PC_KEY_RETURN);
        EXPECT_EQ(run(), LOGON_DONE);
        EXPECT_EQ(audit_events(), c.events);
        // Looks through the captured messages themselves until the null that ends them.
        // "s3cr3tpass" was typed as a name, yet it is looked for like the passwords.
        for (int i = 0; const char* m = audit_captured(i); ++i)
            for (const char* secret : {"secret", "wrongpw1", "s3cr3tpass", "whatever", "toor"})
                EXPECT_EQ(std::string(m).find(secret), std::string::npos) << m;
        TearDown();
    }
}

TEST_F(LogonAudit, AnOldHashIsARefusalOfItsUser) {
    // `hash` will point into this scratch, which therefore has to last as long as the hash is
    // used.
    static HashScratch scratch;
    const char* hash = nullptr;
    // Which old methods work depends on how the library was built, so the settings are tried in
    // turn until one gives a hash.
    for (const char* setting : {"$5$saltsalt$", "$1$saltsalt$"}) {
        hash = crypt_rn("oldpass", setting, &scratch.data, sizeof scratch.data);
        // A string that begins with "*" is the library's sign of failure, not a hash.
        if (hash != nullptr && hash[0] != '*') break;
        // Reset so that a null after the loop means that no setting worked.
        hash = nullptr;
    }
    if (hash == nullptr) GTEST_SKIP() << "the hashing library makes none of the old hashes";
    // Replaces the file that SetUp() wrote. The usual users stay in it, because alice is needed to
    // end the run.
    machine.write_file("C/MENU/TAVOUSER.DAT", std::string("old:") + hash + ":B\n" + user_file_text);
    // The password is the right one, so the event has to be a refusal with the user's rights and
    // not a failed logon.
    attempt("old", "oldpass");
    attempt("alice", "secret");
    EXPECT_EQ(run(), LOGON_DONE);
    std::vector<std::string> got = audit_events();
    // Stops the test here when events are missing, as the next lines index the list.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "refused user=\"old\" rights=\"B\" reason=\"old-hash\"");
    EXPECT_EQ(got[1], "logon user=\"alice\" rights=\"AB\"");
    for (const std::string& e : got) EXPECT_EQ(e.find("oldpass"), std::string::npos);
}

}  // namespace
