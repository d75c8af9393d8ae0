/*
 * Turns source-area and rainfall layers into numbered regions of a domain's table, and stream
 * layers into a grid of stream orders. A table is sized first; read_sa_rf_layer then reads either
 * a text list of cells or GIS objects, and both paths end in assign_gauge_to_cells. Regions
 * numbered above the earlier count are stamped with a boundary kind and handed back. A bad cell
 * raises an error flag and reading goes on, while a row that cannot be parsed ends the run. Tables
 * and layer settings live in process-wide stores, which a module reset clears.
 */
#include "boundaries_2d/bc_reader_sa.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "boundary_database/bc_messages.h"
#include "boundary_database/region_layer_loop.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis_objects/cell_selection.h"
#include "gis_objects/read_objects_attributes.h"
#include "gis_objects/read_settings.h"
#include "gis_objects/zero_rainfall.h"
#include "kivran/module_reset.h"

namespace kivran::boundaries_2d {

namespace {

namespace gc = kivran::geometry_control;
using core::str_contains_nocase;

using core::trimmed;

void both(int log_unit, const std::string& s) {
  core::console_line(s);
  if (log_unit > 0) core::write_unit_line(log_unit, s);
}

[[noreturn]] void stop(const std::string& line1, const std::string& line2 = {}) {
  core::post_message(1, line1, line2);
  gis::gisExits();
}

// The value is parsed at 64 bits and range-checked before narrowing, so 3000000000 is refused
// instead of wrapping. On failure v keeps what it held.
bool int_item(const std::string& s, int& v) {
  std::int64_t w = 0;
  if (!core::parse_int(trimmed(s), w) || w < INT32_MIN || w > INT32_MAX) return false;
  v = static_cast<int>(w);
  return true;
}

bool real_item(const std::string& s, real& v) {
  double w = 0;
  if (!core::parse_real(trimmed(s), w) || !std::isfinite(w)) return false;
  v = static_cast<real>(w);
  return true;
}

// What the cells of one layer go into.
struct Assigning {
  // Not owned; read_sa_rf_layer points it at the domain's table before either reader uses it.
  SaRegionTable* table = nullptr;
  bool error = false;
};

// Takes one cell per row: i, j and name, then columns that depend on the layer's options. Items
// are taken strictly in order, so the sequence of take calls is the file format.
void read_mid_rows(const SaLayerCall& call, const std::string& path, const SaLayerOptions& opt, Assigning& a) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* f = core::unit_file(unit);
  std::string line;
  int line_number = 0;
  const bool zero_warning = gis_objects::object_read_settings().zero_rainfall_warning;
  const gc::Domain2D& dom = gc::domain_2d();
  while (f != nullptr && f->read_line(line)) {
    // Blank lines are counted too, so the number in an error message is the line's place in the
    // file.
    ++line_number;
    if (core::trim(line).empty()) continue;
    const std::vector<std::string> items = core::quoted_list_items(line);
    std::size_t k = 0;
    // Gives null past the last item, which makes a short row fail in the same way as an unparsable
    // one.
    auto next = [&]() -> const std::string* { return k < items.size() ? &items[k++] : nullptr; };
    bool ok = true;
    int i = 0, j = 0;
    std::string name, type, location;
    std::array<real, 4> values{};
    real trigger_value = 0;
    const auto take_int = [&](int& v) {
      const std::string* s = next();
      ok = ok && s != nullptr && int_item(*s, v);
    };
    const auto take_real = [&](real& v) {
      const std::string* s = next();
      ok = ok && s != nullptr && real_item(*s, v);
    };
    const auto take_text = [&](std::string& v, std::size_t width) {
      const std::string* s = next();
      if (s == nullptr) {
        ok = false;
        return;
      }
      v = s->substr(0, std::min(width, s->size()));
    };
    take_int(i);
    take_int(j);
    take_text(name, 32);
    // A gauge layer has two values after the name and nothing more is read. Otherwise four values
    // come with compare_values, then type and location, and last the trigger value: a trigger
    // layer with compare_values needs 3 + 4 + 3 = 10 items. Columns a layer does not have leave
    // their zeros or empty text.
    if (opt.gauge) {
      take_real(values[0]);
      take_real(values[1]);
    } else if (opt.compare_values) {
      for (real& v : values) take_real(v);
    }
    if (!opt.gauge && (opt.trigger || opt.po)) {
      take_text(type, 40);
      take_text(location, 40);
      if (opt.trigger) take_real(trigger_value);
    }
    if (!ok) {
      core::close_unit(unit);
      stop("ERROR 2057 - Reading .mid file.", "Line in .mid File = " + trimmed(core::int_to_text(line_number)));
    }
    // The offsets must come off before the domain check, which tests the shifted cell: with an
    // offset of 10, row index 15 becomes 5.
    i -= call.offset_i;
    j -= call.offset_j;
    bool outside_error = false;
    if (!gc::check_cell_in_domain(call.log_unit, i, j, gc::kNoCoordinate, gc::kNoCoordinate, "SA", true,
                                  outside_error)) {
      // A cell that fails the check is skipped either way; it counts as an error only when the
      // check says so.
      if (outside_error) a.error = true;
      continue;
    }
    if (core::str_is_blank(name)) continue;
    if (opt.rainfall() && (std::fabs(values[0]) < real(1e-6) || std::fabs(values[1]) < real(1e-6))) {
      double x = 0, y = 0;
      // Cell centres are looked up two above the cell's own indices, as apply_cell does for the
      // code grid: cell (1, 1) is asked for as (3, 3).
      dom.cell_centre(i + 2, j + 2, x, y);
      gis_objects::report_zero_rainfall(
          opt.gauge ? gis_objects::ZeroRainfallKind::kRfCell : gis_objects::ZeroRainfallKind::kSaRfCell,
          zero_warning, 0, x, y, unit);
    }
    const bd::RegionObject o = bd::region_object(opt, name, values, type, location, trigger_value);
    // A fresh flag for each cell, so that nothing the call writes to it can clear an error found
    // earlier.
    bool error = false;
    bd::assign_gauge_to_cells(i, j, o, a.table->t, error);
    if (error) a.error = true;
  }
  core::close_unit(unit);
}

// The grid's regions: each section's cells taken into the region its object names.
class GridRegionStore final : public bd::RegionStore {
 public:
  explicit GridRegionStore(Assigning& a) : a_(a) {}
  void region_object(const bd::RegionLayerObject& o) override {
    for (const bd::BcCell& c : o.cells) {
      bool error = false;
      bd::assign_gauge_to_cells(c.i, c.j, o.region, a_.table->t, error);
      if (error) a_.error = true;
    }
  }

 private:
  // Held by reference, so the store must not outlive the Assigning it reports into.
  Assigning& a_;
};

// The layer's objects through the region-layer walk, each section's cells picked through the
// domain's picker.
void read_gis_objects(bd::BcCellPicker& picker, const std::string& path, const SaLayerOptions& opt,
                      const bd::BcLayerCommand& command, Assigning& a) {
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  GridRegionStore store(a);
  if (!bd::read_region_layer({.layer_id = id, .command = &command, .layer = &opt}, bd::kGridRegionLayerRules, picker,
                             store))
    a.error = true;
  gis::gisCloseLayer(id);
}

}  // namespace

// Clears the boundary kinds, output indices and stream orders, so it has to run before layers are
// read. Negative counts are taken as 0. With five rainfall names there are five gauge slots, or
// one under one_gauge_per_cell, and none at all without rainfall layers.
void SaRegionTable::size(const bd::SizingCounts& counts, int padded_nx, int padded_ny, bool one_gauge_per_cell) {
  const int slots = std::max<int>(counts.sa_name_count, 0);
  const int cells = std::max<int>(counts.sa_cells_max, 0);
  const int gauges = one_gauge_per_cell ? 1 : std::max<int>(counts.rf_name_count, 1);
  t.size(slots, cells, std::max(padded_nx, 0), std::max(padded_ny, 0), counts.rf_layers ? gauges : 0);
  t.one_gauge_per_cell = one_gauge_per_cell;
  boundary_kind.assign(static_cast<std::size_t>(slots), 0);
  po_index.assign(static_cast<std::size_t>(slots), 0);
  nx = std::max(padded_nx, 0);
  ny = std::max(padded_ny, 0);
  stream_order.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0);
}

// The number of list entries of region a, counted from 1, that can be read. The stored count is
// held to both the capacity less one and the shorter index list: a count of 12 with a capacity of
// 11 gives at most 10.
int SaRegionTable::cell_list_length(int a) const {
  const std::size_t k = core::index0(a);
  // Requiring ncap of at least 1 also keeps the upper bound of the clamp below from going under 0.
  if (a < 1 || k >= t.cell_count.size() || k >= t.cell_i.size() || k >= t.cell_j.size() || t.ncap < 1) return 0;
  const int held = static_cast<int>(std::min(t.cell_i[k].size(), t.cell_j[k].size()));
  return std::clamp(t.cell_count[k], 0, std::min(t.ncap - 1, held));
}

// A view into gauge_factor, not a copy, so it lasts only until that storage is resized. Slots lie
// one after another: on a 4 by 5 grid slot 3 covers elements 40 to 59, and 60 must be present. A
// size mismatch or a bad slot gives an empty span.
std::span<const real> SaRegionTable::weight_grid(int slot, int ni, int nj) const {
  const std::size_t plane = static_cast<std::size_t>(std::max(t.nrow, 0)) * static_cast<std::size_t>(std::max(t.ncol, 0));
  if (t.nrow != ni || t.ncol != nj || slot < 1 || slot > t.n_gauge_slots ||
      t.gauge_factor.size() < static_cast<std::size_t>(slot) * plane)
    return {};
  return std::span<const real>(t.gauge_factor).subspan(core::index0(slot) * plane, plane);
}

SaRegionTable& SaRegionStore::domain(int d) {
  if (d < 1) gis::gis_internal_error("[sa_region_store domain < 1]");
  // Domains are made on demand, with those below them: asking for 3 in an empty store makes 1, 2
  // and 3.
  if (per_domain.size() < static_cast<std::size_t>(d)) per_domain.resize(static_cast<std::size_t>(d));
  return core::at1(per_domain, d);
}

SaRegionStore& sa_region_store() {
  static SaRegionStore s;
  return s;
}

SaLayerSettings& sa_layer_settings() {
  static SaLayerSettings s;
  return s;
}

// The initialiser is run for its effect of registering the reset; the value itself is not needed.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  sa_region_store().reset();
  sa_layer_settings().reset();
});

// The first matching flag wins, so the order of the tests decides when several are set.
int SaLayerOptions::option_code() const {
  if (gauge) return kSaOptionRainfall;
  if (sa_pit) return kSaOptionPit;
  if (trigger) return kSaOptionTrigger;
  if (po) return kSaOptionPo;
  if (stream_only) return kSaOptionStreamOnly;
  if (stream_default) return kSaOptionStreamDefault;
  return kSaOptionPlain;
}

// The order differs from option_code: with both trigger and po set, this gives the po kind, -15.
int SaLayerOptions::boundary_kind() const {
  if (gauge) return -4;
  int k = -11;
  if (all)
    k = -12;
  else if (sa_pit)
    k = -13;
  else if (po)
    k = -15;
  else if (stream_default)
    k = -16;
  else if (stream_only)
    k = -17;
  else if (trigger)
    k = -94;
  // Shifts the kinds to -21 to -27, and -94 to -104, which are the values rain_table tests for a
  // source-area rainfall region.
  return compare_values ? k - 10 : k;
}

SaLayerOptions sa_layer_options(const bd::BcLayerCommand& c, bool streamlines) {
  SaLayerOptions o;
  // Fills only the RegionObject part of the options; mid is set separately from the command.
  static_cast<bd::RegionObject&>(o) = bd::region_layer(c, {.streamlines = streamlines}, bd::kGridReaderRules);
  o.mid = c.cell_list;
  return o;
}

// Values the user gave are kept. The given flags are not set here, so another rainfall command
// repeats the reset and its log lines.
void reset_shallow_depths(int log_unit, ShallowDepthSettings& s) {
  if (!s.resettable) return;
  // The log only: the console does not show these.
  const auto line = [&](const std::string& text) {
    if (core::UnitFile* f = core::unit_file(log_unit); log_unit > 0 && f != nullptr) f->write_line(text);
  };
  if (!s.factor_given) {
    s.factor = real(6.0);
    line("Direct rainfall command resetting:");
    line("Shallow Depth Stability Factor == " + std::string(core::trim(core::real_to_text(s.factor))));
  }
  if (!s.cutoff_given) {
    s.cutoff = real(0.005);
    // The heading is written here only if the factor's reset has not already written it.
    if (!s.factor_given) line("Direct rainfall command resetting:");
    line("Shallow Depth Stability Cutoff == " + std::string(core::trim(core::real_to_text(s.cutoff))));
  }
}

std::vector<SaNewRegion> read_sa_rf_layer(const SaLayerCall& call, bd::BcCellPicker& picker, SaRegionTable& table,
                                          bool& error) {
  if (call.command.kind == bd::BcLayerKind::kRf) reset_shallow_depths(call.log_unit, sa_layer_settings().shallow);
  // The table's streamlines flag shapes the options, so it must be set before the layer is read.
  const SaLayerOptions opt = sa_layer_options(call.command, table.streamlines);
  const std::string path = core::path_join(call.folder, core::str_adjustl_trim(call.command.value));
  // Taken before reading, since it separates new regions from old: with 4 regions before and 7
  // after, 5 to 7 are stamped and returned. Earlier regions keep their kind, and a layer that adds
  // none returns an empty list.
  const int first_new = table.t.nreg + 1;
  Assigning a;
  a.table = &table;
  if (opt.mid)
    read_mid_rows(call, path, opt, a);
  else
    read_gis_objects(picker, path, opt, call.command, a);
  if (a.error) error = true;

  std::vector<SaNewRegion> made;
  for (int r = first_new; r <= table.t.nreg; ++r) {
    const auto k = core::index0(r);
    if (k < table.boundary_kind.size()) table.boundary_kind[k] = opt.boundary_kind();
    made.push_back({r, trimmed(table.t.names[k]), opt.boundary_kind(), opt.rainfall()});
  }
  core::console_line();
  both(call.log_unit, "...Found" + core::pad_left(std::to_string(made.size()), 6) +
                          " new SA/RF time-series boundaries. Total =" +
                          core::pad_left(std::to_string(table.t.nreg), 7));
  return made;
}

int read_stream_layer(const SaLayerCall& call, SaRegionTable& table, bool& error) {
  if (!table.streamlines) gis::gis_internal_error("[kdrdbcf streamlines]");
  const gc::Domain2D& dom = gc::domain_2d();
  // A grid of another size is replaced by zeros, which drops any orders it held.
  if (table.nx != dom.nx || table.ny != dom.ny ||
      table.stream_order.size() != static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny)) {
    table.nx = dom.nx;
    table.ny = dom.ny;
    table.stream_order.assign(static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny), 0);
  }
  const std::string path = core::path_join(call.folder, core::str_adjustl_trim(call.command.value));
  // Each object writes its order into a scratch grid whose untouched cells keep a mark, so an
  // order of 0 still marks the cells an object crosses.
  constexpr std::int32_t kUntouched = INT32_MIN;
  std::vector<std::int32_t> scratch(table.stream_order.size(), kUntouched);
  gis_objects::ObjectsWithAttributesCall g =
      gis_objects::open_objects_with_attributes(path, call.log_unit, call.domain);
  const int id = g.gis_id;
  g.mode.integer_values = true;
  g.grids.nx = dom.nx;
  g.grids.ny = dom.ny;
  // The reader writes through this raw pointer, so scratch must not be resized while the loop
  // runs.
  g.grids.cell_int = scratch.data();
  int objects = 0, marked = 0;
  while (!gis::gis_layer_table()[id].end_of_data) {
    const int before = gis::gis_layer_table()[id].read_calls;
    gis_objects::read_gis_objects_with_attributes(g);
    // Only a call that advanced the layer's read count is counted as an object.
    if (gis::gis_layer_table()[id].read_calls != before) ++objects;
    for (std::size_t c = 0; c < scratch.size(); ++c) {
      if (scratch[c] == kUntouched) continue;
      // The highest order wins where objects cross. An empty cell crossed with order 0 gets 1 and
      // counts as newly marked; a cell holding 3 and crossed with 2 stays 3 and is not counted.
      const std::int32_t order = std::max<std::int32_t>(scratch[c], 1);
      if (table.stream_order[c] <= 0) ++marked;
      table.stream_order[c] = std::max(table.stream_order[c], order);
      // The mark goes back so that the next object's pass does not pick this cell up again.
      scratch[c] = kUntouched;
    }
  }
  core::console_line();
  int closing = id;
  gis::gisCloseLayer(closing);
  both(call.log_unit, "...Assigned " + trimmed(core::int_to_text(marked)) + " new stream order cells from " +
                          trimmed(core::int_to_text(objects)) + " GIS objects.");
  return marked;
}

}  // namespace kivran::boundaries_2d
