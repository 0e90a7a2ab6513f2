// INSTALL: run from the directory that holds the system's files.
#include <cstdio>

#include "install/installer.h"
#include "kit/video.h"
#include "platform/dos.h"

namespace {
InstallState state;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    int outcome = install_main(&state);
    kit_end();
    // Started from a host shell, the screen goes back to the shell's: the
    // instruction must stay in sight.
    if (outcome == INSTALL_CONFIRMED && !machine_in_session())
        std::printf("%s\n", INSTALL_FINAL_MESSAGE);
    return 0;
}
