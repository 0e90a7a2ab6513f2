// tavo-menu: the menu text form to .MNU and back.
#include "tools/tools.h"

int main(int argc, char** argv) {
    return menu_tool_run(argc, argv, stdout, stderr);
}
