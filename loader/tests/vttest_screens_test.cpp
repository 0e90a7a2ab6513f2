// vttest's screens through the console host against tmux: every screen
// that was identical when the list beside this test was written stays
// identical. A screen that no longer is fails by its name; a screen newly
// made identical is reported, to be added to the list (the benchmark
// bench_vttest_screens --identical writes it). The walk here takes the
// menus that run quickly; the benchmark walks them all. Skipped when
// vttest or tmux is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "loader/tests/vttest_walk.h"

namespace {

// The menus walked: the VT100 tests, the reset, and of the later
// terminals' tests the VT220 ones and the colours.
const std::vector<std::string> PARTS = {"1", "2", "3",  "4",    "6",   "7",
                                        "8", "9", "10", "11.1", "11.6"};

// "11.1.2 step 3" -> "11.1.2".
std::string path_of(const std::string& name) {
    size_t at = name.find(" step ");
    return at == std::string::npos ? "" : name.substr(0, at);
}

// One case a menu, so that the menus are walked side by side.
class VttestScreens : public ::testing::TestWithParam<std::string> {};

TEST_P(VttestScreens, TheScreensIdenticalToTmuxStayIdentical) {
    if (find_program("vttest").empty() || find_program("tmux").empty())
        GTEST_SKIP() << "vttest or tmux is not installed";
    const std::string part = GetParam();
    std::vector<std::string> kept = vttest_walk::names_in(
        read_host_file(TestMachine::source_dir() + "/loader/tests/vttest_identical.txt"));
    ASSERT_FALSE(kept.empty()) << "the list of identical screens is missing or empty";

    vttest_walk::Walk walk;
    std::string error;
    ASSERT_TRUE(walk.start(&error)) << error;
    EXPECT_TRUE(walk.run({part}, &error)) << error;

    std::set<std::string> identical, seen;
    for (const vttest_walk::Screen& s : walk.screens()) {
        seen.insert(s.name);
        if (s.identical) identical.insert(s.name);
    }
    // The main menu is every walk's first screen: the first menu's case checks it.
    auto mine = [&](const std::string& name) {
        return name == "start" ? part == PARTS.front() : walk.wanted(path_of(name));
    };
    int checked = 0;
    for (const std::string& name : kept) {
        if (!mine(name)) continue;
        ++checked;
        if (!seen.count(name)) {
            ADD_FAILURE() << name << ": no longer reached by the walk";
            continue;
        }
        for (const vttest_walk::Screen& s : walk.screens())
            if (s.name == name && !s.identical)
                ADD_FAILURE() << name << ": no longer identical to tmux's: " << s.difference;
    }
    EXPECT_GT(checked, 0) << "no screen of the list lies in menu " << part;
    for (const std::string& name : identical)
        if (mine(name) && std::find(kept.begin(), kept.end(), name) == kept.end())
            std::printf("newly identical to tmux's (add it to the list): %s\n", name.c_str());
    for (const std::string& n : walk.notes()) std::printf("note: %s\n", n.c_str());
}

INSTANTIATE_TEST_SUITE_P(Menus, VttestScreens, ::testing::ValuesIn(PARTS),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = "menu_" + info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
