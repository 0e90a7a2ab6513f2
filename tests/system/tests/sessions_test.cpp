// Sessions side by side on one machine folder: users logged on at once,
// each with the rights, the menu and item and the current directories of
// his own session, while menus, configuration and user file are shared; a
// menu replaced in one session shows in the others at their next load; the
// session of a loader killed with SIGKILL is cleared away by the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

const char* const ROOT = "Shared Root Menu";
const char* const SUB = "Shared Sub Menu";

// The text of the highlighted item (red background) without the frames
// around it; "" when none is.
std::string highlighted(PtyScreen& screen) {
    for (int row = 2; row < 22; ++row) {
        bool lit = false;
        for (int c = 1; c < 79 && !lit; ++c) lit = screen.bg(row, c) == 1;
        if (!lit) continue;
        std::string text = screen.row(row);
        for (const char* frame : {"\u2551", "\u2502"})
            for (size_t at; (at = text.find(frame)) != std::string::npos;)
                text.replace(at, std::strlen(frame), " ");
        size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
        return from == std::string::npos ? "" : text.substr(from, to - from + 1);
    }
    return "";
}

class Sessions : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config("N00YN00YN0000N00NNNNNNN");  // logon mode
        Menu root = make_menu(ROOT, {{ITEM_COMMAND, "Only for A", "ECHO RIGHT-A", RETURN_ANY_KEY},
                                     {ITEM_COMMAND, "Only for B", "ECHO RIGHT-B", RETURN_ANY_KEY},
                                     {ITEM_COMMAND, "To folder one", "CD \\ONE", RETURN_ANY_KEY},
                                     {ITEM_COMMAND, "To folder two", "CD \\TWO", RETURN_ANY_KEY},
                                     {ITEM_COMMAND, "Where am I", "CD", RETURN_ANY_KEY},
                                     {ITEM_MENU, "Submenu", "\\MENU\\SUB.MNU", 1},
                                     {ITEM_COMMAND, "Replace the submenu",
                                      "COPY \\MENU\\NEWSUB.MNU \\MENU\\SUB.MNU", RETURN_ANY_KEY},
                                     {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
        std::memcpy(root.items[0].access_rights, "A", 1);
        std::memcpy(root.items[1].access_rights, "B", 1);
        machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(root));
        machine_.write_file("C/MENU/SUB.MNU",
                            menu_bytes(SUB, {{ITEM_COMMAND, "Inner", "ECHO INNER", 1}}));
        machine_.write_file("C/MENU/NEWSUB.MNU",
                            menu_bytes("Replaced Sub Menu", {{ITEM_COMMAND, "New", "ECHO N", 1}}));
        mkdir(machine_.host_path("C/ONE").c_str(), 0755);
        mkdir(machine_.host_path("C/TWO").c_str(), 0755);
    }
    void add_user(const std::string& name, const std::string& rights) {
        ASSERT_EQ(system_test::add_user(machine_, name, name + "pw1", rights), 0) << name;
    }
    bool start(PtyScreen& screen) {
        return screen.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                            machine_.host_path("C/MENU"));
    }
    bool log_on(PtyScreen& screen, const std::string& name) {
        if (!screen.wait_for_text("User name:", 20000)) return false;
        screen.settle(100, 3000);
        screen.send(name + "\t" + name + "pw1\r");
        return wait_menu(screen, ROOT);
    }
    static bool wait_menu(PtyScreen& screen, const char* heading) {
        if (!screen.wait_for_text(heading, 20000)) return false;
        if (!screen.wait_for_text("Return - Execute Item", 20000)) return false;
        screen.settle(150, 5000);
        return true;
    }
    // Moves the highlight down (wrapping) until it is on `item`.
    static bool move_to(PtyScreen& screen, const std::string& item) {
        for (int i = 0; i < 12 && highlighted(screen) != item; ++i) {
            screen.send(keys::DOWN);
            screen.settle(60, 2000);
        }
        return highlighted(screen) == item;
    }
    // Runs the root menu's item and waits for the menu to come back.
    static bool run(PtyScreen& screen, const std::string& item, std::string* shown = nullptr) {
        if (!move_to(screen, item)) return false;
        screen.send(keys::RETURN);
        if (!screen.wait_for_text("Press any key to return to the menu.", 15000)) return false;
        if (shown) *shown = screen.dump();
        screen.send(" ");
        return wait_menu(screen, ROOT);
    }
    static bool quit(PtyScreen& screen) {
        screen.send(keys::HOME);
        if (!wait_menu(screen, ROOT) || !move_to(screen, "Quit")) return false;
        screen.send(keys::RETURN);
        return screen.wait_exit(15000) == 0;
    }
    TestMachine machine_;
};

TEST_F(Sessions, TwoUsersAtOnceEachInASessionOfHisOwn) {
    add_user("ann", "A*");
    add_user("bob", "B*");
    PtyScreen ann, bob;
    ASSERT_TRUE(start(ann));
    ASSERT_TRUE(log_on(ann, "ann")) << ann.dump();
    ASSERT_TRUE(start(bob));
    ASSERT_TRUE(log_on(bob, "bob")) << bob.dump();
    ASSERT_EQ(machine_.sessions().size(), 2u);

    // Rights: each sees only his own item.
    EXPECT_NE(ann.dump().find("Only for A"), std::string::npos) << ann.dump();
    EXPECT_EQ(ann.dump().find("Only for B"), std::string::npos) << ann.dump();
    EXPECT_NE(bob.dump().find("Only for B"), std::string::npos) << bob.dump();
    EXPECT_EQ(bob.dump().find("Only for A"), std::string::npos) << bob.dump();

    // Current directories: each goes to a folder of his own and stays there.
    ASSERT_TRUE(run(ann, "To folder one")) << ann.dump();
    ASSERT_TRUE(run(bob, "To folder two")) << bob.dump();
    std::string where_ann, where_bob;
    ASSERT_TRUE(run(ann, "Where am I", &where_ann)) << ann.dump();
    ASSERT_TRUE(run(bob, "Where am I", &where_bob)) << bob.dump();
    EXPECT_NE(where_ann.find("C:\\ONE"), std::string::npos) << where_ann;
    EXPECT_NE(where_bob.find("C:\\TWO"), std::string::npos) << where_bob;

    // Menu position: ann in the submenu, bob on another item of the root.
    ASSERT_TRUE(move_to(ann, "Submenu"));
    ann.send(keys::RETURN);
    ASSERT_TRUE(wait_menu(ann, SUB)) << ann.dump();
    ASSERT_TRUE(move_to(bob, "To folder one"));
    EXPECT_NE(ann.row(0).find("Level: 2"), std::string::npos) << ann.dump();
    EXPECT_NE(bob.row(0).find("Level: 1"), std::string::npos) << bob.dump();

    // A menu replaced in one session shows in the other at its next load.
    ASSERT_TRUE(run(bob, "Replace the submenu")) << bob.dump();
    EXPECT_EQ(bob.dump().find("Inner"), std::string::npos);
    EXPECT_NE(ann.dump().find("Inner"), std::string::npos) << "a shown menu stays as loaded";
    ann.send(keys::ESC);
    ASSERT_TRUE(wait_menu(ann, ROOT)) << ann.dump();
    EXPECT_EQ(highlighted(ann), "Submenu") << "back on the item that opened the submenu";
    EXPECT_EQ(highlighted(bob), "Replace the submenu");
    ann.send(keys::RETURN);
    ASSERT_TRUE(wait_menu(ann, "Replaced Sub Menu")) << ann.dump();

    // Both end; nothing of either session is left.
    for (PtyScreen* s : {&ann, &bob}) EXPECT_TRUE(quit(*s)) << s->dump();
    EXPECT_TRUE(machine_.sessions().empty());
}

TEST_F(Sessions, ManySessionsAtOnceKeepTheirOwnState) {
    constexpr int COUNT = 8;
    for (int i = 0; i < COUNT; ++i) add_user("user" + std::to_string(i), i % 2 ? "B*" : "A*");
    std::vector<std::unique_ptr<PtyScreen>> screens;
    for (int i = 0; i < COUNT; ++i) {
        screens.push_back(std::make_unique<PtyScreen>());
        ASSERT_TRUE(start(*screens[i]));
    }
    for (int i = 0; i < COUNT; ++i)
        ASSERT_TRUE(log_on(*screens[i], "user" + std::to_string(i))) << screens[i]->dump();
    EXPECT_EQ(machine_.sessions().size(), static_cast<size_t>(COUNT));
    // Odd sessions go to folder two, even ones to folder one; each then
    // leaves its highlight on an item of its own.
    const char* const places[] = {"To folder one", "Where am I", "Submenu", "Quit"};
    for (int i = 0; i < COUNT; ++i)
        ASSERT_TRUE(run(*screens[i], i % 2 ? "To folder two" : "To folder one")) << i;
    for (int i = 0; i < COUNT; ++i) {
        std::string where;
        ASSERT_TRUE(run(*screens[i], "Where am I", &where)) << i << screens[i]->dump();
        EXPECT_NE(where.find(i % 2 ? "C:\\TWO" : "C:\\ONE"), std::string::npos) << i << where;
        const char* own = i % 2 ? "Only for B" : "Only for A";
        const char* other = i % 2 ? "Only for A" : "Only for B";
        EXPECT_NE(screens[i]->dump().find(own), std::string::npos) << i;
        EXPECT_EQ(screens[i]->dump().find(other), std::string::npos) << i;
        ASSERT_TRUE(move_to(*screens[i], places[i % 4])) << i;
    }
    for (int i = 0; i < COUNT; ++i) EXPECT_EQ(highlighted(*screens[i]), places[i % 4]) << i;
    for (int i = 0; i < COUNT; ++i) EXPECT_TRUE(quit(*screens[i])) << i << screens[i]->dump();
    EXPECT_TRUE(machine_.sessions().empty());
}

TEST_F(Sessions, TheSessionOfAKilledLoaderIsClearedAwayByTheNextStart) {
    add_user("ann", "A*");
    PtyScreen first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(log_on(first, "ann")) << first.dump();
    std::vector<std::string> before = machine_.sessions();
    ASSERT_EQ(before.size(), 1u);
    kill(first.pid(), SIGKILL);
    first.wait_exit(5000);
    ASSERT_TRUE(eventually([&] { return processes_under(machine_.folder()).empty(); }, 10000));
    EXPECT_EQ(machine_.sessions(), before) << "nobody has cleaned up yet";

    PtyScreen next;
    ASSERT_TRUE(start(next));
    ASSERT_TRUE(next.wait_for_text("User name:", 20000)) << next.dump();
    std::vector<std::string> now = machine_.sessions();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], before[0]) << "the killed loader's session is still there";
    ASSERT_TRUE(log_on(next, "ann")) << next.dump();
    EXPECT_TRUE(quit(next)) << next.dump();
    EXPECT_TRUE(machine_.sessions().empty());
}

}  // namespace
