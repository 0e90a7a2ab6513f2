// The console host on the fake console: a child's output reaches video
// memory through the model in PC attributes, the tail and the handed-down
// handle reach the child and nothing else does, the loader's own texts land
// where it puts them, and the blanker swallows the input that wakes it.
#include "loader/host/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "loader/host/host_internal.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/screen_text.h"

namespace {

class Host : public ::testing::Test {
  protected:
    TestMachine machine{false};
    HostState host;

    void SetUp() override {
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
        fake_console_install();
        ASSERT_EQ(console_open(), DOS_OK);
        ASSERT_EQ(host_open(&host), 0);
    }
    void TearDown() override {
        host_close(&host);
        console_close();
    }
    // A program of the machine: a bash script on drive C (bash, for report
    // descriptors above 9).
    void program(const char* name, const std::string& script) {
        std::string where = std::string("C/") + name;
        machine.write_file(where, "#!/bin/bash\n" + script + "\n");
        chmod(machine.host_path(where).c_str(), 0755);
    }
    int run(const char* dos_path, const char* tail_text = "", int keep = -1) {
        uint8_t tail[128] = {};
        tail[0] = static_cast<uint8_t>(strlen(tail_text));
        memcpy(tail + 1, tail_text, tail[0]);
        tail[1 + tail[0]] = 13;
        int status = -1;
        int error = host_run(&host, dos_path, tail, keep, &status);
        EXPECT_EQ(error, DOS_OK) << dos_path;
        return status;
    }
};

TEST_F(Host, ChildOutputReachesVideoMemoryInPcAttributes) {
    program(
        "SHOW.EXE",
        "printf '\\033[2;5H\\033[32mgreen\\033[0m \\033[1;33;44mbright\\033[0m \\342\\225\\220'");
    EXPECT_EQ(run("C:\\SHOW.EXE"), 0);
    EXPECT_EQ(fake_screen_text(1, 4, 5), "green");
    EXPECT_EQ(fake_screen_attr(1, 4), 0x02);
    EXPECT_EQ(fake_screen_text(1, 10, 6), "bright");
    EXPECT_EQ(fake_screen_attr(1, 10), 0x1E);  // bold yellow on blue: yellow on blue
    EXPECT_TRUE(video_shows(video_memory(), 1, 17, {"═"}));  // a double line in code page 437
    EXPECT_EQ(fake_screen_attr(0, 0), 0x07);
}

// The cursor shape a program asks for reaches the PC's cursor: a block
// (the command line's insert mode) or the usual underline.
TEST_F(Host, CursorShapeOfTheChild) {
    const struct {
        const char* output;
        bool block;
    } cases[] = {
        {"printf x", false},           {"printf '\\033[1 q'", true},
        {"printf '\\033[2 q'", true},  {"printf '\\033[1 q\\033[3 q'", false},
        {"printf '\\033[4 q'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        program("SHAPE.EXE", c.output);
        run("C:\\SHAPE.EXE");
        host_draw(&host);
        int start = -1, end = -1;
        bios_get_cursor_shape(&start, &end);
        EXPECT_EQ(start, c.block ? 0 : 6);
        EXPECT_EQ(end, 7);
        host_reset_modes(&host);
    }
}

// What a child's output leaves on the screen, through scrolling, inserts,
// deletes, margins and erases.
TEST_F(Host, ScreenOperationsOfTheModel) {
    struct Case {
        const char* name;
        const char* output;  // printf format for the child
        int row;
        const char* text;  // at the start of the row
        int attr_col;
        int attribute;
    };
    const Case cases[] = {
        {"scroll top", "for i in $(seq -w 1 30); do printf 'L%s\\r\\n' $i; done", 0, "L07  ", 0,
         0x07},
        {"scroll bottom", "for i in $(seq -w 1 30); do printf 'L%s\\r\\n' $i; done", 23, "L30  ", 0,
         0x07},
        {"scroll new line", "for i in $(seq -w 1 30); do printf 'L%s\\r\\n' $i; done", 24, "     ",
         0, 0x07},
        {"insert chars", "printf 'abcdef\\r\\033[2C\\033[2@'", 0, "ab  cdef", 2, 0x07},
        {"delete chars", "printf 'abcdef\\r\\033[1C\\033[2P'", 0, "adef  ", 4, 0x07},
        {"delete line in margins",
         "printf '\\033[1;1Htop\\033[2;1Hone\\033[3;1Htwo\\033[4;1Hthree\\033[5;1Hbelow"
         "\\033[2;4r\\033[2;1H\\033[M\\033[r'",
         1, "two  ", 0, 0x07},
        {"margin keeps below",
         "printf '\\033[1;1Htop\\033[2;1Hone\\033[3;1Htwo\\033[4;1Hthree\\033[5;1Hbelow"
         "\\033[2;4r\\033[2;1H\\033[M\\033[r'",
         4, "below", 0, 0x07},
        {"margin blank at its end",
         "printf '\\033[1;1Htop\\033[2;1Hone\\033[3;1Htwo\\033[4;1Hthree\\033[5;1Hbelow"
         "\\033[2;4r\\033[2;1H\\033[M\\033[r'",
         3, "     ", 0, 0x07},
        {"reverse index at the top", "printf '\\033[1;1Hfirst\\033[1;1H\\033M'", 1, "first", 0,
         0x07},
        {"erase takes the background", "printf '\\033[44m\\033[2J\\033[0mx'", 0, "x ", 5, 0x17},
        {"wide character", "printf '\\344\\270\\255z'", 0, "? z", 0, 0x07},
        {"repeat", "printf 'x\\033[3by'", 0, "xxxxy", 0, 0x07},
        // A repeat after a mark with no width must not hang the host.
        {"repeat of nothing", "printf '\\033[1;1H\\315\\220\\033[3bok'", 0, "ok ", 0, 0x07},
        {"reverse pen", "printf '\\033[7mr\\033[27m'", 0, "r", 0, 0x70},
    };
    for (const Case& c : cases) {
        host_clear_screen(&host);
        program("OUT.EXE", c.output);
        run("C:\\OUT.EXE");
        std::string text = c.text;
        EXPECT_EQ(fake_screen_text(c.row, 0, static_cast<int>(text.size())), text)
            << c.name << "\n"
            << fake_screen_dump();
        EXPECT_EQ(fake_screen_attr(c.row, c.attr_col), c.attribute) << c.name;
    }
}

TEST_F(Host, ExitStatusAndMissingProgram) {
    program("SEVEN.EXE", "exit 7");
    EXPECT_EQ(run("C:\\SEVEN.EXE"), 7);
    uint8_t tail[2] = {0, 13};
    int status = 0;
    EXPECT_EQ(host_run(&host, "C:\\NONE.EXE", tail, -1, &status), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(status, -1);
    EXPECT_NE(host_run(&host, "Q:\\NONE.EXE", tail, -1, &status), DOS_OK);
    machine.write_file("C/PLAIN.EXE", "not a program");
    chmod(machine.host_path("C/PLAIN.EXE").c_str(), 0644);
    EXPECT_EQ(host_run(&host, "C:\\PLAIN.EXE", tail, -1, &status), DOS_ACCESS_DENIED);
}

TEST_F(Host, TailTerminalAndHandlesOfTheChild) {
    int kept = open(machine.host_path("C/KEPT.DAT").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    int other = open(machine.host_path("C/OTHER.DAT").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(kept, 3);
    ASSERT_GE(other, 3);
    program("ENV.EXE",
            "printf '%s|%s|' \"$TAVO_TAIL\" \"$TERM\"; "
            "[ -e /proc/$$/fd/" +
                std::to_string(kept) +
                " ] && printf kept; "
                "[ -e /proc/$$/fd/" +
                std::to_string(other) +
                " ] && printf other; "
                "[ -t 0 ] && printf '|tty'; stty size");
    EXPECT_EQ(run("C:\\ENV.EXE", " AB", kept), 0);
    std::string row = fake_screen_text(0, 0, 60);
    EXPECT_EQ(row.substr(0, row.find("  ")), "032041420D|xterm-256color|kept|tty25 80") << row;
    close(kept);
    close(other);
}

// The child gets its tail as its argument list, split as the PC splits it.
TEST_F(Host, TheTailIsTheArgumentList) {
    program("ARGS.EXE", "printf '[%s]' \"$@\"");
    EXPECT_EQ(run("C:\\ARGS.EXE", " one  two\tthree"), 0);
    EXPECT_EQ(fake_screen_text(0, 0, 19), "[one][two][three]  ");
}

// The window reports are answered with the PC screen's size; the other
// answers come from the emulator as before.
TEST_F(Host, WindowReportsAreAnswered) {
    program("SIZE.EXE",
            "stty raw -echo; printf '\\033[18t\\033[14t\\033[16t\\033[19t'; "
            "for i in 1 2 3 4; do IFS= read -r -t 2 -d t a; printf '%s|' \"${a:1}\"; done; "
            "stty sane");
    EXPECT_EQ(run("C:\\SIZE.EXE"), 0);
    std::string row = fake_screen_text(0, 0, 60);
    EXPECT_EQ(row.substr(0, row.find("  ")), "[8;25;80|[4;400;640|[6;16;8|[9;25;80|") << row;
}

// What a program did not read of the terminal's answers (or of keys sent to
// it) is thrown away before the next program starts; a program that left
// the terminal raw does not leave it so for the next one.
TEST_F(Host, WhatOneProgramLeftIsNotTheNextOnes) {
    program("ASK.EXE", "stty raw -echo; printf '\\033[c\\033[6n\\033[18t'; sleep 0.3");
    program("LATER.EXE",
            "stty -a | grep -q -- ' icanon' && printf canon; "
            "stty raw -echo; IFS= read -r -t 0.5 -n 1 x; stty sane; printf '[%s]' \"$x\"");
    EXPECT_EQ(run("C:\\ASK.EXE"), 0);
    EXPECT_EQ(run("C:\\LATER.EXE"), 0);
    EXPECT_EQ(fake_screen_text(0, 0, 8), "canon[] ");
}

// A host that is stuck when termination comes (here: it never looks at its
// signals again) still ends, with the session's files gone.
TEST_F(Host, TerminationIsHonouredWhenTheLoopIsStuck) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (machine_session_begin() != DOS_OK) _exit(2);
        FILE* f = fopen((machine.folder() + "/SESSION.TXT").c_str(), "w");
        if (f) {
            fprintf(f, "%s", getenv("TAVO_SESSION"));
            fclose(f);
        }
        kill(getpid(), SIGTERM);
        for (;;) pause();
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && done == 0; ++i) {
        usleep(50000);
        done = waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_EQ(done, pid) << "the stuck host did not end";
    EXPECT_TRUE(WIFEXITED(status));
    std::string state = machine.read_file("SESSION.TXT");
    ASSERT_FALSE(state.empty());
    struct stat st;
    EXPECT_NE(stat(state.c_str(), &st), 0) << "session state left: " << state;
    std::string folder = state.substr(0, state.rfind('/'));
    EXPECT_NE(stat(folder.c_str(), &st), 0) << "session folder left: " << folder;
}

TEST_F(Host, LoaderTextsLandWithoutMovingTheCursor) {
    host_show_cursor(&host, true, 3, 4);
    host_put_text(&host, "Press any key", 24, 0, 0x02);
    host_put_text(&host, "\xCD\xCD", 5, 78, 0x1F);
    host_draw(&host);
    EXPECT_EQ(fake_screen_text(24, 0, 13), "Press any key");
    EXPECT_EQ(fake_screen_attr(24, 0), 0x02);
    EXPECT_TRUE(video_shows(video_memory(), 5, 78, {"══"}, {"BB"}, {{'B', 0x1F}}));
    EXPECT_EQ(fake_cursor_row(), 3);
    EXPECT_EQ(fake_cursor_col(), 4);
    uint8_t text[3];
    host_row_text(&host, 24, text, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 3), "Pre");
    host_clear_screen(&host);
    host_draw(&host);
    EXPECT_EQ(fake_screen_text(24, 0, 13), std::string(13, ' '));
}

TEST_F(Host, ResetKeepsTheScreenAndEndsTheChildsModes) {
    program("MODES.EXE", "printf '\\033[?1000h\\033[?25l\\033[31mleft\\033[4h\\033[?69h'");
    run("C:\\MODES.EXE");
    EXPECT_NE(host.mouse_mode, 0);
    EXPECT_FALSE(host.cursor_visible);
    host_reset_modes(&host);
    EXPECT_EQ(host.mouse_mode, 0);
    EXPECT_TRUE(host.cursor_visible);
    host_put_text(&host, "x", 2, 0, 0x07);
    // With the left and right margins mode off again, CSI s and u save
    // and restore the cursor.
    program("AFTER.EXE", "printf '\\033[1;1Hab\\033[s\\033[5;5H\\033[uc'");
    run("C:\\AFTER.EXE");
    EXPECT_EQ(fake_screen_text(0, 0, 6), "abct  ") << "modes were reset, text kept";
    EXPECT_EQ(fake_screen_attr(0, 0), 0x07);
}

TEST_F(Host, WakingKeyAndClickAreSwallowed) {
    host.blanker.tick_ms = 1;
    host_blanker_apply(&host, true, 1000);
    host.blanker.last_activity_ms -= 5000;
    fake_push_key('x');  // wakes the screen only
    fake_push_key('y');  // ends the wait
    EXPECT_TRUE(host_wait_key_or_click(&host));
    EXPECT_TRUE(fake_script_done());
    EXPECT_FALSE(host.blanker.blanked);

    host.blanker.last_activity_ms -= 5000;
    fake_push_mouse(1, 0, 0);  // press while dark: swallowed with its release
    fake_push_mouse(0, 0, 0);
    fake_push_mouse(2, 0, 0);  // the next click ends the wait
    EXPECT_TRUE(host_wait_key_or_click(&host));
    EXPECT_TRUE(fake_script_done());
}

TEST_F(Host, TypingAfterTheKeyThatEndsAWaitGoesToTheNextProgram) {
    fake_push_key('a');  // ends the wait
    fake_push_key('b');  // typed ahead, arrives in the same read
    EXPECT_TRUE(host_wait_key_or_click(&host));
    program("READ.EXE", "stty -echo; read -rsn1 -t 5 k; printf '\\033[1;1Hgot:%s.' \"$k\"");
    run("C:\\READ.EXE");
    EXPECT_EQ(fake_screen_text(0, 0, 6), "got:b.") << fake_screen_dump();
}

TEST_F(Host, ForeignOutputIsActivityKitOutputIsNot) {
    host.blanker.tick_ms = 1;
    host_blanker_apply(&host, true, 300);
    // Prints every 50 ms for 600 ms: twice the idle limit, never dark.
    program("TALK.EXE", "i=0; while [ $i -lt 12 ]; do printf .; sleep 0.05; i=$((i+1)); done");
    run("C:\\TALK.EXE");
    EXPECT_FALSE(host.blanker.blanked);
    // The same output from a program that says it is ours does not count.
    std::string fd = std::to_string(host.host_pipe[1]);
    program("KIT.EXE",
            "printf K >&$TAVO_HOST_FD; i=0; while [ $i -lt 12 ]; do printf .; "
            "sleep 0.05; i=$((i+1)); done; printf k >&$TAVO_HOST_FD");
    run("C:\\KIT.EXE");
    EXPECT_TRUE(host.blanker.blanked);
    // Its own report of activity does.
    host_note_activity(&host);
    program("KITA.EXE",
            "printf K >&$TAVO_HOST_FD; i=0; while [ $i -lt 12 ]; do printf A >&$TAVO_HOST_FD; "
            "sleep 0.05; i=$((i+1)); done");
    run("C:\\KITA.EXE");
    EXPECT_FALSE(host.blanker.blanked);
}

TEST_F(Host, BlankerOffRestoresAndStaysOff) {
    host.blanker.tick_ms = 1;
    host_blanker_apply(&host, true, 0);
    program("WAIT.EXE", "sleep 0.2");
    run("C:\\WAIT.EXE");
    EXPECT_TRUE(host.blanker.blanked);
    host_blanker_apply(&host, false, 0);
    EXPECT_FALSE(host.blanker.blanked);
    run("C:\\WAIT.EXE");
    EXPECT_FALSE(host.blanker.blanked);
}

// When a child's output just read is drawn: an echo at once, output that
// streams or may not be all there yet after a pause, a kit program's screen
// when it says it is complete.
TEST_F(Host, OutputReadToTheEndIsDrawnAtOnceUnlessItStreams) {
    struct Case {
        const char* what;
        int kit_depth;
        bool drained;
        int since_last_draw_ms;
        bool waits;
        bool at_once;
    } cases[] = {
        {"an echo, read to the end", 0, true, 1000, false, true},
        {"output streaming: drawn a moment ago", 0, true, 2, false, false},
        {"more may be there: the reading was cut short", 0, false, 1000, false, false},
        {"a kit program's screen before its report", 1, true, 1000, false, false},
        {"a kit program's screen it says is complete", 1, true, 2, true, true},
    };
    for (const Case& c : cases) {
        int64_t now = host_internal::now_ms();
        host.dirty = true;
        host.dirty_since_ms = now;
        host.output_ms = now;
        host.drawn_ms = now - c.since_last_draw_ms;
        host.output_drained = c.drained;
        host.kit_depth = c.kit_depth;
        host.child_waits = c.waits;
        int64_t due = host_internal::draw_due(&host);
        EXPECT_GE(due, 0) << c.what;
        EXPECT_EQ(due <= now, c.at_once) << c.what;
    }
    host.kit_depth = 0;
    host.child_waits = false;
    host.dirty = false;
    EXPECT_EQ(host_internal::draw_due(&host), -1);
}

}  // namespace
