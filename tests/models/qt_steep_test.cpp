// A steep channel as a quadtree model with a level of finer cells, beside a uniform mesh of
// the fine cells and the grid solver (qt_steep/): 400 m long and 60 m wide, falling 1 in 157
// with Manning's n 0.030, 60 m3/s in at its head. After half an hour it flows at Manning's
// normal depth, (n q / sqrt(S))^(3/5) = 0.5557 m for q = 1 m2/s, Froude number 0.77. The
// quadtree's base cells are 20 m, with a level of 5 m cells over x 140 to 260 m, y 22 to 38
// m (ringed by 10 m cells); the uniform mesh and the grid solver have 5 m cells throughout.
// With the Smagorinsky eddy viscosity every mesh runs at the normal depth: the level's cells
// within 1 % of the uniform mesh's, the cells just beyond its downstream edge within 2 %.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

AscGrid run_steep(const std::string& name) {
  const fs::path dir = scratch_dir() / ("qt_steep_" + name);
  fs::remove_all(dir);
  fs::copy(data_dir() / "qt_steep", dir, fs::copy_options::recursive);
  std::ofstream(dir / (name + ".kcf"), std::ios::app) << "Viscosity Formulation == SMAGORINSKY\n";
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  EXPECT_TRUE(finished_clean(r)) << name << "\n" << r.console;
  return read_asc(r.file("grids/" + name + "_d_000_30.asc"));
}

// The largest relative departure of `g` from `ref` over the 5 m points of a box.
double worst(const AscGrid& g, const AscGrid& ref, double x0, double x1, double y0, double y1) {
  double w = 0;
  for (double x = x0 + 2.5; x < x1; x += 5)
    for (double y = y0 + 2.5; y < y1; y += 5) w = std::max(w, std::fabs(g.at(x, y) / ref.at(x, y) - 1));
  return w;
}

TEST(QtSteep, ALevelOfFinerCellsFlowsAtTheUniformMeshsDepthInASteepChannel) {
  const AscGrid uniform = run_steep("uniform"), grid = run_steep("grid"), levels = run_steep("levels");
  const double normal = std::pow(0.030 * 1.0 / std::sqrt(0.00638), 0.6);
  // Clear of the head's inflow and of the foot's rating line.
  for (double x = 42.5; x < 380; x += 5)
    for (double y = 2.5; y < 60; y += 5) {
      EXPECT_NEAR(uniform.at(x, y), normal, 0.01 * normal) << x << ", " << y;
      EXPECT_NEAR(grid.at(x, y), uniform.at(x, y), 0.01 * normal) << x << ", " << y;
    }
  EXPECT_LT(worst(levels, uniform, 140, 260, 20, 40), 0.01);  // the level's own cells
  EXPECT_LT(worst(levels, uniform, 260, 280, 20, 40), 0.02);  // beyond its downstream edge
  EXPECT_LT(worst(levels, uniform, 40, 380, 0, 60), 0.02);
}

}  // namespace
}  // namespace kivran::testing
