#pragma once
// Soil infiltration of the classic half step: removes from each active cell the water its
// soil takes in this half step (initial and continuing loss, Horton or Green-Ampt), less the
// impervious part of the cell's material.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "core/numbers.h"
#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

// 4-byte logicals: true is -1, tested on the lowest bit.
inline bool is_set(std::int32_t v) { return (v & 1) != 0; }
inline constexpr std::int32_t kTrue = -1;

enum InfiltrationMethod : std::int32_t {
  kInfilNone = 0,
  kInfilIlcl = 1,
  kInfilGreenAmpt = 2,
  kInfilHorton = 3
};

template <class T>
struct SoilInfiltration {
  std::int32_t method = kInfilNone;
  T initial_loss = T(0);      // depth
  T continuing_loss = T(0);   // depth per second
  T horton_f0 = T(0);         // depth per hour
  T horton_fc = T(0);         // depth per hour
  T horton_k = T(0);          // per hour
  T suction_head = T(0);      // depth
  T conductivity = T(0);      // depth per second
  T moisture_deficit = T(1);  // porosity less initial moisture
  T max_ponding_head = T(0);  // depth
};

template <class T>
struct InfiltrationSettings {
  std::int32_t soil_loss_mode = 1;  // 2: initial and continuing losses scale with the pervious part
  bool ga_iterate = false;
  T ga_convergence = T(0.0001);
  std::int32_t ga_max_iterations = 20;
  T half_step = T(1);      // seconds
  T wet_dry_depth = T(0);  // cell wet/dry depth
  int j_first = 1, j_last = 0;
};

// Planes of the infiltration state of a cell.
enum InfiltrationPlane : int {
  kInfilCapacity = 0,
  kInfilCumulative = 1,
  kInfilRate = 2,
  kInfilHortonCount = 3
};

template <class T>
struct InfiltrationGrids {
  GridView<std::int8_t> cell_wet_marked, cell_dry;  // flags a byte each
  GridView<std::int32_t> cell_material_index, soil;
  GridView<T> cell_bed_depth, cell_level;
  std::array<GridView<T>, 4> infiltration_state;
  GridView<T> cell_source_rate;
  std::span<const std::int32_t> row_cell_count;  // one per row m, element m-1
  GridView<std::int32_t> row_cells;              // (k, m): column n of the k-th active cell
};

// Tables by 1-based index: impervious_fraction[material - 1], soils[soil id - 1]. An index
// outside its table counts as fully pervious and as a soil without method.
template <class T>
struct InfiltrationTables {
  std::span<const T> impervious_fraction;
  std::span<const SoilInfiltration<T>> soils;
};

// Cumulative Green-Ampt depth after one step: the Newton solution of
// G - S ln(1 + G/S) = I - S ln(1 + I/S) + K dt. Without suction (S = 0) the soil takes K dt.
// `last_correction` is set to the last |G_new - G_old|, 1 when no iteration ran; `converged`
// false when the iteration limit stopped it.
template <class T>
T green_ampt_newton(T i_before, T s, T k, T dt, T convergence, int max_iterations, T& last_correction,
                    bool& converged) {
  last_correction = T(1);
  converged = true;
  if (!(s > T(0))) return i_before + k * dt;
  const T r = i_before - s * std::log(T(1) + i_before / s) + k * dt;
  T g = i_before < T(1e-6) ? s : i_before;
  if (convergence >= T(1)) return g;
  for (int it = 1;; ++it) {
    if (it > max_iterations) {
      converged = false;
      return g;
    }
    const T g_new = g - (g - s * std::log(T(1) + g / s) - r) / (T(1) - s / (s + g));
    last_correction = std::fabs(g_new - g);
    g = g_new;
    if (last_correction <= convergence) return g;
  }
}

// Writes WARNING 2302 to the console with the size of the last correction.
void report_green_ampt_not_converged(double last_correction);

template <class T>
void half_step_part_a(const InfiltrationGrids<T>& g, const InfiltrationTables<T>& tables,
                      const InfiltrationSettings<T>& set) {
  const T dt = set.half_step;
  for (int m = set.j_first; m <= set.j_last; ++m) {
    const int count = core::at1(g.row_cell_count, m);
    for (int kk = 1; kk <= count; ++kk) {
      const int n = g.row_cells(kk, m);
      if (is_set(g.cell_wet_marked(n, m))) continue;
      T& capacity = g.infiltration_state[kInfilCapacity](n, m);
      T& cumulative = g.infiltration_state[kInfilCumulative](n, m);
      T& rate = g.infiltration_state[kInfilRate](n, m);
      T& source = g.cell_source_rate(n, m);
      const T c = capacity > T(99998) ? T(99999) : capacity - cumulative;
      const auto mat = static_cast<std::size_t>(g.cell_material_index(n, m));
      const T d =
          mat >= 1 && mat <= tables.impervious_fraction.size() ? tables.impervious_fraction[mat - 1] : T(0);
      const auto sid = static_cast<std::size_t>(g.soil(n, m));
      const bool has_soil = sid >= 1 && sid <= tables.soils.size();
      if (c <= T(0) || d > T(0.9999) || !has_soil || tables.soils[sid - 1].method == kInfilNone) {
        rate = T(0);
        continue;
      }
      const SoilInfiltration<T>& s = tables.soils[sid - 1];
      T h;
      if (is_set(g.cell_dry(n, m))) {
        if (source < T(1e-9)) {
          rate = T(0);
          continue;
        }
        h = dt * source;
      } else {
        h = std::max(g.cell_level(n, m) + g.cell_bed_depth(n, m) - set.wet_dry_depth, T(0));
      }
      const T a = std::min(h, c);
      const T i0 = cumulative;
      T loss;
      if (s.method == kInfilIlcl || s.method == kInfilHorton) {
        T il = s.initial_loss, ml;
        if (s.method == kInfilIlcl) {
          ml = s.continuing_loss * dt;
        } else {
          T& p = g.infiltration_state[kInfilHortonCount](n, m);
          p += T(1);
          const T f = s.horton_fc + (s.horton_f0 - s.horton_fc) * std::exp(-p * dt * s.horton_k / T(3600));
          ml = f / T(3600) * dt;
        }
        if (set.soil_loss_mode == 2) {
          il = std::max(il * (T(1) - d), T(0));
          ml = std::max(ml * (T(1) - d), T(0));
          loss = il - T(1e-6) > i0 ? std::min(il - i0, a) : std::min(ml, a);
        } else {
          const T l1 = il - T(1e-6) > i0 ? std::min(il - i0, a) : std::min(ml, a);
          loss = std::max((T(1) - d) * l1, T(0));
        }
      } else {
        const T suction = (std::min(h, s.max_ponding_head) + s.suction_head) * s.moisture_deficit;
        const T k = s.conductivity;
        T gnew;
        if (!set.ga_iterate) {
          gnew = i0 + dt * (i0 < T(1e-6) ? T(2) * k : k * (suction / i0 + T(1)));
        } else {
          T last = T(1);
          bool converged = true;
          gnew = green_ampt_newton(i0, suction, k, dt, set.ga_convergence, set.ga_max_iterations, last,
                                   converged);
          if (!converged) report_green_ampt_not_converged(static_cast<double>(last));
        }
        loss = std::max((T(1) - d) * std::min(gnew - i0, a), T(0));
      }
      cumulative = i0 + loss;
      rate = loss / dt;
      source -= loss / dt;
    }
  }
}

}  // namespace kivran::geometry_control
