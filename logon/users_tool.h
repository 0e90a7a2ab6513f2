// tavo-users, the host command that administers the machine's user file:
// add, remove, passwd, rights, list; and the machine's logon settings:
// logon on|off, auto-logoff, status. Passwords are read without echo from
// the terminal (twice), or as lines from standard input when that is not a
// terminal; they and their hashes are never shown. The file is replaced
// through a temporary file of mode 0600, under a lock, so that a crash or
// a second run at the same time loses nothing; the configuration is
// replaced whole through the machine, under the same lock.
#pragma once

// The whole command; returns its exit status (0 done, 1 refused, 2 usage).
int users_tool_main(int argc, char** argv);
