/*
 * Turns the height tables of 1D channels or nodes into the text listing of the results file and
 * warns where area or conveyance drops as the level rises. The two item builders copy network
 * tables into SectionTableItem columns, and check_section_tables then runs one Checks object over
 * them. For channels a summary comes first, and it also stores each top-of-section area back in
 * the network through the item's pointer. The channels must therefore outlive their items. With no
 * results file open the text is dropped, but the areas are still stored and the warnings still
 * posted.
 */
#include "network_outputs/section_table_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/units.h"
#include "geometry_control/report_lines.h"
#include "network_outputs/channel_rows.h"
#include "network_outputs/fixed_fields.h"
#include "network_outputs/nwk_check_layers.h"

namespace kivran::network_outputs {

namespace {

constexpr std::size_t kBlock = 250;
constexpr int kLabelColumns = 22;  // values start in column 23

// Only these types get the wetted perimeter, roughness, hydraulic radius and conveyance rows, and
// a conveyance figure in the summary.
bool is_section_channel(std::int32_t code) { return code < 0 || code == 3; }
// These types still get their summary line and full area; only the level by level listing, with
// its warnings, is left out.
bool not_listed(std::int32_t code) { return code == 2 || code == 7 || code == 4 || code == 5 || (code >= 23 && code <= 26); }
// Types whose conveyance may fall with height without a warning.
bool conveyance_unchecked(std::int32_t code) {
  // Code 3 is a section channel too, so its conveyance row is printed but a fall in it raises no
  // warning. Negative codes stay checked.
  return code == 1 || code == 3 || code == 4 || code == 5 || (code >= 8 && code <= 20) || (code >= 22 && code <= 26);
}
bool plain_weir_widths(std::int32_t code) { return (code >= 8 && code <= 10) || (code >= 12 && code <= 16); }

// A column may be shorter than the level column or empty, as most are for nodes; a missing value
// reads as zero.
double at(const std::vector<double>& v, std::size_t l) { return l < v.size() ? v[l] : 0.0; }
// The argument is the full angle in degrees: 90 gives tan 45, which is 1.
double tan_half_degrees(double w) { return std::tan(w / 2.0 * std::numbers::pi / 180.0); }

// R and K of one level, as the conveyance check takes them.
double hydraulic_radius(const SectionTableItem& s, std::size_t l) {
  // A perimeter this small, as at the lowest level, gives a radius of zero instead of a division
  // by almost nothing.
  const double p = at(s.perimeter, l);
  return p >= 0.001001 ? at(s.area, l) / p : 0.0;
}
// With area 8, perimeter 8 and n 0.05 the radius is 1 and the result 160. A roughness of zero or
// less gives zero.
double conveyance(const SectionTableItem& s, std::size_t l) {
  const double n = at(s.n, l);
  return n > 0.0 ? at(s.area, l) * std::pow(hydraulic_radius(s, l), 2.0 / 3.0) / n : 0.0;
}

// Cuts as well as pads, so the columns after it keep their place whatever the text's length.
std::string padded(std::string_view text, std::size_t w) {
  std::string t(text.substr(0, std::min(text.size(), w)));
  t.resize(w, ' ');
  return t;
}

// Keeps a reference to the call, which must outlive the object, and a file pointer that may be
// null.
class Checks {
 public:
  explicit Checks(const SectionTableCall& call) : c_(call), file_(core::unit_file(call.unit)) {}

  void summary(std::span<SectionTableItem> items) {
    const int w = c_.channel_id_width;
    if (file_ != nullptr) {
      line();
      line();
      line("  Channel Properties at Top of Section");
      line(blanks(w - 5) + "Channel                 Elev     Depth  Stor Wid  Flow Wid        Area      Conveyance");
    }
    for (SectionTableItem& s : items) {
      // An empty table has to be skipped here, because size() - 1 below would wrap round to a huge
      // index.
      if (s.left_out || s.level.empty()) continue;
      const std::size_t m = s.level.size() - 1;
      const double W = at(s.storage_width, 0), S1 = at(s.structure_width, 0);
      const std::int32_t t = s.type_code;
      double D = s.level[m] - s.level[0], A = 0.0, ws = 0.0, wf = 0.0;
      bool depth = true;
      // Full circle from its height: D = 1.2 gives 0.25 * 1.44 * pi = 1.131. The widths stay zero,
      // being zero at the top of a circle.
      if (t == 2) {
        A = 0.25 * D * D * std::acos(-1.0);
      } else if (t == 5) {
        A = at(s.area, m);
      } else if (t == 7 || t == 8 || t == 9) {
        A = W * D;
        ws = wf = S1;
      } else if (t == 10 || (t >= 12 && t <= 19)) {
        // These types print dashes for level, depth and area, and the area stored for them is
        // zero.
        depth = false;
        ws = wf = S1;
      } else {
        A = at(s.area, m);
        ws = at(s.storage_width, m);
        wf = at(s.flow_width, m);
      }
      // Stored before the file test, so the channel gets its area even when nothing is written. It
      // replaces whatever the channel held, so a later scaling of that area is lost if this runs
      // again.
      if (s.full_area != nullptr) *s.full_area = static_cast<real>(A);
      if (file_ == nullptr) continue;
      std::string text = "  " + padded(s.id, static_cast<std::size_t>(w)) + " (" + padded(s.type_text, 8) + ")";
      text += depth && D > 0.0 ? core::edit_f(s.level[m], 10, 3) + core::edit_f(D, 10, 3) : "       ---       ---";
      text += core::edit_f(ws, 10, 2) + core::edit_f(wf, 10, 2);
      text += A > 0.0 ? core::edit_f(A, 12, 2) : "         ---";
      if (is_section_channel(t)) {
        const double n = at(s.n, m), p = at(s.perimeter, m);
        const double K = n <= 0.0 || p <= 0.0 ? 0.0 : A * c_.conveyance_k * std::pow(A / p, 2.0 / 3.0) / n;
        text += core::edit_i(rounded(K), 16);
      } else {
        text += "             ---";
      }
      line(text);
    }
  }

  void listing(const SectionTableItem& s) {
    const std::size_t m = s.level.size();
    if (!c_.nodes && not_listed(s.type_code)) return;
    if (m < 2) return;
    // A table of 600 levels goes out as 0 to 250, 250 to 500 and 500 to 600, the end of each range
    // excluded.
    for (std::size_t first = 0; first < m; first += kBlock) block(s, first, std::min(m, first + kBlock));
  }

 private:
  void line(std::string_view text = {}) {
    if (file_ != nullptr) file_->write_line(text);
  }
  // A row: its label and unit, then the values from column 23.
  void row(std::string_view label, std::string_view unit, const std::vector<double>& values, int decimals,
           bool integers = false) {
    std::string text = padded(blanks(5) + std::string(label) + std::string(unit), kLabelColumns);
    for (double v : values) text += integers ? core::edit_i(rounded(v), 10) : core::edit_f(v, 10, decimals);
    line(text);
  }
  template <class F>
  std::vector<double> values(std::size_t first, std::size_t last, F f) {
    std::vector<double> v;
    for (std::size_t l = first; l < last; ++l) v.push_back(f(l));
    return v;
  }

  // Lists levels first to last - 1. Both checks run before any text because the line count passed
  // on depends on the area result. They are made per block, so one table can raise the same
  // warning more than once.
  void block(const SectionTableItem& s, std::size_t first, std::size_t last) {
    const bool node = c_.nodes;
    const std::int32_t t = s.type_code;
    const std::string& L = c_.length_label;
    // a. the area check, b. the conveyance check
    bool area_falls = false, conveyance_falls = false;
    // A node item carries its surface area in storage_width; its area column is empty.
    const std::vector<double>& areas = node ? s.storage_width : s.area;
    // Starting at max(first, 1) lets a later block compare its first level with the last one of
    // the block before. A drop to 0.001 or less is not counted: 5.0 to 4.0 is flagged, 5.0 to 0.0
    // is not.
    if (!node || c_.storage_above_obvert_channel_width)
      for (std::size_t l = std::max<std::size_t>(first, 1); l < last; ++l)
        if (at(areas, l) < at(areas, l - 1) && at(areas, l) > 0.001) area_falls = true;
    if (!node) {
      double before = 0.0;
      for (std::size_t l = first; l < last; ++l) {
        const double k = conveyance(s, l);
        if (k < before) conveyance_falls = true;
        before = k;
      }
      if (conveyance_unchecked(t)) conveyance_falls = false;
    }
    // c. the report's line count
    int n_lines = node ? 6 : 10;
    if (area_falls) ++n_lines;
    if (first > 0) n_lines -= 2;
    geometry_control::next_report_column(n_lines, 1);
    // d. the heading
    const std::string id36 = padded(s.id, 36);
    // Taken over the whole table, not this block, since the heading describes the top of the
    // section.
    const double D = s.level.back() - s.level.front();
    const double W1 = at(s.storage_width, 0);
    if (first > 0) {
      line();
      line("  ....continuation for " + std::string(node ? "Node    " : "Channel ") + id36);
      line();
    } else if (node) {
      line();
      line();
      line("Node     " + id36);
      if (c_.manholes_all_junctions && s.manhole) line("     (Manhole)");
      line();
    } else {
      line();
      line();
      line("Channel " + id36 + "  (" + padded(s.type_text, 8) + ")");
      double ws = at(s.storage_width, s.level.size() - 1), wf = at(s.flow_width, s.level.size() - 1);
      if (t == 18) {
        // Each side moves out by a quarter of the height: a base of 3 and a height of 2 give a top
        // width of 4.
        ws = wf = D * 0.5 + W1;
      } else if (t == 19) {
        ws = wf = D * tan_half_degrees(W1);
      } else if (plain_weir_widths(t)) {
        ws = wf = W1;
      }
      line("       Top XS:    Depth:" + core::edit_f(D, 8, 2) + "    Storage Width:" + core::edit_f(ws, 7, 1) +
           "    Flow Width:" + core::edit_f(wf, 7, 1));
      line();
    }
    // e. elevations
    auto level = [&](std::size_t l) { return s.level[l]; };
    if (node) {
      row("Elevation ", L, values(first, last, level), 3);
    } else if (is_section_channel(t)) {
      // d is how far the table's lowest level stands above the channel's mean invert, and h is
      // half the fall along the channel. The table's levels are taken as those at mid length, so
      // upstream adds h and downstream subtracts it.
      const double d = s.invert == network_reader::kUnset ? 0.0 : s.level.front() - s.invert;
      const double h = 0.5 * s.length * s.slope;
      // The extra row appears only when d differs from 0, h and 2h. With length 100 and slope
      // 0.01, h is 0.5: d of 0.5 or 1.0 adds no row, d of 0.3 does.
      if (std::abs(d) > 0.001 && std::abs(d - h) > 0.001 && std::abs(d - 2 * h) > 0.001)
        row("X-S Elevation ", L, values(first, last, [&](std::size_t l) { return s.level[l] - d; }), 3);
      row("U/S Elevation ", L, values(first, last, [&](std::size_t l) { return s.level[l] + h; }), 3);
      row("Mid Elevation ", L, values(first, last, level), 3);
      row("D/S Elevation ", L, values(first, last, [&](std::size_t l) { return s.level[l] - h; }), 3);
    } else {
      row("X-S Elevation ", L, values(first, last, level), 3);
    }
    // f. warnings
    const std::string what = std::string(node ? "Node" : "Channel") + " " + std::string(core::trim_right(s.id));
    // line() does nothing without a file, while the message is posted either way.
    auto warn = [&](const std::string& text) {
      line(text);
      core::post_message(0, text, {}, {}, s.x, s.y);
    };
    if (area_falls) warn("WARNING 1079 - Area decreasing with height for " + what + " (see .jof file)");
    if (conveyance_falls)
      warn("WARNING 1080 - Conveyance decreasing with height for " + what +
           " (refer 1d_ta_tables_check.csv or .jof file)");
    // g. widths and areas
    const double D2 = s.level.size() > 1 ? s.level[1] - s.level[0] : 0.0;
    if (node) {
      row("Surface Area ", c_.area_label, values(first, last, [&](std::size_t l) { return at(s.storage_width, l); }), 1);
    } else if (t == 18) {
      row("Flow Width ", L, {W1, W1 + 0.5 * D2}, 2);
      // Trapezoid area: base 3 and height 2 give (0.5 + 3) * 2 = 7, the mean width of 3.5 times
      // the height. Only the table's first two levels are used, and listing() has made sure that
      // they exist.
      row("Flow Area ", c_.area_label, {0.0, (0.25 * D2 + W1) * D2}, 2);
    } else if (t == 19) {
      row("Flow Width ", L, {0.0, D2 * tan_half_degrees(W1)}, 2);
      // W1 is a notch angle in degrees for this type: 90 and a height of 2 give a triangle of area
      // 4.
      row("Flow Area ", c_.area_label, {0.0, D2 * D2 * tan_half_degrees(W1)}, 2);
    } else if (plain_weir_widths(t)) {
      row("Flow Width ", L, {W1, W1}, 2);
      row("Flow Area ", c_.area_label, {0.0, D2 * W1}, 2);
    } else {
      row("Storage Width ", L, values(first, last, [&](std::size_t l) { return at(s.storage_width, l); }), 2);
      row("Flow Width ", L, values(first, last, [&](std::size_t l) { return at(s.flow_width, l); }), 2);
      row("Flow Area ", c_.area_label, values(first, last, [&](std::size_t l) { return at(s.area, l); }), 2);
    }
    if (node) return;
    // h. the hydraulic columns of section channels, i. depth
    if (is_section_channel(t)) {
      row("Wetted Perim ", L, values(first, last, [&](std::size_t l) { return at(s.perimeter, l); }), 2);
      row("Manning's n", "", values(first, last, [&](std::size_t l) { return at(s.n, l); }), 3);
      row("Hydraulic Rad ", L, values(first, last, [&](std::size_t l) { return hydraulic_radius(s, l); }), 2);
      row("Conveyance ", "", values(first, last, [&](std::size_t l) { return conveyance(s, l); }), 0, true);
    }
    // Measured from the table's first level, so depths carry on through continued blocks.
    row("Depth ", L, values(first, last, [&](std::size_t l) { return s.level[l] - s.level.front(); }), 2);
  }

  const SectionTableCall& c_;
  core::UnitFile* file_ = nullptr;
};

// Values are held as real in the network and as double in the checks.
std::vector<double> widen(const std::vector<real>& v) { return {v.begin(), v.end()}; }


}  // namespace

void check_section_tables(const SectionTableCall& call, std::span<SectionTableItem> items) {
  Checks checks(call);
  if (!call.nodes) checks.summary(items);
  for (const SectionTableItem& s : items) checks.listing(s);
}

std::vector<SectionTableItem> channel_section_items(std::span<network_reader::Channel1d> channels,
                                                    std::span<const std::int32_t> order) {
  std::vector<SectionTableItem> items;
  for (std::int32_t j : output_positions(order, channels.size())) {
    if (j < 1 || static_cast<std::size_t>(j) > channels.size()) continue;
    network_reader::Channel1d& c = core::at1(channels, j);
    SectionTableItem s;
    s.id = c.id;
    s.type_text = c.type;
    s.type_code = c.kind;
    s.x = c.x;
    s.y = c.y;
    // Every height column is cut or filled with zeros to this one row count, which keeps one value
    // per level in each.
    const auto rows = static_cast<std::size_t>(hw_row_count(c));
    auto column = [&](const std::vector<real>& v) {
      std::vector<double> d = widen(v);
      d.resize(rows, 0.0);
      return d;
    };
    s.level = column(c.hw_level);
    s.storage_width = column(c.hw_width);
    s.flow_width = column(c.hw_flow_width);
    s.structure_width = {c.hw_flow_width.empty() ? 0.0 : static_cast<double>(c.hw_flow_width.front())};
    s.area = column(c.hw_area);
    s.perimeter = column(c.hw_perimeter);
    s.n = column(c.hw_n);
    // The mean of the two end inverts, 10.0 and 9.0 giving 9.5, or unset if either end is. The
    // constant is converted to real first, so that it compares equal to a value stored in that
    // type.
    s.invert = c.us_invert == real(network_reader::kUnset) || c.ds_invert == real(network_reader::kUnset)
                   ? network_reader::kUnset
                   : 0.5 * (static_cast<double>(c.us_invert) + static_cast<double>(c.ds_invert));
    s.length = c.length;
    s.slope = c.slope;
    // Points into the caller's channel, not a copy, so the span's storage must not move before the
    // summary has run.
    s.full_area = &c.culvert_full_area;
    items.push_back(std::move(s));
  }
  return items;
}

std::vector<SectionTableItem> node_section_items(std::span<const network_reader::Node1d> nodes,
                                                 std::span<const std::int32_t> order) {
  std::vector<SectionTableItem> items;
  for (std::int32_t k : output_positions(order, nodes.size())) {
    if (k < 1 || static_cast<std::size_t>(k) > nodes.size()) continue;
    const network_reader::Node1d& n = core::at1(nodes, k);
    SectionTableItem s;
    s.id = n.id;
    s.x = n.x;
    s.y = n.y;
    s.manhole = manhole_of(n).present();
    s.level = widen(n.storage.level);
    // The first storage column is the surface area; with no columns the width stays empty and
    // reads as zero.
    if (!n.storage.columns.empty()) s.storage_width = widen(n.storage.columns[0]);
    items.push_back(std::move(s));
  }
  return items;
}

}  // namespace kivran::network_outputs
