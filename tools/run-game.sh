#!/usr/bin/env bash
# Sets up the machine, builds the game and runs it on the local services.
# Extra arguments go to the game (for example --headless --screenshot out.png).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/pawnstride "$@"
