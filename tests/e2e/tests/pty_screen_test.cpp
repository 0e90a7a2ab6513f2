// The harness itself: what a program writes shows on the screen with its
// colours, queries are answered, keys arrive, exits are seen, and a test
// machine is laid out and removed.
#include "tests/e2e/pty_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Wraps a script as the argv for bash by its full path; the scripts below use bash's own read -d
// and -n, ${x:2} and printf %q, which a plain sh need not have.
std::vector<std::string> sh(const std::string& script) {
    return {"/bin/bash", "-c", script};
}

TEST(PtyScreen, ShowsTextColoursAndCursor) {
    PtyScreen s;
    // Escape sequences count cells from 1 and the accessors from 0, so ESC [3;10H is row 2, column
    // 9, and the three letters of "end" leave the cursor at column 12. Colours 31 and 44 read back
    // as indexes 1 and 4. The sleep keeps the program alive while the cells are checked.
    ASSERT_TRUE(
        s.start(sh("printf 'plain\\r\\n\\033[31;44mRB\\033[0m\\033[5mK\\033[0m\\033[3;10Hend'; "
                   "sleep 5"),
                {}));
    ASSERT_TRUE(s.wait_for_text("end")) << s.dump();
    EXPECT_EQ(s.row(0).substr(0, 6), "plain ");
    EXPECT_EQ(s.row(0).size(), 80u);
    EXPECT_EQ(s.fg(1, 0), 1);
    EXPECT_EQ(s.bg(1, 1), 4);
    EXPECT_EQ(s.fg(0, 0), -1);
    EXPECT_TRUE(s.blink(1, 2));
    EXPECT_FALSE(s.blink(1, 0));
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_col(), 12);
}

TEST(PtyScreen, AnswersCursorPositionQuery) {
    PtyScreen s;
    // The answer to ESC [6n is ESC [5;7R: read stops at the R and drops it, and ${x:2} cuts off
    // ESC and the bracket, leaving 5;7. Raw mode is needed because the answer ends without a
    // newline, and -echo keeps it off the screen.
    ASSERT_TRUE(s.start(sh("stty raw -echo; printf '\\033[5;7H\\033[6n'; IFS= read -r -d R x; "
                           "printf '\\033[1;1Hgot:%s.' \"${x:2}\"; sleep 5"),
                        {}));
    EXPECT_TRUE(s.wait_for_text("got:5;7.")) << s.dump();
}

TEST(PtyScreen, KeysReachTheProgramAndExitIsSeen) {
    PtyScreen s;
    ASSERT_TRUE(
        s.start(sh("stty raw -echo; IFS= read -r -n 3 x; printf 'read:%q' \"$x\"; exit 3"), {}));
    // Gives bash time to run stty, so that the keys do not meet a terminal still in line mode with
    // echo.
    s.settle(100, 1000);
    s.send(std::string("a") + keys::ESC + "b");
    EXPECT_TRUE(s.wait_for_text("read:$'a\\Eb'")) << s.dump();
    EXPECT_EQ(s.wait_exit(), 3);
    EXPECT_FALSE(s.running());
}

TEST(PtyScreen, EnvironmentAndDirectoryAndSize) {
    PtyScreen s;
    ASSERT_TRUE(s.start(sh("printf '%s|%s|%s|' \"$TERM\" \"$FOO\" \"$PWD\"; stty size; sleep 5"),
                        {"FOO=bar"}, "/", 30, 100));
    EXPECT_TRUE(s.wait_for_text("xterm-256color|bar|/|30 100")) << s.dump();
    EXPECT_EQ(s.row(0).size(), 100u);
}

TEST(PtyScreen, WaitForTextTimesOutAndUnknownProgramFails) {
    PtyScreen s;
    // The start itself succeeds; the missing program shows only later, as exit status 127, the
    // shell's convention for a command not found.
    ASSERT_TRUE(s.start({"/nonexistent/program"}, {}));
    EXPECT_FALSE(s.wait_for_text("never", 200));
    EXPECT_EQ(s.wait_exit(), 127);
}

TEST(PtyScreen, ResizeReachesTheProgram) {
    PtyScreen s;
    // Bash runs a trap only once the foreground command has ended, so the short sleeps let it
    // answer a resize within about 50 ms.
    ASSERT_TRUE(s.start(sh("trap 'printf \"\\033[1;1H%s\" \"$(stty size)\"' WINCH; "
                           "printf ready; while :; do sleep 0.05; done"),
                        {}));
    // The trap is set before "ready" is printed; a SIGWINCH arriving earlier would be ignored by
    // default and the new size never printed.
    ASSERT_TRUE(s.wait_for_text("ready"));
    s.resize(20, 60);
    EXPECT_TRUE(s.wait_for_text("20 60")) << s.dump();
}

TEST(PtyScreen, DestructorEndsTheProgramGroup) {
    int pid;
    {
        PtyScreen s;
        ASSERT_TRUE(s.start(sh("sleep 30 & wait"), {}));
        s.settle(100, 500);
        pid = s.pid();
    }
    // Signal 0 only asks whether the pid exists. An ended child not yet waited for would still
    // count, so this needs the destructor to reap it too.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(PtyScreen, SeesLineModeAndBlankScreen) {
    PtyScreen s;
    // The first sleep leaves a window in which the terminal is untouched: settle returns after 200
    // ms at the latest, before stty runs at 300 ms. As x is printed after stty, seeing it proves
    // that raw mode is set.
    ASSERT_TRUE(s.start(sh("sleep 0.3; stty raw -echo; printf x; sleep 5"), {}));
    s.settle(50, 200);
    EXPECT_TRUE(s.line_mode());
    EXPECT_TRUE(s.blank());
    ASSERT_TRUE(s.wait_for_text("x"));
    EXPECT_FALSE(s.line_mode());
    EXPECT_FALSE(s.blank());
}

TEST(TestMachine, LaysOutDrivesConfigAndCleansUp) {
    std::string folder;
    {
        TestMachine m(false);
        folder = m.folder();
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(m.exists("A"));
        EXPECT_TRUE(m.exists("C"));
        m.write_config("Y00YN05NN0000N00NNNNNNN");
        std::string cfg = m.read_file("C/MENU/TAVOCNFG.DAT");
        ASSERT_EQ(cfg.size(), 32u);
        EXPECT_EQ(cfg.substr(0, 23), "Y00YN05NN0000N00NNNNNNN");
        EXPECT_EQ(cfg.substr(23), std::string(9, '\0'));
        // The length is given because a string built from the bare literal would end at the zero
        // byte.
        m.write_file("C/X.TXT", std::string("a\0b", 3));
        EXPECT_EQ(m.read_file("C/X.TXT"), std::string("a\0b", 3));
        EXPECT_EQ(m.host_path("C/X.TXT"), folder + "/C/X.TXT");
        bool has_machine = false;
        for (const auto& e : m.env()) has_machine |= e == "TAVO_MACHINE=" + folder;
        EXPECT_TRUE(has_machine);
    }
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0);
}

}  // namespace

// ------------------------------------------------------- the machine folder

namespace {

// Uses lstat, so a link counts as present even when its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A failed ASSERT returns from this helper only, and the calling test goes on.
void put(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

TEST(MachineFolder, MakesTheDrivesAndRemovesEverythingButWhatLinksPointAt) {
    // Declared outside the block so that it outlives the folder whose link points at it.
    MachineFolder outside("tavo-outside", {});
    ASSERT_TRUE(outside.made());
    put(outside.host("KEEP.TXT"), "keep");
    std::string path;
    {
        MachineFolder m("tavo-folder", {"A", "C/MENU/SUB"});
        ASSERT_TRUE(m.made());
        path = m.path();
        EXPECT_NE(path.find("/tavo-folder-"), std::string::npos) << path;
        for (const char* d : {"A", "C", "C/MENU", "C/MENU/SUB"})
            EXPECT_TRUE(exists(m.host(d))) << d;
        put(m.host("C/MENU/SUB/X.TXT"), "x");
        // A link to a folder outside is removed, never followed.
        ASSERT_EQ(symlink(outside.path().c_str(), m.host("C/OUT").c_str()), 0);
        // A folder a test closed to its owner is opened up and removed.
        ASSERT_EQ(chmod(m.host("C/MENU").c_str(), 0), 0);
    }
    EXPECT_FALSE(exists(path)) << "left behind";
    EXPECT_TRUE(exists(outside.host("KEEP.TXT"))) << "removed through a link";
}

TEST(MachineFolder, MakeAgainStartsAFreshFolder) {
    MachineFolder m;
    EXPECT_FALSE(m.made());
    ASSERT_TRUE(m.make("tavo-again", {"C"}));
    // Copied, since the second make gives m another path.
    std::string first = m.path();
    put(m.host("C/OLD.TXT"), "old");
    ASSERT_TRUE(m.make("tavo-again", {"A"}));
    EXPECT_FALSE(exists(first)) << "the folder before is removed";
    EXPECT_TRUE(exists(m.host("A")));
    EXPECT_FALSE(exists(m.host("C/OLD.TXT")));
    m.remove();
    EXPECT_FALSE(m.made());
}

TEST(MachineFolder, RemoveTreeSaysWhetherSomethingIsLeft) {
    EXPECT_TRUE(remove_tree("/nonexistent/tavo-nothing")) << "nothing there is nothing left";
    MachineFolder m("tavo-tree", {"X/Y"});
    put(m.host("X/Y/F"), "f");
    EXPECT_TRUE(remove_tree(m.host("X")));
    EXPECT_FALSE(exists(m.host("X")));
}

}  // namespace
