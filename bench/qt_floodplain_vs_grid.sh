#!/bin/sh
# The program's time to solution on the quadtree floodplain (tests/models/qt_floodplain run
# from floodplain.kcf: 20 m base cells, 10 m and 5 m levels around the breach, 5570 cells,
# its outputs as the control file asks; the quadtree solver runs on one thread) beside the
# same plain on the grid solver at 5 m cells (examples/ea_test4 with its cells and map cells
# of 5 m, 80,000 cells, as bench/floodplain_vs_program.sh runs it) on one thread and on 15,
# in both precisions. Set-up and outputs are included: each figure is the whole process's
# wall time. The two run in turn, A B A B ..., after one run of each that is not counted,
# and the ratio quadtree/grid is taken pair by pair; quote the medians. The finest cell sets
# the global step of both, so the quadtree saves cells, not steps: the step counts are
# printed beside the times.
#   bench/qt_floodplain_vs_grid.sh [BUILD_DIR] [RUNS] [THREADS]
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
threads_list=${3:-1 15}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qt_floodplain_vs_grid.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$here/bench/pair_timing.sh"

# The last step count of a run's console text.
steps() {
  sed -n 's/^Run Finished ..... Steps completed: *\([0-9]*\).*/\1/p' "$1/console.txt" | tail -n 1
}

for prec in SP DP; do
  program="$build/app/KIVRAN_i${prec}_w64"
  qt="$work/qt_$prec"
  mkdir -p "$qt"
  cp -R "$here/tests/models/qt_floodplain/." "$qt/"
  for threads in $threads_list; do
    grid="$work/grid_${prec}_$threads"
    mkdir -p "$grid"
    cp -R "$here/examples/ea_test4/." "$grid/"
    sed -i -e "s/^CPU Threads == .*/CPU Threads == $threads/" -e "s/^Cell Size == .*/Cell Size == 5/" \
      -e "s/^Grid Output Cell Size == .*/Grid Output Cell Size == 5/" "$grid/ea_test4.kcf" "$grid/ea_test4.kgc"
    echo "== $prec, grid solver on $threads thread(s): A = quadtree floodplain.kcf," \
      "B = ea_test4.kcf at 5 m cells"
    pairs "$runs" "$qt" "'$program' -b -nmb floodplain.kcf" "$grid" "'$program' -b -nmb ea_test4.kcf"
    echo "   steps: A $(steps "$qt"), B $(steps "$grid")"
  done
done
