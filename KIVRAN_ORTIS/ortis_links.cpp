// Drainage and the 1D network: pit discharge curves, pipe network type 0, the SX and HX
// connections and the variable Z shapes, each set once per model; and the SX flows the
// engine pushes at every exchange.

#include <cmath>

#include <algorithm>
#include <memory>
#include <vector>

#include "ortis_inputs.h"
#include "ortis_order.h"
#include "ortis_solver_log.h"
#include "ortis_stages.h"

namespace kivran::ortis {

namespace {

// A point set given once: refused when its switch is on already ("<what> already
// specified") or its count is below 1 ("<count> must be > 0").
bool given_once(SolverFrame& frame, std::uint32_t bit, const char* what, const char* count_name, i32 n) {
  // Only tests the switch; the caller sets it later, once its other checks have passed, so a set
  // refused for its content leaves the switch off.
  if (solver().m.switches & bit) {
    frame.fail(kSolverOther, "ERROR %i: %s already specified", kSolverOther, what);
    return false;
  }
  if (n < 1) {
    frame.fail(kSolverOther, "ERROR %i: %s must be > 0", kSolverOther, count_name);
    return false;
  }
  return true;
}

// The points' cells from 1-based to their places in the state, each with the first
// earlier point in the same cell (-1 where there is none).
void take_point_cells(const i32* cells, std::size_t count, std::vector<i32>& zero_based, std::vector<i32>& same) {
  // Cells must have passed the mesh check already. With cells 7, 9, 7, 7 the zero-based list is 6,
  // 8, 6, 6 and same becomes -1, -1, 0, 0: each repeat names the first point of its cell, never
  // another repeat, so a caller reaches the owner in one hop.
  zero_based.resize(count);
  same.assign(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    zero_based[i] = cells[i] - 1;
    for (std::size_t j = 0; j < i; ++j)
      if (zero_based[j] == zero_based[i]) {
        same[i] = static_cast<i32>(j);
        break;
      }
  }
  // Converted in place and last: the log lines that need a cell number must take it from the
  // caller's array afterwards.
  places_of(zero_based.data(), count, Elements::kCells);
}

}  // namespace

// A curve's number is its position in the list counted from 1. The pipe networks check their curve
// numbers against the list's length at that moment, so the curves have to be added before the
// networks that use them.
void add_pit_curve(i32 nPoints, const double* depths, const double* discharges, double coefficient, i32* error) {
  Model& m = solver().m;
  SolverFrame frame(error);
  log_line("Adding pit discharge curve number %3i, curve:", static_cast<int>(m.t.pitCurves.size()) + 1);
  auto c = std::make_unique<solvers::PitDischargeCurve>();
  c->curveWidth = coefficient;
  for (i32 i = 0; i < nPoints; ++i) {
    c->depths.push_back(depths[i]);
    c->flows.push_back(discharges[i]);
    // The unit option changes the wording of the log only; depths and discharges are stored as
    // given.
    log_line(m.o.unitsOption == 1 ? "  h = %7.3f ft , q = %6.3f ft^3/s" : "  h = %7.3f m , q = %6.3f m^3/s", depths[i],
             discharges[i]);
  }
  m.t.pitCurves.push_back(std::move(c));
}

// Each table holds 2n entries, the n pits first and their outlets after them: with n = 3, pit 1 is
// entry 1 and its outlet entry 4. An entry of -1 in the second half means no outlet.
void add_pipes0(i32 n, const i32* pitCells, const i32* pitCurves, const i32* outletCells, i32* error) {
  Model& m = solver().m;
  Tables& t = m.t;
  SolverFrame frame(error);
  log_line("Adding pipe network type 0 ...");
  if (!given_once(frame, sw::kPipes0, "pipe network type 0", "nsh", n)) return;
  // Checked before anything is stored, so a refused network leaves no half-made tables.
  const i32 curves = static_cast<i32>(t.pitCurves.size());
  // With 3 curves stored, 0 and 4 are both refused. The pit number in the message counts from 0,
  // the curve number from 1.
  for (i32 i = 0; i < n; ++i)
    if (pitCurves[i] < 1 || pitCurves[i] > curves) {
      frame.fail(kPitCurve, "ERROR %i: Pit %i, discharge curve %i is out of range 1 .. %i", kPitCurve, i,
                 pitCurves[i], curves);
      return;
    }
  if (!cells_in_mesh(frame, n, pitCells, "Pit")) return;
  // A null outletCells ends the loop at once, since a network may come without outlets; a single
  // pit says the same with -1.
  for (i32 i = 0; outletCells && i < n; ++i)
    if (outletCells[i] != -1 && !in_mesh(outletCells[i])) {
      frame.fail(kSolverOther, "ERROR %i: Pit %i, outlet cell %i is not in the mesh", kSolverOther, i, outletCells[i]);
      return;
    }
  // Set once the input has passed all checks; from here on a second network of this type is
  // refused.
  m.switches |= sw::kPipes0;
  t.pipe0Count = n;
  const std::size_t count = static_cast<std::size_t>(n);
  t.pipe0Cells.assign(2 * count, -1);
  t.pipe0Curves.assign(2 * count, -1);
  t.pipe0Depths.assign(2 * count, 0.0);
  t.pipe0Flows.assign(2 * count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    t.pipe0Cells[i] = pitCells[i] - 1;
    // Only the pits have curves, so the second half of this table stays -1.
    t.pipe0Curves[i] = pitCurves[i] - 1;
    if (outletCells && outletCells[i] != -1) t.pipe0Cells[count + i] = outletCells[i] - 1;
  }
  places_of(t.pipe0Cells.data(), 2 * count, Elements::kCells);
  log_line("Copying pipe network type 0 data to device ...");
  // The call stands before "&& ok" in the lines below so that each allocation is tried even after
  // one has failed, while the failure is still remembered.
  bool ok = alloc_array(t.pipe0CellsDev, 2 * count, 4);
  ok = alloc_array(t.pipe0DepthsDev, 2 * count, 8) && ok;
  ok = alloc_array(t.pipe0FlowsDev, 2 * count, 8) && ok;
  if (!ok) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  copy_array(t.pipe0CellsDev.p, t.pipe0Cells.data(), 2 * count, 4, kToDevice);
}

// Stores the points' cells and zeroed depths and flows, reads bed level and cell size back from
// the model's arrays, then hands each point to the network object of its id, creating that object
// at the id's first point.
void add_pipes1(i32 n, const i32* networkIds, const i32* nodeIds, const i32* pointCells, const i32* pointCurves,
                const double* const values[4], i32* error) {
  Model& m = solver().m;
  Tables& t = m.t;
  SolverFrame frame(error);
  log_line("Adding pipe network type 1 ...");
  if (!given_once(frame, sw::kPipes1, "pipe network type 1", "nsh", n)) return;
  if (!cells_in_mesh(frame, n, pointCells, "pipeNetwork point")) return;
  m.switches |= sw::kPipes1;
  const std::size_t count = static_cast<std::size_t>(n);
  t.pipe1Count = n;
  take_point_cells(pointCells, count, t.pipe1Cells, t.pipe1SameCell);
  t.pipe1Depths.assign(count, 0.0);
  t.pipe1Flows.assign(count, 0.0);
  // Sharing a cell is allowed and only logged. The index is worked out from pointCells because
  // pipe1Cells already holds places in the state.
  for (std::size_t i = 0; i < count; ++i)
    if (t.pipe1SameCell[i] >= 0)
      log_line("WARNING: pipeNetwork point %i (index %i) is in same cell as point %i", static_cast<int>(i),
               pointCells[i] - 1, t.pipe1SameCell[i]);
  log_line("Copying pipe network type 1 data data to device");
  bool ok = alloc_array(t.pipe1CellsDev, count, 4);
  ok = alloc_array(t.pipe1DepthsDev, count, 8) && ok;
  ok = alloc_array(t.pipe1FlowsDev, count, 8) && ok;
  if (!ok) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  copy_array(t.pipe1CellsDev.p, t.pipe1Cells.data(), count, 4, kToDevice);
  // The bed level and size of every point's cell, gathered from the model's arrays through
  // the two double tables (their elements are the build's real).
  std::vector<real> cellZ(count), cellDx(count);
  stage_extract_cell_data(count, t.pipe1CellsDev.p, m.a.cc_z.p, t.pipe1DepthsDev.p);
  // Copied with the size of real, not 8: the gathered values lie packed as reals at the front of
  // the table, which has room for them in either build.
  copy_array(cellZ.data(), t.pipe1DepthsDev.p, count, sizeof(real), kToHost);
  stage_extract_cell_data(count, t.pipe1CellsDev.p, m.a.cc_dx.p, t.pipe1FlowsDev.p);
  copy_array(cellDx.data(), t.pipe1FlowsDev.p, count, sizeof(real), kToHost);
  // Puts the zero start values over the borrowed tables; without these two copies bed levels and
  // cell sizes would stand there as depths and flows.
  copy_array(t.pipe1DepthsDev.p, t.pipe1Depths.data(), count, sizeof(double), kToDevice);
  copy_array(t.pipe1FlowsDev.p, t.pipe1Flows.data(), count, sizeof(double), kToDevice);
  const i32 curves = static_cast<i32>(t.pitCurves.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Any negative value passes as a node without a curve, but 0 is refused, because curve numbers
    // start at 1.
    const i32 c = pointCurves[i];
    if (c >= 0 && (c < 1 || c > curves)) {
      frame.fail(kPitCurve, "ERROR %i: Pit %i, discharge curve %i is out of range 1 .. %i", kPitCurve,
                 static_cast<int>(i), c, curves);
      return;
    }
    // Networks keep the order in which their ids first appear: ids 5, 8, 5 give two networks, with
    // points 0 and 2 in the first.
    auto found = std::find_if(t.pipeNetworks1.begin(), t.pipeNetworks1.end(),
                              [&](const auto& net) { return net->getNetworkId() == networkIds[i]; });
    if (found == t.pipeNetworks1.end()) {
      t.pipeNetworks1.push_back(std::make_unique<solvers::PipeNetworkType1>(networkIds[i]));
      // Taken anew because push_back may move the vector's storage and leave the old iterator
      // invalid.
      found = t.pipeNetworks1.end() - 1;
    }
    (*found)->addConnection(nodeIds[i], c, static_cast<double>(cellZ[i]), values[0][i], values[1][i],
                            values[2][i], values[3][i], static_cast<int>(i), static_cast<double>(cellDx[i]));
  }
}

void add_sx(i32 n, const i32* cells, const i32* ids, i32* error) {
  Model& m = solver().m;
  Tables& t = m.t;
  SolverFrame frame(error);
  log_line("Adding %i sx connections ...", n);
  if (!given_once(frame, sw::kSx, "sx connections", "nSx", n)) return;
  if (!cells_in_mesh(frame, n, cells, "SX point")) return;
  m.switches |= sw::kSx;
  t.sxGrid = logged_grid_for(n, "sx");
  t.nSx = n;
  const std::size_t count = static_cast<std::size_t>(n);
  t.sxIds.assign(ids, ids + count);
  take_point_cells(cells, count, t.sxCells, t.sxSameCell);
  // The length set here also fixes how many values push_sx_sources reads from the engine's arrays
  // at each exchange.
  t.sxFlows.assign(count, 0.0);
  t.sxTracerFlows.assign(count, 0.0);
  for (std::size_t i = 0; i < count; ++i)
    if (t.sxSameCell[i] >= 0)
      log_line("WARNING: SX point %i is in same cell as point %i", static_cast<int>(i), t.sxSameCell[i]);
}

// Besides storing the points, this overwrites the boundary code of their cells in the host copy
// and sends that array out again, which is why the mesh cells have to be set first.
void add_hx(i32 n, const i32* cells, const i32* nodes, const i32* types, i32* error) {
  Model& m = solver().m;
  Tables& t = m.t;
  SolverFrame frame(error);
  log_line("Adding %i Hx connections ...", n);
  if (!given_once(frame, sw::kHx, "Hx connection", "nHx", n)) return;
  if (!cells_in_mesh(frame, n, cells, "HX point")) return;
  // The codes below are written by cell number, so an array not yet sized to the mesh would be
  // written out of bounds.
  if (t.host_cc_bc.size() != static_cast<std::size_t>(m.o.nCells)) {
    frame.fail(kSolverOther, "ERROR %i: Hx connections need the mesh cells first", kSolverOther);
    return;
  }
  m.switches |= sw::kHx;
  t.hxGrid = logged_grid_for(n, "hx");
  t.nHx = n;
  const std::size_t count = static_cast<std::size_t>(n);
  t.hxNodes.assign(nodes, nodes + count);
  t.hxTypes.assign(types, types + count);
  t.hxCells.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    t.hxCells[i] = cells[i] - 1;
    // A node beyond the 1D network's own nodes is marked apart from a network node.
    const bool beyond = static_cast<std::uint32_t>(nodes[i]) > static_cast<std::uint32_t>(m.o.n1DNodes);
    // With 10 nodes, node 10 gives -15 and node 11 gives -16; a negative node turns into a huge
    // unsigned number and also gives -16. Where two points share a cell, the later one's code
    // stays.
    t.host_cc_bc[static_cast<std::size_t>(t.hxCells[i])] = beyond ? -16 : -15;
  }
  // Must follow the loop: host_cc_bc is indexed by mesh cell number, and hxCells stops holding
  // those numbers here.
  places_of(t.hxCells.data(), count, Elements::kCells);
  put_elements(m.a.cc_bc, t.host_cc_bc.data(), t.host_cc_bc.size(), 4, Elements::kCells);
}

// Per shape the arrays hold three ids, triggers and kinds, four trigger values and two levels.
// Unlike the point sets, a count of 0 is accepted and still turns the switch on.
void add_var_z(i32 n, const i32* ids, const i32* triggers, const i32* kinds, const double* triggerData,
               const double* levels, i32* error) {
  Model& m = solver().m;
  Tables& t = m.t;
  SolverFrame frame(error);
  if (m.switches & sw::kVarZ) {
    frame.fail(kSolverOther, "ERROR %i: VarZ already specified", kSolverOther);
    return;
  }
  log_line("Adding %i variable z shapes ...", n);
  if (n < 0) {
    frame.fail(kSolverOther, "ERROR %i: number of variable z shapes must be >= 0", kSolverOther);
    return;
  }
  m.switches |= sw::kVarZ;
  t.nVarZ = n;
  const std::size_t c = static_cast<std::size_t>(n);
  bool ok = alloc_array(t.varZIds, 3 * c, 4);
  ok = alloc_array(t.varZTriggers, 3 * c, 4) && ok;
  ok = alloc_array(t.varZKinds, 3 * c, 4) && ok;
  ok = alloc_array(t.varZTriggerData, 4 * c, 8) && ok;
  ok = alloc_array(t.varZLevels, 2 * c, 8) && ok;
  ok = alloc_array(t.varZTimes, 2 * c, 8) && ok;
  ok = alloc_array(t.varZFlags, c, 4) && ok;
  ok = alloc_array(t.varZ1dLevels, c, 8) && ok;
  if (!ok) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  copy_array(t.varZIds.p, ids, 3 * c, 4, kToDevice);
  // The shapes' elements as places in the state: the element (kind 2 a cell, 3 or 13 a
  // u-face, 4 or 14 a v-face), and the cells a trigger of kind 1 or more reads.
  std::vector<i32> placed(triggers, triggers + 3 * c);
  for (std::size_t i = 0; i < c; ++i) {
    const i32 kind = kinds[3 * i];
    // The last branch also catches kinds that name no element; the test on the next line keeps
    // those from being converted.
    const Elements e = kind == 2 ? Elements::kCells : kind == 3 || kind == 13 ? Elements::kUFaces : Elements::kVFaces;
    if (kind == 2 || kind == 3 || kind == 13 || kind == 4 || kind == 14) places_of(&placed[3 * i], 1, e, 1);
    // Entries below 1 are no cell numbers and go through unchanged.
    if (placed[3 * i + 1] >= 1) places_of(&placed[3 * i + 1], 1, Elements::kCells, 1);
    if (placed[3 * i + 2] >= 1) places_of(&placed[3 * i + 2], 1, Elements::kCells, 1);
  }
  // The host keeps the caller's own numbers, while the device gets the converted ones.
  t.varZElements.assign(triggers, triggers + 3 * c);
  copy_array(t.varZTriggers.p, placed.data(), 3 * c, 4, kToDevice);
  copy_array(t.varZKinds.p, kinds, 3 * c, 4, kToDevice);
  copy_array(t.varZTriggerData.p, triggerData, 4 * c, 8, kToDevice);
  copy_array(t.varZLevels.p, levels, 2 * c, 8, kToDevice);
  // The shape tables hold doubles in both builds, so their start values are copied in
  // rather than set by the build's real fill: no trigger time yet, no flag, no 1D level.
  const std::vector<double> never(2 * c, -1e37), zero(c, 0.0);
  copy_array(t.varZTimes.p, never.data(), 2 * c, 8, kToDevice);
  stage_vector_set_int(grid_for(c, nullptr), c, 0, t.varZFlags.p);
  copy_array(t.varZ1dLevels.p, zero.data(), c, 8, kToDevice);
  t.varZTypeCopy.assign(kinds, kinds + 3 * c);
}

// Replaces the flows of the previous exchange. Concentrations are read only when advection is on.
void push_sx_sources(const double* flows, const double* concentrations) {
  Model& m = solver().m;
  Tables& t = m.t;
  if (t.nSx == 0) return;
  const bool tracer = (m.switches & sw::kAdvection) != 0;
  // Cleared at each push, so the totals cover this exchange alone.
  t.sxRates = {};
  if (tracer) t.sxTracerRates = {};
  const std::uint32_t nodes = static_cast<std::uint32_t>(m.o.n1DNodes);
  // Inflow and outflow of the connections to 1D nodes, then of the others.
  auto rate = [&](std::array<float, 4>& rates, std::size_t i, double q) {
    // Slots 0 and 1 take inflow and outflow of ids up to the node count, slots 2 and 3 those of
    // the rest; a negative id becomes a large unsigned number and lands in the second pair.
    // Outflow is summed as a positive amount, so q = -2.5 adds 2.5.
    const std::size_t base = static_cast<std::uint32_t>(t.sxIds[i]) <= nodes ? 0 : 2;
    if (q > 0)
      rates[base] += static_cast<float>(q);
    else
      rates[base + 1] -= static_cast<float>(q);
  };
  // Relies on points being visited in ascending order: the first point of a cell assigns, wiping
  // the last exchange's sum, before any repeat adds to it. Flows 3, 1, -2 with points 0 and 2 in
  // one cell end as 1, 1, 0, so the cell is not fed twice.
  auto merge = [&](std::vector<double>& into, std::size_t i, double q) {
    const i32 j = t.sxSameCell[i];
    if (j < 0) {
      into[i] = q;
    } else {
      into[static_cast<std::size_t>(j)] += q;
      into[i] = 0;
    }
  };
  for (std::size_t i = 0; i < t.sxFlows.size(); ++i) {
    // Rated from the raw flow, before merging: 3 and -2 in one cell count as inflow 3 and outflow
    // 2, not as a net 1.
    rate(t.sxRates, i, flows[i]);
    merge(t.sxFlows, i, flows[i]);
    if (tracer) {
      rate(t.sxTracerRates, i, flows[i] * concentrations[i]);
      merge(t.sxTracerFlows, i, flows[i] * concentrations[i]);
    }
  }
}

}  // namespace kivran::ortis
