// Files and handles on DOS paths: DOS error numbers, devices, replacing in
// one step, renaming, the directory search, handle copies and the test seam.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/machine_state.h"
#include "platform/tests/dos_fixture.h"

namespace {

// The tests drive the DOS file calls on a host folder and check both the DOS error number a call
// returns and what is left on the host afterwards. Each test starts from two small files in
// C:\MENU, one writable and one the host marks read-only, and goes through DOS paths for the calls
// under test while looking at the result through host paths. The handles are host descriptors, so
// some tests pass them to fcntl or hand in a descriptor they opened themselves. Injected faults
// and the critical-error trap outlive a single call, which is why faults are cleared after each
// test and the flag is reset between checks.
class DosFileTest : public DosTest {
  protected:
    // The base set-up runs first because make_file and host work inside the folder it prepares.
    // RO.TXT gets its mode after it is written, as the owner could not open it for writing
    // afterwards.
    void SetUp() override {
        DosTest::SetUp();
        make_file("C/MENU/MAIN.MNU", "main");
        make_file("C/MENU/RO.TXT", "ro");
        std::filesystem::permissions(host("C/MENU/RO.TXT"), std::filesystem::perms::owner_read);
    }
    // Injecting DOS_OK with the default arguments takes back a fault of that kind. A fault that a
    // test armed but did not use up, for example because an assertion ended it early, would
    // otherwise hit the first matching call of the next test. A new kind of fault used in this
    // class needs its line here.
    void TearDown() override {
        dos_inject_fault(FAULT_OPEN, DOS_OK);
        dos_inject_fault(FAULT_CREATE, DOS_OK);
        dos_inject_fault(FAULT_READ, DOS_OK);
        dos_inject_fault(FAULT_WRITE, DOS_OK);
        dos_inject_fault(FAULT_RENAME, DOS_OK);
        dos_inject_fault(FAULT_CLOSE, DOS_OK);
        dos_inject_fault(FAULT_MODE, DOS_OK);
        DosTest::TearDown();
    }
    // Returns the count the call reported rather than checking it against the text, so that
    // callers can expect short writes. The count starts at -1, which no caller expects, so a call
    // that leaves it unset shows up.
    int write_text(int handle, const std::string& text) {
        int done = -1;
        EXPECT_EQ(dos_write(handle, text.data(), static_cast<int>(text.size()), &done), DOS_OK);
        return done;
    }
    // Reads in pieces of 64 bytes until a read gives nothing. A file that cannot be opened gives a
    // marker text, so it is not mistaken for an empty one, but a read error in the middle ends the
    // loop like the end of the file and gives what was read so far.
    std::string read_all(const char* dos_path) {
        int handle = 0;
        if (dos_open(dos_path, DOS_READ, &handle) != DOS_OK) return "<not opened>";
        std::string out;
        char buffer[64];
        int done = 0;
        // The length is passed to append because the buffer has no terminator and the last piece
        // is usually shorter than the buffer.
        while (dos_read(handle, buffer, sizeof buffer, &done) == DOS_OK && done > 0)
            out.append(buffer, done);
        dos_close(handle);
        return out;
    }
};

TEST_F(DosFileTest, PathCallsReportDosErrorNumbers) {
    // Opening a FIFO for reading normally blocks on the host until a writer comes. The pipe cases
    // below therefore also check that the calls come back at all, with an error instead of a
    // handle.
    ASSERT_EQ(mkfifo(host("C/MENU/PIPE").c_str(), 0600), 0);
    int handle = 0;
    // The calls run while this table is being built, from top to bottom, and the loop below merely
    // compares the stored results. They share one handle and one set of files, so a case that
    // succeeded by mistake could change what later cases see. New cases must fail without side
    // effects too.
    const struct {
        const char* what;
        int error;
        int expected;
    } cases[] = {
        {"open missing file", dos_open("C:\\MENU\\NONE.TXT", DOS_READ, &handle),
         DOS_FILE_NOT_FOUND},
        {"open in missing folder", dos_open("C:\\NONE\\X.TXT", DOS_READ, &handle),
         DOS_PATH_NOT_FOUND},
        {"open on missing drive", dos_open("B:\\X.TXT", DOS_READ, &handle), DOS_INVALID_DRIVE},
        {"open a folder", dos_open("C:\\MENU", DOS_READ, &handle), DOS_ACCESS_DENIED},
        {"open bad access", dos_open("C:\\MENU\\MAIN.MNU", 3, &handle), DOS_INVALID_ACCESS},
        {"open wildcard", dos_open("C:\\MENU\\*.MNU", DOS_READ, &handle), DOS_FILE_NOT_FOUND},
        {"create in missing folder", dos_create("C:\\NONE\\X.TXT", 0, &handle), DOS_PATH_NOT_FOUND},
        {"create over read-only", dos_create("C:\\MENU\\RO.TXT", 0, &handle), DOS_ACCESS_DENIED},
        {"open read-only to write", dos_open("C:\\MENU\\RO.TXT", DOS_WRITE, &handle),
         DOS_ACCESS_DENIED},
        {"open read-only to update", dos_open("C:\\MENU\\RO.TXT", DOS_READ_WRITE, &handle),
         DOS_ACCESS_DENIED},
        {"open a pipe", dos_open("C:\\MENU\\PIPE", DOS_READ, &handle), DOS_ACCESS_DENIED},
        {"create over a pipe", dos_create("C:\\MENU\\PIPE", 0, &handle), DOS_ACCESS_DENIED},
        {"create over a folder", dos_create("C:\\MENU", 0, &handle), DOS_ACCESS_DENIED},
        {"delete missing", dos_delete("C:\\MENU\\NONE.TXT"), DOS_FILE_NOT_FOUND},
        {"delete in missing folder", dos_delete("C:\\NONE\\X"), DOS_PATH_NOT_FOUND},
        {"delete a folder", dos_delete("C:\\MENU"), DOS_ACCESS_DENIED},
        {"delete read-only", dos_delete("C:\\MENU\\RO.TXT"), DOS_ACCESS_DENIED},
        {"delete a device", dos_delete("NUL"), DOS_ACCESS_DENIED},
        {"rename missing", dos_rename("C:\\MENU\\NONE", "C:\\MENU\\X"), DOS_FILE_NOT_FOUND},
        {"rename onto existing", dos_rename("C:\\MENU\\MAIN.MNU", "C:\\MENU\\RO.TXT"),
         DOS_ACCESS_DENIED},
        {"rename to other drive", dos_rename("C:\\MENU\\MAIN.MNU", "A:\\MAIN.MNU"),
         DOS_NOT_SAME_DEVICE},
        {"rename into missing folder", dos_rename("C:\\MENU\\MAIN.MNU", "C:\\NONE\\X"),
         DOS_PATH_NOT_FOUND},
        {"attributes of missing",
         [] {
             // This variable is local to the lambda, which captures nothing, so the call can stand
             // in the table as an expression like the others.
             int a = 0;
             return dos_get_attributes("C:\\MENU\\NONE", &a);
         }(),
         DOS_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
    // A refused call must also leave the contents alone: creating over RO.TXT, for instance, must
    // not empty it before the refusal.
    EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), "main");
    EXPECT_EQ(slurp("C/MENU/RO.TXT"), "ro");
}

TEST_F(DosFileTest, HandleCallsReportDosErrorNumbers) {
    char buffer[4];
    int done = 0;
    int32_t position = 0;
    // Handle 999 stands for one that was never opened; the test relies on the process not having
    // that many descriptors in use.
    EXPECT_EQ(dos_read(999, buffer, 4, &done), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_write(999, buffer, 4, &done), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_close(999), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_close(-1), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_seek(999, 0, DOS_SEEK_SET, &position), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_set_inherit(999, true), DOS_INVALID_HANDLE);

    int handle = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_OK);
    // The handle itself is valid here, so the error is about the access it was opened with and not
    // about the handle. The same split is checked the other way round below, reading from a handle
    // opened for writing.
    EXPECT_EQ(dos_write(handle, "x", 1, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_seek(handle, 0, 7, &position), DOS_INVALID_FUNCTION);
    EXPECT_EQ(dos_close(handle), DOS_OK);
    // Nothing may be opened between the two closes. The host hands out the lowest free descriptor,
    // so a new file could take the same number and the second close would succeed on it.
    EXPECT_EQ(dos_close(handle), DOS_INVALID_HANDLE);
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_WRITE, &handle), DOS_OK);
    EXPECT_EQ(dos_read(handle, buffer, 4, &done), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_close(handle), DOS_OK);
}

TEST_F(DosFileTest, TooManyOpenFilesIsFour) {
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The probe finds the lowest free descriptor, and closing it frees that number again. The
    // limit is one above the highest number allowed, so probe + 3 leaves at most three: if the
    // probe got 5, the limit is 8 and only 5, 6 and 7 can still be given out.
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(probe + 3);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> handles;
    int error = DOS_OK;
    // The bound of ten ends the loop should the limit have no effect; error is then still DOS_OK
    // and the check at the end fails.
    for (int i = 0; i < 10 && error == DOS_OK; ++i) {
        int handle = 0;
        error = dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle);
        if (error == DOS_OK) handles.push_back(handle);
    }
    // The handles are closed and the old limit is put back before the result is checked, so that
    // later tests do not run short of descriptors whatever the outcome.
    for (int h : handles) dos_close(h);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(error, DOS_TOO_MANY_OPEN_FILES);
}

TEST_F(DosFileTest, CreatesInUpperCaseAndReadsWritesAndSeeks) {
    int handle = 0;
    ASSERT_EQ(dos_create("c:\\menu\\new.dat", 0, &handle), DOS_OK);
    EXPECT_EQ(write_text(handle, "0123456789"), 10);
    // The positions follow from each other. Seeking to 4 and reading three bytes gives "456" and
    // leaves the position at 7; two before the end of ten bytes is 8; three back from there is 5.
    // The empty write at 5 then leaves "01234".
    int32_t position = -1;
    ASSERT_EQ(dos_seek(handle, 4, DOS_SEEK_SET, &position), DOS_OK);
    EXPECT_EQ(position, 4);
    char buffer[8] = {};
    int done = 0;
    ASSERT_EQ(dos_read(handle, buffer, 3, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "456");
    ASSERT_EQ(dos_seek(handle, -2, DOS_SEEK_END, &position), DOS_OK);
    EXPECT_EQ(position, 8);
    ASSERT_EQ(dos_seek(handle, -3, DOS_SEEK_CUR, &position), DOS_OK);
    EXPECT_EQ(position, 5);
    // Writing nothing cuts the file at the position.
    EXPECT_EQ(write_text(handle, ""), 0);
    EXPECT_EQ(dos_commit(handle), DOS_OK);
    EXPECT_EQ(dos_close(handle), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/NEW.DAT"), "01234");

    // Create truncates.
    ASSERT_EQ(dos_create("C:\\MENU\\NEW.DAT", 0, &handle), DOS_OK);
    EXPECT_EQ(dos_close(handle), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/NEW.DAT"), "");

    // A read-only file made by create can be written through its handle.
    ASSERT_EQ(dos_create("C:\\MENU\\LOCKED.DAT", DOS_ATTR_READONLY, &handle), DOS_OK);
    EXPECT_EQ(write_text(handle, "ok"), 2);
    EXPECT_EQ(dos_close(handle), DOS_OK);
    int attributes = 0;
    ASSERT_EQ(dos_get_attributes("C:\\MENU\\LOCKED.DAT", &attributes), DOS_OK);
    EXPECT_EQ(attributes, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_get_attributes("C:\\MENU", &attributes), DOS_OK);
    EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_get_attributes("C:\\", &attributes), DOS_OK);
    EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);
    // Create makes files, so asking it for the directory attribute is refused instead of ignored.
    EXPECT_EQ(dos_create("C:\\MENU\\D", DOS_ATTR_DIRECTORY, &handle), DOS_ACCESS_DENIED);
}

// The device name is recognised with any extension, in either case and behind a drive or folder,
// but the drive and folder are still checked. Opening and asking for attributes must agree, so
// both are compared with the same expected error.
TEST_F(DosFileTest, TheNullDeviceAnswersInAnyFolderThatExists) {
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"NUL", DOS_OK},
        {"nul", DOS_OK},
        {"C:\\MENU\\NUL", DOS_OK},
        {"C:\\MENU\\NUL.TXT", DOS_OK},
        {"A:NUL", DOS_OK},
        {"C:\\NONE\\NUL", DOS_PATH_NOT_FOUND},  // the "IF EXIST DIR\NUL" idiom
        {"B:NUL", DOS_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int handle = -1;
        ASSERT_EQ(dos_open(c.path, DOS_READ_WRITE, &handle), c.error);
        int attributes = -1;
        EXPECT_EQ(dos_get_attributes(c.path, &attributes), c.error);
        // Where the open was expected to fail there is no handle to go on with.
        if (c.error != DOS_OK) continue;
        // The device reports everything as written and keeps nothing: four bytes go in, and the
        // read after it succeeds with a count of 0, which is how the end of a file looks.
        EXPECT_EQ(write_text(handle, "gone"), 4);
        char buffer[4];
        int done = -1;
        EXPECT_EQ(dos_read(handle, buffer, 4, &done), DOS_OK);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(dos_close(handle), DOS_OK);
    }
    EXPECT_FALSE(exists("C/MENU/NUL.TXT"));
    EXPECT_FALSE(exists("C/NUL"));
}

TEST_F(DosFileTest, ReplaceSwapsTheContentsInOneStep) {
    make_file("C/MENU/MAIN.###", "new contents");
    // This handle has to be opened before the replace. Afterwards the name leads to the new file,
    // and the check that the old contents survive would have nothing to read them through.
    int old_handle = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &old_handle), DOS_OK);
    ASSERT_EQ(dos_replace("C:\\MENU\\MAIN.###", "C:\\MENU\\MAIN.MNU"), DOS_OK);
    EXPECT_FALSE(exists("C/MENU/MAIN.###"));
    EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), "new contents");
    // The old file was never rewritten in place: a reader still has it whole.
    char buffer[16];
    int done = 0;
    ASSERT_EQ(dos_read(old_handle, buffer, sizeof buffer, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "main");
    dos_close(old_handle);

    // A target that does not exist yet is made.
    make_file("C/MENU/T.###", "t");
    ASSERT_EQ(dos_replace("C:\\MENU\\T.###", "C:\\MENU\\FRESH.MNU"), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/FRESH.MNU"), "t");

    // A target spelled in another case on the host keeps its name.
    make_file("C/MENU/lower.mnu", "old");
    make_file("C/MENU/L.###", "new");
    ASSERT_EQ(dos_replace("C:\\MENU\\L.###", "C:\\MENU\\LOWER.MNU"), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/lower.mnu"), "new");
    EXPECT_FALSE(exists("C/MENU/LOWER.MNU"));
}

// The replace in steps (COPY): the new version has the old one's mode from
// the start, and takes the name with the same checks as a replace.
TEST_F(DosFileTest, ReplaceInStepsKeepsTheModeAndTheChecks) {
    // The order matters in this test: create the new file, take over the mode, write, commit,
    // close and put in place. Taking the mode over before the first write means the new contents
    // never lie under wider permissions than the old file had.
    chmod(host("C/MENU/MAIN.MNU").c_str(), 0640);
    int handle = 0;
    ASSERT_EQ(dos_create_new("C:\\MENU\\MAIN.$$$", 0, &handle), DOS_OK);
    ASSERT_EQ(dos_take_over(handle, "C:\\MENU\\MAIN.MNU"), DOS_OK);
    // Gives the permission bits including set-id and sticky, or 0 when the file is not there, so a
    // missing file cannot pass for one with mode 0640.
    auto mode_of = [this](const char* file) {
        struct stat st {};
        return stat(host(file).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode_of("C/MENU/MAIN.$$$"), 0640u) << "before a byte is written";
    EXPECT_EQ(write_text(handle, "new"), 3);
    ASSERT_EQ(dos_commit(handle), DOS_OK);
    ASSERT_EQ(dos_close(handle), DOS_OK);

    int old_handle = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &old_handle), DOS_OK);
    ASSERT_EQ(dos_put_in_place("C:\\MENU\\MAIN.$$$", "C:\\MENU\\MAIN.MNU"), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), "new");
    EXPECT_FALSE(exists("C/MENU/MAIN.$$$"));
    EXPECT_EQ(mode_of("C/MENU/MAIN.MNU"), 0640u);
    char buffer[8];
    int done = 0;
    ASSERT_EQ(dos_read(old_handle, buffer, sizeof buffer, &done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), "main") << "the old file was rewritten in place";
    dos_close(old_handle);

    // What a replace refuses, this refuses too, and the new file waits.
    make_file("C/MENU/RO.$$$", "new");
    EXPECT_EQ(dos_put_in_place("C:\\MENU\\RO.$$$", "C:\\MENU\\RO.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_put_in_place("C:\\MENU\\RO.$$$", "C:\\MENU"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_put_in_place("C:\\MENU\\RO.$$$", "A:\\RO.TXT"), DOS_NOT_SAME_DEVICE);
    // Both paths are good this time, so the checks pass and it is the renaming step itself that
    // fails.
    dos_inject_fault(FAULT_RENAME, DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_put_in_place("C:\\MENU\\RO.$$$", "C:\\MENU\\NEW.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(slurp("C/MENU/RO.TXT"), "ro");
    EXPECT_EQ(slurp("C/MENU/RO.$$$"), "new");
    EXPECT_EQ(dos_take_over(99, "C:\\MENU\\MAIN.MNU"), DOS_INVALID_HANDLE);
}

// The failures come from different places: a source that is not there, a target that is a folder,
// a target on another drive, and finally the rename step. After all of them both files must be
// whole, with the old contents in the target and the new ones still in the temporary file.
TEST_F(DosFileTest, AFailedReplaceLeavesTheTargetAsItWas) {
    EXPECT_EQ(dos_replace("C:\\MENU\\NONE.###", "C:\\MENU\\MAIN.MNU"), DOS_FILE_NOT_FOUND);
    make_file("C/MENU/MAIN.###", "new");
    EXPECT_EQ(dos_replace("C:\\MENU\\MAIN.###", "C:\\MENU"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_replace("C:\\MENU\\MAIN.###", "A:\\MAIN.MNU"), DOS_NOT_SAME_DEVICE);
    dos_inject_fault(FAULT_RENAME, DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_replace("C:\\MENU\\MAIN.###", "C:\\MENU\\MAIN.MNU"), DOS_ACCESS_DENIED);
    EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), "main");
    EXPECT_EQ(slurp("C/MENU/MAIN.###"), "new");
}

TEST_F(DosFileTest, RenameMovesButNeverReplaces) {
    make_dir("C/OTHER");
    ASSERT_EQ(dos_rename("C:\\MENU\\MAIN.MNU", "C:\\OTHER\\moved.mnu"), DOS_OK);
    EXPECT_FALSE(exists("C/MENU/MAIN.MNU"));
    EXPECT_EQ(slurp("C/OTHER/MOVED.MNU"), "main");
    ASSERT_EQ(dos_rename("C:\\OTHER", "C:\\RENAMED"), DOS_OK);
    // A folder cannot be moved into itself. The file inside is read back afterwards to show that
    // the tree is still reachable under its name.
    EXPECT_EQ(dos_rename("C:\\RENAMED", "C:\\RENAMED\\INSIDE"), DOS_ACCESS_DENIED);
    EXPECT_EQ(slurp("C/RENAMED/MOVED.MNU"), "main");
    make_file("C/RENAMED/B.TXT", "b");
    // The target is written in lower case on purpose. It has to be found as the existing B.TXT, or
    // the host would see a free name and the file would be moved beside it or over it.
    EXPECT_EQ(dos_rename("C:\\RENAMED\\MOVED.MNU", "C:\\RENAMED\\b.txt"), DOS_ACCESS_DENIED);
    EXPECT_EQ(slurp("C/RENAMED/B.TXT"), "b");
    EXPECT_EQ(slurp("C/RENAMED/MOVED.MNU"), "main");
}

struct FindCase {
    const char* pattern;
    // These attributes widen the search and do not narrow it. With 0 the ordinary files are found,
    // read-only ones among them; DOS_ATTR_DIRECTORY adds folders to those files.
    int attributes;
    std::vector<std::string> names;  // in the order found; empty: no match
};

TEST_F(DosFileTest, NamesTheMachineMakesAreEightDotThree) {
    // The limits are tried on both sides. "$$$(1)#@.~_!" is valid with exactly eight and three
    // characters, "ABCDEFGHI" has nine and "A.BCDE" has an extension of four. "X." passes because
    // an extension may be empty, while ".HIDDEN" fails because the part before the dot may not.
    const struct {
        const char* name;
        bool valid;
    } names[] = {
        {"MAIN.MNU", true},      {"a", true},          {"ABCDEFGH.IJK", true},
        {"NOEXT", true},         {"X.", true},         {"$$$(1)#@.~_!", true},
        {"ABCDEFGHI", false},    {"A.BCDE", false},    {"A.B.C", false},
        {".HIDDEN", false},      {"", false},          {"TWO WORDS", false},
        {"A+B", false},          {"A*", false},        {"\xc3\x89T\xc3\x89.TXT", false},
        {"\x90T\x90.TXT", false}, {"LONGFILENAME.TXT", false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(dos_name_valid(n.name), n.valid);
    }
    // Creating, renaming to and making a directory of such a name fail and
    // leave nothing on the host; existing files keep working.
    int handle = -1;
    for (const char* bad : {"C:\\LONGFILENAME.TXT", "C:\\A.B.C", "C:\\MENU\\TWO WORDS"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dos_create(bad, 0, &handle), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_mkdir(bad), DOS_ACCESS_DENIED);
        // The same source is used for each bad name, so a rename that went through once would make
        // the next round fail with a different error.
        EXPECT_EQ(dos_rename("C:\\MENU\\MAIN.MNU", bad), DOS_ACCESS_DENIED);
    }
    EXPECT_FALSE(exists("C/LONGFILENAME.TXT"));
    EXPECT_FALSE(exists("C/A.B.C"));
    EXPECT_TRUE(exists("C/MENU/MAIN.MNU"));
    // The rule for names binds what the machine creates, not what it finds: a host file with a
    // long name can still be opened by that name, although a search does not list it.
    make_file("C/long-host-name.txt", "x");
    EXPECT_EQ(dos_open("C:\\long-host-name.txt", DOS_READ, &handle), DOS_OK);
    dos_close(handle);
}

TEST_F(DosFileTest, ReservedDeviceNamesAreNeverFiles) {
    // The number, the extension and the folder all take part: "com4.txt" is reserved despite its
    // extension and lower case, and the folder in front of AUX makes no difference. Further down,
    // COM5 and COM without a digit are shown to be ordinary names.
    for (const char* name : {"AUX", "COM1", "com4.txt", "LPT2", "LPT3", "CLOCK$", "C:\\MENU\\AUX"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dos_is_device_name(name));
        int handle = -1;
        EXPECT_EQ(dos_create(name, 0, &handle), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_open(name, DOS_READ, &handle), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_delete(name), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_mkdir(name), DOS_ACCESS_DENIED);
    }
    for (const char* name : {"PRN", "LPT1", "NUL", "CON", "nul.txt"}) EXPECT_TRUE(dos_is_device_name(name));
    for (const char* name : {"AUXILIARY", "COM5", "COM", "CLOCK", "MAIN.MNU"})
        EXPECT_FALSE(dos_is_device_name(name)) << name;
    EXPECT_FALSE(exists("C/AUX"));
    EXPECT_FALSE(exists("C/MENU/AUX"));
    EXPECT_FALSE(exists("C/CLOCK$"));
}

TEST_F(DosFileTest, FindListsMatchingNamesInOrder) {
    make_file("C/MENU/DOS1.MNU", "12345");
    make_file("C/MENU/readme.txt");
    make_file("C/MENU/LongFileName.text");
    make_file("C/MENU/\xc3\x89T\xc3\x89.TXT");  // UTF-8 on the host: no 8.3 name of the PC
    make_file("C/MENU/TWO WORDS");
    make_file("C/MENU/NOEXT");
    make_file("C/MENU/.hidden");
    make_dir("C/MENU/SUB");
    // Links: one within the drive is shown, ones leading out of it are not.
    std::filesystem::create_symlink(host("C/MENU/DOS1.MNU"), host("C/MENU/LINKED.MNU"));
    // A link is judged by where it ends. LINKED.MNU ends inside the drive and is listed like a
    // file, while the links to /etc/passwd and / end outside it and the dangling one ends nowhere,
    // so none of these appears even when folders are asked for.
    std::filesystem::create_symlink("/etc/passwd", host("C/MENU/PASSWD.MNU"));
    std::filesystem::create_directory_symlink("/", host("C/MENU/ROOT"));
    std::filesystem::create_symlink(host("C/MENU/GONE"), host("C/MENU/DANGLE.MNU"));
    // "*" alone finds just NOEXT, because a pattern without a dot asks for an empty extension;
    // "*.*" finds names with and without one. The order is that of the upper-case names, so
    // readme.txt comes out as README.TXT and before RO.TXT.
    const FindCase cases[] = {
        {"C:\\MENU\\*.MNU", 0, {"DOS1.MNU", "LINKED.MNU", "MAIN.MNU"}},
        {"C:\\MENU\\*.*",
         0,
         {"DOS1.MNU", "LINKED.MNU", "MAIN.MNU", "NOEXT", "README.TXT", "RO.TXT"}},
        {"C:\\MENU\\*.*",
         DOS_ATTR_DIRECTORY,
         {".", "..", "DOS1.MNU", "LINKED.MNU", "MAIN.MNU", "NOEXT", "README.TXT", "RO.TXT", "SUB"}},
        {"C:\\MENU\\*", 0, {"NOEXT"}},
        {"C:\\MENU\\?AIN.*", 0, {"MAIN.MNU"}},
        {"C:\\MENU\\main.mnu", 0, {"MAIN.MNU"}},
        {"C:\\MENU\\MAIN.MNU", DOS_ATTR_DIRECTORY, {"MAIN.MNU"}},
        {"C:\\MENU\\SUB", 0, {}},
        {"C:\\MENU\\SUB", DOS_ATTR_DIRECTORY, {"SUB"}},
        {"C:\\MENU\\*.XYZ", 0, {}},
        {"C:\\*.*", DOS_ATTR_DIRECTORY, {"MENU"}},  // a root has no "." and ".."
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        DosFindData find;
        std::vector<std::string> found;
        int error = dos_find_first(c.pattern, c.attributes, &find);
        // The cap of 20 is above the longest expected list. A search that never ended would stop
        // here with error still DOS_OK and fail the check below instead of hanging.
        while (error == DOS_OK && found.size() < 20) {
            found.push_back(find.name);
            error = dos_find_next(&find);
        }
        // A pattern without a match gives this error from the first call already, so an empty
        // result and the end of a list look the same to a caller. A missing folder or drive has an
        // error of its own.
        EXPECT_EQ(error, DOS_NO_MORE_FILES);
        EXPECT_EQ(found, c.names);
    }
    DosFindData find;
    EXPECT_EQ(dos_find_first("C:\\NONE\\*.*", 0, &find), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("B:\\*.*", 0, &find), DOS_INVALID_DRIVE);
}

TEST_F(DosFileTest, FindGivesSizeDateAndAttributes) {
    make_file("C/MENU/DATED.TXT", "12345");
    // The struct counts years from 1900 and months from 0, so 91 and 4 mean May 1991 and the
    // search must report month 5. With tm_isdst at -1, mktime works out for itself whether summer
    // time applied, which keeps the hour at 13 in any time zone.
    struct tm tm = {};
    tm.tm_year = 1991 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 17;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    tm.tm_isdst = -1;
    utimbuf times{mktime(&tm), mktime(&tm)};
    ASSERT_EQ(utime(host("C/MENU/DATED.TXT").c_str(), &times), 0);
    DosFindData find;
    ASSERT_EQ(dos_find_first("C:\\MENU\\DATED.TXT", 0, &find), DOS_OK);
    EXPECT_EQ(find.size, 5u);
    EXPECT_EQ(find.attributes, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(find.year, 1991);
    EXPECT_EQ(find.month, 5);
    EXPECT_EQ(find.day, 17);
    EXPECT_EQ(find.hour, 13);
    EXPECT_EQ(find.minute, 45);
    // Halving 31 gives 15 and doubling it again gives 30, so an odd second is rounded down.
    EXPECT_EQ(find.second, 30);  // DOS keeps two-second steps
    ASSERT_EQ(dos_find_first("C:\\MENU\\RO.TXT", 0, &find), DOS_OK);
    EXPECT_EQ(find.attributes, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
}

TEST_F(DosFileTest, DeletingWhileSearchingMissesNothing) {
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP", "D.TMP", "E.TMP"})
        make_file(std::string("C/MENU/") + name);
    DosFindData find;
    std::vector<std::string> deleted;
    int error = dos_find_first("C:\\MENU\\*.TMP", 0, &find);
    while (error == DOS_OK) {
        deleted.push_back(find.name);
        // The file goes away before the next one is asked for. Once A.TMP is deleted, B.TMP is the
        // first of four, so a search that remembered its place by number would step to C.TMP and
        // miss it. The search has to go on from the name it gave last.
        EXPECT_EQ(dos_delete((std::string("C:\\MENU\\") + find.name).c_str()), DOS_OK);
        error = dos_find_next(&find);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"A.TMP", "B.TMP", "C.TMP", "D.TMP", "E.TMP"}));
}

TEST_F(DosFileTest, TwoSearchesAtOnceBothSeeEverythingInOrder) {
    const std::vector<std::string> names = {"A.TMP", "B.TMP", "C.TMP", "D.TMP"};
    for (const std::string& name : names) make_file("C/MENU/" + name);
    make_dir("A/X");
    make_file("A/X/ONE.DAT");
    make_file("A/X/TWO.DAT");
    DosFindData outer, inner;
    std::vector<std::string> outer_found, inner_found;
    int error = dos_find_first("C:\\MENU\\*.TMP", 0, &outer);
    while (error == DOS_OK) {
        outer_found.push_back(outer.name);
        // The inner search takes the listing; the outer goes on without it.
        inner_found.clear();
        int inner_error = dos_find_first("A:\\X\\*.DAT", 0, &inner);
        while (inner_error == DOS_OK) {
            inner_found.push_back(inner.name);
            inner_error = dos_find_next(&inner);
        }
        EXPECT_EQ(inner_error, DOS_NO_MORE_FILES);
        // At this point the outer search has given A.TMP and B.TMP and the inner one has just run
        // to its end. C.TMP is deleted before the outer search asks for its next name, so the name
        // must not come out of an older listing: D.TMP has to follow B.TMP.
        if (outer_found.size() == 2) {
            EXPECT_EQ(dos_delete("C:\\MENU\\C.TMP"), DOS_OK);
        }
        error = dos_find_next(&outer);
    }
    EXPECT_EQ(error, DOS_NO_MORE_FILES);
    EXPECT_EQ(outer_found, (std::vector<std::string>{"A.TMP", "B.TMP", "D.TMP"}));
    EXPECT_EQ(inner_found, (std::vector<std::string>{"ONE.DAT", "TWO.DAT"}));
}

// More names than one pass keeps, and more searches at once than keep a
// listing each: every search still sees every name once, in order, while
// files behind and ahead of it go away.
TEST_F(DosFileTest, SearchesOfABigFolderGoOnPassAfterPass) {
    const struct {
        // delete_every is the number of rounds between deletions, where one round moves every
        // running search on by one name.
        int names, searches, delete_every;
    } cases[] = {
        {FIND_WINDOW + 300, FIND_LISTINGS, 1000},
        {60, FIND_LISTINGS + 2, 10},  // listings taken from each other on every name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.searches);
        make_dir("C/BIG");
        std::vector<std::string> all;
        for (int i = 0; i < c.names; ++i) {
            char name[16];
            // The files are made out of order so that the sorted result cannot come from the order
            // of creation. Since 7919 is prime, each number turns up once unless the count is a
            // multiple of it. With 60 names the sequence is 0, 59, 58 and so on down to 1.
            std::snprintf(name, sizeof name, "N%05d.DAT", (i * 7919) % c.names);
            make_file(std::string("C/BIG/") + name);
            std::snprintf(name, sizeof name, "N%05d.DAT", i);
            all.push_back(name);
        }
        std::sort(all.begin(), all.end());
        std::vector<DosFindData> find(c.searches);
        std::vector<std::vector<std::string>> found(c.searches);
        std::vector<int> error(c.searches);
        // All searches are started before any of them moves on, so that they compete for the
        // listings from the beginning.
        for (int s = 0; s < c.searches; ++s)
            error[s] = dos_find_first("C:\\BIG\\*.DAT", 0, &find[s]);
        std::vector<std::string> gone;
        // The loop goes round until a whole round finds no search running. When a round ends, each
        // search already holds its next name in find, one further than what found records.
        for (bool more = true; more;) {
            more = false;
            for (int s = 0; s < c.searches; ++s) {
                if (error[s] != DOS_OK) continue;
                found[s].push_back(find[s].name);
                error[s] = dos_find_next(&find[s]);
                more = true;
            }
            // Now and then a name all have passed and one none has reached.
            if (found[0].size() % c.delete_every == 1) {
                // With delete_every at 10, the first deletion comes after one name: behind is 1 -
                // 1 = 0 and ahead is 1 + 20 = 21. After eleven names they are 10 and 31. The last
                // search moves last in a round, so its newest recorded name has been passed by
                // all, and the distance ahead keeps clear of the names already fetched.
                size_t behind = found[c.searches - 1].size() - 1;
                size_t ahead = found[0].size() + c.delete_every * 2;
                EXPECT_EQ(dos_delete(("C:\\BIG\\" + all[behind]).c_str()), DOS_OK);
                if (ahead < all.size() &&
                    dos_delete(("C:\\BIG\\" + all[ahead]).c_str()) == DOS_OK)
                    gone.push_back(all[ahead]);
            }
        }
        std::vector<std::string> expected;
        // Only the names deleted ahead are left out. Those deleted behind had been given by every
        // search before they went, so they still belong in the result.
        for (const std::string& name : all)
            if (std::find(gone.begin(), gone.end(), name) == gone.end()) expected.push_back(name);
        for (int s = 0; s < c.searches; ++s) {
            EXPECT_EQ(error[s], DOS_NO_MORE_FILES);
            EXPECT_EQ(found[s], expected) << "search " << s;
        }
        // The next case makes the folder again and counts on finding it empty.
        std::filesystem::remove_all(host("C/BIG"));
    }
}

// Host names that differ only in case are one DOS name: a search shows it
// once, also where the spellings fall on both sides of the end of a
// listing, and what it shows is the file the name opens.
TEST_F(DosFileTest, NamesThatDifferInCaseAreShownOnce) {
    make_dir("C/CASE");
    const int names = FIND_WINDOW + 40;
    for (int i = 0; i < names; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%05d.dat", i);
        make_file(std::string("C/CASE/") + name, "small");
        // Characters 7 to 9 are the extension, after the N, five digits and the dot. Number 1 gets
        // the lower and upper case files, 3 just the lower one, 10 all three, and 15 the lower and
        // mixed ones, so the lookup below meets each combination.
        if (i % 3 != 0) {
            name[7] = 'D', name[8] = 'A', name[9] = 'T';
            make_file(std::string("C/CASE/") + name, "BIG");  // the upper case one
        }
        if (i % 5 == 0) {
            name[7] = 'D', name[8] = 'a', name[9] = 't';
            make_file(std::string("C/CASE/") + name, "mixed");
        }
    }
    // The first search keeps the whole folder, the second goes window by window.
    DosFindData find[2];
    std::vector<std::string> found[2];
    int error[2] = {dos_find_first("C:\\CASE\\*.*", 0, &find[0]),
                    dos_find_first("C:\\CASE\\*.*", 0, &find[1])};
    while (error[0] == DOS_OK || error[1] == DOS_OK) {
        for (int s = 0; s < 2; ++s) {
            if (error[s] != DOS_OK) continue;
            found[s].push_back(find[s].name);
            error[s] = dos_find_next(&find[s]);
        }
    }
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(error[s], DOS_NO_MORE_FILES);
        // This has to be an assertion that ends the test, as the loop below indexes the list up to
        // the full number of names.
        ASSERT_EQ(found[s].size(), static_cast<size_t>(names));
        for (int i = 0; i < names; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%05d.DAT", i);
            EXPECT_EQ(found[s][i], name);
        }
    }
    // What the name opens: the upper case file, else the first in byte order.
    for (int i : {0, 1, 5, 10, names - 1}) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\CASE\\N%05d.DAT", i);
        int handle = -1;
        ASSERT_EQ(dos_open(name, DOS_READ, &handle), DOS_OK);
        char bytes[8] = {};
        int done = 0;
        dos_read(handle, bytes, sizeof bytes - 1, &done);
        dos_close(handle);
        EXPECT_STREQ(bytes, i % 3 != 0 ? "BIG" : i % 5 == 0 ? "mixed" : "small") << name;
    }
    std::filesystem::remove_all(host("C/CASE"));
}

// A record of a replace of several files, as a writer that is gone left
// it: finished when it is the machine's and its writer is gone; what it
// names is only ever a temporary file taking its target's name.
TEST_F(DosFileTest, ARecordOfAReplaceIsFinishedOnlyWhenItsWriterIsGone) {
    const std::string magic = "TAVO REPLACE 1\n";
    struct Case {
        const char* name;
        std::string record;
        bool writer_lives;
        const char* main_after;  // MAIN.MNU
        const char* help_after;  // MAIN.HLP
        bool record_stays;
    };
    // After its first line a record has one line for each file: the temporary name, a tab and the
    // target.
    const std::string both = magic + "C:\\MENU\\MAIN.###\tC:\\MENU\\MAIN.MNU\n" +
                             "C:\\MENU\\MAIN.##$\tC:\\MENU\\MAIN.HLP\n";
    const Case cases[] = {
        {"both temporaries still there", both, false, "new menu", "new help", false},
        {"the writer still at work", both, true, "main", "old help", true},
        {"a file that is no temporary is never moved",
         magic + "C:\\MENU\\NOTES.TXT\tC:\\MENU\\MAIN.MNU\n", false, "main", "old help", false},
        {"not a record of the machine's", "something else\n", false, "main", "old help", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_file("C/MENU/MAIN.MNU", "main");
        make_file("C/MENU/MAIN.HLP", "old help");
        make_file("C/MENU/MAIN.###", "new menu");
        make_file("C/MENU/MAIN.##$", "new help");
        make_file("C/MENU/NOTES.TXT", "notes");
        make_file("C/MENU/MAIN.#@#", c.record);
        // The descriptor is opened in every case, but only the lock marks a living writer. An
        // flock lock belongs to the open file and not to the process, so a second open of the
        // record within this same process still meets it as a foreign lock.
        int lock = open(host("C/MENU/MAIN.#@#").c_str(), O_RDONLY);
        ASSERT_GE(lock, 0);
        if (c.writer_lives) {
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        // The call is given a target's name, not the record's, and finds the record beside it. A
        // target of another name in the same record, MAIN.HLP here, is finished along with it.
        dos_finish_replaces("C:\\MENU\\MAIN.MNU");
        close(lock);
        EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), c.main_after);
        EXPECT_EQ(slurp("C/MENU/MAIN.HLP"), c.help_after);
        EXPECT_EQ(slurp("C/MENU/NOTES.TXT"), "notes");
        // A record that names something other than a temporary is still the machine's own, so it
        // is removed without being carried out. A file without the right first line belongs to
        // somebody else and stays.
        EXPECT_EQ(std::filesystem::exists(host("C/MENU/MAIN.#@#")), c.record_stays);
        // What a case left behind is removed so that the next one starts from the same files;
        // remove merely returns false for those that are already gone.
        for (const char* left : {"C/MENU/MAIN.#@#", "C/MENU/MAIN.###", "C/MENU/MAIN.##$"})
            std::filesystem::remove(host(left));
    }
}

// Many files written over old ones take their names together, after one
// flush: until then each target is its old file, a target opened meanwhile
// is its new one, more files than wait at once go in batches, and a file
// that cannot take its name leaves its target as it was.
TEST_F(DosFileTest, FilesPlacedLaterTakeTheirNamesTogether) {
    struct Case {
        const char* name;
        int files;
        int open_at;   // a target opened while waiting, or -1
        int block_at;  // a target made a folder before the names are given, or -1
    };
    const Case cases[] = {
        {"a few", 5, -1, -1},
        {"more than wait at once", PLACES_PENDING * 2 + 3, -1, -1},
        {"a target opened while it waits", 5, 2, -1},
        {"a target that became a folder", 5, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_dir("C/MANY");
        auto dos = [](int i) { return "C:\\MANY\\F" + std::to_string(i) + ".DAT"; };
        auto file = [](int i) { return "C/MANY/F" + std::to_string(i) + ".DAT"; };
        for (int i = 0; i < c.files; ++i) make_file(file(i), "old");
        for (int i = 0; i < c.files; ++i) {
            char temporary[DOS_MAX_PATH + 2];
            int handle = -1;
            ASSERT_EQ(dos_create_unique("C:\\MANY\\", temporary, sizeof temporary, &handle),
                      DOS_OK);
            ASSERT_EQ(write_text(handle, "new"), 3);
            // The test does not close the handle or use it again after this call; from here on the
            // waiting file is dealt with by the calls that give out the names.
            ASSERT_EQ(dos_place_later(handle, temporary, dos(i).c_str()), DOS_OK);
            if (i == c.open_at) {
                EXPECT_EQ(read_all(dos(i).c_str()), "new");
            }
        }
        // Looking through the host path does not count as opening the target, so the old contents
        // can be seen while the file waits. The check is left out when a target was opened or when
        // there are more files than can wait, as earlier batches then already have their names.
        if (c.open_at < 0 && c.files <= PLACES_PENDING) {
            EXPECT_EQ(slurp(file(0)), "old") << "an old version stays until the flush";
        }
        // The folder takes the target's place after the file was queued, so the queueing had
        // nothing to object to. With a file in it, the folder cannot give way to a rename either.
        if (c.block_at >= 0) {
            std::filesystem::remove(host(file(c.block_at)));
            make_dir(file(c.block_at));
            make_file(file(c.block_at) + "/IN.DAT", "x");
        }
        int failed = -1;
        // One file that fails must not hold up the rest: the call reports an error and a count of
        // 1, and the other four targets have their new contents.
        EXPECT_EQ(dos_places_done(&failed) == DOS_OK, c.block_at < 0);
        EXPECT_EQ(failed, c.block_at < 0 ? 0 : 1);
        for (int i = 0; i < c.files; ++i) {
            if (i != c.block_at) {
                EXPECT_EQ(slurp(file(i)), "new") << i;
            }
        }
        int names = 0;
        // This does not go into folders, so the blocked target counts as one name with the
        // extension .DAT. The total matches the number of files only if the temporary of the
        // failed one was removed too.
        for (const auto& e : std::filesystem::directory_iterator(host("C/MANY"))) {
            ++names;
            EXPECT_EQ(e.path().extension(), ".DAT") << "left: " << e.path();
        }
        EXPECT_EQ(names, c.files);
        std::filesystem::remove_all(host("C/MANY"));
    }
}

TEST_F(DosFileTest, InheritanceIsTheHandlesCloseOnExecFlag) {
    int handle = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_OK);
    // The handle is the host descriptor itself, so the flag can be read straight from it.
    EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);  // not inherited unless asked
    ASSERT_EQ(dos_set_inherit(handle, true), DOS_OK);
    EXPECT_EQ(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(dos_set_inherit(handle, false), DOS_OK);
    EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
    dos_close(handle);
}

TEST_F(DosFileTest, CopiesOfAHandleShareItsPosition) {
    int handle = 0, copy = 0;
    ASSERT_EQ(dos_create("C:\\MENU\\DUP.TXT", 0, &handle), DOS_OK);
    ASSERT_EQ(dos_dup(handle, &copy), DOS_OK);
    EXPECT_NE(copy, handle);
    EXPECT_EQ(write_text(handle, "ab"), 2);
    // Both handles share one position, so "cd" lands after "ab" instead of over it. The forced
    // copy joins them and "ef" follows at 4.
    EXPECT_EQ(write_text(copy, "cd"), 2);
    int target = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &target), DOS_OK);
    ASSERT_EQ(dos_force_dup(handle, target), DOS_OK);
    EXPECT_EQ(write_text(target, "ef"), 2);
    // On the host, dup2 leaves the new descriptor open across exec. The forced copy must have the
    // flag set again, or a started program would inherit it unasked.
    EXPECT_NE(fcntl(target, F_GETFD) & FD_CLOEXEC, 0);
    for (int h : {handle, copy, target}) EXPECT_EQ(dos_close(h), DOS_OK);
    EXPECT_EQ(slurp("C/MENU/DUP.TXT"), "abcdef");
    EXPECT_EQ(slurp("C/MENU/MAIN.MNU"), "main");
    EXPECT_EQ(dos_force_dup(999, 50), DOS_INVALID_HANDLE);
}

TEST_F(DosFileTest, TheSeamFailsTheNextCallsOfOneKind) {
    int16_t flag = 0;
    dos_set_critical_trap(&flag);
    int handle = 0;
    // The count of 2 covers the next two opens, and the third one works again without the fault
    // being cleared.
    dos_inject_fault(FAULT_OPEN, DOS_DRIVE_NOT_READY, 2);
    EXPECT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_DRIVE_NOT_READY);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_DRIVE_NOT_READY);
    ASSERT_EQ(dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle), DOS_OK);
    dos_close(handle);

    // An error outside the critical ones leaves the flag alone.
    flag = 0;
    dos_inject_fault(FAULT_CREATE, DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create("C:\\MENU\\X.TXT", 0, &handle), DOS_ACCESS_DENIED);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(exists("C/MENU/X.TXT"));

    // A short write really writes what it says.
    ASSERT_EQ(dos_create("C:\\MENU\\SHORT.TXT", 0, &handle), DOS_OK);
    // With DOS_OK as the error and a length of 3, the next write reports success but takes just
    // the first three bytes. The write after it is whole again, which gives "012abc" in the file.
    dos_inject_fault(FAULT_WRITE, DOS_OK, 1, 3);
    EXPECT_EQ(write_text(handle, "0123456789"), 3);
    EXPECT_EQ(write_text(handle, "abc"), 3);
    dos_inject_fault(FAULT_WRITE, DOS_WRITE_FAULT);
    int done = -1;
    EXPECT_EQ(dos_write(handle, "zz", 2, &done), DOS_WRITE_FAULT);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(flag, 1);

    dos_inject_fault(FAULT_READ, DOS_READ_FAULT);
    char buffer[4];
    EXPECT_EQ(dos_read(handle, buffer, 4, &done), DOS_READ_FAULT);

    // A failed close still lets go of the handle.
    dos_inject_fault(FAULT_CLOSE, DOS_WRITE_FAULT);
    EXPECT_EQ(dos_close(handle), DOS_WRITE_FAULT);
    // The second close shows that the first released the descriptor although it reported an error.
    // A caller must not close again after a failed close.
    EXPECT_EQ(dos_close(handle), DOS_INVALID_HANDLE);
    EXPECT_EQ(slurp("C/MENU/SHORT.TXT"), "012abc");

    dos_inject_fault(FAULT_RENAME, DOS_ACCESS_DENIED, 5);
    dos_inject_fault(FAULT_RENAME, DOS_OK);  // cleared
    EXPECT_EQ(dos_rename("C:\\MENU\\SHORT.TXT", "C:\\MENU\\LONG.TXT"), DOS_OK);
}

TEST_F(DosFileTest, HostErrorsBecomeDosErrorsAndCriticalOnesReachTheTrap) {
    // The direction matters for some host errors. On a read-only file system a read is merely
    // denied, while a write gives the write-protect error and raises the flag; EOVERFLOW is a
    // write fault when writing and a general failure otherwise. A full disk is denied access and
    // is not critical.
    const struct {
        int host_errno;
        bool for_write;
        int error;
        bool critical;
    } cases[] = {
        {ENOENT, false, DOS_FILE_NOT_FOUND, false},
        {ENOTDIR, false, DOS_PATH_NOT_FOUND, false},
        {EMFILE, false, DOS_TOO_MANY_OPEN_FILES, false},
        {EACCES, true, DOS_ACCESS_DENIED, false},
        {EROFS, false, DOS_ACCESS_DENIED, false},
        {EROFS, true, DOS_WRITE_PROTECT, true},
        {EBADF, false, DOS_INVALID_HANDLE, false},
        {ENOSPC, true, DOS_ACCESS_DENIED, false},
        {EXDEV, true, DOS_NOT_SAME_DEVICE, false},
        {EIO, false, DOS_DRIVE_NOT_READY, true},
        {ENOEXEC, false, DOS_INVALID_FORMAT, false},
        {ENOMEM, false, DOS_INSUFFICIENT_MEMORY, false},
        {EOVERFLOW, true, DOS_WRITE_FAULT, true},
        {EOVERFLOW, false, DOS_GENERAL_FAILURE, true},
    };
    int16_t flag = 0;
    dos_set_critical_trap(&flag);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << strerror(c.host_errno) << (c.for_write ? " writing" : ""));
        // The flag is raised by a critical error but not lowered by a harmless one, so it is reset
        // before each case.
        flag = 0;
        EXPECT_EQ(dos_error_from_errno(c.host_errno, c.for_write), c.error);
        EXPECT_EQ(flag, c.critical ? 1 : 0);
    }
}

TEST_F(DosFileTest, AFullDiskMakesAShortWriteNotAnError) {
    // Every write to this device fails with ENOSPC, which stands in for a full disk. The
    // descriptor comes from the host's open and is passed to dos_write as it is.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    int done = -1;
    // The call succeeds with a count of 0, so a caller that looks at the error alone does not
    // notice the full disk. The count has to be compared with the length asked for.
    EXPECT_EQ(dos_write(full, "abc", 3, &done), DOS_OK);
    EXPECT_EQ(done, 0);
    close(full);
}

TEST_F(DosFileTest, DiskSpaceOfADrive) {
    uint64_t free_bytes = 0, total = 0;
    // Drives are counted from 1 for A, so 3 is C and 2 is the missing B. The number 0 means the
    // current drive.
    ASSERT_EQ(dos_disk_space(3, &free_bytes, &total), DOS_OK);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_bytes, total);
    ASSERT_EQ(dos_disk_space(0, &free_bytes, &total), DOS_OK);
    EXPECT_EQ(dos_disk_space(2, &free_bytes, &total), DOS_INVALID_DRIVE);
}

}  // namespace

namespace {

// A file that holds rights is made the owner's alone whatever mode it had;
// when that cannot be done the caller is told, so that it does not use it.
TEST_F(DosFileTest, OwnerOnlyTakesEveryOtherReaderAwayOrSaysItCouldNot) {
    // The last mode, 0400, shows that the result is exactly 0600 and not just the old mode with
    // the others' rights removed: the owner gains the right to write.
    for (auto mode : {0644, 0666, 0604, 0600, 0400}) {
        // The trace prints the mode in decimal, so 0644 shows as 420.
        SCOPED_TRACE(mode);
        make_file("C/MENU/STACK.DAT", "rights");
        chmod(host("C/MENU/STACK.DAT").c_str(), static_cast<mode_t>(mode));
        int handle = -1;
        // A handle opened for reading is enough, as changing the mode depends on owning the file
        // and not on the access it was opened with.
        ASSERT_EQ(dos_open("C:\\MENU\\STACK.DAT", DOS_READ, &handle), DOS_OK);
        EXPECT_EQ(dos_owner_only(handle), DOS_OK);
        dos_close(handle);
        struct stat info;
        ASSERT_EQ(stat(host("C/MENU/STACK.DAT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    int handle = -1;
    ASSERT_EQ(dos_open("C:\\MENU\\STACK.DAT", DOS_READ, &handle), DOS_OK);
    dos_inject_fault(FAULT_MODE, DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_owner_only(handle), DOS_ACCESS_DENIED);
    dos_close(handle);
    EXPECT_EQ(dos_owner_only(handle), DOS_INVALID_HANDLE);
}

}  // namespace
