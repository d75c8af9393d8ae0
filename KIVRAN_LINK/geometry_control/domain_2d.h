#pragma once
// The 2D domains of the model and the one that is current: where each grid sits in the
// world, its padded size and active window, its time step and where its fields live in
// the workspace; and the small services the GIS readers ask of it (the cell-in-domain
// test, combining a value with an elevation, the geometry command being processed).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::geometry_control {

using kivran::real;

inline constexpr int kDomainPadding = 2;     // cells of padding on every side
inline constexpr double kNoCoordinate = -8.9e29;  // x, y at or below this are unknown
inline constexpr real kNullZ = real(-99999);      // Z grids: a null value
inline constexpr real kNullZThreshold = real(-99998);
// Orientations are turned into radians with pi to eleven decimals, once per domain, so that
// every cell point of a model is reproducible bit for bit from its control files.
inline constexpr double kDomainPi = 3.14159265359;

// Workspace offsets of the domain's fields (0 until set-up places them).
enum DomainField : int {
  kFieldZC = 0,
  kFieldZU,
  kFieldZV,
  kFieldZH,
  kFieldCode,
  kFieldMaterial,
  kDomainFieldCount
};

struct Domain2D {
  int number = 1;
  std::string name;  // 12 characters in records
  double x0 = 0.0, y0 = 0.0;
  double angle = 0.0;   // orientation, radians
  double a = 1.0, b = 0.0;  // grid step components: a = cell_a*cos, b = cell_a*sin
  double cell_a = 1.0;  // cell width along the second index (j)
  double cell_b = 1.0;  // cell width along the first index (i)
  int n_rows = 0, n_cols = 0;  // cells along i and j, unpadded
  int nx = 0, ny = 0;          // padded rows (leading dimension) and columns
  int first_row = 0, last_row = -1, first_col = 0, last_col = -1;  // active window, padded
  int offset_i = 0, offset_j = 0;  // cell offsets of a domain nested in another
  int digits_i = 1, digits_j = 1;  // decimal digits of n_rows and n_cols (cell labels)
  double time_step = 0.0;  // seconds
  double half_step = 0.0;
  double wet_dry_depth = 0.0;
  std::array<long, kDomainFieldCount> offsets{};

  // Sets the grid from its origin corner, orientation (degrees), cell size and cell counts;
  // the padded size and a window over every real cell follow.
  void set_grid(double x_origin, double y_origin, double angle_degrees, double cell_size, int rows,
                int cols);

  // World position of grid position (p, q), in cells along i and j from the origin corner.
  // The order of the operations is fixed: every caller gets the same bits for one point.
  double world_x(double p, double q) const { return (x0 - p * b) + q * a; }
  double world_y(double p, double q) const { return (p * a + y0) + q * b; }
  void position(double p, double q, double& x, double& y) const {
    x = world_x(p, q);
    y = world_y(p, q);
  }
  // Padded element positions: (p, q) of the centre, u-face, v-face and corner of (i, j).
  void cell_centre(int i, int j, double& x, double& y) const;
  void u_face_point(int i, int j, double& x, double& y) const;
  void v_face_point(int i, int j, double& x, double& y) const;
  void corner_point(int i, int j, double& x, double& y) const;
  // World to the domain frame: u along j, v along i.
  void to_local(double x, double y, double& u, double& v) const;
  // Unpadded cell (i, j) lies in the active window.
  bool cell_in_window(int i, int j) const {
    return i + kDomainPadding >= first_row && i + kDomainPadding <= last_row &&
           j + kDomainPadding >= first_col && j + kDomainPadding <= last_col;
  }
};

struct Domains2D {
  std::vector<Domain2D> list;  // list[0] is domain 1
  int current = 0;             // 1-based; 0 before the first kdinit_2d_domain
  bool outside_is_error = true;  // ERROR or WARNING 2001/2002 of check_cell_in_domain
  void reset() { *this = Domains2D{}; }
};
Domains2D& domains_2d();

// The current domain; a default domain until one is made current.
Domain2D& domain_2d();
// Makes domain n (1-based) current, adding domains up to n when needed.
void kdinit_2d_domain(int n);

// True when unpadded cell (i, j) lies in the active window of the current domain. Outside,
// with `report`, writes 2001 (x, y known: above -8.9e29) or 2002 at the object or at the
// cell's centre, and sets error_flag for an error.
bool check_cell_in_domain(int log_unit, int i, int j, double x, double y, std::string_view name,
                          bool report, bool& error_flag);

// Combines a value with one element of a Z grid (elevations with reversed sign).
void combine_z_value(real v, real& z, bool add, bool minimum, bool maximum);

// The geometry command being processed.
struct GeometryCommandState {
  bool modify = false;
  bool conveyance = false;
  double conveyance_factor = 1.0;
  bool sgs_off = false;  // the command carries "SGS OFF"
  void reset() { *this = GeometryCommandState{}; }
};
GeometryCommandState& geometry_command_state();

}  // namespace kivran::geometry_control
