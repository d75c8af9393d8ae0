#!/usr/bin/env bash
# Every source file of a static library that keeps data between calls (module data: a
# static or namespace-scope variable the compiler placed in .data or .bss) adds its reset to
# the list the tests run before each test (add_module_reset), or says in a comment
# "Module data: none" and why (tables made once and never changed, work areas written
# before they are read).
# Usage: check-module-resets.sh LIBRARY SOURCE_DIR
set -euo pipefail
lib=$1
dir=$2
missing=()
# Objects with data symbols, without constants (kName), guards, type data and the
# registrations themselves.
objects=$(nm -C --defined-only "$lib" | awk '
  /\.o:$/ { obj = substr($1, 1, length($1) - 1); next }
  NF >= 3 && ($2 == "b" || $2 == "B" || $2 == "d" || $2 == "D") {
    $1 = ""; $2 = ""; name = substr($0, 3)
    if (name ~ /guard variable|typeinfo|vtable|__ioinit|kResetAdded|^__|\.omp_|::k[A-Z][A-Za-z0-9_]*(\[|$)/) next
    print obj
  }' | sort -u)
for obj in $objects; do
  src=$(find "$dir" -name "${obj%.o}" -not -path "*/tests/*" | head -1)
  [[ -z "$src" ]] && continue
  grep -q -e "add_module_reset(" -e "Module data: none" "$src" || missing+=("$src")
done
if ((${#missing[@]})); then
  echo "module data without a reset in $(basename "$lib") (add_module_reset, or \"Module data: none\" and why):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "$(basename "$lib"): every source with module data adds its reset"
