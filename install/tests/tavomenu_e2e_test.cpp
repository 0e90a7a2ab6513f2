// The installed system: `cmake --install` of this build into a staging
// folder (DESTDIR), then the installed tavomenu command in a real
// pseudo-terminal, started with an empty home, as a login shell, with
// --machine, and refusing a command given to a login shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

namespace fs = std::filesystem;

// Installs the build once into a staging folder and runs the installed command from there in a
// pseudo-terminal. The suite setup stores the folder and the status of cmake, which SetUp checks
// before each case; a case then gets its own empty home and a minimal environment, so the machine
// folder it finds was made by its own runs. Most sessions go through reach_main_menu and end with
// leave, whose result is the exit status of the command.
std::string cache_value(const std::string& key) {
    std::ifstream cache(TestMachine::build_dir() + "/CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line)) {
        size_t colon = line.find(':');
        // Cache lines have the form KEY:TYPE=VALUE. Comparing everything up to the colon matches
        // the whole key, so a longer key with the same beginning is not taken.
        if (colon != std::string::npos && line.compare(0, colon, key) == 0)
            return line.substr(line.find('=') + 1);
    }
    return "";
}

// One staged installation for all the cases: it copies the whole diskette.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        stage_folder_ = new MachineFolder("tavo-stage", {});
        stage_ = new std::string(stage_folder_->path());
        std::string cmake = cache_value("CMAKE_COMMAND");
        if (cmake.empty()) cmake = "cmake";
        std::string command = "DESTDIR='" + *stage_ + "' '" + cmake + "' --install '" +
                              TestMachine::build_dir() + "' --prefix /usr/local > '" + *stage_ +
                              "/install.log' 2>&1";
        status_ = std::system(command.c_str());
    }
    static void TearDownTestSuite() {
        delete stage_folder_;
        delete stage_;
    }
    void SetUp() override {
        ASSERT_EQ(status_, 0) << "cmake --install failed; see " << *stage_ << "/install.log";
        ASSERT_TRUE(home_folder_.make("tavo-home"));
        home_ = home_folder_.path();
        ASSERT_FALSE(home_.empty());
    }
    static std::string installed(const std::string& relative) {
        return *stage_ + "/usr/local/" + relative;
    }
    // The environment of a user who has never run it: an empty home, no
    // machine named, no XDG folders.
    std::vector<std::string> fresh_env() const {
        std::vector<std::string> env = {"HOME=" + home_, "PATH=/usr/bin:/bin"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
            if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
        return env;
    }
    // Through the date prompt of the default configuration to the main menu.
    static bool reach_main_menu(PtyScreen& screen) {
        if (!screen.wait_for_text("Press return when ready.", 30000)) return false;
        screen.settle(200, 3000);
        screen.send(keys::RETURN);
        if (!screen.wait_for_text("Exit the Menu System", 20000)) return false;
        return screen.wait_for_text("Return - Execute Item", 5000);
    }
    static int leave(PtyScreen& screen) {
        screen.settle(200, 3000);
        screen.send(keys::UP);  // from the first item round to the last, Exit
        screen.settle(200, 3000);
        screen.send(keys::RETURN);
        return screen.wait_exit(15000);
    }
    static MachineFolder* stage_folder_;
    static std::string* stage_;
    static int status_;
    MachineFolder home_folder_;
    std::string home_;
};
MachineFolder* Installed::stage_folder_ = nullptr;
std::string* Installed::stage_ = nullptr;
// Starts as a failure, so a setup that did not get as far as running cmake is not taken for a
// success.
int Installed::status_ = -1;

// The library folder differs between systems, so it is read from the build's cache, with lib as
// the fallback. The walk goes over the source diskette, subfolders included, so it finds files
// missing from the installation but not extra ones.
TEST_F(Installed, PutsTheCommandTheToolsTheDisketteAndTheManualPagesInPlace) {
    for (const char* tool : {"tavomenu", "tavo-menu", "tavo-help", "tavo-users"}) {
        EXPECT_EQ(access(installed(std::string("bin/") + tool).c_str(), X_OK), 0) << tool;
        EXPECT_TRUE(fs::exists(installed(std::string("share/man/man1/") + tool + ".1"))) << tool;
    }
    std::string lib = cache_value("CMAKE_INSTALL_LIBDIR");
    if (lib.empty()) lib = "lib";
    for (const auto& entry : fs::recursive_directory_iterator(TestMachine::diskette_dir())) {
        std::string relative = fs::relative(entry.path(), TestMachine::diskette_dir()).string();
        EXPECT_TRUE(fs::exists(installed(lib + "/tavomenu/diskette/" + relative))) << relative;
    }
}

TEST_F(Installed, AFreshUserReachesTheMainMenuAndGetsAMachineOfHisOwn) {
    PtyScreen screen;
    ASSERT_TRUE(screen.start({installed("bin/tavomenu")}, fresh_env(), home_));
    ASSERT_TRUE(reach_main_menu(screen)) << screen.dump();
    std::string machine = home_ + "/.local/share/tavomenu";
    EXPECT_TRUE(fs::exists(machine + "/A/INSTALL.EXE"));
    EXPECT_TRUE(fs::exists(machine + "/C/MENU/MAIN.MNU"));
    struct stat st;
    ASSERT_EQ(stat(machine.c_str(), &st), 0);
    // The mask 077 selects the permission bits of group and others; none may be set, as in mode
    // 0700.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the machine folder is its owner's alone";
    EXPECT_EQ(leave(screen), 0) << screen.dump();

    // The second start uses the machine as it is: the user's menu stays.
    std::ofstream(machine + "/C/MENU/MINE.TXT") << "mine";
    PtyScreen again;
    ASSERT_TRUE(again.start({installed("bin/tavomenu")}, fresh_env(), home_));
    ASSERT_TRUE(reach_main_menu(again)) << again.dump();
    EXPECT_TRUE(fs::exists(machine + "/C/MENU/MINE.TXT"));
    EXPECT_EQ(leave(again), 0) << again.dump();
}

TEST_F(Installed, AsALoginShellItGivesTheMenusAndRefusesACommand) {
    // A login shell is started as "-tavomenu".
    std::string dash = home_ + "/-tavomenu";
    // The link gives the staged program a name that begins with a dash without copying it.
    ASSERT_EQ(symlink(installed("bin/tavomenu").c_str(), dash.c_str()), 0);
    std::vector<std::string> env = fresh_env();
    // With this variable set the machine belongs in data/tavomenu instead of .local/share/tavomenu
    // under the home.
    env.push_back("XDG_DATA_HOME=" + home_ + "/data");
    PtyScreen screen;
    ASSERT_TRUE(screen.start({"./-tavomenu"}, env, home_));
    ASSERT_TRUE(reach_main_menu(screen)) << screen.dump();
    EXPECT_TRUE(fs::exists(home_ + "/data/tavomenu/C/MENU/MAIN.MNU"));
    EXPECT_EQ(leave(screen), 0) << screen.dump();

    // ssh host CMD, scp and sftp run the shell with -c.
    PtyScreen command;
    ASSERT_TRUE(command.start({installed("bin/tavomenu"), "-c", "ls /"}, env, home_));
    EXPECT_EQ(command.wait_exit(10000), 1);
    // The text is looked for after the exit, on what the screen has kept of the output.
    EXPECT_TRUE(command.wait_for_text("menus only", 2000)) << command.dump();
}

// What ssh runs for a command, for scp and for sftp: the shell with -c. The
// refusal must reach the client: a message on standard error, which ssh
// forwards, nothing on standard output, which scp and sftp would take for
// their protocol, and a failure status; and no machine is made for it.
TEST_F(Installed, ACommandForTheLoginShellIsRefusedOnStandardError) {
    struct Case {
        const char* argv0;  // a login shell is started as "-tavomenu"
        const char* command;
    };
    const Case CASES[] = {
        {"tavomenu", "scp -t /tmp"},
        {"tavomenu", "/usr/lib/openssh/sftp-server"},
        {"tavomenu", "ls /"},
        {"-tavomenu", "internal-sftp"},
    };
    std::string program = installed("bin/tavomenu");
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.argv0) + " -c " + c.command);
        std::string out = home_ + "/out", err = home_ + "/err";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int n = open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || n < 0 || dup2(n, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(127);
            std::string home = "HOME=" + home_;
            char* env[] = {home.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
            char* argv[] = {const_cast<char*>(c.argv0), const_cast<char*>("-c"),
                            const_cast<char*>(c.command), nullptr};
            execve(program.c_str(), argv, env);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream o(out), e(err);
        std::string stdout_text((std::istreambuf_iterator<char>(o)), {});
        std::string stderr_text((std::istreambuf_iterator<char>(e)), {});
        EXPECT_EQ(stdout_text, "");
        EXPECT_NE(stderr_text.find("commands, scp and sftp are refused"), std::string::npos)
            << stderr_text;
    }
    EXPECT_FALSE(fs::exists(home_ + "/.local/share/tavomenu"))
        << "a refused command made a machine";
}

// A folder named relative to where the command starts, made there on first
// use and found there again.
TEST_F(Installed, TakesAMachineFolderRelativeToWhereItStarts) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first use" : "again");
        PtyScreen screen;
        ASSERT_TRUE(screen.start({installed("bin/tavomenu"), "--machine", "here/machine"},
                                 fresh_env(), home_));
        ASSERT_TRUE(reach_main_menu(screen)) << screen.dump();
        EXPECT_TRUE(fs::exists(home_ + "/here/machine/C/MENU/TAVOCNFG.DAT"));
        EXPECT_EQ(leave(screen), 0) << screen.dump();
    }
}

TEST_F(Installed, TakesAMachineFolderTheHelpAndTheVersion) {
    std::string machine = home_ + "/elsewhere/machine";
    PtyScreen screen;
    ASSERT_TRUE(
        screen.start({installed("bin/tavomenu"), "--machine", machine}, fresh_env(), home_));
    ASSERT_TRUE(reach_main_menu(screen)) << screen.dump();
    EXPECT_TRUE(fs::exists(machine + "/C/MENU/TAVOCNFG.DAT"));
    EXPECT_FALSE(fs::exists(home_ + "/.local/share/tavomenu"));
    EXPECT_EQ(leave(screen), 0) << screen.dump();

    struct Case {
        const char* option;
        const char* shows;
        int status;
    };
    for (const Case& c :
         {Case{"--help", "usage: tavomenu", 0}, Case{"--version", "tavomenu 1.00", 0},
          Case{"--colour", "unknown option --colour", 1}}) {
        PtyScreen out;
        ASSERT_TRUE(out.start({installed("bin/tavomenu"), c.option}, fresh_env(), home_));
        EXPECT_EQ(out.wait_exit(10000), c.status) << c.option;
        EXPECT_TRUE(out.wait_for_text(c.shows, 2000)) << c.option << "\n" << out.dump();
    }
    EXPECT_FALSE(fs::exists(home_ + "/.local/share/tavomenu")) << "an option alone made a machine";
}

}  // namespace
