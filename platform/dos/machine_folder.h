// Where a host command finds the user's machine folder when it is not
// started inside a session: the folder given on its command line, else
// TAVO_MACHINE, else the user's own under $XDG_DATA_HOME/tavomenu, else
// ~/.local/share/tavomenu (the XDG base directories' place of user data).
// The tavomenu command and tavo-users use this one lookup, so both work on
// the same machine.
#pragma once

#include <cstddef>

enum MachineFolderSource : int {
    MACHINE_FOLDER_NONE = 0,   // no home folder to put it in
    MACHINE_FOLDER_GIVEN = 1,  // the command line's
    MACHINE_FOLDER_ENV = 2,    // TAVO_MACHINE
    MACHINE_FOLDER_XDG = 3,    // $XDG_DATA_HOME/tavomenu
    MACHINE_FOLDER_HOME = 4,   // ~/.local/share/tavomenu
};

// Writes the folder into `out` and returns where it came from; `given` is
// the command line's folder or nullptr. Relative XDG_DATA_HOME values are
// passed over, as the XDG rules say. MACHINE_FOLDER_NONE also when the
// folder does not fit `size`.
int machine_folder_lookup(const char* given, char* out, size_t size);
