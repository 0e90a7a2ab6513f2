// tavo-users: the host command that administers the logon program's users.
#include "logon/users_tool.h"

int main(int argc, char** argv) {
    return users_tool_main(argc, argv);
}
