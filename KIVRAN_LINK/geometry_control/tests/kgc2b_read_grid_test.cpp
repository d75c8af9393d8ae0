// Read Grid through a .kgc with a stand-in sampler over the plane z = 100 + 0.1 x + 0.01 y on
// the 5 by 4 domain of 10 m cells (user row n along y, column m along x).

#include <gtest/gtest.h>

#include <string>

#include "geometry_control/kgc_layer_state.h"
#include "kgc_test_support.h"

namespace kivran::testing {
namespace {

double plane(double x, double y) { return 100 + 0.1 * x + 0.01 * y; }

gc::GridSampleCall last_call;

// Samples every element kind the command asks for: centres (1), U sides (2), V sides (3) and
// corners (4) of user cells (n, m).
void plane_sampler(gc::GridSampleCall& call) {
  last_call = call;
  call.count = 0;
  auto add = [&](int n, int m, int kind, double x, double y) {
    if (call.count >= call.capacity) return;
    (*call.points)[static_cast<std::size_t>(call.count++)] = gc::XfPoint{n, m, kind, static_cast<real>(plane(x, y))};
  };
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 4; ++m) {
      if (call.cells) add(n, m, 1, (m - 0.5) * 10, (n - 0.5) * 10);
      if (call.u) add(n, m, 2, m * 10.0, (n - 0.5) * 10);
      if (call.v) add(n, m, 3, (m - 0.5) * 10, n * 10.0);
      if (call.corners) add(n, m, 4, m * 10.0, n * 10.0);
    }
}

class KgcReadGrid : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
    gc::kgc_layer_services().read_grid = &plane_sampler;
    gc::kgc_run_settings().xf_files_default = false;
    last_call = {};
  }
};

// Elevations land on the element of their kind with the row along the first index; ADD adds
// to what is there.
TEST_F(KgcReadGrid, ZptsFromAPlaneLandOnTheirElements) {
  run_kgc("Read Grid Zpt == plane.asc\n");
  EXPECT_TRUE(last_call.cells && last_call.u && last_call.v && last_call.corners);
  EXPECT_NE(last_call.file.find("plane.asc"), std::string::npos);
  struct Case {
    const gc::RealGrid* grid;
    int n, m;
    double x, y;
  };
  // Off-diagonal cells (n 4, m 2) and (n 1, m 3) show which index runs along x.
  const Case cases[] = {
      {&g().zc, 4, 2, 15, 35}, {&g().zc, 1, 3, 25, 5}, {&g().zu, 4, 2, 20, 35},
      {&g().zv, 4, 2, 15, 40}, {&g().zh, 4, 2, 20, 40}, {&g().zh, 5, 4, 40, 50},
  };
  for (const Case& c : cases) EXPECT_NEAR(elev(*c.grid, c.n + 2, c.m + 2), plane(c.x, c.y), 1e-3) << c.n << "," << c.m;
  run_kgc("Read Grid Zpt == plane.asc\nRead Grid Zpt ADD == plane.asc\n");
  EXPECT_NEAR(elev(g().zc, 6, 4), 2 * plane(15, 35), 1e-3);
}

// Whole-number layers take the nearest integer of the cell value, without interpolation.
TEST_F(KgcReadGrid, MaterialsAreCellValuesRounded) {
  run_kgc("Read Grid Mat == plane.asc\n");
  EXPECT_FALSE(last_call.interpolate);
  EXPECT_TRUE(last_call.cells);
  EXPECT_FALSE(last_call.corners);
  EXPECT_EQ(g().mat[0](6, 4), 102);  // 100 + 1.5 + 0.35 = 101.85
  EXPECT_EQ(g().mat[0](3, 5), 103);  // 100 + 2.5 + 0.05 = 102.55
}

TEST_F(KgcReadGrid, UnknownFlagAndMissingReader) {
  EXPECT_NE(fatal([&] { run_kgc("Read Grid Nothing == plane.asc\n"); }).find("ERROR 2087"), std::string::npos);
  gc::kgc_layer_services().read_grid = nullptr;
  EXPECT_NO_FATAL_FAILURE(fatal([&] { run_kgc("Read Grid Zpt == plane.asc\n"); }));
}

}  // namespace
}  // namespace kivran::testing
