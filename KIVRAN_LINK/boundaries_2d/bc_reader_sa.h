#pragma once
// Source-area, rainfall and stream layers of the boundary control reader: the options of a
// Read GIS/MID SA or RF command, the regions its objects or rows name (with their cells,
// values, gauge weights and option codes) in the domain's region table, and the stream-order
// cells of the Read GIS STREAM layers. The reader turns every new region into one boundary
// object without cells of its own; the inflow-region stage of the 2D start state later picks
// the cells that take the water.

#include <cstdint>
#include <string>
#include <span>
#include <vector>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_region_object.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/large_pages.h"
#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

namespace bd = kivran::boundary_database;

// Option codes kept in the last cell column of a region (before the inflow-region stage).
inline constexpr int kSaOptionPlain = 0;
inline constexpr int kSaOptionRainfall = -1;
inline constexpr int kSaOptionPit = -2;
inline constexpr int kSaOptionStreamDefault = -16;
inline constexpr int kSaOptionStreamOnly = -17;
inline constexpr int kSaOptionTrigger = -94;
inline constexpr int kSaOptionPo = -95;

// The source-area and rainfall regions of one domain, with the stream-order grid of its
// stream layers.
struct SaRegionTable {
  bd::RegionTables t;              // names, values, cells (padded), option slot, gauges, PO records
  std::vector<int> boundary_kind;  // per region (1-based region a at [a - 1])
  std::vector<int> po_index;       // per region: the matching plot-output location, 0 none
  bool streamlines = false;
  int nx = 0, ny = 0;  // padded grid of the stream orders
  // (i - 1) + (j - 1) * nx, padded; > 0 on a stream cell. Zeros that take memory only where a
  // stream layer writes a cell: a domain without streams holds none of it.
  core::ZeroedArray<std::int32_t> stream_order;
  int regions() const { return t.nreg; }
  // The cells of region a (from 1) in list order, the kind slot left out.
  int cell_list_length(int a) const;
  // The weight grid of a rainfall gauge slot (from 1) over the padded grid of ni by nj cells;
  // empty when the slot or the grid is not held.
  std::span<const real> weight_grid(int slot, int ni, int nj) const;
  // Sizes the table from what the sizing pass counted for the domain (the region count, the
  // longest cell list plus the option slot, the rainfall gauges).
  void size(const bd::SizingCounts& counts, int padded_nx, int padded_ny, bool one_gauge_per_cell);
  std::int32_t stream_at(int i, int j) const {
    if (stream_order.empty() || i < 1 || j < 1 || i > nx || j > ny) return 0;
    return stream_order[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
};

struct SaRegionStore {
  std::vector<SaRegionTable> per_domain;  // [d - 1]
  SaRegionTable& domain(int d);
  void reset() { per_domain.clear(); }
};
SaRegionStore& sa_region_store();

// The shallow-depth stability settings of the run as the reader sees them: a rainfall layer
// gives direct rainfall the values it needs where the control file left them.
struct ShallowDepthSettings {
  bool resettable = false;  // defaults of 2008-08 or later, wetting and drying not Method B
  real factor = 0, cutoff = 0;
  bool factor_given = false, cutoff_given = false;  // set in the control file
};

// Settings of the control file the layers read.
struct SaLayerSettings {
  bool one_gauge_per_cell = true;  // "RAINFALL GAUGES == ONE PER CELL"
  ShallowDepthSettings shallow;
  void reset() { *this = SaLayerSettings{}; }
};
SaLayerSettings& sa_layer_settings();

// The options a command carries: what it chooses for its objects' regions (rainfall gauges,
// source-area rainfall, ALL, PIT, TRIGGER, PO, the streams) and where its objects are.
struct SaLayerOptions : bd::RegionObject {
  bool mid = false;  // rows of cells given by column and row
  int option_code() const;
  int boundary_kind() const;
  bool rainfall() const { return gauge || compare_values; }
};
// The options of the command's words; faults stop the run.
SaLayerOptions sa_layer_options(const bd::BcLayerCommand& command, bool streamlines);

struct SaLayerCall {
  bd::BcLayerCommand command;  // its value: the layer, relative to `folder`
  std::string folder;
  int log_unit = 0;
  int domain = 1;
  int offset_i = 0, offset_j = 0;  // of a nested domain: taken off the rows' cells
};

// A region the layer made: the boundary object the reader makes for it.
struct SaNewRegion {
  int region = 0;  // 1-based place in the table
  std::string name;
  int boundary_kind = 0;
  bool rainfall = false;  // RF object, else ST
};

// A rainfall layer's reset of the shallow-depth settings the control file left: factor 6,
// cut-off 0.005, each logged.
void reset_shallow_depths(int log_unit, ShallowDepthSettings& s);

// Reads one SA or RF layer into the table, its objects' cells picked through `picker` (the
// rows of a .mid table name their cells). `error` is set for faults the reader reports at the
// end of the file.
std::vector<SaNewRegion> read_sa_rf_layer(const SaLayerCall& call, bd::BcCellPicker& picker, SaRegionTable& table,
                                          bool& error);

// Reads one stream layer, marking the cells its objects cross with their stream order
// (the first attribute, at least 1). Returns the number of newly marked cells.
int read_stream_layer(const SaLayerCall& call, SaRegionTable& table, bool& error);

}  // namespace kivran::boundaries_2d
