// tavo-prepare: makes drive C of a machine the way INSTALL leaves it with its
// default answers, without asking: run from the diskette in drive A, the
// same installation step copies the files through the machine's command
// interpreter and writes the configuration. `make run` prepares its machine
// with it.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/prepare.h"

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
    char folder[PATH_MAX];
    if (realpath(argv[1], folder) == nullptr) {
        std::fprintf(stderr, "tavo-prepare: %s does not exist\n", argv[1]);
        return 1;
    }
    char error[PATH_MAX + 100];
    if (prepare_drive_c(&state, folder, error, sizeof error) != PREPARE_OK) {
        std::fprintf(stderr, "tavo-prepare: %s\n", error);
        return 1;
    }
    return 0;
}
