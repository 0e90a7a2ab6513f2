#!/usr/bin/env bash
# `make run`: prepares the machine and starts TAVOMENU in this terminal.
#
# The machine is TAVO_MACHINE, or build/machine. Drive A is the distribution
# diskette of this build; drive C is made once, the way INSTALL installs with
# its default answers, and used as it is afterwards: only the programs are
# brought up to the build's, the menus and the configuration stay the user's.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
diskette="$build/diskette"
machine=${TAVO_MACHINE:-$build/machine}
for program in TAVOMENU.EXE COMMAND.COM; do
  if [ ! -x "$diskette/$program" ]; then
    echo "make run: $diskette/$program has not been built."
    exit 1
  fi
done
mkdir -p "$machine/A"
cp -R "$diskette/." "$machine/A/"
if [ ! -d "$machine/C/MENU" ]; then
  mkdir -p "$machine/C"
  cp "$diskette/COMMAND.COM" "$machine/C/COMMAND.COM"
  "$build/tools/tavo-prepare" "$machine"
else
  cp "$diskette/COMMAND.COM" "$machine/C/COMMAND.COM"
  for program in "$diskette"/*.EXE; do
    name=$(basename "$program")
    [ -e "$machine/C/MENU/$name" ] && cp "$program" "$machine/C/MENU/$name"
  done
fi
machine=$(cd "$machine" && pwd)
export TAVO_MACHINE="$machine"
cd "$machine/C/MENU"
exec "$machine/C/MENU/TAVOMENU.EXE" "$@"
