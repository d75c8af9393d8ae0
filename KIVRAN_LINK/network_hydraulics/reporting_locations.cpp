/*
 * Tracks the current value, the largest value and the largest change between passes for points,
 * lines and regions. The start routine sizes the arrays of the run state and seeds each record;
 * the update folds one results pass into them; the store routine copies the current values to an
 * output record. The update indexes those arrays without resizing them, so the start must come
 * first and the tables must keep their sizes afterwards. Points and lines may be paired, and
 * partner values are filled in only after the current values of both kinds are in place.
 */
#include "network_hydraulics/reporting_locations.h"

#include <cmath>
#include <cstdlib>

#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/node_storage.h"

namespace kivran::network_hydraulics {

namespace {

RlRunState g_rl_state;

// Registered during static initialisation; a reset empties the arrays and clears outside_solver,
// so a new start is needed before the next update.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_rl_state.reset(); });

namespace nr = kivran::network_reader;

// Marks a point without a level. It is tested with ==, which works because -99999 is a whole
// number that single precision also holds exactly.
constexpr double kNone = -99999.0;
// The values index tables, offsets, current and first_pass alike, and their order must match the
// series list in store_reporting_locations.
enum Kind : std::size_t { kPoint = 0, kLine = 1, kRegion = 2 };

// Channel numbers count from 1, a minus sign reverses the direction and 0 is an empty slot. With
// rl_chans 3, -5, 0 and flows of 10 in channel 3 and 4 in channel 5, the result is 10 - 4 = 6.
double line_flow(const nr::RlRecord& r, auto&& flow_of) {
  double q = 0.0;
  for (const std::int32_t c : r.rl_chans)
    if (c != 0) q += (c < 0 ? -1.0 : 1.0) * flow_of(core::index0(std::abs(c)));
  return q;
}

// What the 2D plot output adds to location i of a kind.
double offset(const nr::ReportingLocations& rl, Kind k, std::size_t i) {
  const nr::RlRecord& r = rl.tables[k][i];
  const std::vector<real>& o = rl.offsets[k];
  return r.has_offset && i < o.size() ? static_cast<double>(o[i]) : 0.0;
}

// The level of point i: its node's, or the 2D level at a point that is no node.
double point_level(const nr::ReportingLocations& rl, std::size_t i, const std::vector<std::array<double, 3>>& sample) {
  const nr::RlRecord& r = rl.tables[kPoint][i];
  if (r.rl_node > 0) return core::at1(sample, std::abs(r.rl_node))[0];
  const std::vector<real>& o = rl.offsets[kPoint];
  return i < o.size() ? static_cast<double>(o[i]) : kNone;
}

// Volumes come from the present node levels, not from the pass's samples. A node number's sign is
// dropped, so unlike channels in line_flow a negative entry still adds.
double region_volume(const nr::RlRecord& r, const JoldaState& s, HeadSolveData& h) {
  double v = 0.0;
  for (const std::int32_t n : r.rl_nodes)
    if (n != 0)
      v += node_table_volume(core::at1(h.storage, std::abs(n)), core::at1(s.node_level, std::abs(n)));
  return v;
}

// The largest change in one pass, by magnitude; the first pass after the start only sets the
// value the next change is measured from.
void rate(nr::RlRecord& r, RlRunState& st, Kind k, std::size_t i, double value, double tau) {
  if (st.first_pass[k][i]) {
    st.first_pass[k][i] = false;
  } else {
    // The change keeps its sign. After values of 2.5 and then 2.1 the record holds -0.4; a later
    // rise of 0.3 leaves it alone, and an equal change keeps the earlier time.
    const double change = value - st.current[k][i];
    if (std::fabs(change) > std::fabs(static_cast<double>(r.rl_rate_max))) {
      r.rl_rate_max = static_cast<real>(change);
      r.rl_rate_max_time = static_cast<real>(tau);
    }
  }
  st.current[k][i] = value;
}

}  // namespace

RlRunState& rl_run_state() { return g_rl_state; }

void start_reporting_locations(nr::ReportingLocations& rl, const JoldaState& s, HeadSolveData& h, RlRunState& st,
                               double t) {
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t n = rl.tables[k].size();
    st.current[k].assign(n, kNone);
    st.first_pass[k].assign(n, true);
  }
  st.raised_now.assign(rl.tables[kPoint].size(), false);
  st.raised_ever.assign(rl.tables[kPoint].size(), false);
  const auto start = [&](nr::RlRecord& r, Kind k, std::size_t i, double value) {
    st.current[k][i] = value;
    // Seeding the maximum with the starting value means a later pass has to exceed it before the
    // time moves on from t.
    r.rl_max = static_cast<real>(value);
    r.rl_max_time = static_cast<real>(t);
    r.rl_rate_max = real(0);
    r.rl_rate_max_time = static_cast<real>(t);
  };
  for (std::size_t i = 0; i < rl.tables[kPoint].size(); ++i) {
    nr::RlRecord& r = rl.tables[kPoint][i];
    const std::vector<real>& o = rl.offsets[kPoint];
    start(r, kPoint, i,
          r.rl_node > 0 ? core::at1(s.node_level, std::abs(r.rl_node)) : i < o.size() ? static_cast<double>(o[i]) : kNone);
  }
  for (std::size_t i = 0; i < rl.tables[kLine].size(); ++i) {
    nr::RlRecord& r = rl.tables[kLine][i];
    // No flow sample exists yet at the start, so the flow is velocity times area.
    start(r, kLine, i, line_flow(r, [&](std::size_t c) { return s.channel_velocity[c] * s.channel_area[c]; }));
  }
  for (std::size_t i = 0; i < rl.tables[kRegion].size(); ++i) {
    nr::RlRecord& r = rl.tables[kRegion][i];
    start(r, kRegion, i, offset(rl, kRegion, i) + region_volume(r, s, h));
  }
  // Pairs are resolved in separate loops because a line needs the points' current values and a
  // point the lines'.
  for (std::size_t i = 0; i < rl.tables[kLine].size(); ++i) {
    nr::RlRecord& r = rl.tables[kLine][i];
    r.rl_partner_value =
        static_cast<real>(r.rl_pair > 0 ? core::at1(st.current[kPoint], std::abs(r.rl_pair)) : kNone);
  }
  for (std::size_t i = 0; i < rl.tables[kPoint].size(); ++i) {
    nr::RlRecord& r = rl.tables[kPoint][i];
    r.rl_partner_value =
        static_cast<real>(r.rl_pair > 0 ? core::at1(st.current[kLine], std::abs(r.rl_pair)) : kNone);
  }
}

void update_reporting_locations(nr::ReportingLocations& rl, const JoldaState& s, HeadSolveData& h, RlRunState& st,
                                double tau, const std::vector<std::array<double, 3>>& level_sample,
                                const std::vector<std::array<double, 3>>& flow_sample) {
  for (std::size_t i = 0; i < rl.tables[kPoint].size(); ++i) {
    nr::RlRecord& r = rl.tables[kPoint][i];
    // Cleared before the skip below, so a point without a level cannot carry over the flag of the
    // previous pass.
    st.raised_now[i] = false;
    const double level = point_level(rl, i, level_sample);
    if (r.rl_node <= 0 && level == kNone) continue;
    if (level > r.rl_max) {
      r.rl_max = static_cast<real>(level);
      r.rl_max_time = static_cast<real>(tau);
      st.raised_now[i] = st.raised_ever[i] = true;
    }
    rate(r, st, kPoint, i, level, tau);
  }
  for (std::size_t i = 0; i < rl.tables[kLine].size(); ++i) {
    nr::RlRecord& r = rl.tables[kLine][i];
    const double q = (st.outside_solver ? 0.0 : offset(rl, kLine, i)) +
                     line_flow(r, [&](std::size_t c) { return flow_sample[c][0]; });
    // The largest flow by magnitude keeps its sign.
    if (std::fabs(q) > std::fabs(static_cast<double>(r.rl_max))) {
      r.rl_max = static_cast<real>(q);
      r.rl_max_time = static_cast<real>(tau);
    }
    rate(r, st, kLine, i, q, tau);
  }
  for (std::size_t i = 0; i < rl.tables[kRegion].size(); ++i) {
    nr::RlRecord& r = rl.tables[kRegion][i];
    const double v = offset(rl, kRegion, i) + region_volume(r, s, h);
    if (v > r.rl_max) {
      r.rl_max = static_cast<real>(v);
      r.rl_max_time = static_cast<real>(tau);
    }
    rate(r, st, kRegion, i, v, tau);
  }
  // Runs after the line loop, so a point whose maximum has just risen gets the line's flow of this
  // same pass.
  for (std::size_t i = 0; i < rl.tables[kPoint].size(); ++i) {
    nr::RlRecord& r = rl.tables[kPoint][i];
    if (r.rl_pair > 0 && st.raised_now[i])
      r.rl_partner_value = static_cast<real>(core::at1(st.current[kLine], std::abs(r.rl_pair)));
  }
  for (std::size_t i = 0; i < rl.tables[kLine].size(); ++i) {
    nr::RlRecord& r = rl.tables[kLine][i];
    // Lines have no raised flag; a maximum set in this pass is recognised by its time. One set at
    // 3600 s matches tau = 3600, but at tau = 3660 the difference is 60 and the partner value
    // stays.
    if (r.rl_pair > 0 && std::fabs(static_cast<double>(r.rl_max_time) - tau) <= 0.01)
      r.rl_partner_value = static_cast<real>(core::at1(st.current[kPoint], std::abs(r.rl_pair)));
  }
}

void store_reporting_locations(const RlRunState& st, nr::Results1d& out, std::int32_t k) {
  const std::array<std::vector<real>*, 3> series{&out.rl_h_series, &out.rl_q_series, &out.rl_vol_series};
  for (std::size_t kind = 0; kind < 3; ++kind) {
    const std::vector<double>& values = st.current[kind];
    // Records lie one after another: with 4 points, record 3 starts at index 8 and fills 8 to 11.
    // Values past the end of the series are dropped.
    const std::size_t row = core::index0(k) * values.size();
    for (std::size_t j = 0; j < values.size() && row + j < series[kind]->size(); ++j)
      (*series[kind])[row + j] = static_cast<real>(values[j]);
  }
}

}  // namespace kivran::network_hydraulics
