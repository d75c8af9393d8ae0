#pragma once
// The option arrays that the engine hands to a solver library at its initialisation: 64
// integers and 64 reals, each slot one setting. The grid solver and the quadtree solver
// read the same slots alike, except where a slot names the mesh's own sizes (the grid's
// rows and columns and its spatial scheme; the quadtree's cells and faces) or the
// transported field (the grid's tracer, the quadtree's advection field). The engine writes
// the slots and the libraries read them by these names only.

#include <cstdint>
#include <type_traits>

namespace kivran::solver_options {

inline constexpr int kSlots = 64;

enum IntOption : int {
  kVerbose = 0,
  kUnits = 1,
  kGridNy = 2,
  kQtCells = 2,
  kGridNx = 3,
  kQtUFaces = 3,
  kSpatialScheme = 4,
  kQtVFaces = 4,
  kTemporalScheme = 5,
  kDisplayInterval = 6,
  kTimestepRepeats = 7,
  kSpatialOrder = 8,
  kNanCount = 9,
  kAdaptive = 10,
  kStoreMaximums = 11,
  kInfiltration = 12,
  kGriddedRain = 13,
  kHydrographIndexing = 14,
  kHydrographWeighting = 15,
  kExternalStress = 16,
  kAreaWidthLoss = 17,
  kMassBalance = 18,
  kMaterialLosses = 19,
  kTimeCutoffs = 20,
  kCumulativeRain = 21,
  kPlotOutputTimes = 22,
  kGridTracer = 23,
  kQtAdvection = 23,
  kViscosityFormulation = 24,
  kScalarMaxima = 25,
  kVectorMaxima = 26,
  kTimeOfMaximum = 27,
  kMinimumDt = 28,
  kOneDNodes = 29,
  kSoilImpervious = 30,
  kSgs = 31,
  kViscosityApproach = 32,
  kBoundaryApproach = 33,
  kManningsDepthApproach = 34,
  kSgsInfiltrationApproach = 35,
  kSgsNegativeRainApproach = 36,
  kInfiltrationDryingApproach = 37,
  kSpatialWeirFactors = 38,
  kGroundwaterAdvection = 39,
  kSgsHazardDepthApproach = 40,
  kDryFaceInertiaApproach = 41,
};

enum RealOption : int {
  kWetDryDepth = 0,
  kViscosity1 = 1,
  kViscosity2 = 2,
  kCellDy = 3,
  kCellDx = 4,
  kStartTime = 5,
  kTimestep = 6,
  kControlNumberFactor = 7,
  kTimestepMinimum = 8,
  kSaMinimumDepth = 9,
  kPlotOutputStart = 10,
  kPlotOutputInterval = 11,
  kHtFormLoss = 12,
  kBoundaryViscosityFactor = 13,
  kWaterDensity = 14,
  kStressDepth0 = 15,
  kStressDepth1 = 16,
  kAdKl = 17,
  kAdKt = 18,
  kAdDw = 19,
  kTau0 = 20,
  kMuLow = 21,
  kMuHigh = 22,
  kNuLimit = 23,
  kNcLimit = 24,
  kNdLimit = 25,
  kSgsMinAreaRatio = 26,
  kMaxVelocityCutoffDepth = 27,
  kTimestepMaximum = 28,
  kWeirC1 = 29,
  kWeirC2 = 30,
  kGlobalWeirFactor = 31,
  kSoilNegativeRainFactor = 32,
  kWuManningsLimit = 33,
};

// Takes the control number factors into the record's NuLimit, NcLimit and NdLimit: those
// of the three slots, or 1, 1 and 0.3 where the first of them is 0.
template <class RealOptions, class Record>
void take_control_number_factors(const RealOptions& ro, Record& k) {
  using Real = std::remove_cvref_t<decltype(ro[0])>;
  if (ro[kNuLimit] == Real(0)) {
    k.NuLimit = Real(1);
    k.NcLimit = Real(1);
    k.NdLimit = Real(0.3);
  } else {
    k.NuLimit = ro[kNuLimit];
    k.NcLimit = ro[kNcLimit];
    k.NdLimit = ro[kNdLimit];
  }
}

// The sub-grid infiltration approach (0 to 2) and negative rainfall approach (0 or 1), named
// from one list: the name, or nullptr for a value past `most` or below 0.
inline constexpr const char* kSgsAreaNames[] = {"Total Area", "Wetted Area", "Automatic"};
inline constexpr const char* sgs_area_name(std::int32_t value, std::int32_t most) {
  return value < 0 || value > most ? nullptr : kSgsAreaNames[value];
}

// Takes the sub-grid infiltration approach (at most 2) and negative rainfall approach (at
// most 1) into `infiltration` and `negative_rain`, each logged as "<label> == <name>"; a
// value out of range is refused as "ERROR <code>: <label> <value> unknown". Returns 0 or the
// refusal's code.
template <class IntOptions, class Frame>
int take_sgs_area_approaches(const IntOptions& io, int code, Frame& frame, void (*log)(const char*, ...),
                             int& infiltration, int& negative_rain) {
  const struct {
    int slot;
    std::int32_t most;
    const char* label;
    int& to;
  } approaches[] = {{kSgsInfiltrationApproach, 2, "SGS Infiltration Approach", infiltration},
                    {kSgsNegativeRainApproach, 1, "SGS Negative RF Approach", negative_rain}};
  for (const auto& a : approaches) {
    const char* name = sgs_area_name(io[a.slot], a.most);
    if (!name) return frame.fail(code, "ERROR %i: %s %i unknown", code, a.label, io[a.slot]);
    a.to = io[a.slot];
    log("%s == %s", a.label, name);
  }
  return 0;
}

// The sub-grid hazard depth approach of its slot (0, 1 or 2 for the depth alone, 11 or 22
// for the depth and the velocity-based output alike) packed with the depth approach in the
// low half and the velocity-based one in the high half; false for any other value.
inline constexpr bool pack_sgs_hazard_approach(std::int32_t value, std::uint32_t& packed) {
  if (value != 0 && value != 1 && value != 2 && value != 11 && value != 22) return false;
  packed = value < 10 ? static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value / 11) * 0x10001u;
  return true;
}
// The two log lines of a packed approach.
inline constexpr const char* kSgsDepthLines[] = {
    "SGS depth approach Average                 (use cell average depth)",
    "SGS depth approach None                    (use elevation over cell invert)",
    "SGS depth approach Adjust                  (use elevation over z output)"};
inline constexpr const char* kSgsVelocityLines[] = {
    "SGS velocity based output approach Average (use cell average depth)",
    "SGS velocity based output approach None    (use elevation over cell invert)",
    "SGS velocity based output approach Adjust  (use elevation over z output)"};
inline constexpr const char* sgs_depth_line(std::uint32_t packed) { return kSgsDepthLines[packed & 0xFFFFu]; }
inline constexpr const char* sgs_velocity_line(std::uint32_t packed) {
  return kSgsVelocityLines[packed >> 16];
}

// The log lines of the on/off slots, which both libraries write alike: `on` where the slot
// is set (above 0 for a switch, not 0 for a method or an approach), `off` otherwise. Only
// the bits each library keeps for them are its own.
struct SwitchLines {
  int slot;
  const char* on;
  const char* off;
};

inline constexpr SwitchLines kSwitchLines[] = {
    {kNanCount, "NaN counting on", "NaN counting off"},
    {kAdaptive, "Adaptive time stepping on (Control Number Factor > 0)",
     "Adaptive time stepping off (Control Number Factor == 0)"},
    {kStoreMaximums, "Store Maximums and Minimums == ON MAXIMUMS ONLY", "Store Maximums and Minimums == OFF"},
    {kInfiltration, "Infiltration requested (Read Soils File)", "Infiltration not requested"},
    {kGriddedRain, "Gridded rainfall requested (Read Grid RF)", "Gridded rainfall not requested"},
    {kHydrographIndexing, "Hydrograph indexing requested", "Hydrograph indexing not requested"},
    {kHydrographWeighting, "Hydrograph weighting requested", "Hydrograph weighting not requested"},
    {kExternalStress, "External stress file specified", "External stress file not specified"},
    {kAreaWidthLoss, "SRF/CWF/FLC layer requested", "SRF/CWF/FLC layer not requested"},
    {kMassBalance, "Mass balance output == on", "Mass balance output == off"},
    {kMaterialLosses, "Material IL/CL requested", "Material IL/CL not requested"},
    {kCumulativeRain, "Cumulative rainfall (RFC) requested", "Cumulative rainfall (RFC) not requested"},
    {kTimeOfMaximum, "Time of maximimum requested for additional map output fields",
     "Time of maximimum not requested for additional map output fields"},
    {kMinimumDt, "Minimum dt output requested", "Minimum dt output not requested"},
    {kSoilImpervious, "Soil Initial Loss ==  Use Material Impervious",
     "Soil Initial Loss ==  Ignore Material Impervious "},
    {kSgs, "SGS == on", "SGS == off"},
    {kViscosityApproach, "Viscosity Approach == Method B", "Viscosity Approach == Method A"},
    {kBoundaryApproach, "Boundary Approach == Method B", "Boundary Approach == Method A"},
    {kManningsDepthApproach, "Mannings Depth Approach == Method B", "Mannings Depth Approach == Method A"},
    {kInfiltrationDryingApproach, "VELIX Infiltration Drying Approach == METHOD B",
     "VELIX Infiltration Drying Approach == METHOD A"},
    {kGroundwaterAdvection, "Groundwater advection requested", "Groundwater advection not requested"},
    {kDryFaceInertiaApproach, "VELIX Dry Face Inertia Approach == Method B",
     "VELIX Dry Face Inertia Approach == Method A"},
};

// The line of an on/off slot; an empty line for a slot the table does not hold.
inline constexpr const char* switch_line(int slot, bool on) {
  for (const SwitchLines& s : kSwitchLines)
    if (s.slot == slot) return on ? s.on : s.off;
  return "";
}

}  // namespace kivran::solver_options
