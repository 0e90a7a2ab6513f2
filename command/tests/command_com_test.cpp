// COMMAND.COM as the loader and the installer run it: the built program
// started as a host process on a fresh machine with "/C command", its
// standard output captured, its exit status and the files it leaves
// compared with what the PC's interpreter gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/pty_screen.h"

namespace {

// status stays -1 when the run could not be set up or had to be killed at the deadline, so a table
// that expects 0 fails then as well. Otherwise it is the exit code, or 128 plus the signal's
// number. out holds standard output and standard error together, in the order they were written,
// because both go into one pipe.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs COMMAND.COM with `args` in the host folder `directory` of the
// machine, standard input read from `input`. Ends it after 20 seconds.
// With `interrupt`, Ctrl-C comes once the first output is there and the
// interpreter has had time to fill the pipe and wait on it.
Outcome run_interpreter(const TestMachine& machine, const std::vector<std::string>& args,
                        const std::string& input = "", const std::string& directory = "C",
                        bool interrupt = false) {
    Outcome run;
    std::string program = TestMachine::diskette_dir() + "/COMMAND.COM";
    // The input lies beside the folders of the drives, not in one of them, so no listing or
    // wildcard of C: or A: meets it. Being a file, it gives end of input after its last byte: a
    // command that asks a question nobody answers here sees the end and does not wait.
    std::string input_file = machine.folder() + "/stdin.txt";
    FILE* f = std::fopen(input_file.c_str(), "wb");
    if (f == nullptr) return run;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    int out[2];
    if (pipe(out) != 0) return run;
    // execve takes an array of plain pointers closed by a null one. They point into the strings of
    // env, so env must neither grow nor go away between here and the execve in the child.
    std::vector<std::string> env = machine.env();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program's own path becomes argv[0]. The vector is filled completely before the pointers
    // below are taken, since growing it later would move the strings and leave the pointers
    // hanging.
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string cwd = machine.folder() + "/" + directory;
    pid_t pid = fork();
    // Only the child runs this block, and each way out of it is execve or _exit. A plain return or
    // exit would carry on the test program a second time and write out its buffered text twice.
    if (pid == 0) {
        int in = open(input_file.c_str(), O_RDONLY);
        dup2(in, 0);
        // Both output handles lead into the same pipe, so a message is caught whichever of the two
        // it was written to, and its place among the other text is kept.
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        // 126 tells a folder that could not be entered from 127, a program that could not be
        // started. Neither number is expected by the tables below, so both show up as a wrong
        // status.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its own copy of the writing end. With that copy open the pipe would
    // never come to its end, and the loop below would run until the deadline even after the
    // interpreter is gone.
    close(out[1]);
    // One deadline covers both loops: the reading of the output and the wait for the exit after
    // it. Time spent in the first is not granted again in the second.
    time_t deadline = time(nullptr) + 20;
    char buffer[4096];
    while (time(nullptr) < deadline) {
        // The wait is cut into pieces of half a second, so that a silent interpreter still lets
        // the loop look at the deadline. Nothing to read in that time, or a wait broken off by a
        // signal, just goes round again.
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        ssize_t n = read(out[0], buffer, sizeof buffer);
        // 0 is the end of the pipe. It comes when the last holder of the writing end has closed
        // it, and that can be a program the interpreter started and not the interpreter itself.
        if (n <= 0) break;
        run.out.append(buffer, static_cast<size_t>(n));
        // The flag is cleared first, so the signal is sent once however many pieces of output
        // follow. During the 200 milliseconds nothing is read here, and the interpreter can run on
        // until the pipe is full. The signal goes to that one process, not to a group as a
        // terminal's Ctrl-C would.
        if (interrupt) {
            interrupt = false;
            poll(nullptr, 0, 200);
            kill(pid, SIGINT);
        }
    }
    close(out[0]);
    int status = 0;
    // With WNOHANG the call gives 0 while the process still runs, so the loop looks again every 10
    // milliseconds. Past the deadline the process is killed and then waited for without WNOHANG,
    // which keeps it from staying behind as a zombie; the status handed back is then still -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (time(nullptr) >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "COMMAND.COM did not end in time";
            return run;
        }
        poll(nullptr, 0, 10);
    }
    // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137. A crash can therefore not be
    // taken for one of the small statuses the tests expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The command goes over as a single argument after "/C", so its blanks, quotes and bars reach the
// interpreter exactly as written. The forms with the command spread over several arguments need
// run_interpreter.
Outcome run_c(const TestMachine& machine, const std::string& command,
              const std::string& input = "") {
    return run_interpreter(machine, {"/C", command}, input);
}

// A file's date and time, local time.
void set_date(const std::string& host_path, int year, int month, int day, int hour, int minute) {
    // struct tm counts years from 1900 and months from 0, so 5 January 1988 becomes 88, 0 and 5.
    // The seconds stay 0 from the initialisation, and -1 for tm_isdst leaves it to mktime to find
    // out whether summer time applied on that day.
    struct tm when {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&when);
    utime(host_path.c_str(), &times);
}

// 5 January 1988, 9:05 in the morning.
void set_old_date(const std::string& host_path) {
    set_date(host_path, 1988, 1, 5, 9, 5);
}

// False for a file that is not there as well as for one whose owner may not execute it. A test
// that wants to tell the two apart has to check the existence on its own.
bool is_executable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR);
}

// gtest makes a new object of this class for each TEST_F, so each test starts with a machine of
// its own and can change files freely. Inside one test the machine stays the same over all its
// runs, while each run is a new process: files last from run to run, but the current directory,
// ECHO and BREAK do not.
class CommandCom : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and gtest then skips the test's body, so no test works
        // with paths made from an empty folder name.
        ASSERT_FALSE(machine.folder().empty());
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        machine.write_file("C/README.TXT", "hello");
        // The literal is cut in two after "\x1a" on purpose. A hex escape takes as many hex digits
        // as follow, so with "after" joined on, its "a" and "f" would become part of the number.
        machine.write_file("C/NOTES.TXT",
                           "one\r\ntwo\r\n\x1a"
                           "after the end");
        // The size is checked later: DIR must show 384 for this file. The tests of COPY and XCOPY
        // compare the whole contents.
        machine.write_file("C/MENU/MAIN.MNU", std::string(384, 'M'));
        set_old_date(machine.host_path("C/README.TXT"));
    }
    // A batch file on drive C, run with /C.
    Outcome batch(const std::string& lines, const std::string& input = "") {
        // Each call writes T.BAT anew, and it stays on drive C afterwards. A listing or a wildcard
        // of a later run in the same test therefore meets it, which is why the FOR tests use
        // *.TXT. "T" carries no parameters, so %1 is empty in batches run this way.
        machine.write_file("C/T.BAT", lines);
        return run_c(machine, "T", input);
    }
    TestMachine machine{false};
};

// The texts are plain pointers. Where a table takes them from a std::string with c_str(), as the
// DIR test does, that string must live as long as the table.
struct OutputCase {
    const char* command;
    int status;
    const char* output;  // exact
};

// The cases share one machine but run in separate processes, so "A:" does not change the drive
// that "CD" reports later. The statuses fall into three groups: 0 when done, 1 when a built-in or
// a redirection refuses, 254 when no such program is found. A case added here must not change
// files, because the ones after it and the checks at the end count on the files of SetUp.
TEST_F(CommandCom, BuiltinsAndRefusalsTable) {
    const OutputCase cases[] = {
        {"ECHO hello", 0, "hello\r\n"},
        {"ECHO   two  blanks", 0, "  two  blanks\r\n"},
        {"ECHO", 0, "ECHO is on\r\n"},
        {"ECHO.", 0, "\r\n"},
        {"echo off", 0, ""},
        {"VER", 0, "\r\nTAVOMENU machine DOS Version 6.22\r\n"},
        {"NOSUCH", 254, "Bad command or file name\r\n"},
        {"NOSUCH.EXE arg", 254, "Bad command or file name\r\n"},
        {"C:\\MENU\\NOSUCH", 254, "Bad command or file name\r\n"},
        {"README.TXT", 254, "Bad command or file name\r\n"},  // not a program
        {"Q:", 1, "Invalid drive specified\r\n"},
        {"A:", 0, ""},
        {"DIR Q:", 1, "Invalid drive specified\r\n"},
        {"TYPE NOTES.TXT", 0, "one\r\ntwo\r\n"},  // stops at Ctrl-Z
        {"TYPE NONE.TXT", 1, "File not found\r\n"},
        {"TYPE", 1, "Required parameter missing\r\n"},
        {"TYPE *.TXT", 1, "Invalid filename or file not found\r\n"},
        {"DEL NONE.TXT", 1, "File not found\r\n"},
        {"DEL", 1, "Required parameter missing\r\n"},
        {"REN NONE.TXT X.TXT", 1, "Duplicate file name or File not found\r\n"},
        {"REN README.TXT NOTES.TXT", 1, "Duplicate file name or File not found\r\n"},
        {"REN README.TXT", 1, "Required parameter missing\r\n"},
        {"REN README.TXT C:\\MENU\\X", 1, "Invalid parameter\r\n"},
        {"MD MENU", 1, "Unable to create directory\r\n"},
        {"RD MENU", 1, "Invalid path, not directory,\r\nor directory not empty\r\n"},
        {"RD NONE", 1, "Invalid path, not directory,\r\nor directory not empty\r\n"},
        {"CD NONE", 1, "Invalid directory\r\n"},
        {"CD", 0, "C:\\\r\n"},
        {"CD A:", 0, "A:\\\r\n"},
        {"BREAK", 0, "BREAK is off\r\n"},
        {"BREAK MAYBE", 1, "Must specify ON or OFF\r\n"},
        {"SET NOEQUALS", 1, "Syntax error\r\n"},
        {"DIR >", 1, "Syntax error\r\n"},
        {"COPY", 1, "Required parameter missing\r\n"},
        {"COPY A B C", 1, "Too many parameters\r\n"},
        {"COPY NONE.TXT A:", 1, "File not found\r\n        0 File(s) copied\r\n"},
        {"COPY README.TXT", 1, "File cannot be copied onto itself\r\n        0 File(s) copied\r\n"},
        {"COPY README.TXT A: /Q", 1, "Invalid switch - Q\r\n"},
        {"COPY *.TXT", 1, "File cannot be copied onto itself\r\n        0 File(s) copied\r\n"},
        {"TYPE NONE.TXT < NONE.IN", 1, "File not found\r\n"},
        {"", 0, ""},
        {"REM anything at all", 0, ""},
        {"EXIT", 0, ""},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
    }
    // None of the refusals changed a file.
    EXPECT_EQ(machine.read_file("C/README.TXT"), "hello");
    EXPECT_TRUE(machine.exists("C/MENU/MAIN.MNU"));
}

// The arguments of the host arrive as separate words here, unlike in run_c. "/C" may stand alone,
// be joined to the command's first letter, be written small or follow another switch; all four
// must end in the same ECHO with the same single word.
TEST_F(CommandCom, TheTailFormsOfTheMenuProgram) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"/C", "ECHO", "x"}, {"/CECHO", "x"}, {"/c", "ECHO", "x"}, {"/P", "/C", "ECHO x"}}) {
        SCOPED_TRACE(args[0]);
        Outcome run = run_interpreter(machine, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "x\r\n");
    }
}

TEST_F(CommandCom, DirListsHeaderColumnsAndFooter) {
    // Making a directory gives it the time of now, so MENU gets a fixed date before its line can
    // be compared. NOTES.TXT keeps the time of now, and its line is not checked for that reason.
    set_old_date(machine.host_path("C/MENU"));
    Outcome run = run_c(machine, "DIR");
    EXPECT_EQ(run.status, 0);
    // Backslashes are halved twice, once by the compiler and once by the pattern: the four before
    // "\r\n" come down to the one at the end of "C:\". The serial number differs between machines,
    // so its form is checked and not its value.
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("^\r\n Volume in drive C has no label\r\n"
                                              " Volume Serial Number is [0-9A-F]{4}-[0-9A-F]{4}"
                                              "\r\n Directory of C:\\\\\r\n\r\n")))
        << run.out;
    // The name is filled up to 8 places, then comes a blank and the extension without its dot. 5
    // is the length of "hello", the contents SetUp gave the file.
    EXPECT_NE(run.out.find("\r\nREADME   TXT             5 01-05-88   9:05a\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r\nMENU         <DIR>         01-05-88   9:05a\r\n"),
              std::string::npos)
        << run.out;
    // MENU, NOTES.TXT and README.TXT make three: the footer counts directories too. The root has
    // no "." and ".." entries; in a subdirectory these two are counted as well.
    EXPECT_NE(run.out.find("        3 file(s) "), std::string::npos) << run.out;
    // The free space changes from run to run, so the pattern asks for digits in groups of three.
    // The "$" makes it the last line of the listing, with nothing after it.
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("\r\n {10,}[0-9]{1,3}(,[0-9]{3})* bytes free\r\n$")))
        << run.out;
    // The same drive keeps its serial number.
    EXPECT_EQ(run.out.substr(0, 80), run_c(machine, "DIR").out.substr(0, 80));

    run = run_c(machine, "DIR \\MENU");
    EXPECT_NE(run.out.find(" Directory of C:\\MENU\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("MAIN     MNU           384"), std::string::npos) << run.out;

    // In the wide form each name takes 16 places: "NOTES.TXT" has 9 letters and is followed by 7
    // blanks. NOTES before README shows the order by name, and MENU must be missing since the
    // pattern does not match it.
    run = run_c(machine, "dir *.txt /w");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("NOTES.TXT       README.TXT\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("MENU"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("        2 file(s) "), std::string::npos) << run.out;

    run = run_c(machine, "DIR README");  // a name alone means all its extensions
    EXPECT_NE(run.out.find("        1 file(s) "), std::string::npos) << run.out;

    run = run_c(machine, "DIR *.XYZ");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\r\nFile not found\r\n"), std::string::npos) << run.out;
}

// Past the names one pass over a folder keeps, a search goes on from the
// next pass: every name once, in order.
TEST_F(CommandCom, DirOfAFolderOfThousandsOfFiles) {
    constexpr int FILES = 5000;
    mkdir(machine.host_path("C/MANY").c_str(), 0755);
    for (int i = 0; i < FILES; ++i) {
        char name[32];
        // 7919 and 5000 have no common factor, so i * 7919 % 5000 hits each number from 0 to 4999
        // exactly once, in a scattered order: 0, 2919, 838 and so on. The files are thus not made
        // in the order of their names, and a sorted listing cannot come about by chance.
        std::snprintf(name, sizeof name, "C/MANY/F%05d.DAT", (i * 7919) % FILES);
        machine.write_file(name, "");
    }
    Outcome run = run_c(machine, "DIR \\MANY");
    EXPECT_EQ(run.status, 0);
    // Each search starts where the one before it succeeded, so a name counts only when it stands
    // after its predecessor. The loop stops at the first name that is missing or out of place, and
    // in_order is then the number of that name.
    size_t at = 0;
    int in_order = 0;
    for (int i = 0; i < FILES; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "\r\nF%05d   DAT ", i);
        size_t next = run.out.find(line, at);
        if (next == std::string::npos) break;
        at = next;
        ++in_order;
    }
    EXPECT_EQ(in_order, FILES);
    EXPECT_NE(run.out.find("     5002 file(s) "), std::string::npos);  // with . and ..

    // Ctrl-C ends the listing at once, with break checking on or off.
    for (const char* batch : {"@BREAK OFF\r\n@DIR \\MANY\r\n", "@BREAK ON\r\n@DIR \\MANY\r\n"}) {
        SCOPED_TRACE(batch);
        machine.write_file("C/T.BAT", batch);
        // The listing is far larger than a pipe: 5000 lines of 45 bytes are 225,000 bytes against
        // the 64 KiB a pipe holds by default on Linux. The interpreter is therefore still in the
        // middle of DIR when Ctrl-C comes. The "Y" waiting in the input answers the question about
        // the batch job.
        run = run_interpreter(machine, {"/C", "T"}, "Y\r\n", "C", true);
        EXPECT_EQ(run.out.find("file(s)"), std::string::npos);
        EXPECT_EQ(run.out.find("F04999"), std::string::npos);
        EXPECT_NE(run.out.find("Terminate batch job (Y/N)? "), std::string::npos);
    }
}

// The serial number and the free space differ from machine to machine.
std::string without_machine_figures(const std::string& text) {
    // Puts fixed marks in place of the two figures, so that whole listings can be compared as
    // text. The blanks before the free space go as well, because their number depends on its
    // length: "    1,234,567 bytes free" becomes " # bytes free". The totals of the files stay, as
    // they are not followed by "free".
    std::string out = std::regex_replace(
        text, std::regex("Serial Number is [0-9A-F]{4}-[0-9A-F]{4}"), "Serial Number is ####-####");
    return std::regex_replace(out, std::regex(" +[0-9]{1,3}(,[0-9]{3})* bytes free"),
                              " # bytes free");
}

// DIR's switches on a small folder: a big file, a read-only one of another
// date, a subdirectory with a file of its own.
TEST_F(CommandCom, DirSwitchesTable) {
    mkdir(machine.host_path("C/LIST").c_str(), 0755);
    mkdir(machine.host_path("C/LIST/SUB").c_str(), 0755);
    machine.write_file("C/LIST/SMALL.TXT", "small");
    machine.write_file("C/LIST/SUB/INNER.TXT", "in");
    machine.write_file("C/LIST/BIG.DAT", "");
    // truncate lengthens the empty file to 1,234,567 bytes without writing any. That size has two
    // commas in DIR's column and is larger than anything else in the folder, which the cases
    // sorted by size need.
    ASSERT_EQ(truncate(machine.host_path("C/LIST/BIG.DAT").c_str(), 1234567), 0);
    // C/LIST and C are in the list because DIR shows their dates at "." and "..". The dates can be
    // set only now: making a file or a directory inside a folder gives that folder a new time.
    for (const char* path :
         {"C", "C/LIST", "C/LIST/SUB", "C/LIST/SUB/INNER.TXT", "C/LIST/BIG.DAT"}) {
        set_old_date(machine.host_path(path));
    }
    // SMALL.TXT gets a later date and an hour after noon, which gives the sorting by date
    // something to tell apart and shows 13:30 as 1:30p. Neither this nor the chmod below touches
    // the date of the folder.
    set_date(machine.host_path("C/LIST/SMALL.TXT"), 1990, 2, 28, 13, 30);
    chmod(machine.host_path("C/LIST/SMALL.TXT").c_str(), 0444);
    const char* head =
        "\r\n Volume in drive C has no label\r\n Volume Serial Number is ####-####\r\n";
    // The five files are ".", "..", BIG.DAT, SMALL.TXT and SUB, and the bytes are 1,234,567 + 5 =
    // 1,234,572, directories counting as 0. The expected texts are kept in named strings since the
    // tables below hold pointers into them.
    const std::string listing = std::string(head) +
                                " Directory of C:\\LIST\r\n\r\n"
                                ".            <DIR>         01-05-88   9:05a\r\n"
                                "..           <DIR>         01-05-88   9:05a\r\n"
                                "BIG      DAT     1,234,567 01-05-88   9:05a\r\n"
                                "SMALL    TXT             5 02-28-90   1:30p\r\n"
                                "SUB          <DIR>         01-05-88   9:05a\r\n"
                                "        5 file(s)      1,234,572 bytes\r\n"
                                " # bytes free\r\n";
    const std::string wide =
        std::string(head) +
        " Directory of C:\\LIST\r\n\r\n"
        "[.]             [..]            BIG.DAT         SMALL.TXT       [SUB]\r\n"
        "        5 file(s)      1,234,572 bytes\r\n"
        " # bytes free\r\n";
    // With a pattern and /S, each directory that has a match gets its own heading and totals, and
    // the sum 5 + 2 = 7 comes last. "." and ".." do not match *.TXT, so they are neither shown nor
    // counted.
    const std::string tree = std::string(head) +
                             " Directory of C:\\LIST\r\n\r\n"
                             "SMALL    TXT             5 02-28-90   1:30p\r\n"
                             "        1 file(s)              5 bytes\r\n\r\n"
                             " Directory of C:\\LIST\\SUB\r\n\r\n"
                             "INNER    TXT             2 01-05-88   9:05a\r\n"
                             "        1 file(s)              2 bytes\r\n\r\n"
                             "Total files listed:\r\n"
                             "        2 file(s)              7 bytes\r\n"
                             " # bytes free\r\n";
    // The sorted cases show how ties are settled. BIG.DAT and SUB have the same date, and they
    // stay in the order of their names both with /OD and with /O-D. With /OS, SUB comes first as a
    // directory of size 0; with /OE it comes first because it has no extension. /O alone puts
    // directories first and then goes by name, and a later /-O returns to the usual order.
    const OutputCase cases[] = {
        {"DIR \\LIST", 0, listing.c_str()},
        {"DIR C:\\LIST\\", 0, listing.c_str()},
        {"DIR \\LIST /W", 0, wide.c_str()},
        {"DIR \\LIST\\*.TXT /S", 0, tree.c_str()},
        {"DIR \\LIST /B", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /L", 0, "big.dat\r\nsmall.txt\r\nsub\r\n"},
        {"DIR \\LIST /W /B", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /ON", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /O-N", 0, "SUB\r\nSMALL.TXT\r\nBIG.DAT\r\n"},
        {"DIR \\LIST /B /OS", 0, "SUB\r\nSMALL.TXT\r\nBIG.DAT\r\n"},
        {"DIR \\LIST /B /O:-S", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /OD", 0, "BIG.DAT\r\nSUB\r\nSMALL.TXT\r\n"},
        {"DIR \\LIST /B /O-D", 0, "SMALL.TXT\r\nBIG.DAT\r\nSUB\r\n"},
        {"DIR \\LIST /B /OE", 0, "SUB\r\nBIG.DAT\r\nSMALL.TXT\r\n"},
        {"DIR \\LIST /B /O", 0, "SUB\r\nBIG.DAT\r\nSMALL.TXT\r\n"},
        {"DIR \\LIST /B /O-GN", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /O /-O", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /AD", 0, "SUB\r\n"},
        {"DIR \\LIST /B /A-D", 0, "BIG.DAT\r\nSMALL.TXT\r\n"},
        {"DIR \\LIST /B /A:R", 0, "SMALL.TXT\r\n"},
        {"DIR \\LIST /B /A-R-D", 0, "BIG.DAT\r\n"},
        {"DIR \\LIST /B /A", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /AD /-A", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /S", 0,
         "C:\\LIST\\BIG.DAT\r\nC:\\LIST\\SMALL.TXT\r\nC:\\LIST\\SUB\r\nC:\\LIST\\SUB\\INNER."
         "TXT\r\n"},
        {"DIR \\LIST\\*.TXT /B /S /L", 0, "c:\\list\\small.txt\r\nc:\\list\\sub\\inner.txt\r\n"},
        {"DIR \\LIST /B /S /-S", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST /B /C", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"DIR \\LIST\\NONE.* /B", 1, "File not found\r\n"},
        {"DIR \\LIST\\*.XYZ /B /S", 1, "File not found\r\n"},
        {"DIR \\LIST /Q", 1, "Invalid switch - Q\r\n"},
        {"DIR \\LIST /BW", 1, "Invalid switch - BW\r\n"},
        {"DIR \\LIST /A:X", 1, "Invalid switch - A:X\r\n"},
        {"DIR \\LIST /OQ", 1, "Invalid switch - OQ\r\n"},
        {"DIR \\LIST /-", 1, "Invalid switch - -\r\n"},
        {"DIR \\LIST \\MENU", 1, "Too many parameters\r\n"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(without_machine_figures(run.out), c.output);
    }
    // DIRCMD comes before the command's own switches, which can cancel it.
    const OutputCase presets[] = {
        {"@SET DIRCMD=/B /L\r\n@DIR \\LIST\r\n", 0, "big.dat\r\nsmall.txt\r\nsub\r\n"},
        {"@SET DIRCMD=/B /L\r\n@DIR \\LIST /-L\r\n", 0, "BIG.DAT\r\nSMALL.TXT\r\nSUB\r\n"},
        {"@SET DIRCMD=/B /O-N\r\n@DIR \\LIST /A-D\r\n", 0, "SMALL.TXT\r\nBIG.DAT\r\n"},
        {"@SET DIRCMD=/W\r\n@DIR \\LIST /-W\r\n", 0, listing.c_str()},
        {"@SET DIRCMD=/Z\r\n@DIR \\LIST\r\n", 1, "Invalid switch - Z\r\n"},
    };
    // In this table `command` holds the lines of a batch file, because a SET has to last until the
    // DIR after it and a variable is gone when its process ends.
    for (const OutputCase& c : presets) {
        SCOPED_TRACE(c.command);
        Outcome run = batch(c.command);
        EXPECT_EQ(without_machine_figures(run.out), c.output);
    }
}

// DIR /P waits after each screenful and says where it goes on; no answer
// at all ends the listing.
TEST_F(CommandCom, DirPageAtATime) {
    mkdir(machine.host_path("C/MANY").c_str(), 0755);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C/MANY/F%02d.TXT", i);
        machine.write_file(name, "");
    }
    // Splits at "\r\n" and keeps empty lines as empty strings, so that an index into the result is
    // a line of the screen. Text after the last line end is left out.
    auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    };
    // Each line end answers one wait, since CR LF counts as one key. There are more of them than
    // the first page needs, so the listing can run to its footer.
    Outcome run = run_c(machine, "DIR \\MANY /P", "\r\n\r\n\r\n");
    EXPECT_EQ(run.status, 0);
    // The first page can be counted out: an empty line, two lines for the volume, the heading and
    // another empty line are indexes 0 to 4, "." and ".." are 5 and 6, and F00 is 7. F15 is then 7
    // + 15 = 22, the last of 23 lines. The text of the wait is 23, the line about going on 24, and
    // F16 is 25.
    std::vector<std::string> lines = lines_of(run.out);
    // This has to be an ASSERT: the checks below read lines up to index 25, which a shorter output
    // would not have.
    ASSERT_GT(lines.size(), 26u) << run.out;
    // 23 lines, the wait, then the rest.
    EXPECT_EQ(lines[22].rfind("F15      TXT             0 ", 0), 0u) << run.out;
    EXPECT_NE(lines[23].find("key"), std::string::npos) << run.out;
    EXPECT_EQ(lines[24], "(continuing C:\\MANY)") << run.out;
    EXPECT_EQ(lines[25].rfind("F16 ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("       42 file(s)"), std::string::npos) << run.out;

    // With empty input the first wait meets the end of input. The page before it is there, but
    // neither the next name nor the footer may follow.
    run = run_c(machine, "DIR \\MANY /P");
    EXPECT_NE(run.out.find("F15 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("F16 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("file(s)"), std::string::npos) << run.out;
    // Without /P nothing waits.
    run = run_c(machine, "DIR \\MANY");
    EXPECT_EQ(run.out.find("key"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("       42 file(s)"), std::string::npos) << run.out;
}

TEST_F(CommandCom, CopyAsTheInstallerRunsIt) {
    // The count of copied files goes to the redirected output too, so nothing at all is left for
    // the screen. The device is given in small letters here, as the command is.
    Outcome run = run_c(machine, "copy README.TXT C:\\MENU\\README.TXT > nul");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(machine.read_file("C/MENU/README.TXT"), "hello");

    run = run_c(machine, "COPY README.TXT A:\\");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "        1 File(s) copied\r\n");
    EXPECT_EQ(machine.read_file("A/README.TXT"), "hello");
}

TEST_F(CommandCom, CopyWildcardsTemplatesAndJoining) {
    // A source with a wildcard shows each name before it is copied, then the count. A source
    // without one shows the count alone, as in the test before this.
    Outcome run = run_c(machine, "COPY *.TXT A:");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("README.TXT\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("NOTES.TXT\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("        2 File(s) copied\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(machine.read_file("A/README.TXT"), "hello");

    // The "*" of the target is filled from each source name: README.TXT becomes README.BAK and
    // NOTES.TXT becomes NOTES.BAK. These files stay and are met by the README.* of the next copy.
    run = run_c(machine, "COPY *.TXT *.BAK");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(machine.read_file("C/README.BAK"), "hello");
    EXPECT_TRUE(machine.exists("C/NOTES.BAK"));

    run = run_c(machine, "COPY README.* MENU");  // into a directory
    EXPECT_EQ(machine.read_file("C/MENU/README.TXT"), "hello");

    machine.write_file("A/ONE.TXT", "1");
    machine.write_file("A/TWO.TXT", "2");
    // Many sources and one plain target name make a join, without any "+". Drive A holds NOTES.TXT
    // and README.TXT from the first copy and the two written above, and they are joined in the
    // order of their names: NOTES, ONE, README, TWO. The count is 1, for the one file written.
    run = run_c(machine, "COPY A:*.TXT A:ALL.DOC");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("        1 File(s) copied\r\n"), std::string::npos) << run.out;
    // Joined as text: NOTES.TXT ends at its Ctrl-Z, and one ends the whole.
    EXPECT_EQ(machine.read_file("A/ALL.DOC"),
              "one\r\ntwo\r\n"
              "1"
              "hello"
              "2"
              "\x1a");
}

TEST_F(CommandCom, CopyKeepsTheExecuteBitAndTheDate) {
    // Since the source is executable and old, both things a copy has to carry over can be told
    // from what a newly made file would have.
    machine.write_file("C/TOOL", "#!/bin/sh\n");
    chmod(machine.host_path("C/TOOL").c_str(), 0755);
    set_old_date(machine.host_path("C/TOOL"));
    Outcome run = run_c(machine, "COPY TOOL A:");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(is_executable(machine.host_path("A/TOOL")));
    EXPECT_FALSE(is_executable(machine.host_path("A/README.TXT")));
    struct stat from {
    }, to{};
    stat(machine.host_path("C/TOOL").c_str(), &from);
    stat(machine.host_path("A/TOOL").c_str(), &to);
    EXPECT_EQ(from.st_mtime, to.st_mtime);
}

TEST_F(CommandCom, DeleteRenameAndDirectories) {
    EXPECT_EQ(run_c(machine, "DEL README.TXT").status, 0);
    EXPECT_FALSE(machine.exists("C/README.TXT"));

    EXPECT_EQ(run_c(machine, "REN NOTES.TXT NOTES.OLD").status, 0);
    EXPECT_TRUE(machine.exists("C/NOTES.OLD"));
    EXPECT_FALSE(machine.exists("C/NOTES.TXT"));

    machine.write_file("C/A1.LOG", "a");
    machine.write_file("C/A2.LOG", "b");
    // A "?" in the new name takes the letter standing at that place in the old one: A1.LOG becomes
    // B1.TXT, and A2.LOG becomes B2.TXT.
    EXPECT_EQ(run_c(machine, "RENAME A?.LOG B?.TXT").status, 0);
    EXPECT_TRUE(machine.exists("C/B1.TXT"));
    EXPECT_TRUE(machine.exists("C/B2.TXT"));

    EXPECT_EQ(run_c(machine, "MD NEW").status, 0);
    struct stat info {};
    EXPECT_EQ(stat(machine.host_path("C/NEW").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(run_c(machine, "RD NEW").status, 0);
    EXPECT_FALSE(machine.exists("C/NEW"));
}

// The three runs work on the same drive, one after the other: "n" must leave both files for the
// "y" of the second run to delete. The answers come from a file and are not shown, so the first
// output ends right after the question mark.
TEST_F(CommandCom, DeleteAllAsksFirst) {
    machine.write_file("A/X.TXT", "x");
    machine.write_file("A/Y.TXT", "y");
    Outcome run = run_c(machine, "DEL A:*.*", "n\r\n");
    EXPECT_EQ(run.out, "All files in directory will be deleted!\r\nAre you sure (Y/N)?");
    EXPECT_TRUE(machine.exists("A/X.TXT"));
    // A drive alone means all its files, so it brings up the same question as *.* does.
    run = run_c(machine, "ERASE A:", "y\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(machine.exists("A/X.TXT"));
    EXPECT_FALSE(machine.exists("A/Y.TXT"));
    // No answer at all deletes nothing and does not hang.
    machine.write_file("A/Z.TXT", "z");
    run = run_c(machine, "DEL A:*.*");
    // The end of input is told apart from a "n": it gives status 1, while a "n" to the same
    // question gives 0 in the table of TruenameLoadhighAndDeleteTable.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(machine.exists("A/Z.TXT"));
}

// A host folder may hold names that differ only in case; the machine shows
// one of them under their one DOS name (the upper case one, else the first
// in byte order) and every command acts on that one file alone.
TEST_F(CommandCom, OneDosNameIsOneHostFile) {
    // The host files are named from C/CASE on, which is why the copies in other folders start with
    // "../". A case without files checks the output alone, and an empty output is not compared.
    struct Case {
        const char* command;
        const char* output;  // a line the output must hold, once
        std::vector<std::pair<const char*, const char*>> files;  // host file, contents ("" gone)
    };
    const Case cases[] = {
        {"DIR \\CASE", "UPPER    TXT", {{"UPPER.TXT", "BIG"}, {"upper.txt", "small"}}},
        {"DIR \\CASE", "3 file(s)", {}},  // with . and ..
        {"DEL \\CASE\\UPPER.TXT", "", {{"UPPER.TXT", ""}, {"upper.txt", "small"}}},
        {"DEL \\CASE\\*.TXT", "", {{"UPPER.TXT", ""}, {"upper.txt", "small"}}},
        {"COPY \\CASE\\*.TXT \\OUT", "1 File(s) copied", {{"../OUT/UPPER.TXT", "BIG"}}},
        {"COPY \\CASE\\upper.txt \\ONE.TXT", "1 File(s) copied", {{"../ONE.TXT", "BIG"}}},
        {"REN \\CASE\\UPPER.TXT NEW.TXT", "", {{"NEW.TXT", "BIG"}, {"upper.txt", "small"}}},
        {"REN \\CASE\\*.TXT *.OLD", "", {{"UPPER.OLD", "BIG"}, {"upper.txt", "small"}}},
        {"TYPE \\CASE\\UPPER.TXT", "BIG", {}},
        {"TYPE \\CASE\\upper.txt", "BIG", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const char* left : {"C/CASE", "C/OUT", "C/ONE.TXT"})
            ASSERT_TRUE(remove_tree(machine.host_path(left))) << left;
        mkdir(machine.host_path("C/CASE").c_str(), 0755);
        mkdir(machine.host_path("C/OUT").c_str(), 0755);
        // The test needs a host folder that keeps names apart by case. Where it does not, the
        // second write would replace the first file, and "BIG" would be gone before the command
        // runs.
        machine.write_file("C/CASE/UPPER.TXT", "BIG");
        machine.write_file("C/CASE/upper.txt", "small");
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, 0) << run.out;
        if (c.output[0]) {
            // After the first match the search goes on one place further and must find nothing
            // more. This catches a name listed twice, once for each of the two host files.
            size_t at = run.out.find(c.output);
            EXPECT_NE(at, std::string::npos) << run.out;
            if (at != std::string::npos) {
                EXPECT_EQ(run.out.find(c.output, at + 1), std::string::npos) << run.out;
            }
        }
        for (const auto& [file, contents] : c.files) {
            std::string path = std::string("C/CASE/") + file;
            if (contents[0] == '\0') {
                EXPECT_FALSE(machine.exists(path)) << file;
            } else {
                EXPECT_EQ(machine.read_file(path), contents) << file;
            }
        }
    }
}

TEST_F(CommandCom, RedirectionToFilesAndNul) {
    // No blank is needed around ">", and the blank before ">>" below does not become part of the
    // text: the file holds "second\r\n". The append with the name in small letters must reach the
    // same file, and a single ">" at the end starts it over.
    EXPECT_EQ(run_c(machine, "ECHO first>OUT.TXT").status, 0);
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "first\r\n");
    EXPECT_EQ(run_c(machine, "ECHO second >> out.txt").status, 0);
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "first\r\nsecond\r\n");
    EXPECT_EQ(run_c(machine, "ECHO third > OUT.TXT").status, 0);
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "third\r\n");
    Outcome run = run_c(machine, "TYPE README.TXT > NUL");
    EXPECT_EQ(run.out, "");
    // The refusal reaches the screen even when the output was redirected,
    // since the loader reads it there.
    run = run_c(machine, "NOSUCH > NUL");
    EXPECT_EQ(run.status, 254);
    EXPECT_EQ(run.out, "Bad command or file name\r\n");
    // redirect_begin gives up before the command is run, so ECHO writes nothing and the message
    // comes out on the screen, which is still in place at that point.
    run = run_c(machine, "ECHO x > Q:\\OUT");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "File creation error\r\n");
}

TEST_F(CommandCom, PipesThroughFilesOfTheCurrentDrive) {
    // tr is a program of the host: it gets the text ECHO wrote and changes its first letter. The
    // blank before the bar is not sent along, or it would stand before the line end.
    Outcome run = run_c(machine, "ECHO hello | tr h H");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Hello\r\n");
    // grep counts two lines, NOTES and README; the headings of DIR hold no "TXT". The bare "\n"
    // after the 2 is how the host's program ends its line, and the interpreter passes it on
    // unchanged.
    run = run_c(machine, "DIR *.TXT | grep -c TXT");
    EXPECT_EQ(run.out, "2\n");
    run = run_c(machine, "ECHO abc|tr a x|tr b y > OUT.TXT");
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "xyc\r\n");
    run = run_c(machine, "ECHO \"a|b\"");  // a quoted bar is text
    EXPECT_EQ(run.out, "\"a|b\"\r\n");
    // The refusal must go around the pipe. Had it gone through "tr a b", its first word would read
    // "Bbd".
    run = run_c(machine, "NOSUCH | tr a b");
    EXPECT_EQ(run.out, "Bad command or file name\r\n");
    // The files between the commands are gone afterwards.
    run = run_c(machine, "DIR *.PIP");
    EXPECT_NE(run.out.find("File not found"), std::string::npos) << run.out;
}

TEST_F(CommandCom, BatchFilesCdEchoAndVariables) {
    Outcome run = batch(
        "@ECHO OFF\r\nCD MENU\r\nCD\r\nCD..\r\nCD\r\nSET GREETING=hi there\r\n"
        "ECHO %GREETING%, %1 100%%\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "C:\\MENU\r\nC:\\\r\nhi there,  100%\r\n");

    // Lines may end in a bare line feed, as a file written on the host has them. %0 is the word
    // the batch was started with, here without its extension.
    machine.write_file("C/ARGS.BAT", "@echo %0 %2 %1\n");
    run = run_c(machine, "ARGS one two");
    EXPECT_EQ(run.out, "ARGS two one\r\n");

    // With echo on, each line is shown after the prompt.
    run = batch("ECHO hi\r\n");
    EXPECT_EQ(run.out, "\r\nC:\\>ECHO hi\r\nhi\r\n");
}

TEST_F(CommandCom, BatchLabelsGotoIfAndShift) {
    // Labels are found whatever their case, so GOTO AGAIN reaches ":again". Each SHIFT moves the
    // parameters down until "%1" is empty and the loop ends. IF ERRORLEVEL holds for its number
    // and above: after the exit with 3, level 4 fails and level 3 holds, and the ECHO between must
    // not have reset it. *.MNU has no match because MAIN.MNU lies in MENU. A label that is missing
    // ends the batch.
    machine.write_file("C/FLOW.BAT",
                       "@ECHO OFF\r\n"
                       ":again\r\n"
                       "IF \"%1\"==\"\" GOTO done\r\n"
                       "ECHO arg %1\r\n"
                       "SHIFT\r\n"
                       "GOTO AGAIN\r\n"
                       ":done\r\n"
                       "IF EXIST README.TXT ECHO readme there\r\n"
                       "IF NOT EXIST NONE.TXT ECHO none missing\r\n"
                       "IF EXIST *.MNU ECHO never\r\n"
                       "sh -c \"exit 3\"\r\n"
                       "ECHO echo keeps the level\r\n"
                       "IF ERRORLEVEL 4 ECHO wrong\r\n"
                       "IF ERRORLEVEL 3 ECHO level 3\r\n"
                       "IF a == a ECHO blanks around\r\n"
                       "GOTO nowhere\r\n"
                       "ECHO not reached\r\n");
    Outcome run = run_c(machine, "FLOW one two");
    EXPECT_EQ(run.out,
              "arg one\r\narg two\r\nreadme there\r\nnone missing\r\n"
              "echo keeps the level\r\nlevel 3\r\nblanks around\r\nLabel not found\r\n");
    EXPECT_EQ(run_c(machine, "IF x==x ECHO at the prompt too").out, "at the prompt too\r\n");
    EXPECT_EQ(run_c(machine, "IF x==y ECHO no").out, "");
    EXPECT_EQ(run_c(machine, "IF EXIST").out, "Syntax error\r\n");
    EXPECT_EQ(run_c(machine, "IF x== ECHO").out,
              "Syntax error\r\n");  // "x" against "ECHO", no command
}

// What IF takes as a file or a device, and a comparison that has lost its
// left side to an empty parameter.
TEST_F(CommandCom, IfExistDevicesAndEmptyParameters) {
    // The table shows that a device exists in each directory that exists, with any extension and
    // in either case, but not below a missing directory, a plain file or a missing drive. Without
    // quotes an empty %1 leaves "==ABC" with nothing on its left, which is a syntax error with NOT
    // as well.
    struct Case {
        const char* line;  // of a batch file, run with `args`
        const char* args;
        const char* output;
    } cases[] = {
        {"IF EXIST MENU\\NUL ECHO a directory", "", "a directory\r\n"},
        {"IF EXIST menu\\nul ECHO a directory", "", "a directory\r\n"},
        {"IF EXIST C:\\MENU\\NUL ECHO a directory", "", "a directory\r\n"},
        {"IF EXIST NUL ECHO nul here", "", "nul here\r\n"},
        {"IF EXIST C:NUL ECHO nul on C", "", "nul on C\r\n"},
        {"IF EXIST \\CON ECHO con at the root", "", "con at the root\r\n"},
        {"IF EXIST MENU\\NUL.TXT ECHO under any extension", "", "under any extension\r\n"},
        {"IF EXIST NOSUCH\\NUL ECHO wrong", "", ""},
        {"IF NOT EXIST NOSUCH\\NUL ECHO no directory", "", "no directory\r\n"},
        {"IF EXIST README.TXT\\NUL ECHO wrong", "", ""},
        {"IF EXIST Q:\\NUL ECHO wrong", "", ""},
        {"IF %1==ABC ECHO same", "", "Syntax error\r\n"},
        {"IF NOT %1==ABC ECHO other", "", "Syntax error\r\n"},
        {"IF %1==ABC ECHO same", "ABC", "same\r\n"},
        {"IF NOT %1==ABC ECHO other", "XYZ", "other\r\n"},
        {"IF \"%1\"==\"\" ECHO none given", "", "none given\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The batch is written here and not through batch(), because that one starts T without
        // parameters and these cases need %1.
        machine.write_file("C/T.BAT", std::string("@ECHO OFF\r\n") + c.line + "\r\n");
        Outcome run = run_c(machine, std::string("T ") + c.args);
        EXPECT_EQ(run.out, c.output);
    }
}

TEST_F(CommandCom, DateAndTimeSetTheMachineClock) {
    // The second DATE only reads the clock back: NUL gives the end of input at its question, which
    // keeps the date and does not hang. Setting and reading are one batch, so one process does
    // both.
    Outcome run = batch("@ECHO OFF\r\nDATE 02-03-1999\r\nDATE <NUL\r\n");
    // rfind with position 0 asks whether the text begins with the given one, without searching the
    // rest. The day of the week is not given to DATE, so "Wed" has to be worked out from the date.
    EXPECT_EQ(run.out.rfind("Current date is Wed 02-03-1999\r\nEnter new date (mm-dd-yy): ", 0), 0u)
        << run.out;
    run = batch("@ECHO OFF\r\nDATE 2-3-99\r\nDATE <NUL\r\n");
    EXPECT_EQ(run.out.rfind("Current date is Wed 02-03-1999\r\n", 0), 0u) << run.out;

    // A wrong answer is refused and asked again; the empty one keeps the date.
    machine.write_file("C/ANSWERS.TXT", "13-45-88\r\n12-24-2003\r\n");
    run = batch("@ECHO OFF\r\nDATE < ANSWERS.TXT\r\nDATE <NUL\r\n");
    EXPECT_NE(
        run.out.find("Enter new date (mm-dd-yy): Invalid date\r\nEnter new date (mm-dd-yy): "),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Current date is Wed 12-24-2003\r\n"), std::string::npos) << run.out;

    // The check stops after "13:14:" because the clock runs on between the two commands and the
    // seconds cannot be foretold.
    run = batch("@ECHO OFF\r\nTIME 13:14\r\nTIME <NUL\r\n");
    EXPECT_EQ(run.out.rfind("Current time is 13:14:", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Enter new time: "), std::string::npos) << run.out;

    // A bad value in the command leads to the same question as no value. The input is empty, so
    // the question gets no answer and the command ends. 02-30 in the next case has a proper form
    // but is not a day of the calendar.
    run = run_c(machine, "TIME 25:00");
    EXPECT_EQ(run.out, "Invalid time\r\nEnter new time: \r\n");
    run = run_c(machine, "DATE 02-30-1999");
    EXPECT_EQ(run.out, "Invalid date\r\nEnter new date (mm-dd-yy): \r\n");
}

TEST_F(CommandCom, PromptCodes) {
    // What is typed comes from a file and does not show in the output, which thus holds the
    // prompts alone, each after a line break. On drive C the codes give: $n "C", $b "|", $q "=",
    // $$ "$", $g ">", $l "<", and $_ a new line. PROMPT without a text brings back the usual
    // prompt, by then in C:\MENU.
    Outcome run = run_interpreter(machine, {}, "PROMPT [$n$b$q$$$g$l]$_next$\nCD MENU\nPROMPT\n");
    EXPECT_EQ(run.out, "\r\nC:\\>\r\n[C|=$><]\r\nnext\r\n[C|=$><]\r\nnext\r\nC:\\MENU>");
    // $p is the current directory and $v the version text. $x stands for nothing, and neither of
    // its two characters is shown.
    run = run_interpreter(machine, {}, "PROMPT $p $v$x\n");
    EXPECT_EQ(run.out, "\r\nC:\\>\r\nC:\\ TAVOMENU machine DOS Version 6.22");
}

TEST_F(CommandCom, SetPathAndBreak) {
    // The name is turned to capitals and the value kept as typed. The first SET must list the
    // variable and the second one, after "SET LOWER=" has removed it, must not, so exactly one
    // match is right.
    Outcome run = batch("@ECHO OFF\r\nSET lower=Value\r\nSET\r\nSET LOWER=\r\nSET\r\n");
    size_t first = run.out.find("LOWER=Value\r\n");
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("LOWER=Value\r\n", first + 1), std::string::npos) << run.out;

    // Directories of the machine, which start with a drive letter, are turned to capitals. Those
    // of the host start with "/" and keep their case, as it matters there. A lone ";" empties the
    // path.
    run = batch("@ECHO OFF\r\nPATH c:\\bin;/usr/bin\r\nPATH\r\nPATH ;\r\nPATH\r\n");
    EXPECT_EQ(run.out, "PATH=C:\\BIN;/usr/bin\r\nNo Path\r\n");
    run = batch("@PATH a:\\x;:/Usr/x;c:\\y\r\n@PATH\r\n");
    EXPECT_EQ(run.out, "PATH=A:\\X;:/Usr/x;C:\\Y\r\n");

    run = batch("@ECHO OFF\r\nBREAK ON\r\nBREAK\r\nBREAK OFF\r\nBREAK\r\n");
    EXPECT_EQ(run.out, "BREAK is on\r\nBREAK is off\r\n");
}

TEST_F(CommandCom, ProgramsOnTheMachinesDrives) {
    mkdir(machine.host_path("C/BIN").c_str(), 0755);
    // The .EXE is a shell script with the execute bit, so it runs on the host while the machine
    // finds it by its DOS name. Its exit with 3 shows that a program's status becomes the
    // interpreter's own.
    machine.write_file("C/BIN/HELLO.EXE", "#!/bin/sh\necho \"hello $1\"\nexit 3\n");
    chmod(machine.host_path("C/BIN/HELLO.EXE").c_str(), 0755);
    machine.write_file("C/BIN/SAY.BAT", "@ECHO said %1\r\n");

    Outcome run = run_c(machine, "C:\\BIN\\HELLO world");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "hello world\n");

    run = run_c(machine, "BIN\\HELLO.EXE x > C:\\OUT.TXT");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(machine.read_file("C/OUT.TXT"), "hello x\n");

    run = run_c(machine, "HELLO");  // not in the current directory nor on PATH
    EXPECT_EQ(run.status, 254);
    EXPECT_EQ(run.out, "Bad command or file name\r\n");

    // PATH is set in the same batch as the call, since each run starts with a new environment. The
    // status is that of the last command of the batch.
    run = batch("@PATH C:\\BIN\r\n@HELLO path\r\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "hello path\n");

    run = batch("@PATH C:\\BIN\r\nSAY it\r\nECHO not reached\r\n");  // a batch hands over
    EXPECT_NE(run.out.find("said it\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not reached"), std::string::npos) << run.out;
}

TEST_F(CommandCom, ProgramsOfTheHost) {
    // The quoted words arrive as one argument without their quotes, and printf adds no line end of
    // its own, so the output shows exactly what was passed.
    Outcome run = run_c(machine, "printf %s-%s one \"two words\"");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "one-two words");

    run = run_c(machine, "sh -c \"exit 7\"");
    EXPECT_EQ(run.status, 7);

    // Outcome in the host folder of the current DOS directory.
    run = run_c(machine, "pwd");
    EXPECT_EQ(run.out, machine.folder() + "/C\n");
    run = batch("@CD MENU\r\n@pwd\r\n");
    EXPECT_EQ(run.out, machine.folder() + "/C/MENU\n");

    // A host program sees the host's part of a PATH that names machine
    // directories too, or the host's usual default when there is none.
    run = batch("@PATH C:\\BIN;/usr/bin:/bin\r\n@sh -c \"echo $PATH\"\r\n");
    EXPECT_EQ(run.out, "/usr/bin:/bin\n");
    run = batch("@PATH C:\\BIN\r\n@sh -c \"echo $PATH\"\r\n");
    EXPECT_EQ(run.out, "/usr/local/bin:/usr/bin:/bin\n");

    // Typed in upper case as on the PC.
    run = run_c(machine, "PRINTF upper");
    EXPECT_EQ(run.out, "upper");

    run = run_c(machine, "no-such-host-program-here");
    EXPECT_EQ(run.status, 254);
    EXPECT_EQ(run.out, "Bad command or file name\r\n");
}

// A DOS path of the machine's drives reaches a host program as the host
// file it names; other text with a backslash reaches it as it is.
TEST_F(CommandCom, DosPathsGoToHostProgramsAsHostFiles) {
    char real[4096];
    // The expected paths are built from the folder with its links resolved, because that is the
    // form the interpreter hands over. Without this the test would fail wherever the machine's
    // folder is reached through a link.
    ASSERT_NE(realpath(machine.folder().c_str(), real), nullptr);
    std::string root = real;
    // A path with a drive letter is turned into the host's when its directory exists, even if the
    // file does not yet: A:NEW.TXT, but not C:\NOSUCH\X.TXT. Without a letter, text such as "\n"
    // or "a\b" must pass unchanged, because it may be meant for the program itself. Long names are
    // cut to 8.3 on the way, so VERYLONGNAME.TEXT gives VERYLONG.TEX.
    struct Case {
        const char* arg;
        std::string given;
    } cases[] = {
        {"C:\\HELLO.TXT", root + "/C/HELLO.TXT"},
        {"c:\\menu\\main.mnu", root + "/C/MENU/MAIN.MNU"},
        {"A:NEW.TXT", root + "/A/NEW.TXT"},
        {"C:\\VERYLONGNAME.TEXT", root + "/C/VERYLONG.TEX"},
        {"MENU\\MAIN.MNU", root + "/C/MENU/MAIN.MNU"},
        {"MENU\\NEW.TXT", root + "/C/MENU/NEW.TXT"},
        {"\\README.TXT", root + "/C/README.TXT"},
        {"\\MENU", root + "/C/MENU"},
        {"\\n", "\\n"},
        {"a\\b", "a\\b"},
        {"%s\\n", "%s\\n"},
        {"Q:\\X.TXT", "Q:\\X.TXT"},
        {"C:\\NOSUCH\\X.TXT", "C:\\NOSUCH\\X.TXT"},
        {"C:", "C:"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Outcome run = run_c(machine, std::string("printf [%s] ") + c.arg);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "[" + c.given + "]");
    }
    // What the program makes there is the machine's file: DIR shows it.
    Outcome run = run_c(machine, "touch C:\\MADE.TXT");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(machine.exists("C/MADE.TXT"));
    EXPECT_NE(run_c(machine, "DIR").out.find("MADE     TXT"), std::string::npos);
}

TEST_F(CommandCom, InteractivePromptUntilExit) {
    // The lines read are not echoed, so the output is made of the prompts and of what the commands
    // write. Nothing may follow the prompt at which EXIT was read, and the line after it is never
    // run.
    Outcome run = run_interpreter(machine, {}, "ECHO hi\r\nCD MENU\r\nEXIT\r\nECHO never\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\r\nC:\\>hi\r\n\r\nC:\\>\r\nC:\\MENU>");
    // The end of input ends it too, without hanging.
    run = run_interpreter(machine, {}, "ECHO OFF\nNOSUCH\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\r\nC:\\>Bad command or file name\r\n");
}

}  // namespace

namespace {

TEST_F(CommandCom, VolVerifyMemAndLabelsTable) {
    const OutputCase cases[] = {
        {"VOL", 0, "\r\n Volume in drive C has no label\r\n"},
        {"VOL A:", 0, "\r\n Volume in drive A has no label\r\n"},
        {"VOL Q:", 1, "Invalid drive specified\r\n"},
        {"VERIFY", 0, "VERIFY is off\r\n"},
        {"VERIFY OFF", 0, ""},
        {"VERIFY MAYBE", 1, "Must specify ON or OFF\r\n"},
        {":LABEL", 0, ""},
        {"  :another label", 0, ""},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
    }
    Outcome run = batch("@ECHO OFF\r\nVERIFY ON\r\nVERIFY\r\nVERIFY OFF\r\nVERIFY\r\n");
    EXPECT_EQ(run.out, "VERIFY is on\r\nVERIFY is off\r\n");
    // MEM: the machine's memory; the program figure is what is free.
    run = run_c(machine, "MEM");
    EXPECT_EQ(run.status, 0);
    // The matches point into run.out and do not copy it. They must be used before run is assigned
    // again further down.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(run.out, m,
                                 std::regex("\r\n *([0-9]+) bytes total memory\r\n *([0-9]+) bytes "
                                            "available\r\n *([0-9]+) largest executable program "
                                            "size\r\n")))
        << run.out;
    // The figures differ from host to host, so they are checked against each other: the total is
    // at least what is free, and the largest program equals what is free. The lower bound is 640 *
    // 1024 = 655,360 bytes.
    EXPECT_GE(std::stoull(m[1]), std::stoull(m[2]));
    EXPECT_EQ(m[2], m[3]);
    EXPECT_GT(std::stoull(m[3]), 640ull * 1024);
    // A label typed at the prompt is no command.
    run = run_interpreter(machine, {}, ":TOP\r\nEXIT\r\n");
    EXPECT_EQ(run.out.find("Bad command"), std::string::npos) << run.out;
}

TEST_F(CommandCom, ForInBatchFilesAndAtThePrompt) {
    machine.write_file("C/A.TXT", "alpha\r\n");
    machine.write_file("C/B.TXT", "beta\r\n");
    // In a batch file the percent sign is doubled, as one of the two is taken away when the line's
    // parameters are put in. At the prompt no such step happens and one sign is right.
    Outcome run = batch("@ECHO OFF\r\nFOR %%F IN (A.TXT B.TXT) DO TYPE %%F\r\n");
    EXPECT_EQ(run.out, "alpha\r\nbeta\r\n");
    // Wildcards stand for the names they match, in name order.
    run = batch("@ECHO OFF\r\nFOR %%F IN (*.TXT) DO ECHO [%%F]\r\n");
    EXPECT_EQ(run.out, "[A.TXT]\r\n[B.TXT]\r\n[NOTES.TXT]\r\n[README.TXT]\r\n");
    // Blanks, commas and semicolons all divide the set. MENU\*.MNU gives its match with the
    // directory in front, none.* has no match and gives nothing, and "one" has no wildcard and is
    // taken as text whether or not such a file exists.
    run = batch("@ECHO OFF\r\nFOR %%X IN (MENU\\*.MNU, none.*;one) DO ECHO %%X\r\n");
    EXPECT_EQ(run.out, "MENU\\MAIN.MNU\r\none\r\n");
    machine.write_file("C/ARGS.BAT", "@ECHO OFF\r\nFOR %%F in (%1 %2) do echo %%F-%0\r\n");
    EXPECT_EQ(run_c(machine, "ARGS x y").out, "x-ARGS\r\ny-ARGS\r\n");
    EXPECT_EQ(run_c(machine, "ARGS").out, "");  // an empty set: nothing runs
    // A batch started from the loop without CALL takes over: the loop ends.
    machine.write_file("C/NEXT.BAT", "@ECHO next %1\r\n");
    // NEXT takes the place of the batch that started it, so neither the values 2 and 3 nor the
    // line after the loop are reached. With CALL, in the run below, all of them are.
    run = batch("@ECHO OFF\r\nFOR %%F IN (1 2 3) DO NEXT %%F\r\nECHO never\r\n");
    EXPECT_EQ(run.out, "next 1\r\n");
    run = batch("@ECHO OFF\r\nFOR %%F IN (1 2) DO CALL NEXT %%F\r\nECHO after\r\n");
    EXPECT_EQ(run.out, "next 1\r\nnext 2\r\nafter\r\n");
    // At the prompt the variable has one percent sign; with echo on each
    // command is shown first.
    run = run_c(machine, "FOR %F IN (*.TXT) DO ECHO %F");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "\r\nC:\\>ECHO A.TXT\r\nA.TXT\r\n\r\nC:\\>ECHO B.TXT\r\nB.TXT\r\n"
              "\r\nC:\\>ECHO NOTES.TXT\r\nNOTES.TXT\r\n\r\nC:\\>ECHO README.TXT\r\nREADME.TXT\r\n");
    const OutputCase refusals[] = {
        {"FOR F IN (a) DO ECHO", 1, "Syntax error\r\n"},
        {"FOR %F IN a DO ECHO %F", 1, "Syntax error\r\n"},
        {"FOR %F IN (a) ECHO %F", 1, "Syntax error\r\n"},
        {"FOR %F IN (a DO ECHO %F", 1, "Syntax error\r\n"},
        {"FOR %F IN (a) DO", 1, "Syntax error\r\n"},
        {"FOR %F IN (a) DO FOR %G IN (b) DO ECHO %G", 1, "FOR cannot be nested\r\n"},
        {"FOR %F IN (*.XYZ) DO ECHO never", 0, ""},
    };
    for (const OutputCase& c : refusals) {
        SCOPED_TRACE(c.command);
        // ECHO OFF comes first so that the prompt appears once, before it, and the commands of the
        // loop are not shown. What stands after that one prompt is the output of the case.
        run = run_interpreter(machine, {}, std::string("ECHO OFF\r\n") + c.command + "\r\n");
        EXPECT_EQ(run.out, std::string("\r\nC:\\>") + c.output);
    }
}

TEST_F(CommandCom, CallReturnsToTheCallingBatch) {
    machine.write_file("C/INNER.BAT", "@ECHO inner %1\r\n@ECHO OFF\r\n");
    machine.write_file("C/DEEP.BAT", "@CALL INNER deep\r\n@ECHO deep done\r\n");
    // "back" stands alone because %1 is the parameter of the calling batch, which has none; the
    // "one" given to INNER must not be left over. The ECHO OFF inside INNER does not disturb the
    // caller, and DEEP shows a CALL within a CALL.
    Outcome run = batch("@ECHO OFF\r\nCALL INNER one\r\nECHO back %1\r\nCALL DEEP\r\nECHO end\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "inner one\r\nback\r\ninner deep\r\ndeep done\r\nend\r\n");
    // Without CALL a batch hands over and never comes back.
    run = batch("@ECHO OFF\r\nINNER two\r\nECHO never\r\n");
    EXPECT_EQ(run.out, "inner two\r\n");
    // CALL of a program or a built-in just runs it; at the prompt too.
    EXPECT_EQ(run_c(machine, "CALL ECHO plain").out, "plain\r\n");
    EXPECT_EQ(run_c(machine, "CALL INNER prompt").out, "inner prompt\r\n");
    // A batch that calls itself ends at the depth the interpreter keeps.
    machine.write_file("C/SELF.BAT", "@ECHO OFF\r\nCALL SELF\r\n");
    // A batch without an end has to be stopped by the interpreter's own limit and its message,
    // before the test's deadline of 20 seconds.
    run = run_c(machine, "SELF");
    EXPECT_NE(run.out.find("Insufficient memory\r\n"), std::string::npos) << run.out;
}

TEST_F(CommandCom, CopyJoinsDevicesAndModes) {
    machine.write_file("C/A.TXT", "one\r\n");
    machine.write_file("C/B.TXT",
                       "two\r\n\x1a"
                       "after");
    // The cases are run in order on one machine, and two of them change a source. After the join
    // onto the first source, A.TXT is "one\r\nhello" with a Ctrl-Z, and the last case finds it so.
    // A case put in between sees the files as they are at that point. `file` is null where there
    // is no target to compare.
    struct Case {
        const char* command;
        const char* input;
        const char* output;
        const char* file;
        const char* contents;
    } cases[] = {
        // A join is text unless /B says otherwise: each source ends at its
        // Ctrl-Z and the target gets one.
        {"COPY A.TXT+B.TXT C.TXT", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n", "C/C.TXT",
         "one\r\ntwo\r\n\x1a"},
        {"COPY A.TXT + B.TXT C.TXT", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n",
         "C/C.TXT", "one\r\ntwo\r\n\x1a"},
        {"COPY /B A.TXT+B.TXT C.TXT", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n",
         "C/C.TXT",
         "one\r\ntwo\r\n\x1a"
         "after"},
        // A switch after a name applies to it and those after it only.
        {"COPY A.TXT+B.TXT C.TXT /B", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n",
         "C/C.TXT", "one\r\ntwo\r\n"},
        {"COPY B.TXT+A.TXT/B C.TXT", "", "B.TXT\r\nA.TXT\r\n        1 File(s) copied\r\n",
         "C/C.TXT", "two\r\none\r\n"},
        // One file alone is copied as it is.
        {"COPY B.TXT C.TXT", "", "        1 File(s) copied\r\n", "C/C.TXT",
         "two\r\n\x1a"
         "after"},
        // Text mode: each source ends at its Ctrl-Z and the target gets one.
        {"COPY A.TXT+B.TXT/A C.TXT", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n",
         "C/C.TXT", "one\r\ntwo\r\n\x1a"},
        {"COPY B.TXT/A C.TXT/B", "", "        1 File(s) copied\r\n", "C/C.TXT", "two\r\n"},
        {"COPY B.TXT C.TXT /B", "", "        1 File(s) copied\r\n", "C/C.TXT",
         "two\r\n\x1a"
         "after"},
        // Onto the first source.
        {"COPY A.TXT+README.TXT", "", "A.TXT\r\nREADME.TXT\r\n        1 File(s) copied\r\n",
         "C/A.TXT", "one\r\nhello\x1a"},
        {"COPY NUL EMPTY.TXT", "", "        1 File(s) copied\r\n", "C/EMPTY.TXT", ""},
        {"COPY CON TYPED.TXT", "first line\r\nsecond\r\n\x1aignored",
         "        1 File(s) copied\r\n", "C/TYPED.TXT", "first line\r\nsecond\r\n\x1a"},
        {"COPY CON TYPED.TXT /B", "bytes\r\n\x1aignored", "        1 File(s) copied\r\n",
         "C/TYPED.TXT", "bytes\r\n"},
        {"COPY README.TXT CON", "", "hello        1 File(s) copied\r\n", nullptr, nullptr},
        {"COPY README.TXT NUL", "", "        1 File(s) copied\r\n", nullptr, nullptr},
        // The console onto itself: what is read is shown.
        {"COPY CON CON", "typed\r\n\x1a", "typed\r\n        1 File(s) copied\r\n", nullptr,
         nullptr},
        {"COPY CON", "", "File cannot be copied onto itself\r\n        0 File(s) copied\r\n",
         nullptr, nullptr},
        {"COPY NOSUCH+NONE X.TXT", "", "File not found\r\n        0 File(s) copied\r\n", nullptr,
         nullptr},
        {"COPY A.TXT+B.TXT C.TXT D.TXT", "", "Too many parameters\r\n", nullptr, nullptr},
        // The target named as a later source goes in as it was.
        {"COPY A.TXT+B.TXT B.TXT", "", "A.TXT\r\nB.TXT\r\n        1 File(s) copied\r\n", "C/B.TXT",
         "one\r\nhello"
         "two\r\n\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command, c.input);
        EXPECT_EQ(run.out, c.output);
        if (c.file != nullptr) {
            EXPECT_EQ(machine.read_file(c.file), c.contents);
        }
    }
    // A join that found no source at all must not leave an empty target behind.
    EXPECT_FALSE(machine.exists("C/X.TXT"));
}

// "COPY /B NAME+,," gives files the date and time of now and leaves their
// contents as they were.
TEST_F(CommandCom, CopyPlusCommasTouchesTheFiles) {
    machine.write_file("C/RO.TXT", "locked");
    chmod(machine.host_path("C/RO.TXT").c_str(), 0444);
    struct Case {
        const char* command;
        int status;
        const char* output;
        std::vector<const char*> touched;
    } cases[] = {
        {"COPY /B README.TXT+,,", 0, "        1 File(s) copied\r\n", {"C/README.TXT"}},
        {"COPY README.TXT+,,", 0, "        1 File(s) copied\r\n", {"C/README.TXT"}},
        {"COPY README.TXT +,, /B", 0, "        1 File(s) copied\r\n", {"C/README.TXT"}},
        {"COPY /B \\MENU\\MAIN.MNU+,,", 0, "        1 File(s) copied\r\n", {"C/MENU/MAIN.MNU"}},
        {"COPY /B N*.TXT+,,", 0, "NOTES.TXT\r\n        1 File(s) copied\r\n", {"C/NOTES.TXT"}},
        {"COPY /B NONE.TXT+,,", 1, "File not found\r\n        0 File(s) copied\r\n", {}},
        {"COPY /B RO.TXT+,,", 1, "File creation error\r\n        0 File(s) copied\r\n", {}},
        {"COPY /B Q:X.TXT+,,", 1, "Invalid drive specified\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The dates are set back before each case, as the one before may have touched a file. The
        // read-only file is included: it must come out of the refusal with its old date.
        for (const char* file : {"C/README.TXT", "C/NOTES.TXT", "C/RO.TXT", "C/MENU/MAIN.MNU"}) {
            set_old_date(machine.host_path(file));
        }
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
        for (const char* file : {"C/README.TXT", "C/NOTES.TXT", "C/RO.TXT", "C/MENU/MAIN.MNU"}) {
            struct stat info {};
            stat(machine.host_path(file).c_str(), &info);
            // A file counts as touched when its time is less than two minutes from now. The old
            // date is from 1988, so the two cannot be mixed up, however slow the run is.
            bool now = std::llabs(static_cast<long long>(info.st_mtime - time(nullptr))) < 120;
            // The comparison goes both ways: a file that is named must have been touched, and one
            // that is not named must have kept its old date.
            bool wanted = false;
            for (const char* t : c.touched) wanted = wanted || std::strcmp(t, file) == 0;
            EXPECT_EQ(now, wanted) << file;
        }
    }
    EXPECT_EQ(machine.read_file("C/README.TXT"), "hello");
    EXPECT_EQ(machine.read_file("C/NOTES.TXT"),
              "one\r\ntwo\r\n\x1a"
              "after the end");
    EXPECT_EQ(machine.read_file("C/MENU/MAIN.MNU"), std::string(384, 'M'));
    EXPECT_FALSE(machine.exists("C/COPY"));
}

// "Overwrite NAME (Yes/No/All)?" where asked for: /-Y, or COPYCMD=/-Y, in a
// batch file or with /C; /Y and the defaults there replace without asking.
TEST_F(CommandCom, CopyAsksBeforeItReplacesAFile) {
    machine.write_file("A/README.TXT", "old readme");
    machine.write_file("A/NOTES.TXT", "old notes");
    // The answers are single keys without a line end, as a question takes one character and the
    // next question reads on from there: with "ny" the first file is refused and the second
    // replaced. The key is shown as typed, small or capital. Of the settings, the last one counts:
    // a /Y after /-Y, or either of them after COPYCMD.
    struct Case {
        const char* lines;  // of a batch file
        const char* input;
        const char* output;
        const char* readme;  // A:README.TXT afterwards
        const char* notes;   // A:NOTES.TXT afterwards
    } cases[] = {
        {"@COPY README.TXT A:\r\n", "", "        1 File(s) copied\r\n", "hello", "old notes"},
        // One key answers, shown as it was typed; keys not offered, line
        // ends among them, are passed over.
        {"@COPY /-Y README.TXT A:\r\n", "n",
         "Overwrite A:README.TXT (Yes/No/All)?n\r\n        0 File(s) copied\r\n", "old readme",
         "old notes"},
        {"@COPY README.TXT A: /-Y\r\n", "Y",
         "Overwrite A:README.TXT (Yes/No/All)?Y\r\n        1 File(s) copied\r\n", "hello",
         "old notes"},
        {"@COPY /-Y README.TXT A:\r\n", "q?\r\n y",
         "Overwrite A:README.TXT (Yes/No/All)?y\r\n        1 File(s) copied\r\n", "hello",
         "old notes"},
        // No answer at all replaces nothing and does not hang.
        {"@COPY /-Y README.TXT A:\r\n", "",
         "Overwrite A:README.TXT (Yes/No/All)?\r\n        0 File(s) copied\r\n", "old readme",
         "old notes"},
        {"@SET COPYCMD=/-Y\r\n@COPY README.TXT A:\r\n", "n",
         "Overwrite A:README.TXT (Yes/No/All)?n\r\n        0 File(s) copied\r\n", "old readme",
         "old notes"},
        {"@SET COPYCMD=/-Y\r\n@COPY /Y README.TXT A:\r\n", "", "        1 File(s) copied\r\n",
         "hello", "old notes"},
        {"@SET COPYCMD=/-Y\r\n@COPY /-Y /Y README.TXT A:\r\n", "", "        1 File(s) copied\r\n",
         "hello", "old notes"},
        // Each file of a wildcard is asked for; All answers for the rest.
        {"@COPY /-Y *.TXT A:\r\n", "ny",
         "NOTES.TXT\r\nOverwrite A:NOTES.TXT (Yes/No/All)?n\r\nREADME.TXT\r\n"
         "Overwrite A:README.TXT (Yes/No/All)?y\r\n        1 File(s) copied\r\n",
         "hello", "old notes"},
        {"@COPY /-Y *.TXT A:\r\n", "a",
         "NOTES.TXT\r\nOverwrite A:NOTES.TXT (Yes/No/All)?a\r\nREADME.TXT\r\n"
         "        2 File(s) copied\r\n",
         "hello",
         "one\r\ntwo\r\n\x1a"
         "after the end"},
        // A join into a file already there is asked for, one onto its own
        // first source is not.
        {"@COPY /-Y README.TXT+NOTES.TXT A:NOTES.TXT\r\n", "n",
         "Overwrite A:NOTES.TXT (Yes/No/All)?n\r\n        0 File(s) copied\r\n", "old readme",
         "old notes"},
        {"@COPY /-Y A:NOTES.TXT+README.TXT\r\n", "",
         "A:NOTES.TXT\r\nREADME.TXT\r\n        1 File(s) copied\r\n", "old readme",
         "old noteshello\x1a"},
        {"@COPY /-Q README.TXT A:\r\n", "", "Invalid switch - -Q\r\n", "old readme", "old notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Both targets are written again for each case, so an answer that replaced one of them
        // does not reach the next case.
        machine.write_file("A/README.TXT", "old readme");
        machine.write_file("A/NOTES.TXT", "old notes");
        Outcome run = batch(c.lines, c.input);
        EXPECT_EQ(run.out, c.output);
        EXPECT_EQ(machine.read_file("A/README.TXT"), c.readme);
        EXPECT_EQ(machine.read_file("A/NOTES.TXT"), c.notes);
    }
    // With /C the same; the line end after the key is left unread.
    Outcome run = run_c(machine, "COPY /-Y README.TXT A:", "n\r\n");
    EXPECT_EQ(run.out, "Overwrite A:README.TXT (Yes/No/All)?n\r\n        0 File(s) copied\r\n");
    EXPECT_EQ(machine.read_file("A/README.TXT"), "old readme");
}

// What a table case leaves on the machine: a file and its contents, a
// directory ("<dir>"), or nothing there (nullptr).
struct Left {
    const char* path;
    const char* contents;
};

// The null pointer has to be sorted out first, as strcmp must not be given one. "<dir>" is looked
// for before the contents are compared, so a file with that very text cannot be expected through
// this table.
void expect_left(TestMachine& machine, const std::vector<Left>& left) {
    for (const Left& l : left) {
        if (l.contents == nullptr) {
            EXPECT_FALSE(machine.exists(l.path)) << l.path;
        } else if (std::strcmp(l.contents, "<dir>") == 0) {
            struct stat info {};
            EXPECT_TRUE(stat(machine.host_path(l.path).c_str(), &info) == 0 &&
                        S_ISDIR(info.st_mode))
                << l.path;
        } else {
            EXPECT_EQ(machine.read_file(l.path), l.contents) << l.path;
        }
    }
}

struct TreeCase {
    const char* command;
    const char* input;
    int status;
    const char* output;  // exact; or the start of it when it ends in "..."
    std::vector<Left> left;
};

class TreeCommands : public CommandCom {
  protected:
    // C:\SRC with two files, C:\OLD with one and an empty C:\OLD\EMPTY,
    // and A:\TWO.TXT that a move onto A: meets.
    void fixture() {
        // Drive A emptied: removed and made again.
        for (const char* left : {"C/SRC", "C/OLD", "C/NEWNAME", "A"})
            ASSERT_TRUE(remove_tree(machine.host_path(left))) << left;
        mkdir(machine.host_path("A").c_str(), 0755);
        // Only SRC, OLD, NEWNAME and drive A are made new for each case. What a case leaves in
        // other places on C, such as NOTES.TXT or MENU, is there for the next one too.
        mkdir(machine.host_path("C/SRC").c_str(), 0755);
        mkdir(machine.host_path("C/OLD").c_str(), 0755);
        mkdir(machine.host_path("C/OLD/EMPTY").c_str(), 0755);
        machine.write_file("C/SRC/ONE.TXT", "one");
        machine.write_file("C/SRC/TWO.TXT", "two");
        machine.write_file("C/OLD/KEEP.TXT", "keep");
        machine.write_file("A/TWO.TXT", "old two");
    }
    // Unlike the tables of CommandCom, each case here starts from the same files, so cases can be
    // added or moved without a thought for the ones before.
    void run_table(const std::vector<TreeCase>& cases) {
        for (const TreeCase& c : cases) {
            SCOPED_TRACE(c.command);
            fixture();
            Outcome run = run_c(machine, c.command, c.input);
            EXPECT_EQ(run.status, c.status);
            std::string expected = c.output;
            // An expected text that ends in "..." is a beginning: the three dots are taken off and
            // that many characters of the output are compared. "Deleting C:\\OLD...\r\n" is not
            // one of these, since it ends in a line end after its dots and is compared in full.
            if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
                expected.resize(expected.size() - 3);
                EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
            } else {
                EXPECT_EQ(run.out, expected);
            }
            expect_left(machine, c.left);
        }
    }
};

TEST_F(TreeCommands, MoveFilesAndRenameDirectories) {
    // The question gives the target as it was typed, while the result line gives both full paths
    // in small letters. A "n" is a proper answer and leaves status 0; no answer at all gives 1. In
    // both cases the source has to stay. A directory can be renamed beside itself but not moved
    // below another one.
    run_table({
        {"MOVE SRC\\ONE.TXT A:",
         "",
         0,
         "c:\\src\\one.txt => a:\\one.txt [ok]\r\n",
         {{"A/ONE.TXT", "one"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"MOVE SRC\\ONE.TXT SRC\\UNO.TXT",
         "",
         0,
         "c:\\src\\one.txt => c:\\src\\uno.txt [ok]\r\n",
         {{"C/SRC/UNO.TXT", "one"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"move src\\*.txt a:\\",
         "",
         0,
         "c:\\src\\one.txt => a:\\one.txt [ok]\r\nc:\\src\\two.txt => a:\\two.txt [ok]\r\n",
         {{"A/ONE.TXT", "one"}, {"A/TWO.TXT", "two"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"MOVE SRC\\ONE.TXT,SRC\\TWO.TXT OLD",
         "",
         0,
         "c:\\src\\one.txt => c:\\old\\one.txt [ok]\r\nc:\\src\\two.txt => c:\\old\\two.txt "
         "[ok]\r\n",
         {{"C/OLD/ONE.TXT", "one"}, {"C/OLD/TWO.TXT", "two"}, {"C/SRC/TWO.TXT", nullptr}}},
        // Long names are cut to 8.3, the sources' and the destination's.
        {"MOVE SRC\\ONE.TXT A:\\MOVEDLONGNAME.TEXT",
         "",
         0,
         "c:\\src\\one.txt => a:\\movedlon.tex [ok]\r\n",
         {{"A/MOVEDLON.TEX", "one"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"MOVE SRC\\TWO.TXTS SRC\\RENAMEDTWO.TXT",
         "",
         0,
         "c:\\src\\two.txt => c:\\src\\renamedt.txt [ok]\r\n",
         {{"C/SRC/RENAMEDT.TXT", "two"}, {"C/SRC/TWO.TXT", nullptr}}},
        {"MOVE SRC\\*.TXT NEW.TXT",
         "",
         1,
         "Cannot move multiple files to a single file\r\n",
         {{"C/SRC/ONE.TXT", "one"}, {"C/NEW.TXT", nullptr}}},
        {"MOVE OLD NEWNAME",
         "",
         0,
         "c:\\old => c:\\newname [ok]\r\n",
         {{"C/NEWNAME/KEEP.TXT", "keep"}, {"C/NEWNAME/EMPTY", "<dir>"}, {"C/OLD", nullptr}}},
        {"MOVE OLD SRC\\INSIDE",
         "",
         1,
         "c:\\old => c:\\src\\inside [Unable to move a directory to another place]\r\n",
         {{"C/OLD/KEEP.TXT", "keep"}, {"C/SRC/INSIDE", nullptr}}},
        {"MOVE OLD SRC",
         "",
         1,
         "c:\\old => c:\\src [Unable to move a directory to another place]\r\n",
         {{"C/OLD/KEEP.TXT", "keep"}, {"C/SRC/KEEP.TXT", nullptr}}},
        {"MOVE NONE.TXT A:", "", 1, "File not found - C:\\NONE.TXT\r\n", {}},
        {"MOVE SRC\\ONE.TXT", "", 1, "Required parameter missing\r\n", {{"C/SRC/ONE.TXT", "one"}}},
        {"MOVE /Q SRC\\ONE.TXT A:", "", 1, "Invalid switch - Q\r\n", {{"C/SRC/ONE.TXT", "one"}}},
        {"MOVE SRC\\ONE.TXT Q:", "", 1, "Invalid drive specified\r\n", {{"C/SRC/ONE.TXT", "one"}}},
        {"MOVE SRC\\ONE.TXT SRC",
         "",
         1,
         "c:\\src\\one.txt => c:\\src\\one.txt [File cannot be moved onto itself]\r\n",
         {{"C/SRC/ONE.TXT", "one"}}},
        // A file already there: replaced without a question from /C, asked
        // for with /-Y; across drives as on one.
        {"MOVE SRC\\ONE.TXT OLD\\KEEP.TXT",
         "",
         0,
         "c:\\src\\one.txt => c:\\old\\keep.txt [ok]\r\n",
         {{"C/OLD/KEEP.TXT", "one"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"MOVE SRC\\TWO.TXT A:",
         "",
         0,
         "c:\\src\\two.txt => a:\\two.txt [ok]\r\n",
         {{"A/TWO.TXT", "two"}, {"C/SRC/TWO.TXT", nullptr}}},
        {"MOVE /-Y SRC\\ONE.TXT OLD\\KEEP.TXT",
         "n",
         0,
         "Overwrite OLD\\KEEP.TXT (Yes/No/All)?n\r\n",
         {{"C/OLD/KEEP.TXT", "keep"}, {"C/SRC/ONE.TXT", "one"}}},
        {"MOVE /-Y SRC\\ONE.TXT OLD\\KEEP.TXT",
         "y",
         0,
         "Overwrite OLD\\KEEP.TXT (Yes/No/All)?y\r\nc:\\src\\one.txt => c:\\old\\keep.txt [ok]\r\n",
         {{"C/OLD/KEEP.TXT", "one"}, {"C/SRC/ONE.TXT", nullptr}}},
        {"MOVE /-Y SRC\\TWO.TXT A:",
         "",
         1,
         "Overwrite A:TWO.TXT (Yes/No/All)?\r\n",
         {{"A/TWO.TXT", "old two"}, {"C/SRC/TWO.TXT", "two"}}},
        {"MOVE /?",
         "",
         0,
         "Moves files to another directory or drive, and renames directories...",
         {{"C/SRC/ONE.TXT", "one"}}},
    });
}

TEST_F(TreeCommands, XcopyFilesAndTrees) {
    machine.write_file("C/SRC/DEEP/IN.TXT", "");  // made again by each case's fixture
    // A trailing backslash says that the target is a directory, so nothing is asked; without it a
    // target not there yet brings the question. /S leaves out the empty EMPTY, and /E brings it.
    // The text made from 384 letters is a temporary that lives until this call returns, and it
    // would be gone too early if the table were kept in a variable of its own.
    run_table({
        {"XCOPY SRC\\ONE.TXT A:",
         "",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\ONE.TXT\r\n        1 File(s) copied\r\n",
         {{"A/ONE.TXT", "one"}, {"C/SRC/ONE.TXT", "one"}}},
        {"XCOPY SRC A:\\",
         "",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\ONE.TXT\r\nC:\\SRC\\TWO.TXT\r\n"
         "        2 File(s) copied\r\n",
         {{"A/ONE.TXT", "one"}, {"A/TWO.TXT", "two"}}},
        {"XCOPY OLD A:\\BACK\\ /S",
         "",
         0,
         "Reading source file(s)...\r\nC:\\OLD\\KEEP.TXT\r\n        1 File(s) copied\r\n",
         {{"A/BACK/KEEP.TXT", "keep"}, {"A/BACK/EMPTY", nullptr}}},
        {"XCOPY OLD A:\\BACK\\ /S /E",
         "",
         0,
         "Reading source file(s)...\r\nC:\\OLD\\KEEP.TXT\r\n        1 File(s) copied\r\n",
         {{"A/BACK/KEEP.TXT", "keep"}, {"A/BACK/EMPTY", "<dir>"}}},
        {"XCOPY \\ A:\\ALL\\ /S",
         "",
         0,
         "Reading source file(s)...\r\nC:\\NOTES.TXT\r\n...",
         {{"A/ALL/SRC/ONE.TXT", "one"},
          {"A/ALL/OLD/KEEP.TXT", "keep"},
          {"A/ALL/MENU/MAIN.MNU", std::string(384, 'M').c_str()}}},
        // A target not there yet is a file or a directory as the user says.
        {"XCOPY SRC A:\\NEW",
         "xd",
         0,
         "Does A:\\NEW specify a file name\r\nor directory name on the target\r\n"
         "(F = file, D = directory)?d\r\nReading source file(s)...\r\n...",
         {{"A/NEW/ONE.TXT", "one"}, {"A/NEW/TWO.TXT", "two"}}},
        {"XCOPY SRC\\ONE.TXT A:\\UNO.TXT",
         "F",
         0,
         "Does A:\\UNO.TXT specify a file name\r\nor directory name on the target\r\n"
         "(F = file, D = directory)?F\r\nReading source file(s)...\r\nC:\\SRC\\ONE.TXT\r\n"
         "        1 File(s) copied\r\n",
         {{"A/UNO.TXT", "one"}}},
        {"XCOPY SRC A:\\NEW",
         "",
         1,
         "Does A:\\NEW specify a file name\r\nor directory name on the target\r\n"
         "(F = file, D = directory)?\r\n",
         {{"A/NEW", nullptr}}},
        {"XCOPY SRC A:\\ /P",
         "yn",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\ONE.TXT (Y/N)?y\r\nC:\\SRC\\TWO.TXT (Y/N)?n\r\n"
         "        1 File(s) copied\r\n",
         {{"A/ONE.TXT", "one"}, {"A/TWO.TXT", "old two"}}},
        {"XCOPY SRC\\TWO.TXT A:\\ /-Y",
         "n",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\TWO.TXT\r\nOverwrite A:\\TWO.TXT (Yes/No/All)?n\r\n"
         "        0 File(s) copied\r\n",
         {{"A/TWO.TXT", "old two"}}},
        {"XCOPY SRC\\TWO.TXT A:\\",
         "",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\TWO.TXT\r\n        1 File(s) copied\r\n",
         {{"A/TWO.TXT", "two"}}},
        // Into itself it would never end.
        {"XCOPY SRC\\ONE.TXTS A:\\BACKUPFOLDER\\",
         "",
         0,
         "Reading source file(s)...\r\nC:\\SRC\\ONE.TXT\r\n        1 File(s) copied\r\n",
         {{"A/BACKUPFO/ONE.TXT", "one"}}},
        {"XCOPY \\ C:\\OLD\\ /S",
         "",
         1,
         "Cannot perform a cyclic copy\r\n",
         {{"C/OLD/SRC", nullptr}}},
        {"XCOPY SRC\\ONE.TXT SRC",
         "",
         1,
         "Reading source file(s)...\r\nC:\\SRC\\ONE.TXT\r\nFile cannot be copied onto itself\r\n"
         "        0 File(s) copied\r\n",
         {{"C/SRC/ONE.TXT", "one"}}},
        {"XCOPY NONE.TXT A:\\",
         "",
         0,
         "Reading source file(s)...\r\nFile not found - C:\\NONE.TXT\r\n        0 File(s) "
         "copied\r\n",
         {}},
        {"XCOPY", "", 1, "Required parameter missing\r\n", {}},
        {"XCOPY A B C", "", 1, "Too many parameters\r\n", {}},
        {"XCOPY SRC A: /Z", "", 1, "Invalid switch - Z\r\n", {{"A/ONE.TXT", nullptr}}},
        {"XCOPY /?", "", 0, "Copies files and the directories under them...", {}},
    });
}

TEST_F(TreeCommands, DeltreeDeletesWhatItIsGiven) {
    // Keys that are not offered are passed over, so "q?\r\nN" counts as "N", shown as it was
    // typed. With a wildcard each match is asked for by itself, and the directory that holds them
    // stays even when its files go.
    run_table({
        {"DELTREE OLD",
         "y",
         0,
         "Delete directory \"C:\\OLD\" and all its subdirectories? [yn] y\r\nDeleting "
         "C:\\OLD...\r\n",
         {{"C/OLD", nullptr}, {"C/SRC/ONE.TXT", "one"}}},
        {"DELTREE OLD",
         "n",
         0,
         "Delete directory \"C:\\OLD\" and all its subdirectories? [yn] n\r\n",
         {{"C/OLD/KEEP.TXT", "keep"}}},
        {"DELTREE OLD",
         "q?\r\nN\r\n",
         0,
         "Delete directory \"C:\\OLD\" and all its subdirectories? [yn] N\r\n",
         {{"C/OLD/KEEP.TXT", "keep"}}},
        // No answer deletes nothing and does not hang.
        {"DELTREE OLD",
         "",
         1,
         "Delete directory \"C:\\OLD\" and all its subdirectories? [yn] \r\n",
         {{"C/OLD/KEEP.TXT", "keep"}}},
        {"DELTREE /Y OLD SRC\\ONE.TXT",
         "",
         0,
         "Deleting C:\\OLD...\r\nDeleting C:\\SRC\\ONE.TXT...\r\n",
         {{"C/OLD", nullptr}, {"C/SRC/ONE.TXT", nullptr}, {"C/SRC/TWO.TXT", "two"}}},
        {"DELTREE SRC\\*.*",
         "yn",
         0,
         "Delete file \"C:\\SRC\\ONE.TXT\"? [yn] y\r\nDeleting C:\\SRC\\ONE.TXT...\r\n"
         "Delete file \"C:\\SRC\\TWO.TXT\"? [yn] n\r\n",
         {{"C/SRC/ONE.TXT", nullptr}, {"C/SRC/TWO.TXT", "two"}, {"C/SRC", "<dir>"}}},
        {"DELTREE /Y SRC\\ONE.TXTLONG",
         "",
         0,
         "Deleting C:\\SRC\\ONE.TXT...\r\n",
         {{"C/SRC/ONE.TXT", nullptr}, {"C/SRC/TWO.TXT", "two"}}},
        {"DELTREE /Y NONE", "", 1, "File not found\r\n", {}},
        {"DELTREE", "", 1, "Required parameter missing\r\n", {}},
        {"DELTREE /Y /S OLD", "", 1, "Invalid switch - S\r\n", {{"C/OLD/KEEP.TXT", "keep"}}},
        {"DELTREE /Y Q:\\X", "", 1, "Invalid drive specified\r\n", {}},
        {"DELTREE /?", "", 0, "Deletes a directory with all its files and subdirectories...", {}},
    });
    // Read-only files go too, as DELTREE takes files whatever their attributes.
    fixture();
    chmod(machine.host_path("C/OLD/KEEP.TXT").c_str(), 0444);
    Outcome run = run_c(machine, "DELTREE /Y OLD");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(machine.exists("C/OLD"));
    // A link in the tree to another directory of the drive leaves that
    // directory's files alone.
    fixture();
    // The text of the link is taken from where the link lies: "../SRC" seen from C/OLD is C/SRC.
    // The run must delete KEEP.TXT, stop at the link with its message and leave both files of SRC
    // in place.
    ASSERT_EQ(symlink("../SRC", machine.host_path("C/OLD/LINK").c_str()), 0);
    run = run_c(machine, "DELTREE /Y OLD");
    EXPECT_EQ(run.out, "Deleting C:\\OLD...\r\nAccess denied\r\n");
    EXPECT_EQ(machine.read_file("C/SRC/ONE.TXT"), "one");
    EXPECT_EQ(machine.read_file("C/SRC/TWO.TXT"), "two");
    EXPECT_FALSE(machine.exists("C/OLD/KEEP.TXT"));
}

// More names than the interpreter holds at once: every file still moved,
// then deleted.
TEST_F(TreeCommands, MoveAndDeltreeOfMoreFilesThanOneTableHolds) {
    constexpr int FILES = 4200;
    mkdir(machine.host_path("C/MANY").c_str(), 0755);
    mkdir(machine.host_path("C/DEST").c_str(), 0755);
    for (int i = 0; i < FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C/MANY/F%05d.DAT", i);
        machine.write_file(name, "");
    }
    Outcome run = run_c(machine, "MOVE MANY\\*.* DEST");
    EXPECT_EQ(run.status, 0);
    int moved = 0;
    // Each "[ok]\r\n" is one file moved. The step of 6 is the length of that text, four characters
    // and the line end, so the next search begins right after it.
    for (size_t at = 0; (at = run.out.find("[ok]\r\n", at)) != std::string::npos; at += 6) ++moved;
    EXPECT_EQ(moved, FILES);
    EXPECT_TRUE(machine.exists("C/DEST/F04199.DAT"));
    EXPECT_FALSE(machine.exists("C/MANY/F04199.DAT"));
    EXPECT_FALSE(machine.exists("C/MANY/F00000.DAT"));

    // All 4200 files are now in DEST. The pattern names what is in the directory and not the
    // directory itself, so DEST must still be there at the end.
    run = run_c(machine, "DELTREE /Y DEST\\*.*");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(machine.exists("C/DEST/F04199.DAT"));
    EXPECT_FALSE(machine.exists("C/DEST/F04096.DAT"));
    EXPECT_TRUE(machine.exists("C/DEST"));
}

TEST_F(CommandCom, NamesThatAreNotEightDotThreeOrAreDevicesAreRefused) {
    // A second dot cannot be mended by cutting and is refused, as are the names of devices such as
    // COM1 and LPT2. Each command refuses in its own words, and the files looked for below show
    // that nothing was made on the host under such a name.
    const OutputCase cases[] = {
        {"ECHO x > A.B.C", 1, "File creation error\r\n"},
        // A longer name is no fault: it is cut to 8.3.
        {"ECHO x > TWELVELETTER.TXT", 0, ""},
        {"ECHO x > COM1", 1, "File creation error\r\n"},
        {"ECHO x > CLOCK$", 1, "File creation error\r\n"},
        {"COPY README.TXT A.B.C", 1, "File creation error\r\n        0 File(s) copied\r\n"},
        {"COPY README.TXT AUX", 1, "File creation error\r\n        0 File(s) copied\r\n"},
        {"MD A.B.C", 1, "Unable to create directory\r\n"},
        {"MD LPT2", 1, "Unable to create directory\r\n"},
        {"REN README.TXT A.B.C", 1, "Duplicate file name or File not found\r\n"},
        {"TYPE COM2", 1, "File not found\r\n"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
    }
    for (const char* left :
         {"C/A.B.C", "C/TWELVELETTER.TXT", "C/COM1", "C/CLOCK$", "C/AUX", "C/LPT2"}) {
        EXPECT_FALSE(machine.exists(left)) << left;
    }
    EXPECT_EQ(machine.read_file("C/README.TXT"), "hello");
    EXPECT_EQ(machine.read_file("C/TWELVELE.TXT"), "x\r\n");
    // Host names the machine cannot show are hidden from DIR.
    machine.write_file("C/\xc3\x89T\xc3\x89.TXT", "utf-8 name");
    machine.write_file("C/long-host-name.txt", "long");
    Outcome run = run_c(machine, "DIR");
    EXPECT_EQ(run.out.find("long"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xc3\x89"), std::string::npos) << run.out;
    // The four are MENU, NOTES.TXT, README.TXT and the TWELVELE.TXT made by the table. The two
    // host files written just above must not be counted, just as they are not listed.
    EXPECT_NE(run.out.find("        4 file(s) "), std::string::npos) << run.out;
}

// Every name a command or a redirection is given is cut to 8.3, each part,
// so that the name a file was made with finds it again. One after the
// other on one machine: each case sees what the ones before it left.
TEST_F(CommandCom, LongNamesAreCutToEightDotThreeEverywhere) {
    // Cutting keeps 8 letters of the name and 3 of the extension, so VERYLONGNAME.TEXT and
    // VERYLONGOTHER.TEXT are both VERYLONG.TEX, and LONGDIRNAME and LONGDIRNAMEX are both
    // LONGDIRN. The order matters: the directory cannot be removed until its file is deleted, and
    // the joining has to come before that.
    struct Case {
        const char* command;
        int status;
        const char* output;  // exact
        const char* file;    // exists afterwards, or null
    } cases[] = {
        {"COPY README.TXT VERYLONGNAME.TEXT", 0, "        1 File(s) copied\r\n", "C/VERYLONG.TEX"},
        {"TYPE VERYLONGNAME.TEXT", 0, "hello", nullptr},
        {"TYPE VERYLONGOTHER.TEXT", 0, "hello", nullptr},
        {"IF EXIST VERYLONGNAME.TEXTUAL ECHO there", 0, "there\r\n", nullptr},
        {"REN VERYLONGNAME.TEXT RENAMEDLONG.TXTS", 0, "", "C/RENAMEDL.TXT"},
        {"DEL RENAMEDLONGER.TXT", 0, "", nullptr},
        {"MD LONGDIRNAME", 0, "", "C/LONGDIRN"},
        {"ECHO x > LONGDIRNAME\\ABCDEFGHIJ.TXT", 0, "", "C/LONGDIRN/ABCDEFGH.TXT"},
        {"ECHO y >> LONGDIRNAMES\\ABCDEFGHIJK.TXT", 0, "", "C/LONGDIRN/ABCDEFGH.TXT"},
        {"cat < LONGDIRNAME\\ABCDEFGHIJ.TXT", 0, "x\r\ny\r\n", nullptr},
        {"FOR %f IN (LONGDIRNAME\\*.TXT) DO TYPE %f", 0,
         "\r\nC:\\>TYPE LONGDIRN\\ABCDEFGH.TXT\r\nx\r\ny\r\n", nullptr},
        {"LONGPROGRAM x", 0, "long program x\r\n", nullptr},
        {"TYPE LONGDIRNAME\\ABCDEFGHIJ.TXT", 0, "x\r\ny\r\n", nullptr},
        {"COPY LONGDIRNAME\\ABCDEFGHIJ.TXT+README.TXT JOINEDLONG.TXT", 0,
         "LONGDIRN\\ABCDEFGH.TXT\r\nREADME.TXT\r\n        1 File(s) copied\r\n", "C/JOINEDLO.TXT"},
        {"CD LONGDIRNAME", 0, "", nullptr},
        {"RD LONGDIRNAMEX", 1, "Invalid path, not directory,\r\nor directory not empty\r\n",
         nullptr},
        {"DEL LONGDIRNAME\\ABCDEFGHIJ.TXT", 0, "", nullptr},
        {"RD LONGDIRNAMEX", 0, "", nullptr},
    };
    // Eight letters are what is left of LONGPROGRAM, so this is the file the case "LONGPROGRAM x"
    // has to find. It is written before the loop since the cases run in turn.
    machine.write_file("C/LONGPROG.BAT", "@ECHO long program %1\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
        if (c.file != nullptr) {
            EXPECT_TRUE(machine.exists(c.file));
        }
    }
    EXPECT_FALSE(machine.exists("C/VERYLONG.TEX"));
    EXPECT_FALSE(machine.exists("C/RENAMEDL.TXT"));
    EXPECT_FALSE(machine.exists("C/LONGDIRN"));
    // The joined file goes on with "hello" and a Ctrl-Z; the first 6 bytes, two lines of a letter
    // and a line end, are enough to show that the source with the long name was read.
    EXPECT_EQ(machine.read_file("C/JOINEDLO.TXT").substr(0, 6), "x\r\ny\r\n");
}

// "/?" after any built-in shows its help instead of doing its work: what
// it does, then its form with its own name, in lines that fit the screen.
TEST_F(CommandCom, HelpOfEveryBuiltin) {
    const char* names[] = {
        "DIR",    "COPY",  "TYPE",  "DEL",   "ERASE",  "REN",   "RENAME",   "MD",       "MKDIR",
        "CD",     "CHDIR", "RD",    "RMDIR", "CLS",    "ECHO",  "VER",      "SET",      "PATH",
        "DATE",   "TIME",  "BREAK", "EXIT",  "REM",    "PAUSE", "PROMPT",   "IF",       "GOTO",
        "SHIFT",  "FOR",   "CALL",  "VOL",   "VERIFY", "MEM",   "TRUENAME", "LOADHIGH", "LH",
        "DOSKEY", "SORT",  "FIND",  "MORE",  "MOVE",   "XCOPY", "DELTREE"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // After other words too, but for the commands whose words are text.
        bool text = std::strcmp(name, "ECHO") == 0 || std::strcmp(name, "REM") == 0;
        for (const std::string& line : {std::string(name) + " /?", std::string(name) + " x /?"}) {
            // ECHO and REM answer "/?" when it comes first, but after another word it is part of
            // their text, so the second form is left out for them.
            if (text && line.find(" x ") != std::string::npos) continue;
            Outcome run = run_c(machine, line);
            EXPECT_EQ(run.status, 0);
            // The line after this takes the last two characters, which needs at least two. An
            // ASSERT stops here instead of letting substr throw on an empty output.
            ASSERT_GE(run.out.size(), 2u);
            EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
            bool form = false;  // a line that begins with the name
            size_t start = 0;
            for (size_t end; (end = run.out.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                std::string text = run.out.substr(start, end - start);
                EXPECT_LT(text.size(), 80u) << text;
                // Takes the blanks off the front. For a line without any other character the
                // search gives npos, and the erase then empties the whole line.
                text.erase(0, text.find_first_not_of(' '));
                // The word boundary after the name matters: without it a line beginning with
                // RENAME would count as the form of REN, and one with DELTREE as that of DEL.
                form = form || std::regex_search(text, std::regex(std::string("^") + name + "\\b"));
            }
            EXPECT_TRUE(form) << run.out;
        }
    }
    // A message or a remark that speaks of "/?" is one.
    EXPECT_EQ(run_c(machine, "ECHO Type DIR /? for help").out, "Type DIR /? for help\r\n");
    EXPECT_EQ(run_c(machine, "REM see /? below").out, "");
    // The switches of DOS 6 are in DIR's and COPY's.
    for (const char* sw : {"/P", "/W", "/A", "/O", "/S", "/B", "/L", "/C", "DIRCMD"}) {
        EXPECT_NE(run_c(machine, "DIR /?").out.find(sw), std::string::npos) << sw;
    }
    for (const char* sw : {"/A", "/B", "/V", "/Y", "/-Y"}) {
        EXPECT_NE(run_c(machine, "COPY /?").out.find(sw), std::string::npos) << sw;
    }
    // Nothing was done: no directory made, no file deleted, nothing exits.
    EXPECT_FALSE(machine.exists("C/X"));
    EXPECT_EQ(machine.read_file("C/README.TXT"), "hello");
}

TEST_F(CommandCom, TruenameLoadhighAndDeleteTable) {
    // X.TXT gives MENU a second file, so that the last case can keep one and delete the other in
    // one run. The cases follow each other on one machine: the "n" to MENU\*.* must leave both
    // files for it.
    machine.write_file("C/A.TXT", "a");
    machine.write_file("C/B.TXT", "b");
    machine.write_file("C/MENU/X.TXT", "x");
    struct Case {
        const char* command;
        const char* input;
        int status;
        const char* output;  // exact
    } cases[] = {
        {"TRUENAME", "", 0, "C:\\\r\n"},
        {"TRUENAME menu\\..\\readme.txt", "", 0, "C:\\README.TXT\r\n"},
        {"TRUENAME MENU\\VERYLONGNAME.TEXT", "", 0, "C:\\MENU\\VERYLONG.TEX\r\n"},
        {"TRUENAME *.T*", "", 0, "C:\\????????.T??\r\n"},
        {"TRUENAME MENU\\MA?N.*", "", 0, "C:\\MENU\\MA?N.???\r\n"},
        {"TRUENAME nul", "", 0, "C:/NUL\r\n"},
        {"TRUENAME A:CON.TXT", "", 0, "A:/CON\r\n"},
        {"TRUENAME NOSUCH\\X", "", 1, "Path not found\r\n"},
        {"TRUENAME Q:X", "", 1, "Invalid drive specified\r\n"},
        {"TRUENAME A B", "", 1, "Too many parameters\r\n"},
        {"LH ECHO loaded high", "", 0, "loaded high\r\n"},
        {"LOADHIGH /L:1,2000 /S TYPE README.TXT", "", 0, "hello"},
        {"LH", "", 1, "Required parameter missing\r\n"},
        {"LH NOSUCH", "", 254, "Bad command or file name\r\n"},
        {"DEL /X A.TXT", "", 1, "Invalid switch - X\r\n"},
        {"DEL /P *.TXT", "nyq", 1,
         "C:\\A.TXT,    Delete (Y/N)?\r\nC:\\B.TXT,    Delete (Y/N)?\r\n"
         "C:\\NOTES.TXT,    Delete (Y/N)?\r\n"},
        {"DEL MENU\\*.*", "n\r\n", 0,
         "All files in directory will be deleted!\r\nAre you sure (Y/N)?"},
        {"DEL /P MENU", "ny", 0,
         "C:\\MENU\\MAIN.MNU,    Delete (Y/N)?\r\nC:\\MENU\\X.TXT,    Delete (Y/N)?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
    }
    // "n" kept A.TXT, "y" took B.TXT, "q" is no answer and the end of input
    // ended the questions; MENU's file went at its own question.
    EXPECT_TRUE(machine.exists("C/A.TXT"));
    EXPECT_FALSE(machine.exists("C/B.TXT"));
    EXPECT_TRUE(machine.exists("C/NOTES.TXT"));
    EXPECT_TRUE(machine.exists("C/README.TXT"));
    EXPECT_FALSE(machine.exists("C/MENU/X.TXT"));
    EXPECT_TRUE(machine.exists("C/MENU/MAIN.MNU"));
}

// SORT, FIND and MORE are the machine's own, ahead of the host's programs
// of those names, with their switches, in pipes and with redirection.
TEST_F(CommandCom, TheMachinesFilters) {
    // Text behind the Ctrl-Z must not come out of any filter. The small and capital first letters
    // and the empty line are there for SORT, which puts the empty line first and Apple before
    // banana.
    machine.write_file("C/R.TXT",
                       "pear\r\nApple\r\nbanana\r\n\r\ncherry\r\n\x1a"
                       "after the end\r\n");
    // The last line has no line end, and the filters add one in their output. The first letters
    // order the lines differently from the later columns: from column 2 on, " one" comes before "y
    // three" and "z two".
    machine.write_file("C/COL.TXT", "x one\r\nzz two\r\nay three");
    // FIND's statuses are 0 for a match, 1 for none and 2 for an error. /N numbers the lines as
    // they come in: behind SORT the empty line is 1, so Apple is 2, cherry 4 and pear 5. /C gives
    // 3 for R.TXT, from pear, Apple and cherry. The case that types SORTED.TXT needs the one
    // before it, which makes the file.
    struct Case {
        const char* command;
        int status;
        const char* output;  // exact
    } cases[] = {
        {"SORT < R.TXT", 0, "\r\nApple\r\nbanana\r\ncherry\r\npear\r\n"},
        {"sort /r < R.TXT", 0, "pear\r\ncherry\r\nbanana\r\nApple\r\n\r\n"},
        {"SORT /+2 < COL.TXT", 0, "x one\r\nay three\r\nzz two\r\n"},
        {"SORT /R /+3 COL.TXT", 0, "x one\r\nzz two\r\nay three\r\n"},
        {"SORT.EXE COL.TXT", 0, "ay three\r\nx one\r\nzz two\r\n"},
        {"SORT /X < R.TXT", 1, "SORT: Invalid switch - /X\r\n"},
        {"SORT NOSUCH.TXT", 1, "SORT: File not found - NOSUCH.TXT\r\n"},
        {"FIND \"an\" R.TXT", 0, "\r\n---------- R.TXT\r\nbanana\r\n"},
        {"FIND \"AN\" R.TXT", 1, "\r\n---------- R.TXT\r\n"},
        {"FIND /I \"AN\" < R.TXT", 0, "banana\r\n"},
        {"FIND /V /N \"e\" r.txt col.txt", 0,
         "\r\n---------- R.TXT\r\n[3]banana\r\n[4]\r\n\r\n---------- COL.TXT\r\n[2]zz two\r\n"},
        {"FIND /C \"e\" R.TXT COL.TXT", 0,
         "\r\n---------- R.TXT: 3\r\n\r\n---------- COL.TXT: 2\r\n"},
        {"FIND /C \"zz\" < COL.TXT", 0, "1\r\n"},
        {"FIND \"say \"\"hi\"\"\" R.TXT", 1, "\r\n---------- R.TXT\r\n"},
        {"FIND \"x\" NOSUCH.TXT", 2, "FIND: File not found - NOSUCH.TXT\r\n"},
        {"FIND an R.TXT", 2, "FIND: Parameter format not correct\r\n"},
        {"FIND /Q \"an\" R.TXT", 2, "FIND: Invalid switch - /Q\r\n"},
        {"TYPE R.TXT | SORT | FIND /N \"e\"", 0, "[2]Apple\r\n[4]cherry\r\n[5]pear\r\n"},
        {"SORT < COL.TXT > SORTED.TXT", 0, ""},
        {"TYPE SORTED.TXT", 0, "ay three\r\nx one\r\nzz two\r\n"},
        {"MORE < COL.TXT", 0, "x one\r\nzz two\r\nay three\r\n"},
        {"TYPE COL.TXT | MORE", 0, "x one\r\nzz two\r\nay three\r\n"},
        {"MORE R.TXT", 0, "pear\r\nApple\r\nbanana\r\n\r\ncherry\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome run = run_c(machine, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.output);
    }
    // FIND's status is the ERRORLEVEL a batch tests.
    Outcome run = batch(
        "@ECHO OFF\r\nFIND \"zz\" COL.TXT > NUL\r\nIF NOT ERRORLEVEL 1 ECHO found\r\n"
        "FIND \"qq\" COL.TXT > NUL\r\nIF ERRORLEVEL 1 ECHO not found\r\n");
    // The first FIND has a match and leaves level 0, so NOT ERRORLEVEL 1 holds. The second has
    // none and leaves 1. Sending their output to NUL must not change the level.
    EXPECT_EQ(run.out, "found\r\nnot found\r\n");
    // A program of the name on the machine's drives still comes first.
    machine.write_file("C/SORT.BAT", "@ECHO the batch\r\n");
    // SORT.BAT lies in the current directory, and the word typed is looked for there before the
    // built-in filter gets its turn. The redirected input is simply not read by the batch.
    EXPECT_EQ(run_c(machine, "SORT < COL.TXT").out, "the batch\r\n");
}

}  // namespace
