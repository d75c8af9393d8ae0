/*
 * Computes on the host the water exchanged between grid cells and pipes or outside sources, for
 * three kinds of points. Registration checks the points and copies their coordinates to every
 * slab; discharge curves must be added first, because points name them by number. In a run, an
 * exchange gathers depths from the slabs, turns them into flows and sends these back, and
 * add_network_point_sources then applies them to hDot. In the computed flows a negative value
 * takes water out of a cell and a positive one puts water in.
 */
#include "gpu_networks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gpu_device.h"
#include "gpu_log.h"
#include "gpu_model.h"
#include "gpu_step.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }

// Columns and rows are counted from 1, and the two outermost on each side are excluded: with ny =
// 10, columns 3 to 8 pass. Callers only log a warning for a point outside and still register it.
bool on_grid(const GpuModelState& s, int column, int row) {
  return column >= 3 && column <= s.ny - 2 && row >= 3 && row <= s.nx - 2;
}

// The four per-device arrays of a point kind: columns, rows (0-based), depths, flows.
struct PointFields {
  Field j, i, depth, flow;
};
constexpr PointFields kType0{fpn0a, fpn0b, fpn0c, fpn0d}, kType1{fpn1a, fpn1b, fpn1c, fpn1d},
    kType2{fexta, fextb, fextc, fextd};

// Allocates the point arrays of every slab and copies the coordinates; false (the model
// released) when an allocation fails.
bool make_point_fields(const PointFields& f, int n, const i32* j, const i32* i, const char* line, ExportFrame& frame,
                       const char* what) {
  // Every slab gets the coordinates of all n points, not just its own. The caller must have stored
  // the new point count in the state already, because the host arrays are sized from those counts
  // at the end.
  GpuModelState& s = gpu_state();
  const std::size_t ints = sizeof(i32) * static_cast<std::size_t>(n), reals = sizeof(real) * static_cast<std::size_t>(n);
  reserve_point_values(s, n);
  for (int d = 0; d < s.nDevices; ++d) {
    log_slab_line(line, d);
    select_device(d);
    for (Field x : {f.j, f.i, f.depth, f.flow}) {
      hardware_free(s.fields[d][x]);
      s.fields[d][x] = hardware_malloc(x == f.j || x == f.i ? ints : reals);
      // The release takes the whole model with it, so a caller that gets false must return without
      // touching the model again.
      if (!s.fields[d][x]) {
        frame.fail("%s", what);
        release_model_memory();
        return false;
      }
    }
    copy_to_device(s.fields[d][f.j], j, ints);
    copy_to_device(s.fields[d][f.i], i, ints);
  }
  // The host arrays of the exchanges, large enough for every kind.
  const std::size_t most = static_cast<std::size_t>(std::max({s.nPipeNetwork0Points, s.nPipeNetwork1Points, s.nExternalSources}));
  // Growing discards the old contents, which is acceptable because both arrays are scratch space
  // rewritten by each exchange.
  if (s.pointDepths.size() < most) s.pointDepths.assign(most, real(0)), s.pointFlows.assign(most, real(0));
  return true;
}

// The start of a point set's export: the model made, then the set given once; false after a
// refusal.
bool begin_point_set(ExportFrame& frame, const char* exportName, int type, std::uint32_t bit, const i32* nsh) {
  // The count is read only after the model check. The switch turned on here stops a second call
  // for the same kind of point.
  if (!frame.needs_model(exportName)) return false;
  log_line("Adding pipe network type %i ...", type);
  const std::string what = "pipe network type " + std::to_string(type);
  return switch_on_once(frame, bit, what.c_str(), "nsh", *nsh);
}

// Depths of every point of a kind gathered over the slabs into `depths` (each point's from
// the one slab that holds it inside, 0 elsewhere).
void gather_depths(const PointFields& f, int n, real* depths, Field from = fh) {
  // Adding the slabs' results gives each point its one value, which is why the output is zeroed
  // first. The source field is a parameter so that the same path can also read ground levels from
  // fz.
  GpuModelState& s = gpu_state();
  std::fill(depths, depths + n, real(0));
  real* slab = s.pointValuesSlab.data();
  for (int d = 0; d < s.nDevices; ++d) {
    real* out = s.field<real>(d, f.depth);
    extract_pit_h(d, n, s.field<real>(d, from), s.field<i32>(d, f.j), s.field<i32>(d, f.i), out);
    copy_to_host(slab, out, sizeof(real) * static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) depths[p] += slab[p];
  }
}

void flows_to_slabs(const PointFields& f, int n) {
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d)
    copy_to_device(s.fields[d][f.flow], s.pointFlows.data(), sizeof(real) * static_cast<std::size_t>(n));
}

// Adds one point to a network, whose nodes are kept as pits first, from highest priority to
// lowest, then outlets. The balancing in pipe_network1_step depends on this order.
void add_point(PipeNetwork1& n, i32 nodeId, i32 curve, real groundLevel, real count, real capacity, real priority,
               bool outlet, i32 point) {
  for (int p = 0; p < n.nodes(); ++p)
    if (n.nodeId[static_cast<std::size_t>(p)] == nodeId) {
      // A node id seen before gains only a cell and its ground level. The curve, count, capacity
      // and priority passed with the later point are ignored, and the first point's values stand.
      n.groundLevelSum[static_cast<std::size_t>(p)] += groundLevel;
      n.cells[static_cast<std::size_t>(p)].push_back(point);
      return;
    }
  int at = n.nodes();
  if (!outlet) {
    // A pit goes before the first one of strictly lower priority, so equals keep their order of
    // arrival. With priorities 5 and 3 present, 4 goes to position 1 and another 3 to position 2,
    // ahead of the outlets.
    at = n.nPits;
    for (int p = 0; p < n.nPits; ++p)
      if (n.priority[static_cast<std::size_t>(p)] < priority) {
        at = p;
        break;
      }
  }
  // The parallel vectors all take the new entry at the same position; a vector left out would
  // shift its values to the wrong nodes.
  auto insert = [at](auto& v, auto value) { v.insert(v.begin() + at, value); };
  insert(n.nodeId, nodeId);
  insert(n.curve, curve);
  insert(n.groundLevelSum, groundLevel);
  insert(n.count, count);
  // The stored capacity is already multiplied by the count, so later code must not multiply again.
  insert(n.capacity, count * capacity);
  insert(n.priority, priority);
  n.cells.insert(n.cells.begin() + at, std::vector<i32>{point});
  // Result arrays grow at the end and not at the insert position, which is enough because their
  // entries are all alike until the first step.
  for (auto* v : {&n.depthSum, &n.wetDepthSum, &n.meanDepth, &n.flow, &n.minFlowTime, &n.maxFlowTime}) v->push_back(0);
  // The starting extremes lie beyond any real flow, so the first step replaces both.
  n.minFlow.push_back(real(1e37));
  n.maxFlow.push_back(real(-1e37));
  if (outlet)
    n.outletCapacity += count * capacity;
  else
    ++n.nPits;
}

}  // namespace

// Interpolates linearly, holding the first flow below the curve and the last flow above it; depths
// must ascend. Depths 0, 1, 2 with flows 0, 2, 3 give 2.5 at depth 1.5. An empty curve gives 0.
real curve_flow(const PitDischargeCurve& c, real d) {
  const std::size_t n = c.depths.size();
  if (n == 0) return real(0);
  if (d < c.depths[0]) return c.flows[0];
  for (std::size_t k = 1; k < n; ++k)
    if (c.depths[k] > d) {
      // The depth lies at or above point k - 1 and strictly below point k, so the divisor is
      // positive even when the curve repeats a depth.
      const real f = (d - c.depths[k - 1]) / (c.depths[k] - c.depths[k - 1]);
      return c.flows[k - 1] + f * (c.flows[k] - c.flows[k - 1]);
    }
  return c.flows[n - 1];
}

// Works in three passes: pits take in water by their curves, the total is balanced against the
// outlets, and node flows are spread over cells. Both arrays are indexed by point number, and
// flowOut gets a value for every point of this network.
void pipe_network1_step(PipeNetwork1& n, real t, const real* depth, real* flowOut) {
  const GpuModelState& s = gpu_state();
  const real W = s.wetDepthThreshold;
  real captured = 0;
  for (int p = 0; p < n.nodes(); ++p) {
    const std::size_t q = static_cast<std::size_t>(p);
    real sum = 0, wet = 0;
    for (i32 c : n.cells[q]) {
      sum += depth[c];
      // The second sum holds only cells at or above the wet threshold, the ones that may be
      // drained; the mean still counts every cell of the node.
      if (depth[c] >= W) wet += depth[c];
    }
    n.depthSum[q] = sum, n.wetDepthSum[q] = wet;
    n.meanDepth[q] = sum / static_cast<real>(n.cells[q].size());
    if (p < n.nPits) {
      n.flow[q] = n.meanDepth[q] < W
                      ? real(0)
                      : -curve_flow(s.pitDischargeCurves[static_cast<std::size_t>(n.curve[q])], n.meanDepth[q]) * n.count[q];
      // Pit flows are negative here, so subtracting them builds the captured total as a positive
      // number.
      captured -= n.flow[q];
    }
  }
  // While the outlets have room, the captured water is shared by capacity: 3 units over capacities
  // 2 and 4 give 1 and 2.
  if (n.outletCapacity > captured) {
    for (int p = n.nPits; p < n.nodes(); ++p)
      n.flow[static_cast<std::size_t>(p)] = captured * n.capacity[static_cast<std::size_t>(p)] / n.outletCapacity;
  } else {
    // The outlets run full and the excess is pushed back through the pits, lowest priority first.
    // Take outlet capacity 5, pit A taking 8, and pit B of lower priority taking 3 with capacity
    // 2. Without B's intake 8 remain, an excess of 3 over 5, so B surcharges its full 2 and room
    // grows to 7. A then gets 0 - 7 = -7, and -7 + 2 + 5 = 0.
    for (int p = n.nPits; p < n.nodes(); ++p) n.flow[static_cast<std::size_t>(p)] = n.capacity[static_cast<std::size_t>(p)];
    real C = n.outletCapacity;
    for (int p = n.nPits - 1; p >= 0; --p) {
      const std::size_t q = static_cast<std::size_t>(p);
      // Cancels this pit's own intake, so E is what the pit would have to put out if it took
      // nothing. A negative E means that it may still take in that much.
      captured += n.flow[q];
      const real E = captured - C;
      if (n.capacity[q] > E) {
        n.flow[q] = E;
        break;
      }
      n.flow[q] = n.capacity[q];
      C += n.capacity[q];
    }
  }
  for (int p = 0; p < n.nodes(); ++p) {
    const std::size_t q = static_cast<std::size_t>(p);
    const real F = n.flow[q];
    const auto& cells = n.cells[q];
    for (i32 c : cells) {
      // Only cells at or above the threshold lose water, in proportion to depth. A negative flow
      // occurs only where the mean depth reached the threshold, so at least one cell is wet and
      // the divisor is positive.
      if (F < real(0))
        flowOut[c] = depth[c] >= W ? depth[c] * F / n.wetDepthSum[q] : real(0);
      else if (n.depthSum[q] > real(0))
        flowOut[c] = F * depth[c] / n.depthSum[q];
      else  // all its cells without depth: shared out evenly
        flowOut[c] = F / static_cast<real>(cells.size());
    }
    // The two tests are independent because the first flow of a run has to set both extremes.
    if (F < n.minFlow[q]) n.minFlow[q] = F, n.minFlowTime[q] = t;
    if (F > n.maxFlow[q]) n.maxFlow[q] = F, n.maxFlowTime[q] = t;
  }
}

// Curves are numbered from 1 in the order of the calls and stored at that number less 1. A count
// of 0 stores an empty curve, which lets no water through.
void add_pit_discharge_curve(const i32* nPoints, const real* depths, const real* flows, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddPitDischargeCurve")) return;
  GpuModelState& s = gpu_state();
  log_line("Adding pit discharge curve number %3i, curve:", static_cast<int>(s.pitDischargeCurves.size()) + 1);
  PitDischargeCurve c;
  for (int k = 0; k < *nPoints; ++k) {
    c.depths.push_back(depths[k]);
    c.flows.push_back(flows[k]);
    if (s.unitsOption == 1)
      log_line("  h = %7.3f ft , q = %6.3f ft^3/s", dbl(depths[k]), dbl(flows[k]));
    else
      log_line("  h = %7.3f m , q = %6.3f m^3/s", dbl(depths[k]), dbl(flows[k]));
  }
  s.pitDischargeCurves.push_back(std::move(c));
}

void add_pipe_networks_type0(const i32* nsh, const i32* pitColumns, const i32* pitRows, const i32* pitCurves,
                             const i32* outletColumns, const i32* outletRows, i32* error) {
  ExportFrame frame(error);
  if (!begin_point_set(frame, "gpuAddPipeNetworksType0", 0, kPipeNetwork0, nsh)) return;
  GpuModelState& s = gpu_state();
  const int n = *nsh, nCurves = static_cast<int>(s.pitDischargeCurves.size());
  // Pits take entries 0 to n - 1 and their outlets n to 2n - 1, so pit k pairs with entry n + k;
  // pipe_network0_exchange depends on this layout.
  s.nPipeNetwork0Points = 2 * n;
  // Both coordinates start at -1, and outlets keep that value when the caller passes no outlet
  // arrays.
  std::vector<i32> j(static_cast<std::size_t>(2 * n), -1), i(static_cast<std::size_t>(2 * n), -1);
  s.pipeNetwork0Host.assign(static_cast<std::size_t>(2 * n), -1);
  for (int k = 0; k < n; ++k) {
    if (!on_grid(s, pitColumns[k], pitRows[k]))
      log_line("WARNING: Flow sink point %i, (%i, %i) is off grid", k, pitColumns[k], pitRows[k]);
    if (pitCurves[k] < 1 || pitCurves[k] > nCurves) {
      frame.fail("ERROR: Pit %i, discharge curve %i is out of range 1 .. %i", k, pitCurves[k], nCurves);
      return;
    }
    // Coordinates and curve numbers come in counted from 1 and are stored counted from 0.
    j[static_cast<std::size_t>(k)] = pitColumns[k] - 1, i[static_cast<std::size_t>(k)] = pitRows[k] - 1;
    s.pipeNetwork0Host[static_cast<std::size_t>(k)] = pitCurves[k] - 1;
    if (outletColumns && outletRows) {
      if (!on_grid(s, outletColumns[k], outletRows[k]))
        log_line("WARNING: Pits and drains source point %i, (%i, %i) is off grid", k, outletColumns[k], outletRows[k]);
      j[static_cast<std::size_t>(n + k)] = outletColumns[k] - 1, i[static_cast<std::size_t>(n + k)] = outletRows[k] - 1;
    }
  }
  make_point_fields(kType0, 2 * n, j.data(), i.data(), "Copying pipe network type 0 data to device %i ...", frame,
                    "ERROR: Memory allocation failure -  pipe network type 0");
}

void add_pipe_networks_type1(const i32* nsh, const i32* networkIds, const i32* nodeIds, const i32* columns,
                             const i32* rows, const i32* curves, const real* counts, const real* capacities,
                             const real* priorities, i32* error) {
  ExportFrame frame(error);
  if (!begin_point_set(frame, "gpuAddPipeNetworksType1", 1, kPipeNetwork1, nsh)) return;
  GpuModelState& s = gpu_state();
  const int n = *nsh;
  s.nPipeNetwork1Points = n;
  // For each point this holds the first point in the same cell, or -1 when the point is itself the
  // first.
  s.pipeNetwork1Host.assign(static_cast<std::size_t>(n), -1);
  std::vector<i32> j(static_cast<std::size_t>(n)), i(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (!on_grid(s, columns[k], rows[k]))
      log_line("WARNING: Flow sink point %i, (%i, %i) is off grid", k, columns[k], rows[k]);
    j[static_cast<std::size_t>(k)] = columns[k] - 1, i[static_cast<std::size_t>(k)] = rows[k] - 1;
    // The scan starts at 0 and stops at the first match, so there are no chains: if points 0, 2
    // and 5 share a cell, 2 and 5 both refer to 0.
    for (int e = 0; e < k; ++e)
      if (j[static_cast<std::size_t>(e)] == j[static_cast<std::size_t>(k)] &&
          i[static_cast<std::size_t>(e)] == i[static_cast<std::size_t>(k)]) {
        log_line("WARNING: pipeNetwork point %i (%i %i) is in same cell as point %i", k, j[static_cast<std::size_t>(k)],
                 i[static_cast<std::size_t>(k)], e);
        s.pipeNetwork1Host[static_cast<std::size_t>(k)] = e;
        break;
      }
  }
  if (!make_point_fields(kType1, n, j.data(), i.data(), "Copying pipe network type 1 data data to device %i ...",
                         frame, "ERROR: Memory allocation failure -  pipe network type 1"))
    return;
  // Reads the ground level under each point through the slabs, borrowing the depth array. The
  // coordinates must be on the slabs by now, and the ground levels uploaded before this export is
  // called.
  gather_depths(kType1, n, s.pointDepths.data(), fz);
  const int nCurves = static_cast<int>(s.pitDischargeCurves.size());
  for (int k = 0; k < n; ++k) {
    // A negative curve number marks an outlet and needs no curve. Zero is refused, like a number
    // above the count.
    if (curves[k] >= 0 && (curves[k] < 1 || curves[k] > nCurves)) {
      frame.fail("ERROR: Pit %i, discharge curve %i is out of range 1 .. %i", k, curves[k], nCurves);
      return;
    }
    auto it = std::find_if(s.pipeNetworks1.begin(), s.pipeNetworks1.end(),
                           [&](const PipeNetwork1& x) { return x.networkId == networkIds[k]; });
    if (it == s.pipeNetworks1.end()) {
      s.pipeNetworks1.emplace_back();
      s.pipeNetworks1.back().networkId = networkIds[k];
      // Adding a network may move the vector's storage, so the iterator has to be taken afresh.
      it = s.pipeNetworks1.end() - 1;
    }
    add_point(*it, nodeIds[k], curves[k] - 1, s.pointDepths[static_cast<std::size_t>(k)], counts[k], capacities[k],
              priorities[k], curves[k] < 0, k);
  }
}

void add_external_sources(const i32* nsh, const i32* columns, const i32* rows, i32* error) {
  ExportFrame frame(error);
  if (!begin_point_set(frame, "gpuAddExternalSources", 2, kExternalSources, nsh)) return;
  GpuModelState& s = gpu_state();
  const int n = *nsh;
  s.nExternalSources = n;
  std::vector<i32> j(static_cast<std::size_t>(n)), i(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (!on_grid(s, columns[k], rows[k]))
      log_line("WARNING: Flow source/sink point %i, (%i, %i) is off grid", k, columns[k], rows[k]);
    j[static_cast<std::size_t>(k)] = columns[k] - 1, i[static_cast<std::size_t>(k)] = rows[k] - 1;
  }
  make_point_fields(kType2, n, j.data(), i.data(), "Copying pipe network type 2 data data to device %i ...", frame,
                    "ERROR: Memory allocation failure - pipe network type 2");
}

void push_external_sources_q(const real* flows) {
  GpuModelState& s = gpu_state();
  // Without sources there is no flow field to copy to. The caller's array must hold one flow per
  // source, in the order they were registered.
  if (s.nExternalSources < 1) return;
  for (int d = 0; d < s.nDevices; ++d)
    copy_to_device(s.fields[d][fextd], flows, sizeof(real) * static_cast<std::size_t>(s.nExternalSources));
}

void pull_external_sources_h(real* depths) {
  GpuModelState& s = gpu_state();
  const int n = s.nExternalSources;
  if (n > 0) gather_depths(kType2, n, depths);
}

void get_pipe_network1_flow_data_size(i32* nodes, i32* records) {
  const GpuModelState& s = gpu_state();
  int total = 0;
  for (const PipeNetwork1& n : s.pipeNetworks1) total += n.nodes();
  *nodes = total;
  *records = 0;
  // The first network speaks for all, because pipe_network1_record appends one record to every
  // network at each call.
  if (!s.pipeNetworks1.empty() && s.pipeNetworks1[0].nodes() > 0)
    *records = static_cast<i32>(s.pipeNetworks1[0].flowHistory.size() / static_cast<std::size_t>(s.pipeNetworks1[0].nodes()));
}

// Callers size their arrays from get_pipe_network1_flow_data_size. Networks follow one another,
// and each node's records lie together in the output.
void get_pipe_network1_flow_data(i32* networkIds, i32* nodeIds, real* minFlow, real* minFlowTime, real* maxFlow,
                                 real* maxFlowTime, real* levels, real* flows) {
  const GpuModelState& s = gpu_state();
  if (s.pipeNetworks1.empty()) return;
  i32 total = 0, R = 0;
  get_pipe_network1_flow_data_size(&total, &R);
  int o = 0;
  for (const PipeNetwork1& n : s.pipeNetworks1) {
    const int nodes = n.nodes();
    const int own = nodes > 0 ? static_cast<int>(n.flowHistory.size() / static_cast<std::size_t>(nodes)) : 0;
    for (int p = 0; p < nodes; ++p) {
      const std::size_t q = static_cast<std::size_t>(p), at = static_cast<std::size_t>(o + p);
      networkIds[at] = n.networkId, nodeIds[at] = n.nodeId[q];
      minFlow[at] = n.minFlow[q], minFlowTime[at] = n.minFlowTime[q];
      maxFlow[at] = n.maxFlow[q], maxFlowTime[at] = n.maxFlowTime[q];
      // The level reported is the mean ground level of the node's cells plus its mean depth.
      const real ground = n.groundLevelSum[q] / static_cast<real>(n.cells[q].size());
      for (int r = 0; r < std::min<int>(R, own); ++r) {
        // The history is stored record by record but handed out node by node. With 3 records and a
        // first network of 2 nodes, record 2 of node 1 in the second network goes to 3 * 3 + 2 =
        // 11.
        const std::size_t h = static_cast<std::size_t>(r * nodes + p), out = at * static_cast<std::size_t>(R) + static_cast<std::size_t>(r);
        levels[out] = ground + n.depthHistory[h];
        flows[out] = n.flowHistory[h];
      }
    }
    o += nodes;
  }
}

void pipe_network0_exchange() {
  GpuModelState& s = gpu_state();
  const int n = s.nPipeNetwork0Points, pits = n / 2;
  gather_depths(kType0, n, s.pointDepths.data());
  for (int k = 0; k < pits; ++k) {
    const real depth = s.pointDepths[static_cast<std::size_t>(k)];
    // A pit below the wet threshold passes nothing, even if its curve starts with a positive flow.
    // What is taken from the pit is given to its outlet in the same step.
    const real q = depth >= s.wetDepthThreshold
                       ? curve_flow(s.pitDischargeCurves[static_cast<std::size_t>(s.pipeNetwork0Host[static_cast<std::size_t>(k)])], depth)
                       : real(0);
    s.pointFlows[static_cast<std::size_t>(k)] = -q;
    s.pointFlows[static_cast<std::size_t>(pits + k)] = q;
  }
  flows_to_slabs(kType0, n);
}

void pipe_network1_exchange(real t) {
  GpuModelState& s = gpu_state();
  const int n = s.nPipeNetwork1Points;
  gather_depths(kType1, n, s.pointDepths.data());
  for (PipeNetwork1& net : s.pipeNetworks1) pipe_network1_step(net, t, s.pointDepths.data(), s.pointFlows.data());
  for (int k = 0; k < n; ++k) {
    const i32 first = s.pipeNetwork1Host[static_cast<std::size_t>(k)];
    // Flows of points that share a cell are gathered on the first of them and the others are
    // zeroed, so that the cell's total stays the same and is carried by one point.
    if (first < 0) continue;
    s.pointFlows[static_cast<std::size_t>(first)] += s.pointFlows[static_cast<std::size_t>(k)];
    s.pointFlows[static_cast<std::size_t>(k)] = 0;
  }
  flows_to_slabs(kType1, n);
}

// Stores the mean depths and flows of the latest step, one value per node, so it belongs after
// pipe_network1_exchange.
void pipe_network1_record() {
  for (PipeNetwork1& n : gpu_state().pipeNetworks1) {
    n.depthHistory.insert(n.depthHistory.end(), n.meanDepth.begin(), n.meanDepth.end());
    n.flowHistory.insert(n.flowHistory.end(), n.flow.begin(), n.flow.end());
  }
}

void add_network_point_sources(int d, real* hDot) {
  GpuModelState& s = gpu_state();
  auto apply = [&](const PointFields& f, int n) {
    add_point_sources(d, n, s.field<i32>(d, f.j), s.field<i32>(d, f.i), s.field<real>(d, f.flow), hDot);
  };
  // The switches guard against kinds that were never registered and have no fields. The flows used
  // are those of the last exchange or push, which therefore has to come first.
  if (s.switches & kPipeNetwork0) apply(kType0, s.nPipeNetwork0Points);
  if (s.switches & kPipeNetwork1) apply(kType1, s.nPipeNetwork1Points);
  if (s.switches & kExternalSources) apply(kType2, s.nExternalSources);
}

// The sums keep their signs: inlet is negative or zero, and in the example of the full outlets the
// three come to -7, 2 and 5. A balanced network therefore adds up to about zero.
void sum_pipe_network_flows(double& inlet, double& surcharge, double& outlet) {
  inlet = surcharge = outlet = 0;
  for (const PipeNetwork1& n : gpu_state().pipeNetworks1)
    for (int p = 0; p < n.nodes(); ++p) {
      const double f = dbl(n.flow[static_cast<std::size_t>(p)]);
      if (p < n.nPits)
        (f < 0 ? inlet : surcharge) += f;
      else
        outlet += f;
    }
}

}  // namespace kivran::gpu
