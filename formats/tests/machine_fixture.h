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

#include "platform/dos/dos.h"
#include "tests/e2e/machine_folder.h"

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.make("tavo-formats", {"C/MENU"}));
        folder_ = machine_.path();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    void TearDown() override {
        for (int kind = FAULT_OPEN; kind <= FAULT_CLOSE; ++kind) dos_inject_fault(kind, DOS_OK, 0);
        machine_.remove();
    }
    // Host path of a file of drive C, given without the drive: "MENU/X".
    std::filesystem::path host(const std::string& relative) const {
        return folder_ / "C" / relative;
    }
    std::vector<uint8_t> slurp(const std::string& relative) const {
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
    std::vector<std::string> names(const std::string& dir) const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(host(dir)))
            out.push_back(e.path().filename());
        return out;
    }

    MachineFolder machine_;
    std::filesystem::path folder_;
};
