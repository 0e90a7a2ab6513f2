// The sample menus walked as a user walks them: through the real loader,
// COMMAND.COM and the menu program in a real pseudo-terminal, every item is
// chosen and shows what its description promises.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

constexpr int SELECTED_BACKGROUND = 4;  // the installer's highlight: white on blue
constexpr int WAIT_MS = 15000;

bool on_host_path(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class SampleMenuWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        // No date prompt at start, date and time on the clock line.
        machine_.write_config("N25YN00NN0000N00NNNNNNN");
        machine_.write_file("C/MENU/TEST.TXT", "walk text\r\n");
        ASSERT_TRUE(screen_.start({machine_.host_path("C/MENU/TAVOMENU.EXE")}, machine_.env(),
                                  machine_.host_path("C/MENU")));
        ASSERT_TRUE(see("Main Menu")) << screen_.dump();
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "%s\n", screen_.dump().c_str());
    }
    bool see(const std::string& text) {
        bool seen = screen_.wait_for_text(text, WAIT_MS);
        screen_.settle(100);
        return seen;
    }
    void key(const std::string& bytes) {
        screen_.send(bytes);
        // A lone Esc completes only after the decoders' timeouts, in the
        // console host and again in the program: what follows must not
        // arrive inside them.
        screen_.settle(bytes == keys::ESC ? 300 : 80);
    }
    // The row that shows `description` highlighted, or -1.
    int highlighted(const std::string& description) {
        for (int r = 0; r < 25; ++r) {
            std::string row = screen_.row(r);
            size_t at = row.find(description);
            if (at == std::string::npos) continue;
            // Columns count cells; the frame characters before it are
            // multi-byte, so find the cell by counting code points.
            int cell = 0;
            for (size_t i = 0; i < at; ++i)
                if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++cell;
            // The last letter: the first may be a quick key in its own colour.
            cell += static_cast<int>(description.size()) - 1;
            if (screen_.bg(r, cell) == SELECTED_BACKGROUND) return r;
        }
        return -1;
    }
    // Moves the highlight down until it is on `description`.
    void go_to(const std::string& description) {
        for (int i = 0; i < 20 && highlighted(description) < 0; ++i) key(keys::DOWN);
        ASSERT_GE(highlighted(description), 0) << description << "\n" << screen_.dump();
    }
    // Chooses the item, expects `shows` in what the command printed, then
    // the key wait and the menu `heading` again with the item highlighted.
    void run_any_key(const std::string& description, const std::string& shows,
                     const std::string& heading, const std::vector<std::string>& answers = {}) {
        go_to(description);
        key(keys::RETURN);
        for (const std::string& a : answers) key(a);
        ASSERT_TRUE(see("Press any key to return to the menu.")) << description;
        EXPECT_NE(screen_.dump().find(shows), std::string::npos)
            << description << ": " << shows << "\n"
            << screen_.dump();
        key(" ");
        ASSERT_TRUE(see(heading)) << description;
        EXPECT_GE(highlighted(description), 0) << description << " is highlighted again";
    }
    void open(const std::string& description, const std::string& heading) {
        go_to(description);
        key(keys::RETURN);
        ASSERT_TRUE(see(heading)) << description;
    }
    TestMachine machine_;
    PtyScreen screen_;
};

TEST_F(SampleMenuWalk, FileAndDirectoryCommands) {
    open("File and Directory Commands", "File and Directory Commands");
    const std::string H = "File and Directory Commands";
    run_any_key("List the Current Directory", "Directory of C:\\MENU", H);
    run_any_key("List Another Directory", "Directory of C:\\", H, {keys::RETURN});
    run_any_key("Show a Text File", "walk text", H, {"TEST.TXT", keys::RETURN});
    run_any_key("Copy Files", "1 File(s) copied", H, {"TEST.TXT COPY.TXT", keys::RETURN});
    EXPECT_TRUE(machine_.exists("C/MENU/COPY.TXT"));
    run_any_key("Rename a File", "", H, {"COPY.TXT MOVED.TXT", keys::RETURN});
    EXPECT_TRUE(machine_.exists("C/MENU/MOVED.TXT"));
    EXPECT_FALSE(machine_.exists("C/MENU/COPY.TXT"));
    run_any_key("Delete Files", "", H, {"MOVED.TXT", keys::RETURN});
    EXPECT_FALSE(machine_.exists("C/MENU/MOVED.TXT"));
    run_any_key("Make a Directory", "", H, {"WALKDIR", keys::RETURN});
    EXPECT_TRUE(machine_.exists("C/MENU/WALKDIR"));
    run_any_key("Go to a Directory", "", H, {"\\MENU", keys::RETURN});
    EXPECT_EQ(screen_.dump().find("Invalid directory"), std::string::npos);
    run_any_key("Remove an Empty Directory", "", H, {"WALKDIR", keys::RETURN});
    EXPECT_FALSE(machine_.exists("C/MENU/WALKDIR"));
    open("System Information", "System Information");
    key(keys::ESC);
    ASSERT_TRUE(see(H));
    key(keys::ESC);
    ASSERT_TRUE(see("Main Menu"));
}

TEST_F(SampleMenuWalk, SystemInformation) {
    open("System Information", "System Information");
    const std::string H = "System Information";
    run_any_key("DOS Version", "DOS Version", H);
    run_any_key("Environment Variables", "COMSPEC=", H);
    run_any_key("Search Path", "PATH", H);
    run_any_key("Break Checking", "BREAK is", H);
    if (on_host_path("uname")) run_any_key("Host System", "Linux", H);
    if (on_host_path("free")) run_any_key("Host Memory", "Mem:", H);
    if (on_host_path("df")) run_any_key("Host Disk Space", "Filesystem", H);
    if (on_host_path("uptime")) run_any_key("Host Uptime and Load", "load average", H);
    if (on_host_path("ps")) run_any_key("Host Processes", " 00:00:0", H);  // the TIME column
    run_any_key("Set the Date", "Current date is", H, {keys::RETURN});
    run_any_key("Set the Time", "Current time is", H, {keys::RETURN});
}

TEST_F(SampleMenuWalk, DemonstrationMenuShowsEveryKindOfItem) {
    open("Demonstration Menu", "Demonstration Menu");
    const std::string H = "Demonstration Menu";
    // The comment at the top cannot be chosen: the first item highlighted
    // is the first command.
    EXPECT_GE(highlighted("Show a Greeting"), 0);
    run_any_key("Show a Greeting", "Hello from the menu system!", H);
    run_any_key("Edit the Command Before It Runs", "Directory of", H, {keys::RETURN});
    run_any_key("Ask for Parameters", "Hello again", H, {keys::RETURN});
    run_any_key("Ask for Command and Parameters", "Directory of C:\\MENU", H,
                {keys::RETURN, keys::RETURN});
    // Return type None: straight back, no key wait.
    go_to("Run and Come Straight Back");
    key(keys::RETURN);
    ASSERT_TRUE(see(H));
    EXPECT_EQ(screen_.dump().find("Press any key"), std::string::npos);
    // Return type Exit: the command, then the DOS prompt below what the
    // command wrote.
    go_to("Run, Then the DOS Prompt");
    key(keys::RETURN);
    ASSERT_TRUE(see("Type \"EXIT\" to return to the menu at any time."));
    {
        std::string shown = screen_.dump();
        size_t version = shown.find("DOS Version");
        EXPECT_NE(version, std::string::npos) << "VER's output is gone\n" << shown;
        EXPECT_LT(version, shown.find("Type \"EXIT\"")) << shown;
    }
    key("EXIT");
    key(keys::RETURN);
    ASSERT_TRUE(see(H));
    // The password is told in the item's help: DEMO.
    go_to("Protected by a Password");
    key(keys::RETURN);
    ASSERT_TRUE(see("Enter Password:"));
    key("WRONG");
    key(keys::RETURN);
    ASSERT_TRUE(see("Invalid Password"));
    key(keys::ESC);
    key(keys::RETURN);
    ASSERT_TRUE(see("Enter Password:"));
    key("DEMO");
    key(keys::RETURN);
    ASSERT_TRUE(see("You knew the password."));
    key(" ");
    ASSERT_TRUE(see(H));
    run_any_key("Ask for a Diskette", "Directory of A:\\", H, {" "});
    open("Open a Submenu", "File and Directory Commands");
    key(keys::ESC);
    ASSERT_TRUE(see(H));
    EXPECT_GE(highlighted("Open a Submenu"), 0);
    // Return type Logoff needs logon mode; without it the menu refuses.
    go_to("Run, Then Log Off");
    key(keys::RETURN);
    ASSERT_TRUE(see("Blank DOS Command Issued - Esc To Continue"));
    key(keys::ESC);
    // Return type Terminate: the command, then the shell ends, and what the
    // command wrote stays on the user's screen.
    go_to("Run, Then End the Menu System");
    key(keys::RETURN);
    EXPECT_EQ(screen_.wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(screen_.wait_for_text("Goodbye.", 2000)) << screen_.dump();
    EXPECT_EQ(screen_.dump().find("Demonstration Menu"), std::string::npos) << screen_.dump();
    EXPECT_TRUE(machine_.sessions().empty());
}

TEST_F(SampleMenuWalk, MainMenuItems) {
    // Help for the highlighted item.
    key(keys::F1);
    ASSERT_TRUE(see("Esc - Return"));
    key(keys::ESC);
    ASSERT_TRUE(see("Main Menu"));
    if (on_host_path("vi")) {
        go_to("Edit a Text File");
        key(keys::RETURN);
        key("WALK.TXT");
        key(keys::RETURN);
        screen_.settle(500);
        key(keys::ESC);
        key(":q!\r");
        ASSERT_TRUE(see("Main Menu"));
    }
    go_to("Change This Menu With the Menu Editor");
    key(keys::RETURN);
    ASSERT_TRUE(see("Menu Editor Program v1.00"));
    key(keys::alt('x'));
    ASSERT_TRUE(see("Exit Menu Editor?"));
    key("y");
    ASSERT_TRUE(see("Main Menu"));
    go_to("Set the Date and Time");
    key(keys::RETURN);
    ASSERT_TRUE(see("Enter the correct date and time of day."));
    key(keys::RETURN);
    ASSERT_TRUE(see("Main Menu"));
    go_to("Reconfigure the Menu System");
    key(keys::RETURN);
    ASSERT_TRUE(see("Which drive do you wish to"));
    key(keys::ESC);
    ASSERT_TRUE(see("Press any key to return to the menu."));
    key(" ");
    ASSERT_TRUE(see("Main Menu"));
    go_to("DOS Prompt");
    key(keys::RETURN);
    ASSERT_TRUE(see("Memory Available:"));
    key("VER\r");
    ASSERT_TRUE(see("DOS Version"));
    key("EXIT\r");
    ASSERT_TRUE(see("Main Menu"));
    // Logoff outside logon mode is a blank command.
    go_to("Log Off");
    key(keys::RETURN);
    ASSERT_TRUE(see("Blank DOS Command Issued - Esc To Continue"));
    key(keys::ESC);
    go_to("Exit the Menu System");
    key(keys::RETURN);
    EXPECT_EQ(screen_.wait_exit(WAIT_MS), 0);
    EXPECT_TRUE(machine_.sessions().empty());
}

}  // namespace
