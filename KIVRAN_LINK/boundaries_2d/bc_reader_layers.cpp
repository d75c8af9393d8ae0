// The boundary control reader's 2d_bc layers: the layer walk, each object read off a layer,
// and the 1D connection objects (CN, SC) that its HX, SX and SH/SD objects snap to.

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_detail.h"
#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"

namespace kivran::boundaries_2d::reader_detail {

void Reader::layer_command(const std::string& cmd, const std::string& value) {
  std::vector<bd::BcLayer> layers = bd::open_bc_layers(value, folder_, c_.log_unit);
  ++x_.read_gis_bc_count;
  bd::WalkSettings ws;
  ws.method = c_.method;
  ws.centre_to_centre = bd::command_centre_to_centre(cmd, c_.method, c_.alignment_cc);
  ws.line_cell_variant = c_.line_cell_variant;
  ws.di = c_.grid.di;
  ws.dj = c_.grid.dj;
  if (ws.centre_to_centre && !c_.oblique_method_1)
    stop(
        "ERROR 2022 - Can only use nearest to line oblique boundary alignment for 2D BC if \"Oblique "
        "Boundary "
        "Method == ON\"");
  connection_pass(layers);
  pending_error_2050_ = 0;
  for (bd::BcLayer& layer : layers) {
    bd::BcObjectRead read;
    read.id = layer.id;
    read.log_unit = c_.log_unit;
    read.grid_cells = true;
    if (!region_flags_.empty()) {
      read.region_flags = region_flags_.data();
      read.region_work = region_work_.data();
    }
    bd::BcObject o;
    for (;;) {
      const bool found = bd::next_bc_object(read, o);
      if (read.error_flag) x_.deferred_error = true;
      if (!found) break;
      layer_object(o, ws, core::file_name_part(layer.path));
    }
  }
  bd::close_bc_layers(layers);
  rows(true);
  if (pending_error_2050_ > 0) x_.deferred_error = true;
  connection_check();
  if (x_.deferred_error) bd::stop_for_deferred_errors(c_.log_unit);
}

void Reader::connection_pass(const std::vector<bd::BcLayer>& layers) {
  bd::BcReaderContext& L = x_.links;
  L.connections.clear();
  sc_value_.clear();
  std::vector<double> unit_x, unit_y;
  for (const BcUnit& u : units()) {
    unit_x.push_back(u.x);
    unit_y.push_back(u.y);
  }
  const bd::SnapPoints node_points{L.net_x, L.net_y}, unit_points{unit_x, unit_y};
  for (std::size_t n = 0; n < layers.size(); ++n) {
    both("...Reading coordinates of any 1D connections from Layer " + itext(static_cast<long long>(n) + 1));
    bd::BcObjectRead read;
    read.id = layers[n].id;
    read.log_unit = c_.log_unit;
    bd::BcObject o;
    while (bd::next_bc_object(read, o)) {
      std::string type = core::str_upper(core::trim(o.bc.type));
      if (type.empty()) type = core::str_upper(core::trim(s_.blank_type));
      const bool cn = type == "CN" || type == "EC", sc = type == "SC";
      if ((cn || sc) && !o.x.empty()) {
        bd::BcConnection e;
        const std::size_t last = o.x.size() - 1;
        const std::span<const double> lx = o.x, ly = o.y;
        double value = 0;
        if (cn) {
          if (!bd::cn_line_connection(lx, ly, node_points, unit_points, c_.snap_tolerance,
                                      std::string(core::trim(o.bc.name)), o.bc.f, e)) {
            x_.deferred_error = true;
            continue;
          }
          node_bed(e.node, value);
        } else {
          e.kind = 1;
          std::size_t far = last;
          if (const int node = bd::connection_line_node(lx, ly, node_points, unit_points, c_.snap_tolerance, far);
              node > 0) {
            e.node = node;
            e.x = o.x[far];
            e.y = o.y[far];
            node_bed(node, value);
          } else {
            // An SC to a cell: its far end in the grid's own axes.
            e.x = o.x[0];
            e.y = o.y[0];
            const bd::SizingGrid& g = c_.grid;
            const double dx = o.x[last] - g.x0, dy = o.y[last] - g.y0;
            e.f = static_cast<real>(dx * std::cos(g.angle) + dy * std::sin(g.angle));
            value = dy * std::cos(g.angle) - dx * std::sin(g.angle);
          }
        }
        bd::check_connection_room(L.connections.size(), bd::kMaxConnectionsClassic);
        L.connections.push_back(e);
        sc_value_.push_back(value);
      }
    }
    both("Found" + core::pad_left(itext(static_cast<long long>(L.connections.size())), 6) +
         " 1D connections");
    gis::gisGotoBeginningOfData(layers[n].id);
  }
}

void Reader::connection_check() {
  if (x_.deferred_error) return;
  if (bd::report_unused_connections(x_.links, s_.unused_connection_is_error, c_.log_unit)) x_.deferred_error = true;
}

int Reader::virtual_node(double x, double y, bool reuse) {
  x_.virtual_node_base = static_cast<int>(nodes().size() + units().size());
  if (reuse) {
    for (std::size_t k = 0; k < x_.virtual_xy.size(); ++k)
      if (std::fabs(x_.virtual_xy[k].first - x) < c_.snap_tolerance &&
          std::fabs(x_.virtual_xy[k].second - y) < c_.snap_tolerance)
        return static_cast<int>(nodes().size() + units().size() + k + 1);
  }
  x_.virtual_xy.emplace_back(x, y);
  ++x_.virtual_nodes;
  return static_cast<int>(nodes().size() + units().size()) + x_.virtual_nodes;
}

void Reader::layer_object(const bd::BcObject& r, const bd::WalkSettings& ws, const std::string& file) {
  ++x_.object_count;
  Object o;
  o.shown_type = std::string(core::trim(r.bc.type));
  o.type = core::str_upper(o.shown_type);
  const double fx = r.x.empty() ? core::kNoLocation : r.x[0], fy = r.y.empty() ? core::kNoLocation : r.y[0];
  if (o.type.empty() && !core::trim(s_.blank_type).empty()) {
    o.shown_type = std::string(core::trim(s_.blank_type));
    o.type = core::str_upper(o.shown_type);
    core::post_message(1, "CHECK 2240 - 2D BC object has no Type specified, using default of " + o.shown_type,
                       {}, {}, fx, fy);
  }
  static constexpr std::string_view kQuiet[] = {"CN", "SC", "CD", "IG", "ZP", "EC"};
  if (std::find(std::begin(kQuiet), std::end(kQuiet), o.type) != std::end(kQuiet)) return;
  o.flags = r.bc.flags;
  o.name = std::string(core::trim(r.bc.name));
  o.f = r.bc.f, o.d = r.bc.d, o.td = r.bc.td, o.a = r.bc.a, o.b = r.bc.b, o.b_read = r.bc.b;
  o.region = r.region;
  o.point = r.point;
  o.layer_file = file;
  o.location = "in " + file;
  o.x = r.x;
  o.y = r.y;
  for (const bd::WalkVertex& v : r.vertices)
    o.vertices.push_back({v.i, v.j, o.region ? 0.0 : v.u, o.region ? 0.0 : v.v});
  std::uniform_real_distribution<double> u(0.0, 1.0);
  o.colour = static_cast<int>(std::lround(u(rng_) * 16777215.0));
  for (const std::string& line :
       {std::string(), "Processing KIVRAN \"" + o.shown_type + "\" BC with name \"" + o.name + "\"..."})
    both(line);
  if (o.region && (o.type == "QT" || o.type == "HX"))
    stop_located("ERROR 2242 - Region objects not supported for 2D BC object with type " + o.type, fx, fy);
  if (o.type == "HQ" && o.b <= 0 && o.name.empty() && s_.blank_hq_slope > 0) {
    o.b = s_.blank_hq_slope;
    core::post_message(1, bd::blank_hq_slope_used(o.b), {}, {}, fx, fy);
  }
  if (o.type == "HQ" && o.b <= 0 && o.name.empty())
    stop_located("ERROR 2234 - HQ boundary has zero slope and a blank boundary name.", fx, fy);
  if (o.type.empty()) {
    core::post_message(1, "ERROR 2017 - 2D BC object has no Type specified.", "BC Name = " + o.name, {}, fx,
                       fy);
    x_.deferred_error = true;
    return;
  }
  o.stored = o.type;
  o.converted_qt = o.type == "QT" && !str_contains_nocase(o.flags, "A");
  o.link_2d = o.type == "2D";
  bd::BcReaderContext& L = x_.links;
  L.set_object(o.x, o.y, o.name);
  if (o.converted_qt || o.link_2d) {
    if (o.converted_qt && o.a < 1.0) o.a = 5.0;
    // A link line's weight: 2 by default, 1 under METHOD D, whose storage is the cells' own.
    if (o.link_2d && o.a < 1.0) o.a = c_.link_2d2d_approach == 4 ? 1.0 : 2.0;
    o.type = "HX";
    if (o.converted_qt) {
      object_node_ = virtual_node(o.x.empty() ? 0 : o.x[0], o.y.empty() ? 0 : o.y[0], false);
      for (bd::VertexLink& v : L.links) v = {object_node_, object_node_, real(1), real(0)};
    } else {
      for (std::size_t k = 0; k < L.links.size(); ++k) {
        const int node = virtual_node(o.x[k], o.y[k], true);
        L.links[k] = {node, node, real(1), real(0)};
      }
    }
  }
  o.auto_hq =
      o.type == "HQ" && ((!c_.grid_solver && o.b > 0) || (c_.grid_solver && c_.velix_hq_total && o.b > 0) ||
                         (c_.grid_solver && !c_.velix_hq_total));
  const bool hx_line = o.type == "HX" && !o.converted_qt && !o.link_2d;
  if (o.type != "SX" && !hx_line && !o.auto_hq) {
    o.f = through_text(o.f, true, 1.0);
    o.d = through_text(o.d, false, 0.0);
    o.td = through_text(o.td, false, 0.0);
    o.a = through_text(o.a, false, 0.0);
    o.b = through_text(o.b, false, 0.0);
  }
  process(o, ws);
}

}  // namespace kivran::boundaries_2d::reader_detail
