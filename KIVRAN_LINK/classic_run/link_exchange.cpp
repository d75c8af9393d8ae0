/*
 * Passes flow and head between a 1D node and its linked 2D cells, one node and one direction per
 * call. Three switches choose the direction: flow gathered from HX entries, head averaged over SX
 * entries, head handed to HX entries, or flow shared among SX entries. Nodes hold 1-based entry
 * numbers into the context's common entry list, and an entry's owner is checked before its values
 * are used. Results come back through `a`, `b`, `found` and the entries, and nodes outside the
 * scheme can also be logged to a check file.
 */
#include "classic_run/link_exchange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "time_step/link_flows.h"

namespace kivran::classic_run {
namespace {

constexpr real kDry = real(-99999);

// Right-aligned in `width`.
std::string right(const std::string& text, std::size_t width) {
  // Text already wider than the field is kept whole, so a column may widen but no digits are lost.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Four significant digits in 14 characters; exponent form where fixed-point would not fit.
std::string value_field(real value) {
  // For example, 1234.56 becomes 1235 and 12346 becomes 1.235e+04, each padded on the left.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 4);
  return right(std::string(buf, r.ptr), 14);
}

// A link entry that names another node: reported on the console with both numbers.
void report_mismatch(const char* which, int mapped, int node) {
  core::console_line(std::string("Should not be here [") + which + "<>ino] [" + std::to_string(mapped) + " " +
                     std::to_string(node) + "]" + gis::support_request());
}

// Testing n < 1 first keeps a zero or negative number from turning into a huge index in the cast.
LinkEntry& entry(LinkContext& ctx, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > ctx.entries.size())
    gis::gis_internal_error("[link_indexing] [" + std::to_string(n) + "]");
  return ctx.entries[static_cast<std::size_t>(n - 1)];
}

// Checks an HX entry against its node; processing goes on either way.
LinkEntry& hx_entry(LinkContext& ctx, int n, const LinkNode& node, const char* which) {
  LinkEntry& e = entry(ctx, n);
  // The sign of an entry's node is a flag that `give_flow` reads, so only the magnitude is
  // compared.
  const int mapped = ctx.numbering.map(std::abs(e.node));
  if (mapped != node.number) report_mismatch(which, mapped, node.number);
  return e;
}

// An SX entry of another node would take its head from, or send the node's flow to, the
// wrong cells: the run stops.
LinkEntry& sx_entry(LinkContext& ctx, int n, const LinkNode& node) {
  LinkEntry& e = entry(ctx, n);
  const int mapped = ctx.numbering.map(std::abs(e.node));
  if (mapped != node.number) {
    report_mismatch("isx", mapped, node.number);
    core::post_message(1, "ERROR 2137 - SX link at cell i = " + std::to_string(e.i - 2) +
                              ", j = " + std::to_string(e.j - 2) + " belongs to node " + std::to_string(mapped) +
                              ", not to node " + node.name + ".");
    gis::gisExits();
  }
  return e;
}

void console_and_log(const LinkContext& ctx, const std::string& text) {
  core::console_line(text);
  core::write_unit_line(ctx.log_unit, text);
}

bool nonzero(real x) { return std::fabs(x) > 2 * std::numeric_limits<real>::epsilon(); }

// Velocity of one SX entry from its face flows.
real entry_velocity(const LinkEntry& e, const LinkNode& node, const LinkSettings& s) {
  // Averages over the faces that carry flow, so a still face does not halve the result. With dx =
  // 10 and depth 2, flows 6 and 0 give 6 / 1 / 20 = 0.3, while 6 and 4 give 10 / 2 / 20 = 0.25.
  auto component = [&](real a, real b) {
    const int n = (nonzero(a) ? 1 : 0) + (nonzero(b) ? 1 : 0);
    const real section = s.dx * e.depth_head;
    // A cell with no depth above the cut-off carries no velocity (nothing to divide by).
    if (n == 0 || section <= 0) return real(0);
    return (a + b) / static_cast<real>(n) / section;
  };
  const real u = component(e.r[4], e.r[5]);
  const real v = component(e.r[6], e.r[7]);
  if (s.velocity_mode == 2) {
    // A positive angle, in radians, projects the velocity onto that direction; an angle of 0
    // yields the full speed, since its cosine is 1.
    return node.angle > 0 ? u * std::cos(node.angle) + v * std::sin(node.angle)
                          : std::sqrt(u * u + v * v) * std::cos(node.angle);
  }
  return std::sqrt(u * u + v * v);
}

void add_flow_sums(const LinkEntry& e, LinkNode& node, const LinkCellMarkers& m) {
  // The sums ask which cells are marked, so all the node's SX cells must be marked before the
  // first entry is added.
  time_step::add_dry_node_sums(e.r, e.i, e.j, [&](int i, int j) { return m.is_marked(i, j); }, node.flow_sums);
}

// Adds to `b` without clearing it, so the caller sets the starting value. `a` only decides whether
// a node with no connection is reported.
void collect_flow(LinkNode& node, real a, real& b, bool& found, LinkContext& ctx) {
  const LinkSettings& s = ctx.settings;
  found = false;
  if (!node.outside_scheme && (s.distribute_hx || (s.distribute_2d2d && node.number > s.node_limit))) {
    for (int n : node.hx_first) {
      const LinkEntry& e = hx_entry(ctx, n, node, "ihx");
      // An entry between two nodes splits its flow by `w`: a flow of 10 with w = 0.3 gives 7 to
      // the node listing it first and 3 to the one listing it second, so nothing is lost or
      // counted twice.
      b += (1 - e.w) * e.flow;
      found = true;
    }
    for (int n : node.hx_second) {
      const LinkEntry& e = hx_entry(ctx, n, node, "ihx0");
      b += e.w * e.flow;
      found = true;
    }
  } else {
    for (int n : node.hx_whole) {
      b += hx_entry(ctx, n, node, "ihxq").flow;
      found = true;
    }
  }
  for (const FurtherConnection& c : ctx.further) {
    if (ctx.numbering.map(c.node) == node.number && c.marker == -1) {
      b += c.flow;
      found = true;
    }
  }
  if (a > 0 && !found) console_and_log(ctx, "JOLDA Node " + node.name + " does not exist at HX BC");
}

// Raises `a` by one for each SX entry and puts the head in `b`. A node without SX entries leaves
// both unchanged and `found` false.
void take_head(LinkNode& node, real& a, real& b, bool& found, LinkContext& ctx) {
  const LinkSettings& s = ctx.settings;
  LinkCellMarkers* m = s.keep_flow_sums ? ctx.markers : nullptr;
  found = false;
  if (m) {
    // The markers are shared between nodes, so the previous node's cells must be cleared first.
    std::fill(m->marked.begin(), m->marked.end(), 0);
    node.flow_sums = {0, 0, 0};
  }
  const bool velocities = s.velocity_mode != 0 || s.sx_head_adjustment;
  if (s.velocity_mode != 0) {
    node.velocity = 0;
    // Entries skipped below as inactive or dry would otherwise keep the velocity of an earlier
    // call.
    for (int n : node.sx) entry(ctx, n).velocity = 0;
  }
  for (int n : node.sx) {
    LinkEntry& e = sx_entry(ctx, n, node);
    a += 1;
    found = true;
    if (m && e.i >= 1 && e.j >= 1 && e.i <= m->nx && e.j <= m->ny) m->at(e.i, e.j) = 1;
  }
  if (!found) return;

  real head_sum = 0;
  real weighted = 0;
  real depth_sum = 0;
  real lowest = real(99999);
  real count = 0;
  real velocity_sum = 0;
  real velocity_max = 0;
  bool ended = false;
  for (int n : node.sx) {
    LinkEntry& e = entry(ctx, n);
    // The limit lies just above the dry value -99999, so a dry cell does not drag the average
    // down.
    if (!e.active || e.head <= real(-99998)) continue;
    if (ctx.numbering.map(std::abs(e.node)) < 0) {
      // Ending here overrides whatever was summed so far: the head becomes -100001, distinct from
      // the dry value.
      ended = true;
      break;
    }
    real v = 0;
    if (velocities) {
      v = entry_velocity(e, node, s);
      e.velocity = v;
    }
    count += 1;
    head_sum += e.head;
    if (s.head_cutoff) {
      const real d = e.depth_head;
      depth_sum += d;
      lowest = std::min(lowest, e.head);
      // The adjustment adds the velocity head: v = 2 with g = 9.81 raises the level by about
      // 0.204.
      const real h = (s.sx_head_adjustment && s.solver_select == 2) ? e.head + v * v / (2 * s.g) : e.head;
      weighted += h * d;
    }
    if (s.velocity_aggregation == 2)
      velocity_max = std::max(velocity_max, v);
    else
      velocity_sum += v * e.depth_head;
    if (m) add_flow_sums(e, node, *m);
  }
  real head = kDry;
  // Heads 10 and 12 over depths 1 and 3 give 11 as a plain mean and (10 + 36) / 4 = 11.5 by depth.
  // When the depths sum to almost nothing the lowest head stands in for the quotient, and with no
  // entry counted the node is dry.
  if (ended) {
    head = real(-100001);
  } else if (!s.head_cutoff) {
    if (count > 0) head = head_sum / count;
  } else if (depth_sum > real(0.0001)) {
    head = weighted / depth_sum;
  } else {
    head = lowest >= real(99998) ? kDry : lowest;
  }
  if (s.velocity_mode != 0) {
    if (s.velocity_aggregation == 2) {
      node.velocity = velocity_max;
    } else {
      const real divisor = s.head_cutoff ? depth_sum : count;
      node.velocity = divisor < real(0.0001) ? real(0) : velocity_sum / divisor;
    }
  }
  b = head;
}

void give_head(LinkNode& node, real a, real b, LinkContext& ctx) {
  for (int n : node.hx_first) {
    LinkEntry& e = hx_entry(ctx, n, node, "ihx");
    e.level1 = a;
    // True when `a` is above `b`, and also when either is not a number, since the comparison then
    // fails; equal values give false.
    e.marker1 = !(a <= b);
  }
  for (int n : node.hx_second) {
    LinkEntry& e = hx_entry(ctx, n, node, "ihx0");
    e.level2 = a;
    e.marker2 = !(a <= b);
  }
}

// Shares flow `a` among the SX entries in proportion to depth: 12 over depths 1 and 3 gives 3 and
// 9. With no entries nothing is written, and `b` only decides whether an error is posted.
void give_flow(LinkNode& node, real a, real b, bool& found, LinkContext& ctx) {
  const LinkSettings& s = ctx.settings;
  std::vector<LinkEntry*> es;
  es.reserve(node.sx.size());
  for (int n : node.sx) es.push_back(&sx_entry(ctx, n, node));
  auto excluded = [&](const LinkEntry& e) { return s.exclude_negative && e.node < 0; };
  // The depth that weights an entry's share.
  auto weight = [&](const LinkEntry& e) { return excluded(e) ? real(1) : e.depth_flow; };
  real total = 0;
  int counted = 0;
  for (const LinkEntry* e : es) {
    total += weight(*e);
    if (!excluded(*e)) ++counted;
  }
  found = !es.empty();
  if (es.empty()) {
    if (b > 0) {
      core::post_message(1, "ERROR 2133 - Node " + node.name + " does not exist at SX BC");
    }
    return;
  }
  if (total < real(0.0001)) {
    // All cells dry: the flow goes to the lowest cells first.
    real lowest = real(9.0e29);
    for (const LinkEntry* e : es) lowest = std::min(lowest, e->bed);
    total = 0;
    for (LinkEntry* e : es) {
      // Fills from the lowest bed up to the wet/dry depth: with 0.1 and beds 2.00, 2.05 and 2.30
      // the weights are 0.1, 0.05 and 0.
      e->depth_flow = std::max(real(0), lowest + s.wet_dry_depth - e->bed);
      total += weight(*e);
    }
    if (total <= 0) {
      // No wet/dry depth to spread by: the lowest cells share the flow equally.
      for (LinkEntry* e : es) {
        // `lowest` was copied from one of these beds, so at least one entry matches exactly and
        // the total becomes positive before the division below.
        e->depth_flow = e->bed <= lowest ? real(1) : real(0);
        total += weight(*e);
      }
    }
  }
  // Every entry that took part in the total takes its share, so the node's flow is given
  // out whole.
  const int n_second = counted > 0 ? counted : static_cast<int>(es.size());
  for (LinkEntry* e : es) {
    const real share = weight(*e) * a / total;
    if (node.outside_scheme) {
      e->r[1] = share;
    } else {
      e->r[0] = share;
      // The second flow is split equally, not by depth, among entries that are not excluded; if
      // all are excluded, all of them share it.
      if (s.sx_storage_approach == 1 && (!excluded(*e) || counted == 0))
        e->r[8] = node.second_flow / static_cast<real>(n_second);
    }
  }
}

// The first node written is remembered, and its return marks a new time row. For nodes 4, 7, 4, 7
// the first two calls write only the header names and the next two the values, so nodes must come
// in the same order each time.
void write_check_row(LinkCheckFile& f, const LinkNode& node, real value, double time) {
  if (f.unit == 0) return;
  if (f.remembered == -1) {
    core::write_unit_text(f.unit, "\"Time\"");
    f.remembered = node.number;
    f.first_pass = true;
  } else if (node.number == f.remembered) {
    core::write_unit_line(f.unit, "");
    core::write_unit_text(f.unit, right(core::format_fixed(time, 6), 15));
    f.first_pass = false;
  }
  if (f.first_pass) {
    // Comma, quote, 12 name characters and closing quote make 15 characters, matching the comma
    // and 14-character value below.
    std::string field = ",\"";
    field += node.name.substr(0, 12);
    field.resize(14, ' ');
    field += '"';
    core::write_unit_text(f.unit, field);
  } else {
    std::string field(1, ',');
    field += value_field(value);
    core::write_unit_text(f.unit, field);
  }
}

}  // namespace

// Returns 0 for a number the table does not cover. With `first` = 100, node 101 reads the first
// table element and node 100 gives 0.
int LinkNodeNumbering::map(int n) const {
  if (!renumber) return n;
  const int k = n - first;
  if (k < 1) return 0;
  if (static_cast<std::size_t>(k) > table.size()) return 0;
  return table[static_cast<std::size_t>(k - 1)];
}

bool LinkCellMarkers::is_marked(int i, int j) const {
  if (i < 1 || j < 1 || i > nx || j > ny) return false;
  // The i index runs fastest: with nx = 10, cell (3, 2) is element 2 + 10 = 12.
  return marked[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx)] != 0;
}

std::array<std::string, 4> link_check_file_names(const std::string& output_name) {
  return {output_name + "_2D_Q_to_x1D.csv", output_name + "_x1D_H_from_2D.csv", output_name + "_x1D_H_to_2D.csv",
          output_name + "_2D_Q_from_x1D.csv"};
}

// Without `indexed` no direction is chosen and `e` keeps its value.
bool select_link_exchange(bool indexed, bool second, bool third, LinkExchange& e) {
  if (!indexed) return false;
  if (second)
    e = third ? LinkExchange::kQTo1D : LinkExchange::kHFrom2D;
  else
    e = third ? LinkExchange::kQFrom1D : LinkExchange::kHTo2D;
  return true;
}

void sx_hx_link_update(bool indexed, bool second, bool third, LinkNode& node, real& a, real& b, bool& found,
                       LinkContext& ctx) {
  LinkExchange ex{};
  if (!select_link_exchange(indexed, second, third, ex)) gis::gis_internal_error("[link_indexing]");
  bool write = false;
  real value = 0;
  switch (ex) {
    case LinkExchange::kQTo1D:
      collect_flow(node, a, b, found, ctx);
      write = found;
      value = b;
      break;
    case LinkExchange::kHFrom2D:
      take_head(node, a, b, found, ctx);
      write = found;
      value = b;
      break;
    case LinkExchange::kHTo2D:
      give_head(node, a, b, ctx);
      // `give_head` does not report through `found`, which stays as the caller passed it, so the
      // list itself decides whether a row is written.
      write = !node.hx_first.empty();
      value = a;
      break;
    case LinkExchange::kQFrom1D:
      give_flow(node, a, b, found, ctx);
      write = true;
      value = a;
      break;
  }
  if (write && node.outside_scheme && ctx.settings.write_check_files)
    write_check_row(ctx.check[static_cast<std::size_t>(ex)], node, value, ctx.time);
}

}  // namespace kivran::classic_run
