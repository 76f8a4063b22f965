#!/usr/bin/env bash
# Builds the whole tree with clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage, then runs every fuzz target (or the ones named) over its seeds
# and its corpus, and on for the time asked, all at once.
#
#   scripts/fuzz.sh [seconds per target, default 30] [target...]
#
# What a target finds lands in $root/fuzz-artifacts/ (crash-*, leak-*, timeout-*); the
# corpus it grows is kept in $root/fuzz-corpus/<target>/ for the next run. Replay a
# finding by running the target on the file; the script prints the command.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${NOX_BUILD_ROOT:-$top/build}
jobs=${NOX_JOBS:-$(nproc)}
seconds=${1:-30}
shift || true

"$top/scripts/install-deps.sh"

build=$root/fuzz
# The build runs the tests to list them, so it needs these as well. Tests link parts
# of the library as objects beside the library itself, so its exported types are
# there twice by design: only copies that differ count as an ODR violation.
export ASAN_OPTIONS="detect_odr_violation=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== fuzz build (clang)"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOX_WARNINGS_AS_ERRORS=ON -DNOX_SANITIZE=address,undefined -DNOX_BUILD_FUZZERS=ON \
  -DNOX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# Every target of the build: "name path [seed folder in the tree]" a line.
declare -A binaries seeds
while read -r name path folder; do
  binaries[$name]=$path
  seeds[$name]=${folder:-}
done < "$build/fuzz-targets.txt"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(printf '%s\n' "${!binaries[@]}" | sort)
fi
for target in "${targets[@]}"; do
  [ -n "${binaries[$target]:-}" ] || { echo "no fuzz target $target (have: ${!binaries[*]})" >&2; exit 2; }
done

# The largest input of a target: a whole datagram for the RTP session, a few records
# for the others.
max_len() {
  case $1 in
    rtp_fuzzer) echo 70000 ;;
    *) echo 16384 ;;
  esac
}

artifacts=$root/fuzz-artifacts
logs=$root/fuzz-logs
mkdir -p "$artifacts" "$logs"

echo "== fuzzing ${targets[*]} for ${seconds} s each"
declare -A pids
for target in "${targets[@]}"; do
  corpus=$root/fuzz-corpus/$target
  mkdir -p "$corpus" "$build/tests/fuzz/seeds/$target"
  # New inputs go to the first folder, the corpus; the seeds stay as they are.
  "${binaries[$target]}" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpus" "$build/tests/fuzz/seeds/$target" ${seeds[$target]:+"${seeds[$target]}"} >"$logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$logs/$target.log" | awk '{print $2}') inputs, nothing found"
  else
    failed+=("$target")
    echo "$target: FOUND A FAULT (log: $logs/$target.log); replay with:"
    echo "  ${binaries[$target]} $(ls -t "$artifacts/$target-"* 2>/dev/null | head -1)"
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|^SUMMARY|deadly signal' "$logs/$target.log" | head -60 || true
  fi
done
[ ${#failed[@]} -eq 0 ]
