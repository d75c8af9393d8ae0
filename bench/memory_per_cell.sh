#!/bin/sh
# Peak resident set per cell of the program on the 2000 m x 1000 m floodplain at two cell
# sizes, so that the per-cell slope is separated from the fixed part: examples/ea_test4 on
# the grid solver, the same grid on the classic scheme (its control file without the solver
# lines, a time step of half the cell size) and a one-level quadtree of the same cells
# (tests/models/qt_floodplain/uniform_qt.kcf, its maps as ea_test4 asks them), each checked
# (-t) and run for its first 3 minutes, in both precisions. Every figure is the whole
# process's peak resident set (/usr/bin/time -v): it does not depend on the machine's load.
#   bench/memory_per_cell.sh [BUILD_DIR] [CELL_A CELL_B] [SCHEMES] [PRECISIONS]
# e.g. bench/memory_per_cell.sh build "2 4" "grid classic quadtree" "SP DP"
set -eu
build=$(cd "${1:-build}" && pwd)
sizes=${2:-2 4}
schemes=${3:-grid classic quadtree}
precisions=${4:-SP DP}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/memory_per_cell.XXXXXX")
trap 'rm -rf "$work"' EXIT
a=$(echo "$sizes" | cut -d' ' -f1)
b=$(echo "$sizes" | cut -d' ' -f2)

. "$here/bench/memory_models.sh"

# Peak resident set in kB of one run of the program in its folder.
peak_kb() {  # program dir control switches...
  program=$1 dir=$2 control=$3
  shift 3
  (cd "$dir" && /usr/bin/time -v "$program" "$@" "$control" >console.txt 2>time.txt) || {
    echo "run failed in $dir" >&2
    tail -n 5 "$dir/console.txt" >&2
    exit 1
  }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): *//p' "$dir/time.txt"
}

printf '%-9s %-3s %-10s %12s %12s %10s %10s\n' scheme prec run "MB at ${a} m" "MB at ${b} m" "B a cell" "fixed MB"
for scheme in $schemes; do
  for prec in $precisions; do
    program="$build/app/KIVRAN_i${prec}_w64"
    for mode in check run; do
      switches="-b -nmb"
      [ $mode = check ] && switches="-b -nmb -t"
      ka=0 kb=0
      for cell in $a $b; do
        dir="$work/${scheme}_${prec}_${mode}_$cell"
        mkdir -p "$dir"
        control=$(prepare "$scheme" "$cell" "$dir")
        # shellcheck disable=SC2086
        kb_now=$(peak_kb "$program" "$dir" "$control" $switches)
        if [ "$cell" = "$a" ]; then ka=$kb_now; else kb=$kb_now; fi
      done
      awk -v s="$scheme" -v p="$prec" -v m="$mode" -v ka="$ka" -v kb="$kb" -v ca="$a" -v cb="$b" 'BEGIN {
        na = (2000 / ca) * (1000 / ca); nb = (2000 / cb) * (1000 / cb)
        slope = (ka - kb) * 1024 / (na - nb)
        fixed = (ka * 1024 - slope * na) / 1e6
        printf "%-9s %-3s %-10s %12.1f %12.1f %10.0f %10.1f\n", s, p, m, ka * 1024 / 1e6, kb * 1024 / 1e6, slope, fixed
      }'
    done
  done
done
