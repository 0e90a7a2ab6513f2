// The machine of the kit's fuzz targets: a temporary drive C, the fake
// console and the kit, started once per process.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/video.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"

// Removed when the process ends.
inline MachineFolder& fuzz_folder() {
    static MachineFolder folder;
    return folder;
}

inline bool fuzz_start_machine() {
    if (!fuzz_folder().make("tavokit-fuzz", {"C"})) return false;
    if (machine_start_for_test(fuzz_folder().path().c_str()) != DOS_OK) return false;
    fake_console_install();
    return kit_start() == 0;
}

// Sets the console up afresh for one input: empty script, blank screen.
inline void fuzz_reset_console() {
    fake_console_install();
    kit_end();
    kit_start();
}
