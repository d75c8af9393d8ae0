/*
 * Compares the levels of pits, channels and nodes where they meet and posts a located message for
 * each mismatch. The pit pass goes node by node and finds the lowest channel invert at each; the
 * node pass goes channel by channel and tests both ends. Both take channel levels from invert_at,
 * and bedchk runs them in that order, ending the run between them on an error. A separate helper
 * picks list positions by value.
 */
#include "network_setup/bed_level_checks.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

namespace {

using core::trimmed;
std::string dec(double v, int d) { return trimmed(core::real_to_text_decimals_2(v, d)); }

// When the node has a storage table, its first level replaces bed_level, so the table is read as
// starting at the bed.
double node_bed(const nr::Node1d& node) {
  return node.storage.level.empty() ? static_cast<double>(node.bed_level)
                                    : static_cast<double>(node.storage.level.front());
}
// The channel's invert at one of its nodes: its bed moved by half its fall.
double invert_at(const nr::Channel1d& ch, std::int32_t node) {
  // A slope below -99998 marks one that was not given and counts as level. With bed 10, slope 0.02
  // and length 100, half the fall is 1, giving 11 upstream and 9 downstream.
  const double fall = ch.slope < real(-99998) ? 0.0 : 0.5 * static_cast<double>(ch.slope) * static_cast<double>(ch.length);
  if (ch.us_node == node) return nr::channel_bed(ch) + fall;
  if (ch.ds_node == node) return nr::channel_bed(ch) - fall;
  core::console_line("Should not be here [bedchk] - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
  std::abort();
}
// Kind 26 is the code flgdec gives to Q(VPO), so channel types must be decoded before these
// checks.
bool vpo_pit(const nr::Channel1d& ch) { return ch.kind == 26 && ch.vp_index > 0; }

void at_node(const nr::Node1d& node, std::string_view line1) { core::post_message(1, line1, {}, {}, node.x, node.y); }

}  // namespace

void check_pit_levels(nr::Network1d& net, std::int32_t n_nodes, int /*log_unit*/, bool& error) {
  const bool old_defaults = nr::jolda_options().level.pre_2008_08();
  for (std::int32_t k = 1; k <= n_nodes; ++k) {
    const nr::Node1d& node = net.node(k);
    bool ordinary_pit = false, virtual_pit = false, vpo = false;
    std::int32_t connected = 0;
    // A ceiling for the minimum search; it is compared with pits only when at least one channel
    // has replaced it.
    double lowest = 100000.0;
    for (std::int32_t c : node.channels) {
      if (c <= 0) continue;
      const nr::Channel1d& ch = net.channel(c);
      // vp_index 0 marks an ordinary pit; a pit channel with another value belongs to the virtual
      // pipes.
      if (ch.pit_channel && ch.vp_index == 0) {
        ordinary_pit = true;
      } else if (ch.pit_channel) {
        virtual_pit = true;
        if (vpo_pit(ch)) vpo = true;
      } else {
        ++connected;
        lowest = std::min(lowest, invert_at(ch, k));
      }
    }
    if (ordinary_pit && connected > 0) {
      for (std::int32_t c : node.channels) {
        if (c <= 0) continue;
        const nr::Channel1d& ch = net.channel(c);
        // The margin absorbs rounding: with the lowest invert at 10, a pit at 9.9996 passes and
        // one at 9.999 is reported.
        if (!ch.pit_channel || ch.vp_index != 0 || !(nr::channel_bed(ch) < lowest - 0.0005)) continue;
        core::MessageRecord& m = core::message_record();
        m.detail(1) = "Pit Entry Level = " + dec(nr::channel_bed(ch), 6);
        m.detail(2) = "Lowest Channel/Pipe Invert = " + dec(lowest, 6);
        at_node(node, std::string(old_defaults ? "ERROR" : "WARNING") + " 1278 - Pit " + trimmed(ch.id) +
                          " inlet level is below lowest channel/pipe bed.");
        if (old_defaults) error = true;
      }
    } else if (ordinary_pit && node.pit_type == 0) {
      at_node(node, "WARNING 1279 - Pit " + trimmed(node.id) + " is not connected to a channel.");
    }
    // Tested apart from the ordinary pit checks, so one node can get messages from both. A single
    // VPO pit at the node turns the error into a CHECK.
    if (virtual_pit && (ordinary_pit || connected > 0)) {
      if (vpo) {
        at_node(node, "CHECK 1274 - Virtual Pipe Outlet Pit " + trimmed(node.id) + " is connected to a channel.");
      } else {
        at_node(node, "ERROR 1274 - Virtual Pipe Pit " + trimmed(node.id) + " is connected to a channel.");
        error = true;
      }
    }
  }
}

void check_node_levels(nr::Network1d& net, std::int32_t /*n_nodes*/, int /*log_unit*/, bool& error) {
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const nr::Channel1d& ch = net.channel(c);
    // Pumps (kind 5) and virtual pipe outlet pits are exempt from the bed comparison.
    if (ch.kind == 5 || vpo_pit(ch)) continue;
    for (std::int32_t n : {ch.us_node, ch.ds_node}) {
      if (n < 1) continue;
      const nr::Node1d& node = net.node(n);
      const double bed = node_bed(node), invert = invert_at(ch, n);
      if (!(bed - invert > 0.0001)) continue;
      core::MessageRecord& m = core::message_record();
      m.detail(1) = "Node Invert = " + dec(bed, 3);
      m.detail(2) = "Channel Invert = " + dec(invert, 3);
      at_node(node, "ERROR 1280 - Bed level at node " + trimmed(node.id) + " is above that for channel " +
                        trimmed(ch.id) + ".");
      error = true;
    }
  }
}

void bedchk(nr::Network1d& net, std::int32_t n_nodes, int log_unit, bool& error) {
  check_pit_levels(net, n_nodes, log_unit, error);
  // The flag is not cleared on entry, so an error set by the caller also ends the run here.
  if (error) core::gis_exits();
  check_node_levels(net, n_nodes, log_unit, error);
  if (error) core::gis_exits();
}

// The counts and values come with set 2 first, but the lists with set 1 first; the threshold
// applies to set 1 alone. For values_1 {3, 7, 2} and threshold 3, list_1 becomes {1, 3, 0} and
// n_list_1 is 2.
void select_below_threshold(std::int32_t count_2, std::int32_t count_1, std::span<const std::int32_t> values_2,
                            std::span<const std::int32_t> values_1, std::span<std::int32_t> list_1,
                            std::int32_t& n_list_1, std::span<std::int32_t> list_2, std::int32_t& n_list_2,
                            std::int32_t threshold) {
  const auto fill = [](std::int32_t count, std::span<const std::int32_t> values, std::span<std::int32_t> list,
                       std::int32_t& n, auto keep) {
    // Bounded by both spans as well as the count, so neither the reads nor the appended positions
    // can run past an end.
    const std::size_t m = std::min({static_cast<std::size_t>(std::max(count, 0)), values.size(), list.size()});
    std::fill_n(list.begin(), std::min(static_cast<std::size_t>(std::max(count, 0)), list.size()), 0);
    n = 0;
    for (std::size_t i = 0; i < m; ++i)
      if (keep(values[i])) list[static_cast<std::size_t>(n++)] = static_cast<std::int32_t>(i + 1);
  };
  fill(count_1, values_1, list_1, n_list_1, [threshold](std::int32_t v) { return v <= threshold; });
  fill(count_2, values_2, list_2, n_list_2, [](std::int32_t v) { return v < 1; });
}

}  // namespace kivran::network_setup
