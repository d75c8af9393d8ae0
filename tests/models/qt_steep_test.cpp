// A steep channel as a quadtree model with a level of finer cells, beside a uniform mesh of
// the fine cells and the grid solver (qt_steep/): 400 m long and 60 m wide, falling 1 in 157
// with Manning's n 0.030, 60 m3/s in at its head. After half an hour it flows at Manning's
// normal depth, (n q / sqrt(S))^(3/5) = 0.5557 m for q = 1 m2/s, Froude number 0.77. The
// quadtree's base cells are 20 m, with a level of 5 m cells over x 140 to 260 m, y 22 to 38
// m (ringed by 10 m cells); the uniform mesh and the grid solver have 5 m cells throughout.
// With the Smagorinsky eddy viscosity every mesh runs at the normal depth: the level's cells
// within 1 % of the uniform mesh's, the cells just beyond its downstream edge within 2 %.
//
// Under the default Wu viscosity, 7 u* Lm with the mixing length capped by the depth, the
// channel's viscosity is 7 sqrt(g) (q / h) n h^(5/6) = 0.725 m2/s, which the viscosity map
// shows. The uniform mesh and the grid solver still run at the normal depth, but over the
// level's last 40 m before its downstream edge a chequerboard of 5 m cells grows out of the
// settled flow after about ten minutes and keeps moving, at 7 to 18 % of the depth. It is
// the scheme's own: the viscous stresses across the level change are exact for a quadratic
// velocity field (test_ortis_viscous.cpp), and the chequerboard needs both the viscosity
// and the 2 s step the level mesh's control numbers allow on its 5 m cells ((|u| + c) dt /
// dx = 1.65, each control number under its limit). The uniform mesh's control numbers end
// just under the 2 s step and it steps at 1 s; with the level's run held to 1 s as well the
// level meets the limits under Wu too, and the uniform mesh forced to 2 s stays smooth.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct Viscosity {
  const char* name;
  std::string lines;  // appended to every control file
};

// The run's depths at half an hour, and its viscosities when it writes them. Maps are read
// at once: the next run's scratch folder clears this one's.
struct Steep {
  AscGrid d, t;
};

Steep run_steep(const std::string& name, const Viscosity& v, const std::string& extra = "") {
  const fs::path dir = scratch_dir() / ("qt_steep_" + name + "_" + v.name + (extra.empty() ? "" : "_held"));
  fs::remove_all(dir);
  fs::copy(data_dir() / "qt_steep", dir, fs::copy_options::recursive);
  std::ofstream(dir / (name + ".kcf"), std::ios::app) << v.lines << extra;
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  EXPECT_TRUE(finished_clean(r)) << name << "\n" << r.console;
  Steep out{read_asc(r.file("grids/" + name + "_d_000_30.asc")), {}};
  if (r.has("grids/" + name + "_t_000_30.asc")) out.t = read_asc(r.file("grids/" + name + "_t_000_30.asc"));
  return out;
}

// The largest relative departure of `g` from `ref` over the 5 m points of a box.
double worst(const AscGrid& g, const AscGrid& ref, double x0, double x1, double y0, double y1) {
  double w = 0;
  for (double x = x0 + 2.5; x < x1; x += 5)
    for (double y = y0 + 2.5; y < y1; y += 5) w = std::max(w, std::fabs(g.at(x, y) / ref.at(x, y) - 1));
  return w;
}

const double kNormal = std::pow(0.030 * 1.0 / std::sqrt(0.00638), 0.6);

TEST(QtSteep, ALevelOfFinerCellsFlowsAtTheUniformMeshsDepthInASteepChannel) {
  struct Case {
    Viscosity v;
    double level, edge;  // the limits on the level's cells and beyond its downstream edge
    double rippleAtLeast;  // the level's chequerboard as the scheme gives it, or 0
  };
  const Case cases[] = {
      {{"smagorinsky", "Viscosity Formulation == SMAGORINSKY\n"}, 0.01, 0.02, 0},
      // The chequerboard's size at half an hour depends on the steps before it: held to a band.
      {{"wu", ""}, 0.25, 0.03, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.name);
    const AscGrid uniform = run_steep("uniform", c.v).d, grid = run_steep("grid", c.v).d,
                  levels = run_steep("levels", c.v).d;
    // Clear of the head's inflow and of the foot's rating line.
    for (double x = 42.5; x < 380; x += 5)
      for (double y = 2.5; y < 60; y += 5) {
        EXPECT_NEAR(uniform.at(x, y), kNormal, 0.01 * kNormal) << x << ", " << y;
        EXPECT_NEAR(grid.at(x, y), uniform.at(x, y), 0.01 * kNormal) << x << ", " << y;
      }
    const double level = worst(levels, uniform, 140, 260, 20, 40);
    EXPECT_LT(level, c.level);                                   // the level's own cells
    EXPECT_GE(level, c.rippleAtLeast);
    EXPECT_LT(worst(levels, uniform, 140, 220, 20, 40), 0.01);   // clear of the chequerboard
    EXPECT_LT(worst(levels, uniform, 260, 280, 20, 40), c.edge);  // beyond its downstream edge
    EXPECT_LT(worst(levels, uniform, 40, 380, 0, 60), std::max(c.level, c.edge));
  }
}

// Under Wu the level's run held to the uniform mesh's 1 s step meets the limits, and the
// uniform mesh let up to the 2 s step (a control number factor of 1.1) runs at the normal
// depth: the chequerboard is the level change's at that step. The viscosity map shows
// 7 u* h with u* = sqrt(g) (q / h) n / h^(1/6) at the normal depth.
TEST(QtSteep, UnderTheWuViscosityTheLevelAtTheUniformMeshsStepFlowsAtItsDepth) {
  const Viscosity wu{"wu", ""};
  const Steep held = run_steep("levels", wu, "Timestep == 1\nMap Output Data Types == d t\n");
  const AscGrid uniform = run_steep("uniform", wu).d, levels = held.d, nu = held.t;
  EXPECT_LT(worst(levels, uniform, 140, 260, 20, 40), 0.01);
  EXPECT_LT(worst(levels, uniform, 260, 280, 20, 40), 0.02);
  EXPECT_LT(worst(levels, uniform, 40, 380, 0, 60), 0.02);
  const AscGrid uniform2s = run_steep("uniform", wu, "Control Number Factor == 1.1\n").d;
  for (double x = 42.5; x < 380; x += 5)
    for (double y = 2.5; y < 60; y += 5) EXPECT_NEAR(uniform2s.at(x, y), kNormal, 0.01 * kNormal) << x << ", " << y;
  const double want = 7 * std::sqrt(9.81) * (1.0 / kNormal) * 0.030 * std::pow(kNormal, 5.0 / 6.0);
  for (double x = 142.5; x < 220; x += 5)
    for (double y = 22.5; y < 40; y += 5) EXPECT_NEAR(nu.at(x, y), want, 0.01 * want) << x << ", " << y;
  EXPECT_NEAR(want, 0.725, 0.001);
}

}  // namespace
}  // namespace kivran::testing
