#!/bin/sh
# The quadtree solver's step, two builds in turn on a quiet machine (before A, after B):
# the whole process's wall time of each case, A B A B ... (see pair_timing.sh), one thread
# pinned to a core with taskset and all 15 threads unpinned, both precisions, the uniform
# 1 m mesh, the three levels and the refined patches, each beside the grid solver's
# BM_Step/1/4 of build B in the same window; then the program's floodplain against the
# uniform 5 m grid (qt_floodplain_vs_grid.sh) for each build; then the instructions a cell
# update of ortisSolver_runModel under callgrind over the three steps of BM_CountedSteps
# on one thread, which a busy machine does not move.
#   bench/qt_block_pairs.sh BUILD_A BUILD_B [RUNS] [CORE]
# Each build is a build folder. A build without blocks names its cases
# BM_SolverStep/<mesh>/<threads>/; one with blocks adds the block size (16 is its default),
# so the filters take either. Check `uptime` first: a 1-minute load under 2.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/pair_timing.sh"
buildA=$(cd "$1" && pwd)
buildB=$(cd "$2" && pwd)
runs=${3:-5}
core=${4:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/qt_block_pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b" "$work/g"

# run BUILD PROGRAM THREADS FILTER: the command line of one bench case.
run() {
  pin=""
  [ "$3" = 1 ] && pin="taskset -c $core"
  echo "OMP_NUM_THREADS=$3 $pin $1/bench/$2 --benchmark_filter='$4'"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for prec in SP DP; do
  for threads in 1 15; do
    arg=1
    [ "$threads" = 15 ] && arg=0
    for mesh in 1 3 10; do
      filter="^BM_SolverStep/$mesh/$arg/(16/)?m"
      echo "== $prec, BM_SolverStep mesh $mesh on $threads thread(s), A then B:"
      if [ "$mesh" = 10 ] && ! "$buildA/bench/bench_ortis_$prec" --benchmark_list_tests | grep -q '^BM_SolverStep/10/'; then
        echo "   (A has no mesh 10)"
        continue
      fi
      pairs "$runs" "$work/a" "$(run "$buildA" "bench_ortis_$prec" "$threads" "$filter")" \
        "$work/b" "$(run "$buildB" "bench_ortis_$prec" "$threads" "$filter")"
    done
  done
  echo "== $prec, the grid solver's BM_Step/1/4 (B) on one thread, once a pair:"
  pairs "$runs" "$work/g" "$(run "$buildB" "bench_velix_$prec" 1 "^BM_Step/1/4/")" \
    "$work/b" "$(run "$buildB" "bench_ortis_$prec" 1 "^BM_SolverStep/3/1/(16/)?m")"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

for build in "$buildA" "$buildB"; do
  echo "== floodplain against the 5 m grid, $build:"
  "$here/qt_floodplain_vs_grid.sh" "$build" "$runs" "1 15"
done

# The cells of a case from the benchmark's own counter.
cells() {
  OMP_NUM_THREADS=1 "$1" --benchmark_filter="$2" --benchmark_format=csv 2> /dev/null |
    awk -F, 'NR == 1 {for (i = 1; i <= NF; ++i) if ($i == "\"cells\"" || $i == "cells") c = i} NR == 2 {print $c}'
}
for prec in SP DP; do
  for mesh in 1 3 10; do
    for build in "$buildA" "$buildB"; do
      program="$build/bench/bench_ortis_$prec"
      filter="^BM_CountedSteps/$mesh/1/(16/)?i"
      "$program" --benchmark_list_tests | grep -Eq "${filter#^}" || continue
      OMP_NUM_THREADS=1 taskset -c "$core" valgrind --tool=callgrind --dump-instr=no \
        --callgrind-out-file="$work/cg.out" --collect-atstart=no --toggle-collect='ortisSolver_runModel*' \
        "$program" --benchmark_filter="$filter" > "$work/cg.txt" 2>&1
      ir=$(sed -n 's/.*I *refs: *//p' "$work/cg.txt" | tr -d ,)
      n=$(cells "$program" "$filter")
      echo "$prec mesh $mesh $build: $(echo "$ir $n" | awk '{printf "%.0f", $1 / (3 * $2)}') instructions a cell update (BM_CountedSteps/$mesh/1)"
    done
  done
  LD_LIBRARY_PATH="$buildB/KIVRAN_VELIX" OMP_NUM_THREADS=1 taskset -c "$core" valgrind --tool=callgrind \
    --callgrind-out-file="$work/cgv.out" --collect-atstart=no --toggle-collect='velixRunModel*' \
    "$buildB/bench/bench_velix_$prec" --benchmark_min_time=0 --benchmark_filter='^BM_Step/1/4/' > "$work/cgv.txt" 2>&1
  ir=$(sed -n 's/.*I *refs: *//p' "$work/cgv.txt" | tr -d ,)
  echo "$prec grid solver $buildB: $(echo "$ir" | awk '{printf "%.0f", $1 / 21e6}') instructions a cell update (BM_Step/1/4)"
done
