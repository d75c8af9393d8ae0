// Turbulence and tracer fields, tracked maxima and hazard exceedance, evaluation
// groups and plot output.

#include "velix_outputs.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "stage_clones.h"
#include "velix_active.h"
#include "kivran/module_reset.h"
#include "velix_api.h"
#include "velix_device.h"
#include "velix_device_outputs.h"
#include "velix_log.h"
#include "velix_kernel_base_k.h"
#include "velix_outputs_k.h"
#include "velix_points.h"
#include "velix_team.h"

namespace kivran::velix {

namespace {

using outk::Idx;
using outk::T;

// An optional field that was not allocated is handed on as null, so that a kernel can test for it,
// as row_maxima does with eMax before it asks for peak levels.
const real* ptr(const RealField& f) { return f.empty() ? nullptr : f.data(); }

// Builds a view of raw pointers into the slab's fields; it owns nothing. Reassigning or resizing a
// field afterwards leaves the view dangling, so callers build it afresh on each call instead of
// keeping it. Fields that may be absent go through ptr; the others are taken as present.
outk::OutFields out_fields(const Slab& sl) {
  outk::OutFields f;
  f.zc = sl.zc.data();
  f.zu = sl.zu.data();
  f.zv = sl.zv.data();
  f.h = sl.h.data();
  f.hy = sl.hy.data();
  f.u = sl.u.data();
  f.v = sl.v.data();
  f.phi2 = sl.phi2.data();
  f.phi4 = sl.phi4.data();
  f.mnu = sl.mnu.data();
  f.mnv = sl.mnv.data();
  f.b = ptr(sl.b);
  f.Cb = ptr(sl.Cb);
  f.rf = ptr(sl.rf);
  f.sa = ptr(sl.sa);
  f.ir = ptr(sl.ir);
  f.sx = ptr(sl.sx);
  f.areaFactor = ptr(sl.areaFactor);
  f.z_adj = ptr(sl.z_adj);
  f.eMax = ptr(sl.eMax);
  f.a = sl.a.data();
  f.mat = sl.mat.data();
  return f;
}

// Works by the distance from the first slab, so sl must be an element of m.slabs itself; a copy of
// a slab would give a meaningless number.
int slab_number(const Model& m, const Slab& sl) { return static_cast<int>(&sl - m.slabs.data()); }

// Areal density: depth times concentration in every cell that is not sealed. Before
// the pre-run copies the active layer into the slab, the host layer tells the codes.
void areal_density(const Model& m, Slab& sl, RealField& target, const RealField& concentration) {
  // Slab fields step by the padded row length, while the host's cell codes are packed ny to a row
  // and count rows from the start of the grid. With ny 10, nyPadded 16 and externalOffset 4, the
  // cell r = 2, y = 3 is element 35 of the slab and element 63 of cellCodes.
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded), ny = static_cast<std::size_t>(m.ny);
  for (std::size_t r = 0; r < static_cast<std::size_t>(sl.nxExternal); ++r)
    for (std::size_t y = 0; y < ny; ++y) {
      const std::size_t e = r * pitch + y;
      const std::int32_t word =
          m.preRunDone ? sl.a[e] : m.cellCodes[(static_cast<std::size_t>(sl.externalOffset) + r) * ny + y];
      // A sealed cell keeps what target already held. The depth is the one in the slab at this
      // moment, so a depth changed later does not reach target through this call.
      if (outk::code_of(word) != 255) target[e] = sl.h[e] * concentration[e];
    }
}

// Each thread of the slab team has to arrive here, or those that did arrive wait for ever. Code
// between two of these calls must therefore not return early on one slab alone.
inline void barrier() { team_barrier(); }

}  // namespace

namespace {
// Below any value a maximum takes: the start of every tracked maximum and its time.
constexpr double kMaximumStart = -1e37;
}  // namespace

// Makes the optional fields in groups, each logged and guarded on its own. The result code is
// sticky: once *err holds kAllocation the remaining groups are skipped, so the log names the group
// that failed first. err is read without a test and must not be null.
void allocate_output_fields(const Model& m, Slab& sl, int* err) {
  const std::size_t n = sl.cells;
  const bool timeOfMax = (m.switches & sw::kTimeOfMax) != 0;
  auto group = [&](const char* progress, const char* what, auto&& allocate) {
    if (*err == kAllocation) return;
    log_line("%s", progress);
    try {
      allocate();
    } catch (const std::bad_alloc&) {
      log_line("ERROR %i: Memory allocation failure - %s", kAllocation, what);
      *err = kAllocation;
    }
  };
  if (m.k.turbulenceModel == 2)
    group("    allocating k, Ck, Pk, phi2k, phi4k", "turbulent kinetic energy fields", [&] {
      sl.kt.assign(n, real(0));
      sl.Ck.assign(n, real(0));
    });
  if (m.switches & sw::kTracer)
    group("    allocating b, Cb, Sb, dcdx, dcdy, phi2b, phi4b, ...", "b field", [&] {
      sl.b.assign(n, real(0));
      sl.Cb.assign(n, real(0));
    });
  const std::size_t S = static_cast<std::size_t>(m.nScalarMaximum),
                    V = static_cast<std::size_t>(m.nVectorMaximum);
  // Device slabs copy their host fields to the device as they are made: there the fields
  // are made now, at their start value. Host slabs make them when a run, a pull or a
  // restart first needs them (fill_tracked_maxima), so that a model only checked never
  // holds them.
  const bool later = m.hardware != 2;
  const real start = real(kMaximumStart);
  if (S > 0)
    group("    allocating scalar maximum fields ...", "scalar maximum fields", [&] {
      // The descriptor and parameter blocks are made even when the fields wait: add_maximum writes
      // into them at registration, and fill_tracked_maxima takes the number of fields from their
      // sizes.
      sl.scalarMaximumIntBlock.assign(S, {});
      sl.scalarMaximumRealBlock.assign(S, {});
      if (later) return;
      sl.scalarMaximum.assign(S, RealField(n, start));
      if (timeOfMax) sl.scalarMaximumTime.assign(S, RealField(n, start));
    });
  if (V > 0)
    group("    allocating vector maximum fields ...", "vector maximum fields", [&] {
      sl.vectorMaximumIntBlock.assign(V, {});
      sl.vectorMaximumRealBlock.assign(V, {});
      if (later) return;
      sl.vectorMaximumU.assign(V, RealField(n, real(0)));
      sl.vectorMaximumV.assign(V, RealField(n, real(0)));
      if (timeOfMax) sl.vectorMaximumTime.assign(V, RealField(n, start));
    });
  // Set last, so that a slab whose allocation failed is not marked as waiting for its maxima.
  sl.maximaToFill = later && *err != kAllocation;
}

int fill_tracked_maxima(const Model& m, Slab& sl) {
  // Repeated calls cost nothing: once the fields exist the flag is down, and maxima already
  // tracked are not put back to their start values.
  if (!sl.maximaToFill) return kOk;
  const std::size_t n = sl.cells, S = sl.scalarMaximumIntBlock.size(), V = sl.vectorMaximumIntBlock.size();
  const bool timeOfMax = (m.switches & sw::kTimeOfMax) != 0;
  // Each field is made in place at its value: the velocity components' zeros stay the
  // fresh block's, and nothing is made twice.
  auto make = [n](std::vector<RealField>& list, std::size_t count, real value) {
    list.clear();
    list.reserve(count);
    for (std::size_t q = 0; q < count; ++q) list.emplace_back(n, value);
  };
  // Names the group being made, so that the single catch below can report which of the two ran out
  // of memory.
  const char* what = "scalar maximum fields";
  try {
    make(sl.scalarMaximum, S, real(kMaximumStart));
    // Without the time-of-maximum switch the count is 0 and the list stays empty, so readers must
    // test the switch before they index it.
    make(sl.scalarMaximumTime, timeOfMax ? S : 0, real(kMaximumStart));
    what = "vector maximum fields";
    make(sl.vectorMaximumU, V, real(0));
    make(sl.vectorMaximumV, V, real(0));
    make(sl.vectorMaximumTime, timeOfMax ? V : 0, real(kMaximumStart));
  } catch (const std::bad_alloc&) {
    // Gives back whatever was made before the failure, the lists' own storage included.
    // maximaToFill stays set, so a later call starts again from empty lists instead of meeting
    // half of them.
    for (auto* list : {&sl.scalarMaximum, &sl.scalarMaximumTime, &sl.vectorMaximumU, &sl.vectorMaximumV,
                       &sl.vectorMaximumTime})
      std::vector<RealField>().swap(*list);
    log_line("ERROR %i: Memory allocation failure - %s", kAllocation, what);
    return kAllocation;
  }
  sl.maximaToFill = false;
  return kOk;
}

int fill_tracked_maxima(Model& m) {
  // Slabs may report from different threads, hence the atomic. A failure in one slab is enough to
  // make the whole call return kAllocation, though other slabs may have their fields by then.
  std::atomic<int> code{kOk};
  for_each_slab([&](Slab& sl) {
    if (fill_tracked_maxima(m, sl) != kOk) code = kAllocation;
  });
  return code.load();
}

// ---------------------------------------------------------------------------
// Turbulence and tracer fields, maximum registration.

namespace {

// Stores a concentration and its areal density in every slab (and, for the turbulence
// pair, the length scale), after the export's two checks.
void set_density(const char* exportName, bool available, const char* refusal, const char* progress,
                 const real* values, RealField Slab::*concentration, RealField Slab::*density,
                 const real* lengths, int* err) {
  // The member pointers choose which pair of slab fields is written, so both exports share one
  // path. refusal and progress are formats that take exactly one %i, the error code and the slab
  // number; a caller that passes another conversion breaks the call.
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model(exportName)) return;
  if (!available) {
    frame.fail(kOther, refusal, kOther);
    return;
  }
  for_each_slab([&](Slab& sl) {
    log_line(progress, slab_number(m, sl));
    // The concentration has to reach the slab first, since areal_density multiplies the slab's own
    // copy and not the host's array.
    scatter_to_slab(m, sl, sl.*concentration, values);
    areal_density(m, sl, sl.*density, sl.*concentration);
    // Null for the tracer, which brings no length scale.
    if (lengths) scatter_to_slab(m, sl, sl.Lm, lengths);
  });
}

}  // namespace

void set_kl(const real* k, const real* l, int* err) {
  // Ck takes k as given and kt its product with the depth. The availability test is evaluated
  // before the frame exists, but set_density looks at it only after the not-initialised guard has
  // passed.
  set_density("velixSetkl", model().k.turbulenceModel == 2, "ERROR %i: model not initialised with k field",
              "Copying k l data to device %i ...", k, &Slab::Ck, &Slab::kt, l, err);
}

void set_b(const real* b, int* err) {
  set_density("velixSetb", (model().switches & sw::kTracer) != 0,
              "ERROR %i: model not initialised with advection field", "Copying b data to device %i ...", b,
              &Slab::Cb, &Slab::b, nullptr, err);
}

// Registers one tracked field in the next free slot of each slab. descriptor and params must each
// hold 64 entries, as both are copied whole whatever the type uses; descriptor[0] is the type.
// Scalar and vector fields count separately, each against its own limit.
void add_maximum(bool vector, const std::int32_t* descriptor, const real* params, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model(vector ? "velixAddVectorMaximum" : "velixAddScalarMaximum")) return;
  int& added = vector ? m.nVectorMaximumAdded : m.nScalarMaximumAdded;
  const int limit = vector ? m.nVectorMaximum : m.nScalarMaximum;
  // The limit equals the number of blocks made in allocate_output_fields, so this test also keeps
  // the slot index in range. With a limit of 2, slots 0 and 1 are handed out and the third call is
  // refused.
  if (added >= limit) {
    frame.fail(
        kOther,
        vector ? "ERROR %i: Maximum Number of vector maximums exceeded. Maximum set in velixInitialiseModel "
                 "was %i."
               : "ERROR %i: Maximum Number of scalar maximums exceeded. Maximum set in velixInitialiseModel "
                 "was %i.",
        kOther, limit);
    return;
  }
  log_line(vector ? "Adding vector maximum field %i, type %i" : "Adding scalar maximum field %i, type %i",
           added, descriptor[0]);
  const std::size_t slot = static_cast<std::size_t>(added);
  for_each_slab([&](Slab& sl) {
    auto& ints = vector ? sl.vectorMaximumIntBlock[slot] : sl.scalarMaximumIntBlock[slot];
    auto& reals = vector ? sl.vectorMaximumRealBlock[slot] : sl.scalarMaximumRealBlock[slot];
    std::copy_n(descriptor, 64, ints.begin());
    std::copy_n(params, 64, reals.begin());
  });
  // Raised only after the slabs hold the new blocks, because row_maxima loops up to this count.
  // Registration order is the slot number, which the depth thresholds later refer to.
  ++added;
}

// ---------------------------------------------------------------------------
// Tracked maxima and threshold exceedance.

namespace {

// The lanes of a row's maxima: a row's live spans go in blocks of this many cells.
constexpr int kMaximaLanes = 128;

// Chooses between the block routines and the one-cell routines in row_maxima. It guards no other
// data, so relaxed loads and stores are enough.
std::atomic<bool> vectorMaxima{true};
// The constant exists for its initialiser, which registers the action that turns the switch back
// on at a module reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { vectorMaxima = true; });

// The depths D of a quantity under one half of the depth approach word, over n cells
// from e0 (the half known within each loop, so that each vectorises).
VELIX_KERNEL void depth_lanes(int half, const outk::OutFields& f, Idx e0, int n, T* D) {
  // A half other than 0 or 2 is treated as 1. D is filled from index 0 while the fields are read
  // from e0, so D needs room for n values.
  if (half == 0) {
#pragma omp simd
    for (int q = 0; q < n; ++q) D[q] = outk::approach_depth(0, f, e0 + q);
  } else if (half == 2) {
#pragma omp simd
    for (int q = 0; q < n; ++q) D[q] = outk::approach_depth(2, f, e0 + q);
  } else {
#pragma omp simd
    for (int q = 0; q < n; ++q) D[q] = outk::approach_depth(1, f, e0 + q);
  }
}

// scalar_maximum_cell of a field of a plain type over n cells from e0 of which wet
// marks the wet ones, from their centre velocities (ux, vy) and depths D: the same
// arithmetic as maximum_quantity, with selects, so that the loop vectorises.
template <int kType, bool kWhen>
VELIX_KERNEL void plain_maximum_lanes(const Constants& k, const outk::OutFields& f, Idx e0, int n, const T* wet,
                                      const T* ux, const T* vy, const T* D, T t, T* maximum, T* when) {
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    // The lane arrays wet, ux, vy and D are indexed by q from the block's start, the slab's fields
    // by c; mixing the two would read another cell.
    const Idx c = e0 + q;
    const T e = T(1);  // types below 100 take no unit factor
    const T speed2 = ux[q] * ux[q] + vy[q] * vy[q];
    // For ux = 3, vy = 4 and D = 2, speed2 is 25, V is 5 and qv is 10. The quantity is worked out
    // for dry cells too, whose result the wet mask then discards.
    const T d = D[q] * e, V = std::sqrt(speed2) * e, qv = V * d;
    const T x = outk::plain_quantity(k, kType, d, ux[q], vy[q], qv, f.zc[c], speed2);
    const T was = maximum[c];
    // The plain & evaluates both sides, which keeps the loop free of branches. The comparison is
    // strict, so an equal value later on leaves the earlier time of maximum in place.
    const bool up = (wet[q] != T(0)) & (x > was);
    // Written back for each lane, with the old value where nothing rose. Two threads must
    // therefore not work on the same cells at once, even where no maximum changes.
    maximum[c] = up ? x : was;
    if constexpr (kWhen) {
      const T before = when[c];
      when[c] = up ? t : before;
    }
  }
}

template <bool kWhen>
VELIX_KERNEL void plain_maximum_of(int type, const Constants& k, const outk::OutFields& f, Idx e0, int n,
                                   const T* wet, const T* ux, const T* vy, const T* D, T t, T* maximum, T* when) {
  // Turns the run-time type into a template argument, so that the type is a constant inside the
  // loop. Whatever is not 0 to 3 is computed as type 9; the caller must have asked plain_type
  // first, and a further plain type needs its own case here.
  switch (type) {
    case 0:
      plain_maximum_lanes<0, kWhen>(k, f, e0, n, wet, ux, vy, D, t, maximum, when);
      break;
    case 1:
      plain_maximum_lanes<1, kWhen>(k, f, e0, n, wet, ux, vy, D, t, maximum, when);
      break;
    case 2:
      plain_maximum_lanes<2, kWhen>(k, f, e0, n, wet, ux, vy, D, t, maximum, when);
      break;
    case 3:
      plain_maximum_lanes<3, kWhen>(k, f, e0, n, wet, ux, vy, D, t, maximum, when);
      break;
    default:
      plain_maximum_lanes<9, kWhen>(k, f, e0, n, wet, ux, vy, D, t, maximum, when);
      break;
  }
}

// vector_maximum_cell over n cells from e0, as plain_maximum_lanes does it; kPeak: the
// maxima switch, under which a shallow cell keeps the velocity at its peak level.
template <bool kPeak, bool kWhen>
VELIX_KERNEL void velocity_maximum_lanes(const Constants& k, const outk::OutFields& f, Idx e0, int n,
                                         const T* wet, const T* ux, const T* vy, T t, T* mu, T* mv, T* when) {
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const Idx c = e0 + q;
    const T mu0 = mu[c], mv0 = mv[c], x = ux[q], y = vy[q];
    // Squared speeds are compared, which spares two roots and gives the same order. A stored (3,
    // 4) and a new (0, 5) both make 25, so the stored pair stays.
    const bool faster = x * x + y * y > mu0 * mu0 + mv0 * mv0;
    bool peak = false;
    if constexpr (kPeak) {
      // The cell counts as at its peak when the tracked highest level and the present one differ
      // by less than a millionth of the level: at a level of 50 that is 0.00005. This reads eMax,
      // so kPeak may be true only when that field exists.
      const T level = f.zc[c] + f.hy[c];
      peak = std::fabs(f.eMax[c] - level) < std::fabs(level) * T(1e-6);
    }
    // Deeper than the cutoff, the faster velocity wins. At or below it, speed is ignored and only
    // the peak test can store, so without kPeak a shallow cell leaves the maximum alone. Both
    // components and the time follow this one decision, which keeps them from the same moment.
    const bool store = (wet[q] != T(0)) & (f.hy[c] > k.maxVelCutoffDepth ? faster : peak);
    mu[c] = store ? x : mu0;
    mv[c] = store ? y : mv0;
    if constexpr (kWhen) {
      const T before = when[c];
      when[c] = store ? t : before;
    }
  }
}

}  // namespace

// The fields go row by row, each row's cells in blocks: their wetness and centre
// velocities once for all fields, then each field; the fields are independent of each
// other, so the order gives the same bits as a field at a time over the slab.
KIVRAN_STAGE_CLONES void row_maxima(const Model& m, Slab& sl, int i, double t_d, double dt_d) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const outk::OutFields f = out_fields(sl);
  const T t = static_cast<T>(t_d), dt = static_cast<T>(dt_d);
  const bool timeOfMax = (k.switches & sw::kTimeOfMax) != 0;
  // Both conditions are needed: the switch asks for the peak rule, and the pointer shows that
  // there is a field to compare with.
  const bool peak = (k.switches & sw::kMaxima) != 0 && f.eMax;
  const std::int32_t approach = m.SGSHazardDepthApproach;
  // The two paths below follow the same rules by different routines. A change to a rule in one has
  // to be made in the other as well, or the results would depend on this switch.
  if (!vectorMaxima.load(std::memory_order_relaxed)) {
    // Every cell of the row through the routines of one cell, a field at a time.
    for (int j = 2; j <= k.ny - 3; ++j) {
      // Two cells at either end of the row are left out: with ny = 10, j runs from 2 to 7. The
      // block path covers the same range, written there with an exclusive end of ny - 2.
      const Idx c = j + i * s;
      if (!outk::wet_cell(k, f, c)) continue;
      for (int field = 0; field < m.nScalarMaximumAdded; ++field) {
        const std::size_t q = static_cast<std::size_t>(field);
        const std::int32_t* desc = sl.scalarMaximumIntBlock[q].data();
        outk::scalar_maximum_cell(k, f, c, desc, sl.scalarMaximumRealBlock[q].data(),
                                  outk::maximum_half(approach, desc[0]), t, sl.scalarMaximum[q].data(),
                                  timeOfMax ? sl.scalarMaximumTime[q].data() : nullptr);
      }
      for (int field = 0; field < m.nVectorMaximumAdded; ++field) {
        const std::size_t q = static_cast<std::size_t>(field);
        if (sl.vectorMaximumIntBlock[q][0] != 0) continue;
        outk::vector_maximum_cell(k, f, c, t, sl.vectorMaximumU[q].data(), sl.vectorMaximumV[q].data(),
                                  timeOfMax ? sl.vectorMaximumTime[q].data() : nullptr);
      }
      for (int field = 0; field < m.nDepthThresholds; ++field) {
        const std::size_t q = static_cast<std::size_t>(field);
        // The index counts registered scalar fields from 1. With three fields added, 3 means slot
        // 2; 0, a negative number or a number above the count means that the threshold stands
        // without a field, and null blocks are passed on.
        const int fieldOf = m.hazardThresholdIndex[q];
        const bool withField = fieldOf > 0 && fieldOf <= m.nScalarMaximumAdded;
        const std::size_t of = withField ? static_cast<std::size_t>(fieldOf - 1) : 0;
        outk::exceedance_cell(k, f, c, withField ? sl.scalarMaximumIntBlock[of].data() : nullptr,
                              withField ? sl.scalarMaximumRealBlock[of].data() : nullptr,
                              outk::exceedance_half(approach, withField), m.hazardThreshold[q], t, dt,
                              sl.tFirst[q].data(), sl.tCumulative[q].data());
      }
    }
    return;
  }
  const ActiveCells& act = sl.activity;
  // A wet cell is live, so only the live spans hold any.
  const std::uint64_t* live =
      act.on ? act.live.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(act.words) : nullptr;
  T wet[kMaximaLanes], ux[kMaximaLanes], vy[kMaximaLanes], D[kMaximaLanes];
  for (ActiveSpans sp(live, nullptr, 2, k.ny - 2); sp.next();)
    for (int j0 = sp.begin; j0 < sp.end; j0 += kMaximaLanes) {
      // The last block of a span is cut short: a span from 2 to 300 goes as 128, 128 and 42 cells,
      // starting at 2, 130 and 258. The lane arrays have kMaximaLanes places, so n must not exceed
      // that.
      const int n = std::min(kMaximaLanes, sp.end - j0);
      const Idx e0 = j0 + i * s;
#pragma omp simd
      for (int q = 0; q < n; ++q) {
        wet[q] = outk::wet_lane(k, f, e0 + q);
        outk::centre_velocity(k, f, e0 + q, ux[q], vy[q]);
      }
      int wetCount = 0;
      for (int q = 0; q < n; ++q) wetCount += wet[q] != T(0) ? 1 : 0;
      // A live span may still hold dry cells. A block with no wet cell cannot change a maximum or
      // an exceedance, so the loops over the fields are skipped for it.
      if (wetCount == 0) continue;
      for (int field = 0; field < m.nScalarMaximumAdded; ++field) {
        const std::size_t q0 = static_cast<std::size_t>(field);
        const std::int32_t* desc = sl.scalarMaximumIntBlock[q0].data();
        const real* params = sl.scalarMaximumRealBlock[q0].data();
        const int half = outk::maximum_half(approach, desc[0]);
        real* maximum = sl.scalarMaximum[q0].data();
        // Null also serves as the flag for not keeping times. The time list is empty without the
        // switch, so it must not be indexed then.
        real* when = timeOfMax ? sl.scalarMaximumTime[q0].data() : nullptr;
        // Plain types run through the lanes with the wet mask inside the loop. The others go cell
        // by cell and need the explicit wet test, as the routine of one cell is reached only for
        // wet cells in the other path too.
        if (outk::plain_type(desc[0])) {
          depth_lanes(half, f, e0, n, D);
          if (when)
            plain_maximum_of<true>(desc[0], k, f, e0, n, wet, ux, vy, D, t, maximum, when);
          else
            plain_maximum_of<false>(desc[0], k, f, e0, n, wet, ux, vy, D, t, maximum, when);
          continue;
        }
        for (int q = 0; q < n; ++q)
          if (wet[q] != T(0)) outk::scalar_maximum_cell(k, f, e0 + q, desc, params, half, t, maximum, when);
      }
      for (int field = 0; field < m.nVectorMaximumAdded; ++field) {
        const std::size_t q0 = static_cast<std::size_t>(field);
        if (sl.vectorMaximumIntBlock[q0][0] != 0) continue;  // other types never exceed the stored vector
        real* mu = sl.vectorMaximumU[q0].data();
        real* mv = sl.vectorMaximumV[q0].data();
        real* when = timeOfMax ? sl.vectorMaximumTime[q0].data() : nullptr;
        // Turns the two run-time flags into compile-time constants, so that the kernel's loop
        // carries no test for either. The time pointer is written only in the versions where whenC
        // is true.
        kern::with_flags(peak, when != nullptr, [&](auto peakC, auto whenC) __attribute__((always_inline)) {
          velocity_maximum_lanes<decltype(peakC)::value, decltype(whenC)::value>(k, f, e0, n, wet, ux, vy, t, mu, mv,
                                                                                 when);
        });
      }
      for (int field = 0; field < m.nDepthThresholds; ++field) {
        const std::size_t q0 = static_cast<std::size_t>(field);
        const int fieldOf = m.hazardThresholdIndex[q0];
        const bool withField = fieldOf > 0 && fieldOf <= m.nScalarMaximumAdded;
        const std::int32_t* desc =
            withField ? sl.scalarMaximumIntBlock[static_cast<std::size_t>(fieldOf - 1)].data() : nullptr;
        const real* params =
            withField ? sl.scalarMaximumRealBlock[static_cast<std::size_t>(fieldOf - 1)].data() : nullptr;
        // The threshold takes the field's descriptor and parameters, not its stored maximum:
        // exceedance is judged on the present state, and the order of this loop and the maxima
        // loops does not matter.
        const int half = outk::exceedance_half(approach, withField);
        const T threshold = m.hazardThreshold[q0];
        real* first = sl.tFirst[q0].data();
        real* total = sl.tCumulative[q0].data();
        for (int q = 0; q < n; ++q)
          if (wet[q] != T(0))
            outk::exceedance_cell(k, f, e0 + q, desc, params, half, threshold, t, dt, first, total);
      }
    }
}

// row_maxima reads the switch once at the start of a row, so a change made during a pass takes
// effect from the next row that starts.
void set_vector_maxima(bool on) { vectorMaxima.store(on, std::memory_order_relaxed); }
bool vector_maxima_enabled() { return vectorMaxima.load(std::memory_order_relaxed); }

// Updates the tracked maxima and exceedance of one slab for a step of length dt_d at time t_d. On
// a host slab fill_tracked_maxima must have succeeded beforehand, because the rows index the field
// lists without looking at their size. Two rows at either end of the slab are left out, as with
// the cells of a row.
void process_maxima(const Model& m, Slab& sl, double t_d, double dt_d) {
  if (sl.device.on) {
    device_process_maxima(m, sl, t_d, dt_d);
    return;
  }
  for (int i = 2; i <= sl.k.nx - 3; ++i) row_maxima(m, sl, i, t_d, dt_d);
}

void pull_bed_shear_stress(real cutoffDepth, real* tau) {
  Model& m = model();
  if (m.slabs.empty()) return;
  // A descriptor made on the spot lets maximum_quantity do the work without a registered field.
  // These arrays are shorter than a registered field's 64 entries, so for this type the routine
  // may read no further than what is given here.
  const std::int32_t desc[2] = {23, 0};
  const real params[1] = {cutoffDepth};
  for_each_slab([&](Slab& sl) {
    const Constants& k = sl.k;
    const Idx s = k.nyPadded;
    // On a device the state is the device's: its host copies first.
    if (sl.device.on)
      for (RealField* x : {&sl.hy, &sl.u, &sl.v, &sl.mnu, &sl.mnv}) pull_from_device(sl, x->data());
    const outk::OutFields f = out_fields(sl);
    // The staging field holds the stress of the slab's rows, so nothing is allocated here.
    std::fill(sl.scratch.begin(), sl.scratch.end(), real(0));
    // Only wet interior cells are written, so dry cells and the rim show the zero just filled in.
    // What sl.scratch held before is lost, so it must not be carrying another stage's data when
    // this runs.
    for (int i = 2; i <= k.nx - 3; ++i)
      for (int j = 2; j <= k.ny - 3; ++j) {
        const Idx c = j + i * s;
        if (outk::wet_cell(k, f, c)) sl.scratch[static_cast<std::size_t>(c)] = outk::maximum_quantity(k, f, c, desc, params, f.hy[c]);
      }
    gather_from_slab(m, sl, sl.scratch, tau, false);
  });
}

void pull_scalar_maximum(int index, real* maximum, real* time) {
  Model& m = model();
  // Makes the fields if no run has done so yet, so an early pull returns the start value of -1e37
  // instead of reaching into empty lists. If memory runs out, the caller's arrays are left as they
  // were.
  if (fill_tracked_maxima(m) != kOk) return;
  // The bound is the number of fields reserved, not the number added, so a reserved slot without a
  // registration can be pulled too. time is written only with the time-of-maximum switch;
  // otherwise the array stays untouched.
  for_each_slab_at(index, m.nScalarMaximum, [&](Slab& sl, std::size_t q) {
    gather_from_slab(m, sl, sl.scalarMaximum[q], maximum, false);
    if (m.switches & sw::kTimeOfMax) gather_from_slab(m, sl, sl.scalarMaximumTime[q], time, false);
  });
}

void pull_vector_maximum(int index, real* u, real* v, real* time) {
  Model& m = model();
  // As with the scalar fields, an early pull makes them first. Here both components start at zero,
  // so a cell that was not wet yet shows a zero velocity, and only its time carries the -1e37.
  if (fill_tracked_maxima(m) != kOk) return;
  for_each_slab_at(index, m.nVectorMaximum, [&](Slab& sl, std::size_t q) {
    gather_from_slab(m, sl, sl.vectorMaximumU[q], u, false);
    gather_from_slab(m, sl, sl.vectorMaximumV[q], v, false);
    if (m.switches & sw::kTimeOfMax) gather_from_slab(m, sl, sl.vectorMaximumTime[q], time, false);
  });
}

// ---------------------------------------------------------------------------
// Evaluation groups.

void add_evaluation_group(int nPoints, int reduction, const std::int32_t* i, const std::int32_t* j,
                          const real* weight, const real* referenceElevation, const real* layerDepths,
                          const real* layerFactors, const std::int32_t* pointType, int* err) {
  // Appends a group to flat lists that all groups share. No start index is stored: a group's
  // points are found by adding up the sizes of the groups before it, so after groups of 3 and 2
  // points the third begins at point 5. The pushes of one point must therefore stay in step across
  // the lists.
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddEvaluationGroup")) return;
  if (nPoints <= 0) {
    frame.fail(kOther, "ERROR %i: nPoints must be > 0", kOther);
    return;
  }
  log_line("Adding evaluation group %i with %i points", m.evalGroupNPoints.count + 1, nPoints);
  m.evalGroupNPoints.push(nPoints);
  m.evalGroupReduction.push(reduction);
  for (int p = 0; p < nPoints; ++p) {
    // Only a warning: the point is still stored, since dropping it would shift the points of later
    // groups. Where a slab cannot place a point, its value there is 0.
    if (points::off_grid_0based(m, i[p], j[p]))
      log_line("WARNING: Evaluation point %i, (%i, %i) type %i is off grid", p, i[p], j[p], pointType[p]);
    m.evalPointI.push(i[p]);
    m.evalPointJ.push(j[p]);
    m.evalPointWeight.push(weight[p]);
    m.evalPointValue2.push(referenceElevation[p]);
    // The layer arrays hold three numbers per point side by side, so point 2 takes elements 6, 7
    // and 8.
    m.evalPointTriple1.push({layerDepths[3 * p], layerDepths[3 * p + 1], layerDepths[3 * p + 2]});
    m.evalPointTriple2.push({layerFactors[3 * p], layerFactors[3 * p + 1], layerFactors[3 * p + 2]});
    m.evalPointType.push(pointType[p]);
  }
}

// Gives each slab the complete point list, not only the points in its own rows, so that index p
// means the same point in all slabs when the results are gathered. Groups added after this call
// stay out of the results until it runs again. Earlier group values are cleared.
void prepare_evaluation_groups(Model& m) {
  const std::size_t G = static_cast<std::size_t>(m.evalGroupNPoints.count);
  const std::size_t P = static_cast<std::size_t>(m.evalPointI.count);
  m.evalGroupValue.assign(G, 0.0);
  m.evalGroupPointIndex.assign(G, 0);
  for (Slab& sl : m.slabs) {
    sl.evalPointI.assign(m.evalPointI.data.get(), m.evalPointI.data.get() + P);
    sl.evalPointJ.assign(m.evalPointJ.data.get(), m.evalPointJ.data.get() + P);
    sl.evalPointType.assign(m.evalPointType.data.get(), m.evalPointType.data.get() + P);
    sl.evalPointValue2.assign(m.evalPointValue2.data.get(), m.evalPointValue2.data.get() + P);
    sl.evalPointTriple1.assign(m.evalPointTriple1.data.get(), m.evalPointTriple1.data.get() + P);
    sl.evalPointTriple2.assign(m.evalPointTriple2.data.get(), m.evalPointTriple2.data.get() + P);
    sl.evalPointResult.assign(P, 0.0);
    // Staged per point, not per cell: a small slab may watch more points than it has cells.
    sl.slabStaging.assign(P, 0.0);
    // Device slabs take their copies of the output lists now, not in a step.
    attach_output_lists(sl);
  }
}

// To be called by every thread of the slab team, each with its own slab number: the reduction at
// the end waits at barriers, and a slab left out would hold up the rest.
void calculate_evaluation_groups(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  if (sl.device.on) {
    device_calculate_evaluation_groups(m, s);
    return;
  }
  const std::size_t P = sl.evalPointI.size();
  const Constants k = sl.k;
  const outk::OutFields f = out_fields(sl);
  for (std::size_t p = 0; p < P; ++p) {
    // A negative element means that this slab does not hold the point. The zero stored then is
    // what lets the reduction simply add the slabs up.
    const Idx c = points::slab_element(sl, sl.evalPointI[p], sl.evalPointJ[p]);
    sl.evalPointResult[p] = c < 0 ? 0.0
                                  : outk::evaluation_value(k, f, c, sl.evalPointType[p], sl.evalPointValue2[p],
                                                           sl.evalPointTriple1[p].data(),
                                                           sl.evalPointTriple2[p].data());
  }
  reduce_evaluation_groups(m, s);
}

void reduce_evaluation_groups(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const std::size_t P = sl.evalPointI.size();
  // Staging frees slab 0's result buffer for gathering while the other slabs' values stay
  // readable. The barrier after it ensures that slab 0 does not read a slab that has not finished
  // its copy.
  std::copy(sl.evalPointResult.begin(), sl.evalPointResult.end(), sl.slabStaging.begin());
  barrier();
  if (s == 0) {
    // Slab 0's result buffer is free again once staged: it takes the gathered values.
    std::vector<double>& values = sl.evalPointResult;
    // Starts at slab 1, as slab 0's own results are already in values. A point outside a slab's
    // interior brings 0 from there, so the sum is the value found by the slab that holds it.
    for (std::size_t n = 1; n < m.slabs.size(); ++n) {
      const std::vector<double>& staged = m.slabs[n].slabStaging;
      for (std::size_t p = 0; p < P; ++p)
        if (std::fabs(staged[p]) > 0.0) values[p] += staged[p];
    }
    // Weights apply before the reduction, so extremes are chosen among weighted values and the
    // mean divides by the number of points, not by the weights. Values 4 and 10 with weights 0.5
    // and 0.1 become 2 and 1: kind 1 gives 3, kind 2 gives 1.5, kind 3 gives 2 at index 1 and kind
    // 4 gives 1 at index 2.
    for (std::size_t p = 0; p < P; ++p) values[p] *= static_cast<double>(m.evalPointWeight.data[p]);
    std::size_t first = 0;
    for (std::size_t g = 0; g < m.evalGroupValue.size(); ++g) {
      const std::size_t n = static_cast<std::size_t>(m.evalGroupNPoints.data[g]);
      const int kind = m.evalGroupReduction.data[g];
      double value = 0.0;
      int index = 0;
      if (first + n > P) break;  // points registered after the copy are not watched
      if (kind == 1 || kind == 2) {
        for (std::size_t p = 0; p < n; ++p) value += values[first + p];
        // n is at least 1, because add_evaluation_group refuses an empty group.
        if (kind == 2) value /= static_cast<double>(n);
      } else if (kind == 3 || kind == 4) {
        value = kind == 3 ? -1e37 : 1e37;
        for (std::size_t p = 0; p < n; ++p) {
          const double x = values[first + p];
          // Strict comparisons keep the first of several equal points. The index counts from 1
          // within the group; 0 is left for the sum and the mean, which have no single point.
          if (kind == 3 ? x > value : x < value) {
            value = x;
            index = static_cast<int>(p) + 1;
          }
        }
      }
      m.evalGroupValue[g] = value;
      m.evalGroupPointIndex[g] = index;
      first += n;
    }
  }
  // Holds the other slabs until the group values are written, so that each thread may read them on
  // return and none restages its buffer while slab 0 is still adding.
  barrier();
}

void pull_evaluation_group_data(real* values, std::int32_t* pointIndex) {
  Model& m = model();
  // Before prepare_evaluation_groups there is nothing to report, and the caller's arrays are left
  // alone.
  if (m.evalGroupValue.empty() || m.slabs.empty()) return;
  const int N = static_cast<int>(m.slabs.size());
  std::atomic<int> team{0};
  // Asks the runtime not to shrink the team, since one thread per slab is needed. It may still
  // grant fewer, which the test inside the region catches.
  omp_set_dynamic(0);
#pragma omp parallel num_threads(N)
  {
    // The barriers inside need every slab's thread.
    if (omp_get_num_threads() == N) {
      // Only thread 0 records the team size. If the team came out too small, team stays 0 and the
      // function returns without writing, so stale group values are not passed off as fresh ones.
      if (omp_get_thread_num() == 0) team = N;
      calculate_evaluation_groups(m, omp_get_thread_num());
    }
  }
  if (team.load() != N) return;
  for (std::size_t g = 0; g < m.evalGroupValue.size(); ++g) {
    values[g] = static_cast<real>(m.evalGroupValue[g]);
    pointIndex[g] = m.evalGroupPointIndex[g];
  }
}

// ---------------------------------------------------------------------------
// Plot output.

void add_plot_output(int nPoints, const std::int32_t* i, const std::int32_t* j, const std::int32_t* type,
                     int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddPlotOutput")) return;
  // The points can be set once; a second set is accepted only after reset_outputs has put
  // npoPoints back to 0.
  if (m.npoPoints > 0) {
    frame.fail(kOther, "ERROR %i: plot output already set", kOther);
    return;
  }
  if (nPoints <= 0) {
    frame.fail(kOther, "ERROR %i: npoPoints must be > 0", kOther);
    return;
  }
  m.npoPoints = nPoints;
  log_line("Number plot output points = %i", nPoints);
  // Points with a negative index are passed over without a warning. An off-grid point stays in the
  // list, so the caller's numbering of the points holds.
  for (int p = 0; p < nPoints; ++p)
    if (i[p] >= 0 && j[p] >= 0 && points::off_grid_0based(m, i[p], j[p]))
      log_line("WARNING: Plot output point %i, (%i, %i) type %i is off grid", p, i[p], j[p], type[p]);
  const std::size_t n = static_cast<std::size_t>(nPoints);
  int code = kOk;
  for_each_slab([&](Slab& sl) {
    log_line("Copying plot output data to device %i ...", slab_number(m, sl));
    // Caught inside the slab's own work, because an exception must not leave the thread of a
    // parallel region in which it was thrown. The failure travels out through code instead.
    try {
      sl.poI.assign(i, i + n);
      sl.poJ.assign(j, j + n);
      sl.poType.assign(type, type + n);
      sl.poValue.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
      log_line("ERROR %i: Memory allocation failure - plot output data fields", kAllocation);
#pragma omp atomic write
      code = kAllocation;
    }
  });
  // Written only on failure, so a success does not wipe a code already stored there.
  if (err && code != kOk) *err = code;
}

void extract_plot_output(const Model& m, Slab& sl) {
  if (sl.device.on) {
    device_extract_plot_output(m, sl);
    return;
  }
  const Constants k = sl.k;
  const outk::OutFields f = out_fields(sl);
  for (std::size_t p = 0; p < sl.poI.size(); ++p) {
    // A point that this slab does not hold gives 0, which store_plot_output takes as having
    // nothing to say. No barrier is involved, so slabs can extract independently of each other.
    const Idx c = points::slab_element(sl, sl.poI[p], sl.poJ[p]);
    sl.poValue[p] = c < 0 ? 0.0 : outk::plot_value(k, f, c, sl.poType[p]);
  }
}

// Writes one output time of each point, and must run once the slabs have extracted theirs.
// poValues is laid out point by point with nPlotOutputTimes entries each: with 100 times, count 5
// and point 2 go to element 205. count must stay below the number of times, or it would land in
// the next point's entries.
void store_plot_output(const Model& m, int count, double* poValues) {
  if (m.npoPoints <= 0 || !poValues) return;
  const std::size_t times = static_cast<std::size_t>(m.nPlotOutputTimes);
  for (std::size_t p = 0; p < static_cast<std::size_t>(m.npoPoints); ++p) {
    double& out = poValues[static_cast<std::size_t>(count) + p * times];
    out = 0.0;
    // The nonzero value comes from the slab that holds the point. If each slab gives 0, the output
    // is the 0 set just before.
    for (const Slab& sl : m.slabs)
      if (p < sl.poValue.size() && sl.poValue[p] != 0.0) out = sl.poValue[p];
  }
}

void reset_outputs(Model& m) {
  // The next registration starts again at slot 0 and overwrites the blocks there.
  m.nScalarMaximumAdded = m.nVectorMaximumAdded = 0;
  m.npoPoints = 0;
  for (auto* g : {&m.evalGroupReduction, &m.evalPointI, &m.evalPointJ, &m.evalPointType}) g->count = 0;
  m.evalPointWeight.count = m.evalPointValue2.count = 0;
  m.evalPointTriple1.count = m.evalPointTriple2.count = 0;
  m.evalGroupPointIndex.clear();
}

}  // namespace kivran::velix
