/*
 * Writes check layers from the quadtree model that qt_model() holds. Plot-output locations go to
 * layers opened elsewhere, while the 1D to 2D links go to a layer that is made, filled and closed
 * within one call. For each object the shape is written first, then its attributes are put in the
 * shared gis_record_text() buffer and written, so that sequence must be finished before the next
 * object starts. A layer id of 0 or less means there is nothing to write to, and the object or the
 * whole layer is passed over.
 */
#include "quadtree_results/qt_po_check_layers.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>

#include "cell_selection/fixed_format.h"
#include "cell_selection/po_regions.h"
#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_po_check.h"
#include "commands/pass2_records.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/text.h"
#include "core/units.h"
#include "cell_selection/qt_elements.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/empty_templates.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "quadtree_results/qt_po_locations.h"
#include "time_step/po_types.h"

namespace kivran::quadtree_results {

using cell_selection::QtPoObject;

void write_qt_check_regions(int /*log_unit*/) {
  const commands::PlotObjectLayers& layers = commands::plot_object_layers();
  const int ids[3] = {layers.point_layer, layers.line_layer, cell_selection::po_region_layer()};
  for (const QtPoObject& o : cell_selection::qt_model().po_objects) {
    std::string codes;
    bool any = false;
    for (int t : o.types) {
      std::string code(core::trim(time_step::po_type_code(t)));
      // A one-letter code is filled up to two characters, so the codes H and V join as H_V_ and
      // stay readable without a separator.
      if (code.size() == 1) code += "_";
      codes += code;
      any = any || t > 0;
    }
    // The clamp keeps the index into ids in range: a geometry below 1 is drawn as a point and one
    // above 3 as a region.
    const int kind = std::clamp(o.geometry, 1, 3);
    const int id = ids[kind - 1];
    // Locations without a positive type or without vertices are skipped before the shared
    // coordinates are touched.
    if (id <= 0 || !any || o.x.empty()) continue;
    gis::GisObject obj;
    set_location_object(o, obj);
    const std::string record = cell_selection::quoted(std::string(core::trim(o.name))) + ",\"2D\"," +
                               cell_selection::quoted(codes);
    gis::gisWriteObject(id, obj);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(id, obj);
    if (core::UnitFile* f = core::unit_file(layers.list_unit))
      f->write_line(record + (kind == 1 ? ",\"P\"" : kind == 2 ? ",\"L\"" : ",\"R\""));
  }
}

namespace {

// Nodes 1 to n1 read their own level whatever sx says. Above n1 the external lists start again at
// 1, so with n1 = 10 node 12 reads entry 2 of the SX or the link list. A number outside its list
// gives 0.0 instead of a read past the end.
double level_of(const gis_objects::LinkNodes& nodes, int n, bool sx) {
  if (n >= 1 && n <= nodes.n1) return n <= static_cast<int>(nodes.own_level.size()) ? core::at1(nodes.own_level, n) : 0.0;
  const int e = n - nodes.n1;
  const std::vector<double>& v = sx ? nodes.external_level_sx : nodes.external_level_links;
  return e >= 1 && e <= static_cast<int>(v.size()) ? core::at1(v, e) : 0.0;
}

std::string colour_text(int colour) { return cell_selection::i_field(colour, 8); }

}  // namespace

void write_qt_1d_to_2d_check(int log_unit, const gis_objects::LinkNodes& nodes, const std::string& check_prefix,
                             bool reveal_1d_nodes) {
  using cell_selection::f_field;
  using cell_selection::quoted;
  if (!control_passes::check_file_wanted("<1D_TO_2D>", 0)) return;
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const std::string ext(core::trim(control_passes::first_pass_settings().gis_output_extension));
  const bool mapinfo = gis::gisCheckFileFormat(ext, false) == 1;
  int id = 0;
  gis_objects::write_empty_gis_file("1D_TO_2D", check_prefix, "_check", "R", ext, log_unit, id);
  if (id <= 0) return;
  // One colour per node, drawn whether or not the node has cells, as the layer has always
  // been coloured.
  std::minstd_rand random(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Scales a draw between 0 and 1 to a whole number from 0 to 16777215, the range of a 24-bit
  // colour. The generator has a fixed seed, so a repeated run draws the same sequence.
  auto colour = [&] { return static_cast<int>(std::lround(unit(random) * 16777215.0)); };
  // Pen and brush texts belong to the MapInfo format; for other formats this does nothing.
  auto style = [&](const std::string& pen, const std::string& brush) {
    if (!mapinfo) return;
    gis::gis_layer_table()[id].mif.style1 = pen;
    gis::gis_layer_table()[id].mif.style2 = brush;
  };
  // Builds the comma-separated attributes in the column order of the layer, for HX and SX records
  // alike. The widths and decimals are fixed here, except for zmax, whose width the caller gives:
  // 8 for a cell level, 10 for the -99999 of an SX record.
  auto record = [&](double zc, double bed, const std::string& p, const std::string& sn, double wp, double ws,
                    const char* t2, const char* t1, double zmax, int zmax_width, bool use) {
    return f_field(zc, 12, 3) + "," + f_field(bed, 12, 3) + "," + quoted(p) + "," + quoted(sn) + "," +
           f_field(wp, 5, 2) + "," + f_field(ws, 5, 2) + "," + quoted(t2) + "," + quoted(t1) + ",\"   \",\"ORTIS\"," +
           f_field(0.0, 5, 2) + "," + f_field(0.0, 5, 2) + "," + f_field(zmax, zmax_width, 3) + "," + (use ? "T" : "F");
  };
  auto id_of = [&](int n) { return std::string(core::trim(gis_objects::node_id_of(n, nodes))); };
  gis::GisObject obj;
  const int n_nodes = nodes.n1 + nodes.n2;
  for (int n = 1; n <= n_nodes; ++n) {
    const int c = colour();
    for (const cell_selection::QtHxEntry& e : q.hx) {
      if (e.node_a != n) continue;
      // Entries with link_flag 1 are drawn on request only; the node's colour has been drawn by
      // then, so the switch does not change the colours of other nodes.
      if (e.link_flag == 1 && !reveal_1d_nodes) continue;
      gis::gisInitialiseObject(obj);
      cell_selection::set_cell_outlines(std::span<const int>(&e.cell, 1), obj);
      style("    Pen (2,2," + colour_text(c) + ")", "    Brush (2," + colour_text(c) + ")");
      const double w = e.weight;
      // Linear mix of the two nodes' levels: w = 0.25 with levels 10 and 12 gives 0.75 * 10 + 0.25
      // * 12 = 10.5. With w = 0 the first node alone counts.
      const double bed = (1 - w) * level_of(nodes, e.node_a, false) + w * level_of(nodes, e.node_b, false);
      const double zc = q.cell(e.cell).zc;
      gis::gisWriteObject(id, obj);
      gis::gis_record_text() = record(zc, bed, id_of(e.node_a), id_of(e.node_b), 1 - w, w, "HX", "QX", zc, 8,
                                      e.node_b != e.node_a);
      gis::gisWriteRecord(id, obj);
    }
  }
  for (int n = 1; n <= n_nodes; ++n) {
    std::vector<int> cells;
    double lowest = 99999.0;
    // The sign of the entry's node is ignored, so entries for node 5 and node -5 are gathered
    // together. The lowest cell level becomes the level of the node's record.
    for (const cell_selection::QtSxEntry& e : q.sx)
      if (std::abs(e.node) == n && e.cell > 0) {
        cells.push_back(e.cell);
        lowest = std::min(lowest, q.cell(e.cell).zc);
      }
    if (cells.empty()) continue;
    const std::string rec =
        record(lowest, level_of(nodes, n, true), id_of(n), "N/A", 1.0, 0.0, "SX", "HX", -99999.0, 10, false);
    if (mapinfo) {
      // A fresh draw that carries on the sequence of the HX loop, so a node's SX colour is not
      // tied to the colour of its HX cells.
      const int c = colour();
      gis::gisInitialiseObject(obj);
      cell_selection::set_cell_outlines(cells, obj);
      style("    Pen (2,2," + colour_text(c) + ")", "    Brush (42," + colour_text(c) + ")");
      gis::gisWriteObject(id, obj);
      gis::gis_record_text() = rec;
      gis::gisWriteRecord(id, obj);
    } else {
      // The cells share one record text, so each region carries the lowest level of the whole node
      // and not its own.
      for (const int& cell : cells) {
        gis::gisInitialiseObject(obj);
        cell_selection::set_cell_outlines(std::span<const int>(&cell, 1), obj);
        gis::gisWriteObject(id, obj);
        gis::gis_record_text() = rec;
        gis::gisWriteRecord(id, obj);
      }
    }
  }
  gis::gisCloseLayer(id);
}

void write_qt_po_checks(int log_unit) {
  // The locations are drawn before the "<PO>" test, so they do not depend on that check file being
  // wanted.
  write_qt_check_regions(log_unit);
  if (!control_passes::check_file_wanted("<PO>", 0)) return;
  if (cell_selection::qt_model().po_objects.empty()) return;
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const std::string ext(core::trim(fp.gis_output_extension));
  const std::string name = std::string(core::trim(fp.check_file_prefix)) + "_po_check" + ext;
  cell_selection::write_po_face_check(name, gis::gisCheckFileFormat(ext, false) == 1 ? 1 : 2);
}

}  // namespace kivran::quadtree_results
