#!/usr/bin/env bash
# `make run`: prepares the machine and starts TAVOMENU in this terminal.
#
# The machine is TAVO_MACHINE, or build/machine. The build's tavomenu command
# prepares it as it prepares an installed user's: drive A is the
# distribution diskette of this build; drive C is made once, the way INSTALL
# installs with its default answers, and used as it is afterwards: only the
# programs are brought up to the build's, the menus and the configuration
# stay the user's. A second `make run` starts a second session beside the
# first.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
diskette="$build/diskette"
machine=${TAVO_MACHINE:-$build/machine}
for program in "$diskette/TAVOMENU.EXE" "$diskette/COMMAND.COM" "$build/tools/tavomenu"; do
  if [ ! -x "$program" ]; then
    echo "make run: $program has not been built."
    exit 1
  fi
done
exec "$build/tools/tavomenu" --machine "$machine" "$@"
