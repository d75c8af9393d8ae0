/*
 * Decides which cells of a domain receive the inflow of each source-area region, and reports the
 * regions for which none can be found. The entry function builds a Stage, which reads an option
 * code from the last slot of a region's cell list and passes the region to the matching handler.
 * Handlers write results back into the same table: a shortened pit list, a plot-output index, or
 * the chosen cell in the slot that held the code. Faults only set a flag, which ends the run after
 * the loop. The check layer outlives a single call, so the last domain must come last.
 */
#include "boundaries_2d/sa_regions.h"

#include <cmath>
#include <span>

#include "boundaries_2d/cell_codes.h"
#include "boundary_database/bc_messages.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/empty_templates.h"
#include "kivran/module_reset.h"

namespace kivran::boundaries_2d {

SaStageState& sa_stage_state() {
  static SaStageState s;
  return s;
}

// Registers the reset during static initialisation; the state is a function-local static, so it is
// built on first use whatever the order of the translation units. A reset also reseeds the
// generator, so pit colours repeat from run to run.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { sa_stage_state().reset(); });

namespace {

namespace gc = kivran::geometry_control;

using core::trimmed;
std::string int_text(int v) { return trimmed(core::int_to_text(v)); }
std::string real_text(double v) { return trimmed(core::real_to_text(static_cast<real>(v))); }

void both(int log_unit, const std::string& s) {
  core::console_line(s);
  if (log_unit > 0) core::write_unit_line(log_unit, s);
}

using core::csv_quoted;

// A label as plot-output locations are compared: no quotes, no surrounding blanks, upper case.
std::string label_key(std::string_view s) {
  // Quotes go before the trim, so blanks just inside them are removed too: "' q1 '" becomes "Q1".
  std::string k;
  for (char c : s)
    if (c != '"' && c != '\'') k += c;
  return core::str_upper(core::trim(k));
}

// "[001;0001]": user numbers, zero-padded to the domain's digit widths.
std::string cell_text(int i, int j) {
  const gc::Domain2D& d = gc::domain_2d();
  // The stored grid has two padding cells ahead of user cell 1, so stored (3, 3) with digit widths
  // 3 and 4 gives [001;0001]. Padding cells further out give negative numbers, which are printed
  // without zero padding.
  const auto part = [](int v, int digits) {
    return v < 0 ? int_text(v) : trimmed(core::int_to_text_zero_padded(v, digits));
  };
  std::string s(1, '[');
  s += part(i - 2, d.digits_i);
  s += ';';
  s += part(j - 2, d.digits_j);
  s += ']';
  return s;
}

// Works on one domain's regions and holds references to the call and the table, so it must not
// outlive either of them.
class Stage {
 public:
  Stage(const SaStageCall& call, SaRegionTable& table) : c_(call), t_(table), st_(sa_stage_state()) {}
  void run();

 private:
  const SaStageCall& c_;
  SaRegionTable& t_;
  SaStageState& st_;
  bool error_ = false;
  bool shapefile_ = false;

  // Turns 1-based cell numbers into an offset with i running fastest: with nx = 6, cell (3, 5) is
  // at 2 + 4 * 6 = 26. It does no range check, so callers test in_grid first.
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(c_.grids.nx);
  }
  bool in_grid(int i, int j) const { return i >= 1 && j >= 1 && i <= c_.grids.nx && j <= c_.grids.ny; }
  template <class F>
  std::int32_t read(const F* g, int i, int j) const { return g != nullptr && in_grid(i, j) ? g[at(i, j)] : 0; }
  // Active and carrying no other boundary: a cell that can take the water.
  bool usable(int i, int j) const {
    return active_cell_code(read(c_.grids.code, i, j)) && read(c_.grids.boundary, i, j) == 0;
  }
  double depth(int i, int j) const {
    return c_.grids.zc != nullptr && in_grid(i, j) ? static_cast<double>(c_.grids.zc[at(i, j)]) : 0.0;
  }
  void centre(int i, int j, double& x, double& y) const { gc::domain_2d().cell_centre(i, j, x, y); }

  std::string name(std::size_t k) const { return trimmed(t_.t.names[k]); }
  // Slot ncap, the last of the region's list, is not a listed cell: it carries the option code on
  // entry and the lowest cell's i after lowest has run. The matching slot of cell_j takes that
  // cell's j.
  int& option(std::size_t k) { return core::at1(t_.t.cell_i[k], t_.t.ncap); }
  int& option_j(std::size_t k) { return core::at1(t_.t.cell_j[k], t_.t.ncap); }
  // Clamped to ncap - 1 so that loops over the listed cells never take the option slot for a cell,
  // and a negative count reads as an empty list.
  int count(std::size_t k) const { return std::clamp(t_.t.cell_count[k], 0, std::max(t_.t.ncap - 1, 0)); }

  void open_check_layer();
  void write_cells(std::span<const std::pair<int, int>> cells, const std::string& description, const std::string& name,
                   const std::string& style1, const std::string& style2);
  void rainfall(std::size_t k);
  void pits(std::size_t k);
  void po_link(std::size_t k);
  bool streams(std::size_t k, int code);
  void lowest(std::size_t k);
};

// Leaves a layer opened for an earlier domain in place, so all domains share it. While the id
// stays 0, write_cells returns without drawing.
void Stage::open_check_layer() {
  if (st_.check_layer > 0 || core::str_is_blank(c_.check_prefix)) return;
  if (!gis_objects::check_file_wanted("<SAC>", 0)) return;
  gis_objects::write_empty_gis_file("SAC", c_.check_prefix, "_check", "R", c_.gis_ext, c_.log_unit, st_.check_layer);
}

void Stage::write_cells(std::span<const std::pair<int, int>> cells, const std::string& description,
                        const std::string& region_name, const std::string& style1, const std::string& style2) {
  const int id = st_.check_layer;
  if (id <= 0 || cells.empty()) return;
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  layer.mif.style1 = shapefile_ ? std::string() : style1;
  layer.mif.style2 = shapefile_ ? std::string() : style2;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  obj.nr = static_cast<int>(cells.size());
  gis::GisCoords& xy = gis::gis_coords();
  const gc::Domain2D& d = gc::domain_2d();
  int v = 0;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const auto [i, j] = cells[n];
    // Corners in grid units without the padding, with the first repeated to close the ring: cell
    // (3, 4) runs (1, 2), (0, 2), (0, 1), (1, 1), (1, 2).
    const double ring[5][2] = {{i - 2.0, j - 2.0}, {i - 3.0, j - 2.0}, {i - 3.0, j - 3.0}, {i - 2.0, j - 3.0},
                               {i - 2.0, j - 2.0}};
    // Each part records the 1-based index of its first vertex; at five vertices a cell, the parts
    // start at 1, 6, 11 and so on.
    obj.ir[n + 1] = v + 1;
    for (const auto& p : ring) {
      ++v;
      d.position(p[0], p[1], xy.x[static_cast<std::size_t>(v)], xy.y[static_cast<std::size_t>(v)]);
    }
  }
  xy.vertex_count = v;
  gis::gisWriteObject(id, obj);
  // The name may hold a second part after a vertical bar.
  std::string first = trimmed(region_name), second;
  const std::string f2 = trimmed(core::get_field(region_name, '|', 2));
  // "IN|NORTH" is written as "IN" and "NORTH". When nothing follows the bar, the whole name stays
  // in the first column, bar included.
  if (!f2.empty()) {
    first = trimmed(core::get_field(region_name, '|', 1));
    second = f2;
  }
  gis::gis_record_text() = csv_quoted(description) + "," + csv_quoted(first) + "," + csv_quoted(second);
  gis::gisWriteRecord(id, obj);
}

// Only checks the region: one usable cell is enough, and neither the list nor the option slot is
// changed.
void Stage::rainfall(std::size_t k) {
  for (int n = 0; n < count(k); ++n)
    if (usable(t_.t.cell_i[k][static_cast<std::size_t>(n)], t_.t.cell_j[k][static_cast<std::size_t>(n)])) return;
  core::post_message(1, "ERROR 2211 - No active, non-BC, 2D cells within direct rainfall polygon.",
                     "RF polygon Name = " + name(k));
  error_ = true;
}

// Narrows the region's list to its pit cells, in their listed order. The active code is not tested
// here, unlike in the other handlers.
void Stage::pits(std::size_t k) {
  std::vector<std::pair<int, int>> kept;
  for (int n = 0; n < count(k); ++n) {
    const int i = t_.t.cell_i[k][static_cast<std::size_t>(n)], j = t_.t.cell_j[k][static_cast<std::size_t>(n)];
    if (read(c_.grids.sx_pit, i, j) >= 1 && read(c_.grids.boundary, i, j) == 0) kept.emplace_back(i, j);
  }
  // Overwriting in place is sound because kept is never longer than the clamped count, so the
  // option slot is not reached.
  for (std::size_t n = 0; n < kept.size(); ++n) {
    t_.t.cell_i[k][n] = kept[n].first;
    t_.t.cell_j[k][n] = kept[n].second;
  }
  t_.t.cell_count[k] = static_cast<int>(kept.size());
  if (kept.empty()) {
    boundary_database::report_no_pit_cells(name(k), core::kNoLocation, core::kNoLocation);
    error_ = true;
    return;
  }
  if (st_.check_layer <= 0) return;
  // One draw per region, made only when a check layer is open, so all pit cells of a region share
  // a colour. The rounded value lies between 0 and 16777215, which fits the eight-character field.
  const double r = std::generate_canonical<double, 32>(st_.rng);
  const std::string colour = core::pad_left(int_text(static_cast<int>(std::round(r * 16777215.0))), 8);
  const int n = static_cast<int>(kept.size());
  // A cell takes five vertices, so both the part limit and the vertex limit have to hold before
  // the cells are merged into one object.
  const bool one_object = !shapefile_ && n <= gis::kMaxObjectParts && 5 * n <= gis::kMaxGisVertices - 5;
  if (one_object) {
    write_cells(kept, "2D SA Pit cells for Inflow '" + name(k) + "' (No of Cells = " + int_text(n) + ")",
                t_.t.names[k], "    Pen (2,2," + colour + ")", "    Brush (2," + colour + ")");
    return;
  }
  // One object per cell: a shapefile layer, or more cells than one MapInfo object holds.
  for (int m = 0; m < n; ++m)
    write_cells(std::span(&kept[static_cast<std::size_t>(m)], 1),
                "2D SA Pit cell for Inflow '" + name(k) + "' (No. " + int_text(m + 1) + " of " + int_text(n) + " cells)",
                t_.t.names[k], "    Pen (2,2," + colour + ")", "    Brush (2," + colour + ")");
}

// Stores the first matching location as a 1-based index; 0, set in run, means none was found. Type
// and label must both match.
void Stage::po_link(std::size_t k) {
  const bd::SaTriggerRecord& r = t_.t.triggers[k];
  const std::string key = label_key(r.location);
  // The grid solver keeps a level line ("H_") as a level along a flow line ("HL").
  auto matches = [&](int type) { return type == r.type_code || (c_.grid_solver && r.type_code == 10 && type == 15); };
  for (std::size_t p = 0; p < c_.po.size(); ++p) {
    if (matches(c_.po[p].type) && label_key(c_.po[p].label) == key) {
      t_.po_index[k] = static_cast<int>(p) + 1;
      return;
    }
  }
  const std::string type = r.type_code == 30 ? "Flow (or Q_)" : r.type_code == 10 ? "Level (or H_)" : "";
  core::post_message(
      1, "ERROR 2361 - Could not find a PO Label and Type the same as the SA PO or Trigger Location and Type.",
      "SA PO or Trigger Location = " + trimmed(r.location), "SA PO or Trigger Type = " + type);
  error_ = true;
}

// True when the region's stream cells take the water.
bool Stage::streams(std::size_t k, int code) {
  if (!t_.streamlines) {
    core::post_message(1, "ERROR 2209 - No streamlines anywhere within model to apply to SA inflow " + name(k) + ".");
    error_ = true;
    return false;
  }
  // This kind goes to the lowest cell without a stream search and without a message.
  if (t_.boundary_kind[k] == -12) return false;
  std::vector<std::pair<int, int>> cells;
  for (int n = 0; n < count(k); ++n) {
    const int i = t_.t.cell_i[k][static_cast<std::size_t>(n)], j = t_.t.cell_j[k][static_cast<std::size_t>(n)];
    if (t_.stream_at(i, j) > 0 && usable(i, j)) cells.emplace_back(i, j);
  }
  const int n = static_cast<int>(cells.size());
  if (n > 0) {
    for (int m = 0; m < n; ++m)
      write_cells(std::span(&cells[static_cast<std::size_t>(m)], 1),
                  "2D stream cell for SA Inflow '" + name(k) + "' (Cell " + int_text(m + 1) + " of " + int_text(n) + ")",
                  t_.t.names[k], "    Pen (3,2,0)", "    Brush (2,16711935,16711680)");
    return true;
  }
  double x = core::kNoLocation, y = core::kNoLocation;
  // The message is placed at the first listed cell; an empty list leaves it without a location.
  if (count(k) > 0) centre(t_.t.cell_i[k][0], t_.t.cell_j[k][0], x, y);
  const std::string text = " 2208 - No active cells along streams within SA inflow " + name(k) + ".  Will use lowest cell.";
  core::post_message(1, (code == kSaOptionStreamOnly ? "WARNING" : "CHECK") + text, {}, {}, x, y);
  // Recorded only for the stream-only option on the grid solver; in the other cases the kind is
  // kept although the lowest cell is used.
  if (code == kSaOptionStreamOnly && c_.grid_solver) t_.boundary_kind[k] = -11;
  return false;
}

// Finds the lowest usable cell and stores it in the option slot. If there is none, the slot keeps
// its code and the region counts as a fault.
void Stage::lowest(std::size_t k) {
  double best = -9.0e9;
  int bi = 0, bj = 0, n = 0;
  for (int m = 0; m < count(k); ++m) {
    const int i = t_.t.cell_i[k][static_cast<std::size_t>(m)], j = t_.t.cell_j[k][static_cast<std::size_t>(m)];
    if (!usable(i, j)) continue;
    ++n;
    // Depths are positive downwards, so the largest one is the lowest bed: of -5.0 and -4.0 the
    // second wins, a bed level of 4.0, which is why messages print -best. The strict comparison
    // keeps the first listed cell on a tie, and also when there is no bed grid and every depth
    // reads 0.
    if (depth(i, j) > best) {
      best = depth(i, j);
      bi = i;
      bj = j;
    }
  }
  if (bi == 0) {
    double x = core::kNoLocation, y = core::kNoLocation;
    if (count(k) > 0) centre(t_.t.cell_i[k][0], t_.t.cell_j[k][0], x, y);
    core::post_message(1, "ERROR 2014 - No active cells within SA inflow polygon.", "SA polygon Name = " + name(k), {},
                       x, y);
    error_ = true;
    return;
  }
  // This overwrites the option code, so the codes must be set again before the stage can run on
  // the same table a second time.
  option(k) = bi;
  option_j(k) = bj;
  const std::pair<int, int> cell{bi, bj};
  write_cells(std::span(&cell, 1),
              "Lowest 2D cell for Inflow '" + name(k) + "' (ZC = " + real_text(-best) + "; No. Cells = " + int_text(n) + ")",
              t_.t.names[k], "    Pen (3,2,0)", "    Brush (2,16711935,16711680)");
  if (c_.info_messages) {
    double x = 0, y = 0;
    centre(bi, bj, x, y);
    core::post_message(0,
                       "Lowest cell for SA input \"" + name(k) + "\" when dry is at " + cell_text(bi, bj) +
                           ".  ZC = " + real_text(-best),
                       {}, {}, x, y);
  }
}

void Stage::run() {
  both(c_.log_unit, "Pre-processing any SA regions...");
  shapefile_ = core::str_contains_nocase(c_.gis_ext, "shp");
  if (t_.regions() > 0) {
    open_check_layer();
    gis::GisObject reset;
    gis::gisInitialiseObject(reset);
    const int n_sa = std::min<int>(t_.regions(), static_cast<int>(t_.t.names.size()));
    t_.po_index.assign(t_.t.names.size(), 0);
    // Only grows the list, giving new entries 0, so kinds already set by the reader survive while
    // streams can index every region.
    if (t_.boundary_kind.size() < t_.t.names.size()) t_.boundary_kind.resize(t_.t.names.size(), 0);
    // With ncap below 1 there is no option slot to read, so the loop is skipped entirely.
    for (int a = 1; a <= n_sa && t_.t.ncap >= 1; ++a) {
      const auto k = core::index0(a);
      // Copied before the handlers run, since lowest replaces the slot's content.
      const int code = option(k);
      switch (code) {
        case kSaOptionRainfall:
          rainfall(k);
          break;
        case kSaOptionPit:
          pits(k);
          break;
        case kSaOptionTrigger:
        case kSaOptionPo:
          // Both steps run even if the location is not found, so a region can report a missing
          // label and a lack of active cells in the same run.
          po_link(k);
          lowest(k);
          break;
        case kSaOptionStreamDefault:
        case kSaOptionStreamOnly:
          if (!streams(k, code)) lowest(k);
          break;
        case kSaOptionPlain:
          lowest(k);
          break;
        default:
          break;
      }
    }
    // Checked after the loop so that every region has had its own message first.
    if (error_) {
      both(c_.log_unit, "ERRORS Found - Search .klf file and/or _messages layer.");
      gis::gisExits();
    }
  }
  // Closed after the last domain even when that domain has no regions of its own.
  if (c_.domain >= c_.n_domains && st_.check_layer > 0) {
    gis::gisCloseLayer(st_.check_layer);
    st_.check_layer = 0;
  }
}

}  // namespace

void sa_inflow_regions(const SaStageCall& call, SaRegionTable& table) { Stage(call, table).run(); }

}  // namespace kivran::boundaries_2d
