#!/bin/sh
# Builds Lunavelt with its tests and runs them: GUI tests offscreen, end-to-end tests under Xvfb.
# Usage: scripts/test.sh [CMAKE_OPTION...]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh" -DLUNAVELT_TESTS=ON "$@"
cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" --timeout 300
