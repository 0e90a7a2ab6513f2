#!/usr/bin/env bash
# `make fuzz`: every fuzz target of the build, compiled with clang and
# libFuzzer (the whole code with coverage, address and undefined-behaviour
# checks) into build-fuzz. Each target has a run of its own, one after the
# other, of FUZZ_SECONDS (120 by default) with FUZZ_JOBS workers (6 by
# default, fewer on a small machine): a model whose faults take a few
# escape sequences in a row (a selective erase over a protected wide
# character) was found within some 200,000 runs, half a minute of six
# workers. The hand-made bad files of tests/system/corpus seed every
# target, and a target's own seeds in <module>/fuzz/corpus/<name> seed it;
# what a run finds stays in build-fuzz/corpus/<target>, crashes in
# build-fuzz/crashes/<target>. Each run says its time, runs and rate. Ends
# with 1 when any target failed.
#   FUZZ_SECONDS=300 FUZZ_JOBS=2 FUZZ_ONLY=fuzz_menu_file make fuzz
set -u
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-120}
cores=$(nproc 2>/dev/null || echo 2)
default_jobs=$(( cores / 2 < 6 ? cores / 2 : 6 ))
jobs=${FUZZ_JOBS:-$(( default_jobs < 1 ? 1 : default_jobs ))}
only=${FUZZ_ONLY:-}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAVO_LIBFUZZER=ON -DTAVO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null || exit 1
targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
[ -n "$only" ] && targets=$(echo "$targets" | grep -x -e "$only")
if [ -z "$targets" ]; then
  echo "no fuzz targets found"
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $targets >"$build/build.log" 2>&1 || { tail -30 "$build/build.log"; exit 1; }

failed=()
for t in $targets; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  find tests/system/corpus -type f -exec cp -n {} "$corpus/" \; 2>/dev/null
  # A target's own seeds: <module>/fuzz/corpus/<target without fuzz_>.
  find . -path "./build*" -prune -o -path "*/fuzz/corpus/${t#fuzz_}/*" -type f -print \
    -exec cp -n {} "$corpus/" \; >/dev/null 2>&1
  echo "== $t: $seconds s, $jobs worker(s)"
  # With several workers the runs fork; a finding ends the run either way.
  workers=()
  [ "$jobs" -gt 1 ] && workers=(-fork="$jobs")
  start=$(date +%s)
  if ! "$build/$(cd "$build" && find . -name "$t" -type f -perm -u+x | head -1)" \
       "${workers[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" 2>"$build/$t.log"; then
    failed+=("$t")
    echo "   FAILED, see $build/$t.log and $crashes/"
  fi
  took=$(( $(date +%s) - start ))
  # The last progress line has the runs so far; one worker prints the total.
  runs=$(grep -E '^stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}' | tail -1)
  [ -z "$runs" ] && runs=$(grep -oE '^#[0-9]+' "$build/$t.log" | tail -1 | tr -d '#')
  runs=${runs:-0}
  echo "   $took s, $runs runs, $(( runs / (took > 0 ? took : 1) )) runs/s"
  grep -E '^stat::peak_rss_mb' "$build/$t.log" | sed 's/^/   /'
  echo "   corpus: $(find "$corpus" -type f | wc -l) inputs"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all fuzz targets ran $seconds s each without a finding"
