// A throwaway machine for the file tests: a fresh host folder with a drive
// C (and its \MENU), started in-process, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"

// Tests that derive from this class work on drive C through two doors: the code under test uses
// DOS names, while the helpers reach the same files directly through the host folder. SetUp must
// create the folders before the machine starts on them.
class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-formats-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
        // the result is read from pattern.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "C" / "MENU");
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    void TearDown() override {
        // Disarms the fault kinds in this range, so that a fault left unused does not reach the
        // next test.
        for (int kind = FAULT_OPEN; kind <= FAULT_CLOSE; ++kind) dos_inject_fault(kind, DOS_OK, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Host path of a file of drive C, given without the drive: "MENU/X".
    std::filesystem::path host(const std::string& relative) const {
        return folder_ / "C" / relative;
    }
    std::vector<uint8_t> slurp(const std::string& relative) const {
        // A missing file gives an empty vector, not an error.
        std::ifstream in(host(relative), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void spill(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(host(relative), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(host(relative));
    }
    // The order of directory entries is unspecified; sort before comparing more than one name.
    std::vector<std::string> names(const std::string& dir) const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(host(dir)))
            out.push_back(e.path().filename());
        return out;
    }

    std::filesystem::path folder_;
};
