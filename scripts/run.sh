#!/bin/sh
# Builds Lunavelt and starts it on its bundled catalogue.
# Usage: scripts/run.sh [PROGRAM_ARGUMENT...]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh"
exec "$ROOT/build/Lunavelt.app/Contents/MacOS/Lunavelt" "$@"
