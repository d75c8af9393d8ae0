#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets of fuzz/ with clang (both sanitizers), then runs
# every target side by side for FUZZ_SECONDS each, on its seed corpus and a working corpus
# of its own. FUZZ_SECONDS=0 (`make fuzz-corpus`) runs each seed input once instead. Stops at the first finding, naming the target and its reproducer; otherwise
# prints each target's executions per second and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKIVRAN_BUILD_FUZZ=ON \
  -DKIVRAN_BUILD_TESTS=OFF -DKIVRAN_BUILD_BENCH=OFF -DKIVRAN_PRECISIONS=DP >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets
# Every target of fuzz/CMakeLists.txt, or a choice of them: FUZZ_TARGETS="mif_reader shp_reader".
TARGETS=${FUZZ_TARGETS:-$(<"$BUILD/fuzz/targets.txt")}
for t in $TARGETS; do
  if [[ ! -d fuzz/corpus/$t ]]; then
    echo "fuzz_$t has no seed inputs: fuzz/corpus/$t is missing" >&2
    exit 1
  fi
done

# Absolute paths: every target works in a scratch folder of its own.
root=$PWD
[[ $BUILD == /* ]] || BUILD="$root/$BUILD"
work="$BUILD/fuzz-work"
mkdir -p "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside the outside libraries that no reader can free (fuzz/lsan.supp says which).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

declare -A pid_of
for t in $TARGETS; do
  mkdir -p "$work/$t/corpus"
  # A target with keywords of its own has a dictionary named after it.
  dict="$root/fuzz/$t.dict"
  [[ -f $dict ]] || dict="$root/fuzz/parts.dict"
  # stdout closed: the grid solver logs every restart it reads there.
  if ((FUZZ_SECONDS == 0)); then
    # Replay: every seed input once, nothing mutated and nothing added to the seeds.
    "$BUILD/fuzz/fuzz_$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$work/$t/" "$root/fuzz/corpus/$t" >"$work/$t.log" 2>&1 &
  else
    "$BUILD/fuzz/fuzz_$t" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=1 -print_final_stats=1 -dict="$dict" -artifact_prefix="$work/$t/" \
      "$work/$t/corpus" "$root/fuzz/corpus/$t" >"$work/$t.log" 2>&1 &
  fi
  pid_of[$!]=$t
done

failed=""
while ((${#pid_of[@]} > 0)); do
  set +e
  wait -n -p done_pid "${!pid_of[@]}"
  rc=$?
  set -e
  t=${pid_of[$done_pid]}
  unset "pid_of[$done_pid]"
  if ((rc != 0)); then
    failed=$t
    for p in "${!pid_of[@]}"; do kill "$p" 2>/dev/null || true; done
    wait || true
    break
  fi
done

printf '%-18s %10s %12s %8s %8s\n' target executions "execs/s" cov ft
for t in $TARGETS; do
  log="$work/$t.log"
  [[ -f $log ]] || continue
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' || true)
  rate=$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  printf '%-18s %10s %12s %8s %8s\n' "$t" "${runs:--}" "${rate:--}" "${cov:--}" "${ft:--}"
done

if [[ -n $failed ]]; then
  echo
  echo "FINDING in fuzz_$failed (log: $work/$failed.log)"
  grep -E 'ERROR: |SUMMARY: |Test unit written to' "$work/$failed.log" || tail -30 "$work/$failed.log"
  exit 1
fi
if ((FUZZ_SECONDS == 0)); then
  echo "Every seed input ran without a finding."
else
  echo "No finding in ${FUZZ_SECONDS} s per target."
fi
