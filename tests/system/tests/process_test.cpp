// The whole system under process faults, in a real pseudo-terminal: commands
// that die by a signal or leave the terminal in a state of their own, the
// menu program killed under the loader, the user's terminal hung up or
// resized, and a second session on the same machine or beside it on another.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

// The menu of these tests; each command item comes straight back to it.
const char* const HEADING = "Fault Menu";
constexpr int ITEMS = 9;
constexpr int QUIT = 9;

std::string fault_menu() {
    return menu_bytes(HEADING, {
                                   {ITEM_COMMAND, "Alternate screen", "printf \\033[?1049h", 1},
                                   {ITEM_COMMAND, "Raw mode", "stty raw -echo", 1},
                                   {ITEM_COMMAND, "Mouse on", "printf \\033[?1000h\\033[?1006h", 1},
                                   {ITEM_COMMAND, "Scroll region", "printf \\033[3;9r\\033[?6h", 1},
                                   {ITEM_COMMAND, "Killed", "C:\\SELFKILL", 1},
                                   {ITEM_COMMAND, "Fast", "ECHO FAST", 1},
                                   {ITEM_MENU, "Submenu", "\\MENU\\SUB.MNU", 1},
                                   {ITEM_COMMAND, "Repeat nothing", "printf \\033c\\033[b", 1},
                                   {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
                               });
}

std::string sleep_program() {
    for (const char* p : {"/bin/sleep", "/usr/bin/sleep"})
        if (access(p, X_OK) == 0) return p;
    return "/bin/sleep";
}

class System : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config(QUIET_CONFIG);
        machine_.write_file("C/MENU/MAIN.MNU", fault_menu());
        machine_.write_file("C/MENU/SUB.MNU",
                            menu_bytes("Sub Menu", {{ITEM_COMMAND, "Nothing here", "ECHO X", 1}}));
        // A command that ends itself with SIGKILL, half way through a line.
        machine_.write_file("C/SELFKILL", "#!/bin/sh\nprintf 'half a li'\nkill -KILL $$\n");
        chmod(machine_.host_path("C/SELFKILL").c_str(), 0755);
        // A long command whose process is known by its program file.
        machine_.write_file("C/MENU/TAVOSLEEP", read_host_file(sleep_program()));
        chmod(machine_.host_path("C/MENU/TAVOSLEEP").c_str(), 0755);
    }
    std::string loader() { return machine_.host_path("C/MENU/TAVOMENU.EXE"); }
    bool start(PtyScreen& screen) {
        return screen.start({loader()}, machine_.env(), machine_.host_path("C/MENU"));
    }
    // Rows 1 to 24 (row 0 holds the clock).
    static std::string body(PtyScreen& screen) {
        std::string text;
        for (int r = 1; r < 25; ++r) text += screen.row(r) + "\n";
        return text;
    }
    // The 1-based item that shows the highlight (red background).
    static int highlighted(PtyScreen& screen) {
        for (int i = 0; i < ITEMS; ++i) {
            int row = (25 - ITEMS) / 2 + 1 + i;
            for (int c = 20; c < 60; ++c)
                if (screen.bg(row, c) == 1) return i + 1;
        }
        return 0;
    }
    bool wait_menu(PtyScreen& screen, const char* heading = HEADING) {
        if (!screen.wait_for_text(heading, 15000)) return false;
        if (!screen.wait_for_text("Return - Execute Item", 15000)) return false;
        screen.settle(200, 5000);
        return true;
    }
    void move_to(PtyScreen& screen, int item) {
        while (highlighted(screen) != item && highlighted(screen) != 0) {
            screen.send(highlighted(screen) < item ? keys::DOWN : keys::UP);
            screen.settle(60, 2000);
        }
    }
    TestMachine machine_;
};

struct CommandCase {
    const char* name;
    int item;
};
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandFault : public System, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandFault, TheMenuComesBackWholeAndKeysStillWork) {
    PtyScreen screen;
    ASSERT_TRUE(start(screen));
    ASSERT_TRUE(wait_menu(screen)) << screen.dump();
    std::string before = body(screen);
    move_to(screen, GetParam().item);
    ASSERT_EQ(highlighted(screen), GetParam().item) << screen.dump();
    screen.send(keys::RETURN);
    // The command runs, the menu program starts again and draws the menu.
    screen.settle(300, 5000);
    ASSERT_TRUE(wait_menu(screen)) << screen.dump();
    EXPECT_EQ(body(screen), before) << screen.dump();
    EXPECT_EQ(highlighted(screen), GetParam().item) << screen.dump();
    // The keys are still decoded as keys: one Down moves the highlight one item.
    screen.send(keys::DOWN);
    screen.settle(200, 3000);
    EXPECT_EQ(highlighted(screen), GetParam().item + 1) << screen.dump();
    EXPECT_EQ(screen.dump().find("Invalid DOS Command Issued"), std::string::npos) << screen.dump();
    // And the shell still ends cleanly.
    move_to(screen, QUIT);
    screen.send(keys::RETURN);
    EXPECT_EQ(screen.wait_exit(15000), 0) << screen.dump();
    EXPECT_TRUE(machine_.sessions().empty());
    EXPECT_TRUE(screen.line_mode());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandFault,
                         ::testing::Values(CommandCase{"alternate_screen", 1},
                                           CommandCase{"raw_mode", 2}, CommandCase{"mouse", 3},
                                           CommandCase{"scroll_region", 4},
                                           CommandCase{"killed_by_signal", 5},
                                           CommandCase{"repeat_without_a_character", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first bytes the console host ever sees are a command's, given on the
// loader's own command line: a repeat of the previous character when
// there is none must not stall the host.
TEST_F(System, StartUpCommandRepeatingNothingDoesNotStallTheHost) {
    PtyScreen screen;
    ASSERT_TRUE(screen.start({loader(), "printf", "\\033[b"}, machine_.env(),
                             machine_.host_path("C/MENU")));
    EXPECT_TRUE(wait_menu(screen)) << screen.dump();
    move_to(screen, QUIT);
    screen.send(keys::RETURN);
    EXPECT_EQ(screen.wait_exit(15000), 0) << screen.dump();
}

// The menu program's pid: a process running the machine's TAVOMENM.EXE.
int menu_program_pid(const std::string& exe) {
    for (int pid : processes_under(exe)) return pid;
    return -1;
}

TEST_F(System, MenuProgramKilledWhileTheLoaderWaits) {
    PtyScreen screen;
    ASSERT_TRUE(start(screen));
    ASSERT_TRUE(wait_menu(screen)) << screen.dump();
    std::string exe = machine_.host_path("C/MENU/TAVOMENM.EXE");
    int pid = menu_program_pid(exe);
    ASSERT_GT(pid, 0) << "no menu program running";
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The loader carries on with the next run of the menu program, which
    // finds the stack as the killed run left it: whatever it reports (each
    // message waits for Esc), a menu is shown and the session still works.
    ASSERT_TRUE(eventually(
        [&] { return menu_program_pid(exe) > 0 && menu_program_pid(exe) != pid; }, 10000))
        << "the menu program was not started again";
    for (int i = 0; i < 4; ++i) {
        screen.settle(300, 5000);
        if (screen.dump().find("Esc To Continue") == std::string::npos) break;
        screen.send(keys::ESC);
    }
    ASSERT_TRUE(screen.wait_for_text("Return - Execute Item", 5000)) << screen.dump();
    EXPECT_EQ(screen.dump().find("Esc To Continue"), std::string::npos) << screen.dump();
    // Hung up now, the loader still cleans up after itself.
    kill(screen.pid(), SIGHUP);
    EXPECT_NE(screen.wait_exit(15000), -1) << screen.dump();
    EXPECT_TRUE(machine_.sessions().empty());
    EXPECT_TRUE(eventually([&] { return processes_under(machine_.folder()).empty(); }, 10000));
}

// Hang-up, both while the menu waits and while a command runs.
struct HangUpCase {
    const char* name;
    const char* command;  // "" hangs up at the menu
};
void PrintTo(const HangUpCase& c, std::ostream* os) {
    *os << c.name;
}
class HangUp : public System, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, NothingIsLeftOverAndTheStackFileIsGone) {
    if (GetParam().command[0])
        machine_.write_file("C/MENU/MAIN.MNU",
                            menu_bytes(HEADING, {{ITEM_COMMAND, "Long", GetParam().command, 1}}));
    BarePty tty;
    ASSERT_TRUE(tty.start({loader()}, machine_.env(), machine_.host_path("C/MENU")));
    ASSERT_TRUE(tty.wait_for("Execute Item", 15000)) << tty.seen;
    ASSERT_TRUE(eventually([&] { return !machine_.stack_file().empty(); }, 5000));
    if (GetParam().command[0]) {
        tty.seen.clear();
        write(tty.master, "\r", 1);
        // The command is running once the menu program has gone.
        ASSERT_TRUE(eventually(
            [&] {
                return processes_under(machine_.host_path("C/MENU/TAVOMENM.EXE")).empty() &&
                       !processes_under(machine_.folder()).empty();
            },
            10000));
        usleep(300000);
    }
    tty.hang_up();
    EXPECT_NE(tty.wait_exit(15000), -1) << "the loader outlived the hang-up";
    EXPECT_TRUE(eventually([&] { return processes_under(machine_.folder()).empty(); }, 10000))
        << processes_under(machine_.folder()).size() << " processes of the machine left";
    EXPECT_TRUE(machine_.sessions().empty()) << "stack file left behind";
}

INSTANTIATE_TEST_SUITE_P(Terminal, HangUp,
                         ::testing::Values(HangUpCase{"at_the_menu", ""},
                                           HangUpCase{"under_a_command", "C:\\MENU\\TAVOSLEEP 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(System, ResizedTerminalTooSmallThenBackToFullSize) {
    PtyScreen screen;
    ASSERT_TRUE(start(screen));
    ASSERT_TRUE(wait_menu(screen)) << screen.dump();
    std::string before = body(screen);
    screen.resize(20, 60);
    // The message may be wrapped by the small terminal: both numbers show.
    EXPECT_TRUE(screen.wait_for_text("80", 5000) && screen.wait_for_text("25", 1000))
        << "no word of the size needed:\n"
        << screen.dump();
    screen.settle(300, 5000);
    std::string small = screen.dump();
    EXPECT_EQ(small.find("Execute Item"), std::string::npos)
        << "a cut menu is shown instead of a message:\n"
        << small;
    // Keys typed meanwhile do not get lost or crash anything; the menu
    // is drawn whole again at full size.
    screen.resize(25, 80);
    ASSERT_TRUE(screen.wait_for_text("Return - Execute Item", 5000)) << screen.dump();
    screen.settle(300, 5000);
    EXPECT_EQ(body(screen), before) << screen.dump();
    // Larger: the PC screen centred, blank around it (15 rows and 40
    // columns more: 7 rows above, 20 columns on the left).
    screen.resize(40, 120);
    screen.settle(300, 5000);
    EXPECT_NE(screen.dump().find("Return - Execute Item"), std::string::npos) << screen.dump();
    for (int r = 0; r < 40; ++r) {
        std::string row = screen.row(r);
        if (r < 7 || r >= 32) {
            EXPECT_EQ(row, std::string(120, ' ')) << "row " << r;
            continue;
        }
        EXPECT_EQ(row.substr(0, 20), std::string(20, ' ')) << "row " << r;
        EXPECT_EQ(row.substr(row.size() - 20), std::string(20, ' ')) << "row " << r;
    }
    EXPECT_EQ(screen.row(8).substr(20, 3), "\u2551") << screen.dump();
    screen.resize(25, 80);
    ASSERT_TRUE(screen.wait_for_text("Return - Execute Item", 5000)) << screen.dump();
    screen.settle(300, 5000);
    move_to(screen, QUIT);
    screen.send(keys::RETURN);
    EXPECT_EQ(screen.wait_exit(15000), 0) << screen.dump();
}

TEST_F(System, TooSmallFromTheStartGetsAClearMessage) {
    PtyScreen screen;
    ASSERT_TRUE(screen.start({loader()}, machine_.env(), machine_.host_path("C/MENU"), 24, 80));
    ASSERT_TRUE(screen.wait_for_text("80", 10000) && screen.wait_for_text("25", 1000))
        << screen.dump();
    screen.settle(300, 3000);
    EXPECT_EQ(screen.dump().find("Execute Item"), std::string::npos) << screen.dump();
    screen.resize(25, 80);
    EXPECT_TRUE(screen.wait_for_text("Return - Execute Item", 15000)) << screen.dump();
}

TEST_F(System, SecondSessionOnTheSameMachineRunsBesideTheFirst) {
    PtyScreen first, second;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(wait_menu(first)) << first.dump();
    std::string stack_before = read_host_file(machine_.stack_file());
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(wait_menu(second)) << second.dump();
    // Into the submenu in the first; the second keeps its own place.
    move_to(second, 6);
    move_to(first, 7);
    first.send(keys::RETURN);
    ASSERT_TRUE(wait_menu(first, "Sub Menu")) << first.dump();
    second.send(keys::RETURN);
    ASSERT_TRUE(wait_menu(second)) << second.dump();
    EXPECT_EQ(highlighted(second), 6);
    first.send(keys::ESC);
    ASSERT_TRUE(wait_menu(first)) << first.dump();
    EXPECT_EQ(highlighted(first), 7);
    for (PtyScreen* s : {&first, &second}) {
        move_to(*s, QUIT);
        s->send(keys::RETURN);
        EXPECT_EQ(s->wait_exit(15000), 0) << s->dump();
    }
    EXPECT_FALSE(stack_before.empty());
    EXPECT_TRUE(machine_.sessions().empty());
}

TEST_F(System, TwoMachinesRunSideBySide) {
    TestMachine other;
    other.install_system();
    other.write_config(QUIET_CONFIG);
    other.write_file("C/MENU/MAIN.MNU", fault_menu());
    PtyScreen a, b;
    ASSERT_TRUE(start(a));
    ASSERT_TRUE(
        b.start({other.host_path("C/MENU/TAVOMENU.EXE")}, other.env(), other.host_path("C/MENU")));
    ASSERT_TRUE(wait_menu(a)) << a.dump();
    ASSERT_TRUE(wait_menu(b)) << b.dump();
    // A command in one, the other stays where it is.
    move_to(a, 6);
    move_to(b, 2);
    a.send(keys::RETURN);
    ASSERT_TRUE(wait_menu(a)) << a.dump();
    EXPECT_EQ(highlighted(a), 6);
    EXPECT_EQ(highlighted(b), 2);
    for (PtyScreen* s : {&a, &b}) {
        move_to(*s, QUIT);
        s->send(keys::RETURN);
        EXPECT_EQ(s->wait_exit(15000), 0) << s->dump();
    }
    EXPECT_TRUE(machine_.sessions().empty());
    EXPECT_TRUE(other.sessions().empty());
}

}  // namespace
