#pragma once
// The start state of one 2D domain, built in two stages once its geometry and boundaries are
// read: stage 1 converts directions, prepares the boundary tables, checks weir factors,
// materials and friction, converts form losses and stresses and gives the state grids their
// defaults (with the cells along 2D/2D links); stage 2 turns cell codes into flags, starts
// the water, lids, storage and bed resistance, and makes the final checks.
//
// The domain's grids come as a plain record of spans over its padded grid (first index
// fastest, 1-based through SolverGrid::at). Work that belongs to other subsystems arrives
// through hooks; a model that needs one that is not given ends with a numbered message.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "classic_solver/solver_grid.h"
#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

using kivran::real;
using Flags = std::span<std::int32_t>;  // 4-byte logicals, true stored as -1
using ByteFlags = std::span<classic_solver::Flag>;  // a byte each, true stored as -1

inline constexpr std::int32_t kTrue = -1;
inline constexpr const char* kErrorsFound = "ERRORS Found - Search .klf file and/or _messages layer.";

// One boundary table and its interpolation coefficients. rows > 0: rows of its own;
// -k: uses slot k's table; 0: none.
struct InterpTable {
  std::span<const real> x, y;
  std::span<real> slope, c1, c2;
  int rows = 0;
  bool spline = false;
  int i = 0, j = 0;  // stored cell, padded
  bool sd = false;
};

struct WindPoint {
  std::span<const real> t, speed;
  std::span<real> dir_a, dir_b;  // direction block: degrees in a on entry; sin in a, cos in b after
  std::span<real> slope[3], c1[3], c2[3];
  int rows = 0;
  bool spline = false;
};

struct BoundaryInputs {
  std::vector<InterpTable> ht, hq, qta, st, sh, vg, vt;
  struct QtEntry {
    InterpTable table;
    int domain = 1;
  };
  std::vector<QtEntry>* qt_list = nullptr;  // converted QT boundaries of every domain
  std::vector<std::span<real>> hs_rows;     // HS tables: 4 values per row, rows back to back
  std::vector<int> hs_row_count;
  std::vector<real>* angles_qt = nullptr;  // directions of QT, QC, VT, VC boundaries
  std::vector<real>* angles_qc = nullptr;
  std::vector<real>* angles_vt = nullptr;
  std::vector<real>* angles_vc = nullptr;
  std::vector<WindPoint> wt;
};

struct Material {
  int id = 0;
  real n = real(0.03);
  real initial_loss = 0, continuing_loss = 0;
  std::vector<real> depth, depth_n;  // depth[0] < 0 or empty: no n-versus-depth table
  real mm2 = 0;
  std::vector<real> depth_mm2;
  bool has_depth_table() const { return !depth.empty() && depth[0] >= 0; }
};

struct FcEntry {
  int type = 0, i = 0, j = 0;
  real loss[2] = {0, 0};
  real further = 0;
  real obvert = real(99999);
};

struct LayeredFc {
  int type = 0, i = 0, j = 0;
  real l[3] = {0, 0, 0}, f[3] = {0, 0, 0}, b[3] = {0, 0, 0}, t[2] = {0, 0};
};

// 2D/2D link data of the domain and the other domain's grids.
struct LinkCell {
  int i = 0, j = 0, c = 0, q = 0;
};
struct LinkSegment {
  int i0 = 0, j0 = 0, di = 0, dj = 0;
};
struct LinkData {
  int n_link_lines = 0;
  real cell_size_ratio = 1;
  std::vector<LinkSegment> segments;
  std::vector<LinkCell> cells;
  classic_solver::SolverGrid other;
  std::span<real> other_zc, other_zu, other_zv;
  std::span<const classic_solver::Flag> other_u_link, other_v_link;
  bool link_code_on = false, link_outside_code = false, link_inner_boundary = false;
};

struct SxConnection {
  int i = 0, j = 0;
  real invert = 0, extra_storage = 0;
};
struct HxPoint {
  int i = 0, j = 0, node1 = 0, node2 = 0;
  real weight = 0;
  real level = 0;
  bool flag = false;
};
struct SoilType {
  int id = 0;
  real storage = 1;
};

struct Init2dGrids {
  std::span<std::int32_t> code;
  std::span<real> zc, zu, zv, zh;
  std::span<real> wrf_u, wrf_v;
  real wrf_uniform = real(0);  // every face's weir factor where wrf_u and wrf_v are empty
  std::span<std::int32_t> material;  // three planes: cells, U faces, V faces
  std::span<real> bed_resistance, friction_f, cell_initial_loss;
  std::span<real> flc_u, flc_v, face_factor_u, face_factor_v;
  std::span<real> wave_v, wave_u, wave_copy_v, wave_copy_u, wind_speed, wind_direction, wind_stress_v,
      wind_stress_u, stress_work_1, stress_work_2, visc_a, visc_b1, visc_b2;
  Flags code_flag;
  ByteFlags wet_flag;
  Flags further_cell_flag, bc_cell_flag, link_cell_flag, spare_cell_flag;
  ByteFlags u_face_flag, v_face_flag;
  ByteFlags u_link_face, v_link_face, dry_flag;
  std::span<real> h, h_prev, u, u_prev, v, v_prev, classic_cell_state, classic_cell_pair;  // pair: 2 per cell
  std::span<std::int32_t> link_code;
  // stage 2
  std::span<real> obvert_u, obvert_v, fc_indicator, srf, bed_copy;
  std::span<real> frt_u, frt_v, frt_u_prev, frt_v_prev, deck_u, deck_v;
  std::span<std::int32_t> soil;
  std::span<real> soil_elevation, soil_depth_limit, soil_storage, soil_work;
  // Two further fields of the classic solver that only a restart file fills.
  std::span<real> further_real_1, further_real_2;
  // The external stress inputs before and after the time, and the stress of the time.
  std::span<real> stress_x_previous, stress_y_previous, stress_x_next, stress_y_next, stress_x, stress_y;
};

struct Init2dSettings {
  int solver_select = 1;
  bool us_units = false;
  // weir factors, materials, friction
  bool supercritical_switching = false, weir_factor_squared = false, wet_dry_method_b = false,
       wrf_layer_read = false;
  real global_weir_factor = 1;
  bool manning_from_materials = false, zero_material_to_one = false;
  bool rainfall_bc_present = false, rainfall_grid_present = false, global_rainfall_present = false,
       global_rainfall_losses_on = false;
  // form losses and stresses
  bool gpu_solver_switch = false, wave_stress_on = false, wind_stress_on = false, variable_wind = false,
       cyclone_wind = false, external_stress_on = false, viscosity_method_b = false, legacy_defaults = false;
  // state
  bool iwl_preset = false, chezy_no_recalc = false, manning_m_given = false;
  // stage 2
  bool legacy_geometry = false, detailed_geometry = false, interpolate_after_fc = false,
       overwrite_zpts = false;
  bool fc_lids = false, lid_pass_off = false;
  real blocked_side_level = real(99999);
  bool post_2007 = true;
  int defaults_year = 2025;
  real storage_ceiling = real(1e6);
  bool grid_solver_scheme = false, depth_varying_n = false;
  bool report_all_zpts = false, soils_on = false, extra_soil_layer = false;
  bool sgs_on = false;
  int sgs_method = 1;
  double start_time = 0;  // hours
};

// Work of other subsystems that some models need.
struct Init2dHooks {
  std::function<void()> triangulate_wind_points;
  std::function<void()> sa_regions;                 // source-area inflow cells
  std::function<bool()> restart_or_initial_levels;  // true when a restart file was read
  std::function<void()> face_values;  // face bed resistance from the cells
  std::function<void()> sgs_cutoff_depths;
};

struct Init2dDomain {
  int number = 1;
  int domain_count = 1;
  std::string name;
  classic_solver::SolverGrid g;
  const geometry_control::Domain2D* geo = nullptr;  // message locations; none without it
  real cell_size = 1;
  real angle = 0;  // radians
  real wet_dry_depth = real(0.002);
  Init2dGrids grids;
  BoundaryInputs bc;
  std::vector<Material>* materials = nullptr;
  std::vector<FcEntry> fc;
  std::vector<LayeredFc> lfc;
  LinkData link;
  std::vector<SxConnection> sx;
  std::vector<HxPoint> hx;
  std::vector<SoilType> soils;
  Init2dHooks hooks;
  int n_sa_regions = 0;  // source-area and rainfall regions to turn into inflow cells
  // results
  int n_computed = 0;
  bool form_loss_present = false;
  bool restart_read = false;
  std::vector<real> hq_restart;  // the HQ boundary values a restart file gave, one per HQ slot
  std::vector<real> hq_flow_restart;  // and their smoothed flows, when the file holds them
  classic_solver::StressClock stress;  // where the external stress inputs stand in time
  int sa_check_handle = -1;
};

// Constants of the unit system: gravity and water density.
real gravity(const Init2dSettings& s);
real water_density(const Init2dSettings& s);

// Stage 1 or 2 for one domain; other stage values do nothing. Faults end the run.
void init_2d_data(int stage, int log_unit, Init2dDomain& d, const Init2dSettings& s);

// The steps, callable on their own.
void check_wind_options(const Init2dSettings& s);
void convert_units(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void prepare_interp_tables(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void weir_material_friction(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void form_losses_and_stresses(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void default_arrays_and_links(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void assign_cell_codes(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void zpts_lids_storage(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void bed_resistance_and_decks(int log_unit, Init2dDomain& d, const Init2dSettings& s);
void final_checks(int log_unit, Init2dDomain& d, const Init2dSettings& s);

}  // namespace kivran::boundaries_2d
