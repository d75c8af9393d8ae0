#include "network_reader/wll_layer.h"

#include <algorithm>
#include <cmath>

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_record_items.h"
#include "kivran/module_reset.h"
#include "network_reader/layer_objects.h"
#include "network_reader/phase_services.h"

namespace kivran::network_reader {

namespace {

WllTables g_wll;
WllTables g_x1d_wll;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_wll.reset();
  g_x1d_wll.reset();
});

constexpr double kNoSplit = 99999.0;  // a dMin of a millimetre or less splits nothing
constexpr int kMaxRegionCorners = 4;

std::string six(std::int32_t n) { return core::edit_i(n, 6); }

[[noreturn]] void internal_stop(std::string_view where) {
  core::post_message(1, "Should not be here [" + std::string(where) + "]" + gis::support_request());
  core::gis_exits();
}

// The record's dMin: false, with its message, when it is missing or not a number.
bool read_d_min(const std::string& record, double& d_min, bool& error) {
  gis_objects::RecordItems items(record);
  double v = 0.0;
  items.real_item(v);
  if (items.ok()) {
    d_min = v <= 0.001 ? kNoSplit : v;
    return true;
  }
  core::post_message(1, items.status() == gis_objects::RecordItems::Status::kMissing
                            ? "ERROR 1219 - End of File encountered reading WLL layer."
                            : "ERROR 1218 - Reading WLL layer.  If using WLL Approach == Method B, the dMin attribute is "
                              "required.");
  error = true;
  return false;
}

void store_wll(WllTables& w, const std::vector<double>& x, const std::vector<double>& y, double d_min, bool method_a) {
  const int i = w.running + 1;
  const int n = static_cast<int>(x.size());
  if (i > w.lines.n_wll || n > w.lines.max_points) internal_stop("WLL tables too small");
  w.running = i;
  core::at1(w.lines.n_points, i) = n;
  for (int k = 1; k <= n; ++k) {
    w.lines.x(i, k) = core::at1(x, k);
    w.lines.y(i, k) = core::at1(y, k);
  }
  if (!method_a) w.lines.point_value(i, 1) = d_min;
}

}  // namespace

void WllExtent::widen(double x, double y) {
  x_min = std::min(x_min, x);
  y_min = std::min(y_min, y);
  x_max = std::max(x_max, x);
  y_max = std::max(y_max, y);
}

void WllTables::size(std::int32_t wlls, std::int32_t max_points, std::int32_t layer_wlls, std::int32_t layer_regions) {
  lines.resize(std::max(wlls, 0), std::max(max_points, 3));
  total = layer_wlls;
  running = 0;
  regions.clear();
  region_total = layer_regions;
}

WllTables& wll_tables() { return g_wll; }
WllTables& x1d_wll_tables() { return g_x1d_wll; }

std::int32_t wll_point_count(const std::vector<double>& x, const std::vector<double>& y, double d_min) {
  const std::size_t n = x.size();
  std::int32_t points = std::max<std::int32_t>(static_cast<std::int32_t>(n), 3);
  for (std::size_t k = 1; k < n; ++k) {
    const double length = static_cast<double>(gis::geom_distance(static_cast<real>(x[k - 1]), static_cast<real>(y[k - 1]),
                                                                 static_cast<real>(x[k]), static_cast<real>(y[k])));
    points += static_cast<std::int32_t>(std::trunc((length - 0.001) / d_min));
  }
  return points;
}

std::int32_t automatic_wll_slots(std::int32_t n_vertices, double length) {
  return (n_vertices >= 2 && length >= kAutomaticWllMinLength) ? 2 * n_vertices - 1 : 0;
}

double polyline_length(const std::vector<double>& x, const std::vector<double>& y) {
  double length = 0.0;
  for (std::size_t v = 1; v < x.size() && v < y.size(); ++v)
    length += static_cast<double>(gis::geom_distance(static_cast<real>(x[v - 1]), static_cast<real>(y[v - 1]),
                                                     static_cast<real>(x[v]), static_cast<real>(y[v])));
  return length;
}

void read_wll_layer(WllLayerCall& call, bool& error) {
  core::write_console_and_log(call.log_unit, "Looking for 1D WLL lines and polylines...");
  int layer = gis::OpenGIS(call.file, "", "I ", false);
  gis::gisReadHeader(layer);
  WllTables& w = call.tables != nullptr ? *call.tables : g_wll;
  std::int32_t layer_wlls = 0, layer_regions = 0;
  LayerObject o;
  while (next_layer_object(layer, o)) {
    const bool line = o.line;
    if ((!line && !o.region) || o.x.empty()) continue;
    double d_min = kNoSplit;
    if (!call.method_a && !read_d_min(o.record, d_min, error)) {
      gis::gisCloseLayer(layer);
      return;
    }
    const std::vector<double>& vx = o.x;
    const std::vector<double>& vy = o.y;
    const int n = o.n();
    if (line) {
      ++layer_wlls;
      if (!call.counting) {
        store_wll(w, vx, vy, d_min, call.method_a);
      } else if (!call.method_a) {
        call.counts->max_points = std::max(call.counts->max_points, wll_point_count(vx, vy, d_min));
        for (int k = 0; k < n; ++k) g_wll.extent.widen(vx[static_cast<std::size_t>(k)], vy[static_cast<std::size_t>(k)]);
      } else if (n > 3) {
        core::post_message(1, "ERROR 1211 - WLL using Method A has more than three vertices (nodes).", {}, {}, vx[0],
                           vy[0]);
        error = true;
      }
      continue;
    }
    // The region reader gives each ring its closing vertex and one slot more.
    ++layer_regions;
    if (call.counting) continue;
    const int corners = n - 2;
    if (corners > kMaxRegionCorners) {
      core::post_message(1, "ERROR 1212 - WLL region has more than four vertices (nodes).", {}, {}, vx[0], vy[0]);
      error = true;
      continue;
    }
    WllRegion& r = w.regions.emplace_back();
    r.corners = std::max(corners, 0);
    r.x.assign(vx.begin(), vx.begin() + r.corners);
    r.y.assign(vy.begin(), vy.begin() + r.corners);
  }
  if (call.counting) {
    call.counts->wlls += layer_wlls;
    call.counts->regions += layer_regions;
    core::write_console_and_log(call.log_unit,
                                "Found" + six(layer_wlls) + " new WLLs.  Total WLLs found:" + six(call.counts->wlls));
    core::write_console_and_log(call.log_unit, "Found" + six(layer_regions) +
                                                   " new WLL regions.  Total regions found:" + six(call.counts->regions));
  } else {
    if (w.running > layer_wlls)
      core::write_console_and_log(call.log_unit, " Read WLLs" + six(w.running - layer_wlls + 1) + " to" +
                                                     six(w.running) + " of" + six(w.total) + ".");
    const auto stored = static_cast<std::int32_t>(w.regions.size());
    if (stored > layer_regions)
      core::write_console_and_log(call.log_unit, " Read WLL regions" + six(stored - layer_regions + 1) + " to" +
                                                     six(stored) + " of" + six(w.region_total) + ".");
  }
  gis::gisCloseLayer(layer);
}

void read_wll_layer_file(int log_unit, const std::string& file, bool method_a, bool& error) {
  WllLayerCall call;
  call.log_unit = log_unit;
  call.file = file;
  call.method_a = method_a;
  read_wll_layer(call, error);
}

}  // namespace kivran::network_reader
