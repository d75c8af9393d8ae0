#!/bin/sh
# The checksums of the grid solver's floodplain and valley runs, plain and with the
# program's options, on 1, 4 and 15 threads in both precisions: the state's bits and, for
# the runs with the program's options, the bits of their outputs (the volume account, the
# maxima, the smallest steps, the NaN counts and the plot output). Two builds whose lines
# agree give the same results to the bit. Not timed: run it on a busy machine too.
#   bench/velix_checksums.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
for prec in SP DP; do
  bench="$build/bench/bench_velix_$prec"
  for threads in 1 4 15; do
    "$bench" --full --benchmark_filter="^BM_Floodplain(Full|AsRun)/20/$threads/18000/0/" 2>&1
    OMP_NUM_THREADS=$threads "$bench" --benchmark_filter='^BM_Valley(AsRun)?/0/' 2>&1
  done | sed -n "s/^\(BM_[^ ]*\).* threads=\([0-9]*\).*\(checksum .*\)/$prec \1 threads=\2 \3/p"
done
