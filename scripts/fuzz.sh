#!/bin/sh
# Runs each fuzz target of a build folder for a bounded time (seconds, 60 by default) from its
# seeds; a crash, a leak or a hang ends it with a failure and leaves the input in the build folder.
# Usage: scripts/fuzz.sh BUILD_FOLDER [SECONDS]   (a build configured with -DLUNAVELT_SANITIZE=ON
# -DLUNAVELT_FUZZ=ON, as .ci/run makes build-sanitize); the sanitizers' options are set here.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:?usage: fuzz.sh BUILD_FOLDER [SECONDS]}
SECONDS_EACH=${2:-60}
for reader in catalogue settings favourites; do
    [ -x "$BUILD/tests/fuzz/fuzz_$reader" ] || {
        echo "no fuzz_$reader in $BUILD: configure it with clang, -DLUNAVELT_SANITIZE=ON -DLUNAVELT_FUZZ=ON"
        echo "and build the fuzz_* targets (see .ci/run)"
        exit 2
    }
done
export QT_QPA_PLATFORM=offscreen
. "$ROOT/scripts/sanitizer-env.sh"
for reader in catalogue settings favourites; do
    corpus="$BUILD/fuzz-corpus/$reader"
    mkdir -p "$corpus" "$BUILD/fuzz-artifacts"
    echo "fuzzing the $reader reader for ${SECONDS_EACH}s"
    status=0
    "$BUILD/tests/fuzz/fuzz_$reader" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 $([ "$reader" = catalogue ] && echo -max_len=1048576) \
        -artifact_prefix="$BUILD/fuzz-artifacts/$reader-" -print_final_stats=1 \
        "$corpus" "$ROOT/tests/fuzz/corpus/$reader" >"$BUILD/fuzz-$reader.log" 2>&1 || status=$?
    tail -n 25 "$BUILD/fuzz-$reader.log"
    [ "$status" -eq 0 ] || { echo "the $reader fuzzer failed ($status)"; exit 1; }
done
