/*
 * Writes the quadtree mesh and its modifiers as GIS check layers: cell outlines, elevation points,
 * face roughness and factors, layered constrictions and variable-elevation shapes. Each writer
 * declares its columns on a Layer, opens it, then for each element it keeps sets the geometry with
 * place() and sends one comma-separated record with write(). Fields are matched to columns by
 * position alone, so each condition that adds a column must be repeated where the record is built.
 * The field schema, coordinates and record text are shared by the whole program, so a layer has to
 * be declared and written without another being started in between. The grid, elevation and face
 * writers can be limited to an output zone, with 0 meaning the whole model.
 */
#include "quadtree_results/qt_check_layers.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "commands/materials_settings.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_results {

namespace cs_ = kivran::commands;
using cell_selection::f_field;
using cell_selection::i_field;
using cell_selection::qt_model;
using cell_selection::QtCell;
using cell_selection::QtFace;
using cell_selection::QtModel;

namespace {

// Flag of cell (1-based) in zone z >= 1; a zone whose cells were never marked holds none.
bool member(int cell, int zone) {
  const QtModel& q = qt_model();
  if (cell < 1 || zone < 1 || zone > static_cast<int>(q.output_zones.size())) return false;
  const std::vector<std::uint8_t>& flags = core::at1(q.output_zones, zone);
  // Only the lowest bit marks membership: a flag of 3 is in the zone, a flag of 2 is not.
  return cell <= static_cast<int>(flags.size()) && (core::at1(flags, cell) & 1) != 0;
}

// A face's deciding cell: the one on its west or south side, else the one beyond it.
bool face_in_zone(const QtFace& f, int zone) {
  if (zone == 0) return true;
  // Faces hold cells from 0, with a negative number for none, while member() counts from 1. A
  // cell_a of 7 asks for cell 8; a cell_a of -1 with cell_b 4 asks for cell 5. With -1 on both
  // sides the question is about cell 0, which is in no zone.
  return member((f.cell_a >= 0 ? f.cell_a : f.cell_b) + 1, zone);
}

template <class T>
double at(const std::vector<T>& v, std::size_t k) {
  // A list that was never filled, or is shorter than the mesh, reads as 0 instead of being indexed
  // past its end.
  return k < v.size() ? static_cast<double>(v[k]) : 0.0;
}
// Picks list n, counted from 1, and its value for element k. An n of 0 gives 0.0, which the
// elevation writer uses to fill columns an element type does not have.
double table(const std::vector<std::vector<real>>& t, int n, std::size_t k) {
  return n >= 1 && static_cast<std::size_t>(n) <= t.size() ? at(t[static_cast<std::size_t>(n - 1)], k) : 0.0;
}

// The run takes Manning's n from the material definitions unless the cells carry their own.
bool materials_give_n() { return !qt_model().options.has_cnm; }

// The material a cell or face holds (its place in the materials file once the 2D data are
// initialised) as the modeller's id.
int user_material(int material) {
  const cs_::MaterialsSettings& ms = cs_::control_settings().materials;
  // The number is returned unchanged when the cells carry their own n, or when it is outside the
  // materials list and so has no id to look up.
  if (!materials_give_n() || material < 1 || material > ms.material_count) return material;
  return ms.material(material).material_id;
}

// A layer's object and attribute schema, opened for writing and closed when done.
class Layer {
 public:
  // The schema is shared, so columns left by an earlier layer are cleared before this one adds its
  // own. Only the pointer to kind is kept, so it must outlive the layer; the writers pass string
  // literals.
  Layer(const std::string& file, const char* kind) : kind_(kind) {
    gis::gis_field_schema().reset();
    file_ = file;
  }
  void column(const char* name, const char* type, int width = 0) { gis::gis_field_schema().add(name, type, width); }
  // Call it after the last column(), since the header is written here. The style goes into the
  // layer table under id_, so it can be set only once OpenGIS has returned that id.
  void open(std::string style1, std::string style2) {
    id_ = gis::OpenGIS(file_, kind_, "O ", false);
    gis::gisWriteHeader(id_);
    gis::gisInitialiseObject(obj_);
    // kind_ is a plain pointer, so it is wrapped to compare the text and not the address.
    if (std::string_view(kind_) == "R") {
      obj_.is_region = true;
      obj_.nr = 1;
      obj_.ir[1] = 1;
    } else {
      obj_.is_point = true;
    }
    style(std::move(style1), std::move(style2));
  }
  // Replaces both style strings, so leaving out the second one clears it. The point writers call
  // it between element groups to give each type its own symbol within one layer.
  void style(std::string style1, std::string style2 = {}) {
    gis::MifRecord& m = gis::gis_layer_table()[id_].mif;
    m.style1 = std::move(style1);
    m.style2 = std::move(style2);
  }
  // An element of a level at (i, j), as a point of `what` or the cell's outline.
  void place(int level, int i, int j, std::string_view what) {
    // Fills the shared coordinates, which the next place() overwrites, so each element's write()
    // must come before another is placed.
    real x[5], y[5];
    const int n = cell_selection::qt_level_points(qt_model().level(level), i, j, what, x, y);
    gis::GisCoords& c = gis::gis_coords();
    for (int p = 0; p < n; ++p) {
      // Points are numbered from 0 in x and y but from 1 in the shared arrays, so point 0 goes to
      // slot 1.
      c.x[static_cast<std::size_t>(p) + 1] = static_cast<double>(x[p]);
      c.y[static_cast<std::size_t>(p) + 1] = static_cast<double>(y[p]);
    }
    c.vertex_count = n;
  }
  void write(const std::string& record) {
    // The object goes out before its attributes, and both calls use the same object so that shape
    // and record stay paired. The text travels through the shared record buffer, not as an
    // argument.
    gis::gisWriteObject(id_, obj_);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(id_, obj_);
  }
  // Closes the layer however the writer is left. An id_ of 0 means open() was never reached, so
  // there is nothing to close.
  ~Layer() {
    if (id_ > 0) gis::gisCloseLayer(id_);
  }

 private:
  std::string file_;
  const char* kind_;
  int id_ = 0;
  gis::GisObject obj_;
};

std::string comma(const std::string& a) { return "," + a; }

// The Manning's n a face shows: its material's (the last point of a depth table) or its own
// (the u-face (u) or v-face at `k`, from 0).
double face_n(const QtFace& f, bool u, std::size_t k, const char* kind) {
  // With n taken from the materials, f.material is a place in the materials list, and one outside
  // it shows 0. A material without a depth table gives its single value.
  if (materials_give_n()) {
    const cs_::MaterialsSettings& ms = cs_::control_settings().materials;
    if (f.material < 1 || f.material > ms.material_count) return 0.0;
    const cs_::MaterialRecord& r = ms.material(f.material);
    if (!r.has_n_table()) return static_cast<double>(r.mannings_n);
    // The materials reader keeps a depth table as M = 1/n.
    const real m = core::at1(r.n_table_n, static_cast<std::size_t>(std::max(r.n_table_points, 1)));
    // A stored M of 40 shows as n = 0.025; an M of 0 shows as 0 instead of dividing by it.
    return m > 0 ? 1.0 / static_cast<double>(m) : 0.0;
  }
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // The cells' own n needs its arrays in place. The kind argument serves only to name the face
  // type in this message.
  if (!d.cnm_allocated) gis::gis_internal_error_message(std::string("ortis_wrt_chk_uvpt[ortis_mesh%") + kind + "%mn]");
  return qt_model().face_manning_n(u, k);
}

}  // namespace

bool ortis_cell_in_zone(int cell, int zone) { return zone == 0 || member(cell, zone); }

// Zone 0 is answered before the face is looked up, so the face number matters only for a real
// zone.
bool ortis_uface_in_zone(int face, int zone) {
  return zone == 0 || face_in_zone(core::at1(qt_model().u_faces, face), zone);
}

bool ortis_vface_in_zone(int face, int zone) {
  return zone == 0 || face_in_zone(core::at1(qt_model().v_faces, face), zone);
}

// A corner is decided by its single reference cell, already counted from 1, so there is no + 1 as
// there is for faces.
bool ortis_corner_in_zone(int corner, int zone) {
  return zone == 0 || member(core::at1(qt_model().corners, corner).ref_cell, zone);
}

void ortis_write_grd_check(const std::string& file_name, int zone) {
  const QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  const cs_::ControlSettings& cs = cs_::control_settings();
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // The column needs both settings, and the same flag guards the field below so header and records
  // stay in step.
  const bool delta_z = cs.extras.sgs && cs.extras.sgs_breakline_detection;
  Layer l(file_name, "R");
  l.column("ortis_id", "Integer");
  l.column("dx", "Float");
  l.column("Material", "Integer");
  // The same field, c.zc, is written either way; only its column name changes with sub-grid
  // sampling.
  l.column(o.sgs_on ? "ZMin" : "ZC", "Float");
  l.column("IWL", "Float");
  if (o.has_srf) l.column("SRF", "Float");
  if (o.has_soil) l.column("Soil_ID", "Integer");
  if (o.sgs_map_cutoff) l.column("Z_Map_Cutoff", "Float");
  if (delta_z) l.column("SGS_Delta_z", "Float");
  l.open("    Pen (1,2,0)", "    Brush (1,0,16777215)");
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    // The id is the cell's number in the mesh. Cells outside the zone are passed over without
    // renumbering, so a zone's layer can have gaps in its ids.
    const int n = static_cast<int>(k) + 1;
    if (!ortis_cell_in_zone(n, zone)) continue;
    const QtCell& c = q.cells[k];
    l.place(c.level, c.i, c.j, "GRD");
    // The last of these fields is a level, not a depth: a zc of 2.5 with a depth of 0.4 gives
    // 2.900.
    std::string r = i_field(n, 8) + comma(f_field(c.size, 12, 3)) + comma(i_field(user_material(c.material), 5)) +
                    comma(f_field(c.zc, 12, 3)) + comma(f_field(c.zc + c.depth, 12, 3));
    // The model holds the remaining share and the layer shows the reduction, so a stored 0.8 is
    // written as 0.200.
    if (o.has_srf) r += comma(f_field(1.0 - q.srf_of(n), 7, 3));
    if (o.has_soil) r += comma(i_field(k < d.soil_id.size() ? d.soil_id[k] : 0, 5));
    // The cutoff is held as a height above zc and written as an elevation.
    if (o.sgs_map_cutoff) r += comma(f_field(c.zc + q.cell_cutoff(k), 12, 3));
    if (delta_z) r += comma(f_field(at(d.sgs_breakline, k), 7, 3));  // 0 where the sampling made none
    l.write(r);
  }
}

void ortis_write_zpt_check(const std::string& file_name, int zone) {
  const QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // The extended columns come from the sub-grid tables, so the setting has no effect without
  // sub-grid sampling.
  const bool extended = o.sgs_on && cs_::control_settings().extras.sgs_check_file_extended;
  Layer l(file_name, "P");
  l.column("ortis_id", "Integer");
  l.column("Type", "Char", 1);
  l.column("dx", "Float");
  l.column(o.sgs_on ? "Zmin" : "Elevation", "Float");
  if (o.sgs_on)
    for (const char* c : {"ZExact", "Zavg", "Zmed", "Zmax"}) l.column(c, "Float");
  if (extended)
    for (const char* c : {"Avgh_or_dZ", "C1", "C2", "C3", "C4", "C5", "C6"}) l.column(c, "Float");
  l.open("    Symbol (33,16711935,5)", "");
  // The common head of a record, then the sub-grid columns from the element's tables.
  auto record = [&](int n, const char* type, double dx, double z, const std::vector<std::vector<real>>& t,
                    std::array<int, 4> main, std::array<int, 7> more, std::size_t k) {
    // The numbers in main and more choose tables in the order of the column names above; a 0 among
    // them writes 0.000 so that the record keeps its full width.
    std::string r = i_field(n, 8) + "," + core::quoted(type) + comma(f_field(dx, 12, 3)) + comma(f_field(z, 12, 3));
    if (o.sgs_on)
      for (int s : main) r += comma(f_field(table(t, s, k), 12, 3));
    if (extended)
      for (int s : more) r += comma(f_field(table(t, s, k), 12, 3));
    return r;
  };
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    const int n = static_cast<int>(k) + 1;
    if (!ortis_cell_in_zone(n, zone)) continue;
    const QtCell& c = q.cells[k];
    l.place(c.level, c.i, c.j, "C");
    // Tables 8, 7, 6 and 5 supply ZExact, Zavg, Zmed and Zmax. A cell has only tables 1 to 4 for
    // the extended columns, so C4, C5 and C6 are zero.
    l.write(record(n, "C", c.size, c.zc, d.sgs_cell, {8, 7, 6, 5}, {1, 2, 3, 4, 0, 0, 0}, k));
  }
  // The list, elevations, tables and zone test must all belong to the same face type, as they are
  // read with the same index k; nothing here checks it.
  auto faces = [&](const std::vector<QtFace>& list, const std::vector<double>& z, const char* type,
                   const std::vector<std::vector<real>>& t, bool (*in_zone)(int, int)) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      const int n = static_cast<int>(k) + 1;
      if (!in_zone(n, zone)) continue;
      const QtFace& f = list[k];
      l.place(f.level, f.i, f.j, type);
      // A face has no size of its own, so dx is the cell size of its level. Its sub-grid tables
      // are numbered differently from a cell's: 11 to 8 for the main columns, 1 to 7 for the
      // extended ones.
      l.write(record(n, type, q.level(f.level).cell_size, at(z, k), t, {11, 10, 9, 8}, {1, 2, 3, 4, 5, 6, 7}, k));
    }
  };
  // Cells have used the symbol given to open(); from here the style changes before each new type.
  l.style("    Symbol (32,65535,5)");
  faces(q.u_faces, q.zu, "U", d.sgs_u, &ortis_uface_in_zone);
  l.style("    Symbol (32,16776960,4)");
  faces(q.v_faces, q.zv, "V", d.sgs_v, &ortis_vface_in_zone);
  l.style("    Symbol (34,65280,5)");
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const int n = static_cast<int>(k) + 1;
    if (!ortis_corner_in_zone(n, zone)) continue;
    const cell_selection::QtCorner& h = q.corners[k];
    l.place(h.level, h.i, h.j, "H");
    // A corner shows -1.000 for dx, and its extended columns are all zero. Its main columns come
    // from tables 4 down to 1.
    l.write(record(n, "H", -1.0, at(q.zh, k), d.sgs_corner, {4, 3, 2, 1}, {0, 0, 0, 0, 0, 0, 0}, k));
  }
}

void ortis_wrt_chk_uvpt(const std::string& file_name, int zone) {
  const QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  Layer l(file_name, "P");
  l.column("ortis_id", "Integer");
  l.column("Type", "Char", 1);
  l.column("Init_Vel", "Float");
  l.column("Mannings_n", "Float");
  // These three conditions return in the same order when each record is built; changing one place
  // alone would shift the later fields under the wrong columns.
  if (o.has_flc) l.column("FLC", "Float");
  if (o.has_cwf) l.column("CWF", "Float");
  if (o.has_wrf) l.column("WrF", "Float");
  l.open("    Symbol (35,4240352,9,\"MapInfo Symbols\",0,0)", "");
  auto faces = [&](const std::vector<QtFace>& list, const char* type, const std::vector<real>& flc,
                   const std::vector<real>& cwf, const std::vector<real>& wrf, bool (*in_zone)(int, int)) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      const int n = static_cast<int>(k) + 1;
      if (!in_zone(n, zone)) continue;
      const QtFace& f = list[k];
      l.place(f.level, f.i, f.j, type);
      // Init_Vel is a constant 0.000 for every face. The first letter of type tells face_n whether
      // k counts u-faces or v-faces.
      std::string r = i_field(n, 8) + "," + core::quoted(type) + comma(f_field(0.0, 12, 3)) +
                      comma(f_field(face_n(f, type[0] == 'U', k, type), 12, 3));
      if (o.has_flc) r += comma(f_field(at(flc, k), 6, 2));
      if (o.has_cwf) r += comma(f_field(at(cwf, k), 5, 2));
      if (o.has_wrf) r += comma(f_field(at(wrf, k), 5, 2));
      l.write(r);
    }
  };
  faces(q.u_faces, "U", d.flc_u, d.cwf_u, d.wrf_u, &ortis_uface_in_zone);
  l.style("    Symbol (35,16576,9,\"MapInfo Symbols\",0,0)");
  faces(q.v_faces, "V", d.flc_v, d.cwf_v, d.wrf_v, &ortis_vface_in_zone);
}

namespace {

constexpr const char* kShapeSymbol = "    Symbol (43,16744448,14,\"MapInfo Symbols\",17,0)";

// Reports an element kind the writer does not know and returns, so the caller can go on with the
// next element.
void skipped(const char* what) {
  core::console_line(std::string("Should not be here - ") + what + " - please contact " +
                     std::string(core::kSupportContact));
}

// Hours of a time in seconds, as a trimmed number.
std::string hours(double seconds) { return std::string(core::trim(core::real_to_text(static_cast<real>(seconds / 3600.0)))); }
std::string number(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string whole(int v) { return std::string(core::trim(core::int_to_text(v))); }

// A whole number with its decimal point, as a field of no decimals is written.
std::string f0_field(double value, int width) {
  // The point counts towards the width: 25 in a width of 5 becomes "25." padded on the left, while
  // 123456 needs seven characters and is written as five asterisks.
  const std::string s = core::format_fixed(value, 0) + ".";
  return s.size() > static_cast<std::size_t>(width) ? std::string(static_cast<std::size_t>(width), '*')
                                                    : core::pad_left(s, static_cast<std::size_t>(width));
}

// Matches the 100 characters declared for the When and Reinstate columns.
std::string at_most_100(std::string s) {
  if (s.size() > 100) s.resize(100);
  return s;
}

}  // namespace

void ortis_wrt_chk_lfc(const std::string& file_name) {
  const QtModel& q = qt_model();
  Layer l(file_name, "P");
  l.column("Z_Bed", "Float");
  // Gives L1_Obvert, L1_pBlockage, L1_FLC, then the same for L2 and L3, the order in which the
  // record loop below adds them.
  for (const char* layer : {"L1", "L2", "L3"})
    for (const char* c : {"_Obvert", "_pBlockage", "_FLC"}) l.column((std::string(layer) + c).c_str(), "Float");
  l.open(kShapeSymbol, "");
  for (const cell_selection::QtLfcEntry& e : q.lfc) {
    // Only the last digit of the type tells the element: 3 is a u-face and 4 a v-face, so 13 is
    // also a u-face.
    const int kind = e.type % 10;
    if (kind != 3 && kind != 4) {
      skipped("ortis_wrt_chk_lfc [lfc_type]");
      continue;
    }
    const bool u = kind == 3;
    const std::vector<QtFace>& faces = u ? q.u_faces : q.v_faces;
    // An element number outside the face list is passed over without a message, unlike an unknown
    // kind.
    if (e.element < 1 || e.element > static_cast<int>(faces.size())) continue;
    const QtFace& f = core::at1(faces, e.element);
    l.place(f.level, f.i, f.j, u ? "U" : "V");
    std::string r = f_field(at(u ? q.zu : q.zv, core::index0(e.element)), 10, 2);
    for (std::size_t k = 0; k < 3; ++k)
      r += comma(f_field(e.level[k], 10, 2)) + comma(f0_field(e.blockage[k], 5)) + comma(f_field(e.loss[k], 6, 4));
    l.write(r);
  }
}

void ortis_wrt_chk_varz(const std::string& file_name) {
  const QtModel& q = qt_model();
  Layer l(file_name, "P");
  l.column("dZ", "Float");
  l.column("Final_Z", "Float");
  l.column("Type", "Char", 1);
  l.column("Period", "Float");
  l.column("When", "Char", 100);
  l.column("Reinstate", "Char", 100);
  l.column("Time_Intrp", "Char", 6);
  l.open(kShapeSymbol, "");
  // The shapes' elements as every level stored them for the library.
  for (const QtVarZElement& e : ortis_varz_store().elements) {
    const int kind = e.type % 10;
    // Kind 1 is left out without a message; of the others, 2 is a cell, 3 a u-face and 4 a v-face.
    if (kind == 1) continue;
    if (kind < 1 || kind > 4) {
      skipped("ortis_wrt_chk_varz [zuvh]");
      continue;
    }
    const char* type = kind == 2 ? "C" : kind == 3 ? "U" : "V";
    int level = 0, i = 0, j = 0;
    if (kind == 2) {
      if (e.element < 1 || e.element > static_cast<int>(q.cells.size())) continue;
      const QtCell& c = q.cell(e.element);
      level = c.level, i = c.i, j = c.j;
    } else {
      const std::vector<QtFace>& faces = kind == 3 ? q.u_faces : q.v_faces;
      if (e.element < 1 || e.element > static_cast<int>(faces.size())) continue;
      const QtFace& f = core::at1(faces, e.element);
      level = f.level, i = f.i, j = f.j;
    }
    // The trigger has two meanings: a time in seconds when no trigger cell is given, otherwise a
    // water level or a level difference.
    const double trigger = e.trigger, second = e.times[0], delay = e.times[1], period = e.times[2];
    const bool by_time = e.trigger1 == 0 && e.trigger2 == 0;
    // One positive cell means a level at that cell, two mean the difference between them. Any
    // other mix, such as a negative number or only the second cell, falls through to the undefined
    // text.
    std::string when;
    if (by_time)
      when = "At time " + hours(trigger) + "h";
    else if (e.trigger1 > 0 && e.trigger2 == 0)
      when = "Water level at cell ID [" + whole(e.trigger1) + "] exceeds " + number(trigger);
    else if (e.trigger1 > 0 && e.trigger2 > 0)
      when = "Water level difference between cell ID [" + whole(e.trigger1) + "] and [" + whole(e.trigger2) +
             "] exceeds " + number(trigger);
    else
      when = "Undefined trigger - please contact " + std::string(core::kSupportContact);
    // The period alone decides whether anything is reinstated; delay and repeat are ignored when
    // it is 0 or less. A delay of 7200 s is given as 2 hours.
    const std::string reinstate =
        period > 0 ? "Starting " + hours(delay) + "h afterwards over a period of " + hours(period) + "h" +
                         (e.repeat > 1 ? " repeating indefinitely" : " once only")
                   : "Not set";
    l.place(level, i, j, type);
    // For a timed change the second time is an end time, so the start is taken off: a trigger of
    // 3600 and an end of 9000 leave 5400 s, written as 1.50 hours. For a level trigger it is
    // already a duration. Final_Z adds the change to the initial elevation, so 10.0 with a change
    // of -1.5 gives 8.50.
    l.write(f_field(e.change, 10, 2) + comma(f_field(e.initial + e.change, 12, 2)) + "," + core::quoted(type) +
            comma(f_field((by_time ? second - trigger : second) / 3600.0, 8, 2)) + "," +
            core::quoted(at_most_100(when)) + "," + core::quoted(at_most_100(reinstate)) + "," +
            core::quoted(e.shape == 2 ? "Cubic" : "Linear"));
  }
}

}  // namespace kivran::quadtree_results
