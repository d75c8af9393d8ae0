#pragma once
// The grid check layers: each 2D domain's outline, one region per cell with its code,
// material and elevation, the elevation points (C, U, V, H) and the U/V face points with
// the hydraulic values used there. One domain per call; the layer is opened on the first
// domain (or every call when one layer per call is asked) and closed after the last.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cell_selection/fixed_format.h"
#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::cell_selection {

using kivran::real;

enum class FrictionMode { manning_n, manning_m, chezy, manning_n_depth_tables };

struct GridCheckSettings {
  int solver_select = 1;  // 1 classic, 2 grid, 3 quadtree
  bool fast_engine = false;
  bool land_cells_included = false;
  bool timing_report = false;
  bool form_loss_present = false;
  bool fc_face_data = false;  // cell width factors or constriction shapes were given
  bool srf_in_use = false;
  bool soils_in_use = false;
  bool weir_factors = false;  // classic: weir-factor flag; grid solvers: factors were read
  FrictionMode friction = FrictionMode::manning_n;
  double gravity = 9.81;
  // Sub-grid sampling and its check-file settings.
  bool sgs = false;
  bool sgs_check = false;     // the sub-grid check-file setting
  bool sgs_extended = false;  // its extended diagnostic mode
  bool sgs_materials = false;
  bool sgs_delta_given = false;  // a breakline detection delta was given
  int sgs_cutoff_option = 0;     // map cut-off option code
  double map_cutoff_depth = 0;
};

// Sub-grid sampling statistics of one element kind (8-byte per element, padded grid).
struct SgsStatistics {
  GridView<double> exact, average, median, maximum;
};

// Per-element lists (sampled material ids of a face) and records (extended diagnostics),
// padded grid, i fastest.
struct GridLists {
  int nx = 0;
  std::span<const std::vector<int>> data;
  const std::vector<int>& operator()(int i, int j) const {
    return data[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
};
struct GridRecords {
  int nx = 0;
  std::span<const std::array<double, 7>> data;  // cells use the first four values
  const std::array<double, 7>& operator()(int i, int j) const {
    return data[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
};

struct FcElement {
  int code = 0;  // 13 U face, 14 V face
  int i = 0, j = 0;
  real value = 0;
};

// Manning's n versus depth of a material: `first_depth` < 0 when it has none.
struct MaterialFriction {
  int id = 0;
  real constant_n = 0;
  real first_depth = -1;
  real last_coefficient = 0;  // squared inverse n at the table's last point
};

// The working domain's fields (padded, elevations stored negated). Views a layer kind
// does not read may stay empty.
struct GridCheckArrays {
  GridView<std::int32_t> code, material_c, material_u, material_v;
  GridView<std::uint8_t> output_cell;
  GridView<real> iwl, zh, zc, zu, zv, cell_friction;
  GridView<real> u_velocity, v_velocity, u_friction2, v_friction2, u_form_loss, v_form_loss;
  GridView<real> u_weir, v_weir, u_lid, v_lid, u_blockage, v_blockage, width_x, width_y;
  GridView<real> srf_complement;
  GridView<std::int32_t> soil_index;
  std::vector<FcElement> fc_elements;
  std::vector<MaterialFriction> materials;  // [index - 1]
  std::vector<int> soil_ids;                // [index - 1]
  bool no_flow_constriction = true;         // the domain has no constriction face data
  // Sub-grid sampling: the cells' cut-off depth and breakline delta, the statistics and
  // output elevations (negated) of the C, U, V and H points, the faces' sampled materials
  // and the extended diagnostics.
  GridView<real> sgs_cutoff;
  GridView<double> sgs_delta;
  SgsStatistics sgs_c, sgs_u, sgs_v, sgs_h;
  GridView<real> zc_out, zu_out, zv_out, zh_out;
  GridLists u_materials, v_materials;
  GridRecords diag_c, diag_u, diag_v;
};

// `kind`: "domains", "grid", "grid_all", "zpts" or "UVpts"; anything else writes nothing.
void write_grid_check_layers(const std::string& kind, const std::string& path, int log_unit,
                             bool one_layer_per_call, const geometry_control::Domain2D& domain, int n_domains,
                             const GridCheckArrays& arrays, const GridCheckSettings& settings);

// The layer id held between calls (0 when none is open).
int& grid_check_layer_id();

}  // namespace kivran::cell_selection
