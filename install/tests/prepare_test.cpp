// Bringing a machine's programs up to the installed diskette's: a start with
// nothing changed reads no program, and every change, of the installation
// or of the machine's copies, is still found and mended.
#include "install/prepare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/pty_screen.h"

namespace {

InstallState state;

constexpr size_t PROGRAM_SIZE = 256 * 1024;

std::string program_bytes(char fill) {
    std::string bytes(PROGRAM_SIZE, fill);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

// Bytes this process has read so far (every read call counts).
long long bytes_read() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char key[64];
    long long value = -1, rchar = -1;
    while (std::fscanf(f, "%63s %lld", key, &value) == 2)
        if (std::strcmp(key, "rchar:") == 0) rchar = value;
    std::fclose(f);
    return rchar;
}

class Prepare : public ::testing::Test {
  protected:
    TestMachine disk{false};  // its drive A stands for the installed diskette
    TestMachine machine{false};
    char error[512] = {};

    void SetUp() override {
        for (const char* name : {"TAVOMENU.EXE", "TAVOMENM.EXE", "COMMAND.COM"})
            disk.write_file(std::string("A/") + name, program_bytes('1'));
        disk.write_file("A/MAIN.MNU", "menu");
        mkdir(disk.host_path("A/MENU").c_str(), 0755);
        disk.write_file("A/MENU/NOTE.TXT", "note");
        // An installed machine whose programs are older than the diskette.
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        for (const char* name : {"C/MENU/TAVOMENU.EXE", "C/MENU/TAVOMENM.EXE", "C/COMMAND.COM"})
            machine.write_file(name, program_bytes('0'));
        machine.write_file("C/MENU/MAIN.MNU", "the user's");
        ASSERT_EQ(prepare(), PREPARE_OK) << error;
    }
    int prepare() {
        return prepare_machine(&state, machine.folder().c_str(), disk.host_path("A").c_str(), error,
                               sizeof error);
    }
    ino_t inode(const std::string& where) {
        struct stat st {};
        stat(machine.host_path(where).c_str(), &st);
        return st.st_ino;
    }
};

TEST_F(Prepare, AnUnchangedInstallationIsNotReadAgain) {
    EXPECT_EQ(machine.read_file("C/MENU/TAVOMENU.EXE"), program_bytes('1'));
    EXPECT_EQ(machine.read_file("A/MENU/NOTE.TXT"), "note");
    ino_t before = inode("C/MENU/TAVOMENM.EXE");
    long long start = bytes_read();
    ASSERT_GE(start, 0);
    ASSERT_EQ(prepare(), PREPARE_OK) << error;
    // Comparing the copies byte for byte would read each program twice.
    EXPECT_LT(bytes_read() - start, static_cast<long long>(PROGRAM_SIZE));
    EXPECT_EQ(inode("C/MENU/TAVOMENM.EXE"), before);
    EXPECT_EQ(machine.read_file("C/MENU/MAIN.MNU"), "the user's");

    // A torn stamp costs one comparison, and the next start is cheap again.
    std::string stamp = machine.read_file(PREPARE_STAMP_NAME);
    machine.write_file(PREPARE_STAMP_NAME, stamp.substr(0, stamp.size() / 2));
    ASSERT_EQ(prepare(), PREPARE_OK) << error;
    EXPECT_EQ(machine.read_file(PREPARE_STAMP_NAME), stamp);
    start = bytes_read();
    ASSERT_EQ(prepare(), PREPARE_OK) << error;
    EXPECT_LT(bytes_read() - start, static_cast<long long>(PROGRAM_SIZE));
}

// Each change after the first preparation, and what the next one must show.
TEST_F(Prepare, EveryChangeOfTheInstallationOrTheCopiesIsFound) {
    struct Case {
        const char* what;
        void (*change)(TestMachine& disk, TestMachine& machine);
        const char* where;   // on the machine
        const char* source;  // on the diskette
    } cases[] = {
        {"a new version of a program, of the same size",
         [](TestMachine& d, TestMachine&) { d.write_file("A/TAVOMENM.EXE", program_bytes('2')); },
         "C/MENU/TAVOMENM.EXE", "A/TAVOMENM.EXE"},
        {"the interpreter changed in place",
         [](TestMachine& d, TestMachine&) { d.write_file("A/COMMAND.COM", program_bytes('3')); },
         "C/COMMAND.COM", "A/COMMAND.COM"},
        {"a copy on the machine altered, of the same size",
         [](TestMachine&, TestMachine& m) {
             m.write_file("C/MENU/TAVOMENU.EXE", program_bytes('x'));
         },
         "C/MENU/TAVOMENU.EXE", "A/TAVOMENU.EXE"},
        {"a copy on drive A removed",
         [](TestMachine&, TestMachine& m) { unlink(m.host_path("A/MAIN.MNU").c_str()); },
         "A/MAIN.MNU", "A/MAIN.MNU"},
        {"a file added to the diskette's folder",
         [](TestMachine& d, TestMachine&) { d.write_file("A/MENU/NEW.TXT", "new"); },
         "A/MENU/NEW.TXT", "A/MENU/NEW.TXT"},
    };
    for (const Case& c : cases) {
        c.change(disk, machine);
        ASSERT_EQ(prepare(), PREPARE_OK) << c.what << ": " << error;
        EXPECT_EQ(machine.read_file(c.where), disk.read_file(c.source)) << c.what;
        EXPECT_FALSE(machine.read_file(c.where).empty()) << c.what;
    }
    EXPECT_EQ(machine.read_file("C/MENU/MAIN.MNU"), "the user's");
}

}  // namespace
