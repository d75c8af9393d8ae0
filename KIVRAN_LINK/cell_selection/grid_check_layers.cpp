#include "cell_selection/grid_check_layers.h"

#include <algorithm>
#include <cmath>

#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_po_check.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/timers.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"

namespace kivran::cell_selection {

namespace gc = kivran::geometry_control;

namespace {

struct Writer {
  const gc::Domain2D& d;
  int n_domains;
  bool one_per_call;
  gis::GisObject obj;

  bool first() const { return one_per_call || d.number == 1; }
  bool last() const { return one_per_call || d.number >= n_domains; }
  void open(const std::string& path, const char* letter) {
    if (!first()) return;
    grid_check_layer_id() = gis::OpenGIS(core::trim(path), letter, "O ", false);
    gis::gisWriteHeader(grid_check_layer_id());
  }
  void close() {
    if (last() && grid_check_layer_id() != 0) gis::gisCloseLayer(grid_check_layer_id());
  }
  void style(const std::string& pen, const std::string& brush) {
    gis::MifRecord& m = gis::gis_layer_table()[grid_check_layer_id()].mif;
    m.style1 = pen;
    m.style2 = brush;
  }
  void region(std::initializer_list<std::pair<double, double>> offsets) {
    gis::GisCoords& c = gis::gis_coords();
    int k = 0;
    for (const auto& [p, q] : offsets) {
      ++k;
      d.position(p, q, c.x[static_cast<std::size_t>(k)], c.y[static_cast<std::size_t>(k)]);
    }
    c.vertex_count = k;
  }
  void point(double p, double q) {
    gis::GisCoords& c = gis::gis_coords();
    d.position(p, q, c.x[1], c.y[1]);
    c.vertex_count = 1;
  }
  void object() {
    core::inc_timer(1);
    gis::gisWriteObject(grid_check_layer_id(), obj);
    core::inc_timer(2);
  }
  void record(const std::string& text) {
    gis::gis_record_text() = text;
    core::inc_timer(1);
    gis::gisWriteRecord(grid_check_layer_id(), obj);
    core::inc_timer(3);
  }
  Record n_m(int i, int j) const {
    Record r;
    r << i_field(i + d.offset_i - 2, 6) << i_field(j + d.offset_j - 2, 6);
    return r;
  }
};

gis::GisFieldSchema& fresh_schema() {
  gis::GisFieldSchema& s = gis::gis_field_schema();
  s.reset();
  return s;
}

void timing(int log_unit, const char* line) {
  core::write_console_and_log(log_unit, line);
  core::report_inc_timers(log_unit);
}

void write_domains(Writer& w, const std::string& path, const GridCheckSettings& s) {
  if (w.first()) {
    gis::GisFieldSchema& schema = fresh_schema();
    schema.add("Domain_Index", "Integer");
    schema.add("Domain_Name", "Char", 12);
  }
  w.open(path, "R");
  gis::gisInitialiseObject(w.obj);
  w.obj.is_region = true;
  w.style("    Pen (3,6,0)", "    Brush (1,0,16777215)");
  const gc::Domain2D& d = w.d;
  // Corner (p, q) of the grid sits at offsets (p - 2, q - 2).
  const double u1 = d.first_row - 3, v1 = d.first_col - 3;
  double u2 = d.last_row - 2, v2 = d.last_col - 2;
  if (s.solver_select == 3) {
    // The quadtree's base grid, as many cells as its first nesting level.
    require_quadtree_mesh("the domains check layer");
    u2 = qt_model().levels[0].n;
    v2 = qt_model().levels[0].m;
  }
  w.region({{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}, {u1, v1}});
  gis::gisWriteObject(grid_check_layer_id(), w.obj);
  std::string name = s.solver_select == 3 ? "Parent" : d.name;
  if (s.solver_select != 3) name.resize(12, ' ');
  Record r;
  r << i_field(d.number, 6) << quoted(name);
  gis::gis_record_text() = r.text;
  gis::gisWriteRecord(grid_check_layer_id(), w.obj);
  if (s.solver_select == 3 && !qt_model().extents.empty())
    write_mesh_extent_polygons(grid_check_layer_id(), d.number, "Parent");
  w.close();
}

bool wanted_cell(const GridCheckArrays& a, const GridCheckSettings& s, int i, int j) {
  return a.output_cell(i, j) != 0 && (s.land_cells_included || a.code(i, j) != 0);
}

void write_grid(Writer& w, const std::string& kind, const std::string& path, int log_unit,
                const GridCheckArrays& a, const GridCheckSettings& s) {
  core::reset_inc_timers();
  const bool all = kind == "grid_all";
  const bool mann = all && s.fast_engine;
  const bool flc = mann && s.form_loss_present;
  const bool cwf = mann && s.fc_face_data;
  const bool srf = all && s.srf_in_use;
  const bool soil = all && s.soils_in_use;
  const bool cutoff = all && s.sgs && s.sgs_check;
  const bool delta = all && s.sgs && s.sgs_delta_given;
  if (w.first()) {
    gis::GisFieldSchema& schema = fresh_schema();
    for (const char* c : {"n", "m", "Code", "Material"}) schema.add(c, "Integer");
    schema.add(s.sgs ? "ZMin" : "ZC", "Float");
    if (all) {
      schema.add("IWL", "Float");
      schema.add("Domain_Index", "Integer");
    }
    if (mann) schema.add("Mann_n", "Float");
    if (flc) schema.add("FLC", "Float");
    if (cwf) {
      schema.add("CWF_X", "Float");
      schema.add("CWF_Y", "Float");
    }
    if (srf) schema.add("SRF", "Float");
    if (soil) schema.add("Soil_ID", "Integer");
    if (cutoff) schema.add("Z_Map_Cutoff", "Float");
    if (delta) schema.add("SGS_Delta_z", "Float");
  }
  w.open(path, "R");
  gis::gisInitialiseObject(w.obj);
  w.obj.is_region = true;
  w.style("    Pen (1,2,0)", "    Brush (1,0,16777215)");
  const gc::Domain2D& d = w.d;
  for (int i = d.first_row; i <= d.last_row; ++i) {
    for (int j = d.first_col; j <= d.last_col; ++j) {
      if (!wanted_cell(a, s, i, j)) continue;
      const double p = i - 2, q = j - 2;
      w.region({{p, q}, {p - 1, q}, {p - 1, q - 1}, {p, q - 1}, {p, q}});
      w.object();
      int material = a.material_c(i, j);
      if (all && material >= 1 && material <= static_cast<int>(a.materials.size()))
        material = core::at1(a.materials, material).id;
      Record text = w.n_m(i, j);
      text << i_field(a.code(i, j), 3) << i_field(material, 5) << f_field(-a.zc(i, j), 12, 3);
      if (all) text << f_field(a.iwl(i, j), 12, 3) << i_field(d.number, 4);
      if (mann) {
        double n = 1.0 / a.cell_friction(i, j);
        const int m = a.material_c(i, j);
        if (s.friction == FrictionMode::manning_n_depth_tables && m >= 1 &&
            m <= static_cast<int>(a.materials.size())) {
          const MaterialFriction& mf = core::at1(a.materials, m);
          n = mf.first_depth < 0 ? mf.constant_n : 1.0 / std::sqrt(mf.last_coefficient);
        }
        text << f_field(n, 6, 3);
      }
      if (flc) text << f_field(a.u_form_loss(i, j), 6, 3);
      if (cwf) text << f_field(a.width_x(i, j), 6, 3) << f_field(a.width_y(i, j), 6, 3);
      if (srf) text << f_field(1.0 - a.srf_complement(i, j), 7, 3);
      if (soil) {
        const int k = a.soil_index(i, j);
        const int id = k >= 1 && k <= static_cast<int>(a.soil_ids.size()) ? core::at1(a.soil_ids, k) : k;
        text << i_field(id, 5);
      }
      if (cutoff) {
        const double depth = s.sgs_cutoff_option < 2 ? s.map_cutoff_depth : double(a.sgs_cutoff(i, j));
        text << f_field(depth - a.zc(i, j), 12, 3);
      }
      if (delta) text << f_field(a.sgs_delta(i, j), 7, 3);
      w.record(text.text);
    }
  }
  w.close();
  if (s.timing_report) timing(log_unit, "Timing for writing out grid check file:");
}

// The point kinds: offsets of (i, j)'s point, and the cells that share it.
struct PointKind {
  char letter;
  double du, dv;
  int n;
  int di[4], dj[4];
};
constexpr PointKind kC{'C', -2.5, -2.5, 1, {0, 0, 0, 0}, {0, 0, 0, 0}};
constexpr PointKind kU{'U', -2.5, -2.0, 2, {0, 0, 0, 0}, {0, 1, 0, 0}};
constexpr PointKind kV{'V', -2.0, -2.5, 2, {0, 1, 0, 0}, {0, 0, 0, 0}};
constexpr PointKind kH{'H', -2.0, -2.0, 4, {0, 0, 1, 1}, {0, 1, 0, 1}};

bool wanted_point(const GridCheckArrays& a, const GridCheckSettings& s, const PointKind& k, int i, int j) {
  bool flagged = false, active = s.land_cells_included;
  for (int n = 0; n < k.n; ++n) {
    flagged = flagged || a.output_cell(i + k.di[n], j + k.dj[n]) != 0;
    active = active || a.code(i + k.di[n], j + k.dj[n]) != 0;
  }
  return flagged && active;
}

template <class Fn>
void each_point(Writer& w, const GridCheckArrays& a, const GridCheckSettings& s, const PointKind& k, Fn&& fn) {
  const gc::Domain2D& d = w.d;
  for (int i = d.first_row - 1; i <= d.last_row; ++i)
    for (int j = d.first_col - 1; j <= d.last_col; ++j)
      if (wanted_point(a, s, k, i, j)) {
        w.point(i + k.du, j + k.dv);
        fn(i, j);
      }
}

void write_zpts(Writer& w, const std::string& path, int log_unit, const GridCheckArrays& a,
                const GridCheckSettings& s) {
  core::reset_inc_timers();
  const bool stats = s.sgs && s.sgs_check;
  const bool materials = stats && s.sgs_materials;
  const bool extended = stats && s.sgs_extended;
  if (w.first()) {
    gis::GisFieldSchema& schema = fresh_schema();
    schema.add("n", "Integer");
    schema.add("m", "Integer");
    schema.add("Type", "Char", 1);
    schema.add(s.sgs ? "Zmin" : "Elevation", "Float");
    if (!w.one_per_call) schema.add("Domain_Index", "Integer");
    if (stats)
      for (const char* c : {"ZExact", "ZAvg", "ZMed", "ZMax", "ZOut"}) schema.add(c, "Float");
    if (materials) {
      schema.add("IMatMin", "Integer");
      schema.add("IMatMax", "Integer");
    }
    if (extended)
      for (const char* c : {"Avgh_or_dZ", "C1", "C2", "C3", "C4", "C5", "C6"}) schema.add(c, "Float");
  }
  w.open(path, "P");
  gis::gisInitialiseObject(w.obj);
  w.obj.is_point = true;
  struct Kind {
    const PointKind* k;
    const GridView<real>* z;
    const char* symbol;
    const SgsStatistics* stats;
    const GridView<real>* z_out;
    const GridLists* materials;
    const GridRecords* diag;
  };
  const Kind kinds[] = {{&kC, &a.zc, "    Symbol (33,16711935,5)", &a.sgs_c, &a.zc_out, nullptr, &a.diag_c},
                        {&kU, &a.zu, "    Symbol (32,65535,5)", &a.sgs_u, &a.zu_out, &a.u_materials, &a.diag_u},
                        {&kV, &a.zv, "    Symbol (32,16776960,4)", &a.sgs_v, &a.zv_out, &a.v_materials, &a.diag_v},
                        {&kH, &a.zh, "    Symbol (34,65280,5)", &a.sgs_h, &a.zh_out, nullptr, nullptr}};
  for (const Kind& kind : kinds) {
    if (s.fast_engine && kind.k != &kC) break;
    w.style(kind.symbol, "");
    each_point(w, a, s, *kind.k, [&](int i, int j) {
      w.object();
      Record text = w.n_m(i, j);
      text << quoted(std::string(1, kind.k->letter)) << f_field(-(*kind.z)(i, j), 12, 3);
      if (!w.one_per_call) text << i_field(w.d.number, 4);
      if (stats) {
        const SgsStatistics& st = *kind.stats;
        text << f_field(st.exact(i, j), 12, 3) << f_field(st.average(i, j), 12, 3) << f_field(st.median(i, j), 12, 3)
             << f_field(st.maximum(i, j), 12, 3) << f_field(-(*kind.z_out)(i, j), 12, 3);
      }
      if (materials) {
        long long lo = -1, hi = -1;
        if (kind.k == &kC) {
          lo = hi = a.material_c(i, j);
        } else if (kind.materials != nullptr) {
          lo = 2147483647LL;
          hi = -2147483648LL;
          if (!kind.materials->data.empty())
            for (int m : (*kind.materials)(i, j)) {
              lo = std::min<long long>(lo, m);
              hi = std::max<long long>(hi, m);
            }
        }
        // The empty-list marks do not fit six places; they are written whole.
        auto wide = [](long long v) { return i_field(v, std::max<int>(6, static_cast<int>(std::to_string(v).size()))); };
        text << wide(lo) << wide(hi);
      }
      if (extended) {
        std::array<double, 7> v{};
        if (kind.diag != nullptr && !kind.diag->data.empty()) v = (*kind.diag)(i, j);
        if (kind.k == &kC) v[4] = v[5] = v[6] = 0;
        for (double x : v) text << f_field(x, 12, 3);
      }
      w.record(text.text);
    });
  }
  w.close();
  if (s.timing_report) timing(log_unit, "Timing for writing out zpt check file:");
}

void write_uvpts(Writer& w, const std::string& path, const GridCheckArrays& a, const GridCheckSettings& s) {
  if (w.first()) {
    gis::GisFieldSchema& schema = fresh_schema();
    schema.add("n", "Integer");
    schema.add("m", "Integer");
    schema.add("Type", "Char", 1);
    schema.add("Init_Vel", "Float");
    schema.add(s.friction == FrictionMode::manning_m ? "Mannings_M"
               : s.friction == FrictionMode::chezy   ? "Chezy_Coeff"
                                                     : "Mannings_n",
               "Float");
    schema.add("FLC", "Float");
    schema.add("WrF", "Float");
    if (s.fc_face_data) {
      schema.add("FC_Depth_to_Lid", "Float");
      schema.add("FC_BD_Factor", "Float");
      schema.add("FC_Width_Factor", "Float");
    }
    schema.add("Domain_Index", "Integer");
  }
  w.open(path, "P");
  gis::gisInitialiseObject(w.obj);
  w.obj.is_point = true;
  struct Face {
    const PointKind* k;
    const char* symbol;
    const GridView<real>&vel, &fric2, &flc, &wrf, &lid, &bd, &width;
    const GridView<std::int32_t>& material;
    int fc_code;
    double cell_size;
  };
  const gc::Domain2D& d = w.d;
  const Face faces[] = {
      {&kU, "    Symbol (35,4240352,9,\"MapInfo Symbols\",0,0)", a.u_velocity, a.u_friction2, a.u_form_loss,
       a.u_weir, a.u_lid, a.u_blockage, a.width_y, a.material_u, 13, d.cell_b},
      {&kV, "    Symbol (35,16576,9,\"MapInfo Symbols\",0,0)", a.v_velocity, a.v_friction2, a.v_form_loss,
       a.v_weir, a.v_lid, a.v_blockage, a.width_x, a.material_v, 14, d.cell_a}};
  for (const Face& f : faces) {
    w.style(f.symbol, "");
    each_point(w, a, s, *f.k, [&](int i, int j) {
      gis::gisWriteObject(grid_check_layer_id(), w.obj);
      double friction = 0;
      if (s.friction == FrictionMode::manning_m || s.friction == FrictionMode::chezy) {
        friction = std::sqrt(static_cast<double>(f.fric2(i, j)));
      } else {
        double base = f.fric2(i, j);
        const int c1 = a.code(i, j), c2 = a.code(i + f.k->di[1], j + f.k->dj[1]);
        const int m = f.material.empty() ? 0 : f.material(i, j);
        if (s.friction == FrictionMode::manning_n_depth_tables && c1 != 4 && c2 != 4 && m >= 1 &&
            m <= static_cast<int>(a.materials.size()) && core::at1(a.materials, m).first_depth >= 0)
          base = core::at1(a.materials, m).last_coefficient;
        for (const FcElement& e : a.fc_elements)
          if (e.code == f.fc_code && e.i == i && e.j == j) base = e.value;
        friction = 1.0 / std::sqrt(base);
      }
      double flc = f.flc(i, j);
      if (s.solver_select == 1) flc *= 2.0 * s.gravity * f.cell_size;
      double wrf = 1.0;
      if (s.weir_factors) wrf = s.solver_select == 1 ? std::sqrt(static_cast<double>(f.wrf(i, j))) : f.wrf(i, j);
      Record text = w.n_m(i, j);
      text << quoted(std::string(1, f.k->letter)) << f_field(f.vel(i, j), 8, 4) << f_field(friction, 8, 4)
           << f_field(flc, 8, 4) << f_field(wrf, 8, 4);
      if (s.fc_face_data) {
        if (!a.no_flow_constriction)
          text << f_field(f.lid(i, j), 10, 2) << f_field(-f.bd(i, j), 8, 2) << f_field(f.width(i, j), 5, 2);
        else
          text << f_field(99999.0, 10, 2) << f_field(0.0, 8, 1) << f_field(0.0, 5, 2);
      }
      text << i_field(d.number, 4);
      gis::gis_record_text() = text.text;
      gis::gisWriteRecord(grid_check_layer_id(), w.obj);
    });
  }
  w.close();
}

}  // namespace

int& grid_check_layer_id() {
  static int id = 0;
  return id;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { grid_check_layer_id() = 0; });

void write_grid_check_layers(const std::string& kind, const std::string& path, int log_unit,
                             bool one_layer_per_call, const gc::Domain2D& domain, int n_domains,
                             const GridCheckArrays& arrays, const GridCheckSettings& settings) {
  Writer w{domain, n_domains, one_layer_per_call, {}};
  if (kind == "domains")
    write_domains(w, path, settings);
  else if (kind.starts_with("grid"))
    write_grid(w, kind, path, log_unit, arrays, settings);
  else if (kind == "zpts")
    write_zpts(w, path, log_unit, arrays, settings);
  else if (kind == "UVpts")
    write_uvpts(w, path, arrays, settings);
}

}  // namespace kivran::cell_selection
