// Load and execute with real programs: the command tail's round trip (NUL
// bytes included), the argument split the started program sees, handle
// inheritance, exit codes, the errors of a program that cannot run, the
// session shared with the started program, and host programs.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/tests/dos_fixture.h"

namespace {

// Each test gets its own copy of the probe program as C:\PROBE.EXE. The test steers it through
// PROBE_ variables, starts it with dos_exec and then reads what it saw through report().
class DosExecTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        const char* build = getenv("TAVO_BUILD");
        // This must stop the test here, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(build, nullptr) << "TAVO_BUILD names the build folder";
        std::string probe = std::string(build) + "/platform/dos_exec_probe";
        ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
        std::filesystem::copy_file(probe, host("C/PROBE.EXE"));
        // The probe is given a host path, not a DOS one, so the test reads the same file whatever
        // drive or directory the probe makes current.
        report_ = host("REPORT.TXT").string();
        ASSERT_EQ(dos_setenv("PROBE_OUT", report_.c_str()), DOS_OK);
    }
    void TearDown() override {
        // Runs after every test, also those that began no session, and before the base fixture is
        // taken down.
        machine_session_end();
        DosTest::TearDown();
    }
    // The probe's report as name = value.
    std::map<std::string, std::string> report() {
        std::map<std::string, std::string> out;
        std::string text = slurp("REPORT.TXT");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // A last line without a newline runs to the end of the text; at then becomes size + 1,
            // which ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            size_t eq = line.find('=');
            // The split is at the first '=', so a value may hold more of them. Lines without one
            // are skipped, and a repeated name keeps its last value.
            if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
            at = end + 1;
        }
        // Tests that start the probe several times need the old report gone, or a run that wrote
        // nothing would pass on the one before.
        std::filesystem::remove(report_);
        return out;
    }
    std::string report_;
};

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for two digits and the NUL that snprintf adds.
    char two[3];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

TEST_F(DosExecTest, TheTailArrivesAsItWasSentNulBytesIncluded) {
    // The NUL after 'Y' ends the argument text, so the split gives only E and Y. The 'N' at
    // record[12] lies beyond it and must still show in the raw tail, which proves that NUL bytes
    // are carried.
    std::vector<uint8_t> record(34, 0);  // a child tail: handle letter, blank, 32 record bytes
    record[0] = 'E';
    record[1] = ' ';
    record[2] = 'Y';
    record[12] = 'N';
    // One count byte, 34 record bytes at 1 to 34 and the CR at 35 make 36.
    std::vector<uint8_t> child_tail(36, 0);  // count 34, the record, CR
    child_tail[0] = 34;
    std::copy(record.begin(), record.end(), child_tail.begin() + 1);
    child_tail[35] = 13;
    // The largest tail: the count 127 and 127 letters fill all 128 bytes, which leaves no room for
    // a CR. It must arrive as one uncut argument.
    std::vector<uint8_t> full(1, 127);
    for (int i = 0; i < 127; ++i) full.push_back(static_cast<uint8_t>('a' + i % 26));
    const struct {
        std::vector<uint8_t> tail;  // sent: count, text, maybe CR
        std::vector<std::string> args;
    } cases[] = {
        {{0, 13}, {}},
        {{0}, {}},
        {{11, ' ', '/', 'C', ' ', 'D', 'I', 'R', ' ', ' ', 'X', '\t', 13}, {"/C", "DIR", "X"}},
        {child_tail, {"E", "Y"}},
        {full, {full.size() > 1 ? std::string(full.begin() + 1, full.end()) : ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.tail));
        // A DOS command tail is 128 bytes. The rest stays zero, and no case may be longer, as the
        // copy below has no bound of its own.
        uint8_t tail[128] = {};
        memcpy(tail, c.tail.data(), c.tail.size());
        ASSERT_EQ(dos_exec("C:\\probe.exe", tail), DOS_OK);
        EXPECT_EQ(dos_exit_code(), 0);
        auto r = report();
        // The report must hold just the bytes listed, without the zero padding: {0, 13} gives
        // "000D" and {0} gives "00".
        EXPECT_EQ(r["tail"], hex(c.tail));
        EXPECT_EQ(r["env_tail"], "no");
        // The program's own name counts as an argument, hence the 1. A wrong count stops the test
        // before single arguments are compared.
        ASSERT_EQ(r["args"], std::to_string(1 + c.args.size()));
        // The path was passed in lower case; the started program sees it in capitals.
        EXPECT_EQ(r["arg0"], "C:\\PROBE.EXE");
        EXPECT_EQ(r["host_arg0"], "C:\\PROBE.EXE");
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(r["arg" + std::to_string(i + 1)], c.args[i]);
            EXPECT_EQ(r["host_arg" + std::to_string(i + 1)], c.args[i]);
        }
    }
}

TEST_F(DosExecTest, OnlyTheHandlesMarkedInheritableGoOn) {
    make_file("C/KEPT.DAT", "kept bytes");
    make_file("C/PRIVATE.DAT", "private");
    int kept = 0, hidden = 0;
    ASSERT_EQ(dos_open("C:\\KEPT.DAT", DOS_READ, &kept), DOS_OK);
    ASSERT_EQ(dos_open("C:\\PRIVATE.DAT", DOS_READ, &hidden), DOS_OK);
    // Only this handle is marked. The other keeps what dos_open gave it, so the test also fixes
    // that handles are private by default.
    ASSERT_EQ(dos_set_inherit(kept, true), DOS_OK);
    // The handle numbers go over as text, such as "5,6", and the probe answers with one fd entry
    // for each number.
    std::string fds = std::to_string(kept) + "," + std::to_string(hidden);
    ASSERT_EQ(dos_setenv("PROBE_FDS", fds.c_str()), DOS_OK);
    ASSERT_EQ(dos_setenv("PROBE_READ", std::to_string(kept).c_str()), DOS_OK);
    const uint8_t tail[] = {0, 13};
    ASSERT_EQ(dos_exec("C:\\PROBE.EXE", tail), DOS_OK);
    auto r = report();
    EXPECT_EQ(r["fd" + std::to_string(kept)], "open");
    EXPECT_EQ(r["fd" + std::to_string(hidden)], "closed");
    EXPECT_EQ(r["read"], "kept bytes");
    dos_close(kept);
    dos_close(hidden);
}

TEST_F(DosExecTest, ExitCodesComeBack) {
    const uint8_t tail[] = {0, 13};
    ASSERT_EQ(dos_setenv("PROBE_EXIT", "7"), DOS_OK);
    ASSERT_EQ(dos_exec("C:\\PROBE.EXE", tail), DOS_OK);
    EXPECT_EQ(dos_exit_code(), 7);
    // Variables stay set from one dos_exec to the next, so the 7 is cleared before the run that
    // ends by a signal.
    ASSERT_EQ(dos_setenv("PROBE_EXIT", ""), DOS_OK);
    ASSERT_EQ(dos_setenv("PROBE_SIGNAL", std::to_string(SIGTERM).c_str()), DOS_OK);
    ASSERT_EQ(dos_exec("C:\\PROBE.EXE", tail), DOS_OK);
    // Death by a signal is still a successful dos_exec. The code follows the shell's custom, 128
    // plus the signal number: 143 for SIGTERM, which is 15.
    EXPECT_EQ(dos_exit_code(), 128 + SIGTERM);
}

TEST_F(DosExecTest, AProgramThatCannotRunIsADosError) {
    make_file("C/PLAIN.TXT", "not a program");
    make_file("C/GARBAGE.EXE", "\x01\x02\x03 not a program either");
    // With the execute permission set, the refusal has to come from the contents:
    // DOS_INVALID_FORMAT, not DOS_ACCESS_DENIED.
    std::filesystem::permissions(host("C/GARBAGE.EXE"), std::filesystem::perms::owner_all);
    make_dir("C/FOLDER.EXE");
    const uint8_t tail[] = {0, 13};
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"C:\\NONE.EXE", DOS_FILE_NOT_FOUND}, {"C:\\NOWHERE\\NONE.EXE", DOS_PATH_NOT_FOUND},
        {"B:\\NONE.EXE", DOS_PATH_NOT_FOUND}, {"C:\\FOLDER.EXE", DOS_ACCESS_DENIED},
        {"C:\\PLAIN.TXT", DOS_ACCESS_DENIED}, {"C:\\GARBAGE.EXE", DOS_INVALID_FORMAT},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_exec(c.path, tail), c.error) << c.path;
}

TEST_F(DosExecTest, TheStartedProgramSharesTheSession) {
    make_dir("C/MENU");
    // Needed only while machine_start runs; it is cleared again right after, so later tests don't
    // inherit it.
    setenv("TAVO_MACHINE", folder_.c_str(), 1);
    char* argv[] = {const_cast<char*>("TAVOMENU"), nullptr};
    ASSERT_EQ(machine_start(1, argv), DOS_OK);
    unsetenv("TAVO_MACHINE");
    ASSERT_EQ(machine_session_begin(), DOS_OK);
    ASSERT_EQ(dos_setenv("PROBE_OUT", report_.c_str()), DOS_OK);
    ASSERT_EQ(dos_setenv("PROBE_CHDIR", "C:\\MENU"), DOS_OK);
    ASSERT_EQ(dos_chdir("A:\\"), DOS_OK);
    // Drives count from 0 here, so 0 is A:, while dos_get_cwd below takes 3 for C:.
    dos_set_drive(0);
    const uint8_t tail[] = {0, 13};
    ASSERT_EQ(dos_exec("C:\\PROBE.EXE", tail), DOS_OK);
    auto r = report();
    EXPECT_EQ(r["in_session"], "yes");
    EXPECT_EQ(r["cwd"], "A:\\");
    char cwd[DOS_MAX_DIR + 1];
    // The probe changed C:'s directory while A: stayed the current drive. The change shows here
    // only because both programs share one state. The answer has no drive and no leading
    // backslash.
    ASSERT_EQ(dos_get_cwd(3, cwd), DOS_OK);
    EXPECT_STREQ(cwd, "MENU");
}

// Outside a session the started program shares its starter's drive and
// directories as well, both ways, as DOS state is global on the PC: the
// directory it makes current is the starter's when it ends.
TEST_F(DosExecTest, OutsideASessionTheStartedProgramSharesTheStartersState) {
    make_dir("C/MENU");
    setenv("TAVO_MACHINE", folder_.c_str(), 1);
    char* argv[] = {const_cast<char*>("COMMAND"), nullptr};
    ASSERT_EQ(machine_start(1, argv), DOS_OK);
    unsetenv("TAVO_MACHINE");
    ASSERT_FALSE(machine_in_session());
    EXPECT_FALSE(machine_state_handed_down()) << "started from the host, not by a program";
    ASSERT_EQ(dos_setenv("PROBE_OUT", report_.c_str()), DOS_OK);
    ASSERT_EQ(dos_setenv("PROBE_CHDIR", "C:\\MENU"), DOS_OK);
    ASSERT_EQ(dos_chdir("A:\\"), DOS_OK);
    dos_set_drive(0);
    const uint8_t tail[] = {0, 13};
    for (int run = 0; run < 2; ++run) {  // the same file serves every program started
        SCOPED_TRACE(run);
        ASSERT_EQ(dos_exec("C:\\PROBE.EXE", tail), DOS_OK);
        auto r = report();
        EXPECT_EQ(r["in_session"], "no");
        EXPECT_EQ(r["handed_down"], "yes");
        EXPECT_EQ(r["cwd"], "A:\\");
        char cwd[DOS_MAX_DIR + 1];
        ASSERT_EQ(dos_get_cwd(3, cwd), DOS_OK);
        EXPECT_STREQ(cwd, "MENU");
        EXPECT_EQ(dos_get_drive(), 0);
        // Back to the root, so that the second run has to make MENU current itself and can't pass
        // on what the first one left.
        ASSERT_EQ(dos_chdir("C:\\"), DOS_OK);
    }
    // Handing state to a child must not make the starter look like a started program itself.
    EXPECT_FALSE(machine_state_handed_down());
}

TEST_F(DosExecTest, HostProgramsRunInTheFolderGiven) {
    make_dir("C/WORK");
    std::string folder = host("C/WORK").string();
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>("pwd > here.txt; exit 3"), nullptr};
    ASSERT_EQ(dos_exec_host("sh", argv, folder.c_str()), DOS_OK);
    EXPECT_EQ(dos_exit_code(), 3);
    std::string here = slurp("C/WORK/here.txt");
    char real[4096];
    // The folder's path may go through symbolic links, so it is resolved before it is compared
    // with what pwd printed.
    ASSERT_NE(realpath(folder.c_str(), real), nullptr);
    EXPECT_EQ(here, std::string(real) + "\n");
    // argv still says "sh", so the failure shows that the first parameter picks the program, not
    // argv[0].
    EXPECT_EQ(dos_exec_host("tavo-no-such-host-program", argv, folder.c_str()), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_exec_host("sh", argv, (folder + "/none").c_str()), DOS_PATH_NOT_FOUND);
}

}  // namespace
