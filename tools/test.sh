#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite.
# Usage: tools/test.sh [debug|release|asan-ubsan]   (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"

bash tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# The end-to-end matches between real processes play too, but not under the
# sanitizers, where a whole match of several clients outlasts its time limit.
e2e=1
if [ "$preset" = "asan-ubsan" ]; then e2e=0; fi
PAWNSTRIDE_E2E=$e2e ctest --preset "$preset" -j "$(nproc)"
