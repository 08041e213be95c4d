#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the game need.
# Idempotent: it asks apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libboost-dev libstb-dev libfribidi-dev libicu-dev
  libcurl4-openssl-dev libssl-dev openssl
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libopus-dev
  fonts-dejavu-core fonts-noto-core
  sox ffmpeg espeak-ng xvfb xauth clang-format python3
  node-ws
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
