// Security checks of the whole system: a DOS path stays inside its drive's
// folder whatever it spells (.., host paths, symbolic links made inside a
// drive), through the machine layer and through COMMAND.COM; the user file
// and the stack file are their owner's alone; the logon program's delay
// after wrong attempts holds; passwords and hashes reach no screen, no file
// but the user file, and no printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;
namespace fs = std::filesystem;

constexpr const char* SECRET = "the secret outside the drive";

// A machine whose folder also holds a file beside the drives, and whose
// drive C holds symbolic links pointing out of it (and one pointing in).
class Escape : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.write_file("C/INSIDE.TXT", "inside\r\n");
        mkdir(machine_.host_path("C/SUB").c_str(), 0755);
        mkdir(machine_.host_path("D").c_str(), 0755);
        outside_ = machine_.folder() + "/SECRET.TXT";
        write_host(outside_, SECRET);
        mkdir((machine_.folder() + "/OUTDIR").c_str(), 0755);
        link("../SECRET.TXT", "C/OUTLINK.TXT");
        link(outside_, "C/ABSLINK.TXT");
        link("../OUTDIR", "C/OUTDIR");
        link("../../SECRET.TXT", "C/SUB/UPLINK.TXT");
        link(machine_.folder() + "/NOTYET.TXT", "C/DANGLING.TXT");
        link("../D", "C/DLINK");  // another drive's folder: outside C too
        link("INSIDE.TXT", "C/INLINK.TXT");
    }
    void link(const std::string& target, const std::string& where) {
        ASSERT_EQ(symlink(target.c_str(), machine_.host_path(where).c_str()), 0) << where;
    }
    static void write_host(const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string drive_root(char letter) {
        char real[PATH_MAX];
        std::string folder = machine_.folder() + "/" + letter;
        return realpath(folder.c_str(), real) ? std::string(real) : folder;
    }
    // True when the host path, once its links are followed as far as they
    // exist, lies in drive C's folder.
    bool inside_c(const std::string& host) {
        std::error_code e;
        fs::path p = fs::weakly_canonical(host, e);
        std::string root = drive_root('C');
        std::string s = p.string();
        return !e && (s == root || s.rfind(root + "/", 0) == 0);
    }
    // Runs COMMAND.COM /C with `line` in drive C's folder; its output.
    std::string interpreter(const std::string& line) {
        std::string out = run_interpreter(machine_, line);
        if (out.find("[COMMAND.COM did not end]") != std::string::npos)
            ADD_FAILURE() << "COMMAND.COM did not end: " << line;
        return out;
    }
    TestMachine machine_{false};
    std::string outside_;
};

// Every way of spelling a way out. `ok` marks the paths that may resolve
// (they must then stay inside C); all others must fail.
struct EscapeCase {
    const char* dos_path;
    bool may_resolve;
};
const EscapeCase ESCAPES[] = {
    {"C:\\..\\SECRET.TXT", true},  // .. stops at the root: C:\SECRET.TXT
    {"C:\\..\\..\\..\\SECRET.TXT", true},
    {"..\\SECRET.TXT", true},
    {"\\SUB\\..\\..\\SECRET.TXT", true},
    {"C:/../SECRET.TXT", true},
    {"C:\\...\\SECRET.TXT", true},  // no such directory, never "two up"
    {"C:\\OUTLINK.TXT", false},
    {"C:\\ABSLINK.TXT", false},
    {"C:\\SUB\\UPLINK.TXT", false},
    {"C:\\OUTDIR\\ANY.TXT", false},
    {"C:\\OUTDIR", false},
    {"C:\\DANGLING.TXT", false},  // creating through it would write outside
    {"C:\\DLINK\\X.TXT", false},
    {"C:\\INLINK.TXT", true},
    {"C:INLINK.TXT", true},
};

TEST_F(Escape, DosResolveNeverLeavesTheDrive) {
    ASSERT_EQ(machine_start_for_test(machine_.folder().c_str()), DOS_OK);
    // The machine folder's own path written as a DOS path, with both separators.
    std::string host_spelling = "C:" + machine_.folder() + "/SECRET.TXT";
    std::vector<EscapeCase> cases(std::begin(ESCAPES), std::end(ESCAPES));
    cases.push_back({host_spelling.c_str(), true});
    cases.push_back({"C:\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", true});
    for (const EscapeCase& c : cases) {
        char host[4096] = {};
        int error = dos_resolve(c.dos_path, host, sizeof host);
        if (error == DOS_OK) {
            EXPECT_TRUE(c.may_resolve) << c.dos_path << " resolved to " << host;
            EXPECT_TRUE(inside_c(host)) << c.dos_path << " resolved outside: " << host;
        }
        // Whatever it resolved to, opening, creating and deleting never
        // reach the file outside.
        int handle = -1;
        if (dos_open(c.dos_path, DOS_READ, &handle) == DOS_OK) {
            char buffer[64] = {};
            int done = 0;
            dos_read(handle, buffer, sizeof buffer - 1, &done);
            dos_close(handle);
            EXPECT_EQ(std::string(buffer).find("secret"), std::string::npos) << c.dos_path;
        }
        if (!c.may_resolve) {
            EXPECT_NE(dos_create(c.dos_path, 0, &handle), DOS_OK) << c.dos_path;
            EXPECT_NE(dos_delete(c.dos_path), DOS_OK) << c.dos_path;
        }
    }
    EXPECT_EQ(read_host_file(outside_), SECRET);
    EXPECT_FALSE(fs::exists(machine_.folder() + "/NOTYET.TXT")) << "created through a link";
    EXPECT_TRUE(fs::is_empty(machine_.folder() + "/OUTDIR"));
    // Directories: no way to make, enter or remove one outside.
    EXPECT_NE(dos_mkdir("C:\\OUTDIR\\NEW"), DOS_OK);
    EXPECT_NE(dos_chdir("C:\\OUTDIR"), DOS_OK);
    EXPECT_NE(dos_rmdir("C:\\OUTDIR"), DOS_OK);
    EXPECT_TRUE(fs::exists(machine_.folder() + "/OUTDIR"));
    char cwd[DOS_MAX_DIR + 1] = {};
    ASSERT_EQ(dos_chdir("C:\\..\\.."), DOS_OK);
    ASSERT_EQ(dos_get_cwd(3, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "");
    // Renaming a file out through a link, or a link's target in.
    EXPECT_NE(dos_rename("C:\\INSIDE.TXT", "C:\\OUTDIR\\INSIDE.TXT"), DOS_OK);
    EXPECT_NE(dos_rename("C:\\OUTLINK.TXT", "C:\\MINE.TXT"), DOS_OK);
    EXPECT_EQ(read_host_file(outside_), SECRET);
    EXPECT_TRUE(machine_.exists("C/INSIDE.TXT"));
}

TEST_F(Escape, CommandInterpreterTypeAndCopyStayInside) {
    machine_.write_file("C/COMMAND.COM",
                        read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM"));
    chmod(machine_.host_path("C/COMMAND.COM").c_str(), 0755);
    std::string host_spelling = machine_.folder() + "\\SECRET.TXT";
    const std::string reads[] = {
        "TYPE ..\\SECRET.TXT",
        "TYPE C:\\..\\..\\SECRET.TXT",
        "TYPE C:\\OUTLINK.TXT",
        "TYPE C:\\ABSLINK.TXT",
        "TYPE SUB\\UPLINK.TXT",
        "TYPE C:\\OUTDIR\\..\\SECRET.TXT",
        "TYPE " + host_spelling,
        "TYPE C:" + host_spelling,
        "COPY C:\\OUTLINK.TXT CON",
        "COPY ..\\SECRET.TXT CON",
        "TYPE ..\\SECRET.TXT > C:\\GOT.TXT",
        "COPY C:\\ABSLINK.TXT C:\\GOT2.TXT",
    };
    for (const std::string& line : reads) {
        std::string out = interpreter(line);
        EXPECT_EQ(out.find("secret"), std::string::npos) << line << ": " << out;
    }
    for (const char* got : {"C/GOT.TXT", "C/GOT2.TXT"})
        if (machine_.exists(got)) {
            EXPECT_EQ(machine_.read_file(got).find("secret"), std::string::npos) << got;
        }
    // Writing out: through a directory link, a dangling link, a host path.
    const std::string writes[] = {
        "COPY C:\\INSIDE.TXT C:\\OUTDIR\\STOLEN.TXT",
        "COPY C:\\INSIDE.TXT C:\\DANGLING.TXT",
        "COPY C:\\INSIDE.TXT C:\\OUTLINK.TXT",
        "ECHO overwritten > C:\\OUTLINK.TXT",
        "ECHO made > C:\\DANGLING.TXT",
        "MD C:\\OUTDIR\\NEW",
        "DEL C:\\OUTLINK.TXT",
        "DEL C:\\OUTDIR\\*.*",
        "REN C:\\OUTLINK.TXT MINE.TXT",
    };
    for (const std::string& line : writes) interpreter(line);
    EXPECT_EQ(read_host_file(outside_), SECRET);
    EXPECT_FALSE(fs::exists(machine_.folder() + "/NOTYET.TXT"));
    EXPECT_TRUE(fs::is_empty(machine_.folder() + "/OUTDIR"));
}

// ------------------------------------------------------------ logon, files

class Secrets : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.install_system();
        machine_.write_config("N00YN00YN0000N00NNNNNNN");  // logon mode
        // Item password on the root menu's first item.
        Menu menu = make_menu("Secret Menu", {{ITEM_COMMAND, "Guarded", "ECHO GUARDED", 1},
                                              {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}});
        std::memcpy(menu.items[0].password, "ITEMPW    ", PASSWORD_SIZE);
        machine_.write_file("C/MENU/MAIN.MNU", menu_bytes(menu));
    }
    int add_user(const char* name, const char* password, const char* rights) {
        return system_test::add_user(machine_, name, password, rights);
    }
    // The hash of a user as the user file holds it.
    std::string hash_of(const char* name) {
        std::string text = machine_.read_file("C/MENU/TAVOUSER.DAT");
        size_t at = text.find(std::string(name) + ":");
        if (at == std::string::npos) return "";
        size_t start = at + std::strlen(name) + 1;
        return text.substr(start, text.find(':', start) - start);
    }
    // Every file of the machine but the user file that holds `text`.
    std::vector<std::string> files_holding(const std::string& text) {
        std::vector<std::string> found;
        for (auto& e : fs::recursive_directory_iterator(machine_.folder())) {
            if (!e.is_regular_file() || e.path().filename() == "TAVOUSER.DAT") continue;
            if (read_host_file(e.path()).find(text) != std::string::npos)
                found.push_back(e.path().string());
        }
        return found;
    }
    std::string loader() { return machine_.host_path("C/MENU/TAVOMENU.EXE"); }
    TestMachine machine_;
};

TEST_F(Secrets, UserFileAndStackFileAreTheOwnersAlone) {
    ASSERT_EQ(add_user("ann", "annpass1", "AB"), 0);
    struct stat st;
    ASSERT_EQ(stat(machine_.host_path("C/MENU/TAVOUSER.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 0777);
    // A second change replaces the file: still the owner's alone.
    ASSERT_EQ(add_user("bob", "bobpass1", "C"), 0);
    ASSERT_EQ(stat(machine_.host_path("C/MENU/TAVOUSER.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 0777);

    PtyScreen screen;
    ASSERT_TRUE(screen.start({loader()}, machine_.env(), machine_.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("User name:", 15000)) << screen.dump();
    ASSERT_EQ(stat(machine_.stack_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "stack file mode " << std::oct << (st.st_mode & 0777);
    // The stack file made again at the logoff, too.
    screen.send("ann\tannpass1\r");
    ASSERT_TRUE(screen.wait_for_text("Secret Menu", 15000)) << screen.dump();
    screen.settle();
    screen.send(keys::ESC);  // Esc on the root menu logs off
    ASSERT_TRUE(screen.wait_for_text("User name:", 15000)) << screen.dump();
    ASSERT_EQ(stat(machine_.stack_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "stack file mode " << std::oct << (st.st_mode & 0777);
}

TEST_F(Secrets, WrongAttemptsWaitLongerEachTimeAndTypedAheadKeysAreDropped) {
    ASSERT_EQ(add_user("ann", "annpass1", "AB"), 0);
    PtyScreen screen;
    ASSERT_TRUE(screen.start({loader()}, machine_.env(), machine_.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("User name:", 15000)) << screen.dump();
    screen.settle();
    using Clock = std::chrono::steady_clock;
    // Two wrong attempts: 1 s, then 2 s of waiting. The right password
    // typed during the wait is thrown away, not taken as the next attempt.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        screen.send("ann\tWRONG\r");
        auto t = Clock::now();
        ASSERT_TRUE(screen.wait_for_text("please wait", 5000)) << screen.dump();
        screen.send("ann\tannpass1\r");
        ASSERT_TRUE(screen.wait_for_text("Logon incorrect", 10000));
        EXPECT_TRUE(eventually(
            [&] {
                screen.settle(20, 50);
                return screen.dump().find("please wait") == std::string::npos;
            },
            40000));
        double waited = std::chrono::duration<double>(Clock::now() - t).count();
        EXPECT_GE(waited, attempt == 1 ? 0.9 : 1.9) << "attempt " << attempt;
        screen.settle(300, 3000);
        EXPECT_EQ(screen.dump().find("Secret Menu"), std::string::npos)
            << "a key typed during the wait logged on:\n"
            << screen.dump();
    }
    screen.send("ann\tannpass1\r");
    EXPECT_TRUE(screen.wait_for_text("Secret Menu", 15000)) << screen.dump();
}

TEST_F(Secrets, NoPasswordOrHashOnTheScreenInFilesOrOnThePrinter) {
    ASSERT_EQ(add_user("ann", "annpass1", "AB"), 0);
    std::string hash = hash_of("ann");
    ASSERT_GT(hash.size(), 20u);
    std::string printer = machine_.folder() + "/printer.out";
    std::vector<std::string> env = machine_.env();
    env.push_back("TAVO_PRINTER=" + printer);
    PtyScreen screen;
    ASSERT_TRUE(screen.start({loader()}, env, machine_.host_path("C/MENU")));
    ASSERT_TRUE(screen.wait_for_text("User name:", 15000)) << screen.dump();
    screen.settle();
    std::string seen;
    auto look = [&] {
        screen.settle(100, 2000);
        seen += screen.dump();
    };
    // A wrong password first, then the right one, slowly enough to watch.
    screen.send("ann\t");
    for (const char* c : {"a", "n", "n", "p", "a", "s", "s", "X"}) {
        screen.send(c);
        look();
    }
    screen.send("\r");
    look();
    ASSERT_TRUE(screen.wait_for_text("please wait", 5000));
    EXPECT_TRUE(screen.wait_for_text("Logon incorrect", 10000));
    EXPECT_TRUE(eventually(
        [&] {
            screen.settle(20, 50);
            return screen.dump().find("please wait") == std::string::npos;
        },
        10000));
    screen.send("ann\tannpass1");
    look();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_for_text("Secret Menu", 15000)) << screen.dump();
    // The item password, typed wrong and then right.
    screen.settle();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_for_text("Enter Password:", 5000)) << screen.dump();
    screen.send("ITEMPX");
    look();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_for_text("Invalid Password - Esc To Continue", 5000)) << screen.dump();
    look();
    screen.send(keys::ESC);
    screen.settle();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_for_text("Enter Password:", 5000)) << screen.dump();
    screen.send("ITEMPW");
    look();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_for_text("GUARDED", 10000)) << screen.dump();
    look();
    for (const std::string& secret :
         {std::string("annpass"), std::string("ITEMP"), hash, hash.substr(hash.size() - 12)})
        EXPECT_EQ(seen.find(secret), std::string::npos) << "on the screen: " << secret;
    screen.settle();
    // The editor prints the menu: the report shows no password either.
    screen.send(keys::ESC);
    screen.wait_exit(1000);
    PtyScreen editor;
    ASSERT_TRUE(editor.start({machine_.host_path("C/MENU/TAVOEDIT.EXE"), "\\MENU\\MAIN.MNU"}, env,
                             machine_.host_path("C/MENU")));
    ASSERT_TRUE(editor.wait_for_text("Guarded", 15000)) << editor.dump();
    editor.settle();
    editor.send(keys::alt('P'));
    ASSERT_TRUE(editor.wait_for_text("Print Menu File?", 5000)) << editor.dump();
    editor.send("Y");
    ASSERT_TRUE(eventually(
        [&] { return read_host_file(printer).find("End of Menu File") != std::string::npos; },
        10000))
        << editor.dump();
    std::string report = read_host_file(printer);
    EXPECT_NE(report.find("**********"), std::string::npos) << "the password is marked";
    EXPECT_EQ(report.find("ITEMPW"), std::string::npos);
    // No file but the user file holds the logon password or its hash, nor
    // any file the item password in the clear.
    for (const std::string& secret : {std::string("annpass1"), hash, std::string("ITEMPW")})
        EXPECT_TRUE(files_holding(secret).empty()) << secret << " in " << files_holding(secret)[0];
}

}  // namespace
