// The user file: its text form and checks, the password hashes, and the
// tavo-users command run as a user runs it, with passwords on its input.
#include "logon/users.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

// Checks the user file at two levels: first the table functions and password hashes called
// directly, then the built tavo-users command run as a child process on a temporary machine
// folder. tool() runs the command and returns its exit status and both outputs; the fixtures wrap
// it and read the files back from disk, so a test sees what was really stored and not what the
// command claims. UsersTool starts without a user file, and AdminCommands adds a configuration to
// that. Hashing and checking share this one scratch area, so those calls must not run at the same
// time.
HashScratch scratch;

// The buffer is static to keep a whole file's text off the stack; the returned string is a copy,
// so a later call does not change it.
std::string formatted(const UserTable& table) {
    static char text[USER_FILE_MAX];
    size_t length = 0;
    EXPECT_TRUE(users_format(table, text, sizeof text, &length));
    return std::string(text, length);
}

TEST(UserFile, ParsesGoodLinesAndMarksTheFirstBadOne) {
    const char text[] =
        "# comment\n"
        "alice:$y$hash1:AB\r\n"
        "\n"
        "no colon here\n"
        "bob:$y$hash2:\n"
        "ALICE:$y$again:X\n"  // the same name again
        "bad name:$y$h:\n"
        "carol::X\n"  // no hash
        "dave:$y$h:has blank\n"
        "last:$y$h3:Z*";  // no line end at the very end
    UserTable table;
    // The length leaves out the closing null, so the text ends right after "Z*" and the last line
    // is parsed without a line end.
    users_parse(text, sizeof text - 1, &table);
    // Ten lines less a comment, a blank one and five bad ones leave alice, bob and last: a bad
    // line is skipped and parsing goes on after it.
    ASSERT_EQ(table.count, 3);
    EXPECT_STREQ(table.users[0].name, "alice");
    EXPECT_STREQ(table.users[0].hash, "$y$hash1");
    EXPECT_STREQ(table.users[0].rights, "AB");
    EXPECT_STREQ(table.users[1].name, "bob");
    EXPECT_STREQ(table.users[1].rights, "");
    EXPECT_STREQ(table.users[2].rights, "Z*");
    EXPECT_EQ(table.bad_line, 4);
    // Names are found whatever their case, while the record keeps the spelling it was stored with.
    EXPECT_STREQ(users_find(table, "BOB")->name, "bob");
    EXPECT_EQ(users_find(table, "carol"), nullptr);
    // The right to end the shell is the "*" among a user's rights: "Z*" has it, "AB" does not.
    EXPECT_TRUE(may_end_shell(table.users[2]));
    EXPECT_FALSE(may_end_shell(table.users[0]));
}

// A name cut to its limit could turn into another user's, and cut rights could change what a user
// may do, so the whole line is refused. The third line holds rights of exactly the greatest length
// and must pass.
TEST(UserFile, OverlongFieldsAreRefusedNotCut) {
    std::string long_name(USER_NAME_MAX + 1, 'n');
    std::string long_rights(USER_RIGHTS_MAX + 1, 'R');
    std::string text = long_name + ":$y$h:\nok:$y$h:" + long_rights +
                       "\nfine:$y$h:" + std::string(USER_RIGHTS_MAX, 'R') + "\n";
    UserTable table;
    users_parse(text.data(), text.size(), &table);
    ASSERT_EQ(table.count, 1);
    EXPECT_STREQ(table.users[0].name, "fine");
    EXPECT_EQ(table.bad_line, 1);
}

TEST(UserFile, EditsAndTheirRefusals) {
    UserTable table{};
    EXPECT_EQ(users_add(&table, "alice", "$y$h", "AB"), USER_OK);
    EXPECT_EQ(users_add(&table, "Alice", "$y$h", ""), USER_EXISTS);
    EXPECT_EQ(users_add(&table, "", "$y$h", ""), USER_BAD_NAME);
    EXPECT_EQ(users_add(&table, "a:b", "$y$h", ""), USER_BAD_NAME);
    EXPECT_EQ(users_add(&table, "a b", "$y$h", ""), USER_BAD_NAME);
    EXPECT_EQ(users_add(&table, "bob", "$y$h", "A B"), USER_BAD_RIGHTS);
    EXPECT_EQ(users_add(&table, "bob", "$y$h", "A:"), USER_BAD_RIGHTS);
    // A refused add leaves nothing behind: after three refusals the name bob is still free for the
    // add that follows.
    EXPECT_EQ(users_add(&table, "bob", "", ""), USER_HASH_FAILED);
    EXPECT_EQ(users_add(&table, "bob", "$y$h", ""), USER_OK);
    EXPECT_EQ(formatted(table), "alice:$y$h:AB\nbob:$y$h:\n");
    EXPECT_EQ(users_set_rights(&table, "BOB", "XY"), USER_OK);
    EXPECT_EQ(users_set_rights(&table, "carol", "XY"), USER_NOT_FOUND);
    EXPECT_EQ(users_set_hash(&table, "alice", "$y$new"), USER_OK);
    // A colon separates the fields of a line, so a hash holding one could not be read back.
    EXPECT_EQ(users_set_hash(&table, "alice", "bad:hash"), USER_HASH_FAILED);
    EXPECT_EQ(users_remove(&table, "ALICE"), USER_OK);
    EXPECT_EQ(users_remove(&table, "alice"), USER_NOT_FOUND);
    EXPECT_EQ(formatted(table), "bob:$y$h:XY\n");

    UserTable full{};
    // Fills the table to its last place with u0, u1 and so on; one more is refused with a result
    // of its own, apart from a bad or a taken name.
    for (int i = 0; i < USER_MAX; ++i) {
        ASSERT_EQ(users_add(&full, ("u" + std::to_string(i)).c_str(), "$y$h", ""), USER_OK);
    }
    EXPECT_EQ(users_add(&full, "one_more", "$y$h", ""), USER_TABLE_FULL);
    // A full table still fits the file's text.
    UserTable again;
    // Writes the full table and parses it again: a file buffer too small for USER_MAX users would
    // fail in formatted(), and a line the parser refuses would show in the count or bad_line.
    std::string text = formatted(full);
    users_parse(text.data(), text.size(), &again);
    EXPECT_EQ(again.count, USER_MAX);
    EXPECT_EQ(again.bad_line, 0);
}

TEST(Passwords, HashAndCheck) {
    char hash[USER_HASH_MAX + 1];
    ASSERT_EQ(password_hash("secret", hash, sizeof hash, &scratch), USER_OK);
    // "$y$" is the prefix of yescrypt in crypt hashes, the kind the tool's list command expects
    // when it warns of others.
    EXPECT_EQ(std::strncmp(hash, "$y$", 3), 0) << hash;
    EXPECT_EQ(std::strstr(hash, "secret"), nullptr);
    UserRecord user{};
    std::strcpy(user.name, "alice");
    std::strcpy(user.hash, hash);
    EXPECT_TRUE(password_check("secret", &user, &scratch));
    EXPECT_FALSE(password_check("Secret", &user, &scratch));
    EXPECT_FALSE(password_check("", &user, &scratch));
    // A null user is a valid argument and fails like a wrong password, so the null that
    // users_find() returns for an unknown name can be passed on as it is.
    EXPECT_FALSE(password_check("secret", nullptr, &scratch));
    // Two hashes of one password differ: each has its own salt.
    char other[USER_HASH_MAX + 1];
    ASSERT_EQ(password_hash("secret", other, sizeof other, &scratch), USER_OK);
    EXPECT_STRNE(hash, other);
    // A locked or broken hash lets no one in.
    for (const char* locked : {"*", "!", "$y$broken"}) {
        std::strcpy(user.hash, locked);
        EXPECT_FALSE(password_check("secret", &user, &scratch)) << locked;
    }
}

// Tries the length on both sides of its limits, then the characters: blanks may lead or stand
// inside but not end a password, and a tab or bytes outside ASCII are refused.
TEST(Passwords, WhatThePasswordFieldCanHold) {
    struct Case {
        std::string password;
        bool valid;
    } cases[] = {
        {"a", true},
        {std::string(USER_PASSWORD_MAX, 'x'), true},
        {std::string(USER_PASSWORD_MAX + 1, 'x'), false},
        {"", false},
        {"ends in blank ", false},
        {" leading and inner blanks", true},
        {"under_score", true},
        {"tab\there", false},
        {"caf\xc3\xa9", false},
    };
    char hash[USER_HASH_MAX + 1];
    for (const Case& c : cases) {
        EXPECT_EQ(user_password_valid(c.password.c_str()), c.valid) << c.password;
    }
    // Hashing applies the same rule itself, so a caller that forgot to validate still gets no hash
    // of an invalid password.
    EXPECT_EQ(password_hash("", hash, sizeof hash, &scratch), USER_BAD_PASSWORD);
}

// The field has a fixed width and no closing null, so it must be read with its length; "AB" is
// followed by 28 blanks to make 30.
TEST(Passwords, RightsFieldIsBlankPadded) {
    char field[USER_RIGHTS_MAX];
    rights_field("AB", field);
    EXPECT_EQ(std::string(field, USER_RIGHTS_MAX), "AB" + std::string(28, ' '));
    rights_field("", field);
    EXPECT_EQ(std::string(field, USER_RIGHTS_MAX), std::string(30, ' '));
}

// ---------------------------------------------------------- the command

struct Outcome {
    // Stays -1 when the input could not be written or the command was ended by a signal, which no
    // exit status can be mistaken for.
    int status = -1;
    std::string out;
    std::string err;
};

// Reads from the descriptor's present position to the end, so the caller has to rewind a file
// first; a read error ends it like the end of the file.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs tavo-users to its end with the given arguments, input and environment. The three streams
// are temporary files and not pipes, so the child cannot block on a full pipe while this process
// waits for it.
Outcome tool(const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& env) {
    Outcome run;
    std::string program = TestMachine::build_dir() + "/tools/tavo-users";
    // mkstemp writes the chosen name over the X's, so these have to be writable arrays.
    char in_name[] = "/tmp/tavo-users-in-XXXXXX";
    char out_name[] = "/tmp/tavo-users-out-XXXXXX";
    char err_name[] = "/tmp/tavo-users-err-XXXXXX";
    int in = mkstemp(in_name);
    int out = mkstemp(out_name);
    int err = mkstemp(err_name);
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return run;
    // Parent and child share one file position, which stands at the end after the write; without
    // the rewind the command would read no input.
    lseek(in, 0, SEEK_SET);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argv_text, which must not change or go away before
    // execve; the list ends with a null as execve requires.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets just these variables, so a TAVO_MACHINE or HOME of the person running the
    // tests cannot lead it to a real machine.
    std::vector<std::string> env_text = env;
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached when execve failed. _exit leaves without the exit handlers and buffered output
        // copied from the test process, and 127 differs from the statuses the tests expect.
        _exit(127);
    }
    int status = 0;
    time_t deadline = time(nullptr) + 30;
    // With WNOHANG the result is 0 while the child runs, so the loop can watch the time; a plain
    // wait would hang the whole test run with a stuck command.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay as a zombie; its status then
            // shows a signal and the outcome is -1.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "tavo-users did not end in time";
            break;
        }
        // With no descriptors to watch this is a sleep of 20 ms between two looks at the child.
        poll(nullptr, 0, 20);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child's output moved the shared position to the end, so both files are rewound before
    // they are read.
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    run.out = read_all(out);
    run.err = read_all(err);
    for (int fd : {in, out, err}) close(fd);
    unlink(in_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}

// Gives each test an own machine folder holding the menu folder but no user file, so the first add
// has to create it.
class UsersTool : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
    }
    // Passes the machine's environment, by which the command finds this folder without --machine.
    // Commands that ask for a password need it twice in the input, one line each.
    Outcome users(const std::vector<std::string>& args, const std::string& input = "") {
        return tool(args, input, machine.env());
    }
    std::string file() { return machine.read_file("C/MENU/TAVOUSER.DAT"); }
    // Parses the file anew at each call, so a table taken before a command has to be fetched again
    // to see the change.
    UserTable table() {
        UserTable t;
        std::string text = file();
        users_parse(text.data(), text.size(), &t);
        return t;
    }
    TestMachine machine{false};
};

TEST_F(UsersTool, AddListPasswdRightsRemove) {
    Outcome run = users({"add", "alice", "AB"}, "s3cret pw\ns3cret pw\n");
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), &info), 0);
    // The command creates the file with access for its owner alone, because it holds password
    // hashes.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(file().find("s3cret"), std::string::npos);
    UserTable t = table();
    ASSERT_EQ(t.count, 1);
    EXPECT_TRUE(password_check("s3cret pw", &t.users[0], &scratch));
    EXPECT_STREQ(t.users[0].rights, "AB");

    ASSERT_EQ(users({"add", "bob"}, "pw\npw\n").status, 0);
    run = users({"list"});
    EXPECT_EQ(run.status, 0);
    // The rights start in the same column for both names, and a user without rights still gets the
    // blanks up to it, so the comparison includes trailing blanks.
    EXPECT_EQ(run.out, "alice                AB\nbob                  \n");
    EXPECT_EQ(run.out.find("$y$"), std::string::npos);

    // Taken before the change, since the file keeps just the new hash; the checks below need both
    // to differ and the old password to fail.
    std::string old_hash = table().users[0].hash;
    ASSERT_EQ(users({"passwd", "ALICE"}, "new one\nnew one\n").status, 0);
    t = table();
    EXPECT_NE(old_hash, t.users[0].hash);
    EXPECT_TRUE(password_check("new one", &t.users[0], &scratch));
    EXPECT_FALSE(password_check("s3cret pw", &t.users[0], &scratch));

    ASSERT_EQ(users({"rights", "bob", "XY*"}).status, 0);
    EXPECT_STREQ(table().users[1].rights, "XY*");
    // Left without its last argument, the command clears the rights instead of asking for them or
    // refusing.
    ASSERT_EQ(users({"rights", "bob"}).status, 0);
    EXPECT_STREQ(table().users[1].rights, "");

    ASSERT_EQ(users({"remove", "alice"}).status, 0);
    t = table();
    ASSERT_EQ(t.count, 1);
    EXPECT_STREQ(t.users[0].name, "bob");
}

// Separates two kinds of failure: status 1 for a well-formed command that cannot be carried out,
// status 2 with the usage text for one of the wrong shape. Neither may touch the file.
TEST_F(UsersTool, RefusalsLeaveTheFileAsItWas) {
    ASSERT_EQ(users({"add", "alice", "AB"}, "pw\npw\n").status, 0);
    const std::string before = file();
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* message;
    } cases[] = {
        {{"add", "alice"}, "x\nx\n", "there already is a user alice"},
        {{"add", "carol"}, "one\ntwo\n", "the two passwords differ"},
        {{"add", "carol"}, "", "no password given"},
        {{"add", "carol"}, "ends blank \nends blank \n", "a password is 1 to 30"},
        {{"add", "carol"},
         "0123456789012345678901234567890\n0123456789012345678901234567890\n",
         "a password is 1 to 30"},
        {{"add", "a:b"}, "pw\npw\n", "is not a user name"},
        {{"add", "carol", "A B"}, "pw\npw\n", "rights are up to 30"},
        {{"passwd", "nobody"}, "pw\npw\n", "there is no user nobody"},
        {{"remove", "nobody"}, "", "there is no user nobody"},
        {{"rights", "nobody", "X"}, "", "there is no user nobody"},
    };
    for (const Case& c : cases) {
        // Joins the first two arguments, so a case added to this table needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome run = users(c.args, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Compares the whole text and not just the users, so a rewrite that gave alice a new hash
        // or lost a line would fail here.
        EXPECT_EQ(file(), before);
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate", "x"}, {"list", "extra"}, {"remove"}, {"add", "a", "b", "c"}}) {
        Outcome run = users(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: tavo-users"), std::string::npos);
        EXPECT_EQ(file(), before);
    }
}

// The menus compare rights byte for byte with what the editor lets an item
// hold: upper case letters, digits and "*".
TEST_F(UsersTool, RightsNoItemCanMatchAreRefusedWithTheRule) {
    ASSERT_EQ(users({"add", "alice", "AB"}, "pw\npw\n").status, 0);
    const std::string before = file();
    struct Case {
        const char* rights;
        // The first refused character is the one named: "Ab" gives "b". The check goes by bytes,
        // so of a two-byte letter just the first byte is shown.
        const char* named;  // the character the message names
    } refused[] = {
        {"ab", "\"a\""},  {"Ab", "\"b\""},  {"A-B", "\"-\""},
        {"A_B", "\"_\""}, {"A B", "\" \""}, {"A\xc3\x84", "\"\xc3\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.rights);
        // Add and rights have to apply the same rule, or one of them could store what the other
        // refuses.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add", "bob", c.rights},
              std::vector<std::string>{"rights", "alice", c.rights}}) {
            Outcome run = users(args, "pw\npw\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("A-Z, 0-9 and \"*\""), std::string::npos) << run.err;
            EXPECT_EQ(file(), before);
        }
    }
    // Each letter is allowed here, but 31 are one more than the field holds, so the message is
    // about the length and not about a character.
    Outcome run = users({"rights", "alice", std::string(31, 'A')});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("too long"), std::string::npos) << run.err;
    // The accepted side of the rule: both ends of the letters and digits with the "*", a field
    // filled to its 30 places, and no rights.
    for (const std::string& taken : {std::string("AZ09*"), std::string(30, 'Q'), std::string()}) {
        EXPECT_EQ(users({"rights", "alice", taken}).status, 0) << taken;
        EXPECT_EQ(table().users[0].rights, taken);
    }
}

TEST_F(UsersTool, SaysWhyTheLogonRefusesAFileOrAUserAndHowToMendIt) {
    ASSERT_EQ(users({"add", "alice", "AB"}, "pw\npw\n").status, 0);
    // The added user's hash begins with "$1$" instead of "$y$", so it is reported by name, while
    // alice's hash made by the tool is not.
    std::string text = file() + "old:$1$saltsalt$qjXMvbEw8oaL.CzflDugX/:B\n";
    machine.write_file("C/MENU/TAVOUSER.DAT", text);
    // Opens the file to others after the tool had made it private, which brings the second
    // warning.
    chmod(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), 0644);
    Outcome run = users({"list"});
    // Warnings go to the error output and do not turn a list that worked into a failure.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("can be read or written by others"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("chmod 600"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("of old is not yescrypt"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tavo-users passwd old"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("of alice"), std::string::npos) << run.err;
    // The mends: a new password, and any change writes the file privately.
    ASSERT_EQ(users({"passwd", "old"}, "new pw\nnew pw\n").status, 0);
    // The one passwd command mended both: it gave the user a hash of the right kind and wrote the
    // file with mode 0600, so no warning is left.
    run = users({"list"});
    EXPECT_EQ(run.err, "");
    struct stat info {};
    ASSERT_EQ(stat(machine.host_path("C/MENU/TAVOUSER.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(UsersTool, AFileWithABadLineIsNotRewritten) {
    machine.write_file("C/MENU/TAVOUSER.DAT", "alice:$y$h:A\nthis is no user line\n");
    Outcome run = users({"add", "bob"}, "pw\npw\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2 of"), std::string::npos) << run.err;
    EXPECT_EQ(file(), "alice:$y$h:A\nthis is no user line\n");
}

TEST_F(UsersTool, FindsTheFileWhereverTheMachineKeepsIt) {
    TestMachine lower(false);
    mkdir(lower.host_path("C/menu").c_str(), 0755);
    lower.write_file("C/menu/tavouser.dat", "");
    // The environment is empty, so --machine is the sole way to the folder here.
    Outcome run = tool({"--machine", lower.folder(), "add", "x"}, "pw\npw\n", {});
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind with position 0 tests how the text begins. The user must be in the existing lower case
    // file, not in a second one under the upper case name.
    EXPECT_EQ(lower.read_file("C/menu/tavouser.dat").rfind("x:$y$", 0), 0u);

    // Two different refusals: drive A is there but has no menu folder, while drive Q is no drive
    // of this machine at all.
    run = users({"--drive", "A", "add", "x"}, "pw\npw\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no \\MENU on drive A"), std::string::npos) << run.err;
    run = users({"--drive", "Q", "list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no drive Q"), std::string::npos) << run.err;

    // With --file the user file may lie outside any menu folder, and it is created when missing.
    std::string host_file = machine.folder() + "/users.txt";
    run = users({"--file", host_file, "add", "y", "Z"}, "pw\npw\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(machine.read_file("users.txt").rfind("y:$y$", 0), 0u);

    // Without TAVO_MACHINE the user's own machine, where tavomenu makes it.
    std::string home = machine.folder() + "/home";
    // HOME is the one variable given and its folder does not exist, so the message has to name the
    // default place worked out from it, and nothing is created there.
    run = tool({"list"}, "", {"HOME=" + home});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no machine folder " + home + "/.local/share/tavomenu"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("start tavomenu once"), std::string::npos) << run.err;
}

TEST_F(UsersTool, HelpTellsTheAdministratorsCommands) {
    Outcome run = users({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* told : {"logon on|off", "auto-logoff MINUTES|off", "status", "TAVOCNFG.DAT",
                             "~/.local/share/tavomenu", "\"*\""})
        EXPECT_NE(run.out.find(told), std::string::npos) << told;
    EXPECT_EQ(run.out.find("dd of="), std::string::npos);
}

// --machine, else TAVO_MACHINE, else $XDG_DATA_HOME/tavomenu, else
// ~/.local/share/tavomenu: each machine holds a user of its own name, and
// list tells which one was used.
TEST_F(UsersTool, FindsTheMachineFolderInTheOrderTavomenuDoes) {
    std::string base = machine.folder();
    // Builds a minimal machine: the menu folder and a user file with one user, whose name tells
    // later which folder was read. Mode 0600 keeps the warning about others' access away.
    auto make = [&](const std::string& folder, const std::string& user) {
        std::filesystem::create_directories(folder + "/C/MENU");
        std::ofstream(folder + "/C/MENU/TAVOUSER.DAT") << user << ":$y$h:\n";
        chmod((folder + "/C/MENU/TAVOUSER.DAT").c_str(), 0600);
    };
    make(base + "/given", "given");
    make(base + "/env", "env");
    make(base + "/xdg/tavomenu", "xdg");
    make(base + "/home/.local/share/tavomenu", "home");
    const std::string given = base + "/given", env = "TAVO_MACHINE=" + base + "/env",
                      xdg = "XDG_DATA_HOME=" + base + "/xdg", home = "HOME=" + base + "/home";
    // Each case takes the strongest source away from the one before, so the next in order must
    // win. The last two add a source that has to be passed over: a relative XDG_DATA_HOME falls
    // through to home, an empty TAVO_MACHINE to xdg.
    struct Case {
        bool with_given;
        std::vector<std::string> env;
        const char* used;
    } cases[] = {
        {true, {env, xdg, home}, "given"},
        {false, {env, xdg, home}, "env"},
        {false, {xdg, home}, "xdg"},
        {false, {home}, "home"},
        // A relative XDG_DATA_HOME is no place, as the XDG rules say.
        {false, {"XDG_DATA_HOME=xdg", home}, "home"},
        {false, {"TAVO_MACHINE=", xdg, home}, "xdg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        std::vector<std::string> args = {"list"};
        // The option goes before the command word, giving "--machine", the folder, "list".
        if (c.with_given) args.insert(args.begin(), {"--machine", given});
        Outcome run = tool(args, "", c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        // A list line begins with the user's name, so the text up to the first blank tells which
        // machine was used.
        EXPECT_EQ(run.out.substr(0, run.out.find(' ')), c.used) << run.out;
    }
}

// Adds an installed configuration to the machine of UsersTool, for the commands that change or
// report it. There is still no user file, which some of the tests depend on.
class AdminCommands : public UsersTool {
  protected:
    void SetUp() override {
        // Comes first because it makes the menu folder the configuration is kept in.
        UsersTool::SetUp();
        machine.write_config(INSTALLED);
    }
    std::string config() { return machine.read_file("C/MENU/TAVOCNFG.DAT"); }
    // The whole file as it must stand after a command: the 23 bytes given and nine zero bytes, 32
    // together, so a change behind the first 23 is caught too.
    static std::string record(const std::string& first23) {
        return first23 + std::string(9, '\0');
    }
    // What the installer writes with its default answers, but the date prompt.
    static constexpr const char* INSTALLED = "N00YN00NN0000N00NNNNNNN";
};

// Logon mode is byte 7, counted from 0; automatic logoff is byte 13 with two digits in bytes 14
// and 15. So "auto-logoff 1" turns "N00" there into "Y01", and off brings "N00" back.
TEST_F(AdminCommands, EachCommandChangesItsBytesAndNoOther) {
    struct Case {
        const char* before;  // the first 23 bytes
        std::vector<std::string> args;
        const char* after;
        const char* says;
    } cases[] = {
        {INSTALLED, {"logon", "on"}, "N00YN00YN0000N00NNNNNNN", "Logon mode is on.\n"},
        {"N00YN00YN0000N00NNNNNNN", {"logon", "off"}, INSTALLED, "Logon mode is off.\n"},
        {"N00YN00XN0000N00NNNNNNN", {"logon", "on"}, "N00YN00YN0000N00NNNNNNN",
         "Logon mode is on.\n"},
        {"N00YN00YN0000N00NNNNNNN", {"logon", "on"}, "N00YN00YN0000N00NNNNNNN",
         "Logon mode is on already.\n"},
        {"N00YN00YN0000N00NNNNNNN", {"auto-logoff", "15"}, "N00YN00YN0000Y15NNNNNNN",
         "An idle user is logged off after 15 minutes.\n"},
        {"N00YN00YN0000N00NNNNNNN", {"auto-logoff", "1"}, "N00YN00YN0000Y01NNNNNNN",
         "An idle user is logged off after 1 minute.\n"},
        {"N00YN00YN0000N00NNNNNNN", {"auto-logoff", "99"}, "N00YN00YN0000Y99NNNNNNN",
         "An idle user is logged off after 99 minutes.\n"},
        {"N00YN00YN0000Y15NNNNNNN", {"auto-logoff", "off"}, "N00YN00YN0000N00NNNNNNN",
         "Automatic logoff is off.\n"},
        // The reserved bytes stay as they are, whatever they hold.
        {"Y17NY05YQ1234Y30ABCDEFG", {"logon", "off"}, "Y17NY05NQ1234Y30ABCDEFG",
         "Logon mode is off.\n"},
        {"Y17NY05YQ1234Y30ABCDEFG", {"auto-logoff", "07"}, "Y17NY05YQ1234Y07ABCDEFG",
         "An idle user is logged off after 7 minutes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.args[0] + " " + c.args[1]);
        // Each case writes its own starting bytes, so the cases do not depend on their order.
        machine.write_config(c.before);
        // A file the site made readable by a group keeps its mode.
        chmod(machine.host_path("C/MENU/TAVOCNFG.DAT").c_str(), 0640);
        Outcome run = users(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.says);
        // An exact comparison of the file: in the cases with other letters and digits around the
        // changed bytes, a command that wrote back defaults would fail.
        EXPECT_EQ(config(), record(c.after));
        struct stat info {};
        ASSERT_EQ(stat(machine.host_path("C/MENU/TAVOCNFG.DAT").c_str(), &info), 0);
        // The mode stays at 0640, unlike that of the user file, which a change brings back to
        // 0600.
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
}

TEST_F(AdminCommands, WarnsWhatTheChangeDoesNotDoYet) {
    // The fixture made no user file, so turning logon mode on works but shuts everybody out until
    // someone is added, which the warning has to say.
    Outcome run = users({"logon", "on"});
    EXPECT_NE(run.err.find("nobody can log on until a user is added"), std::string::npos)
        << run.err;
    // Logon mode goes off again first, because the warning about automatic logoff depends on it.
    ASSERT_EQ(users({"logon", "off"}).status, 0);
    run = users({"auto-logoff", "5"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("acts only in logon mode"), std::string::npos) << run.err;
}

TEST_F(AdminCommands, RefusalsLeaveTheConfigurationAsItWas) {
    const std::string before = config();
    // A number out of range or no number is status 1 with a message about the time; an unknown
    // word or a wrong count of arguments is status 2. So "auto-logoff 5m" gives 1 and "logon yes"
    // gives 2.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"auto-logoff", "0"}, 1, "\"0\" is no time"},
        {{"auto-logoff", "00"}, 1, "\"00\" is no time"},
        {{"auto-logoff", "100"}, 1, "give 1 to 99 minutes"},
        {{"auto-logoff", "-5"}, 1, "is no time"},
        {{"auto-logoff", "5m"}, 1, "is no time"},
        {{"auto-logoff", ""}, 1, "is no time"},
        {{"logon", "yes"}, 2, "Usage: tavo-users"},
        {{"logon"}, 2, "Usage: tavo-users"},
        {{"logon", "on", "now"}, 2, "Usage: tavo-users"},
        {{"auto-logoff"}, 2, "Usage: tavo-users"},
        {{"status", "all"}, 2, "Usage: tavo-users"},
    };
    for (const Case& c : cases) {
        // Some cases have a single argument, so the second is added to the trace just when it is
        // there.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Outcome run = users(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(config(), before);
    }
    // Only a machine has a configuration; a missing or short one is not made up.
    Outcome run = users({"--file", machine.folder() + "/users.txt", "logon", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("give --machine"), std::string::npos) << run.err;
    EXPECT_EQ(config(), before);
    // Sixteen bytes are too few for a configuration. Filling up the rest would invent settings, so
    // the command refuses and the short file stays as it is.
    machine.write_file("C/MENU/TAVOCNFG.DAT", "N00YN00NN0000N00");
    run = users({"logon", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
    EXPECT_EQ(config(), "N00YN00NN0000N00");
    std::filesystem::remove(machine.host_path("C/MENU/TAVOCNFG.DAT"));
    run = users({"auto-logoff", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("install the system first"), std::string::npos) << run.err;
    // The refusal must not leave a new file behind, which a later command would take for an
    // installed system.
    EXPECT_FALSE(machine.exists("C/MENU/TAVOCNFG.DAT"));
}

TEST_F(AdminCommands, StatusTellsModeLogoffUsersRightsAndTheFilesSafety) {
    // These two users serve all the cases below, which change just the configuration and the mode
    // of the user file.
    ASSERT_EQ(users({"add", "alice", "AB*"}, "pw\npw\n").status, 0);
    ASSERT_EQ(users({"add", "bob"}, "pw\npw\n").status, 0);
    std::string user_file = machine.host_path("C/MENU/TAVOUSER.DAT");
    passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    // Looked up by user id, so the expected owner is right under whatever account the tests run.
    const std::string owner = me->pw_name;
    struct Case {
        const char* config;
        unsigned mode;
        // Parts of the output that must appear, in no set order. Minutes of 00 are reported as off
        // even with "Y" before them, and an "X" in the logon byte has a text of its own, apart
        // from plain off.
        std::vector<std::string> lines;
    } cases[] = {
        {"N00YN00YN0000Y15NNNNNNN",
         0600,
         {"Logon mode:   on\n", "Auto-logoff:  after 15 minutes\n",
          ": owner " + owner + ", mode 600, safe\n", "Users:        2\n",
          "  alice                AB*\n", "  bob                  (none)\n"}},
        {INSTALLED, 0644, {"Logon mode:   off\n", "Auto-logoff:  off\n", "mode 644, open to others"}},
        {"N00YN00NN0000Y01NNNNNNN", 0600, {"Auto-logoff:  after 1 minute (acts only in logon mode)\n"}},
        {"N00YN00YN0000Y00NNNNNNN", 0600, {"Auto-logoff:  off\n"}},
        {"N00YN00XN0000N00NNNNNNN", 0600, {"logon features are off (\"X\")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        machine.write_config(c.config);
        chmod(user_file.c_str(), c.mode);
        Outcome run = users({"status"});
        // Status reports a file open to others or a switched-off logon as a finding, so it still
        // ends with 0.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Machine:      " + machine.folder() + ", drive C\n"),
                  std::string::npos);
        EXPECT_NE(run.out.find("User file:    " + user_file), std::string::npos) << run.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        // The report lists the users but must not show a hash, as with list.
        EXPECT_EQ(run.out.find("$y$"), std::string::npos);
    }
    chmod(user_file.c_str(), 0600);
    // Without a user file status still works: it counts 0 users and says what that means for a
    // logon.
    std::filesystem::remove(user_file);
    machine.write_config("N00YN00YN0000N00NNNNNNN");
    Outcome run = users({"status"});
    EXPECT_NE(run.out.find("TAVOUSER.DAT: none, so nobody can log on\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Users:        0\n"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// The table of rights of logon=pam, edited with grant and revoke.
TEST_F(UsersTool, GrantsAndRevokesInTheTableOfRights) {
    // Unlike the case tables above, these steps run in order on one file, and each starts from
    // what the step before left. Granting to pat again replaces AB by Q in its old place, and
    // revoking the group pat fails although there is a user pat, since the kind is part of the
    // key.
    struct Step {
        std::vector<std::string> args;
        int status;
        const char* table;  // the file after the step
        const char* said;   // in the error output
    } steps[] = {
        {{"grant", "user", "pat", "AB"}, 0, "user:pat:AB\n", ""},
        {{"grant", "group", "staff", "S*"}, 0, "user:pat:AB\ngroup:staff:S*\n", ""},
        {{"grant", "user", "pat", "Q"}, 0, "user:pat:Q\ngroup:staff:S*\n", ""},
        {{"grant", "user", "ann"}, 0, "user:pat:Q\ngroup:staff:S*\nuser:ann:\n", ""},
        {{"revoke", "user", "ann"}, 0, "user:pat:Q\ngroup:staff:S*\n", ""},
        {{"revoke", "group", "pat"},
         1,
         "user:pat:Q\ngroup:staff:S*\n",
         "no line for the group pat"},
        {{"grant", "user", "pat", "ab"}, 1, "user:pat:Q\ngroup:staff:S*\n", "no right an item"},
        {{"grant", "member", "pat", "A"}, 2, "user:pat:Q\ngroup:staff:S*\n", "Usage"},
        {{"grant", "user", "a:b", "A"}, 1, "user:pat:Q\ngroup:staff:S*\n", "not a host user name"},
        {{"grant", "user", "pat", "A", "B"}, 2, "user:pat:Q\ngroup:staff:S*\n", "Usage"},
    };
    for (const Step& step : steps) {
        // Uses three arguments, so each step needs at least that many.
        SCOPED_TRACE(step.args[0] + " " + step.args[1] + " " + step.args[2]);
        Outcome run = users(step.args);
        EXPECT_EQ(run.status, step.status) << run.err;
        // Checked after failed steps as well, where the text must equal that of the step before.
        EXPECT_EQ(machine.read_file("C/MENU/TAVORGHT.DAT"), step.table);
        EXPECT_NE(run.err.find(step.said), std::string::npos) << run.err;
    }
    struct stat info {};
    ASSERT_EQ(stat(machine.host_path("C/MENU/TAVORGHT.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    Outcome run = users({"grants"});
    EXPECT_EQ(run.status, 0);
    // Kind and name are padded to fixed widths, so the rights of both lines start in the same
    // column.
    EXPECT_EQ(run.out,
              "user  pat                              Q\n"
              "group staff                            S*\n");
    EXPECT_EQ(file(), "") << "the user file is not touched";
}

TEST_F(UsersTool, ATableOfRightsWithABadLineIsNotRewritten) {
    machine.write_file("C/MENU/TAVORGHT.DAT", "user:pat:Q\nwho:ann:B\n");
    // Open to others on purpose: one command must report both the bad line and the mode, so that
    // the second is not found out just after the first is mended.
    chmod(machine.host_path("C/MENU/TAVORGHT.DAT").c_str(), 0666);
    Outcome run = users({"grant", "user", "ann", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("written by others"), std::string::npos) << run.err;
    // The unreadable line and pat's line are both still there and ann's grant is not, so nothing
    // was written in part.
    EXPECT_EQ(machine.read_file("C/MENU/TAVORGHT.DAT"), "user:pat:Q\nwho:ann:B\n");
}

}  // namespace
