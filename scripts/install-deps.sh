#!/usr/bin/env bash
# Installs the Debian packages that building and testing Orca Link need.
# Idempotent: packages already present are left alone. Run as root to install;
# otherwise the command is printed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # control channel
  libssl-dev openssl
  # audio: GStreamer with the elements the graphs and the tests use
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
  libgsm1-dev libswresample-dev libavutil-dev libasound2-dev libasound2-plugins alsa-utils
  # outside reference coders the codec tests compare against (gsmenc, gsmdec)
  gstreamer1.0-plugins-bad
  # console: Qt 6 Widgets, and the font its tests render with
  qt6-base-dev fonts-dejavu-core
  # console: the local serial line of the administration's pass-through page
  qt6-serialport-dev
  # console: the USB dispatcher keyboard and the settings file
  libftdi1-dev libpugixml-dev
  # the clang build and its fuzz targets: libFuzzer and the sanitizers' runtimes,
  # and the symbolizer for their stack traces
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  "${cmd[@]}"
else
  echo "Run as root: apt-get update && ${cmd[*]}"
  exit 1
fi
