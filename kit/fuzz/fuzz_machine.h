// The machine of the kit's fuzz targets: a temporary drive C, the fake
// console and the kit, started once per process.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/video.h"
#include "platform/dos.h"
#include "platform/fake.h"

inline std::string& fuzz_folder() {
    static std::string folder;
    return folder;
}

inline void fuzz_remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_folder(), ignored);
}

inline bool fuzz_start_machine() {
    std::string folder = std::filesystem::temp_directory_path().string() + "/tavokit-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return false;
    fuzz_folder() = folder;
    std::atexit(fuzz_remove_folder);
    std::filesystem::create_directories(folder + "/C");
    if (machine_start_for_test(folder.c_str()) != DOS_OK) return false;
    fake_console_install();
    return kit_start() == 0;
}

// Sets the console up afresh for one input: empty script, blank screen.
inline void fuzz_reset_console() {
    fake_console_install();
    kit_end();
    kit_start();
}
