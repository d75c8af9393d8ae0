#!/bin/sh
# The full-size comparison of the quadtree floodplain with the same plain on uniform 5 m
# cells (tests/models/qt_floodplain: 2000 m by 1000 m for five hours; the three-level model
# beside a one-level quadtree of 80,000 cells and the grid solver on the same cells), the
# cases of tests/models/qt_floodplain_uniform_test.cpp that the suite leaves disabled (it
# runs the same comparisons on a small plain). The one-level run takes some nine minutes on
# one thread; each precision's comparisons fail as the test would.
#   bench/qt_floodplain_uniform.sh [BUILD_DIR] [PRECISIONS]
set -eu
build=$(cd "${1:-build}" && pwd)
precisions=${2:-DP SP}
work=$(mktemp -d "${TMPDIR:-/tmp}/qt_floodplain_uniform.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for prec in $precisions; do
  echo "== $prec"
  KIVRAN_TEST_WORK="$work/$prec" "$build/tests/models/test_models_$prec" --gtest_also_run_disabled_tests \
    --gtest_filter='DISABLED_FullPlain/QtFloodplainUniform.*' || status=1
done
exit $status
