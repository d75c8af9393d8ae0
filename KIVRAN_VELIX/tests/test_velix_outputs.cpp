// Tracked maxima and hazard categories, threshold exceedance, evaluation groups, plot
// output and the restart file, through the library's C interface.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kivran_testing.h"
#include "velix_api.h"
#include "velix_outputs.h"
#include "velix_model.h"

using namespace velix_test;
namespace kt = kivran::testing;
namespace vx = kivran::velix;

namespace {

// The tolerance follows the width of real: 1e-9 when the library is built with 8-byte reals, 2e-5
// for the narrower type, where rounding alone would exceed the tighter bound.
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 2e-5;

// A flat, frictionless bed carrying a uniform flow along x: the interior away from the
// walls stays exactly uniform for the first steps.
ModelSetup uniform_flow(double depth, double speed, int slabs = 1) {
  ModelSetup s;
  s.nx = 16;
  s.ny = 10;
  s.slabs = slabs;
  s.timestep = 0.01;
  // The sizes have to be set before this point, because the field vectors below are sized by
  // cells(). A test that changes nx or ny afterwards has to fill the fields again, as
  // PlainModelFileLayout does.
  s.flat(depth);
  s.u.assign(s.cells(), static_cast<real>(speed));
  s.n.assign(s.cells(), real(0));
  return s;
}

// Output array for the getters, prefilled with -7. No test expects that number as a result, so an
// entry that still holds it was left alone by the library.
std::vector<real> grid(const ModelSetup& s, real fill = real(-7)) {
  return std::vector<real>(s.cells(), fill);
}

std::string log_of(const ModelSetup& s) { return kt::read_text(s.logFile); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Registers one scalar field and returns the library's error code. The descriptor goes over as two
// zero-filled arrays of 64: the type in d[0], a and b in d[1] and d[2], and params from p[0] on,
// so params may hold up to 64 values. It has to run after initialise, which fixes how many fields
// may be added.
int add_scalar(int type, int a = 0, int b = 0, std::vector<real> params = {}) {
  std::array<int, 64> d{};
  std::array<real, 64> p{};
  d[0] = type;
  d[1] = a;
  d[2] = b;
  for (std::size_t i = 0; i < params.size(); ++i) p[i] = params[i];
  int err = 0;
  velixAddScalarMaximum(d.data(), p.data(), &err);
  return err;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scalar maxima and hazard categories: one field per case, in a uniform flow.

struct HazardCase {
  // Becomes the suffix of the generated test name, so it has to be unique in the list and made of
  // letters, digits and underscores.
  const char* name;
  int type, a, b;
  std::vector<real> params;
  double depth, speed;
  // 0 in the metric cases and 1 for US units; with 1, depth is given in feet.
  int units;
  double expected;
};

class HazardCategories : public ::testing::TestWithParam<HazardCase> {};

// Runs a single step of 0.01 and reads one cell. The field is registered between initialise and
// load_state, the order the other tests use too. Cell (8, 5) lies in the middle of the 16 by 10
// grid, where the walls have not yet disturbed the flow, so the expected value follows from depth
// and speed alone.
TEST_P(HazardCategories, TrackTheQuantityOfTheirType) {
  const HazardCase& c = GetParam();
  ModelSetup s = uniform_flow(c.depth, c.speed);
  s.options = [&](Options& o) {
    o.units = c.units;
    o.scalar_maxima = 1;
  };
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_scalar(c.type, c.a, c.b, c.params), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(0.01).err, 0);
  auto maximum = grid(s), time = grid(s);
  // The getters take a one-based field index by pointer, while the log numbers the same fields
  // from 0.
  int index = 1;
  velixGetScalarMaximum(&index, maximum.data(), time.data());
  EXPECT_NEAR(static_cast<double>(maximum[s.at(8, 5)]), c.expected,
              kTol * std::max(1.0, std::fabs(c.expected)));
  EXPECT_EQ(time[s.at(8, 5)], real(-7)) << "no time without the time-of-maximum switch";
}

// Most cases share depth 0.5 and speed 1.0. Unit flow at speed 1.2 is 0.5 * 1.2 = 0.6, and the
// energy level is 0.5 + 1 / 19.62, about 0.551. The custom debris case gives 0.5 * (1.0 + 0.5) +
// 0.3 = 1.05. The limits 0.6 and 0.4 of type 133 lie on either side of 0.5, which is both the
// depth and the unit flow. 1.2 ft is about 0.37 m. An unknown type keeps the start value -1e37.
INSTANTIATE_TEST_SUITE_P(
    Examples, HazardCategories,
    ::testing::Values(
        HazardCase{"h101_slow", 101, 0, 0, {}, 0.5, 1.0, 0, 1},
        HazardCase{"h101_middle", 101, 0, 0, {}, 0.5, 1.1, 0, 2},
        HazardCase{"h101_fast", 101, 0, 0, {}, 0.5, 1.7, 0, 3},
        HazardCase{"depth", 0, 0, 0, {}, 0.5, 1.0, 0, 0.5},
        HazardCase{"x_velocity", 1, 0, 0, {}, 0.5, -0.7, 0, -0.7},
        HazardCase{"unit_flow", 3, 0, 0, {}, 0.5, 1.2, 0, 0.6},
        HazardCase{"energy_level", 9, 0, 0, {}, 0.5, 1.0, 0, 0.5 + 1.0 / (2 * 9.81)},
        HazardCase{"h111_rating_formula_1", 111, 1, 0, {}, 0.5, 1.0, 0, 2},
        HazardCase{"h110_custom_debris", 110, 2, 9, {real(0.3)}, 0.5, 1.0, 0, 1.05},
        HazardCase{"h112_rating", 112, 0, 0, {}, 0.5, 1.0, 0, 1.75},
        HazardCase{"h161_no_triplet_holds", 161, 3, 0, {0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f}, 0.5, 1.0, 0, 3},
        HazardCase{"h161_first_triplet", 161, 3, 0, {1, 2, 3, 4, 5, 6}, 0.5, 1.0, 0, 1},
        HazardCase{"h133_below_limit", 133, 0, 0, {real(0.6)}, 0.5, 1.0, 0, 0},
        HazardCase{"h133_above_limit", 133, 0, 0, {real(0.4)}, 0.5, 1.0, 0, 4},
        HazardCase{"h151_shallow", 151, 0, 0, {}, 0.05, 0.0, 0, 1},
        HazardCase{"h127_material_matches", 127, 0, 0, {}, 0.5, 1.0, 0, 3},
        HazardCase{"h127_other_material", 127, 5, 0, {}, 0.5, 1.0, 0, 0},
        // In US units the categories work in metres (1.2 ft is shallow), plain depth in feet.
        HazardCase{"us_units_category_in_metres", 101, 0, 0, {}, 1.2, 0.0, 1, 1},
        HazardCase{"us_units_depth_in_feet", 0, 0, 0, {}, 1.2, 0.0, 1, 1.2},
        HazardCase{"tracer_without_tracer_switch", 50, 0, 0, {}, 0.5, 1.0, 0, 0},
        HazardCase{"unknown_type_never_a_maximum", 77, 0, 0, {}, 0.5, 1.0, 0, -1e37}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes two steps of 0.01 in a steady flow. The speed is 0.8 after both, so a replacement on
// equality would move the recorded time from 0.01 to 0.02; the test pins that a later value has to
// be strictly greater.
TEST(VelixMaxima, VectorMaximumKeepsTheFastestVelocityAndItsTime) {
  ModelSetup s = uniform_flow(0.5, 0.8);
  s.options = [](Options& o) {
    o.vector_maxima = 2;
    o.time_of_maximum = 1;  // time of maximum
  };
  ASSERT_EQ(initialise(s), 0);
  std::array<int, 64> d{};
  std::array<real, 64> p{};
  int err = 0;
  velixAddVectorMaximum(d.data(), p.data(), &err);
  ASSERT_EQ(err, 0);
  d[0] = 5;  // not a velocity: keeps its start values
  velixAddVectorMaximum(d.data(), p.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(0.02).err, 0);
  // Field 1 is the velocity. Field 2 has a type the library accepts but does not track, so its
  // velocity stays 0 and its time stays at the start value -1e37.
  for (int index : {1, 2}) {
    auto u = grid(s), v = grid(s), t = grid(s);
    velixGetVectorMaximum(&index, u.data(), v.data(), t.data());
    const std::size_t c = s.at(8, 5);
    if (index == 1) {
      EXPECT_NEAR(static_cast<double>(u[c]), 0.8, kTol);
      EXPECT_EQ(v[c], real(0));
      EXPECT_NEAR(static_cast<double>(t[c]), 0.01, kTol) << "equal speeds later do not replace it";
    } else {
      EXPECT_EQ(u[c], real(0));
      EXPECT_EQ(t[c], real(-1e37));
    }
  }
}

// At the cutoff depth a velocity is kept only with the maxima switch, at the peak level.
TEST(VelixMaxima, ShallowCellsKeepTheVelocityOfTheirPeakLevel) {
  for (const bool maxima : {false, true}) {
    ModelSetup s = uniform_flow(0.5, 0.8);
    s.maxima = maxima;
    s.options = [](Options& o) {
      o.vector_maxima = 1;
      // Set equal to the flow depth, so the cell counts as shallow and the comparison with the
      // cutoff is tested at its edge. Without the maxima switch no velocity is recorded and u
      // stays 0; with it the 0.8 belonging to the peak level is kept.
      o.max_velocity_cutoff_depth = real(0.5);
    };
    ASSERT_EQ(initialise(s), 0);
    std::array<int, 64> d{};
    std::array<real, 64> p{};
    int err = 0;
    velixAddVectorMaximum(d.data(), p.data(), &err);
    ASSERT_EQ(load_state(s), 0);
    ASSERT_EQ(pre_run(s), 0);
    ASSERT_EQ(run_to(0.01).err, 0);
    auto u = grid(s), v = grid(s), t = grid(s);
    int index = 1;
    velixGetVectorMaximum(&index, u.data(), v.data(), t.data());
    EXPECT_NEAR(static_cast<double>(u[s.at(8, 5)]), maxima ? 0.8 : 0.0, kTol) << "maxima " << maxima;
  }
}

// The counts given at initialisation are fixed capacities. Two scalar fields fit and the third
// returns 3999. No vector fields were asked for, so the first vector registration is already one
// too many. A repeated type, here 3, still takes a place of its own.
TEST(VelixMaxima, RegistrationBeyondTheInitialisedCountIsRefused) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  s.logFile = (kt::scratch_dir() / "m.velix.klf").string();
  s.options = [](Options& o) { o.scalar_maxima = 2; };
  ASSERT_EQ(initialise(s), 0);
  EXPECT_EQ(add_scalar(0), 0);
  EXPECT_EQ(add_scalar(3), 0);
  EXPECT_EQ(add_scalar(3), 3999);
  std::array<int, 64> d{};
  std::array<real, 64> p{};
  int err = 0;
  velixAddVectorMaximum(d.data(), p.data(), &err);
  EXPECT_EQ(err, 3999);
  const std::string log = log_of(s);
  EXPECT_TRUE(has(log, "Adding scalar maximum field 0, type 0\n")) << log;
  EXPECT_TRUE(has(log, "Adding scalar maximum field 1, type 3\n"));
  EXPECT_TRUE(has(log,
                  "ERROR 3999: Maximum Number of scalar maximums exceeded. Maximum set in "
                  "velixInitialiseModel was 2.\n"));
  EXPECT_TRUE(has(log,
                  "ERROR 3999: Maximum Number of vector maximums exceeded. Maximum set in "
                  "velixInitialiseModel was 0.\n"));
}

TEST(VelixMaxima, ThresholdsRecordFirstAndCumulativeTimeAboveThem) {
  ModelSetup s = uniform_flow(0.5, 1.0);
  s.options = [](Options& o) {
    o.time_cutoffs = 3;
    o.scalar_maxima = 1;
  };
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_scalar(3), 0);  // unit flow 0.5
  // Field 0 means the depth and field k the k-th scalar maximum registered. Depth 0.5 is above 0.4
  // and below 0.6, and field 1, the unit flow of 0.5, is above 0.3, so thresholds 1 and 3 are
  // exceeded and threshold 2 is not.
  std::vector<int> field = {0, 0, 1};
  std::vector<real> threshold = {real(0.4), real(0.6), real(0.3)};
  int err = 0;
  velixHazardUserSpecifiedHazardThresholds(field.data(), threshold.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(0.05).err, 0);
  // Pairs of first time and cumulative time. An exceeded threshold is first seen at the end of the
  // first step, 0.01, and gathers all five steps, 0.05. One that is not reached keeps -1e37 as its
  // first time and a total of 0.
  const double expected[3][2] = {{0.01, 0.05}, {-1e37, 0}, {0.01, 0.05}};
  for (int k = 1; k <= 3; ++k) {
    auto first = grid(s), total = grid(s);
    velixGetHazardExceedance(&k, first.data(), total.data());
    // The relative part is needed for -1e37: as a 4-byte real it is off from the double by far
    // more than any absolute tolerance. 1e-5 * 1e37 leaves room of 1e32 there and next to nothing
    // for a time of 0.01.
    EXPECT_NEAR(static_cast<double>(first[s.at(8, 5)]), expected[k - 1][0],
                1e-5 * std::fabs(expected[k - 1][0]) + kTol)
        << "threshold " << k;
    EXPECT_NEAR(static_cast<double>(total[s.at(8, 5)]), expected[k - 1][1], 1e-5) << "threshold " << k;
  }
}

// The post-process takes the tracked maxima row by row as it goes, the plain types and
// the velocity as vector loops over the live cells: a dam break over a tilted bed, its
// front wetting cells at every step, with a level boundary at its foot (whose levels the
// post-process writes: a row's centre velocities read them in the rows beside it), on
// one slab and on three, gives every maximum, time and exceedance of the routines of
// one cell in a pass of their own, bit for bit: depth, both velocity components, unit
// flow and energy level each under each half of the depth approach, shear stress and a
// hazard category, the velocity (shallow cells at their peak level) and thresholds on
// the depth and on a field.
TEST(VelixMaxima, ThePostProcessTakesThemWithTheBitsOfAPassOfTheirOwn) {
  namespace kv = kivran::velix;
  struct Outcome {
    // Results in a fixed order, so that runs can be compared by position: maximum and time for
    // each of the seven scalars (0 to 13), the velocity's u, v and time, the level maximum and its
    // time (14 to 18), then first and total time of both thresholds (19 to 22).
    std::vector<std::vector<real>> grids;
  };
  const int scalars[] = {0, 1, 2, 3, 9, 23, 101};
  const int nScalar = static_cast<int>(std::size(scalars));
  // Builds, runs and reads out one whole model. The checks inside are EXPECT and not ASSERT,
  // because ASSERT returns without a value and the lambda has to return an Outcome.
  auto run = [&](bool vector, int slabs, int approach) {
    // This switch lives in the library, outside the model, and so outlasts the run. It is set
    // before initialise and put back to true before the lambda returns, so that later tests do not
    // inherit the reference setting.
    kv::set_vector_maxima(vector);
    ModelSetup s;
    s.nx = 27;
    s.ny = 17;
    s.slabs = slabs;
    s.timestep = 0.02;
    s.maxima = true;
    // The callback gives bed elevation and depth. Columns 0 to 8 are filled to a level of 0.8 by
    // taking the bed off it, and the rest starts with a film of 0.001, so the front has nearly dry
    // cells to wet.
    s.terrain([](int i, int j) {
      const double bed = 0.02 * i + 0.03 * std::sin(0.9 * j);
      return std::pair{bed, i < 9 ? 0.8 - bed : 0.001};
    });
    s.codes.assign(s.cells(), 0);
    // Column 24 is the last one inside the two-cell rim. Rows 4 to 12 of it carry code 1 for the
    // level boundary added below.
    for (int j = 4; j < 13; ++j) s.codes[s.at(s.nx - 3, j)] = 1;
    s.options = [&](Options& o) {
      o.time_cutoffs = 2;
      o.sgs_hazard_depth_approach = approach;
      o.max_velocity_cutoff_depth = real(0.05);
      o.scalar_maxima = nScalar;
      o.vector_maxima = 1;
      o.time_of_maximum = 1;
    };
    EXPECT_EQ(initialise(s), 0);
    for (const int type : scalars) EXPECT_EQ(add_scalar(type, 0, 0, {real(0.3)}), 0);
    std::array<int, 64> d{};
    std::array<real, 64> p{};
    int err = 0;
    velixAddVectorMaximum(d.data(), p.data(), &err);
    // The first threshold is on the depth. The second is on field 4, the fourth entry of scalars,
    // which is type 3, the unit flow.
    std::vector<int> field = {0, 4};
    std::vector<real> threshold = {real(0.1), real(0.2)};
    velixHazardUserSpecifiedHazardThresholds(field.data(), threshold.data(), &err);
    int kind = 1, interpolation = 2, points = 2, trigger = 0, direction = 0;
    // The same level, 0.5, at time 0 and at time 100, so the boundary stays constant over the run
    // to 0.6.
    real value = 0, lt[2] = {0, 100}, level[2] = {real(0.5), real(0.5)};
    velixAddBoundaryLevelgraph(&kind, &interpolation, &points, lt, level, &trigger, &direction, &value, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(load_state(s), 0);
    EXPECT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_to(0.6).err, 0);
    Outcome o;
    for (int index = 1; index <= nScalar; ++index) {
      auto a = grid(s), b = grid(s);
      velixGetScalarMaximum(&index, a.data(), b.data());
      o.grids.push_back(a);
      o.grids.push_back(b);
    }
    auto u = grid(s), v = grid(s), t = grid(s), e = grid(s), te = grid(s);
    int one = 1;
    velixGetVectorMaximum(&one, u.data(), v.data(), t.data());
    velixGetMaximums(e.data(), te.data());
    // This order and the pushes around it set the grid numbers seen in a failure message, and the
    // check on grids[1] relies on the scalars coming first.
    for (auto* x : {&u, &v, &t, &e, &te}) o.grids.push_back(*x);
    for (int k = 1; k <= 2; ++k) {
      auto first = grid(s), total = grid(s);
      velixGetHazardExceedance(&k, first.data(), total.data());
      o.grids.push_back(first);
      o.grids.push_back(total);
    }
    kv::set_vector_maxima(true);
    return o;
  };
  // The reference is one slab with the vector loops switched off, computed afresh for each
  // approach. Comparing one and three slabs with it tests the loops and the slab split together.
  for (const int approach : {0, 1, 11}) {
    const Outcome want = run(false, 1, approach);
    // The front reached past the start of the plain: later cells took later maxima.
    int wetted = 0;
    // Grid 1 holds the times of the depth maximum, so this counts cells whose deepest water came
    // after time 0.1. Without enough of them the bitwise comparison would mostly cover cells that
    // the front did not reach.
    for (real x : want.grids[1]) wetted += x > real(0.1) ? 1 : 0;
    EXPECT_GT(wetted, 30) << "approach " << approach;
    for (const int slabs : {1, 3}) {
      const Outcome got = run(true, slabs, approach);
      // Stops before the loop indexes both lists with the same g.
      ASSERT_EQ(got.grids.size(), want.grids.size());
      // The bytes are compared because == on the values would accept 0 against -0 and reject two
      // identical NaNs.
      for (std::size_t g = 0; g < want.grids.size(); ++g)
        EXPECT_EQ(std::memcmp(got.grids[g].data(), want.grids[g].data(), want.grids[g].size() * sizeof(real)), 0)
            << "grid " << g << ", approach " << approach << ", " << slabs << " slab(s)";
    }
  }
}

// ---------------------------------------------------------------------------
// Evaluation groups.

namespace {

// Points by the test grid's (x along nx, y along ny); the export takes the row along
// ny first, so y goes first.
struct Group {
  // How the point values are reduced. The expected values in the tests below show 1 as a sum, 2 as
  // a mean, 3 as a maximum and 4 as a minimum; 5 is a kind the library does not know and yields 0.
  int kind;
  std::vector<int> x, y, type;
  // Either may be left empty, as may type. add_group then fills in weight 1, reference elevation
  // -100 and type 1, one per point.
  std::vector<real> weight, zr;
};

// Registers the group and returns the library's error code. The vectors are copied into locals
// because the group is const and the C interface is handed writable pointers.
int add_group(const Group& g) {
  int n = static_cast<int>(g.x.size()), kind = g.kind, err = 0;
  std::vector<real> w = g.weight.empty() ? std::vector<real>(g.x.size(), 1) : g.weight;
  std::vector<real> zr = g.zr.empty() ? std::vector<real>(g.x.size(), real(-100)) : g.zr;
  std::vector<int> type = g.type.empty() ? std::vector<int>(g.x.size(), 1) : g.type;
  // Three depths and three factors per point. With all factors at 1 they leave the point values
  // unscaled.
  std::vector<real> depths(3 * g.x.size(), 0), factors(3 * g.x.size(), 1);
  auto rows = g.y, cols = g.x;
  velixAddEvaluationGroup(&n, &kind, rows.data(), cols.data(), w.data(), zr.data(), depths.data(),
                          factors.data(), type.data(), &err);
  return err;
}

}  // namespace

class EvaluationGroups : public ::testing::TestWithParam<int> {};

// Point values are bed elevations (type 1), placed on both sides of the slab seam.
TEST_P(EvaluationGroups, ReduceTheirPointsOnceEach) {
  // The slab count is the test parameter. The same values and indices are expected for one and for
  // two slabs, so a group whose points lie on both sides of the seam must neither lose a point nor
  // count one twice.
  ModelSetup s;
  s.nx = 16;
  s.ny = 10;
  s.slabs = GetParam();
  s.logFile = (kt::scratch_dir() / "m.velix.klf").string();
  const std::vector<std::tuple<int, int, real>> beds = {
      {4, 3, 1}, {7, 5, 2}, {8, 5, 6}, {12, 6, 4}, {3, 3, 7}, {9, 4, 7}, {5, 5, 5}, {10, 2, 3}, {11, 7, 3}};
  s.terrain([&](int i, int j) {
    real z = 0;
    // The bed is 0 except at the listed cells, so a point that is read from the wrong cell or with
    // its indices swapped shows up in the reduced value.
    for (const auto& [bi, bj, bz] : beds)
      if (bi == i && bj == j) z = bz;
    return std::pair<real, real>{z, real(0.5)};
  });
  ASSERT_EQ(initialise(s), 0);
  // Group 2 repeats group 1 with a weight of 0.5 on its last point. Groups 3 and 4 hold their
  // extreme twice, in their second and third points. Group 5 has a weight that puts its value at
  // -2e37, below the start of a maximum. Group 7 has its first point in the rim, at x = 1.
  const std::vector<Group> groups = {
      {2, {4, 7, 8}, {3, 5, 5}, {}, {}, {}},  {2, {4, 7, 8}, {3, 5, 5}, {}, {1, 1, real(0.5)}, {}},
      {3, {12, 3, 9}, {6, 3, 4}, {}, {}, {}}, {4, {5, 10, 11}, {5, 2, 7}, {}, {}, {}},
      {3, {4}, {3}, {}, {real(-2e37)}, {}},   {5, {4, 7}, {3, 5}, {}, {}, {}},
      {1, {1, 8}, {5, 5}, {}, {}, {}},
  };
  for (const Group& g : groups) ASSERT_EQ(add_group(g), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  std::vector<real> values(groups.size(), real(-5));
  std::vector<int> index(groups.size(), -5);
  velixPullEvaluationGroupData(values.data(), index.data());
  // Group 1 is (1 + 2 + 6) / 3 = 3. Group 2 is (1 + 2 + 0.5 * 6) / 3 = 2, so the divisor is the
  // number of points and not the sum of the weights, 2.5. In group 5 nothing beats the start value
  // -1e37, which is returned with index 0. Group 7 is 6 because its off-grid point adds nothing.
  const double expectValue[] = {3, 2, 7, 3, -1e37, 0, 6};
  const int expectIndex[] = {0, 0, 2, 2, 0, 0, 0};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_NEAR(static_cast<double>(values[g]), expectValue[g], 1e-5 * std::fabs(expectValue[g]) + kTol)
        << "group " << g + 1;
    EXPECT_EQ(index[g], expectIndex[g]) << "group " << g + 1;
  }
  const std::string log = log_of(s);
  // Groups are numbered from 1 in the log and points from 0. The off-grid point still counts
  // towards the 2 points reported, and its position is printed row first, so x = 1, y = 5 reads
  // (5, 1).
  EXPECT_TRUE(has(log, "Adding evaluation group 7 with 2 points\n"));
  EXPECT_TRUE(has(log, "WARNING: Evaluation point 0, (5, 1) type 1 is off grid\n"));
}

INSTANTIATE_TEST_SUITE_P(Slabs, EvaluationGroups, ::testing::Values(1, 2));

struct PointCase {
  const char* name;
  int type;
  // Reference elevation the depth is measured from; -100 lies far below the bed and stands for no
  // reference.
  real zr;
  double expected;
};

class EvaluationPoints : public ::testing::TestWithParam<PointCase> {};

// A still lake of depth 1 over a bed at 0 (face elevations 0).
TEST_P(EvaluationPoints, MeasureAboveTheirReferenceElevation) {
  const PointCase& c = GetParam();
  ModelSetup s;
  s.nx = 12;
  s.ny = 10;
  s.flat(1.0);
  // The wet depth matters for the face case at reference 0.999: there the depth left is 0.001,
  // less than this 0.002.
  s.wet = 0.002;
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_group({1, {6}, {5}, {c.type}, {}, {c.zr}}), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  real value = -5;
  int index = -5;
  velixPullEvaluationGroupData(&value, &index);
  EXPECT_NEAR(static_cast<double>(value), c.expected, 1e-6);
}

// With the surface at 1, the depth above a reference is 1 - 0.3 = 0.7 for the cell and 1 - 0.5 =
// 0.5 for the face. Above 0.999 just 0.001 is left, below the wet depth of 0.002, and the face
// gives 0.0019, a value just under the wet depth, instead. A reference of -100 leaves the full
// depth of 1. Type 103 is not in use and gives 0.
INSTANTIATE_TEST_SUITE_P(Lake, EvaluationPoints,
                         ::testing::Values(PointCase{"cell_level", 9, -100, 1.0},
                                           PointCase{"cell_depth_above_reference", 2, real(0.3), 0.7},
                                           PointCase{"u_face_depth", 102, -100, 1.0},
                                           PointCase{"u_face_depth_above_reference", 102, real(0.5), 0.5},
                                           PointCase{"u_face_below_wet_depth_is_dry", 102, real(0.999),
                                                     0.0019},
                                           PointCase{"v_face_level", 209, -100, 1.0},
                                           PointCase{"still_face_speed", 106, -100, 0.0},
                                           PointCase{"unused_face_type", 103, -100, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both values start at -5 and have to keep it: with no group registered the pull writes nothing,
// not even zeros.
TEST(VelixEvaluationGroups, PullBeforeAnyGroupLeavesTheArraysAlone) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  ASSERT_EQ(build(s), 0);
  real value = -5;
  int index = -5;
  velixPullEvaluationGroupData(&value, &index);
  EXPECT_EQ(value, real(-5));
  EXPECT_EQ(index, -5);
}

// Two slabs of 8 x 16 stored cells watching 300 points each: staging is per point.
TEST(VelixEvaluationGroups, MorePointsThanASlabHasCells) {
  ModelSetup s;
  s.nx = 12;
  s.ny = 10;
  s.slabs = 2;
  s.flat(1.0, 0.25);
  ASSERT_EQ(initialise(s), 0);
  // The same cell 300 times over, more than the 8 * 16 = 128 cells a slab stores. The second group
  // does the same at column 8, in the other slab.
  const std::vector<int> i(300, 4), j(300, 5);
  ASSERT_EQ(add_group({1, i, j, {}, {}, {}}), 0);
  const std::vector<int> i2(300, 8);
  ASSERT_EQ(add_group({1, i2, j, {}, {}, {}}), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  real values[2] = {-5, -5};
  int index[2] = {-5, -5};
  velixPullEvaluationGroupData(values, index);
  // Kind 1 sums and type 1 is the bed elevation, here 0.25, so 300 * 0.25 = 75. Repeated points
  // each count.
  EXPECT_NEAR(static_cast<double>(values[0]), 75.0, 1e-4);
  EXPECT_NEAR(static_cast<double>(values[1]), 75.0, 1e-4);
}

TEST(VelixEvaluationGroups, EmptyGroupIsRefused) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  ASSERT_EQ(initialise(s), 0);
  EXPECT_EQ(add_group({1, {}, {}, {}, {}, {}}), 3999);
}

// ---------------------------------------------------------------------------
// Plot output.

TEST(VelixPlotOutput, SamplesItsPointsAtEveryOutputTime) {
  // The flow runs towards negative x, so that speed and x velocity differ in sign, and two slabs
  // are used.
  ModelSetup s = uniform_flow(0.5, -1.0, 2);
  s.logFile = (kt::scratch_dir() / "m.velix.klf").string();
  s.plotTimes = 2;
  // Start 0, interval 0.02 and two output times give samples at 0 and 0.02, the second falling
  // exactly on the end of the run.
  s.plotStart = 0;
  s.plotInterval = 0.02;
  ASSERT_EQ(initialise(s), 0);
  // Rows along ny (10), columns along nx (16).
  std::vector<int> i = {5, 5, 5, 5, 4, -1, 1, 5}, j = {8, 8, 8, 7, 8, 8, 8, 8},
                   type = {10, 20, 23, 25, 24, 10, 10, 99};
  int n = static_cast<int>(i.size()), err = 0;
  velixAddPlotOutput(&n, i.data(), j.data(), type.data(), &err);
  ASSERT_EQ(err, 0);
  // Plot output can be set once per model. The second call is refused even with identical points,
  // and the samples checked below show that the first set stays in force.
  velixAddPlotOutput(&n, i.data(), j.data(), type.data(), &err);
  EXPECT_EQ(err, 3999);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  // Holds the two samples of a point side by side: sample c of point k is at c + 2 * k.
  std::vector<double> po(2 * i.size(), -5.0);
  double tEnd = 0.02, tMax = 0, dtRun = 0;
  velixRunModel(&tEnd, po.data(), &tMax, &dtRun, &err);
  ASSERT_EQ(err, 0);
  // In the order of the points: depth 0.5, speed 1.0, x velocity -1.0, direction 270 (flow towards
  // -x, as a bearing clockwise from +y) and y velocity 0. The last three are a negative row, a row
  // in the rim and an unknown type, and each of them gives 0.
  const double expected[] = {0.5, 1.0, -1.0, 270.0, 0.0, 0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < i.size(); ++k)
    for (std::size_t c = 0; c < 2; ++c)
      EXPECT_NEAR(po[c + 2 * k], expected[k], 1e-5) << "point " << k << " sample " << c;
  const std::string log = log_of(s);
  // All eight points are counted, including those that yield no value. The point number in the
  // warning below starts from 0.
  EXPECT_TRUE(has(log, "Number plot output points = 8\n"));
  EXPECT_TRUE(has(log, "WARNING: Plot output point 6, (1, 8) type 10 is off grid\n"));
  EXPECT_FALSE(has(log, "Plot output point 5,")) << "a negative row is not warned about";
  EXPECT_TRUE(has(log, "ERROR 3999: plot output already set\n"));
}

// An output interval of 0 samples the start time once and lets the run go on.
TEST(VelixPlotOutput, ZeroIntervalSamplesOnce) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  s.plotTimes = 3;
  s.plotInterval = 0;
  ASSERT_EQ(initialise(s), 0);
  int n = 1, err = 0, i = 5, j = 8, type = 10;
  velixAddPlotOutput(&n, &i, &j, &type, &err);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  // Room for three samples, of which one is expected to be written. The next entry keeps -5, which
  // shows that the zero interval did not fill the array with repeats of the start time.
  std::vector<double> po(3, -5.0);
  double tEnd = 0.05, tMax = 0, dtRun = 0;
  velixRunModel(&tEnd, po.data(), &tMax, &dtRun, &err);
  EXPECT_EQ(err, 0);
  // The end time is passed by pointer, so the call could have changed it; the check makes sure
  // that the sampling did not cut the run short.
  EXPECT_EQ(tEnd, 0.05);
  EXPECT_NEAR(po[0], 0.5, 1e-6);
  EXPECT_EQ(po[1], -5.0);
}

// A refused call must not count as having set the plot output; otherwise the second, valid call
// would fail with the same 3999.
TEST(VelixPlotOutput, NoPointsIsRefusedAndMayBeRetried) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  ASSERT_EQ(initialise(s), 0);
  int n = 0, err = 0, i = 5, j = 5, type = 10;
  velixAddPlotOutput(&n, &i, &j, &type, &err);
  EXPECT_EQ(err, 3999);
  n = 1;
  velixAddPlotOutput(&n, &i, &j, &type, &err);
  EXPECT_EQ(err, 0);
}

// ---------------------------------------------------------------------------
// Restart file.

namespace {

// A dam break over a bumpy bed, with maxima, a threshold and two tracked maxima so
// that most record kinds are written. Times are binary fractions, exact in both builds.
// With `front`, the bed ahead of the dam is dry, so that cells hold water below the wet depth
// as the front nears them, and the viscosity is of a mixing length.
ModelSetup dam_break(int slabs, double start, bool front = false) {
  ModelSetup s;
  s.nx = 20;
  s.ny = 12;
  s.slabs = slabs;
  // 0.0625 is 1/16, so 0.5 is exactly 8 steps and 1.0 exactly 16. The split run and the straight
  // run therefore meet at identical times, without which a bitwise comparison could not hold.
  s.timestep = 0.0625;
  s.startTime = start;
  s.maxima = true;
  s.nutC = 0.01;
  // The least start depth the library takes, below its wet depth.
  const real dry = static_cast<real>(s.wet) * real(0.5);
  // The bed steps in multiples of 0.125 up to 0.5. Behind the dam the surface is level, at 0.55
  // with front and at 1.5 without. 0.55 still leaves a depth of 0.05 on the highest step, so no
  // start depth there is zero or negative.
  s.terrain([front, dry](int i, int j) {
    const real z = real(0.125) * static_cast<real>((i * 3 + j * 5) % 5);
    if (front) return std::pair<real, real>{z, i < 9 ? real(0.55) - z : dry};
    return std::pair<real, real>{z, i < 9 ? real(1.5) - z : real(0.25)};
  });
  s.options = [front](Options& o) {
    o.time_cutoffs = 1;
    o.scalar_maxima = 1;
    o.vector_maxima = 1;
    o.time_of_maximum = 1;
    if (front) o.viscosity_formulation = 1;
  };
  return s;
}

// Initialises, registers and pre-runs. The three registrations match the counts of 1 set in
// dam_break and have to come between initialise and load_state. They are a hazard category of type
// 101, the velocity and a threshold of 0.3 on the depth (field 0).
int build_dam_break(ModelSetup& s) {
  if (int err = initialise(s)) return err;
  std::array<int, 64> d{};
  std::array<real, 64> p{};
  d[0] = 101;
  int err = 0;
  velixAddScalarMaximum(d.data(), p.data(), &err);
  d[0] = 0;
  velixAddVectorMaximum(d.data(), p.data(), &err);
  int field = 0;
  real threshold = real(0.3);
  velixHazardUserSpecifiedHazardThresholds(&field, &threshold, &err);
  if (err) return err;
  if (int e = load_state(s)) return e;
  return pre_run(s);
}

// What the tests compare of a model: the current depth and velocity, then the maximum level, the
// scalar, the velocity and the threshold, each with its times.
struct Snapshot {
  std::vector<real> h, u, v, eMax, tMax, scalar, scalarTime, vu, vv, vt, tFirst, tCum;
};

Snapshot snapshot(const ModelSetup& s) {
  Snapshot r;
  // The same fill in every snapshot, so that entries the getters leave alone are equal on both
  // sides of the bitwise comparison.
  for (auto* f : {&r.h, &r.u, &r.v, &r.eMax, &r.tMax, &r.scalar, &r.scalarTime, &r.vu, &r.vv, &r.vt,
                  &r.tFirst, &r.tCum})
    f->assign(s.cells(), real(-3));
  velixPullhuv(r.h.data(), r.u.data(), r.v.data());
  velixGetMaximums(r.eMax.data(), r.tMax.data());
  int one = 1;
  velixGetScalarMaximum(&one, r.scalar.data(), r.scalarTime.data());
  velixGetVectorMaximum(&one, r.vu.data(), r.vv.data(), r.vt.data());
  velixGetHazardExceedance(&one, r.tFirst.data(), r.tCum.data());
  return r;
}

void expect_identical(const Snapshot& a, const Snapshot& b) {
  // Pointers to members let one loop cover all the fields. The number printed on failure is the
  // position in this list, from 0 for h to 11 for tCum.
  const std::vector<real> Snapshot::*fields[] = {&Snapshot::h,          &Snapshot::u,      &Snapshot::v,
                                                 &Snapshot::eMax,       &Snapshot::tMax,   &Snapshot::scalar,
                                                 &Snapshot::scalarTime, &Snapshot::vu,     &Snapshot::vv,
                                                 &Snapshot::vt,         &Snapshot::tFirst, &Snapshot::tCum};
  int field = 0;
  for (auto f : fields) {
    const auto& x = a.*f;
    const auto& y = b.*f;
    ASSERT_EQ(x.size(), y.size());
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(real)), 0) << "field " << field;
    ++field;
  }
}

int save(const std::string& path) {
  int err = -1;
  std::string name = path;
  // The path goes over as characters with its length as a separate last argument. The local copy
  // provides the writable buffer, and err starts at -1 so that a call which does not set it cannot
  // pass for success.
  velixSaveRestartFile(name.data(), &err, name.size());
  return err;
}

struct LoadResult {
  int err = -1, ny = -1, nx = -1;
  double time = -1;
  real dtStar = -1;
};

// Each member of the result starts at -1, which shows what the library did not fill in. elevations
// set to 0 has the elevation fields in the file read over but not applied.
LoadResult load(const std::string& path, int elevations = 1) {
  LoadResult r;
  std::string name = path;
  velixLoadRestartFile(name.data(), &r.ny, &r.nx, &r.time, &r.dtStar, &elevations, &r.err, name.size());
  return r;
}

}  // namespace

// Slabs, and whether the dam breaks onto a dry bed with the mixing-length viscosity.
class RestartRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RestartRoundTrip, ContinuesBitForBitLikeAStraightRun) {
  const std::string file = (kt::scratch_dir() / "model.rst").string();
  const auto [slabs, front] = GetParam();
  ModelSetup straight = dam_break(slabs, 0.0, front);
  ASSERT_EQ(build_dam_break(straight), 0);
  // The snapshot has to be taken before the next model is built: the library holds one current
  // model, and the getters read from that.
  ASSERT_EQ(run_until(1.0).err, 0);
  const Snapshot expected = snapshot(straight);

  ModelSetup first = dam_break(slabs, 0.0, front);
  ASSERT_EQ(build_dam_break(first), 0);
  ASSERT_EQ(run_until(0.5).err, 0);
  ASSERT_EQ(save(file), 0);
  // The depths below the wet depth and the mixing length of the state's viscosity come with
  // the file, beyond what hy and l hold.
  const std::string bytes = kt::read_text(file);
  // Searching with the line breaks on both sides finds the record h and not hy or zh. The record
  // is expected with the dry front, where cells hold less than the wet depth, and l0 with the
  // mixing-length viscosity.
  EXPECT_EQ(bytes.find("\nh\n") != std::string::npos, front);
  EXPECT_EQ(bytes.find("\nl0\n") != std::string::npos, front);

  // Starts at 0.5, the time stored in the file, so this model takes over at the ninth of the
  // sixteen steps. It is built completely, with its registrations, before the load, because the
  // records need fields to go into.
  ModelSetup second = dam_break(slabs, 0.5, front);
  ASSERT_EQ(build_dam_break(second), 0);
  const LoadResult r = load(file);
  ASSERT_EQ(r.err, 0);
  EXPECT_EQ(r.ny, 12);
  EXPECT_EQ(r.nx, 20);
  EXPECT_EQ(r.time, 0.5);
  EXPECT_EQ(r.dtStar, real(0.0625));
  ASSERT_EQ(run_until(1.0).err, 0);
  expect_identical(snapshot(second), expected);
}

// Four runs: one and three slabs, each without and with the dry front.
INSTANTIATE_TEST_SUITE_P(Slabs, RestartRoundTrip,
                         ::testing::Combine(::testing::Values(1, 3), ::testing::Values(false, true)));

// The maxima and their times start below any value: a restart saved straight after the
// pre-run, before any run call, holds that start, a model loaded from it runs like a
// straight run, and a pull before any run gives the start everywhere.
TEST(VelixMaxima, StartValuesHoldBeforeTheFirstRunAndThroughARestartSavedThen) {
  const std::string file = (kt::scratch_dir() / "start.rst").string();
  ModelSetup straight = dam_break(3, 0.0);
  ASSERT_EQ(build_dam_break(straight), 0);
  ASSERT_EQ(run_until(1.0).err, 0);
  const Snapshot expected = snapshot(straight);

  ModelSetup first = dam_break(3, 0.0);
  ASSERT_EQ(build_dam_break(first), 0);
  // Set up and pre-run only, as a check-only run ends: no maxima held yet.
  for (const vx::Slab& sl : vx::model().slabs) {
    // The registration is already held in the integer block, while the arrays of the maxima
    // themselves are still empty. The save and the pulls that follow have to supply the start
    // values without them.
    EXPECT_FALSE(sl.scalarMaximumIntBlock.empty());
    EXPECT_TRUE(sl.scalarMaximum.empty() && sl.scalarMaximumTime.empty());
    EXPECT_TRUE(sl.vectorMaximumU.empty() && sl.vectorMaximumV.empty() && sl.vectorMaximumTime.empty());
  }
  ASSERT_EQ(save(file), 0);
  const Snapshot before = snapshot(first);
  // Leaves out the two-cell rim, so i runs from 2 to 17 and j from 2 to 9 on this 20 by 12 grid.
  for (int i = 2; i <= first.nx - 3; ++i)
    for (int j = 2; j <= first.ny - 3; ++j) {
      const std::size_t c = first.at(i, j);
      EXPECT_EQ(before.scalar[c], real(-1e37)) << i << "," << j;
      EXPECT_EQ(before.scalarTime[c], real(-1e37)) << i << "," << j;
      EXPECT_EQ(before.vt[c], real(-1e37)) << i << "," << j;
      // The velocity starts at 0, unlike the scalar and the times, which start at -1e37.
      EXPECT_EQ(before.vu[c], real(0)) << i << "," << j;
    }

  ModelSetup second = dam_break(3, 0.0);
  ASSERT_EQ(build_dam_break(second), 0);
  ASSERT_EQ(load(file).err, 0);
  ASSERT_EQ(run_until(1.0).err, 0);
  expect_identical(snapshot(second), expected);
}

// One slab, no switches: the header, the sizes, three scalars and the seven state fields.
TEST(VelixRestart, PlainModelFileLayout) {
  const std::string file = (kt::scratch_dir() / "plain.rst").string();
  ModelSetup s = uniform_flow(0.5, 0.25);
  // Changing ny to 9 changes cells(), so the bed, the depth and the velocity filled by
  // uniform_flow for 10 rows have to be made again. An odd ny that differs from nx also exposes
  // swapped sizes or strides.
  s.ny = 9;
  s.flat(0.5);
  s.u.assign(s.cells(), real(0.25));
  s.n.clear();
  ASSERT_EQ(build(s), 0);
  ASSERT_EQ(save(file), 0);
  const std::string bytes = kt::read_text(file);
  const std::size_t R = sizeof(real), cells = s.cells();
  std::string expected = "KIVRAN VELIX 2.28.0 Restart file.\nny=9\nnx=16\n";
  std::size_t at = expected.size();
  ASSERT_EQ(bytes.compare(0, at, expected), 0) << bytes.substr(0, at);
  // Checks one record and moves on to the next: its name, a line break, size raw bytes and a
  // closing line break. Since at advances by exactly that much, a wrong size makes the next name
  // fail.
  auto record = [&](const std::string& name, std::size_t size) {
    ASSERT_EQ(bytes.compare(at, name.size() + 1, name + "\n"), 0) << "record " << name;
    at += name.size() + 1 + size;
    ASSERT_EQ(bytes[at], '\n') << "record " << name;
    ++at;
  };
  // The time is 8 bytes in both builds, while the other scalars and the fields have the width of
  // real.
  record("t", 8);
  record("dtStar", R);
  record("targetN", R);
  for (const char* name : {"zc", "zu", "zv", "zh", "hy", "u", "v"}) record(name, cells * R);
  // Nothing may follow the last field.
  EXPECT_EQ(at, bytes.size());
  real u[1];
  // The 3 skips the line breaks and the name, up to the first value. The grid is stored with ny
  // running fastest, so 8 * 9 + 4 is the cell at column 8, row 4.
  std::memcpy(u, bytes.data() + bytes.rfind("\nu\n") + 3 + (8 * 9 + 4) * R, R);
  EXPECT_EQ(u[0], real(0.25));
}

TEST(VelixRestart, RefusedFilesLeaveTheModelAsItWas) {
  const auto dir = kt::scratch_dir();
  const std::string good = (dir / "good.rst").string();
  ModelSetup s = dam_break(1, 0.0);
  s.logFile = (dir / "m.velix.klf").string();
  ASSERT_EQ(build_dam_break(s), 0);
  ASSERT_EQ(run_until(0.25).err, 0);
  ASSERT_EQ(save(good), 0);
  const std::string bytes = kt::read_text(good);
  // The model moves on after saving, so its state differs from the file's. Any part of a refused
  // file that was applied would then show in the snapshot.
  ASSERT_EQ(run_until(0.5).err, 0);
  const Snapshot before = snapshot(s);

  struct Case {
    const char* file;
    std::string content;
    int code;
    const char* line;
  };
  const std::string header = "KIVRAN VELIX 2.28.0 Restart file.\n";
  std::string wrongSize = bytes;
  // The replacement has the same length, so the file is sound apart from the size it claims.
  wrongSize.replace(wrongSize.find("nx=20"), 5, "nx=21");
  // In the truncated file the header, the sizes and most of the fields are good and the end is
  // missing. The load may therefore not apply fields as it reads them, or the model would be left
  // half overwritten.
  std::vector<Case> cases = {
      {"truncated.rst", bytes.substr(0, bytes.size() - 100), 3999,
       "ERROR 3999: restart file ends inside field"},
      {"foreign.rst", "OTHER LIBRARY 1.0.0 Restart file.\nny=12\nnx=20\n", 3999,
       "ERROR 3999: Unkown header line"},
      {"no_ny.rst", header + "nx=20\n", 3999, "ERROR 3999: problem reading ny"},
      {"wrong_size.rst", wrongSize, 3999, "ERROR 3999: mismatched ny and nx in restart file"},
      {"scalar_out_of_place.rst", header + "ny=12\nnx=20\ndtStar\n12345678\n", 3999,
       "ERROR 3999: Internal error"},
      {"short_scalar.rst", header + "ny=12\nnx=20\nt\n1234", 3999,
       "ERROR 3999: restart file ends inside record t"},
  };
  // The other precision's library writes scalars of the other width.
  std::string otherWidth = header + "ny=12\nnx=20\nt\n" + std::string(8, '\0') + "\ndtStar\n";
  // Four bytes for a build with 8-byte reals and eight for the other. The line break after the
  // value then does not stand where the reader expects it.
  otherWidth += sizeof(real) == 8 ? std::string(4, '\1') : std::string(8, '\1');
  otherWidth += "\ntargetN\n" + std::string(8, '\1') + "\n";
  cases.push_back({"other_width.rst", otherWidth, 3999, "ERROR 3999: Internal error"});
  for (const Case& c : cases) {
    kt::write_text(dir / c.file, c.content);
    // The log grows with each case and several cases share the same message, so the search is
    // limited to what this load has added.
    const std::size_t logged = log_of(s).size();
    const LoadResult r = load((dir / c.file).string());
    EXPECT_EQ(r.err, c.code) << c.file;
    EXPECT_TRUE(has(log_of(s).substr(logged), c.line)) << c.file;
    expect_identical(snapshot(s), before);
  }
  // A file that cannot be opened has its own code, 3001, apart from the 3999 for bad contents.
  const LoadResult missing = load((dir / "missing.rst").string());
  EXPECT_EQ(missing.err, 3001);
  EXPECT_TRUE(
      has(log_of(s), "ERROR 3001: Cannot open file " + (dir / "missing.rst").string() + " for reading"));
  // The sizes found in the file are handed back even though the load is refused, so the caller can
  // see what did not match.
  const LoadResult wrong = load((dir / "wrong_size.rst").string());
  EXPECT_EQ(wrong.ny, 12);
  EXPECT_EQ(wrong.nx, 21);
}

TEST(VelixRestart, DistantTimeWarnsAndKeepsTheModelTime) {
  const auto dir = kt::scratch_dir();
  const std::string file = (dir / "late.rst").string();
  ModelSetup s = dam_break(1, 0.0);
  s.logFile = (dir / "m.velix.klf").string();
  ASSERT_EQ(build_dam_break(s), 0);
  ASSERT_EQ(run_until(1.0).err, 0);
  ASSERT_EQ(save(file), 0);
  // Builds the model anew, which puts its time back to 0 while the file holds time 1.
  ASSERT_EQ(build_dam_break(s), 0);
  const LoadResult r = load(file, 0);
  ASSERT_EQ(r.err, 0);
  // The mismatch is a warning and the load succeeds, but the time returned is the model's 0 and
  // not the file's 1.
  EXPECT_EQ(r.time, 0.0);
  const std::string log = log_of(s);
  EXPECT_TRUE(has(
      log, "WARNING: specified restart time (0 s) not equal to model time stored in restart file (1 s)\n"));
  EXPECT_TRUE(has(log, "Reading field zc\n"));
  // With elevations set to 0 the field still has to be read, to get past its bytes to the next
  // record, and is then dropped.
  EXPECT_TRUE(has(log, "Skipping field zc.\n"));
}

TEST(VelixRestart, RecordsTheModelCannotTakeAreDiscarded) {
  const auto dir = kt::scratch_dir();
  const std::string file = (dir / "rich.rst").string();
  ModelSetup rich = dam_break(1, 0.0);
  ASSERT_EQ(build_dam_break(rich), 0);
  ASSERT_EQ(save(file), 0);
  ModelSetup plain = dam_break(1, 0.0);
  plain.maxima = false;
  // Without the options there are no thresholds or tracked maxima, and without the maxima switch
  // no level maxima, while the grid and the state fields still match the file. build is used
  // because the registrations in build_dam_break would have no room here.
  plain.options = nullptr;
  plain.logFile = (dir / "m.velix.klf").string();
  ASSERT_EQ(build(plain), 0);
  ASSERT_EQ(load(file).err, 0);
  const std::string log = log_of(plain);
  // Each record without a place in the model is named in the log and passed over; the load as a
  // whole still returns 0.
  for (const char* name : {"eMax", "tMax", "tFirst", "tCumulative", "scalarMaximum", "vectorMaximumU"})
    EXPECT_TRUE(has(log, std::string("   Hmmm ... don't know what to do with field ") + name + "\n")) << name;
}

// ---------------------------------------------------------------------------
// Tracer and turbulence fields: concentrations become depth-weighted densities.

TEST(VelixFields, TracerDensityIsDepthTimesConcentrationOutsideSealedCells) {
  ModelSetup s = uniform_flow(0.5, 0.0);
  s.n.clear();
  s.plotTimes = 1;
  s.plotInterval = 1;
  s.codes.assign(s.cells(), 0);
  // Column 6, row 4. The plot points below give the row first, so their last two entries, i = 4
  // and j = 6, are this cell.
  s.codes[s.at(6, 4)] = 255;
  s.options = [](Options& o) { o.tracer = 1; };
  ASSERT_EQ(initialise(s), 0);
  // Types 50 and 51, the tracer density and its concentration, at an open cell and then at the
  // sealed one.
  std::vector<int> i = {5, 5, 4, 4}, j = {8, 8, 6, 6}, type = {50, 51, 50, 51};
  int n = 4, err = 0;
  velixAddPlotOutput(&n, i.data(), j.data(), type.data(), &err);
  ASSERT_EQ(load_state(s), 0);
  std::vector<real> b(s.cells(), real(2));
  // Set after load_state, because the density is formed with the depth that is loaded there: 0.5 *
  // 2 = 1.
  velixSetb(b.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(pre_run(s), 0);
  std::vector<double> po(4, -5.0);
  double tEnd = 0.01, tMax = 0, dtRun = 0;
  velixRunModel(&tEnd, po.data(), &tMax, &dtRun, &err);  // samples t = 0 before the step
  ASSERT_EQ(err, 0);
  EXPECT_DOUBLE_EQ(po[0], 1.0);
  EXPECT_DOUBLE_EQ(po[1], 2.0);
  EXPECT_DOUBLE_EQ(po[2], 0.0) << "a sealed cell keeps its earlier density";
  EXPECT_DOUBLE_EQ(po[3], 2.0) << "the concentration is stored everywhere";
  velixSetkl(b.data(), b.data(), &err);
  EXPECT_EQ(err, 3999) << "no turbulent kinetic energy field in this model";
}

TEST(VelixFields, TurbulenceFieldsReachTheRestartFile) {
  const std::string file = (kt::scratch_dir() / "kl.rst").string();
  ModelSetup s = uniform_flow(0.5, 0.0);
  s.n.clear();
  s.options = [](Options& o) { o.viscosity_formulation = 2; };
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(load_state(s), 0);
  // At depth 0.5 the energy is stored depth-weighted, 0.5 * 2 = 1, whereas the length goes to the
  // file as it is given, 0.75.
  std::vector<real> k(s.cells(), real(2)), l(s.cells(), real(0.75));
  int err = 0;
  velixSetkl(k.data(), l.data(), &err);
  ASSERT_EQ(err, 0);
  velixSetb(k.data(), &err);
  EXPECT_EQ(err, 3999) << "no tracer field in this model";
  ASSERT_EQ(save(file), 0);
  const std::string bytes = kt::read_text(file);
  // Byte offset of the cell within a field. With one slab the file stores the whole grid in the
  // same order as the setup's vectors.
  const std::size_t cell = s.at(8, 5) * sizeof(real);
  real value;
  std::memcpy(&value, bytes.data() + bytes.find("\nk\n") + 3 + cell, sizeof(real));
  EXPECT_EQ(value, real(1));
  std::memcpy(&value, bytes.data() + bytes.find("\nl\n") + 3 + cell, sizeof(real));
  EXPECT_EQ(value, real(0.75));
}
