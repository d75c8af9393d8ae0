#pragma once
// Operating-control evaluation: each pass over the 1D channels refreshes a controlled
// channel's input variables from the model, tests its blocks in order and puts the settings
// of the block that applies in force; the movement then drives the structure toward them.
// Also the 2D-cell locator of "H2D" variables, used while the definitions are read.

#include "core/service_records.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"
#include "network_reader/operating_controls.h"

namespace kivran::network_hydraulics {

// The operating controls' tables, named here as the evaluation and the reader use them.
namespace nr = kivran::network_reader;
using nr::OcBlock;
using nr::OcCondition;
using nr::OcSettings;
using nr::OcVariable;
using nr::OperatingControl;

// What the caller measures at the controlled channel just before each evaluation.
struct OcInputs {
  double h1 = 0.0, h2 = 0.0;  // the higher and the lower end level
  double hu = 0.0, hd = 0.0;  // upstream and downstream end level
  double dh12 = 0.0;          // h1 - h2
  double dhud = 0.0;          // hu - hd, signed
  double bed_level = 0.0;     // depths are measured from it
  double time_hours = 0.0;    // the 1D model time
};
OcInputs& oc_inputs();

// The water levels of one 2D domain over its padded grid: column i, row j (1-based, the
// padding included) at (j - 1) * row_width + i - 1.
struct OcDomainLevels {
  std::span<const real> levels;
  std::int32_t row_width = 0;
};

// The model the variables read.
struct OcModel {
  std::span<const real> node_levels;    // 1D node n at n - 1
  std::span<const real> channel_flows;  // 1D channel c at c - 1
  std::span<const OcDomainLevels> domains;
  bool quadtree = false;  // levels of "H2D" variables from the quadtree mesh
  std::function<double(std::int32_t mesh_cell)> mesh_level;
};

// A value rounded to the nearest whole number, halves away from zero: the operands of
// whole-number conditions.
std::int32_t oc_round(double x);

// Refreshes the definition's variables, runs its blocks and, when a block's settings were
// applied, stamps the change with the model time and keeps the variables as measured.
void eval_operating_control(network_reader::OperatingControl& d, const OcModel& model);
// The block run alone on the refreshed variables: true when a block's settings were
// applied and no NO CHANGE block applied.
bool run_control_blocks(network_reader::OperatingControl& d);

// The grid of one 2D domain as the locator sees it: rotation (radians), origin, cell size,
// its two grid dimensions and its cell codes over the padded grid (two cells of padding on
// each side: cell (i, j) at padded (i + 2, j + 2)).
struct OcDomainGrid {
  double theta = 0.0, x0 = 0.0, y0 = 0.0, cell_size = 1.0;
  std::int32_t n1 = 0, n2 = 0;
  std::int32_t padded_n1 = 0;  // the padded extent of the first index
  std::span<const std::int32_t> cell_codes;
  std::int32_t code(std::int32_t i, std::int32_t j) const {
    return cell_codes[core::index0(j) * static_cast<std::size_t>(padded_n1) + core::index0(i)];
  }
};
// Fills the 2D location of an "H2D" variable at (x, y): the first domain with an active cell
// there wins. With the quadtree mesh `mesh_cell_at` finds the cell (0 or less: none).
bool locate_oc_2d_cell(network_reader::OcVariable& v, double x, double y, std::span<const OcDomainGrid> domains,
                       const std::function<std::int32_t(double, double)>& mesh_cell_at = {});

// What the 2D domains give the operating controls, installed at start-up by the stage that
// holds them: each domain's grid and cell codes while the definitions are read, and each
// domain's water levels (empty when the run's 2D scheme keeps none the controls can read)
// while the run goes.
struct Oc2dServices {
  std::vector<OcDomainGrid> (*grids)() = nullptr;
  std::span<const OcDomainLevels> (*levels)() = nullptr;
  // The quadtree mesh: the cell that holds a point (0 or less: none) and a cell's water level
  // as the run stands.
  std::int32_t (*mesh_cell_at)(double x, double y) = nullptr;
  double (*mesh_level)(std::int32_t mesh_cell) = nullptr;
  void reset() { *this = Oc2dServices{}; }
};
Oc2dServices& oc_2d_services();
KIVRAN_SERVICES(oc_2d_services, grids, levels, mesh_cell_at, mesh_level)

// The 2D levels the variables of a control read, on the model's scheme, for `model`.
void take_oc_2d_levels(OcModel& model);

}  // namespace kivran::network_hydraulics
