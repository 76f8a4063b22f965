#!/usr/bin/env bash
# Checks the folders' includes, then sets up, builds and runs every test: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer
# build of the concurrency tests, and last a clang build of the whole tree whose fuzz targets each run for
# a short time ($NOX_FUZZ_SECONDS, 30 s). Build folders live under build/ (or
# $NOX_BUILD_ROOT).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${NOX_BUILD_ROOT:-$top/build}
jobs=${NOX_JOBS:-$(nproc)}

# Seconds, and before any build: no include reaches a folder its own may not use.
"$top/scripts/check-layers.sh"

"$top/scripts/install-deps.sh"
# The three builds and the fuzz build take some 9 GB together (3 GB at a time on CI).
echo "== free disk:$(df -h --output=avail "$top" | tail -1)"

# Full malloc stacks, so that the suppressions can see GStreamer beneath a
# system plugin that leaks at load time.
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$top/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

run() {  # name, ctest arguments..., -- cmake arguments...
  local name=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done; shift
  echo "== $name build"
  cmake -S "$top" -B "$root/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOX_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$root/$name" -j "$jobs"
  echo "== $name tests"
  ctest --test-dir "$root/$name" --output-on-failure --timeout 300 -j "$jobs" "${ctest_args[@]}"
  # A CI machine's disk is shared and at times nearly full: a stage that passed
  # gives its few gigabytes back before the next one builds. A failed stage keeps
  # its folder (set -e stops first), for its logs.
  if [ "${CI:-}" = true ]; then rm -rf "${root:?}/$name"; fi
}

# The normal build is the one users make: Release, with debug information for
# the stacks of a failing test (it costs nothing at run time).
run normal -- -DNOX_SANITIZE= -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g
run asan-ubsan -- -DNOX_SANITIZE=address,undefined -DNOX_BUILD_BENCHMARKS=OFF
run tsan -L concurrency -- -DNOX_SANITIZE=thread -DNOX_BUILD_BENCHMARKS=OFF -DNOX_CONCURRENCY_TESTS_ONLY=ON
"$top/scripts/fuzz.sh" "${NOX_FUZZ_SECONDS:-30}"
