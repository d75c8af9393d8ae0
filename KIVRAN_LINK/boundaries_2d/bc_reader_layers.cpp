// The grid's side of a 2d_bc layer command: the command's walk and stage, how each layer's
// objects are read, each object read off a layer, and the inputs of the pass of the 1D
// connection objects (CN, SC) that its HX, SX and SH/SD objects snap to.

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

#include "boundaries_2d/bc_connection_pass.h"
#include "boundaries_2d/bc_object_fields.h"
#include "boundaries_2d/bc_object_stage.h"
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

BcObjectStage& Reader::bc_objects(const bd::BcLayerCommand& c) {
  ++x_.read_gis_bc_count;
  bd::WalkSettings& ws = command_walk_;
  ws = bd::WalkSettings{};
  ws.method = c_.method;
  ws.centre_to_centre = bd::command_centre_to_centre(c.command, c_.method, c_.alignment_cc);
  ws.line_cell_variant = c_.line_cell_variant;
  ws.di = c_.grid.di;
  ws.dj = c_.grid.dj;
  if (ws.centre_to_centre && !c_.oblique_method_1)
    stop(
        "ERROR 2022 - Can only use nearest to line oblique boundary alignment for 2D BC if \"Oblique "
        "Boundary "
        "Method == ON\"");
  pending_error_2050_ = 0;
  command_objects_.reset();
  command_stage_.emplace(BcStageSettings{.rules = &bd::kGridReaderRules,
                                         .hq_total = hq_total(),
                                         .blank_hq_slope = s_.blank_hq_slope,
                                         .blank_type = s_.blank_type,
                                         .walk = &ws,
                                         .no_cells_detail = no_cells_detail()});
  command_store_ = std::make_unique<GridBcStore>(*this);
  command_counts_ = BcObjectCounts{};
  return command_objects_.emplace(*command_stage_, picker_, command_counts_, *command_store_,
                                  x_.deferred_error);
}

void Reader::bc_layer_read(const bd::BcLayer& layer, bd::BcObjectRead& read) {
  command_store_->layer(core::file_name_part(layer.path));
  read.grid_cells = true;
  if (!region_flags_.empty()) {
    read.region_flags = region_flags_.data();
    read.region_work = region_work_.data();
  }
}

void Reader::bc_layers_read() {
  rows(true);
  if (pending_error_2050_ > 0) x_.deferred_error = true;
}

bool Reader::connection_pass_inputs(ConnectionPassCall& call) {
  unit_x_.clear();
  unit_y_.clear();
  for (const BcUnit& u : units()) {
    unit_x_.push_back(u.x);
    unit_y_.push_back(u.y);
  }
  call.nodes = {x_.links.net_x, x_.links.net_y};
  call.units = {unit_x_, unit_y_};
  call.snap_tolerance = c_.snap_tolerance;
  call.blank_type = s_.blank_type;
  call.grid = &c_.grid;
  call.bed = [this](int node) {
    double bed = 0;
    node_bed(node, bed);
    return bed;
  };
  return true;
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

void Reader::open_layer_object(Object& o, const BcPlacedObject& p, const std::string& file) {
  ++x_.object_count;
  const BcObjectFields& fields = p.fields;
  if (fields.type_class != BcTypeClass::kBoundary) return;
  o = Object{};
  o.shown_type = fields.shown_type;
  o.type = fields.type;
  o.flags = fields.flags;
  o.name = fields.name;
  o.f = fields.f, o.d = fields.d, o.td = fields.td, o.a = fields.a, o.b = fields.b, o.b_read = fields.b;
  o.layer_file = file;
  o.location = "in " + file;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  o.colour = static_cast<int>(std::lround(u(rng_) * 16777215.0));
  for (const std::string& line :
       {std::string(), "Processing KIVRAN \"" + o.shown_type + "\" BC with name \"" + o.name + "\"..."})
    both(line);
}

int Reader::decided_layer_object(Object& o, const BcPlacedObject& p) {
  o.b = p.fields.b;  // as admitted: a blank HQ slope taken
  o.stored = o.type;
  o.type = p.kind;
  o.converted_qt = p.nodes == BcVirtualNodes::kLine;
  o.link_2d = p.nodes == BcVirtualNodes::kEachVertex;
  o.auto_hq = o.type == "HQ" && !bc_hq_curve_named(p.fields, hq_total());
  begin_object(o);
  return o.has_table ? o.looked_up.rows : 0;
}

void Reader::ready_layer_object(Object& o, const BcPlacedObject& p, const bd::BcShape& shape) {
  o.region = shape.region;
  o.point = shape.point;
  o.x.assign(shape.x.begin(), shape.x.end());
  o.y.assign(shape.y.begin(), shape.y.end());
  o.vertices = *shape.vertices;
  bd::BcReaderContext& L = x_.links;
  L.set_object(o.x, o.y, o.name);
  if (p.nodes == BcVirtualNodes::kLine) {
    object_node_ = virtual_node(o.x.empty() ? 0 : o.x[0], o.y.empty() ? 0 : o.y[0], false);
    for (bd::VertexLink& v : L.links) v = {object_node_, object_node_, real(1), real(0)};
  } else if (p.nodes == BcVirtualNodes::kEachVertex) {
    for (std::size_t k = 0; k < L.links.size(); ++k) {
      const int node = virtual_node(o.x[k], o.y[k], true);
      L.links[k] = {node, node, real(1), real(0)};
    }
    // A link line's weight: 2 by default, 1 under METHOD D, whose storage is the cells' own.
    if (o.a < 1.0) o.a = c_.link_2d2d_approach == 4 ? 1.0 : 2.0;
  }
  const bool hx_line = o.type == "HX" && p.nodes == BcVirtualNodes::kNone;
  if (o.type != "SX" && !hx_line && !o.auto_hq) {
    o.f = through_text(o.f, true, 1.0);
    o.d = through_text(o.d, false, 0.0);
    o.td = through_text(o.td, false, 0.0);
    o.a = through_text(o.a, false, 0.0);
    o.b = through_text(o.b, false, 0.0);
  }
  prepare_cells(o);
}

}  // namespace kivran::boundaries_2d::reader_detail
