// The high-resolution grids of the map output as the run writes them: the zone's water level
// interpolated from the model's points on the output mesh, its wet points where the level
// stands above the ground, and the level, the depth and another quantity written as grids.
// A mesh 30 m along x by 20 m along y carries the level 10 + 0.01 x + 0.02 y; the ground
// 9.8 + 0.02 x puts the south-east corner of the 6 by 4 grid of 5 m points dry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "gridded_inputs/hr_grids.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "map_output/map_writers.h"
#include "packaging/triangle_mesh.h"
#include "run_outputs/map_output_run.h"
#include "run_state/map_output_grids.h"

namespace kivran::testing {
namespace {

namespace gi = kivran::gridded_inputs;
namespace ro = kivran::run_outputs;

double level_at(double x, double y) { return 10.0 + 0.01 * x + 0.02 * y; }
double ground_at(double x) { return 9.8 + 0.02 * x; }

// An ESRI ASCII grid's values by (row from the south, column from the west), 1-based.
struct Asc {
  int cols = 0, rows = 0;
  std::vector<double> v;  // north row first
  double at(int r, int c) const { return v[static_cast<std::size_t>((rows - r) * cols + c - 1)]; }
};
Asc read_asc(const fs::path& file) {
  Asc g;
  std::istringstream in(read_text(file));
  std::string key;
  for (int k = 0; k < 6 && in >> key; ++k) {
    double value = 0;
    in >> value;
    if (key == "ncols") g.cols = static_cast<int>(value);
    if (key == "nrows") g.rows = static_cast<int>(value);
  }
  for (double x = 0; in >> x;) g.v.push_back(x);
  return g;
}

class HrGrids : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::control_settings().map_output.map_cutoff_depth = 0;
    commands::control_settings().map_output.hr_interpolation_approach = 1;
    commands::control_settings().map_output.hr_thin_z_line_output_adjust = false;
    // Squares of 10 m, two triangles each.
    gi::MapMesh& m = packaging::model_map_mesh();
    m = gi::MapMesh{};
    const auto node = [](int i, int j) { return j * 4 + i + 1; };
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 3; ++i) m.push_node(10.0 * i, 10.0 * j);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) {
        m.push_triangle({node(i, j), node(i + 1, j), node(i + 1, j + 1)});
        m.push_triangle({node(i, j), node(i + 1, j + 1), node(i, j + 1)});
      }
    m.size_arrays();
    gi::HrZoneGrid g;
    g.enabled = true;
    g.x0 = 2.5, g.y0 = 2.5, g.dx = g.dy = 5.0;
    g.i1 = 1, g.i2 = 4, g.j1 = 1, g.j2 = 6;
    g.factors.resize(4, 6);
    gi::calc_hr_grid_interp_factors(0, g.x0, g.y0, g.dx, g.dy, m, g.factors, nullptr);
    g.ground.assign(24, 0.0);
    for (int c = 1; c <= 6; ++c)
      for (int r = 1; r <= 4; ++r) g.ground[g.factors.at(r, c)] = ground_at(2.5 + 5.0 * (c - 1));
    run_state::hr_zone_grids() = {g};
  }
  void TearDown() override {
    run_state::hr_zone_grids().clear();
    CoreServicesTest::TearDown();
  }

  // The model's point pairs with f in the first member.
  template <class F>
  std::vector<float> points(F f) const {
    const gi::MapMesh& m = packaging::model_map_mesh();
    std::vector<float> p(2 * static_cast<std::size_t>(m.n_nodes()), 0.0f);
    for (std::int32_t n = 1; n <= m.n_nodes(); ++n) p[2 * static_cast<std::size_t>(n - 1)] = static_cast<float>(f(m.node_x(n), m.node_y(n)));
    return p;
  }
  map_output::HrGridCall call(int format, const std::string& label, const std::vector<float>& p) const {
    map_output::HrGridCall c;
    c.format = format;
    c.base = (dir_ / ("hr_" + label)).string();
    c.label = label;
    c.points = p;
    return c;
  }
};

TEST_F(HrGrids, TheLevelDepthAndSpeedOfTheWetPoints) {
  const std::vector<float> level = points(level_at);
  ro::hr_level_grid(0, level, false);
  ro::hr_grid(call(1, "h", level));
  ro::hr_grid(call(1, "d", level));
  const std::vector<float> speed = points([](double x, double) { return 1.0 + 0.1 * x; });
  ro::hr_grid(call(1, "V", speed));
  const Asc h = read_asc(dir_ / "hr_h.asc"), d = read_asc(dir_ / "hr_d.asc"), v = read_asc(dir_ / "hr_V.asc");
  ASSERT_EQ(h.cols, 6);
  ASSERT_EQ(h.rows, 4);
  // The grid's outer corner is half a point spacing beyond its first point.
  EXPECT_NE(read_text(dir_ / "hr_h.asc").find("xllcorner 0.0000000000\nyllcorner 0.0000000000"), std::string::npos);
  std::size_t wet = 0;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 6; ++c) {
      const double x = 2.5 + 5.0 * (c - 1), y = 2.5 + 5.0 * (r - 1);
      if (level_at(x, y) > ground_at(x)) {
        ++wet;
        EXPECT_NEAR(h.at(r, c), level_at(x, y), 1e-4) << r << " " << c;
        EXPECT_NEAR(d.at(r, c), level_at(x, y) - ground_at(x), 1e-4) << r << " " << c;
        EXPECT_NEAR(v.at(r, c), 1.0 + 0.1 * x, 1e-4) << r << " " << c;
      } else {
        EXPECT_EQ(h.at(r, c), -999.0) << r << " " << c;
        EXPECT_EQ(d.at(r, c), -999.0) << r << " " << c;
        EXPECT_EQ(v.at(r, c), -999.0) << r << " " << c;
      }
    }
  EXPECT_EQ(wet, 23u);  // only (x 27.5, y 2.5) is dry
  // Two points off the diagonal, by hand: 2.5 cm over the ground at (22.5, 2.5), 37.5 cm at (7.5, 12.5).
  EXPECT_NEAR(d.at(1, 5), 0.025, 1e-4);
  EXPECT_NEAR(d.at(3, 2), 0.375, 1e-4);
}

TEST_F(HrGrids, TheBinaryGridHoldsTheSameDepths) {
  const std::vector<float> level = points(level_at);
  ro::hr_level_grid(0, level, false);
  ro::hr_grid(call(2, "d", level));
  const std::string flt = read_text(dir_ / "hr_d.flt");
  ASSERT_EQ(flt.size(), 24u * 4u);
  // From the top row down: the southern row is the last; its fifth point is (22.5, 2.5).
  float v = 0;
  std::memcpy(&v, flt.data() + 4 * (3 * 6 + 4), 4);
  EXPECT_NEAR(v, 0.025, 1e-4);
  std::memcpy(&v, flt.data() + 4 * (3 * 6 + 5), 4);
  EXPECT_EQ(v, -999.0f);
}

TEST_F(HrGrids, AZoneWithoutAGridStopsTheRunWithANumberedMessage) {
  const std::vector<float> level = points(level_at);
  const std::string text = fatal_console_text(out_, [&] { ro::hr_level_grid(3, level, false); });
  EXPECT_NE(text.find("ERROR 0090 - The high-resolution grid of output zone 3 is not available"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
