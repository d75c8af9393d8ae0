/*
 * Turns the regions of a GIS layer into cell flags for a 2D domain and into windows on the map
 * output grids. define_output_zones drives it: a blank layer takes the whole domain directly,
 * otherwise read_zone_regions passes each region to a callback that fills a cell mask and widens
 * an extent. The extent then fixes the grid windows, and a scan of the mask sets the flags, the
 * cell count and the domain's window. Zone records live in one process-wide table that the module
 * reset empties.
 */
#include "output_formats/output_zone_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

// Serves both as the length of the coordinate buffers and as the limit given to gisReadObject, so
// the reader's limit matches the space it has.
constexpr int kMaxZoneVertices = gis::kMaxGisVertices;

// Posts the message and ends the run. Callers rely on it not returning and carry on without an
// error path.
[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}, double x = core::kNoLocation,
                       double y = core::kNoLocation) {
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

// Starts inverted, so the first vertex replaces all four bounds. Without a region it stays that
// way, and place_on_output_grids then pulls each bound to an edge of the model.
struct Extent {
  double x_min = std::numeric_limits<double>::max(), y_min = std::numeric_limits<double>::max();
  double x_max = std::numeric_limits<double>::lowest(), y_max = std::numeric_limits<double>::lowest();
  bool any() const { return x_min <= x_max; }
};

// Whole cells of `size` from zero, cut toward zero.
double snap_down(double v, double size) { return size > 0.0 ? std::trunc(v / size) * size : v; }
// Nearest whole number, so a quotient of 6.9999999 left by division counts as 7, where a plain
// cast would give 6.
std::int32_t round_index(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// The regions of the layer marked into `mask`; other objects reported.
Extent mark_regions(const gis_objects::Domain2D& dom, const ZoneCellRequest& req, std::vector<std::uint8_t>& mask,
                    std::vector<std::uint8_t>& work) {
  Extent e;
  // The false for skip_unread keeps a region whose attribute record cannot be read, since only its
  // shape is used here.
  read_zone_regions(req.layer, req.strict_gis, false,
                    [&](const gis::GisObject& obj, const std::vector<double>& x, const std::vector<double>& y, int n) {
    if (n <= 0) return;
    std::vector<real> u(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const std::size_t s = static_cast<std::size_t>(k);
      // The extent stays in map coordinates, the frame of the model's output grids, while the mask
      // below needs the domain's own frame.
      e.x_min = std::min(e.x_min, x[s]);
      e.x_max = std::max(e.x_max, x[s]);
      e.y_min = std::min(e.y_min, y[s]);
      e.y_max = std::max(e.y_max, y[s]);
      // Grid frame, shifted so that padded cell (i, j) has its centre at (j * a, i * b).
      double lu = 0, lv = 0;
      dom.to_local(x[s], y[s], lu, lv);
      // Narrowed to real only after the shift to local coordinates, so large map coordinates lose
      // less precision. With cell_a = 10, a local u of 5 becomes 30, the centre of column j = 3.
      u[s] = static_cast<real>(lu + 2.5 * dom.cell_a);
      v[s] = static_cast<real>(lv + 2.5 * dom.cell_b);
    }
    // Regions add to the cells already marked (clear off), so a zone is their union.
    gis::fill_grid_inside_polygon_op(mask.data(), work.data(), dom.nx, dom.ny, static_cast<real>(dom.cell_a),
                                     static_cast<real>(dom.cell_b), 2, 2, false, gis::FillValue{}, u.data(), v.data(),
                                     n, &obj.ir[1], obj.nr);
  });
  return e;
}

// Clamps the extent to the model, snaps the origin down to a whole output cell, applies the origin
// offset and turns the result into 1-based windows on zone 0's grids.
void place_on_output_grids(const ZoneCellRequest& req, const Extent& r, ZoneCells& out) {
  const ModelOutputFrame& m = req.model;
  // The zone's extent lies inside the whole model's.
  out.x_min = std::min(std::max(r.x_min, m.x_min), m.x_max);
  out.x_max = std::min(std::max(r.x_max, m.x_min), m.x_max);
  out.y_min = std::min(std::max(r.y_min, m.y_min), m.y_max);
  out.y_max = std::min(std::max(r.y_max, m.y_min), m.y_max);
  // The far edges are taken from the clamped extent: a layer without regions (or beyond the
  // model) then still gives whole, finite windows.

  out.grid_x0 = snap_down(out.x_min, m.dx);
  out.grid_y0 = snap_down(out.y_min, m.dy);
  // An offset that reaches or passes the zone's edge steps back one cell, so the grid does not
  // start inside the zone. With dx = 10 and x_min = 23 the origin is 20 and the gap 3: an offset
  // of 2 gives 22, while 5 gives 25 and then 15.
  if (req.origin_offset_x != 0.0) {
    const double gap = r.x_min - out.grid_x0;
    out.grid_x0 += req.origin_offset_x;
    if (req.origin_offset_x >= gap) out.grid_x0 -= m.dx;
  }
  if (req.origin_offset_y != 0.0) {
    const double gap = r.y_min - out.grid_y0;
    out.grid_y0 += req.origin_offset_y;
    if (req.origin_offset_y >= gap) out.grid_y0 -= m.dy;
  }
  auto clamp = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); };
  // A cell size of zero would divide by zero below; 1.0 stands in, and the clamps keep the indices
  // within zone 0's window.
  const double dx = m.dx > 0.0 ? m.dx : 1.0, dy = m.dy > 0.0 ? m.dy : 1.0;
  // With the model's origin at 0 and dx = 10, an origin of 20 gives column 3. The last column
  // takes no + 1 because x_max is a far edge: 60 gives column 6.
  out.first_col = clamp(round_index((out.grid_x0 - m.grid_x0) / dx) + 1, m.first_col, m.last_col);
  out.first_row = clamp(round_index((out.grid_y0 - m.grid_y0) / dy) + 1, m.first_row, m.last_row);
  out.last_col = clamp(round_index((out.x_max - m.grid_x0) / dx), m.first_col, m.last_col);
  out.last_row = clamp(round_index((out.y_max - m.grid_y0) / dy), m.first_row, m.last_row);

  // When this is skipped the hr_ fields of `out` keep the values they had. The first indices are
  // held at 1 or more; the last ones have no upper limit here.
  if (req.high_res && req.hr_dx > 0.0 && req.hr_dy > 0.0) {
    const double hx0 = snap_down(out.x_min, req.hr_dx), hy0 = snap_down(out.y_min, req.hr_dy);
    const std::int32_t fc = round_index((hx0 - m.hr_x0) / req.hr_dx);
    const std::int32_t fr = round_index((hy0 - m.hr_y0) / req.hr_dy);
    out.hr_first_col = fc < 0 ? 1 : fc + 1;
    out.hr_first_row = fr < 0 ? 1 : fr + 1;
    out.hr_last_col = round_index((out.x_max - m.hr_x0) / req.hr_dx) + 1;
    out.hr_last_row = round_index((out.y_max - m.hr_y0) / req.hr_dy) + 1;
    // Half a cell before the snapped coordinate: with hr_dx = 2 and x_min = 7, hx0 is 6 and this
    // origin is 5.
    out.hr_x0 = hx0 - 0.5 * req.hr_dx;
    out.hr_y0 = hy0 - 0.5 * req.hr_dy;
  }
}

}  // namespace

// Grows the table on demand and treats a negative number as zone 0. Growth can move the records,
// so a reference from an earlier call must not be kept across a call with a higher zone number.
ZoneCells& OutputZoneCellTable::zone(int z) {
  if (z < 0) z = 0;
  if (zones.size() <= static_cast<std::size_t>(z)) zones.resize(static_cast<std::size_t>(z) + 1);
  return zones[static_cast<std::size_t>(z)];
}

OutputZoneCellTable& output_zone_cells() {
  static OutputZoneCellTable t;
  return t;
}

// The flag exists only so that its initialisation registers the reset at program start.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { output_zone_cells().reset(); });

// The same x and y buffers are reused for each object, so `region` must copy whatever it wants to
// keep after it returns.
void read_zone_regions(const std::string& layer_name, bool strict, bool skip_unread, const ZoneRegionFn& region) {
  const int id = gis::OpenGIS(layer_name, "", "I ", false);
  if (id <= 0) stop("ERROR 0099 - Output zone layer not found.", "Layer = " + std::string(core::trim(layer_name)));
  gis::gisReadHeader(id);
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  std::vector<double> x(static_cast<std::size_t>(kMaxZoneVertices)), y(static_cast<std::size_t>(kMaxZoneVertices));
  std::string record;
  gis::GisObject obj;
  while (!layer.end_of_data) {
    // A failed read leaves the loop either way: by the break, or through the loop's own test once
    // end_of_data is set.
    if (!gis::gisObjectType(id, obj)) {
      if (!layer.end_of_data) break;
      continue;
    }
    // Blanked for each object, so no text of the previous record remains.
    record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    const bool record_read = gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    if (!obj.is_region) {
      for (int s = 0; s < obj.n_sections; ++s)
        gis::gisReadObject(id, obj, x, y, kMaxZoneVertices, n, cx, cy, angle, length, s == 0);
      // Comes before the strict test, so an object with an unreadable record is passed over
      // silently even when strict is set. Its geometry has been read by then.
      if (skip_unread && !record_read) continue;
      const std::string name = "GIS Object = " + std::string(core::trim_right(obj.type_name.substr(0, 24)));
      const bool located = n > 0;
      const double lx = located ? x[0] : core::kNoLocation, ly = located ? y[0] : core::kNoLocation;
      if (strict) stop("ERROR 2073 - Object ignored.  Only regions used.", name, lx, ly);
      core::post_message(1, "WARNING 2073 - Object ignored.  Only regions used.", name, {}, lx, ly);
      continue;
    }
    gis::gisReadObject(id, obj, x, y, kMaxZoneVertices, n, cx, cy, angle, length, true);
    if (skip_unread && !record_read) continue;
    region(obj, x, y, n);
  }
  int closing = id;
  gis::gisCloseLayer(closing);
}

void define_output_zones(int domain, const gis_objects::Domain2D& dom, const ZoneCellRequest& req,
                         std::span<logical4> flags, ZoneCells& out) {
  // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
  // counts.
  const std::size_t cells = static_cast<std::size_t>(std::max(dom.nx, 0)) * static_cast<std::size_t>(std::max(dom.ny, 0));
  if (flags.size() < cells)
    stop("ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
         "2D Domain = " + std::string(core::trim(dom.name)));
  if (domain < 1) domain = 1;
  // Only ever enlarged, so windows of other domains survive. The reference taken next stays valid
  // because the vector is not resized again in this call.
  if (out.cell_window.size() < static_cast<std::size_t>(domain)) out.cell_window.resize(static_cast<std::size_t>(domain));
  CellWindow& window = core::at1(out.cell_window, domain);

  if (core::str_is_blank(req.layer)) {
    // Flags and cell_count take in the padding cells here, while the window holds only the
    // domain's own rows and columns.
    std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(cells), kTrue4);
    window = {dom.first_row, dom.last_row, dom.first_col, dom.last_col};
    // Its grid outputs cover the whole model's grid.
    const ModelOutputFrame& m = req.model;
    out.x_min = m.x_min, out.x_max = m.x_max, out.y_min = m.y_min, out.y_max = m.y_max;
    out.grid_x0 = m.grid_x0, out.grid_y0 = m.grid_y0;
    out.first_col = m.first_col, out.last_col = m.last_col, out.first_row = m.first_row, out.last_row = m.last_row;
    out.from_layer = false;
    out.cell_count = static_cast<std::int64_t>(cells);
    return;
  }

  std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(cells), kFalse4);
  std::vector<std::uint8_t> mask, work;
  try {
    mask.assign(cells, 0);
    work.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory (RAM) for defining output zone elements.");
  }
  const Extent r = mark_regions(dom, req, mask, work);
  out.from_layer = true;
  place_on_output_grids(req, r, out);

  // Back to the empty window, so a zone that marks no cell on this domain reports empty() even if
  // an earlier call had found some.
  window = CellWindow{};
  out.cell_count = 0;
  bool first = true;
  // Only the domain's own cells: the fill reaches into the padding ring, which holds no
  // results, and a window over it would send the writers outside the domain.
  for (int j = std::max(dom.first_col, 1); j <= std::min(dom.last_col, dom.ny); ++j)
    for (int i = std::max(dom.first_row, 1); i <= std::min(dom.last_row, dom.nx); ++i) {
      // The first index runs fastest: with nx = 6, cell (4, 7) is element 3 + 6 * 6 = 39.
      const std::size_t c = core::index0(i) + core::index0(j) * static_cast<std::size_t>(dom.nx);
      if (mask[c] == 0) continue;
      flags[c] = kTrue4;
      ++out.cell_count;
      // The first marked cell must set all four bounds. Taking minima from the empty window's
      // first_row of 1 would leave a lone cell in row 5 with a window starting at row 1.
      if (first) {
        window = {i, i, j, j};
        first = false;
      }
      window.first_row = std::min(window.first_row, i);
      window.last_row = std::max(window.last_row, i);
      window.first_col = std::min(window.first_col, j);
      window.last_col = std::max(window.last_col, j);
    }
}

}  // namespace kivran::output_formats
