// A breach filling a closed floodplain on the grid solver, through the program: the water
// rises at the breach while the inflow lasts and falls as it spreads. The maxima the library
// tracked bound every output grid and every mesh node (it tracks no minima, and the run
// writes none); the summaries carry the run's steps, threads and account; a check-only run
// says it was tested.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model_run.h"
#include "outside_readers.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& breach() {
  static const ModelRun r = run_model("breach", "breach.kcf", "-b -nmb");
  return r;
}

// Every quarter hour of the hour and a half.
std::vector<AscGrid> time_grids(const ModelRun& r, const std::string& q) {
  std::vector<AscGrid> out;
  for (const char* t : {"000_00", "000_15", "000_30", "000_45", "001_00", "001_15", "001_30"})
    out.push_back(read_asc(r.file("grids/breach_" + q + "_" + t + ".asc")));
  return out;
}

TEST(Breach, MaximaBoundEveryOutputGrid) {
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* q : {"h", "d"}) {
    const std::vector<AscGrid> t = time_grids(r, q);
    const AscGrid max = read_asc(r.file(std::string("grids/breach_") + q + "_Max.asc"));
    EXPECT_FALSE(r.has(std::string("grids/breach_") + q + "_Min.asc")) << q;
    ASSERT_EQ(max.v.size(), 30u * 15u) << q;
    EXPECT_GT(expect_bounds(t, max, nullptr, q), 50) << q;
  }
  EXPECT_GT(expect_speed_maxima(time_grids(r, "V"), time_grids(r, "d"), read_asc(r.file("grids/breach_V_Max.asc"))),
            20);
}

TEST(Breach, TheRasterHoldsTheTimeOfEachCellsPeak) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_GT(expect_raster_peaks(r.file("breach.nc"), time_grids(r, "h"), read_asc(r.file("grids/breach_h_Max.asc")), 0.25),
            20);
}

// The mesh holds the same statistics at its 31 x 16 corners: the maxima bound every quarter
// hour's level and depth at every node (and it holds no minima), each node's time of peak level is that
// of its highest level sampled, the nodes along the domain's west and south edges too, and
// its maximum speed is at least every quarter hour's where the water stood deep enough.
TEST(Breach, TheMeshBoundsEveryStepAndTimesEachNodesPeak) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path x = r.file("breach.xmdf");
  for (const char* q : {"Water Level", "Depth"}) EXPECT_GT(expect_mesh_bounds(x, "breach", q, 31 * 16, 7, false), 50) << q;
  EXPECT_GT(expect_mesh_peak_times(x, "breach", 31 * 16), 50);
  EXPECT_GT(expect_mesh_speed_maxima(x, "breach", 31 * 16), 200);
}

TEST(Breach, SummariesCarryTheSolversStepsThreadsAndAccount) {
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string finished = line_starting(r.console_lines(), "Run Finished ..... Steps completed: ");
  ASSERT_FALSE(finished.empty()) << r.console;
  const std::string steps = finished.substr(finished.rfind(' ') + 1);
  EXPECT_GT(std::stoi(steps), 100);
  const std::vector<std::string> ksf = r.lines("breach.ksf");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Solution Scheme", "VELIX"},
           {"CPU Threads", "2"},
           {"Completed Computational Steps", steps},
           {"Simulation Time (h)", "1.5"},
           {"Percentage Complete (%)", "100"},
           {"Number 2D Domains", "1"},
           {"2D Domain Cell Sizes", "20."},
           {"Shortest Map Output Interval (s)", "900."}})
    EXPECT_EQ(keyed_value(ksf, key), value) << key;
  // The solver's account is written, so the summary reports it.
  EXPECT_FALSE(keyed_value(ksf, "Volume at End (m3)").empty());
  EXPECT_EQ(r.console.find("Mass Balance Output == OFF"), std::string::npos) << r.console;
  // The whole model's account has a row at each of the solver's mass-balance times.
  const std::vector<std::string> mb = r.lines("breach_MB.csv"), velix = r.lines("breach_MB_VELIX.csv");
  EXPECT_GT(velix.size(), 5u);
  EXPECT_EQ(mb.size(), velix.size());
  const std::vector<std::string> log = r.lines("_ KIVRAN Simulations.log");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(" CPUx2 "), std::string::npos) << log.back();
  // The library stops at the end time, not a step past it.
  double last = -1;
  for (const std::string& l : r.console_lines()) {
    if (l.rfind("SIM:", 0) != 0) continue;
    int h = 0, m = 0, sec = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + 4, "%d:%d:%d", &h, &m, &sec), 3) << l;
    last = 3600.0 * h + 60.0 * m + sec;
    EXPECT_LE(last, 5400.0) << l;
  }
  EXPECT_EQ(last, 5400.0);
}

// The run summary's account stands at the interval it states, five minutes, not at the map
// outputs of every quarter hour: 19 records from the start to the end at 1.5 h, each the
// breach's volume over the five minutes before it (the inflow rises to 5 m3/s over the first
// quarter hour, holds to 0:45 and falls to nothing at 1 h: 250, 750, 1250 m3, then 1500 m3).
// The model's account and the library's rows stand at the same times.
TEST(Breach, TheSummarysAccountStandsAtItsStatedInterval) {
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> ksf = r.lines("breach.ksf");
  EXPECT_EQ(keyed_value(ksf, "Summary Output Interval (s)"), "300.");
  EXPECT_EQ(keyed_value(ksf, "Number Summary Values"), "19");
  const double in[] = {0, 250, 750, 1250, 1500, 1500, 1500, 1500, 1500, 1500, 1250, 750, 250, 0, 0, 0, 0, 0, 0};
  const std::vector<std::string> qi = csv_cells(keyed_value(ksf, "Volume In Values [Qi] "));
  ASSERT_EQ(qi.size(), std::size(in)) << keyed_value(ksf, "Volume In Values [Qi] ");
  for (std::size_t k = 0; k < qi.size(); ++k) EXPECT_NEAR(std::stod(qi[k]), in[k], 0.5) << "record " << k + 1;
  for (const char* f : {"breach_MB.csv", "breach_MB_VELIX.csv"}) {
    const std::vector<std::string> rows = r.lines(f);
    ASSERT_EQ(rows.size(), std::size(in) + 1) << f;  // below the heading
    for (std::size_t k = 1; k < rows.size(); ++k)
      EXPECT_NEAR(std::stod(csv_cells(rows[k]).at(0)), 300.0 * static_cast<double>(k - 1) / 3600.0, 5e-4) << f << ": " << rows[k];
  }
}

// A gauge on dry ground shows the ground's level, 0 m, not the film the solver keeps below its
// wet/dry depth: the middle of the floodplain is dry until the water reaches it.
TEST(Breach, AGaugeOnDryGroundShowsTheGround) {
  const ModelRun& r = breach();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> po = r.lines("breach_PO.csv");
  ASSERT_GT(po.size(), 10u);
  int dry = 0;
  double highest = 0;
  for (std::size_t k = 2; k < po.size(); ++k) {
    const std::vector<std::string> c = csv_cells(po[k]);
    if (c.size() < 6) continue;
    for (std::size_t col : {2u, 4u}) {  // the levels at the breach and in the middle
      const double level = std::strtod(c[col].c_str(), nullptr);
      EXPECT_GE(level, 0.0) << po[k];
      if (level < 0.002) {
        ++dry;
        EXPECT_EQ(level, 0.0) << po[k];
      }
      highest = std::max(highest, level);
    }
  }
  EXPECT_GT(dry, 5);
  EXPECT_GT(highest, 0.05);
}

TEST(Breach, ACheckOnlyRunWritesItsTestedSummary) {
  const ModelRun r = run_model("breach", "breach.kcf", "-b -t");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> ksf = r.lines("breach.ksf");
  EXPECT_EQ(keyed_value(ksf, "Solution Scheme"), "VELIX");
  EXPECT_EQ(keyed_value(ksf, "CPU Threads"), "2");
  EXPECT_EQ(keyed_value(ksf, "Simulation Start Test"), "SUCCESSFUL");
  // The files a run creates before its first step, without a step (the mesh results with
  // their root group alone); no time series.
  for (const char* f : {"breach_MB.csv", "breach_MB_VELIX.csv"}) EXPECT_EQ(r.lines(f).size(), 1u) << f;
  EXPECT_EQ(netcdf_complaints(r.file("breach.nc")), "");
  EXPECT_EQ(xmdf_complaints(r.file("breach.xmdf"), "breach"), "");
  EXPECT_FALSE(r.has("breach_PO.csv"));
}

}  // namespace
}  // namespace kivran::testing
