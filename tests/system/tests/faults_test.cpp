// Disk faults: saves killed half way, a drive that is full for real (a file
// size limit on the writing process), a drive that is read-only, and a
// drive that cannot be read at all. Whatever happens, a menu or
// configuration file is the old one or the new one, whole, and the
// programs report the documented message and go on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>

#include "formats/config.h"
#include "platform/dos/dos.h"
#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;

// Numbered items, so that two versions of a menu differ in size and bytes.
Menu numbered(const char* heading, int count) {
    Menu m = make_menu(heading, {{ITEM_COMMAND, "x", "", 1}});
    for (int i = 0; i < count; ++i) {
        m.items[i] = blank_menu_item();
        m.items[i].item_type = ITEM_COMMAND;
        m.items[i].return_type = RETURN_NONE;
        std::snprintf(m.items[i].description, ITEM_TEXT_SIZE, "%s item %d", heading, i + 1);
        std::snprintf(m.items[i].command_line, ITEM_TEXT_SIZE, "ECHO %d", i + 1);
    }
    m.header.item_count = static_cast<int8_t>(count);
    normalise_descriptions(&m.header, m.items);
    return m;
}

// "C/MENU/X.MNU" -> "C:\\MENU\\X.MNU"
std::string dos_path_of(const char* drive_relative) {
    std::string path = std::string(1, drive_relative[0]) + ":\\" + (drive_relative + 2);
    for (char& ch : path)
        if (ch == '/') ch = '\\';
    return path;
}

ConfigRecord config_of(const char* first23) {
    return config_from_tail_word(first23, CONFIG_TAIL_SIZE);
}
std::string config_bytes(const ConfigRecord& r) {
    uint8_t bytes[CONFIG_SIZE];
    encode_config(r, bytes);
    return std::string(reinterpret_cast<char*>(bytes), CONFIG_SIZE);
}

// What a killed writer may leave: the target is one of the versions it was
// writing, never a mixture, a prefix or nothing.
struct KilledWriteCase {
    const char* name;
    const char* target;  // drive-relative host path
    std::string (*version)(int which);
    bool (*write)(const char* dos_path, int which);
};
void PrintTo(const KilledWriteCase& c, std::ostream* os) {
    *os << c.name;
}

std::string menu_version(int which) {
    return menu_bytes(which ? numbered("New", 16) : numbered("Old", 2));
}
bool write_menu_version(const char* dos_path, int which) {
    Menu m = which ? numbered("New", 16) : numbered("Old", 2);
    return write_menu_file(dos_path, m.header, m.items) == IO_OK;
}
std::string config_version(int which) {
    return config_bytes(config_of(which ? "N25NY05YY0010Y15NNNNNNN" : "Y00YN00NN0000N00NNNNNNN"));
}
bool write_config_version(const char* dos_path, int which) {
    return write_config(dos_path, config_of(which ? "N25NY05YY0010Y15NNNNNNN"
                                                  : "Y00YN00NN0000N00NNNNNNN")) == CONFIG_OK;
}

class KilledWrite : public ::testing::TestWithParam<KilledWriteCase> {
  protected:
    TestMachine machine_{false};
};

TEST_P(KilledWrite, TheFileIsTheOldOrTheNewOneWhole) {
    const KilledWriteCase& c = GetParam();
    mkdir(machine_.host_path("C/MENU").c_str(), 0755);
    std::string dos_path = dos_path_of(c.target);
    machine_.write_file(c.target, c.version(0));
    const std::string versions[2] = {c.version(0), c.version(1)};
    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (machine_start_for_test(machine_.folder().c_str()) != DOS_OK) _exit(2);
            for (int i = 0;; ++i)
                if (!c.write(dos_path.c_str(), i & 1)) _exit(3);
        }
        usleep(500 + random() % 20000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself: " << WEXITSTATUS(status);
        std::string now = machine_.read_file(c.target);
        bool whole = now == versions[0] || now == versions[1];
        ASSERT_TRUE(whole) << "round " << round << ": " << now.size() << " bytes";
    }
    // A temporary file that a killed save left behind does not stop the next save.
    ASSERT_EQ(machine_start_for_test(machine_.folder().c_str()), DOS_OK);
    EXPECT_TRUE(c.write(dos_path.c_str(), 1));
    EXPECT_EQ(machine_.read_file(c.target), versions[1]);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledWrite,
                         ::testing::Values(KilledWriteCase{"menu_file", "C/MENU/KILLED.MNU",
                                                           menu_version, write_menu_version},
                                           KilledWriteCase{"configuration", "C/MENU/TAVOCNFG.DAT",
                                                           config_version, write_config_version}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drive that is full for real: the writing process may not make files
// longer than `limit` bytes (the kernel refuses the write as a full disk
// would), and the writer is a child so that the limit stays with it.
struct FullDiskCase {
    const char* name;
    const char* target;
    std::string (*version)(int which);
    bool (*write)(const char* dos_path, int which);
    long limit;
};
void PrintTo(const FullDiskCase& c, std::ostream* os) {
    *os << c.name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {
  protected:
    TestMachine machine_{false};
};

TEST_P(FullDisk, TheWriteFailsAndTheOldFileStays) {
    const FullDiskCase& c = GetParam();
    mkdir(machine_.host_path("C/MENU").c_str(), 0755);
    machine_.write_file(c.target, c.version(0));
    std::string dos_path = dos_path_of(c.target);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        if (machine_start_for_test(machine_.folder().c_str()) != DOS_OK) _exit(3);
        _exit(c.write(dos_path.c_str(), 1) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a write onto a full disk reported success";
    EXPECT_EQ(machine_.read_file(c.target), c.version(0)) << "the old file was touched";
    for (auto& e : std::filesystem::directory_iterator(machine_.host_path("C/MENU")))
        EXPECT_EQ(e.path().filename().string().find("###"), std::string::npos)
            << "temporary file left: " << e.path().filename();
}

INSTANTIATE_TEST_SUITE_P(Saves, FullDisk,
                         ::testing::Values(FullDiskCase{"menu_file", "C/MENU/FULL.MNU",
                                                        menu_version, write_menu_version, 2000},
                                           FullDiskCase{"menu_file_header_only", "C/MENU/FULL.MNU",
                                                        menu_version, write_menu_version, 100},
                                           FullDiskCase{"configuration", "C/MENU/TAVOCNFG.DAT",
                                                        config_version, write_config_version, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------- the real programs

class DriveFault : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config(QUIET_CONFIG);
    }
    // The editor on a menu of drive C, through `wrapper` (a shell line that
    // ends in exec "$0" "$@") when given.
    void start_editor(const std::string& menu, const std::string& wrapper = "") {
        std::vector<std::string> argv;
        if (!wrapper.empty()) argv = {"/bin/sh", "-c", wrapper};
        argv.push_back(machine_.host_path("C/MENU/TAVOEDIT.EXE"));
        argv.push_back(menu);
        ASSERT_TRUE(screen_.start(argv, machine_.env(), machine_.host_path("C/MENU")));
        ASSERT_TRUE(screen_.wait_for_text("Menu Editor Program v1.00", 20000)) << screen_.dump();
        screen_.settle();
    }
    // Alt-S and Return in the Save window; the message the window shows.
    std::string save_message() {
        screen_.send(keys::alt('s'));
        if (!screen_.wait_for_text("Menu Window", 10000)) return "no save window";
        screen_.settle();
        screen_.send(keys::RETURN);
        screen_.settle(300, 5000);
        return screen_.row(5);
    }
    // Folder permissions bind only a user without the right to ignore
    // them: as root, the programs run as nobody on a machine folder opened
    // to everyone. Empty when that cannot be arranged.
    std::vector<std::string> unprivileged() {
        if (geteuid() != 0) return {""};
        if (access("/usr/bin/setpriv", X_OK) != 0) return {};
        std::string open_up = "chmod -R a+rwX '" + machine_.folder() + "'";
        if (std::system(open_up.c_str()) != 0) return {};
        return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    bool start_as(const std::vector<std::string>& prefix, std::vector<std::string> argv) {
        std::vector<std::string> all;
        for (const auto& p : prefix)
            if (!p.empty()) all.push_back(p);
        all.insert(all.end(), argv.begin(), argv.end());
        return screen_.start(all, machine_.env(), machine_.host_path("C/MENU"));
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(DriveFault, EditorSaveOntoAFullDriveKeepsTheOldMenu) {
    std::string old = menu_bytes(numbered("Old", 5));
    machine_.write_file("C/MENU/FULL.MNU", old);
    // 1 block of 512 bytes: the header goes, the items do not.
    start_editor("\\MENU\\FULL.MNU", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"");
    EXPECT_NE(save_message().find("Error Writing Menu File"), std::string::npos) << screen_.dump();
    EXPECT_EQ(machine_.read_file("C/MENU/FULL.MNU"), old);
    EXPECT_FALSE(machine_.exists("C/MENU/FULL.###")) << "temporary file left on the full drive";
    // The editor goes on: Esc closes the window, the menu is still there.
    screen_.send(keys::ESC);
    screen_.settle(300, 3000);
    EXPECT_NE(screen_.dump().find("Old item 5"), std::string::npos) << screen_.dump();
}

TEST_F(DriveFault, EditorSaveOntoAReadOnlyDriveKeepsTheOldMenu) {
    std::string old = menu_bytes(numbered("Old", 3));
    machine_.write_file("C/MENU/RO.MNU", old);
    std::vector<std::string> prefix = unprivileged();
    if (prefix.empty()) GTEST_SKIP() << "root, and no way to run the editor as another user";
    ASSERT_TRUE(start_as(prefix, {machine_.host_path("C/MENU/TAVOEDIT.EXE"), "\\MENU\\RO.MNU"}));
    ASSERT_TRUE(screen_.wait_for_text("Menu Editor Program v1.00", 20000)) << screen_.dump();
    screen_.settle();
    chmod(machine_.host_path("C/MENU").c_str(), 0555);
    std::string message = save_message();
    chmod(machine_.host_path("C/MENU").c_str(), 0777);
    EXPECT_NE(message.find("Error Opening Menu File"), std::string::npos) << screen_.dump();
    EXPECT_EQ(machine_.read_file("C/MENU/RO.MNU"), old);
}

// A drive whose folder cannot be entered is a drive that is not ready; the
// menu program reports the error of what failed and goes on.
TEST_F(DriveFault, MenuProgramOnAnUnreadableDriveReportsAndGoesOn) {
    Menu root = make_menu("Drive Menu", {{ITEM_MENU, "Menu on D", "D:\\MENU\\X.MNU", 1},
                                         {ITEM_COMMAND, "Fast", "ECHO FAST", 1},
                                         {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
    std::snprintf(root.header.help_file, MENU_PATH_SIZE, "D:\\MENU\\HELP.HLP");
    machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(root));
    std::filesystem::create_directories(machine_.host_path("D/MENU"));
    machine_.write_file("D/MENU/X.MNU", menu_bytes(numbered("Dee", 2)));
    std::vector<std::string> prefix = unprivileged();
    if (prefix.empty()) GTEST_SKIP() << "root, and no way to run the loader as another user";
    chmod(machine_.host_path("D").c_str(), 0);
    ASSERT_TRUE(start_as(prefix, {machine_.host_path("C/MENU/TAVOMENU.EXE")}));
    ASSERT_TRUE(screen_.wait_for_text("Return - Execute Item", 15000)) << screen_.dump();
    screen_.settle();
    struct Step {
        const char* keys;
        const char* message;
    } steps[] = {{keys::RETURN, "Error Opening Menu File - Esc To Continue"},
                 {keys::F1, "Sorry, Help Is Not Available - Esc To Continue"}};
    for (const Step& step : steps) {
        screen_.send(step.keys);
        EXPECT_TRUE(screen_.wait_for_text(step.message, 10000)) << screen_.dump();
        screen_.send(keys::ESC);
        screen_.settle(300, 3000);
        EXPECT_NE(screen_.dump().find("Drive Menu"), std::string::npos) << screen_.dump();
        EXPECT_EQ(screen_.dump().find("Esc To Continue"), std::string::npos) << screen_.dump();
    }
    // And the session goes on: a command, then the end.
    screen_.send(keys::DOWN);
    screen_.send(keys::RETURN);
    screen_.settle(300, 5000);
    ASSERT_TRUE(screen_.wait_for_text("Return - Execute Item", 15000)) << screen_.dump();
    screen_.settle();
    screen_.send(keys::DOWN);
    screen_.send(keys::RETURN);
    EXPECT_EQ(screen_.wait_exit(15000), 0) << screen_.dump();
    chmod(machine_.host_path("D").c_str(), 0755);
}

}  // namespace
