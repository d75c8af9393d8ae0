/*
 * Turns the raw level tables of channels and nodes into fitted tables that can be evaluated
 * between their rows. set_node_storage runs in two passes: the CS pass completes the channel
 * sections (width, area, perimeter, n, storage width), and the NA pass builds the nodes' storage
 * areas. The CS pass has to come first, since a node flagged ORIG sums its storage from the fitted
 * widths of its channels. A table's done mark goes from 0 to -1 once it has been dealt with, and a
 * node still at 0 at the end falls back on a constant area or raises ERROR 1353.
 */
#include "network_reader/storage_tables.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::network_reader {

namespace {

namespace sh = structure_hydraulics;

int log_unit() { return one_d_settings().log_unit; }
using core::trimmed;
std::string text(real v) { return trimmed(core::real_to_text(v)); }
bool has(const std::string& flags, char c) {
  for (char f : flags)
    if (core::to_upper_ascii(f) == c) return true;
  return false;
}

// Fits column `col` against level into fits[3 col .. 3 col + 2]; returns the spline flag.
bool fit(LevelTable1d& t, std::size_t col, bool spline) {
  const std::size_t n = t.level.size();
  // Each column owns three coefficient vectors, so column 2 uses fits[6] to fits[8]; the list only
  // grows here, which keeps the fits of the other columns.
  if (t.fits.size() < 3 * col + 3) t.fits.resize(3 * col + 3);
  for (std::size_t j = 0; j < 3; ++j) t.fits[3 * col + j].assign(n, real(0));
  std::vector<real> work(n, real(0));
  sh::interp_table(t.level, t.columns[col], t.fits[3 * col], t.fits[3 * col + 1], t.fits[3 * col + 2], work,
                   static_cast<std::int32_t>(n), spline);
  return spline;
}

// The fitted value of column `col` at level z, held at the ends.
real value_at(const LevelTable1d& t, std::size_t col, real z) {
  const std::size_t n = t.level.size();
  if (n == 0) return 0;
  if (z <= t.level[0]) return t.columns[col][0];
  if (z >= t.level[n - 1]) return t.columns[col][n - 1];
  std::size_t k = 0;
  while (k + 1 < n && t.level[k + 1] <= z) ++k;
  const real d = z - t.level[k];
  return t.columns[col][k] + (t.fits[3 * col][k] + (t.fits[3 * col + 1][k] + t.fits[3 * col + 2][k] * d) * d) * d;
}

// Levels that do not rise: the table listed, ERROR 1343 at the element.
bool levels_rise(const LevelTable1d& t, std::string_view word, const std::string& id, double x, double y) {
  // Equal levels fail as well as falling ones, because the interval height is a divisor in
  // finish_section. The first bad pair ends the check.
  for (std::size_t k = 1; k < t.level.size(); ++k) {
    if (t.level[k] > t.level[k - 1]) continue;
    core::write_console_and_log(log_unit(), "");
    for (std::size_t r = 0; r < t.level.size(); ++r) {
      std::string line = core::edit_f(static_cast<double>(t.level[r]), 10, 3);
      for (std::size_t c = 0; c < std::min<std::size_t>(t.columns.size(), 3); ++c)
        line += core::edit_f(static_cast<double>(t.columns[c][r]), 10, 3);
      core::write_console_and_log(log_unit(), line);
    }
    core::post_message(1,
                       "ERROR 1343 - In " + std::string(word) + " " + trimmed(id) +
                           " table above, Column 1 values not increasing.  Values: " + text(t.level[k - 1]) +
                           " then " + text(t.level[k]),
                       {}, {}, x, y);
    return false;
  }
  return true;
}

bool in(std::int32_t kind, std::initializer_list<std::int32_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Fills the columns that the flags do not mark as supplied: A is area, P perimeter, N roughness, F
// a factor on the channel's n, E storage width. Width must be fitted first, as the area is
// integrated from its coefficients. An empty table returns early, and one whose levels do not rise
// sets error and is left unfitted.
void finish_section(Channel1d& ch, bool& error) {
  LevelTable1d& t = ch.section;
  const std::size_t n = t.level.size();
  t.columns.resize(6, std::vector<real>(n, real(0)));
  for (auto& c : t.columns) c.resize(n, real(0));
  t.done = -1;
  if (n == 0) return;
  for (std::size_t c : {0u, 1u, 2u}) t.columns[c][0] = std::max(t.columns[c][0], real(0.001));
  if (!levels_rise(t, "Chan", ch.id, ch.x, ch.y)) {
    error = true;
    return;
  }
  const bool want_spline = has(t.flags, 'S') && n > 2;
  t.spline = fit(t, 0, want_spline);
  // Area: the integral of the fitted width, or as supplied with its correction terms.
  std::vector<real>& area = t.columns[1];
  std::vector<real> minus2d(n, real(0)), three_d(n, real(0));
  for (std::size_t k = 1; k < n; ++k) {
    const real integral = sh::spline_integral(t.level[k], t.level[k - 1], t.level[k], t.columns[0][k - 1],
                                              t.fits[0][k - 1], t.fits[1][k - 1], t.fits[2][k - 1], t.spline);
    if (!has(t.flags, 'A')) {
      area[0] = real(0.001);
      area[k] = area[k - 1] + integral;
    } else {
      const real dz = t.level[k] - t.level[k - 1];
      // The gap between the supplied area and the integrated one is spread over the interval by
      // two terms. A gap of 0.4 over dz = 2 gives d = 0.1 and terms of -0.2 and 0.15; -0.2 * 4 +
      // 0.15 * 8 returns the 0.4.
      const real d = ((area[k] - (area[k - 1] + integral)) / dz) / dz;
      minus2d[k - 1] = real(-2) * d;
      three_d[k - 1] = real(3) * d / dz;
    }
  }
  if (!has(t.flags, 'A')) area[0] = real(0.001);
  // Room for five columns of three coefficients; the area's slots 3 and 4 take the correction
  // terms directly instead of going through fit().
  t.fits.resize(15);
  t.fits[3] = minus2d;
  t.fits[4] = three_d;
  std::vector<real>& p = t.columns[2];
  if (!has(t.flags, 'P')) {
    p[0] = t.columns[0][0];
    for (std::size_t k = 0; k + 1 < n; ++k) {
      // Both sides are taken as straight and symmetrical: widths 2 and 5 with dz = 2 give dw =
      // 1.5, a side of 2.5, and so 5 more perimeter.
      const real dw = (t.columns[0][k + 1] - t.columns[0][k]) / real(2);
      const real dz = t.level[k + 1] - t.level[k];
      p[k + 1] = p[k] + real(2) * std::sqrt(dw * dw + dz * dz);
    }
  }
  fit(t, 2, t.spline);
  std::vector<real>& nn = t.columns[3];
  if (!has(t.flags, 'N')) {
    for (std::size_t k = 0; k < n; ++k) {
      if (!has(t.flags, 'F')) {
        nn[k] = ch.manning_n;
        continue;
      }
      // With F the column holds factors on the channel's n. For the listed kinds a tiny product is
      // raised to 0.001; for the others a product at or below 0.000001 is an error.
      nn[k] *= ch.manning_n;
      if (in(ch.kind, {1, 11, 20, 22})) {
        nn[k] = std::max(nn[k], real(0.001));
      } else if (nn[k] <= real(0.000001)) {
        core::post_message(1,
                           "ERROR 1344 - Invalid n value of " + text(nn[k]) + " at elev " + text(t.level[k]) +
                               "m for channel " + trimmed(ch.id),
                           {}, {}, ch.x, ch.y);
        error = true;
      }
    }
  }
  fit(t, 3, t.spline);
  // The column is copied before column 4 may be overwritten with the section widths, so column 5
  // keeps the earlier values.
  t.columns[5] = t.columns[4];
  const bool own_storage = in(ch.kind, {4, 5, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25, 26});
  if (!has(t.flags, 'E') && !own_storage) t.columns[4] = t.columns[0];
  fit(t, 4, t.spline);
  ch.bed_flow_area = area[0];
}

// Kinds whose width stops counting towards node storage above the section's top, where the obvert
// area takes over unless obvert_channel_width is set.
bool closed_kind(std::int32_t kind) { return in(kind, {1, 2, 3, 5, 7, 22}); }

// The node's own storage: its nodal area (ANA), or a factor on its table when negative; none
// while unset.
double constant_storage(const Node1d& node) {
  return node.ana < real(-99998) ? 0.0 : static_cast<double>(node.ana);
}

// The order matters: manhole area is added first, then the nodal area is added or its factor
// applied, and the floor comes last so that it works on the final values. With ana = -1.5 each
// area is multiplied by 1.5.
void finish_storage(Node1d& node, bool& error) {
  const JoldaOptions& o = jolda_options();
  LevelTable1d& t = node.storage;
  std::vector<real>& a = t.columns[0];
  if (a.empty()) return;
  a[0] = std::max(a[0], real(0.001));
  if (o.manholes_all_junctions)
    for (real& v : a) v += static_cast<real>(node.manhole.reals[6]);
  const double v = constant_storage(node);
  for (real& s : a) s = v >= 0 ? s + static_cast<real>(v) : s * static_cast<real>(std::fabs(v));
  const real m = *std::max_element(a.begin(), a.end());
  const real floor = std::max(static_cast<real>(o.minimum_na), m * static_cast<real>(o.minimum_na_percent) / real(100));
  for (real& s : a) s = std::max(s, floor);
  if (!levels_rise(t, "Node", node.id, node.x, node.y)) {
    error = true;
    return;
  }
  t.spline = fit(t, 0, false);
}

// The storage a node takes from the channels joined to it.
void storage_from_channels(Network1d& net, std::int32_t n, const std::vector<std::int32_t>& from, bool& error) {
  const JoldaOptions& o = jolda_options();
  Node1d& node = net.node(n);
  LevelTable1d& t = node.storage;
  t.done = -1;
  core::console_text(".");
  // The section is taken at mid-channel, so its levels are moved by half the fall to reach the
  // node. Slope 0.01 over length 100 gives 0.5: the upstream node sees the section 0.5 higher, the
  // downstream node 0.5 lower.
  auto shift = [&](const Channel1d& ch) {
    // An unset slope is a level bed.
    const double slope = ch.slope < real(-99998) ? 0.0 : static_cast<double>(ch.slope);
    const double s = 0.5 * slope * static_cast<double>(ch.length);
    return ch.us_node == n ? -s : s;
  };
  double lowest = 1e30, highest = -1e30;
  for (std::int32_t c : from) {
    const Channel1d& ch = net.channel(c);
    const double s = shift(ch);
    lowest = std::min(lowest, static_cast<double>(ch.section.level.front()) - s);
    highest = std::max(highest, static_cast<double>(ch.section.level.back()) - s);
  }
  constexpr int kLevels = 30;
  t.level.assign(kLevels, real(0));
  t.columns.assign(1, std::vector<real>(kLevels, real(0)));
  for (int k = 0; k < kLevels; ++k) t.level[static_cast<std::size_t>(k)] = static_cast<real>(lowest + k * (highest - lowest) / 29.0);
  std::vector<real>& st = t.columns[0];
  double a_obv = 0.0;
  bool all_closed = true;
  for (std::int32_t c : from) {
    const Channel1d& ch = net.channel(c);
    const LevelTable1d& sec = ch.section;
    const double s = shift(ch);
    const double length = std::max(static_cast<double>(ch.length), o.minimum_storage_length);
    const double barrels = in(ch.kind, {2, 3, 7}) ? std::max(ch.barrels, 1) : 1;
    const double first = sec.level.front(), top = sec.level.back();
    a_obv = o.obvert_percent ? o.obvert_value * 0.5 * static_cast<double>(sec.columns[0].back()) * barrels * length
                             : o.obvert_value;
    // The taper spans a tenth of the section height on either side of the top. For a height of 2
    // the band is 0.2: the factor is 1 at 0.2 below, 0.75 at 0.1 below, 0.5 at the top and 0.25 at
    // 0.1 above, and inside the band the result is not allowed under a_obv.
    const double band = o.taper_closed_na && in(ch.kind, {1, 3, 7, 22}) ? 0.1 * (top - first) : 0.0;
    all_closed = all_closed && closed_kind(ch.kind);
    for (int k = 0; k < kLevels; ++k) {
      const double z = static_cast<double>(t.level[static_cast<std::size_t>(k)]) + s;
      if (z < first - 0.001) continue;
      double width = static_cast<double>(value_at(sec, 0, static_cast<real>(z)));
      const bool above = z > top;
      double add = 0.0;
      if (!closed_kind(ch.kind) || o.obvert_channel_width) {
        add = width * 0.5 * length;
      } else if (!above) {
        if (ch.kind == 2) {
          const double radius = 0.5 * static_cast<double>(sec.columns[0].front());
          width = static_cast<double>(gis::circle_chord_width(static_cast<real>(radius), static_cast<real>(z - first)));
        }
        const double d = top - z;
        add = band > 0 && d < band ? std::max(a_obv, width * 0.5 * length * (d + band) * 0.5 / band)
                                   : width * barrels * 0.5 * length;
      } else {
        const double d = z - top;
        add = band > 0 && d < band ? std::max(a_obv, width * 0.5 * length * (band - d) * 0.5 / band) : a_obv;
      }
      st[static_cast<std::size_t>(k)] += static_cast<real>(add);
    }
  }
  t.level[0] -= static_cast<real>(one_d_settings().us_units ? 0.003280833333 : 0.001);
  if (all_closed) {
    const real ao = static_cast<real>(a_obv);
    const real l30 = t.level[kLevels - 1], l29 = t.level[kLevels - 2];
    if (!o.taper_closed_na && !o.obvert_channel_width) {
      st[kLevels - 1] = ao;
      t.level.push_back(l30 + real(5));
      st.push_back(ao);
    } else if (o.taper_closed_na) {
      const real s29 = st[kLevels - 2];
      st[kLevels - 1] = std::max(ao, real(0.5) * s29);
      // Three rows are appended for the fade-out: with l29 = 10.9 and l30 = 11.0 they lie at 11.1,
      // 11.2 and 16.2, and with s29 = 100 the areas from row 30 on are 50, 20, 5 and 5, or ao
      // where that is larger.
      const real top2 = l30 + real(2) * (l30 - l29);
      t.level.insert(t.level.end(), {real(2) * l30 - l29, top2, top2 + real(5)});
      const real last = std::max(ao, real(0.05) * s29);
      st.insert(st.end(), {std::max(ao, real(0.2) * s29), last, last});
    }
  }
  finish_storage(node, error);
}

}  // namespace

// Only clears error and logs the size; nothing is reserved here, as the tables are vectors that
// take their own lengths.
void set_node_storage_sizing(bool na_tables, std::int32_t array_size, bool& error) {
  error = false;
  core::write_console_and_log(log_unit(), "");
  core::write_console_and_log(log_unit(), std::string("Allocating space for maximum number points in ") +
                                              (na_tables ? "NA" : "CS") + " tables of" + core::edit_i(array_size, 5));
}

// error is cleared on entry, so the outcome of the CS pass must be read before the NA pass is
// called with the same variable.
void set_node_storage(bool na_tables, const std::string& /*kind_label*/, bool& error) {
  Network1d& net = network_1d();
  const JoldaOptions& o = jolda_options();
  error = false;
  if (!na_tables) {
    for (std::int32_t c = 1; c <= net.channel_count; ++c) {
      Channel1d& ch = net.channel(c);
      ch.section.done = 0;
      if (ch.kind == 11 && ch.parametric) {
        ch.section.done = -1;
        continue;
      }
      if (trimmed(ch.section.flags) == "ORIG") continue;
      finish_section(ch, error);
    }
    return;
  }
  // The nodes generated for the boundary lines take their tables from their link cells, once
  // the 2D domains are read: here only the network's own nodes.
  const std::int32_t own = network_node_count();
  for (std::int32_t n = 1; n <= own; ++n) {
    Node1d& node = net.node(n);
    node.storage.done = 0;
    if (node.na_table > 0) {
      node.storage.flags = "NA";
      node.storage.level = node.na_level;
      node.storage.columns = {node.na_area};
    }
  }
  for (std::int32_t n = 1; n <= own; ++n) {
    Node1d& node = net.node(n);
    if (trimmed(node.storage.flags) != "ORIG") continue;
    std::vector<std::int32_t> from;
    for (std::int32_t k = 0; k < node.channel_count && k < static_cast<std::int32_t>(node.channels.size()); ++k) {
      const std::int32_t c = node.channels[static_cast<std::size_t>(k)];
      if (c > 0 && net.channel(c).ucs_flag && net.channel(c).section.rows() > 0) from.push_back(c);
    }
    if (!from.empty()) storage_from_channels(net, n, from, error);
  }
  for (std::int32_t n = 1; n <= own; ++n) {
    Node1d& node = net.node(n);
    // ORIG nodes get finish_storage from storage_from_channels; a second run here would add ana,
    // or multiply by it, again.
    if (trimmed(node.storage.flags) == "ORIG") continue;
    node.storage.done = -1;
    finish_storage(node, error);
  }
  for (std::int32_t n = 1; n <= own; ++n) {
    Node1d& node = net.node(n);
    double v = constant_storage(node);
    if (o.manholes_all_junctions) {
      const double m = node.manhole.reals[6];
      // Same combination as in finish_storage: ana = -2 with a manhole area of 3 gives 6. Without
      // manholes a negative factor has nothing to multiply, so v stays under 0.001 and a node with
      // no table ends in ERROR 1353.
      v = v >= -0.0001 ? v + m : std::fabs(v) * m;
    }
    LevelTable1d& t = node.storage;
    if (t.done == 0 && v > 0.001) {
      // A top level not above the bed is replaced by bed + 5, so that the two levels of the
      // constant table differ.
      const double top = node.top_level > node.bed_level + 0.001 ? node.top_level : node.bed_level + 5.0;
      real a = static_cast<real>(v);
      if (o.level.pre_2007_07()) a = std::max(a, static_cast<real>(o.minimum_na));
      t.level = {static_cast<real>(node.bed_level), static_cast<real>(top)};
      t.columns = {{a, a}};
      t.done = -1;
      t.spline = fit(t, 0, false);
    }
    if (t.done == 0) {
      core::post_message(1, "ERROR 1353 - No NA data for Node " + trimmed(node.id), {}, {}, node.x, node.y);
      error = true;
    }
    // A node's bed is the lowest level of its storage table from here on.
    if (!t.level.empty()) node.bed_level = t.level.front();
  }
}

}  // namespace kivran::network_reader
