// The boundary control reader's objects onto the grid: each object's cells, slots and tables,
// its lookup in the boundary database and the cells of oblique boundary lines.

#include <algorithm>
#include <cmath>

#include "boundary_database/bc_cell_picker.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_detail.h"
#include "boundaries_2d/bc_object_stage.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/bc_series.h"
#include "boundary_database/bc_database.h"
#include "control_passes/output_selection.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/lookup_routines.h"

namespace kivran::boundaries_2d::reader_detail {

void Reader::look_up(Object& o, BcKind k) {
  const int capacity = row_capacity(c_, k);
  bd::BoundaryCall b = bc_series_call({.type = o.stored,
                                       .name = o.name,
                                       .label = o.location,
                                       .flags = o.flags,
                                       .column_count = o.stored == "HS" ? 4 : o.stored == "WT" ? 3 : 2,
                                       .counter = x_.description_counter,
                                       .check_unit = x_.tables_unit,
                                       .log_unit = c_.log_unit,
                                       .database_file = s_.database_path,
                                       .event_text = s_.event_text,
                                       .event_name = s_.event_name});
  b.capacity = std::max(capacity, 0);
  std::vector<real> col[4];
  for (std::size_t q = 0; q < 4; ++q) {
    col[q].assign(static_cast<std::size_t>(std::max(capacity, 1)), real(0));
    b.column[q] = col[q];
  }
  bd::extract_boundary_from_database(b);
  x_.description_counter = b.bc_counter;
  o.description = b.description;
  o.description_number = b.bc_counter;
  if (b.error_flag) {
    x_.deferred_error = true;
    return;
  }
  const int r = b.value_count;
  if (r < 1 || r > capacity)
    stop("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
  BcTable& t = o.looked_up;
  t.rows = r;
  const auto take = [&](std::size_t q) { return std::vector<real>(col[q].begin(), col[q].begin() + r); };
  t.t = take(0);
  t.v1 = take(1);
  if (b.column_count >= 3) t.v2 = take(2);
  if (b.column_count >= 4) t.v3 = take(3);
  o.has_table = true;
}

bool Reader::method_c_accepts(const Object& o, int i, int j) {
  if (c_.method != bd::CellMethod::kC) return true;
  if (i < 1 || j < 1 || i > c_.grid.n_rows || j > c_.grid.n_cols) return false;
  const std::size_t at = core::index0(i) * static_cast<std::size_t>(c_.grid.n_cols) + core::index0(j);
  double x = 0, y = 0;
  cell_centre(i, j, x, y);
  const int kind = kind_code(o.type == "HX" ? "HX" : o.stored);
  if (kind != 0) {
    int& have = x_.kind_grid[at];
    if (have == 0) {
      have = kind;
    } else if (have == 16 && kind == 16 && o.converted_qt && x_.owner_grid[at] != x_.object_count) {
      have = -1;
      bd::report_contested_qt_cell(x, y);
      x_.deferred_error = true;
      return false;
    } else if (have != kind) {
      std::string m;
      switch (kind) {
        case 11:
          m = "ERROR 2030 - Trying to apply a HT or HS boundary to a 2D cell already assigned a link or a "
              "HQ, Q or S boundary.";
          break;
        case 12:
          m = "ERROR 2031 - Trying to apply a HQ boundary to a 2D cell already assigned another type of "
              "boundary or link.";
          break;
        case 21:
          m = "ERROR 2035 - Trying to apply a Q boundary to a 2D cell already assigned a link or a H or S "
              "boundary.";
          break;
        case 31:
          m = "ERROR 2036 - Trying to apply a S boundary to a 2D cell already assigned a link or a H or Q "
              "boundary.";
          break;
        default:
          if (!o.converted_qt)
            m = o.link_2d ? "ERROR 2033 - Trying to apply a 2D link to a 2D cell already assigned another "
                            "boundary or link."
                          : "ERROR 2034 - Trying to apply a 1D (2D HX) link to a 2D cell already assigned "
                            "another boundary or link.";
      }
      if (m.empty())
        bd::report_contested_qt_cell(x, y);
      else
        core::post_message(1, m, {}, {}, x, y);
      x_.deferred_error = true;
      return false;
    }
  }
  // Passes are stored one above the command counter, so lines read before any layer
  // command still apply to an empty cell.
  const int pass = x_.read_gis_bc_count + 1;
  if (x_.pass_grid[at] >= pass) {
    static constexpr std::string_view kAgain[] = {"ST", "RF", "SH", "SD", "SX"};
    const int n_vertices = o.fixed ? 2 : static_cast<int>(o.vertices.size());
    if (n_vertices == 2 && std::find(std::begin(kAgain), std::end(kAgain), o.stored) != std::end(kAgain)) {
      x_.owner_grid[at] = x_.object_count;
      return true;
    }
    if (x_.owner_grid[at] != x_.object_count)
      core::post_message(1, "CHECK 2099 - Ignored repeat application of boundary to 2D cell.",
                         "BC Type = " + o.stored, {}, x, y);
    return false;
  }
  x_.pass_grid[at] = pass;
  x_.owner_grid[at] = x_.object_count;
  return true;
}

void Reader::process(Object& o, const bd::WalkSettings& ws) {
  begin_object(o);
  prepare_cells(o);
  if (o.no_cell) {
    apply_cell(o, -1, -1, 0);
    return;
  }
  bd::WalkSettings w = ws;
  w.skip_short_segments = o.type == "HX" && !o.point && !o.fixed && !o.region;
  w.point = o.point && !o.region && !o.fixed;
  if (o.fixed) {
    w.method = bd::CellMethod::kA;
    w.centre_to_centre = true;
  }
  const bd::BcShape shape{o.point, o.region, o.x, o.y, 0, &o.vertices, &w};
  BcPlacedObject p;
  p.kind = o.type;  // QT and 2D link lines are HX lines by now
  p.label = "BC layer with type: " + o.type;
  p.name = o.name;
  if (!o.x.empty()) p.x = o.x[0];
  if (!o.y.empty()) p.y = o.y[0];
  GridBcStore store(*this, o);
  BcObjectCounts counts;
  const BcStageSettings grid{.rules = &bd::kGridReaderRules};
  BcObjectStage(grid, picker_, counts, store, x_.deferred_error).place(p, shape, no_cells_detail());
  after_cells(o, w);
}

// The object's description, and the table it names looked up.
void Reader::begin_object(Object& o) {
  const BcKind k = o.converted_qt ? kQtHx : slot_kind(o.type);
  applied_ = 0;
  first_slot_ = 0;
  qt_slot_made_ = false;
  hx_at_object_start_ = x_.n[kHX];
  auto counter_text = [&]() {
    ++x_.description_counter;
    o.description_number = x_.description_counter;
    return "BC" + std::string(core::trim(core::int_to_text_zero_padded(x_.description_counter, 6))) + ": " +
           std::string(core::trim(o.stored + std::string(core::trim(o.flags)))) + " BC ";
  };
  if (k != kKindCount) {
    if (o.fixed) {
      o.description = counter_text() + "in fixed field format from File \"" + kbc_name_ + "\" and BC ID \"" +
                      o.name + "\"";
    } else if (o.automatic) {
      o.description = counter_text() + " from a 1D pit object";
    } else if (o.type == "SX" || (o.type == "HX" && !o.converted_qt && !o.link_2d)) {
      o.description = counter_text() + " in \"" + o.layer_file + "\"";
    } else if (o.auto_hq) {
      o.description = counter_text() + o.location + ".  Automatic HQ curve based on a slope of " +
                      std::string(core::trim(core::real_to_text(static_cast<real>(o.b)))) + "m/m.";
    } else if (o.type != "QC" && o.type != "VC" && o.type != "HX") {
      look_up(o, k);
    } else if (o.converted_qt) {
      look_up(o, kQtHx);
    }
  }
}

// What the object's cells take before they are applied: the automatic initial water level of
// a steady HT boundary, an HX line's connections, an SX or SH/SD object's link.
void Reader::prepare_cells(Object& o) {
  if (c_.set_iwl_auto && o.type == "HT") {
    // The automatic initial water level takes a steady HT boundary's level at the start.
    const bool steady = !o.fixed && std::fabs(o.td) < 1e-4 && std::fabs(o.a) < 1e-4 &&
                        std::fabs(o.b) < 1e-4 && c_.defaults_year >= 2013;
    if (!steady) stop("ERROR 0038 - Could not apply Set IWL == AUTO due to varying 2D HT boundary.");
    if (o.has_table) {
      const BcTable& t = o.looked_up;
      const auto level = [&](std::size_t r) { return o.f * static_cast<double>(t.v1[r]) + o.d; };
      double value = level(0);
      for (std::size_t r = 1; r < t.t.size(); ++r) {
        if (c_.start_time > t.t[r]) {
          value = level(r);
          continue;
        }
        const double t0 = t.t[r - 1], t1 = t.t[r];
        value = c_.start_time <= t0 || t1 <= t0
                    ? level(r - 1)
                    : level(r - 1) + (c_.start_time - t0) / (t1 - t0) * (level(r) - level(r - 1));
        break;
      }
      control_passes::set_auto_iwl(static_cast<real>(value));
    }
  }
  if (o.type == "HX" && !o.converted_qt && !o.link_2d && !o.fixed) {
    ++x_.hx_objects;
    bd::check_hx_flags(o.flags, o.x.empty() ? core::kNoLocation : o.x[0], o.y.empty() ? core::kNoLocation : o.y[0]);
    bool ok = true;
    bd::hx_line_connections(x_.links, ok);
    if (!ok || x_.links.error) x_.deferred_error = true;
  } else if (o.type == "HX") {
    ++x_.hx_objects;
  }
  if (o.fixed && o.type == "HX") {
    // Connection weights need the vertex count of the line's two ends.
    x_.links.px = {0.0, 0.0};
    x_.links.py = {0.0, 0.0};
  }
  if (o.type == "SX") sx_object(o);
  if (o.type == "SH" || o.type == "SD") sh_object(o);
}

// What follows from the cells the object selected: where an oblique line crosses them, an SX
// region's faces lowered with its cells, the SX object's end.
void Reader::after_cells(Object& o, const bd::WalkSettings& w) {
  oblique(o, w);
  if (o.type == "SX") {
    const BcDomainFields& f = c_.fields;
    if (o.region && !o.automatic && str_contains_nocase(o.flags, "Z") && object_node_ > 0 && f.zu && f.zv &&
        f.zh) {
      // The faces and corners the region's cells share go down with them.
      std::vector<int> ci, cj;
      for (const bd::WalkVertex& v : o.vertices) {
        ci.push_back(v.i);
        cj.push_back(v.j);
      }
      bd::SxZptGrids g{f.nx, f.ny, f.zu, f.zv, f.zh};
      bd::SxLoweringSettings ls;
      ls.cell_wet_dry = f.wet_dry;
      ls.side_wet_dry = f.side_wet_dry;
      ls.report_threshold = c_.report_threshold;
      ls.unit_label = c_.unit_label;
      ls.sgs = c_.sgs;
      ls.sgs_update = c_.sgs_z_by_flag;
      if (bd::lower_sx_zpts(c_.domain, 0, ci, cj, sx_bed_, g, ls)) bed_changed();
    }
    end_sx_object(o);
  }
}

// Where the segments of a level or HX line cross their cells, for the solver's oblique
// boundaries: by cell index on a centre-to-centre walk (with the HX staircase from nint(f)),
// by the line itself on the nearest-to-line walk, and over the cells a segment selected under
// methods B and C.
void Reader::oblique(const Object& o, const bd::WalkSettings& w) {
  if (!c_.oblique_method_1 && !c_.oblique_method_2) return;
  gis_objects::BcLineGrids g = c_.fields.oblique;
  if (g.a == nullptr || g.b == nullptr || g.c == nullptr || g.d == nullptr) return;
  if (o.region || o.point || o.no_cell) return;
  if (o.type != "HT" && o.type != "HS" && o.type != "HQ" && o.type != "HX") return;
  const int m = o.type == "HX" ? static_cast<int>(std::lround(o.f)) : 0;
  std::vector<bd::Cell> cells;
  std::vector<int> li, lj;
  for (std::size_t k = 1; k < o.vertices.size(); ++k) {
    const bd::WalkVertex& a = o.vertices[k - 1];
    const bd::WalkVertex& b = o.vertices[k];
    if (w.skip_short_segments && std::hypot(b.u - a.u, b.v - a.v) < 1e-4) continue;
    int i1 = a.i, j1 = a.j, i2 = b.i, j2 = b.j;
    if (w.centre_to_centre) {
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, true, a.u, a.v, b.u, b.v, false, {}, {});
    } else if (w.method == bd::CellMethod::kA) {
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, false, a.u, a.v, b.u, b.v, false, {}, {});
    } else {
      cells.clear();
      bd::segment_cells(w, a, b, cells);
      li.clear();
      lj.clear();
      for (const bd::Cell& c : cells) {
        li.push_back(c.first);
        lj.push_back(c.second);
      }
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, false, a.u, a.v, b.u, b.v, true, li, lj);
    }
  }
}

void Reader::apply_cell(Object& o, int i, int j, int segment) {
  const bool with_cell = i >= 0 && j >= 0 && !o.no_cell;
  if (with_cell && !o.automatic && !method_c_accepts(o, i, j)) return;
  BcKind k = slot_kind(o.type);
  if (k == kKindCount) {
    if (applied_ == 0) {
      core::post_message(
          1, "ERROR 2047 - Unrecognisable command or BC type. (Note: Fixed Field input no longer supported.)",
          "Incorrect Line = " + std::string(core::trim(raw_)));
      x_.deferred_error = true;
    }
    ++applied_;
    return;
  }
  if (with_cell && k != kHX) write_check_cell(o, i, j);
  static constexpr BcKind kBoundaryCells[] = {kHT, kHS, kHQ, kQT, kQC, kVT, kVC, kHX};
  if (with_cell && !o.fixed && in_grid(i, j) && c_.fields.code != nullptr &&
      std::find(std::begin(kBoundaryCells), std::end(kBoundaryCells), k) != std::end(kBoundaryCells))
    c_.fields.code[c_.fields.at(i + 2, j + 2)] = 2;  // a boundary cell
  if (k == kHX) {
    if (o.converted_qt && !qt_slot_made_) {
      qt_slot_made_ = true;
      if (++x_.converted_qt > requested(c_, kQtHx)) too_many(bd::too_many_tables("QT"));
      BcSlot q;
      q.id = i * 10000 + j;
      q.domain = c_.domain;
      q.node1 = object_node_;
      q.flags = o.flags;
      q.table = o.looked_up;
      for (real& v : q.table.v1) v = static_cast<real>(o.f * v + o.d);
      slots()[kQtHx].push_back(std::move(q));
    }
    hx_cell(o, i, j, segment);
    return;
  }
  if (++x_.n[k] > requested(c_, k))
    too_many(bd::too_many_tables(kKindLabel[k]));
  ++x_.nbc;
  BcSlot slot;
  slot.id = with_cell ? i * 10000 + j : 0;
  slot.i = with_cell ? i + 2 : o.pair_i;
  slot.j = with_cell ? j + 2 : o.pair_j;
  slot.flags = o.flags;
  slot.object = x_.object_count;
  slot.domain = c_.domain;
  if (k == kSX) {
    slot.node1 = str_contains_nocase(o.flags, "U") ? -object_node_ : object_node_;
    if (!sx_auto_) c_.spare_sx += c_.sx_slots_per_boundary - 1;
    sx_cell(o, i, j);
  } else if (k == kQC || k == kVC) {
    slot.a = static_cast<real>(o.a);
    slot.d = static_cast<real>(o.d);
    if (repeat_slot_ > 0) {
      const BcSlot& was = core::at1(slots()[k], repeat_slot_);
      slot.d = was.d;
      if (!a_given_) slot.a = was.a;
    }
  } else if (k == kWT) {
    // The wind point's table alone; it has no cell of its own in the solvers.
    table_slot(o, k, slot);
  } else {
    if (k == kSH) {
      slot.sd = o.stored == "SD";
      slot.node1 = sh_p_;
      slot.node2 = sh_q_;
    }
    if (k == kHQ) {
      slot.id = o.description_number;
      slot.slope = static_cast<real>(o.b);
      slot.d = static_cast<real>(o.d);
      slot.a = static_cast<real>(o.a);
    }
    table_slot(o, k, slot);
  }
  ++applied_;
  std::vector<BcSlot>& list = slots()[k];
  list.push_back(std::move(slot));
  if (applied_ == 1) first_slot_ = static_cast<int>(list.size());
  if (c_.verbose) both(bc_read_row(x_, "Just Read:"));
}

// A stage-discharge curve is interpolated between its points: one row gives no curve, and
// without a water surface slope the boundary has nothing else to go by.
void Reader::refuse_short_hq_curve(const Object& o) const {
  const std::string name = o.name.empty() ? std::string() : " \"" + std::string(core::trim(o.name)) + "\"";
  const std::string line1 = "ERROR 2059 - HQ boundary" + name + " has a curve of fewer than two rows.";
  const std::string line2 = "An HQ boundary needs at least two flow-level rows, or a water surface slope (b) above 0.";
  if (o.x.empty()) stop(line1, line2);
  stop_located(line1, o.x.front(), o.y.front(), line2);
}

// The table of one slot: the first cell of an object takes the looked-up table with its
// factors; later cells share it, or copy it with their step along the object.
void Reader::table_slot(Object& o, BcKind k, BcSlot& slot) {
  BcTable& t = slot.table;
  // This cell's number within the object; a repeating line's cells follow the first cell of
  // the boundary they repeat.
  const int m = applied_ + 1 + (repeat_slot_ > 0 ? 1 : 0);
  if (m == 1) {
    if (k == kHQ && o.auto_hq) {
      t.rows = 2;
      t.t = {static_cast<real>(c_.start_time), static_cast<real>(c_.end_time)};
      t.v1 = {real(-9999), real(-9999)};
      return;
    }
    if (!o.has_table) return;
    t = o.looked_up;
    // A slope above 0 makes the curve at set-up (an older-form line may carry both).
    if (k == kHQ && t.rows < 2 && !(o.b > 0)) refuse_short_hq_curve(o);
    for (std::size_t r = 0; r < t.v1.size(); ++r) {
      if (k == kHS) {
        t.v1[r] = static_cast<real>(o.f * t.v1[r]);
      } else if (k == kWT) {
        t.v1[r] = static_cast<real>(o.f * t.v1[r] + o.d);
        if (r < t.v2.size()) t.v2[r] = static_cast<real>(t.v2[r] + o.a);
      } else {
        t.v1[r] = static_cast<real>(o.f * t.v1[r] + o.d);
      }
    }
    if (k == kSH) {
      const real area = static_cast<real>(c_.grid.di * c_.grid.dj);
      for (real& v : t.v1) v /= area;
    }
    if (k == kST) rain_table(o, t);
    return;
  }
  const std::vector<BcSlot>& list = slots()[k];
  int base = repeat_slot_ > 0 ? repeat_slot_ : first_slot_;
  const auto valid = [&](int q) { return q >= 1 && q <= static_cast<int>(list.size()); };
  // A slot that shares its table points at the one that holds it.
  if (valid(base) && core::at1(list, base).table.rows < 0) base = -core::at1(list, base).table.rows;
  if (!valid(base)) return;
  const BcTable& first = core::at1(list, base).table;
  if (first.rows <= 0) return;
  const double step = m - 1;
  const bool h_type = k == kHT || k == kHS || k == kHQ || k == kVG;
  const double td = step * o.td, am = h_type ? step * o.a : o.a, bm = step * o.b;
  const bool still = std::fabs(o.td) < 1e-4 && std::fabs(o.a) < 1e-4 && std::fabs(o.b) < 1e-4;
  if (k == kHQ ? (c_.grid_solver || (still && c_.defaults_year >= 2013))
               : (still && c_.defaults_year >= 2013)) {
    t.rows = -base;
    return;
  }
  t = first;
  if (k == kHQ) return;
  for (std::size_t r = 0; r < t.t.size(); ++r) {
    if (k == kHS) {
      t.v1[r] = static_cast<real>(t.v1[r] + am);
      t.v2[r] = static_cast<real>(t.v2[r] + td);
      t.t[r] = static_cast<real>(t.t[r] + bm);
    } else if (k == kWT) {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>(t.v1[r] + bm);
      if (r < t.v2.size()) t.v2[r] = static_cast<real>(t.v2[r] + o.a);
    } else if (k == kHT || k == kVG) {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>((1.0 + am) * t.v1[r] + bm);
    } else {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>(t.v1[r] + bm);
    }
  }
}

// An ST or RF table as the object's factors left it: ST values per cell area; rainfall depths
// into rates. A source-area rainfall region keeps its region number in the slot's second
// index, and its catchment area, gauge factor and losses in the domain's region table.
void Reader::rain_table(const Object& o, BcTable& t) {
  RainfallSettings s = c_.rainfall;
  s.area_factor = static_cast<real>(x_.rain.area_factor);
  s.initial_loss = static_cast<real>(x_.rain.initial_loss);
  s.continuing_loss = static_cast<real>(x_.rain.continuing_loss);
  s.cell_size = static_cast<real>(c_.grid.di);
  s.capacity = row_capacity(c_, kST);
  RainSlotKind kind = RainSlotKind::other_rainfall;
  SaRainfall sa;
  const bool sa_rf_kind = (o.pair_i <= -21 && o.pair_i >= -27) || o.pair_i == -104;
  if (o.stored == "ST") {
    kind = RainSlotKind::st;
  } else if (o.no_cell && o.pair_i == -2) {
    kind = RainSlotKind::global_rainfall;
  } else if (o.no_cell && sa_rf_kind) {
    const SaRegionTable& table = sa_region_store().domain(c_.domain);
    const int region = o.pair_j;
    if (region < 1 || region > table.regions() || static_cast<std::size_t>(region) > table.t.values.size())
      gis::gis_internal_error("[kdrdbcf SA RF region]");
    const std::array<real, 4>& v = core::at1(table.t.values, region);
    kind = RainSlotKind::sa_rainfall;
    sa = {v[0], v[1], v[2], v[3]};
  }
  convert_rainfall_table(c_.log_unit, kind, t.t, t.v1, s, sa);
  t.rows = static_cast<int>(t.t.size());
}

}  // namespace kivran::boundaries_2d::reader_detail
