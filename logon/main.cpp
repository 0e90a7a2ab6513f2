// TAVOMENL: starts the machine and runs the logon dialogue with the
// handle letter and configuration of its command tail.
#include "logon/logon.h"
#include "platform/dos/bytes.h"
#include "platform/dos/dos.h"

namespace {
LogonState state;

// The user file lives on the drive the program was started from.
int program_drive() {
    const char* self = machine_arg(0);
    if (self != nullptr && self[0] != '\0' && self[1] == ':') {
        char letter = ascii_upper(self[0]);
        if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    }
    return dos_get_drive();
}
}  // namespace

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return LOGON_NO_TAIL;
    logon_init(&state);
    return logon_run(&state, machine_arg(1), machine_arg(2), program_drive());
}
