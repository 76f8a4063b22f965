#!/usr/bin/env bash
# Sets up, builds and starts the console.
#
#   scripts/run.sh           the console, with the user's own settings
#   scripts/run.sh --demo    the console against the gateway emulator, with folders
#                            of its own under build/demo/ and a fresh Settings.xml
#
# ORCA_SKIP_INSTALL=1 skips the package step; ORCA_BUILD_DIR names the build folder
# (default build/normal). Further arguments go to orca-link.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORCA_BUILD_DIR:-$root/build/normal}
demo=0
args=()
for a in "$@"; do
  case "$a" in
    --demo) demo=1 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$a") ;;
  esac
done

if [ "${ORCA_SKIP_INSTALL:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
targets=(orca-link gstnoxhighpass gstnoxresampler gstnoxdxsounddst noxdxalawdecoder noxdxgsmcodec noxvoipdst noxvoipsrc)
[ "$demo" = 1 ] && targets+=(orca-gateway-emulator)
cmake --build "$build" --target "${targets[@]}"

# The filters of this build, not of an installation.
export NOX_PLUGIN_PATH="$build/gst-plugins"
console="$build/console/app/orca-link"

if [ "$demo" = 0 ]; then
  exec "$console" ${args[@]+"${args[@]}"}
fi

# --- the demo ----------------------------------------------------------------
demo_dir="$build/demo"
mkdir -p "$demo_dir"
export XDG_DATA_HOME="$demo_dir/data" XDG_CONFIG_HOME="$demo_dir/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
chmod 700 "$demo_dir" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

# Without a sound card the graphs play into and record from nothing.
if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
  export ORCA_AUDIO_SINK=${ORCA_AUDIO_SINK:-fakesink sync=true}
  export ORCA_AUDIO_CAPTURE=${ORCA_AUDIO_CAPTURE:-audiotestsrc is-live=true wave=silence}
  export ORCA_AUDIO_RENDER_DEVICE=${ORCA_AUDIO_RENDER_DEVICE:-null}
fi

# A dispatcher who may press the panel's buttons, and an administrator.
user=dispatcher user_password=radio
admin=admin admin_password=secret
printf '%s %s 20 1\n%s %s 0 1\n' "$user" "$user_password" "$admin" "$admin_password" > "$demo_dir/users.txt"

log="$demo_dir/emulator.log"
# Radio present (GPIO line 0x800) on a GM-360, on a port the system picks.
"$build/tests/gateway/orca-gateway-emulator" --users "$demo_dir/users.txt" --model 0 --gpio 0x800 \
  --device "Demo gateway" > "$log" 2>&1 &
emulator=$!
stop_emulator() {
  kill "$emulator" 2>/dev/null || true
  wait "$emulator" 2>/dev/null || true
}
trap stop_emulator EXIT

port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$emulator" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "the gateway emulator did not start" >&2; exit 1; }
echo "gateway emulator on 127.0.0.1:$port, its log in $log"

# A fresh settings file each run: both accounts' servers connect at start, their
# passwords stored in Base64.
b64() { printf '%s' "$1" | base64 -w0; }
settings_dir="$XDG_DATA_HOME/NOX Orca Link"
mkdir -p "$settings_dir"
chmod 700 "$settings_dir"
umask 077
server() {  # name login password panel-x panel-y
  printf '    <Server Name="%s" IP="127.0.0.1" Port="%s" PortSslFlag="0" Login="%s" Password="%s"' \
    "$1" "$port" "$2" "$(b64 "$3")"
  printf ' FilteringStrength="0" PTTKey="-1" LPTBit="-1" Volume="100" WindowPosX="%s" WindowPosY="%s"' "$4" "$5"
  printf ' ConnectAtStartup="1" Retransmit="0" RecordingsFileName="" RecordingsFolder="" RecordingsInactivityPeriod="30"/>\n'
}
{
  echo '<?xml version="1.0"?>'
  echo '<Root>'
  echo '  <Servers>'
  server "Demo dispatcher" "$user" "$user_password" 40 40
  server "Demo administrator" "$admin" "$admin_password" 460 40
  echo '  </Servers>'
  echo '  <Client AGC="0" MaxAGC="5" OutputAGC="0" MaxOutputAGC="5" AudioRenderer="0" AutoHide="0" AutoHideTime="10" AlwaysOnTop="0" PasswordEncryption="0" AutoStart="0" StartMinimized="0"/>'
  echo '</Root>'
} > "$settings_dir/Settings.xml"

# The console runs in the foreground; the emulator goes with it (the trap), also
# when the console is ended by a signal.
status=0
"$console" ${args[@]+"${args[@]}"} &
console_pid=$!
trap 'kill -TERM "$console_pid" 2>/dev/null || true' TERM INT HUP
wait "$console_pid" || status=$?
# A signal interrupts the first wait; the console still has to finish its exit road.
while kill -0 "$console_pid" 2>/dev/null; do wait "$console_pid" || status=$?; done
exit "$status"
