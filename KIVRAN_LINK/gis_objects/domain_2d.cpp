#include "gis_objects/domain_2d.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {
// The padded cell (i, j) has its centre at p = i - 2.5, q = j - 2.5 from the origin corner.
constexpr double kCentreShift = kDomainPadding + 0.5;

using core::trimmed;
}  // namespace

void Domain2D::set_grid(double x_origin, double y_origin, double angle_degrees, double cell_size, int rows,
                        int cols) {
  x0 = x_origin;
  y0 = y_origin;
  angle = angle_degrees * kDomainPi / 180.0;
  cell_a = cell_b = cell_size;
  a = cell_size * std::cos(angle);
  b = cell_size * std::sin(angle);
  this->cell_size = cell_size;
  n_rows = rows;
  n_cols = cols;
  nx = rows + 2 * kDomainPadding;
  ny = cols + 2 * kDomainPadding;
  dim_max = std::max(nx, ny);
  first_row = first_col = kDomainPadding + 1;
  last_row = rows + kDomainPadding;
  last_col = cols + kDomainPadding;
  out_i_first = first_row;
  out_i_last = last_row;
  out_j_first = first_col;
  out_j_last = last_col;
  digits_i = static_cast<int>(std::to_string(rows).size());
  digits_j = static_cast<int>(std::to_string(cols).size());
}

void Domain2D::cell_centre(int i, int j, double& x, double& y) const {
  position(i - kCentreShift, j - kCentreShift, x, y);
}

void Domain2D::u_face_point(int i, int j, double& x, double& y) const {
  position(i - kCentreShift, j - kDomainPadding, x, y);
}

void Domain2D::v_face_point(int i, int j, double& x, double& y) const {
  position(i - kDomainPadding, j - kCentreShift, x, y);
}

void Domain2D::corner_point(int i, int j, double& x, double& y) const {
  position(i - kDomainPadding, j - kDomainPadding, x, y);
}

void Domain2D::to_local(double x, double y, double& u, double& v) const {
  const double c = std::cos(angle), s = std::sin(angle);
  u = c * (x - x0) + s * (y - y0);
  v = c * (y - y0) - s * (x - x0);
}

std::string Domain2D::cell_label(int i, int j) const {
  return "[" + trimmed(core::int_to_text_zero_padded(i - kDomainPadding, digits_i)) + ";" +
         trimmed(core::int_to_text_zero_padded(j - kDomainPadding, digits_j)) + "]";
}

DomainSelectionServices& domain_selection_services() {
  static DomainSelectionServices s;
  return s;
}

Domains2D& domains_2d() {
  static Domains2D d;
  return d;
}

Domain2D& domain_2d() {
  Domains2D& d = domains_2d();
  if (d.current < 1) kdinit_2d_domain(1);
  return core::at1(d.list, d.current);
}

void kdinit_2d_domain(int n) {
  Domains2D& d = domains_2d();
  n = std::max(n, 1);
  while (static_cast<int>(d.list.size()) < n) {
    d.list.emplace_back();
    d.list.back().number = static_cast<int>(d.list.size());
  }
  d.current = n;
  const DomainSelectionSettings& s = d.selection;
  const DomainSelectionServices& hooks = domain_selection_services();
  Domain2D& w = core::at1(d.list, n);
  if (hooks.copy_entry != nullptr) hooks.copy_entry(n, w);
  w.is_subdomain = w.parent > 0;
  w.half_step = 0.5 * w.time_step;
  if (s.sx_flow_cutoff_auto) w.sx_flow_cutoff_depth = 1.5 * w.wet_dry_depth;
  if (s.sx_head_cutoff_auto) w.sx_head_cutoff_depth = 1.5 * w.wet_dry_depth;
  w.message_arrow_size = 0.5 * w.cell_size;
  w.message_label_length = 100.0 * w.message_arrow_size;
  w.is_gauge_domain = n == s.gauge_domain;
  w.is_display_domain = n == s.display_domain;
  w.has_wind = w.bc.n_wt >= 1;
  w.wt_size = w.has_wind ? w.bc.n_wt + 4 : 0;
  // The modules keep their own per-domain state and switch with the engine.
  std::int32_t number = n;
  if (w.morphology_on && hooks.morphology_init != nullptr) hooks.morphology_init(&number);
  if (w.ad_on && hooks.ad_init != nullptr) hooks.ad_init(&number);
}

bool check_cell_in_domain(int /*log_unit*/, int i, int j, double x, double y, std::string_view name,
                          bool report, bool& error_flag) {
  const Domain2D& dom = domain_2d();
  // One cell before the window counts as inside (a reader's cell on the grid's lower edge),
  // none after it.
  const int pi = i + kDomainPadding, pj = j + kDomainPadding;
  if (pi >= dom.first_row - 1 && pi <= dom.last_row && pj >= dom.first_col - 1 && pj <= dom.last_col) return true;
  const OutsideCellReport mode = domains_2d().selection.outside_cells;
  if (!report || mode == OutsideCellReport::kOff) return false;
  const bool error = mode == OutsideCellReport::kError;
  const std::string word = error ? "ERROR" : "WARNING";
  const std::string kind = trimmed(std::string(name));
  if (x > kNoCoordinate && y > kNoCoordinate) {
    core::post_message(1,
                       word + " 2001 - " + kind + " object at " + trimmed(core::real_to_text_precise(x)) + "," +
                           trimmed(core::real_to_text_precise(y)) + " is outside 2D model domain",
                       {}, {}, x, y);
  } else {
    double cx, cy;
    dom.cell_centre(pi, pj, cx, cy);
    core::post_message(1,
                       word + " 2002 - Specified " + kind + " cell at " + dom.cell_label(pi, pj) +
                           " outside grid limits of " +
                           dom.cell_label(dom.last_row - dom.first_row + 3, dom.last_col - dom.first_col + 3),
                       {}, {}, cx, cy);
  }
  if (error) error_flag = true;
  return false;
}

void combine_z_value(real v, real& z, bool add, bool minimum, bool maximum) {
  if (add) {
    if (z > kNullZThreshold) z = z - v;
  } else if (minimum) {
    z = std::max(-v, z);
  } else if (maximum) {
    z = z <= kNullZThreshold ? -v : std::min(-v, z);
  } else {
    z = -v;
  }
}

GeometryCommandState& geometry_command_state() {
  static GeometryCommandState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  domain_selection_services() = DomainSelectionServices{};
  domains_2d().reset();
  geometry_command_state().reset();
});

DomainFrame check_frame(const Domain2D& d) {
  DomainFrame f;
  f.number = d.number;
  f.name = d.name;
  f.wet_dry_depth = d.wet_dry_depth;
  static_cast<GridPlacement&>(f) = d;
  f.first_row = d.first_row;
  f.last_row = d.last_row;
  f.first_col = d.first_col;
  f.last_col = d.last_col;
  return f;
}

}  // namespace kivran::gis_objects
