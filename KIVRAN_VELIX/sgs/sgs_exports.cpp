// C exports of the sub-grid curves: convert the arguments, call the curve code, and let
// no exception cross the library boundary (none of these has an error code to set).

#include <cstdio>
#include <initializer_list>
#include <span>
#include <utility>

#include "sgs_curves.h"
#include "velix_state.h"

namespace {

namespace sgs = kivran::velix::sgs;
using kivran::real;

// A view of the caller's array, not a copy, so it holds only for the length of the call. A null
// pointer or a count of 0 or less gives an empty span, and z is then not read: a face or cell fit
// with n = 0 and a null z comes back marked as failed.
std::span<const real> samples(const std::int32_t* n, const real* z) {
  if (!n || !z || *n <= 0) return {};
  return {z, static_cast<std::size_t>(*n)};
}

// Scalar arguments and results of the exports are 8-byte reals in both builds; only the
// sample arrays have the build's width.
double value_of(const double* p, double fallback = 0.0) { return p ? *p : fallback; }

// A null output pointer is skipped, so a caller can leave out results it has no use for.
void put(double* p, double v) {
  if (p) *p = v;
}

// Writes each output that the caller gave.
void put_all(std::initializer_list<std::pair<double*, double>> outputs) {
  for (const auto& [p, v] : outputs) put(p, v);
}

// Runs the curve code; an exception gives the failure value instead of crossing the boundary.
template <class Result, class Fn>
Result guarded(Fn&& fn, Result on_failure) {
  // Result is deduced from on_failure, so the fallback also fixes the type that fn's value is
  // returned as.
  try {
    return fn();
  } catch (...) {
    return on_failure;
  }
}

// The defaults of Params are all 0, so an exception reports just what a failed fit does: err at
// kFitFailed and every other value 0, W3 or C2 included, in place of what the caller passed in.
template <class Params>
Params failed_fit() {
  Params p{};
  p.err = sgs::kFitFailed;
  return p;
}

// The material records of the library's one model.
const real* model_material(std::int32_t id) {
  const auto& m = kivran::velix::model();
  // Ids count from 1 while the array counts from 0: with 4 materials, id 4 reads entry 3, and ids
  // 0 and 5 give null.
  if (id < 1 || id > m.nMaterialTypes) return nullptr;
  return m.materialTypes[static_cast<std::size_t>(id - 1)].r.data();
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void velixSGSCalcParamsFace(const std::int32_t* perimeterFlag, const std::int32_t* n, const real* z,
                                          const double* L, double* zMin, double* dz, double* C0, double* C1, double* W0,
                                          double* W1, double* W2, double* W3, double* err) {
  const sgs::FaceParams p = guarded(
      [&] {
        // W3 is both input and output. It is read here, before put_all writes it, so the value
        // that two distinct samples leave unchanged goes back to the caller as it came; a null W3
        // counts as 0.
        return sgs::calc_params_face(perimeterFlag ? *perimeterFlag : 0, samples(n, z), value_of(L), value_of(W3));
      },
      failed_fit<sgs::FaceParams>());
  put_all({{zMin, p.z_min}, {dz, p.dz}, {C0, p.c0}, {C1, p.c1}, {W0, p.w0}, {W1, p.w1}, {W2, p.w2}, {W3, p.w3},
           {err, p.err}});
}

KIVRAN_EXPORT void velixSGSCalcParamsFaceCentres(const std::int32_t* perimeterFlag, const std::int32_t* n,
                                                 const real* z, const double* L, double* zMin, double* dz, double* C0,
                                                 double* C1, double* W0, double* W1, double* W2, double* W3,
                                                 double* err) {
  const sgs::FaceParams p = guarded(
      [&] {
        // With n = 20 on a 20 m face the samples stand at 0.5, 1.5, up to 19.5 m, so L is still
        // the whole face length and not the distance between the end samples.
        return sgs::calc_params_face(perimeterFlag ? *perimeterFlag : 0, samples(n, z), value_of(L), value_of(W3),
                                     sgs::FaceSamples::kSubSegmentCentres);
      },
      failed_fit<sgs::FaceParams>());
  put_all({{zMin, p.z_min}, {dz, p.dz}, {C0, p.c0}, {C1, p.c1}, {W0, p.w0}, {W1, p.w1}, {W2, p.w2}, {W3, p.w3},
           {err, p.err}});
}

KIVRAN_EXPORT void velixSGSCalcParamsCell(const std::int32_t* n, const real* z, double* zMin, double* Vmax, double* C0,
                                          double* C1, double* C2, double* err) {
  // C2 goes in as well as out, like W3 of a face: a single sample hands the caller's value back,
  // while a fit replaces it.
  const sgs::CellParams p =
      guarded([&] { return sgs::calc_params_cell(samples(n, z), value_of(C2)); }, failed_fit<sgs::CellParams>());
  put_all({{zMin, p.z_min}, {Vmax, p.v_max}, {C0, p.c0}, {C1, p.c1}, {C2, p.c2}, {err, p.err}});
}

KIVRAN_EXPORT void SGSGetIntegralH53(const double* zMin, const double* Vmax, const double* C0, const double* C1,
                                     const double* C2, const double* level, double* areaFraction, double* integral) {
  // A null curve argument reads as 0. A cell with Vmax 0 is taken as flat and fully wet above
  // zMin: zMin 1 and level 9 give a fraction of 1 and an integral of 8^(5/3) = 32.
  const sgs::CellCurve cell{value_of(zMin), value_of(Vmax), value_of(C0), value_of(C1), value_of(C2)};
  const sgs::IntegralH53 r =
      guarded([&] { return sgs::integral_h53(cell, value_of(level)); }, sgs::IntegralH53{});
  put(areaFraction, r.area_fraction);
  put(integral, r.integral);
}

KIVRAN_EXPORT double SGSGetZAreaFrac(const double* zMin, const double* Vmax, const double* C0, const double* C1,
                                   const double* C2, const double* fraction, double* z) {
  const sgs::CellCurve cell{value_of(zMin), value_of(Vmax), value_of(C0), value_of(C1), value_of(C2)};
  // The fallback is the cell's lowest level, which a fraction of 1 or more gives too. For a vee
  // cell with zMin 10 and range 2, a fraction of 0.3 gives 10.6.
  const double level = guarded([&] { return sgs::z_area_frac(cell, value_of(fraction)); }, cell.z_min);
  put(z, level);
  return level;
}

KIVRAN_EXPORT void velixSGSCalcManningsFace(const std::int32_t* n, const real* z, const std::int32_t* materialId,
                                            double* nQuarter, double* nHalf, double* nOne, double* nFour,
                                            std::int32_t* err) {
  const sgs::FaceMannings r = guarded(
      [&] {
        const auto& m = kivran::velix::model();
        const sgs::MaterialTable table{&model_material, static_cast<double>(m.k.g), m.k.unitsOption};
        const std::span<const real> zs = samples(n, z);
        // The ids carry no count of their own: materialId must hold at least as many entries as z.
        const std::span<const std::int32_t> ids =
            materialId ? std::span<const std::int32_t>(materialId, zs.size()) : std::span<const std::int32_t>();
        return sgs::calc_mannings_face(zs, ids, table);
      },
      sgs::FaceMannings{});
  put_all({{nQuarter, r.n[0]}, {nHalf, r.n[1]}, {nOne, r.n[2]}, {nFour, r.n[3]}});
  // Set to 0 whatever the outcome. A missing material shows as an n of 0 instead.
  if (err) *err = 0;
}

KIVRAN_EXPORT void velixSGSBreakDelta(const std::int32_t* n, const real* z, double* delta1, double* delta2) {
  const sgs::BreakDelta r = guarded(
      [&] {
        // A negative count is no square either; break_delta reports the others itself.
        if (n && *n < 0) {
          // This has to come before samples(), which turns a negative count into an empty span and
          // would lose the number to print.
          std::printf("!!! %i is not a square !!!\n", *n);
          return sgs::BreakDelta{};
        }
        return sgs::break_delta(samples(n, z));
      },
      sgs::BreakDelta{});
  put(delta1, r.delta1);
  put(delta2, r.delta2);
}

}  // extern "C"
