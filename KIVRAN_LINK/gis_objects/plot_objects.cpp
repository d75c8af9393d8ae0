/*
 * Draws plot-output locations as GIS objects and integrates the flow-volume series once the run is
 * over. For each location the main object record is initialised, filled by the line or cell
 * routine according to type code and name, and written to the open layer. Vertices travel
 * separately, through the shared coordinate buffer of gis_coords(), so the fill and the write of
 * one object must not be interleaved with another's.
 */
#include "gis_objects/plot_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_object.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/object_records.h"

namespace kivran::gis_objects {

namespace {

constexpr std::string_view kLineStyle = kPlotLineStyle;
constexpr std::string_view kCellRunStyle = "    Pen (4,74,16776960)";
constexpr std::string_view kSymbolOther = "    Symbol (54,255,18,\"MapInfo Symbols\",256,0)";
constexpr std::string_view kSymbolSingle = "    Symbol (60,65535,18,\"MapInfo Symbols\",17,0)";
constexpr std::string_view kSymbolFace = "    Symbol (48,16711935,36,\"MapInfo Symbols\",16,0)";

// The name decides for codes 30 to 39: a named 35 follows a stored line, while an unnamed one is
// drawn from its cells.
bool is_line_location(int c, bool named) {
  return c == 15 || c == 17 || c == 26 || c == 60 || c == 61 || (c >= 30 && c <= 39 && named);
}

bool is_polygon_location(int c, bool named) { return (c >= 50 && c <= 55 && named) || c == 56; }

int nearest(double v) { return static_cast<int>(std::lround(v)); }

void put_vertex(int k, double x, double y) {
  gis::GisCoords& c = gis::gis_coords();
  c.x[static_cast<std::size_t>(k)] = x;
  c.y[static_cast<std::size_t>(k)] = y;
}

// A line or polygon location: the vertices of line |i1|, or a NONE object when it has
// fewer than two (the layer keeps its style).
void fill_line_object(gis::GisObject& obj, int ts_id, const PlotLocation& loc,
                      const std::vector<PlotLine>& lines, bool polygon) {
  const int m = std::abs(loc.i1);
  const PlotLine* line = (m >= 1 && m <= static_cast<int>(lines.size())) ? &core::at1(lines, m) : nullptr;
  const int n = line ? (polygon ? line->n_polygon_vertices : line->n_line_vertices) : 0;
  if (n < 2) {
    obj.is_none = true;
    return;
  }
  const std::vector<double>& xs = polygon ? line->polygon_x : line->line_x;
  const std::vector<double>& ys = polygon ? line->polygon_y : line->line_y;
  const int available = static_cast<int>(std::min(xs.size(), ys.size()));
  // The stated count is capped by the coordinates really held and by the size of the shared
  // buffer, so neither is overrun.
  const int used = std::min({n, available, gis::kMaxGisVertices});
  for (int k = 1; k <= used; ++k) put_vertex(k, core::at1(xs, k), core::at1(ys, k));
  gis::gis_coords().vertex_count = used;
  if (polygon)
    obj.is_region = true;
  else
    obj.is_pline = true;
  obj.nr = 1;
  obj.ir[1] = 1;
  set_layer_style_1(ts_id, kLineStyle);
}

}  // namespace

void draw_cell_location(gis::GisObject& obj, int ts_id, PlotLocation& loc, const DomainFrame& domain,
                        int solver_select) {
  int n = 1;
  real di = 0;
  real dj = 0;
  // Any other solver keeps n = 1 and zero steps, which leaves the first cell alone.
  if (solver_select == 1) gis::cell_line_steps(loc.i1, loc.j1, loc.i2, loc.j2, n, di, dj);
  n = std::clamp(n, 1, gis::kMaxGisVertices);
  const int c = loc.code;
  double dp = 0.0;  // offset of the point from the cell centre, in cells
  double dq = 0.0;
  std::string_view symbol;
  if (c >= 1001 && c <= 2000) {
    symbol = kSymbolOther;
  } else if (c < 20) {
    // A run with a code below 20 gets no symbol here; the pen style is set further down once n is
    // known to exceed 1.
    if (n == 1) symbol = kSymbolSingle;
  } else if (c <= 39) {
    // Codes 23 and 24 move the symbol half a cell from the centre, along j and i respectively.
    if (c == 23) dq = 0.5;
    if (c == 24) dp = 0.5;
    symbol = kSymbolFace;
  } else {
    symbol = kSymbolOther;
  }
  if (!symbol.empty()) set_layer_style_1(ts_id, symbol);
  for (int m = 1; m <= n; ++m) {
    // Each cell is rounded from the start rather than from the previous cell, so rounding errors
    // do not add up along the run.
    const int i = loc.i1 + nearest((m - 1) * static_cast<double>(di));
    const int j = loc.j1 + nearest((m - 1) * static_cast<double>(dj));
    // Padded index 3 is the first cell from the origin, so its centre lies at 3 - 2.5 = 0.5 cells.
    const double p = i - 2.5 + dp;
    const double q = j - 2.5 + dq;
    put_vertex(m, domain.world_x(p, q), domain.world_y(p, q));
  }
  gis::gis_coords().vertex_count = n;
  if (n == 1) {
    obj.is_point = true;
  } else {
    obj.is_pline = true;
    obj.nr = 1;
    obj.ir[1] = 1;
    set_layer_style_1(ts_id, kCellRunStyle);
  }
}

void set_record_kind(gis::GisObject& obj, PlotObjectKind kind) {
  obj.is_point = kind == PlotObjectKind::point;
  obj.is_pline = kind == PlotObjectKind::line;
  obj.is_region = kind == PlotObjectKind::region;
  obj.is_none = kind == PlotObjectKind::no_geometry;
}

PlotObjectKind object_kind(const gis::GisObject& obj) {
  if (obj.is_point) return PlotObjectKind::point;
  if (obj.is_line || obj.is_pline || obj.is_pline_multiple) return PlotObjectKind::line;
  if (obj.is_region) return PlotObjectKind::region;
  if (obj.is_none) return PlotObjectKind::no_geometry;
  return PlotObjectKind::not_drawn;
}

void write_check_layer_styles(bool during_run, std::vector<PlotLocation>& locations,
                              std::vector<std::vector<double>>& series,
                              const std::vector<PlotLine>& lines, const DomainFrame& domain,
                              const PlotOutputState& state, std::vector<PlotObjectKind>* drawn) {
  // Counters and drawn kinds are cleared even when no layer is open, so nothing from an earlier
  // call survives.
  for (PlotLocation& loc : locations) loc.count = 0;
  if (drawn) drawn->assign(locations.size(), PlotObjectKind::not_drawn);
  if (state.gis_option && state.ts_layer_id > 0) {
    gis::GisObject& obj = main_gis_object();
    for (PlotLocation& loc : locations) {
      if (loc.i2 <= 0) continue;
      // The record is shared between locations; without this the kind flags of the previous one
      // would remain set.
      gis::gisInitialiseObject(obj);
      const bool named = !core::str_is_blank(loc.name);
      if (is_line_location(loc.code, named))
        fill_line_object(obj, state.ts_layer_id, loc, lines, false);
      else if (is_polygon_location(loc.code, named))
        fill_line_object(obj, state.ts_layer_id, loc, lines, true);
      else
        draw_cell_location(obj, state.ts_layer_id, loc, domain, state.solver_select);
      gis::gisWriteObject(state.ts_layer_id, obj);
      if (drawn) (*drawn)[static_cast<std::size_t>(&loc - locations.data())] = object_kind(obj);
    }
  }
  // The integration overwrites the series, so doing it during the run would integrate values that
  // are already integrals.
  if (during_run) return;
  for (std::size_t k = 0; k < locations.size(); ++k) {
    if (locations[k].code != kPlotCodeVolume || k + 1 >= series.size()) continue;
    // Location k counts from 0 but its series from 1. Values 2, 4, 6 at 10 s intervals become 0,
    // 30, 80.
    integrate_flow_series(std::span<double>(series[k + 1]), state.n_times, state.interval_s);
  }
}

}  // namespace kivran::gis_objects
