#pragma once
// Spreading gauge values onto an output grid: inverse-distance weights (rebuilt when the
// set of null gauges changes), the per-time fills by polygons, triangles and weights, and
// the null-set comparison.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gridded_inputs/gauge_layers.h"

namespace kivran::gridded_inputs {

// Weights of every cell. All-gauges mode: weight(cell, g) for every gauge. Nearest mode:
// per cell a list of up to k gauges (nearest first, null gauges skipped) with their
// weights. Slot s of a cell is element (s - 1) * cells + cell.
struct IdwWeights {
  bool all_gauges = true;
  std::int32_t k = 0;
  std::vector<std::int32_t> count;  // nearest mode
  std::vector<std::int32_t> gauge;  // nearest mode
  std::vector<double> weight;
  std::vector<double> sum;
  void clear_for(std::size_t cells);  // lists empty, weights -999, sums 0
};

struct GaugePoint {
  double x = 0, y = 0;
};

// dmax at or below 0.001 means no limit. `header` is the first console line; an empty one
// writes nothing.
void idw_weights(const OutputGrid& grid, std::span<const GaugePoint> gauges, double dmax, double p,
                 const std::vector<bool>& null_now, IdwWeights& w, const std::string& header);
void rf_idw_weights(const OutputGrid& grid, const RainGaugeTable& gauges, double dmax, double p,
                    const std::vector<bool>& null_now, IdwWeights& w);
void tau_idw_weights(const OutputGrid& grid, double dmax, double p, const std::vector<bool>& null_now, IdwWeights& w);

// Null flags of every gauge at time index t (1-based); every gauge null ends the run.
void rf_check_all_null(std::int32_t t, const RainGaugeTable& gauges, const HyetographTable& curves,
                       std::vector<bool>& null_now);
void tau_check_all_null(std::int32_t t, std::vector<bool>& null_now);
bool nulls_changed(const std::vector<bool>& now, const std::vector<bool>& before);

// Weighted mean of per-gauge values in every cell. A cell with no usable gauge (weight sum
// 0) gets the null value and is left out of totals.
void idw_apply(const IdwWeights& w, std::span<const double> values, std::span<double> out);

// Rainfall fills at time index t: the grid of the time (cells reached only) and the total.
void rf_poly_values(const HyetographTable& curves, std::int32_t t, std::span<const std::int32_t> index,
                    std::span<const double> factor, std::span<double> rain, std::span<double> total);
// Per-cell triangle numbers and factors f1, f2; value = C + f2 * ((A - C) + f1 * (B - A)).
struct TinCells {
  std::vector<std::int32_t> triangle;
  std::vector<double> f1, f2;
};
void rf_tin_factors(const OutputGrid& grid, const RainGaugeTable& gauges,
                    const std::vector<std::array<std::int32_t, 3>>& triangles, TinCells& cells);
void rf_tin_fill(const RainGaugeTable& gauges, const HyetographTable& curves, std::int32_t t, const TinCells& cells,
                 const std::vector<std::array<std::int32_t, 3>>& triangles, std::span<double> rain,
                 std::span<double> total);
void rf_idw_fill(const RainGaugeTable& gauges, const HyetographTable& curves, std::int32_t t, const IdwWeights& w,
                 std::span<double> rain, std::span<double> total);

// Stress fills at time index t into the two component grids.
void tau_poly_values(std::int32_t t, std::span<const std::int32_t> cells, std::span<double> x, std::span<double> y);
void tau_idw_fill(std::int32_t t, const IdwWeights& w, std::span<double> x, std::span<double> y);

}  // namespace kivran::gridded_inputs
