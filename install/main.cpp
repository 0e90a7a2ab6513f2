// INSTALL: run from the directory that holds the system's files.
#include "install/installer.h"
#include "kit/video.h"
#include "platform/dos.h"

namespace {
InstallState state;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    install_main(&state);
    kit_end();
    return 0;
}
