#!/usr/bin/env bash
# `make bench`: runs every benchmark of the build; each prints its figures.
set -eu
build=$(cd "${1:-build}" && pwd)  # the benchmarks change directory
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  TAVO_BUILD="$build" TAVO_SOURCE="$(pwd)" "$b" || echo "(failed: $b)"
done
