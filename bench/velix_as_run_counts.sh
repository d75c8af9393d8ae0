#!/bin/sh
# Instructions a cell-step of the grid solver's runs with plain options and with the
# options the program hands over, under callgrind on one thread (the instructions of
# velixRunModel, which a busy machine does not move), both precisions: the floodplain
# at 20 m (BM_FloodplainFull/20/1 against BM_FloodplainAsRun/20/1, 5,000 cells) and the
# valley's first hour (BM_Valley/1/3600 against BM_ValleyAsRun/1/3600, 50,000 cells), each
# count over the run's steps and cells, with the ratio as-run / plain a step.
#   bench/velix_as_run_counts.sh [BUILD_DIR] [CORE] [PRECISIONS]
set -eu
build=$(cd "${1:-build}" && pwd)
core=${2:-3}
precs=${3:-SP DP}
work=$(mktemp -d "${TMPDIR:-/tmp}/velix_as_run_counts.XXXXXX")
trap 'rm -rf "$work"' EXIT
# count PREC FILTER CELLS: "<instructions> <steps>" of one case.
count() {
  OMP_NUM_THREADS=1 taskset -c "$core" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --collect-atstart=no --toggle-collect='velixRunModel*' "$build/bench/bench_velix_$1" --full \
    --benchmark_filter="$2" > "$work/cg.txt" 2>&1
  ir=$(sed -n 's/.*I *refs: *//p' "$work/cg.txt" | tr -d ,)
  steps=$(sed -n 's/.* steps=\([0-9.k]*\).*/\1/p' "$work/cg.txt" | sed 's/k$/e3/')
  echo "$ir $steps"
}
for prec in $precs; do
  for pair in "^BM_FloodplainFull/20/1/18000/0/ ^BM_FloodplainAsRun/20/1/18000/0/ 5000" \
              "^BM_Valley/1/3600/ ^BM_ValleyAsRun/1/3600/ 50000"; do
    set -- $pair
    plain=$(count "$prec" "$1")
    asrun=$(count "$prec" "$2")
    echo "$plain $asrun $3" | awk -v p="$prec" -v a="$1" -v b="$2" '{
      pa = $1 / ($2 * $5); pb = $3 / ($4 * $5);
      printf "%s %s: %.1f instructions a cell-step (%d steps); %s: %.1f (%d steps); as run / plain %.3f\n",
             p, a, pa, $2, b, pb, $4, pb / pa }'
  done
done
