// The interactive prompt in a real pseudo-terminal, as the loader opens it
// for a DOS prompt: commands typed at "C:\>", Ctrl-C at the prompt and
// under a host program with BREAK on and off, and EXIT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        ASSERT_TRUE(screen.start({TestMachine::diskette_dir() + "/COMMAND.COM"}, machine.env(),
                                 machine.folder() + "/C"));
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
    }
    // Types a line and waits for the text it should bring.
    bool line(const std::string& text, const std::string& expect, int timeout_ms = 5000) {
        screen.send(text + "\r");
        return screen.wait_for_text(expect, timeout_ms);
    }
    TestMachine machine{false};
    PtyScreen screen;
};

TEST_F(Prompt, CommandsAtThePromptUntilExit) {
    EXPECT_TRUE(line("echo hello there", "hello there")) << screen.dump();
    EXPECT_TRUE(line("md work", "C:\\>")) << screen.dump();
    EXPECT_TRUE(line("cd work", "C:\\WORK>")) << screen.dump();
    EXPECT_TRUE(line("nosuch", "Bad command or file name")) << screen.dump();
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(), 0);
}

// TYPE CON shows what is typed until a line holds Ctrl-Z; no key on the
// way (quit, suspend) ends the interpreter, there or at PAUSE.
TEST_F(Prompt, TypeConEndsAtCtrlZAndNoKeyEndsTheInterpreter) {
    struct Case {
        const char* command;
        const char* keys;
        const char* shown;  // after the keys, with the prompt back
    };
    const Case cases[] = {
        {"type con", "first typed\r\x1c\x1asecond typed\r\x1a\r", "second typed"},
        {"type con", "\x1a\r", "C:\\>"},
        {"pause", "\x1c\r", "C:\\>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        screen.send(std::string(c.command) + "\r");
        screen.settle(200);
        screen.send(c.keys);
        EXPECT_TRUE(line("echo after-it", "after-it")) << screen.dump();
        EXPECT_NE(screen.dump().find(c.shown), std::string::npos) << screen.dump();
        EXPECT_TRUE(screen.running());
    }
    screen.send("exit\r");
    EXPECT_EQ(screen.wait_exit(), 0);
}

TEST_F(Prompt, CtrlCAtThePromptLeavesTheInterpreterRunning) {
    screen.send("typed but not wanted");
    screen.send("\x03");
    EXPECT_TRUE(line("ver", "Version 6.22")) << screen.dump();
    EXPECT_TRUE(screen.running());
    EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
}

// A Ctrl-C that comes while the interpreter still waits for the terminal to
// tell where its cursor is (a slow terminal, a busy machine) ends the line
// all the same, and what was typed ahead before it goes with it.
TEST_F(Prompt, CtrlCWhileTheTerminalHasNotAnsweredYet) {
    screen.hold_answers(true);
    screen.send("\rtyped but not wanted");
    ASSERT_TRUE(screen.wait_for_question()) << screen.dump();
    screen.send("\x03");
    screen.hold_answers(false);
    EXPECT_TRUE(line("ver", "Version 6.22")) << screen.dump();
    EXPECT_TRUE(screen.running());
    EXPECT_EQ(screen.dump().find("Bad command"), std::string::npos) << screen.dump();
}

// Ctrl-C ends a host program as a terminal delivers it, with BREAK off
// (the default) and on, and the interpreter goes on.
TEST_F(Prompt, CtrlCEndsAHostProgramWhateverBreakSays) {
    for (const char* setting : {"off", "on"}) {
        EXPECT_TRUE(line(std::string("break ") + setting, "C:\\>")) << screen.dump();
        // The program's output ("ran-off") differs from the line typed.
        screen.send(std::string("sh -c \"sleep 2; printf 'ran-%s' ") + setting + "\"\r");
        screen.settle(300);
        screen.send("\x03");
        EXPECT_TRUE(line(std::string("echo next-") + setting, std::string("next-") + setting))
            << screen.dump();
    }
    screen.settle(2500);
    EXPECT_EQ(screen.dump().find("ran-off"), std::string::npos) << screen.dump();
    EXPECT_EQ(screen.dump().find("ran-on"), std::string::npos) << screen.dump();
    EXPECT_TRUE(screen.running());
}

TEST_F(Prompt, CtrlCInABatchAsksWhetherToEndIt) {
    machine.write_file("C/T.BAT", "@ECHO OFF\r\nsh -c \"sleep 1\"\r\nECHO after-%1\r\n");
    EXPECT_TRUE(line("break on", "C:\\>")) << screen.dump();
    screen.send("T yes\r");
    screen.settle(300);
    screen.send("\x03");
    ASSERT_TRUE(screen.wait_for_text("Terminate batch job (Y/N)? ")) << screen.dump();
    EXPECT_TRUE(line("y", "C:\\>")) << screen.dump();
    screen.settle(1500);
    EXPECT_EQ(screen.dump().find("after-yes"), std::string::npos) << screen.dump();

    screen.send("T no\r");
    screen.settle(300);
    screen.send("\x03");
    ASSERT_TRUE(screen.wait_for_text("(Y/N)? ", 5000)) << screen.dump();
    EXPECT_TRUE(line("n", "after-no")) << screen.dump();
}

// The signals a program finds ignored, read off the screen after it printed
// its /proc status line; the C library's own two real-time signals, which
// no program can set, left out. -1 when no such line shows.
long long ignored_signals_shown(PtyScreen& screen, const std::string& mark) {
    long long found = -1;
    for (int r = 0; r < 25; ++r) {
        std::string row = screen.row(r);
        if (row.rfind(mark + "SigIgn:", 0) != 0) continue;
        found = std::stoll(row.substr(mark.size() + 7), nullptr, 16) & ~(3LL << 31);
    }
    return found;
}

// A host program starts with every signal at its default, whatever the
// interpreter was started with, whatever BREAK says, from the prompt and
// from a batch file; only a program of the machine's own drives finds
// Ctrl-C ignored, and only while BREAK is off.
TEST(PromptSignals, ProgramsStartWithNoSignalIgnoredButBreaksOwn) {
    TestMachine machine{false};
    machine.write_file("C/SHOW.BAT", "@sh -c \"printf bat; grep SigIgn /proc/self/status\"\r\n");
    machine.write_file("C/MSHOW", "#!/bin/sh\nprintf own; grep SigIgn /proc/self/status\n");
    chmod(machine.host_path("C/MSHOW").c_str(), 0755);
    // The interpreter inherits these ignored, as from a careless parent.
    const int inherited[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGPIPE, SIGTSTP};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old[std::size(inherited)];
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &ignore, &old[i]);
    PtyScreen screen;
    bool started = screen.start({TestMachine::diskette_dir() + "/COMMAND.COM"}, machine.env(),
                                machine.folder() + "/C");
    for (size_t i = 0; i < std::size(inherited); ++i) sigaction(inherited[i], &old[i], nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();

    struct Case {
        const char* line;
        const char* mark;  // what the program prints before its status line
        const char* brk;
        long long ignored;
    };
    const Case cases[] = {
        {"sh -c \"printf host; grep SigIgn /proc/self/status\"", "host", "off", 0},
        {"sh -c \"printf host; grep SigIgn /proc/self/status\"", "host", "on", 0},
        {"show", "bat", "off", 0},
        {"show", "bat", "on", 0},
        {"mshow", "own", "off", 1LL << (SIGINT - 1)},
        {"mshow", "own", "on", 0},
    };
    for (const Case& c : cases) {
        screen.send(std::string("cls\rbreak ") + c.brk + "\r");
        screen.settle(100);
        screen.send(std::string(c.line) + "\r");
        ASSERT_TRUE(screen.wait_for_text(std::string(c.mark) + "SigIgn:")) << screen.dump();
        EXPECT_EQ(ignored_signals_shown(screen, c.mark), c.ignored)
            << c.line << " with BREAK " << c.brk << "\n"
            << screen.dump();
    }
}

// A program that puts the terminal in raw mode and is killed leaves the
// next one the line discipline it found: Ctrl-C still ends a `cat`.
TEST_F(Prompt, AProgramKilledInRawModeLeavesTheTerminalAsItFoundIt) {
    machine.write_file("C/RAWDIE", "#!/bin/sh\nstty raw -echo\nkill -9 $$\n");
    chmod(machine.host_path("C/RAWDIE").c_str(), 0755);
    int round = 0;
    for (const char* killed : {"sh -c \"stty raw -echo; kill -9 $$\"", "rawdie"}) {
        std::string mark = "alive-" + std::to_string(++round);
        screen.send(std::string("cls\r") + killed + "\r");
        screen.settle(300);
        screen.send("cat\r");
        screen.settle(300);
        screen.send("\x03");
        screen.settle(300);
        screen.send("echo " + mark + "\r");
        screen.settle(300);
        bool shown = false;
        for (int r = 0; r < 25; ++r) shown |= screen.row(r).rfind(mark, 0) == 0;
        EXPECT_TRUE(shown) << "after " << killed << ", cat did not end with Ctrl-C\n"
                           << screen.dump();
        // What is left running is not the next case's.
        if (!shown) screen.send("\x1c");
    }
}

// TYPE CON shows what is typed until the end of input, once: the console
// cannot be read twice, as a file is for its character set.
TEST_F(Prompt, TypeConShowsWhatIsTypedOnce) {
    screen.send("type con\r");
    screen.settle(300);
    screen.send("typed once\r");
    screen.settle(300);
    screen.send("\x04");  // the terminal's end of input
    screen.settle(300);
    int shown = 0;
    int prompts = 0;
    for (int r = 0; r < 25; ++r) {
        shown += screen.row(r).rfind("typed once ", 0) == 0;
        prompts += screen.row(r).rfind("C:\\>", 0) == 0;
    }
    EXPECT_EQ(shown, 2) << screen.dump();  // as typed, and as TYPE shows it
    EXPECT_EQ(prompts, 2) << screen.dump();
}

// What the machine's files hold is code page 437 on the PC: shown as its
// glyphs, unless the file is UTF-8, as host files mostly are.
TEST_F(Prompt, TextInCodePage437AndInUtf8) {
    machine.write_file("C/BOX.TXT", "\xC9\xCD\xBB caf\x82 \x9C\r\n");
    machine.write_file("C/UTF.TXT", "na\xC3\xAFve \xE2\x98\xBA ok\r\n");
    EXPECT_TRUE(line("type box.txt", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC2\xA3"))
        << screen.dump();
    EXPECT_TRUE(line("type utf.txt", "na\xC3\xAFve \xE2\x98\xBA ok")) << screen.dump();
    EXPECT_TRUE(line("copy box.txt con", "1 File(s) copied")) << screen.dump();
    EXPECT_EQ(screen.dump().find("\xC3\x89"), std::string::npos) << screen.dump();
    int boxes = 0;
    for (int r = 0; r < 25; ++r) {
        boxes += screen.row(r).rfind("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC2\xA3",
                                     0) == 0;
    }
    EXPECT_EQ(boxes, 2) << screen.dump();
    // A character typed at the prompt is the PC's, and shows as typed.
    screen.send("echo d\xC3\xA9j\xC3\xA0 vu > SAID.TXT\r");
    screen.settle(300);
    EXPECT_EQ(machine.read_file("C/SAID.TXT"), "d\x82j\x85 vu\r\n");
    EXPECT_TRUE(line("type said.txt", "d\xC3\xA9j\xC3\xA0 vu")) << screen.dump();
    // A host program gets them as UTF-8.
    EXPECT_TRUE(line("printf [%s] caf\xC3\xA9", "[caf\xC3\xA9]")) << screen.dump();
}

// At the prompt COPY asks before it replaces a file; /Y does not ask, and
// a batch file replaces without asking, as it always has.
TEST_F(Prompt, CopyAsksBeforeItReplacesAFile) {
    machine.write_file("C/NEW.TXT", "new");
    machine.write_file("C/OLD.TXT", "old");
    machine.write_file("C/B.BAT", "@COPY FRESH.TXT BATCH.TXT > NUL\r\n");
    machine.write_file("C/FRESH.TXT", "fresh");
    machine.write_file("C/BATCH.TXT", "old");
    struct Case {
        const char* answer;  // keys, without Return; "" when no question may come
        const char* command;
        const char* after;
    } cases[] = {
        {"n", "copy new.txt old.txt", "old"},
        {"x\ry", "copy new.txt old.txt", "new"},
        {"", "copy /y old.txt new.txt", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        machine.write_file("C/NEW.TXT", "new");
        machine.write_file("C/OLD.TXT", "old");
        std::string target = std::string(c.command).substr(std::string(c.command).rfind(' ') + 1);
        for (char& ch : target) ch = static_cast<char>(toupper(ch));
        screen.send("cls\r");
        screen.settle(300);
        screen.send(std::string(c.command) + "\r");
        if (c.answer[0] != '\0') {
            ASSERT_TRUE(screen.wait_for_text("Overwrite " + target + " (Yes/No/All)?"))
                << screen.dump();
            screen.send(c.answer);
        }
        ASSERT_TRUE(screen.wait_for_text("File(s) copied")) << screen.dump();
        screen.settle(200);
        EXPECT_EQ(machine.read_file("C/" + target), c.after);
        if (c.answer[0] != '\0') {
            // The key taken, alone after the question; the others unseen.
            std::string shown =
                "(Yes/No/All)?" + std::string(1, c.answer[std::strlen(c.answer) - 1]);
            EXPECT_NE(screen.dump().find(shown + " "), std::string::npos) << screen.dump();
        }
        if (c.answer[0] == '\0') {
            EXPECT_EQ(screen.dump().find("Overwrite"), std::string::npos) << screen.dump();
        }
    }
    // A device is no file to replace.
    EXPECT_TRUE(line("cls", "C:\\>")) << screen.dump();
    EXPECT_TRUE(line("copy new.txt nul", "File(s) copied")) << screen.dump();
    EXPECT_EQ(screen.dump().find("Overwrite"), std::string::npos) << screen.dump();
    EXPECT_TRUE(line("cls", "C:\\>")) << screen.dump();
    screen.send("b\r");
    screen.settle(500);
    EXPECT_EQ(screen.dump().find("Overwrite"), std::string::npos) << screen.dump();
    EXPECT_EQ(machine.read_file("C/BATCH.TXT"), "fresh") << screen.dump();
}

// DIR /P at the terminal: a screenful, the wait at its last row, then the
// rest after a key, without a line lost off the top.
TEST_F(Prompt, DirPageAtATimeWaitsAtTheLastRow) {
    for (int i = 0; i < 30; ++i) machine.write_file("C/F" + std::to_string(10 + i) + ".TXT", "");
    screen.send("cls\r");
    screen.settle(300);
    screen.send("dir /p\r");
    ASSERT_TRUE(screen.wait_for_text("key")) << screen.dump();
    screen.settle(300);
    EXPECT_EQ(screen.row(0).rfind("C:\\>dir /p", 0), 0u) << screen.dump();
    EXPECT_NE(screen.row(24).find("key"), std::string::npos) << screen.dump();
    EXPECT_EQ(screen.dump().find("F33"), std::string::npos) << screen.dump();
    screen.send(" \r");
    ASSERT_TRUE(screen.wait_for_text("bytes free")) << screen.dump();
    EXPECT_NE(screen.dump().find("(continuing C:\\)"), std::string::npos) << screen.dump();
    EXPECT_NE(screen.dump().find("F39      TXT"), std::string::npos) << screen.dump();
}

// The questions of MOVE, XCOPY and DELTREE take one key, at once and
// without Return, pass over the keys they do not offer, and show the one
// taken.
TEST_F(Prompt, TreeQuestionsTakeOneKeyAndShowIt) {
    struct Case {
        const char* command;
        const char* question;
        const char* keys;
        const char* shown;  // the question's line once answered
        const char* gone;   // no longer there afterwards, or null
        const char* made;   // there afterwards, or null
    } cases[] = {
        {"move /-y one.txt keep.txt", "(Yes/No/All)?", "qy", "(Yes/No/All)?y", "C/ONE.TXT",
         nullptr},
        {"xcopy two.txt a:\\copy.txt", "(F = file, D = directory)?", "xF",
         "(F = file, D = directory)?F", nullptr, "A/COPY.TXT"},
        {"xcopy keep.txt a:\\ /p", "KEEP.TXT (Y/N)?", "an", "KEEP.TXT (Y/N)?n", nullptr, nullptr},
        {"deltree tree", "[yn] ", "zY", "[yn] Y", "C/TREE", nullptr},
    };
    machine.write_file("C/ONE.TXT", "one");
    machine.write_file("C/TWO.TXT", "two");
    machine.write_file("C/KEEP.TXT", "keep");
    mkdir(machine.host_path("C/TREE").c_str(), 0755);
    mkdir(machine.host_path("C/TREE/IN").c_str(), 0755);
    machine.write_file("C/TREE/IN/DEEP.TXT", "deep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        screen.send("cls\r");
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(100);
        screen.send(std::string(c.command) + "\r");
        ASSERT_TRUE(screen.wait_for_text(c.question)) << screen.dump();
        screen.send(c.keys);
        ASSERT_TRUE(screen.wait_for_text(c.shown)) << screen.dump();
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(200);
        if (c.gone != nullptr) {
            EXPECT_FALSE(machine.exists(c.gone)) << screen.dump();
        }
        if (c.made != nullptr) {
            EXPECT_TRUE(machine.exists(c.made)) << screen.dump();
        }
    }
    EXPECT_EQ(machine.read_file("C/KEEP.TXT"), "one");
    EXPECT_FALSE(machine.exists("A/KEEP.TXT"));  // "n" at XCOPY /P's question
    EXPECT_TRUE(screen.running());
}

// The answers of one key: taken as it is pressed, without Return, and not
// shown; a Y/N question takes Y or N alone, and Ctrl-C at it asks again.
TEST_F(Prompt, OneKeyAnswersAreTakenAtOnceAndNotShown) {
    machine.write_file("C/P.BAT", "@ECHO OFF\r\nPAUSE\r\nECHO after-%1\r\n");
    for (int i = 0; i < 30; ++i) machine.write_file("C/F" + std::to_string(i) + ".TXT", "x");
    struct Step {
        const char* keys;
        const char* expect;  // on the screen once the keys are in
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* absent;  // never on the screen
    } cases[] = {
        {"PAUSE goes on at Space",
         {{"P space\r", "Press any key to continue . . . "}, {" ", "after-space"}},
         nullptr},
        {"PAUSE does not show the key",
         {{"P letter\r", "Press any key to continue . . . "}, {"q", "after-letter"}},
         "continue . . . q"},
        {"DIR /P waits for one key",
         {{"dir /p\r", "Press any key to continue . . . "}, {"z", "file(s)"}},
         "continue . . . z"},
        {"Terminate takes Y or N only, and Ctrl-C asks again",
         {{"P asked\r", "Press any key to continue . . . "},
          {"\x03", "Terminate batch job (Y/N)? "},
          {"x\r", "Terminate batch job (Y/N)? "},
          {"\x03", "(Y/N)? ^C"},
          {"n", "after-asked"}},
         "(Y/N)? x"},
        {"Terminate with Y ends the batch",
         {{"P ended\r", "Press any key to continue . . . "},
          {"\x03", "Terminate batch job (Y/N)? "},
          {"y", "C:\\>"}},
         "after-ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.send("cls\r");
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(100);
        for (const Step& step : c.steps) {
            screen.send(step.keys);
            EXPECT_TRUE(screen.wait_for_text(step.expect)) << step.keys << "\n" << screen.dump();
        }
        screen.settle(300);
        if (c.absent != nullptr) {
            EXPECT_EQ(screen.dump().find(c.absent), std::string::npos) << screen.dump();
        }
        EXPECT_TRUE(screen.running());
    }
}

// The history keys through the real prompt, as a terminal sends them.
TEST_F(Prompt, HistoryKeysAtThePrompt) {
    const std::string F7 = "\x1b[18~", F8 = "\x1b[19~", F9 = "\x1b[20~", PGUP = "\x1b[5~",
                      ALT_F7 = "\x1b[18;3~";
    for (const char* text : {"echo first-one", "echo second-two", "ver"}) {
        ASSERT_TRUE(line(text, "C:\\>")) << screen.dump();
    }
    struct Case {
        const char* name;
        std::string keys;
        const char* expect;  // on the screen afterwards
    } cases[] = {
        {"F7 lists with numbers", F7, "2: echo second-two"},
        {"F8 finds by the beginning", "echo f" + F8 + "\r", "first-one"},
        {"F9 takes a number", F9 + "2\r\r", "second-two"},
        {"PgUp the oldest", PGUP + "\r", "first-one"},
        {"DOSKEY /HISTORY lists", "doskey /history\r", "doskey /history"},
        {"Alt-F7 forgets", ALT_F7 + F7 + "echo gone-\x1b[A\r", "gone-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.send("cls\r");
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(100);
        screen.send(c.keys);
        EXPECT_TRUE(screen.wait_for_text(c.expect)) << screen.dump();
        screen.settle(200);
    }
    // After Alt-F7 nothing was listed and Up had nothing to bring: the
    // line ran as typed.
    EXPECT_EQ(screen.dump().find("1: "), std::string::npos) << screen.dump();
    EXPECT_NE(screen.dump().find("|gone-"), std::string::npos) << screen.dump();
    EXPECT_TRUE(screen.running());
}

// MORE stops after a screenful with "-- More --" and goes on at a key,
// read from the terminal while its text comes from a file or a pipe.
TEST_F(Prompt, MoreShowsAScreenfulAtATime) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "line-" + std::to_string(i) + "\r\n";
    machine.write_file("C/LONG.TXT", text);
    for (const char* command : {"more < long.txt", "type long.txt | more", "more long.txt"}) {
        SCOPED_TRACE(command);
        screen.send("cls\r");
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(100);
        screen.send(std::string(command) + "\r");
        ASSERT_TRUE(screen.wait_for_text("-- More --")) << screen.dump();
        screen.settle(200);
        EXPECT_EQ(screen.dump().find("line-25"), std::string::npos) << screen.dump();
        EXPECT_NE(screen.dump().find("line-24"), std::string::npos) << screen.dump();
        screen.send(" ");
        EXPECT_TRUE(screen.wait_for_text("line-40")) << screen.dump();
        EXPECT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
    }
}

// Characters typed that the code page lacks stay in the line: shown by
// ECHO, kept in a file, and given to a host program as UTF-8.
TEST_F(Prompt, CharactersTheCodePageLacksStayInTheLine) {
    const std::string typed = "x\xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA9y";  // x€日本éy
    struct Case {
        std::string line;
        std::string expect;  // on the screen
    } cases[] = {
        {"echo " + typed, "\n" + typed},
        {"printf [%s] " + typed, "[" + typed + "]"},
        {"echo " + typed + " > SAID.TXT", "C:\\>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        screen.send("cls\r");
        ASSERT_TRUE(screen.wait_for_text("C:\\>")) << screen.dump();
        screen.settle(100);
        screen.send(c.line + "\r");
        screen.settle(300);
        std::string shown;
        for (int r = 0; r < 25; ++r) shown += screen.row(r) + "\n";
        EXPECT_NE(shown.find(c.expect), std::string::npos) << screen.dump();
    }
    // The file has the code page's byte where there is one, UTF-8 for the rest.
    EXPECT_EQ(machine.read_file("C/SAID.TXT"), "x\xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\x82y\r\n");
}

}  // namespace
