// A fresh machine (drive C in a temporary folder) with the fake console
// and the kit started, for every kit test; and small readers of what the
// user sees.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/video.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"
#include "tests/e2e/screen_text.h"

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override { start(false); }
    void TearDown() override {
        kit_end();
        machine_.remove();
    }
    // Starts again on a monochrome display.
    void restart_mono() {
        kit_end();
        start(true);
    }
    std::string host_path(const char* name) const { return folder_ + "/C/" + name; }

    static std::string text(int row, int col, int length) {
        return fake_screen_text(row, col, length);
    }
    // Every beep so far as "tone/ticks" words, for comparing in one line.
    static std::string beeps() {
        std::string out;
        for (int i = 0; i < fake_beep_count(); ++i) {
            FakeBeep b = fake_beep(i);
            if (!out.empty()) out += ' ';
            out += std::to_string(b.tone) + "/" + std::to_string(b.ticks);
        }
        return out;
    }
    // Fills the screen with a pattern of characters and attributes, so that
    // a restore can be told from a blank screen.
    static void paint_pattern() {
        uint8_t* video = video_memory();
        for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
            video[2 * i] = static_cast<uint8_t>('A' + i % 26);
            video[2 * i + 1] = static_cast<uint8_t>(1 + i % 127);
        }
    }
    static std::string video_copy() {
        return std::string(reinterpret_cast<const char*>(video_memory()), VIDEO_BYTES);
    }

  private:
    void start(bool mono) {
        ASSERT_TRUE(machine_.make("tavokit", {"C"}));
        folder_ = machine_.path();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        fake_console_install(mono);
        ASSERT_EQ(kit_start(), 0);
        fake_set_idle_limit(2000);
    }
    MachineFolder machine_;
    std::string folder_;
};
