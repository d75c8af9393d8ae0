// A ditch 2 m wide and 1 m deep along the middle row of a floodplain 500 m by 50 m, falling
// 1 in 500 to the east, Manning's n 0.030 everywhere, 1 m3/s in at its head cell and let go
// at its foot by a stage-discharge line of the slope, sampled by Method C every 0.5 m: on the
// grid solver's 10 m cells, on a quadtree mesh of one level of 10 m cells, and with the
// ditch's row refined to 5 m cells.
//
// The hand figure. A face across the ditch holds five samples on its floor (y 24 to 26 m)
// and the floodplain's 1 m above them on either side, 0.5 m from the floor's edge samples.
// Its section per metre of face, the bank segments taken as parabolas from the floor, at
// levels d of 1/15 to 15/15 m above the floor: A/L = (2d + (2/3) d^1.5) / 10 (d up to the
// bank top) and the wetted length P/L likewise; fitted as the library fits them,
// A/L = exp(C0 + C1 ln(d)/5) by least squares gives C0 = -1.32486 and C1 = 5.50183, and
// P/L = W0 + W1 tanh(W2 (d - W3)). Uniform flow through the face, its velocity from
// Manning's formula on the wetted area over the wetted length,
//   Q = 10 (A/L)(d) ((A/L)/(P/L))^(2/3) S^(1/2) / n = 1 m3/s with S = 0.002, n = 0.030,
// stands at d = 0.4714 m above the face's lowest sample. A 5 m face of the refined row holds
// half the section over half the length: the same A/L and P/L, the same figure. Every
// sample of a face below 1 m of water lies on the floor, so each face's n reckoned from its
// samples' materials (SGS Material ON, Method C's own) is the material's 0.030, and the
// figure is that of SGS Material == OFF.
//
// A level at a gauge is the level of the cell holding it, the plane of the water at the
// cell's centre: its depth is the level less the ditch's floor there, 10 - x / 500.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kNormalDepth = 0.4714;

struct DitchCase {
  const char* name;
  const char* kcf;
  double ditch_cell;  // the size of the cells along the ditch
  int levels;         // quadtree levels, 0 on the grid solver
  bool materials;     // SGS Material ON (Method C's own) or OFF
  double tolerance;   // of the mean depth at a gauge over the last half hour
};

class SgsDitch : public ::testing::TestWithParam<DitchCase> {};

TEST_P(SgsDitch, StandsAtTheSectionsNormalDepth) {
  const DitchCase& c = GetParam();
  const fs::path dir = scratch_dir() / "sgs_ditch";
  fs::copy(data_dir() / "sgs_ditch", dir, fs::copy_options::recursive);
  const std::string kcf = std::string(c.name) + ".kcf";
  std::ofstream(dir / kcf) << "Read File == " << c.kcf << "\n" << (c.materials ? "" : "SGS Material == OFF\n");
  const ModelRun r = run_model_in(dir, kcf, "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::vector<double>> po = po_rows(r.lines(std::string(c.name) + "_PO.csv"));
  ASSERT_FALSE(po.empty());
  // The rows of the last half hour (the run is steady after the first 20 minutes).
  ASSERT_GE(po.size(), 7u);
  const double gauges[2] = {51, 101};
  for (int g = 0; g < 2; ++g) {
    double level = 0;
    for (std::size_t k = po.size() - 4; k < po.size(); ++k) level += po[k].at(static_cast<std::size_t>(g) + 1) / 4;
    const double centre = std::floor(gauges[g] / c.ditch_cell) * c.ditch_cell + c.ditch_cell / 2;
    EXPECT_NEAR(level - (10 - centre / 500), kNormalDepth, c.tolerance) << "gauge at " << gauges[g] << " m";
  }
  // The faces take their samples' materials from the material grid: the grid's all at once,
  // the quadtree's level by level, each level's mesh faces.
  const std::string log = r.text(std::string(c.name) + ".klf");
  EXPECT_EQ(log.find("Preparing U Face Materials Data...") != std::string::npos, c.materials && c.levels == 0);
  for (int level = 1; level <= c.levels; ++level)
    EXPECT_EQ(log.find("Storing SGS materials for Quadtree Mesh level " + std::to_string(level)) != std::string::npos,
              c.materials)
        << "level " << level;
}

INSTANTIATE_TEST_SUITE_P(Schemes, SgsDitch,
                         ::testing::Values(DitchCase{"grid_on", "grid.kcf", 10, 0, true, 0.0001},
                                           DitchCase{"grid_off", "grid.kcf", 10, 0, false, 0.0001},
                                           DitchCase{"qt_1_on", "qt_1.kcf", 10, 1, true, 0.0002},
                                           DitchCase{"qt_1_off", "qt_1.kcf", 10, 1, false, 0.0002},
                                           DitchCase{"qt_2_on", "qt_2.kcf", 5, 2, true, 0.002},
                                           DitchCase{"qt_2_off", "qt_2.kcf", 5, 2, false, 0.002}),
                         [](const ::testing::TestParamInfo<DitchCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
