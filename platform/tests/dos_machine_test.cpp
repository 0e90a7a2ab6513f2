// Machine start: the settings file and its overriding variables, the
// command tail and its argument split, the environment, the start from the
// host's current directory, and the session state that programs share.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/machine_state.h"
#include "platform/tests/dos_fixture.h"

namespace {

// Sets a host variable for the length of a test and puts the old value back.
class ScopedEnv {
  public:
    // A null value removes the variable for the scope, which is not the same as setting it to an
    // empty text. The tests rely on this to shut out whatever the tester's own shell has set.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old text is copied at once, because the pointer from getenv may no longer hold it
        // after the setenv or unsetenv below.
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    // Nested scopes of one variable undo themselves in reverse order.
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    // Tells a variable that was unset from one that was set but empty, so the destructor knows
    // whether to set or to remove it.
    bool had_ = false;
};

// Reads a host file whole, in binary and in pieces of 256 bytes. A file that cannot be opened
// gives an empty text, the same as an empty file.
std::string text_of(const std::string& path) {
    std::string out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        fclose(f);
    }
    return out;
}

// Adds to the plain machine what a start changes in the process: the session and the host's
// current directory. Tests call start() to go through machine_start with arguments and variables,
// or machine_start_for_test when only the settings matter.
class DosMachineTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        start_dir_ = here;
    }
    // The order matters: the session ends while its folder still exists, and the process leaves
    // the machine folder before the base class removes it. The failed chdir is only reported with
    // ADD_FAILURE, so the base clean-up still runs.
    void TearDown() override {
        machine_session_end();
        if (chdir(start_dir_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << start_dir_;
        DosTest::TearDown();
    }
    // machine_start as a program of this machine with host arguments.
    int start(std::vector<const char*> args) {
        // The variable is set only until this function returns. A forked child that calls
        // machine_start itself must therefore set TAVO_MACHINE again.
        ScopedEnv machine("TAVO_MACHINE", folder_.c_str());
        std::vector<char*> argv;
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        // The closing null is part of the array but not of the count, as in main's argv.
        argv.push_back(nullptr);
        return machine_start(static_cast<int>(args.size()), argv.data());
    }
    // Starts at 1, since argument 0 is the program's name.
    std::vector<std::string> arguments() {
        std::vector<std::string> out;
        for (int i = 1; i < machine_arg_count(); ++i) out.push_back(machine_arg(i));
        return out;
    }
    std::string env_value(const char* name) {
        size_t n = strlen(name);
        for (const char* const* e = dos_environment(); *e; ++e)
            if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
        return "<none>";
    }
    std::string start_dir_;
};

// A tail is a count byte, that many bytes of text and a CR. The cases go straight to tail_split,
// so no machine_start is involved in how the words come out.
TEST_F(DosMachineTest, SplitsTheTailAsAPcStartUpCodeDoes) {
    const struct {
        std::vector<uint8_t> tail;
        std::vector<std::string> words;
    } cases[] = {
        {{0, 13}, {}},
        {{4, ' ', 'a', ' ', 'b', 13}, {"a", "b"}},
        {{7, '\t', 'a', ' ', ' ', 'b', 'c', '\t', 13}, {"a", "bc"}},
        {{5, 'a', 13, 'b', ' ', 'c'}, {"a"}},     // a CR inside the count ends it
        {{5, 'a', ' ', 0, 'b', 'c', 13}, {"a"}},  // so does a NUL
        {{2, 'a', 'b', 'c', 'd', 13}, {"ab"}},    // the count wins over what follows
        {{3, ' ', ' ', ' ', 13}, {}},
        {{1, '/', 13}, {"/"}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so nothing of a longer tail before it is left behind a shorter
        // one.
        uint8_t tail[TAIL_SIZE] = {};
        memcpy(tail, c.tail.data(), c.tail.size());
        char text[TAIL_SIZE + 1];
        const char* words[MAX_ARGS];
        int n = tail_split(tail, text, sizeof text, words, MAX_ARGS);
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, c.words) << "tail of " << int(c.tail[0]);
    }
}

TEST_F(DosMachineTest, TakesTheTailFromTavoTailNulBytesIncluded) {
    // A child tail as the loader gives it: "C", a blank and a record with NULs.
    std::string hex =
        "06"
        "43"
        "20"
        "59"
        "00"
        "00"
        "4E"
        "0D";
    // The first byte, 06, counts the six bytes 43 20 59 00 00 4E; the closing 0D is not counted.
    // The host argument "ignored" must not show up, because a valid TAVO_TAIL wins over argv.
    ScopedEnv tail("TAVO_TAIL", hex.c_str());
    ASSERT_EQ(start({"/host/path/TAVOMENM.EXE", "ignored"}), DOS_OK);
    const uint8_t* t = machine_command_tail();
    const uint8_t expected[] = {6, 'C', ' ', 'Y', 0, 0, 'N', 13};
    EXPECT_EQ(memcmp(t, expected, sizeof expected), 0);
    // The split stops at the first NUL, so the N is in the raw tail but in no argument. A program
    // that wants the whole record has to read machine_command_tail.
    EXPECT_EQ(arguments(), (std::vector<std::string>{"C", "Y"}));
    // The start uses the variable up: it is gone from the host's environment and from the DOS one,
    // so programs started from here do not inherit this tail.
    EXPECT_EQ(getenv("TAVO_TAIL"), nullptr);
    EXPECT_EQ(env_value("TAVO_TAIL"), "<none>");
}

TEST_F(DosMachineTest, BuildsTheTailFromHostArgumentsOtherwise) {
    const struct {
        // Values that are no whole tail are passed over without an error: "0" is half a byte, "GG"
        // is not hex, and "0541" promises five bytes but brings one.
        const char* hex;  // TAVO_TAIL, or nullptr
    } cases[] = {{nullptr}, {"0"}, {"GG"}, {"0541"}, {""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex ? c.hex : "(none)");
        ScopedEnv tail("TAVO_TAIL", c.hex);
        ASSERT_EQ(start({"TAVOEDIT", "C:\\MENU\\MAIN.MNU", "/X"}), DOS_OK);
        const uint8_t* t = machine_command_tail();
        std::string text(reinterpret_cast<const char*>(t + 1), t[0]);
        // Each argument gets a blank in front, the first one too, and the blanks count. Here that
        // is 1 + 16 for the path and 1 + 2 for /X, so the count is 20 and the CR stands at index
        // 21.
        EXPECT_EQ(text, " C:\\MENU\\MAIN.MNU /X");
        EXPECT_EQ(t[1 + t[0]], 13);
        EXPECT_EQ(arguments(), (std::vector<std::string>{"C:\\MENU\\MAIN.MNU", "/X"}));
        EXPECT_EQ(machine_arg(machine_arg_count()), nullptr);
    }
    // What does not fit the PC's 127 bytes is cut.
    std::string long_arg(300, 'x');
    // One blank and 125 of the 300 letters make the count of 126. With the count byte in front and
    // the CR at index 127 the tail fills exactly 128 bytes.
    ASSERT_EQ(start({"TAVOEDIT", long_arg.c_str()}), DOS_OK);
    EXPECT_EQ(machine_command_tail()[0], 126);
    EXPECT_EQ(machine_command_tail()[127], 13);
}

TEST_F(DosMachineTest, ArgumentZeroIsTheProgramsDosName) {
    make_file("C/MENU/TAVOEDIT.EXE");
    std::string host_file = host("C/MENU/TAVOEDIT.EXE").string();
    // A host path inside the machine folder is turned round: the part below the folder,
    // C/MENU/TAVOEDIT.EXE, becomes C:\MENU\TAVOEDIT.EXE. A name already in DOS form is kept, and
    // its file need not exist; none was made for TAVOMENM.EXE.
    ASSERT_EQ(start({host_file.c_str()}), DOS_OK);
    EXPECT_STREQ(machine_arg(0), "C:\\MENU\\TAVOEDIT.EXE");
    ASSERT_EQ(start({"C:\\MENU\\TAVOMENM.EXE"}), DOS_OK);
    EXPECT_STREQ(machine_arg(0), "C:\\MENU\\TAVOMENM.EXE");
}

TEST_F(DosMachineTest, RefusesAMissingMachineFolderClearly) {
    {
        ScopedEnv none("TAVO_MACHINE", nullptr);
        // Calls machine_start directly, because start() would set TAVO_MACHINE to the good folder
        // and hide the case.
        char* argv[] = {const_cast<char*>("X"), nullptr};
        testing::internal::CaptureStderr();
        EXPECT_NE(machine_start(1, argv), DOS_OK);
        // The message has to name the variable, and below the missing folder, so that the user can
        // tell what to set right.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("TAVO_MACHINE"), std::string::npos);
    }
    {
        std::string missing = folder_.string() + "/nowhere";
        ScopedEnv gone("TAVO_MACHINE", missing.c_str());
        char* argv[] = {const_cast<char*>("X"), nullptr};
        testing::internal::CaptureStderr();
        EXPECT_NE(machine_start(1, argv), DOS_OK);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(missing), std::string::npos);
    }
    // A folder without drives is no machine.
    std::filesystem::remove_all(host("A"));
    // The fixture made only A and C, so the machine folder is still there but holds no drive.
    std::filesystem::remove_all(host("C"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(start({"X"}), DOS_INVALID_DRIVE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no drive"), std::string::npos);
}

// Without the key, prompts are open. Once the key is there, only "open" opens them, so a misspelt
// "lockd" or a missing value still locks. Case and blanks around key and value do not count, and
// the last of several lines wins.
TEST_F(DosMachineTest, PromptsAreLockedOnlyByTheSettingsFileAndAnyValueButOpenLocks) {
    struct Case {
        const char* ini;  // null: no file
        bool locked;
    } cases[] = {{nullptr, false},           {"display=mono\n", false},
                 {"prompts=locked\n", true}, {" Prompts = LOCKED \n", true},
                 {"prompts=open\n", false},  {"prompts=lockd\n", true},
                 {"prompts=\n", true},       {"prompts=locked\nprompts=open\n", false}};
    for (const Case& c : cases) {
        // The file of the case before must go first, or a case without a file would read the old
        // settings.
        std::filesystem::remove(host("MACHINE.INI"));
        if (c.ini) make_file("MACHINE.INI", c.ini);
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        EXPECT_EQ(machine_prompts_locked(), c.locked) << (c.ini ? c.ini : "no file");
    }
}

// The rule runs the other way from the prompts: only "pam" turns it on, and a misspelt "pma"
// leaves it off. Here too the last line wins, and case and blanks do not count.
TEST_F(DosMachineTest, TheLogonAsksPamOnlyWhenTheSettingSaysPam) {
    struct Case {
        const char* ini;  // null: no file
        bool pam;
    } cases[] = {{nullptr, false},
                 {"logon=pam\n", true},
                 {" Logon = PAM \n", true},
                 {"logon=users\n", false},
                 {"logon=pma\n", false},
                 {"logon=\n", false},
                 {"logon=pam\nlogon=users\n", false}};
    for (const Case& c : cases) {
        std::filesystem::remove(host("MACHINE.INI"));
        if (c.ini) make_file("MACHINE.INI", c.ini);
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        EXPECT_EQ(machine_logon_pam(), c.pam) << (c.ini ? c.ini : "no file");
    }
}

TEST_F(DosMachineTest, ReadsTheSettingsFileAndTheVariablesOverrideIt) {
    make_file("MACHINE.INI",
              "# the machine\n"
              "display = mono\n"
              "\n"
              "; printer next\n"
              "printer=OUT.PRN\n"
              "drives=12\n"
              "nonsense line\n"
              "unknown=1\n");
    // Both variables are taken away first, since a value from the tester's shell would override
    // the file under test.
    ScopedEnv display("TAVO_DISPLAY", nullptr);
    ScopedEnv printer("TAVO_PRINTER", nullptr);
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    EXPECT_TRUE(machine_is_mono());
    EXPECT_EQ(machine_drive_count(), 12);
    // A plain printer name is taken as a file in the machine folder.
    EXPECT_EQ(std::string(g_machine.printer), host("OUT.PRN").string());
    {
        ScopedEnv colour("TAVO_DISPLAY", "color");
        ScopedEnv pipe("TAVO_PRINTER", "|lpr -P desk");
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        EXPECT_FALSE(machine_is_mono());
        // A value that begins with '|' is kept as it stands and gets no folder in front.
        EXPECT_STREQ(g_machine.printer, "|lpr -P desk");
    }
    // Bad values keep the defaults.
    make_file("MACHINE.INI", "display=purple\ndrives=99\ndrives=x\n");
    // The inner variables are gone again, so only the file speaks. Neither 99 nor x is accepted as
    // a number of drives, which leaves 5, and an unknown display leaves colour.
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    EXPECT_FALSE(machine_is_mono());
    EXPECT_EQ(machine_drive_count(), 5);
    std::filesystem::remove(host("MACHINE.INI"));
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    EXPECT_EQ(std::string(g_machine.printer), host("PRINTER.TXT").string());
}

TEST_F(DosMachineTest, StartsInTheHostDirectoryWhenItLiesOnADrive) {
    make_dir("C/MENU/SUB");
    ASSERT_EQ(chdir(host("C/MENU/SUB").c_str()), 0);
    ASSERT_EQ(start({"X"}), DOS_OK);
    char cwd[DOS_MAX_DIR + 1];
    // Drives are counted in two ways: dos_get_drive has 0 for A and 2 for C, while dos_get_cwd has
    // 0 for the current drive, 1 for A and 3 for C. The directory comes without drive letter or
    // leading backslash, so a root is an empty text.
    EXPECT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_get_cwd(0, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "MENU\\SUB");

    ASSERT_EQ(chdir(host("A").c_str()), 0);
    ASSERT_EQ(start({"X"}), DOS_OK);
    EXPECT_EQ(dos_get_drive(), 0);

    // The host's root lies on no drive of the machine, so the program starts in the root of C.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(start({"X"}), DOS_OK);
    EXPECT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_get_cwd(0, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "");
}

TEST_F(DosMachineTest, EnvironmentGetsComspecAndChanges) {
    {
        ScopedEnv none("COMSPEC", nullptr);
        ASSERT_EQ(start({"X"}), DOS_OK);
        EXPECT_EQ(env_value("COMSPEC"), "C:\\COMMAND.COM");
    }
    {
        ScopedEnv own("COMSPEC", "A:\\SHELL.COM");
        ASSERT_EQ(start({"X"}), DOS_OK);
        EXPECT_EQ(env_value("COMSPEC"), "A:\\SHELL.COM");
    }
    // The host's COMSPEC has been put back by now, but the DOS environment was filled at the start
    // and keeps A:\SHELL.COM, as the checks below show.
    EXPECT_EQ(dos_setenv("PROMPT", "$P$G"), DOS_OK);
    EXPECT_EQ(env_value("PROMPT"), "$P$G");
    EXPECT_EQ(dos_setenv("PROMPT", "$N"), DOS_OK);
    EXPECT_EQ(env_value("PROMPT"), "$N");
    // env_value stops at the first match and would miss an old entry left behind the new one, so
    // the entries are counted.
    int prompts = 0;
    for (const char* const* e = dos_environment(); *e; ++e)
        prompts += strncmp(*e, "PROMPT=", 7) == 0;
    EXPECT_EQ(prompts, 1);
    // An empty value removes the entry instead of storing an empty one.
    EXPECT_EQ(dos_setenv("PROMPT", ""), DOS_OK);
    EXPECT_EQ(env_value("PROMPT"), "<none>");
    EXPECT_EQ(env_value("COMSPEC"), "A:\\SHELL.COM");  // the others stay whole
    EXPECT_EQ(dos_setenv("A=B", "x"), DOS_INVALID_FUNCTION);
    EXPECT_EQ(dos_setenv("", "x"), DOS_INVALID_FUNCTION);
    // A full environment says so and keeps what it has.
    std::string big(ENV_TEXT_SIZE, 'v');
    EXPECT_EQ(dos_setenv("BIG", big.c_str()), DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(env_value("COMSPEC"), "A:\\SHELL.COM");
}

TEST_F(DosMachineTest, SessionStateIsSharedByTheProgramsOfTheSession) {
    make_dir("C/MENU");
    make_dir("A/DISK");
    ASSERT_EQ(start({"TAVOMENU"}), DOS_OK);
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    EXPECT_TRUE(machine_in_session());
    const char* path = getenv("TAVO_SESSION");
    ASSERT_NE(path, nullptr);
    std::string session = path;
    // The path has to be in both environments: the host's, which a forked child inherits, and the
    // DOS one.
    EXPECT_EQ(env_value("TAVO_SESSION"), session);
    struct stat st;
    ASSERT_EQ(stat(session.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(session.rfind(folder_.string() + "/.session/", 0), 0u);

    // This program has its copy of the state; another program of the
    // session changes directory and drive while this one waits for it.
    dos_get_drive();
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("TAVOMENM"), nullptr};
        // TAVO_SESSION comes along through the fork, but TAVO_MACHINE was only set while start()
        // ran.
        setenv("TAVO_MACHINE", folder_.c_str(), 1);
        // Changing the directory of A does not make A current, so the drive is set separately. The
        // comma expressions carry on the chain after calls whose results are not used here.
        bool ok = machine_start(1, argv) == DOS_OK && machine_in_session() &&
                  dos_chdir("C:\\MENU") == DOS_OK && dos_chdir("A:\\DISK") == DOS_OK &&
                  (dos_set_drive(0), dos_get_drive() == 0) && (dos_set_break(1), true);
        // _exit ends the child on the spot. Returning from the test would run TearDown in the
        // child and remove the folder the parent still works in.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // It waited outside dos_exec, as the loader does, so it says so.
    machine_session_changed();

    char cwd[DOS_MAX_DIR + 1];
    EXPECT_EQ(dos_get_drive(), 0);
    ASSERT_EQ(dos_get_cwd(3, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "MENU");
    EXPECT_EQ(dos_get_break(), 1);
    // Making the start-up drive current again keeps what the other one did.
    dos_set_drive(2);
    ASSERT_EQ(dos_get_cwd(0, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "MENU");
    ASSERT_EQ(dos_get_cwd(1, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "DISK");

    // A damaged file leaves the last good state in use.
    {
        // "r+" writes over the first seven bytes and leaves the rest, so the file keeps its length
        // and only its content is bad.
        FILE* f = fopen(session.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        fputs("garbage", f);
        fclose(f);
    }
    // Forces a new read. The record is refused, and the drive stays at 2, as set above.
    machine_session_changed();
    EXPECT_EQ(dos_get_drive(), 2);

    machine_session_end();
    EXPECT_FALSE(machine_in_session());
    EXPECT_NE(stat(session.c_str(), &st), 0);
    EXPECT_EQ(getenv("TAVO_SESSION"), nullptr);
    EXPECT_EQ(env_value("TAVO_SESSION"), "<none>");
}

// The copy of the session state is read again when the file changed, at
// once, whoever wrote it; a file that did not change is not read again.
TEST_F(DosMachineTest, SessionStateIsReadAgainWhenTheFileChanged) {
    make_dir("C/MENU");
    ASSERT_EQ(start({"TAVOMENU"}), DOS_OK);
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    std::string session = getenv("TAVO_SESSION");
    // Runs a second program that joins the session, sets the drive and ends. The parent does not
    // call machine_session_changed afterwards, so it must notice the change by itself.
    auto other_program_sets_drive = [&](int drive) {
        pid_t pid = fork();
        if (pid == 0) {
            char* argv[] = {const_cast<char*>("TAVOMENM"), nullptr};
            setenv("TAVO_MACHINE", folder_.c_str(), 1);
            _exit(machine_start(1, argv) == DOS_OK && (dos_set_drive(drive), true) ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    // Puts the file's times ten seconds back, so that it no longer looks freshly written.
    auto age_file = [&] {
        timespec old[2] = {{time(nullptr) - 10, 0}, {time(nullptr) - 10, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, session.c_str(), old, 0), 0);
    };
    EXPECT_EQ(dos_get_drive(), 2);
    other_program_sets_drive(0);  // in the same moment as this program's read
    EXPECT_EQ(dos_get_drive(), 0);
    age_file();
    EXPECT_EQ(dos_get_drive(), 0);
    other_program_sets_drive(2);  // long after
    EXPECT_EQ(dos_get_drive(), 2);

    // Bytes changed behind the file's time and size are not looked at.
    age_file();
    // This read ties the copy to the aged time. That time is noted next, and putting it back after
    // the other program's write makes the file look unchanged.
    EXPECT_EQ(dos_get_drive(), 2);
    struct stat before;
    ASSERT_EQ(stat(session.c_str(), &before), 0);
    other_program_sets_drive(0);
    timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, session.c_str(), same, 0), 0);
    EXPECT_EQ(dos_get_drive(), 2);
    // Drops the trust in time and size, so the drive 0 written by the other program is found at
    // last.
    machine_session_changed();
    EXPECT_EQ(dos_get_drive(), 0);
    machine_session_end();
}

// Where a program of the session starts: at the session's drive and
// directory while its record can be read, whatever the host's directory;
// at the host's directory when the record is damaged, as a program on its
// own starts.
TEST_F(DosMachineTest, AProgramStartsWhereTheSessionIsOrElseWhereTheHostIs) {
    make_dir("C/MENU/SUB");
    make_dir("A/DISK");
    ASSERT_EQ(start({"TAVOMENU"}), DOS_OK);
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    std::string session = getenv("TAVO_SESSION");
    // The session now stands on A, in DISK, while C is still at its root. A child placed in the
    // host's C/MENU/SUB can thus show which of the two it followed.
    ASSERT_EQ(dos_chdir("A:\\DISK"), DOS_OK);
    dos_set_drive(0);
    // A program started from the host's C:\MENU\SUB: its drive and A's
    // directory, 1 + 10 * drive + (1 when A's directory is DISK).
    auto started_at = [&](bool in_session) {
        pid_t pid = fork();
        if (pid == 0) {
            char* argv[] = {const_cast<char*>("TAVOMENM"), nullptr};
            setenv("TAVO_MACHINE", folder_.c_str(), 1);
            if (!in_session) unsetenv("TAVO_SESSION");
            // A real answer is at least 1, so exit status 0 is free to mean that something failed.
            if (chdir(host("C/MENU/SUB").c_str()) != 0 || machine_start(1, argv) != DOS_OK)
                _exit(0);
            char a[DOS_MAX_DIR + 1];
            char c[DOS_MAX_DIR + 1];
            if (dos_get_cwd(1, a) != DOS_OK || dos_get_cwd(3, c) != DOS_OK) _exit(0);
            bool c_is_sub = strcmp(c, "MENU\\SUB") == 0;
            // Another 100 is added when C's directory is MENU\SUB. A start on drive 2 there gives
            // 1 + 20 + 100 = 121, which still fits the eight bits of an exit status.
            _exit(1 + 10 * dos_get_drive() + (strcmp(a, "DISK") == 0 ? 1 : 0) +
                  (c_is_sub ? 100 : 0));
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case {
        const char* what;
        bool in_session;
        bool damaged;
        int expected;
    };
    // The damaged record must come last, because nothing repairs the file for a later case. It
    // expects the same 121 as having no session, while the good record gives 1 + 0 + 1 = 2.
    const Case cases[] = {
        {"the session's record", true, false, 1 + 0 + 1},
        {"no session", false, false, 1 + 20 + 100},
        {"a damaged record", true, true, 1 + 20 + 100},
    };
    for (const Case& c : cases) {
        if (c.damaged) {
            FILE* f = fopen(session.c_str(), "r+");
            ASSERT_NE(f, nullptr);
            fputs("garbage", f);
            fclose(f);
        }
        EXPECT_EQ(started_at(c.in_session), c.expected) << c.what;
    }
    machine_session_end();
}

TEST_F(DosMachineTest, ANewSessionClearsAwayTheFilesOfLoadersThatAreGone) {
    // A killed loader's folder: nobody holds its lock.
    make_file(".session/4242-dead/STATE", "left over");
    make_file(".session/4242-dead/TAVOMENU.DAT", "left over");
    // A live one: its lock is held (here by the test itself).
    make_file(".session/4343-live/STATE", "in use");
    int live = open((folder_.string() + "/.session/4343-live").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(live, 0);
    // The lock on the open folder is the sign of life; the 4343 in its name belongs to no loader
    // here.
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    // One being made just now, and the file of a loader of the older kind.
    make_file(".session/.new-4444-young/STATE", "being made");
    // A child that has ended and been waited for supplies a process number that no longer runs.
    // The older kind of file is named by that number alone.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    make_file(".session/" + std::to_string(dead), "left over");
    make_file(".session/notes", "not a session");

    ASSERT_EQ(start({"TAVOMENU"}), DOS_OK);
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    EXPECT_FALSE(exists(".session/4242-dead"));
    EXPECT_TRUE(exists(".session/4343-live/STATE"));
    EXPECT_TRUE(exists(".session/.new-4444-young/STATE"));
    EXPECT_FALSE(exists(".session/" + std::to_string(dead)));
    // What does not look like a session is left alone.
    EXPECT_TRUE(exists(".session/notes"));
    // Closing gives up the lock, and it happens before the fork. A child with a copy of this
    // descriptor would keep the lock held.
    close(live);

    // Once its loader is gone, the next start clears the folder away; the
    // session that started first stays, as its loader lives.
    std::string own = getenv("TAVO_SESSION");
    pid_t next = fork();
    if (next == 0) {
        bool ok = start({"TAVOMENU"}) == DOS_OK && machine_session_begin() == DOS_OK;
        // The child ends its session by hand, because _exit skips TearDown.
        machine_session_end();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(exists(".session/4343-live"));
    struct stat st;
    EXPECT_EQ(stat(own.c_str(), &st), 0) << "a live session was cleared away";
}

TEST_F(DosMachineTest, EachSessionHasAStackFileOfItsOwnBehindTheOneName) {
    make_dir("C/MENU");
    make_dir("D/MENU");
    make_file("C/MENU/TAVOMENU.DAT", "the shared folder's file");
    ASSERT_EQ(start({"TAVOMENU"}), DOS_OK);
    ASSERT_EQ(dos_chdir("C:\\MENU"), DOS_OK);
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    std::string folder = getenv("TAVO_SESSION");
    // Cuts the file name off the path and leaves the session's own folder.
    folder.resize(folder.rfind('/'));

    // This array hides the fixture's host() for the rest of the test, so host paths are put
    // together from folder_ below.
    char host[4096];
    // The short forms depend on the dos_chdir to C:\MENU above. Lower case and a way round through
    // ".." must lead to the same file too.
    for (const char* name : {"C:\\MENU\\TAVOMENU.DAT", "\\menu\\tavomenu.dat", "TAVOMENU.DAT",
                             "C:\\MENU\\..\\MENU\\TAVOMENU.DAT"}) {
        ASSERT_EQ(dos_resolve(name, host, sizeof host), DOS_OK) << name;
        EXPECT_EQ(std::string(host), folder + "/TAVOMENU.DAT") << name;
    }
    // Another drive's file of that name is an ordinary file.
    ASSERT_EQ(dos_resolve("D:\\MENU\\TAVOMENU.DAT", host, sizeof host), DOS_OK);
    EXPECT_EQ(std::string(host), folder_.string() + "/D/MENU/TAVOMENU.DAT");

    int handle = -1, done = 0;
    // The shared folder does hold a file of that name, but the session does not fall back on it:
    // until the session makes its own, the name is not found.
    ASSERT_EQ(dos_open("C:\\MENU\\TAVOMENU.DAT", DOS_READ, &handle), DOS_FILE_NOT_FOUND);
    ASSERT_EQ(dos_create("C:\\MENU\\TAVOMENU.DAT", 0, &handle), DOS_OK);
    ASSERT_EQ(dos_write(handle, "OWN", 3, &done), DOS_OK);
    dos_close(handle);
    EXPECT_EQ(text_of(folder + "/TAVOMENU.DAT"), "OWN");
    EXPECT_EQ(text_of(folder_.string() + "/C/MENU/TAVOMENU.DAT"), "the shared folder's file");

    // A program of the session finds the same file under the same name.
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("TAVOMENM"), nullptr};
        setenv("TAVO_MACHINE", folder_.c_str(), 1);
        char seen[4096];
        // The child changes no directory, so deleting by the bare name also shows that it started
        // in the session's C:\MENU.
        bool ok = machine_start(1, argv) == DOS_OK && machine_in_session() &&
                  dos_resolve("\\MENU\\TAVOMENU.DAT", seen, sizeof seen) == DOS_OK &&
                  folder + "/TAVOMENU.DAT" == seen && dos_delete("TAVOMENU.DAT") == DOS_OK;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    EXPECT_NE(stat((folder + "/TAVOMENU.DAT").c_str(), &st), 0);

    // The end of the session takes its folder with it, and all it holds.
    ASSERT_EQ(dos_create("C:\\MENU\\TAVOMENU.DAT", 0, &handle), DOS_OK);
    dos_close(handle);
    char kept[4096];
    ASSERT_TRUE(machine_session_file("HISTORY", kept, sizeof kept));
    EXPECT_EQ(std::string(kept), folder + "/HISTORY");
    // machine_session_file only gave the path, so the file is made here to give the end of the
    // session something more to remove.
    fclose(fopen(kept, "w"));
    machine_session_end();
    EXPECT_NE(stat(folder.c_str(), &st), 0);
    // With the session over, the name means the ordinary file on drive C again.
    ASSERT_EQ(dos_resolve("C:\\MENU\\TAVOMENU.DAT", host, sizeof host), DOS_OK);
    EXPECT_EQ(std::string(host), folder_.string() + "/C/MENU/TAVOMENU.DAT");
}

TEST_F(DosMachineTest, ASessionFileThatIsGoneLeavesTheProgramOnItsOwn) {
    std::string gone = folder_.string() + "/.session/999999/STATE";
    ScopedEnv session("TAVO_SESSION", gone.c_str());
    // A TAVO_SESSION that leads nowhere does not stop the start. The program runs outside a
    // session, and its directory calls still work.
    ASSERT_EQ(start({"X"}), DOS_OK);
    EXPECT_FALSE(machine_in_session());
    EXPECT_EQ(dos_chdir("C:\\"), DOS_OK);
}

// The values sit at the edges: 25 is drive Z, the offset is negative and too large for 32 bits,
// and the last directory has the full DOS_MAX_DIR letters, its closing zero coming from the
// cleared record.
TEST_F(DosMachineTest, SessionRecordRoundTrips) {
    SessionState s{};
    s.current_drive = 25;
    s.break_on = 1;
    s.clock_offset_ms = -123456789012LL;
    strcpy(s.cwd[2], "MENU\\SUB");
    memset(s.cwd[25], 'Z', DOS_MAX_DIR);
    s.stack_drive = 3;
    uint8_t bytes[SESSION_RECORD_SIZE];
    session_encode(s, bytes);
    SessionState back{};
    ASSERT_TRUE(session_decode(bytes, &back));
    EXPECT_EQ(back.current_drive, 25);
    EXPECT_EQ(back.break_on, 1);
    EXPECT_EQ(back.clock_offset_ms, -123456789012LL);
    EXPECT_STREQ(back.cwd[2], "MENU\\SUB");
    EXPECT_EQ(std::string(back.cwd[25]), std::string(DOS_MAX_DIR, 'Z'));
    EXPECT_EQ(back.stack_drive, 3);
    // A negative number has to come back with its sign, not as a large positive one.
    s.stack_drive = -1;
    session_encode(s, bytes);
    ASSERT_TRUE(session_decode(bytes, &back));
    EXPECT_EQ(back.stack_drive, -1);
    // One flipped bit is enough for the record to be refused. The session tests above depend on
    // this when they write over the file.
    bytes[20] ^= 1;
    EXPECT_FALSE(session_decode(bytes, &back));
}

TEST_F(DosMachineTest, MemoryComesFromTheHost) {
    uint32_t paragraphs = dos_largest_free_paragraphs();
    // A paragraph is 16 bytes, so 640 KB are 40960 of them.
    EXPECT_GT(paragraphs, 640u * 1024 / 16);  // any host has more than a PC
}

}  // namespace
