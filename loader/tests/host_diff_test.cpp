// The console host against a good terminal: the same program runs once
// through TAVOMENU (its command line, run by the machine's command
// interpreter as at the prompt, through the host, drawn on an
// xterm-256color terminal) and once inside tmux at 80 x 25, and the two
// screens are compared cell by cell: character, colours, renditions, and
// where the cursor is. The differences that are ours by design:
// - a 24-bit colour is drawn as the nearest colour of the 256-colour
//   palette when the user's terminal (xterm-256color here) has no direct
//   colour, so colours are compared as that palette colour;
// - strike-through is kept in the model but curses has no way to draw it;
// - the foreground of a blank cell shows nowhere and is not compared;
// - dim and concealed text are not compared: the tests' own emulator does
//   not read them on either side;
// - tmux has no selective erase (DECSED, DECSEL): it leaves the unprotected
//   cells that xterm, and the host, erase.
// Programs that are not installed are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/term_cell.h"
#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace {

// One tmux server of its own, 80 x 25 without a status line, speaking
// xterm-256color to its programs as the host does, with a client attached
// in a pseudo-terminal of the same xterm-256color as the host's: both
// screens are read through the same emulator.
class Tmux {
  public:
    explicit Tmux(const std::string& folder) : socket_(folder + "/tmux.sock") {
        conf_ = folder + "/tmux.conf";
        std::ofstream(conf_) << "set -g default-terminal xterm-256color\nset -g status off\n"
                                "set -g escape-time 0\n";
    }
    ~Tmux() { shell_output("tmux -S " + socket_ + " kill-server 2>/dev/null"); }
    bool start(const std::string& script, const std::vector<std::string>& env) {
        return screen.start({find_program("tmux"), "-S", socket_, "-f", conf_, "new-session", "-x",
                             "80", "-y", "25", "sh " + script},
                            env);
    }
    PtyScreen screen;

  private:
    std::string socket_, conf_;
};

// A colour as the user's 256-colour terminal can show it.
int shown_colour(int colour) {
    if (colour < 0 || colour < 256) return colour;
    return nearest_palette_colour(static_cast<uint32_t>(colour & 0xFFFFFF), 256);
}

std::string describe(const ScreenCell& c) {
    char buf[96];
    snprintf(buf, sizeof buf, "'%s' fg %d bg %d %s%s%s%s%s", c.text.c_str(), c.fg, c.bg,
             c.bold ? "bold " : "", c.italic ? "italic " : "", c.underline ? "underline " : "",
             c.blink ? "blink " : "", c.reverse ? "reverse" : "");
    return buf;
}

// The differences between the screens, one line each, at most `limit`.
std::string differences(const std::vector<ScreenCell>& ours, const std::vector<ScreenCell>& theirs,
                        int first_row, int last_row, int skip_row, int limit = 12) {
    std::string out;
    int found = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = 0; c < 80 && r != skip_row; ++c) {
            const ScreenCell& a = ours[static_cast<size_t>(r * 80 + c)];
            const ScreenCell& b = theirs[static_cast<size_t>(r * 80 + c)];
            bool blank = a.text == " " && b.text == " " && !a.reverse && !b.reverse;
            bool same = a.text == b.text && shown_colour(a.bg) == shown_colour(b.bg) &&
                        a.reverse == b.reverse &&
                        (blank || (shown_colour(a.fg) == shown_colour(b.fg) && a.bold == b.bold &&
                                   a.italic == b.italic && a.underline == b.underline &&
                                   a.blink == b.blink));
            if (same) continue;
            if (++found > limit) continue;
            char at[32];
            snprintf(at, sizeof at, "row %d col %d: ", r, c);
            out += at + describe(a) + "  tmux: " + describe(b) + "\n";
        }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more\n";
    return out;
}

std::string rows_of(const std::vector<ScreenCell>& cells) {
    std::string out;
    for (int r = 0; r < 25; ++r) {
        char label[8];
        snprintf(label, sizeof label, "%2d|", r);
        out += label;
        for (int c = 0; c < 80; ++c) out += cells[static_cast<size_t>(r * 80 + c)].text;
        out += "|\n";
    }
    return out;
}

struct Program {
    const char* name;
    const char* binary;       // must be installed, or the case is skipped ("" for none)
    const char* command;      // shell command, run in the fixture folder
    const char* ready;        // text on the screen once it is drawn
    int first_row, last_row;  // the rows compared
    int skip_row;             // a row of a difference by design, -1 none
};

// Escape sequences of our own: every rendition and colour form, wide and
// combining characters, the line-drawing set, the emulation faults the host
// mends, and the alternate screen.
const char* const ESCAPES = R"(printf '\033[H\033[2J'
printf 'ansi \033[31mred\033[32mgreen\033[1;33mbold yellow\033[0m \033[44mon blue\033[0m \033[97;100mbright\033[0m\n'
printf '256 \033[38;5;196mred\033[48;5;22m on green\033[0m \033[38;5;244mgrey\033[0m\n'
printf 'rgb \033[38;2;255;0;0mred\033[0m \033[38:2::0:0:255mblue\033[0m \033[48:2:0:128:0mgreen\033[0m\n'
printf 'attr \033[1mbold\033[0m \033[3mitalic\033[0m \033[4munder\033[0m \033[4:3mcurly\033[0m \033[5mblink\033[0m \033[7mreverse\033[0m\n'
printf 'text \342\225\255\342\224\200\342\225\256 \303\200\303\216\303\225 \320\226\320\270 \344\270\255\346\226\207 \360\237\230\200 \342\202\254\302\251\342\204\242\342\200\246\342\200\224\342\200\234\342\200\235\n'
printf 'mark e\314\201 a\314\210\314\261 \n'
printf 'dec  \033(0lqqk x`a~ yz{|}\033(B\n'
printf 'rep  ab\033[3bX cd\033[1m\033[3bY\033[0m\n'
printf 'save \033(0\0337\033(B\0338qq\033(B\n'
printf '\033[12;1Hregion\033[0;1rstays\n'
printf '\033[14;1Hinsert abcdef\033[14;8H\033[2@XY\033[14;20Hdelete abcdef\033[14;27H\033[2P\n'
printf '\033[16;1H\033[44mblue line to the end\033[K\033[0m\n'
printf '\033[17;1H\033[1"qkept\033[0"q gone\033[17;1H\033[?K\n'
printf '\033[18;1Hbefore the alternate screen\033[?1049h\033[Halternate\033[?1049l\n'
printf '\033[20;5HEND'
sleep 60
)";

// Where terminals part ways and the host does as tmux does: a pending wrap
// (the last column written) under a backspace, a cursor move back, an
// erase, an insert, a delete; a wide character with no room left; the
// alignment screen and where it leaves the cursor; the cursor the
// alternate screen saves apart from DECSC's; insert and delete lines;
// character sets; tabs set and cleared.
const char* const EDGES = R"(printf '\033[H\033[2J\033[5;5H\033#8Q\033[1;2H\033[K\033[2;1H\033[J'
printf '\033[2;76Hwrap!\bX'
printf '\033[3;76Hwrap!\033[2DY'
printf '\033[4;76Hwrap!\033[K'
printf '\033[5;76Hwrap!\033[@Z'
printf '\033[7;80H\344\270\255'
printf '\033[9;1Habcdef\033[9;4H\033[LX'
printf '\033[11;1Habcdef\033[11;3H\033[4hXY\033[4l'
printf '\033[12;1H\033[1m\033(0\0337\033[0m\033(B\033[12;10H\0338qx\033[0m\033(B'
printf '\033[13;1H\033(A#\033(B#\033)0\016q\017q'
printf '\033[14;1H\0337\033[14;20H\033[?1049h\033[?1049l\0338S'
printf '\033[15;76Hwrap!\033[X'
printf '\033[16;76Hwrap!\033[P'
printf '\033[17;5r\033[?6h\033[1;3HO\033[?6l\033[r'
printf '\033[18;1Habc\033[3g\033[18;6H\033H\033[18;20H\033H\033[18;1H\tT\tU\033[ZV'
printf '\033[19;1Hone\033[2Etwo\033[Fthree\033[5GG\033[22dD'
printf '\033[24;5HFIN'
sleep 60
)";

const Program PROGRAMS[] = {
    // Row 16 holds the selective erase.
    {"escapes", "", ESCAPES, "END", 0, 24, 16},
    {"edges", "", EDGES, "FIN", 0, 24, -1},
    {"vim", "vim",
     "exec vim -u NONE -N -n -i NONE -c 'syntax on' -c 'set number' -c 'set ruler' sample.c",
     "sample.c", 0, 24, -1},
    {"less", "less", "exec less -R coloured.txt", "line 20", 0, 24, -1},
    {"nano", "nano", "exec nano -I -R sample.c", "GNU nano", 0, 24, -1},
    {"mc", "mc", "exec mc -u --nosubshell .", "Left", 0, 24, -1},
    // Its figures change from one moment to the next: its key bar does not.
    {"htop", "htop", "exec htop", "F1", 24, 24, -1},
};

class Differential : public ::testing::TestWithParam<Program> {
  protected:
    TestMachine machine{false};
    std::string folder;

    void SetUp() override {
        if (find_program("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        const Program& p = GetParam();
        if (*p.binary && find_program(p.binary).empty())
            GTEST_SKIP() << p.binary << " is not installed";
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        machine.write_config("N00YN00NN0000N00NNNNNNN");
        folder = machine.host_path("C/WORK");
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/sample.c")
            << "#include <stdio.h>\n\n/* A small program. */\nint main(void) {\n"
               "    int n = 42;\n    printf(\"%d\\n\", n);  // the answer\n    return 0;\n}\n";
        // mc shows the disk's free space, which other programs change
        // between the two runs: it is left out on both.
        mkdir((folder + "/.config").c_str(), 0755);
        mkdir((folder + "/.config/mc").c_str(), 0755);
        std::ofstream(folder + "/.config/mc/ini") << "[Layout]\nfree_space=false\n";
        std::ofstream coloured(folder + "/coloured.txt");
        for (int i = 1; i <= 40; ++i)
            coloured << "\x1b[3" << i % 8 << "mline " << i << "\x1b[0m and \x1b[1mbold\x1b[0m\n";
        std::ofstream(folder + "/case.sh")
            << "cd " << folder << "\nexport LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" << folder << "\n"
            << p.command << "\n";
        // The loader runs its command line through the machine's command
        // interpreter, which finds CASE on drive C as it would at the
        // prompt; without one in the build, through a runner of the case.
        std::string interpreter = read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM");
        if (interpreter.empty()) {
            comspec = "C:\\RUN.EXE";
            machine.write_file("C/RUN.EXE", "#!/bin/sh\nexec sh " + folder + "/case.sh\n");
            chmod(machine.host_path("C/RUN.EXE").c_str(), 0755);
        } else {
            machine.write_file("C/COMMAND.COM", interpreter);
            chmod(machine.host_path("C/COMMAND.COM").c_str(), 0755);
        }
        machine.write_file("C/CASE", "#!/bin/sh\nexec sh " + folder + "/case.sh\n");
        chmod(machine.host_path("C/CASE").c_str(), 0755);
    }
    std::string comspec = "C:\\COMMAND.COM";
};

TEST_P(Differential, ScreenEqualsTmuxCellForCell) {
    const Program& p = GetParam();
    PtyScreen screen;
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=" + comspec);
    env.push_back("LANG=C.UTF-8");
    ASSERT_TRUE(screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE", "CASE"}, env,
                             machine.host_path("C")));
    ASSERT_TRUE(screen.wait_for_text(p.ready, 10000)) << screen.dump();
    screen.settle(500, 5000);
    std::vector<ScreenCell> ours;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ours.push_back(screen.cell(r, c));

    Tmux tmux(machine.folder());  // not in the folder the programs list
    ASSERT_TRUE(tmux.start(folder + "/case.sh", {"LANG=C.UTF-8"}));
    ASSERT_TRUE(tmux.screen.wait_for_text(p.ready, 10000)) << tmux.screen.dump();
    tmux.screen.settle(500, 5000);
    std::vector<ScreenCell> theirs;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) theirs.push_back(tmux.screen.cell(r, c));
    EXPECT_EQ(differences(ours, theirs, p.first_row, p.last_row, p.skip_row), "")
        << "ours:\n"
        << rows_of(ours) << "tmux:\n"
        << rows_of(theirs);
    if (p.first_row == 0 && p.last_row == 24) {
        EXPECT_EQ(screen.cursor_row(), tmux.screen.cursor_row()) << "cursor row";
        EXPECT_EQ(screen.cursor_col(), tmux.screen.cursor_col()) << "cursor column";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Differential, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Programs run through the host as the loader's own command line.
class ThroughTheHost : public ::testing::Test {
  protected:
    TestMachine machine{false};
    std::string folder;

    void SetUp() override {
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        machine.write_config("N00YN00NN0000N00NNNNNNN");
        folder = machine.host_path("C/WORK");
        mkdir(folder.c_str(), 0755);
        std::ofstream text(folder + "/text.txt");
        for (int i = 1; i <= 60; ++i) text << "text line " << i << "\n";
    }
    void start(PtyScreen& screen, const std::string& script) {
        std::ofstream(folder + "/case.sh")
            << "cd " << folder << "\nexport LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" << folder << "\n"
            << script << "\n";
        machine.write_file("C/RUN.EXE", "#!/bin/sh\nexec sh " + folder + "/case.sh\n");
        chmod(machine.host_path("C/RUN.EXE").c_str(), 0755);
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\RUN.EXE");
        ASSERT_TRUE(screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE", "X"}, env,
                                 machine.host_path("C")));
    }
};

// After a full-screen program, the screen before it is back.
TEST_F(ThroughTheHost, TheScreenBeforeComesBackAfterVimAndLess) {
    struct Case {
        const char* program;
        const char* command;
        const char* drawn;  // shows once it has drawn
        const char* quit;
    };
    const Case cases[] = {
        {"vim", "vim -u NONE -N -n -i NONE text.txt", "\"text.txt\"", "\x1b:q\r"},
        {"less", "less text.txt", "text line 20", "q"},
    };
    for (const Case& c : cases) {
        if (find_program(c.program).empty()) {
            std::printf("%s is not installed: not tried\n", c.program);
            continue;
        }
        SCOPED_TRACE(c.program);
        PtyScreen screen;
        start(screen, std::string("printf 'the screen before\\nsecond line\\n'\n") + c.command +
                          "\nprintf 'after the program\\n'\nsleep 60");
        ASSERT_TRUE(screen.wait_for_text(c.drawn, 10000)) << screen.dump();
        EXPECT_EQ(screen.row(0).find("the screen before"), std::string::npos) << screen.dump();
        screen.settle(300, 3000);
        screen.send(c.quit);
        ASSERT_TRUE(screen.wait_for_text("after the program", 10000)) << screen.dump();
        EXPECT_EQ(screen.row(0).rfind("the screen before", 0), 0u) << screen.dump();
        EXPECT_EQ(screen.row(1).rfind("second line", 0), 0u) << screen.dump();
        EXPECT_EQ(screen.row(2).rfind("after the program", 0), 0u) << screen.dump();
        EXPECT_EQ(screen.dump().find("text line 5"), std::string::npos) << screen.dump();
    }
}

// Output that crashed or hung the emulator: the loader lives on, and the
// program after it still gets what is typed.
TEST_F(ThroughTheHost, OutputThatBrokeTheEmulatorEndsNothing) {
    PtyScreen screen;
    start(screen,
          "printf '\\033[;;;;;;;;;;;;;;;;m'\n"
          "printf '\\033[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4702111234474983745m'\n"
          "printf '\\315\\220\\033#8\\033[1b'\n"
          "printf '\\033[1b\\033+[1b'\n"
          "printf '\\302\\233\\302\\205'\n"
          "printf '\\033[0m\\033[2J\\033[Hstill alive\\n'\n"
          "read line\nprintf 'got %s\\n' \"$line\"\nsleep 60");
    ASSERT_TRUE(screen.wait_for_text("still alive", 10000)) << screen.dump();
    screen.send("hello\r");
    ASSERT_TRUE(screen.wait_for_text("got hello", 10000)) << screen.dump();
    EXPECT_TRUE(screen.running());
}

}  // namespace
