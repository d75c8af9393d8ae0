#pragma once
// Automatic stage-discharge (HQ) tables: for an HQ boundary given a water-surface slope,
// levels are stepped over the line's bed range and the flow at each level is Manning's
// wide-channel flow summed over the line's cells.

#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

inline constexpr int kAutoHqPoints = 102;

enum class HqMethod { A, B, C };
enum class DepthInterpolation { linear_m, linear_n, spline_n };

struct HqMaterial {
  int kind = 0;  // 3: the log law
  real y1 = real(-1), y2 = real(0), m1 = real(0), m2 = real(0);
  real ks = real(0), kappa = real(0.4), n_min = real(0.01);
};

struct HqSettings {
  HqMethod method = HqMethod::A;
  DepthInterpolation depth_interp = DepthInterpolation::linear_m;
  bool material_roughness = true;
  bool n_given = true;
  real k = real(1);      // Manning unit factor
  real g = real(9.81);
  std::string unit_label = "m";
  real dx = real(1), dy = real(1);
  std::vector<HqMaterial> materials;  // material id 1 is element 0
};

// The domain's cell fields over the stored grid (1-based (i, j), first index fastest).
struct HqGrid {
  int nrow = 0, ncol = 0;
  std::vector<real> bed_depth, m, cell_value;
  std::vector<std::int32_t> status, material;
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nrow);
  }
  std::int32_t status_at(int i, int j) const {
    return i >= 1 && j >= 1 && i <= nrow && j <= ncol ? status[at(i, j)] : 0;
  }
};

// The HQ cells of the domain (one entry per cell; a boundary's cells consecutive) and their
// tables of `capacity` points each.
struct HqCells {
  int capacity = kAutoHqPoints;
  std::vector<std::int32_t> boundary, i, j, points;
  std::vector<real> slope, carried;
  std::vector<real> table_height;  // the first slot of each cell's slope array, as read
  std::vector<real> levels, flows, coef_slope, c1, c2;  // capacity per cell
  std::vector<bool> spline;
  void resize(int n_cells, int table_capacity);
  real* row(std::vector<real>& v, int h) { return v.data() + static_cast<std::size_t>(h) * static_cast<std::size_t>(capacity); }
  int size() const { return static_cast<int>(boundary.size()); }
};

// Generates the tables of every boundary whose first cell has a slope above 0, appends them
// to the boundary tables check file on `check_unit` (when 1 or more) and prepares them for
// interpolation; every slope is 0 on return. `keep_carried`: the run starts from a restart.
void auto_hq_bc(int check_unit, HqCells& cells, bool keep_carried, const HqGrid& grid, const HqSettings& s);

// Sub-grid sampling's answer for one cell at one level: the effective depth, the wet-area
// fraction and the integral of depth^(5/3) over the cell. The sub-grid module installs it.
using SgsFaceAreaFrac = void (*)(int log_unit, const real* bed_depth, int domain, int i, int j, real level,
                                 real& depth, real& wet_fraction, real& conveyance);
struct HqSubgridHook {
  SgsFaceAreaFrac face_area_frac = nullptr;
};
HqSubgridHook& hq_subgrid_hook();
KIVRAN_SERVICES(hq_subgrid_hook, face_area_frac)

// The grid solver's TOTAL approach: the same tables with sub-grid conveyance when `sgs` is
// on, and every later cell of a boundary refers to its first cell's table (its point count
// is minus the first cell's 1-based position). Sub-grid sampling without the sub-grid
// module installed ends the run with ERROR 0090.
void auto_hq_bc_sgs(int check_unit, HqCells& cells, bool keep_carried, const HqGrid& grid, const HqSettings& s,
                    bool sgs, int domain, int log_unit);

}  // namespace kivran::boundaries_2d
