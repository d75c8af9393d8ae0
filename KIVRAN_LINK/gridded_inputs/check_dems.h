#pragma once
// Check DEMs: the model's elevations (and material ids) on the map output grid of every
// output zone, written before the run so that they can be compared with the source terrain.

#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "gridded_inputs/grid_factors.h"
#include "gridded_inputs/hr_grids.h"
#include "gridded_inputs/map_grids.h"

namespace kivran::gridded_inputs {

// A zone and its window on the output grid.
struct CheckDemZone : GridWindow {
  std::string name;
  bool want_z = false;     // "<DEM_Z>" check wanted for the zone
  bool want_m = false;     // "<DEM_M>" check wanted for the zone
  bool high_res = false;   // the zone's formats include "HRASC" or "HRFLT"
  const HrZoneGrid* hr = nullptr;  // the zone's high-resolution grid, when high_res
};

struct CheckDemRun {
  std::string prefix;            // check-file path prefix
  std::int32_t grid_format = 2;  // 1 ASCII, 2 binary float
  std::string projection;
  bool gux_high_res = false;       // zone 0 has the GUX high-resolution map output option
  bool gridded_map_output = false; // zone 0 has a map format on the regular output grid
  bool subgrid = false;
  bool quadtree = false;
  bool materials = false;
  // The output grid of zone 0: lower-left corner, cells and size.
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
  std::int32_t n1 = 0, n2 = 0;  // rows, columns
  std::vector<CheckDemZone> zones;  // zone 0 first
};

// The sub-grid sampling's check values of every node into the first value slot: mode 1 the
// minimum elevation, -1 the elevation.
struct CheckDemServices {
  void (*subgrid_check_values)(int mode, bool quadtree, MapMesh& mesh) = nullptr;
  void reset() { *this = CheckDemServices{}; }
};
CheckDemServices& check_dem_services();
KIVRAN_SERVICES(check_dem_services, subgrid_check_values)

// The zone suffix of a file name: empty for zone 0, "_{name}" otherwise.
std::string check_dem_suffix(std::int32_t zone, const std::string& name);

// Node values: slot 1 the elevation, slot 2 the material id.
void write_check_dems(int log_unit, const CheckDemRun& run, MapMesh& mesh);

}  // namespace kivran::gridded_inputs
