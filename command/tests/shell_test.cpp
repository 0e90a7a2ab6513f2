// The interpreter in-process on a test machine with the fake console, where
// load-and-execute only records what it was asked: which file the program
// search picks, the command tail a program receives, the messages and exit
// statuses of refused loads, and file errors made to happen through the
// machine's fault seam.
#include "command/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/pty_screen.h"

namespace {

// One interpreter state serves every test here: run() hands it to command_execute, and the tests
// then read status and errorlevel from it. SetUp initialises it again, so an errorlevel left by
// one test does not reach the next.
CommandState state;

class Shell : public ::testing::Test {
  protected:
    // The results of mkdir are not looked at, because SearchOrderOfTheMachinesDrives calls SetUp
    // again on the same folder, where BIN already exists and mkdir fails without harm. Clearing
    // the recorded loads lets each test index them from 0.
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        mkdir(machine.host_path("C/BIN").c_str(), 0755);
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
        fake_console_install();
        fake_exec_clear();
        command_init(&state);
    }

    // Runs one line with handle 1 going to a file; returns what it wrote.
    std::string run(const std::string& line) {
        // The capture file stands beside the drive folders and not inside one, so a wildcard such
        // as *.TXT on C: does not pick it up. O_TRUNC makes each run start empty, which is why the
        // result holds the output of this line alone.
        std::string capture = machine.folder() + "/out.txt";
        int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int saved = dup(1);
        // Text still waiting in the stdio buffer has to leave while handle 1 is the real output;
        // flushed later, it would land in the capture file.
        fflush(stdout);
        dup2(file, 1);
        close(file);
        command_execute(&state, line.c_str());
        // Handle 1 gets its old target back before the file is read, so the test's own reports are
        // not captured. Stdout is not flushed here, so a command's text is seen only if it was
        // written through to the handle.
        dup2(saved, 1);
        close(saved);
        return machine.read_file("out.txt");
    }

    // Puts an executable file on a drive for the program search to find. The path is relative to
    // the machine's folder, as in C/BIN/TOOL.EXE.
    void program(const std::string& drive_relative) {
        machine.write_file(drive_relative, "#!/bin/sh\n");
        chmod(machine.host_path(drive_relative).c_str(), 0755);
    }

    // Turns the newest recorded command tail into text. Byte 0 holds the length, the characters
    // follow, and the carriage return comes after them without being counted: for " a  b" byte 0
    // is 5 and the return stands at index 6. The "<CR>" suffix makes a missing return show up as a
    // difference.
    std::string last_tail() {
        const FakeExec* entry = fake_exec_entry(fake_exec_count() - 1);
        if (entry == nullptr) return "(none)";
        return std::string(reinterpret_cast<const char*>(entry->tail + 1), entry->tail[0]) +
               (entry->tail[1 + entry->tail[0]] == '\r' ? "<CR>" : "");
    }

    // A member, so each test gets a machine of its own; the repeated SetUp calls within one test
    // keep working on the same one.
    TestMachine machine{false};
};

// Each row lists the files present, the line typed and the one path that must be started. When
// several files could match, the rows fix the order .COM, .EXE, then the bare name, while a typed
// extension is taken as it stands. LONGNAMEXYZ is not there as typed, so it is cut to the eight
// letters LONGNAME and found with .EXE.
TEST_F(Shell, SearchOrderOfTheMachinesDrives) {
    struct Case {
        std::vector<const char*> files;
        const char* line;
        const char* started;
    } cases[] = {
        {{"C/PROG.COM", "C/PROG.EXE", "C/PROG"}, "PROG", "C:\\PROG.COM"},
        {{"C/PROG.EXE", "C/PROG"}, "prog", "C:\\PROG.EXE"},
        {{"C/PROG"}, "PROG", "C:\\PROG"},
        {{"C/PROG.COM", "C/PROG.EXE"}, "PROG.EXE", "C:\\PROG.EXE"},
        {{"C/BIN/TOOL.EXE"}, "BIN\\TOOL", "C:\\BIN\\TOOL.EXE"},
        {{"C/BIN/TOOL.EXE"}, "C:\\BIN\\TOOL.EXE", "C:\\BIN\\TOOL.EXE"},
        {{"A/DISK.EXE"}, "A:DISK", "A:\\DISK.EXE"},
        // A name longer than 8.3 as typed first (a host file may have it),
        // then cut, as the PC takes it.
        {{"C/LONGNAMED.EXE"}, "LONGNAMED", "C:\\LONGNAMED.EXE"},
        {{"C/LONGNAME.EXE"}, "LONGNAMEXYZ", "C:\\LONGNAME.EXE"},
        {{"C/BIN/TOOLKITS.EXE"}, "BIN\\TOOLKITSX", "C:\\BIN\\TOOLKITS.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The fixture is set up anew for each row so that the count of loads starts at 0 again.
        // TearDown is the empty one of the base class and removes no files.
        TearDown();
        SetUp();
        for (const char* f : c.files) program(f);
        EXPECT_EQ(run(c.line), "");
        ASSERT_EQ(fake_exec_count(), 1);
        EXPECT_STREQ(fake_exec_entry(0)->path, c.started);
        // Files outlive the repeated SetUp, so they are deleted by hand. A PROG.COM left from the
        // first row would win in the second, which expects PROG.EXE.
        for (const char* f : c.files) unlink(machine.host_path(f).c_str());
    }
}

// The first PATH entry names a directory that does not exist and the second is a host path with
// colons inside; the search must get past both to reach C:\BIN. Once TOOL.COM stands in the
// current directory, it wins over the copy found through PATH.
TEST_F(Shell, PathOfTheMachineThenTheCurrentDirectoryFirst) {
    program("C/BIN/TOOL.EXE");
    ASSERT_EQ(dos_setenv("PATH", "C:\\NOWHERE;/usr/bin:/bin;C:\\BIN"), DOS_OK);
    run("TOOL x");
    ASSERT_EQ(fake_exec_count(), 1);
    EXPECT_STREQ(fake_exec_entry(0)->path, "C:\\BIN\\TOOL.EXE");
    program("C/TOOL.COM");
    run("TOOL x");
    EXPECT_STREQ(fake_exec_entry(1)->path, "C:\\TOOL.COM");
}

// The tail keeps the blanks and switches as typed, from the first character after the program
// name, and loses the redirection. In "PROG <NUL a" the blank on each side of <NUL remains, giving
// two before the a; in "PROG a > OUT.TXT" the blank before the > is not passed on.
TEST_F(Shell, TheTailAProgramReceives) {
    program("C/PROG.EXE");
    const struct {
        const char* line;
        const char* tail;
    } cases[] = {
        {"PROG", "<CR>"},           {"PROG a  b", " a  b<CR>"},
        {"PROG /X,Y", " /X,Y<CR>"}, {"PROG a > OUT.TXT", " a<CR>"},
        {"PROG <NUL a", "  a<CR>"},  // the blanks around a redirection stay, as on the PC
                                     // {"PROG\tx", "\tx<CR>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(last_tail(), c.tail);
    }
    // The fake load writes nothing, so the file can only come from the shell opening the
    // redirection.
    EXPECT_TRUE(machine.exists("C/OUT.TXT"));
}

TEST_F(Shell, StatusesAndMessagesOfLoads) {
    program("C/PROG.EXE");
    // The result set here answers the loads that follow until another is set, so one call can
    // serve several runs, as the out of memory result does below.
    fake_exec_result(DOS_OK, 42);
    EXPECT_EQ(run("PROG"), "");
    EXPECT_EQ(state.status, 42);

    fake_exec_result(DOS_INSUFFICIENT_MEMORY, 0);
    EXPECT_EQ(run("PROG"), "Program too big to fit in memory\r\n");
    EXPECT_EQ(state.status, STATUS_NO_MEMORY);
    // The message reaches the screen, not the file the output went to.
    EXPECT_EQ(run("PROG > OUT.TXT"), "Program too big to fit in memory\r\n");
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "");

    // The same for a program of the host.
    EXPECT_EQ(run("sh -c true"), "Program too big to fit in memory\r\n");
    EXPECT_EQ(state.status, STATUS_NO_MEMORY);
    fake_exec_result(DOS_OK, 3);
    EXPECT_EQ(run("sh -c true"), "");
    EXPECT_EQ(state.status, 3);
    // The directory in which the host keeps sh varies, so only the last three characters of the
    // path are compared.
    const FakeExec* host = fake_exec_entry(fake_exec_count() - 1);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(std::string(host->path).substr(std::string(host->path).size() - 3), "/sh");
    EXPECT_EQ(last_tail(), " -c true<CR>");

    // PROG.EXE is on the drive, so the search succeeds and it is the load that reports the missing
    // file. The user sees the same message and status as for an unknown name.
    fake_exec_result(DOS_FILE_NOT_FOUND, 0);
    EXPECT_EQ(run("PROG"), "Bad command or file name\r\n");
    EXPECT_EQ(state.status, STATUS_BAD_COMMAND);

    // A command that works replaces the refusal's status with 0.
    fake_exec_result(DOS_OK, 0);
    EXPECT_EQ(run("ECHO ok"), "ok\r\n");
    EXPECT_EQ(state.status, 0);
}

// Exit codes reach status and errorlevel unchanged in the rows up to 252, but 253 and 254 are both
// raised to 255. A batch file therefore cannot tell those three codes apart.
TEST_F(Shell, ProgramStatusesNeverLookLikeRefusals) {
    program("C/PROG.EXE");
    const struct {
        int exit_code;
        int status;
    } cases[] = {{0, 0}, {1, 1}, {8, 8}, {252, 252}, {253, 255}, {254, 255}, {255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit_code);
        fake_exec_result(DOS_OK, c.exit_code);
        run("PROG");
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.errorlevel, c.status);
    }
}

// A refused command changes status but not errorlevel, which keeps the 3 of the last program that
// ran. IF ERRORLEVEL n holds when the level is n or higher, so 3 passes and 4 does not.
TEST_F(Shell, RefusalsLeaveTheErrorlevel) {
    program("C/PROG.EXE");
    fake_exec_result(DOS_OK, 3);
    run("PROG");
    EXPECT_EQ(state.errorlevel, 3);
    EXPECT_EQ(run("NOSUCH"), "Bad command or file name\r\n");
    EXPECT_EQ(state.status, STATUS_BAD_COMMAND);
    EXPECT_EQ(state.errorlevel, 3);
    EXPECT_EQ(run("IF ERRORLEVEL 3 ECHO still 3"), "still 3\r\n");
    fake_exec_result(DOS_INSUFFICIENT_MEMORY, 0);
    run("PROG");
    EXPECT_EQ(state.errorlevel, 3);
    EXPECT_EQ(run("IF ERRORLEVEL 4 ECHO no"), "");
}

TEST_F(Shell, FileErrorsOfCopy) {
    // 70000 is more than a 16-bit count can hold (65535), so the size check at the end of the test
    // would expose a copy whose length wrapped round to 4464.
    machine.write_file("C/DATA.TXT", std::string(70000, 'd'));

    dos_inject_fault(FAULT_WRITE, DOS_WRITE_FAULT);
    EXPECT_EQ(run("COPY DATA.TXT A:"), "Insufficient disk space\r\n        0 File(s) copied\r\n");
    EXPECT_EQ(state.status, STATUS_FAILED);
    EXPECT_FALSE(machine.exists("A/DATA.TXT"));  // no half copy left behind

    // DOS_OK with a short count means the write reports no error but takes only 100 bytes. COPY
    // can notice this only by comparing the count written with the count it asked for.
    dos_inject_fault(FAULT_WRITE, DOS_OK, 1, 100);  // a short write: the disk is full
    EXPECT_EQ(run("COPY DATA.TXT A:"), "Insufficient disk space\r\n        0 File(s) copied\r\n");
    EXPECT_FALSE(machine.exists("A/DATA.TXT"));

    dos_inject_fault(FAULT_CREATE, DOS_ACCESS_DENIED);
    EXPECT_EQ(run("COPY DATA.TXT A:"), "File creation error\r\n        0 File(s) copied\r\n");

    dos_inject_fault(FAULT_READ, DOS_READ_FAULT);
    EXPECT_EQ(run("COPY DATA.TXT A:"), "File read error\r\n        0 File(s) copied\r\n");
    EXPECT_FALSE(machine.exists("A/DATA.TXT"));

    // Onto the screen too, and TYPE's status says it.
    dos_inject_fault(FAULT_READ, DOS_READ_FAULT);
    EXPECT_EQ(run("COPY DATA.TXT CON"), "File read error\r\n        0 File(s) copied\r\n");
    EXPECT_EQ(state.status, STATUS_FAILED);
    dos_inject_fault(FAULT_READ, DOS_READ_FAULT);
    // TYPE prints nothing on handle 1 when the read fails, so the status is the only sign of the
    // error that this capture can show.
    EXPECT_EQ(run("TYPE DATA.TXT"), "");
    EXPECT_EQ(state.status, STATUS_FAILED);

    // A count of 0 disarms the fault, and the same command must then copy the whole file.
    dos_inject_fault(FAULT_WRITE, DOS_OK, 0);
    EXPECT_EQ(run("COPY DATA.TXT A:"), "        1 File(s) copied\r\n");
    EXPECT_EQ(machine.read_file("A/DATA.TXT").size(), 70000u);
}

// MOVE, XCOPY and DELTREE on a full or failing drive: the DOS messages, and
// nothing lost (a move that could not write its copy keeps the original).
TEST_F(Shell, FileErrorsOfMoveXcopyAndDeltree) {
    machine.write_file("C/DATA.TXT", std::string(70000, 'd'));
    // A short_count of -1 goes with the rows that fail by an error code. MOVE to A: has to write a
    // copy and is given write faults, while MOVE into BIN stays on C: and fails at the rename.
    struct Case {
        int fault;
        int error;
        int short_count;
        const char* command;
        const char* output;
    } cases[] = {
        {FAULT_WRITE, DOS_WRITE_FAULT, -1, "MOVE DATA.TXT A:",
         "Insufficient disk space\r\nc:\\data.txt => a:\\data.txt [Unable to create "
         "destination]\r\n"},
        {FAULT_WRITE, DOS_OK, 100, "MOVE DATA.TXT A:",
         "Insufficient disk space\r\nc:\\data.txt => a:\\data.txt [Unable to create "
         "destination]\r\n"},
        {FAULT_RENAME, DOS_ACCESS_DENIED, -1, "MOVE DATA.TXT BIN",
         "c:\\data.txt => c:\\bin\\data.txt [Unable to create destination]\r\n"},
        {FAULT_CREATE, DOS_ACCESS_DENIED, -1, "XCOPY DATA.TXT A:\\",
         "Reading source file(s)...\r\nC:\\DATA.TXT\r\nFile creation error\r\n        0 File(s) "
         "copied\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        dos_inject_fault(c.fault, c.error, 1, c.short_count);
        std::string out = run(c.command);
        // The fault is disarmed before the checks, so one that the command did not use up cannot
        // hit the next row.
        dos_inject_fault(c.fault, DOS_OK, 0);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(state.status, STATUS_FAILED);
        EXPECT_EQ(machine.read_file("C/DATA.TXT").size(), 70000u);
        EXPECT_FALSE(machine.exists("A/DATA.TXT"));
        EXPECT_FALSE(machine.exists("C/BIN/DATA.TXT"));
    }
    // With the drive sound again, the same commands do their work.
    EXPECT_EQ(run("XCOPY DATA.TXT A:\\"),
              "Reading source file(s)...\r\nC:\\DATA.TXT\r\n        1 File(s) copied\r\n");
    // The order matters: XCOPY leaves the original for MOVE to take, and MOVE puts it into BIN, so
    // DELTREE has a directory with a file in it to remove.
    EXPECT_EQ(run("MOVE DATA.TXT BIN"), "c:\\data.txt => c:\\bin\\data.txt [ok]\r\n");
    EXPECT_EQ(machine.read_file("C/BIN/DATA.TXT").size(), 70000u);
    EXPECT_EQ(run("DELTREE /Y BIN"), "Deleting C:\\BIN...\r\n");
    EXPECT_FALSE(machine.exists("C/BIN"));
}

TEST_F(Shell, APrinterThatTakesNothingIsNotReadySaidOnce) {
    machine.write_file("C/ONE.TXT", "one\r\n");
    machine.write_file("C/TWO.TXT", "two\r\n");
    // The printer setting is in place before the machine starts again and is removed straight
    // afterwards, so later tests do not start with it. The restart is also followed by a new
    // installation of the fake console.
    setenv("TAVO_PRINTER", "|sleep 60", 1);
    ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
    unsetenv("TAVO_PRINTER");
    fake_console_install();
    std::string out = run("COPY *.TXT PRN");
    EXPECT_EQ(out.find("Insufficient disk space"), std::string::npos) << out;
    // Two files match *.TXT, so a message given per file would appear twice; the second search
    // begins one character after the first hit.
    size_t said = out.find("Printer Not Ready\r\n");
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_EQ(out.find("Printer Not Ready", said + 1), std::string::npos) << "said once: " << out;
    EXPECT_NE(out.find("0 File(s) copied"), std::string::npos) << out;
    EXPECT_EQ(state.status, STATUS_FAILED);
}

// A copy onto a file that is there already replaces it only when it is
// whole: the diskette menu's "Restore the Main Menu" on a full disk.
TEST_F(Shell, AFailedCopyLeavesTheDestinationAsItWas) {
    mkdir(machine.host_path("C/MENU").c_str(), 0755);
    machine.write_file("C/MENU/MAIN.MNU", "the user's menu");
    machine.write_file("A/MAIN.MNU", std::string(70000, 'm'));
    machine.write_file("C/PART.TXT", "part");
    const struct {
        const char* line;
        int fault;
        int error;
        int short_count;
        const char* output;
    } cases[] = {
        {"COPY A:\\MAIN.MNU \\MENU\\MAIN.MNU", FAULT_WRITE, DOS_OK, 100,
         "Insufficient disk space\r\n        0 File(s) copied\r\n"},
        {"COPY A:\\MAIN.MNU \\MENU\\MAIN.MNU", FAULT_WRITE, DOS_WRITE_FAULT, -1,
         "Insufficient disk space\r\n        0 File(s) copied\r\n"},
        {"COPY A:\\MAIN.MNU \\MENU", FAULT_RENAME, DOS_ACCESS_DENIED, -1,
         "File creation error\r\n        0 File(s) copied\r\n"},
        {"COPY PART.TXT+A:\\MAIN.MNU \\MENU\\MAIN.MNU", FAULT_READ, DOS_READ_FAULT, -1,
         "PART.TXT\r\nFile read error\r\n        0 File(s) copied\r\n"},
        {"COPY A:\\MAIN.MNU \\MENU\\MAIN.MNU", FAULT_READ, DOS_READ_FAULT, -1,
         "File read error\r\n        0 File(s) copied\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        dos_inject_fault(c.fault, c.error, 1, c.short_count);
        EXPECT_EQ(run(c.line), c.output);
        dos_inject_fault(c.fault, DOS_OK, 0);
        // Checked before the DIR below, which runs through the same state and sets the status
        // again.
        EXPECT_EQ(state.status, STATUS_FAILED);
        std::string kept = machine.read_file("C/MENU/MAIN.MNU");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not up to 70000
        // characters.
        EXPECT_TRUE(kept == "the user's menu") << kept.size() << " bytes";
        // No temporary file is left in the directory.
        EXPECT_NE(run("DIR \\MENU\\*.$$$").find("File not found"), std::string::npos);
    }
    EXPECT_EQ(run("COPY A:\\MAIN.MNU \\MENU\\MAIN.MNU"), "        1 File(s) copied\r\n");
    EXPECT_TRUE(machine.read_file("C/MENU/MAIN.MNU") == std::string(70000, 'm'));
}

// Redirections are opened before the program is loaded: if either the output or the input file
// cannot be opened, the count of loads stays at 0.
TEST_F(Shell, ARedirectionThatCannotBeMadeRunsNothing) {
    program("C/PROG.EXE");
    dos_inject_fault(FAULT_CREATE, DOS_ACCESS_DENIED);
    EXPECT_EQ(run("PROG > OUT.TXT"), "File creation error\r\n");
    EXPECT_EQ(fake_exec_count(), 0);
    EXPECT_EQ(state.status, STATUS_FAILED);
    EXPECT_EQ(run("PROG < NONE.TXT"), "File not found\r\n");
    EXPECT_EQ(fake_exec_count(), 0);
}

// Drives are numbered from 0 for A:, so C: is 2. The refused change to B: must leave the current
// drive at 2.
TEST_F(Shell, DriveChangeAndThePrompt) {
    EXPECT_EQ(run("A:"), "");
    EXPECT_EQ(dos_get_drive(), 0);
    EXPECT_EQ(run("CD"), "A:\\\r\n");
    EXPECT_EQ(run("c:"), "");
    EXPECT_EQ(run("CD BIN"), "");
    EXPECT_EQ(run("CD"), "C:\\BIN\r\n");
    EXPECT_EQ(run("B:"), "Invalid drive specified\r\n");
    EXPECT_EQ(dos_get_drive(), 2);
}

}  // namespace
