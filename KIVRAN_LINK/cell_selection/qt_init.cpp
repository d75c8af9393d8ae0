/*
 * Turns the quadtree data as read into the values the run uses, with ortis_kdinit() driving the
 * steps in order. It checks cell numbers first, because later steps index the cell table with
 * them, then settles roughness, storage factors, boundary levels and tables, flow constrictions
 * and start depths, and last the optional check layer and cutoff depths. Many values are converted
 * in place in the shared model: material IDs become list positions, reduction factors become
 * multipliers, levels become heights. The set-up must therefore run once per loaded model. Input
 * errors are mostly gathered over a whole step before the run stops, so the user sees them
 * together.
 */
#include "cell_selection/qt_init.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_elements.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/empty_templates.h"
#include "kivran/module_reset.h"
#include "output_formats/table_check.h"

namespace kivran::cell_selection {

// Returns a reference, so the same call reads and sets the depth. It is 0 until cutoff_depths()
// stores the map cutoff, and 0 again after a module reset.
double& qt_cutoff_depth() {
  static double d = 0;
  return d;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { qt_cutoff_depth() = 0; });

namespace {

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }
std::string real_text(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

// Places the message at the first point of the element's outline or face, so the element number
// must already be within its table.
void post_at(int element, const char* kind, const std::string& line1, const std::string& line2 = {},
             const std::string& line3 = {}) {
  real x[5], y[5];
  cell_face_coords(element, kind, x, y);
  core::post_message(1, line1, line2, line3, x[0], y[0]);
}

// The default averages 1/n: for 0.02 and 0.05 this is the mean of 50 and 20, so n = 1/35, about
// 0.0286. The plain average would give 0.035 and the maximum 0.05.
double face_n(double na, double nb, QtCellSides rule) {
  switch (rule) {
    case QtCellSides::average_n:
      return (na + nb) / 2;
    case QtCellSides::maximum_n:
      return std::max(na, nb);
    default:
      return 1.0 / ((1.0 / na + 1.0 / nb) / 2);
  }
}

// The squared Manning M of every material and depth point; a non-positive n is an error
// that the step's stop reports with the material errors.
bool squared_m(std::vector<QtMaterial>& materials) {
  bool error = false;
  auto bad = [&](const QtMaterial& m) {
    core::post_message(1, kMaterialNNotPositive,
                       "Material ID = " + int_text(m.id));
    error = true;
  };
  for (QtMaterial& m : materials) {
    if (m.n > 0)
      m.mm2 = real(1) / (m.n * m.n);
    else
      bad(m);
    m.depth_mm2.resize(m.depth_values.size());
    // Keeps a material to one message, however many of its depth points are wrong. If its n was
    // already reported, the depth points add no second message.
    bool reported = false;
    for (std::size_t p = 0; p < m.depth_values.size(); ++p) {
      const real v = m.depth_values[p];
      if (v > 0)
        m.depth_mm2[p] = v * v;
      else if (!reported && m.n > 0) {
        bad(m);
        reported = true;
      }
    }
  }
  return error;
}

// Replaces the ID in place by the material's position in the list, counted from 1. With IDs 5, 7
// and 12, the ID 7 becomes 2. If an ID is listed twice the first wins, and on failure the ID is
// left as it was.
bool material_index(int& material, const std::vector<QtMaterial>& materials, int element, const char* kind) {
  const int id = material;
  if (id < 1 || id > 32767) {
    post_at(element, kind, "ERROR 2010 - Material ID must be greater than 0 or less than 32767.",
            "Material ID = " + int_text(id));
    return false;
  }
  for (std::size_t k = 0; k < materials.size(); ++k)
    if (materials[k].id == id) {
      material = static_cast<int>(k) + 1;
      return true;
    }
  post_at(element, kind, "ERROR 2012 - Material ID not found in the material .kmf or .csv file(s).",
          "Material ID = " + int_text(id));
  return false;
}

// Works in one of two ways. Without material roughness the faces get an n from their two cells and
// no material is looked at; otherwise material IDs are checked and turned into positions.
void roughness(int log_unit, std::vector<QtMaterial>& materials, const QtInitSettings& s) {
  QtModel& q = qt_model();
  if (!s.material_roughness) {
    for (const bool u : {true, false}) {
      const std::vector<QtFace>& faces = u ? q.u_faces : q.v_faces;
      for (std::size_t k = 0; k < faces.size(); ++k) {
        const QtFace& f = faces[k];
        // A face on the mesh edge lacks one cell, so there is no pair to combine and no n is
        // written for it.
        if (f.cell_a < 0 || f.cell_b < 0) continue;
        q.face_manning_n_to_write(u, k) = face_n(q.manning_n_of(f.cell_a + 1), q.manning_n_of(f.cell_b + 1), s.sides);
      }
    }
    return;
  }
  core::write_console_and_log(log_unit, "Checking Material and Manning's n values...");
  bool error = squared_m(materials);
  // The call stands before the || on purpose: the other way round, the first error would stop the
  // remaining elements from being checked and converted.
  for (std::size_t c = 0; c < q.cells.size(); ++c)
    error = !material_index(q.cells[c].material, materials, static_cast<int>(c) + 1, "C") || error;
  for (std::size_t f = 0; f < q.u_faces.size(); ++f)
    error = !material_index(q.u_faces[f].material, materials, static_cast<int>(f) + 1, "U") || error;
  for (std::size_t f = 0; f < q.v_faces.size(); ++f)
    error = !material_index(q.v_faces[f].material, materials, static_cast<int>(f) + 1, "V") || error;
  if (!error) return;
  core::write_console_and_log(log_unit, "ERRORS Found - Search .klf file and/or _messages layer.");
  core::gis_exits();
}

// Turns the reduction factor into a multiplier on storage, then gives SX cells their extra storage
// under the newer defaults.
void storage_factors(int log_unit, const QtInitSettings& s) {
  QtModel& q = qt_model();
  core::write_console_and_log(log_unit, "Checking storage reduction factors...");
  for (std::size_t c = 0; c < q.cells.size(); ++c) {
    double& srf = q.srf_to_write(static_cast<int>(c) + 1);
    if (srf < -0.001 || srf > 0.9)
      post_at(static_cast<int>(c) + 1, "C",
              "CHECK 2119 - SRF value is negative (adds storage) or is greater than 0.9 (little storage).",
              "SRF = " + real_text(srf));
    // A factor of 0.2 becomes 0.8 and a negative one of -0.5 becomes 1.5. The floor of 0.01 keeps
    // some storage in a cell: 0.995 gives 0.01, not 0.005.
    srf = std::max(1.0 - srf, 0.01);
  }
  if (s.defaults_year <= 2016 || q.sx.empty()) return;
  // Resetting needs a loop of its own. A cell can have several SX entries, and resetting while
  // adding would lose what the earlier ones gave.
  for (const QtSxEntry& e : q.sx) {
    check_mesh_cell(e.cell, "An SX connection");
    q.srf_to_write(e.cell) = 1.0;
  }
  for (QtSxEntry& e : q.sx) {
    double& srf = q.srf_to_write(e.cell);
    // Entries on one cell add up to the limit: 0.3 and 0.4 on the base of 1.0 give 1.7, or 1.5 if
    // that is the limit. The entry's storage is then cleared, as it has moved into the cell.
    srf = std::min(srf + e.storage, s.sx_factor_limit);
    e.storage = 0;
  }
}

// Gives an HX entry the highest cell level plus wet/dry depth among the entries on the same node
// pair, in either direction. With cell levels 2.0 and 2.6 and a depth of 0.1, both entries get
// 2.7.
void hx_levels(double wd) {
  QtModel& q = qt_model();
  const int n = static_cast<int>(q.hx.size());
  auto same_pair = [](const QtHxEntry& a, const QtHxEntry& b) {
    return (a.node_a == b.node_a && a.node_b == b.node_b) || (a.node_a == b.node_b && a.node_b == b.node_a);
  };
  for (int k = 0; k < n; ++k) {
    QtHxEntry& e = q.hx[static_cast<std::size_t>(k)];
    e.min_level = q.cell(e.cell).zc + wd;
    e.flag = false;
    auto look = [&](int j) {
      const QtHxEntry& o = q.hx[static_cast<std::size_t>(j)];
      if (!same_pair(e, o)) return false;
      const double z = q.cell(o.cell).zc + wd;
      if (z > e.min_level) {
        e.min_level = z;
        // The flag follows the entry that raised the level last, and is set only if that one runs
        // in the same direction and has the smaller weight.
        e.flag = o.node_a == e.node_a && o.node_b == e.node_b && e.weight > o.weight;
      }
      return true;
    };
    // The search goes outwards and stops at the first entry with another pair, so entries of one
    // pair must stand next to each other in the list. The loop bodies are empty because look()
    // does the work.
    for (int j = k - 1; j >= 0 && look(j); --j) {
    }
    for (int j = k + 1; j < n && look(j); ++j) {
    }
  }
}

void bc_tables(int log_unit, QtBcTables& t) {
  core::write_console_and_log(log_unit, "Setting up linear and spline interpolation tables...");
  core::write_console_and_log(log_unit, "   QT Boundaries..." + i_field(t.nt, 5));
  const std::size_t ld = static_cast<std::size_t>(t.ld);
  std::vector<real> work(ld);
  for (int k = 0; k < t.nt; ++k) {
    // The tables lie one after another in shared arrays, ld values apart: with ld = 100 the third
    // table starts at 200. The spans made from this offset keep a table within its own stretch.
    const std::size_t at = static_cast<std::size_t>(k) * ld;
    auto col = [&](std::vector<real>& v) { return std::span<real>(v.data() + at, ld); };
    // The flag passes through a local and is stored back, so a change made by the check is kept.
    bool spline = t.spline[static_cast<std::size_t>(k)];
    output_formats::check_spline_table<real>(col(t.x), col(t.y), col(t.slope), col(t.c1), col(t.c2),
                                             t.count[static_cast<std::size_t>(k)], spline, work, k + 1, 0, "QT");
    t.spline[static_cast<std::size_t>(k)] = spline;
  }
}

// Turns the layers' levels into heights above the face's ground and their blockage into an open
// share. Wrong entries are reported and skipped, and the run stops after the whole list has been
// read.
void layered_fc(int log_unit) {
  QtModel& q = qt_model();
  if (q.lfc.empty()) {
    core::write_console_and_log(log_unit, "No layered FC coefficients to initialise...");
    return;
  }
  core::write_console_and_log(log_unit, "Initialising any layered FC coefficients...");
  bool error = false;
  for (QtLfcEntry& e : q.lfc) {
    // Only the last digit tells the face direction, so type 13 is treated like type 3, a u-face.
    const int type = e.type % 10;
    if (type != 3 && type != 4) {
      // Without its face the layers cannot be placed; the run must not go on with them unset.
      core::post_message(1, "ERROR 2857 - Layered flow constriction type not recognised.",
                         "Type = " + int_text(e.type) + ", Element = " + int_text(e.element));
      error = true;
      continue;
    }
    const char* kind = type == 3 ? "U" : "V";
    const std::vector<QtFace>& faces = type == 3 ? q.u_faces : q.v_faces;
    if (e.element < 1 || e.element > static_cast<int>(faces.size())) {
      core::post_message(1, "ERROR 2858 - A layered flow constriction refers to face " + int_text(e.element) +
                                ", which is not a face of the quadtree mesh.");
      error = true;
      continue;
    }
    // The face's ground: its bed as the set-up read it.
    const std::vector<double>& beds = type == 3 ? q.zu : q.zv;
    // Without a bed value for the face the ground counts as 0, which leaves positive levels as
    // they are.
    const double ground = static_cast<std::size_t>(e.element) <= beds.size() ? core::at1(beds, e.element) : 0.0;
    // This has to be compared before the levels are rewritten as heights just below.
    if (e.level[0] < ground)
      post_at(e.element, kind, "CHECK 2210 - Top of first FC Layer is below ground level.",
              "Ground Level = " + real_text(ground), "Top of First FC Layer = " + real_text(e.level[0]));
    // A level of 5.5 over ground 5.0 becomes 0.5, and a level below ground becomes 0.
    for (double& l : e.level) l = std::max(l - ground, 0.0);
    // The blockage is a percentage: 25 becomes 0.75. Full blockage becomes 0.001, so the open
    // share is never 0.
    for (double& b : e.blockage) b = std::max(1.0 - b / 100.0, 0.001);
  }
  if (!error) return;
  core::write_console_and_log(log_unit, "ERRORS Found - Search .klf file and/or _messages layer.");
  core::gis_exits();
}

// Writes a check layer showing which cells receive the SA inflows: their active cells, their
// lowest cell or their stream cells.
void sac_layer(int log_unit, const QtInitSettings& s) {
  QtModel& q = qt_model();
  int id = 0;
  gis_objects::write_empty_gis_file("SAC", s.check_prefix, "_check", "R", s.gis_ext, log_unit, id);
  gis::GisObject obj;
  // Writes one object from a set of cells. The object is initialised first because the same one is
  // reused, and the attribute record follows its geometry.
  auto write = [&](std::span<const int> cells, const std::string& label, const std::string& name,
                   const std::string& second) {
    gis::gisInitialiseObject(obj);
    set_cell_outlines(cells, obj);
    gis::gisWriteObject(id, obj);
    gis::gis_record_text() = quoted(label) + "," + quoted(name) + "," + quoted(second);
    gis::gisWriteRecord(id, obj);
  };
  // Many cells in one region exceed what one object holds: those go one region per cell.
  auto fits = [](std::size_t n) { return n <= static_cast<std::size_t>(gis::kMaxGisVertices / 5); };
  for (const QtSaInflow& sa : q.sa) {
    std::string name = std::string(core::trim(sa.name)), second;
    // A name may hold two parts split by a bar: "A|B" is written as name A with B in the second
    // column. Without a second part the trimmed name stays whole.
    const std::string f2 = core::get_field(sa.name, '|', 2);
    if (!core::str_is_blank(f2)) {
      name = std::string(core::trim(core::get_field(sa.name, '|', 1)));
      second = std::string(core::trim(f2));
    }
    auto per_cell = [&](const std::vector<int>& cells, const std::string& head) {
      const int n = static_cast<int>(cells.size());
      // A single region for the inflow needs both GIS format 1 and a cell count that fits one
      // object; otherwise the cells go out singly with their place in the label.
      if (s.gis_format == 1 && fits(cells.size())) {
        write(cells, head + " No. Cells = " + int_text(n) + ")", name, second);
        return;
      }
      for (int k = 0; k < n; ++k)
        write(std::span<const int>(&cells[static_cast<std::size_t>(k)], 1),
              head + " (Cell " + int_text(k + 1) + " of " + int_text(n) + ")", name, second);
    };
    if (sa.cells.empty() || sa.cells[0] < 1) gis::gis_internal_error_message("[ortis sac_check: cell_id< 1]");
    if (sa.type == 32 || sa.type == 33) {
      // Types 32 and 33 show their whole cell list, whatever the stream settings are.
      per_cell(sa.cells, "Active 2D cell for Inflow '" + name + "'");
    } else if (!q.sa_uses_stream_cells || sa.n_stream == 0 || sa.stream_mode == 3) {
      int low = sa.cells[0];
      // Only a strictly lower cell replaces the one held, so the first in the list wins a tie.
      for (int c : sa.cells)
        if (c >= 1 && q.cell(c).zc < q.cell(low).zc) low = c;
      write(std::span<const int>(&low, 1),
            "Lowest 2D cell for Inflow '" + name + "' (ZC = " + real_text(q.cell(low).zc) + "; No. Cells = " +
                int_text(static_cast<int>(sa.cells.size())) + ")",
            name, second);
    } else {
      std::vector<int> stream;
      // The same test as the one that counts n_stream, which is why ortis_kdinit() does the
      // counting before this layer is written.
      for (int c : sa.cells2)
        if (c >= 1 && q.cell(c).stream_order > 0) stream.push_back(c);
      per_cell(stream, "2D stream cell for Inflow '" + name + "'");
    }
  }
  gis::gisCloseLayer(id);
}

// Sets a cutoff depth per cell by the chosen sub-grid method. Methods 2 to 4 differ only in which
// sub-grid level they start from.
void cutoff_depths(int log_unit, const QtInitSettings& s) {
  QtModel& q = qt_model();
  core::write_console_and_log(log_unit, "Calculating SGS cutoff depths at cells...");
  qt_cutoff_depth() = s.map_cutoff;
  // A negative map cutoff counts as 0 for the lower bound, while the stored depth and the call of
  // method 5 get it unchanged.
  const double d = std::max(s.map_cutoff, 0.0);
  const QtModel& read = q;
  // A method without a rule leaves a cell's depth as it was (0 until one is taken).
  if (q.cell_cutoffs.size() != q.cells.size()) q.cell_cutoffs.assign(q.cells.size(), 0.0);
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    const QtCell& c = q.cells[k];
    double& cutoff = q.cell_cutoffs[k];
    const QtCellSgs& g = read.cell_sgs(static_cast<int>(k) + 1);
    switch (s.sgs_method) {
      case 2:
        // With a value of 0.1, a sub-grid level of 5.3 and zc = 5.0 the cutoff is 0.4. If the
        // level were 4.8 the sum would be negative and the bound d would apply.
        cutoff = std::max(s.sgs_value + g.sgs_exact - c.zc, d);
        break;
      case 3:
        cutoff = std::max(s.sgs_value + g.sgs_mean - c.zc, d);
        break;
      case 4:
        cutoff = std::max(s.sgs_value + g.sgs_median - c.zc, d);
        break;
      case 5:
        if (s.depth_at_fraction == nullptr) require_quadtree_mesh("sub-grid cutoff depths");
        cutoff = s.depth_at_fraction(c, g, s.sgs_value, s.wet_dry_depth, s.map_cutoff);
        break;
      case 6:
        cutoff = d;
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The steps depend on their order: the cell checks come before anything that looks cells up, and
// the stream count before the check layer.
void ortis_kdinit(int log_unit, QtBcTables& tables, std::vector<QtMaterial>& materials, const QtInitSettings& s) {
  require_quadtree_mesh("the quadtree 2D data initialisation");
  QtModel& q = qt_model();
  for (const QtHxEntry& e : q.hx) check_mesh_cell(e.cell, "An HX connection");
  for (const QtSxEntry& e : q.sx) check_mesh_cell(e.cell, "An SX connection");
  for (const QtSaInflow& sa : q.sa) {
    for (int c : sa.cells) check_mesh_cell(c, "SA inflow " + std::string(core::trim(sa.name)));
    for (int c : sa.cells2) check_mesh_cell(c, "SA inflow " + std::string(core::trim(sa.name)));
  }
  roughness(log_unit, materials, s);

  core::write_console_and_log(log_unit, "Checking all cells have active faces...");
  // A cell without faces is only warned about and the set-up goes on.
  for (std::size_t c = 0; c < q.cells.size(); ++c) {
    const QtCellFaces& k = q.faces_of(static_cast<int>(c) + 1);
    const bool none = std::all_of(k.u.begin(), k.u.end(), [](int f) { return f < 0; }) &&
                      std::all_of(k.v.begin(), k.v.end(), [](int f) { return f < 0; });
    if (none) post_at(static_cast<int>(c) + 1, "C", "WARNING 2848 - Quadtree cell has no active faces.");
  }

  if (s.srf_given) storage_factors(log_unit, s);
  hx_levels(s.wet_dry_depth);
  bc_tables(log_unit, tables);
  layered_fc(log_unit);
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    QtCell& c = q.cells[k];
    // A start level of 5.0 over zc = 4.2 gives 0.8. A dry cell starts just below the wet/dry
    // depth, at 0.0019 for a depth of 0.002. The start levels are released after this loop, so the
    // depths cannot be worked out again from them.
    c.depth = std::max(q.start_level(static_cast<int>(k) + 1) - c.zc, s.wet_dry_depth - 0.0001);
  }
  // The start depths are all the run reads of the start levels.
  core::release_storage(q.start_levels);
  // Inflows without positive stream cells get 0 here, which makes the check layer fall back to
  // their lowest cell.
  if (q.sa_uses_stream_cells)
    for (QtSaInflow& sa : q.sa)
      sa.n_stream = static_cast<int>(
          std::count_if(sa.cells2.begin(), sa.cells2.end(), [&](int c) { return c >= 1 && q.cell(c).stream_order > 0; }));
  if (!q.sa.empty() && s.sac_wanted) sac_layer(log_unit, s);
  if (s.cutoff_wanted) cutoff_depths(log_unit, s);
}

}  // namespace kivran::cell_selection
