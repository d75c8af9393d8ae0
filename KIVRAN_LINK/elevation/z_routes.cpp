// Z shape routes: the route table, cut-off types and values, and the bridge elevation.

#include "elevation/z_routes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/geometry_layer_call.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

namespace gc = geometry_control;
using core::str_contains_nocase;

using core::quoted;
using core::trimmed;

RouteCountFigures& route_count_figures() {
  static RouteCountFigures f;
  return f;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { route_count_figures().reset(); });

int route_cut_off_type_code(std::string_view type) {
  auto is = [&](std::string_view w) { return core::str_equal_nocase(type, w); };
  if (is("Depth") || is("d")) return 1;
  if (is("VxD") || is("Z0") || is("Hazard")) return 2;
  if (is("V") || is("Velocity")) return 3;
  if (is("Energy")) return 4;
  return -99;
}

void route_options(ReaderCall& rc) {
  ObjectState& o = rc.obj;
  const std::string& opt = o.options;
  o.raise = str_contains_nocase(opt, "MAX") || str_contains_nocase(opt, "RIDGE") || str_contains_nocase(opt, "RAISE");
  o.lower = str_contains_nocase(opt, "MIN") || str_contains_nocase(opt, "GULLY") || str_contains_nocase(opt, "LOWER");
  o.add = str_contains_nocase(opt, "ADD");
  rc.ko.bridge = str_contains_nocase(opt, "BRIDGE");
  if (rc.ko.bridge) {
    o.raise = o.lower = o.add = false;
    return;
  }
  if (o.lower)
    reader_fatal("ERROR 2402 - GULLY/MIN/LOWER option not available for Route.  Shape_Options(s) specified: " + trimmed(opt));
  if (o.add && o.raise)
    reader_fatal("ERROR 2403 - Cannot specify ADD option with RIDGE/MAX/RAISE option for Route.  Shape_Options(s) specified: " +
                 trimmed(opt));
}

void route_object(ReaderCall& rc, const std::string& name, std::string type, std::string values) {
  gc::RouteTable& t = *rc.call->route_table;
  const gc::KgcRunState& st = gc::kgc_run_state();
  if (core::str_is_blank(type)) type = st.route_cut_off_type;
  if (core::str_is_blank(values)) values = st.route_cut_off_value;
  const int log = rc.call->log_unit;
  for (int r = 1; r <= t.count(); ++r) {
    if (!core::str_equal_nocase(core::at1(t.names, r), name)) continue;
    if (!rc.count_only && route_cut_off_type_code(type) != core::at1(t.records, r)[2])
      reader_fatal("ERROR 2409 - Cut off types must also match when extending route with matching name.",
                   "Route Name: " + trimmed(name) + " Route Type: " + trimmed(type));
    rc.ko.route = r;
    core::write_console_and_log(log, "Extending existing Route " + quoted(core::trim(name)) + ".");
    return;
  }
  const int max_routes = rc.count_only ? 10000 : t.max_routes;
  if (t.count() + 1 > max_routes)
    reader_fatal("ERROR 2404 - Exceeded maximum allowable number of routes.  Contact " + std::string(core::kSupportContact) + ".",
                 "Maximum Routes = " + std::to_string(max_routes));
  t.names.push_back(trimmed(name).substr(0, 40));
  t.records.push_back({0, 0, 0, 0});
  t.cut_offs.emplace_back();
  t.elements.emplace_back();
  if (rc.call->routes != nullptr) rc.call->routes->push_back(t.names.back());
  rc.ko.route = t.count();
  const std::string route_text =
      quoted(core::trim(name)) + " using " + trimmed(type) + " values of " + trimmed(values);
  std::array<std::int32_t, 4>& rec = t.records.back();
  if (rc.count_only) {
    core::write_console_and_log(log, "Allocating new Route " + route_text);
    t.max_cut_offs = std::max(t.max_cut_offs, core::count_numbers_in_text(values));
    RouteCountFigures& f = route_count_figures();
    f.max_cut_offs = std::max(f.max_cut_offs, t.max_cut_offs);
    return;
  }
  core::write_console_and_log(log, "Processing new Route " + route_text);
  const int code = route_cut_off_type_code(type);
  if (code < 0)
    reader_fatal("ERROR 2405 - Invalid cut_off_type attribute specified for Route " + trimmed(name) + ".",
                 "cut_off_type = " + trimmed(type));
  rec[2] = code;
  const int n = core::count_numbers_in_text(values);
  if (n < 1)
    reader_fatal("ERROR 2406 - No cut off values specified for Route " + trimmed(name) + ".", "cut_off_values = " + values);
  if (t.max_cut_offs >= 0 && n > t.max_cut_offs)
    reader_fatal("ERROR 2407 - Number of cut off values specified for Route " + trimmed(name) + " exceeds upper limit.",
                 "cut_off_values = " + trimmed(values), "Maximum = " + std::to_string(t.max_cut_offs));
  rec[1] = n;
  const std::vector<std::string> items = core::free_form_items(values);
  std::vector<gc::RouteCutOffRecord>& slots = t.cut_offs.back();
  slots.assign(static_cast<std::size_t>(std::max(n, t.max_cut_offs)), gc::RouteCutOffRecord{});
  const double floor_depth = shape_kind_settings().cell_wet_dry_depth;
  const bool raise_depth = gc::kgc_run_settings().solver_select != 1 && code == 1;
  for (int k = 0; k < n && k < static_cast<int>(items.size()); ++k) {
    double v = 0;
    core::parse_real(items[static_cast<std::size_t>(k)], v);
    if (raise_depth) v = std::max(v, floor_depth);
    slots[static_cast<std::size_t>(k)].value = v;
  }
}

double bridge_value_from_segment(const ReaderCall& rc, double u, double v) {
  const Segment& s = rc.seg;
  const double len = std::hypot(s.ub - s.ua, s.vb - s.va);
  const double a = std::hypot(u - s.ua, v - s.va);
  const double b = std::hypot(u - s.ub, v - s.vb);
  const double reach = rc.reach + 1.0;
  double pos = 0;
  const double foot = len > 0 ? (len * len + a * a - b * b) / (2 * len) : -1.0;
  if (len > 0 && foot >= 0 && foot < len) {
    pos = foot;
  } else {
    if (std::min(a, b) >= reach) return kNull;
    pos = b < std::min(a, reach) ? len : 0.0;
  }
  return len > 0 ? s.za + (s.zb - s.za) * pos / len : s.za;
}

}  // namespace kivran::elevation
