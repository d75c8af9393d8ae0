#pragma once
// Flow through one culvert channel of the newer 1D scheme: circular, rectangular and irregular
// barrels (the last from the culvert's section table), inlet control against outlet control,
// with the part-full outlet solution in a routine of its own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::structure_hydraulics {

// An irregular barrel's section table: levels from its invert up, with area, wetted perimeter
// and storage width per level; row is the cached bracket of the last lookup. The flow width,
// the coefficient block (15 columns of `stride` rows: storage width b c d, area b c d, perimeter
// b c d, Manning's n b c d, flow width b c d) and the spline flag serve the routines that read
// the table in its spline form; an empty flow width reads the storage width. A table handed
// over as the section look-up holds it (`fitted`, in the look-up's column order, with its
// coefficients) is read as it is.
struct BarrelTable {
  std::span<const real> level, width, area, perimeter;
  std::int32_t rows = 0;
  std::int32_t* row = nullptr;
  std::span<const real> flow_width, coef;
  std::int32_t stride = 0;
  bool spline = false;
  std::array<TableColumn, 5> fitted{};
  bool has_fitted = false;
};

struct CulvertInput {
  std::int32_t control_mode = 0;  // 1: outlet control only
  bool loss_adjust = false;
  real level1 = 0, level2 = 0, mid_invert = 0, length = 0, mid_obvert = 0, width = 0, slope = 0, manning_n = 0;
  real extra_resistance = 0;  // added to the friction term of the full and part-full formulas
  real loss_value = 0;        // reported with the coefficients
  std::array<real, 4> coef{};  // c0, c1, Ke, c3
  real prev_velocity = 0;
  real g = real(9.81);
  bool one_way = false;
  std::string_view type = "R";  // "C", "R" or "I"
  std::int32_t barrels = 1;
  real adjust_f1 = 1, adjust_f2 = 1;  // loss-adjustment factors of the two directions
  std::int32_t inlet_code1 = 0, inlet_code2 = 0;
  real shape_modifier = 0;  // negative: width times |m|, diameter times sqrt|m|
  bool ratio_switch = true;
  bool drop_approach1 = false, drop_approach2 = false;
  BarrelTable table;
};

// In and out across calls: velocity ratios (entrance, exit, barrel, inlet-control velocity
// over the barrel velocity) and the approach velocities of the two ends.
struct CulvertCarry {
  std::array<real, 4> ratios{};
  real approach1 = 0, approach2 = 0;
};

struct CulvertResult {
  real velocity = 0;  // of one barrel, positive from end 1 to end 2
  real area = 0;      // all barrels, at least 0.001
  std::string regime = "  ";
  std::array<real, 3> reported{};  // Ke, the combined friction value, 1 - c3
};

CulvertResult culvert_flow_c(const CulvertInput& in, CulvertCarry& carry);

}  // namespace kivran::structure_hydraulics
