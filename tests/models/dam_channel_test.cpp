// A dam break over a dry bed through the program on each scheme (dam_channel/): a flat,
// frictionless channel 700 m long and 15 m wide of 5 m cells, 1 m of still water behind a dam
// at x 200 m, the bed beyond it dry, for a minute; the depths along the channel's middle every
// 30 s.
//
// The grid solver and the quadtree follow Ritter's solution: h = (2 c0 - x/t)^2 / 9g in the
// wave beyond the still water, c0 = sqrt(g h0), so 4/9 h0 at the dam and a depth of 0.1 m at
// x = t (2 c0 - 3 sqrt(0.1 g)) = 3.293 t, 98.8 m beyond the dam at 30 s and 197.6 m at 60 s.
//
// The classic scheme does not: water leaves the dam as a bore, 0.1 m deep at 58 m and 116 m,
// standing 14 % and 9 % above 4/9 m over the 40 m about the dam. The bore is what its half
// steps give on a line of cells (dam_channel/line_reading.py works them along one line:
// 0.510 and 0.487 m, 57.6 and 115.9 m; the scheme runs within 0.5 % and a quarter of a cell
// of it). A face opens when the cell beyond the front wets and starts at rest: the step update
// sets every closed face's velocity to 0, and a face's advection along the line (in the
// velocity's own form, u du/dx) carries nothing into a face at rest. The face speeds up only
// under the level difference across it, which the thin cell at the front hardly gives, so the
// front runs at about the speed of the water behind it, holding that water back up to the dam.
// Given the velocity of the open face behind it instead, a face opening at the front lets the
// water at the dam fall to 0.447 m (line_reading.py --carry). The free overfall rule is not
// what holds it: without its limit of a shallow face's depth and slope the line gives 0.480 m
// and 120.5 m (--no-limit); on a flat bed no face is under upstream control.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kG = 9.81;

// The depths along the channel's middle (y 7.5 m) at an output time, cell by cell from the dam.
struct Profile {
  double near_dam = 0;  // the mean over the 40 m about the dam (eight cells)
  double bore = -1;     // the distance beyond the dam where the depth falls through 0.1 m
};

Profile profile(const AscGrid& d) {
  Profile p;
  for (double x = 182.5; x < 220; x += 5) p.near_dam += d.at(x, 7.5) / 8;
  for (double x = 202.5; x < 700; x += 5) {
    const double a = d.at(x, 7.5), b = d.at(x + 5, 7.5);
    if (a >= 0.1 && b < 0.1) {
      p.bore = x + 5 * (a - 0.1) / (a - b) - 200;
      break;
    }
  }
  return p;
}

double ritter_near_dam(double t) {
  const double c0 = std::sqrt(kG);
  double sum = 0;
  for (double x = -17.5; x < 20; x += 5) sum += std::pow(2 * c0 - x / t, 2) / (9 * kG) / 8;
  return sum;
}

struct Case {
  const char* kcf;
  bool ritter;  // else the figures of the classic scheme's half steps on a line of cells
};

TEST(DamChannel, TheGridSolverAndTheQuadtreeFollowRitterAndTheClassicSchemeItsOwnBore) {
  for (const Case& c : {Case{"classic.kcf", false}, Case{"grid.kcf", true}, Case{"qt.kcf", true}}) {
    SCOPED_TRACE(c.kcf);
    const std::string name = std::string(c.kcf).substr(0, std::string(c.kcf).find('.'));
    const fs::path dir = scratch_dir() / ("dam_channel_" + name);
    fs::remove_all(dir);
    fs::copy(data_dir() / "dam_channel", dir, fs::copy_options::recursive);
    const ModelRun r = run_model_in(dir, c.kcf, "-b -nmb");
    ASSERT_TRUE(finished_clean(r)) << r.console;
    for (const auto& [t, stamp] : {std::pair{30.0, "000_00_30"}, std::pair{60.0, "000_01_00"}}) {
      SCOPED_TRACE(t);
      const Profile p = profile(read_asc(r.file("grids/" + name + "_d_" + stamp + ".asc")));
      if (c.ritter) {
        EXPECT_NEAR(p.near_dam, ritter_near_dam(t), 0.01 * ritter_near_dam(t));
        EXPECT_NEAR(p.bore, 3.2928 * t, 0.05 * 3.2928 * t);
      } else {
        const double near_dam = t < 45 ? 0.510 : 0.487, bore = t < 45 ? 57.6 : 115.9;
        EXPECT_NEAR(p.near_dam, near_dam, 0.01 * near_dam);
        EXPECT_NEAR(p.bore, bore, 2.5);
      }
    }
  }
}

}  // namespace
}  // namespace kivran::testing
