// The console host's input path end to end: a table of keys, a paste, text
// of several scripts and mouse reports, sent as a terminal sends them to
// the real loader, and read byte for byte by a raw reader that runs as one
// of its commands; the same table through tmux, as a peer, where installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace {

struct KeyCase {
    const char* what;
    std::string send;    // as an xterm sends it
    std::string expect;  // hex of what the program must read
};

// One run of the reader: the modes it asks for, and the keys.
struct KeyRun {
    const char* modes;
    std::vector<KeyCase> keys;
    bool with_tmux;  // compared with tmux too
};

std::string sgr(int code, int col, int row, bool press) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" +
           std::to_string(row) + (press ? "M" : "m");
}

const std::vector<KeyRun>& runs() {
    static const std::vector<KeyRun> RUNS = {
        {"",
         {
             {"letter", "a", "61"},
             {"capital", "Q", "51"},
             {"ctrl-a", "\x01", "01"},
             {"ctrl-h is not delete", "\x08", "08"},
             {"delete", "\x7f", "7F"},
             {"ctrl-j is not return", "\n", "0A"},
             {"return", "\r", "0D"},
             {"tab", "\t", "09"},
             {"ctrl-space", std::string(1, '\0'), "00"},
             {"ctrl-c", "\x03", "03"},
             {"ctrl-backslash", "\x1c", "1C"},
             {"ctrl-z", "\x1a", "1A"},
             {"esc alone", "\x1b", "1B"},
             {"shift-tab", "\x1b[Z", "1B5B5A"},
             {"up", "\x1b[A", "1B5B41"},
             {"shift-up", "\x1b[1;2A", "1B5B313B3241"},
             {"ctrl-up", "\x1b[1;5A", "1B5B313B3541"},
             {"ctrl-down", "\x1b[1;5B", "1B5B313B3542"},
             {"alt-left", "\x1b[1;3D", "1B5B313B3344"},
             {"alt-right", "\x1b[1;3C", "1B5B313B3343"},
             {"ctrl-shift-right", "\x1b[1;6C", "1B5B313B3643"},
             {"home", "\x1b[H", "1B5B48"},
             {"end", "\x1b[F", "1B5B46"},
             {"shift-home", "\x1b[1;2H", "1B5B313B3248"},
             {"ctrl-end", "\x1b[1;5F", "1B5B313B3546"},
             {"pgup", "\x1b[5~", "1B5B357E"},
             {"shift-pgdn", "\x1b[6;2~", "1B5B363B327E"},
             {"ins", "\x1b[2~", "1B5B327E"},
             {"ctrl-ins", "\x1b[2;5~", "1B5B323B357E"},
             {"del", "\x1b[3~", "1B5B337E"},
             {"shift-del", "\x1b[3;2~", "1B5B333B327E"},
             {"ctrl-del", "\x1b[3;5~", "1B5B333B357E"},
             {"f1", "\x1bOP", "1B4F50"},
             {"f4", "\x1bOS", "1B4F53"},
             {"shift-f1", "\x1b[1;2P", "1B5B313B3250"},
             {"f5", "\x1b[15~", "1B5B31357E"},
             {"ctrl-f5", "\x1b[15;5~", "1B5B31353B357E"},
             {"f10", "\x1b[21~", "1B5B32317E"},
             {"f11", "\x1b[23~", "1B5B32337E"},
             {"shift-f11", "\x1b[23;2~", "1B5B32333B327E"},
             {"f12", "\x1b[24~", "1B5B32347E"},
             {"alt-ctrl-f12", "\x1b[24;7~", "1B5B32343B377E"},
             {"alt-x", "\x1bx", "1B78"},
             {"alt-shift-x", "\x1bX", "1B58"},
             {"alt-.", "\x1b.", "1B2E"},
             {"alt-/", "\x1b/", "1B2F"},
             {"alt-[", "\x1b[", "1B5B"},
             {"alt-enter", "\x1b\r", "1B0D"},
             {"alt-backspace", "\x1b\x7f", "1B7F"},
             {"alt-tab", "\x1b\t", "1B09"},
             {"text of many scripts", "\xe2\x82\xac\xd0\x96\xc3\xa4\xe4\xb8\xad\xf0\x9f\x98\x80",
              "E282ACD096C3A4E4B8ADF09F9880"},
             {"paste unasked keeps its text", "\x1b[200~two words\x1b[201~",
              hex_of("two words")},
         },
         true},
        {"app paste sgr",
         {
             {"up in application mode", "\x1b[A", "1B4F41"},
             {"left in application mode", "\x1b[D", "1B4F44"},
             {"home in application mode", "\x1b[H", "1B4F48"},
             {"shift-up whatever the mode", "\x1b[1;2A", "1B5B313B3241"},
             {"paste asked for", "\x1b[200~two words\x1b[201~",
              hex_of("\x1b[200~two words\x1b[201~")},
             {"left press", sgr(0, 5, 3, true), hex_of(sgr(0, 5, 3, true))},
             {"drag", sgr(32, 6, 3, true), hex_of(sgr(32, 6, 3, true))},
             {"left release", sgr(0, 6, 3, false), hex_of(sgr(0, 6, 3, false))},
             {"ctrl-click", sgr(16, 7, 4, true), hex_of(sgr(16, 7, 4, true))},
             {"ctrl-release", sgr(16, 7, 4, false), hex_of(sgr(16, 7, 4, false))},
             {"shift-right press", sgr(6, 8, 5, true), hex_of(sgr(6, 8, 5, true))},
             {"shift-right release", sgr(6, 8, 5, false), hex_of(sgr(6, 8, 5, false))},
             {"alt-middle press", sgr(9, 9, 6, true), hex_of(sgr(9, 9, 6, true))},
             {"alt-middle release", sgr(9, 9, 6, false), hex_of(sgr(9, 9, 6, false))},
             {"ctrl-wheel", sgr(80, 10, 7, true), hex_of(sgr(80, 10, 7, true))},
         },
         true},
        {"x10",
         {
             // The old form: button + 32, column + 32, row + 32; a release
             // is button 3.
             {"left press in the old form", sgr(0, 5, 3, true), "1B5B4D202523"},
             {"release in the old form", sgr(0, 5, 3, false), "1B5B4D232523"},
             {"ctrl-press in the old form", sgr(16, 5, 3, true), "1B5B4D302523"},
             {"ctrl-release in the old form", sgr(16, 5, 3, false), "1B5B4D332523"},
             {"shift-right in the old form", sgr(6, 80, 25, true), "1B5B4D267039"},
             {"its release", sgr(6, 80, 25, false), "1B5B4D277039"},
         },
         false},
    };
    return RUNS;
}

// Sends each key and waits for the reader to log it: what it read for each
// key, "" for a key that never arrived (a failure where `strict`).
std::vector<std::string> play(PtyScreen& screen, const std::string& log_path, const KeyRun& run,
                              bool strict) {
    EXPECT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    std::vector<bool> arrived;
    int count = 0;
    for (const KeyCase& key : run.keys) {
        screen.send(key.send);
        std::string mark = "[GOT " + std::to_string(count + 1) + "]";
        bool ok = screen.wait_for_text(mark, strict ? 3000 : 1000);
        if (!ok && strict) ADD_FAILURE() << "no " << mark << " after " << key.what << "\n"
                                         << screen.dump();
        arrived.push_back(ok);
        if (ok) ++count;
    }
    screen.send("\x1d");
    std::vector<std::string> lines;
    std::stringstream ss(read_host_file(log_path));
    std::string l;
    while (std::getline(ss, l)) lines.push_back(l);
    EXPECT_EQ(static_cast<int>(lines.size()), count) << "modes: " << run.modes;
    std::vector<std::string> got;
    size_t next = 0;
    for (bool ok : arrived) got.push_back(ok && next < lines.size() ? lines[next++] : "");
    return got;
}

class HostInput : public ::testing::Test {
  protected:
    TestMachine machine{false};
    PtyScreen screen;

    void SetUp() override {
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        install("loader_standin", "C/MENU/TAVOMENM.EXE");
        install("loader_standin", "C/TESTCMD.EXE");
        install("key_reader", "C/KEYREAD.EXE");
        machine.write_config("N00YN00NN0000N00NNNNNNN");
    }
    void install(const std::string& program, const std::string& where) {
        machine.write_file(where, read_host_file(TestMachine::build_dir() + "/testbin/" + program));
        chmod(machine.host_path(where).c_str(), 0755);
    }
    bool has_interpreter() {
        return !read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM").empty();
    }
    // The loader with the real command interpreter, at its DOS prompt.
    bool start_dos_prompt(const std::vector<std::string>& extra_env = {}) {
        machine.write_file("C/COMMAND.COM",
                           read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM"));
        chmod(machine.host_path("C/COMMAND.COM").c_str(), 0755);
        machine.write_file("C/STANDIN.TXT", "4 $\n2 -\n");
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\COMMAND.COM");
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        return screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                            machine.host_path("C")) &&
               screen.wait_for_text("C:\\>", 10000);
    }
    // Waits for a row from `first_row` on that starts with `prefix`.
    bool row_starting(const std::string& prefix, int first_row = 0) {
        for (int i = 0; i < 50; ++i) {
            screen.settle(100, 200);
            for (int r = first_row; r < 25; ++r)
                if (screen.row(r).rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    bool start_loader(const std::vector<std::string>& script) {
        std::string text;
        for (const auto& l : script) text += l + "\n";
        machine.write_file("C/STANDIN.TXT", text);
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\TESTCMD.EXE");
        return screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                            machine.host_path("C"));
    }
};

// Every key of the table reaches a program in the host as the terminal sent
// it (named keys in the form the program's cursor-key mode asks for), and
// mouse reports and pastes in the modes it asked for; the reader gets its
// arguments from the command tail, split as the PC splits it.
TEST_F(HostInput, KeysReachTheProgramByteForByte) {
    std::vector<std::string> script;
    for (size_t r = 0; r < runs().size(); ++r)
        script.push_back("5 C:\\KEYREAD.EXE KEYS" + std::to_string(r) + ".LOG " + runs()[r].modes);
    script.push_back("2 -");
    ASSERT_TRUE(start_loader(script));
    for (size_t r = 0; r < runs().size(); ++r) {
        const KeyRun& run = runs()[r];
        std::vector<std::string> got =
            play(screen, machine.host_path("C/KEYS" + std::to_string(r) + ".LOG"), run, true);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], run.keys[i].expect) << run.keys[i].what;
        // The screen of one run goes before the next one's READY is looked for.
        for (int i = 0; i < 200 && screen.wait_for_text("[GOT 1]", 0); ++i) screen.settle(20, 20);
    }
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
}

// Our own programs are told that an Esc is complete, in a form their key
// decoder takes at once; a program that is not ours gets the Esc itself.
TEST_F(HostInput, OurOwnProgramsAreToldAnEscIsComplete) {
    ASSERT_TRUE(start_loader({"clock=1500 keys=1500 1 -", "keys=1500 1 -", "2 -"}));
    for (int run = 0; run < 2; ++run) {
        // The clock line comes after the program told the host it is ours.
        ASSERT_TRUE(screen.wait_for_text(run == 0 ? "000000" : "STANDIN M keys", 10000))
            << screen.dump();
        screen.send(keys::ESC);
        screen.settle(100, 3000);
    }
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
    std::vector<std::string> got;
    std::stringstream ss(machine.read_file("C/STANDIN.LOG"));
    std::string line;
    while (std::getline(ss, line)) {
        size_t p = line.find(" keys=");
        if (p != std::string::npos) got.push_back(line.substr(p + 6, line.find(' ', p + 6) - p - 6));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], hex_of(INPUT_LONE_ESC)) << "a kit program";
    EXPECT_EQ(got[1], "1B") << "a program that is not ours";
}

// Keys typed with a command line, in the same moment, are the input of
// the program it starts, as on a terminal of its own, however early they
// come: also those the interpreter read with its line.
TEST_F(HostInput, KeysTypedWithTheLineReachItsProgramAtTheDosPrompt) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(start_dos_prompt()) << screen.dump();
    for (const char* mark : {"first-ahead", "second-ahead", "third-ahead"}) {
        screen.send(std::string("cat\r") + mark + "\r");
        screen.settle(300, 2000);
        screen.send("\x04");  // the end of cat's input
        screen.settle(200, 2000);
        int shown = 0;
        for (int r = 0; r < 25; ++r) shown += screen.row(r).rfind(std::string(mark) + " ", 0) == 0;
        EXPECT_GE(shown, 1) << "shown by cat\n" << screen.dump();
        EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
        screen.send("cls\r");
        screen.settle(200);
    }
}

// Lines typed ahead in one burst all run, in order, however many keys
// follow the line being read: the interpreter reads what waits at its
// prompt, and what it read past the line goes back through the host. A
// redirection, a pipe or a host program among them changes nothing.
TEST_F(HostInput, LinesTypedAheadInOneBurstAllRunAtTheDosPrompt) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(start_dos_prompt()) << screen.dump();
    struct Case {
        const char* what;
        const char* burst;
        const char* shown;  // a row that starts so once every line has run
    };
    const Case cases[] = {
        {"output to a file", "echo q1 > LONGNAMEQ.TEXT\rtype longname.tex\recho r1\r", "r1"},
        {"read back", "type longname.tex\recho and some more words\recho r2\r", "r2"},
        {"input from a file", "sort < LONGNAME.TEX\recho and some more words\recho r3\r", "r3"},
        {"a pipe", "echo x | sort\recho and some more words typed\recho r4\r", "r4"},
        {"a host program's output", "ls > L.TXT\recho and some more words typed\recho r5\r", "r5"},
        {"no redirection", "echo abcdefghijklmnopqrstuvwxyz0123456789\recho r6\r", "r6"},
        {"lines of a paste",
         "echo the first of three lines\recho the second of the three\r"
         "echo and the third one of them\recho r7\r",
         "r7"},
    };
    for (const Case& c : cases) {
        screen.send("cls\r");
        screen.settle(200, 2000);
        // The first lines are read at the prompt; the rest waits behind them.
        screen.send(std::string("echo p1\rver\r") + c.burst);
        EXPECT_TRUE(row_starting(c.shown)) << c.what << "\n" << screen.dump();
        EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << c.what << "\n"
                                                                        << screen.dump();
    }
    EXPECT_EQ(machine.read_file("C/LONGNAME.TEX"), "q1\r\n");
    EXPECT_NE(machine.read_file("C/L.TXT").find("COMMAND.COM"), std::string::npos);
    // Typed with the line of a program whose output goes to a file: its input.
    const std::string typed = "a line typed with the command, longer than a few words";
    screen.send("cls\r");
    screen.settle(200, 2000);
    screen.send("echo p1\rver\rcat > CAT.TXT\r" + typed + "\r");
    screen.settle(300, 2000);
    screen.send("\x04");  // the end of cat's input
    screen.settle(200, 2000);
    EXPECT_EQ(machine.read_file("C/CAT.TXT"), typed + "\n") << screen.dump();
}

// At the DOS prompt, in the host, Ctrl-C stops a host program that runs
// on or floods the screen, with BREAK off (the default) and on; Ctrl-Z
// neither stops the session nor leaves the program unstoppable.
TEST_F(HostInput, SignalKeysReachHostProgramsAtTheDosPrompt) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(start_dos_prompt()) << screen.dump();
    struct Case {
        const char* what;
        const char* setup;    // a line typed first, or ""
        const char* command;  // runs for far longer than the test waits
        const char* keys;
    };
    const Case cases[] = {
        {"sleep, BREAK off", "", "sleep 30", "\x03"},
        {"yes, BREAK off", "", "yes", "\x03"},
        {"sleep, BREAK on", "break on", "sleep 30", "\x03"},
        {"yes, BREAK on", "", "yes", "\x03"},
        {"ctrl-z, then ctrl-c", "break off", "sleep 30", "\x1a"},
        {"ctrl-backslash", "", "sleep 30", "\x1c"},
        // At the prompt itself Ctrl-\ is a key: the interpreter goes on.
        {"ctrl-backslash at the prompt", "", "", "\x1c"},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (*c.setup) {
            screen.send(std::string(c.setup) + "\r");
            screen.settle(200);
        }
        if (*c.command) {
            screen.send(std::string(c.command) + "\r");
            screen.settle(300, 2000);
        }
        screen.send(c.keys);
        if (std::string(c.keys) == "\x1a") {
            screen.settle(300, 2000);
            screen.send("\x03");
        }
        std::string mark = "after-" + std::to_string(++n);
        screen.send("echo " + mark + "\r");
        // The line typed shows the mark after "echo "; its output alone on a row.
        EXPECT_TRUE(row_starting(mark + " ")) << c.what << "\n" << screen.dump();
        screen.send("cls\r");
        screen.settle(200);
    }
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
}

// Where a job can be stopped and continued safely (a job-control shell
// started from the DOS prompt), Ctrl-Z stops it, and the shell continues it.
TEST_F(HostInput, CtrlZStopsAJobOfAJobControlShell) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(start_dos_prompt({"PS1=job-shell$ "})) << screen.dump();
    screen.send("/bin/bash --norc --noprofile -i\r");
    ASSERT_TRUE(screen.wait_for_text("job-shell$", 10000)) << screen.dump();
    screen.send("sleep 30\r");
    screen.settle(300, 2000);
    screen.send("\x1a");
    EXPECT_TRUE(screen.wait_for_text("Stopped", 5000)) << screen.dump();
    // It goes on in the foreground, and Ctrl-C ends it.
    screen.send("fg\r");
    screen.settle(300, 2000);
    screen.send("\x03");
    screen.settle(300, 2000);
    screen.send("exit\r");
    // The interpreter's prompt again, below the line that started the shell.
    ASSERT_TRUE(row_starting("C:\\> ", 2)) << screen.dump();
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
}

// A program at the DOS prompt that asks the terminal and ends without
// reading the answers leaves nothing in the next line.
TEST_F(HostInput, StaleAnswersDoNotReachTheDosPrompt) {
    if (!has_interpreter()) GTEST_SKIP() << "no COMMAND.COM in this build";
    ASSERT_TRUE(start_dos_prompt()) << screen.dump();
    screen.send("keyread ask.log ask\r");
    screen.settle(500, 3000);
    screen.send("echo clean\r");
    EXPECT_TRUE(row_starting("clean ")) << screen.dump();
    EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
    bool typed_clean = false;
    for (int r = 0; r < 25; ++r) typed_clean |= screen.row(r).rfind("C:\\>echo clean ", 0) == 0;
    EXPECT_TRUE(typed_clean) << screen.dump();
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
}

// While the terminal is too small for the screen, what is typed at its
// message does not reach the program.
TEST_F(HostInput, KeysAtTheTooSmallMessageAreNotPassedOn) {
    ASSERT_TRUE(start_loader({"5 C:\\KEYREAD.EXE SMALL.LOG", "2 -"}));
    ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    screen.resize(20, 60);
    ASSERT_TRUE(screen.wait_for_text("at least 80", 5000)) << screen.dump();
    screen.send("a");
    screen.settle(200);
    screen.resize(25, 80);
    ASSERT_TRUE(screen.wait_for_text("READY", 5000)) << screen.dump();
    screen.send("b");
    ASSERT_TRUE(screen.wait_for_text("[GOT 1]", 5000)) << screen.dump();
    screen.send("\x1d");
    EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
    EXPECT_EQ(machine.read_file("C/SMALL.LOG"), "62\n");
}

// A loader that dies of a fatal signal gives the user's terminal back on
// the way out, and the next start clears away the session it left.
TEST_F(HostInput, ACrashGivesTheTerminalBackAndTheNextStartCleansUp) {
    ASSERT_TRUE(start_loader({"clock=20000 2 -", "2 -"}));
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000)) << screen.dump();
    ASSERT_FALSE(machine.sessions().empty());
    kill(screen.pid(), SIGABRT);
    screen.wait_exit(5000);
    EXPECT_TRUE(screen.line_mode()) << "terminal not restored";
    PtyScreen next;
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=C:\\TESTCMD.EXE");
    ASSERT_TRUE(next.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                           machine.host_path("C")));
    EXPECT_EQ(next.wait_exit(10000), 0) << next.dump();
    EXPECT_TRUE(machine.sessions().empty());
}

// The same table through tmux, a peer: what it delivers differently is
// printed (the figures of the closing note); that the reader logged every
// key that tmux let through is checked, so that a broken comparison does
// not pass unseen.
TEST_F(HostInput, TheSameKeysThroughTmux) {
    std::string tmux_path;
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (tmux_path.empty() && access((std::string(dir) + "tmux").c_str(), X_OK) == 0)
            tmux_path = std::string(dir) + "tmux";
    if (tmux_path.empty()) GTEST_SKIP() << "tmux is not installed";
    std::string conf = machine.host_path("C/TMUX.CONF");
    machine.write_file("C/TMUX.CONF", "set -s escape-time 10\nset -g status off\nset -g mouse on\n");
    std::string socket = "tavo-keys-" + std::to_string(getpid());
    int differences = 0;
    for (size_t r = 0; r < runs().size(); ++r) {
        const KeyRun& run = runs()[r];
        if (!run.with_tmux) continue;
        std::vector<std::string> argv = {tmux_path, "-L", socket, "-f", conf, "new-session",
                                         TestMachine::build_dir() + "/testbin/key_reader",
                                         "TMUXKEYS.LOG"};
        std::string modes = run.modes;
        for (size_t p = 0; p < modes.size();) {
            size_t e = modes.find(' ', p);
            std::string m = modes.substr(p, e == std::string::npos ? std::string::npos : e - p);
            if (!m.empty()) argv.push_back(m);
            p = e == std::string::npos ? modes.size() : e + 1;
        }
        PtyScreen tmux;
        ASSERT_TRUE(tmux.start(argv, machine.env(), machine.host_path("C")));
        std::vector<std::string> got =
            play(tmux, machine.host_path("C/TMUXKEYS.LOG"), run, false);
        tmux.wait_exit(5000);
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] == run.keys[i].expect) continue;
            ++differences;
            printf("tmux differs: %-30s host %-28s tmux %s\n", run.keys[i].what,
                   run.keys[i].expect.c_str(), got[i].empty() ? "(nothing)" : got[i].c_str());
        }
    }
    // Normally the server has ended with its last session already.
    std::string kill = "tmux -L " + socket + " kill-server >/dev/null 2>&1";
    int ignored = system(kill.c_str());
    (void)ignored;
    printf("tmux differs from the host in %d keys\n", differences);
}

}  // namespace
