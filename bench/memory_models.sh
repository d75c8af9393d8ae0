# Sourced by bench/memory_per_cell.sh and bench/peak_arrays.sh: the models their memory
# figures run (needs $here, the project folder).

# The model's folder for one scheme and cell size; prints its control file's name.
prepare() {  # scheme cell dir
  case $1 in
    grid | classic)
      cp -R "$here/examples/ea_test4/." "$3/"
      sed -i -e "s/^Cell Size == .*/Cell Size == $2/" "$3/ea_test4.kgc"
      sed -i -e "s/^Grid Output Cell Size == .*/Grid Output Cell Size == $2/" -e "s/^End Time == .*/End Time == 0.05/" \
        "$3/ea_test4.kcf"
      if [ "$1" = classic ]; then
        sed -i -e '/^Solution Scheme/d' -e '/^VELIX DP Check/d' -e '/^Hardware/d' -e '/^CPU Threads/d' \
          -e "s/^Timestep == .*/Timestep == $(echo "$2" | awk '{print $1 / 2}')/" "$3/ea_test4.kcf"
      fi
      echo ea_test4.kcf ;;
    quadtree)
      cp -R "$here/tests/models/qt_floodplain/." "$3/"
      sed -i -e "s/^Base Cell Size == .*/Base Cell Size == $2/" "$3/uniform.qcf"
      sed -i -e "s/^Grid Output Cell Size == .*/Grid Output Cell Size == $2/" -e "s/^End Time == .*/End Time == 0.05/" \
        -e 's/^Map Output Data Types == .*/Map Output Data Types == h d V/' \
        -e 's/^Map Output Interval == .*/Map Output Interval == 1800/' "$3/uniform_qt.kcf"
      echo uniform_qt.kcf ;;
  esac
}
