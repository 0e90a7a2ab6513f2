#!/usr/bin/env bash
# `make run`: prepares the machine and starts TAVOMENU in this terminal.
#
# The machine is TAVO_MACHINE, or build/machine. Drive A is the distribution
# diskette of this build; drive C is made once, the way INSTALL installs with
# its default answers, and used as it is afterwards: only the programs are
# brought up to the build's, the menus and the configuration stay the user's.
# A program is brought up to date by a new file renamed over the old one, so
# a session that runs it meanwhile keeps its image; a second `make run`
# starts a second session beside the first.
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
# update FROM TO: TO gets FROM's bytes and mode unless it has them already.
update() {
  if cmp -s "$1" "$2"; then return 0; fi
  local new
  new=$(mktemp "$(dirname "$2")/.tavo-new-XXXXXX")
  cp -p "$1" "$new" && mv -f "$new" "$2" || { rm -f "$new"; return 1; }
}
(cd "$diskette" && find . -type d) | while read -r dir; do mkdir -p "$machine/A/$dir"; done
(cd "$diskette" && find . -type f) | while read -r file; do update "$diskette/$file" "$machine/A/$file"; done
if [ ! -d "$machine/C/MENU" ]; then
  mkdir -p "$machine/C"
  update "$diskette/COMMAND.COM" "$machine/C/COMMAND.COM"
  "$build/tools/tavo-prepare" "$machine"
else
  update "$diskette/COMMAND.COM" "$machine/C/COMMAND.COM"
  for program in "$diskette"/*.EXE; do
    name=$(basename "$program")
    [ -e "$machine/C/MENU/$name" ] && update "$program" "$machine/C/MENU/$name"
  done
fi
machine=$(cd "$machine" && pwd)
export TAVO_MACHINE="$machine"
cd "$machine/C/MENU"
exec "$machine/C/MENU/TAVOMENU.EXE" "$@"
