/*
 * Turns the working domain's fields into one output quantity per cell. The entry point at the end
 * binds the inputs and output grids into a CellRules, fills the mask, then lets derive pick the
 * rule by type and hand the types it does not list to derive_further. Input grids that are empty
 * or too short read as 0, whereas the output grids are written without a bounds check and must
 * cover the whole window. Some rules leave cells untouched, so what the value grids held
 * beforehand can remain.
 */
#include "map_output/derived_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/console.h"
#include "core/exit_state.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"

namespace kivran::map_output {
namespace {

double at_or_0(std::span<const real> a, std::size_t k) { return k < a.size() ? static_cast<double>(a[k]) : 0.0; }
std::int32_t at_or_0(std::span<const std::int32_t> a, std::size_t k) { return k < a.size() ? a[k] : 0; }
// Only the lowest bit of the logical decides.
bool flag(std::span<const logical4> a, std::size_t k) { return k < a.size() && (a[k] & 1) != 0; }

}  // namespace

bool hazard_keeps_fractions(std::int32_t id) { return id == 0 || id == 10 || id == 12 || id == 40; }

double cell_cutoff_depth(const MapDomainInput& in, int type, int i, int j) {
  const MapRunSettings& s = map_run_settings();
  if (s.sgs && s.map_cutoff_sgs_mode > 1) {
    // The extent table is indexed by the type itself, not type - 1; a type outside the range falls
    // through to the cell's own cut-off.
    if (type >= 1 && type <= kMapTypes && s.sgs_map_extent[static_cast<std::size_t>(type)] == 1) return 0.0;
    return at_or_0(in.sgs_cutoff, in.at(i, j));
  }
  return std::max(s.map_cutoff_depth, 0.0);
}

namespace {

// One map-output type's value in every cell of the output window of a domain, with the
// domain's fields and the map output's settings the rules read.
struct CellRules {
  // The members up to value_2 are filled by position in derive_map_output_grid, so their order
  // must match that initialiser. The later ones are computed from s and must stay below it. The
  // references mean a CellRules must not outlive the arguments it was built from.
  const int type;
  const bool final_pass;
  const MapDomainInput& in;
  const MapDomainStore& store;
  const TimePass& pass;
  const int i_mxo;
  std::span<float> value, value_2;
  const MapRunSettings& s = map_run_settings();
  const double g = s.g;
  const bool us = s.us_units;
  // The length factor times 3600, from per second to per hour: 0.00001 m/s becomes 36 mm/h.
  const double rate_factor = us ? 43200.0 : 3600000.0;
  const double length_factor = us ? 12.0 : 1000.0;

  template <class F>
  void window(F&& f) const {
    for (int j = in.out_j_first; j <= in.out_j_last; ++j)
      for (int i = in.out_i_first; i <= in.out_i_last; ++i) f(i, j, in.at(i, j));
  }
  double depth(std::size_t k) const { return at_or_0(in.h, k) + at_or_0(in.zc, k); }
  // Speed and direction are read from the second plane of their grids, hence the offset of one
  // whole grid.
  double speed(std::size_t k) const { return at_or_0(in.speed, in.cells() + k); }
  double dir(std::size_t k) const { return at_or_0(in.direction, in.cells() + k); }
  // Narrowing goes through real first, so the result has the precision of the build before it is
  // stored as a float.
  void put(std::size_t k, double x) const { value[k] = static_cast<float>(static_cast<real>(x)); }
  void fill0() const { std::fill(value.begin(), value.end(), 0.0f); }
  // The window's values where the output is on, else zero everywhere.
  template <class F>
  void window_or_0(bool on, F&& f) const {
    if (on)
      window(std::forward<F>(f));
    else
      fill0();
  }

  // Averages the four faces around a cell: u faces i - 1 and i, v faces j - 1 and j. With roots,
  // each face is rooted before averaging, negatives counting as 0: faces 4, 4, 9, 9 give 2.5, but
  // 6.5 without roots.
  double face_mean(std::span<const real> fu, std::span<const real> fv, int i, int j, bool roots) const {
    auto f = [&](double x) { return roots ? std::sqrt(std::max(x, 0.0)) : x; };
    return 0.25 * (f(at_or_0(fu, in.at(i - 1, j))) + f(at_or_0(fu, in.at(i, j))) + f(at_or_0(fv, in.at(i, j - 1))) +
                   f(at_or_0(fv, in.at(i, j))));
  }
  double bss(int i, int j, std::size_t k) const {
    // The grid solver's own stress, from the friction it steps with.
    if (s.grid_solver && !in.bss.empty()) return at_or_0(in.bss, k);
    // The floor keeps the division by the depth term below finite in dry cells.
    const double d = std::max(depth(k), 0.001);
    const double c = s.grid_solver ? std::pow(at_or_0(in.cell_resistance, k), 2) : face_mean(in.fru, in.frv, i, j, false);
    // Fades the stress out linearly in shallow water: a depth of 0.02 with a cut-off of 0.1 keeps
    // a fifth of it.
    const double f = std::min(1.0, d / s.bss_cutoff_depth);
    const double v = speed(k);
    const double tau = f * s.density * v * v / (c * std::pow(d, 0.333333) * s.manning_k2);
    return us ? tau : tau * g;
  }
  double derived_final(std::size_t k) const {
    // A plane number below 1 is a caller's mistake and is reported before it is used as an index;
    // one beyond the stored planes yields 0.
    if (i_mxo < 1) {
      core::console_line("Should not be here [cc i_MxO<=0 n(23:24)] - please contact " +
                         std::string(core::kSupportContact) + ".");
      core::gis_exits();
    }
    const auto& planes = store.derived_max[1];
    return static_cast<std::size_t>(i_mxo) <= planes.size() ? static_cast<double>(planes[static_cast<std::size_t>(i_mxo - 1)][k]) : 0.0;
  }

  void derive() const;
  void derive_further() const;
};

// The levels, depths, speeds, resistance, rainfall, sources and times (types 1 to 22).
void CellRules::derive() const {
  switch (type) {
    case 1:
      window([&](int i, int j, std::size_t k) {
        // With level 12.5 and zc -10 the depth is 2.5, so a wet cell above the cut-off gives 12.5.
        // An active cell that fails the test shows its ground level, here 10, and an inactive one
        // -999.
        if (flag(in.wet, k) && depth(k) > cell_cutoff_depth(in, type, i, j))
          put(k, at_or_0(in.h, k));
        else if (at_or_0(in.code, k) < 1)
          put(k, -999.0);
        else
          put(k, -at_or_0(in.zc, k));
      });
      break;
    case 2:
    case 3:
    case 4:
      window([&](int, int, std::size_t k) {
        if (flag(in.wet, k)) {
          const double d = std::max(depth(k), 0.0);
          put(k, type == 2 ? d : type == 3 ? speed(k) : d * speed(k));
          if (type != 2) value_2[k] = static_cast<float>(static_cast<real>(dir(k)));
        } else if (at_or_0(in.code, k) > 0) {
          // Only active dry cells are zeroed; inactive dry ones keep what the grids held.
          value[k] = 0.0f;
          if (type != 2) value_2[k] = 0.0f;
        }
      });
      break;
    case 5:
      window([&](int i, int j, std::size_t k) {
        // The mean is taken over rooted face values and inverted only when output is as Manning's
        // n: a mean of 40 gives 0.025.
        const double m = face_mean(in.fru, in.frv, i, j, true);
        put(k, s.manning_n ? 1.0 / m : m);
      });
      break;
    case 7:
      window([&](int i, int j, std::size_t k) {
        if (s.solver_select == 2 || s.solver_select == 3)
          put(k, at_or_0(in.nuc, k));
        else if (s.viscosity_formulation == 2 && s.viscosity_method_b)
          put(k, face_mean(in.nuu, in.nuv, i, j, false) * s.viscosity_c1 + s.viscosity_c2);
        else if (s.viscosity_formulation >= 1)
          put(k, at_or_0(in.nuc, k) * s.viscosity_c1);
        else
          put(k, s.viscosity_c1);
      });
      break;
    case 8:
      window([&](int, int, std::size_t k) { put(k, at_or_0(in.flow_regime, in.cells() + k)); });
      break;
    case 9:
      window([&](int, int, std::size_t k) {
        // The final pass takes the tracked maximum, since level and speed need not peak together
        // and their separate maxima would overstate the sum. At an output time, level 10 and speed
        // 2 with g = 9.81 give about 10.204.
        put(k, final_pass ? derived_final(k) : at_or_0(in.h, k) + 0.5 * speed(k) * speed(k) / g);
      });
      break;
    case 10:
      // The depth floor of 0.01 prevents a division by zero and limits the ratio in very thin
      // water.
      window([&](int, int, std::size_t k) { put(k, speed(k) / std::sqrt(std::max(depth(k), 0.01) * g)); });
      break;
    case 11:
    case 14:
      window_or_0(s.rainfall_output, [&](int, int, std::size_t k) {
        put(k, type == 11 ? at_or_0(in.rain, k) * rate_factor
                          : at_or_0(in.rain, in.cells() + k) * length_factor);
      });
      break;
    case 12:
      window([&](int, int, std::size_t k) { put(k, -at_or_0(in.zc, k)); });
      break;
    case 15:
      window([&](int, int, std::size_t k) {
        double q = at_or_0(in.source, k);
        if (s.solver_select == 1) q += at_or_0(in.source_pair, k) + at_or_0(in.source_pair, in.cells() + k);
        // Multiplying by the cell area turns a rate per unit area into a flow for the cell.
        put(k, q * in.dx * in.dy);
      });
      break;
    case 16:
      window([&](int, int, std::size_t k) {
        put(k, at_or_0(in.wind_speed, k));
        value_2[k] = static_cast<float>(at_or_0(in.wind_direction, k));
      });
      break;
    case 17:
      window([&](int, int, std::size_t k) { put(k, at_or_0(in.pressure, k) / 100.0); });
      break;
    case 20:
      // The Courant number: depth 5, g 9.81, a step of 1 and a cell size of 10 give about 0.99.
      window([&](int, int, std::size_t k) { put(k, std::sqrt(2.0 * g * std::max(depth(k), 0.0)) * in.dt / in.dx); });
      break;
    case 21:
      window([&](int i, int j, std::size_t k) {
        auto rc = [&](int a, int b) {
          const std::size_t kk = in.at(a, b);
          return kk < store.route_category.size() ? static_cast<double>(store.route_category[kk]) : 0.0;
        };
        // The mean of the four surrounding entries is rounded back to a whole category: 1, 1, 2, 2
        // average 1.5 and give 2.
        put(k, round_half_away(0.25 * (rc(i - 1, j - 1) + rc(i, j - 1) + rc(i - 1, j) + rc(i, j))));
      });
      break;
    case 22:
      window([&](int, int, std::size_t k) {
        double t = 0.0;
        // The sources are tried in order, user-selected quantity, hazard, then time outputs, and a
        // plane that does not exist leaves the time at 0.
        if (pass.tmax_user) {
          const auto& p = store.derived_time[1];
          const int plane = map_run_settings().listed_tmax_plane(pass.index);
          if (plane >= 1 && static_cast<std::size_t>(plane) <= p.size()) t = p[static_cast<std::size_t>(plane - 1)][k];
        } else if (pass.tmax_hazard) {
          const auto& p = store.hazard_time[1];
          if (pass.index >= 1 && static_cast<std::size_t>(pass.index) <= p.size()) t = p[static_cast<std::size_t>(pass.index - 1)][k];
        } else if (!store.time_output.empty() && pass.k >= 1 && pass.k <= store.n_cutoffs + 1) {
          // Undoes the cell index, because time_value takes 1-based i and j: with nx = 10, k = 12
          // is cell (3, 2).
          const int i = static_cast<int>(k % static_cast<std::size_t>(in.nx)) + 1;
          const int j = static_cast<int>(k / static_cast<std::size_t>(in.nx)) + 1;
          t = const_cast<MapDomainStore&>(store).time_value(i, j, pass.k, pass.v, 2);
        }
        put(k, t);
      });
      break;
    default:
      derive_further();
      break;
  }
}

// Stresses, mass balance, infiltration, time steps, wind, user-defined, hazard and
// constituent types.
void CellRules::derive_further() const {
  switch (type) {
    case 23:
    case 24:
      window([&](int i, int j, std::size_t k) {
        // Type 24 is stress times speed, and its peak is tracked separately, so the final pass
        // reads it rather than multiplying two maxima.
        if (final_pass)
          put(k, derived_final(k));
        else
          put(k, type == 23 ? bss(i, j, k) : bss(i, j, k) * speed(k));
      });
      break;
    case 25:
    case 26: {
      const std::size_t off = type == 25 ? 0 : in.cells();
      window([&](int, int, std::size_t k) { put(k, off + k < in.mb.size() ? static_cast<double>(in.mb[off + k]) : 0.0); });
      break;
    }
    case 27:
    case 28:
      window_or_0(in.infiltration_on, [&](int, int, std::size_t k) {
        put(k, type == 27 ? at_or_0(in.infiltration, in.cells() + k) * length_factor
                          : at_or_0(in.infiltration, 2 * in.cells() + k) * rate_factor);
      });
      break;
    case 29:
      window_or_0(in.infiltration_on, [&](int, int, std::size_t k) {
        const double p1 = at_or_0(in.infiltration, k);
        // Such values are written as exactly 99999 and bypass the porosity division, which would
        // change them.
        if (p1 > 99998.0) {
          put(k, 99999.0);
          return;
        }
        const std::int32_t soil = at_or_0(in.soil, k);
        const double phi = soil >= 1 && static_cast<std::size_t>(soil) <= s.soil_porosity.size()
                               ? s.soil_porosity[static_cast<std::size_t>(soil - 1)]
                               : 0.0;
        // What is left of the first plane after subtracting the second is spread over the pore
        // space: (0.6 - 0.2) / 0.4 gives 1.0. An unknown soil has porosity 0 and so yields 0
        // instead of a division by zero.
        put(k, phi > 0.001 ? std::max(p1 - at_or_0(in.infiltration, in.cells() + k), 0.0) / phi : 0.0);
      });
      break;
    case 30:
      window_or_0(s.solver_select == 2 || s.solver_select == 3,
                  [&](int, int, std::size_t k) { put(k, at_or_0(in.min_dt, k)); });
      break;
    case 51:
      window([&](int, int, std::size_t k) { put(k, speed(k)); });
      break;
    case 52:
      window([&](int, int, std::size_t k) { put(k, std::max(depth(k), 0.0) * speed(k)); });
      break;
    case 53:
      window([&](int, int, std::size_t k) { put(k, at_or_0(in.wind_speed, k)); });
      break;
    case 54:
      // Converted from radians here, while the directions that types 3 and 4 put in value_2 stay
      // as stored.
      window([&](int, int, std::size_t k) { put(k, dir(k) * 180.0 / 3.14159); });
      break;
    case 55:
      window([&](int, int, std::size_t k) { put(k, at_or_0(in.cml, k) * length_factor); });
      break;
    default:
      if (type >= 31 && type <= 40) {
        const int u = type - 30;
        // Type 33 gives u = 3 and reads the third plane, which starts at 2 * cells().
        if (u < s.ud_arrays)
          window([&](int, int, std::size_t k) { put(k, at_or_0(in.ud, static_cast<std::size_t>(u - 1) * in.cells() + k)); });
        else
          fill0();
      } else if (is_hazard_type(type)) {
        const int slot = type - 40;
        // Slots count from 1; a slot beyond those in use leaves the value grid untouched.
        if (slot > hazard_slot_count()) break;
        MapOutputServices& sv = map_output_services();
        window([&](int, int, std::size_t k) {
          if (final_pass) {
            const auto& p = store.hazard_max[1];
            put(k, static_cast<std::size_t>(slot) <= p.size() ? static_cast<double>(p[static_cast<std::size_t>(slot - 1)][k]) : 0.0);
            return;
          }
          const std::int32_t m = at_or_0(in.material, k);
          // Material numbers are 1-based, and one outside the table passes id 0 to the formula.
          // The dispatch takes a 0-based slot, unlike hazard_slot_id below.
          const std::int32_t id = m >= 1 && static_cast<std::size_t>(m) <= s.material_ids.size()
                                      ? s.material_ids[static_cast<std::size_t>(m - 1)]
                                      : 0;
          put(k, need(sv.hazard_dispatch, "The hazard formulas are")(speed(k), std::max(depth(k), 0.0), slot - 1, id));
        });
        // Rounding is a second sweep over the stored floats, so it applies equally to final maxima
        // and to current values: 2.5 becomes 3.
        if (!hazard_keeps_fractions(hazard_slot_id(slot)))
          window([&](int, int, std::size_t k) { value[k] = static_cast<float>(round_half_away(value[k])); });
      } else if (type >= 61 && type <= 80) {
        const int c = type - 60;
        if (c <= s.constituents)
          window([&](int, int, std::size_t k) {
            put(k, at_or_0(in.concentration, static_cast<std::size_t>(c - 1) * in.cells() + k));
          });
      } else if (type >= 81 && type <= 100) {
        if (type - 80 <= s.constituents) window([&](int, int, std::size_t k) { put(k, at_or_0(in.mass_of(type), k)); });
      }
      break;
  }
}

}  // namespace

void derive_map_output_grid(int type, bool final_pass, const MapDomainInput& in, const MapDomainStore& store,
                            const TimePass& pass, int i_mxo, std::span<std::uint8_t> mask,
                            std::span<float> value, std::span<float> value_2) {
  const CellRules r{type, final_pass, in, store, pass, i_mxo, value, value_2};
  // Clears the whole grid first, so cells outside the window end as 0 even when they are inactive.
  std::fill(mask.begin(), mask.end(), std::uint8_t{0});
  // The mask.
  r.window([&](int i, int j, std::size_t k) {
    // Inactivity is tested first and wins over a set wet flag. The depth test is strict, so a
    // depth equal to the cut-off counts as dry.
    if (at_or_0(in.code, k) < 1)
      mask[k] = kMaskInactive;
    else if (flag(in.wet, k) && r.depth(k) > cell_cutoff_depth(in, type, i, j))
      mask[k] = 1;
  });
  r.derive();
}

}  // namespace kivran::map_output
