// A throwaway machine for the tests of the machine layer's operating system
// half: a host folder under /tmp with drives A and C, started in-process
// and removed afterwards, with helpers to make and read host files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"
#include "tests/e2e/machine_folder.h"

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.make("tavo-dos", {"A", "C"}));
        folder_ = machine_.path();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    void TearDown() override {
        dos_set_critical_trap(nullptr);
        machine_.remove();  // opens up the folders a test closed
    }
    // "C/MENU/MAIN.MNU": a path below the machine folder.
    std::filesystem::path host(const std::string& relative) const { return folder_ / relative; }
    void make_file(const std::string& relative, const std::string& bytes = "x") const {
        std::filesystem::create_directories(host(relative).parent_path());
        std::ofstream out(host(relative), std::ios::binary);
        out << bytes;
    }
    void make_dir(const std::string& relative) const {
        std::filesystem::create_directories(host(relative));
    }
    std::string slurp(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(host(relative)));
    }

    MachineFolder machine_;
    std::filesystem::path folder_;
};

// Root reads and writes whatever the permissions say.
inline bool running_as_root() {
    return geteuid() == 0;
}
