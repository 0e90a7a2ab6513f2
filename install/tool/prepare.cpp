// tavo-prepare: makes drive C of a machine the way INSTALL leaves it with its
// default answers, without asking: run from the diskette in drive A, the
// same installation step copies the files through the machine's command
// interpreter and writes the configuration. `make run` prepares its machine
// with it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/installer.h"
#include "platform/dos.h"

namespace {
InstallState state;
}

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(
            stderr,
            "usage: tavo-prepare MACHINE-FOLDER\n"
            "Installs the system from drive A onto drive C with INSTALL's default answers.\n");
        return 2;
    }
    // The interpreter that copies starts where this program stands: on the
    // diskette's root.
    char folder[PATH_MAX];
    if (realpath(argv[1], folder) == nullptr) {
        std::fprintf(stderr, "tavo-prepare: %s does not exist\n", argv[1]);
        return 1;
    }
    std::string diskette = std::string(folder) + "/A";
    if (chdir(diskette.c_str()) != 0 || machine_start_for_test(folder) != DOS_OK) {
        std::fprintf(stderr, "tavo-prepare: %s is not a machine folder with drives A and C\n",
                     argv[1]);
        return 1;
    }
    if (!dos_drive_exists(0) || !dos_drive_exists(2)) {
        std::fprintf(stderr,
                     "tavo-prepare: the machine needs drive A (the diskette) and drive C\n");
        return 1;
    }
    dos_set_drive(0);
    dos_chdir("\\");
    install_setup(&state, machine_is_mono());
    install_files(&state);
    int handle;
    if (dos_open("C:\\MENU\\TAVOCNFG.DAT", DOS_READ, &handle) != DOS_OK) {
        std::fprintf(stderr,
                     "tavo-prepare: the installation did not write C:\\MENU\\TAVOCNFG.DAT\n");
        return 1;
    }
    dos_close(handle);
    return 0;
}
