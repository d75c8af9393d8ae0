#pragma once
// One named series of the boundary database for the grid generators: times (hours) and up
// to two value columns. The lookup numbers what it describes in the log with a running
// boundary number that the generators keep to themselves.

#include <string>
#include <vector>

namespace kivran::gridded_inputs {

struct GaugeSeries {
  std::vector<double> time, value1, value2;
  int count = 0;
  bool error = false;
};

// size_only: only count is set. type is "RF" or "WT".
GaugeSeries read_gauge_series(const std::string& type, const std::string& name, int value_columns, bool size_only,
                              int log_unit);

}  // namespace kivran::gridded_inputs
