// DOS paths over host folders: the resolution table, the current drive and
// directories, and the directory calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/tests/dos_fixture.h"

namespace {

// Builds a small tree of host folders, files and links, then checks what the dos_ calls make of
// it: the error, the DOS spelling and the host path. Most tests start from the tree SetUp lays out
// and add their own names to it. Current drive and directories are state that the calls share, so
// a relative path depends on the dos_chdir and dos_set_drive calls before it. Drives are counted
// when the machine starts, so the tests of the count start it again after changing folders.
struct ResolveCase {
    const char* cwd;  // current directory of C ("" = root), before resolving
    const char* path;
    int error;
    const char* canonical;  // expected when error is DOS_OK
    const char* host;       // below the machine folder
};

class DosPathTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        make_file("C/MENU/MAIN.MNU");
        make_file("C/UTIL/SORT");
        make_file("C/mixed/Readme.Txt");
        make_file("A/PROG");
        make_dir("C/MENU/SUB");
        // The suffix goes on without a slash, so this is a sibling of folder_ and not a folder in
        // it. Links to it therefore really leave the machine folder.
        outside_ = folder_.string() + "-outside";
        std::filesystem::create_directories(outside_);
        std::ofstream(outside_ + "/SECRET") << "s";
        std::filesystem::create_directory_symlink(outside_, host("C/ESCAPE"));
        std::filesystem::create_symlink(outside_ + "/SECRET", host("C/LINK.TXT"));
        // NOTYET is never made. The link has to be refused even so, since creating a file through
        // it would put the file outside the drive.
        std::filesystem::create_symlink(outside_ + "/NOTYET", host("C/DANGLE.TXT"));
        // This link stays within C, so paths through it resolve, and the host path keeps the
        // link's own name.
        std::filesystem::create_directory_symlink(host("C/MENU"), host("C/INLINK"));
    }
    void TearDown() override {
        // The error_code overload does not throw, so the base's TearDown still runs when the
        // removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(outside_, ignored);
        DosTest::TearDown();
    }
    std::string outside_;
};

TEST_F(DosPathTest, ResolvesTheTable) {
    // One name of 64 letters plus "C:\" makes 67, and one more letter makes 68, which is refused.
    // The name comes through uncut, so no 8.3 limit applies here.
    const std::string long64(64, 'L');
    const std::string fits = "C:\\" + long64;  // 67 characters: the most DOS takes
    const std::string too_long = "C:\\" + long64 + "X";
    const std::string fits_host = "C/" + long64;
    // A missing last name still resolves, since a file may be about to be created: it gets upper
    // case, while names already on the host keep their spelling, as in C/mixed/NEW.TXT. A ".." at
    // the root stays there, so from MENU three of them and UTIL\SORT give C:\UTIL\SORT. A wildcard
    // in the last name is file not found, in a folder name path not found. A link leading outside
    // is path not found as a folder on the way and access denied as the last name.
    const ResolveCase cases[] = {
        {"", "C:\\MENU\\MAIN.MNU", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"", "\\MENU\\X", DOS_OK, "C:\\MENU\\X", "C/MENU/X"},
        {"", "UTIL\\SORT", DOS_OK, "C:\\UTIL\\SORT", "C/UTIL/SORT"},
        {"MENU", "UTIL\\SORT", DOS_PATH_NOT_FOUND, "", ""},
        {"MENU", "MAIN.MNU", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"MENU", "C:", DOS_OK, "C:\\MENU", "C/MENU"},
        {"MENU", "", DOS_OK, "C:\\MENU", "C/MENU"},
        {"MENU", ".", DOS_OK, "C:\\MENU", "C/MENU"},
        {"MENU", "SUB\\..\\MAIN.MNU", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"", "A:PROG", DOS_OK, "A:\\PROG", "A/PROG"},
        {"", "A:\\", DOS_OK, "A:\\", "A"},
        {"", "a:prog", DOS_OK, "A:\\PROG", "A/PROG"},
        {"", "C:\\..", DOS_OK, "C:\\", "C"},
        {"", "..\\..\\MENU", DOS_OK, "C:\\MENU", "C/MENU"},
        {"MENU", "..\\..\\..\\UTIL\\SORT", DOS_OK, "C:\\UTIL\\SORT", "C/UTIL/SORT"},
        {"", "c:\\Menu\\main.mnu", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"", "C:\\MIXED\\README.TXT", DOS_OK, "C:\\MIXED\\README.TXT", "C/mixed/Readme.Txt"},
        {"", "C:\\mixed\\new.txt", DOS_OK, "C:\\MIXED\\NEW.TXT", "C/mixed/NEW.TXT"},
        {"", "C:/MENU/MAIN.MNU", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"", "C:\\MENU\\", DOS_OK, "C:\\MENU", "C/MENU"},
        {"", "C:\\MENU\\MAIN.MNU   ", DOS_OK, "C:\\MENU\\MAIN.MNU", "C/MENU/MAIN.MNU"},
        {"", "Q:\\X", DOS_INVALID_DRIVE, "", ""},
        {"", "B:X", DOS_INVALID_DRIVE, "", ""},
        {"", "1:X", DOS_INVALID_DRIVE, "", ""},
        {"", fits.c_str(), DOS_OK, fits.c_str(), fits_host.c_str()},
        {"", too_long.c_str(), DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\NOWHERE\\X", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\MENU\\MAIN.MNU\\X", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\MENU\\\\X", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\MENU\\...", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\MENU\\*.MNU", DOS_FILE_NOT_FOUND, "", ""},
        {"", "C:\\ME?U\\X", DOS_PATH_NOT_FOUND, "", ""},
        // Nothing leads out of the drive's folder.
        {"", "/etc/passwd", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\ESCAPE\\SECRET", DOS_PATH_NOT_FOUND, "", ""},
        {"", "C:\\LINK.TXT", DOS_ACCESS_DENIED, "", ""},
        {"", "C:\\DANGLE.TXT", DOS_ACCESS_DENIED, "", ""},
        {"", "C:\\INLINK\\MAIN.MNU", DOS_OK, "C:\\INLINK\\MAIN.MNU", "C/INLINK/MAIN.MNU"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(std::string("cwd \"") + c.cwd + "\", path \"" + c.path + "\"");
        // The path is absolute, so each case sets its own directory whatever the one before left;
        // an empty cwd gives "C:\".
        ASSERT_EQ(dos_chdir((std::string("C:\\") + c.cwd).c_str()), DOS_OK);
        // Both buffers start empty, so if a case fails that should resolve, the comparisons below
        // read empty strings and not leftovers.
        char host_path[4096] = "";
        char canonical[DOS_MAX_PATH + 1] = "";
        EXPECT_EQ(dos_resolve(c.path, host_path, sizeof host_path, canonical), c.error);
        if (c.error != DOS_OK) continue;
        EXPECT_STREQ(canonical, c.canonical);
        EXPECT_EQ(std::string(host_path), host(c.host).string());
    }
}

TEST_F(DosPathTest, PrefersTheUpperCaseSpellingWhenTwoDifferOnlyInCase) {
    // The path asked for matches neither spelling exactly, so only the rule for upper case can
    // decide. Both files exist only on a host file system that tells case apart.
    make_file("C/MENU/main.mnu", "lower");
    char host_path[4096];
    ASSERT_EQ(dos_resolve("C:\\menu\\Main.Mnu", host_path, sizeof host_path), DOS_OK);
    EXPECT_EQ(std::string(host_path), host("C/MENU/MAIN.MNU").string());
}

// A folder of upper case names answers a miss without a pass over it, also
// after the machine made names there; a name of another spelling that comes
// later is found once the folder's time has moved.
TEST_F(DosPathTest, NamesWithoutRegardToCaseInAFolderOfUpperCaseNames) {
    make_file("C/UPPER/A.TXT");
    std::string folder = host("C/UPPER").string();
    // Resolving alone proves nothing, because a name that is not there resolves too; access() asks
    // whether the host has it.
    auto exists = [](const char* path) {
        char host_path[4096];
        return dos_resolve(path, host_path, sizeof host_path) == DOS_OK &&
               access(host_path, F_OK) == 0;
    };
    // This miss comes before the creations, so the later lookups also show that an earlier answer
    // for the folder does not hide names made since.
    EXPECT_FALSE(exists("C:\\UPPER\\B.TXT"));
    for (const char* name : {"C:\\UPPER\\C.TXT", "C:\\UPPER\\d.txt"}) {
        int handle = -1;
        ASSERT_EQ(dos_create(name, 0, &handle), DOS_OK);
        dos_close(handle);
    }
    EXPECT_TRUE(exists("C:\\upper\\c.txt"));
    EXPECT_TRUE(exists("C:\\UPPER\\D.TXT"));
    EXPECT_TRUE(std::filesystem::exists(host("C/UPPER/D.TXT")));  // made upper case
    EXPECT_FALSE(exists("C:\\UPPER\\B.TXT"));

    make_file("C/UPPER/b.txt");
    // The access time is left alone and the modification time set five seconds ahead. Changes made
    // in quick succession can carry the same stamp, and then the new name might go unnoticed.
    timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), later, 0), 0);
    EXPECT_TRUE(exists("C:\\UPPER\\B.TXT"));
    // A folder with small letters in its names is looked through each time.
    make_file("C/UPPER/e.txt");
    // No time is moved here: b.txt already made this a folder with small letters.
    EXPECT_TRUE(exists("C:\\UPPER\\E.TXT"));
}

TEST_F(DosPathTest, RefusesAHostBufferTooSmall) {
    // The host path ends in C/MENU/MAIN.MNU, 15 characters by itself, so it cannot fit; the call
    // fails and does not hand back a cut path.
    char small[8];
    EXPECT_EQ(dos_resolve("C:\\MENU\\MAIN.MNU", small, sizeof small), DOS_PATH_NOT_FOUND);
}

TEST_F(DosPathTest, CurrentDirectoriesAreKeptPerDrive) {
    char cwd[DOS_MAX_DIR + 1];
    // Two numberings are in use. dos_get_drive, dos_set_drive and dos_drive_exists count A as 0,
    // so C is 2; dos_get_cwd and dos_host_directory take 0 for the current drive and A as 1, so C
    // is 3.
    ASSERT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_chdir("menu\\sub"), DOS_OK);
    ASSERT_EQ(dos_get_cwd(0, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "MENU\\SUB");

    // Changing A's directory leaves the current drive alone.
    make_dir("A/TOOLS");
    ASSERT_EQ(dos_chdir("A:\\TOOLS"), DOS_OK);
    EXPECT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_get_cwd(1, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "TOOLS");

    // The result is the number of drives, not an error. The call for B below returns 5 as well, so
    // only dos_get_drive tells whether the drive changed.
    EXPECT_EQ(dos_set_drive(0), 5);
    EXPECT_EQ(dos_get_drive(), 0);
    char host_path[4096];
    ASSERT_EQ(dos_resolve("X", host_path, sizeof host_path), DOS_OK);
    EXPECT_EQ(std::string(host_path), host("A/TOOLS/X").string());
    ASSERT_EQ(dos_resolve("C:X", host_path, sizeof host_path), DOS_OK);
    EXPECT_EQ(std::string(host_path), host("C/MENU/SUB/X").string());
    ASSERT_EQ(dos_host_directory(3, host_path, sizeof host_path), DOS_OK);
    EXPECT_EQ(std::string(host_path), host("C/MENU/SUB").string());

    // A drive that is not there changes nothing.
    EXPECT_EQ(dos_set_drive(1), 5);
    EXPECT_EQ(dos_get_drive(), 0);
    EXPECT_EQ(dos_get_cwd(2, cwd), DOS_INVALID_DRIVE);
    EXPECT_FALSE(dos_drive_exists(1));
    EXPECT_TRUE(dos_drive_exists(2));
    EXPECT_FALSE(dos_drive_exists(26));
    EXPECT_FALSE(dos_drive_exists(-1));
}

TEST_F(DosPathTest, ChdirRefusesWhatIsNoFolder) {
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"C:\\MENU\\MAIN.MNU", DOS_PATH_NOT_FOUND},
        {"C:\\NOWHERE", DOS_PATH_NOT_FOUND},
        {"B:\\", DOS_PATH_NOT_FOUND},  // 3Bh knows no other error
        {"C:\\ESCAPE", DOS_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos_chdir(c.path), c.error);
    }
    // After all the refusals the directory must still be the root, which is given as an empty
    // string without drive or backslash.
    char cwd[DOS_MAX_DIR + 1];
    ASSERT_EQ(dos_get_cwd(0, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "");
}

TEST_F(DosPathTest, MakesAndRemovesFolders) {
    ASSERT_EQ(dos_mkdir("C:\\menu\\new"), DOS_OK);
    EXPECT_TRUE(std::filesystem::is_directory(host("C/MENU/NEW")));
    EXPECT_EQ(dos_mkdir("C:\\MENU\\NEW"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("C:\\MENU\\MAIN.MNU"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("C:\\NOWHERE\\NEW"), DOS_PATH_NOT_FOUND);

    EXPECT_EQ(dos_rmdir("C:\\MENU"), DOS_ACCESS_DENIED);  // not empty
    EXPECT_EQ(dos_rmdir("C:\\MENU\\MAIN.MNU"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_rmdir("C:\\"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(host("C")));
    // The current directory has an error of its own, and the same folder can be removed once the
    // directory has moved away.
    ASSERT_EQ(dos_chdir("C:\\MENU\\NEW"), DOS_OK);
    EXPECT_EQ(dos_rmdir("C:\\MENU\\NEW"), DOS_CURRENT_DIRECTORY);
    ASSERT_EQ(dos_chdir("\\"), DOS_OK);
    EXPECT_EQ(dos_rmdir("C:\\MENU\\NEW"), DOS_OK);
    EXPECT_FALSE(exists("C/MENU/NEW"));
    // A link to a folder is not the folder.
    EXPECT_EQ(dos_rmdir("C:\\INLINK"), DOS_ACCESS_DENIED);
    // INLINK points to MENU, so this shows that the refused call left the target's files alone.
    EXPECT_TRUE(exists("C/MENU/MAIN.MNU"));
}

TEST_F(DosPathTest, ADriveThatCannotBeReadIsNotReadyAndTrapsTheCall) {
    // Root reads any folder, so the calls are made by an ordinary user in a
    // child process; the exit status says which check failed.
    std::filesystem::permissions(
        folder_, std::filesystem::perms::all &
                     ~(std::filesystem::perms::group_write | std::filesystem::perms::others_write));
    // The mode set above comes to 0755, so an ordinary user can still enter the machine folder and
    // only C is closed.
    std::filesystem::permissions(host("C"), std::filesystem::perms::none);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. The
        // child leaves by _exit, so it runs none of the test program's exit handlers.
        if (running_as_root() && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        if (machine_start_for_test(folder_.c_str()) != DOS_OK) _exit(11);
        int16_t flag = 0;
        char host_path[4096];
        if (dos_resolve("C:\\MENU\\MAIN.MNU", host_path, sizeof host_path) != DOS_DRIVE_NOT_READY)
            _exit(12);
        if (flag != 0) _exit(13);  // no trap installed
        dos_set_critical_trap(&flag);
        int handle = 0;
        // With the trap set, the same failure must also put 1 in flag.
        if (dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle) != DOS_DRIVE_NOT_READY) _exit(14);
        if (flag != 1) _exit(15);
        // The other drive is still there.
        if (dos_resolve("A:\\PROG", host_path, sizeof host_path) != DOS_OK) _exit(16);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

TEST_F(DosPathTest, DriveCountIsFiveOrTheHighestDrivePresent) {
    EXPECT_EQ(machine_drive_count(), 5);
    // Counted at start, as DOS counts at boot.
    make_dir("H");
    EXPECT_EQ(machine_drive_count(), 5);
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    EXPECT_EQ(machine_drive_count(), 8);
}

// What counts as the highest drive: a folder of either case or a link to
// one; a file or a link to nothing with a drive's name does not.
TEST_F(DosPathTest, DriveCountTakesOnlyFoldersOfADrivesName) {
    // The names pile up in one folder, so each count includes the earlier cases. H alone gives 8;
    // the file K and the dead link m leave it there, j makes it 10 and L makes it 12. Were K or m
    // counted, the results would be 11 or 13.
    struct Case {
        const char* what;
        void (*make)(const std::string& folder);
        int count;
    } cases[] = {
        {"a file named K",
         [](const std::string& f) { close(open((f + "/K").c_str(), O_CREAT | O_WRONLY, 0644)); },
         8},
        {"a link named m to nothing",
         [](const std::string& f) {
             ASSERT_EQ(symlink((f + "/gone").c_str(), (f + "/m").c_str()), 0);
         },
         8},
        {"a folder named j", [](const std::string& f) { mkdir((f + "/j").c_str(), 0755); }, 10},
        {"a link named L to a folder",
         [](const std::string& f) {
             ASSERT_EQ(symlink((f + "/C").c_str(), (f + "/L").c_str()), 0);
         },
         12},
    };
    make_dir("H");
    for (const Case& c : cases) {
        c.make(folder_.string());
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK) << c.what;
        EXPECT_EQ(machine_drive_count(), c.count) << c.what;
    }
}

}  // namespace
