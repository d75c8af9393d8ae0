#pragma once
// The largest flows through the structures of the structure-flow plot-output lines, kept
// through the run and written once at its end as the _SHmx.csv table.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::map_output {

inline constexpr double kStructureNoData = -99998.0;  // an upstream level below: never had data

struct StructureMaximaRecord {
  double flow_below = 0.0, flow_above = 0.0;  // the largest flows below and above the deck
  double area_below = 0.0, area_above = 0.0;  // the flow areas at that maximum
  double level_upstream = -99999.0, level_downstream = -99999.0;
  double time = 0.0;  // hours
  std::string id;     // 32 characters
};

// What names the file, and whether it has been written (by the 1D results writer too).
struct StructureMaximaRun {
  std::string output_folder;    // ends with a separator
  std::string simulation_name;  // the run's name
  std::string control_file;     // the simulation name with the control file's extension
  bool written = false;
  // One record per structure-flow location, in location order, and the largest total flow
  // each has carried (the value its maximum is kept by).
  std::vector<StructureMaximaRecord> records;
  std::vector<double> largest_flow;
  void reset() { *this = StructureMaximaRun{}; }
};
StructureMaximaRun& structure_maxima_run();

// Writes <output folder>csv/<simulation>_SHmx.csv, one row per record in order, and raises
// the written flag. Flows of magnitude below 0.1 are set to 0 in the records too.
void write_structure_maxima_csv(std::span<StructureMaximaRecord> records);
// The same table into the named file, `title` as its first header cell.
void write_structure_maxima_file(const std::string& name, std::string_view title,
                                 std::span<StructureMaximaRecord> records);

// A step's values of location n (0-based): kept, with the time (hours), when their total flow
// is strictly greater than any before.
void track_structure_maximum(std::size_t n, double flow_below, double flow_above, double area_below,
                             double area_above, double level_upstream, double level_downstream, double time);

}  // namespace kivran::map_output
