/*
 * Fills in the channel sections, culvert inverts and node outlets of the 1D network by walking
 * from node to node. interpolate_network_sections gathers the tables and each channel's table
 * numbers, then jo_interpolate_CSs runs the enabled passes in a fixed order, changing the shared
 * network in place. The section and invert passes use one scheme: find a value on each side of a
 * channel, measure both distances from the channel's midpoint, and weight the two values by them.
 * Table, node and channel numbers count from 1. A channel that can't be filled gets a message and
 * the pass moves on to the next.
 */
#include "network_setup/section_interpolation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"
#include "network_reader/table_links.h"
#include "structure_hydraulics/section_processing.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

namespace {

constexpr std::string_view kConnectorHint = "Can use a connector (X) at junctions for side branches to indicate main branch.";
constexpr std::string_view kCulvertConnectorHint =
    "Can use a connector (X) at junctions for side culverts to indicate main line.";

using core::quoted;
std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
// An invert of -99999 stands for "not given"; the limit of -99998 leaves a margin, so the test
// doesn't rest on exact equality of reals.
bool unset(real v) { return v < real(-99998); }
bool is_culvert(std::int32_t kind) { return kind == 2 || kind == 3 || kind == 7; }

// The channels listed at a node, in list order; empty slots skipped.
template <class F>
void each_at(const nr::Node1d& node, F&& fn) {
  for (std::int32_t c : node.channels)
    if (c > 0) fn(c);
}

// Prints a line and returns, so the code after the call still runs.
void internal_stop_line(std::string_view place) {
  core::console_line("Should not be here [" + std::string(place) + "] - please contact " +
                     std::string(core::kSupportContact));
}

// The section moved to the channel's mean bed, its first level kept.
void rebase_section(nr::Channel1d& ch) {
  if (ch.section.level.empty()) return;
  ch.unshifted_bed_level = ch.section.level[0];
  // With inverts 10.2 and 9.8 and a first level of 9.0 the mean bed is 10.0, so each level rises
  // by 1.0. The inverts must be final before this runs.
  const real shift = (ch.us_invert + ch.ds_invert) / 2 - ch.unshifted_bed_level;
  for (real& z : ch.section.level) z += shift;
}

// ---- cross-sections ----------------------------------------------------------------------

enum class Walk { kFound, kNone, kSplit };

// The table number is set only with kFound and is then positive, a whole-channel number having
// lost its minus sign; split_node is set only with kSplit.
struct WalkResult {
  Walk walk = Walk::kNone;
  std::int32_t table = 0;
  std::int32_t split_node = 0;
};

// From the channel's end along the network until a channel with a table is met.
WalkResult walk_for_table(nr::Network1d& net, std::span<const ChannelTableNumbers> numbers, std::int32_t c,
                          bool upstream, double& distance) {
  const auto number = [&](std::int32_t k) {
    return k >= 1 && k <= static_cast<std::int32_t>(numbers.size()) ? core::at1(numbers, k)
                                                                    : ChannelTableNumbers{};
  };
  // The walk looks only at `numbers`, not at sections already filled in, so its result doesn't
  // depend on the order in which channels are handled. On entry `distance` holds half the length
  // of channel c, and the lengths walked are added to it.
  std::int32_t at = upstream ? net.channel(c).us_node : net.channel(c).ds_node;
  for (std::int32_t step = 0; step < net.channel_count && at >= 1; ++step) {
    std::int32_t open = 0, branches = 0, last_open = 0, last_structure = 0, first_far = 0;
    each_at(net.node(at), [&](std::int32_t k) {
      const nr::Channel1d& ch = net.channel(k);
      const bool candidate = upstream ? ch.ds_node == at && !ch.pit_channel && !ch.ds_end_moved
                                      : ch.us_node == at && !ch.us_end_moved;
      if (!candidate) return;
      // Channels of negative kind are counted apart from structures, because a single one of them
      // decides the way on even when structures share the node.
      if (ch.kind < 0) {
        ++open;
        ++branches;
        last_open = k;
        return;
      }
      const std::int32_t far = upstream ? ch.us_node : ch.ds_node;
      last_structure = k;
      // Structures side by side between the same two nodes are one branch.
      if (first_far != 0 && far == first_far) return;
      if (branches == 0) first_far = far;
      ++branches;
    });
    // The way is ambiguous with two open channels, or with two separate structure branches and no
    // open channel. One open channel beside two structure branches gives open 1 and branches 3,
    // and the walk follows the open channel.
    if (open > 1 || (branches >= 2 && open == 0)) return {Walk::kSplit, 0, at};
    std::int32_t next = 0;
    if (open == 1)
      next = last_open;
    else if (branches == 1)
      next = last_structure;
    else
      return {};
    const nr::Channel1d& ch = net.channel(next);
    const ChannelTableNumbers t = number(next);
    const double length = static_cast<double>(ch.length);
    if (t.downstream > 0) {
      // A downstream-end table lies a full length away when walking downstream, but at the node
      // just reached when walking upstream, where nothing is added. The upstream-end table below
      // mirrors this.
      if (!upstream) distance += length;
      return {Walk::kFound, t.downstream, 0};
    }
    if (t.upstream > 0) {
      if (upstream) distance += length;
      return {Walk::kFound, t.upstream, 0};
    }
    if (t.upstream < 0) {
      // A whole-channel table counts as lying at the middle of its channel, hence half the length;
      // the sign is dropped to give the plain table number.
      distance += 0.5 * length;
      return {Walk::kFound, -t.upstream, 0};
    }
    distance += length;
    at = upstream ? ch.us_node : ch.ds_node;
  }
  return {};
}

void located(const nr::Channel1d& ch, bool& error, std::string_view line1, std::string_view line2 = {}) {
  // The message text steers the result: only a first line starting with "ERROR" makes the section
  // pass fail, while CHECK and WARNING lines leave the flag as it was. Keep the prefix when
  // rewording a message.
  if (line1.substr(0, 5) == "ERROR") error = true;
  core::post_message(1, line1, line2, {}, ch.x, ch.y);
}

void copy_into_channel(const SectionTable& t, nr::Channel1d& ch) {
  nr::LevelTable1d& s = ch.section;
  s.level = t.level;
  // The channel's columns: flow width, area, perimeter, resistance, storage width.
  s.columns = {t.flow_width, t.area, t.perimeter, t.vert_res, t.storage_width};
}

void check_conveyance(const nr::Channel1d& ch, std::string_view description) {
  // Works on a copy padded to five columns of n rows, so short or absent columns read as zero and
  // the channel's own section keeps its shape.
  nr::LevelTable1d s = ch.section;
  s.columns.resize(5);
  const std::size_t n = s.level.size();
  for (auto& col : s.columns) col.resize(n, real(0));
  // The order here has to match copy_into_channel: storage width is the channel's last column,
  // index 4, but is passed right after the levels.
  structure_hydraulics::SectionColumns cols{s.level, s.columns[4], s.columns[0], s.columns[1], s.columns[2], s.columns[3]};
  structure_hydraulics::check_section_conveyance(description, ch.manning_n, "", {}, {}, {}, 0, cols,
                                                 static_cast<std::int32_t>(n), n > 0 ? s.level[0] : real(0),
                                                 structure_hydraulics::CheckBlockKind{.processed_table = true});
}

enum class Side { kFound, kOtherEnd, kLeft };

// One side of a channel: the table at its own end, else one found by walking, else the
// table at its other end; kLeft when the channel is left with an error.
Side table_for_side(nr::Network1d& net, std::span<const ChannelTableNumbers> numbers, std::int32_t c, bool upstream,
                    std::int32_t own_end, std::int32_t other_end, double half, double& distance, std::int32_t& t,
                    bool& error) {
  const nr::Channel1d& ch = net.channel(c);
  // A table at the channel's own end is half a length from the midpoint, which `distance` already
  // holds, so no walk is needed.
  if (own_end > 0) {
    t = own_end;
    return Side::kFound;
  }
  const std::string side = upstream ? "upstream" : "downstream";
  const WalkResult r = walk_for_table(net, numbers, c, upstream, distance);
  if (r.walk == Walk::kSplit) {
    located(ch, error,
            "ERROR 1032 - Branch splits " + side + " of channel " + quoted(core::trim(ch.id)) + " at Node " +
                quoted(core::trim(net.node(r.split_node).id)) +
                ".  Could not interpolate cross-section properties.",
            kConnectorHint);
    return Side::kLeft;
  }
  if (r.walk == Walk::kFound) {
    t = r.table;
    return Side::kFound;
  }
  if (other_end > 0) {
    located(ch, error,
            "CHECK 1034 - No XS line data at " + side + " end or " + side + " of channel " +
                quoted(core::trim(ch.id)) + ".  Using " + (upstream ? "downstream" : "upstream") +
                " end cross-section.");
    t = other_end;
    // The failed walk may have added the lengths it passed, so the distance is set back to that of
    // the channel's own other end.
    distance = half;
    return Side::kOtherEnd;
  }
  located(ch, error,
          "ERROR 1033 - No XS line data " + side + " of channel " + quoted(core::trim(ch.id)) +
              ".  Could not interpolate cross-section properties.");
  return Side::kLeft;
}

std::string table_name(std::int32_t t) { return std::string(core::trim(core::int_to_text_zero_padded(t, 5))); }

// One channel of the section pass; false when it was left with an error.
void interpolate_channel(nr::Network1d& net, std::span<const SectionTable> tables,
                         std::span<const ChannelTableNumbers> numbers, std::int32_t c, bool& error,
                         std::int32_t& interpolated) {
  nr::Channel1d& ch = net.channel(c);
  const ChannelTableNumbers own =
      c <= static_cast<std::int32_t>(numbers.size()) ? core::at1(numbers, c) : ChannelTableNumbers{};
  const auto table = [&](std::int32_t t) -> const SectionTable& { return core::at1(tables, t); };
  const auto valid = [&](std::int32_t t) { return t >= 1 && t <= static_cast<std::int32_t>(tables.size()); };
  const double half = 0.5 * static_cast<double>(ch.length);
  std::int32_t t1 = 0, t2 = 0;
  // Stays 1 for a whole-channel table, where both table numbers are equal and the description
  // reads 100%.
  real w = 1;
  // A whole-channel table is copied without interpolation and isn't counted in `interpolated`. Its
  // first level serves for whichever end invert is unset, and its n, when above zero, multiplies
  // the channel's: a channel value of 1 and a table value of 0.04 give 0.04.
  if (own.upstream < 0) {
    t1 = t2 = -own.upstream;
    if (!valid(t1)) return;
    const SectionTable& t = table(t1);
    copy_into_channel(t, ch);
    if (t.rows() > 0) {
      if (unset(ch.us_invert)) ch.us_invert = t.level[0];
      if (unset(ch.ds_invert)) ch.ds_invert = t.level[0];
    }
    if (t.n > 0) ch.manning_n *= t.n;
  } else {
    double du = half, dd = half;
    const Side us_side = table_for_side(net, numbers, c, true, own.upstream, own.downstream, half, du, t1, error);
    if (us_side == Side::kLeft) return;
    // The upstream search fell back on the table at the downstream end, so that table serves both
    // sides and a downstream search could add nothing.
    if (us_side == Side::kOtherEnd) {
      t2 = t1;
      dd = half;
    } else if (table_for_side(net, numbers, c, false, own.downstream, own.upstream, half, dd, t2, error) ==
               Side::kLeft) {
      return;
    }
    // The weights below all divide by this sum, for instance when a zero-length channel has a
    // table at each end.
    if (du + dd < 1e-6) {
      located(ch, error, "ERROR 1035 - Zero channel length(s) caused interpolation of cross-section properties to fail.");
      return;
    }
    if (!valid(t1) || !valid(t2)) return;
    const SectionTable& up = table(t1);
    const SectionTable& dn = table(t2);
    // The nearer table weighs more. Take a channel 100 long with a table at its downstream end and
    // the upstream one 60 beyond its upstream end: du is 50 + 60 = 110, dd is 50, and the upstream
    // weight is 50 / 160 = 0.3125.
    w = static_cast<real>(dd / (du + dd));
    const real n0 = ch.manning_n;
    // With an n in both tables the channel's own n multiplies the weighted mean. With only one,
    // the channel's n stands in as the value of the other side, and a warning shows the figures
    // used.
    if (up.n > 0 && dn.n > 0) {
      ch.manning_n = (w * up.n + (1 - w) * dn.n) * n0;
    } else if (up.n > 0 || dn.n > 0) {
      const bool from_up = up.n > 0;
      ch.manning_n = from_up ? (1 - w) * n0 + w * up.n : w * n0 + (1 - w) * dn.n;
      core::MessageRecord& m = core::message_record();
      m.detail(1) = "U/S X-Sect n = " + (from_up ? rtext(up.n) : std::string("Not Specified"));
      m.detail(2) = "D/S X-Sect n = " + (from_up ? std::string("Not Specified") : rtext(dn.n));
      m.detail(3) = "n interpolated = " + rtext(ch.manning_n);
      located(ch, error,
              "WARNING 1036 - Maybe problems with interpolating n values for channel " +
                  quoted(core::trim(ch.id)) + ".",
              from_up ? "Interpolating n using upstream XSL n and channel n.  Check n values."
                      : "Interpolating n using channel n and downstream XSL n.  Check n values.");
    }
    const long p1 = std::lround(100.0 * static_cast<double>(w));
    const long p2 = std::lround(100.0 * (1.0 - static_cast<double>(w)));
    // Posted only for a channel with no table at either end; one with a table of its own is
    // interpolated without this note. A weight of 0.3125 is shown as 31% and 69%.
    if (own.upstream == 0 && own.downstream == 0)
      located(ch, error,
              "CHECK 1037 - Channel " + quoted(core::trim(ch.id)) + " interpolated from XS " +
                  table_name(t1) + " (" + std::to_string(p1) + "%) and XS " + table_name(t2) + " (" +
                  std::to_string(p2) + "%).");
    SectionTable out;
    interpolate_section_tables(up, dn, out, w);
    copy_into_channel(out, ch);
    ++interpolated;
    // Unset end levels and the tables' end values, by distance along the network.
    const double wu = (dd + half) / ((du - half) + (dd + half));
    // These are weights at the two ends rather than at the midpoint. For du 110, dd 50 and half
    // 50, the upstream end gets 100 / 160 = 0.625 of the upstream table, and the downstream end
    // gets 0, since the downstream table lies right there.
    const double wd = (dd - half) / ((du + half) + (dd - half));
    const auto mix = [](double f, real a, real b) { return static_cast<real>(f * a + (1.0 - f) * b); };
    // An invert that was given is kept; only an unset one is filled, and only when both tables
    // have a first row to read.
    if (unset(ch.us_invert) && up.rows() > 0 && dn.rows() > 0) ch.us_invert = mix(wu, up.level[0], dn.level[0]);
    if (unset(ch.ds_invert) && up.rows() > 0 && dn.rows() > 0) ch.ds_invert = mix(wd, up.level[0], dn.level[0]);
    for (std::size_t v = 0; v < 2; ++v) {
      ch.end_values[v][0] = mix(wu, up.end_values[v], dn.end_values[v]);
      ch.end_values[v][1] = mix(wd, up.end_values[v], dn.end_values[v]);
    }
  }
  // Bed levels and slope by kind.
  const std::int32_t k = ch.kind;
  // For these kinds both ends take the higher invert, so 10.2 and 9.8 become 10.2 at both and the
  // slope is zero.
  if (k == 1 || k == 11 || k == 20 || k == 22) {
    ch.us_invert = ch.ds_invert = std::max(ch.us_invert, ch.ds_invert);
    ch.slope = 0;
  } else if (is_culvert(k)) {
    internal_stop_line("RC jo_interpolate_CSs");
  } else {
    // Lengths of 0.001 or less get a zero slope instead of a division by almost nothing.
    ch.slope = ch.length > real(0.001) ? (ch.us_invert - ch.ds_invert) / ch.length : real(0);
  }
  // Comes after the inverts are settled, as it shifts the section to their mean, and before the
  // conveyance check, which reads the shifted levels.
  rebase_section(ch);
  // Replaces the "ORIG" mark that interpolate_cross_sections looks for, so a second run of the
  // pass would skip this channel.
  ch.section.flags = "APF ";
  const std::string id(core::trim(ch.id));
  const std::string description =
      t1 == t2 ? "Channel " + id + " based on XS" + table_name(t1) + " (100%)."
               : "Channel " + id + " based on interpolation of XS" + table_name(t1) + " (" +
                     std::to_string(std::lround(100.0 * static_cast<double>(w))) + "%) and XS" + table_name(t2) +
                     " (" + std::to_string(std::lround(100.0 * (1.0 - static_cast<double>(w)))) + "%).";
  check_conveyance(ch, description);
}

// ---- culvert inverts ---------------------------------------------------------------------

enum class InvertWalk { kFound, kNone, kSplit };

// Along the line of culverts from channel c's end to the first set invert.
InvertWalk walk_for_invert(nr::Network1d& net, std::int32_t c, bool upstream, real& value, double& distance) {
  std::int32_t at = upstream ? net.channel(c).us_node : net.channel(c).ds_node;
  for (std::int32_t step = 0; step < net.channel_count && at >= 1; ++step) {
    std::int32_t found = 0, count = 0;
    each_at(net.node(at), [&](std::int32_t k) {
      const nr::Channel1d& ch = net.channel(k);
      // Only culverts count here, so other channels at the node neither stop nor split the walk.
      // Two culverts are a split even if they run side by side between the same nodes, unlike
      // structures in walk_for_table.
      if (!is_culvert(ch.kind) || ch.pit_channel) return;
      if (upstream ? (ch.ds_node != at || ch.ds_end_moved) : (ch.us_node != at || ch.us_end_moved)) return;
      ++count;
      found = k;
    });
    if (count >= 2) return InvertWalk::kSplit;
    if (count == 0) return InvertWalk::kNone;
    const nr::Channel1d& ch = net.channel(found);
    // The near end lies at the node just reached and adds no distance; the far end lies one
    // culvert length further on. The near one is tried first, so the closest set invert wins.
    const real near = upstream ? ch.ds_invert : ch.us_invert;
    const real far = upstream ? ch.us_invert : ch.ds_invert;
    if (!unset(near)) {
      value = near;
      return InvertWalk::kFound;
    }
    distance += static_cast<double>(ch.length);
    if (!unset(far)) {
      value = far;
      return InvertWalk::kFound;
    }
    at = upstream ? ch.us_node : ch.ds_node;
  }
  return InvertWalk::kNone;
}

void at_node_or_channel(const nr::Node1d* n, const nr::Channel1d& ch, std::string_view line1,
                        std::string_view line2 = {}) {
  core::post_message(1, line1, line2, {}, n ? n->x : ch.x, n ? n->y : ch.y);
}

// One side of a culvert: the invert found along its line, or false after the message.
bool invert_for_side(nr::Network1d& net, std::int32_t c, bool upstream, real& z, double& distance) {
  const nr::Channel1d& ch = net.channel(c);
  const std::int32_t n = upstream ? ch.us_node : ch.ds_node;
  const nr::Node1d* node = n >= 1 ? &net.node(n) : nullptr;
  const std::string side = upstream ? "upstream" : "downstream";
  const InvertWalk r = walk_for_invert(net, c, upstream, z, distance);
  if (r == InvertWalk::kSplit) {
    // A split is reported only after the walk has started from a valid node, so `node` can't be
    // null here.
    at_node_or_channel(node, ch,
                       "ERROR 1041 - Culvert branch splits " + side + " of channel " +
                           quoted(core::trim(ch.id)) + " at Node " + quoted(core::trim(node->id)) +
                           ".  Could not interpolate invert.",
                       kCulvertConnectorHint);
    return false;
  }
  if (r == InvertWalk::kNone) {
    at_node_or_channel(node, ch,
                       "ERROR 1042 - Could not find a culvert invert " + side + " of culvert " +
                           quoted(core::trim(ch.id)) + ".  " + (upstream ? "Upstream" : "Downstream") +
                           " invert not interpolated.");
    return false;
  }
  return true;
}

}  // namespace

void interpolate_section_tables(const SectionTable& a, const SectionTable& b, SectionTable& out, real m) {
  using Col = std::vector<real> SectionTable::*;
  static constexpr std::array<Col, 5> kCols = {&SectionTable::storage_width, &SectionTable::flow_width,
                                               &SectionTable::area, &SectionTable::perimeter,
                                               &SectionTable::vert_res};
  const auto range = [](const SectionTable& t) { return t.rows() > 0 ? t.level.back() - t.level.front() : real(0); };
  // The table with the greater depth range supplies the rows, so the result covers the full depth
  // of both; on a tie table a does. `combine` keeps the weight m on table a whichever of the two
  // is the deeper.
  const bool a_deeper = range(a) >= range(b);
  const SectionTable& deep = a_deeper ? a : b;
  const SectionTable& other = a_deeper ? b : a;
  const std::size_t n = deep.level.size();
  out = SectionTable{};
  out.level = deep.level;
  for (Col col : kCols) (out.*col).assign(n, real(0));
  // If one table is empty the result keeps the deeper table's levels with zero columns.
  if (n == 0 || other.rows() == 0) return;
  const auto combine = [&](real deep_value, real other_value) {
    return a_deeper ? m * deep_value + (1 - m) * other_value : m * other_value + (1 - m) * deep_value;
  };
  const auto value = [](const SectionTable& t, Col col, std::size_t r) {
    const std::vector<real>& v = t.*col;
    return r < v.size() ? v[r] : real(0);
  };
  // The first rows both lie at depth zero and are combined directly, with no search for a
  // bracketing row.
  for (Col col : kCols) (out.*col)[0] = combine(value(deep, col, 0), value(other, col, 0));
  const std::size_t no = other.level.size();
  const auto depth_other = [&](std::size_t r) { return other.level[r] - other.level[0]; };
  for (std::size_t i = 1; i < n; ++i) {
    const real d = deep.level[i] - deep.level[0];
    std::size_t j = 0;
    // Finds the first row of the other table at or above depth d; j left at 0 means d is beyond
    // its top. With depths 0, 0.5 and 1.0 and d = 0.8, j is 2 and f below is 0.3 / 0.5 = 0.6.
    for (std::size_t r = 1; r < no; ++r)
      if (depth_other(r) >= d) {
        j = r;
        break;
      }
    for (Col col : kCols) {
      real o = 0;
      if (j > 0) {
        const real span = depth_other(j) - depth_other(j - 1);
        // Two rows at the same depth give no span to divide by, so the upper row's value is taken.
        const real f = span > 0 ? (d - depth_other(j - 1)) / span : real(1);
        o = value(other, col, j - 1) + f * (value(other, col, j) - value(other, col, j - 1));
      } else {
        // The other columns hold their top value. With a top depth of 1.0, area 4 and flow width
        // 6, a depth of 1.5 gives an area of 4 + 6 x 0.5 = 7.
        o = value(other, col, no - 1);
        // Above the other table's top only its flow area keeps growing.
        if (col == &SectionTable::area) o += value(other, &SectionTable::flow_width, no - 1) * (d - depth_other(no - 1));
      }
      (out.*col)[i] = combine(value(deep, col, i), o);
    }
  }
}

bool interpolate_cross_sections(int log_unit, nr::Network1d& net, std::span<const SectionTable> tables,
                                std::span<const ChannelTableNumbers> numbers) {
  core::write_console_and_log(log_unit, "Interpolating any missing cross-section properties...");
  bool error = false;
  std::int32_t interpolated = 0;
  // The loop runs on after an error, so one run reports the problems of every channel before the
  // caller acts on the result.
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    // A section the reader made from the channel's own attributes stays as it is.
    const nr::Channel1d& ch = net.channel(c);
    if (std::string(core::trim(ch.section.flags)) != "ORIG" || ch.hw_rows > 0) continue;
    interpolate_channel(net, tables, numbers, c, error, interpolated);
  }
  if (error) return true;
  core::write_console_and_log(log_unit, "...Interpolated " + std::to_string(interpolated) + " cross-sections.");
  return false;
}

void interpolate_culvert_inverts(int log_unit, nr::Network1d& net) {
  core::write_console_and_log(log_unit, "Interpolating any unassigned culvert inverts...");
  std::int32_t count = 0;
  // Culverts are filled in list order and the walks read the network as it stands, so an invert
  // filled here can be the value found for a later culvert.
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    nr::Channel1d& ch = net.channel(c);
    if (!is_culvert(ch.kind) || ch.pit_channel || (!unset(ch.us_invert) && !unset(ch.ds_invert))) continue;
    const double half = 0.5 * static_cast<double>(ch.length);
    const nr::Node1d* us = ch.us_node >= 1 ? &net.node(ch.us_node) : nullptr;
    const nr::Node1d* ds = ch.ds_node >= 1 ? &net.node(ch.ds_node) : nullptr;
    // Working copies: the found values must not reach the channel until both sides succeed, since
    // a failed side leaves the culvert unchanged.
    real zu = ch.us_invert, zd = ch.ds_invert;
    double du = half, dd = half;
    if (unset(zu) && !invert_for_side(net, c, true, zu, du)) continue;
    if (unset(zd) && !invert_for_side(net, c, false, zd, dd)) continue;
    if (du + dd < 1e-6) {
      core::post_message(1, "ERROR 1043 - Zero culvert length(s) caused interpolation of invert(s) to fail.", {}, {},
                         ch.x, ch.y);
      continue;
    }
    const auto note = [&](const nr::Node1d* n, std::string_view end, real v) {
      core::message_record().detail(1) =
          "Invert = " + std::string(core::trim(core::real_to_text_decimals(v, 2)));
      at_node_or_channel(n, ch,
                         "CHECK 1044 - " + std::string(end) + " invert interpolated for culvert " +
                             quoted(core::trim(ch.id)) + ".");
    };
    if (unset(ch.us_invert)) {
      const double w = (dd + half) / ((du - half) + (dd + half));
      ch.us_invert = static_cast<real>(w * zu + (1.0 - w) * zd);
      ++count;
      note(us, "Upstream", ch.us_invert);
    }
    if (unset(ch.ds_invert)) {
      // Take a culvert 40 long with upstream invert 10.0, followed by one 60 long whose only set
      // invert is 9.0 at its far end: dd is 20 + 60 = 80, w is 60 / 100 = 0.6, and the downstream
      // invert becomes 9.6. Both formulas use zu and zd, so filling the upstream end first doesn't
      // alter this one.
      const double w = (dd - half) / ((du + half) + (dd - half));
      ch.ds_invert = static_cast<real>(w * zu + (1.0 - w) * zd);
      ++count;
      note(ds, "Downstream", ch.ds_invert);
    }
    ch.slope = ch.length > real(0.001) ? (ch.us_invert - ch.ds_invert) / ch.length : real(0);
    // The mean bed has changed with the inverts, so a section the culvert already holds must move
    // with it.
    rebase_section(ch);
  }
  core::write_console_and_log(log_unit, "...Interpolated " + std::to_string(count) + " unassigned culvert inverts.");
}

void find_downstream_outlets(int log_unit, nr::Network1d& net) {
  core::write_console_and_log(log_unit, "Finding downstream outlets...");
  const std::int32_t nodes = net.total_node_count;
  // One walk: the next node along the single path, 0 at its end, -1 at a split or a loop.
  const auto walk = [&](std::int32_t k, bool down) {
    std::int32_t x = k;
    // Passing through N channels takes N steps and one more to see that nothing follows, hence
    // `<=`. A walk still going after that is in a loop and falls through to -1.
    for (std::int32_t step = 0; step <= net.channel_count; ++step) {
      std::int32_t next = 0;
      bool split = false;
      each_at(net.node(x), [&](std::int32_t c) {
        const nr::Channel1d& ch = net.channel(c);
        if ((down ? ch.us_node : ch.ds_node) != x) return;
        const std::int32_t far = down ? ch.ds_node : ch.us_node;
        // Several channels to the same far node count as one path; only a different far node makes
        // a split.
        if (next != 0 && far != next) split = true;
        next = far;
      });
      if (split) {
        core::post_message(1, std::string("WARNING 4015 - KIVRAN-AD can not handle multiple ") +
                                  (down ? "outlets" : "inlets") + " for node " + std::string(core::trim(net.node(x).id)),
                           {}, {}, net.node(x).x, net.node(x).y);
        return -1;
      }
      if (next < 1) return x;
      x = next;
    }
    return -1;
  };
  for (std::int32_t k = 1; k <= nodes; ++k) net.node(k).outlet_node = walk(k, true);
  // A node that is its own outlet has nothing leaving it, so it takes the end of the single path
  // upstream instead. A node with no channels walks nowhere and keeps itself.
  for (std::int32_t k = 1; k <= nodes; ++k)
    if (net.node(k).outlet_node == k) net.node(k).outlet_node = walk(k, false);
  std::int32_t found = 0;
  for (std::int32_t k = 1; k <= nodes; ++k) {
    const nr::Node1d& n = net.node(k);
    const std::string id(core::trim(n.id));
    if (n.outlet_node < 1) {
      core::write_console_and_log(log_unit, "Unable to detemine outlet for node " + id);
    } else {
      ++found;
      core::write_console_and_log(log_unit, "Node " + id + " outlets to " +
                                                std::string(core::trim(net.node(n.outlet_node).id)));
    }
  }
  core::write_console_and_log(log_unit, "...Found " + std::to_string(found) + " downstream outlets for " +
                                            std::to_string(nodes) + " nodes.");
}

void jo_interpolate_CSs(int log_unit, const InterpolationSwitches& on, nr::Network1d& net,
                        std::span<const SectionTable> tables, std::span<ChannelTableNumbers> numbers) {
  // The section pass comes first, and an error in it leads to the exit call before inverts or
  // outlets are touched.
  if (on.cross_sections && interpolate_cross_sections(log_unit, net, tables, numbers)) {
    core::post_message(1, "ERRORS found whilst interpolating cross-section properties.  Search .klf file or _messages layer.");
    core::gis_exits();
  }
  if (on.culvert_inverts) interpolate_culvert_inverts(log_unit, net);
  if (on.outlets) find_downstream_outlets(log_unit, net);
}

void interpolate_network_sections() {
  nr::Network1d& net = nr::network_1d();
  std::vector<SectionTable> tables;
  // Tables are added in link order, so table number t is entry t counted from 1; reordering or
  // skipping entries would make the channels' numbers point at the wrong tables.
  for (const nr::TableLink& e : nr::table_links().entries) {
    SectionTable& t = tables.emplace_back();
    const structure_hydraulics::TaTable& s = e.table;
    t.level = s.elevation;
    t.storage_width = s.width;
    t.flow_width = s.flow_width;
    t.area = s.area;
    t.perimeter = s.perimeter;
    t.vert_res = s.resistance_factor;
    t.n = e.n_value;
    t.end_values = e.bank_tops;
  }
  // A negative channel count is taken as zero before the cast, which would otherwise turn it into
  // a huge size. Channels beyond the section lines keep 0, 0 and so must find their tables by
  // walking.
  std::vector<ChannelTableNumbers> numbers(static_cast<std::size_t>(std::max(net.channel_count, 0)));
  nr::SectionLines& lines = nr::section_lines();
  for (std::size_t c = 0; c < numbers.size() && c < lines.channels.size(); ++c) {
    const nr::ChannelSectionLines& s = lines.channels[c];
    // A negative section number marks a whole-channel table and takes the upstream slot, where the
    // passes test for it before anything else.
    numbers[c] = {s.section < 0 ? s.section : s.upstream_section, s.downstream_section};
  }
  const InterpolationSwitches on{nr::one_d_switches().interpolate_cross_sections,
                                 nr::jolda_options().interpolate_culvert_inverts,
                                 nr::one_d_settings().ad_module_active};
  jo_interpolate_CSs(nr::one_d_settings().log_unit, on, net, tables, numbers);
}

}  // namespace kivran::network_setup
