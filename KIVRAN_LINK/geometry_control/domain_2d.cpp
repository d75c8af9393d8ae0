/*
 * Keeps the list of 2D domains and the current one, and converts between padded cell indices, map
 * coordinates and the domain's rotated local frame. set_grid must run before the point functions,
 * which rely on the origin and angle it stores. The rest checks cells against the current domain,
 * with a message for those outside, and merges elevations into stored values of opposite sign.
 */
#include "geometry_control/domain_2d.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::geometry_control {

namespace {
// The padded cell (i, j) has its centre at p = i - 2.5, q = j - 2.5 from the origin corner.
constexpr double kCentreShift = kDomainPadding + 0.5;

std::string trimmed(const std::string& s) { return std::string(core::trim(s)); }
}  // namespace

void Domain2D::set_grid(double x_origin, double y_origin, double angle_degrees, double cell_size, int rows,
                        int cols) {
  x0 = x_origin;
  y0 = y_origin;
  angle = angle_degrees * kDomainPi / 180.0;
  cell_a = cell_b = cell_size;
  a = cell_size * std::cos(angle);
  b = cell_size * std::sin(angle);
  n_rows = rows;
  n_cols = cols;
  nx = rows + 2 * kDomainPadding;
  ny = cols + 2 * kDomainPadding;
  // With 10 rows and a padding of 2, nx is 14 and the model's own rows are 3 to 12.
  first_row = first_col = kDomainPadding + 1;
  last_row = rows + kDomainPadding;
  last_col = cols + kDomainPadding;
  digits_i = static_cast<int>(std::to_string(rows).size());
  digits_j = static_cast<int>(std::to_string(cols).size());
}

void Domain2D::cell_centre(int i, int j, double& x, double& y) const {
  position(i - kCentreShift, j - kCentreShift, x, y);
}

// Same p as the cell centre, but q is half a cell further on.
void Domain2D::u_face_point(int i, int j, double& x, double& y) const {
  position(i - kCentreShift, j - kDomainPadding, x, y);
}

void Domain2D::v_face_point(int i, int j, double& x, double& y) const {
  position(i - kDomainPadding, j - kCentreShift, x, y);
}

void Domain2D::corner_point(int i, int j, double& x, double& y) const {
  position(i - kDomainPadding, j - kDomainPadding, x, y);
}

// Undoes the shift and then the rotation. At 90 degrees the point (x0, y0 + 3) becomes u = 3, v =
// 0.
void Domain2D::to_local(double x, double y, double& u, double& v) const {
  const double c = std::cos(angle), s = std::sin(angle);
  u = c * (x - x0) + s * (y - y0);
  v = c * (y - y0) - s * (x - x0);
}

Domains2D& domains_2d() {
  static Domains2D d;
  return d;
}

Domain2D& domain_2d() {
  Domains2D& d = domains_2d();
  // The first use creates domain 1, so callers need no set-up call to get a record.
  if (d.current < 1) kdinit_2d_domain(1);
  return d.list[static_cast<std::size_t>(d.current - 1)];
}

// Makes domain n current and adds records up to it if needed; existing ones are kept. Values below
// 1 mean 1.
void kdinit_2d_domain(int n) {
  Domains2D& d = domains_2d();
  n = std::max(n, 1);
  while (static_cast<int>(d.list.size()) < n) {
    d.list.emplace_back();
    d.list.back().number = static_cast<int>(d.list.size());
  }
  d.current = n;
}

bool check_cell_in_domain(int /*log_unit*/, int i, int j, double x, double y, std::string_view name,
                          bool report, bool& error_flag) {
  const Domain2D& dom = domain_2d();
  if (dom.cell_in_window(i, j)) return true;
  if (!report) return false;
  const bool error = domains_2d().outside_is_error;
  const std::string word = error ? "ERROR" : "WARNING";
  const bool located = x > kNoCoordinate && y > kNoCoordinate;
  if (located) {
    core::post_message(1,
                       word + " 2001 - " + std::string(core::trim(name)) + " object at " +
                           core::format_fixed(x, 3) + ", " + core::format_fixed(y, 3) +
                           " lies outside the 2D model domain.",
                       {}, {}, x, y);
  } else {
    double cx, cy;
    // i and j count without the padding, whereas cell_centre expects padded indices.
    dom.cell_centre(i + kDomainPadding, j + kDomainPadding, cx, cy);
    core::post_message(1,
                       word + " 2002 - Cell (" + trimmed(core::int_to_text(i)) + ", " +
                           trimmed(core::int_to_text(j)) + ") lies outside the grid limits.",
                       {}, {}, cx, cy);
  }
  // The flag is raised but never cleared, so a caller can collect errors over many cells.
  if (error) error_flag = true;
  return false;
}

// z holds the elevation with its sign turned, so the lower elevation is the larger z. With z = -5
// and v = 3, add gives -8, minimum -3 and maximum -5. Null is a very low z: add leaves it null and
// minimum replaces it by itself, but maximum needs the explicit test or null would win.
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

}  // namespace kivran::geometry_control
