/*
 * Takes in the time series and cell maps that drive the model and evaluates a series at a given
 * time. The add functions check their input in full before they change the shared state, so a
 * refused call leaves the stored series and maps as they were. Hydrographs have to be added before
 * a map that names them, and evaluation groups before a series triggered by them, because the
 * numbers are checked against what exists at that moment. During a run time_series_value reads the
 * series, and it also changes them by latching triggers and remembering the last segment.
 */
#include <cmath>
#include <vector>

#include "gpu_inputs.h"
#include "gpu_log.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }

// The checks both kinds of series share after their own: a known interpolation, points
// given, the point echo, rising times and a trigger group that exists.
bool check_points(const i32* interpolation, const i32* nPoints, const real* tData, const real* data,
                  const i32* triggerIndex, ExportFrame& frame) {
  if (*interpolation != 1 && *interpolation != 2)
    return frame.fail("ERROR: interpolationType %i unkown", *interpolation);
  if (*nPoints < 1) return frame.fail("ERROR: nPoints must be > 0");
  const GpuModelState& s = gpu_state();
  if (s.outputFlags & 0x1)
    for (int k = 0; k < *nPoints; ++k) log_line("Point %i, t = %g [s], data = %g", k, dbl(tData[k]), dbl(data[k]));
  // The minimum gap of 1e-6 keeps the divisor of the linear interpolation above zero, and the
  // negated comparison also refuses NaN times.
  for (int k = 1; k < *nPoints; ++k)
    if (!(tData[k] - tData[k - 1] >= real(1e-6))) return frame.fail("ERROR: tData not monotonically increasing");
  // The index counts from 1 here; zero or less means no trigger and passes.
  if (*triggerIndex > s.nEvaluationGroups())
    return frame.fail("ERROR: triggerIndex %i is greater than number of evaluation groups added (%i)", *triggerIndex,
                      s.nEvaluationGroups());
  return true;
}

// Copies the caller's points, so their arrays may be released afterwards.
TimeSeries make_series(int type, int interpolation, int nPoints, const real* tData, const real* data,
                       int triggerIndex, int triggerDirection, real triggerValue) {
  TimeSeries t;
  t.gpu_bc_type = type;
  t.interpolationType = interpolation;
  t.tData.assign(tData, tData + nPoints);
  t.data.assign(data, data + nPoints);
  // Turned into a zero-based group index. Without a trigger it is negative, and the series then
  // counts as triggered from the outset with its times left unshifted.
  t.triggerIndex = triggerIndex - 1;
  t.triggerDirection = triggerDirection;
  t.triggerValue = triggerValue;
  t.triggered = t.triggerIndex < 0;
  t.segment = 0;
  return t;
}

// Logs the next hydrograph layer of a kind ("index" or "weight"); false, refused, when the
// kind has its most layers already.
bool room_for_layer(ExportFrame& frame, const char* kind, int layers) {
  log_line("Adding hydrograph %s layer %i ...", kind, layers + 1);
  if (layers < kMaxHyetographLayers) return true;
  return frame.fail("ERROR: Number of hydrograph %s layers exceeded. Maximum is 4.", kind);
}

}  // namespace

void add_hydrograph(const i32* type, const i32* interpolation, const i32* nPoints, const real* tData,
                    const real* data, const i32* triggerIndex, const i32* triggerDirection,
                    const real* triggerValue, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddHydrograph")) return;
  GpuModelState& s = gpu_state();
  // Numbers must fit the 16 bits that a map layer gives each cell, and 0 is taken for no
  // hydrograph, which leaves 1 to 65535.
  if (s.nHydrographs() >= kMaxHydrographs) {
    frame.fail("ERROR: Number of hydrographs exceeded. Maximum is 65535.");
    return;
  }
  log_line("Adding hydrograph number %5i, gpu_bc_type = %2i, interpolationType = %i, nPoints = %4i",
           s.nHydrographs() + 1, *type, *interpolation, *nPoints);
  log_line("                              triggerIndex = %3i, triggerDirection = %i, triggerValue = %g", *triggerIndex,
           *triggerDirection, dbl(*triggerValue));
  switch (*type) {
    case 11: case 12: case 21: case 22: case 31: case 32: case 33: case 34: break;
    default: frame.fail("ERROR: gpu_bc_type %i unkown", *type); return;
  }
  if (!check_points(interpolation, nPoints, tData, data, triggerIndex, frame)) return;
  s.hydrographs.push_back(
      make_series(*type, *interpolation, *nPoints, tData, data, *triggerIndex, *triggerDirection, *triggerValue));
}

void add_boundary_level_graph(const i32* type, const i32* interpolation, const i32* nPoints, const real* tData,
                              const real* data, const i32* triggerIndex, const i32* triggerDirection,
                              const real* triggerValue, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddBoundaryLevelgraph")) return;
  GpuModelState& s = gpu_state();
  log_line("Adding boundary level graph number %5i, gpu_bc_type = %2i, interpolationType = %i, nPoints = %4i",
           s.nBoundaryLevelGraphs() + 1, *type, *interpolation, *nPoints);
  if (s.nBoundaryLevelGraphs() >= kMaxBoundaryLevelGraphs) {
    frame.fail("ERROR: Number of Boundary Level Graphs exceeded. Maximum is 254.");
    return;
  }
  if (*type != 1 && *type != 2) {
    frame.fail("ERROR: gpu_bc_type %i unkown", *type);
    return;
  }
  if (!check_points(interpolation, nPoints, tData, data, triggerIndex, frame)) return;
  bool placeholder = false;
  // One level within 0.1 of -9999 is enough to replace the whole series, so its other levels are
  // dropped as well. The times and the trigger are kept.
  if (*type == 1)
    for (int k = 0; k < *nPoints && !placeholder; ++k) placeholder = std::fabs(dbl(data[k]) + 9999.0) < 0.1;
  if (placeholder) {
    // A level of -9999 stands for "no level": the boundary becomes a flat HQ graph.
    log_line("Replacing HT (level = -9999.0) boundary level defintion with new HQ (slope = 0.0) definition");
    const std::vector<real> zeros(static_cast<std::size_t>(*nPoints), real(0));
    s.boundaryLevelGraphs.push_back(make_series(2, *interpolation, *nPoints, tData, zeros.data(), *triggerIndex,
                                                *triggerDirection, *triggerValue));
  } else {
    s.boundaryLevelGraphs.push_back(
        make_series(*type, *interpolation, *nPoints, tData, data, *triggerIndex, *triggerDirection, *triggerValue));
  }
}

void add_hydrograph_map(const i32* numbers, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuAddHydrographMap", kHyetographIndex, "hyetograph indexing")) return;
  GpuModelState& s = gpu_state();
  if (!room_for_layer(frame, "index", s.nHyetographIndexLayers)) return;
  const int nH = s.nHydrographs();
  std::vector<int> counts(65536, 0);
  // A full pass of checks before the map is touched; stopping halfway through the shifting below
  // would leave some cells one layer ahead of others.
  for (int k = 0; k < s.nCells; ++k) {
    if (numbers[k] < 0 || numbers[k] > nH) {
      frame.fail("ERROR: Hydrograph number %i not in range [0..%i]", numbers[k], nH);
      return;
    }
    ++counts[static_cast<std::size_t>(numbers[k])];
  }
  for (int k = 0; k < s.nCells; ++k) {
    std::uint64_t& word = s.hyetographIndexMap[static_cast<std::size_t>(k)];
    // Each new layer pushes the earlier ones up by 16 bits, so the newest is lowest: 3 and then 7
    // gives 0x00030007. Four layers fill the 64-bit word, and a fifth would push the first one
    // out.
    word = (word << 16) | (static_cast<std::uint64_t>(numbers[k]) & 0xFFFFu);
  }
  for (int m = 1; m <= nH; ++m)
    if (counts[static_cast<std::size_t>(m)] > 0)
      log_line("Hydrograph %5i referenced by %10i cells", m, counts[static_cast<std::size_t>(m)]);
  if (counts[0] > 0) log_line("Zero hydrograph referenced by %i cells", counts[0]);
  ++s.nHyetographIndexLayers;
}

void add_hydrograph_weights(const real* weights, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuAddHydrographWeights", kHyetographWeight, "hyetograph weighting")) return;
  GpuModelState& s = gpu_state();
  if (!room_for_layer(frame, "weight", s.nHyetographWeightLayers)) return;
  for (int k = 0; k < s.nCells; ++k) {
    const real w = weights[k];
    // A weight that is not a number has no 8-bit form: refused with the range.
    if (!(w >= 0 && w <= real(1.000001))) {
      frame.fail("ERROR: Hydrograph weight data not in range [0..1]");
      return;
    }
  }
  for (int k = 0; k < s.nCells; ++k) {
    std::uint32_t& word = s.hyetographWeightMap[static_cast<std::size_t>(k)];
    // Rounds the weight to 0..255, so 0.5 becomes 128, and the tolerated 1.000001 still gives 255
    // and cannot spill into the neighbouring layer. Four 8-bit layers fill the word.
    word = (word << 8) | static_cast<std::uint32_t>(std::floor(dbl(weights[k]) * 255.0 + 0.5));
  }
  ++s.nHyetographWeightLayers;
}

void set_stream_order(const i32* orders, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuSetStreamOrder")) return;
  GpuModelState& s = gpu_state();
  // The cast turns a negative order into a very large number, so this single comparison refuses
  // both ends of the range.
  for (int k = 0; k < s.nCells; ++k)
    if (static_cast<std::uint32_t>(orders[k]) >= kSeedStreamOrder) {
      frame.fail("ERROR: streamOrder must be in range 0..65534");
      return;
    }
  log_line("Setting stream order ...");
  for (int k = 0; k < s.nCells; ++k) s.streamOrder[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(orders[k]);
}

// Until its trigger fires, a series returns its first value. Afterwards it is looked up by time,
// and the same call serves both interpolation types.
real time_series_value(TimeSeries& t, real time, const real* groupValues, int nGroups) {
  if (!t.triggered) {
    // A group not evaluated yet cannot fire its trigger.
    if (t.triggerIndex >= nGroups) return t.data[0];
    // The direction sets the sign of the test: with 1 the trigger fires at or above triggerValue,
    // with -1 at or below it. A NaN group value does not fire it.
    const real d = (groupValues[t.triggerIndex] - t.triggerValue) * static_cast<real>(t.triggerDirection);
    if (!(d >= 0)) return t.data[0];
    // Latched so that the shift below happens only once. The points then count from the moment of
    // firing: times 0 and 60 triggered at 100 become 100 and 160.
    t.triggered = true;
    for (real& x : t.tData) x += time;
  }
  const int last = t.nPoints() - 1;
  if (time < t.tData[0] || last == 0) return t.data[0];
  // From the last point on, type 2 holds the final value while type 1 drops to zero.
  if (time >= t.tData[static_cast<std::size_t>(last)])
    return t.interpolationType == 2 ? t.data[static_cast<std::size_t>(last)] : real(0);
  int k = t.segment;
  // The search starts at the segment found last time, which is usually still right or next to it.
  // It walks both ways, so an earlier time works too, and the range tests above keep k within the
  // points.
  if (k < 0 || k >= last) k = 0;
  while (time > t.tData[static_cast<std::size_t>(k + 1)]) ++k;
  while (t.tData[static_cast<std::size_t>(k)] > time) --k;
  t.segment = k;
  const std::size_t a = static_cast<std::size_t>(k), b = a + 1;
  // Type 1 is a step function that takes the value at the end of the interval: with points (0, 0),
  // (60, 5) and (120, 2), time 30 gives 5 and time 90 gives 2.
  if (t.interpolationType == 1) return t.data[b];
  // Type 2 is linear: between (0, 1) and (10, 3), time 2.5 gives f = 0.25 and a value of 1.5.
  const real f = (time - t.tData[a]) / (t.tData[b] - t.tData[a]);
  return (real(1) - f) * t.data[a] + f * t.data[b];
}

}  // namespace kivran::gpu
