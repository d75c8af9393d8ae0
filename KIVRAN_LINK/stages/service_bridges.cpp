#include "stages/service_bridges.h"

#include <cstdint>
#include <span>
#include <string>

#include "boundary_database/bc_1d_services.h"
#include "cell_selection/qt_values.h"
#include "commands/settings_echo.h"
#include "control_passes/zone_outputs.h"
#include "core/curve_interp.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "stages/end_of_run.h"
#include "stages/setup_s2.h"
#include "stages/waterride_start.h"

namespace kivran::stages {
namespace {

// The flood viewer's frame of domain d: its origin, the step of one cell along its x axis
// (the j direction), its cell sizes, its rotation and its active window, which set-up has
// trimmed by the time the grid files are headed.
WrrFrame domain_frame(int domain) {
  namespace gc = geometry_control;
  const gc::Domains2D& all = gc::domains_2d();
  const gc::Domain2D& dom = domain >= 1 && static_cast<std::size_t>(domain) <= all.list.size()
                                ? all.list[static_cast<std::size_t>(domain - 1)]
                                : gc::domain_2d();
  WrrFrame f;
  f.x0 = dom.x0;
  f.y0 = dom.y0;
  f.cx = dom.a;
  f.cy = dom.b;
  f.dx = dom.cell_a;
  f.dy = dom.cell_b;
  f.rotation = dom.angle;
  f.window = {dom.first_row, dom.last_row, dom.first_col, dom.last_col};
  return f;
}

// Records of a GIS object or receptor layer: the layer is opened for reading only as long as
// its header takes.
std::int32_t count_layer_records(const std::string& path) {
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  const std::int32_t n = gis::gisNumberRecords(id);
  gis::gisCloseLayer(id);
  return n;
}

// A table prepared by the level-table routine holds, per segment, the slope at its first
// point and the two higher coefficients of the cubic: the curve look-up's b, c and d.
real prepared_table_value(real x, int& hint, std::span<const real> xs, std::span<const real> ys,
                          std::span<const real> slope, std::span<const real> c1, std::span<const real> c2,
                          std::int32_t n, bool spline) {
  real y = 0;
  std::int32_t past_end = 0;
  core::interp_curve<real>(x, hint, core::CurveView<real>{xs, ys, slope, c1, c2, n}, y, past_end, spline,
                           false);
  return y;
}

// Time-output cut-off kinds are 100 plus the hazard's code. Kind 100 is what "Hazard" and
// "VxD" select, the depth-velocity product, and keeps that name.
std::string cutoff_hazard_label(std::int32_t kind) {
  if (kind == 100) return "VxD";
  const std::string label = control_passes::hazard_code_label(kind - 100);
  return label.empty() ? "Hazard" + std::to_string(kind - 100) : label;
}

}  // namespace

void install_service_bridges() {
  waterride_start_services().domain_frame = &domain_frame;
  s2_services().count_layer_records = &count_layer_records;
  boundary_database::bc_1d_services().interp_curve = &prepared_table_value;
  commands::settings_echo_hooks().hazard_label = &cutoff_hazard_label;
  end_of_run_services().free_2d_memory = &cell_selection::free_2d_memory;
}

}  // namespace kivran::stages
