#include "stages/stage_wiring.h"

#include "cell_selection/po_regions.h"
#include "commands/pass3.h"
#include "commands/prescan.h"
#include "control_passes/block_grammar.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/n_depth_tables.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "stages/setup_s2.h"

namespace kivran::stages {
namespace {

void prescan_plot_output(int log_unit, int domain, int n_domains, std::int32_t counts[6]) {
  commands::prescan_control_files(control_passes::control_file_stack().main_unit, log_unit, domain, n_domains);
  plot_output_sizes(commands::prescan_state().counts(domain), counts);
}

void read_grid(geometry_control::GridSampleCall& call) {
  const gridded_inputs::SampleKinds kinds = {call.cells, call.u, call.v, call.corners};
  std::int32_t format = 0;
  gridded_inputs::read_grid_points(call.approach == 2 ? gridded_inputs::GridMethod::kB
                                                      : gridded_inputs::GridMethod::kA,
                                   call.file, call.log_unit, call.interpolate, kinds, *call.points, call.count,
                                   format);
}

void netcdf_rainfall_info(const std::string& value, int log_unit, commands::NetcdfRainfallInfo& info) {
  gridded_inputs::kdrdncf_rf_info(value, log_unit);
  const gridded_inputs::RfNcInfo& nc = gridded_inputs::rf_nc_info();
  info.n_times = nc.n_times;
  info.first_time = static_cast<real>(nc.first_time);
}

}  // namespace

void plot_output_sizes(const commands::PlotOutputCounts& c, std::int32_t out[6]) {
  out[0] = c.series;
  out[1] = c.flow_lines;
  out[2] = c.longest_flow_line;
  out[3] = c.longest_flow_line + 1;
  out[4] = c.profile_segments;
  out[5] = c.longest_segment;
}

void install_stage_wiring() {
  commands::install_later_passes();
  geometry_control::install_n_depth_reader();
  s2_services().prescan_plot_output = &prescan_plot_output;
  geometry_control::kgc_layer_services().read_grid = &read_grid;
  commands::pass3_hooks().netcdf_rainfall_info = &netcdf_rainfall_info;
  elevation::install_geometry_layer_reader();
  elevation::install_tin_reader();
  s2_services().count_geometry_layer = &elevation::count_geometry_layer;
  cell_selection::install_po_regions();
}

}  // namespace kivran::stages
