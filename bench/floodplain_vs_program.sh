#!/bin/sh
# The program's time to solution on examples/ea_test4 from its control file (set-up and
# outputs included) beside the library's own run of the same case (BM_FloodplainAsRun:
# the options the program hands over, run to each minute), on one thread and on 15, in
# both precisions. The two run in turn (farm-bench --vs), and the ratio program/library
# is taken pair by pair; quote the medians.
#   bench/floodplain_vs_program.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/floodplain_vs_program.XXXXXX")
trap 'rm -rf "$work"' EXIT
for prec in SP DP; do
  for threads in 1 15; do
    dir="$work/${prec}_$threads"
    mkdir -p "$dir"
    cp -R "$here/examples/ea_test4/." "$dir/"
    sed -i "s/^CPU Threads == .*/CPU Threads == $threads/" "$dir/ea_test4.kcf"
    echo "== $prec, $threads thread(s): A = KIVRAN_i${prec}_w64 -b ea_test4.kcf, B = BM_FloodplainAsRun/20/$threads"
    farm-bench -n "$runs" --timeout 900 \
      --vs "$build/bench/bench_velix_$prec --full --benchmark_filter=^BM_FloodplainAsRun/20/$threads/" \
      -- "$build/app/KIVRAN_i${prec}_w64" -b "$dir/ea_test4.kcf" | grep -E "wall s|A/B wall"
  done
done
