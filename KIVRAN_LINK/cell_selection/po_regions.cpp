/*
 * Turns region polygons into lists of grid cells or outline faces and later reduces those lists to
 * totals. po_region_cells marks the cells inside a polygon, selects entries per output code and
 * appends them to the caller's plot-output table. It has to run in counting mode before it runs in
 * storing mode, because the stored sizes are checked against the counted ones. For an output step,
 * po_region_values fills a location's totals from the grids, and po_region_reported_value then
 * picks the number for its code. The per-domain tables and the layer id live in function statics
 * that the module reset clears.
 */
#include "cell_selection/po_regions.h"

#include <algorithm>
#include <cstdint>

#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "cell_selection/fixed_format.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/read_record_items.h"
#include "kivran/module_reset.h"

namespace kivran::cell_selection {

namespace gc = kivran::geometry_control;
namespace kc = kivran::commands;

namespace {

// Capacity of the two coordinate buffers that po_region_cells allocates per call, and the limit it
// passes to each object read.
constexpr int kMaxRegionVertices = 500000;

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// The solver entry type of a selected cell or face.
int solver_type(int code, int kind) {
  // The kind is tested before the code, so a face gets 31 or 32 whichever flow code asked for it.
  // What falls through to 14 is the two volume codes.
  if (kind == kPoUFace) return 31;
  if (kind == kPoVFace) return 32;
  if (code == kPoAverageLevel || code == kPoMaxLevel) return 10;
  if (code == kPoSinkSource) return 40;
  return 14;
}

// The cells or outline faces of one output code over the marked cells of the window.
std::vector<PoCellEntry> select_entries(int code, bool external, const std::vector<std::uint8_t>& mask, int nx,
                                        const gis::GridWindow& w) {
  // There is no range check. The flow branch also asks for i - 1, i + 1, j - 1 and j + 1, so
  // marked cells must stay off the outermost ring of the padded grid.
  auto marked = [&](int i, int j) {
    return mask[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)] == 1;
  };
  std::vector<PoCellEntry> out;
  if (w.count <= 0) return out;
  const bool flow = code == kPoFlowIn || code == kPoFlowOut;
  const double s = code == kPoFlowOut ? -1.0 : 1.0;
  int cell_kind = kPoLevelCell;
  if (code == kPoSinkSource) cell_kind = kPoSourceCell;
  // With an external solver, volume cells get a kind that po_region_values passes over, so they
  // add nothing to the totals there.
  if (external && (code == kPoVolume || code == kPoRlVolume)) cell_kind = kPoSolverVolume;
  for (int i = w.i_low; i <= w.i_high; ++i)
    for (int j = w.j_low; j <= w.j_high; ++j) {
      if (!marked(i, j)) continue;
      if (!flow) {
        out.push_back({i, j, cell_kind, 0, 0, 0});
        continue;
      }
      // Each outline face once, signed so that flow into the region counts for QIn.
      if (!marked(i - 1, j)) out.push_back({i - 1, j, kPoVFace, 0, 0, s});
      // A face is stored under its lower-index cell, and one between two marked cells fails the
      // test from both sides, so only the outline remains. For QIn, a lone marked cell (5, 7)
      // yields V face (4, 7) and U face (5, 6) with weight +1, then V face (5, 7) and U face (5,
      // 7) with weight -1. QOut flips all four signs.
      if (!marked(i, j - 1)) out.push_back({i, j - 1, kPoUFace, 0, s, 0});
      if (!marked(i + 1, j)) out.push_back({i, j, kPoVFace, 0, 0, -s});
      if (!marked(i, j + 1)) out.push_back({i, j, kPoUFace, 0, -s, 0});
    }
  return out;
}

// A new sizing scan or storing pass over the domain starts with fewer plot-output entries
// than the last call saw: what an earlier pass left is dropped.
void start_pass_if_new(PoRegionTables& rt, const kc::PlotOutputTables& tables) {
  // The marks start at -1, so the first call in each mode resets. Afterwards, if a pass ended at
  // 40 entries, a call starting at 0 is a new pass, while a second layer starting at 40 continues
  // the old one.
  int& mark = tables.counting ? rt.counting_mark : rt.storing_mark;
  if (tables.made.entries < mark || mark < 0) {
    if (tables.counting) {
      rt.counted = PoRegionCounts{};
    } else {
      // Only the stored half is dropped; the counted sizes must survive, because the storing pass
      // is checked against them.
      rt.stored = PoRegionCounts{};
      rt.locations.clear();
    }
    // Both modes share this counter, so it restarts with either pass and reporting locations are
    // numbered from 1 again.
    rt.rl_regions = 0;
  }
}

// The region in the run's plot-output region layer and list, when they are open.
void write_plot_region(const gis::GisObject& read, const std::vector<double>& x, const std::vector<double>& y, int n,
                       const std::string& id, const std::string& type) {
  const std::string record =
      quoted(std::string(core::trim(id))) + ",\"2D\"," + quoted(std::string(core::trim(type)));
  const int layer = po_region_layer();
  if (layer > 0) {
    // Compacting the parts changes the object, so a copy is used and the caller's stays as it was
    // read.
    gis::GisObject obj = read;
    gis::GisCoords& c = gis::gis_coords();
    const int count = std::min(n, gis::kMaxGisVertices);
    // The shared coordinate buffer is filled from slot 1, and vertices beyond its capacity are cut
    // off.
    for (int k = 1; k <= count; ++k) {
      c.x[static_cast<std::size_t>(k)] = core::at1(x, k);
      c.y[static_cast<std::size_t>(k)] = core::at1(y, k);
    }
    c.vertex_count = count;
    gis::gisCompactObjectParts(obj);
    gis::GisLayer& l = gis::gis_layer_table()[layer];
    l.mif.style1 = "    Pen (1,2,0)";
    l.mif.style2 = "";
    gis::gisWriteObject(layer, obj);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(layer, obj);
  }
  // The list line does not depend on the layer: it is written whenever the list unit is open, even
  // if no region layer is.
  if (core::UnitFile* f = core::unit_file(kc::plot_object_layers().list_unit)) f->write_line(record + ",\"R\"");
}

}  // namespace

int& po_region_layer() {
  static int id = 0;
  return id;
}

PoRegionTables& PoRegionStore::domain(int d) {
  // Numbers below 1 share the first domain's tables. Growing the vector can move the tables, so a
  // reference from an earlier call must not be kept across a call with a higher number.
  if (d < 1) d = 1;
  if (static_cast<int>(per_domain.size()) < d) per_domain.resize(static_cast<std::size_t>(d));
  return core::at1(per_domain, d);
}

PoRegionStore& po_region_store() {
  static PoRegionStore s;
  return s;
}

// The constant exists for its initialiser, which registers the reset at program start. Resetting
// the id only forgets the layer; it does not close it.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  po_region_layer() = 0;
  po_region_store().reset();
});

// Keywords are found anywhere in the text, ignoring case, so one region can ask for several
// outputs: "qout_qin" gives 50, 51 in table order, not text order. A text with no keyword gives an
// empty list and the region gets no entries.
std::vector<int> po_region_type_codes(std::string_view type) {
  const struct {
    std::string_view keyword;
    int code;
  } keywords[] = {{"QIn", kPoFlowIn},        {"QOut", kPoFlowOut}, {"Vol", kPoVolume},
                  {"HAvg", kPoAverageLevel}, {"HMax", kPoMaxLevel}, {"SS", kPoSinkSource}};
  std::vector<int> codes;
  for (const auto& k : keywords)
    if (core::str_contains_nocase(type, k.keyword)) codes.push_back(k.code);
  return codes;
}

void po_region_cells(int gis_id, bool reporting_location, kc::PlotOutputTables& tables, int log_unit) {
  (void)log_unit;
  const gc::Domain2D& dom = gc::domain_2d();
  PoRegionTables& rt = po_region_store().domain(gc::domains_2d().current);
  // Must come before any entry is added, since it compares the table's present size with the size
  // at the end of the last call.
  start_pass_if_new(rt, tables);
  const bool counting = tables.counting;
  const bool external = kc::control_settings().solver_select != 1;

  std::vector<double> x(kMaxRegionVertices), y(kMaxRegionVertices);
  std::vector<std::uint8_t> mask, work;
  std::string record;
  gis::GisObject obj;
  bool have_record = false;
  while (gis::gis_next_object(gis_id, obj, record, gis::kMaxRecordText, have_record)) {
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    // Objects that are not regions, or have no record, produce no entries; their sections are
    // still read, but the coordinates are not used.
    if (!obj.is_region || !have_record) {
      for (int s = 0; s < obj.n_sections; ++s)
        gis::gisReadObject(gis_id, obj, std::span<double>(x), std::span<double>(y), kMaxRegionVertices, n, cx, cy,
                           angle, length, false);
      continue;
    }

    std::string type, id;
    gis_objects::RecordItems items(record);
    bool read_ok = true;
    // A reporting location has only a label, so its type is fixed to "VOL". That matches exactly
    // one keyword, and the loop below replaces its code with kPoRlVolume. Other layers give the
    // type first, then the label.
    if (reporting_location) {
      read_ok = items.text_item(id, kc::kPoLabelLength);
      type = "VOL";
    } else {
      read_ok = items.text_item(type, 256) && items.text_item(id, kc::kPoLabelLength);
    }
    if (!read_ok) {
      core::post_message(1, "ERROR 2148 - Reading attribute data from data line below.",
                         "Data Line = " + std::string(core::trim_right(record)));
      core::gis_exits();
    }

    // The masks are allocated at the first usable region and reused for the rest. A domain without
    // cells leaves them empty, which the fill step below tests for.
    if (mask.empty()) {
      const std::size_t cells = static_cast<std::size_t>(std::max(dom.nx, 0)) * static_cast<std::size_t>(std::max(dom.ny, 0));
      try {
        mask.assign(cells, 0);
        work.assign(cells, 0);
      } catch (const std::bad_alloc&) {
        core::post_message(1, "ERROR 2146 - Could not allocate memory (RAM) for \"Inside Region == Method B\".");
        core::gis_exits();
      }
    }

    gis::gisReadObject(gis_id, obj, std::span<double>(x), std::span<double>(y), kMaxRegionVertices, n, cx, cy, angle,
                       length, true);
    // Grid frame, shifted so that padded cell (i, j) has its centre at (j * a, i * b).
    std::vector<real> u(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
    // Local u runs along j and v along i. With cell_a = 10, a local u of 5 becomes 30, the centre
    // of column 3, so two padding columns lie below local zero.
    for (int k = 0; k < n; ++k) {
      double lu = 0, lv = 0;
      dom.to_local(x[static_cast<std::size_t>(k)], y[static_cast<std::size_t>(k)], lu, lv);
      u[static_cast<std::size_t>(k)] = static_cast<real>(lu + 2.5 * dom.cell_a);
      v[static_cast<std::size_t>(k)] = static_cast<real>(lv + 2.5 * dom.cell_b);
    }
    gis::GridWindow w;
    // Without vertices the mask is cleared, so that marks of the previous region cannot remain;
    // the window keeps its default state.
    if (n > 0 && !mask.empty())
      w = gis::fill_grid_inside_polygon_op(mask.data(), work.data(), dom.nx, dom.ny, static_cast<real>(dom.cell_a),
                                           static_cast<real>(dom.cell_b), 2, 2, true, gis::FillValue{}, u.data(),
                                           v.data(), n, &obj.ir[1], obj.nr);
    else
      std::fill(mask.begin(), mask.end(), std::uint8_t{0});
    core::console_line("Region (" + core::pad_left(int_text(n), 6) + " vertices /" +
                       core::pad_left(int_text(obj.nr), 3) + " polygons) assigned to " +
                       core::pad_left(int_text(w.count), 6) + " cells");

    // The stored outline is the first part (the read buffer follows each part with a slot).
    const int outline_n = std::min(obj.ir[1], n);

    for (const int code0 : po_region_type_codes(type)) {
      const int code = reporting_location ? kPoRlVolume : code0;
      std::vector<PoCellEntry> cells = select_entries(code, external, mask, dom.nx, w);
      const int n_cells = static_cast<int>(cells.size());

      kc::PoEntry e;
      e.type = code;
      e.name = std::string(core::trim(id));
      PoRegionLocation loc;
      if (!counting) {
        // A larger selection than the counting pass saw means the two passes did not treat the
        // same objects alike.
        if (n_cells > rt.counted.max_entries) gis::gis_internal_error("PO region [npop > mpop]");
        loc.code = code;
        // The negated 1-based location number. The counter is raised only further down, hence the
        // + 1: the first location gets -1.
        e.i1 = -(rt.stored.locations + 1);
        if (code == kPoRlVolume) {
          loc.rl_number = ++rt.rl_regions;
          e.i2 = -loc.rl_number;
        } else {
          e.i2 = kPoRegionMark;
        }
      } else if (code == kPoRlVolume) {
        // Counting mode advances the number too, although the entry itself needs no location data
        // for sizing.
        ++rt.rl_regions;
      }
      const int entry = tables.add_entry(e, true);
      int n_solver = 0;
      // The external solver gets one entry per cell or face, directly after the region's own
      // entry. This happens in both modes, otherwise the counted table size would be too small.
      if (external)
        for (PoCellEntry& c : cells) {
          kc::PoEntry s;
          s.i1 = c.i;
          s.j1 = c.j;
          s.i2 = -c.i;
          s.j2 = c.j;
          s.type = solver_type(code, c.kind);
          c.solver_entry = tables.add_entry(s, false);
          ++n_solver;
        }
      PoRegionCounts& counts = counting ? rt.counted : rt.stored;
      ++counts.locations;
      ++counts.objects;
      counts.max_entries = std::max(counts.max_entries, n_cells);
      counts.max_vertices = std::max(counts.max_vertices, outline_n);
      if (counting) continue;

      // The region entry records how many solver entries follow it, negated: an outline of 12
      // faces gives -12, and 0 remains when no external solver is used.
      if (code == kPoFlowIn || code == kPoFlowOut || code == kPoVolume) tables.entry(entry).j1 = -n_solver;
      loc.entry = entry;
      loc.totals.n_entries = n_cells;
      loc.totals.n_vertices = outline_n;
      loc.cells = std::move(cells);
      // Only the first part is kept as outline, although the cells were selected using all parts.
      loc.x.assign(x.begin(), x.begin() + outline_n);
      loc.y.assign(y.begin(), y.begin() + outline_n);
      // The list grows in step with the stored location count, so an entry with i1 = -3 belongs to
      // locations[2].
      rt.locations.push_back(std::move(loc));
    }
    if (!counting) write_plot_region(obj, x, y, n, id, type);
  }
  (counting ? rt.counting_mark : rt.storing_mark) = tables.made.entries;
}

void po_region_values(PoLocationTotals& t, std::span<const PoCellEntry> cells, const PoRegionGrids& g) {
  for (double& a : t.line) a = 0;
  t.level_sum = t.wet_count = t.volume = t.sink_source = t.flow = 0;
  // Starts far below any real level, so that negative levels can still become the maximum.
  t.level_max = -9e29;
  const double area = g.cell_size * g.cell_size;
  auto face_flow = [&](const PoCellEntry& c, bool u_face) -> double {
    const int i2 = u_face ? c.i : c.i + 1;
    const int j2 = u_face ? c.j + 1 : c.j;
    const std::size_t f = g.at(c.i, c.j), a = g.at(c.i, c.j), b = g.at(i2, j2);
    const auto& active = u_face ? g.u_active : g.v_active;
    if (!active[f] || !g.wet[a] || !g.wet[b]) return 0.0;
    const double bed = u_face ? g.du[f] : g.dv[f];
    // Bed values are depths below datum, so adding them to the mean level gives the water depth.
    // With levels 2.0 and 0.2, bed 0 and an overfall factor of 0.6, the mean is 1.1 but 0.6 * 2.0
    // = 1.2 is used.
    double depth = (g.h[a] + g.h[b]) / 2 + bed;
    if (g.free_overfall) depth = std::max(depth, g.free_overfall_factor * (bed + std::max(g.h[a], g.h[b])));
    if (g.constrictions) {
      const auto& limit = u_face ? g.u_depth_limit : g.v_depth_limit;
      const auto& width = u_face ? g.u_width_factor : g.v_width_factor;
      depth = std::min(depth, limit[f]) * width[f];
    }
    return (u_face ? g.u[f] : g.v[f]) * g.cell_size * depth;
  };
  for (const PoCellEntry& c : cells) {
    const std::size_t k = g.at(c.i, c.j);
    switch (c.kind) {
      case kPoLevelCell:
        if (!g.wet[k]) break;
        t.wet_count += 1;
        t.level_sum += g.h[k];
        t.level_max = std::max(t.level_max, g.h[k]);
        t.volume += (g.h[k] + g.d[k]) * area * (g.area_factor.empty() ? 1.0 : g.area_factor[k]);
        break;
      case kPoSourceCell: {
        if (!g.wet[k]) break;
        double rate = g.source[k];
        // The two further components lie side by side per cell, at 2k and 2k + 1.
        if (!g.external_solver && !g.source_pair.empty()) rate += g.source_pair[2 * k] + g.source_pair[2 * k + 1];
        t.sink_source += rate * area;
        break;
      }
      case kPoUFace:
      case kPoVFace: {
        const bool u_face = c.kind == kPoUFace;
        const double q = face_flow(c, u_face) * (u_face ? c.u_weight : c.v_weight);
        // Only faces flowing in the wanted direction count. With 5 entering through one face and 3
        // leaving through another, QIn reports 5 and QOut 3, not a net 2.
        if (q > 0.001) t.flow += q;
        break;
      }
      default:
        break;  // supplied by the external solver
    }
  }
}

double po_region_reported_value(int code, const PoLocationTotals& t) {
  switch (code) {
    case kPoVolume:
    case kPoRlVolume:
      return t.volume;
    case kPoAverageLevel:
      // The count is held as a double, so 0.5 separates none from at least one wet cell and avoids
      // dividing by zero.
      return t.wet_count > 0.5 ? t.level_sum / t.wet_count : kPoNoValue;
    case kPoMaxLevel:
      return t.wet_count > 0.5 ? t.level_max : kPoNoValue;
    case kPoSinkSource:
      return t.sink_source;
    default:
      return t.flow;
  }
}


}  // namespace kivran::cell_selection
