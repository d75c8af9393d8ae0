#!/bin/sh
# The grid solver's step and the valley, two builds in turn on a quiet machine: the whole
# process's wall time of each case, A B A B ... (see pair_timing.sh), one thread pinned
# to a core with taskset and all threads unpinned, both precisions; then the
# instructions a cell update of the fully wet step on one thread under callgrind, which a
# busy machine does not move (the timed step and the twenty steps of the checksum, 21
# steps of 1000 x 1000 cells, in velixRunModel), and the same on four slabs (the
# instructions of every thread's step attempts, and of their waits on the neighbours:
# under callgrind the threads take turns, so a wait spins while its neighbour is held).
#   bench/velix_step_pairs.sh BUILD_A BUILD_B [RUNS] [CORE]
# Each build is a build folder (or a copy of its bench/ and KIVRAN_VELIX/ folders).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/pair_timing.sh"
buildA=$(cd "$1" && pwd)
buildB=$(cd "$2" && pwd)
runs=${3:-5}
core=${4:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/velix_step_pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"

# run BUILD PREC THREADS FILTER [--full]: the command line of one bench case.
run() {
  pin=""
  [ "$3" = 1 ] && pin="taskset -c $core"
  echo "LD_LIBRARY_PATH=$1/KIVRAN_VELIX OMP_NUM_THREADS=$3 $pin $1/bench/bench_velix_$2 $5 --benchmark_filter='$4'"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for prec in SP DP; do
  for case in "1 ^BM_Step/1/4/" "15 ^BM_Step/0/4/" "1 ^BM_Step/1/1/" "15 ^BM_Step/0/1/" \
              "1 ^BM_ValleyFull/1/ --full" "15 ^BM_ValleyFull/0/ --full"; do
    set -- $case
    echo "== $prec, $2 on $1 thread(s), A then B:"
    pairs "$runs" "$work/a" "$(run "$buildA" "$prec" "$1" "$2" "${3:-}")" "$work/b" "$(run "$buildB" "$prec" "$1" "$2" "${3:-}")"
  done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

for prec in SP DP; do
  for build in "$buildA" "$buildB"; do
    LD_LIBRARY_PATH="$build/KIVRAN_VELIX" OMP_NUM_THREADS=1 taskset -c "$core" valgrind --tool=callgrind \
      --callgrind-out-file="$work/cg.out" --collect-atstart=no --toggle-collect='velixRunModel*' \
      "$build/bench/bench_velix_$prec" --benchmark_min_time=0 --benchmark_filter='^BM_Step/1/4/' > "$work/cg.txt" 2>&1
    ir=$(sed -n 's/.*I *refs: *//p' "$work/cg.txt" | tr -d ,)
    echo "$prec $build: $(echo "$ir" | awk '{printf "%.1f", $1 / 21e6}') instructions a cell update (BM_Step/1/4)"
  done
done
for prec in SP DP; do
  for build in "$buildA" "$buildB"; do
    LD_LIBRARY_PATH="$build/KIVRAN_VELIX" OMP_NUM_THREADS=4 taskset -c "$core" valgrind --tool=callgrind \
      --callgrind-out-file="$work/cg4.out" "$build/bench/bench_velix_$prec" --benchmark_min_time=0 \
      --benchmark_filter='^BM_Step/0/4/' > "$work/cg4.txt" 2>&1
    callgrind_annotate --inclusive=yes "$work/cg4.out" > "$work/cg4.ann"
    ir=$(grep 'stepping::attempt(' "$work/cg4.ann" | head -1 | awk '{gsub(",", "", $1); print $1}')
    wt=$(grep 'wait_reached' "$work/cg4.ann" | head -1 | awk '{gsub(",", "", $1); print $1}')
    echo "$prec $build: $(echo "$ir ${wt:-0}" | awk '{printf "%.1f (waits %.1f)", $1 / 21e6, $2 / 21e6}') instructions a cell update (BM_Step/0/4, 4 slabs)"
  done
done
