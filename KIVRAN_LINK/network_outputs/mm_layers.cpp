#include "network_outputs/mm_layers.h"
// Module data: MmLayerSettings, MmLayerHooks and the TS layer shared with the plot output.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "control_passes/output_selection.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/support_misc.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "kivran/module_reset.h"
#include "network_outputs/end_outputs_1d.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;

namespace {

MmLayerSettings g_settings;
MmLayerHooks g_hooks;
int g_shared_ts = 0;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_settings.reset();
  g_hooks.reset();
  g_shared_ts = 0;
});

constexpr double kDeg = 180.0 / 3.14159265358979323846;
constexpr double kVelocityCap = 10.0;
constexpr double kScaleFloor = 0.00001;

constexpr const char* kNodeSymbol = "    Symbol (35,16776960,  6,\"MapInfo Symbols\",16,0)";
constexpr const char* kLevelSymbol = "    Symbol (41,16776960,10,\"MapInfo Symbols\",17,0)";
constexpr const char* kRegimeNodeSymbol = "    Symbol (41,16711680,14,\"MapInfo Symbols\",17,0)";
constexpr const char* kBalanceSymbol = "    Symbol (41,16776960,18,\"MapInfo Symbols\",17,0)";
constexpr std::array<const char*, 8> kCulvertPens = {
    "Pen (30,2,10535167)", "Pen (30,2,16752848)", "Pen (40,2,16744640)", "Pen (50,2,16732328)",
    "Pen (60,2,16720016)", "Pen (70,2,14680176)", "Pen (80,2,10485920)", "Pen (110,2,16711935)"};

enum Layer { kMmH, kMmQ, kMmV, kCcA, kTs, kTsf, kTsl, kTsmb, kTsmb1d2d, kLayers };
struct LayerKind {
  const char* tag;
  const char* kind;
  const char* letters;
};
constexpr std::array<LayerKind, kLayers> kKinds = {{{"<1D_MMH>", "1d_mmH", "P"},
                                                    {"<1D_MMQ>", "1d_mmQ", "P"},
                                                    {"<1D_MMV>", "1d_mmV", "P"},
                                                    {"<1D_CCA>", "1d_ccA", "L"},
                                                    {"<TS>", "TS", "PLR"},
                                                    {"<TSF>", "TSF", "P"},
                                                    {"<TSL>", "TSL", "P"},
                                                    {"<TSMB>", "TSMB", "P"},
                                                    {"<TSMB1D2D>", "TSMB1d2d", "PR"}}};

std::string f(double v, int w, int d) { return core::edit_f(v, w, d); }
std::string i_text(std::int64_t v, int w) { return core::edit_i(v, w); }
using core::quoted;
double hours(real seconds) { return static_cast<double>(seconds) / 3600.0; }
long rounded(double v) { return std::lround(v); }

std::string wingdings(int colour, long size, long rotation) {
  return "    Symbol (232," + std::to_string(colour) + "," + i_text(size, 3) + ",\"Wingdings\",16," +
         i_text(rotation, 4) + ")";
}

struct Writer {
  const nr::Results1d& r;
  nr::Network1d& net;
  const MmLayerSettings& s;
  bool mif = true;
  std::array<int, kLayers> id{};
  int stride = 1;
  std::int32_t n_written = 0;  // value columns
  double v_scale = 0.0, q_scale = 0.0;

  bool open(Layer l) const { return id[static_cast<std::size_t>(l)] > 0; }
  int layer(Layer l) const { return id[static_cast<std::size_t>(l)]; }

  // A point object with its style (stored in MapInfo only, unless `always`) and its record.
  void point(Layer l, double x, double y, std::string_view style, bool always, const std::string& record,
             bool large) const {
    gis::GisObject obj;
    gis::gisInitialiseObject(obj);
    obj.is_point = true;
    gis::GisCoords& c = gis::gis_coords();
    c.vertex_count = 1;
    c.x[1] = x;
    c.y[1] = y;
    if (mif || always) gis::gis_layer_table()[layer(l)].mif.style1 = std::string(style);
    gis::gisWriteObject(layer(l), obj);
    write_record(l, obj, record, large);
  }
  void write_record(Layer l, const gis::GisObject& obj, const std::string& record, bool large) const {
    if (large) {
      gis::gis_record_text_large() = record;
      gis::gisWriteRecordLarge(layer(l), obj);
    } else {
      gis::gis_record_text() = record;
      gis::gisWriteRecord(layer(l), obj);
    }
  }
  // The records written as value columns: 1, 1 + s, ...
  template <class Cell>
  std::string columns(Cell cell) const {
    std::string t;
    for (std::int32_t k = 0; k < n_written; ++k) t += "," + cell(1 + k * stride);
    return t;
  }
  real series(const std::vector<real>& v, std::int32_t items, std::int32_t i, std::int32_t j) const {
    if (i > r.n_records) return real(0);
    return nr::series_value(v, items, i, j);
  }
  std::string_view pair(const std::string& v, std::int32_t items, std::int32_t i, std::int32_t j) const {
    if (i > r.n_records) return "  ";
    return nr::series_pair(v, items, i, j);
  }
};

double style_dir(double angle) {
  const double d = 90.0 - angle;
  return d < 0.0 ? d + 360.0 : d;
}

double max_abs_two_arrays(std::span<const real> a, std::span<const real> b, std::int32_t n) {
  double m = 0.0;
  for (std::int32_t i = 0; i < n && static_cast<std::size_t>(i) < a.size() && static_cast<std::size_t>(i) < b.size();
       ++i)
    m = std::max({m, std::abs(static_cast<double>(a[static_cast<std::size_t>(i)])),
                  std::abs(static_cast<double>(b[static_cast<std::size_t>(i)]))});
  return m;
}

struct Arrow {
  double x = 0.0, y = 0.0, angle = 0.0;
};

// Points a tenth of the channel (at most 10) either side of its middle, along its line.
std::array<Arrow, 2> arrow_points(const nr::Channel1d& ch) {
  const std::size_t n = std::min(ch.vertex_x.size(), ch.vertex_y.size());
  std::array<Arrow, 2> out{};
  if (n == 0) return out;
  std::vector<double> seg(n > 1 ? n - 1 : 0);
  double total = 0.0;
  for (std::size_t k = 1; k < n; ++k) {
    seg[k - 1] = static_cast<double>(gis::geom_distance(static_cast<real>(ch.vertex_x[k - 1]),
                                                        static_cast<real>(ch.vertex_y[k - 1]),
                                                        static_cast<real>(ch.vertex_x[k]), static_cast<real>(ch.vertex_y[k])));
    total += seg[k - 1];
  }
  const double d = std::min(0.1 * total, 10.0);
  const double targets[2] = {total / 2.0 - d, total / 2.0 + d};
  for (int p = 0; p < 2; ++p) {
    out[static_cast<std::size_t>(p)] = {ch.vertex_x[0], ch.vertex_y[0], 0.0};
    double before = 0.0;
    for (std::size_t k = 1; k < n; ++k) {
      if (before + seg[k - 1] < targets[p] && k + 1 < n) {
        before += seg[k - 1];
        continue;
      }
      const double dx = ch.vertex_x[k] - ch.vertex_x[k - 1], dy = ch.vertex_y[k] - ch.vertex_y[k - 1];
      const double frac = (targets[p] - before) / std::max(seg[k - 1], 0.001);
      out[static_cast<std::size_t>(p)] = {ch.vertex_x[k - 1] + frac * dx, ch.vertex_y[k - 1] + frac * dy,
                                          std::atan2(dy, dx) * kDeg};
      break;
    }
  }
  return out;
}

std::string regime_entry(std::string_view pair, double value) {
  const char marker = pair.size() > 0 ? pair[0] : ' ';
  const char letter = pair.size() > 1 ? pair[1] : ' ';
  std::string e(1, letter);
  e += ' ';
  if (marker == 'L')
    e += "(L" + std::string(core::trim(core::real_to_text_decimals(static_cast<real>(value), 3))) + ")";
  else
    e += marker;
  return std::string(core::trim_right(e));
}

std::string loss_text(std::int32_t type_code, char letter, double a, double b, double c) {
  if (type_code == 1) return f(a, 5, 2);
  if (type_code == 2 || type_code == 3 || type_code == 7) {
    if (std::string_view("CDEFHJ").find(letter) == std::string_view::npos) return {};
    return f(a, 4, 2) + "/" + f(b, 4, 2) + "/" + f(c, 4, 2);
  }
  if ((type_code >= 12 && type_code <= 20) || type_code == 22) return f(a, 4, 2) + "/" + f(b, 4, 2);
  return {};
}

// A channel's velocity or flow object of the TS layer: its extremes, the styles (shapefiles
// only) and the series.
struct TsChannelObject {
  char type;
  std::int32_t j;
  const nr::Channel1d& ch;
  Arrow at;
  std::array<double, 4> extremes;  // max, its time, min, its time (hours)
  int width;                       // of the values
  double style_sf, style_dir;
  const std::vector<real>& series;
  int colour;
  long size;
};

void ts_channel_object(const Writer& w, const TsChannelObject& o) {
  std::string rec = quoted(core::trim_right(std::string(1, o.type) + " " + o.ch.id)) + "," +
                    f(o.extremes[0], o.width, 3) + "," + f(o.extremes[1], 9, 2) + "," +
                    f(o.extremes[2], o.width, 3) + "," + f(o.extremes[3], 9, 2);
  if (!w.mif) rec += "," + f(o.style_sf, 9, 3) + "," + f(o.style_dir, 9, 3) + ",\"" + std::string(1, o.type) + "\"";
  rec += w.columns([&](std::int32_t i) { return f(w.series(o.series, w.r.n_channels, i, o.j), o.width, 3); });
  w.point(kTs, o.at.x, o.at.y, wingdings(o.colour, o.size, rounded(o.at.angle)), false, rec, true);
}

void channel_pass(Writer& w, std::int32_t j) {
  const nr::Results1d& r = w.r;
  const nr::Channel1d& ch = w.net.channel(j);
  const std::int32_t nc = r.n_channels;
  const auto col = [&](const std::vector<real>& v, int k) {
    return static_cast<double>(
        v[static_cast<std::size_t>(k) * static_cast<std::size_t>(nc) + core::index0(j)]);
  };
  const double v_min = col(r.channel_extremes, 0), v_max = col(r.channel_extremes, 1);
  const double q_min = col(r.channel_extremes, 2), q_max = col(r.channel_extremes, 3);
  const double tv_min = col(r.channel_extreme_times, 0) / 3600.0, tv_max = col(r.channel_extreme_times, 1) / 3600.0;
  const double tq_min = col(r.channel_extreme_times, 2) / 3600.0, tq_max = col(r.channel_extreme_times, 3) / 3600.0;
  // A tie takes the minimum.
  const bool v_up = std::abs(v_max) > std::abs(v_min), q_up = std::abs(q_max) > std::abs(q_min);
  const double v_peak = v_up ? v_max : v_min, tv_peak = v_up ? tv_max : tv_min;
  const double q_peak = q_up ? q_max : q_min, tq_peak = q_up ? tq_max : tq_min;
  const std::array<Arrow, 2> arrows = arrow_points(ch);
  const double angle = static_cast<double>(ch.angle);
  const double dir = style_dir(angle);
  const double v_capped = std::min(std::abs(v_peak), kVelocityCap);
  const double mx = ch.mid_x, my = ch.mid_y;

  if (w.open(kMmV)) {
    const auto size = static_cast<long>(v_capped * 50.0 / w.v_scale + 10.0);
    const auto sf = static_cast<float>(std::max(std::abs(v_peak) / w.v_scale, 0.001));
    w.point(kMmV, mx, my, wingdings(16711935, size, rounded(angle)), false,
            quoted(core::trim_right(ch.id)) + "," + f(v_peak, 9, 3) + "," + f(v_max, 9, 3) + "," +
                f(v_min, 9, 3) + "," + f(tv_peak, 9, 2) + "," + f(tv_max, 9, 2) + "," + f(tv_min, 9, 2) +
                "," + f(sf, 9, 2) + "," + f(static_cast<float>(dir), 9, 2),
            false);
  }
  if (w.open(kTs))
    ts_channel_object(w, {'V', j, ch, arrows[0], {v_max, tv_max, v_min, tv_min}, 9,
                          std::max(std::abs(v_peak) / w.v_scale, 0.001), dir, r.v_series, 16711935,
                          static_cast<long>(v_capped * 4.0 + 5.0)});
  const long regime_size = rounded(2.0 * v_capped + 5.0);
  const std::string regime_sf = std::string(core::trim(core::int_to_text(static_cast<std::int32_t>(regime_size))));
  if (w.open(kTsf)) {
    std::string rec = quoted(core::trim_right("C " + ch.id)) + "," + regime_sf + ",\"C\"";
    rec += w.columns([&](std::int32_t i) {
      return quoted(
          core::trim_right(regime_entry(w.pair(r.flow_regime_series, nc, i, j),
                                        static_cast<double>(w.series(r.flow_regime_values, nc, i, j)))));
    });
    w.point(kTsf, mx, my,
            "    Symbol (35,16711680," + i_text(static_cast<long>(2.0 * v_capped + 5.0), 3) +
                ",\"MapInfo Symbols\",16,   0)",
            false, rec, true);
  }
  if (w.open(kTsl)) {
    std::string rec = quoted(core::trim_right("C " + ch.id)) + "," + regime_sf;
    rec += w.columns([&](std::int32_t i) {
      const std::string_view p = w.pair(r.flow_regime_series, nc, i, j);
      const char letter = p.size() > 1 ? p[1] : ' ';
      double loss[3] = {0.0, 0.0, 0.0};
      if (i <= r.n_records)
        for (std::size_t m = 0; m < 3; ++m)
          loss[m] = static_cast<double>(
              r.loss_series[3 * (core::index0(i) * static_cast<std::size_t>(nc) + core::index0(j)) + m]);
      return quoted(core::trim_right(core::trim_right(
          std::string(1, letter) + " " + loss_text(ch.kind, letter, loss[0], loss[1], loss[2]))));
    });
    w.point(kTsl, mx, my,
            "    Symbol (35,16711680," + i_text(static_cast<long>(2.0 * v_capped + 5.0), 3) +
                ",\"MapInfo Symbols\",10,   0)",
            false, rec, true);
  }
  if (w.open(kMmQ)) {
    double dh = 0.0;
    const std::int32_t u = ch.us_node, d = ch.ds_node;
    if (u >= 1 && d >= 1) {
      const auto wet = [&](std::int32_t n) {
        return r.h_max(n) > w.net.node(n).bed_level + static_cast<real>(w.s.wet_depth_1d);
      };
      if (wet(u) || wet(d)) dh = static_cast<double>(r.h_max(u) - r.h_max(d));
    }
    const double slope = 100.0 * dh / std::max(static_cast<double>(ch.length), 0.001);
    w.point(kMmQ, mx, my,
            wingdings(65535, static_cast<long>(std::abs(q_peak) * 50.0 / w.q_scale + 10.0), rounded(angle)),
            false,
            quoted(core::trim_right(ch.id)) + "," + f(q_peak, 16, 3) + "," + f(q_max, 16, 3) + "," +
                f(q_min, 16, 3) + "," + f(tq_peak, 9, 2) + "," + f(tq_max, 9, 2) + "," + f(tq_min, 9, 2) +
                "," + f(dh, 9, 3) + "," + f(slope, 9, 3) + "," +
                f(std::max(std::abs(q_peak) / w.q_scale, 0.001), 9, 3) + "," + f(dir, 9, 3),
            false);
  }
  if (w.open(kTs))
    ts_channel_object(w, {'Q', j, ch, arrows[1], {q_max, tq_max, q_min, tq_min}, 16,
                          std::max(std::abs(q_peak) / w.q_scale, 0.001), dir, r.q_series, 65535,
                          static_cast<long>(std::abs(q_peak) * 20.0 / w.q_scale + 5.0)});
  const double full = static_cast<double>(ch.culvert_full_area);
  if (w.open(kCcA) && full > 0.0001) {
    const double area_max = col(r.culvert_extremes, 0), t_full = col(r.culvert_extremes, 1);
    const double t_10pc = col(r.culvert_extremes, 2);
    const double sur_duration = col(r.surcharge, 0), sur_first = col(r.surcharge, 1);
    const long p = rounded(100.0 * area_max / full);
    long cls = p == 0 ? 0 : p == 100 ? 6 : (p - 1) / 20 + 1;
    if (cls < 0 || cls > 6) cls = 7;
    gis::GisObject obj;
    gis::gisInitialiseObject(obj);
    obj.is_pline = true;
    gis::GisCoords& c = gis::gis_coords();
    const std::size_t n = std::min(ch.vertex_x.size(), ch.vertex_y.size());
    c.vertex_count = static_cast<int>(n);
    for (std::size_t k = 0; k < n; ++k) {
      c.x[k + 1] = ch.vertex_x[k];
      c.y[k + 1] = ch.vertex_y[k];
    }
    if (w.mif) gis::gis_layer_table()[w.layer(kCcA)].mif.style1 = "    " + std::string(kCulvertPens[static_cast<std::size_t>(cls)]);
    gis::gisWriteObject(w.layer(kCcA), obj);
    w.write_record(kCcA, obj,
                   quoted(core::trim_right(ch.id)) + "," + f(100.0 * area_max / full, 4, 0) + "," +
                       f(100.0 * t_full / std::max(t_10pc, 0.000001), 4, 0) + "," + f(area_max, 10, 3) + "," +
                       f(full, 10, 3) + "," + f(t_full / 3600.0, 10, 3) + "," + f(t_10pc / 3600.0, 10, 3) +
                       "," + f(w.s.surcharge_cutoff_depth, 10, 3) + "," + f(sur_duration / 3600.0, 10, 3) +
                       "," + f(100.0 * sur_duration / std::max(t_full, 0.000001), 4, 0) + "," +
                       f(sur_first / 3600.0, 10, 3),
                   false);
  }
}

// Peak (largest magnitude, first wins), mean magnitude and mean over every stored record.
std::array<double, 3> balance_stats(const std::vector<real>& v, std::int32_t items, std::int32_t n_records,
                                    std::int32_t k) {
  double peak = 0.0, abs_sum = 0.0, sum = 0.0;
  for (std::int32_t i = 1; i <= n_records; ++i) {
    const double e = static_cast<double>(nr::series_value(v, items, i, k));
    if (std::abs(e) > std::abs(peak)) peak = e;
    abs_sum += std::abs(e);
    sum += e;
  }
  const double n = std::max(n_records, 1);
  return {abs_sum / n, peak, sum / n};
}

std::string balance_record(const Writer& w, const nr::Node1d& node, const std::vector<real>& v, std::int32_t k) {
  const std::int32_t items = w.r.n_nodes;
  const std::array<double, 3> st =
      v.empty() ? std::array<double, 3>{} : balance_stats(v, items, w.r.n_records, k);
  return quoted(core::trim_right(node.id)) + "," + f(st[0], 15, 2) + "," + f(st[1], 15, 2) + "," +
         f(st[2], 15, 2) + "," + f(0.0, 15, 2) +
         w.columns([&](std::int32_t i) { return f(v.empty() ? 0.0 : w.series(v, items, i, k), 15, 2); });
}

void node_pass(Writer& w, std::int32_t k) {
  const nr::Results1d& r = w.r;
  nr::Node1d& node = w.net.node(k);
  const std::int32_t nn = r.n_nodes;
  const double h_max = static_cast<double>(r.h_max(k)), h_min = static_cast<double>(r.h_min(k));
  const double t_max = hours(r.node_extreme_times[static_cast<std::size_t>(nn) + core::index0(k)]);
  const double t_min = hours(core::at1(r.node_extreme_times, k));
  if (w.open(kMmH)) {
    const double wet = w.s.wet_depth_1d;
    double drop = -99999.0;
    for (std::int32_t c : node.channels) {
      if (c < 1 || c > w.net.channel_count) continue;
      const nr::Channel1d& ch = w.net.channel(c);
      if (ch.excluded_from_dh || ch.ds_node != k || ch.us_node < 1) continue;
      const std::int32_t u = ch.us_node;
      if (static_cast<double>(r.h_max(u)) > static_cast<double>(w.net.node(u).bed_level) + wet &&
          h_max > static_cast<double>(node.bed_level) + wet)
        drop = std::max(drop, static_cast<double>(r.h_max(u)) - h_max);
    }
    const double dh = drop < -99998.0 ? 0.0 : drop;
    w.point(kMmH, node.x, node.y, kNodeSymbol, true,
            quoted(core::trim_right(node.id)) + "," + f(h_max, 11, 4) + "," + f(h_min, 11, 4) + "," +
                f(t_max, 9, 2) + "," + f(t_min, 9, 2) + "," + f(dh, 9, 3),
            false);
  }
  if (w.open(kTs)) {
    std::string rec = quoted(core::trim_right("H " + node.id)) + "," + f(h_max, 11, 3) + "," +
                      f(t_max, 9, 2) + "," + f(h_min, 11, 3) + "," + f(t_min, 9, 2);
    if (!w.mif) rec += "," + f(1.0, 9, 3) + "," + f(0.0, 9, 3) + ",\"H\"";
    rec += w.columns([&](std::int32_t i) { return f(w.series(r.h_series, nn, i, k), 11, 3); });
    w.point(kTs, node.x, node.y, kLevelSymbol, true, rec, true);
  }
  if (w.open(kTsf)) {
    std::string rec = quoted(core::trim_right("N " + node.id)) + ",14,\"N\"";
    rec += w.columns([&](std::int32_t i) {
      return quoted(
          core::trim_right(regime_entry(w.pair(r.node_regime_series, nn, i, k),
                                        static_cast<double>(w.series(r.node_flow_regime_values, nn, i, k)))));
    });
    w.point(kTsf, node.x, node.y, kRegimeNodeSymbol, true, rec, true);
  }
  if (w.open(kTsmb)) w.point(kTsmb, node.x, node.y, kBalanceSymbol, true, balance_record(w, node, r.mb_error_series, k), true);
}

void tsmb_1d2d_pass(Writer& w) {
  core::need(g_hooks.write_node_cell_collection, "The 1D/2D mass-balance cell layer is");
  if (g_hooks.prepare_node_cells != nullptr) g_hooks.prepare_node_cells();
  for (std::int32_t k : w.r.node_output_order) {
    const std::int32_t m = g_hooks.write_node_cell_collection(w.layer(kTsmb1d2d), k);
    if (m < 1) continue;
    const nr::Node1d& node = w.net.node(k);
    const std::string rec = balance_record(w, node, w.r.mb_1d2d_error_series, k);
    // The cells' region (one polygon a cell in a shapefile) and the node's point each carry
    // the node's record: two objects a GIS draws, where a collection of both draws nothing.
    gis::GisObject obj;
    gis::gisInitialiseObject(obj);
    obj.is_region = true;
    for (std::int32_t c = 0; c < (w.mif ? 1 : m); ++c) w.write_record(kTsmb1d2d, obj, rec, true);
    if (w.mif) gis::gis_layer_table()[w.layer(kTsmb1d2d)].mif.style2 = "";
    w.point(kTsmb1d2d, node.x, node.y, kBalanceSymbol, false, rec, true);
  }
}

}  // namespace

MmLayerSettings& mm_layer_settings() { return g_settings; }
MmLayerHooks& mm_layer_hooks() { return g_hooks; }
int& shared_ts_layer() { return g_shared_ts; }

void write_1d_mm_layers(int log_unit) {
  const nr::Results1d& r = nr::results_1d();
  Writer w{r, nr::network_1d(), g_settings};
  const gis_objects::OutputSettings& out = gis_objects::output_settings();
  w.mif = out.gis_output_format == gis_objects::kFormatMapInfo;
  const std::string prefix = nr::output_file_names().prefix_1d;
  const std::int32_t n = std::max(r.n_records, 1);
  // Without a channel or a node to show (a 2D model whose boundary lines made hidden nodes)
  // there is no layer to write.
  const bool anything = !r.channel_output_order.empty() || !r.node_output_order.empty();
  for (std::size_t l = 0; l < kLayers && anything; ++l) {
    if (!control_passes::ts_output_wanted(kKinds[l].tag)) continue;
    if (l == kTsmb1d2d && g_settings.command_source_is_jcf) continue;
    if (l == kTs && g_shared_ts > 0) {
      if (gis::gis_layer_table()[g_shared_ts].open) gis::gisCloseLayer(g_shared_ts);
      g_shared_ts = 0;
    }
    gis_objects::write_files(kKinds[l].kind, prefix, "", kKinds[l].letters, out.gis_output_extension, log_unit,
                             w.id[l], n, static_cast<double>(r.first_record_time),
                             static_cast<double>(r.record_interval) * 3600.0);
    if (l >= kTs) w.stride = gis_objects::time_series_columns().stride;
  }
  w.n_written = (n - 1) / w.stride + 1;
  w.v_scale = std::min(max_abs_two_arrays(std::span(r.channel_extremes).subspan(std::size_t(r.n_channels)),
                                          r.channel_extremes, r.n_channels),
                       kVelocityCap);
  w.v_scale = std::max(w.v_scale, kScaleFloor);
  w.q_scale = std::max(max_abs_two_arrays(std::span(r.channel_extremes).subspan(3 * std::size_t(r.n_channels)),
                                          std::span(r.channel_extremes).subspan(2 * std::size_t(r.n_channels)),
                                          r.n_channels),
                       kScaleFloor);
  for (std::int32_t j : r.channel_output_order) channel_pass(w, j);
  for (std::int32_t k : r.node_output_order) node_pass(w, k);
  if (w.open(kTsmb1d2d)) tsmb_1d2d_pass(w);
  for (std::size_t l = 0; l < kLayers; ++l) {
    if (w.id[l] <= 0) continue;
    if (l == kTs && g_settings.ts_shared_with_plot) {
      g_shared_ts = w.id[l];
      continue;
    }
    gis::gisCloseLayer(w.id[l]);
  }
  core::write_console_and_log(log_unit, "Finished writing 1D GIS output.");
}

void write_1d_mm_layers_at_output(int, std::span<double>, std::span<double>, std::span<std::int32_t>) {
  // Nothing to write until the 1D set-up has sized the store.
  if (nr::results_1d().max_records < 1) return;
  write_1d_mm_layers(nr::one_d_settings().log_unit);
}

}  // namespace kivran::network_outputs
