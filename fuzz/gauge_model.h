#pragma once
// The gauge model of the gridded inputs' tests for the rainfall and stress targets: its
// files copied into the scratch folder once, and before each input fresh settings that name
// its boundary database, and a current domain of 20 by 40 cells of 10 m under it.

#include <filesystem>

#include "boundary_database/bc_database.h"
#include "commands/control_settings.h"
#include "core/exit_state.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gridded_inputs/grid_sampling.h"

namespace kivran::fuzz {

inline void copy_gauge_model(const Harness& h) {
  for (const auto& e : fs::directory_iterator(KIVRAN_FUZZ_GAUGES)) fs::copy(e.path(), h.dir() / e.path().filename());
}

inline void reset_gauge_model(const Harness& h) {
  gis::reset_gis_exits_guard();
  gis::gis_layer_table().reset();
  boundary_database::reset_boundary_database();
  commands::reset_control_settings();
  commands::control_settings().files.bc_database_file = h.path("bc_dbase.csv");
  core::exit_state().simulation_name = "run1";
  gridded_inputs::model_extent().reset();
  geometry_control::domains_2d().reset();
  geometry_control::kdinit_2d_domain(1);
  geometry_control::domain_2d().set_grid(0, 0, 0, 10, 20, 40);
}

}  // namespace kivran::fuzz
