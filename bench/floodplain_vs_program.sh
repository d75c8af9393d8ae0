#!/bin/sh
# The program's time to solution on examples/ea_test4 from its control file (set-up and
# outputs included) beside the library's own run of the same case (BM_FloodplainAsRun:
# the options the program hands over, run to each minute), on one thread and on 15, in
# both precisions. The two run in turn, A B A B ..., after one run of each that is not
# counted, each figure the whole process's wall time, and the ratio program/library is
# taken pair by pair; quote the medians. A one-thread pair is pinned to core CORE (2
# unless the environment gives it) with taskset.
#   bench/floodplain_vs_program.sh [BUILD_DIR] [RUNS] [CELL SIZES] [THREAD COUNTS] [PRECISIONS]
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/floodplain_vs_program.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$here/bench/pair_timing.sh"
# The 5 m case is the example with its cells (and its map cells) of 5 m; its breach, gauges
# and inflow stay as they are.
cells=${3:-20 5}
threadCounts=${4:-1 15}
precs=${5:-SP DP}
for cell in $cells; do
  for prec in $precs; do
    for threads in $threadCounts; do
      dir="$work/${cell}_${prec}_$threads"
      mkdir -p "$dir"
      cp -R "$here/examples/ea_test4/." "$dir/"
      sed -i -e "s/^CPU Threads == .*/CPU Threads == $threads/" -e "s/^Cell Size == .*/Cell Size == $cell/" \
        -e "s/^Grid Output Cell Size == .*/Grid Output Cell Size == $cell/" "$dir/ea_test4.kcf" "$dir/ea_test4.kgc"
      echo "== $cell m, $prec, $threads thread(s): A = KIVRAN_i${prec}_w64 -b ea_test4.kcf," \
        "B = BM_FloodplainAsRun/$cell/$threads"
      mkdir -p "$dir/library"
      pin=""
      [ "$threads" = 1 ] && pin="taskset -c ${CORE:-2} "
      pairs "$runs" "$dir" "$pin'$build/app/KIVRAN_i${prec}_w64' -b ea_test4.kcf" "$dir/library" \
        "$pin'$build/bench/bench_velix_$prec' --full --benchmark_filter=^BM_FloodplainAsRun/$cell/$threads/"
    done
  done
done
