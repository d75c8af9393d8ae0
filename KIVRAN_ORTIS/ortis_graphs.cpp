// Time series of a quadtree model: hydrographs, boundary and tracer graphs, the uniform shear
// stress, and the hydrograph layers that share each hydrograph out among its cells.

#include <cmath>

#include "ortis_inputs.h"
#include "ortis_solver_log.h"

namespace kivran::ortis {

// The hydrograph and boundary lists each have a parallel list of types that grows in the same
// call, so entry i of one describes entry i of the other. A refused call leaves all the lists as
// they were, and the number logged for it goes to the next graph added.
void add_graph(GraphList list, i32 bcType, i32 interpolationType, i32 nPoints, const double* t, const double* data,
               i32 triggerIndex, i32 triggerDirection, double triggerValue, i32* error) {
  SolverState& s = solver();
  SolverFrame frame(error);
  Tables& tb = s.m.t;
  std::vector<solvers::GraphRecord>& graphs = list == GraphList::kHydrograph        ? tb.hydroGraphs
                                              : list == GraphList::kBoundary        ? tb.boundaryGraphs
                                              : list == GraphList::kBoundaryTracer  ? tb.boundaryTracerGraphs
                                                                                    : tb.hydroTracerGraphs;
  const unsigned number = static_cast<unsigned>(graphs.size()) + 1;
  switch (list) {
    case GraphList::kHydrograph: log_line("Adding hydrograph %u type %u", number, static_cast<unsigned>(bcType)); break;
    case GraphList::kBoundary: log_line("Adding boundaryGraph %u, type = %u", number, static_cast<unsigned>(bcType)); break;
    case GraphList::kBoundaryTracer: log_line("Adding boundaryTracerGraph %u", number); break;
    case GraphList::kHydroTracer: log_line("Adding hydrograph tracer %u", number); break;
  }
  // A negative count would be read as a huge one.
  if (nPoints < 0) {
    frame.fail(kSolverOther, "ERROR %i: nPoints must be >= 0", kSolverOther);
    return;
  }
  // From here on the kept count stands in for nPoints, so points that kept_points turns down do
  // not reach the record.
  const int kept = solvers::kept_points(s.log, static_cast<int>(s.m.o.verbose), nPoints, t, data);
  solvers::GraphRecord g =
      solvers::make_graph(bcType, interpolationType, kept, t, data, triggerIndex, triggerDirection, triggerValue);
  if (list == GraphList::kBoundary) solvers::replace_missing_levels(s.log, g);
  // The type comes from the finished record, not from the argument, so the list agrees with the
  // stored graph. add_hydrograph_layer reads it by layer number.
  if (list == GraphList::kHydrograph) tb.hydroGraphTypes.push_back(g.bcType);
  if (list == GraphList::kBoundary) tb.boundaryGraphTypes.push_back(g.bcType);
  graphs.push_back(std::move(g));
}

// Replaces any earlier series. The old one is dropped before the count is checked, so a refused
// call leaves the model without a uniform shear stress, not with the former one.
void set_shear_stress(i32 nPoints, const double* t, const double* sx, const double* sy, i32* error) {
  SolverState& s = solver();
  SolverFrame frame(error);
  Tables& tb = s.m.t;
  tb.hasShearStress = false;
  tb.uniformShearStress = solvers::VectorGraph{};
  log_line("Setting ShearShressVectorgraph, nPoints = %4i", nPoints);
  if (nPoints < 1) {
    frame.fail(kSolverOther, "ERROR %i: nPoints must be > 0", kSolverOther);
    return;
  }
  if (s.m.o.verbose > 0)
    for (i32 i = 0; i < nPoints; ++i) log_line("Point %i, t = %g [s], data = %g %g", i, t[i], sx[i], sy[i]);
  const int kept = solvers::monotonic_points(s.log, nPoints, t);
  solvers::VectorGraph& g = tb.uniformShearStress;
  // The three columns are cut to the same length, since a time and its two stresses are matched by
  // position.
  g.tData.assign(t, t + kept);
  g.tauX.assign(sx, sx + kept);
  g.tauY.assign(sy, sy + kept);
  tb.hasShearStress = true;
}

// Layer k belongs to hydrograph k, so layers come in the order of the hydrographs and each after
// its own. A cell keeps two 64-bit words, one of hydrograph numbers and one of shares, each split
// into four 16-bit slots with the newest lowest.
void add_hydrograph_layer(i32 nCells, const i32* cells, const double* shares, i32* error) {
  Model& m = solver().m;
  SolverFrame frame(error);
  Tables& tb = m.t;
  const int k = tb.hydroGraphLayerCount;
  const unsigned number = static_cast<unsigned>(k) + 1;
  log_line("Adding hydrograph layer %u", number);
  // Everything is checked before anything is stored: a layer needs its hydrograph, its cells
  // must be in the mesh, each share must fit its 16 bits and no cell may take a fifth
  // hydrograph (the oldest would be lost without a word to the modeller).
  if (static_cast<std::size_t>(k) >= tb.hydroGraphTypes.size()) {
    frame.fail(kSolverOther, "ERROR %i: Hydrograph layer %u has no hydrograph", kSolverOther, number);
    return;
  }
  if (nCells < 0) {
    frame.fail(kSolverOther, "ERROR %i: Hydrograph layer %u number of cells must be >= 0", kSolverOther, number);
    return;
  }
  // The cells' hydrograph words are made with the first layer: a model without one keeps none.
  const std::size_t n = static_cast<std::size_t>(nCells), meshCells = tb.host_cc_dx.size();
  if (n > 0 && tb.host_hydroGraphRefs.size() < meshCells) {
    tb.host_hydroGraphRefs.assign(meshCells, 0);
    tb.host_hydroGraphWeights.assign(meshCells, 0);
  }
  // Slots in use per cell, counting earlier layers and the entries of this list. Zero means the
  // cell has not been looked at yet, so its stored word is counted just once.
  std::vector<std::uint8_t> entries(meshCells, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (cells[i] < 1 || static_cast<std::size_t>(cells[i]) > meshCells) {
      frame.fail(kSolverOther, "ERROR %i: Hydrograph layer %u cell %i is not in the mesh", kSolverOther, number,
                 cells[i]);
      return;
    }
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
    // upper limit is 65535 / 10000, the largest share 16 bits can hold.
    if (!(shares[i] >= 0 && shares[i] <= 6.5535)) {
      frame.fail(kSolverOther, "ERROR %i: Hydrograph layer %u share %g of cell %i is outside 0 to 6.5535",
                 kSolverOther, number, shares[i], cells[i]);
      return;
    }
    const std::size_t c = static_cast<std::size_t>(cells[i]) - 1;
    if (entries[c] == 0) {
      std::uint64_t refs = tb.host_hydroGraphRefs[c];
      // Each shift drops one slot: a word of 0x00010002 takes two shifts to reach zero and counts
      // as two hydrographs.
      while (refs) {
        ++entries[c];
        refs >>= 16;
      }
    }
    // A cell named twice in one list takes two slots. With three from earlier layers the first
    // naming makes four and the second makes five, which is refused.
    if (++entries[c] > 4) {
      frame.fail(kSolverOther, "ERROR %i: More than four hydrographs referencing cell %i", kSolverOther, cells[i]);
      return;
    }
  }
  double area = 0;
  i32 seed = -1;
  const i32 type = tb.hydroGraphTypes[static_cast<std::size_t>(k)];
  // For these two types the area sums dx * dx over the cells whose host_cc_so is not zero. When
  // that gives nothing, the lowest cell of the layer becomes the seed; otherwise the seed stays
  // -1.
  if (type == 31 || type == 34) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t c = static_cast<std::size_t>(cells[i]) - 1;
      if (tb.host_cc_so[c] != 0) area += static_cast<double>(tb.host_cc_dx[c]) * static_cast<double>(tb.host_cc_dx[c]);
    }
    if (area != 0.0) {
      log_line("VELIX: Hydrograph[%u] stream area = %g", number, area);
    } else {
      double z = 1e37;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = static_cast<std::size_t>(cells[i]) - 1;
        // The strict comparison keeps the first of several equally low cells.
        if (static_cast<double>(tb.host_cc_z[c]) < z) {
          z = static_cast<double>(tb.host_cc_z[c]);
          seed = static_cast<i32>(c);
        }
      }
      log_line("VELIX: Hydrograph[%u] has seed cell %u with lowest elevation z = %g", number,
               static_cast<unsigned>(seed), z);
    }
  }
  // Pushed for every layer, even when zero, so that the areas, line areas and seed cells can all
  // be found by layer number.
  tb.hydroGraphStreamAreas.push_back(area);
  double lineArea = 0;
  if (type == kHxLineInflow)
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = static_cast<double>(tb.host_cc_dx[static_cast<std::size_t>(cells[i]) - 1]);
      // Uses the share as it will be stored, rounded to four decimals: a 10 m cell with share
      // 0.33333 adds 100 * 0.3333 = 33.33.
      lineArea += dx * dx * std::floor(shares[i] * 10000 + 0.5) / 10000;
    }
  tb.hydroGraphLineAreas.push_back(lineArea);
  // The seed was found in the mesh's numbering, in which the host tables are kept; the state needs
  // its place in its own order.
  tb.hydroGraphSeedCells.push_back(element_order().place(Elements::kCells, seed));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = static_cast<std::size_t>(cells[i]) - 1;
    const std::uint64_t share = static_cast<std::uint64_t>(std::floor(shares[i] * 10000 + 0.5)) & 0xFFFFu;
    // Both words shift together, so a share stays in the same slot as its hydrograph. A cell in
    // layer 1 and then layer 3 holds 0x00010003.
    tb.host_hydroGraphRefs[c] = (tb.host_hydroGraphRefs[c] << 16) | (number & 0xFFFFu);
    tb.host_hydroGraphWeights[c] = (tb.host_hydroGraphWeights[c] << 16) | share;
  }
  // Raised last, so a layer refused above can be given again under the same number.
  tb.hydroGraphLayerCount = k + 1;
}

// The critical section has no name and so shares one lock with every other unnamed one in the
// program: calling this from inside such a section would deadlock. The result goes through v
// because a return may not leave the section.
double hydrograph_value(solvers::GraphRecord& g, double time, const std::vector<double>& groups) {
  double v = 0;
  // One critical section serves every lookup: a graph is started and its times shifted at
  // most once, and its cursor moved by one thread at a time.
#pragma omp critical
  v = solvers::evaluate_graph(g, time, groups);
  return v;
}

}  // namespace kivran::ortis
