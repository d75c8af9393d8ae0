#pragma once
// Which workspace slice of a 2D domain holds which field. The layout names slices only by
// component, array and position ("grid.R1", "weir.R3", "infil.I1"); this table is the one
// place that gives them a meaning, and every reader or writer of a domain's fields looks
// the slice up here rather than spelling the name itself.
//
// Only slices that are always laid out with the full padded grid (or one of the component's
// conditional slices, checked for size when bound) carry geometry: a slice that is shared,
// aliased or one element in a run is never written through; the field lives outside the
// workspace for that run instead (see setup_s3_geometry.h).

#include <array>
#include <string>
#include <string_view>

namespace kivran::run_state {

enum class WsField : int {
  // Cell codes and the bed.
  kCode,        // INTEGER, cell codes
  kZH,          // REAL, corner depths below datum
  kZC,          // REAL, cell-centre depths
  kZU,          // REAL, U-side depths
  kZV,          // REAL, V-side depths
  kZCAsRead,    // REAL, the cell-centre depths as the geometry left them
  // Cell attributes.
  kFric,        // REAL, friction (classic scheme)
  kCnM,         // REAL, Manning's n
  kIWL,         // REAL, initial water levels
  kSRF,         // REAL, storage reduction factors
  kMaterial,    // INTEGER, three planes: cell, U side and V side materials
  kSoil,        // INTEGER, soil of each cell
  kSoilValues,  // REAL, four planes: 2 groundwater level, 3 groundwater depth
  // Face factors, each a U and a V grid.
  kWrFU, kWrFV,    // weir factors
  kCwfU, kCwfV,    // cell width factors
  kFlcU, kFlcV,    // form-loss coefficients
  kFcOpenU, kFcOpenV,  // flow-constriction openings
  // The six grids only a legacy geometry file fills: four wave fields, two wind fields.
  kLegacy1, kLegacy2, kLegacy3, kLegacy4, kLegacy5, kLegacy6,
  // The classic solver's state: levels and velocities of both time levels, the cross
  // velocity, the sources and link inflows, friction in use and its divisors, the target
  // friction, the upwind factors, the eddy-viscosity base values, wind and surface stress,
  // the faces' depth caps.
  kH1, kH2, kU1, kU2, kV1, kV2, kXS, kQsrc, kQlnk,
  kFrdU, kFrdV, kFrU, kFrV, kFrtU, kFrtV, kUpU, kUpV,
  kNuU, kNuV, kNuC,
  kTauV, kTauU, kStU0, kStV0, kStU1, kStV1, kStU, kStV,
  kDmU, kDmV,
  // Its line lists: x-lines (count per i, positions), each line j's active cells, y-lines.
  kULineCount, kULineCells, kRowCount, kRowCells, kVLineCount, kVLineCells,
  // Its cell and face flags.
  kCact, kCwet, kUwet, kVwet, kIwet, kCdry, kHbc, kFbc, kCnull, kHmark, kNestU, kNestV,
  kCount
};

enum class WsKind : int { kReal, kInteger, kLogical };

// What one plane of a field spans: the padded grid, or one value per row (i) or column (j).
enum class WsExtent : int { kCells, kRows, kColumns };

struct WsFieldSlice {
  WsField field;
  std::string_view slice;  // the layout's name of the slice
  WsKind kind;
  int planes;              // padded grids the field needs (elements = planes * cells)
  WsExtent extent = WsExtent::kCells;
};

// In the order of WsField.
inline constexpr std::array<WsFieldSlice, static_cast<std::size_t>(WsField::kCount)> kWsFieldSlices{{
    {WsField::kCode, "grid.I1", WsKind::kInteger, 1},
    {WsField::kZH, "grid.R1", WsKind::kReal, 1},
    {WsField::kZC, "grid.R2", WsKind::kReal, 1},
    {WsField::kZU, "grid.R3", WsKind::kReal, 1},
    {WsField::kZV, "grid.R4", WsKind::kReal, 1},
    {WsField::kZCAsRead, "grid.R5", WsKind::kReal, 1},
    {WsField::kFric, "grid.R11", WsKind::kReal, 1},
    {WsField::kCnM, "grid.R16", WsKind::kReal, 1},
    {WsField::kIWL, "grid.R17", WsKind::kReal, 1},
    {WsField::kSRF, "grid.R22", WsKind::kReal, 1},
    {WsField::kMaterial, "grid.I4", WsKind::kInteger, 3},
    {WsField::kSoil, "infil.I1", WsKind::kInteger, 1},
    {WsField::kSoilValues, "infil.R1", WsKind::kReal, 4},
    {WsField::kWrFU, "weir.R1", WsKind::kReal, 1},
    {WsField::kWrFV, "weir.R2", WsKind::kReal, 1},
    {WsField::kCwfU, "weir.R3", WsKind::kReal, 1},
    {WsField::kCwfV, "weir.R4", WsKind::kReal, 1},
    {WsField::kFlcU, "fc.R1", WsKind::kReal, 1},
    {WsField::kFlcV, "fc.R2", WsKind::kReal, 1},
    {WsField::kFcOpenU, "fc.R3", WsKind::kReal, 1},
    {WsField::kFcOpenV, "fc.R4", WsKind::kReal, 1},
    {WsField::kLegacy1, "grid.R10", WsKind::kReal, 1},
    {WsField::kLegacy2, "grid.R12", WsKind::kReal, 1},
    {WsField::kLegacy3, "grid.R13", WsKind::kReal, 1},
    {WsField::kLegacy4, "grid.R14", WsKind::kReal, 1},
    {WsField::kLegacy5, "grid.R15", WsKind::kReal, 1},
    {WsField::kLegacy6, "grid.R18", WsKind::kReal, 1},
    {WsField::kH1, "hyd.R1", WsKind::kReal, 1},
    {WsField::kH2, "hyd.R2", WsKind::kReal, 1},
    {WsField::kU1, "hyd.R5", WsKind::kReal, 1},
    {WsField::kU2, "hyd.R6", WsKind::kReal, 1},
    {WsField::kV1, "hyd.R7", WsKind::kReal, 1},
    {WsField::kV2, "hyd.R8", WsKind::kReal, 1},
    {WsField::kXS, "hyd.R9", WsKind::kReal, 1},
    {WsField::kQsrc, "hyd.R10", WsKind::kReal, 1},
    {WsField::kQlnk, "hyd.R3", WsKind::kReal, 2},
    {WsField::kFrdU, "hyd.R11", WsKind::kReal, 1},
    {WsField::kFrdV, "hyd.R12", WsKind::kReal, 1},
    {WsField::kFrU, "gen.R1", WsKind::kReal, 1},
    {WsField::kFrV, "gen.R2", WsKind::kReal, 1},
    {WsField::kFrtU, "gen.R3", WsKind::kReal, 1},
    {WsField::kFrtV, "gen.R4", WsKind::kReal, 1},
    {WsField::kUpU, "gen.R5", WsKind::kReal, 1},
    {WsField::kUpV, "gen.R6", WsKind::kReal, 1},
    {WsField::kNuU, "weir.R5", WsKind::kReal, 1},
    {WsField::kNuV, "weir.R7", WsKind::kReal, 1},
    {WsField::kNuC, "weir.R6", WsKind::kReal, 1},
    {WsField::kTauV, "wind.R5", WsKind::kReal, 1},
    {WsField::kTauU, "wind.R6", WsKind::kReal, 1},
    {WsField::kStU0, "wind.R8", WsKind::kReal, 1},
    {WsField::kStV0, "wind.R9", WsKind::kReal, 1},
    {WsField::kStU1, "wind.R10", WsKind::kReal, 1},
    {WsField::kStV1, "wind.R11", WsKind::kReal, 1},
    {WsField::kStU, "wind.R12", WsKind::kReal, 1},
    {WsField::kStV, "wind.R13", WsKind::kReal, 1},
    {WsField::kDmU, "fc.R6", WsKind::kReal, 1},
    {WsField::kDmV, "fc.R7", WsKind::kReal, 1},
    {WsField::kULineCount, "hyd.I2", WsKind::kInteger, 1, WsExtent::kRows},
    {WsField::kULineCells, "hyd.I3", WsKind::kInteger, 1},
    {WsField::kRowCount, "hyd.I4", WsKind::kInteger, 1, WsExtent::kColumns},
    {WsField::kRowCells, "hyd.I5", WsKind::kInteger, 1},
    {WsField::kVLineCount, "hyd.I6", WsKind::kInteger, 1, WsExtent::kColumns},
    {WsField::kVLineCells, "hyd.I7", WsKind::kInteger, 1},
    {WsField::kCact, "hyd.L1", WsKind::kLogical, 1},
    {WsField::kCwet, "hyd.L2", WsKind::kLogical, 1},
    {WsField::kUwet, "hyd.L3", WsKind::kLogical, 1},
    {WsField::kVwet, "hyd.L4", WsKind::kLogical, 1},
    {WsField::kIwet, "hyd.L5", WsKind::kLogical, 1},
    {WsField::kCdry, "hyd.L6", WsKind::kLogical, 1},
    {WsField::kHbc, "hyd.L7", WsKind::kLogical, 1},
    {WsField::kFbc, "hyd.L8", WsKind::kLogical, 1},
    {WsField::kCnull, "hyd.L9", WsKind::kLogical, 1},
    {WsField::kHmark, "hyd.L10", WsKind::kLogical, 1},
    {WsField::kNestU, "sdlink.L1", WsKind::kLogical, 1},
    {WsField::kNestV, "sdlink.L2", WsKind::kLogical, 1},
}};

constexpr const WsFieldSlice& ws_field_slice(WsField f) { return kWsFieldSlices[static_cast<std::size_t>(f)]; }

// The auto-terminate flags of a domain's cells and whether each was wet at the last
// assessment; laid out full size only when auto termination is on.
inline constexpr std::string_view kAutoTerminateFlagsSlice = "grid.I6";
inline constexpr std::string_view kPreviousWetSlice = "grid.L1";

// The domain's full-size slices the classic run keeps no field in: its results, maxima,
// minima and mass-balance planes live beside the workspace (the solver's own storage and the
// map output's statistics), and these slices are never written. A slice not full size in a
// run is left alone.
inline constexpr std::array<std::string_view, 19> kClassicUnusedSlices{{
    "grid.R19", "bc.R1", "bc.R2", "hyd.R4", "hyd.R13", "hyd.R14", "hyd.R15", "hyd.I1", "max.R1", "max.R2",
    "max.R3", "max.L1", "max.R4", "min.R1", "min.R2", "min.R3", "min.L1", "min.R4", "mbt.R1"}};

// The cell flags of output zone z (0 the whole model) on a domain.
inline std::string zone_flags_slice(int zone) { return "idx.zone" + std::to_string(zone); }

}  // namespace kivran::run_state
