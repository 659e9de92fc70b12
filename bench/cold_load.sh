#!/bin/sh
# One catalogue load as a whole process: cold_catalogue (the core) against cold_pugixml (a bare
# load_file), each started fresh RUNS times, the two interleaved and taking turns to go first.
# Cold: the page cache is dropped before every start (needs root), so the file and the
# libraries come from the disc. Warm: the same starts without dropping it. Prints the median
# milliseconds from start to exit.
# usage: cold_load.sh BUILD_DIR CATALOGUE...
set -e
BUILD=$(cd "$1" && pwd)
shift
RUNS=${RUNS:-7}
CORE="$BUILD/bench/cold_catalogue"
BARE="$BUILD/bench/cold_pugixml"
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }
drop() { sync && echo 3 > /proc/sys/vm/drop_caches; }
if (drop) 2>/dev/null; then CAN_DROP=1; else CAN_DROP=0; fi
# milliseconds for one start of "$1" on "$2"; a failed load stops the script
once() {
  t0=$(date +%s%N)
  "$1" "$2" >/dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
for FILE in "$@"; do
  for MODE in cold warm; do
    if [ $MODE = cold ] && [ $CAN_DROP = 0 ]; then
      echo "$(basename "$FILE") cold: cannot drop the page cache (not root): skipped"
      continue
    fi
    : >"$BUILD/cold_core.ms"
    : >"$BUILD/cold_bare.ms"
    # untimed: the warm runs start from a cache that holds the file
    "$CORE" "$FILE" >/dev/null
    "$BARE" "$FILE" >/dev/null
    i=0
    while [ $i -lt "$RUNS" ]; do
      for WHO in $([ $((i % 2)) = 0 ] && echo "core bare" || echo "bare core"); do
        [ $MODE = cold ] && drop
        if [ $WHO = core ]; then once "$CORE" "$FILE" >>"$BUILD/cold_core.ms"; else once "$BARE" "$FILE" >>"$BUILD/cold_bare.ms"; fi
      done
      i=$((i + 1))
    done
    core=$(median <"$BUILD/cold_core.ms")
    bare=$(median <"$BUILD/cold_bare.ms")
    echo "$(basename "$FILE") $MODE ($RUNS runs, median ms): core $core, bare pugixml $bare," \
      "ratio $(awk "BEGIN {printf \"%.2f\", $core / $bare}")"
    echo "  core: $(tr '\n' ' ' <"$BUILD/cold_core.ms")  bare: $(tr '\n' ' ' <"$BUILD/cold_bare.ms")"
    rm -f "$BUILD/cold_core.ms" "$BUILD/cold_bare.ms"
  done
done
