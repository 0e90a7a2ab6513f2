// The items' help on the fake console: the help file follows the items
// when they are added, deleted and moved and the menu is saved, and the
// help window edits the highlighted item's topic.
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "editor/tests/editor_fixture.h"
#include "formats/help_file.h"

namespace editor_test {
namespace {

// Runs the editor on scripted keys and compares the topics of the menu's help file, on disk, with
// the order of the menu's items. A test writes a help file built by help_bytes, queues key phases,
// runs the editor and reads the file back through topics_of, so expectations are plain lists of
// strings. snap(n) is the screen once the first n phases have been typed, snap(0) the main screen
// before any key. Phases, snapshots and state_ outlive a run, so a test that runs the editor in a
// loop has to reset what it uses before the next run.
constexpr int ALT_T = 276, PGDN = 337, PGUP = 329;
// The path as host() and read_bytes() take it. It has to name the same file as the DOS path in the
// menus' headers, or the editor and the test would look at two different files.
constexpr const char* HELP = "C/MENU/MAIN.HLP";  // the fixture menus name \MENU\MAIN.HLP

// A help file of these topics; lines of a topic are separated by '\n'.
std::string help_bytes(const std::vector<std::string>& topics) {
    // The buffer is shared by all calls; the returned string is a copy of its bytes, so a later
    // call does not change an earlier result.
    static uint8_t buffer[HELP_BUFFER_SIZE];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    for (const std::string& topic : topics) {
        help_begin_topic(&w);
        std::stringstream lines(topic);
        std::string line;
        // getline yields nothing for an empty topic, which is thus begun and left without lines,
        // while "b\nsecond line of b" gives two.
        while (std::getline(lines, line))
            help_add_line(&w, line.data(), static_cast<int>(line.size()));
    }
    EXPECT_EQ(help_finish(&w), HELP_OK);
    return std::string(reinterpret_cast<char*>(buffer), w.size);
}

// The topics of a help file, joined as help_bytes takes them.
std::vector<std::string> topics_of(const std::string& bytes) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    HelpFile index;
    std::vector<std::string> topics;
    // A file that is no help file comes back as one marker topic rather than an empty list, so a
    // failed comparison tells the reason.
    if (help_read_index(data, bytes.size(), &index) != HELP_OK) return {"<not a help file>"};
    for (int t = 0; t < index.topic_count; ++t) {
        std::string text;
        size_t offset = index.topic_offsets[t];
        HelpLine line;
        // Each line read gives the offset of the following one in line.next. The walk stops at the
        // topic's end or at a line that cannot be read, keeping the text gathered so far.
        while (help_read_line(data, bytes.size(), offset, &line) == HELP_OK && !line.topic_end) {
            // The separator is added once there is text, so blank lines at the start of a topic
            // are lost: "\nx" reads back as "x". Topics to be compared should not begin with a
            // blank line.
            if (!text.empty()) text += '\n';
            text.append(reinterpret_cast<const char*>(line.text), line.length);
            offset = line.next;
        }
        topics.push_back(text);
    }
    return topics;
}

using Topics = std::vector<std::string>;

// Supplies the menu of four items whose topics the tests call a to d in the same order, so a
// topic's letter tells which item it began with. shown() takes the fill character from state_, so
// it is meant for use after a run.
class HelpText : public EditorFixture {
  protected:
    Menu four() { return make_menu({{"Alpha"}, {"Bravo"}, {"Charlie"}, {"Delta"}}); }
    Topics help() { return topics_of(read_bytes(HELP)); }
    // A line of the help window as its text: empty positions as blanks,
    // whatever character the editor's form shows for them.
    std::string shown(const Snapshot& s, int row, int col, int length) {
        std::string text = s.text(row, col, length);
        // The cast matters where char is signed: a fill character above 0x7F would otherwise be
        // compared as a negative number and not be found.
        for (char& c : text)
            if (static_cast<uint8_t>(c) == state_.form.fill_char) c = ' ';
        return text;
    }
};

// One run of the editor: the topics in the file before it, the keys, and the topics expected
// afterwards, listed by the items' places at the time of the save. The keys leave out the exit,
// which the test appends.
struct FollowCase {
    const char* name;
    std::vector<int> keys;  // from the main screen, ending with the save
    Topics before, after;
};

TEST_F(HelpText, SavedTopicsFollowTheirItems) {
    const Topics abcd = {"a", "b", "c", "d"};
    // The last case shows how changes add up. Deleting Alpha leaves Bravo, Charlie, Delta with the
    // first highlighted; two DOWNs reach Delta, the new item goes in after it as item 4, and one
    // UP in the reorder window puts it at place 3. The order is then Bravo, Charlie, new, Delta,
    // hence b, c, an empty topic, d.
    const FollowCase cases[] = {
        {"a new item before item 2 gets an empty topic",
         {ALT_A, 'N', RET, ALT_S, RET},
         abcd,
         {"a", "", "b", "c", "d"}},
        {"a deleted item takes its topic along",
         {DOWN, ALT_D, 'y', ALT_S, RET},
         abcd,
         {"a", "c", "d"}},
        {"a moved item takes its topic along",
         {ALT_R, DOWN, DOWN, RET, ALT_S, RET},
         abcd,
         {"b", "c", "a", "d"}},
        {"topics of no item stay after the items'",
         {ALT_D, 'y', ALT_S, RET},
         {"a", "b", "c", "d", "spare"},
         {"b", "c", "d", "spare"}},
        {"a file short of topics gets empty ones for the moved items",
         {ALT_R, DOWN, DOWN, DOWN, RET, ALT_S, RET},
         {"a", "b"},
         {"b", "", "", "a"}},
        {"several changes before one save",
         {ALT_D, 'y', DOWN, DOWN, ALT_A, 'N', RET, ALT_R, UP, RET, ALT_S, RET},
         abcd,
         {"b", "c", "", "d"}},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        std::string before = help_bytes(c.before);
        write_bytes(HELP, before);
        // The case table is const, so the exit keys go onto a copy. Without them the script would
        // end with the editor still running.
        std::vector<int> keys = c.keys;
        keys.push_back(ALT_X);
        keys.push_back('Y');
        g_phases.push_back(keys);
        run_menu(four());
        EXPECT_EQ(help(), c.after);
        EXPECT_FALSE(state_.changed);
    }
}

TEST_F(HelpText, TheHelpFileIsLeftAloneWhenNothingMovedOrItIsNotTheMenusOwn) {
    // The first case changes an item but no item's place, so the topics already fit. The second
    // does delete an item, but saves the menu under a new name: the old menu still has its four
    // items and still needs the four topics.
    struct {
        const char* name;
        std::vector<int> keys;
        bool save_as;
    } const cases[] = {
        {"an item edited in place", {ALT_E, 'X', RET, ALT_S, RET}, false},
        {"saved under another name", {ALT_D, 'y', ALT_S, CTRL_END}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        std::string before = help_bytes({"a", "b", "c", "d"});
        write_bytes(HELP, before);
        g_phases.push_back(c.keys);
        if (c.save_as) {
            // CTRL_END at the end of the phase before has cleared the name field, so the new name
            // is typed into an empty field.
            std::vector<int> name;
            for (const char* p = "\\MENU\\COPY.MNU"; *p; ++p) name.push_back(*p);
            name.push_back(RET);
            g_phases.push_back(name);
        }
        g_phases.push_back({ALT_X, 'Y'});
        run_menu(four());
        // The raw bytes are compared, not the topics, so even a rewrite that kept the same topics
        // in a different layout would fail.
        EXPECT_EQ(read_bytes(HELP), before);
    }
    // A missing help file is not made by a save, and a file that is no help
    // file is not touched.
    for (const char* content : {"", "garbage, not a help file"}) {
        // This loop resets by hand what its run depends on. The snapshots are not cleared because
        // none is read here.
        g_phases.clear();
        g_next_phase = 0;
        std::memset(&state_, 0, sizeof state_);
        fake_on_idle(idle_hook);
        std::filesystem::remove(host(HELP));
        if (*content) write_bytes(HELP, content);
        g_phases.push_back({ALT_D, 'y', ALT_S, RET, ALT_X, 'Y'});
        run_menu(four());
        // The deletion must have reached the menu on disk; otherwise an untouched help file would
        // prove nothing, since a save that failed early would leave it alone too.
        EXPECT_EQ(read_menu("C/MENU/TEST.MNU").header.item_count, 3) << "the menu is saved";
        EXPECT_EQ(std::filesystem::exists(host(HELP)), *content != '\0');
        if (*content) {
            EXPECT_EQ(read_bytes(HELP), content);
        }
    }
}

TEST_F(HelpText, AMenuAndItsHelpFileOfOneNameAreSavedTogether) {
    // MAIN.MNU and MAIN.HLP: their temporary files must not be one file.
    write_bytes(HELP, help_bytes({"a", "b", "c", "d"}));
    write_menu("C/MENU/MAIN.MNU", four());
    phase({ALT_D, 'y', ALT_S, RET, ALT_X, 'Y'});
    // run() is used with an explicit path because run_menu() works on TEST.MNU, whose name differs
    // from the help file's in more than the extension.
    run({"TAVOEDIT", "\\MENU\\MAIN.MNU"});
    EXPECT_EQ(read_menu("C/MENU/MAIN.MNU").header.item_count, 3);
    EXPECT_EQ(help(), (Topics{"b", "c", "d"}));
    EXPECT_FALSE(state_.changed) << "the save succeeded";
}

// A kill at any moment of a save of the menu with its help file: before
// the first rename, between the two, after both. The next program that
// opens the menu finds the two of one version, the new one, since both were
// whole on the disk before the first rename.
TEST_F(HelpText, AKillDuringTheSaveLeavesTheTwoFilesOfOneVersion) {
    for (int kill_at : {1, 2, 3}) {
        SCOPED_TRACE(kill_at);
        fresh_run();
        write_bytes(HELP, help_bytes({"a", "b", "c", "d"}));
        write_menu("C/MENU/TEST.MNU", four());
        phase({ALT_D, 'y', ALT_S, RET, ALT_X, 'Y'});
        // The editor runs in a child process so that its sudden end does not take the test along.
        // The files it leaves are visible to the parent, its changes to state_ are not, so the
        // checks below go by the files and the exit status.
        pid_t editor = fork();
        if (editor == 0) {
            dos_end_at_rename(kill_at);
            run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
            // Reached if the kill did not come; status 0 then fails the check for 137. _exit skips
            // the exit handlers and buffered output the child inherited from the test program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(editor, &status, 0), editor);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 137) << "the kill came";
        Menu m{};
        // The menu is opened by the program's own reader before the help file is looked at. The
        // promise is about what the next program to open the menu finds, not about the raw files
        // right after the kill.
        ASSERT_EQ(read_menu_file("\\MENU\\TEST.MNU", &m.header, m.items), IO_OK);
        EXPECT_EQ(m.header.item_count, 3);
        EXPECT_EQ(help(), (Topics{"b", "c", "d"}));
        for (const auto& entry : std::filesystem::directory_iterator(host("C/MENU")))
            EXPECT_EQ(entry.path().filename().string().find('#'), std::string::npos)
                << "left: " << entry.path();
    }
}

// A fault in a file operation during the save and the message the user must then see. The check
// reads 23 cells, the length of both messages here; a message of another length needs that check
// changed.
struct SaveFault {
    const char* name;
    int kind;
    const char* message;
};
const SaveFault* g_save_fault = nullptr;

TEST_F(HelpText, AFailedSaveChangesNeitherFile) {
    const SaveFault faults[] = {
        // The help file's temporary file is made first: the menu is not
        // saved without it.
        {"the help file's temporary file cannot be made", FAULT_CREATE, "Error Writing Menu File"},
        // The menu's rename fails after the help file's temporary file is
        // written: the help file must not move alone.
        {"the menu file cannot be renamed", FAULT_RENAME, "Error Opening Menu File"},
    };
    for (const SaveFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // The snapshots are cleared as well, because snap(2) below must be the one of this fault
        // and not of the one before.
        g_phases.clear();
        g_next_phase = 0;
        g_snaps.clear();
        std::memset(&state_, 0, sizeof state_);
        std::string help_before = help_bytes({"a", "b", "c", "d"});
        write_bytes(HELP, help_before);
        write_menu("C/MENU/TEST.MNU", four());
        std::string menu_before = read_bytes("C/MENU/TEST.MNU");
        // The phases are cut so that the first stops at the prompt for the file name and RET alone
        // starts the save. The message is then on the screen for snap(2), and ESC takes it away.
        phase({ALT_D, 'y', ALT_S});
        phase({RET});
        phase({ESC});
        phase({ALT_X, 'Y'});
        g_save_fault = &fault;
        // The fault is set when the first phase has been used up and before idle_hook hands out
        // RET, so it meets the save and not the loading of the menu. The lambda captures nothing
        // and therefore finds the current fault through g_save_fault.
        fake_on_idle([] {
            if (g_next_phase == 1 && fake_script_done()) dos_inject_fault(g_save_fault->kind, 5);
            idle_hook();
        });
        run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
        EXPECT_EQ(snap(2).text(5, 28, 23), fault.message) << snap(2).dump;
        EXPECT_EQ(read_bytes("C/MENU/TEST.MNU"), menu_before);
        EXPECT_EQ(read_bytes(HELP), help_before);
        // The deletion is still unsaved, so the editor must go on treating the menu as changed.
        EXPECT_TRUE(state_.changed);
        for (const auto& entry : std::filesystem::directory_iterator(host("C/MENU")))
            EXPECT_EQ(entry.path().filename().string().find("##"), std::string::npos)
                << "temporary file left: " << entry.path();
    }
}

TEST_F(HelpText, TheHelpWindowEditsTheHighlightedItemsTopic) {
    write_bytes(HELP, help_bytes({"a", "b\nsecond line of b", "c", "d"}));
    phase({DOWN, ALT_T});
    // CTRL_END empties the first line from the cursor on, so "b" becomes "B!" while the second
    // line stays.
    phase({CTRL_END, 'B', '!', RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    const Snapshot& s = snap(1);
    EXPECT_EQ(s.text(1, 5, 21), " Help Text Of Item 2 ") << s.dump;
    // the entry colour.
    EXPECT_TRUE(s.shows(
        1, 0,
        {"╔═══╡ Help Text Of Item 2 ╞════════════════════════════════════════════════════╗",
         "║ b                                                                            ║",
         "║ second line of b                                                             ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "║                                                                              ║",
         "╟─────────────────────────┬─────────────────────────────┬──────────────────────╢",
         "║   Return - Save Help    │  PgUp PgDn - Page  1 of 10  │      Esc - Exit      ║",
         "╚═════════════════════════╧═════════════════════════════╧══════════════════════╝"},
        {"aaaaabbbbbbbbbbbbbbbbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccca",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaddddddddddddddddddaaaaaaadddddddddddddddddddddddddaaaaaaaaaddddddddddaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {{'a', 0x1C}, {'b', 0x1E}, {'c', 0x1F}, {'d', 0x1A}}));
    EXPECT_EQ(s.text(2, 2, 1), "b");
    EXPECT_EQ(shown(s, 3, 2, 18), "second line of b  ");
    EXPECT_EQ(s.text(22, 4, 18), "Return - Save Help");
    EXPECT_EQ(s.text(22, 63, 10), "Esc - Exit");
    EXPECT_EQ(help(), (Topics{"a", "B!\nsecond line of b", "c", "d"}));
    // Characters are compared here, not colours, since DOWN has moved the highlight since snap(0).
    EXPECT_EQ(snap(2).text(13, 30, 20), snap(0).text(13, 30, 20)) << "the menu comes back";
    EXPECT_FALSE(state_.changed) << "the menu itself did not change";
}

TEST_F(HelpText, ANewItemsHelpWaitsAfterTheMenusTopicsUntilTheMenuIsSaved) {
    write_bytes(HELP, help_bytes({"a", "b", "c", "d"}));
    // The new item becomes item 2 and is highlighted at once, so ALT_T opens its topic although
    // the menu has not been saved.
    phase({ALT_A, 'N', RET, ALT_T});
    phase_text("fresh", {RET});
    phase({ALT_S, RET, ALT_X, 'Y'});
    run_menu(four());
    // The menu on disk still has four items: the text lies behind their
    // topics, where none of them finds it, until the save puts it in place.
    EXPECT_EQ(help(), (Topics{"a", "fresh", "b", "c", "d"}));
}

TEST_F(HelpText, PagesAndEscAndTheFileMadeWhenMissing) {
    std::string many;
    for (int i = 1; i <= 25; ++i)
        many += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    write_bytes(HELP, help_bytes({many}));
    std::string before = read_bytes(HELP);
    phase({ALT_T});
    phase({PGDN});
    phase({PGUP, PGUP});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(make_menu({{"Only"}}));
    EXPECT_EQ(shown(snap(1), 20, 2, 8), "line 19 ");
    EXPECT_EQ(shown(snap(2), 2, 2, 8), "line 20 ") << snap(2).dump;
    // The second page holds the remaining 25 - 19 = 6 lines in rows 2 to 7, and row 8 is blank.
    EXPECT_EQ(shown(snap(2), 7, 2, 8), "line 25 ");
    EXPECT_EQ(shown(snap(2), 8, 2, 8), "        ");
    EXPECT_EQ(shown(snap(3), 2, 2, 8), "line 1  ");
    // Of the two PGUPs the first returns to page 1 and the second is refused with one beep.
    EXPECT_EQ(snap(3).beeps, snap(2).beeps + 1) << "no page before the first";
    EXPECT_EQ(read_bytes(HELP), before) << "Esc writes nothing";

    // Without the file, the window makes it.
    fresh_run();
    std::filesystem::remove(host(HELP));
    phase({DOWN, ALT_T});
    phase_text("two", {RET});
    phase({ALT_X, 'Y'});
    run_menu(four());
    // Item 1 gets an empty topic so that "two" is the second; nothing is written for items 3 and 4
    // behind it.
    EXPECT_EQ(help(), (Topics{"", "two"}));
}

TEST_F(HelpText, WithoutAHelpFileNameTheWindowSaysHowToNameOne) {
    Menu m = four();
    // The fixture's menus name a help file, so the name is removed to reach the message.
    m.header.help_file[0] = '\0';
    phase({ALT_T});
    phase({ESC});
    phase({ALT_X, 'Y'});
    run_menu(m);
    EXPECT_NE(snap(1).dump.find("No Help File Named, Alt-I Names One - Esc To Continue"),
              std::string::npos)
        << snap(1).dump;
    EXPECT_FALSE(std::filesystem::exists(host(HELP)));
}

}  // namespace
}  // namespace editor_test
