#pragma once
// The map output of the high-resolution and corners-only meshes: one output type of one 2D
// domain at one output time, written as the domain's portion of the type's XMDF time step
// and as its block of values in the type's .dat file. The first domain opens the XMDF step,
// each domain appends its points (domain after domain, as the mesh numbers them), the last
// appends the 1D water-level lines, sets the step's extremes and closes the dataset group.
// The same call brings the point values and statistics up to date when asked to.

#include <array>
#include <cstdint>
#include <vector>

#include "map_output/map_output_services.h"
#include "output_formats/mesh_point_values.h"

namespace kivran::output_formats {

inline constexpr int kXmdfSlots = 500;
inline constexpr double kUnsetTime = -99999.0;  // a first-exceedance time not reached yet

// Run-wide settings the writer reads, set with the control files.
struct MeshOutputSettings {
  double g = 9.81;
  bool us_units = false;
  double water_density = 1000.0;
  double bss_cutoff = 0.1;
  double max_velocity_cutoff = 0.0;
  std::int32_t viscosity_formulation = 0;
  bool viscosity_method_b = false;
  double viscosity_c1 = 0.0, viscosity_c2 = 0.0;
  bool soils_on = false;
  std::vector<double> thresholds;  // the listed time-statistic thresholds
  int time_statistic_quantity = -1;  // -1 depth, 100 depth x speed
  double start_time = 0.0;           // hours
  int gauge_level_marker = 0;
  bool static_bed = true;
  bool unit_conversion = false;
  double max_rise_tolerance = 0.0;
  bool free_overfall = false;
  double free_overfall_factor = 1.0;
  bool wll_on = false;         // water-level lines of the 1D network (.jcf)
  bool wll_external_on = false;  // water-level lines of an external 1D network
  void reset() { *this = MeshOutputSettings{}; }
};
MeshOutputSettings& mesh_output_settings();

// The writer's tables that live between calls.
struct MeshOutputTables {
  std::array<float, kXmdfSlots> slot_minimum{}, slot_maximum{};
  std::array<float, 101> value_factor{};  // [type]
  std::array<double, 2> level_range{99999.0, -99999.0};
  std::int32_t step_index = 0, portion_start = 1, portion_count = 0, status = 0;
  // The maximum-level counters of the driver, advanced by cell-centre points.
  std::int32_t rise_count = 0, no_rise_count = 0;
  double last_rise_time = 0.0;
  // Per domain, the output time of its previous preparation (durations add the hours since).
  std::vector<double> previous_preparation;
  // MB1 written at this output time, per domain, to be cleared when every zone has written it.
  std::vector<bool> mb1_written;
  MeshOutputTables() { value_factor.fill(1.0f); }
  void reset() { *this = MeshOutputTables{}; }
};
MeshOutputTables& mesh_output_tables();

// Types the mesh-point writer cannot write.
bool mesh_writer_refuses_type(int map_type);

// The start of an output time for one zone: the level range back to 99999 / -99999.
void begin_mesh_output_time();
// The end of an output time, once every zone has written it: the MB1 layer starts again.
void mesh_output_time_done(map_output::MeshPointDomain& domain);

void kdwrguxf_dat_fancy(const map_output::MeshPointCall& call, map_output::MeshPointDomain& domain);

// The point-value context of a domain's arrays.
PointValueContext point_context(const map_output::MeshPointDomain& d);

// Every requested type of a zone written on the mesh points is one this writer can write:
// otherwise ERROR 0113 at set-up, naming the type and the zone.
void check_mesh_point_types();

}  // namespace kivran::output_formats
