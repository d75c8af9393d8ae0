// The quadtree cells' water levels that the 1D network's operating controls read: pulled from
// the library once an exchange, when a control first asks after it, and none outside the mesh.

#include "grid_solver_run/oc_domains.h"

#include <gtest/gtest.h>

#include "cell_selection/qt_mesh.h"
#include "grid_solver_coupling/coupling_step.h"
#include "quadtree_coupling/ortis_run_library.h"

namespace kivran::testing {
namespace {

namespace gsr = kivran::grid_solver_run;

int g_pulls = 0;

// The library's beds 10, 20, 30, ... and depths of 0.5 m more at each pull.
void pull_zhuv(real* z, real* h, real* u, real* v) {
  ++g_pulls;
  const int n = static_cast<int>(cell_selection::qt_model().cells.size());
  for (int k = 0; k < n; ++k) {
    z[k] = real(10 * (k + 1));
    h[k] = real(0.5) * real(g_pulls);
    u[k] = v[k] = real(0);
  }
}

class OcMeshLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pulls = 0;
    cell_selection::qt_model().cells.resize(3);
    quadtree_coupling::ortis_run_library().pull_cell_zhuv = &pull_zhuv;
    grid_solver_coupling::coupling_run().solver_time = 60.0;
  }
};

TEST_F(OcMeshLevels, OnePullAnExchangeWhateverTheCellsRead) {
  EXPECT_DOUBLE_EQ(gsr::oc_mesh_level(2), 20.5);
  EXPECT_DOUBLE_EQ(gsr::oc_mesh_level(3), 30.5);
  EXPECT_DOUBLE_EQ(gsr::oc_mesh_level(1), 10.5);
  EXPECT_EQ(g_pulls, 1);
  grid_solver_coupling::coupling_run().solver_time = 120.0;
  EXPECT_DOUBLE_EQ(gsr::oc_mesh_level(2), 21.0);
  EXPECT_EQ(g_pulls, 2);
}

TEST_F(OcMeshLevels, ACellOutsideTheMeshReadsZeroWithoutAPull) {
  for (const std::int32_t cell : {0, -1, 4}) EXPECT_EQ(gsr::oc_mesh_level(cell), 0.0) << cell;
  EXPECT_EQ(g_pulls, 0);
}

TEST_F(OcMeshLevels, AMeshOfAnotherSizeThanThePullsIsPulledAgain) {
  gsr::oc_mesh_level(1);
  cell_selection::qt_model().cells.resize(2);
  EXPECT_DOUBLE_EQ(gsr::oc_mesh_level(2), 21.0);
  EXPECT_EQ(g_pulls, 2);
}

}  // namespace
}  // namespace kivran::testing
