// The pre-run: stream cells counted per hydrograph, seed cells for source-area inflows,
// and what the host collected carried to the slab.

#include "gpu_fixture.h"
#include "gpu_inputs.h"

using namespace gpu_test;

namespace {

class GpuPreRun : public GpuTest {
 protected:
  I model(bool indexed) {
    Options o;
    o.i[14] = indexed ? 1 : 0;
    return cpu_model(o);
  }
  void hydrograph(I type) {
    I lin = 2, n = 1, none = 0;
    real t = 0, v = 1, f = 0;
    gpuAddHydrograph(&type, &lin, &n, &t, &v, &none, &none, &f, &err);
    ASSERT_EQ(err, 0);
  }
  I pre_run() {
    I e = -1;
    gpuPreRun(z.data(), &e);
    return e;
  }
  // Bed levels that fall along the rows and rise along them, lowest at (row 6, position 2).
  std::vector<real> z = [] {
    std::vector<real> l(kCells);
    for (int x = 0; x < kNx; ++x)
      for (int y = 0; y < kNy; ++y) l[cell(x, y)] = real(50 - 3 * x + y);
    return l;
  }();
  I err = -1;
};

}  // namespace

TEST_F(GpuPreRun, WithoutSourceAreaHydrographsNoSeed) {
  ASSERT_EQ(model(false), 0);
  hydrograph(11);
  auto order = layer<I>(0);
  order[cell(3, 3)] = 2;
  gpuSetStreamOrder(order.data(), &err);
  mark();
  ASSERT_EQ(pre_run(), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Copying active index layer to device 0 memory ... ",
                                               "Copying stream order to 0 ...",
                                               "Copying 1 hyetographTypes to device 0 ...",
                                               "Copying boundaryLevelGraphTypes to device 0 ...",
                                               "Copying switches (0x00000000) to device 0 memory ... "}));
  const auto& s = state();
  EXPECT_TRUE(s.preRunDone);
  EXPECT_EQ(s.streamCellCounts[0], 1);  // without indexing every stream cell is hydrograph 1's
  EXPECT_EQ(s.field<I>(0, kg::fhyetographType)[1], 11);
  EXPECT_EQ(s.field<I>(0, kg::fso)[3 * 16 + 3], 2);
  // No types were added: no device copies of the tables.
  EXPECT_EQ(s.dc[0].materialTypes, nullptr);
  EXPECT_EQ(s.dc[0].soilTypes, nullptr);
}

TEST_F(GpuPreRun, StreamCellsPerHydrographAndSeedsOfTheOthers) {
  ASSERT_EQ(model(true), 0);
  for (I type : {31, 34, 11, 31}) hydrograph(type);
  // Layer 1: hydrograph 1 in rows 2-3, hydrograph 2 in rows 4-6 (interior); layer 2: 3 everywhere.
  auto first = layer<I>(0), second = layer<I>(3);
  for (int x = 0; x < kNx; ++x)
    for (int y = 0; y < kNy; ++y) first[cell(x, y)] = x <= 3 ? 1 : 2;
  first[cell(4, 5)] = 4;
  gpuAddHydrographMap(first.data(), &err);
  gpuAddHydrographMap(second.data(), &err);
  auto order = layer<I>(0);
  order[cell(2, 4)] = 1, order[cell(3, 8)] = 2, order[cell(0, 0)] = 5;  // (0, 0) is in the ring
  gpuSetStreamOrder(order.data(), &err);
  auto active = layer<I>(0);
  active[cell(6, 2)] = 255;  // the lowest cell sealed: the seed is the next lowest
  gpuSetActiveLayer(active.data(), &err);
  ASSERT_EQ(err, 0);
  mark();
  ASSERT_EQ(pre_run(), 0);
  const auto l = lines();
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], "Hyetograph[1] referenced by 2 stream cells");
  EXPECT_EQ(l[1], "Hyetograph[2] (type SA_DEFAULT|SA_PROPORTION_TO_DEPTH) referenced by 0 stream cells, finding seed "
                  "cell of lowest elevation ...");
  // Row 6 holds the lowest levels: 34 at position 2 (sealed), then 35 at position 3.
  EXPECT_EQ(l[2], " ... lowest elevation of 35 found at (7, 4) for Hyetograph[2] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH)");
  EXPECT_EQ(l[3], "Hyetograph[4] (type SA_DEFAULT|SA_PROPORTION_TO_DEPTH) referenced by 0 stream cells, finding seed "
                  "cell of lowest elevation ...");
  EXPECT_EQ(l[4], " ... lowest elevation of 43 found at (5, 6) for Hyetograph[4] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH)");
  const auto& s = state();
  EXPECT_EQ(s.streamCellCounts[0], 2);
  EXPECT_EQ(s.streamCellCounts[1], 0);
  EXPECT_EQ(s.streamCellCounts[2], 2);  // the second layer's hydrograph 3
  EXPECT_EQ(s.streamCellCounts[3], 0);
  EXPECT_EQ(s.streamOrder[cell(6, 3)], 65535u);
  EXPECT_EQ(s.streamOrder[cell(4, 5)], 65535u);
  EXPECT_EQ(s.field<std::uint32_t>(0, kg::fso)[6 * 16 + 3], 65535u);
  EXPECT_EQ(s.field<std::uint64_t>(0, kg::fhyetographIndexLayer)[4 * 16 + 5], 4u * 65536 + 3);
  EXPECT_EQ(s.field<std::uint32_t>(0, kg::fa)[6 * 16 + 2], 255u);
  EXPECT_EQ(std::vector<I>(s.field<I>(0, kg::fhyetographType), s.field<I>(0, kg::fhyetographType) + 5),
            (std::vector<I>{0, 31, 34, 11, 31}));
  EXPECT_TRUE(logged("Copying 2 hydrograph index layers to device 0 ..."));
  EXPECT_TRUE(logged("Copying switches (0x00000020) to device 0 memory ... "));
}

TEST_F(GpuPreRun, TiesGoToTheFirstRowThenTheFirstPosition) {
  ASSERT_EQ(model(false), 0);
  hydrograph(31);
  hydrograph(34);  // without indexing: never a stream cell of its own
  std::fill(z.begin(), z.end(), real(5e6));  // no ceiling on bed levels
  z[cell(5, 7)] = z[cell(5, 3)] = z[cell(6, 2)] = real(2e6);
  auto order = layer<I>(0);
  order[cell(3, 3)] = 1;
  gpuSetStreamOrder(order.data(), &err);
  mark();
  ASSERT_EQ(pre_run(), 0);
  EXPECT_EQ(lines()[0], "Hyetograph[1] referenced by 1 stream cells");
  EXPECT_EQ(lines()[2], " ... lowest elevation of 2e+06 found at (6, 4) for Hyetograph[2] (type "
                        "SA_DEFAULT/SA_PROPORTION_TO_DEPTH)");
  EXPECT_EQ(state().streamOrder[cell(5, 3)], 65535u);
  EXPECT_EQ(state().streamCellCounts[1], 0);
}

// A source-area hydrograph that no active interior cell takes would lose its inflow.
TEST_F(GpuPreRun, SourceAreaWithoutAnyActiveCellIsRefused) {
  ASSERT_EQ(model(true), 0);
  hydrograph(31);
  hydrograph(34);
  auto map = layer<I>(1);
  map[cell(4, 4)] = 2;
  gpuAddHydrographMap(map.data(), &err);
  auto active = layer<I>(0);
  active[cell(4, 4)] = 255;  // the one cell of hydrograph 2 is sealed
  gpuSetActiveLayer(active.data(), &err);
  ASSERT_EQ(err, 0);
  mark();
  EXPECT_EQ(pre_run(), 1);
  EXPECT_EQ(lines().back(), "ERROR: Hyetograph[2] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH) is referenced by no active "
                            "cell - no seed cell for its inflow");
  EXPECT_FALSE(state().preRunDone);
  // No seed was marked, not even hydrograph 1's, and nothing is in (0, 0).
  for (std::uint32_t o : state().streamOrder) EXPECT_EQ(o, 0u);
}

TEST_F(GpuPreRun, TypeTablesAndEvaluationPointsCarried) {
  Options o;
  o.i[12] = 1;
  ASSERT_EQ(cpu_model(o), 0);
  real f = real(0.2), n = real(0.04), zero = 0, table[8] = {}, param[8] = {1, 2};
  gpuAddMaterialType(&f, &n, &zero, &zero, table, table, &err);
  gpuAddMaterialType(&f, &n, &zero, &zero, table, table, &err);
  I kind = 1, three = 3, mode = 2, cols[] = {3, 4, 5}, rows[] = {3, 3, 4}, types[] = {1, 1, 2};
  gpuAddSoilType(&kind, param, &err);
  gpuAddEvaluationGroup(&three, &mode, cols, rows, types, &err);
  ASSERT_EQ(err, 0);
  mark();
  ASSERT_EQ(pre_run(), 0);
  EXPECT_TRUE(logged("Copying 2 material types to device 0 ... "));
  EXPECT_TRUE(logged("Copying 1 soil types to device 0 ... "));
  EXPECT_TRUE(logged("Copying evaluation group data to device 0 ..."));
  const auto& s = state();
  EXPECT_EQ(s.dc[0].materialTypes[1].manningsN, real(0.04));
  EXPECT_EQ(s.dc[0].soilTypes[0].param[1], real(2));
  EXPECT_EQ(s.dc[0].switches, 0x8u);
  EXPECT_EQ(s.field<I>(0, kg::fevalPointI)[2], 4);
  EXPECT_EQ(s.evaluationGroupValues.size(), 1u);
  // A second pre-run replaces its copies.
  const int held = s.liveAllocations;
  ASSERT_EQ(pre_run(), 0);
  EXPECT_EQ(s.liveAllocations, held);
}

TEST_F(GpuPreRun, FailedAllocationReleasesTheModel) {
  ASSERT_EQ(model(false), 0);
  I one = 1, col = 3, row = 3;
  gpuAddEvaluationGroup(&one, &one, &col, &row, &one, &err);
  kg::fail_allocation_for_test(4);
  mark();
  EXPECT_EQ(pre_run(), 1);
  EXPECT_EQ(lines().back(), "ERROR: Memory allocation failure - evaluation group data fields");
  const auto& s = state();
  EXPECT_EQ(s.liveAllocations, 0);
  EXPECT_EQ(s.nDevices, 0);
  EXPECT_FALSE(s.initialised);
  EXPECT_FALSE(s.preRunDone);
  EXPECT_EQ(s.nEvaluationGroups(), 0);
  EXPECT_TRUE(s.cellCodes.empty());
}
