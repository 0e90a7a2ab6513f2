#!/usr/bin/env bash
# `make run`: prepares the machine and starts TAVOMENU in this terminal.
set -eu
build=${1:-build}
if [ ! -x "$build/diskette/TAVOMENU.EXE" ]; then
  echo "TAVOMENU is not built yet: the loader does not exist in this tree."
  exit 1
fi
exec "$build/diskette/TAVOMENU.EXE"
