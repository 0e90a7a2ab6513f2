// TAVOMENM, the menu program, started by the loader with the stack file's
// handle letter and the configuration on its command tail.
#include "kit/video.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    const char* args[2] = {};
    int count = machine_arg_count() - 1;
    if (count > 2) count = 2;
    for (int i = 0; i < count; ++i) args[i] = machine_arg(i + 1);
    if (count < 1) return 1;  // no message: the loader alone starts this program
    kit_start();
    int code = menu_main(count, args);
    kit_end();
    return code;
}
