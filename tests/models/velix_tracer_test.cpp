// A dye carried by the grid solver library: the advection-dispersion module's start
// concentrations handed to the library, its concentration read back at every map output time
// into the map output, and its mass over the wet cells into the module's mass file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// A closed flume: 5 g/m3 in the 1 m of water over the 1000 m2 behind the dam, none beyond it.
// The dye's mass is 5 g/m3 x 1000 m3 = 5 kg at the start, and nothing takes any away.
TEST(VelixTracer, TheDyeCrossesTheDamAndItsMassIsKept) {
  const ModelRun r = run_model("velix_tracer", "tracer.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("\nAD mass:  5.00 kilogram\n"), std::string::npos) << r.console;

  // One row per map output time: the time in hours and the mass, fixed widths.
  const std::vector<std::string> rows = r.lines("tracer_ADmass.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "       0.000000,         5.0000");
  const std::vector<double> times = {0.0, 5.0 / 60, 10.0 / 60, 0.25};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string> cells = csv_cells(rows[k]);
    ASSERT_EQ(cells.size(), 2u) << rows[k];
    EXPECT_NEAR(std::stod(cells[0]), times[k], 1e-6) << rows[k];
    EXPECT_NEAR(std::stod(cells[1]), 5.0, 0.005) << rows[k];  // 0.1 %
  }

  // The concentration maps: the dye where it started, then carried over the dam by the water.
  const AscGrid start = read_asc(r.file("grids/tracer_AD1_000_00.asc"));
  const AscGrid end = read_asc(r.file("grids/tracer_AD1_000_15.asc"));
  ASSERT_EQ(start.cols, 40);  // 2.5 m over the 100 m flume
  ASSERT_EQ(start.v.size(), end.v.size());
  const auto at = [](const AscGrid& g, int row, double x) {
    return g.v[static_cast<std::size_t>(row * g.cols + static_cast<int>(x / 2.5))];
  };
  for (int row : {0, 7}) {
    EXPECT_NEAR(at(start, row, 10.0), 5.0, 1e-3);
    EXPECT_NEAR(at(start, row, 70.0), 0.0, 1e-3);
    EXPECT_NEAR(at(end, row, 10.0), 5.0, 0.01);  // the dye behind the dam barely diluted
    EXPECT_GT(at(end, row, 62.5), 1.0);          // 12.5 m beyond the dam
    EXPECT_LT(at(end, row, 62.5), 5.0);
  }
}

}  // namespace
}  // namespace kivran::testing
