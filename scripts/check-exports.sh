#!/usr/bin/env bash
# Compares the functions a shared library exports with a checked-in list.
# Usage: check-exports.sh LIBRARY LIST [LIST ...]  (the lists are joined)
set -euo pipefail
lib=$1; shift; lists=("$@")
actual=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" || $2 == "i" {print $3}' | sort -u)
expected=$(cat "${lists[@]}" | { grep -v '^\s*#' || true; } | sed '/^\s*$/d' | sort -u)
if [[ "$actual" != "$expected" ]]; then
  echo "exports of $(basename "$lib") differ from ${lists[*]}:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(basename "$lib"): $(echo "$actual" | sed '/^$/d' | wc -l) exports as listed"
