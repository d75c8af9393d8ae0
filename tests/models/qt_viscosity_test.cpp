// The eddy viscosity on the quadtree as a modeller sees it, beside the grid solver on the
// same cells with the same viscosity, through the program: the sloping channel of
// qt_normal_depth (400 m by 60 m, 1 in 1000, Manning's n 0.030, 60 m3/s) on 5 m cells, a
// pier of 20 m by 20 m in its middle (x 190 to 210 m, y 20 to 40 m), for an hour, by then
// steady; one-level quadtree (qt.kcf) and grid solver (grid.kcf), each without eddy
// viscosity and with it. Gauges on the pier's axis 40 m upstream of it
// (152.5, 32.5) and 37.5 m downstream in its wake (247.5, 32.5), 92.5 m downstream
// (302.5, 32.5), and beside it in the gap (202.5, 12.5).
//
// The viscosity (Smagorinsky coefficient 0.5 and a constant 2 m2/s) carries the flow's
// momentum into the pier's wake and drags on the jets beside it: the wake's speed doubles
// (as run, in either precision: 0.39 to 0.79 m/s on the quadtree, 0.46 to 0.82 m/s on the
// grid solver), the gap's speed falls (1.67 to 1.54, 1.66 to 1.56 m/s) and the water
// upstream stands 4.2 and 3.3 cm higher. With the same viscosity the two solvers' gauges
// agree within 1.8 cm and 0.03 m/s, and the quadtree's two viscosity approaches within 1 mm.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr int kGauges = 4;  // upstream, wake, downstream, beside
const char* const kGaugeNames[kGauges] = {"upstream", "wake", "downstream", "beside"};

struct Reading {
  std::vector<double> level = std::vector<double>(kGauges), speed = std::vector<double>(kGauges);
};

// The model `control` (qt or grid) with the eddy viscosity or without, run in a copy of
// its own with `extra` lines added; its gauges' last minute record (of the 61).
Reading run_channel(const fs::path& base, const std::string& control, bool viscous, const std::string& extra = "",
                    const std::string& suffix = "") {
  const std::string name = control + (viscous ? "_nu" : "_none") + suffix;
  const fs::path dir = base / name;
  fs::copy(data_dir() / "qt_viscosity", dir, fs::copy_options::recursive);
  std::string kcf = read_text(dir / (control + ".kcf"));
  std::ofstream(dir / (name + ".kcf")) << kcf << "Viscosity Coefficient == " << (viscous ? "0.5, 2" : "0, 0") << "\n"
                                       << extra;
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  Reading out;
  EXPECT_TRUE(finished_clean(r)) << name << "\n" << r.console;
  const std::vector<std::vector<double>> rows = po_rows(r.lines(name + "_PO.csv"));
  EXPECT_EQ(rows.size(), 61u) << name;
  if (rows.empty() || rows.back().size() != 1 + 2 * kGauges) {
    ADD_FAILURE() << name << ": no gauge records";
    return out;
  }
  for (int p = 0; p < kGauges; ++p) {
    out.level[p] = rows.back()[static_cast<std::size_t>(1 + 2 * p)];
    out.speed[p] = rows.back()[static_cast<std::size_t>(2 + 2 * p)];
  }
  return out;
}

TEST(QtViscosity, ThePiersWakeAndAffluxFollowTheEddyViscosityAsOnTheGridSolver) {
  const fs::path base = scratch_dir();
  const Reading qt0 = run_channel(base, "qt", false), qt2 = run_channel(base, "qt", true);
  const Reading grid0 = run_channel(base, "grid", false), grid2 = run_channel(base, "grid", true);
  for (int p = 0; p < kGauges; ++p) {
    SCOPED_TRACE(kGaugeNames[p]);
    EXPECT_NEAR(qt2.level[p], grid2.level[p], 0.025);
    EXPECT_NEAR(qt2.speed[p], grid2.speed[p], 0.04);
  }
  // What the viscosity does, on each solver alike.
  const double wake_q = qt2.speed[1] - qt0.speed[1], wake_g = grid2.speed[1] - grid0.speed[1];
  EXPECT_GT(wake_g, 0.3);
  EXPECT_NEAR(wake_q, wake_g, 0.1);
  const double gap_q = qt2.speed[3] - qt0.speed[3], gap_g = grid2.speed[3] - grid0.speed[3];
  EXPECT_LT(gap_g, -0.05);
  EXPECT_NEAR(gap_q, gap_g, 0.05);
  const double afflux_q = qt2.level[0] - qt0.level[0], afflux_g = grid2.level[0] - grid0.level[0];
  EXPECT_GT(afflux_g, 0.02);
  EXPECT_NEAR(afflux_q, afflux_g, 0.015);
  // The quadtree's other viscosity approach forms the same stresses on these cells of one face
  // a side: its gauges end within 1 mm and 0.003 m/s of the default's.
  const Reading qt2a = run_channel(base, "qt", true, "Viscosity Approach == METHOD A\n", "_a");
  for (int p = 0; p < kGauges; ++p) {
    SCOPED_TRACE(kGaugeNames[p]);
    EXPECT_NEAR(qt2a.level[p], qt2.level[p], 0.001);
    EXPECT_NEAR(qt2a.speed[p], qt2.speed[p], 0.003);
  }
}

}  // namespace
}  // namespace kivran::testing
