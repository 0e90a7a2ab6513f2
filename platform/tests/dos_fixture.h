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

#include "platform/dos.h"

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavo-dos-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "A");
        std::filesystem::create_directories(folder_ / "C");
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    void TearDown() override {
        dos_set_critical_trap(nullptr);
        std::error_code ignored;
        std::filesystem::permissions(folder_ / "C", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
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

    std::filesystem::path folder_;
};

// Root reads and writes whatever the permissions say.
inline bool running_as_root() {
    return geteuid() == 0;
}
