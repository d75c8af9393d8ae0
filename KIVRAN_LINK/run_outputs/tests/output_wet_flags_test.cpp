// The grid solver's wet flags at an output time, which long profiles, route cut-offs and the
// plot-output lines of cells read: a cell is wet where its depth is above the wet/dry depth,
// u-face (i, j) (between cells (i, j) and (i, j + 1)) where either of those cells stands above
// the face by more than it, v-face (i, j) (between (i, j) and (i + 1, j)) likewise. A dry 4 x 4
// window over a flat bed at 0 m with one cell 0.1 m deep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_outputs/workspace_outputs.h"

namespace kivran::testing {
namespace {

namespace ro = kivran::run_outputs;

struct WetCase {
  const char* name;
  int i, j;                     // the wet cell
  std::vector<const char*> u, v;  // rows i = 1 .. 4 of the u- and v-face flags, j = 1 .. 4 along
  bool raised_face = false;       // u-face (2, 3) at 0.5 m, above the water
};

TEST(OutputWetFlags, AFaceIsWetFromEitherOfItsTwoCells) {
  const WetCase cases[] = {
      {"inside", 2, 3, {"....", ".ww.", "....", "...."}, {"..w.", "..w.", "....", "...."}},
      // The faces out of the window's last row and column stay dry.
      {"corner", 4, 4, {"....", "....", "....", "..w."}, {"....", "....", "...w", "...."}},
      // A face above the water is dry, whatever the cell's depth.
      {"raised face", 2, 3, {"....", ".w..", "....", "...."}, {"..w.", "..w.", "....", "...."}, true},
  };
  for (const WetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const classic_solver::SolverGrid g{4, 4, 1, 4, 1, 4};
    const std::size_t n = g.cells();
    std::vector<std::int32_t> code(n, 1), wet(n, 7);
    std::vector<std::int8_t> uwet(n, 7), vwet(n, 7);
    std::vector<real> h(n, real(0)), zc(n, real(0)), zu(n, real(0)), zv(n, real(0));
    h[g.at(c.i, c.j)] = real(0.1);
    if (c.raised_face) zu[g.at(2, 3)] = real(-0.5);
    ro::output_wet_flags(g, 0.002, {code, h, zc, zu, zv, wet, uwet, vwet});
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) {
        const std::size_t k = g.at(i, j);
        const std::string at = "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
        EXPECT_EQ(wet[k], i == c.i && j == c.j ? kTrue4 : kFalse4) << "cell " << at;
        EXPECT_EQ(uwet[k], c.u[static_cast<std::size_t>(i - 1)][j - 1] == 'w' ? -1 : 0) << "u-face " << at;
        EXPECT_EQ(vwet[k], c.v[static_cast<std::size_t>(i - 1)][j - 1] == 'w' ? -1 : 0) << "v-face " << at;
      }
  }
}

}  // namespace
}  // namespace kivran::testing
