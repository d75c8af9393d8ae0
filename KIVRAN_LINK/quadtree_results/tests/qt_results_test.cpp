// The map values of a quadtree run on a small state: one 10 m cell and four 5 m cells of the
// next level, a corner where the 10 m cell meets two of the small ones and one among three
// small cells, all seven as the output points of a zone; then the maxima the solver
// hands over at the end of a run, from a scripted solver.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "qt_test_mesh.h"
#include "quadtree_results/mesh_services.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

// Per cell: size, level, bed, depth, velocity (u, v), Manning's n, rainfall rate (m/s).
struct CellState {
  double size;
  int level;
  double zc, depth, u, v, n, rain;
};
// Cell 2 is dry but moving (a film the solver still carries); cell 5 is half the bed shear
// ramp deep.
const std::vector<CellState> kCells{{10, 1, 10.0, 0.5, 0.6, 0.8, 0.03, 1e-6},
                                    {5, 2, 10.2, 0.0, 0.3, 0.0, 0.05, 2e-6},
                                    {5, 2, 9.8, 0.2, 0.0, 0.5, 0.04, 0},
                                    {5, 2, 9.9, 1.0, -2.0, 0.0, 0.02, 0},
                                    {5, 2, 10.1, 0.05, 0.1, 0.0, 0.06, 0}};
constexpr int kPoints = 7;  // five cells, then two corners, the points of output zone 1

class QtResults : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    qr::qt_results().reset();
    qr::qt_corner_state().reset();
    quadtree_setup::qt_mesh_data().reset();
    cell_selection::QtModel& q = qt_model();
    quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
    for (const CellState& s : kCells) {
      cell_selection::QtCell c;
      c.size = s.size;
      c.level = s.level;
      c.zc = s.zc;
      c.depth = s.depth;
      q.cell_manning_n.push_back(s.n);
      c.material = 1;
      q.cells.push_back(c);
      d.rain_rate.push_back(static_cast<real>(s.rain));
      d.rain_total.push_back(static_cast<real>(s.rain * 3600));
    }
    // Corner 1: the 10 m cell in two slots, as on a level transition, and cells 2 and 3.
    cell_selection::QtCorner h1, h2;
    h1.cells = {1, 1, 2, 3};
    h1.ref_cell = 2;
    h2.cells = {3, 4, 5, 0};
    h2.ref_cell = 3;
    q.corners = {h1, h2};
    q.zh = {9.95, 9.85};
    q.options.manning_pulled = true;
    q.options.want_rainfall_output = true;
    qr::ortis_corner_values_from_cells();
    qr::ortis_allocate_results(0);
    qr::QtResultFields& f = qr::qt_results().fields;
    // The allocation leaves the planes empty; the library's pull sizes them.
    for (std::vector<real>* a : {&f.u, &f.v}) a->assign(kCells.size(), real(0));
    for (std::size_t k = 0; k < kCells.size(); ++k) {
      f.u[k] = static_cast<real>(kCells[k].u);
      f.v[k] = static_cast<real>(kCells[k].v);
    }
    f.corner_level = {real(10.4), real(10.3)};
    f.corner_depth = {real(0.3), real(0.4)};
    quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
    ix.zones = 1;
    ix.cells = kCells.size();
    ix.corners = 2;
    ix.zone_points[1] = kPoints;
    ix.point = {1, 2, 3, 4, 5, 1, 2};
    ix.kind = {1, 1, 1, 1, 1, 2, 2};
    qr::ortis_set_wet_flags(settings.threshold);
  }

  // The values of a type at the seven points: one a point, or an (x, y) pair a point.
  std::vector<float> fill(int type, bool is_scalar, bool maximum) {
    qr::QtFillRequest r;
    r.is_scalar = is_scalar;
    r.type = type;
    r.zone = 1;
    r.n_points = kPoints;
    r.is_maximum = maximum;
    std::vector<float> out(kPoints, -1.0f), vec(2 * kPoints, -1.0f);
    EXPECT_TRUE(qr::ortis_fill_results(r, out, vec, settings)) << type;
    return is_scalar ? out : vec;
  }
  std::vector<float> scalar(int type, bool maximum = false) { return fill(type, true, maximum); }
  std::vector<float> vector(int type) { return fill(type, false, false); }

  qr::QtFillSettings settings = [] {
    qr::QtFillSettings s;
    s.threshold = 0.01;
    s.density = 1000;
    s.ramp_depth = 0.1;
    s.g = 9.81;
    s.k2 = 1.0;
    s.vector_cutoff = false;
    return s;
  }();
};

void expect_values(const std::vector<float>& got, const std::vector<double>& want, double tolerance,
                   const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t p = 0; p < want.size(); ++p) EXPECT_NEAR(got[p], want[p], tolerance) << what << " point " << p + 1;
}

// Each type's formula at the cells and its rule at the corners: corner 1 weighs the 10 m
// cell 1 and the 5 m cells 2 and 3 by 1, 2, 2; corner 2 its three 5 m cells alike; over the
// wet cells only, cell 2 drops out of corner 1 (weights 1 and 2).
TEST_F(QtResults, EachTypesCellAndCornerValues) {
  const double fr1 = 0.451524, fr3 = 0.356961, fr4 = 0.638551, fr5 = 0.142784;
  const double bss1 = 11.12384, bss3 = 6.709942, bss5 = 0.479311;
  struct Case {
    int type;
    std::vector<double> want;
    double tolerance;
  };
  const std::vector<Case> cases{
      // Level: depth + bed at cells, the corners' own levels.
      {1, {10.5, 10.2, 10.0, 10.9, 10.15, 10.4, 10.3}, 1e-4},
      {2, {0.5, 0.0, 0.2, 1.0, 0.05, 0.3, 0.4}, 1e-6},
      // n: all cells weighted, (0.03 + 2 x 0.05 + 2 x 0.04) / 5 and the mean of three.
      {5, {0.03, 0.05, 0.04, 0.02, 0.06, 0.042, 0.04}, 1e-6},
      // Froude: the dry cell 2 over 1 cm, 0.3 / sqrt(9.81 x 0.01).
      {10, {fr1, 0.957826, fr3, fr4, fr5, (fr1 + 2 * fr3) / 3, (fr3 + fr4 + fr5) / 3}, 1e-5},
      // Bed shear: 0 on the dry bed; cell 4 (1 m deep) 1000 x 2^2 x 0.02^2 x 9.81 = 15.696;
      // cell 5 at half the ramp depth takes half its own depth's stress.
      {23, {bss1, 0.0, bss3, 15.696, bss5, (bss1 + 2 * bss3) / 3, (bss3 + 15.696 + bss5) / 3}, 1e-3},
      {24, {bss1, 0.0, bss3 * 0.5, 31.392, bss5 * 0.1, (bss1 + bss3) / 3, (bss3 * 0.5 + 31.392 + bss5 * 0.1) / 3}, 1e-3},
      // Rainfall in mm/h and mm: cell 1 1e-6 m/s, cell 2 2e-6 m/s; weights 1, 2, 2.
      {11, {3.6, 7.2, 0, 0, 0, (3.6 + 2 * 7.2) / 5, 0}, 1e-4},
      {14, {3.6, 7.2, 0, 0, 0, (3.6 + 2 * 7.2) / 5, 0}, 1e-4},
      {12, {10.0, 10.2, 9.8, 9.9, 10.1, 9.95, 9.85}, 1e-5},
      // Speed from the components; direction in degrees of the mesh frame.
      {51, {1.0, 0.3, 0.5, 2.0, 0.1, (1.0 + 2 * 0.5) / 3, (0.5 + 2.0 + 0.1) / 3}, 1e-5},
      {52, {0.5, 0.0, 0.1, 2.0, 0.005, 0.3 * (1.0 + 2 * 0.5) / 3, 0.4 * (0.5 + 2.0 + 0.1) / 3}, 1e-5},
  };
  for (const Case& c : cases) expect_values(scalar(c.type), c.want, c.tolerance, "type " + std::to_string(c.type));
  const std::vector<float> dir = scalar(54);
  EXPECT_NEAR(dir[2], 90.0, 1e-3);
  EXPECT_NEAR(dir[3], 180.0 * std::numbers::pi / 3.14159, 1e-3);
  // The cells' output fields hold the last type's cell values.
  EXPECT_NEAR(qt_model().cell_values[3], 180.0 * std::numbers::pi / 3.14159, 1e-3);
}

// The map sampling of a level takes every corner's value, by the same rule as the corner
// points, without the points; a vector type gives an (x, y) pair a corner.
TEST_F(QtResults, EveryCornersValueForTheLevelSampling) {
  for (const auto& [type, is_scalar] : {std::pair{10, true}, std::pair{4, false}}) {
    const std::vector<float> points = fill(type, is_scalar, false);
    std::vector<float> corners;
    qr::QtFillRequest r;
    r.is_scalar = is_scalar;
    r.type = type;
    r.fill_points = false;
    r.corner_values = &corners;
    EXPECT_TRUE(qr::ortis_fill_results(r, {}, {}, settings));
    const std::size_t width = is_scalar ? 1 : 2;
    ASSERT_EQ(corners.size(), 2 * width);
    for (std::size_t c = 0; c < 2 * width; ++c) EXPECT_EQ(corners[c], points[5 * width + c]) << type << " " << c;
  }
}

// US customary units: rainfall rate by 43200, depths by 12, bed shear without g.
TEST_F(QtResults, UsCustomaryFactors) {
  settings.us_units = true;
  settings.g = 32.18497499673;
  EXPECT_NEAR(scalar(11)[0], 1e-6 * 43200, 1e-6);
  EXPECT_NEAR(scalar(14)[1], 2e-6 * 3600 * 12, 1e-6);
  EXPECT_NEAR(scalar(23)[3], 1000 * 4 * 0.02 * 0.02, 1e-3);
}

// Vectors turn by the mesh's orientation; unit flow takes each point's depth; the dry-point
// rule zeroes the dry cell and leaves the wet ones.
TEST_F(QtResults, VectorsAtCellsAndCorners) {
  qt_model().angle = std::numbers::pi / 2;
  const std::vector<float> vel = vector(3);
  EXPECT_NEAR(vel[0], -0.8, 1e-5);  // (0.6, 0.8) turned a quarter
  EXPECT_NEAR(vel[1], 0.6, 1e-5);
  qt_model().angle = 0;
  const std::vector<float> flow = vector(4);
  EXPECT_NEAR(flow[0], 0.6 * 0.5, 1e-5);
  EXPECT_NEAR(flow[1], 0.8 * 0.5, 1e-5);
  // Corner 1 over its wet cells 1 and 3 (weights 1, 2), times its depth 0.3.
  EXPECT_NEAR(flow[10], 0.3 * (0.6 + 0) / 3, 1e-5);
  EXPECT_NEAR(flow[11], 0.3 * (0.8 + 2 * 0.5) / 3, 1e-5);
  EXPECT_NEAR(vector(3)[2], 0.3, 1e-6);
  settings.vector_dry_zpt = true;
  const std::vector<float> masked = vector(3);
  EXPECT_EQ(masked[2], 0.0f);
  EXPECT_EQ(masked[3], 0.0f);
  EXPECT_NEAR(masked[0], 0.6, 1e-5);
}

// A type the mesh does not give: CHECK 2851 with its name, 99.0 at every point (two a point
// for a vector request), and no cell value written.
TEST_F(QtResults, ARefusedTypeFillsItsPoints) {
  qt_model().cell_values.assign(qt_model().cells.size(), real(5));
  for (const bool is_scalar : {true, false}) {
    qr::QtFillRequest r;
    r.is_scalar = is_scalar;
    r.type = 8;
    r.zone = 1;
    r.n_points = kPoints;
    std::vector<float> out(kPoints + 1, -1.0f), vec(2 * kPoints + 1, -1.0f);
    const std::size_t before = out_.str().size();
    EXPECT_FALSE(qr::ortis_fill_results(r, out, vec, settings));
    EXPECT_EQ(out_.str().substr(before), "CHECK 2851 - Quadtree results array not yet supported for: Flow Regime\n");
    const std::vector<float>& filled = is_scalar ? out : vec;
    for (std::size_t p = 0; p + 1 < filled.size(); ++p) EXPECT_EQ(filled[p], 99.0f) << p;
    EXPECT_EQ(filled.back(), -1.0f);
  }
  EXPECT_EQ(qt_model().cell_values[0], real(5));
  EXPECT_EQ(qr::quadtree_type_name(56), "Shear Stress");
  EXPECT_EQ(qr::quadtree_type_name(61), "AD01_Conc");
  EXPECT_EQ(qr::quadtree_type_name(100), "AD20_Mass");
}

// Time outputs: a cutoff depth's first times (where the depth never passed it the cells read
// dry for the call only) and the times of peak of a record past the cutoff records.
TEST_F(QtResults, TimeOutputs) {
  qr::QtResults& r = qr::qt_results();
  qr::QtCutoffTimes h;
  h.first = {real(1.5), real(-9e29), real(2.0), real(0.5), real(-9e29)};
  h.duration = {real(0.25), real(0), real(1), real(2), real(0)};
  r.hz_exc.push_back(h);
  r.time_of_max_h = {real(1), real(2), real(3), real(4), real(5)};
  r.time_of_max_v = {real(6), real(7), real(8), real(9), real(10)};
  auto times = [&](int index, int selector) {
    qr::QtFillRequest q;
    q.type = 22;
    q.zone = 1;
    q.n_points = kPoints;
    q.is_time_output = true;
    q.time_index = index;
    q.time_selector = selector;
    std::vector<float> out(kPoints), vec(2 * kPoints);
    EXPECT_TRUE(qr::ortis_fill_results(q, out, vec, settings));
    return out;
  };
  const std::vector<float> first = times(1, 1);
  EXPECT_EQ(first[0], 1.5f);
  EXPECT_LE(first[1], -9e28f);
  // Corner 1 over the cells that passed the depth: 1 and 3 (weights 1, 2).
  EXPECT_NEAR(first[5], (1.5 + 2 * 2.0) / 3, 1e-5);
  // The wet flags are the depths' again: cell 5 (0.05 m) wet although it never passed.
  EXPECT_TRUE(qt_model().cells[4].wet);
  EXPECT_FALSE(qt_model().cells[1].wet);
  // A level's map output of the cutoff's times: active where the depth passed it.
  std::vector<std::uint8_t> active(5, 9);
  EXPECT_EQ(qr::map_output_activity(22, false, true, 0.01, 0, 1, true, active), 5);
  EXPECT_EQ(active, (std::vector<std::uint8_t>{1, 0, 1, 1, 0}));
  EXPECT_EQ(times(1, 2)[3], 2.0f);
  EXPECT_EQ(times(2, 2)[3], 9.0f);
  EXPECT_EQ(times(2, 1)[0], 1.0f);
  // Times of maximum hazard are not given: 99999 with a warning.
  qr::QtFillRequest q;
  q.type = 22;
  q.hazard_tmax = true;
  q.zone = 1;
  q.n_points = kPoints;
  std::vector<float> out(kPoints), vec(2 * kPoints);
  EXPECT_TRUE(qr::ortis_fill_results(q, out, vec, settings));
  EXPECT_EQ(out[0], 99999.0f);
  EXPECT_NE(out_.str().find("WARNING 2815 - Quadtree Time of maximum hazard, E, BSS or SP not yet supported."),
            std::string::npos);
  // A third selector is impossible.
  const std::string text = fatal([&] { times(2, 3); });
  EXPECT_NE(text.find("Should not be here, processing Quadtree time of peak h / V [kk_st>2]"), std::string::npos);
}

// The scripted solver's maxima: levels, velocities at the maximum, times in seconds; a
// cutoff depth passed after an hour for half an hour, and one never passed.
struct Script {
  static void maxima(real* level, real* u, real* v, real* th, real* tv) {
    const double l[] = {10.6, 10.1, 10.0, 11.5, 9.9}, uu[] = {5e-7, 0, -1, 0, 3}, vv[] = {-5e-7, 2e-6, 0, 0, 4};
    for (int k = 0; k < 5; ++k) {
      level[k] = static_cast<real>(l[k]);
      u[k] = static_cast<real>(uu[k]);
      v[k] = static_cast<real>(vv[k]);
      th[k] = real(7200);
      tv[k] = real(1800 * k);
    }
  }
  static void scalar(int record, real* values, real* times) {
    for (int k = 0; k < 5; ++k) {
      values[k] = static_cast<real>(100 * record + k);
      times[k] = real(3600);
    }
  }
  static void cutoff(int, real* first, real* duration) {
    for (int k = 0; k < 5; ++k) {
      first[k] = k == 2 ? real(-9e29) : real(3600);
      duration[k] = k == 2 ? real(0) : real(1800);
    }
  }
};

TEST_F(QtResults, MaximaFromTheSolverInHours) {
  qr::QtTrackedKinds kinds;
  kinds.scalar_first = {9};
  kinds.scalar_second = {0};
  kinds.cutoff_id = 1;
  kinds.cutoff_depths = {0.3};
  qr::ortis_allocate_maximums(0, kinds);
  qr::QtMaximaSource src;
  src.pull_maximums = &Script::maxima;
  src.pull_scalar = &Script::scalar;
  src.pull_cutoff = &Script::cutoff;
  qr::ortis_pull_maximums(0, src, 0);
  const qr::QtResults& r = qr::qt_results();
  const qr::QtResultFields& f = r.fields;
  // Below the tolerance both ways: still; straight north; straight back (pi); 3-4-5.
  const std::vector<double> speed{0, 2e-6, 1, 0, 5}, dir{0, std::numbers::pi / 2, std::numbers::pi, 0, std::atan2(4.0, 3.0)};
  // Depth from the maximum level, negative where it stays below the bed.
  const std::vector<double> depth{0.6, -0.1, 0.2, 1.6, -0.2};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(qr::cell_speed(f, k), speed[k], 1e-9) << k;
    EXPECT_NEAR(qr::cell_direction(f, k), dir[k], 1e-6) << k;
    EXPECT_NEAR(qt_model().cells[k].depth, depth[k], 1e-5) << k;
    EXPECT_EQ(r.time_of_max_h[k], real(2));
    EXPECT_EQ(r.scal_max[0].values[k], real(100 + k));
  }
  EXPECT_EQ(r.time_of_max_v[3], real(1.5));
  EXPECT_EQ(r.hz_exc[0].first[0], real(1));
  EXPECT_EQ(r.hz_exc[0].duration[0], real(0.5));
  // A depth never passed still reads as never once the times are in hours.
  EXPECT_LE(r.hz_exc[0].first[2], real(-9e28));
  const std::string log = out_.str();
  for (const char* line : {"Receiving tracked maximums from Quadtree Solver.\n",
                           "... finished receiving tracked maximums from Quadtree Solver.\n",
                           "Receiving tracked scalar maximums...\n",
                           "Receiving Time Output Cutoff Depth Times and Durations from Quadtree Solver...\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The energy maximum is the solver's tracked field, not the formula on the maxima.
  EXPECT_EQ(scalar(9, true)[0], 100.0f);
  EXPECT_NEAR(scalar(9)[0], 10.6 + 0.0, 1e-4);
}

TEST_F(QtResults, NoRecordsNoRecordLines) {
  qr::ortis_allocate_maximums(0, {});
  qr::QtMaximaSource src;
  src.pull_maximums = &Script::maxima;
  qr::ortis_pull_maximums(0, src, 0);
  EXPECT_EQ(out_.str().find("scalar maximums"), std::string::npos);
  EXPECT_EQ(out_.str().find("Cutoff"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
