// Point inputs name a cell by its row along ny first and its column along nx: every
// export that takes points is checked on a grid with more rows than columns, with
// points off the diagonal and on every slab, against the fields pulled from the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kivran_testing.h"
#include "velix_model.h"

using namespace velix_test;
namespace kt = kivran::testing;

namespace {

// A tilted lake over a bumpy bed on 16 columns (along nx, split among the slabs) by
// 27 rows (along ny): the water sloshes both ways, so neighbouring cells differ.
ModelSetup tall_lake(int slabs) {
  ModelSetup s;
  s.nx = 16;
  s.ny = 27;
  s.slabs = slabs;
  s.scheme = 4;
  s.timestep = 0.02;
  s.plotTimes = 5;
  s.plotStart = 0.0;
  s.plotInterval = 0.2;
  s.terrain([](int x, int y) {
    const double bed = 0.1 * std::sin(0.9 * x) + 0.05 * std::cos(0.7 * y);
    const double level = 1.0 + 0.01 * y + 0.02 * x;
    return std::pair<double, double>{bed, level - bed};
  });
  return s;
}

// Cells by the model builder's (x along nx, y along ny): rows beyond the column count,
// no point on the diagonal, each of the three slabs (columns 2-5, 6-9, 10-13) watched.
struct Xy {
  int x, y;
};
const std::vector<Xy> kWatched = {{3, 17}, {6, 4},  {9, 20}, {10, 11}, {5, 13}, {7, 19},
                                  {2, 24}, {13, 2}, {8, 6},  {12, 22}, {11, 3}};

}  // namespace

class PointNumbering : public ::testing::TestWithParam<int> {};

// Plot output and evaluation groups (0-based) and SX points (1-based) report the
// values of the cells the pulled grids hold at the same row and column.
TEST_P(PointNumbering, PointValuesAreThoseOfThePulledGrid) {
  ModelSetup s = tall_lake(GetParam());
  ASSERT_EQ(initialise(s), 0);
  const std::size_t P = kWatched.size();
  std::vector<int> rows, cols, rows1, cols1, levelType(P, 10), node(P, 1);
  for (const Xy& c : kWatched) {
    rows.push_back(c.y);
    cols.push_back(c.x);
    rows1.push_back(c.y + 1);
    cols1.push_back(c.x + 1);
  }
  int n = static_cast<int>(P), err = 0;
  velixAddPlotOutput(&n, rows.data(), cols.data(), levelType.data(), &err);
  ASSERT_EQ(err, 0);
  velixAddSx(&n, rows1.data(), cols1.data(), node.data(), &err);
  ASSERT_EQ(err, 0);
  // Groups of cell levels (type 9) and depths (type 2): a weighted sum, a maximum, a minimum.
  std::vector<real> weights, zr(P, real(-100)), depths(3 * P, 0), factors(3 * P, 1);
  for (std::size_t p = 0; p < P; ++p) weights.push_back(static_cast<real>(1 + p));
  std::vector<int> depthType(P, 2), cellLevelType(P, 9);
  const std::vector<real> ones(P, 1);
  struct GroupCall {
    int kind;
    std::vector<int>* type;
    const std::vector<real>* weight;
  };
  const std::vector<GroupCall> groups = {{1, &cellLevelType, &weights}, {3, &cellLevelType, &ones},
                                         {4, &depthType, &ones}};
  for (const GroupCall& g : groups) {
    int kind = g.kind;
    std::vector<real> w = *g.weight;
    velixAddEvaluationGroup(&n, &kind, rows.data(), cols.data(), w.data(), zr.data(), depths.data(),
                            factors.data(), g.type->data(), &err);
    ASSERT_EQ(err, 0);
  }
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);

  // The level of every output time, pulled when the run stops there.
  std::vector<std::vector<real>> levels = {pull(s).level};
  std::vector<double> po(P * 5, -5.0);
  for (int k = 1; k < 5; ++k) {
    double tEnd = 0.2 * k, tMax = 0, dtRun = 0;
    velixRunModel(&tEnd, po.data(), &tMax, &dtRun, &err);
    ASSERT_EQ(err, 0);
    ASSERT_DOUBLE_EQ(tEnd, 0.2 * k);
    levels.push_back(pull(s).level);
  }
  bool moved = false;
  for (std::size_t p = 0; p < P; ++p) {
    const std::size_t c = s.at(kWatched[p].x, kWatched[p].y);
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(po[k + 5 * p], static_cast<double>(levels[k][c])) << "point " << p << " time " << k;
      if (levels[k][c] != levels[0][c]) moved = true;
    }
  }
  EXPECT_TRUE(moved) << "the fixture must change its levels between output times";

  const Fields f = pull(s);
  double sum = 0, highest = -1e37, lowest = 1e37;
  int highestAt = 0, lowestAt = 0;
  for (std::size_t p = 0; p < P; ++p) {
    const std::size_t c = s.at(kWatched[p].x, kWatched[p].y);
    const double level = static_cast<double>(s.zc[c] + f.h[c]);
    sum += static_cast<double>(weights[p]) * level;
    if (level > highest) {
      highest = level;
      highestAt = static_cast<int>(p) + 1;
    }
    if (static_cast<double>(f.h[c]) < lowest) {
      lowest = static_cast<double>(f.h[c]);
      lowestAt = static_cast<int>(p) + 1;
    }
  }
  std::vector<real> values(3, real(-5));
  std::vector<int> index(3, -5);
  velixPullEvaluationGroupData(values.data(), index.data());
  const double tol = sizeof(real) == 8 ? 1e-12 : 1e-5;
  EXPECT_NEAR(static_cast<double>(values[0]), sum, tol * sum);
  EXPECT_NEAR(static_cast<double>(values[1]), highest, tol);
  EXPECT_EQ(index[1], highestAt);
  EXPECT_NEAR(static_cast<double>(values[2]), lowest, tol);
  EXPECT_EQ(index[2], lowestAt);

  std::vector<real> depth(P, real(-1)), faces(4 * P, real(-1));
  velixPullSxDepths(depth.data(), faces.data(), nullptr);
  for (std::size_t p = 0; p < P; ++p) {
    const std::size_t c = s.at(kWatched[p].x, kWatched[p].y);
    EXPECT_EQ(depth[p], f.h[c]) << "SX point " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Slabs, PointNumbering, ::testing::Values(1, 3));

// ---------------------------------------------------------------------------
// The off-grid test of every point input: a cell in a row beyond the column count
// is inside; a cell in a column beyond it is not.

namespace {

struct PointInput {
  const char* name;
  int base;  // 1 for the link and pit inputs, 0 for the watch points
  std::function<int(std::vector<int>&, std::vector<int>&)> add;
  std::string warning;  // the text before the point's number
  std::string suffix;   // what follows the cell in the warning
};

void PrintTo(const PointInput& in, std::ostream* os) { *os << in.name; }

int add_sx(std::vector<int>& i, std::vector<int>& j) {
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> node(i.size(), 1);
  velixAddSx(&n, i.data(), j.data(), node.data(), &err);
  return err;
}

int add_hx(std::vector<int>& i, std::vector<int>& j) {
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> node(i.size(), 1), type(i.size(), 0);
  std::vector<real> f(i.size(), 0);
  velixAddHx(&n, i.data(), j.data(), node.data(), type.data(), f.data(), f.data(), &err);
  return err;
}

int add_curve() {
  int n = 2, err = 0;
  real d[2] = {0, 1}, q[2] = {0, real(0.1)}, width = 0;
  velixAddPitDischargeCurve(&n, d, q, &width, &err);
  return err;
}

int add_pits(std::vector<int>& i, std::vector<int>& j) {
  if (int err = add_curve()) return err;
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> curve(i.size(), 1);
  velixAddPipeNetworksType0(&n, i.data(), j.data(), curve.data(), nullptr, nullptr, &err);
  return err;
}

// The pits drain into sources at the same cells: the source warnings are checked.
int add_pit_sources(std::vector<int>& i, std::vector<int>& j) {
  if (int err = add_curve()) return err;
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> curve(i.size(), 1), sinkI(i.size(), 20), sinkJ(i.size(), 5);
  velixAddPipeNetworksType0(&n, sinkI.data(), sinkJ.data(), curve.data(), i.data(), j.data(), &err);
  return err;
}

int add_pipes(std::vector<int>& i, std::vector<int>& j) {
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> net(i.size(), 1), pit, curve(i.size(), -1);
  for (std::size_t k = 0; k < i.size(); ++k) pit.push_back(static_cast<int>(k) + 1);
  std::vector<real> r(i.size(), 1);
  velixAddPipeNetworksType1(&n, net.data(), pit.data(), i.data(), j.data(), curve.data(), r.data(), r.data(),
                            r.data(), r.data(), &err);
  return err;
}

int add_group(std::vector<int>& i, std::vector<int>& j) {
  int n = static_cast<int>(i.size()), kind = 1, err = 0;
  std::vector<real> w(i.size(), 1), zr(i.size(), 0), layers(3 * i.size(), 0);
  std::vector<int> type(i.size(), 9);
  velixAddEvaluationGroup(&n, &kind, i.data(), j.data(), w.data(), zr.data(), layers.data(), layers.data(),
                          type.data(), &err);
  return err;
}

int add_plot(std::vector<int>& i, std::vector<int>& j) {
  int n = static_cast<int>(i.size()), err = 0;
  std::vector<int> type(i.size(), 10);
  velixAddPlotOutput(&n, i.data(), j.data(), type.data(), &err);
  return err;
}

}  // namespace

class OffGrid : public ::testing::TestWithParam<PointInput> {};

TEST_P(OffGrid, OnlyCellsOutsideTheInteriorAreWarned) {
  const PointInput& in = GetParam();
  ModelSetup s = tall_lake(2);  // interior: rows 2 to 24, columns 2 to 13 (0-based)
  s.logFile = (kt::scratch_dir() / "points.velix.klf").string();
  ASSERT_EQ(initialise(s), 0);
  // Inside: (17, 4) and the two corners. Outside: column 15, row 25 and column 1.
  const std::vector<std::pair<int, int>> cells = {{17, 4}, {4, 15}, {24, 13}, {25, 5}, {2, 2}, {9, 1}};
  const std::vector<bool> off = {false, true, false, true, false, true};
  std::vector<int> i, j;
  for (const auto& [row, col] : cells) {
    i.push_back(row + in.base);
    j.push_back(col + in.base);
  }
  ASSERT_EQ(in.add(i, j), 0);
  std::vector<std::string> expected, warned;
  for (std::size_t k = 0; k < cells.size(); ++k)
    if (off[k])
      expected.push_back(in.warning + std::to_string(k) + ", (" + std::to_string(i[k]) + ", " +
                         std::to_string(j[k]) + ")" + in.suffix + " is off grid");
  for (const std::string& line : kt::read_lines(s.logFile))
    if (line.find("off grid") != std::string::npos) warned.push_back(line);
  EXPECT_EQ(warned, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OffGrid,
    ::testing::Values(PointInput{"sx", 1, add_sx, "WARNING: Sx cell ", ""},
                      PointInput{"hx", 1, add_hx, "WARNING: Hx cell ", ""},
                      PointInput{"pit_sinks", 1, add_pits, "WARNING: Flow sink point ", ""},
                      PointInput{"pit_sources", 1, add_pit_sources, "WARNING: Pits and drains source point ", ""},
                      PointInput{"pipe_network", 1, add_pipes, "WARNING: Flow sink point ", ""},
                      PointInput{"evaluation_group", 0, add_group, "WARNING: Evaluation point ", " type 9"},
                      PointInput{"plot_output", 0, add_plot, "WARNING: Plot output point ", " type 10"}),
    [](const auto& info) { return std::string(info.param.name); });
