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

  // The module's header names the constituent and its unit, then one row per map output time.
  std::vector<std::string> rows = r.lines("tracer_ADmass.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "time (hrs),Dye (kilogram)");
  rows.erase(rows.begin());
  EXPECT_EQ(rows[0], "       0.000000,         5.0000");
  const std::vector<double> times = {0.0, 5.0 / 60, 10.0 / 60, 0.25};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string> cells = csv_cells(rows[k]);
    ASSERT_EQ(cells.size(), 2u) << rows[k];
    EXPECT_NEAR(std::stod(cells[0]), times[k], 1e-6) << rows[k];
    EXPECT_NEAR(std::stod(cells[1]), 5.0, 0.005) << rows[k];  // 0.1 %
  }

  // The concentration maps: the dye where it started, then carried over the dam by the water.
  const AscGrid start = read_asc(r.file("grids/tracer_Dye_000_00.asc"));
  const AscGrid end = read_asc(r.file("grids/tracer_Dye_000_15.asc"));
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

// A flume with a level at either end, each with its tracer series: 0.5 to 2 g/m3 at the head
// (the first level line), none at the foot. The series go to the library in that order, and
// the mass file holds, at each time, the dye the maps show: the sum over the map cells of
// concentration x depth x 6.25 m2.
TEST(VelixTracer, BoundariesBringTheirDyeAndTheMassIsWhatTheMapsHold) {
  const ModelRun r = run_model("velix_tracer", "flume.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::size_t head = r.console.find("AD Concentrations for HT boundary range from 0.5 to 2.\n");
  const std::size_t foot = r.console.find("AD Concentrations for HT boundary range from 0. to 0.\n");
  ASSERT_NE(head, std::string::npos) << r.console;
  ASSERT_NE(foot, std::string::npos) << r.console;
  EXPECT_LT(head, foot);

  std::vector<std::string> rows = r.lines("flume_ADmass.csv");
  ASSERT_EQ(rows.size(), 5u);
  rows.erase(rows.begin());  // the module's header
  const char* times[] = {"00", "05", "10", "15"};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const AscGrid c = read_asc(r.file(std::string("grids/flume_Dye_000_") + times[k] + ".asc"));
    const AscGrid d = read_asc(r.file(std::string("grids/flume_d_000_") + times[k] + ".asc"));
    ASSERT_EQ(c.v.size(), 240u);  // 2.5 m over 100 by 15 m
    ASSERT_EQ(d.v.size(), c.v.size());
    double held = 0;
    for (std::size_t e = 0; e < c.v.size(); ++e) held += c.v[e] * d.v[e] * 6.25 / 1000.0;
    const double mass = std::stod(csv_cells(rows[k]).at(1));
    EXPECT_NEAR(mass, held, 0.002 * held + 1e-3) << rows[k];
  }
  // By the end the head's water fills the flume: 1.63 to 1.69 g/m3 along it (the head's series
  // passes 1.625 at 0.25 h), the foot's cells at its none.
  const AscGrid end = read_asc(r.file("grids/flume_Dye_000_15.asc"));
  for (int row = 0; row < 6; ++row) {
    EXPECT_NEAR(end.v[static_cast<std::size_t>(row * 40 + 2)], 1.63, 0.02) << row;
    EXPECT_NEAR(end.v[static_cast<std::size_t>(row * 40 + 30)], 1.68, 0.02) << row;
    EXPECT_NEAR(end.v[static_cast<std::size_t>(row * 40 + 39)], 0.0, 1e-3) << row;
  }
}

// A flow boundary's dye is one the grid solver cannot carry: the run stops before any
// boundary's series is handed over.
TEST(VelixTracer, AFlowBoundaryWithDyeStopsTheSetUp) {
  const ModelRun r = run_model("velix_tracer", "flume_qt.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("ERROR 4019 - KIVRAN VELIX does not currently support QT boundaries.\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("AD Concentrations for"), std::string::npos) << r.console;
  EXPECT_FALSE(r.has("grids/flume_qt_Dye_000_00.asc"));
}

}  // namespace
}  // namespace kivran::testing
