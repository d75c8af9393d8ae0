#!/bin/sh
# Every wall-clock figure of the README's grid-solver rows, for a quiet machine (nothing
# else building or testing beside it): two builds in turn, A B A B ..., RUNS runs each
# (medians printed with their least and greatest figure), both precisions, one thread
# pinned to core CORE with taskset and 15 threads unpinned. A library case's figure is the
# benchmark's own time of its run (set-up left out), with its steps, its time a step
# and its checksums; the plain and the as-run case of a pair are set side by side as
# "as run / plain, a step". Then the program on examples/ea_test4 against the library's
# own run of it (bench/floodplain_vs_program.sh, the newer build only): at 5 m on 15
# threads and at 20 m on one thread. One line a figure; about 13 minutes at RUNS=3 (at most 15).
#   bench/velix_quiet_figures.sh BEFORE_BUILD AFTER_BUILD [RUNS] [CORE]
# Each build is a build folder holding bench/bench_velix_{SP,DP} (and, for the newer,
# app/KIVRAN_i{SP,DP}_w64). Instruction counts, which load does not move, are taken
# apart: bench/velix_as_run_counts.sh and bench/velix_step_pairs.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
runs=${3:-3}
core=${4:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/velix_quiet_figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$(date +%s)

# one BUILD PREC THREADS FILTER OUT [--full]: one run of the bench cases FILTER, in JSON
# in OUT (the library's log goes to the console, kept in OUT.txt).
one() {
  pin=""
  [ "$3" = 1 ] && pin="taskset -c $core"
  OMP_NUM_THREADS=$3 $pin "$1/bench/bench_velix_$2" ${6:-} --benchmark_filter="$4" \
    --benchmark_out="$5" --benchmark_out_format=json > "$5.txt" 2>&1 || {
    echo "bench_velix_$2 $4 failed in $1:" >&2
    tail -n 20 "$5.txt" >&2
    exit 1
  }
}

# figures PREC THREADS KIND FILTER [--full]: RUNS runs of each build in turn, then one
# line a case and build. KIND: step (million cell-updates a second and ns a cell-update
# of BM_Step) or run (time to solution, steps, ms a step).
figures() {
  k=0
  while [ "$k" -lt "$runs" ]; do
    one "$before" "$1" "$2" "$4" "$work/before_$k.json" "${5:-}"
    one "$after" "$1" "$2" "$4" "$work/after_$k.json" "${5:-}"
    k=$((k + 1))
  done
  python3 - "$1" "$2" "$3" "$work" "$runs" <<'EOF'
import json, statistics, sys
prec, threads, kind, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
seconds = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
per_step = {}
for build in ("before", "after"):
    cases = {}
    for k in range(runs):
        for b in json.load(open(f"{work}/{build}_{k}.json"))["benchmarks"]:
            name = b["name"].split("/iterations")[0].split("/real_time")[0]
            cases.setdefault(name, []).append(b)
    for name, rs in cases.items():
        t = [r["real_time"] * seconds[r["time_unit"]] for r in rs]
        label = rs[-1].get("label", "")
        same = "" if all(r.get("label", "") == label for r in rs) else " (CHECKSUMS DIFFER between runs)"
        if kind == "step":
            mcu = [r["cell_updates_per_s"] / 1e6 for r in rs]
            m = statistics.median(mcu)
            print(f"{prec} {threads} thread(s) {build} {name}: {m:.1f} M cell-updates/s "
                  f"({min(mcu):.1f}-{max(mcu):.1f}), {1e3 / m:.1f} ns a cell-update; {label}{same}")
        else:
            steps = statistics.median(r["steps"] for r in rs)
            ms = statistics.median(1e3 * x / r["steps"] for x, r in zip(t, rs))
            per_step[(build, name)] = ms
            print(f"{prec} {threads} thread(s) {build} {name}: {statistics.median(t):.3f} s "
                  f"({min(t):.3f}-{max(t):.3f}), {steps:.0f} steps, {ms:.4f} ms a step; {label}{same}")
    plain = [n for (b, n) in per_step if b == build and "AsRun" not in n]
    for p in plain:
        a = p.replace("FloodplainFull", "FloodplainAsRun").replace("Valley", "ValleyAsRun")
        a = a.replace("FloodplainAsRun/5/0/", "FloodplainAsRun/5/15/").replace("FloodplainAsRun/20/0/", "FloodplainAsRun/20/15/")
        if (build, a) in per_step:
            print(f"{prec} {threads} thread(s) {build} {a} / {p}, a step: {per_step[(build, a)] / per_step[(build, p)]:.3f}")
EOF
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); before $before, after $after"
for prec in SP DP; do
  # The floodplain of examples/ea_test4, five hours: plain options against the program's,
  # at 20 m on one thread and at 5 m on 15.
  figures "$prec" 1 run '^BM_Floodplain(Full|AsRun)/20/1/18000/0/' --full
  figures "$prec" 15 run '^BM_Floodplain(Full/5/0|AsRun/5/15)/18000/0/' --full
  # The valley's first hour, plain and as the program hands a terrain model over.
  figures "$prec" 1 run '^BM_Valley(AsRun)?/1/3600/'
  figures "$prec" 15 run '^BM_Valley(AsRun)?/0/3600/'
  # One fully wet step of 1000 x 1000 cells, schemes 1 and 4.
  figures "$prec" 1 step '^BM_Step/1/(1|4)/'
  figures "$prec" 15 step '^BM_Step/0/(1|4)/'
  echo "($prec done after $(($(date +%s) - start)) s)"
done

# The program against the library's run of the same case (A = the program, B = the
# library), the newer build, at CELL m on THREADS threads: one line a figure.
program_pairs() {
  CORE=$core "$here/floodplain_vs_program.sh" "$after" "$runs" "$1" "$2" | awk '
    /^==/ { sub(/^== /, ""); head = $0; next }
    { sub(/^ +/, ""); line = line (line == "" ? "" : "; ") $0 }
    /A\/B wall/ { print "program on examples/ea_test4, " head ": " line; line = "" }'
}
program_pairs 5 15
program_pairs 20 1
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); $(($(date +%s) - start)) s in all"
