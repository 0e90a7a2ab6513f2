// The printer device: text mode's carriage returns, a file sink and a
// command sink, and the status that says ready only when it can be written.
#include <signal.h>

#include <fstream>
#include <string>

#include "platform/tests/dos_fixture.h"

namespace {

class DosPrinterTest : public DosTest {
  protected:
    // Starts the machine again with the printer going to `sink`.
    void use_printer(const std::string& sink) {
        setenv("TAVO_PRINTER", sink.c_str(), 1);
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        unsetenv("TAVO_PRINTER");
    }
    int print(const char* dos_name, const std::string& text) {
        int handle = 0;
        int error = dos_open(dos_name, DOS_WRITE, &handle);
        if (error != DOS_OK) return error;
        int done = 0;
        error = dos_write(handle, text.data(), static_cast<int>(text.size()), &done);
        int closed = dos_close(handle);
        if (error == DOS_OK && done != static_cast<int>(text.size())) error = DOS_WRITE_FAULT;
        return error != DOS_OK ? error : closed;
    }
};

TEST_F(DosPrinterTest, TextModePutsACarriageReturnBeforeEveryLineFeed) {
    std::string out = host("PRINTER.OUT").string();
    use_printer(out);
    const struct {
        std::string in, out;
    } cases[] = {
        {"A\nB\n", "A\r\nB\r\n"},
        {"A\r\nB", "A\r\nB"},  // one there already is not doubled
        {"\n\n", "\r\n\r\n"},
        {"\x1bG"
         "x"
         "\x1bH\f\n",
         "\x1bG"
         "x"
         "\x1bH\f\r\n"},
        {std::string(3000, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) s += "\r\n";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(out);
        ASSERT_EQ(print("PRN", c.in), DOS_OK);
        EXPECT_EQ(slurp("PRINTER.OUT"), c.out) << c.in.substr(0, 20);
    }
    // Across writes of one job: the CR ending one write counts for the next.
    make_dir("C/MENU");
    std::filesystem::remove(out);
    int handle = 0, done = 0;
    ASSERT_EQ(dos_open("C:\\MENU\\prn.txt", DOS_WRITE, &handle), DOS_OK);
    ASSERT_EQ(dos_write(handle, "X\r", 2, &done), DOS_OK);
    ASSERT_EQ(dos_write(handle, "\nY\n", 3, &done), DOS_OK);
    EXPECT_EQ(done, 3);  // the count is of the program's bytes
    ASSERT_EQ(dos_close(handle), DOS_OK);
    EXPECT_EQ(slurp("PRINTER.OUT"), "X\r\nY\r\n");
    EXPECT_FALSE(exists("C/MENU/PRN.TXT"));
}

TEST_F(DosPrinterTest, AFileSinkIsAppendedTo) {
    use_printer(host("PRINTER.OUT").string());
    make_file("PRINTER.OUT", "old\r\n");
    EXPECT_EQ(bios_printer_status(0), 0x90);
    ASSERT_EQ(print("LPT1", "new\n"), DOS_OK);
    EXPECT_EQ(slurp("PRINTER.OUT"), "old\r\nnew\r\n");
    EXPECT_EQ(bios_printer_status(1), 0x28);  // there is one printer
}

TEST_F(DosPrinterTest, APrinterThatCannotBeWrittenIsNotReady) {
    use_printer(host("NOWHERE/PRINTER.OUT").string());
    EXPECT_EQ(bios_printer_status(0), 0x28);
    int16_t flag = 0;
    dos_set_critical_trap(&flag);
    EXPECT_EQ(print("PRN", "x\n"), DOS_DRIVE_NOT_READY);
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(exists("NOWHERE"));
}

TEST_F(DosPrinterTest, ACommandSinkGetsEachJobOnItsInput) {
    std::string out = host("PIPED.OUT").string();
    use_printer("|cat >> '" + out + "'");
    EXPECT_EQ(bios_printer_status(0), 0x90);
    ASSERT_EQ(print("PRN", "one\n"), DOS_OK);
    ASSERT_EQ(print("PRN", "two\n"), DOS_OK);
    // Each close waited for its job, so both are there, in order.
    EXPECT_EQ(slurp("PIPED.OUT"), "one\r\ntwo\r\n");
}

TEST_F(DosPrinterTest, ACopyOfAPrinterHandleKeepsTheJobOpen) {
    std::string out = host("PIPED.OUT").string();
    use_printer("|cat > '" + out + "'");
    int handle = 0, copy = 0, done = 0;
    ASSERT_EQ(dos_open("PRN", DOS_WRITE, &handle), DOS_OK);
    ASSERT_EQ(dos_dup(handle, &copy), DOS_OK);
    ASSERT_EQ(dos_write(handle, "a\n", 2, &done), DOS_OK);
    ASSERT_EQ(dos_close(handle), DOS_OK);
    ASSERT_EQ(dos_write(copy, "b\n", 2, &done), DOS_OK);  // text mode goes with the copy
    ASSERT_EQ(dos_close(copy), DOS_OK);
    EXPECT_EQ(slurp("PIPED.OUT"), "a\r\nb\r\n");
}

TEST_F(DosPrinterTest, ACommandThatIsMissingOrFailsIsReported) {
    use_printer("|tavo-no-such-print-command-here");
    EXPECT_EQ(bios_printer_status(0), 0x28);
    EXPECT_EQ(print("PRN", "x\n"), DOS_DRIVE_NOT_READY);
    use_printer("|false");
    EXPECT_EQ(bios_printer_status(0), 0x90);  // found, and it may still fail
    EXPECT_EQ(print("PRN", "x\n"), DOS_WRITE_FAULT);
    use_printer("|");
    EXPECT_EQ(bios_printer_status(0), 0x28);
}

// A command that takes nothing of its job is a printer that is not ready:
// the job fails, and the command does not go on running.
TEST_F(DosPrinterTest, ACommandThatTakesNothingIsNotReadyAndIsEnded) {
    std::string pid_file = host("JOB.PID").string();
    struct Case {
        const char* name;
        size_t bytes;  // more than a pipe holds makes the write itself wait
    } cases[] = {{"small_job", 100}, {"large_job", 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(pid_file.c_str());
        use_printer("|echo $$ > '" + pid_file + "'; exec sleep 60");
        int handle = 0;
        ASSERT_EQ(dos_open("PRN", DOS_WRITE, &handle), DOS_OK);
        std::string text(c.bytes, 'x');
        int done = 0;
        int written = dos_write(handle, text.data(), static_cast<int>(text.size()), &done);
        if (c.bytes > 100000) {
            EXPECT_EQ(written, DOS_WRITE_FAULT);
            // Once stalled, the job fails at once.
            EXPECT_EQ(dos_write(handle, "y", 1, &done), DOS_WRITE_FAULT);
        } else {
            EXPECT_EQ(written, DOS_OK);
        }
        EXPECT_EQ(dos_close(handle), DOS_WRITE_FAULT);
        std::ifstream in(pid_file);
        pid_t pid = 0;
        ASSERT_TRUE(in >> pid);
        EXPECT_NE(kill(pid, 0), 0) << "the print command is gone";
    }
}

TEST_F(DosPrinterTest, ACommandThatTakesItsJobAndEndsWellIsAGoodPrint) {
    std::string out = host("SLOW.OUT").string();
    use_printer("|sleep 1; cat > '" + out + "'");
    EXPECT_EQ(print("PRN", "late\n"), DOS_OK);
    // It took the job and then failed.
    use_printer("|cat > /dev/null; exit 3");
    EXPECT_EQ(print("PRN", "x\n"), DOS_WRITE_FAULT);
}

}  // namespace
