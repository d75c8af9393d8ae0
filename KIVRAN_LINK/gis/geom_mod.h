#pragma once
// The geometry module: plain routines over points, lines, multi-part regions and the
// fixed 2D grid. No routine keeps state between calls; none allocates.
//
// Conventions
// - Coordinates are the build's real. Counts and indices are 4-byte integers.
// - Arrays are passed as pointers to their first element. Element numbers that the
//   routines exchange with callers (region part ends, cell rows and columns) count from 1,
//   as the GIS readers and the grid code store them.
// - Regions: part p occupies elements s(p)..e(p) as a closed ring, followed by one extra
//   element repeating s(p)+1; s(1) = 1, s(p+1) = e(p) + 2, n = e(P) + 1.
// - Grids are stored with the row index i varying fastest: cell (i, j) at (i-1) + (j-1)*NR.
// - Internal impossibilities and exceeded capacities end the run through the premature exit.

#include <cstdint>
#include <string_view>

#include "kivran/real.h"

namespace kivran::gis {

using kivran::real;

// ---------------------------------------------------------------------------------------
// Primitives and tolerances

inline constexpr double kMachineEpsilon = 2.220446049250313e-16;
inline constexpr double kZeroDistance = 1e-6;  // extents below this make a distance 0
inline constexpr double kFineDegenerate = 1e-12;
inline constexpr real kNoValue = real(-99999);  // failed interpolation, no y found

real geom_distance(real x1, real y1, real x2, real y2);
real vector_length(real a, real b);
float vector_length_sp(float a, float b);
real distance_along_line(real x1, real y1, real x2, real y2, real px, real py);
real distance_along_line_fine(real x1, real y1, real x2, real y2, real px, real py);
real distance_to_line(real x1, real y1, real x2, real y2, real px, real py);
real distance_to_line_fine(real x1, real y1, real x2, real y2, real px, real py);
void project_point_on_line_coarse(real x1, real y1, real x2, real y2, real px, real py, real& xf, real& yf);
void project_point_on_line(real x1, real y1, real x2, real y2, real px, real py, real& xf, real& yf);
void segment_midpoint(real x1, real y1, real x2, real y2, real& xm, real& ym);

// The angle in degrees, 0 to 180, between the directions of (x1,y1)-(x2,y2) and
// (x3,y3)-(x4,y4), at any orientation; 0 when either line has no length.
real angle_between_lines(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);
void rotate_points(const real* x, const real* y, int n, real x0, real y0, real theta, real* xr, real* yr);
real polygon_area(const real* x, const real* y, int n);

// 0 when equal within the tolerance, 1 when a is greater, -1 when smaller.
int compare_real(real a, real b);        // standard tolerance (factor 2)
int compare_real_loose(real a, real b);  // loose tolerance (factor 6)
int compare_real_tol(real a, real b, const real* tol = nullptr);
bool same_point_tol(real x1, real y1, real x2, real y2, real tol);
real cross_product(real x1, real y1, real x2, real y2, real x3, real y3);
int side_of_line(real px, real py, real xa, real ya, real xb, real yb);

// ---------------------------------------------------------------------------------------
// Segment and line intersection

// Intersection codes.
inline constexpr int kLinesParallel = 0;
inline constexpr int kLinesCoincide = -1;
inline constexpr int kCrossOnBoth = 3;
inline constexpr int kCrossOnFirst = 1;
inline constexpr int kCrossOnSecond = 2;
inline constexpr int kCrossOnNeither = 4;

int intersect_line_v2(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);
int segments_cross_tol(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);
int segments_cross_tol_b(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);
bool segments_intersect(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);
bool cross_product_zero(real x1, real y1, real x2, real y2, real x3, real y3);
bool segment_intersection_point(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4,
                                real& x, real& y);
bool segment_intersection_point_b(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4,
                                  real& x, real& y);
real same_side(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4);

// Distinct crossing points of a polyline with a multi-part line set (stored as regions are).
int count_polyline_crossings(const real* x, const real* y, int n, const real* lx, const real* ly,
                             const int* ends, int n_parts);

// Inserts the crossing points into a copy of the polyline (out_x/out_y hold `total` points)
// and appends them to the crossing lists (capacity `list_capacity` each). `total` is n plus
// the result of count_polyline_crossings. Returns the number of points written before any
// padding; entries beyond it repeat the last point written.
int polyline_crossings(const real* x, const real* y, int n, const real* lx, const real* ly, const int* ends,
                       int n_parts, real* cross_x, real* cross_y, int list_capacity, int total, real* out_x,
                       real* out_y);

// ---------------------------------------------------------------------------------------
// Point-in-polygon tests

bool inside_polygon(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                    int n_parts);
bool inside_polygon_2(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                      int n_parts);
bool inside_cell_ring(real px, real py, const real* x, const real* y, real xmin);
bool inside_polygon_on_edge(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                            int n_parts);
bool inside_polygon_yl(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                       int n_parts);
real find_yl_8(int k, const int* ends, int n_parts, real py, const real* y, int n);
bool in_same_part(int k1, int k2, const int* ends, int n_parts);
bool polygon_inside_polygon(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                            const real* u, const real* v);
bool polygon_inside_polygon_2(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                              const real* u, const real* v);
bool polygon_inside_polygon_yl(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                               const real* u, const real* v);
// flag(m) gets 1 for points inside and 0 otherwise; count the number flagged.
void points_inside_polygon(int* flag, const real* u, const real* v, int m, int& count, const real* x,
                           const real* y, int n, const int* ends, int n_parts);
void points_inside_polygon_b(int* flag, const real* u, const real* v, int m, int& count, const real* x,
                             const real* y, int n, const int* ends, int n_parts);
// Ring of k sides stored closed in x(k+1), y(k+1).
bool inside_convex_polygon(real px, real py, int k, const real* x, const real* y);
bool inside_convex_polygon_l1(real px, real py, int k, const real* x, const real* y);

// ---------------------------------------------------------------------------------------
// Interpolation in triangles (corners x(3), y(3), z(3))

void interpolate_in_triangle(real px, real py, const real* x, const real* y, const real* z, real& value);
void interpolate_in_triangle_b(real px, real py, const real* x, const real* y, const real* z, real& value);
bool interpolate_in_triangle_exact(real px, real py, const real* x, const real* y, const real* z,
                                   real& value);
bool interpolate_in_tri_or_quad(real px, real py, const real* x, const real* y, const real* z, int n,
                                real xmin, real& value);

// ---------------------------------------------------------------------------------------
// Polygon fill of the grid

inline constexpr std::uint8_t kBoundaryCentre = 255;  // flag while the boundary hits a centre

struct GridWindow {
  int i_low = 0, j_low = 0, i_high = 0, j_high = 0;
  int count = 0;
};

// How the scan-line fill writes into the selected cells.
struct FillValue {
  bool apply = false;
  bool integer_mode = false;
  bool real_mode = false;
  real value = 0;
  bool add = false;
};

// Selects the cells whose centre (j*dx, i*dy) lies inside the region or on its boundary.
// ig, rg and z may be null; writing into a missing one ends the run.
GridWindow fill_grid_inside_polygon_op(std::uint8_t* flags, std::uint8_t* work, int nr, int nc, real dx,
                                       real dy, int m1, int m2, bool clear, const FillValue& fv,
                                       const real* x, const real* y, int n, const int* ends, int n_parts,
                                       std::int32_t* ig = nullptr, real* rg = nullptr,
                                       const real* z = nullptr);
GridWindow grid_inside_polygon(std::uint8_t* flags, std::uint8_t* work, std::int32_t* ig, real* rg, int nr,
                               int nc, real dx, real dy, int m1, int m2, bool clear, const FillValue& fv,
                               const real* x, const real* y, const real* z, int n, const int* ends,
                               int n_parts);
GridWindow grid_inside_polygon_b(std::uint8_t* flags, std::uint8_t* work, std::int32_t* ig, real* rg, int nr,
                                 int nc, real dx, real dy, int m1, int m2, bool clear, const FillValue& fv,
                                 const real* x, const real* y, const real* z, int n, const int* ends,
                                 int n_parts);

// Marks with 1 every lattice point (i, j), at (j*dx, i*dy), that lies inside the triangle
// (x[0..2], y[0..2]) or on its boundary, within rows max(m1, 1)..nr-m1 and columns
// max(m2, 1)..nc-m2, after clearing the flags over the returned window. The sides are
// tested in double whatever the build's real, each within a hair of a millionth of a
// millimetre per metre of the triangle's reach, so a point on a side that two triangles
// share, or on a corner, is marked by every one of them; a triangle of no area marks the
// points on its line between its ends.
GridWindow mark_lattice_in_triangle(std::uint8_t* flags, int nr, int nc, double dx, double dy, int m1, int m2,
                                    const double* x, const double* y);

void apply_value_to_points(const int* flag, const real* u, const real* v, std::int32_t* ig, real* rg, int m,
                           const FillValue& fv, const real* cx, const real* cy, const real* cz, int region_n);

// Selects every cell the region touches and marks its corners (corner (i, j) is the top-right
// corner of cell (i, j); both grids NR x NC). Marks that would fall outside the grid are
// dropped.
GridWindow mark_cells_inside_polygon(std::uint8_t* cells, std::uint8_t* corners, int nr, int nc, real dx,
                                     real dy, int m1, int m2, bool clear, const real* x, const real* y, int n,
                                     const int* ends, int n_parts);

// ---------------------------------------------------------------------------------------
// Traversal of lines across the grid

struct CellList {
  int first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  int count = 0;
};

CellList gridline(real x1, real y1, real x2, real y2, bool start_only, real dx, real dy, int* rows, int* cols,
                  int capacity, int row_offset, int col_offset);
CellList gridline_5(real x1, real y1, real x2, real y2, bool start_only, real dx, real dy, int* rows,
                    int* cols, int capacity, int row_offset, int col_offset);
CellList gridline_cells(real x1, real y1, real x2, real y2, real dx, real dy, int* rows, int* cols,
                        int capacity);

void cell_line_steps(int& a1, int& b1, int& a2, int& b2, int& k, real& da, real& db);
void cell_line_steps_scaled(int a1, int b1, int a2, int b2, int& k, real& s1, real& s2, real l1, real l2);
void cell_line_steps_scaled_b(int a1, int b1, int a2, int b2, int& k, real& s1, real& s2, real l1, real l2);

struct CellExtent {
  int row_low = 0, col_low = 0, row_high = 0, col_high = 0;
  real xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};
CellExtent polyline_cell_extent(const real* x, const real* y, int n, real delta, int nr, int nc);

// ---------------------------------------------------------------------------------------
// Cell and face coordinates; cross-section panels

// Writes the points of `kind` ("H", "C", "U", "U-FACE", "V", "V-FACE", "GRD") into x(5), y(5)
// and returns how many were written. Any other kind ends the run.
int geom_tf_cell_coords(int i, int j, int i0, int j0, real x0, real y0, real a, real b, std::string_view kind,
                        real* x, real* y);

struct PanelWet {
  real area = 0, width = 0, wetted_length = 0;
};

real circle_chord_width(real radius, real depth);
PanelWet panel_wetted_geometry(real x1, real z1, real x2, real z2, real level, int selector);
void panel_flow_area(real x1, real z1, int left_selector, real x2, real z2, int right_selector, real level,
                     PanelWet& left, PanelWet& right);

// ---------------------------------------------------------------------------------------
// The module's fatal path: the text (completed by the caller) to the console, then the
// premature exit.
[[noreturn]] void geom_fatal(std::string_view text);
// "<prefix><support contact><suffix>"
[[noreturn]] void geom_fatal_contact(std::string_view prefix, std::string_view suffix = {});

}  // namespace kivran::gis
