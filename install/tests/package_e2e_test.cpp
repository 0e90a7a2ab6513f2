// The Debian package of this build, as `make deb` makes it: built by
// scripts/deb.sh, listed, checked by lintian, and unpacked; the unpacked
// tavomenu then runs in a real pseudo-terminal to the first menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

namespace fs = std::filesystem;

// The command's output and its exit status.
int run(const std::string& command, std::string* output) {
    // Emptied first, so that the caller's string holds the output of this command alone and may be
    // used again.
    output->clear();
    // The redirection is added to the end of the text, so in a pipeline it covers the last command
    // alone. The exit status, too, is that of the last command.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) output->append(buffer.data(), n);
    // pclose waits for the shell and gives a wait status, not an exit code. A command ended by a
    // signal gives -1, which no caller takes for success.
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A set makes comparisons independent of the order of the lines; blank lines and repeats drop out.
std::set<std::string> lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.insert(line);
    return out;
}

// One package for all the cases.
class Package : public ::testing::Test {
  protected:
    // Building the package is slow, so it is done once for the suite. A failed build is not
    // reported here: deb_ stays empty, and SetUp then fails each test with the log.
    static void SetUpTestSuite() {
        place_ = new MachineFolder("tavo-deb", {});
        folder_ = new std::string(place_->path());
        deb_ = new std::string;
        log_ = new std::string;
        std::string out;
        int status = run("'" + TestMachine::source_dir() + "/scripts/deb.sh' '" +
                             TestMachine::build_dir() + "' '" + *folder_ + "'",
                         &out);
        *log_ = out;
        // The script has to print the package's path as its last line. With "building\n/x/a.deb\n"
        // the trailing newline goes and the text after the last remaining one is kept; for a
        // single line, rfind gives npos and npos + 1 is 0, which keeps it whole.
        if (status == 0 && !out.empty()) {
            while (!out.empty() && out.back() == '\n') out.pop_back();
            *deb_ = out.substr(out.rfind('\n') + 1);
        }
    }
    static void TearDownTestSuite() {
        delete place_;
        delete folder_;
        delete deb_;
        delete log_;
    }
    void SetUp() override {
        ASSERT_FALSE(folder_->empty());
        ASSERT_TRUE(!deb_->empty() && fs::exists(*deb_)) << "scripts/deb.sh failed:\n" << *log_;
    }
    // The paths of the package's files, "./usr/bin/tavomenu" and so on.
    static std::set<std::string> contents() {
        std::string out;
        // tar lists directories too, with a slash at the end, so the set also holds entries such
        // as "./" and "./usr/". EXPECT is used because ASSERT cannot return from a function with a
        // result.
        EXPECT_EQ(run("dpkg-deb --fsys-tarfile '" + *deb_ + "' | tar -t", &out), 0) << out;
        return lines(out);
    }
    // A control file of the package; "" when it has none of that name.
    static std::string control_file(const char* name) {
        std::string out;
        // When the file is absent, the output holds an error text from dpkg-deb, which must not
        // pass for its content.
        return run("dpkg-deb --info '" + *deb_ + "' " + name, &out) == 0 ? out : "";
    }
    static MachineFolder* place_;
    static std::string* folder_;
    static std::string* deb_;
    static std::string* log_;
};
MachineFolder* Package::place_ = nullptr;
std::string* Package::folder_ = nullptr;
std::string* Package::deb_ = nullptr;
std::string* Package::log_ = nullptr;

TEST_F(Package, HoldsTheProgramsTheDisketteTheManualPagesAndTheDocuments) {
    std::set<std::string> files = contents();
    std::vector<std::string> wanted = {"./usr/share/doc/tavomenu/copyright",
                                       "./usr/share/doc/tavomenu/changelog.gz"};
    for (const char* tool : {"tavomenu", "tavo-menu", "tavo-help", "tavo-users"}) {
        wanted.push_back(std::string("./usr/bin/") + tool);
        wanted.push_back(std::string("./usr/share/man/man1/") + tool + ".1.gz");
    }
    // The list is taken from the build's diskette folder, subfolders included, so a file added
    // there is expected in the package without a change here.
    for (const auto& entry : fs::recursive_directory_iterator(TestMachine::diskette_dir()))
        if (entry.is_regular_file())
            wanted.push_back("./usr/lib/tavomenu/diskette/" +
                             fs::relative(entry.path(), TestMachine::diskette_dir()).string());
    for (const std::string& path : wanted) EXPECT_TRUE(files.count(path)) << path;
    // rfind with position 0 tests for a prefix. The bare "./" is the archive's entry for the root
    // directory.
    for (const std::string& path : files)
        EXPECT_TRUE(path.rfind("./usr/", 0) == 0 || path.rfind("./etc/", 0) == 0 || path == "./")
            << "outside /usr and /etc: " << path;
    for (const std::string& path : files)
        EXPECT_EQ(path.find("/usr/local"), std::string::npos) << path;
}

TEST_F(Package, KeepsWhatTheInstallPutsUnderEtcAsConffiles) {
    // Whatever the install rules put under etc (the PAM service, say)
    // lands in /etc and is the administrator's to change.
    std::string stage = *folder_ + "/stage";
    std::string out;
    // DESTDIR puts the files below the stage folder while the prefix stays /usr, so the machine's
    // own /usr is not touched.
    ASSERT_EQ(run("DESTDIR='" + stage + "' cmake --install '" + TestMachine::build_dir() +
                      "' --prefix /usr",
                  &out),
              0)
        << out;
    std::set<std::string> expected;
    // An install rule with a relative etc lands in /usr/etc under this prefix, and one with an
    // absolute path in /etc. The package is to hold both under /etc, so stage/usr/etc/a/b is
    // expected as /etc/a/b.
    for (const char* etc : {"/etc", "/usr/etc"}) {
        if (!fs::exists(stage + etc)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(stage + etc))
            if (entry.is_regular_file())
                expected.insert("/etc/" + fs::relative(entry.path(), stage + etc).string());
    }
    // With nothing under etc the expected set is empty, and a package without a conffiles list
    // gives an empty set too.
    EXPECT_EQ(lines(control_file("conffiles")), expected);
    std::set<std::string> files = contents();
    for (const std::string& path : expected) EXPECT_TRUE(files.count("." + path)) << path;
}

TEST_F(Package, ListsItsShellForChshAndTakesItAwayOnRemoval) {
    std::string postinst = control_file("postinst");
    EXPECT_NE(postinst.find("add-shell /usr/bin/tavomenu"), std::string::npos) << postinst;
    std::string postrm = control_file("postrm");
    EXPECT_NE(postrm.find("remove-shell /usr/bin/tavomenu"), std::string::npos) << postrm;
    std::string control = control_file("control");
    // The fields are searched for as parts of the text, so a version with a suffix after 1.00
    // still matches. debianutils is required because it provides add-shell and remove-shell.
    for (const char* field :
         {"Package: tavomenu", "Version: 1.00", "Depends: ", "debianutils", "Description: "})
        EXPECT_NE(control.find(field), std::string::npos) << field << "\n" << control;
    // The scripts must run under a plain POSIX shell.
    std::string script = *folder_ + "/postinst";
    std::ofstream(script) << postinst;
    std::string out;
    // With -n the shell reads the script for syntax errors and runs none of it, so the machine's
    // list of shells stays as it is.
    EXPECT_EQ(run("sh -n '" + script + "'", &out), 0) << out;
}

TEST_F(Package, LintianFindsNoError) {
    std::string out;
    // A machine without lintian fails this test instead of passing it unchecked.
    ASSERT_EQ(run("command -v lintian", &out), 0)
        << "lintian is not installed (scripts/deps.sh test)";
    EXPECT_EQ(run("lintian --fail-on error '" + *deb_ + "'", &out), 0) << out;
    EXPECT_EQ(out.find("\nE: "), std::string::npos) << out;
}

TEST_F(Package, TheUnpackedCommandReachesTheFirstMenu) {
    std::string root = *folder_ + "/root";
    std::string out;
    // Extracting with -x needs no root rights and runs no maintainer scripts.
    ASSERT_EQ(run("dpkg-deb -x '" + *deb_ + "' '" + root + "'", &out), 0) << out;
    std::string home = *folder_ + "/home";
    fs::create_directories(home);
    // The command gets these variables and no others, apart from the sanitizer and temporary
    // folder settings passed on below. The new HOME makes this a first start.
    std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
        if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
    PtyScreen screen;
    ASSERT_TRUE(screen.start({root + "/usr/bin/tavomenu"}, env, home));
    ASSERT_TRUE(screen.wait_for_text("Press return when ready.", 30000)) << screen.dump();
    // The screen is given time to come to rest before each key, so that the key is not sent in the
    // middle of drawing.
    screen.settle(200, 3000);
    screen.send(keys::RETURN);
    ASSERT_TRUE(screen.wait_for_text("Exit the Menu System", 20000)) << screen.dump();
    // Drive C lives under HOME, so this file shows that the first start has filled C:\MENU there.
    EXPECT_TRUE(fs::exists(home + "/.local/share/tavomenu/C/MENU/TAVOMENM.EXE"));
    screen.settle(200, 3000);
    screen.send(keys::UP);  // round to the last item, Exit
    screen.settle(200, 3000);
    screen.send(keys::RETURN);
    EXPECT_EQ(screen.wait_exit(15000), 0) << screen.dump();
}

}  // namespace
