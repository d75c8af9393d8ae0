/*
 * Fills tables of function pointers that other subsystems call through, so those subsystems reach
 * the routines of this layer without naming them. Each table is obtained by reference, so an
 * assignment changes the shared table itself and not a copy. The assignments store addresses and
 * run nothing, which is why this has to happen before a caller goes through one of the pointers.
 */
#include "output_formats/output_services.h"

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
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

namespace kivran::output_formats {

void install_output_format_services() {
  control_passes::BuildDefaultHooks& b = control_passes::build_default_hooks();
  b.xmdf_retry_init = &xmdf_retry_init;
  b.ts_nc_variable_names = &ts_nc_variable_names;

  map_output::MapOutputServices& m = map_output::map_output_services();
  m.xmdf_error_retry = &xmdf_error_retry;
  m.xmdf_retry_reset = &xmdf_retry_reset;
  m.netcdf_check = &netcdf_check;
  m.kdwrguxf_dat_fancy = &kdwrguxf_dat_fancy;
  m.begin_mesh_output_time = &begin_mesh_output_time;
  m.mesh_output_time_done = &mesh_output_time_done;
  m.xmdf_wll_action = &xmdf_wll_action;
  m.kmo_write_header = &kmo_write_header;
  m.kdwrguxf_kmo = &kdwrguxf_kmo;
  m.kmo_write_values = &kmo_write_values;
  m.hazard_label = &hazard_label;
  m.hazard_dispatch = &hazard_dispatch;
  // Runs at once, unlike the assignments around it, which only store an address in a table.
  install_wll_dataset_steps();

  control_passes::ZoneOutputServices& z = control_passes::zone_output_services();
  z.create_netcdf_map_file = &map_output::create_nc_map_file;
  z.create_xmdf_file = &map_output::create_xmdf_output;
  z.type_label = &map_output::map_output_type_label;
  // The same function that the map-output table received above, so both users print one text for a
  // given hazard id.
  z.hazard_label = &hazard_label;
  z.hazard_has_formula = &hazard_has_formula;
}

}  // namespace kivran::output_formats
