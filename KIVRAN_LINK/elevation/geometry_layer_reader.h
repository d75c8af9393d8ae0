#pragma once
// The geometry layer reader: one Z line, Z HX line or shape command of the geometry control
// file, its layers, points and line objects onto the current 2D domain (read mode), or only
// counted (count mode, set-up stage s2).

#include <cstdint>
#include <string>

#include "core/service_records.h"
#include "geometry_control/kgc_layer_state.h"

namespace kivran::elevation {

// Read mode: changes the call's element grids.
void read_geometry_gis_layer(geometry_control::GeometryLayerCall& call);

// Count mode: reads the layers of the command as read mode does and counts what it would
// create; changes no elevation. Returns the count of the kind's list, the sub-grid points in
// `sgs_points`; the route figures are those of the route kind.
std::int32_t count_geometry_layer(const std::string& command, const std::string& value, int log_unit,
                                  const std::string& mode, std::int32_t& sgs_points, std::int64_t& route_cells,
                                  std::int64_t& longest_route);

struct ReaderCall;

// Region surfaces and TIN lines are handed on through here (they sit with the TIN creation):
// this folder's own from the start and after reset(); a test may stand in for them, and a
// command that needs one that is cleared ends with ERROR 0090.
struct GeometryLayerExtensions {
  // A region object of a shape (its vertices with their elevations are in rc).
  void (*region_object)(ReaderCall& rc) = nullptr;
  // The TIN lines of the command's layers.
  void (*tin_lines)(ReaderCall& rc) = nullptr;
  void reset();
};
GeometryLayerExtensions& geometry_layer_extensions();
KIVRAN_SERVICES(geometry_layer_extensions, region_object, tin_lines)

// What survives a call: the kind label, the status text and the mode flags.
struct GeometryLayerModule {
  std::string label;   // 16 characters at most
  std::string status;  // "Reading breakline points", "Reading and interpolating objects..."
  bool add = false, raise = false, lower = false, z_line_mode = false;
  bool zero_z_found = false;
  void reset() { *this = GeometryLayerModule{}; }
};
GeometryLayerModule& geometry_layer_module();

}  // namespace kivran::elevation
