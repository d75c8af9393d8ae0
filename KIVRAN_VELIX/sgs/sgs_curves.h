#pragma once
// Sub-grid sampling curves: condensing the sampled elevations of a cell or a face into
// a few curve parameters, and evaluating a cell's curve for the engine's set-up.
// All of this runs once per element at model set-up, so it works in double whatever
// the build's real; the run-time evaluations are in sgs_curves_k.h.

#include <cstdint>
#include <limits>
#include <span>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::velix::sgs {

// Marks a fit that failed; the element's curve parameters are then all 0.
inline constexpr double kFitFailed = 1e37;
// Elements whose samples span no more than this are flat: no curve.
inline constexpr double kFlatRange = 0.0001;
// Number of levels at which a curve is sampled for its fit (level 0 is the origin).
inline constexpr int kFitPoints = 16;

// Equation types of fit_sgs_curve, with u = ln(x)/5.
enum EquationType : int {
  kExpPolyLog = 0,  // exp(C0 + C1 u + C2 u^2 + C3 u^3), truncated to the coefficient count
  kTanh = 1,        // C0 + C1 tanh(C2 (x - C3))
  kPolyLog = 2,     // C0 + C1 u + C2 u^2 + C3 u^3
};

// Minimises the squared error of the model over the points by conjugate gradients.
// c must hold 4 values for types 1 and 2; returns the final error.
double fit_sgs_curve(int eqn_type, int n_coeffs, double* c, int n_points, const double* x, const double* y,
                     bool trace = false);
// The error that fit_sgs_curve minimises (0 for an unknown type or coefficient count).
double sgs_curve_error(int eqn_type, int n_coeffs, const double* c, int n_points, const double* x,
                       const double* y);

// Wetted area and wetted length of a face section, both per unit face length.
struct FaceSection {
  double area = 0.0;
  double wet_length = 0.0;
};
// Where a face's n samples stand along it: from end to end, the first and last on the face's
// ends (n - 1 equal segments between them), or at the centres of n equal sub-segments (the
// straight segments between neighbouring samples, each sub-segment long, and at either end
// half a sub-segment level with the end sample).
enum class FaceSamples { kEndToEnd, kSubSegmentCentres };
// Section of the samples (in order along a face of length L) with water at depth y above
// z_min; perimeter_flag > 0 counts the slant length of each segment. Samples less than
// kFlatRange below the depth top stand at top: a bank or floodplain top that an interpolated
// raster leaves a rounding error under the face's highest sample stays dry at the top level;
// samples less than kFlatRange above z_min stand at z_min.
FaceSection sgs_face_section(int perimeter_flag, std::span<const real> z, double z_min, double L, double y,
                             double top = std::numeric_limits<double>::infinity(),
                             FaceSamples at = FaceSamples::kEndToEnd);
// Stored volume per unit area of the samples with water at depth y above z_min.
double sgs_cell_storage(std::span<const real> z, double z_min, double y);

struct FaceParams {
  double z_min = 0.0, dz = 0.0, c0 = 0.0, c1 = 0.0, w0 = 0.0, w1 = 0.0, w2 = 0.0, w3 = 0.0, err = 0.0;
};
// w3 comes in as the caller's value: two distinct samples from end to end leave it unchanged.
FaceParams calc_params_face(int perimeter_flag, std::span<const real> z, double L, double w3_in,
                            FaceSamples at = FaceSamples::kEndToEnd);

struct CellParams {
  double z_min = 0.0, v_max = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0, err = 0.0;
};
// c2 comes in as the caller's value: one sample leaves it unchanged.
CellParams calc_params_cell(std::span<const real> z, double c2_in);

struct CellCurve {
  double z_min = 0.0, v_max = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0;
};
struct IntegralH53 {
  double area_fraction = 0.0;
  double integral = 0.0;
};
// Wet-area fraction of the cell at the level and the integral of depth^(5/3) over it.
IntegralH53 integral_h53(const CellCurve& cell, double level);
// Level at which the cell's wet-area fraction reaches the fraction.
double z_area_frac(const CellCurve& cell, double fraction);

// The material records the equivalent Manning's n reads: record(id) gives the 22 values of
// material id (numbered from 1: fraction impervious, n, Ks, kappa, two losses, 8 table
// depths, 8 table n), or null when there is no such material.
struct MaterialTable {
  const real* (*record)(std::int32_t id) = nullptr;
  double g = 9.81;
  int units_option = 0;  // 1 US customary
};
struct FaceMannings {
  double n[4] = {0.0, 0.0, 0.0, 0.0};  // at 0.25 R, 0.5 R, R and 4 R
};
// Manning's n of one sample's material at water depth d.
double material_mannings_n(const MaterialTable& table, std::int32_t material_id, double d);
FaceMannings calc_mannings_face(std::span<const real> z, std::span<const std::int32_t> material_id,
                                const MaterialTable& table);

struct BreakDelta {
  double delta1 = 0.0, delta2 = 0.0;
};
// Depths water must reach to cross an m x m block of samples (row by row) from side to
// opposite side: delta1 across the rows, delta2 across the columns.
BreakDelta break_delta(std::span<const real> z);
// Follows the boundary of the region at or below the level from a start sample on one
// side; true when it reaches the target side (0 last row, 2 last column, 4 row 0, 6 column 0).
bool sgs_trace_wet_path(std::span<const real> z, int m, double level, int start_row, int start_col,
                        int target);

}  // namespace kivran::velix::sgs

// The library's sub-grid exports: every argument by pointer; scalars are 8-byte reals in both
// builds, the sample arrays have the build's width.
extern "C" {
KIVRAN_EXPORT void velixSGSCalcParamsFace(const std::int32_t* perimeterFlag, const std::int32_t* n,
                                          const kivran::real* z, const double* L, double* zMin,
                                          double* dz, double* C0, double* C1,
                                          double* W0, double* W1, double* W2,
                                          double* W3, double* err);
// The same fit for samples at the centres of n equal sub-segments of the face.
KIVRAN_EXPORT void velixSGSCalcParamsFaceCentres(const std::int32_t* perimeterFlag, const std::int32_t* n,
                                                 const kivran::real* z, const double* L, double* zMin,
                                                 double* dz, double* C0, double* C1,
                                                 double* W0, double* W1, double* W2,
                                                 double* W3, double* err);
KIVRAN_EXPORT void velixSGSCalcParamsCell(const std::int32_t* n, const kivran::real* z, double* zMin,
                                          double* Vmax, double* C0, double* C1,
                                          double* C2, double* err);
KIVRAN_EXPORT void SGSGetIntegralH53(const double* zMin, const double* Vmax, const double* C0,
                                     const double* C1, const double* C2, const double* level,
                                     double* areaFraction, double* integral);
KIVRAN_EXPORT double SGSGetZAreaFrac(const double* zMin, const double* Vmax,
                                     const double* C0, const double* C1,
                                     const double* C2, const double* fraction, double* z);
KIVRAN_EXPORT void velixSGSCalcManningsFace(const std::int32_t* n, const kivran::real* z,
                                            const std::int32_t* materialId, double* nQuarter,
                                            double* nHalf, double* nOne, double* nFour,
                                            std::int32_t* err);
KIVRAN_EXPORT void velixSGSBreakDelta(const std::int32_t* n, const kivran::real* z, double* delta1,
                                      double* delta2);
}
