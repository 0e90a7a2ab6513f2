// The corpus of hand-made bad files (corpus/): menu, help, configuration and
// stack files that are short, empty, out of range or full of garbage, each
// given to the real programs. Each shows its documented message, or where
// the format leaves the outcome open, at least goes on running; none crashes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

enum Kind { MENU_FILE, HELP_FILE, CONFIG_FILE, STACK_FILE };

struct CorpusCase {
    Kind kind;
    const char* file;  // under corpus/
    // What the menu program shows (nullptr: the format leaves it open).
    const char* menu_message;
    // What the editor shows in its Load window for a menu file; nullptr
    // when it loads the file or when the case is no menu file.
    const char* editor_message;
};

const CorpusCase CASES[] = {
    {MENU_FILE, "menu/EMPTY.MNU", "Error Reading Menu File - Esc", "Error Reading Menu File"},
    {MENU_FILE, "menu/SHORTHDR.MNU", "Error Reading Menu File - Esc", "Error Reading Menu File"},
    {MENU_FILE, "menu/COUNT0.MNU", "Error Reading Menu File - Esc", "Invalid Menu File"},
    {MENU_FILE, "menu/COUNT17.MNU", "Error Reading Menu File - Esc", "Invalid Menu File"},
    {MENU_FILE, "menu/COUNTNEG.MNU", "Error Reading Menu File - Esc", "Invalid Menu File"},
    {MENU_FILE, "menu/SHORTITM.MNU", "Invalid Menu File - Esc", "Error Reading Menu File"},
    {MENU_FILE, "menu/COMMENTS.MNU", "Invalid Menu File - Esc", nullptr},
    {MENU_FILE, "menu/GARBAGE.MNU", nullptr, nullptr},
    {MENU_FILE, "menu/TRAILING.MNU", "Only item", nullptr},
    {HELP_FILE, "help/EMPTY.HLP", nullptr, nullptr},
    {HELP_FILE, "help/SHORT.HLP", nullptr, nullptr},
    {HELP_FILE, "help/COUNT0.HLP", "Error Reading Help File - Esc", nullptr},
    {HELP_FILE, "help/PASTEND.HLP", nullptr, nullptr},
    {HELP_FILE, "help/LONGLINE.HLP", "after the long line", nullptr},
    {HELP_FILE, "help/HUGELEN.HLP", nullptr, nullptr},
    {HELP_FILE, "help/MANYTOPICS.HLP", nullptr, nullptr},
    {HELP_FILE, "help/NOEND.HLP", "line 20", nullptr},
    {HELP_FILE, "help/BADTAIL.HLP", nullptr, nullptr},
    {CONFIG_FILE, "config/EMPTY.DAT", nullptr, nullptr},
    {CONFIG_FILE, "config/SHORT.DAT", nullptr, nullptr},
    {CONFIG_FILE, "config/GARBAGE.DAT", nullptr, nullptr},
    {CONFIG_FILE, "config/LETTERS.DAT", nullptr, nullptr},
    {CONFIG_FILE, "config/LONG.DAT", "Corpus Root", nullptr},
    {STACK_FILE, "stack/EMPTY.DAT", "Error Reading Stack File - Esc", nullptr},
    {STACK_FILE, "stack/STATEONLY.DAT", "Error Reading Stack File - Esc", nullptr},
    {STACK_FILE, "stack/SHORTLVL.DAT", "Error Reading Stack File - Esc", nullptr},
    {STACK_FILE, "stack/LEVEL300.DAT", "Error Reading Stack File - Esc", nullptr},
    {STACK_FILE, "stack/LEVEL0.DAT", nullptr, nullptr},
    {STACK_FILE, "stack/LEVELNEG.DAT", nullptr, nullptr},
    {STACK_FILE, "stack/NAMEFULL.DAT", "Error Opening Menu File - Esc", nullptr},
    {STACK_FILE, "stack/ITEM999.DAT", nullptr, nullptr},
    {STACK_FILE, "stack/ITEMNEG.DAT", nullptr, nullptr},
    {STACK_FILE, "stack/OUTCOME2.DAT", "Invalid DOS Command Issued - Esc", nullptr},
    {STACK_FILE, "stack/OUTCOME7.DAT", "Unknown Error Occured: 57 - Esc", nullptr},
    {STACK_FILE, "stack/ACTION99.DAT", "Corpus Root", nullptr},
};

// gtest names a failing case by its file, not by its bytes.
void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.file;
}

std::string corpus(const char* file) {
    return read_host_file(source_folder() + "/tests/system/corpus/" + file);
}

class Corpus : public ::testing::TestWithParam<CorpusCase> {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config(QUIET_CONFIG);
        Menu root = make_menu("Corpus Root", {{ITEM_COMMAND, "First", "ECHO 1", 1},
                                              {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
        std::snprintf(root.header.help_file, MENU_PATH_SIZE, "\\MENU\\CORPUS.HLP");
        machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(root));
        bytes_ = corpus(GetParam().file);
        ASSERT_FALSE(bytes_.empty() && std::strstr(GetParam().file, "EMPTY") == nullptr)
            << "corpus file missing: " << GetParam().file;
    }
    // Messages are answered with Esc until none is left; the program must
    // still be running then, with something on the screen.
    void clear_messages_and_check_alive(PtyScreen& screen) {
        for (int i = 0; i < 6; ++i) {
            screen.settle(300, 5000);
            if (screen.dump().find("Esc To Continue") == std::string::npos) break;
            screen.send(keys::ESC);
        }
        screen.settle(300, 5000);
        EXPECT_TRUE(screen.running()) << "ended on " << GetParam().file << ":\n" << screen.dump();
        EXPECT_FALSE(screen.blank()) << GetParam().file;
    }
    // The loader ends cleanly on a hang-up whatever the file did.
    void hang_up(PtyScreen& screen) {
        kill(screen.pid(), SIGHUP);
        EXPECT_NE(screen.wait_exit(15000), -1) << GetParam().file;
        EXPECT_TRUE(machine_.sessions().empty()) << GetParam().file;
    }
    bool start_loader(PtyScreen& screen) {
        return screen.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                            machine_.host_path("C/MENU"));
    }
    TestMachine machine_;
    std::string bytes_;
};

TEST_P(Corpus, ProgramsShowTheMessageAndGoOn) {
    const CorpusCase& c = GetParam();
    PtyScreen screen;
    switch (c.kind) {
        case MENU_FILE:
            machine_.write_file("C/MENU/MAIN.MNU", bytes_);
            ASSERT_TRUE(start_loader(screen));
            break;
        case HELP_FILE:
            machine_.write_file("C/MENU/CORPUS.HLP", bytes_);
            ASSERT_TRUE(start_loader(screen));
            ASSERT_TRUE(screen.wait_for_text("Return - Execute Item", 15000)) << screen.dump();
            screen.settle();
            screen.send(keys::F1);
            break;
        case CONFIG_FILE:
            machine_.write_file("C/MENU/TAVOCNFG.DAT", bytes_);
            ASSERT_TRUE(start_loader(screen));
            break;
        case STACK_FILE: {
            // The menu program as the loader starts it: the stack file open
            // under the handle its first argument names.
            machine_.write_file("C/MENU/TAVOMENU.DAT", bytes_);
            int fd = open(machine_.host_path("C/MENU/TAVOMENU.DAT").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            constexpr int HANDLE = 20;
            ASSERT_EQ(dup2(fd, HANDLE), HANDLE);
            close(fd);
            std::string letter(1, static_cast<char>('A' + HANDLE));
            bool started =
                screen.start({machine_.host_path("C/MENU/TAVOMENM.EXE"), letter, QUIET_CONFIG},
                             machine_.env(), machine_.host_path("C/MENU"));
            close(HANDLE);
            ASSERT_TRUE(started);
            break;
        }
    }
    if (c.menu_message) {
        EXPECT_TRUE(screen.wait_for_text(c.menu_message, 15000)) << c.file << "\n" << screen.dump();
    } else {
        screen.settle(500, 8000);
    }
    clear_messages_and_check_alive(screen);
    if (c.kind == HELP_FILE) {
        // Out of the viewer (if it opened) and back to the menu.
        screen.send(keys::ESC);
        EXPECT_TRUE(screen.wait_for_text("Return - Execute Item", 10000)) << screen.dump();
        clear_messages_and_check_alive(screen);
    }
    if (c.kind != STACK_FILE) hang_up(screen);
}

// The editor reads menu files and the configuration, no help or stack file.
class EditorCorpus : public Corpus {};

std::vector<CorpusCase> editor_cases() {
    std::vector<CorpusCase> cases;
    for (const CorpusCase& c : CASES)
        if (c.kind == MENU_FILE || c.kind == CONFIG_FILE) cases.push_back(c);
    return cases;
}

TEST_P(EditorCorpus, EditorLoadsWithTheMessageAndGoesOn) {
    const CorpusCase& c = GetParam();
    if (c.kind == CONFIG_FILE) machine_.write_file("C/MENU/TAVOCNFG.DAT", bytes_);
    if (c.kind == MENU_FILE) machine_.write_file("C/MENU/CORPUS.MNU", bytes_);
    PtyScreen screen;
    ASSERT_TRUE(screen.start({machine_.host_path("C/MENU/TAVOEDIT.EXE"),
                              c.kind == MENU_FILE ? "\\MENU\\CORPUS.MNU" : "\\MENU\\MAIN.MNU"},
                             machine_.env(), machine_.host_path("C/MENU")));
    if (c.editor_message) {
        EXPECT_TRUE(screen.wait_for_text(c.editor_message, 20000)) << c.file << "\n"
                                                                   << screen.dump();
        EXPECT_TRUE(screen.wait_for_text("Load Menu Window", 5000)) << screen.dump();
    } else {
        ASSERT_TRUE(screen.wait_for_text("Menu Editor Program v1.00", 20000)) << screen.dump();
    }
    screen.settle(300, 5000);
    EXPECT_TRUE(screen.running()) << c.file << "\n" << screen.dump();
    // Esc leaves the Load window and with it the editor; from the main
    // screen, Alt-X and Y end it.
    if (screen.dump().find("Load Menu Window") != std::string::npos) {
        screen.send(keys::ESC);
    } else {
        screen.send(keys::alt('x'));
        ASSERT_TRUE(screen.wait_for_text("Exit Menu Editor?", 10000)) << screen.dump();
        screen.send("y");
    }
    EXPECT_EQ(screen.wait_exit(15000), 0) << c.file << "\n" << screen.dump();
}

std::string case_name(const ::testing::TestParamInfo<CorpusCase>& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (ch == '/' || ch == '.') ch = '_';
    return name;
}
INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(CASES), case_name);
INSTANTIATE_TEST_SUITE_P(Files, EditorCorpus, ::testing::ValuesIn(editor_cases()), case_name);

}  // namespace
