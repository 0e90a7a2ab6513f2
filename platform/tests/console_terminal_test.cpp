// The terminal backend in a real pseudo-terminal: what reaches the screen
// (characters, colours, blink, cursor), keys and mouse reports typed as a
// terminal sends them, a window too small, the display signal, and the
// terminal given back as it was, also on a fatal signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

// Starts the probe program in a pseudo-terminal, types bytes at it as a terminal would, and checks
// the screen, the terminal's mode and the exit status that result. Most tests go through
// PtyScreen, which keeps a model of the screen; the cursor shape test reads the bytes themselves
// through RawTerminal. Control runs by waiting: a test sends input, waits for the probe's report
// to appear, and only then sends more or looks at cells. The probe draws "Hello" after it has
// opened the console, so that text has to be seen before anything is typed.
std::string probe_path() {
    return TestMachine::build_dir() + "/platform/console_probe";
}

class TerminalBackend : public ::testing::Test {
  protected:
    TestMachine machine{false};
    PtyScreen screen;

    // With session set, the probe runs inside a console session, where what it drew stays on the
    // screen after it ends.
    void start(bool session = false) {
        std::vector<std::string> argv = {probe_path()};
        if (session) argv.push_back("session");
        ASSERT_TRUE(screen.start(argv, machine.env()));
        ASSERT_TRUE(screen.wait_for_text("Hello")) << screen.dump();
    }

    void expect_key(const std::string& bytes, int code) {
        screen.send(bytes);
        // The space at the end closes the number: without it, a wait for key 27 would also be met
        // by "key=271".
        std::string want = "key=" + std::to_string(code) + " ";
        EXPECT_TRUE(screen.wait_for_text(want, 3000)) << "sent for " << code << "\n"
                                                      << screen.dump();
    }

    // 'q' leaves the probe's loop and takes it through its normal closing, which returns 0; a
    // failed start returns 2, 3 or 4.
    void quit() {
        screen.send("q");
        EXPECT_EQ(screen.wait_exit(), 0);
    }
};

TEST_F(TerminalBackend, WhatAProgramWroteLastIsShownWhenItEnds) {
    // 'e' makes the probe write "Goodbye" and leave its loop without another key read, so closing
    // has to bring out that last write. A session is needed for the text to stay visible
    // afterwards.
    start(true);
    screen.send("e");
    EXPECT_EQ(screen.wait_exit(), 0);
    screen.settle();
    EXPECT_EQ(screen.row(20).substr(0, 7), "Goodbye") << screen.dump();
}

TEST_F(TerminalBackend, DrawsCellsWithTheirColours) {
    start();
    screen.settle();
    EXPECT_EQ(screen.row(0).substr(0, 5), "Hello");
    EXPECT_EQ(screen.fg(0, 0), 11);  // yellow
    EXPECT_EQ(screen.bg(0, 0), 4);   // on blue
    // Six glyphs in 17 bytes of UTF-8: five take three bytes each, and the middle dot takes two.
    EXPECT_EQ(screen.row(1).substr(0, 17),
              "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x86\x91\xe2\x86\x93\xc2\xb7");
    // Attribute 8Fh has the blink bit set over a foreground of 15, so the text blinks and its
    // background stays unbright.
    EXPECT_TRUE(screen.blink(2, 0));
    EXPECT_EQ(screen.fg(2, 0), 15);
    // The bottom right corner is drawn too.
    EXPECT_EQ(screen.row(24).substr(75, 3), "End");
    EXPECT_EQ(screen.fg(24, 77), 0);
    EXPECT_EQ(screen.bg(24, 77), 7);
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_col(), 10);
    quit();
}

TEST_F(TerminalBackend, KeysAsTerminalsSendThem) {
    start();
    struct {
        // Codes from 256 up are 256 plus the PC scan code: F1 has scan code 59, so both of its
        // sequences here give 315. A lone Escape is also how the longer sequences begin, so it can
        // count as a key only once nothing follows it.
        const char* bytes;
        int code;
    } const cases[] = {
        {"a", 'a'},         {"\r", 13},        {"\x7f", 8},        {"\x03", 3},
        {"\x1b[1;5F", 373}, {"\x1b[21~", 324}, {"\x1bOP", 315},    {"\x1b[Z", 271},
        {"\x1bx", 301},     {"\x1b[[A", 315},  {"\xc3\xa9", 0x82}, {"\x1b", 27},
    };
    for (const auto& c : cases) expect_key(c.bytes, c.code);
    quit();
}

TEST_F(TerminalBackend, ALongPasteLosesNoKey) {
    start();
    // The count tells more than the last key does: 300 times 'x' and one 'y', code 121, have to
    // make 301, and one lost byte would leave it lower.
    screen.send(std::string(300, 'x') + "y");
    EXPECT_TRUE(screen.wait_for_text("key=121 count=301 ")) << screen.dump();
    quit();
}

TEST_F(TerminalBackend, MouseButtons) {
    start();
    // A mouse report holds button, column and row, counted from 1; a final M is a press and a
    // final m a release.
    screen.send("\x1b[<0;5;5M");
    EXPECT_TRUE(screen.wait_for_text("buttons=1")) << screen.dump();
    // The right button is number 2 in the report but bit 1 in the driver's mask, so with the left
    // one still held the mask is 1 + 2 = 3.
    screen.send("\x1b[<2;5;5M");
    EXPECT_TRUE(screen.wait_for_text("buttons=3")) << screen.dump();
    // The probe counts a click when the mask leaves 0, so two presses that overlap are one click.
    screen.send("\x1b[<0;5;5m\x1b[<2;5;5m");
    EXPECT_TRUE(screen.wait_for_text("buttons=0 clicks=1")) << screen.dump();
    // Press and release in one read: the click is still seen.
    screen.send("\x1b[<0;6;6M\x1b[<0;6;6m");
    EXPECT_TRUE(screen.wait_for_text("buttons=0 clicks=2")) << screen.dump();
    quit();
}

TEST_F(TerminalBackend, MouseMotionCountsEightPerCell) {
    start();
    // 35 is 32 for motion plus 3 for no button. The first report only sets the starting cell,
    // since there is nothing yet to measure from.
    screen.send("\x1b[<35;10;5M");  // where the pointer is
    // Two columns right and three rows down, at eight counts a cell, give 16 and 24.
    screen.send("\x1b[<35;12;5M\x1b[<35;12;8M");
    EXPECT_TRUE(screen.wait_for_text("motion=16,24 ")) << screen.dump();
    // One cell back each way takes 8 from both totals, which the probe keeps adding up.
    screen.send("\x1b[<35;11;7M");
    EXPECT_TRUE(screen.wait_for_text("motion=8,16 ")) << screen.dump();
    quit();
}

TEST_F(TerminalBackend, HostApiGivesRawEvents) {
    ASSERT_TRUE(screen.start({probe_path(), "host"}, machine.env()));
    ASSERT_TRUE(screen.wait_for_text("Hello host")) << screen.dump();
    struct {
        // The report counts cells from 1 and the event from 0, so column 3, row 4 comes out as r3
        // c2.
        const char* bytes;
        const char* shown;
    } const cases[] = {
        {"\x1b[<0;3;4M", "event mouse b0 p1 r3 c2 held 1 "},
        {"\x1b[<0;3;4m", "event mouse b0 p0 r3 c2 held 0 "},
        {"\x1b[1;5F", "event key 373 "},
        {"\x1b", "event key 27 "},  // completed by the timeout alone
        {"\x1bx", "event key 301 "},
    };
    for (const auto& c : cases) {
        screen.send(c.bytes);
        EXPECT_TRUE(screen.wait_for_text(c.shown, 3000)) << c.shown << "\n" << screen.dump();
    }
    screen.send("q");
    EXPECT_EQ(screen.wait_exit(), 0);
}

TEST_F(TerminalBackend, BlankedScreenComesBackUnchanged) {
    ASSERT_TRUE(screen.start({probe_path(), "host"}, machine.env()));
    ASSERT_TRUE(screen.wait_for_text("Hello host")) << screen.dump();
    screen.send("z");
    // A blanked screen has no text to wait for, so this looks again up to 100 times.
    for (int i = 0; i < 100 && !screen.blank(); ++i) screen.settle(30);
    EXPECT_TRUE(screen.blank()) << screen.dump();
    screen.send("Z");
    EXPECT_TRUE(screen.wait_for_text("Hello host")) << screen.dump();
    screen.send("q");
    EXPECT_EQ(screen.wait_exit(), 0);
}

TEST_F(TerminalBackend, HostPipeHearsKitProgramAndActivityOncePerTick) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::vector<std::string> env = machine.env();
    // The probe inherits the descriptor across its start; the variable only tells it the number.
    env.push_back("TAVO_HOST_FD=" + std::to_string(pipe_fds[1]));
    ASSERT_TRUE(screen.start({probe_path()}, env));
    // This copy of the write end has to go: while it is open, the read loop below would never see
    // the end of the pipe.
    close(pipe_fds[1]);
    ASSERT_TRUE(screen.wait_for_text("Hello")) << screen.dump();
    expect_key("a", 'a');
    // The probe has to be gone before the pipe is read to its end, and its normal closing is what
    // sends the last 'k'.
    quit();
    std::string heard;
    char buf[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) heard.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    ASSERT_GE(heard.size(), 3u) << heard;
    EXPECT_EQ(heard.front(), 'K') << heard;
    EXPECT_EQ(heard.back(), 'k') << heard;
    // Cuts off the 'K' and 'k' around the run, which leaves the marks for activity, 'A', and for
    // waiting, 'W'.
    std::string between = heard.substr(1, heard.size() - 2);
    EXPECT_EQ(between.find_first_not_of("AW"), std::string::npos) << heard;
    // A wait after drawing says the screen is complete ("Hello" at least).
    EXPECT_GE(std::count(between.begin(), between.end(), 'W'), 1) << heard;
    between.erase(std::remove(between.begin(), between.end(), 'W'), between.end());
    // One cursor call at the start and a hundred for 'a', within a few ticks.
    EXPECT_GE(between.size(), 1u);
    // 101 cursor calls may leave at most four marks, because activity is told once a tick and not
    // once a call.
    EXPECT_LE(between.size(), 4u) << heard;
}

TEST_F(TerminalBackend, AHostDescriptorThatIsNoPipeIsLeftAlone) {
    std::string name = machine.folder() + "/host-fd-XXXXXX";
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    // The name goes at once but the open descriptor keeps the file, so nothing is left behind
    // however the test ends.
    unlink(name.c_str());
    std::vector<std::string> env = machine.env();
    env.push_back("TAVO_HOST_FD=" + std::to_string(fd));
    ASSERT_TRUE(screen.start({probe_path()}, env));
    ASSERT_TRUE(screen.wait_for_text("Hello")) << screen.dump();
    expect_key("a", 'a');
    quit();
    // The offset of the end is the size of the file.
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);  // not a byte written into the file
    close(fd);
}

TEST_F(TerminalBackend, DisplayOffKeepsChangesFromTheTerminal) {
    start();
    screen.send("o");
    screen.send("x");
    // Nothing is expected to appear, so there is nothing to wait for; the pause gives a stray
    // update time to show.
    screen.settle(300);
    EXPECT_EQ(screen.dump().find("key=120"), std::string::npos) << screen.dump();
    screen.send("O");
    // The probe writes "key=79" for the 'O' itself before it turns the display on, over the line
    // for 'x'. What appears is therefore the latest screen, not a replay of each change.
    EXPECT_TRUE(screen.wait_for_text("key=79")) << screen.dump();
    quit();
}

TEST_F(TerminalBackend, TooSmallAWindowGetsAMessageUntilItGrows) {
    start();
    // No key needed: a waiting program looks again every tick.
    screen.resize(20, 60);
    EXPECT_TRUE(screen.wait_for_text("The terminal must be at least 80 columns by 25 rows"))
        << screen.dump();
    // The message takes the place of the program's screen and is not drawn over it.
    EXPECT_EQ(screen.dump().find("Hello"), std::string::npos) << screen.dump();
    screen.resize(25, 80);
    EXPECT_TRUE(screen.wait_for_text("Hello")) << screen.dump();
    expect_key("y", 'y');
    quit();
}

TEST_F(TerminalBackend, HandsTheTerminalToAStartedProgramAndRepaints) {
    start();
    screen.send("s");
    EXPECT_TRUE(screen.wait_for_text("started program sees canonical=1")) << screen.dump();
    EXPECT_TRUE(screen.line_mode());
    screen.send("\r");  // the started program ends
    // The return shows by the started program's text going away, and that takes a moment after the
    // key, so this looks again up to 100 times.
    for (int i = 0; i < 100 && screen.dump().find("started program") != std::string::npos; ++i)
        screen.settle(50);
    screen.settle();
    // Back: raw again, and the whole screen drawn anew over the program's.
    EXPECT_FALSE(screen.line_mode());
    EXPECT_EQ(screen.dump().find("started program"), std::string::npos) << screen.dump();
    EXPECT_EQ(screen.row(0).substr(0, 5), "Hello");
    // The colour has to come back with the text, not the characters alone.
    EXPECT_EQ(screen.fg(0, 0), 11);
    expect_key("k", 'k');
    quit();
}

TEST_F(TerminalBackend, EightColourTerminalShowsBrightAsBold) {
    std::vector<std::string> env = machine.env();
    // The xterm entry has 8 colours, so the foreground 14 of attribute 1Eh, ANSI 11 elsewhere, has
    // to become 3.
    env.push_back("TERM=xterm");
    ASSERT_TRUE(screen.start({probe_path()}, env));
    ASSERT_TRUE(screen.wait_for_text("Hello")) << screen.dump();
    screen.settle();
    EXPECT_EQ(screen.fg(0, 0), 3);  // yellow is bold brown
    EXPECT_EQ(screen.bg(0, 0), 4);
    EXPECT_EQ(screen.fg(24, 77), 0);
    EXPECT_EQ(screen.bg(24, 77), 7);
    quit();
}

TEST_F(TerminalBackend, UnknownTerminalTypeIsRefusedAndTheTerminalLeftAlone) {
    std::vector<std::string> env = machine.env();
    env.push_back("TERM=no-such-terminal");
    ASSERT_TRUE(screen.start({probe_path()}, env));
    EXPECT_EQ(screen.wait_exit(), 4);  // console_open failed, said so
    screen.settle();
    EXPECT_TRUE(screen.line_mode());
}

// The bytes the probe writes, for what a screen model does not keep.
class RawTerminal {
  public:
    ~RawTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool start(const std::vector<std::string>& env) {
        std::vector<std::string> envs = env;
        envs.push_back("TERM=xterm-256color");
        envs.push_back("LANG=C.UTF-8");
        pid_ = start_on_pty({probe_path()}, envs, ".", &master_);
        return pid_ > 0;
    }
    void send(const char* bytes) { (void)!write(master_, bytes, strlen(bytes)); }
    // Reads until `text` has come (true) or 3 seconds passed.
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 300 && output_.find(text) == std::string::npos; ++i) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[4096];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) break;
                output_.append(buf, static_cast<size_t>(n));
            }
        }
        return output_.find(text) != std::string::npos;
    }
    void forget() { output_.clear(); }
    const std::string& output() const { return output_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

// The probe inside a session, its bytes read raw and fed to an emulator of
// our own: what the console host's model makes of them. With `direct` the
// probe has the host's report pipe, and so draws without curses.
class SessionProbe {
  public:
    SessionProbe(const std::vector<std::string>& env, bool direct, bool session = true) {
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        std::vector<std::string> envs = env;
        envs.push_back("TERM=xterm-256color");
        envs.push_back("LANG=C.UTF-8");
        if (direct && pipe(pipe_) == 0) envs.push_back("TAVO_HOST_FD=" + std::to_string(pipe_[1]));
        std::vector<std::string> argv = {probe_path()};
        if (session) argv.push_back("session");
        pid_ = start_on_pty(argv, envs, ".", &master_);
        if (pipe_[1] >= 0) close(pipe_[1]);
        if (pipe_[0] >= 0) fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    }
    ~SessionProbe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (pipe_[0] >= 0) close(pipe_[0]);
        vterm_free(vt_);
    }
    bool started() const { return pid_ > 0; }
    void send(const char* bytes) { (void)!write(master_, bytes, strlen(bytes)); }
    // Reads until the probe has been quiet for a while.
    void settle() {
        for (int quiet = 0; quiet < 20;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) {
                ++quiet;
                continue;
            }
            char buf[8192];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            quiet = 0;
            bytes_ += static_cast<size_t>(n);
            vterm_input_write(vt_, buf, static_cast<size_t>(n));
            char drain[256];
            while (pipe_[0] >= 0 && read(pipe_[0], drain, sizeof drain) > 0) {
            }
        }
    }
    // Every cell, an erased one told from a written blank (the host's model
    // gives an erased cell the terminal's own foreground), and the cursor.
    std::vector<std::string> cells() {
        std::vector<std::string> out;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                char text[96];
                snprintf(text, sizeof text, "%d,%d U+%04X fg %d bg %d b%d u%d k%d r%d i%d", r, c,
                         cell.chars[0], colour(cell.fg, true), colour(cell.bg, false),
                         cell.attrs.bold, cell.attrs.underline, cell.attrs.blink,
                         cell.attrs.reverse, cell.attrs.italic);
                out.push_back(text);
            }
        VTermPos pos{0, 0};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        out.push_back("cursor " + std::to_string(pos.row) + "," + std::to_string(pos.col));
        return out;
    }
    termios modes() {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    size_t bytes() const { return bytes_; }

  private:
    static int colour(const VTermColor& c, bool fg) {
        if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 1000;
    }
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int pipe_[2] = {-1, -1};
    pid_t pid_ = -1;
    size_t bytes_ = 0;
};

void expect_same_screens(const std::vector<std::string>& curses,
                         const std::vector<std::string>& direct, const char* step) {
    ASSERT_EQ(curses.size(), direct.size());
    int shown = 0;
    for (size_t i = 0; i < curses.size(); ++i)
        if (curses[i] != direct[i] && shown++ < 12)
            ADD_FAILURE() << step << ": curses " << curses[i] << ", direct " << direct[i];
}

// Inside the host the probe draws without curses; the host's model must
// end up the same, cell for cell, as when curses draws it: a first screen,
// bars moved and words blanked, a full draw after a started program, and
// the screen as the program leaves it.
TEST_F(TerminalBackend, InsideTheHostTheDirectOutputLeavesTheScreenCursesWould) {
    SessionProbe curses(machine.env(), false), direct(machine.env(), true);
    ASSERT_TRUE(curses.started());
    ASSERT_TRUE(direct.started());
    const struct {
        const char* keys;
        const char* step;
    } steps[] = {
        {"", "first screen"},     {"p", "words and blanks"},  {"P", "bars moved"},
        {"p", "and back"},        {"s", "handed over"},       {"\r", "drawn anew"},
        {"a", "a key"},           {"i", "insert cursor"},     {"q", "closed"},
    };
    for (const auto& s : steps) {
        curses.send(s.keys);
        direct.send(s.keys);
        curses.settle();
        direct.settle();
        expect_same_screens(curses.cells(), direct.cells(), s.step);
    }
    // Fewer bytes than curses sends for the same screens.
    EXPECT_LT(direct.bytes(), curses.bytes());
}

// The tty's modes while the program runs are those curses sets on a
// terminal it reads itself (outside the host): raw, no echo, no
// translations, one byte a read; and as they were once it ends.
TEST_F(TerminalBackend, InsideTheHostTheTerminalModesAreCursesRawModes) {
    SessionProbe direct(machine.env(), true), outside(machine.env(), false, false);
    ASSERT_TRUE(direct.started());
    ASSERT_TRUE(outside.started());
    termios before = direct.modes();
    direct.settle();
    outside.settle();
    termios in_host = direct.modes(), curses = outside.modes();
    EXPECT_EQ(in_host.c_iflag, curses.c_iflag);
    EXPECT_EQ(in_host.c_oflag, curses.c_oflag);
    EXPECT_EQ(in_host.c_lflag, curses.c_lflag);
    EXPECT_EQ(in_host.c_cflag, curses.c_cflag);
    EXPECT_EQ(in_host.c_cc[VMIN], 1);
    EXPECT_EQ(in_host.c_cc[VTIME], 0);
    EXPECT_FALSE(in_host.c_lflag & (ICANON | ECHO | ISIG));
    direct.send("q");
    direct.settle();
    termios after = direct.modes();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    outside.send("q");
    outside.settle();
}

TEST_F(TerminalBackend, CursorShapeShowsAsBlockOrUnderline) {
    RawTerminal raw;
    ASSERT_TRUE(raw.start(machine.env()));
    EXPECT_TRUE(raw.wait_for("\x1b[3 q"));  // 6..7: a blinking underline
    raw.forget();
    raw.send("i");
    EXPECT_TRUE(raw.wait_for("\x1b[1 q"));  // 3..7: a blinking block
    raw.forget();
    raw.send("q");
    EXPECT_TRUE(raw.wait_for("\x1b[2 q"));  // the terminal's own style at the end
}

TEST_F(TerminalBackend, ClosingGivesTheTerminalBack) {
    start();
    // Raw mode is checked first, so that line mode after the exit is known to be a change and not
    // how it was all along.
    EXPECT_FALSE(screen.line_mode());
    quit();
    screen.settle();
    EXPECT_TRUE(screen.line_mode());
    // Outside the console host the alternate screen was used: the screen
    // before the program is back.
    EXPECT_TRUE(screen.blank()) << screen.dump();
}

TEST_F(TerminalBackend, InsideTheHostThereIsOneScreen) {
    // The session makes the difference to the test above: no alternate screen is put away at the
    // end, so the text and the cursor stay.
    start(true);
    quit();
    screen.settle();
    EXPECT_TRUE(screen.line_mode());
    EXPECT_EQ(screen.row(0).substr(0, 5), "Hello") << screen.dump();
    // The next program goes on where this one left the cursor.
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_col(), 10);
}

TEST_F(TerminalBackend, FatalSignalRestoresTheTerminal) {
    start();
    // Waits until drawing is over, so that the signal comes while the terminal is fully taken
    // over.
    screen.settle();
    // SIGTERM can be caught, unlike SIGKILL, which gives the backend the chance to restore the
    // terminal before it ends with 128 + 15 = 143.
    kill(screen.pid(), SIGTERM);
    EXPECT_EQ(screen.wait_exit(), 128 + SIGTERM);
    screen.settle();
    EXPECT_TRUE(screen.line_mode());
    EXPECT_TRUE(screen.blank()) << screen.dump();
}

// Every signal that ends a program gives the terminal back on the way out,
// not only the usual few: a limit of the login (SIGXCPU), a user's kill
// (SIGUSR1), a real-time signal, a trap.
TEST_F(TerminalBackend, EverySignalThatEndsTheProgramRestoresTheTerminal) {
    rlimit no_core{0, 0}, old_core{};
    getrlimit(RLIMIT_CORE, &old_core);
    setrlimit(RLIMIT_CORE, &no_core);
    for (int sig : {SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSTKFLT, SIGVTALRM, SIGPROF,
                    SIGIO, SIGPWR, SIGSYS, SIGPIPE, SIGALRM, SIGRTMIN, SIGRTMAX}) {
        PtyScreen s;
        ASSERT_TRUE(s.start({probe_path()}, machine.env()));
        ASSERT_TRUE(s.wait_for_text("Hello")) << s.dump();
        EXPECT_FALSE(s.line_mode());
        kill(s.pid(), sig);
        EXPECT_EQ(s.wait_exit(), 128 + sig) << strsignal(sig);
        s.settle();
        EXPECT_TRUE(s.line_mode()) << strsignal(sig);
        EXPECT_TRUE(s.blank()) << strsignal(sig) << "\n" << s.dump();
    }
    setrlimit(RLIMIT_CORE, &old_core);
}

}  // namespace
