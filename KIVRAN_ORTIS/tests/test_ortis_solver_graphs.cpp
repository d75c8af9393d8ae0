// Time series handed to the quadtree library: what each graph keeps and how it is looked
// up, and the hydrograph layers with their stream areas, seed cells and packed shares.

#include <gtest/gtest.h>

#include <functional>

#include "ortis_inputs.h"
#include "solver_fixture.h"

using namespace ortis_test;
namespace ot = kivran::ortis;

namespace {

int32_t add(void (*fn)(int32_t*, int32_t*, int32_t*, double*, double*, int32_t*, int32_t*, double*, int32_t*),
            int32_t type, int32_t interpolation, std::vector<double> t, std::vector<double> v, int32_t trigger = 0,
            int32_t direction = 0, double value = 0, int32_t n = -2) {
  int32_t count = n == -2 ? static_cast<int32_t>(t.size()) : n, err = -1;
  fn(&type, &interpolation, &count, t.data(), v.data(), &trigger, &direction, &value, &err);
  return err;
}

int32_t layer(std::vector<int32_t> cells, std::vector<double> shares) {
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  ortisSolver_addHydroGraphLayer(&n, cells.data(), shares.data(), &err);
  return err;
}

}  // namespace

using OrtisGraphs = SolverTest;

// Step and linear graphs, a series cut where its times stop rising, a missing-level boundary
// made a flat slope, a trigger that shifts its graph, and an unknown interpolation.
TEST_F(OrtisGraphs, GraphsKeptAndLookedUp) {
  Options o;
  o.verbose = 1;
  ASSERT_EQ(o.initialise(), 0);
  ot::Tables& t = model().t;
  std::string console = capture([] {
    EXPECT_EQ(add(ortisSolver_addHydroGraph, 4, 1, {0, 3600, 7200}, {0, 10, 20}), 0);
  });
  EXPECT_TRUE(has(console, "VELIX: Adding hydrograph 1 type 4\nVELIX: Point 0, t = 0 [s], data = 0\n"));
  add(ortisSolver_addHydroGraph, 4, 2, {0, 3600, 7200}, {0, 10, 20});
  const std::vector<double> groups{0, 0};
  EXPECT_EQ(ot::hydrograph_value(t.hydroGraphs[0], 1800, groups), 10);
  EXPECT_EQ(ot::hydrograph_value(t.hydroGraphs[0], 5400, groups), 20);
  EXPECT_EQ(ot::hydrograph_value(t.hydroGraphs[1], 1800, groups), 5);
  EXPECT_EQ(ot::hydrograph_value(t.hydroGraphs[1], 5400, groups), 15);

  console = capture([] { add(ortisSolver_addBoundaryGraph, 2, 2, {0, 10, 10, 20}, {1, 2, 3, 4}); });
  EXPECT_TRUE(has(console, "VELIX: Adding boundaryGraph 1, type = 2\n"));
  EXPECT_TRUE(has(console, "VELIX: WARNING: time data not monotonic, truncating nPoints to 2\n"));
  EXPECT_EQ(t.boundaryGraphs[0].tData, (std::vector<double>{0, 10}));

  console = capture([] { add(ortisSolver_addBoundaryGraph, 1, 2, {0, 10}, {5, -9999.05}); });
  EXPECT_TRUE(has(console, "Replacing HT (level = -9999.0) boundary level defintion with new SLOPE (slope = 0.0) definition"));
  EXPECT_EQ(t.boundaryGraphTypes, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(t.boundaryGraphs[1].data, (std::vector<double>{0, 0}));

  // Started when the second group value reaches 5: its times move on by the lookup time.
  add(ortisSolver_addHydroGraph, 4, 2, {0, 100}, {7, 9}, 2, 1, 5.0);
  kivran::solvers::GraphRecord& g = t.hydroGraphs[2];
  EXPECT_EQ(ot::hydrograph_value(g, 200, {0, 4.9}), 7);
  EXPECT_EQ(ot::hydrograph_value(g, 300, {0, 5.0}), 7);
  EXPECT_EQ(g.tData, (std::vector<double>{300, 400}));
  EXPECT_EQ(ot::hydrograph_value(g, 350, {0, 0}), 8);

  add(ortisSolver_addHydroTracerGraph, 0, 3, {0, 10}, {1, 2});
  kivran::solvers::GraphRecord& odd = t.hydroTracerGraphs[0];
  EXPECT_EQ(ot::hydrograph_value(odd, -1, groups), 1);
  EXPECT_EQ(ot::hydrograph_value(odd, 5, groups), 0);
  EXPECT_EQ(ot::hydrograph_value(odd, 10, groups), 2);

  // Counts below what a series can hold are refused; the shear stress is then unset.
  console = capture([] { EXPECT_EQ(add(ortisSolver_addBoundaryTracerGraph, 0, 1, {0}, {0}, 0, 0, 0, -3), 3999); });
  EXPECT_TRUE(has(console, "ERROR 3999: nPoints must be >= 0"));
  EXPECT_TRUE(t.boundaryTracerGraphs.empty());
  double times[2] = {0, 60}, sx[2] = {1, 2}, sy[2] = {3, 4};
  int32_t n = 2, err = -1;
  ortisSolver_setUniformShearStressVectorgraph(&n, times, sx, sy, &err);
  EXPECT_TRUE(t.hasShearStress);
  n = 0;
  console = capture([&] { ortisSolver_setUniformShearStressVectorgraph(&n, times, sx, sy, &err); });
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(has(console, "VELIX: Setting ShearShressVectorgraph, nPoints =    0\nVELIX: ERROR 3999: nPoints must be > 0\n"));
  EXPECT_FALSE(t.hasShearStress);
}

// Layers: a source area's stream area from its stream cells, else its lowest cell; shares
// packed newest lowest; and the refusals that store nothing.
TEST_F(OrtisGraphs, HydrographLayers) {
  Options o(5, 0, 0);
  ASSERT_EQ(o.initialise(), 0);
  std::vector<int32_t> none(5, -1), so{0, 1, 1, 0, 0};
  std::vector<real> dx{2, 2, 1, 1, 1}, z{3, 2, 1, 1, 0.5f}, zero(5, 0);
  int32_t err = -1;
  capture([&] {
    ortisSolver_setCellMeshZH(none.data(), none.data(), none.data(), none.data(), none.data(), none.data(), none.data(),
                              none.data(), none.data(), none.data(), so.data(), dx.data(), zero.data(), zero.data(),
                              z.data(), zero.data(), &err);
  });
  ot::Tables& t = model().t;
  for (int32_t type : {31, 31, 34, 4, 4}) add(ortisSolver_addHydroGraph, type, 2, {0, 1}, {0, 1});

  std::string console = capture([] { EXPECT_EQ(layer({1, 2, 3}, {1, 0.5, 0.25}), 0); });
  EXPECT_TRUE(has(console, "VELIX: Adding hydrograph layer 1\nVELIX: VELIX: Hydrograph[1] stream area = 5\n"));
  console = capture([] { EXPECT_EQ(layer({1, 4, 3}, {6.5535, 0, 1}), 0); });
  EXPECT_EQ(t.hydroGraphStreamAreas[1], 1.0);
  // No stream cell: the lowest listed cell.
  console = capture([] { EXPECT_EQ(layer({1, 4, 5}, {1, 1, 1}), 0); });
  EXPECT_TRUE(has(console, "VELIX: VELIX: Hydrograph[3] has seed cell 4 with lowest elevation z = 0.5\n"));
  EXPECT_EQ(t.hydroGraphSeedCells, (std::vector<int32_t>{-1, -1, 4}));
  EXPECT_EQ(t.host_hydroGraphRefs[0], 0x000100020003ull);
  EXPECT_EQ(t.host_hydroGraphWeights[0], (10000ull << 32) | (65535ull << 16) | 10000ull);
  EXPECT_EQ(t.host_hydroGraphWeights[1], 5000ull);

  struct Case {
    std::vector<int32_t> cells;
    std::vector<double> shares;
    const char* line;
  };
  const Case refusals[] = {{{6}, {1}, "ERROR 3999: Hydrograph layer 4 cell 6 is not in the mesh"},
                           {{0}, {1}, "ERROR 3999: Hydrograph layer 4 cell 0 is not in the mesh"},
                           {{2}, {6.6}, "ERROR 3999: Hydrograph layer 4 share 6.6 of cell 2 is outside 0 to 6.5535"},
                           {{2}, {-0.1}, "ERROR 3999: Hydrograph layer 4 share -0.1 of cell 2 is outside 0 to 6.5535"},
                           {{3, 3, 3}, {1, 1, 1}, "ERROR 3999: More than four hydrographs referencing cell 3"}};
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.line);
    console = capture([&] { EXPECT_EQ(layer(c.cells, c.shares), 3999); });
    EXPECT_TRUE(has(console, c.line)) << console;
    EXPECT_EQ(t.hydroGraphLayerCount, 3);
    EXPECT_EQ(t.host_hydroGraphRefs[1], 0x0001ull);
    EXPECT_EQ(t.hydroGraphStreamAreas.size(), 3u);
  }
  // A third and fourth entry on cell 3 are still taken; the layer after the last hydrograph is not.
  EXPECT_EQ(layer({3, 3}, {1, 1}), 0);
  EXPECT_EQ(t.host_hydroGraphRefs[2], 0x0001000200040004ull);
  EXPECT_EQ(layer({5}, {1}), 0);
  console = capture([] { EXPECT_EQ(layer({5}, {1}), 3999); });
  EXPECT_TRUE(has(console, "ERROR 3999: Hydrograph layer 6 has no hydrograph"));
}
