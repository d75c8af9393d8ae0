#pragma once
// The quadtree model's mesh build and the per-element data sized from its counts: the build
// (after the code layers) turns the levels into the library's mesh and copies it into
// cell_selection::qt_model(); stage two's allocations size the optional per-element arrays
// of the features the model uses. Element numbers are from 1; the level maps of qt_model()
// give the element at each level position.

#include <cstdint>
#include <vector>

#include "kivran/real.h"

namespace kivran::quadtree_setup {

using kivran::real;

// The map-output point index of the mesh: the output points of every zone (0 the whole
// model, 1 to 100), and per zone a point and a point-kind table over cells then corners,
// and each cell's membership of zones 1 to Z. The mesh writer fills the tables. The whole
// model's points are every corner, then every cell, in their order: its table is not held.
struct QtResultsIndex {
  std::vector<std::int32_t> zone_points = std::vector<std::int32_t>(101, 0);
  int zones = 0;                          // Z
  std::vector<std::int32_t> point, kind;  // (cells + corners) x Z for zones 1 to Z, element fastest
  std::vector<std::int32_t> member;       // cells x Z
  std::size_t cells = 0, corners = 0;
  // Point `p` (from 0) of zone `zone`: its element (from 1) and kind (1 a cell, 2 a corner);
  // 0 and 0 beyond the tables.
  std::int32_t element(int zone, std::size_t p) const;
  std::int32_t element_kind(int zone, std::size_t p) const;
  // The place of point `p` of zone `zone` (1 or more) in the tables.
  std::size_t slot(int zone, std::size_t p) const {
    return static_cast<std::size_t>(zone - 1) * (cells + corners) + p;
  }
};

// The optional per-element arrays of a quadtree run, each empty until its feature is sized.
struct QtElementData {
  std::vector<real> cwf_u, cwf_v;  // cell width factors
  std::vector<real> wrf_u, wrf_v;  // weir factors
  std::vector<real> flc_u, flc_v;  // form loss coefficients
  std::vector<std::int32_t> soil_id;
  std::vector<real> soil_a, soil_b, soil_c;
  // Manning's n per element from the CnM inputs: the cells and faces carry it (their
  // manning_n), so only the report is made and the flag set.
  bool cnm_allocated = false;
  std::vector<std::int32_t> lfc_element, lfc_type;
  std::vector<real> lfc_level, lfc_blockage, lfc_loss;  // 3 per side
  // Variable Z shape elements, varz_stored of them: a (element, first and second trigger
  // cell), b (type code, repeat count, interpolation), z (trigger value, second time, delay
  // and period of the reinstatement, seconds), t (elevation before the change, change).
  std::vector<std::int32_t> varz_a, varz_b, varz_c;       // 3 per point
  std::vector<real> varz_z;                               // 4 per point
  std::vector<real> varz_t;                               // 2 per point
  std::vector<std::int32_t> varz_d;
  std::vector<real> varz_r;                               // 2 per point
  std::vector<std::int32_t> varz_e, varz_f;
  int varz_stored = 0;
  // Sub-grid tables: 8 per cell, 11 per u-face, 11 per v-face, 4 per corner, then the extras.
  std::vector<std::vector<real>> sgs_cell, sgs_u, sgs_v, sgs_corner, sgs_u_extra, sgs_v_extra;
  std::vector<real> sgs_out_z, sgs_out_depth, sgs_out_corner, sgs_breakline, sgs_cell_avg_depth,
      sgs_cell_avg_corner, sgs_high_res_corner;
  std::vector<std::int32_t> sgs_high_res_a, sgs_high_res_b;  // cells x (Z + 1)
  // Output data.
  std::vector<real> rain_rate, rain_total, gridded_rain, dt_minimum, material_loss;
  std::vector<std::uint8_t> vector_cutoff;
};

struct QtMeshData {
  QtResultsIndex results;
  QtElementData data;
  void reset() { *this = QtMeshData{}; }
};
QtMeshData& qt_mesh_data();

// The mesh build: the levels' codes to the library, the mesh pulled into qt_model() with its
// corners, level maps, check layer, output point index and extent polygons.
void generate_quadtree_mesh(int log_unit);

// Steps of the build, open for tests.
void pull_mesh_data(int log_unit);
void corner_connectivity(int log_unit);
void store_cell_references();
void write_mesh_zpt_check(int stage);
void build_mesh_extent();

// The feature allocations of set-up stage two and of the solver's start.
struct QtSgsSettings {
  bool breakline_detection = false, cell_averaged_depth = false;
};
void allocate_output_data(int log_unit);
void allocate_cwf(int log_unit);
void allocate_wrf(int log_unit);
void allocate_soil(int log_unit);
// Storage reduction factors (the cells carry them: only the report) and form loss
// coefficients, each when the geometry control file gives them.
void allocate_srf(int log_unit);
void allocate_flc(int log_unit);
void allocate_cnm(int log_unit);
void allocate_sgs(int log_unit, std::int64_t& tally, const QtSgsSettings& settings);
void allocate_lfc(int log_unit, std::int64_t sides);
void allocate_varz(int log_unit, std::int64_t points);

}  // namespace kivran::quadtree_setup
