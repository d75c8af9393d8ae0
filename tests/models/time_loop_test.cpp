// Classic models run from their control files through the program's time loop: run start,
// the steps and their progress lines, the end of the loop, the 2D restart files and a run
// continued from one, in the program's precision.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framed_records.h"
#include "model_run.h"
#include "restart_state.h"

namespace kivran::testing {
namespace {

// A lake at rest over a bumpy bed with two islands above it stays at rest through 181 steps:
// every wet cell keeps its level to round-off, no water moves, the islands stay dry; the
// progress lines count the wet cells, and the run ends as finished with its steps. Under the
// defaults of before 2012 the METHOD A sweeps keep it at rest as well.
void expect_lake_at_rest(const ModelRun& r, const std::string& restart_file) {
  ASSERT_EQ(r.status, 0) << r.console;
  const RestartState s = restart_state(r, restart_file);
  ASSERT_EQ(s.nx, 9);
  ASSERT_EQ(s.ny, 12);
  EXPECT_NEAR(s.time, 0.05, 1e-7) << "the time the file was due, as the control file's real gives it";
  const double tol = KIVRAN_DOUBLE ? 1e-9 : 2e-5;
  int n_wet = 0;
  for (int j = 3; j <= 10; ++j)
    for (int i = 3; i <= 7; ++i) {
      const std::size_t k = s.at(i, j);
      const bool island = (i == 5 && j == 6) || (i == 4 && j == 9);
      EXPECT_EQ(wet(s.cwet[k]), !island) << "cell " << i << "," << j;
      if (island) continue;
      ++n_wet;
      EXPECT_NEAR(s.h2[k], 10.0, tol) << "cell " << i << "," << j;
      EXPECT_NEAR(s.u2[k], 0.0, tol) << "cell " << i << "," << j;
      EXPECT_NEAR(s.v2[k], 0.0, tol) << "cell " << i << "," << j;
    }
  EXPECT_EQ(n_wet, 38);
}

TEST(TimeLoop, ALakeAtRestOverABumpyBedStaysAtRest) {
  const ModelRun r = run_model("lake_at_rest", "lake.kcf", "-b -nmb");
  expect_lake_at_rest(r, "krf/lake_000_03_00.krf");
  // The user routine set of the hazard library in every half step, with the user values of
  // every cell laid out, leaves the lake as it was.
  const ModelRun u = run_model_in(r.dir, "user.kcf", "-b -nmb");
  expect_lake_at_rest(u, "krf/user_000_03_00.krf");
  EXPECT_TRUE(contains_line(u.console_lines(), "User Defined Routines Activated")) << u.console;
  EXPECT_NE(u.text("user.klf").find(": User Defined memory"), std::string::npos);
  const ModelRun a = run_model_in(r.dir, "pre2012.kcf", "-b -nmb");
  expect_lake_at_rest(a, "krf/pre2012_000_03_00.krf");
  EXPECT_TRUE(contains_line(a.lines("pre2012.klf"), "Wetting and Drying == ON   ! Options [ {ON} | ON NO SIDE CHECKS | OFF ]"));
  const std::vector<std::string> out = r.console_lines();
  EXPECT_EQ(line_starting(out, "     1   0:00:00"), "     1   0:00:00  -d  0  0  Wet      38  CS      0      0 Mx  0100 0.0");
  EXPECT_TRUE(contains_line(out, "   181   0:03:00  -d  0  0  Wet      38  CS      0      0 Mx  0100 0.1"));
  const std::string summary = line_starting(out, "Initialising Run Time Summary == ");
  EXPECT_TRUE(summary.ends_with("/lake_cla_run_stats.txt")) << summary;
  EXPECT_EQ(r.lines("lake_cla_run_stats.txt").at(0), "Simulation Time,1D (%),2D (%),Other (%)");
  // The end of the loop in the log: the steps, the negative depths, the CPU time.
  const std::vector<std::string> log = r.lines("lake.klf");
  std::size_t end = 0;
  while (end < log.size() && log[end] != "Run Finished ..... Steps completed: 181") ++end;
  ASSERT_LT(end + 2, log.size()) << r.text("lake.klf");
  EXPECT_EQ(log[end - 1], "");
  EXPECT_EQ(log[end + 1], "   Total Negative Depths: 0");
  EXPECT_EQ(log[end + 2].rfind("Simulation took ", 0), 0u) << log[end + 2];
}

// The lake with a user's routine set in the shipped library's place: set-up hands the routine
// set the domain once, after its 2D data is set up, and every half step calls it. By hand
// from lake.kgc: 5 rows by 8 columns of 10 m cells on a padded grid of 9 by 12, every cell
// coded, all but the two islands under the 10 m level, the higher island's centre at 10.6 m,
// the materials 3 (set) and 5 and 7 (the two points), the first, second and third of the
// materials file; each cell of the padded grid has one integer, two reals and one logical
// user value.
TEST(TimeLoop, AUserRoutineSetIsHandedEachDomainAtSetUpAndEachHalfStep) {
  const fs::path dir = scratch_dir() / "lake_at_rest";
  fs::copy(data_dir() / "lake_at_rest", dir, fs::copy_options::recursive);
  const auto with_routine_set = [&](const std::string& control_file) {
    const char* was = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = was != nullptr ? was : "";
    setenv("LD_LIBRARY_PATH", (std::string(KIVRAN_USER_ROUTINE_SET_DIR) + (kept.empty() ? "" : ":" + kept)).c_str(), 1);
    ModelRun r = run_model_in(dir, control_file, "-b -nmb");
    if (was != nullptr)
      setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
      unsetenv("LD_LIBRARY_PATH");
    return r;
  };
  // Without the switch the routine set is not called.
  const ModelRun plain = with_routine_set("lake.kcf");
  ASSERT_EQ(plain.status, 0) << plain.console;
  EXPECT_FALSE(fs::exists(dir / "user_routine_set.txt"));
  const ModelRun u = with_routine_set("user.kcf");
  expect_lake_at_rest(u, "krf/user_000_03_00.krf");
  const std::vector<std::string> calls = u.lines("user_routine_set.txt");
  ASSERT_EQ(calls.size(), 2u) << u.text("user_routine_set.txt");
  const std::string handed =
      "initialisation: domain 1 of 1, \"Domain_001\", grid 9 by 12, window 5 by 8, cells 10.000000 by 10.000000, "
      "coded 40, wet 38, highest 10.600000, materials 1 2 3, user values 108 216 108";
  EXPECT_EQ(calls[0], handed);
  EXPECT_EQ(calls[1], "half step: domain 1");
}

// The lake's volume account every minute: its storage the same at every line, no volume in,
// out or lost, and the progress line shows the account's columns.
TEST(TimeLoop, TheLakesVolumeAccountStaysClosed) {
  const ModelRun r = run_model("lake_at_rest", "balance.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> mb = r.lines("balance_MB.csv");
  ASSERT_EQ(mb.size(), 5u) << r.text("balance_MB.csv");
  const std::vector<std::string> times = {"0.000", "0.017", "0.033", "0.050"};
  double storage = -1;
  for (std::size_t k = 1; k < mb.size(); ++k) {
    std::vector<double> v;
    std::stringstream in(mb[k]);
    for (std::string cell; std::getline(in, cell, ',');) v.push_back(cell.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(cell));
    ASSERT_EQ(v.size(), 18u) << mb[k];
    EXPECT_NEAR(v[0], std::stod(times[k - 1]), 1e-9) << mb[k];
    if (storage < 0) storage = v[13];
    EXPECT_GT(storage, 4000.0);
    EXPECT_NEAR(v[13], storage, 1e-6 * storage) << "Tot Vol, " << mb[k];
    for (std::size_t c : {2u, 3u, 6u, 7u, 10u, 15u, 16u}) EXPECT_NEAR(v[c], 0.0, 1e-6) << "column " << c << ", " << mb[k];
  }
  EXPECT_EQ(line_starting(r.console_lines(), "     1   0:00:00"),
            "     1   0:00:00  -d  0  0  Wet      38  CS      0      0  CE  0.0%  0.0%  0.0%  Qi     0 Qo     0 dV     0  Mx  0100 0.0");
}

// A channel of 40 by 6 cells of 10 m on a slope of 0.001 with Manning's n 0.03, fed by a
// constant flow of 10 m3/s into each head cell (1 m2/s) and drained by a rating drawn from
// its bed slope: after an hour the depth and the unit flow along it are Manning's normal
// depth (q n / sqrt(S))^(3/5) and q within 1 %, by the METHOD B sweeps and, under the
// defaults of before 2012, by the METHOD A sweeps; and again when the rating is a table of
// the boundary database (the normal depth of each flow across the channel).
TEST(TimeLoop, ASlopingChannelReachesNormalDepth) {
  const double n = 0.03, slope = 0.001, q = 1.0;
  const double normal = std::pow(q * n / std::sqrt(slope), 0.6);
  auto bed = [&](double x) { return 10.0 + slope * (400.0 - x); };
  const ModelRun b = run_model("sloping_channel", "channel.kcf", "-b -nmb");
  const ModelRun a = run_model_in(b.dir, "pre2012.kcf", "-b -nmb");
  const ModelRun t = run_model_in(b.dir, "channel_hq.kcf", "-b -nmb");
  for (const auto& [run, file] : {std::pair{&b, "krf/channel_001_00_00.krf"}, std::pair{&a, "krf/pre2012_001_00_00.krf"},
                                  std::pair{&t, "krf/channel_hq_001_00_00.krf"}}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run->status, 0) << run->console;
    const RestartState s = restart_state(*run, file);
    ASSERT_EQ(s.nx, 10);
    ASSERT_EQ(s.ny, 44);
    for (int col : {5, 10, 20, 30, 38}) {
      const int j = col + 2;
      double depth = 0, flow = 0;
      for (int i = 3; i <= 8; ++i) {
        depth += s.h2[s.at(i, j)] - bed((col - 0.5) * 10.0);
        const double face = (s.h2[s.at(i, j)] + s.h2[s.at(i, j + 1)]) / 2.0 - bed(col * 10.0);
        flow += s.u2[s.at(i, j)] * face;
      }
      EXPECT_NEAR(depth / 6.0, normal, 0.01 * normal) << "column " << col;
      EXPECT_NEAR(flow / 6.0, q, 0.01 * q) << "column " << col;
    }
  }
  EXPECT_TRUE(contains_line(a.lines("pre2012.klf"), "Wetting and Drying == ON   ! Options [ {ON} | ON NO SIDE CHECKS | OFF ]"));
}

// Cut off once no maximum has risen for 0.0105 h (37.8 s): the log's banner gives the time,
// and the run reports itself as cut off after its 38 steps.
TEST(TimeLoop, ARunCutOffByItsMaximumsSaysSo) {
  const ModelRun r = run_model("lake_at_rest", "cutoff.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "Run Reached Maximums Cutoff... Steps completed: 38")) << r.console;
  const std::vector<std::string> log = r.lines("cutoff.klf");
  const std::string rule(45, '%');
  std::size_t at = 0;
  while (at < log.size() && log[at] != rule) ++at;
  ASSERT_LT(at + 3, log.size()) << r.text("cutoff.klf");
  EXPECT_EQ(log[at - 1], "");
  EXPECT_EQ(log[at + 1], "%   Simulation Halted at      0:00:38");
  EXPECT_EQ(log[at + 2], "%   due to reaching maximums cutoff.");
  EXPECT_EQ(log[at + 3], rule);
}

// A sloshing box filled by a constant flow along one edge, stopped at 0.05 h and continued
// from its restart file there, ends with the unbroken run's state bit for bit: every field
// of the two files written at 0.1 h.
TEST(TimeLoop, ARunContinuedFromItsRestartFileMatchesTheUnbrokenRun) {
  const ModelRun full = run_model("restart_continue", "full.kcf", "-b -nmb");
  ASSERT_EQ(full.status, 0) << full.console;
  EXPECT_TRUE(full.has("krf/full_000_03_00.krf"));
  const ModelRun cont = run_model_in(full.dir, "continued.kcf", "-b -nmb");
  ASSERT_EQ(cont.status, 0) << cont.console;
  EXPECT_TRUE(contains_line(cont.console_lines(), "   Time in Restart File = 0.05")) << cont.console;
  const std::vector<std::string> a = framed_records(full.file("krf/full_000_06_00.krf").string());
  const std::vector<std::string> b = framed_records(full.file("krf/continued_000_06_00.krf").string());
  ASSERT_EQ(a.size(), 10u);
  ASSERT_EQ(b.size(), a.size());
  // Records 1 to 3 and the fields from record 5 on; record 4 is the time each was due.
  for (std::size_t k = 0; k < a.size(); ++k)
    if (k != 3) EXPECT_EQ(a[k], b[k]) << "record " << k + 1;
  EXPECT_NEAR(record_values<double>(a[3]).at(0), record_values<double>(b[3]).at(0), 1e-6);
  // The surface did move and the box filled (2.5 m3/s for 360 s over 4000 m2 would raise
  // it by 0.225 m): the state compared is not the start state.
  const RestartState s = restart_state(full, "krf/full_000_06_00.krf");
  double largest = 0, mean = 0;
  for (double u : s.u2) largest = std::max(largest, std::fabs(u));
  for (int j = 3; j <= 10; ++j)
    for (int i = 3; i <= 7; ++i) mean += s.h2[s.at(i, j)] / 40.0;
  EXPECT_GT(largest, 1e-3);
  EXPECT_GT(mean, 1.0875 + 0.2);
  // The cells' flags go to the file as 4-byte logicals, five planes (dry, computed, wet, U and
  // V faces open), whatever width the run holds them in: every value -1 or 0, and every cell of
  // the wet box computed and not dry.
  const std::vector<std::int32_t> flags = record_values<std::int32_t>(a[7]);
  const std::size_t n = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny);
  ASSERT_EQ(flags.size(), 5 * n);
  for (std::int32_t v : flags) ASSERT_TRUE(v == 0 || v == -1) << v;
  for (int j = 3; j <= 10; ++j)
    for (int i = 3; i <= 7; ++i) {
      EXPECT_EQ(flags[s.at(i, j)], 0) << "dry " << i << "," << j;
      EXPECT_EQ(flags[n + s.at(i, j)], -1) << "computed " << i << "," << j;
    }
  // The run holds its wet and face flags a byte each but for the cells' wet flags; the file
  // has them as 4-byte logicals all the same. The inflow line's own row (j = 3) takes its water
  // as a source and is not wet; rows 4 to 10 are. A U face (i, j) joins (i, j) and (i, j + 1),
  // a V face (i, j) joins (i, j) and (i + 1, j): open (-1) between two wet cells of the box,
  // shut elsewhere (30 U faces, 28 V faces).
  int open_u = 0, open_v = 0;
  for (int j = 1; j <= s.ny; ++j)
    for (int i = 1; i <= s.nx; ++i) {
      const bool wet = i >= 3 && i <= 7 && j >= 4 && j <= 10;
      EXPECT_EQ(flags[2 * n + s.at(i, j)], wet ? -1 : 0) << "wet " << i << "," << j;
      EXPECT_EQ(flags[3 * n + s.at(i, j)], wet && j < 10 ? -1 : 0) << "U face " << i << "," << j;
      EXPECT_EQ(flags[4 * n + s.at(i, j)], wet && i < 7 ? -1 : 0) << "V face " << i << "," << j;
      open_u += flags[3 * n + s.at(i, j)] == -1, open_v += flags[4 * n + s.at(i, j)] == -1;
    }
  EXPECT_EQ(open_u, 30);
  EXPECT_EQ(open_v, 28);
}

}  // namespace
}  // namespace kivran::testing
