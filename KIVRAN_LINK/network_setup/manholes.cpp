/*
 * Decides which nodes of the 1D network act as manholes and prepares what their losses and storage
 * need. It first marks the culvert ends that contribute, then surveys each node to settle type and
 * loss approach from the defaults, then stores the angles between culverts, and last fills widths,
 * coefficients, level and plan area. The order matters: the survey and the width step read the
 * contribution flags, and the width step also reads type and approach. Results go into the node
 * and channel records, and data problems are posted as messages.
 */
#include "network_setup/manholes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

namespace {

// Feet per metre: the size thresholds below are in metres and are multiplied by this when the
// model uses US units.
constexpr double kFeet = 3.280833333;

using core::quoted;
std::string dec2(double v) { return std::string(core::trim(core::real_to_text_decimals(static_cast<real>(v), 2))); }

// For values outside the cases the code handles. The abort keeps the no-return promise should the
// exit call come back.
[[noreturn]] void internal_stop(std::string_view place) {
  core::console_line("Should not be here [" + std::string(place) + "] - please contact " +
                     std::string(core::kSupportContact));
  core::gis_exits();
  std::abort();
}

// All steps filter on this one switch; a channel without it is either a pit or makes the survey
// report another kind of channel.
bool manhole_culvert(const nr::Channel1d& ch) { return ch.structure_switches[2]; }

// Height and width of a culvert from its two-row (C, R) or level-by-level (I) section.
double culvert_height(const nr::Channel1d& ch) {
  const std::vector<real>& z = ch.hw_level;
  if (z.size() < 2) return 0.0;
  // Kinds 2 and 7 use only the first two levels, kind 3 the whole range: levels 0, 0.5 and 1.5
  // give 1.5. Another kind with two or more levels stops the run.
  if (ch.kind == 2 || ch.kind == 7) return static_cast<double>(z[1] - z[0]);
  if (ch.kind == 3) return static_cast<double>(z.back() - z.front());
  internal_stop("mh_height[1]");
}
double culvert_width(const nr::Channel1d& ch) {
  // A kind 2 culvert is as wide as it is high, which is why the survey can use its height as the
  // diameter.
  if (ch.kind == 2) return culvert_height(ch);
  const std::vector<real>& w = ch.hw_width;
  if (w.empty()) return 0.0;
  if (ch.kind == 7) return static_cast<double>(w.front());
  if (ch.kind == 3) return static_cast<double>(*std::max_element(w.begin(), w.end()));
  internal_stop("mh_width[1]");
}
double invert_at(const nr::Channel1d& ch, std::int32_t node) {
  // Any node other than the upstream one is taken as the downstream end, so the caller must pass
  // one of the channel's two nodes.
  return static_cast<double>(ch.us_node == node ? ch.us_invert : ch.ds_invert);
}
bool contributes_at(const nr::Channel1d& ch, std::int32_t node) {
  // Each end has its own flag: a culvert can contribute at its upstream node and not at its
  // downstream one.
  return (ch.us_node == node && ch.mh_link[0]) || (ch.ds_node == node && ch.mh_link[1]);
}

// The channels listed at a node up to its first empty entry.
template <class F>
void listed(const nr::Node1d& node, F&& fn) {
  for (std::size_t p = 0; p < node.channels.size(); ++p) {
    if (node.channels[p] <= 0) return;
    // The position goes along with the channel number because the angle tables are indexed by it.
    fn(node.channels[p], p);
  }
}

// Findings for one node. The counts run from all listed channels down to the culverts that
// contribute here; the maxima cover contributing culverts only.
struct Junction {
  std::int32_t connected = 0, pits = 0, total = 0, contributing = 0, parallel = 0;
  double max_diameter = 0, max_width = 0, max_height = 0;
  bool large = false, other_channel = false;
};

Junction survey(const nr::Network1d& net, std::int32_t n, bool method_bc, bool cjr, double unit) {
  Junction j;
  const nr::Node1d& node = core::at1(net.nodes, n);
  listed(node, [&](std::int32_t c, std::size_t) {
    const nr::Channel1d& ch = core::at1(net.channels, c);
    ++j.connected;
    if (ch.pit_channel) ++j.pits;
    if (!ch.pit_channel && !manhole_culvert(ch)) j.other_channel = true;
    if (!manhole_culvert(ch)) return;
    ++j.total;
    if (!contributes_at(ch, n)) return;
    ++j.contributing;
    // Extra barrels count as parallel culverts: three barrels add 2, while 0 or 1 adds nothing.
    j.parallel += std::max(ch.barrels - 1, 0);
    listed(node, [&](std::int32_t k, std::size_t) {
      const nr::Channel1d& o = core::at1(net.channels, k);
      // Two contributing culverts with the same ends and direction each count the other and give
      // 2; the type choice only asks whether the figure is zero.
      if (k != c && manhole_culvert(o) && o.us_node == ch.us_node && o.ds_node == ch.ds_node) ++j.parallel;
    });
    const double h = culvert_height(ch), w = culvert_width(ch);
    if (ch.kind == 2) {
      j.max_diameter = std::max(j.max_diameter, h);
    } else {
      j.max_width = std::max(j.max_width, w);
      j.max_height = std::max(j.max_height, h);
    }
    // One culvert has to pass both size tests by itself here, whereas the maxima above may come
    // from different culverts. The limits sit just above the round sizes, so a 1.8 m pipe is not
    // yet large.
    if (method_bc && cjr && ((ch.kind == 2 && h > 1.801 * unit) || (ch.kind != 2 && w > 1.201 * unit && h > 1.801 * unit)))
      j.large = true;
  });
  return j;
}

std::int32_t resolved_type(std::int32_t type, const Junction& j, bool method_bc, double unit) {
  const auto cr = [&] {
    // A single 1.05 m pipe gives C; a 1.35 m pipe or any parallel culvert gives R. In feet the
    // 1.201 limit becomes about 3.94.
    return j.parallel > 0 || j.max_diameter > 1.201 * unit || j.max_width > 0.451 * unit ? kManholeR : kManholeC;
  };
  if (type == kManholeCR) return cr();
  if (type == kManholeCJR) {
    const bool wide = j.max_diameter > 1.801 * unit || (j.max_width > 1.201 * unit && j.max_height > 1.801 * unit);
    // Without method_bc, two contributing 2.1 m pipes give J, but a third contributing one sends
    // the node to cr(), which returns R.
    if ((method_bc && j.large) || (j.parallel == 0 && j.contributing == 2 && wide)) return kManholeJ;
    return cr();
  }
  return type;
}

}  // namespace

// The error flag is only ever raised here, so the caller has to start it at false. Errors do not
// stop the loops, and one run reports all nodes.
void setup_manholes(int log_unit, nr::Network1d& net, bool& error) {
  const nr::JoldaOptions& o = nr::jolda_options();
  const bool bc = o.manhole_b;
  const double unit = nr::one_d_settings().us_units ? kFeet : 1.0;
  const std::int32_t nodes = net.total_node_count;
  const auto channel = [&](std::int32_t c) -> nr::Channel1d& { return net.channel(c); };
  // Every culvert that can belong to a manhole takes part in the manhole losses; which of its
  // ends does is decided below.
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    // The end flags are cleared first because the contribution pass under bc only ever sets them
    // to true.
    channel(c).mh_link[0] = channel(c).mh_link[1] = false;
    channel(c).mh_link[2] = manhole_culvert(channel(c));
  }

  // Contributing culverts.
  if (bc) {
    core::write_console_and_log(log_unit, "Determining culverts that contribute to manhole losses...");
    for (std::int32_t n = 1; n <= nodes; ++n) {
      double highest = -99999.0;
      std::int32_t outlets = 0;
      listed(net.node(n), [&](std::int32_t c, std::size_t) {
        const nr::Channel1d& ch = channel(c);
        if (!manhole_culvert(ch) || ch.us_node != n) return;
        ++outlets;
        highest = std::max(highest, culvert_height(ch) + static_cast<double>(ch.us_invert));
      });
      // With no culvert leaving the node, none of its culvert ends contribute and the flags stay
      // false.
      if (outlets == 0) continue;
      listed(net.node(n), [&](std::int32_t c, std::size_t) {
        nr::Channel1d& ch = channel(c);
        if (!manhole_culvert(ch)) return;
        if (ch.us_node == n) {
          ch.mh_link[0] = true;
        } else if (ch.ds_node == n) {
          // An inlet contributes only when its invert lies below the top of the highest outlet. An
          // outlet with invert 10.0 and height 1.2 has its top at 11.2, so an inlet at 10.9 joins
          // and one at 11.5 does not.
          if (highest > static_cast<double>(ch.ds_invert))
            ch.mh_link[1] = true;
          else
            ch.adjust_flag = false;
        }
      });
    }
  } else {
    // The other method has no level test: both ends of every manhole culvert contribute.
    for (std::int32_t c = 1; c <= net.channel_count; ++c)
      channel(c).mh_link[0] = channel(c).mh_link[1] = manhole_culvert(channel(c));
  }

  // Manholes from the defaults; channels that cannot join one.
  core::write_console_and_log(log_unit, "Assigning global manhole defaults and checking connected channels...");
  for (std::int32_t n = 1; n <= nodes; ++n) {
    nr::Node1d& node = net.node(n);
    // References into the node record, so the assignments below are the stored result.
    std::int32_t& type = node.manhole.ints[0];
    std::int32_t& approach = node.manhole.ints[1];
    const Junction j = survey(net, n, bc, o.manhole_type == kManholeCJR, unit);
    if (j.other_channel) {
      // An undecided node with an open channel quietly becomes no manhole; with any other approach
      // already set it is an error. Both skip the remaining tests.
      if (approach == kLossUndecided) {
        approach = kNotManhole;
      } else {
        core::post_message(1,
                           "ERROR 1315 - Open channel is connected to Manhole " +
                               quoted(core::trim(node.id)) + ".  Only culverts and pits can be connected.",
                           {}, {}, node.x, node.y);
        error = true;
      }
      continue;
    }
    // Also true for a node without channels, where both counts are 0.
    if (j.pits == j.connected) {
      approach = bc ? kNotManhole : 0;
    } else if (bc && j.connected == 1) {
      approach = kNotManhole;
    } else if (approach == kLossUndecided) {
      // Defaults reach undecided nodes only, and it takes two contributing culverts to make a
      // manhole from them.
      if (o.manholes_all_junctions && j.contributing >= 2) {
        type = resolved_type(o.manhole_type, j, bc, unit);
        approach = o.manhole_loss_approach;
        if (j.contributing < j.total)
          core::post_message(1,
                             "CHECK 1401 - " + std::to_string(j.total - j.contributing) +
                                 " culvert(s) not used for determining losses at Manhole " +
                                 quoted(core::trim(node.id)) + ".  Check culvert inverts and directions.",
                             {}, {}, node.x, node.y);
      } else if (o.manholes_all_junctions && j.contributing < j.total) {
        // Reached with fewer than two contributing culverts and at least one left out by the
        // contribution pass.
        core::post_message(
            1,
            "CHECK 1402 - More than one culvert connected but could not create manhole at Node " +
                quoted(core::trim(node.id)) + ".",
            "               Check culvert inverts and directions.", {}, node.x, node.y);
        approach = kNotManhole;
      } else if (bc) {
        approach = kNotManhole;
      } else {
        type = 0;
        approach = 0;
      }
    }
  }

  // Deflection angles between the culverts at each node.
  core::write_console_and_log(log_unit, "Calculating approach/departure angles for culverts at manholes...");
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    nr::Channel1d& k = channel(c);
    // Done for every channel, also those skipped below, so all the tables have the same length and
    // hold 0 where no angle is worked out.
    for (std::size_t e = 0; e < 2; ++e) k.manhole_angles[e].assign(static_cast<std::size_t>(std::max(net.max_channels_per_node, 0)), 0);
  }
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    nr::Channel1d& k = channel(c);
    if (!manhole_culvert(k) || k.vertex_x.size() < 2) continue;
    for (std::size_t e = 0; e < 2; ++e) {
      const std::int32_t n = e == 0 ? k.us_node : k.ds_node;
      if (n < 1) continue;
      const nr::Node1d& node = net.node(n);
      // The vertex next to the node: the second from the upstream end, the last but one from the
      // downstream end. On a two-vertex culvert that is the far end.
      const std::size_t v = e == 0 ? 1 : k.vertex_x.size() - 2;
      // Mirrors that vertex through the node, so a culvert running straight on gives two lines of
      // the same direction. With the node at (0, 0) and the vertex at (-1, 0) the mirrored point
      // is (1, 0), where a straight continuation also lies.
      const double mx = 2 * node.x - k.vertex_x[v], my = 2 * node.y - k.vertex_y[v];
      listed(node, [&](std::int32_t x, std::size_t p) {
        const nr::Channel1d& other = channel(x);
        if (x == c || !manhole_culvert(other) || other.vertex_x.size() < 2) return;
        const std::size_t last = other.vertex_x.size() - 1;
        double x3 = 0, y3 = 0, x4 = 0, y4 = 0;
        // The other culvert's end segment is always taken towards the node, so its two vertices
        // swap roles between the downstream and upstream cases.
        if (other.ds_node == n) {
          x3 = other.vertex_x[last - 1], y3 = other.vertex_y[last - 1], x4 = other.vertex_x[last], y4 = other.vertex_y[last];
        } else if (other.us_node == n) {
          x3 = other.vertex_x[1], y3 = other.vertex_y[1], x4 = other.vertex_x[0], y4 = other.vertex_y[0];
        } else {
          internal_stop("cang");
        }
        if (p < k.manhole_angles[e].size())
          k.manhole_angles[e][p] = gis::angle_between_lines(
              static_cast<real>(mx), static_cast<real>(my), static_cast<real>(node.x), static_cast<real>(node.y),
              static_cast<real>(x3), static_cast<real>(y3), static_cast<real>(x4), static_cast<real>(y4));
      });
    }
  }

  // Flow widths, coefficients and storage.
  core::write_console_and_log(log_unit, "Calculating and checking manhole flow widths and storage...");
  for (std::int32_t n = 1; n <= nodes; ++n) {
    nr::Node1d& node = net.node(n);
    std::int32_t& type = node.manhole.ints[0];
    std::int32_t& approach = node.manhole.ints[1];
    auto& r = node.manhole.reals;
    double in_total = 0, out_total = 0, largest = 0, highest = -99999.0;
    std::int32_t ins = 0, outs = 0;
    listed(node, [&](std::int32_t c, std::size_t) {
      const nr::Channel1d& ch = channel(c);
      if (!manhole_culvert(ch) || !contributes_at(ch, n)) return;
      // All barrels count towards the width: three barrels of 1.2 take 3.6, and a barrel count of
      // 0 is treated as one.
      const double width = std::max(ch.barrels, 1) * culvert_width(ch);
      if (ch.us_node == n) {
        out_total += width;
        ++outs;
      } else if (ch.ds_node == n) {
        in_total += width;
        ++ins;
      } else {
        internal_stop(" inlet vs outlet ");
      }
      largest = std::max(largest, width);
      highest = std::max(highest, culvert_height(ch) + invert_at(ch, n));
    });
    // Evaluated afresh at each use, because the inlet and outlet test can withdraw the approach in
    // between.
    const auto active = [&] { return approach != 0 && approach != kNotManhole; };
    if (active()) {
      if (outs == 0)
        core::post_message(1,
                           "WARNING 1313 - No outlet culvert connected to Manhole " +
                               quoted(core::trim(node.id)) + ".  Manhole not used/applied.",
                           {}, {}, node.x, node.y);
      if (ins == 0)
        core::post_message(1,
                           "WARNING 1313 - No inlet culvert connected to Manhole " +
                               quoted(core::trim(node.id)) + ".  Manhole not used/applied.",
                           {}, {}, node.x, node.y);
      // Losses need flow both in and out. Withdrawing the approach here also skips the coefficient
      // and width checks below.
      if (outs == 0 || ins == 0) approach = bc ? kNotManhole : 0;
    }
    double& width = r[3];
    // A width near zero means none was given, a negative one states the side clearance, and a
    // positive one is kept. For -0.3 the clearance of both sides is 0.6, so an R manhole with one
    // inlet and one outlet of 1.2 becomes 1.8 wide, unless the minimum is larger.
    if (width < 0.001) {
      const double clear = width < -0.001 ? 2 * std::fabs(width) : 2 * o.manhole_side_clearance;
      // A C manhole needs room for its widest culvert only; the others need all culverts of the
      // fuller side next to each other, each with its clearance.
      width = type == kManholeC ? largest + clear
                                : std::max(ins * clear + in_total, outs * clear + out_total);
      width = std::max(width, o.manhole_minimum_dimension);
    }
    if (active()) {
      // Coefficients already given are kept; values under 0.0001 count as not given.
      if (r[1] < 0.0001) r[1] = type == kManholeC || type == kManholeJ ? o.manhole_c_exit : o.manhole_r_exit;
      if (r[2] < 0.0001) r[2] = o.manhole_k_bend_drop;
      if (r[1] > 1)
        core::post_message(1, "WARNING 1382 - Manhole Exit Coefficient (Km) is greater than 1.", "Km = " + dec2(r[1]),
                           {}, node.x, node.y);
      // Too narrow is an error for C and R only; a J manhole has its width set to 0 further down.
      if (width < largest) {
        if (type == kManholeC || type == kManholeR) {
          core::post_message(1, "ERROR 1314 - Maximum flow width of one or more culverts exceeds manhole flow width.",
                             "Manhole Flow Width = " + dec2(width), "Maximum Culvert Width = " + dec2(largest), node.x,
                             node.y);
          error = true;
        }
      } else if (type == kManholeC && in_total + out_total > width * 3.14159) {
        // Inlets and outlets share the wall of a C manhole, so their sum is held against the
        // circumference: a width of 1.5 offers about 4.71.
        core::post_message(1, "WARNING 1316 - Total flow width of inlet and outlet culverts exceeds C manhole flow circumference.",
                           "Manhole Circumference = " + dec2(width * 3.14159),
                           "Total Inlet and Outlet Flow Width = " + dec2(in_total + out_total), node.x, node.y);
      } else if (type == kManholeR) {
        if (width < in_total)
          core::post_message(1, "WARNING 1316 - Total flow width of inlet culverts exceeds R manhole flow width.",
                             "Manhole Flow Width = " + dec2(width), "Total Inlet Flow Width = " + dec2(in_total),
                             node.x, node.y);
        if (width < out_total)
          core::post_message(1, "WARNING 1316 - Total flow width of outlet culverts exceeds R manhole flow width.",
                             "Manhole Flow Width = " + dec2(width), "Total Outlet Flow Width = " + dec2(out_total),
                             node.x, node.y);
      }
    }
    double& length = r[4];
    if (length < 0.001) length = o.manhole_minimum_dimension;
    // Must come before the switch, which sets the length of C and J manholes to 0.
    r[5] = highest + 0.5 * length;
    double& area = r[6];
    if (approach == kNotManhole) {
      type = 0;
      area = width = length = 0;
      continue;
    }
    switch (type) {
      // Type 0 and automatic codes left unresolved get the rectangular plan area of an R manhole.
      case 0: case kManholeR: case kManholeCJR: case kManholeCR:
        area = length * width;
        break;
      case kManholeJ:
        area = width = length = 0;
        break;
      case kManholeC:
        // A quarter of pi times the width squared: 1.2 gives about 1.13.
        area = 0.7853975 * width * width;
        length = 0;
        break;
      default:
        internal_stop("calc mh SA");
    }
  }
}

void setup_network_manholes(bool& error) {
  setup_manholes(nr::one_d_settings().log_unit, nr::network_1d(), error);
}

}  // namespace kivran::network_setup
