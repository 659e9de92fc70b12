#!/bin/sh
# Applies .clang-format to the project's C++ sources; with --check, only lists the files it would change.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
FILES=$(git ls-files '*.cpp' '*.h')
if [ "$1" = "--check" ]; then
    status=0
    for f in $FILES; do
        clang-format "$f" | cmp -s - "$f" || { echo "$f"; status=1; }
    done
    exit $status
fi
echo "$FILES" | xargs clang-format -i
