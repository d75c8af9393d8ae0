#pragma once
// The cells an output zone covers on one 2D domain, and where the zone sits on the map
// output grids: its extent, the origin and window of its grid output on the whole model's
// grid, and the same for the high-resolution grid. A zone without a layer is every cell of
// the domain; otherwise the regions of its GIS layer select the cells.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gis/gis_object.h"
#include "gis_objects/domain_2d.h"
#include "kivran/export.h"

namespace kivran::output_formats {

// Where the whole model (zone 0) sits on the map output grids.
struct ModelOutputFrame {
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;
  double grid_x0 = 0.0, grid_y0 = 0.0;  // grid output origin
  double dx = 0.0, dy = 0.0;             // grid output cell size
  std::int32_t first_col = 1, last_col = 1, first_row = 1, last_row = 1;
  double hr_x0 = 0.0, hr_y0 = 0.0;  // high-resolution grid origin
};

struct ZoneCellRequest {
  std::string layer;             // blank: the whole domain
  bool strict_gis = false;       // a non-region object stops the run
  double origin_offset_x = 0.0;  // grid output origin offset; 0 when not set
  double origin_offset_y = 0.0;
  bool high_res = false;         // the zone writes high-resolution grids
  double hr_dx = 0.0, hr_dy = 0.0;
  ModelOutputFrame model;
};

// A window of padded cells; empty while first > last.
struct CellWindow {
  std::int32_t first_row = 1, last_row = 0, first_col = 1, last_col = 0;
  bool empty() const { return first_row > last_row || first_col > last_col; }
};

struct ZoneCells {
  bool from_layer = false;
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;  // the zone's extent
  double grid_x0 = 0.0, grid_y0 = 0.0;
  std::int32_t first_col = 1, last_col = 1, first_row = 1, last_row = 1;  // on zone 0's grid output
  double hr_x0 = 0.0, hr_y0 = 0.0;
  std::int32_t hr_first_col = 1, hr_last_col = 1, hr_first_row = 1, hr_last_row = 1;
  std::vector<CellWindow> cell_window;  // per domain: [d - 1]
  std::int64_t cell_count = 0;          // on the last domain defined
};

// Every zone's record, zone 0 first.
struct OutputZoneCellTable {
  std::vector<ZoneCells> zones;
  ZoneCells& zone(int z);
  void reset() { zones.clear(); }
};
OutputZoneCellTable& output_zone_cells();

// Reads the objects of an output zone's GIS layer: each region's n vertices (in x and y)
// go to `region`; any other object is reported at its first vertex, "WARNING 2073" or, with
// `strict`, "ERROR 2073" ending the run. A layer that cannot be opened ends the run (ERROR
// 0099). `skip_unread` passes over objects whose attribute record cannot be read.
using ZoneRegionFn =
    std::function<void(const gis::GisObject& obj, const std::vector<double>& x, const std::vector<double>& y, int n)>;
void read_zone_regions(const std::string& layer, bool strict, bool skip_unread, const ZoneRegionFn& region);

// Fills `flags` (one logical per padded cell of `dom`, first index fastest) with the zone's
// cells on domain `domain` and the zone's record `out`. Stops the run with a numbered
// message when the flags are too short, memory runs out or (strict) a non-region object is met.
void define_output_zones(int domain, const gis_objects::Domain2D& dom, const ZoneCellRequest& req,
                         std::span<logical4> flags, ZoneCells& out);

}  // namespace kivran::output_formats
