// INSTALL: run from the directory that holds the system's files.
#include <cstdio>

#include "install/installer.h"
#include "kit/video.h"
#include "platform/dos/dos.h"

namespace {
InstallState state;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    int outcome = install_main(&state);
    kit_end();
    // Outside a session the screen goes back to the one of whoever started
    // INSTALL: what the last screen said must stay in sight. At the
    // machine's own prompt the prompt is now in \MENU, as on the PC; a host
    // shell does not move there, so it is told where to go.
    if (!machine_in_session()) {
        if (outcome == INSTALL_CONFIRMED) {
            std::printf("%s\n", INSTALL_FINAL_MESSAGE);
            if (!machine_state_handed_down() && state.host_dir[0] != '\0')
                std::printf("From this shell: cd '%s' && ./TAVOMENU.EXE\n", state.host_dir);
        } else if (outcome == INSTALL_FAILED) {
            char first[128], second[128];
            install_failure_lines(&state, first, second, sizeof first);
            std::printf("%s\n%s\n", first, second);
        }
    }
    return outcome == INSTALL_FAILED ? 1 : 0;
}
