/*
 * Fills the step's two working records from the network and the 1D options. The load sizes both
 * records first, then fills nodes, channels, clock and limits, and takes the boundaries last
 * because the sizing clears them. Storage tables are converted on the way, since a node's starting
 * plan area is looked up in its converted table. Leaving out virtual pipes works on an update
 * order that already exists, so it belongs after that order has been built.
 */
#include "network_hydraulics/network_state.h"

#include <algorithm>
#include <cstddef>

#include "boundary_database/bc_1d_tables.h"
#include "core/numbers.h"
#include "network_hydraulics/network_inputs.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

namespace {

// An open channel whose section closes over its top (no width left at its last level) runs
// as a closed conduit: it can run full, and its nodes count as closed.
bool closed_conduit(const network_reader::Channel1d& ch) {
  const network_reader::LevelTable1d& t = ch.section;
  if (ch.kind < -4 || ch.kind > -1 || t.rows() < 2 || t.columns.size() <= network_reader::kSectionStorageWidth)
    return false;
  const std::vector<real>& w = t.columns[network_reader::kSectionStorageWidth];
  // Widths 0.5, 1.2, 0 count as closed. A section that starts with no width, such as a V with 0,
  // 1.2, 0, does not.
  return w.size() >= static_cast<std::size_t>(t.rows()) && w[static_cast<std::size_t>(t.rows() - 1)] < real(1e-6) &&
         w.front() > real(1e-6);
}

// Values at or below -99998 mean that nothing was given; an ordinary negative level such as -5
// counts as set.
bool set(double v) { return v > -99998.0; }

}  // namespace

double gravity(bool us_units) { return us_units ? 32.18497499673 : 9.81; }

NodeStorage node_storage_from_table(const network_reader::LevelTable1d& t) {
  NodeStorage st;
  const std::size_t n = t.level.size();
  st.level = t.level;
  st.area = t.columns.empty() ? std::vector<real>(n, real(0)) : t.columns[0];
  st.area.resize(n, real(0));
  // The fits are used only if there are three columns and the first matches the number of levels.
  if (t.fits.size() >= 3 && t.fits[0].size() == n) {
    st.area_b = t.fits[0];
    st.area_c = t.fits[1];
    st.area_d = t.fits[2];
  } else {
    // A table the set-up did not fit: linear between its rows.
    st.area_b.assign(n, real(0));
    st.area_c.assign(n, real(0));
    st.area_d.assign(n, real(0));
    // Areas 100 and 160 at levels 2.0 and 2.5 give a slope of 60 / 0.5 = 120. Rows at equal levels
    // keep slope 0, which avoids a division by zero.
    for (std::size_t k = 0; k + 1 < n; ++k)
      if (st.level[k + 1] > st.level[k])
        st.area_b[k] = (st.area[k + 1] - st.area[k]) / (st.level[k + 1] - st.level[k]);
  }
  st.spline = t.spline;
  st.volume.assign(n, real(0));
  // For the same two rows the volume grows by 0.5 * (100 + 160) / 2 = 65. The trapezoids are used
  // for spline tables too.
  for (std::size_t k = 1; k < n; ++k)
    st.volume[k] =
        st.volume[k - 1] + (st.level[k] - st.level[k - 1]) * (st.area[k - 1] + st.area[k]) / real(2);
  return st;
}

void leave_virtual_pipes_to_solver(const network_reader::Network1d& net, HeadSolveData& h) {
  const std::int32_t channels = std::min(net.channel_count, static_cast<std::int32_t>(net.channels.size()));
  h.channel_outside.assign(static_cast<std::size_t>(std::max(channels, 0)), false);
  for (std::int32_t c = 1; c <= channels; ++c) h.channel_outside[core::index0(c)] = network_reader::virtual_pipe_pit(core::at1(net.channels, c));
  // A channel number outside the network counts as not left out, so a node that lists one stays in
  // the step.
  const auto outside = [&](std::int32_t c) { return c >= 1 && c <= channels && h.channel_outside[core::index0(c)]; };
  const auto left_out = [&](std::int32_t n) {
    if (n < 1 || static_cast<std::size_t>(n) > net.nodes.size()) return false;
    // all_of is true for an empty list; without the first test, nodes with no channels would be
    // dropped from the update order.
    const std::vector<std::int32_t>& list = core::at1(net.nodes, n).channels;
    return !list.empty() && std::all_of(list.begin(), list.end(), outside);
  };
  std::erase_if(h.update_order, left_out);
}

void load_jolda_state(const network_reader::Network1d& net, const network_reader::JoldaOptions& o,
                      std::int32_t domains, std::int32_t slots, JoldaState& s, HeadSolveData& h) {
  const std::int32_t nodes =
      net.total_node_count > 0 ? net.total_node_count : static_cast<std::int32_t>(net.nodes.size());
  const std::int32_t channels = net.channel_count;
  // The row length is raised to the longest channel list found, so a stated maximum that is too
  // small does not cut a node's list.
  std::int32_t per = net.max_channels_per_node;
  for (std::int32_t n = 1; n <= nodes; ++n)
    per = std::max(per, static_cast<std::int32_t>(core::at1(net.nodes, n).channels.size()));
  s.allocate(nodes, channels, per);
  h.allocate(nodes, channels, domains);
  h.reader_node_count = nodes;

  for (std::int32_t n = 1; n <= nodes; ++n) {
    const network_reader::Node1d& node = core::at1(net.nodes, n);
    NodeStorage& st = core::at1(h.storage, n) = node_storage_from_table(node.storage);
    // The first storage level takes precedence over the node's own bed level, so the bed agrees
    // with the table used for areas.
    const double bed =
        st.level.empty() ? static_cast<double>(node.bed_level) : static_cast<double>(st.level.front());
    core::at1(s.node_bottom, n) = bed;
    core::at1(s.node_level, n) = set(node.head) ? node.head : bed;
    core::at1(s.node_level_predictor, n) = core::at1(s.node_level, n);
    core::at1(s.node_x1d_kind, n) = node.x1d_link_type;
    // A virtual pipe's outlet node (12) is held at its bed.
    core::at1(h.check_code, n) = node.pit_type;
    // Without a storage table there is nothing to look up, and the plan area keeps its value from
    // the allocation.
    if (!st.level.empty()) {
      std::int32_t above = 0;
      core::at1(s.node_plan_area, n) = structure_hydraulics::table_values_at_level(
          core::at1(s.node_level, n), st.cached_row, st.level, {st.area, st.area_b, st.area_c, st.area_d},
          st.rows(), above, st.spline, false);
    }
    // Invalid channel numbers are skipped without leaving a gap. With rows of 4, node 3 fills
    // elements 8 to 11.
    std::size_t slot = 0;
    for (const std::int32_t c : node.channels)
      if (c > 0 && c <= channels && slot < static_cast<std::size_t>(per))
        s.node_channel_list[core::index0(n) * static_cast<std::size_t>(per) + slot++] = c;
  }
  for (std::int32_t c = 1; c <= channels; ++c) {
    const network_reader::Channel1d& ch = core::at1(net.channels, c);
    core::at1(s.channel_us_node, c) = ch.us_node;
    core::at1(s.channel_ds_node, c) = ch.ds_node;
    // The channel's flow field supplies the starting velocity, and the predictor starts from the
    // same value.
    core::at1(s.channel_velocity, c) = set(ch.flow) ? ch.flow : 0.0;
    core::at1(s.channel_velocity_predictor, c) = core::at1(s.channel_velocity, c);
    core::at1(h.channel_type_code, c) = ch.kind;
    core::at1(h.channel_at_pit, c) = ch.pit_channel;
    core::at1(h.channel_closed, c) = closed_conduit(ch);
  }

  s.variant = jolda_variant(o.routines_2013, o.culvert_f);
  s.flow_calculation_b = !o.flow_calculation_a;
  s.csv_online = o.csv_online && !o.csv_horizontal;
  JoldaClock& k = s.clock;
  // The clock is cleared first, so fields not set below return to their defaults. Steps and
  // intervals that are not positive become 0.
  k = JoldaClock{};
  k.dt = o.timestep > 0.0 ? o.timestep : 0.0;
  k.output_start = o.output_start;
  k.output_interval = o.output_interval > 0.0 ? o.output_interval : 0.0;
  k.end_time = o.end_time;
  k.output_slot_count = slots;

  h.g = gravity(o.level.us_units);
  h.depth_limit_factor = o.depth_limit_factor;
  // Manholes keep their through discharge for the manhole losses: at every culvert junction,
  // or where the network reads manholes.
  h.manholes_on = o.manholes_in_use || network_reader::one_d_switches().manholes_on;
  h.head_limit_on = o.head_limit_on;
  h.head_limit_cap = o.head_limit;
  h.head_limit_floor = o.head_limit_minimum;
  h.head_creep = o.head_creep;
  h.mass_balance_test_limit = o.mass_balance_test_limit;
  h.run_start_hours = o.start_time;
  // Every entry starts at the same head limit from the options.
  for (double& lim : h.head_limit) lim = o.head_limit;
  // The sizing above cleared every boundary: they come from the set-up's tables again.
  load_head_boundaries(boundary_database::network_bc_tables(), h);
}

}  // namespace kivran::network_hydraulics
