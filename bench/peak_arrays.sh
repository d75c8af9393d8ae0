#!/bin/sh
# Which arrays the program holds at its peak resident set: examples/ea_test4 on the grid
# solver (or the same grid on the classic scheme, as bench/memory_per_cell.sh makes it) at
# one cell size, checked (-t) or run for its first 3 minutes, with every mapping and heap
# block of 1 MB or more listed by the place that allocated it (its resident bytes at the
# peak, its mapped bytes, bytes a cell). Memory does not depend on the machine's load.
# The scheme quadtree runs the one-level quadtree of the same cells instead, as
# bench/memory_per_cell.sh makes it (tests/models/qt_floodplain/uniform_qt.kcf).
#   bench/peak_arrays.sh [BUILD_DIR] [CELL] [check|run] [SP|DP] [grid|classic|quadtree]
set -eu
build=$(cd "${1:-build}" && pwd)
cell=${2:-2}
mode=${3:-run}
prec=${4:-SP}
scheme=${5:-grid}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/peak_arrays.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O1 -shared -fPIC -o "$work/peak_arrays.so" "$here/bench/peak_arrays.c" -ldl -lpthread
. "$here/bench/memory_models.sh"
control=$(prepare "$scheme" "$cell" "$work")
switches="-b -nmb"
[ "$mode" = check ] && switches="-b -nmb -t"
# shellcheck disable=SC2086
(cd "$work" && PEAK_ARRAYS_OUT="$work/report.txt" LD_PRELOAD="$work/peak_arrays.so" \
  "$build/app/KIVRAN_i${prec}_w64" $switches $control >console.txt 2>&1)
cells=$(awk -v c="$cell" 'BEGIN { print (2000 / c) * (1000 / c) }')
python3 "$here/bench/peak_arrays.py" "$work/report.txt" "$cells" 2e6
