#pragma once
// Plot-output values of the classic scheme, per step: every plot-output object of the
// working 2D domain gets its value for the current moment (levels, depths, velocities,
// flow directions, flows across flow lines, region totals, wind, user layers), either
// into the current output slot or, when tracking, into the tracking slot together with
// each object's running minimum and maximum and the structure and reporting-location
// records that read them.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cell_selection/po_regions.h"
#include "classic_solver/boundary_values.h"
#include "commands/pass2_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "time_step/po_series.h"

namespace kivran::classic_run {

inline constexpr real kPoNull = real(-99999);
using time_step::kPoStartMinimum;

// The working domain's arrays, padded, nx along i (the grid y axis) by ny along j,
// i fastest. Flags are 4-byte logicals but the faces', a byte each. Optional arrays may be
// left empty.
struct PoGrid {
  int nx = 0, ny = 0;
  real width_i = 1;  // cell dimension along i: the width of a u-face
  real width_j = 1;  // cell dimension along j: the width of a v-face
  std::span<const real> h, dc;
  std::span<const logical4> wet;
  std::span<const real> u, v, du, dv;
  std::span<const std::int8_t> u_wet, v_wet;
  std::span<const real> su, sv;
  std::span<const real> u_cap, v_cap, u_width, v_width;
  std::span<const logical4> flow_flag, far_exclusion, near_exclusion;
  std::span<const real> storage;
  std::span<const real> wind, wind_x, wind_y;
  std::span<const real> source;                    // sink/source rate per unit area
  std::span<const real> source_pair;               // two further components per cell
  std::vector<std::span<const real>> user_layers;  // layer n at [n - 1]

  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
  bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= nx && j <= ny; }
  real cell_area() const { return width_i * width_j; }
};

// Settings of the run and of the working domain that the values depend on.
struct PoRunSettings {
  double time = 0, start_time = 0;  // hours
  real rotation = 0;                // radians
  bool free_overfall = false;
  real free_overfall_factor = real(0.8);
  bool face_limits_off = false;
  real null_value = kPoNull;  // time-series null value
  int null_mode = 0;          // 0 cell elevation, 1 the number above
  bool couples_1d = false;
  bool grid_or_quadtree = false;  // the outside solver supplies the further source components
  int domain = 1;
};

// The sums of one flow-line or region record.
struct PoFlowSums {
  real x_flow = 0, y_flow = 0, area = 0, constriction_flow = 0, constriction_area = 0;
  real level_sum = 0, wet_cells = 0, max_level = 0, volume = 0, sink_source = 0, flow_total = 0;
  real depth_sum = 0, lowest_bed = real(9.0e29);  // over the wet level cells; the lowest bed of all
};

// The value a line or region object of type `code` reports from its group's sums; `current`
// where the sums give none (a velocity line without flow area, an unknown type).
real po_group_value(int code, const PoFlowSums& sums, real null_value, real current);

// Layered constriction k at [k - 1].
struct PoLayeredConstrictions {
  std::span<const real> layer1_open, layer2_open, layer1_depth, layer2_thickness;
};

struct PoStructure {
  int us_object = 0, ds_object = 0;
  real flow_through = 0, flow_outside = 0, area_through = 0, area_outside = 0;
  real us_level = 0, ds_level = 0;
};

struct RlPoint {
  int active = 0;       // negative: evaluated
  int first_pass = -1;  // negative until the first tracking pass
  int new_maximum = 0;
  real previous = 0, maximum = real(-kPoStartMinimum), maximum_time = 0;  // seconds
  real largest_change = 0, change_time = 0;
};

// Values of the domain's objects, kept with the rest of the run's plot output.
using PoValueTable = time_step::PoValueTable;

// Everything one call reads and updates besides the grid.
struct PoDomainState {
  std::span<commands::PoEntry> objects;                 // object p at [p - 1]
  std::span<const commands::FlowlineRecord> records;    // flow line r at [r - 1]
  std::span<PoFlowSums> sums;                           // beside the flow lines
  std::span<const cell_selection::PoRegionLocation> regions;  // region r at [r - 1]
  PoLayeredConstrictions constrictions;
  std::span<PoStructure> structures;
  std::span<RlPoint> rl_points;
  std::span<real> rl_point_levels, rl_line_totals, rl_region_totals;
  PoValueTable* table = nullptr;
  bool first_call = true;  // cleared by the first call
};

// Face flow depth, flow area and flow of u-face (kind 1) or v-face (kind 2) (i, j).
struct FaceFlow {
  real depth = 0, area = 0, flow = 0;
};
FaceFlow face_flow(const PoGrid& g, const PoRunSettings& s, int kind, int i, int j);

// Sums of one flow line over its elements (`sums` overwritten).
void flowline_calc(const PoGrid& g, const PoRunSettings& s, const commands::FlowlineRecord& record,
                   const PoLayeredConstrictions& constrictions, PoFlowSums& sums);

// The flow across a source area's trigger line: a plot-output flow line's flow as its plot
// output reads it, so that the trigger fires on the flow the line shows; a line of cells'
// by the walk between its ends.
real trigger_line_flow(const classic_solver::TriggerLine& line, const classic_solver::LineFlowInputs& in);

// Sums of one region over its cells and faces (`sums` overwritten).
void region_values(const PoGrid& g, const PoRunSettings& s, std::span<const cell_selection::PoCellEntry> cells,
                   PoFlowSums& sums);

// Mean level (or, for type 16, depth) of the wet cells along a cell line.
real line_mean_level(const PoGrid& g, const PoRunSettings& s, int i1, int j1, int i2, int j2, int type);

// Bearing in degrees, clockwise from the grid's +y axis after rotation, of (x, y).
real flow_direction(real x, real y, real rotation);

// One call: the values of every object for the current moment. `slot` is the run's current
// output slot (read when not tracking).
void calc_po_values(const PoGrid& g, const PoRunSettings& s, PoDomainState& d, bool tracking, int slot);

// The grid solver's lines and regions: the library keeps the series of each line's faces and
// cells and each region's cells (the entries that follow the object in the table); every
// object of a group takes, time by time, the value its type makes of the group's sums, its
// level cells wet or dry over `bed` (entry p's bed at stored time k, both from 1).
// A grid-solver line or region object (its first index minus its record's number).
bool po_group_object(const commands::PoEntry& e);
struct PoComponentSeries {
  std::span<const double> library;  // location after location, `row_length` values each
  int row_length = 0, n_times = 0;
  real wet_dry_depth = real(0.002), null_value = kPoNull;
  real cell_area = 1;  // a cell's plan area (the library's face fluxes are whole-face flows)
};
void velix_group_values(const PoComponentSeries& in, std::span<const commands::PoEntry> objects,
                        std::span<const commands::FlowlineRecord> records,
                        std::span<const cell_selection::PoRegionLocation> regions,
                        const std::function<real(int, int)>& bed, PoValueTable& table);

// Adds each reporting-location region's initial water volume to its total.
void rl_initial_volume(const PoGrid& g, const PoDomainState& d);

}  // namespace kivran::classic_run
