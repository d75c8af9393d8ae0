#!/usr/bin/env bash
# Lists the places where the engine's sources repeat themselves: copies the engine's
# folders (without their tests, benches and fuzz targets) into a scratch folder, runs the
# workplace `duplicates` tool over it, and prints the number of pairs and the pairs whose
# lines are the same to the letter (the rows the tool does not mark `shape`).
#
# The tool prints at most 200 rows, longest first, so the short identical pairs of a large
# tree fall past the cut. The identical pairs are therefore gathered from runs over two
# groups of folders at a time (every pair of groups once), each small enough to be listed
# in full; the count on the first line is the one of the whole engine.
# Usage: scripts/engine_duplicates.sh [--all] [--groups N] [--seconds N] [--folders "A B ..."]
#   --all       print the whole engine's rows (the 200 longest, shape rows too) as well
#   --folders   count over these top folders only (default: every engine folder)
#   --groups N  how many groups of folders the identical pairs are gathered from (default 8)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folders=(KIVRAN_LINK KIVRAN_VELIX KIVRAN_ORTIS KIVRAN_GPU KIVRAN_AD KIVRAN_MORPHOLOGY
         solver_common app platform_layers)
seconds=300 groups=8 all=0
usage() { echo "usage: $0 [--all] [--groups N] [--seconds N] [--folders \"A B ...\"]" >&2; exit 2; }
while (($#)); do
  case $1 in
    --all) all=1 ;;
    --groups) (($# > 1)) || usage; groups=$2; shift ;;
    --seconds) (($# > 1)) || usage; seconds=$2; shift ;;
    --folders) (($# > 1)) || usage; read -r -a folders <<<"$2"; ((${#folders[@]})) || usage; shift ;;
    *) usage ;;
  esac
  shift
done
[[ $groups =~ ^[0-9]+$ ]] && ((groups >= 2)) || usage
command -v duplicates >/dev/null || { echo "the duplicates tool is not on PATH" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/engine_dups.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The files git tracks together with the untracked ones it does not ignore, as they stand in
# the working tree, so that an uncommitted change is counted too.
(cd "$root" && git ls-files --cached --others --exclude-standard -- "${folders[@]}") |
  grep -Ev '(^|/)(tests|bench|benches|fuzz)/' >"$scratch/files"
mkdir "$scratch/all"
while IFS= read -r f; do
  [[ -f "$root/$f" ]] || continue
  mkdir -p "$scratch/all/$(dirname "$f")"
  cp "$root/$f" "$scratch/all/$f"
done <"$scratch/files"

out=$(duplicates --repo "$scratch/all" --seconds "$seconds" --most 200)
head -n 1 <<<"$out"
if ((all)); then tail -n +2 <<<"$out"; fi
whole_identical=$(sed -nE '1s/^([0-9]+) pairs .*\(([0-9]+) by shape alone.*/\1 \2/p' <<<"$out" |
                  awk '{print $1 - $2}')

# A unit is a top folder, or a subsystem folder of the engine library, cut into pieces of
# about 6,000 lines where it is larger (a folder that repeats itself much would fill a run
# alone); the units go to the groups largest first, each to the group with the fewest lines.
(cd "$scratch/all" && find . -type f -printf '%P\n' | sort | while IFS= read -r f; do
   if [[ $f == KIVRAN_LINK/*/* ]]; then u=${f#KIVRAN_LINK/}; u=KIVRAN_LINK/${u%%/*}
   else u=${f%%/*}; fi
   echo "$u $(wc -l <"$f") $f"
 done) |
  awk '{ if ($1 != unit) { unit = $1; piece = 0; size = 0 }
         if (size > 6000) { piece++; size = 0 }
         size += $2; key = unit "#" piece; lines[key] += $2; print key, $3 > "/dev/stderr" }
       END { for (k in lines) print lines[k], k }' 2>"$scratch/unit_files" | sort -rn |
  awk -v n="$groups" '{ g = 0; for (i = 1; i < n; i++) if (load[i] < load[g]) g = i;
                        load[g] += $1; print $2, g }' >"$scratch/unit_group"
awk 'NR == FNR { group[$1] = $2; next } { print group[$1], $2 }' \
  "$scratch/unit_group" "$scratch/unit_files" >"$scratch/file_group"

: >"$scratch/rows"
for ((i = 0; i < groups; i++)); do
  for ((j = i + 1; j < groups; j++)); do
    part="$scratch/part_${i}_$j"
    mkdir "$part"
    awk -v a="$i" -v b="$j" '$1 == a || $1 == b {print $2}' "$scratch/file_group" |
      while IFS= read -r f; do
        mkdir -p "$part/$(dirname "$f")"
        cp "$scratch/all/$f" "$part/$f"
      done
    pout=$(duplicates --repo "$part" --seconds "$seconds" --most 200)
    if grep -qE '^\(\+[0-9]+ more pairs\)' <<<"$pout"; then
      echo "warning: groups $i and $j have more than 200 pairs; call again with more --groups" >&2
    fi
    grep -E '^incomplete:' <<<"$pout" >&2 || true
    grep -E '^D[0-9]+ ' <<<"$pout" | grep -v ' shape' >>"$scratch/rows" || true
    rm -rf "$part"
  done
done
# The same pair comes from every run whose groups hold both its files: keep one row a pair.
sed -E 's/^D[0-9]+ //' "$scratch/rows" |
  awk '{ key = $1 " " $3; sub(/:[0-9]+-[0-9]+ /, " ", key); sub(/:[0-9]+-[0-9]+$/, "", key)
         if (!(key in seen)) { seen[key] = 1; print } }' | sort >"$scratch/identical"
echo "identical pairs: $(wc -l <"$scratch/identical") listed (the whole engine counts ${whole_identical:-?})"
cat "$scratch/identical"
