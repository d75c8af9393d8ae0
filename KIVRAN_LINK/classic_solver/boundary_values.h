#pragma once
// Each half step's boundary values of the working 2D domain, imposed on the time level the
// coming sweep computes: levels from time series, sums of sines and stage-discharge curves
// (fed by the flow the curve's line passes), flows and velocities with their directions,
// bed levels in time, sinks with a rating, and every source (single cells, global inflow
// and rainfall, rainfall regions, source areas with their triggers and losses, flow lines
// spread over their cells, gridded rainfall). The domain step update calls it before the U
// sweep and the V sweep at its start.
//
// Fields are the domain's padded grid, F(i, j) with i fastest (SolverGrid::at), flags (a byte
// each or 4-byte logicals) tested on their lowest bit. Boundary cells, source-area cells and trigger
// lines are padded (i, j) pairs: i along the grid's y axis, j along its x axis.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "commands/pass2_records.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

using kivran::real;

// Type codes of the domain's boundary list. Codes not listed (links, flow lines) are passed
// over by the list walk.
enum BcType : std::int32_t {
  kBcHT = 1,    // level from a time series
  kBcHS = 2,    // level as a sum of sines
  kBcHQ = 3,    // level from a stage-discharge curve
  kBcQC = 4,    // constant flow with a direction
  kBcVT = 5,    // velocity from a time series with a direction
  kBcVC = 6,    // constant velocity with a direction
  kBcST = 8,    // sources
  kBcVG = 9,    // bed elevation from a time series
  kBcSHSD = 10  // sink with a rating on level (SH) or depth (SD)
};

// Source modes of an ST entry whose i slot is not a cell (its j slot is then the number of
// the source area or rainfall region it drives). Areas take -11 to -17 and, fed by
// rainfall, -21 to -27; the last digit is the rule that shares the inflow among the cells.
inline constexpr std::int32_t kSourceGlobalInflow = -1;
inline constexpr std::int32_t kSourceGlobalRainfall = -2;
inline constexpr std::int32_t kSourceRainfallRegion = -4;
inline constexpr std::int32_t kSourceTriggerArmed = -94;  // waits for its trigger
inline constexpr std::int32_t kSourceTriggerFired = -14;
inline constexpr std::int32_t kSourceByTrigger = -15;        // the table is read at the trigger value
inline constexpr std::int32_t kSourceRfTriggerArmed = -104;  // a rainfall-fed area waiting for its trigger
inline constexpr std::int32_t kSourceRfTriggerFired = -24;

// Trigger kinds (plot-output type codes).
inline constexpr std::int32_t kTriggerFlow = 30;
inline constexpr std::int32_t kTriggerLevel = 10;

// One entry of the boundary list. index: 1-based within its type; i, j: the cell, or for an
// ST entry with i < 1 the source mode and the area number.
struct BcEntry {
  std::int32_t type = 0, index = 0, i = 0, j = 0;
};

// A tabulated curve (time series or rating) prepared for interpolation: abscissae x rising,
// ordinates y and the per-segment slope b or spline coefficients b, c, d (empty: straight
// lines between the points). seg is the segment found last; it moves with the look-ups.
struct BcCurve {
  std::vector<real> x, y, b, c, d;
  bool spline = false;
  int seg = 1;
  int points() const { return static_cast<int>(x.size() < y.size() ? x.size() : y.size()); }
  // y at v; past_end when v lies at or beyond the last abscissa. step: the value at the
  // segment's end (hyetograph steps).
  real at(real v, bool step, bool& past_end);
  real at(real v, bool step = false) {
    bool past = false;
    return at(v, step, past);
  }
};

// HS: records (a, b, c, d) of a sum of sines; count may be below the records held.
struct HsEntry {
  std::vector<std::array<real, 4>> records;
  int count = 0;
};

// One cell of a stage-discharge boundary, in reading order; consecutive cells of one line
// share its number and the smoothed flow across it.
struct HqCell {
  int i = 0, j = 0;
  int line = 0;
  BcCurve curve;              // level against flow
  real flow = 0;              // the smoothed flow across the line
  real floor = real(-99999);  // the lowest level the boundary imposes
};

// QC and VC: a value and its direction (radians from the j axis towards the i axis).
struct DirectedValue {
  real value = 0, angle = 0;
};

struct VtEntry {
  BcCurve curve;
  real angle = 0;
};

// SH (rating on level) or SD (rating on depth), with the cell that receives what it takes:
// target i of -1 is none (the water leaves the model), a target j of -1 the 1D network
// (through `exchange`, a volume rate), any other the cell (target_i, target_j).
struct SinkEntry {
  BcCurve curve;
  bool on_depth = false;
  int target_i = -1, target_j = 0;
  real exchange = 0;  // written each half step for the 1D coupling
};

// A source area's trigger: name (as shown in its message), kind and threshold.
struct SaTrigger {
  std::string name;
  std::int32_t type = 0;
  real threshold = 0;
};

// A source area or rainfall region: its cells, the cell that takes the inflow when none of
// them can, its weighting grid (rainfall regions, 1-based, 0 none) and its trigger line
// (1-based, 0 none).
struct SourceArea {
  std::vector<std::pair<int, int>> cells;
  int fallback_i = 0, fallback_j = 0;
  int weight_grid = 0;
  int trigger = 0;
  SaTrigger record;
};

// A trigger line: first and last cell, first and last point in local coordinates (the
// centre of cell (i, j) at x = (j - 2.5) cell, y = (i - 2.5) cell) and its line type code.
struct TriggerLine {
  int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  real x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int32_t type = 0;
  // A plot-output flow line's faces: the trigger's flow is the line's own plot-output flow.
  // Empty for a line of cells, whose ends above the trigger walks.
  commands::FlowlineRecord flow_line;
};

// A flow line applied on its own cells: each cell's curve is the line's flow (volume per
// second), shared equally among the cells as a source.
struct FlowLineSource {
  std::vector<std::pair<int, int>> cells;
  std::vector<BcCurve> curves;  // one per cell
};

// The domain's boundary tables. Entries refer to the kind lists by their index within type;
// source areas, trigger lines and weighting grids are numbered from 1 ([n - 1]).
struct BoundaryTables {
  std::vector<BcEntry> entries;
  std::vector<BcCurve> ht;
  std::vector<HsEntry> hs;
  std::vector<HqCell> hq;
  std::vector<DirectedValue> qc;
  std::vector<VtEntry> vt;
  std::vector<DirectedValue> vc;
  std::vector<BcCurve> st;
  std::vector<BcCurve> vg;
  std::vector<SinkEntry> sinks;
  std::vector<SourceArea> areas;
  std::vector<TriggerLine> trigger_lines;
  std::vector<std::vector<real>> weight_grids;  // each over the padded grid
  std::vector<FlowLineSource> flow_lines;
  bool gridded_rainfall = false;
  double next_rainfall_time = 0;  // hours: when the rainfall sequence expects its next grid
};

// What the step reads of the run and the domain.
struct BoundarySettings {
  real half_step = 1;   // seconds
  real dx = 1, dy = 1;  // spacing along j and along i
  real cell = 1;        // cell size
  real wet_dry_depth = real(0.002);
  real ramp = 1;  // inflow ramp factor
  bool free_overfall = false;
  real kappa = real(0.8);         // free-overfall factor
  bool constrictions = false;     // the domain has flow constrictions or width factors
  real hq_weight = 1;             // HQ WEIGHTING FACTOR, 0.1 .. 1
  bool vg_corner_mode = false;    // VG points are corners (ZH), else cells (ZC)
  bool vg_highest_bed = false;    // cell mode: faces and corners take the highest bed
  bool legacy_dry_level = false;  // a dry VG cell's level is reset on both levels
  real sa_min_depth = real(-99999);
  bool sa_proportional = false;  // SA PROPORTION TO DEPTH
  real rainfall_factor = 1;      // RAINFALL BOUNDARY FACTOR
  bool stepped_rainfall = false;
  bool global_rainfall_losses = false;
  bool gridded_rainfall_losses = true;
  bool rainfall_outputs = false;      // RFR or RFC maps
  bool rainfall_loss_output = false;  // RFML maps
  bool progress_display = true;
  std::vector<real> continuing_loss;  // per material number, [m - 1]
  int domain = 1, n_domains = 1;
};

// The domain's fields. h/u/v 1 and 2 are the two time levels; qlnk and rfout hold two planes
// of the grid. Fields a model's boundaries do not need may be empty (materials, losses,
// stream orders, rainfall).
struct BoundaryFields {
  std::span<real> h1, u1, v1, h2, u2, v2;
  std::span<real> qsrc, qlnk;
  std::span<real> dh, dc, du, dv;
  std::span<const Flag> fbc;
  std::span<const Flag> hbc, hbcd;
  std::span<const std::int32_t> cwet;
  std::span<const Flag> cdry, cact;
  std::span<const Flag> uwet, vwet;
  std::span<const real> wfu, wfv, dmu, dmv;
  std::span<const Flag> cnull;  // null cells: where a flow boundary's water comes in
  std::span<const std::int32_t> matid;
  std::span<real> ilrem;
  std::span<const std::int32_t> strm;
  std::span<real> rfgrid, rfout, rfloss;
};

// The level being set: the first before a U sweep (level 2 is then current), the second at
// a V sweep's start (level 1 current).
enum class TimeLevel { first, second };

// The fields a trigger line's flow is measured on.
struct LineFlowInputs {
  std::span<const real> h, u, v, du, dv, wfu, dmu, wfv, dmv;
  std::span<const std::int32_t> cwet;
  std::span<const Flag> uwet, vwet;
  SolverGrid g;
  real cell = 1;
  bool free_overfall = false;
  real kappa = real(0.8);
  bool constrictions = false;
};

// Work that later parts of the engine own, installed at start-up: the flow across a trigger
// line, and the rainfall grid sequence (reads the grid due at t onto `rain` of the working
// domain, as a rate; next_time, kept by the caller, is when it expects the next). A model
// that needs a missing one ends with a numbered message.
struct BoundaryServices {
  real (*line_flow)(const TriggerLine& line, const LineFlowInputs& in) = nullptr;
  void (*rainfall_grid)(int log_unit, double t_hours, std::span<real> rain, double& next_time,
                        bool echo) = nullptr;
};
BoundaryServices& boundary_services();
KIVRAN_SERVICES(boundary_services, line_flow, rainfall_grid)

// Imposes the boundary values of time t (hours) on `level` of the working domain (the
// caller has made it current and copied the current levels into the level being set).
void kdsetbc(int log_unit, double t_hours, TimeLevel level, const BoundaryFields& f, const SolverGrid& g,
             BoundaryTables& b, const BoundarySettings& s);

// The flow entering cell (i, j) through its open faces on the current level (the other one
// than `level`).
real cell_inflow(int i, int j, TimeLevel level, const BoundaryFields& f, const SolverGrid& g,
                 const BoundarySettings& s);

}  // namespace kivran::classic_solver
