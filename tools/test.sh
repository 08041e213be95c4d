#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite.
# Usage: tools/test.sh [debug|release|asan-ubsan]   (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"

bash tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# The end-to-end matches between real processes play too.
PAWNSTRIDE_E2E=1 ctest --preset "$preset" -j "$(nproc)"
