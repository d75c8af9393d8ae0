/*
 * Sets the elevations and material factors of WLL points from the cross-section of the channel
 * each WLL crosses, and writes them to a check layer when one is wanted. own_wll_elevations
 * gathers the options and channel sections, then write_wll_check_layers changes the shared WLL
 * tables in place. For each WLL it picks a channel, works out how far the bed there lies from the
 * section's levels, and assigns the points by Method A, as a culvert or by section width. Method A
 * must enlarge and rearrange the points before that loop, and its check points are written after
 * it.
 */
#include "network_outputs/wll_elevations.h"
// Module data: none.

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_object_writer.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "network_reader/wll_layer.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;
using gis_objects::WllSet;

namespace {

// Unset points hold -99999, and a limit slightly above that avoids testing for an exact
// floating-point value.
constexpr double kUnsetBelow = -99998.0;
constexpr double kNearZero = 0.0001;
// Half-lengths up to this are treated as zero, so that they are not divided by.
constexpr double kNoDistance = 0.000001;

constexpr const char* kSymbolCulvert = "    Symbol (35,255,6,\"MapInfo Symbols\",256,0)";
constexpr const char* kSymbolBridge = "    Symbol (33,13689087,6,\"MapInfo Symbols\",16,0)";
constexpr const char* kSymbolBed = "    Symbol (41,65535,8,\"MapInfo Symbols\",16,0)";
constexpr const char* kSymbolCentre = "    Symbol (35,65535,8,\"MapInfo Symbols\",256,0)";
constexpr const char* kSymbolPoint = "    Symbol (35,16711680,6,\"MapInfo Symbols\",256,0)";

// True when any one character of what occurs in letters, so "CRP" matches a type text holding just
// an R.
bool has(const std::string& letters, std::string_view what) {
  for (char c : what)
    if (letters.find(c) != std::string::npos) return true;
  return false;
}

// External channels are classified by the letters of their type text, the network's own by their
// numeric code.
bool is_bridge(const WllElevationCall& call, const WllSection& s) {
  return call.external ? has(s.type_text, "B") : (s.type_code == 1 || s.type_code == 22);
}

bool is_culvert(const WllElevationCall& call, const WllSection& s) {
  return call.external ? has(s.type_text, "CRP") : (s.type_code == 2 || s.type_code == 5 || s.type_code == 7);
}

// Types whose material factors are relative to the centre point's material.
bool relative_to_centre(const WllElevationCall& call, const WllSection& s) {
  if (call.external) return has(s.type_text, "BW");
  const std::int32_t t = s.type_code;
  return t == 1 || t == 4 || t == 5 || (t >= 8 && t <= 20) || t == 22 || (t >= 23 && t <= 26);
}

bool vertical_wall(const WllSection& s) { return s.type_text.find("VW") != std::string::npos; }

double distance(const WllSet& w, int i, int a, int b) { return std::hypot(w.x(i, a) - w.x(i, b), w.y(i, a) - w.y(i, b)); }

// The section's storage width at level h, linear between rows, clamped at the ends.
double width_at(const WllSection& s, double h) {
  // Only rows present in both lists are used. With levels 100 and 106 and widths 2 and 14, level
  // 102 is a third of the way up and gives 2 + 12/3 = 6.
  const std::size_t m = std::min(s.level.size(), s.storage_width.size());
  if (m == 0) return 0.0;
  if (h <= s.level[0]) return s.storage_width[0];
  for (std::size_t k = 1; k < m; ++k) {
    // The row that gets past this is above h and the one before it is not, so the division below
    // cannot be by zero even where levels repeat.
    if (h >= s.level[k]) continue;
    const double f = (h - s.level[k - 1]) / (s.level[k] - s.level[k - 1]);
    return s.storage_width[k - 1] + f * (s.storage_width[k] - s.storage_width[k - 1]);
  }
  return s.storage_width[m - 1];
}

// The level at which the section's storage width reaches r; the top when it never does.
double level_of_width(const WllSection& s, double r) {
  // Works upwards to the first interval whose upper width reaches r. With levels 10 and 20 and
  // widths 0 and 40, a width of 20 gives 10 + 20/40 x 10 = 15.
  const std::size_t m = std::min(s.level.size(), s.storage_width.size());
  if (m < 2) return m == 1 ? s.level[0] : 0.0;
  for (std::size_t k = 0; k + 1 < m; ++k) {
    const double w0 = s.storage_width[k], w1 = s.storage_width[k + 1];
    if (r > w1) continue;
    if (r > w0 && w1 > w0) return s.level[k] + (r - w0) / (w1 - w0) * (s.level[k + 1] - s.level[k]);
    // Reached only in the first interval, when r is no wider than the lowest row, because later
    // intervals are entered with r above their lower width.
    return s.level[k];
  }
  return s.level[m - 1];
}

// One character for each WLL point, a blank meaning no label. Rows are WLLs, and both indices
// count from 1 like those of the WLL set.
struct Labels {
  std::vector<char> text;
  int cols = 0;
  char& operator()(int i, int k) {
    return text[core::index0(i) * static_cast<std::size_t>(cols) + core::index0(k)];
  }
};

// Makes room for n added points on each side of the crossing: two ends, the crossing and 2n more.
// With n = 2 there are 7 points and the crossing becomes point 4. The added points get their
// positions later, in method_a.
void method_a_layout(const WllElevationCall& call, WllSet& w) {
  const int n = call.additional_points;
  w.grow(w.n_wll, 2 * n + 3);
  for (int i = 1; i <= w.n_wll; ++i) {
    // A WLL already laid out by the WLL check layer keeps its points where they are, so
    // that with n = 1 its crossing is not moved onto its end.
    const bool laid_out = core::at1(w.n_points, i) == 2 * n + 3 && core::at1(w.mid_point, i) == n + 2;
    core::at1(w.n_points, i) = 2 * n + 3;
    core::at1(w.mid_point, i) = n + 2;
    if (n <= 0 || laid_out || core::at1(w.us_node, i) <= 0 || w.max_points < 2 * n + 3) continue;
    // The end must move before the crossing. With n = 1 the crossing goes into slot 3, where the
    // end was, so the reverse order would lose the end.
    w.x(i, 2 * n + 3) = w.x(i, 3);
    w.y(i, 2 * n + 3) = w.y(i, 3);
    w.x(i, n + 2) = w.x(i, 2);
    w.y(i, n + 2) = w.y(i, 2);
  }
}

// Starts from the upstream channel and changes to the downstream one when its bed is higher. A
// bridge upstream is kept unless the downstream channel is a bridge too.
int channel_of(const WllElevationCall& call, const WllSet& w, int i) {
  const auto sec = [&](int c) -> const WllSection& { return core::at1(call.channels, c); };
  int k = core::at1(w.us_channel, i);
  const int out = core::at1(w.ds_channel, i);
  if (out >= 1 && out != k && !sec(out).level.empty() && !sec(k).level.empty() &&
      sec(out).level.front() > sec(k).level.front()) {
    if (!is_bridge(call, sec(k)) || is_bridge(call, sec(out))) k = out;
  }
  return k;
}

// The section's levels are taken to apply halfway along the channel. A 20 m channel with slope
// 0.01 falls 0.2, so at position 0.25 the bed is 0.2 x (0.5 - 0.25) = 0.05 higher.
double bed_offset(const WllElevationCall& call, const WllSet& w, int i, const WllSection& s) {
  const double ls = s.length * s.slope;
  if (call.external || core::at1(w.us_node, i) != core::at1(w.ds_node, i))
    return ls * (0.5 - core::at1(w.position, i));
  // The same node at both ends means the WLL is at a node, where the offset is half the fall: up
  // at the channel's upstream node, down at its downstream one.
  if (core::at1(w.us_node, i) == s.us_node) return 0.5 * ls;
  if (core::at1(w.us_node, i) == s.ds_node) return -0.5 * ls;
  core::write_console_and_log(call.log_unit, "Should not be here [no_in]");
  core::gis_exits();
}

// Steps up the section in n + 1 equal rises and sets a pair of points, one each side of the
// crossing, at each level. Here a is the bed offset and b the bed level with it included.
void method_a(const WllElevationCall& call, WllSet& w, int i, const WllSection& s, double a, double b) {
  const int n = call.additional_points;
  const int c = n + 2, last = 2 * n + 3;
  const double e1 = s.level.front(), top = s.level.back();
  const double w_top = s.storage_width.empty() ? 0.0 : s.storage_width.back();
  w.point_value(i, c) = b;
  const double d1 = distance(w, i, 1, c), d2 = distance(w, i, c, last);
  const double x1 = w.x(i, 1), y1 = w.y(i, 1), xe = w.x(i, last), ye = w.y(i, last);
  const double xc = w.x(i, c), yc = w.y(i, c);
  // The last step, l = n + 1, is the section's top. It belongs to the two ends, which get a level
  // but are not moved.
  for (int l = 1; l <= n + 1; ++l) {
    const double h = e1 + l * (top - e1) / (n + 1);
    const double width = width_at(s, h);
    double fl = 0.0, fr = 0.0;
    // With this option the section is stretched to fill the WLL: a level 6 m wide under a 14 m top
    // lies 6/14 of the way out on both sides, whatever their lengths.
    if (call.adjust_xs_width) {
      fl = fr = w_top > 0.0 ? width / w_top : 0.0;
    } else {
      // Otherwise half the true width is measured from the crossing, so 6 m on a 10 m side gives
      // 0.3. The limit of 1 keeps points from passing the WLL's ends.
      fl = d1 > kNoDistance ? std::min(0.5 * width / d1, 1.0) : 0.0;
      fr = d2 > kNoDistance ? std::min(0.5 * width / d2, 1.0) : 0.0;
    }
    if (l <= n) {
      w.x(i, c - l) = xc + fl * (x1 - xc);
      w.y(i, c - l) = yc + fl * (y1 - yc);
      w.x(i, c + l) = xc + fr * (xe - xc);
      w.y(i, c + l) = yc + fr * (ye - yc);
    }
    w.point_value(i, c - l) = h + a;
    w.point_value(i, c + l) = h + a;
  }
}

// A culvert: false when an automatic culvert WLL has a point without its offset, which
// drops the WLL.
bool method_b_culvert(const WllElevationCall& call, WllSet& w, int i, double b, Labels& labels) {
  if (call.automatic_culverts) {
    for (int j = 1; j <= core::at1(w.n_points, i); ++j) {
      // The points of an automatic culvert WLL must already hold offsets from the bed, and an
      // unset one would give a meaningless level.
      if (w.point_value(i, j) >= kUnsetBelow) continue;
      core::write_console_and_log(call.log_unit, "-99999 m_z found in wll automatic culvert");
      core::pause_simulation();
      // Zero marks the WLL as dropped, and the later loops skip it.
      core::at1(w.us_node, i) = 0;
      return false;
    }
  } else {
    const int c = core::at1(w.mid_point, i), last = core::at1(w.n_points, i);
    // Reduces the WLL to its two ends and the crossing. The crossing is copied first because it
    // may be in slot 3, which the end then takes over.
    w.x(i, 2) = w.x(i, c);
    w.y(i, 2) = w.y(i, c);
    w.x(i, 3) = w.x(i, last);
    w.y(i, 3) = w.y(i, last);
    core::at1(w.n_points, i) = 3;
    core::at1(w.mid_point, i) = 2;
  }
  for (int j = 1; j <= core::at1(w.n_points, i); ++j) {
    // An automatic WLL adds the bed level to its stored offsets, so -1.5 on a bed of 49.92 gives
    // 48.42. Any other culvert WLL is flat at the bed.
    w.point_value(i, j) = call.automatic_culverts ? w.point_value(i, j) + b : b;
    w.point_factor(i, j) = 1.0;
    labels(i, j) = 'C';
  }
  return true;
}

void method_b_other(const WllElevationCall& call, WllSet& w, int i, const WllSection& s, double a, double b,
                    Labels& labels) {
  const int c = core::at1(w.mid_point, i), last = core::at1(w.n_points, i);
  const double top = s.level.empty() ? 0.0 : s.level.back();
  const bool bridge = is_bridge(call, s), vw = vertical_wall(s);
  const double d1 = distance(w, i, 1, c), d2 = distance(w, i, c, last);
  const bool to_centre = relative_to_centre(call, s);
  // The centre's material as it was read is the reference of every point of the WLL.
  const double centre_material = std::abs(w.point_factor(i, c));
  // Factors are stored as ratios to this value. A point read with n 0.06 on a channel of n 0.03
  // becomes 2, and a factor near zero counts as not given and becomes 1.
  const double reference = to_centre ? (centre_material < kNearZero ? 1.0 : centre_material) : s.mannings_n;
  const auto normalised = [&](double v) {
    const bool zero = to_centre ? std::abs(v) < kNearZero : (v >= -kNearZero && v < kNearZero);
    return zero ? 1.0 : std::abs(v) / reference;
  };
  for (int j = 1; j <= last; ++j) {
    const bool unset = w.point_value(i, j) < kUnsetBelow;
    if (j == c) {
      if (unset || bridge || call.interpolate_bed) labels(i, j) = 'X';
      // The crossing takes the bed level, or the top for a vertical wall, even where an elevation
      // was read for it.
      w.point_value(i, j) = vw ? top : b;
      w.point_factor(i, j) = (unset || bridge) ? 1.0 : normalised(w.point_factor(i, j));
    } else if (unset || bridge) {
      labels(i, j) = 'B';
      w.point_factor(i, j) = 1.0;
      // Dividing by its side's share of the length turns a point's distance into a full section
      // width. With sides of 5 and 15 m the shares are 0.25 and 0.75, so both ends map to the
      // whole 20 m.
      double share = j < c ? d1 / (d1 + d2) : d2 / (d1 + d2);
      // Replaces the result of dividing by a length at or near zero.
      if (d1 + d2 < 0.001) share = 0.5;
      const double r = distance(w, i, j, c) / share;
      w.point_value(i, j) = vw ? top : level_of_width(s, r) + a;
    } else {
      // An elevation that was read is kept as it is, and only the factor is rescaled.
      w.point_factor(i, j) = normalised(w.point_factor(i, j));
    }
  }
}

const char* symbol_of(char label, bool centre) {
  switch (label) {
    case 'C': return kSymbolCulvert;
    case 'B': return kSymbolBridge;
    case 'X': return kSymbolBed;
    case 'A': return kSymbolPoint;
    // A blank label means that the point had its own elevation, and only then does being the
    // crossing change the symbol.
    default: return centre ? kSymbolCentre : kSymbolPoint;
  }
}

void write_points(int layer, const WllSet& w, int i, Labels& labels) {
  for (int j = 1; j <= core::at1(w.n_points, i); ++j) {
    const char label = labels(i, j);
    const std::string record = gis::cat({core::edit_f_whole(w.point_value(i, j), 10, 3), ",",
                                         core::edit_f_whole(w.point_factor(i, j), 8, 3), ",\"",
                                         std::string_view(&label, label == ' ' ? 0 : 1), "\""});
    gis_objects::write_check_point(layer, w.x(i, j), w.y(i, j), record,
                                   symbol_of(label, j == core::at1(w.mid_point, i)));
  }
}

}  // namespace

void write_wll_check_layers(const WllElevationCall& call, WllSet& w) {
  // This comes first because it can raise max_points, from which the label table below is sized.
  if (call.method_a) method_a_layout(call, w);
  // Stays 0 when the check file is not wanted; the elevations are assigned all the same.
  int layer = 0;
  if (gis_objects::check_file_wanted(call.external ? "<XWLLP>" : "<WLLP>", 0)) {
    const std::string_view title = call.external ? "Writing external 1D WLL elevation points check file..."
                                                 : "Writing 1D WLL elevation points check file...";
    core::write_console_and_log(call.log_unit, "");
    core::write_console_and_log(call.log_unit, title);
    gis_objects::write_files(call.external ? "xWLLp" : "WLLp", call.prefix, "_check", "P",
                             gis_objects::output_settings().gis_output_extension, call.log_unit, layer);
  }
  Labels labels{std::vector<char>(static_cast<std::size_t>(std::max(w.n_wll, 0)) *
                                      static_cast<std::size_t>(std::max(w.max_points, 0)),
                                  ' '),
                w.max_points};
  core::write_console_and_log(call.log_unit, "");
  core::write_console_and_log(call.log_unit, "Assigning elevations to WLL points based on processed cross-section data...");
  for (int i = 1; i <= w.n_wll; ++i) {
    if (core::at1(w.us_node, i) <= 0) continue;
    const int k = channel_of(call, w, i);
    // A WLL without a usable channel, or whose section has no levels, keeps the values it had.
    if (k < 1 || k > static_cast<int>(call.channels.size())) continue;
    const WllSection& s = core::at1(call.channels, k);
    if (s.level.empty()) continue;
    const double a = bed_offset(call, w, i, s);
    const double b = s.level.front() + a;
    if (call.method_a) {
      method_a(call, w, i, s, a, b);
      continue;
    }
    if (is_culvert(call, s)) {
      if (!method_b_culvert(call, w, i, b, labels)) continue;
    } else {
      method_b_other(call, w, i, s, a, b, labels);
    }
    if (layer > 0) write_points(layer, w, i, labels);
  }
  if (layer <= 0) return;
  // Method A points are written here in a pass of their own, which also takes in the WLLs that the
  // loop above left without elevations.
  if (call.method_a) {
    for (int i = 1; i <= w.n_wll; ++i) {
      if (core::at1(w.us_node, i) <= 0) continue;
      for (int j = 1; j <= core::at1(w.n_points, i); ++j) labels(i, j) = 'A';
      write_points(layer, w, i, labels);
    }
  }
  gis::gisCloseLayer(layer);
}

void own_wll_elevations() {
  const nr::JoldaOptions& o = nr::jolda_options();
  WllElevationCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  // Either the 1D switch or the option is enough to select Method A.
  call.method_a = nr::one_d_switches().wll_method_a || o.wll_method_a;
  call.additional_points = o.wll_additional_points;
  call.adjust_xs_width = o.wll_adjust_xs_width;
  call.automatic_culverts = o.wll_auto_culverts;
  call.interpolate_bed = o.wllp_interpolate_bed;
  call.prefix = o.check_prefix;
  nr::Network1d& net = nr::network_1d();
  call.channels.resize(static_cast<std::size_t>(std::max(net.channel_count, 0)));
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const nr::Channel1d& ch = net.channel(c);
    WllSection& s = core::at1(call.channels, c);
    s.level.assign(ch.section.level.begin(), ch.section.level.end());
    // Storage width is the fifth column. Without it the list stays empty, and width_at then
    // returns 0.
    if (ch.section.columns.size() > 4)
      s.storage_width.assign(ch.section.columns[4].begin(), ch.section.columns[4].end());
    s.length = static_cast<double>(ch.length);
    s.slope = static_cast<double>(ch.slope);
    s.mannings_n = static_cast<double>(ch.manning_n);
    s.us_node = ch.us_node;
    s.ds_node = ch.ds_node;
    s.type_code = ch.kind;
    s.type_text = ch.type;
  }
  // The shared tables are passed by reference, so the new elevations and any dropped WLL remain in
  // them after the call.
  write_wll_check_layers(call, nr::wll_tables().lines);
}

// The WLLs as processed, with their points along each line, on the WLLo check layer.
void own_wll_check_layer(int log_unit, bool method_a, bool& error) {
  const nr::JoldaOptions& o = nr::jolda_options();
  nr::Network1d& net = nr::network_1d();
  gis_objects::WllCheckInput in;
  in.log_unit = log_unit;
  // Ids are added in table order, so their positions follow the node numbers, as the next loop
  // does for channels.
  for (const nr::Node1d& n : net.nodes) in.node_ids.push_back(n.id);
  for (std::int32_t c = 1; c <= net.channel_count; ++c) in.channel_ids.push_back(net.channel(c).id);
  in.additional_points = o.wll_additional_points;
  in.method_a = method_a;
  in.prefix = o.check_prefix;
  // An error already raised by the caller is handed on as this flag; the reference itself is not
  // changed here.
  in.checks_only = error;
  gis_objects::write_wll_check_layer(in, nr::wll_tables().lines);
}

}  // namespace kivran::network_outputs
