# Sourced by the time-to-solution scripts of this folder. Two commands run in turn,
# A B A B ..., after one run of each that is not counted; each figure is the whole
# process's wall time by /usr/bin/time, the ratio A/B is taken pair by pair, and the
# medians are printed with the smallest and largest figure.

# wall DIR COMMAND: runs the shell command in DIR, its output kept in DIR/console.txt;
# prints its wall seconds.
wall() {
  (cd "$1" && /usr/bin/time -f %e -o "$1/wall.txt" sh -c "$2" > "$1/console.txt" 2>&1) || {
    echo "the run of \"$2\" in $1 failed:" >&2
    tail -n 20 "$1/console.txt" >&2
    exit 1
  }
  cat "$1/wall.txt"
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# pairs RUNS DIR_A COMMAND_A DIR_B COMMAND_B: the medians of A and B and of A/B.
pairs() {
  n=$1
  wall "$2" "$3" > /dev/null
  wall "$4" "$5" > /dev/null
  : > "$2/a.txt"
  : > "$4/b.txt"
  : > "$2/ratio.txt"
  k=0
  while [ "$k" -lt "$n" ]; do
    a=$(wall "$2" "$3")
    b=$(wall "$4" "$5")
    echo "$a" >> "$2/a.txt"
    echo "$b" >> "$4/b.txt"
    echo "$a $b" | awk '{printf "%.3f\n", $1 / $2}' >> "$2/ratio.txt"
    k=$((k + 1))
  done
  echo "   wall s A: median $(median < "$2/a.txt") (min $(sort -g "$2/a.txt" | head -n 1), max $(sort -g "$2/a.txt" | tail -n 1))"
  echo "   wall s B: median $(median < "$4/b.txt") (min $(sort -g "$4/b.txt" | head -n 1), max $(sort -g "$4/b.txt" | tail -n 1))"
  echo "   A/B wall: median $(median < "$2/ratio.txt") over $n pair(s)"
}
