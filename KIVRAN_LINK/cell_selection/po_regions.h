#pragma once
// Plot-output regions on the fixed grid: each region object of a plot-output (or
// reporting-location) layer becomes its selected cells or outline faces, one plot-output
// entry per output type named in its type text, and per output step a set of totals over
// those cells and faces. The sizing scan and the storing pass both run po_region_cells over
// the same objects; the tables' counting flag chooses the mode, so the sizes agree.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pass2_records.h"
#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::cell_selection {

// Output type codes of a region location.
inline constexpr int kPoFlowIn = 50;
inline constexpr int kPoFlowOut = 51;
inline constexpr int kPoVolume = 52;
inline constexpr int kPoAverageLevel = 53;
inline constexpr int kPoMaxLevel = 54;
inline constexpr int kPoSinkSource = 55;
inline constexpr int kPoRlVolume = 56;

// Kinds of a selected cell or face.
inline constexpr int kPoUFace = 1;         // u-face shared by (i, j) and (i, j + 1)
inline constexpr int kPoVFace = 2;         // v-face shared by (i, j) and (i + 1, j)
inline constexpr int kPoLevelCell = 11;    // level and volume summed here
inline constexpr int kPoSolverVolume = 14; // volume supplied by the external solver
inline constexpr int kPoSourceCell = 40;

// Entry numbers of the region entry's third location for codes 50 to 55.
inline constexpr int kPoRegionMark = 99999;
inline constexpr real kPoNoValue = real(-99999);

struct PoCellEntry {
  int i = 0, j = 0;  // padded; for a face the cell on its lower-index side
  int kind = 0;
  int solver_entry = 0;  // plot-output entry appended for an external solver, 0 for none
  double u_weight = 0, v_weight = 0;
};

struct PoLocationTotals {
  int n_entries = 0;
  int n_vertices = 0;
  double line[5] = {0, 0, 0, 0, 0};  // accumulators of plot-output lines
  double level_sum = 0, wet_count = 0, level_max = 0, volume = 0, sink_source = 0, flow = 0;
};

struct PoRegionLocation {
  int code = 0;
  int entry = 0;      // the region's plot-output entry
  int rl_number = 0;  // reporting-location number of a code-56 location
  PoLocationTotals totals;
  std::vector<PoCellEntry> cells;
  std::vector<double> x, y;  // stored outline (world)
};

struct PoRegionCounts {
  int locations = 0, objects = 0, max_entries = 0, max_vertices = 0;
  bool operator==(const PoRegionCounts&) const = default;
};

// The region locations of one 2D domain: what the sizing scan counted and what the storing
// pass stored.
struct PoRegionTables {
  PoRegionCounts counted;
  PoRegionCounts stored;
  std::vector<PoRegionLocation> locations;
  int rl_regions = 0;  // reporting-location regions read so far
  int counting_mark = -1, storing_mark = -1;  // plot-output entry count at the last call
};

struct PoRegionStore {
  std::vector<PoRegionTables> per_domain;  // [d - 1]
  PoRegionTables& domain(int d);
  void reset() { *this = PoRegionStore{}; }
};
PoRegionStore& po_region_store();

// The output codes named by a region's type text, in the order they are tested.
std::vector<int> po_region_type_codes(std::string_view type);

// Reads the region objects of the layer from its current object to its end, for the current
// 2D domain: counts them (tables in counting mode) or stores their entries and locations.
void po_region_cells(int gis_id, bool reporting_location, commands::PlotOutputTables& tables, int log_unit);

// The current domain's grids, padded (nx rows by ny columns, i fastest). Optional grids
// (constriction factors, further source components) may be left empty.
struct PoRegionGrids {
  int nx = 0, ny = 0;
  double cell_size = 1;
  std::span<const double> h, d;  // level and bed depth below datum at cell centres
  std::span<const std::uint8_t> wet;
  std::span<const double> u, v, du, dv;  // velocities and bed depths on u- and v-faces
  std::span<const std::uint8_t> u_active, v_active;
  std::span<const double> u_width_factor, v_width_factor, u_depth_limit, v_depth_limit;
  std::span<const double> area_factor;
  std::span<const double> source;      // rate per unit area
  std::span<const double> source_pair; // two further components per cell (2 * nx * ny)
  bool external_solver = false;
  bool free_overfall = false;
  double free_overfall_factor = 0;
  bool constrictions = false;
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx);
  }
};

// One location's totals for the current step (overwritten).
void po_region_values(PoLocationTotals& totals, std::span<const PoCellEntry> cells, const PoRegionGrids& g);

// What the plot output reports for a location of `code` from its totals.
double po_region_reported_value(int code, const PoLocationTotals& totals);

// The run's plot-output layer for regions ("_PLOT_R"), set by the output set-up when it opens
// it; 0 when not open. The storing pass draws every region object into it and lists it in
// the plot-output index file (the plot-object list) with the geometry "R".
int& po_region_layer();

}  // namespace kivran::cell_selection
