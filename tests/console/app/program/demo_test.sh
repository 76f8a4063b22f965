#!/usr/bin/env bash
# The whole program as a person starts it: scripts/run.sh --demo (without the package
# step) on the offscreen platform. The console logs both demo accounts in, and SIGTERM
# to the console saves its settings, ends it and with it the emulator.
set -euo pipefail

root=$1
build=$2
demo="$build/demo"
lock="$demo/data/NOX Orca Link/orca-link.lock"
settings="$demo/data/NOX Orca Link/Settings.xml"
log="$demo/emulator.log"
bound=${DEMO_WAIT_SECONDS:-120}

fail() {
  echo "demo: $*" >&2
  [ -f "$log" ] && sed 's/^/emulator: /' "$log" >&2
  exit 1
}

# Waits (bounded) until the command succeeds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 1 $((bound * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  fail "no $what within ${bound}s"
}

rm -f "$lock" "$log"
# The filters are scanned in this process tree (a sanitizer build's filters cannot be
# loaded by GStreamer's own scanner), into a registry of the test's own.
export GST_REGISTRY_FORK=no GST_REGISTRY="$build/gst-registry-demo.bin"
QT_QPA_PLATFORM=offscreen ORCA_SKIP_INSTALL=1 ORCA_BUILD_DIR="$build" "$root/scripts/run.sh" --demo &
runner=$!
trap 'kill "$runner" 2>/dev/null || true' EXIT

console_pid() { [ -f "$lock" ] && head -n 1 "$lock"; }
console_up() { local pid; pid=$(console_pid) && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
wait_for "console" console_up
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
[ -n "$port" ] || fail "the emulator names no port"
written=$(stat -c %y "$settings")

for line in "login dispatcher" "login admin" "display request"; do
  wait_for "'$line' in the emulator's log" grep -q "$line" "$log"
done

# The administrator's login opened the administration dialog, whose keep-alive tests
# the administrator's link every 6 s.
admin_session=$(sed -n 's/^session \([0-9]*\): login admin$/\1/p' "$log" | head -n 1)
[ -n "$admin_session" ] || fail "no session of the administrator"
admin_tests() { [ "$(grep -c "^session $admin_session: keep-alive test" "$log")" -ge 2 ]; }
wait_for "keep-alive tests of the administration dialog" admin_tests


kill -TERM "$(console_pid)"
status=0
for _ in $(seq 1 $((bound * 10))); do
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$runner" 2>/dev/null && fail "the console did not end within ${bound}s"
wait "$runner" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "run.sh ended with $status"
[ "$(stat -c %a "$settings")" = 600 ] || fail "Settings.xml is not 0600"
[ "$(stat -c %y "$settings")" != "$written" ] || fail "Settings.xml was not saved"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "the emulator still listens on $port"; fi
echo "demo: both logins, the display request, the administration dialog's keep-alive, SIGTERM saved the settings and stopped the emulator"
