#!/bin/sh
# Applies .clang-format to the project's C++ sources; with --check, changes nothing and lists the
# files it would change (status 1 when there are any).
# Usage: scripts/format.sh [--check]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
command -v clang-format > /dev/null || { echo "format.sh: clang-format is missing (scripts/install-deps.sh)"; exit 2; }
JOBS=$(nproc)
if [ "${1:-}" = "--check" ]; then
    OUT=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 16 -P "$JOBS" sh -c \
        'for f; do clang-format "$f" | cmp -s - "$f" || echo "$f"; done' sh)
    [ -z "$OUT" ] && exit 0
    echo "$OUT" | sort
    exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 16 -P "$JOBS" clang-format -i
