// Drives that the machine settings map onto host folders outside the
// machine folder, read-only when asked: every call that would change such a
// drive fails with the write-protect error and raises the critical-error
// flag, reads go on, and no path of a mapped drive leads out of its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/machine_state.h"
#include "platform/tests/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

class DosDriveMapTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        ASSERT_TRUE(shared_folder_.make("tavo-shared"));
        shared_ = shared_folder_.path();
        fs::create_directories(shared_ / "MENU");
        write(shared_ / "MENU/MAIN.MNU", "shared menu");
        write(shared_ / "SECRET.TXT", "outside");
        fs::create_directories(shared_ / "RW");
    }
    void TearDown() override {
        shared_folder_.remove();
        DosTest::TearDown();
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string slurp_shared(const std::string& relative) const {
        std::ifstream in(shared_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Starts the machine again with these settings.
    void settings(const std::string& text) {
        make_file("MACHINE.INI", text);
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    MachineFolder shared_folder_;
    fs::path shared_;
};

TEST_F(DosDriveMapTest, AMappedDriveIsItsHostFolder) {
    make_dir("F");  // the machine folder's own F is hidden by the mapping
    make_file("F/MENU/MAIN.MNU", "own F");
    settings("drive.F = " + (shared_ / "MENU").string() + "\ndrive.G=" + shared_.string() +
             "/RW rw\ndrive.h=G\ndrive.Q=/no/such/folder ro\ndrive.=x\ndrive.GG=/tmp\n");
    char host[4096];
    ASSERT_EQ(dos_resolve("F:\\MAIN.MNU", host, sizeof host), DOS_OK);
    EXPECT_EQ(fs::path(host), fs::canonical(shared_ / "MENU/MAIN.MNU"));
    EXPECT_TRUE(dos_drive_exists(6));
    // A relative folder lies in the machine folder.
    make_dir("G");
    ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    EXPECT_TRUE(dos_drive_exists(7));
    ASSERT_EQ(dos_resolve("H:\\X", host, sizeof host), DOS_OK);
    EXPECT_EQ(fs::path(host), fs::canonical(folder_ / "G") / "X");
    // A mapping to a folder that is not there is a drive that is not there.
    EXPECT_FALSE(dos_drive_exists(16));
    EXPECT_EQ(dos_resolve("Q:\\X", host, sizeof host), DOS_INVALID_DRIVE);
    // The drive count reaches the highest drive there is.
    EXPECT_GE(machine_drive_count(), 8);
    // Read and write both work on a drive mapped without "ro".
    int handle = -1, done = 0;
    ASSERT_EQ(dos_create("G:\\NEW.TXT", 0, &handle), DOS_OK);
    ASSERT_EQ(dos_write(handle, "new", 3, &done), DOS_OK);
    dos_close(handle);
    EXPECT_TRUE(fs::exists(shared_ / "RW/NEW.TXT"));
}

TEST_F(DosDriveMapTest, AReadOnlyDriveRefusesEveryWriteWithTheWriteProtectError) {
    settings("drive.F=" + shared_.string() + "   RO\n");
    int16_t flag = 0;
    dos_set_critical_trap(&flag);
    int handle = -1;
    struct Case {
        const char* name;
        int (*call)(int* handle);
    };
    const Case cases[] = {
        {"create", [](int* h) { return dos_create("F:\\NEW.TXT", 0, h); }},
        {"create over", [](int* h) { return dos_create("F:\\MENU\\MAIN.MNU", 0, h); }},
        {"open to write", [](int* h) { return dos_open("F:\\MENU\\MAIN.MNU", DOS_WRITE, h); }},
        {"open to update",
         [](int* h) { return dos_open("F:\\MENU\\MAIN.MNU", DOS_READ_WRITE, h); }},
        {"delete", [](int*) { return dos_delete("F:\\MENU\\MAIN.MNU"); }},
        {"rename", [](int*) { return dos_rename("F:\\MENU\\MAIN.MNU", "F:\\MENU\\OLD.MNU"); }},
        {"replace", [](int*) { return dos_replace("F:\\SECRET.TXT", "F:\\MENU\\MAIN.MNU"); }},
        {"mkdir", [](int*) { return dos_mkdir("F:\\NEWDIR"); }},
        {"rmdir", [](int*) { return dos_rmdir("F:\\RW"); }},
    };
    for (const Case& c : cases) {
        flag = 0;
        EXPECT_EQ(c.call(&handle), DOS_WRITE_PROTECT) << c.name;
        EXPECT_EQ(flag, 1) << c.name;
    }
    EXPECT_EQ(slurp_shared("MENU/MAIN.MNU"), "shared menu");
    EXPECT_FALSE(fs::exists(shared_ / "NEW.TXT"));
    EXPECT_FALSE(fs::exists(shared_ / "NEWDIR"));
    EXPECT_TRUE(fs::exists(shared_ / "RW"));

    // Reading, searching and changing directory go on as on any drive.
    flag = 0;
    ASSERT_EQ(dos_open("F:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_OK);
    char buffer[32] = {};
    int done = 0;
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer, &done), DOS_OK);
    EXPECT_STREQ(buffer, "shared menu");
    dos_close(handle);
    DosFindData find;
    EXPECT_EQ(dos_find_first("F:\\MENU\\*.MNU", 0, &find), DOS_OK);
    EXPECT_STREQ(find.name, "MAIN.MNU");
    EXPECT_EQ(dos_chdir("F:\\MENU"), DOS_OK);
    EXPECT_EQ(flag, 0);
    // The other drives are not touched by it.
    EXPECT_EQ(dos_create("C:\\NEW.TXT", 0, &handle), DOS_OK);
    dos_close(handle);
    // Copying off the shared drive onto one of its own is what users do.
    EXPECT_EQ(dos_rename("C:\\NEW.TXT", "C:\\OLD.TXT"), DOS_OK);
}

TEST_F(DosDriveMapTest, NothingResolvesOutsideAMappedDrivesFolder) {
    fs::create_directories(shared_ / "ROOT/SUB");
    fs::create_symlink("../SECRET.TXT", shared_ / "ROOT/UP.TXT");
    fs::create_symlink(shared_, shared_ / "ROOT/SUB/ALL");
    fs::create_symlink(folder_ / "C", shared_ / "ROOT/CDRIVE");
    write(shared_ / "ROOT/SUB/IN.TXT", "in");
    fs::create_symlink("SUB/IN.TXT", shared_ / "ROOT/INLINK.TXT");
    settings("drive.F=" + (shared_ / "ROOT").string() + " ro\n");
    char host[4096];
    for (const char* path : {"F:\\..\\SECRET.TXT", "F:\\SUB\\..\\..\\..\\SECRET.TXT"}) {
        ASSERT_EQ(dos_resolve(path, host, sizeof host), DOS_OK) << path;
        EXPECT_EQ(fs::path(host), fs::canonical(shared_ / "ROOT") / "SECRET.TXT") << path;
    }
    int handle = -1;
    EXPECT_NE(dos_open("F:\\UP.TXT", DOS_READ, &handle), DOS_OK);
    EXPECT_NE(dos_open("F:\\SUB\\ALL\\SECRET.TXT", DOS_READ, &handle), DOS_OK);
    EXPECT_NE(dos_open("F:\\CDRIVE\\X", DOS_READ, &handle), DOS_OK);
    EXPECT_NE(dos_chdir("F:\\CDRIVE"), DOS_OK);
    ASSERT_EQ(dos_open("F:\\INLINK.TXT", DOS_READ, &handle), DOS_OK);
    dos_close(handle);
}

}  // namespace
