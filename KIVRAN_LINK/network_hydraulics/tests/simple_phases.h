#pragma once
// A plain channel pass and level update standing in for the variants' pairs where a test or
// benchmark must step a network without them: each channel's momentum with the level
// difference of its ends and Manning friction taken semi-implicitly (no convective terms),
// its flow area and each node's plan area at the new levels. Header only.

#include <cmath>
#include <cstdint>
#include <vector>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::testing {

namespace simple_phases_detail {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

// Cached rows of the channels' section tables, sized when installed.
inline std::vector<std::int32_t>& section_rows() {
  static std::vector<std::int32_t> rows;
  return rows;
}

inline sh::SectionProps section_at(std::int32_t c, double level) {
  const nr::Channel1d& ch = nr::network_1d().channels[static_cast<std::size_t>(c - 1)];
  const nr::LevelTable1d& t = ch.section;
  const auto col = [&](std::size_t k) {
    return sh::TableColumn{t.columns[k], t.fits[3 * k], t.fits[3 * k + 1], t.fits[3 * k + 2]};
  };
  const std::array<sh::TableColumn, 5> cols{col(4), col(0), col(1), col(2), col(3)};
  std::int32_t above = 0;
  return sh::table_props_at_level(level, section_rows()[static_cast<std::size_t>(c - 1)], t.level, cols,
                                  t.rows(), above, t.spline, true);
}

inline double mean_level(const nh::JoldaState& s, const std::vector<double>& level, std::int32_t c) {
  const auto i = static_cast<std::size_t>(c - 1);
  return 0.5 * (level[static_cast<std::size_t>(s.channel_us_node[i] - 1)] +
                level[static_cast<std::size_t>(s.channel_ds_node[i] - 1)]);
}

// The first form advances the old velocities by dt2 from the old levels into the predictor;
// the final form by dt2 from the predictor's levels in place.
inline void channel_pass(nh::JoldaState& s, const nh::PhaseForm& f) {
  const std::vector<double>& level = f.final ? s.node_level_predictor : s.node_level;
  std::vector<double>& v_new = f.final ? s.channel_velocity : s.channel_velocity_predictor;
  const double dt = f.dt2, g = s.g;
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    const nr::Channel1d& ch = nr::network_1d().channels[i];
    const double h1 = level[static_cast<std::size_t>(s.channel_us_node[i] - 1)];
    const double h2 = level[static_cast<std::size_t>(s.channel_ds_node[i] - 1)];
    const sh::SectionProps p =
        section_at(c, std::max(0.5 * (h1 + h2), static_cast<double>(ch.section.level[0]) + 0.001));
    const double r = p.area / std::max(p.perimeter, 1e-6);
    const double v0 = s.channel_velocity[i], n = ch.manning_n;
    const double friction = g * n * n * std::fabs(v0) / std::pow(std::max(r, 1e-6), 4.0 / 3.0);
    v_new[i] = (v0 + dt * g * (h1 - h2) / ch.length) / (1.0 + dt * friction);
  }
}

inline void level_update(nh::JoldaState& s, const nh::PhaseForm& f, std::int32_t& status) {
  status = 0;
  const std::vector<double>& level = f.final ? s.node_level : s.node_level_predictor;
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const nr::Channel1d& ch = nr::network_1d().channels[static_cast<std::size_t>(c - 1)];
    const double at = std::max(mean_level(s, level, c), static_cast<double>(ch.section.level[0]) + 0.001);
    s.channel_area[static_cast<std::size_t>(c - 1)] = section_at(c, at).area;
  }
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::int32_t n = 1; n <= s.node_count(); ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    if (std::isnan(level[i])) status = 1;
    nh::NodeStorage& st = h.storage[i];
    std::int32_t above = 0;
    s.node_plan_area[i] = sh::table_values_at_level(level[i], st.cached_row, st.level,
                                                    {st.area, st.area_b, st.area_c, st.area_d}, st.rows(),
                                                    above, st.spline, false);
  }
}

}  // namespace simple_phases_detail

// Installs the pair for every variant (after the network is built: the cached rows are sized
// for its channels).
inline void install_simple_phases() {
  simple_phases_detail::section_rows().assign(network_reader::network_1d().channels.size(), 1);
  network_hydraulics::JoldaPhases& p = network_hydraulics::jolda_phases();
  for (std::size_t v = 0; v < 3; ++v) {
    p.channel_pass[v] = &simple_phases_detail::channel_pass;
    p.level_update[v] = &simple_phases_detail::level_update;
  }
}

}  // namespace kivran::testing
