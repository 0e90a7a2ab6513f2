// COMMAND.COM: starts the machine and hands the command tail to the
// interpreter.
#include "command/shell.h"
#include "platform/dos/dos.h"

namespace {
CommandState state;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    command_init(&state);
    return command_main(&state, machine_command_tail());
}
