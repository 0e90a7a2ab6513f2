// tavo-help: help text to the indexed help file and back.
#include "tools/tools.h"

int main(int argc, char** argv) {
    return help_tool_run(argc, argv, stdout, stderr);
}
