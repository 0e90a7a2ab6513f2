// TAVOEDIT: the menu editor. Starts the machine and the screen kit and runs
// the editor on a state of static storage.
#include "editor/editor.h"
#include "kit/video.h"
#include "platform/dos/dos.h"

namespace {
EditorState editor;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    // The PC start-up code's argument split of the command tail.
    const char* args[3] = {};
    int count = machine_arg_count();
    for (int i = 0; i < count && i < 3; ++i) args[i] = machine_arg(i);
    int code = editor_main(&editor, count, args);
    kit_end();
    return code;
}
