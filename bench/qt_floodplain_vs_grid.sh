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

# One run of PROGRAM on CONTROL in DIR; prints its wall seconds.
timed() {
  (cd "$1" && /usr/bin/time -f %e -o "$1/wall.txt" "$2" -b -nmb "$3" > "$1/console.txt" 2>&1) || {
    echo "the run of $3 in $1 failed:" >&2
    tail -n 20 "$1/console.txt" >&2
    exit 1
  }
  cat "$1/wall.txt"
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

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
    timed "$qt" "$program" floodplain.kcf > /dev/null
    timed "$grid" "$program" ea_test4.kcf > /dev/null
    : > "$work/a" && : > "$work/b" && : > "$work/r"
    k=0
    while [ "$k" -lt "$runs" ]; do
      a=$(timed "$qt" "$program" floodplain.kcf)
      b=$(timed "$grid" "$program" ea_test4.kcf)
      echo "$a" >> "$work/a"
      echo "$b" >> "$work/b"
      echo "$a $b" | awk '{printf "%.3f\n", $1 / $2}' >> "$work/r"
      k=$((k + 1))
    done
    echo "== $prec, grid solver on $threads thread(s): A = quadtree floodplain.kcf ($(steps "$qt") steps)," \
      "B = ea_test4.kcf at 5 m cells ($(steps "$grid") steps)"
    echo "   wall s A: median $(median < "$work/a") (min $(sort -g "$work/a" | head -n 1), max $(sort -g "$work/a" | tail -n 1))"
    echo "   wall s B: median $(median < "$work/b") (min $(sort -g "$work/b" | head -n 1), max $(sort -g "$work/b" | tail -n 1))"
    echo "   A/B wall: median $(median < "$work/r") over $runs pair(s)"
  done
done
