#!/bin/sh
# Installs what is missing, configures and builds Lunavelt into build/.
# Usage: scripts/build.sh [CMAKE_OPTION...]   (e.g. -DLUNAVELT_TESTS=ON)
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$ROOT/build" -j"$(nproc)"
