#!/usr/bin/env bash
# Runs the timing and concurrency tests N times (default 20), each round with
# ctest -j$(nproc) while busy loops keep half the cores loaded, as a busy CI machine
# is. Every round runs; the rounds that failed and their tests are listed at the
# end, and the script fails if there was one. The normal build is made first, in
# build/normal (or $NOX_BUILD_ROOT/normal).
#
#   scripts/flake-hunt.sh [N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${NOX_BUILD_ROOT:-$top/build}
build=$root/normal
rounds=${1:-20}
case $rounds in
  '' | *[!0-9]* | 0) echo "usage: $0 [N]   (N rounds, a whole number from 1; default 20)" >&2; exit 2 ;;
esac
cores=$(nproc)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g \
  -DNOX_WARNINGS_AS_ERRORS=ON -DNOX_SANITIZE= >/dev/null
cmake --build "$build" -j "${NOX_JOBS:-$cores}"

# Tests without the concurrency label that still wait on time: graphs that stream,
# sessions, the network source, the emulator and links driven through it.
timing='SenderGraph|SenderPacket|SenderCapture|VoIPReceiver|RtpSession|RtpPeer|BlockingFill|Source|GatewayRtp|GatewayEmulator|EndToEnd|ServerConnection'

load=()
stop_load() {
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_load EXIT
for ((i = 0; i < cores / 2; i++)); do
  (while :; do :; done) &
  load+=("$!")
done
echo "== $rounds rounds, ctest -j$cores, ${#load[@]} busy loops"

logs=$(mktemp -d)
failures=()
for ((round = 1; round <= rounds; round++)); do
  ok=true
  for set in concurrency timing; do
    if [ "$set" = concurrency ]; then select=(-L concurrency); else select=(-LE concurrency -R "$timing"); fi
    log=$logs/round-$round-$set.log
    if ! ctest --test-dir "$build" --timeout 300 -j "$cores" --output-on-failure "${select[@]}" >"$log" 2>&1; then
      ok=false
      failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\).*/\1/p' "$log" |
        tr '\n' ' ')
      failures+=("round $round ($set): ${failed:-see $log}")
    fi
  done
  echo "round $round of $rounds: $($ok && echo passed || echo FAILED)"
done

if [ ${#failures[@]} -eq 0 ]; then
  echo "== no failure in $rounds rounds"
  rm -rf "$logs"
  exit 0
fi
echo "== ${#failures[@]} failing runs in $rounds rounds (logs in $logs):"
printf '  %s\n' "${failures[@]}"
exit 1
