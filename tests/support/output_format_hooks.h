/*
 * Stores addresses of output_formats and map_output functions in six service tables belonging to
 * control_passes and map_output. No writer runs here; a function is reached only when code later
 * calls through its slot, so the call must come before the path under test.
 */
#pragma once
// The output formats' writers in the services of the folders below them (the build defaults,
// the zone loop and the map output), as start-up installs them: for the test programs of the
// folders below the stages, which cannot run the wiring list itself.

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "map_output/final_output_writers.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_datasets.h"
#include "map_output/nc_raster_file.h"
#include "map_output/xmdf_output_file.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/kmo_output.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/netcdf_check.h"
#include "output_formats/ts_netcdf_names.h"
#include "output_formats/wll_dataset_steps.h"
#include "output_formats/wll_map_output.h"
#include "output_formats/xmdf_retry.h"

namespace kivran::testing {

// Each slot is assigned once and depends on no other, so the statements may stand in any order and
// a repeated call stores the same functions again.
inline void install_output_format_hooks() {
  namespace of = output_formats;
  namespace mo = map_output;
  control_passes::BuildDefaultHooks& b = control_passes::build_default_hooks();
  b.xmdf_retry_init = &of::xmdf_retry_init;
  b.ts_nc_variable_names = &of::ts_nc_variable_names;
  // Bound by reference so that the assignments land in the table itself; a copy would be lost on
  // return.
  mo::MapOutputServices& m = mo::map_output_services();
  m.xmdf_error_retry = &of::xmdf_error_retry;
  m.xmdf_retry_reset = &of::xmdf_retry_reset;
  m.xmdf_check_file = &of::xmdf_check_file;
  m.netcdf_check = &of::netcdf_check;
  m.kdwrguxf_dat_fancy = &of::kdwrguxf_dat_fancy;
  m.begin_mesh_output_time = &of::begin_mesh_output_time;
  m.mesh_output_time_done = &of::mesh_output_time_done;
  m.xmdf_wll_action = &of::xmdf_wll_action;
  m.kmo_write_header = &of::kmo_write_header;
  m.kdwrguxf_kmo = &of::kdwrguxf_kmo;
  m.kmo_write_values = &of::kmo_write_values;
  m.hazard_label = &of::hazard_label;
  m.hazard_dispatch = &of::hazard_dispatch;
  mo::mesh_dataset_services().wll_step = &of::wll_dataset_step;
  mo::map_writers().wll_action = &of::wll_action_at;
  mo::map_writers().wll_results = &of::wll_results_at;
  // The final-output slots take their own pair, final_wll_action and final_wll_results, not the
  // _at functions given to map_writers.
  mo::final_output_writers().xmdf_wll_action = &of::final_wll_action;
  mo::final_output_writers().xmdf_write_wll_results = &of::final_wll_results;
  control_passes::ZoneOutputServices& z = control_passes::zone_output_services();
  // The zone table mixes sources: file creation and type_label come from map_output, the hazard
  // entries from output_formats.
  z.create_netcdf_map_file = &mo::create_nc_map_file;
  z.create_xmdf_file = &mo::create_xmdf_output;
  z.type_label = &mo::map_output_type_label;
  // The same function as in the map output table; change both together to keep labels alike.
  z.hazard_label = &of::hazard_label;
  z.hazard_has_formula = &of::hazard_has_formula;
}

}  // namespace kivran::testing
