#!/usr/bin/env bash
# Sets up the machine, builds the game and runs it on the local services: the
# realtime server is started on 127.0.0.1 first and stopped when the game ends.
# Extra arguments go to the game; with none, the game shows what it has so far
# (in a window when a display is there, else headless with a screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

port="${PAWNSTRIDE_PORT:-7350}"
build/release/server/pawnstride-server --listen "127.0.0.1:${port}" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ]; then
    set -- --demo-ui
  else
    set -- --headless --demo-ui --frames 120 --screenshot pawnstride-screen.png
    echo "no display: running headless, screenshot in pawnstride-screen.png"
  fi
fi
build/release/app/pawnstride "$@"
