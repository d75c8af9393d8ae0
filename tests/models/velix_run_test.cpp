// A model run on the grid solver library to its end through the program: the coupling step
// runs the library to each output time, the run driver starts it and closes it, and the
// solver's mass balance and run statistics are written beside the run's other outputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The comma-separated fields of a line.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  std::size_t from = 0;
  while (from <= line.size()) {
    const std::size_t to = std::min(line.find(',', from), line.size());
    v.push_back(std::stod(line.substr(from, to - from)));
    from = to + 1;
  }
  return v;
}

TEST(VelixRun, RunsToItsEndWithTheSolversMassBalanceAndStatistics) {
  const ModelRun r = run_model("velix_basin", "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("Run Finished ....."), std::string::npos);
  EXPECT_NE(r.console.find("VELIX Solver at time       0.000"), std::string::npos);
  EXPECT_NE(r.console.find("Finished VELIX Solution."), std::string::npos);
  EXPECT_NE(r.console.find("SIM:    0:00:00    -d  0  0"), std::string::npos);
  // The library's instability counts at the end: none in this basin.
  EXPECT_NE(r.console.find("\nTotal number of High Control Numbers or NaNs (instabilities) causing a timestep "
                           "correction was 0.\n"),
            std::string::npos);
  EXPECT_EQ(r.console.find("To see locations search for WARNING 2550"), std::string::npos);

  // The records of the start and of every five minutes to the end, the mass-balance interval.
  const std::vector<std::string> mb = r.lines("model_MB_VELIX.csv");
  ASSERT_EQ(mb.size(), 8u);
  EXPECT_EQ(mb[0].substr(0, 27), "\"   Time (h) \",\"iStep     \"");
  // The first record from the start state: nothing has moved yet.
  const std::vector<double> first = numbers(mb[1]);
  ASSERT_EQ(first.size(), 23u);
  EXPECT_EQ(first[0], 0.0);
  EXPECT_EQ(first[1], 0.0);
  EXPECT_EQ(first[19], 0.0);  // dVol
  // Each record's volumes are those of its five minutes: the changes in volume add up to the
  // inflows less the outflows, within the records' seven digits, and to the volume held at the
  // end (the model started dry); the steps were counted.
  double in = 0, out = 0, change = 0;
  std::vector<double> end;
  for (std::size_t k = 1; k < mb.size(); ++k) {
    end = numbers(mb[k]);
    ASSERT_EQ(end.size(), 23u) << mb[k];
    EXPECT_NEAR(end[0], static_cast<double>(k - 1) / 12.0, 5e-4) << mb[k];
    in += end[6] + end[12];  // boundaries and sources/rainfall
    out += end[7] + end[13];
    change += end[19];
  }
  EXPECT_DOUBLE_EQ(end[0], 0.5);
  EXPECT_GT(end[1], 0.0);
  EXPECT_GT(in, 0.0);
  EXPECT_NEAR(change, in - out, 0.05);
  EXPECT_NEAR(end[21], change, 0.05);
  EXPECT_LT(std::abs(end[22]), 0.01);  // Q ME (%)

  // The summary file reads the library's statistics: its steps, the account of its records
  // (which began dry) and one value per record.
  const std::vector<std::string> ksf = r.lines("model.ksf");
  const auto whole = [](double v) { return std::to_string(std::llround(v)); };
  EXPECT_TRUE(contains_line(ksf, "Solution Scheme == VELIX"));
  EXPECT_TRUE(contains_line(ksf, "Completed Computational Steps == " + whole(end[1])));
  // The whole-number volumes against the records' seven digits.
  const auto volume = [&ksf](const std::string& label) {
    const std::string line = line_starting(ksf, label + " (m3) == ");
    return line.empty() ? -1.0 : std::stod(line.substr(label.size() + 9));
  };
  EXPECT_NEAR(volume("Total Volume In"), in, 1.0);
  EXPECT_NEAR(volume("Total Volume Out"), out, 1.0);
  EXPECT_NEAR(volume("Volume at End"), end[21], 1.0);
  EXPECT_TRUE(contains_line(ksf, "Number Summary Values == " + std::to_string(mb.size() - 1)));
  const std::vector<std::string> qi = csv_cells(keyed_value(ksf, "Volume In Values [Qi] "));
  ASSERT_EQ(qi.size(), mb.size() - 1);
  double qi_sum = 0;
  for (const std::string& v : qi) qi_sum += std::stod(v);
  EXPECT_NEAR(qi_sum, in, 0.5);

  // The run-time summary of the grid solver: its header and a line at each mass-balance time.
  const std::vector<std::string> stats = r.lines("model_velix_run_stats.txt");
  ASSERT_EQ(stats.size(), mb.size() - 1);
  EXPECT_EQ(stats[0], "Simulation Time,1D (%),2D (%),Other (%)");
  EXPECT_EQ(stats[1].substr(0, 15), "         0.0833");
  EXPECT_EQ(stats.back().substr(0, 15), "         0.5000");
}

// The numbers of a plot-output line after its quoted (or empty) first field.
std::vector<double> after_label(const std::string& line) {
  const std::size_t quote = line.rfind('"');
  return numbers(line.substr(line.find(',', quote == std::string::npos ? 0 : quote) + 1));
}

// The plot output of the run comes from the library's series: a value at every plot-output
// time, each point read at its own cell, and the extremes file over those times only.
TEST(VelixRun, PlotOutputHoldsTheLibrarysSeriesAtTheirCells) {
  const ModelRun r = run_model("velix_basin", "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> po = r.lines("model_PO.csv");
  // Two header lines, 0 to 0.5 h every minute, then the writer's closing empty line.
  ASSERT_EQ(po.size(), 2u + 31u + 1u);
  EXPECT_EQ(po.back(), "");
  EXPECT_EQ(po[0], "\"model\",\"Location\",\"Water Level\",\"Velocity\"");
  std::vector<double> level, speed;
  for (std::size_t k = 2; k < po.size() - 1; ++k) {
    const std::vector<double> v = after_label(po[k]);
    ASSERT_EQ(v.size(), 3u) << po[k];
    EXPECT_NEAR(v[0], (k - 2) / 60.0, 1e-5);
    level.push_back(v[1]);
    speed.push_back(v[2]);
  }
  // At the start the dry bed shows its ground, 5 m, not the start depth just below the
  // wet/dry depth of 0.002 m that the hand-over gives a dry cell; then the west boundary
  // floods the basin.
  EXPECT_EQ(level.front(), 5.0);
  EXPECT_EQ(speed.front(), 0.0);
  for (std::size_t k = 1; k < level.size(); ++k) EXPECT_GT(level[k], 5.0019) << k;
  // The extremes are those of the stored times (the unreached slots hold zeros).
  const std::vector<std::string> mm = r.lines("model_POMM.csv");
  ASSERT_GE(mm.size(), 6u);
  const double max_level = *std::max_element(level.begin(), level.end());
  const double min_speed = *std::min_element(speed.begin(), speed.end());
  EXPECT_NEAR(after_label(mm[2])[0], max_level, 1e-4);
  EXPECT_NEAR(after_label(mm[4])[0], 5.0, 1e-6);
  EXPECT_NEAR(after_label(mm[4])[1], min_speed, 1e-4);
  EXPECT_NEAR(after_label(mm[5])[0], 0.0, 1e-6);
}

// The floodplain filled through its breach for five hours, and the same run stopped at 2.5 h
// and continued from the library's restart file written there: both end in the same state to
// the bit (their restart files at the end are the same bytes) and their gauges after 2.5 h
// are the same lines. The continued run's account starts from the water it was given
// (141,000 m3: 36,000 m3 an hour from the first, 3,000 m3 of it in the first hour's rise), so
// its records after 2.5 h are the full run's and its summary, like the full run's, shows no
// volume error (an account that started from nothing booked the restored water as an error
// of 141,000 m3 at the first record).
TEST(VelixRun, AContinuedRunEndsInTheSameBits) {
  const ModelRun full = run_model("velix_restart", "full.kcf", "-b -nmb");
  ASSERT_EQ(full.status, 0) << full.console;
  EXPECT_NE(full.console.find("VELIX Restart file written: " + full.file("krf/full_002_30_00.krf").string()),
            std::string::npos)
      << full.console;
  const ModelRun continued = run_model_in(full.dir, "continued.kcf", "-b -nmb");
  ASSERT_EQ(continued.status, 0) << continued.console;
  EXPECT_NE(continued.console.find("\nVELIX Restart file read: "), std::string::npos) << continued.console;
  EXPECT_EQ(continued.console.find("ERROR"), std::string::npos) << continued.console;
  const std::string end_full = full.text("krf/full_005_00_00.krf");
  ASSERT_GT(end_full.size(), 1000u);
  EXPECT_TRUE(end_full == continued.text("krf/continued_005_00_00.krf"));
  // The gauges every 5 minutes: the continued run's 2.5 h to 5 h are the full run's last lines.
  const std::vector<std::string> a = full.lines("full_PO.csv"), b = continued.lines("continued_PO.csv");
  ASSERT_EQ(a.size(), 2u + 61u + 1u);
  ASSERT_EQ(b.size(), 2u + 31u + 1u);
  for (std::size_t k = 3; k < b.size(); ++k) EXPECT_EQ(b[k], a[a.size() - b.size() + k]) << k;
  // The account, every half hour.
  std::map<std::string, std::vector<double>> mb_full = csv_columns(full.lines("full_MB_VELIX.csv")),
                                             mb_cont = csv_columns(continued.lines("continued_MB_VELIX.csv"));
  ASSERT_EQ(mb_full["Total V"].size(), 11u);
  ASSERT_EQ(mb_cont["Total V"].size(), 6u);
  EXPECT_NEAR(mb_cont["Total V"].front(), 141000.0, 1.0);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(mb_cont["Total V"][k], mb_full["Total V"][k + 5]) << k;
    EXPECT_NEAR(mb_cont["V Err"][k], 0.0, 1e-6 * 285000.0) << k;
    if (k > 0) EXPECT_NEAR(mb_cont["dVol"][k], mb_full["dVol"][k + 5], 1e-6 * 285000.0) << k;
  }
  EXPECT_EQ(mb_cont["dVol"].front(), 0.0);
  for (const ModelRun* r : {&full, &continued}) {
    const std::vector<std::string> lines = r->console_lines();
    EXPECT_EQ(line_starting(lines, "Volume Error (m3):"), "Volume Error (m3):     0 or -0.0% of Volume In + Out")
        << r->console;
    EXPECT_EQ(line_starting(lines, "Final Cumulative ME:"), "Final Cumulative ME:   -0.00%") << r->console;
    EXPECT_EQ(line_starting(lines, "Volume at End (m3):"), "Volume at End (m3):    285000") << r->console;
  }
  EXPECT_EQ(line_starting(continued.console_lines(), "Volume at Start (m3):"), "Volume at Start (m3):  141000");
}

}  // namespace
}  // namespace kivran::testing
