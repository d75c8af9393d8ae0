/*
 * Works on the 1D channel table in three passes that share the bed and end-invert estimates of the
 * helpers below. One pass collects structures with the same end nodes into the module's group
 * table; it needs nothing from the other two. Another writes each channel's primary upstream and
 * downstream neighbour into the channel itself. The invert check reads those two numbers, so it
 * must run after they are set; besides posting warnings it fills weir heights into the shared
 * structure tables.
 */
#include "network_setup/structure_groups.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_setup/bed_level_checks.h"
#include "network_setup/completion_steps.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

namespace {

StructureGroupTable g_table;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_table.reset(); });

using core::trimmed;
std::string dec3(double v) { return trimmed(core::real_to_text_decimals_2(v, 3)); }

bool structure(const nr::Channel1d& ch) { return ch.kind > 0; }
bool above_deck(std::int32_t kind) { return kind >= 11 && kind <= 20; }

// z: the lowest level of the section; h: half the fall along the channel.
double bed(const nr::Channel1d& ch) {
  // Without a section the mean of the two inverts stands for the level at mid-length, so that
  // adding or taking half the fall gives the ends: inverts 10 and 8 give 9, and a slope of 0.02
  // over 100 brings back 10 and 8.
  if (ch.section.level.empty()) return 0.5 * static_cast<double>(ch.us_invert + ch.ds_invert);
  return static_cast<double>(*std::min_element(ch.section.level.begin(), ch.section.level.end()));
}
double half_fall(const nr::Channel1d& ch) {
  // A slope below -99998 counts as not given, and the channel is taken as level.
  return ch.slope < real(-99998) ? 0.0 : static_cast<double>(ch.slope) * 0.5 * static_cast<double>(ch.length);
}
double us_invert(const nr::Channel1d& ch) { return bed(ch) + half_fall(ch); }
double ds_invert(const nr::Channel1d& ch) { return bed(ch) - half_fall(ch); }

}  // namespace

StructureGroupTable& structure_group_table() { return g_table; }

void setup_structure_groups(nr::Network1d& net, int log_unit, std::int32_t& group_count) {
  // This early return leaves both group_count and the group table as they were.
  if (nr::jolda_options().level.pre(2016)) {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "No 1D structure group output requested...");
    return;
  }
  core::write_console_and_log(log_unit, "Setting up 1D structure groups...");
  StructureGroupTable& t = g_table;
  const std::int32_t capacity = t.capacity > 0 ? t.capacity : std::max(net.channel_count, 0);
  t.groups.assign(static_cast<std::size_t>(capacity), StructureGroup{});
  // Indexed by channel number from 1, so slot 0 stays unused.
  std::vector<bool> grouped(static_cast<std::size_t>(std::max(net.channel_count, 0)) + 1, false);
  std::int32_t g = 0;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const nr::Channel1d& first = net.channel(c);
    if (!structure(first) || first.pit_channel || grouped[static_cast<std::size_t>(c)]) continue;
    StructureGroup rec;
    bool dropped = false;
    const auto add = [&](std::int32_t k) {
      const nr::Channel1d& ch = net.channel(k);
      const bool above = above_deck(ch.kind);
      std::int32_t& n = above ? rec.above_deck_count : rec.below_deck_count;
      auto& members = above ? rec.above_deck_channels : rec.below_deck_channels;
      // Each side of the deck holds ten members. One more posts the warning, once per group, and
      // marks the whole group to be discarded.
      if (n == kGroupMembers) {
        if (!dropped)
          core::post_message(1, std::string("WARNING 0503 - Exceeded limit of number of structures ") +
                                    (above ? "above" : "below") +
                                    " deck for grouped structure output.  These grouped structures will not be output.",
                             {}, {}, ch.x, ch.y);
        dropped = true;
        members[kGroupMembers - 1] = k;
        return;
      }
      members[static_cast<std::size_t>(n++)] = k;
    };
    ++g;
    rec.lead_channel = c;
    add(c);
    double lowest = bed(first);
    for (std::int32_t k = 1; k <= net.channel_count; ++k) {
      const nr::Channel1d& ch = net.channel(k);
      if (k == c || grouped[static_cast<std::size_t>(k)] || !structure(ch) || ch.pit_channel) continue;
      // The direction has to match too: a structure from node 2 to node 1 does not join one from
      // node 1 to node 2. A structure without a partner forms a group of one.
      if (ch.us_node != first.us_node || ch.ds_node != first.ds_node) continue;
      add(k);
      // Marked even when the group is later dropped, so that its members do not start a smaller
      // group of their own.
      grouped[static_cast<std::size_t>(k)] = true;
      // Strictly lower, so equal beds keep the earlier lead: beds 10.2, 9.8 and 9.8 make the
      // second the lead.
      if (bed(ch) < lowest) {
        rec.lead_channel = k;
        lowest = bed(ch);
      }
    }
    grouped[static_cast<std::size_t>(c)] = true;
    if (dropped) {
      // Gives the number back, so the groups kept stay numbered without gaps.
      --g;
      continue;
    }
    rec.group_name = trimmed(net.channel(rec.lead_channel).id).substr(0, 32);
    // Groups past the capacity are counted but not stored; the count then trips the check after
    // the loop.
    if (g <= capacity) core::at1(t.groups, g) = rec;
  }
  t.count = g;
  t.groups.resize(static_cast<std::size_t>(std::min(g, capacity)));
  group_count = g;
  if (g > capacity) {
    core::console_line("Should not be here [sg_n > sg_m] - please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
}

void set_primary_channels(nr::Network1d& net, int log_unit) {
  core::write_console_and_log(log_unit, "Setting up primary upstream and downstream channels...");
  // The legacy matching compares the channel's own lowest bed, not its end invert, with the
  // neighbour's facing invert.
  const bool legacy = nr::jolda_options().legacy_primary_matching;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    nr::Channel1d& ch = net.channel(c);
    ch.primary_us_channel = ch.primary_ds_channel = 0;
    if (ch.pit_channel) continue;
    // The neighbour whose facing invert lies closest; ties keep the earlier in the list.
    const auto closest = [&](std::int32_t node, bool upstream) {
      std::int32_t best_k = 0;
      double best = 9.0e9;
      // No node at this end gives 0, the same answer as a node without a suitable neighbour.
      if (node < 1) return 0;
      for (std::int32_t k : net.node(node).channels) {
        if (k <= 0 || k == c) continue;
        const nr::Channel1d& o = net.channel(k);
        if (o.pit_channel) continue;
        // Upstream, a neighbour must end at this channel's upstream node and not start at its
        // downstream node. Downstream, it must start at this channel's downstream node, and is
        // refused only when both channels loop on that one node.
        const bool candidate = upstream ? o.ds_node == ch.us_node && o.us_node != ch.ds_node
                                        : o.us_node == ch.ds_node && !(ch.us_node == ch.ds_node && o.ds_node == ch.ds_node);
        if (!candidate) continue;
        const double own = legacy ? bed(ch) : (upstream ? us_invert(ch) : ds_invert(ch));
        const double d = std::fabs(own - (upstream ? ds_invert(o) : us_invert(o)));
        if (d < best) {
          best = d;
          best_k = k;
        }
      }
      return best_k;
    };
    ch.primary_us_channel = closest(ch.us_node, true);
    ch.primary_ds_channel = closest(ch.ds_node, false);
  }
}

void check_structure_inverts(nr::Network1d& net, int log_unit) {
  core::write_console_and_log(log_unit, "Checking upstream channel inverts for structures...");
  nr::StructureTables& tables = nr::structure_tables();
  const auto warn = [&](const nr::Channel1d& ch, double own, double other, const nr::Channel1d& p, bool upstream) {
    core::post_message(1,
                       "WARNING 1100 - Structure " + trimmed(ch.id) + " crest/invert (" + dec3(own) +
                           ") is below bed (" + dec3(other) + ") of primary " + (upstream ? "upstream" : "downstream") +
                           " channel " + trimmed(p.id) + ".",
                       {}, {}, ch.x, ch.y);
  };
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const nr::Channel1d& ch = net.channel(c);
    const bool checked = ch.kind > 0 && ch.kind != 5;
    if (const std::int32_t p = ch.primary_us_channel; p > 0) {
      const nr::Channel1d& up = net.channel(p);
      // A shortfall within 0.001 passes: against a bed of 9.80, a crest of 9.7995 is accepted and
      // one of 9.50 is warned of.
      if (checked && us_invert(ch) < ds_invert(up) - 0.001) warn(ch, us_invert(ch), ds_invert(up), up, true);
      if ((above_deck(ch.kind) || ch.kind == 31))
        for (nr::WeirParameterRow& row : tables.weirs)
          if (row.channel == c && row.at(5) < real(0.001))
            row.at(5) = static_cast<real>(std::max(0.0, bed(ch) - ds_invert(up)));
    }
    // The downstream side warns but changes no weir row.
    if (const std::int32_t q = ch.primary_ds_channel; q > 0 && checked) {
      const nr::Channel1d& dn = net.channel(q);
      if (ds_invert(ch) < us_invert(dn) - 0.001) warn(ch, ds_invert(ch), us_invert(dn), dn, false);
    }
  }
}

}  // namespace kivran::network_setup
