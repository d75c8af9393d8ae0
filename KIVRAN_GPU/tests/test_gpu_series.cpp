// Time series and the layers that tie cells to them, and the points a model samples.

#include "gpu_fixture.h"
#include "gpu_inputs.h"

using namespace gpu_test;

namespace {

// Fixture that builds a model before the test body; its helpers wrap the gpuAdd calls and return
// the error flag. The flag starts at -1, so a call that never wrote it could not pass for 0
// (accepted) or 1 (refused).
class GpuSeries : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    Options o;
    o.i[14] = 1, o.i[15] = 1, o.i[0] = 1;  // index and weight layers; points echoed
    // A fatal failure here keeps the test body from running, so the tests can rely on an existing
    // model.
    ASSERT_EQ(cpu_model(o), 0);
  }
  I hydrograph(I type, I interpolation, std::vector<real> t, std::vector<real> v, I trigger = 0, I direction = 0,
               real value = 0) {
    // The count is taken before the padding below. An empty series then still has a real element
    // behind data() while nPoints is 0, and the padding is not counted as a point. The vectors
    // come in by value, so the caller's copies stay unpadded.
    I n = static_cast<I>(t.size());
    t.push_back(0), v.push_back(0);
    I e = -1;
    gpuAddHydrograph(&type, &interpolation, &n, t.data(), v.data(), &trigger, &direction, &value, &e);
    return e;
  }
  I graph(I type, std::vector<real> t, std::vector<real> v) {
    I n = static_cast<I>(t.size()), lin = 2, none = 0, e = -1;
    real f = 0;
    gpuAddBoundaryLevelgraph(&type, &lin, &n, t.data(), v.data(), &none, &none, &f, &e);
    return e;
  }
  I group(std::vector<I> cols, std::vector<I> rows) {
    I n = static_cast<I>(cols.size()), mode = 1, e = -1;
    // Sized from cols before the padding, which gives the points type 1; the extra 0 lies beyond
    // the count passed in.
    std::vector<I> types(cols.size(), 1);
    cols.push_back(0), rows.push_back(0), types.push_back(0);
    gpuAddEvaluationGroup(&n, &mode, cols.data(), rows.data(), types.data(), &e);
    return e;
  }
  I err = -1;
};

}  // namespace

TEST_F(GpuSeries, HydrographChecks) {
  struct Case {
    I type, interpolation;
    std::vector<real> t;
    I trigger;
    const char* line;  // nullptr: accepted
  } cases[] = {
      {31, 2, {0, 10}, 0, nullptr},
      {99, 2, {0, 10}, 0, "ERROR: gpu_bc_type 99 unkown"},
      {11, 3, {0, 10}, 0, "ERROR: interpolationType 3 unkown"},
      {11, 2, {}, 0, "ERROR: nPoints must be > 0"},
      {11, 2, {0, real(0.0000005), 10}, 0, "ERROR: tData not monotonically increasing"},
      {11, 2, {0, real(0.000001), 10}, 0, nullptr},
      {11, 2, {0, 10, 5}, 0, "ERROR: tData not monotonically increasing"},
      {11, 2, {0, 10}, 3, "ERROR: triggerIndex 3 is greater than number of evaluation groups added (2)"},
      {11, 2, {0, 10}, 2, nullptr},
      {34, 1, {5}, -4, nullptr},
  };
  // Two groups make trigger index 2 the last valid one and 3 the first to be refused.
  ASSERT_EQ(group({3}, {3}), 0);
  ASSERT_EQ(group({4}, {4}), 0);
  int stored = 0;
  for (const Case& c : cases) {
    mark();
    std::vector<real> v(c.t.size(), 1);
    EXPECT_EQ(hydrograph(c.type, c.interpolation, c.t, v, c.trigger), c.line ? 1 : 0) << c.type;
    if (c.line) EXPECT_EQ(lines().back(), c.line);
    // A refused hydrograph must leave the table as it was, so the expected count grows with
    // accepted cases alone.
    stored += c.line ? 0 : 1;
    EXPECT_EQ(state().nHydrographs(), stored);
  }
  // The accepted cases are the first, sixth, ninth and tenth, so slot 2 holds the one given
  // trigger index 2. It is stored from zero, as 1, and starts untriggered.
  EXPECT_EQ(state().hydrographs[2].triggerIndex, 1);
  EXPECT_FALSE(state().hydrographs[2].triggered);
  EXPECT_TRUE(state().hydrographs[3].triggered);  // a negative index is no trigger
  mark();
  // Four cases were accepted, so this one is logged as number 5.
  hydrograph(21, 2, {0, 3600}, {1, real(2.5)});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Adding hydrograph number     5, gpu_bc_type = 21, interpolationType = 2, nPoints =    2",
                         "                              triggerIndex =   0, triggerDirection = 0, triggerValue = 0",
                         "Point 0, t = 0 [s], data = 1", "Point 1, t = 3600 [s], data = 2.5"}));
  // The table holds 65535.
  state().hydrographs.resize(65535);
  // The one-point series is valid in itself, as IndexAndWeightLayers shows, so the full table is
  // what refuses it.
  EXPECT_EQ(hydrograph(11, 2, {0}, {1}), 1);
  EXPECT_EQ(lines().back(), "ERROR: Number of hydrographs exceeded. Maximum is 65535.");
}

TEST_F(GpuSeries, BoundaryLevelGraphs) {
  // One value of -9999.05 changes the whole graph: type 1 is stored as type 2 and all three levels
  // become 0, the ordinary 2 and 3 included, while the times stay. The -9998.8 of the next graph
  // is taken as a plain level.
  EXPECT_EQ(graph(1, {0, 10, 20}, {2, real(-9999.05), 3}), 0);
  EXPECT_EQ(graph(1, {0, 10}, {2, real(-9998.8)}), 0);
  mark();
  // The number in the log is the stored count plus one, and it is printed before the type is
  // checked. A refused graph therefore shows as 3 although two are stored.
  EXPECT_EQ(graph(3, {0}, {1}), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Adding boundary level graph number     3, gpu_bc_type =  3, interpolationType = 2, nPoints =    1",
                         "ERROR: gpu_bc_type 3 unkown"}));
  // A reference to the live vector, so the size check after the next refused call sees the current
  // state.
  const auto& g = state().boundaryLevelGraphs;
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].gpu_bc_type, 2);
  EXPECT_EQ(g[0].data, std::vector<real>(3, real(0)));
  EXPECT_EQ(g[0].tData[2], real(20));
  EXPECT_EQ(g[1].gpu_bc_type, 1);
  EXPECT_EQ(g[1].data[1], real(-9998.8));
  // A graph without points is refused as a hydrograph is, and not stored.
  EXPECT_EQ(graph(2, {}, {}), 1);
  EXPECT_EQ(lines().back(), "ERROR: nPoints must be > 0");
  EXPECT_EQ(g.size(), 2u);
  state().boundaryLevelGraphs.resize(254);
  EXPECT_EQ(graph(2, {0}, {0}), 1);
  EXPECT_EQ(lines().back(), "ERROR: Number of Boundary Level Graphs exceeded. Maximum is 254.");
}

TEST(GpuTimeSeriesValue, StepLinearOnePointAndTrigger) {
  using kivran::gpu::TimeSeries;
  auto series = [](int interpolation, std::vector<real> t, std::vector<real> v) {
    TimeSeries s;
    s.interpolationType = interpolation;
    s.tData = t, s.data = v;
    return s;
  };
  // Outside its times a linear series holds its end values. A step series gives the first value
  // before the first time, the value at the segment's end within a segment (2 from 0 up to 3600)
  // and 0 from the last time on.
  struct Case {
    int interpolation;
    double t, expected;
  } cases[] = {{2, -10, 1}, {2, 1800, 1.5}, {2, 3600, 2},  {2, 7200, 2}, {1, -10, 1},
               {1, 0, 2},   {1, 1800, 2},   {1, 3600, 0}, {1, 7200, 0}};
  for (const Case& c : cases) {
    // Built anew for each case, because evaluation keeps its place in the series and one case
    // could affect the next.
    TimeSeries s = series(c.interpolation, {0, 3600}, {1, 2});
    EXPECT_EQ(kivran::gpu::time_series_value(s, real(c.t), nullptr, 0), real(c.expected)) << c.interpolation << " " << c.t;
  }
  // Rising and falling times walk the segments from the last one used.
  TimeSeries walk = series(2, {0, 10, 20, 30}, {0, 10, 40, 0});
  // The order jumps forwards and back on purpose, over one shared series. The expected values are
  // 5, 20, 25, 4 and 1; for example 25 lies halfway from 40 down to 0.
  for (double t : {5.0, 25.0, 15.0, 29.0, 1.0})
    EXPECT_NEAR(static_cast<double>(kivran::gpu::time_series_value(walk, real(t), nullptr, 0)),
                t < 10 ? t : t < 20 ? 10 + 3 * (t - 10) : 40 - 4 * (t - 20), 1e-4) << t;
  // With a single point the step rule for late times does not apply: the value is 7 before, at and
  // after time 100, not 0.
  TimeSeries one = series(1, {100}, {7});
  for (double t : {0.0, 100.0, 1e6}) EXPECT_EQ(kivran::gpu::time_series_value(one, real(t), nullptr, 0), real(7));

  // Waits on group 1 for a value of 2.0 rising; the times then count from the trigger.
  TimeSeries trig = series(2, {0, 1000}, {3, 5});
  // Set directly on the series, the group index counts from zero, unlike the argument of
  // gpuAddHydrograph, which counts from one.
  trig.triggerIndex = 0, trig.triggerDirection = 1, trig.triggerValue = 2, trig.triggered = false;
  real group = real(1.9);
  // 1.9 is below 2, so the series has not fired and gives its first value, even though 4000 is far
  // past its last time of 1000.
  EXPECT_EQ(kivran::gpu::time_series_value(trig, 4000, &group, 1), real(3));
  EXPECT_EQ(kivran::gpu::time_series_value(trig, 4000, &group, 0), real(3));  // no group values yet
  group = 2;
  // The group reaches 2 and the series fires at 5000, which becomes its time zero. At 5500 it is
  // halfway from 3 to 5, so 4, and at 6000 it reaches 5.
  EXPECT_EQ(kivran::gpu::time_series_value(trig, 5000, &group, 1), real(3));
  EXPECT_EQ(kivran::gpu::time_series_value(trig, 5500, &group, 1), real(4));
  group = 0;  // once fired it stays so
  EXPECT_EQ(kivran::gpu::time_series_value(trig, 6000, &group, 1), real(5));
  // Firing moves the stored times themselves, from {0, 1000} to {5000, 6000}. A second firing
  // would move them again, so this also shows it happened once.
  EXPECT_EQ(trig.tData, (std::vector<real>{5000, 6000}));
}

TEST_F(GpuSeries, IndexAndWeightLayers) {
  // Seven hydrographs make 7 the highest valid index and 8 the first refused.
  for (int k = 0; k < 7; ++k) ASSERT_EQ(hydrograph(11, 2, {0}, {1}), 0);
  auto five = layer<I>(5), seven = layer<I>(7);
  seven[cell(2, 3)] = 0;
  gpuAddHydrographMap(five.data(), &err);
  mark();
  gpuAddHydrographMap(seven.data(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Adding hydrograph index layer 2 ...",
                                               "Hydrograph     7 referenced by        107 cells",
                                               "Zero hydrograph referenced by 1 cells"}));
  // Two layers share one 32-bit entry: the first in the upper 16 bits, the second in the lower.
  // Hydrographs 5 and 7 give 5 * 65536 + 7 = 327687, and the zero cell leaves the lower half 0
  // without touching the upper.
  EXPECT_EQ(state().hyetographIndexMap[cell(4, 9)], 5u * 65536 + 7);
  EXPECT_EQ(state().hyetographIndexMap[cell(2, 3)], 5u * 65536);
  auto eight = layer<I>(8);
  gpuAddHydrographMap(eight.data(), &err);
  EXPECT_EQ(lines().back(), "ERROR: Hydrograph number 8 not in range [0..7]");
  // The refused layer of eights took no slot, so two more layers still fit and the next one is the
  // fifth.
  gpuAddHydrographMap(five.data(), &err);
  gpuAddHydrographMap(five.data(), &err);
  ASSERT_EQ(err, 0);
  gpuAddHydrographMap(five.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: Number of hydrograph index layers exceeded. Maximum is 4.");
  EXPECT_EQ(state().nHyetographIndexLayers, 4);

  auto half = layer<real>(real(0.5)), full = layer<real>(real(1.0000005));
  gpuAddHydrographWeights(half.data(), &err);
  gpuAddHydrographWeights(full.data(), &err);
  ASSERT_EQ(err, 0);
  // A weight is stored as a byte on a scale of 255: 0.5 becomes 127.5 and is rounded to 128, and
  // 1.0000005 is accepted as 255. The first layer takes the higher byte.
  EXPECT_EQ(state().hyetographWeightMap[cell(6, 6)], 128u * 256 + 255);
  EXPECT_NEAR(128.0 / 255, 0.50196, 1e-5);
  // One cell at 1.00001 is beyond the tolerance and refuses the whole layer, so the count stays at
  // 2.
  full[cell(3, 3)] = real(1.00001);
  gpuAddHydrographWeights(full.data(), &err);
  EXPECT_EQ(lines().back(), "ERROR: Hydrograph weight data not in range [0..1]");
  EXPECT_EQ(state().nHyetographWeightLayers, 2);
}

TEST_F(GpuSeries, StreamOrderBelowTheSeedMark) {
  auto order = layer<I>(3);
  order[cell(1, 1)] = 65534;
  gpuSetStreamOrder(order.data(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(state().streamOrder[cell(1, 1)], 65534u);
  for (I bad : {-1, 65535}) {
    // One bad cell is enough for a refusal. The check after the loop finds the earlier 3 still
    // there, so a refused layer does not overwrite the stored one.
    order[cell(7, 10)] = bad;
    mark();
    gpuSetStreamOrder(order.data(), &err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"ERROR: streamOrder must be in range 0..65534"});
  }
  EXPECT_EQ(state().streamOrder[cell(7, 10)], 3u);
}

TEST_F(GpuSeries, PlotOutputPointsOncePerModel) {
  // Points are (column, row) pairs: (1, 1), (9, 6) and (10, 3). The last draws a warning but no
  // error.
  I n = 3, cols[] = {1, 9, 10}, rows[] = {1, 6, 3}, types[] = {1, 2, 3};
  gpuAddPlotOutput(&n, cols, rows, types, &err);
  ASSERT_EQ(err, 0);
  // Column 1 is on the grid; column 10 of a row of 12 is not.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Number plot output points = 3",
                                               "WARNING: Plot output point 2, (10, 3) type 3 is off grid",
                                               "Copying plot output data to device 0 ..."}));
  const auto& s = state();
  EXPECT_EQ(s.field<I>(0, kg::fpoJ)[1], 9);
  EXPECT_EQ(s.field<I>(0, kg::fpoI)[1], 6);
  EXPECT_EQ(s.field<real>(0, kg::fpoValues)[2], real(0));
  // Columns and rows are swapped here, so if the second call did overwrite the points, column 6
  // would show in place of 9.
  gpuAddPlotOutput(&n, rows, cols, types, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lines().back(), "ERROR: plot output already set");
  EXPECT_EQ(s.field<I>(0, kg::fpoJ)[1], 9);
}

TEST_F(GpuSeries, EvaluationGroupsFollowOneAnother) {
  EXPECT_EQ(group({1, 2, 3}, {2, 2, 2}), 0);
  // An off-grid point warns but still counts. Column 1 is off grid for an evaluation point of type
  // 1, although a plot point of type 1 may lie there.
  EXPECT_TRUE(logged("WARNING: Evaluation point 0, (1, 2) type 1 is off grid"));
  mark();
  EXPECT_EQ(group({9, 4}, {6, 5}), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{"Adding evaluation group 2 with 2 points"});
  EXPECT_EQ(group({}, {}), 1);
  EXPECT_EQ(lines().back(), "ERROR: nPoints must be > 0");
  const auto& s = state();
  EXPECT_EQ(s.nEvaluationGroups(), 2);
  // The groups lie end to end in shared arrays: points 0 to 2 belong to the first and 3 to 4 to
  // the second. The refused empty group added nothing.
  EXPECT_EQ(s.evaluationPointJ.count(), 5);
  EXPECT_EQ(s.evaluationPointJ[3], 9);
  EXPECT_EQ(s.evaluationPointI[4], 5);
  // Trigger index 2 names the second group.
  EXPECT_EQ(hydrograph(11, 2, {0, 10}, {1, 2}, 2, 1, 1), 0);
  EXPECT_EQ(s.hydrographs[0].triggerIndex, 1);
}
