#pragma once
// The 2D domains of the model and the one that is current: where each grid sits in the
// world, its padded size and active window, its time step and where its fields live in
// the workspace; and the small services the GIS readers ask of it (the cell-in-domain
// test, combining a value with an elevation, the geometry command being processed).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "gis_objects/check_settings.h"
#include "kivran/real.h"

namespace kivran::gis_objects {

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

// What the boundary scan counted in a domain's boundary control file ("len" the largest
// series or table of one boundary of the type).
struct BoundaryDimensions {
  int n_ht = 0, len_ht = 0, n_hs = 0, len_hs = 0, n_hq = 0, len_hq = 0, n_qt = 0, len_qt = 0;
  int n_qc = 0, n_vt = 0, len_vt = 0, n_vc = 0, n_vg = 0, len_vg = 0;
  int n_st = 0, len_st = 0;  // ST and RF together
  int n_sh = 0, len_sh = 0;
  int n_sx = 0, n_hx = 0;
  int n_wt = 0, len_wt = 0, wt_block = 16;  // wt_block: 4 * n_wt + 16
  int n_bc = 0;                             // every kind but SX, WT and SA
  int n_sa = 0, sa_cells_max = 0, n_rf_areas = 0;
};

// One 2D domain's table entry, and the working domain: kdinit_2d_domain makes an entry the
// working one and brings the fields that follow rules (marked "at selection") up to date, so
// the entry read through domain_2d() is the working domain. Several fields keep the names the
// GIS and grid code used first: angle is the orientation, a and b are cell_cos and cell_sin,
// n_rows and n_cols are N and M, nx and ny are dim_i and dim_j, first_row .. last_col are
// i_first, i_last, j_first and j_last, offset_i and offset_j are the sub-domain offsets,
// cell_b and cell_a are cell_dy and cell_dx, digits_i and digits_j the digit counts of N and M.
struct Domain2D : GridPlacement {
  int number = 1;
  std::string name;  // 12 characters in records
  double cell_size = 1.0;  // a sub-domain's is its parent's over the refinement ratio
  int n_rows = 0, n_cols = 0;  // cells along i and j, unpadded
  int dim_max = 0;             // the larger of nx and ny
  int first_row = 0, last_row = -1, first_col = 0, last_col = -1;  // computational window, padded
  int out_i_first = 0, out_i_last = -1, out_j_first = 0, out_j_last = -1;  // output window, padded
  int offset_i = 0, offset_j = 0;  // cell offsets of a domain nested in another
  int digits_i = 1, digits_j = 1;  // decimal digits of n_rows and n_cols (cell labels)
  int parent = 0;                  // the parent domain's number, 0 for a top-level domain
  bool is_subdomain = false;       // at selection: parent > 0
  double time_step = 0.0;  // seconds
  double half_step = 0.0;  // at selection: half the time step
  double wet_dry_depth = 0.0;
  double side_wet_dry_depth = 0.0;
  double sx_flow_cutoff_depth = 0.0;  // at selection under AUTO: 1.5 x wet_dry_depth
  double sx_head_cutoff_depth = 0.0;  // likewise
  double instability_level = 0.0;
  double fric_value = 0.0;            // the geometry control's "Set FRIC" value
  double message_arrow_size = 0.5;    // at selection: half the cell size
  double message_label_length = 50.0;  // at selection: 100 arrow sizes (50 cells)
  int po_count = 0, lp_count = 0, lp_points_max = 1;
  int po_region_count = 0, po_region_cells_max = 0, po_region_vertices_max = 0;
  int zpt_variable_count = 0, fc_sides = 0, layered_fc_sides = 0;
  bool is_gauge_domain = false;    // at selection: holds the gauge level output
  bool is_display_domain = false;  // at selection: its water level is displayed
  bool morphology_on = false, ad_on = false;
  BoundaryDimensions bc;
  int wt_size = 0;        // at selection: n_wt + 4 with a wind boundary, else 0
  bool has_wind = false;  // at selection: n_wt >= 1
  bool no_fc = true;
  bool fc_layer_read = false, fc_fd_present = false;
  bool soils_on = false;
  bool bc_stream = false;
  std::array<long, kDomainFieldCount> offsets{};

  // Sets the grid from its origin corner, orientation (degrees), cell size and cell counts;
  // the padded size and both windows over every real cell follow.
  void set_grid(double x_origin, double y_origin, double angle_degrees, double cell_size, int rows,
                int cols);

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
  // "[001;0001]": padded (i, j) in the user's numbers, zero-padded to the digit widths.
  std::string cell_label(int i, int j) const;
};

// "Check Inside Grid": how cells given outside the working domain are reported.
enum class OutsideCellReport { kError, kWarning, kOff };

// What selection reads besides the entries, set by start-up from the control files.
struct DomainSelectionSettings {
  OutsideCellReport outside_cells = OutsideCellReport::kError;
  bool sx_flow_cutoff_auto = false;  // "SX Flow Distribution Cutoff Depth == AUTO"
  bool sx_head_cutoff_auto = false;  // "SX Head Distribution Cutoff Depth == AUTO"
  int gauge_domain = 0;              // the domain of the gauge level output (0: none)
  int display_domain = 0;            // the domain whose water level is displayed (0: none)
};

// What making a domain current reaches above this folder, installed at start-up.
struct DomainSelectionServices {
  // Copies the control files' per-domain values into entry n before the rules apply (the
  // set-up's counts included); nullptr leaves the entries as they are.
  void (*copy_entry)(int n, Domain2D& entry) = nullptr;
  // The modules' own domain switches, given the domain number; nullptr while the module is
  // not part of the build.
  void (*morphology_init)(std::int32_t* domain) = nullptr;
  void (*ad_init)(std::int32_t* domain) = nullptr;
};
DomainSelectionServices& domain_selection_services();
KIVRAN_SERVICES(domain_selection_services, copy_entry, morphology_init, ad_init)

struct Domains2D {
  std::vector<Domain2D> list;  // list[0] is domain 1
  int current = 0;             // 1-based; 0 before the first kdinit_2d_domain
  DomainSelectionSettings selection;
  void reset() { *this = Domains2D{}; }
};
Domains2D& domains_2d();

// The current domain; a default domain until one is made current.
Domain2D& domain_2d();
// Makes domain n (1-based) current, adding domains up to n when needed: copies the entry's
// control-file values, applies the selection rules, then starts the morphology and the
// advection-dispersion modules' switch to the domain when they are on for it.
void kdinit_2d_domain(int n);
// The placement of a domain's cells that the check layers draw them with.
DomainFrame check_frame(const Domain2D& d);

// True when user cell (i, j) (padded index - 2) lies in the working domain's computational
// window or in the one cell before its first row or column. Outside, with `report` and
// "Check Inside Grid" not OFF, writes 2001 at (x, y) when both are above -8.9e29, else 2002 at
// the centre of padded cell (i, j), as an ERROR (setting error_flag) or a WARNING.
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

}  // namespace kivran::gis_objects
