// TAVOMENU end to end: the real loader in a real pseudo-terminal, its
// children played by the stand-in (loader_standin, installed under the
// children's names), which follows a script and logs what it found in its
// command tail and the stack file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace {

// The value of `key=` in a log line.
std::string field(const std::string& line, const std::string& key) {
    size_t p = line.find(" " + key + "=");
    if (p == std::string::npos) return "<none>";
    p += key.size() + 2;
    size_t e = line.find(' ', p);
    return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

class Loader : public ::testing::Test {
  protected:
    // Processes whose program file lies in this machine (the stand-ins); -1
    // when /proc cannot be read.
    int programs_of_machine() {
        std::vector<int> pids;
        return find_processes_under(machine.folder(), &pids) ? static_cast<int>(pids.size()) : -1;
    }
    TestMachine machine{false};
    PtyScreen screen;

    void SetUp() override {
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        install_standin("C/MENU/TAVOMENM.EXE");
        install_standin("C/TESTCMD.EXE");
        config("N00YN00NN0000N00NNNNNNN");
    }

    void install_standin(const std::string& where) {
        machine.write_file(where,
                           read_host_file(TestMachine::build_dir() + "/testbin/loader_standin"));
        chmod(machine.host_path(where).c_str(), 0755);
    }
    void config(const std::string& first23) { machine.write_config(first23); }
    void script(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        machine.write_file("C/STANDIN.TXT", text);
    }
    std::vector<std::string> log() {
        std::vector<std::string> lines;
        std::stringstream ss(machine.read_file("C/STANDIN.LOG"));
        std::string l;
        while (std::getline(ss, l)) lines.push_back(l);
        return lines;
    }
    std::string roles() {
        std::string r;
        for (const auto& l : log()) r += l.substr(0, 1);
        return r;
    }
    bool start(const std::vector<std::string>& args = {},
               const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {TestMachine::diskette_dir() + "/TAVOMENU.EXE"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = machine.env();
        bool own_comspec = false;
        for (const auto& e : extra) own_comspec |= e.rfind("COMSPEC=", 0) == 0;
        if (!own_comspec) env.push_back("COMSPEC=C:\\TESTCMD.EXE");
        env.insert(env.end(), extra.begin(), extra.end());
        return screen.start(argv, env, machine.host_path("C"));
    }
    // Another run of the loader in a screen of its own, with a new script
    // and an empty log: for the cases of one test.
    bool start_afresh(PtyScreen& run, const std::vector<std::string>& lines) {
        machine.write_file("C/STANDIN.RUN", "0");
        machine.write_file("C/STANDIN.LOG", "");
        script(lines);
        std::vector<std::string> env = machine.env();
        env.push_back("COMSPEC=C:\\TESTCMD.EXE");
        return run.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                         machine.host_path("C"));
    }
    // Waits for the loader to end by itself; it always ends with 0.
    void expect_clean_end() {
        EXPECT_EQ(screen.wait_exit(10000), 0) << screen.dump();
        EXPECT_TRUE(machine.sessions().empty()) << "stack file left behind";
        EXPECT_TRUE(screen.line_mode()) << "terminal not restored";
    }
};

TEST_F(Loader, FirstMenuRunGetsTailAndFreshStackFile) {
    script({"2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    auto l = log();
    ASSERT_EQ(l.size(), 1u) << roles();
    std::string cfg = machine.read_file("C/MENU/TAVOCNFG.DAT");
    std::string t = field(l[0], "tail");
    // Count 34, the handle letter, a blank, the 32 configuration bytes.
    ASSERT_EQ(t.size(), 70u) << l[0];
    EXPECT_EQ(t.substr(0, 2), "22");
    EXPECT_GE(t.substr(2, 2), "42") << "handle letter above A";
    EXPECT_EQ(t.substr(4, 2), "20");
    EXPECT_EQ(t.substr(6), hex_of(cfg));
    EXPECT_EQ(field(l[0], "records"), "3");
    EXPECT_EQ(field(l[0], "level"), "1");
    EXPECT_EQ(field(l[0], "action"), "1");
    EXPECT_EQ(field(l[0], "outcome"), "0");
    EXPECT_EQ(field(l[0], "menu"), "\\MENU\\MAIN.MNU");
    EXPECT_EQ(field(l[0], "item"), "1");
    EXPECT_EQ(field(l[0], "rights"), std::string(60, '0'));
    EXPECT_EQ(field(l[0], "cmdtail"), "00");
    EXPECT_EQ(field(l[0], "break"), "0");
}

// Every action code, as a script of the menu program's choices and what the
// user then does.
struct Step {
    const char* wait_for;
    const char* send;
};
struct ActionCase {
    const char* name;
    std::vector<std::string> script;
    std::vector<Step> steps;
    const char* roles;               // children in the order they ran
    std::vector<std::string> tails;  // tails of the command runs, in order
};

class Actions : public Loader, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Actions, RunInOrder) {
    const ActionCase& c = GetParam();
    script(c.script);
    ASSERT_TRUE(start());
    for (const Step& s : c.steps) {
        ASSERT_TRUE(screen.wait_for_text(s.wait_for, 10000)) << s.wait_for << "\n" << screen.dump();
        screen.send(s.send);
    }
    expect_clean_end();
    EXPECT_EQ(roles(), c.roles);
    std::vector<std::string> tails;
    for (const auto& l : log())
        if (l[0] == 'C') {
            std::string rest = l.substr(l.find("tail=") + 5);
            tails.push_back(rest.substr(0, rest.find(" stack=")));
            EXPECT_EQ(field(l, "stack"), "closed") << "a command must run without the stack file";
        }
    EXPECT_EQ(tails, c.tails);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, Actions,
    ::testing::Values(
        ActionCase{"Menu", {"1 -", "2 -"}, {}, "MM", {}}, ActionCase{"Exit", {"2 -"}, {}, "M", {}},
        ActionCase{"ExitIgnoresCommand", {"2 $ /C ECHO never"}, {}, "M", {}},
        ActionCase{"Shell", {"4 $", "2 -"}, {{"SHELL PROMPT>", "EXIT\r"}}, "MCM", {""}},
        ActionCase{"ShellWithoutProgram", {"4 -", "2 -"}, {}, "MM", {}},
        ActionCase{"Run", {"5 $ /C ECHO hello", "2 -"}, {}, "MCM", {"/C ECHO hello"}},
        ActionCase{"RunWait",
                   {"6 $ /C ECHO hi", "keys=300 2 -"},
                   {{"Press any key to return to the menu.", "q"}},
                   "MCM",
                   {"/C ECHO hi"}},
        ActionCase{"RunWaitWithoutProgram", {"6 -", "2 -"}, {}, "MM", {}},
        ActionCase{"RunExit", {"7 $ /C ECHO bye"}, {}, "MC", {"/C ECHO bye"}},
        ActionCase{"RunExitWithoutProgram", {"7 -"}, {}, "M", {}},
        ActionCase{"RunLogoff", {"8 $ /C ECHO x", "2 -"}, {}, "MCM", {"/C ECHO x"}},
        ActionCase{"RunShell",
                   {"9 $ /C ECHO x", "2 -"},
                   {{"SHELL PROMPT>", "EXIT\r"}},
                   "MCCM",
                   {"/C ECHO x", ""}},
        ActionCase{
            "RunShellWithoutProgram", {"9 -", "2 -"}, {{"SHELL PROMPT>", "EXIT\r"}}, "MCM", {""}},
        ActionCase{"CodeZeroRuns", {"0 $ /C ECHO zero", "2 -"}, {}, "MCM", {"/C ECHO zero"}},
        ActionCase{"CodeTenRuns", {"10 $ /C ECHO ten", "2 -"}, {}, "MCM", {"/C ECHO ten"}},
        ActionCase{"CodeTenWithoutProgram", {"10 -", "2 -"}, {}, "MM", {}}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// The user's terminal is taken over while the first program starts: one
// the loader cannot use still ends everything it began.
TEST_F(Loader, AnUnusableTerminalEndsTheSessionItBegan) {
    script({"keys=3000 2 -"});
    ASSERT_TRUE(start({}, {"TERM=no-such-terminal"}));
    EXPECT_TRUE(screen.wait_for_text("TAVOMENU: the terminal cannot be used as the PC's screen."))
        << screen.dump();
    EXPECT_EQ(screen.wait_exit(10000), 1);
    EXPECT_TRUE(machine.sessions().empty()) << "session left behind";
    EXPECT_EQ(programs_of_machine(), 0) << "the first program still runs";
}

TEST_F(Loader, BannerInItsPlacesAndColours) {
    script({"clock=500 2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000)) << screen.dump();
    // The stand-in draws only its own line: the banner is still there.
    EXPECT_EQ(screen.row(7).substr(32, 12), "TAVOMENU (R)");
    EXPECT_EQ(screen.fg(7, 32), 15) << "0Fh";
    EXPECT_EQ(screen.row(10).substr(32, 12), "Version 1.00");
    EXPECT_EQ(screen.fg(10, 32), 9) << "0Ch";
    EXPECT_EQ(screen.row(14).substr(22, 34), "Copyright (C) The TAVOMENU Authors");
    EXPECT_EQ(screen.fg(14, 22), 2);
    EXPECT_EQ(screen.row(16).substr(29, 19), "All Rights Reserved");
    EXPECT_EQ(screen.fg(16, 29), 2);
    expect_clean_end();
}

TEST_F(Loader, ClickEndsTheWait) {
    script({"6 $ /C ECHO hi", "2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("Press any key to return to the menu.", 10000))
        << screen.dump();
    screen.send("\x1b[<0;3;3M");
    screen.send("\x1b[<0;3;3m");
    expect_clean_end();
    EXPECT_EQ(roles(), "MCM");
}

TEST_F(Loader, ClicksReachACommandThatAskedForThem) {
    script({"5 $ /C MOUSE", "2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    screen.send("\x1b[<0;5;3M");
    ASSERT_TRUE(screen.wait_for_text("GOT", 5000)) << screen.dump();
    expect_clean_end();
    std::string bytes;
    for (const auto& l : log())
        if (l[0] == 'K') bytes = field(l, "bytes");
    EXPECT_EQ(bytes, hex_of("\x1b[<0;5;3M"));
}

// A short click at the key wait: its press ends the wait and its release
// comes while the next program starts. That release is the wait's; the
// next click must reach a command whole, press and release.
TEST_F(Loader, ReleaseOfTheClickThatEndedTheWaitLeavesTheNextClickWhole) {
    script({"6 $ /C ECHO hi", "5 $ /C MOUSE", "2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("Press any key to return to the menu.", 10000))
        << screen.dump();
    screen.send("\x1b[<0;3;3M");
    // The press has ended the wait once the next program shows.
    ASSERT_TRUE(screen.wait_for_text("STANDIN M 5 $ /C MOUSE", 10000)) << screen.dump();
    screen.send("\x1b[<0;3;3m");
    ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    screen.send("\x1b[<0;5;3M\x1b[<0;5;3m");
    ASSERT_TRUE(screen.wait_for_text("GOT", 5000)) << screen.dump();
    expect_clean_end();
    std::string bytes;
    for (const auto& l : log())
        if (l[0] == 'K') bytes = field(l, "bytes");
    EXPECT_EQ(bytes, hex_of("\x1b[<0;5;3M\x1b[<0;5;3m"));
}

TEST_F(Loader, KeyThatEndsTheWaitDoesNotReachTheMenu) {
    script({"6 $ /C ECHO hi", "keys=400 2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("Press any key to return to the menu.", 10000))
        << screen.dump();
    EXPECT_EQ(screen.row(24).substr(0, 36), "Press any key to return to the menu.");
    EXPECT_EQ(screen.fg(24, 0), 2) << "message attribute 02h";
    EXPECT_TRUE(screen.wait_for_text("hi", 100)) << "the command's output stays under the message";
    screen.send("q");
    expect_clean_end();
    auto l = log();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(field(l[2], "keys"), "");
}

TEST_F(Loader, LogoffRecreatesThreeRecordStackFile) {
    script({"grow 3 -", "grow grow 8 $ /C ECHO x", "2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    auto l = log();
    ASSERT_EQ(roles(), "MMCM");
    EXPECT_EQ(field(l[0], "records"), "3");
    for (int i : {1, 3}) {
        EXPECT_EQ(field(l[i], "records"), "3") << l[i];
        EXPECT_EQ(field(l[i], "level"), "1");
        EXPECT_EQ(field(l[i], "action"), "1");
        EXPECT_EQ(field(l[i], "menu"), "\\MENU\\MAIN.MNU");
    }
}

TEST_F(Loader, OwnCommandLineRunsBeforeTheFirstMenuAfterTheDatePrompt) {
    install_standin("C/MENU/TAVOMENT.EXE");
    config("Y00YN00NN0000N00NNNNNNN");
    script({"1 -", "2 -"});
    ASSERT_TRUE(start({"ECHO", "first"}));
    expect_clean_end();
    EXPECT_EQ(roles(), "TCMM") << "date prompt once, command, then the menus";
    auto l = log();
    EXPECT_NE(l[1].find("tail=/C ECHO first"), std::string::npos) << l[1];
    // Record 1 holds the command for the command interpreter.
    EXPECT_EQ(field(l[2], "cmdtail"), hex_of("\x0D/C ECHO first"));
}

TEST_F(Loader, DatePromptOncePerStartNotAtEveryLogon) {
    install_standin("C/MENU/TAVOMENT.EXE");
    config("Y00YN00NN0000N00NNNNNNN");
    script({"3 -", "8 $ /C ECHO x", "2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    EXPECT_EQ(roles(), "TMMCM");
}

TEST_F(Loader, LongestOwnCommandRunsOneMoreIsRefusedWithANotice) {
    // " ECHO " and 109 characters: 115, the most the command record holds.
    script({"2 -"});
    ASSERT_TRUE(start({"ECHO", std::string(109, 'x')}));
    expect_clean_end();
    ASSERT_EQ(roles(), "CM");
    EXPECT_NE(log()[0].find("tail=/C ECHO " + std::string(109, 'x') + " "), std::string::npos);

    machine.write_file("C/STANDIN.RUN", "0");
    machine.write_file("C/STANDIN.LOG", "");
    PtyScreen second;
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=C:\\TESTCMD.EXE");
    ASSERT_TRUE(
        second.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE", "ECHO", std::string(110, 'x')},
                     env, machine.host_path("C")));
    ASSERT_TRUE(second.wait_for_text("longer than 115 characters", 10000)) << second.dump();
    second.send(" ");
    EXPECT_EQ(second.wait_exit(10000), 0);
    EXPECT_EQ(roles(), "M") << "a command that does not fit is not run cut short";
    EXPECT_EQ(field(log()[0], "cmdtail"), "00");
}

TEST_F(Loader, TooLongComspecIsDroppedWithANotice) {
    // 9 opens the DOS prompt even without a command: here there is none.
    script({"9 -", "2 -"});
    ASSERT_TRUE(start({}, {"COMSPEC=C:\\" + std::string(80, 'X')}));
    ASSERT_TRUE(screen.wait_for_text("COMSPEC is longer than 79 characters", 10000))
        << screen.dump();
    screen.send(" ");
    expect_clean_end();
    EXPECT_EQ(roles(), "MM");
}

TEST_F(Loader, OutcomeNeedsMessageAndStatus) {
    struct Case {
        const char* verb;
        const char* outcome;
    };
    const Case cases[] = {{"BAD", "2"},  {"NOMEM", "1"},   {"NOMEM2", "1"},
                          {"PROC", "0"}, {"FAKEBAD", "0"}, {"ECHO fine", "0"}};
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(std::string("5 $ /C ") + c.verb);
    lines.push_back("2 -");
    script(lines);
    ASSERT_TRUE(start());
    expect_clean_end();
    auto l = log();
    std::vector<std::string> menus;
    for (const auto& line : l)
        if (line[0] == 'M') menus.push_back(line);
    ASSERT_EQ(menus.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(field(menus[i + 1], "outcome"), cases[i].outcome) << cases[i].verb;
}

// The same rule with the machine's own command interpreter.
TEST_F(Loader, OutcomesWithTheRealCommandInterpreter) {
    std::string interpreter = read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM");
    if (interpreter.empty()) GTEST_SKIP() << "no COMMAND.COM in this build";
    machine.write_file("C/COMMAND.COM", interpreter);
    chmod(machine.host_path("C/COMMAND.COM").c_str(), 0755);
    // SAY prints its words and ends with the status it is given: a
    // program's 1 or 8 after "Bad" or "Pro" is its own, not a refusal.
    machine.write_file("C/SAY", "#!/bin/sh\ncode=$1\nshift\necho \"$*\"\nexit $code\n");
    chmod(machine.host_path("C/SAY").c_str(), 0755);
    script({"5 $ /C NOSUCHPROGRAM", "5 $ /C ECHO Processing", "5 $ /C ECHO Bad news",
            "5 $ /C SAY 8 Processing data", "5 $ /C SAY 1 Bad news", "5 $ /C SAY 254 Bad news",
            "5 $ /C SAY 253 Program too big", "2 -"});
    ASSERT_TRUE(start({}, {"COMSPEC=C:\\COMMAND.COM"}));
    expect_clean_end();
    std::vector<std::string> outcomes;
    for (const auto& l : log())
        if (l[0] == 'M') outcomes.push_back(field(l, "outcome"));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"0", "2", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(roles(), "MMMMMMMM") << "the stand-in interpreter must not have run";
}

TEST_F(Loader, DosPromptShowsMemoryFigureEveryTime) {
    script({"4 $", "4 $", "2 -"});
    ASSERT_TRUE(start());
    for (int i = 0; i < 2; ++i) {
        // This prompt's own run of the interpreter, not the last one's screen.
        auto shells = [&] {
            int n = 0;
            for (const auto& l : log()) n += l[0] == 'C';
            return n;
        };
        for (int w = 0; w < 500 && shells() < i + 1; ++w) screen.settle(20, 20);
        ASSERT_EQ(shells(), i + 1);
        ASSERT_TRUE(screen.wait_for_text("SHELL PROMPT>", 10000)) << screen.dump();
        std::string row = screen.row(0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row, m,
                                      std::regex("^Type \"EXIT\" to return to the menu at any "
                                                 "time\\.  Memory Available: ([1-9][0-9]*)K")))
            << row;
        EXPECT_EQ(screen.fg(0, 0), 2);
        long kb = std::stol(m[1]);
        // The host's available memory: same order as the kernel's figure.
        long avail = 0;
        std::ifstream mi("/proc/meminfo");
        std::string key;
        while (mi >> key) {
            if (key == "MemAvailable:") {
                mi >> avail;
                break;
            }
        }
        if (avail > 0) {
            EXPECT_GT(kb, avail / 2);
            EXPECT_LT(kb, avail * 2);
        }
        screen.send("EXIT\r");
        screen.settle(200, 2000);
    }
    expect_clean_end();
}

TEST_F(Loader, ShellAfterExitLeavesBadInRowZeroOnlyWithStatus) {
    // The prompt ends with status 0: a "Bad" left on the screen is the
    // user's own typing, not the interpreter refusing the loader's command.
    script({"4 $", "2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("SHELL PROMPT>", 10000));
    screen.send("BAD\r");
    ASSERT_TRUE(screen.wait_for_text("Bad command", 5000));
    screen.send("EXIT\r");
    expect_clean_end();
    auto l = log();
    EXPECT_EQ(field(l.back(), "outcome"), "0");
}

TEST_F(Loader, BreakSettingStaysForCommandsButNotForMenus) {
    script({"5 $ /C BREAK", "5 $ /C ECHO again", "5 $ /C DRIVE", "2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    auto l = log();
    ASSERT_EQ(roles(), "MCMCMCM");
    EXPECT_EQ(field(l[3], "break"), "1") << "the next command keeps BREAK ON";
    EXPECT_EQ(field(l[2], "break"), "0") << "the menus run with break checking off";
    EXPECT_EQ(field(l[6], "drive"), "C") << "the start-up drive is current again";
}

TEST_F(Loader, LogonProgramFirstAndAfterEveryLogoff) {
    config("N00YN00YN0000N00NNNNNNN");
    install_standin("C/MENU/TAVOMENL.EXE");
    script({"rights=AB 1 -", "3 -", "2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    ASSERT_EQ(roles(), "LML");
    auto l = log();
    EXPECT_EQ(field(l[1], "rights"), hex_of("AB" + std::string(28, ' ')));
    EXPECT_EQ(field(l[2], "rights"), std::string(60, '0')) << "a logoff forgets the user";
    EXPECT_EQ(field(l[2], "records"), "3");
}

// In logon mode the menus start only after a logon program that ended well.
TEST_F(Loader, MissingLogonProgramIsTriedAgainThenTheShellEndsWithoutMenus) {
    config("N00YN00YN0000N00NNNNNNN");
    script({"2 -"});
    ASSERT_TRUE(start());
    EXPECT_TRUE(screen.wait_for_text("cannot be started; trying again", 10000)) << screen.dump();
    EXPECT_EQ(screen.wait_exit(20000), 0) << screen.dump();
    EXPECT_TRUE(screen.wait_for_text("TAVOMENU: the logon program cannot be started", 2000))
        << screen.dump();
    EXPECT_FALSE(machine.exists("C/MENU/TAVOMENU.DAT"));
    EXPECT_EQ(roles(), "") << "no menu without a logon";
}

// Before the first installation the configuration is missing: no logon mode
// proper, and a missing logon program leads to the menus.
TEST_F(Loader, MissingLogonProgramWithoutLogonModeLeadsToTheMenu) {
    machine.write_file("C/MENU/TAVOCNFG.DAT", "");
    script({"2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    EXPECT_EQ(roles(), "M");
}

TEST_F(Loader, LogonProgramThatDoesNotEndWellNeverLeadsToTheMenus) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* roles;
        const char* farewell;  // null: the logon that ended well reaches the menu
    };
    const Case cases[] = {
        {"killed, then a good logon",
         {"rights=AB die 1 -", "rights=AB 1 -", "2 -"},
         "LLM",
         nullptr},
        {"failing status, then a good logon",
         {"rights=AB exit=3 1 -", "rights=AB 1 -", "2 -"},
         "LLM",
         nullptr},
        {"killed every time",
         {"rights=AB die 1 -", "rights=AB die 1 -", "rights=AB die 1 -", "rights=AB die 1 -"},
         "LLLL",
         "TAVOMENU: the logon program keeps ending abnormally"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config("N00YN00YN0000N00NNNNNNN");
        install_standin("C/MENU/TAVOMENL.EXE");
        PtyScreen run;
        ASSERT_TRUE(start_afresh(run, c.script));
        EXPECT_TRUE(run.wait_for_text("ended abnormally; it is started again", 10000))
            << run.dump();
        EXPECT_EQ(run.wait_exit(20000), 0) << run.dump();
        EXPECT_EQ(roles(), c.roles);
        if (c.farewell) {
            EXPECT_TRUE(run.wait_for_text(c.farewell, 2000)) << run.dump();
        } else {
            auto l = log();
            ASSERT_EQ(l.size(), 3u);
            EXPECT_EQ(field(l[1], "rights"), std::string(60, '0'))
                << "the second logon starts from a fresh file";
            EXPECT_EQ(field(l[2], "rights"), hex_of("AB" + std::string(28, ' ')));
        }
        EXPECT_FALSE(machine.exists("C/MENU/TAVOMENU.DAT"));
    }
}

// The rights are the logon program's, whatever a command writes into the
// stack file; a file a command has clobbered or removed comes back at the
// menu of the command.
TEST_F(Loader, CommandsCannotForgeRightsOrBreakTheStackFile) {
    for (const char* verb : {"FORGE", "CLOBBER", "DELETE"}) {
        SCOPED_TRACE(verb);
        config("N00YN00YN0000N00NNNNNNN");
        install_standin("C/MENU/TAVOMENL.EXE");
        // Logon with AB; a command chosen on a submenu (level 1, its record
        // written); then the menu program again.
        PtyScreen run;
        ASSERT_TRUE(start_afresh(
            run, {"rights=AB 1 -", std::string("level=2 grow 5 $ /C ") + verb, "2 -"}));
        EXPECT_EQ(run.wait_exit(10000), 0) << run.dump();
        ASSERT_EQ(roles(), "LMCM");
        auto l = log();
        EXPECT_EQ(field(l[3], "rights"), hex_of("AB" + std::string(28, ' ')));
        EXPECT_EQ(field(l[3], "records"), "4");
        EXPECT_EQ(field(l[3], "level"), "2") << "back on the menu the command was chosen on";
        EXPECT_EQ(field(l[3], "menu"), "\\MENU\\MAIN.MNU");
        if (std::string(verb) != "FORGE") {
            EXPECT_EQ(field(l[3], "action"), "1") << "made afresh";
        }
    }
}

// A menu program killed while it waits (its level already popped) comes
// back on the root menu; what a killed run left as an action is not carried
// out; one that is killed every time ends the shell.
TEST_F(Loader, KilledMenuProgramComesBackOnTheMenu) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* roles;
        bool gives_up;
    };
    const Case cases[] = {
        {"waiting on the root menu", {"level=0 die 1 -", "2 -"}, "MM", false},
        {"after choosing a command", {"die 5 $ /C ECHO never", "2 -"}, "MM", false},
        {"every time",
         {"level=0 die 1 -", "level=-1 die 1 -", "level=-2 die 1 -", "die 1 -"},
         "MMMM",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyScreen run;
        ASSERT_TRUE(start_afresh(run, c.script));
        EXPECT_TRUE(run.wait_for_text("menu program ended abnormally", 10000)) << run.dump();
        EXPECT_EQ(run.wait_exit(20000), 0) << run.dump();
        EXPECT_EQ(roles(), c.roles);
        auto l = log();
        for (size_t i = 1; i < l.size(); ++i) {
            EXPECT_EQ(field(l[i], "level"), "1") << l[i];
            EXPECT_EQ(field(l[i], "records"), "3") << l[i];
            EXPECT_EQ(field(l[i], "menu"), "\\MENU\\MAIN.MNU") << l[i];
        }
        if (c.gives_up) {
            EXPECT_TRUE(run.wait_for_text("menu program keeps ending abnormally", 2000))
                << run.dump();
        }
        EXPECT_FALSE(machine.exists("C/MENU/TAVOMENU.DAT"));
    }
}

TEST_F(Loader, MissingMenuProgramEndsWithOneLine) {
    unlink(machine.host_path("C/MENU/TAVOMENM.EXE").c_str());
    ASSERT_TRUE(start());
    EXPECT_EQ(screen.wait_exit(10000), 0);
    EXPECT_TRUE(screen.wait_for_text("menu program cannot be started", 2000)) << screen.dump();
    EXPECT_TRUE(machine.sessions().empty());
}

TEST_F(Loader, SmallTerminalGetsAMessageUntilItGrows) {
    script({"clock=4000 2 -"});
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=C:\\TESTCMD.EXE");
    ASSERT_TRUE(screen.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env,
                             machine.host_path("C"), 24, 80));
    ASSERT_TRUE(screen.wait_for_text("at least 80 columns by 25 rows", 10000)) << screen.dump();
    screen.resize(25, 80);
    EXPECT_TRUE(screen.wait_for_text("STANDIN", 5000)) << screen.dump();
    expect_clean_end();
}

TEST_F(Loader, SecondLoaderOnTheSameMachineRunsASessionOfItsOwn) {
    script({"clock=3000 2 -", "clock=3000 2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000)) << screen.dump();
    PtyScreen second;
    std::vector<std::string> env = machine.env();
    env.push_back("COMSPEC=C:\\TESTCMD.EXE");
    ASSERT_TRUE(
        second.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env, machine.host_path("C")));
    ASSERT_TRUE(second.wait_for_text("STANDIN", 10000)) << second.dump();
    // Two sessions, each with its own stack file; none in the shared \MENU.
    std::vector<std::string> sessions = machine.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    struct stat a {
    }, b{};
    ASSERT_EQ(stat((sessions[0] + "/TAVOMENU.DAT").c_str(), &a), 0);
    ASSERT_EQ(stat((sessions[1] + "/TAVOMENU.DAT").c_str(), &b), 0);
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_FALSE(machine.exists("C/MENU/TAVOMENU.DAT"));
    EXPECT_EQ(second.wait_exit(10000), 0) << second.dump();
    expect_clean_end();
    EXPECT_EQ(roles(), "MM") << "each loader's menu program ran to its end";
}

TEST_F(Loader, TerminationEndsChildrenAndCleansUp) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        machine.write_file("C/STANDIN.RUN", "0");
        script({"clock=20000 2 -"});
        PtyScreen s;
        std::vector<std::string> env = machine.env();
        ASSERT_TRUE(
            s.start({TestMachine::diskette_dir() + "/TAVOMENU.EXE"}, env, machine.host_path("C")));
        ASSERT_TRUE(s.wait_for_text("STANDIN", 10000)) << s.dump();
        ASSERT_NE(machine.stack_file(), "");
        kill(s.pid(), sig);
        EXPECT_EQ(s.wait_exit(5000), 0) << sig;
        EXPECT_TRUE(machine.sessions().empty()) << sig;
        if (sig != SIGHUP) {
            EXPECT_TRUE(s.line_mode());
        }
        EXPECT_EQ(programs_of_machine(), 0) << "children left running after signal " << sig;
    }
    EXPECT_EQ(roles(), "") << "each child ended before writing its action";
}

// Every other signal that ends a process from outside ends the session as
// SIGTERM does; one that stands for a fault of its own (sent or real) ends
// it at once, and the terminal, the children and the session's files are
// seen to all the same.
TEST_F(Loader, EverySignalThatEndsTheLoaderLeavesNothingBehind) {
    struct Case {
        int sig;
        bool fault;
    };
    const Case cases[] = {
        {SIGQUIT, false},      {SIGUSR1, false},  {SIGUSR2, false},   {SIGPIPE, false},
        {SIGXCPU, false},      {SIGXFSZ, false},  {SIGSTKFLT, false}, {SIGVTALRM, false},
        {SIGPROF, false},      {SIGIO, false},    {SIGPWR, false},    {SIGRTMIN, false},
        {SIGRTMIN + 7, false}, {SIGRTMAX, false}, {SIGTRAP, true},    {SIGSYS, true},
        {SIGSEGV, true},       {SIGABRT, true},
    };
    // A fault leaves no core file in the machine.
    rlimit no_core{0, 0}, old_core{};
    getrlimit(RLIMIT_CORE, &old_core);
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Case& c : cases) {
        PtyScreen s;
        ASSERT_TRUE(start_afresh(s, {"clock=20000 2 -"}));
        ASSERT_TRUE(s.wait_for_text("STANDIN", 10000)) << s.dump();
        kill(s.pid(), c.sig);
        EXPECT_EQ(s.wait_exit(5000), c.fault ? 128 + c.sig : 0) << strsignal(c.sig);
        EXPECT_TRUE(s.line_mode()) << "terminal left raw by " << strsignal(c.sig);
        EXPECT_TRUE(machine.sessions().empty()) << strsignal(c.sig);
        for (int i = 0; i < 100 && programs_of_machine() > 0; ++i) usleep(20000);
        EXPECT_EQ(programs_of_machine(), 0) << "children left running after " << strsignal(c.sig);
    }
    setrlimit(RLIMIT_CORE, &old_core);
}

// Processes a command left behind, one deaf to hang-up and termination and
// one that left the session's groups for a session of its own, end with
// the session however it ends, and with a logoff.
TEST_F(Loader, NothingTheSessionStartedOutlivesIt) {
    enum How { TERMINATED, HUNG_UP, EXITED, LOGGED_OFF };
    for (How how : {TERMINATED, HUNG_UP, EXITED, LOGGED_OFF}) {
        PtyScreen s;
        if (how == LOGGED_OFF) {
            config("N00YN00YN0000N00NNNNNNN");
            install_standin("C/MENU/TAVOMENL.EXE");
            ASSERT_TRUE(start_afresh(s, {"1 -", "5 $ /C STRAYS", "3 -", "clock=20000 2 -"}));
        } else {
            config("N00YN00NN0000N00NNNNNNN");
            ASSERT_TRUE(
                start_afresh(s, {"5 $ /C STRAYS", how == EXITED ? "2 -" : "clock=20000 2 -"}));
        }
        if (how == EXITED) {
            EXPECT_EQ(s.wait_exit(10000), 0) << s.dump();
        } else {
            // The program after the command (and the logoff) is on.
            ASSERT_TRUE(s.wait_for_text("clock=20000", 10000)) << how << s.dump();
        }
        if (how == LOGGED_OFF) {
            // The logon program after the logoff, and nothing else.
            EXPECT_EQ(programs_of_machine(), 1) << "left running past the logoff";
            kill(s.pid(), SIGTERM);
        }
        if (how == TERMINATED || how == HUNG_UP) kill(s.pid(), how == HUNG_UP ? SIGHUP : SIGTERM);
        EXPECT_EQ(s.wait_exit(10000), 0) << how;
        for (int i = 0; i < 100 && programs_of_machine() > 0; ++i) usleep(20000);
        EXPECT_EQ(programs_of_machine(), 0) << "left running after the session, case " << how;
    }
}

// A command finds no signal ignored, whatever the loader was started with.
TEST_F(Loader, CommandsStartWithNoSignalIgnored) {
    const int inherited[] = {SIGURG, SIGTSTP, SIGTTOU, SIGUSR2, SIGPIPE, SIGQUIT};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old[std::size(inherited)];
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &ignore, &old[i]);
    script({"5 $ /C SIGIGN", "2 -"});
    bool started = start();
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &old[i], nullptr);
    ASSERT_TRUE(started);
    expect_clean_end();
    std::string ignored = "<none>";
    for (const auto& l : log())
        if (l[0] == 'S') ignored = field(l, "ignored");
    ASSERT_EQ(ignored.size(), 16u) << ignored;
    // The C library's own two real-time signals cannot be set by anyone.
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~(3ULL << 31), 0u) << ignored;
}

TEST_F(Loader, KilledLoaderTakesItsChildWithIt) {
    script({"clock=20000 2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000)) << screen.dump();
    ASSERT_EQ(programs_of_machine(), 1);  // its menu program, from drive C
    kill(screen.pid(), SIGKILL);
    screen.wait_exit(5000);
    for (int i = 0; i < 100 && programs_of_machine() > 0; ++i) usleep(20000);
    EXPECT_EQ(programs_of_machine(), 0);
}

// Keys from the user's terminal reach a command as a terminal sends them.
TEST_F(Loader, KeysReachTheCommandEncoded) {
    struct Case {
        std::string send;
        std::string bytes;
    };
    const Case cases[] = {
        {"a", "61"},
        {"\x01", "01"},
        {keys::RETURN, "0D"},
        {keys::UP, "1B5B41"},
        {keys::F1, "1B4F50"},
        {keys::PGDN, "1B5B367E"},
        {keys::alt('x'), "1B78"},
        {keys::BACKSPACE, "7F"},
    };
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(cases); ++i) lines.push_back("5 $ /C KEY");
    lines.push_back("2 -");
    script(lines);
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        // The screen of the previous command goes when the next one starts.
        for (int i = 0; i < 200 && screen.wait_for_text("GOT", 0); ++i) screen.settle(20, 20);
        ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
        screen.send(c.send);
        ASSERT_TRUE(screen.wait_for_text("GOT", 5000)) << screen.dump();
    }
    expect_clean_end();
    std::vector<std::string> got;
    for (const auto& l : log())
        if (l[0] == 'K') got.push_back(field(l, "bytes"));
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].bytes) << i;
}

// A key typed just after Esc reaches a program that decodes its input as
// a key of its own, not glued to the Esc as an Alt combination: the user's
// terminal sends Esc alone, the loader takes it as Esc once its wait for
// more is over, and the next key follows shortly after.
TEST_F(Loader, KeyJustAfterEscReachesTheCommandOnItsOwn) {
    struct Case {
        std::string after;
        std::string codes;
    };
    const Case cases[] = {
        {keys::RETURN, "27,13"},
        {"q", "27,113"},
        {keys::DOWN, "27,336"},
        {keys::ESC, "27,27"},
    };
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(cases); ++i) lines.push_back("5 $ /C DECODE 1500");
    lines.push_back("2 -");
    script(lines);
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        for (int i = 0; i < 200 && screen.wait_for_text("DONE", 0); ++i) screen.settle(20, 20);
        ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
        screen.send(keys::ESC);
        // Once the program has the Esc, the loader's wait for the rest of a
        // sequence is over; the next key comes well within the program's own.
        ASSERT_TRUE(screen.wait_for_text("READY 1", 5000)) << screen.dump();
        screen.send(c.after);
        ASSERT_TRUE(screen.wait_for_text("DONE", 5000)) << screen.dump();
    }
    expect_clean_end();
    std::vector<std::string> got;
    for (const auto& l : log())
        if (l[0] == 'D') got.push_back(field(l, "keys"));
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(got[i], cases[i].codes) << "Esc then " << hex_of(cases[i].after);
}

// Keys typed while one program runs and not read by it reach the next one,
// in order: command to command, command to menu, menu to command, menu to
// menu. The answer to a question the program left unread does not.
TEST_F(Loader, TypeAheadReachesTheNextProgram) {
    struct Case {
        std::vector<std::string> script;
        std::string running;  // shown while the first program runs
        std::string typed;
        char role;  // the log line of the program that reads them
        std::string key, expected;
    };
    const std::string LONG_TYPED =
        "the keys of a paste of two lines, far more than one holds\rand more";
    const Case cases[] = {
        {{"5 $ /C ASKQUIET 800", "5 $ /C KEY", "2 -"}, "quiet", "abc", 'K', "bytes", "616263"},
        {{"5 $ /C ASKQUIET 800", "keys=1500 2 -"}, "quiet", "xy\r", 'M', "keys", "78790D"},
        {{"busy=800 5 $ /C KEY", "2 -"}, "busy=800", "q", 'K', "bytes", "71"},
        {{"busy=800 1 -", "keys=1500 2 -"}, "busy=800", "mn", 'M', "keys", "6D6E"},
        // More than a line's worth, as a paste brings.
        {{"busy=800 1 -", "keys=1500 2 -"},
         "busy=800",
         LONG_TYPED,
         'M',
         "keys",
         hex_of(LONG_TYPED)},
        // Read into a program's keyboard buffer with the one it took.
        {{"5 $ /C TAKEONE", "5 $ /C KEY", "2 -"}, "READY", "abc", 'K', "bytes", "6263"},
        {{"5 $ /C TAKEONE", "keys=1500 2 -"}, "READY", "x\x1b[By", 'M', "keys", "1B5B4279"},
    };
    for (const Case& c : cases) {
        PtyScreen s;
        ASSERT_TRUE(start_afresh(s, c.script));
        ASSERT_TRUE(s.wait_for_text(c.running, 10000)) << s.dump();
        s.send(c.typed);
        EXPECT_EQ(s.wait_exit(10000), 0) << s.dump();
        std::string got = "<not read>";
        for (const auto& l : log())
            if (l[0] == c.role && field(l, c.key) != "<none>") got = field(l, c.key);
        EXPECT_EQ(got, c.expected) << c.script[0] << " then " << c.script[1];
    }
}

// A command that asks for the keypad's application mode has the user's
// terminal put in it, gets keypad Enter as that mode sends it, and leaves
// the keypad numeric behind it.
TEST_F(Loader, KeypadModeOfACommandReachesTheTerminalAndEndsWithIt) {
    script({"5 $ /C KEYPAD", "clock=20000 2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    screen.settle(50, 500);
    EXPECT_TRUE(screen.keypad_application());
    screen.send("\x1bOM");
    ASSERT_TRUE(screen.wait_for_text("clock=20000", 10000)) << screen.dump();
    screen.settle(50, 500);
    EXPECT_FALSE(screen.keypad_application()) << "left in the application mode";
    std::string got;
    for (const auto& l : log())
        if (l[0] == 'K') got = field(l, "bytes");
    EXPECT_EQ(got, "1B4F4D");
    kill(screen.pid(), SIGTERM);
    EXPECT_EQ(screen.wait_exit(5000), 0);
}

TEST_F(Loader, QueriesOfACommandAreAnsweredOnce) {
    script({"5 $ /C QUERY", "2 -"});
    ASSERT_TRUE(start());
    expect_clean_end();
    std::string answers;
    for (const auto& l : log())
        if (l[0] == 'Q') answers = field(l, "answers");
    // One cursor report (row 5, column 7), then one device attributes answer.
    ASSERT_EQ(answers.substr(0, 12), hex_of("\x1b[5;7R")) << answers;
    std::string rest = answers.substr(12);
    EXPECT_EQ(rest.substr(0, 6), hex_of("\x1b[?")) << answers;
    EXPECT_EQ(rest.find(hex_of("\x1b[5;7R")), std::string::npos) << "answered twice: " << answers;
    EXPECT_EQ(rest.find(hex_of("\x1b[?"), 6), std::string::npos) << "answered twice: " << answers;
}

TEST_F(Loader, ModesOfACommandDoNotOutliveIt) {
    // MODES turns mouse reporting on and hides the cursor; the next command
    // must see a click as nothing and a key as the key.
    script({"5 $ /C MODES", "5 $ /C KEY", "2 -"});
    ASSERT_TRUE(start());
    ASSERT_TRUE(screen.wait_for_text("READY", 10000)) << screen.dump();
    screen.send("\x1b[<0;5;5M");
    screen.settle(100, 500);
    screen.send("z");
    ASSERT_TRUE(screen.wait_for_text("GOT", 5000)) << screen.dump();
    expect_clean_end();
    bool seen = false;
    for (const auto& l : log())
        if (l[0] == 'K') {
            EXPECT_EQ(field(l, "bytes"), "7A");
            seen = true;
        }
    EXPECT_TRUE(seen);
}

// The blanker, on a fast clock: one tick per millisecond, so "01" minutes
// is 1,080 ms.
class LoaderBlanker : public Loader {
  protected:
    void SetUp() override {
        Loader::SetUp();
        config("N00YY01NN0000N00NNNNNNN");
    }
    bool start_fast() { return start({}, {"TAVO_BLANK_TICK_MS=1"}); }
    bool wait_blank(int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 50) {
            screen.settle(50, 50);
            if (screen.blank()) return true;
        }
        return false;
    }
};

TEST_F(LoaderBlanker, KitClockDoesNotCountAndWakeKeyIsSwallowed) {
    script({"clock=6000 keys=6000 2 -"});
    ASSERT_TRUE(start_fast());
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000)) << screen.dump();
    ASSERT_TRUE(wait_blank(4000)) << "a waiting menu's clock must not keep the screen on\n"
                                  << screen.dump();
    screen.send("x");
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 1000)) << "a key brings the screen back";
    screen.send("y");
    expect_clean_end();
    auto l = log();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(field(l[0], "keys"), "79") << "only the second key reaches the program";
}

TEST_F(LoaderBlanker, ForeignOutputKeepsTheScreenOnSilenceDoesNot) {
    script({"5 $ /C PRINT 3000", "5 $ /C SILENT 3000", "2 -"});
    ASSERT_TRUE(start_fast());
    ASSERT_TRUE(screen.wait_for_text("line 0", 10000)) << screen.dump();
    // Twice the idle limit while the command prints every 100 ms.
    int blank_samples = 0;
    for (int i = 0; i < 22; ++i) {
        screen.settle(100, 100);
        if (screen.blank()) ++blank_samples;
    }
    EXPECT_EQ(blank_samples, 0) << "a command that keeps printing keeps the screen on";
    ASSERT_TRUE(screen.wait_for_text("quiet", 5000)) << screen.dump();
    EXPECT_TRUE(wait_blank(3000)) << "a silent command's screen goes dark\n" << screen.dump();
    expect_clean_end();
}

TEST_F(LoaderBlanker, ConfigurationReadAgainAfterEveryCommand) {
    config("N00YN01NN0000N00NNNNNNN");
    script({"5 $ /C BLANKON", "clock=4000 2 -"});
    ASSERT_TRUE(start_fast());
    ASSERT_TRUE(screen.wait_for_text("STANDIN M clock", 10000)) << screen.dump();
    EXPECT_TRUE(wait_blank(3000)) << "blanking switched on by the command takes effect";
    expect_clean_end();
}

TEST_F(LoaderBlanker, OffWhenConfigurationSaysN) {
    config("N00YN01NN0000N00NNNNNNN");
    script({"clock=2500 2 -"});
    ASSERT_TRUE(start_fast());
    ASSERT_TRUE(screen.wait_for_text("STANDIN", 10000));
    EXPECT_FALSE(wait_blank(2000));
    expect_clean_end();
}


// What a command wrote stays for the step after it: the DOS prompt that
// follows it opens below its output (scrolled up when the output filled
// the screen), and when the menus end after it, the output stays on the
// user's screen.
TEST_F(Loader, ACommandsOutputStaysForTheStepAfterIt) {
    struct Case {
        const char* command;
        const char* last_line;  // "" for a PRINT: its last numbered line
    };
    for (const Case& c : {Case{"ECHO kept", "kept"}, Case{"PRINT 3300", ""}}) {
        SCOPED_TRACE(c.command);
        PtyScreen run;
        ASSERT_TRUE(start_afresh(run, {std::string("9 $ /C ") + c.command, "2 -"}));
        ASSERT_TRUE(run.wait_for_text("SHELL PROMPT>", 15000)) << run.dump();
        run.settle(200);
        int banner = -1;
        for (int r = 0; r < 25 && banner < 0; ++r)
            if (run.row(r).find("Type \"EXIT\" to return") != std::string::npos) banner = r;
        ASSERT_GE(banner, 1) << "the banner is above the output or missing\n" << run.dump();
        std::string above = run.row(banner - 1);
        if (*c.last_line) {
            EXPECT_EQ(banner, 1) << run.dump();
            EXPECT_NE(above.find(c.last_line), std::string::npos) << run.dump();
        } else {
            EXPECT_GE(banner, 23) << run.dump();
            EXPECT_EQ(above.rfind("line ", 0), 0u) << run.dump();
            EXPECT_NE(run.row(0).find("line "), std::string::npos) << "scrolled, not cleared\n"
                                                                    << run.dump();
        }
        run.send("EXIT\r");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.dump();
    }
    PtyScreen ending;
    ASSERT_TRUE(start_afresh(ending, {"7 $ /C ECHO farewell from the command"}));
    EXPECT_EQ(ending.wait_exit(10000), 0) << ending.dump();
    EXPECT_TRUE(ending.wait_for_text("farewell from the command", 2000)) << ending.dump();
    EXPECT_TRUE(machine.sessions().empty());
}

}  // namespace
