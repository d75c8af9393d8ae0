#pragma once
// The option arrays that the engine hands to a solver library at its initialisation: 64
// integers and 64 reals, each slot one setting. The grid solver and the quadtree solver
// read the same slots alike, except where a slot names the mesh's own sizes (the grid's
// rows and columns and its spatial scheme; the quadtree's cells and faces) or the
// transported field (the grid's tracer, the quadtree's advection field). The engine writes
// the slots and the libraries read them by these names only.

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

}  // namespace kivran::solver_options
