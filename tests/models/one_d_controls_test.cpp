// Structures under operating control through the console program, on the classic scheme
// beside a dry pad that the 1D network does not touch; their operating-control files are read
// back.
//
// A wet well of 20 m2 plan area on a bed of 0.0, fed 0.2 m3/s by a flow boundary, so it fills
// at 0.01 m/s. Its pump (0.5 m3/s through a 1 m outlet) lifts to an outfall held at 5.0 m
// under the rule of its control file: on above 3.0 m, off below 2.0 m, no change between. The
// run keeps a record every 2 s step for a quarter hour.
//
// By hand: the well reaches 3.0 m at 300 s. The pump's discharge ramps to its capacity over
// 30 s ("Starting"), so the well keeps rising until the discharge passes the inflow (12 s,
// 0.06 m more) and then falls at (0.5 - 0.2) / 20 = 0.015 m/s. Below 2.0 m the discharge
// ramps down ("Stopping") and the well falls on for 18 s, 0.135 m more, before it refills.
// One cycle takes about 230 s: starts near 300, 530 and 760 s.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

// One record of an operating-control file: its time in seconds, its status and the numbers
// after it; files whose records hold other than `values` numbers give none.
struct OcRecord {
  double seconds = 0.0;
  std::string status;
  std::vector<double> values;
};
std::vector<OcRecord> oc_records(const std::vector<std::string>& lines, std::size_t values) {
  std::vector<OcRecord> rows;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::vector<std::string> cells;
    std::stringstream in(lines[k]);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    if (cells.size() != 3 + values) return {};
    OcRecord r{std::stod(cells[1]) * 3600.0, cells[2], {}};
    for (std::size_t v = 3; v < cells.size(); ++v) r.values.push_back(std::stod(cells[v]));
    rows.push_back(std::move(r));
  }
  return rows;
}

struct OcRow {
  double seconds = 0.0;
  std::string status;
  double level = 0.0, flow = 0.0;
};

// The data rows of an operating-control file with one pump and one variable.
std::vector<OcRow> oc_rows(const std::vector<std::string>& lines) {
  std::vector<OcRow> rows;
  for (const OcRecord& r : oc_records(lines, 2)) rows.push_back({r.seconds, r.status, r.values[0], r.values[1]});
  return rows;
}

TEST(OneDControls, WetWellPumpStartsAndStopsAtItsLevelsThroughTheProgram) {
  const ModelRun r = run_model("one_d_controls", "model/wet_well.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_FALSE(line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("processing operating control definition \"Wet Well\""), std::string::npos);

  // Beside the prefix, in its csv sub-folder, as the newer time-series layout places it.
  const std::vector<std::string> lines = r.lines("model/results/csv/wet_well_1d_O.csv");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\"\",\"Time\",\"P1 Status\",\"P1 Level\",\"P1 Flow\"");
  const std::vector<OcRow> rows = oc_rows(lines);
  ASSERT_EQ(rows.size(), 451u);  // 0 to 900 s every 2 s
  // Before the first evaluation the control has no state.
  EXPECT_EQ(rows[0].status, "\"Unknown     \"");

  const std::string starting = "\"Starting    \"", constant = "\"Constant    \"", stopping = "\"Stopping    \"",
                    off = "\"Off         \"";
  const auto first = [&](const std::string& word, std::size_t from) {
    for (std::size_t k = from; k < rows.size(); ++k)
      if (rows[k].status == word) return k;
    return rows.size();
  };
  std::size_t k = first(starting, 0);
  ASSERT_LT(k, rows.size());
  // Filling, still and off, at 0.01 m/s.
  for (std::size_t j = 1; j < k; ++j) {
    EXPECT_EQ(rows[j].status, off) << rows[j].seconds;
    EXPECT_NEAR(rows[j].level, 0.01 * rows[j].seconds, 1e-3) << rows[j].seconds;
    EXPECT_EQ(rows[j].flow, 0.0) << rows[j].seconds;
  }
  const double starts_by_hand[] = {300.0, 530.0, 760.0};
  int cycles = 0;
  while (k < rows.size()) {
    ASSERT_LT(cycles, 3) << rows[k].seconds;
    // Turned on by the step that takes the well past 3.0 m.
    EXPECT_NEAR(rows[k - 1].seconds, starts_by_hand[cycles], 2.0 + 0.01);
    EXPECT_GE(rows[k - 1].level, 3.0 - 1e-6);
    EXPECT_LT(rows[k - 2].level, 3.0 + 1e-6);
    // The ramp up, 1/30 m3/s a step, to the capacity 30 s after the last row without flow.
    const std::size_t still = k - 1;
    for (; k < rows.size() && rows[k].status == starting; ++k)
      EXPECT_NEAR(rows[k].flow - rows[k - 1].flow, 1.0 / 30.0, 1.5e-3) << rows[k].seconds;
    ASSERT_LT(k, rows.size());
    EXPECT_EQ(rows[k].status, constant);
    EXPECT_NEAR(rows[k].flow, 0.5, 1e-3);
    EXPECT_NEAR(rows[k].seconds - rows[still].seconds, 30.0, 0.01);
    // At capacity the well falls at 0.015 m/s until it is below 2.0 m.
    const std::size_t stop = first(stopping, k);
    ASSERT_LT(stop, rows.size());
    for (std::size_t j = k + 1; j < stop; ++j) {
      EXPECT_NEAR(rows[j].flow, 0.5, 1e-3) << rows[j].seconds;
      EXPECT_NEAR(rows[j].level - rows[j - 1].level, -0.03, 1e-4) << rows[j].seconds;
    }
    EXPECT_GT(rows[stop - 1].level, 2.0);
    EXPECT_LT(rows[stop].level, 2.0);
    // The ramp down, 1/30 m3/s a step, to nothing about 30 s later.
    k = stop + 1;
    for (; k < rows.size() && rows[k].status == stopping; ++k)
      EXPECT_NEAR(rows[k - 1].flow - rows[k].flow, 1.0 / 30.0, 1.5e-3) << rows[k].seconds;
    ASSERT_LT(k, rows.size());
    EXPECT_EQ(rows[k].status, off);
    EXPECT_EQ(rows[k].flow, 0.0);
    EXPECT_NEAR(rows[k].seconds - rows[stop - 1].seconds, 31.0, 1.0 + 0.01);
    ++cycles;
    k = first(starting, k);
  }
  EXPECT_EQ(cycles, 3);

  // The well's level in the level file is the one the rule saw, and swings past both levels
  // by what the ramps let through: up to 3.06 m and down to 1.865 m.
  const std::vector<std::string> h = r.lines("model/results/plot/csv/wet_well_1d_H.csv");
  ASSERT_EQ(h.size(), 452u);
  // The first cell names the 1D control file the results come from.
  EXPECT_EQ(h[0], "\"wet_well [model/wet_well.jcf]\",\"Time (h)\",\"H P1.1 [wet_well]\",\"H P1.2 [wet_well]\"");
  double low = 99.0, high = -99.0;
  for (std::size_t j = 1; j < h.size(); ++j) {
    std::vector<double> cells;
    std::stringstream in(h[j]);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(std::stod(cell));
    ASSERT_EQ(cells.size(), 4u) << h[j];
    EXPECT_NEAR(cells[2], rows[j - 1].level, 1e-4) << h[j];
    if (j > 1) {
      EXPECT_NEAR(cells[3], 5.0, 1e-4) << h[j];  // the outfall held by its boundary
    }
    if (rows[j - 1].seconds > 300.0) {
      low = std::min(low, cells[2]);
      high = std::max(high, cells[2]);
    }
  }
  EXPECT_NEAR(high, 3.06, 0.01);
  EXPECT_NEAR(low, 1.865, 0.01);
}

// The same wet well under the original structure routine: its level update evaluates the
// control and moves the pump too, so the pump starts past 3.0 m, runs at its capacity and
// stops below 2.0 m, cycle after cycle, as under the 2013 routines.
TEST(OneDControls, UnderTheOriginalRoutineTheWetWellPumpFollowsItsControl) {
  const fs::path dir = scratch_dir() / "one_d_controls";
  fs::copy(data_dir() / "one_d_controls", dir, fs::copy_options::recursive);
  const std::string jcf = read_text(dir / "model/wet_well.jcf");
  write_text(dir / "model/wet_well.jcf", "Structure Routine == ORIGINAL\n" + jcf);
  const ModelRun r = run_model_in(dir, "model/wet_well.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  // Stage 1 sizes the bridge tables by the original routine as well (none here: 3 points).
  const std::vector<std::string> console = r.console_lines();
  EXPECT_TRUE(contains_line(console, "Counting Special Channels (BG, WR, CV, etc)...")) << r.console;
  EXPECT_TRUE(contains_line(console, "Allocating space for a maximum bridge table of   3 points")) << r.console;
  const std::vector<OcRow> rows = oc_rows(r.lines("model/results/csv/wet_well_1d_O.csv"));
  ASSERT_EQ(rows.size(), 451u);
  int starts = 0, stops = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const OcRow &w = rows[k], &before = rows[k - 1];
    if (w.status == "\"Starting    \"" && before.status == "\"Off         \"") {
      // The first at 300 s, when the well has filled to 3.0 m.
      if (++starts == 1) EXPECT_NEAR(before.seconds, 300.0, 0.01);
      // Within the step that takes the well past 3.0 m.
      EXPECT_GE(w.level, 3.0) << w.seconds;
      EXPECT_LT(before.level, 3.0 + 0.02) << w.seconds;
    }
    if (w.status == "\"Stopping    \"" && before.status == "\"Constant    \"") {
      ++stops;
      EXPECT_LT(w.level, 2.0) << w.seconds;
      EXPECT_GE(before.level, 2.0) << w.seconds;
    }
    if (w.status == "\"Constant    \"") EXPECT_NEAR(w.flow, 0.5, 1e-3) << w.seconds;
  }
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(stops, 3);
}

// The same wet well, its pump on the curve "Pump A" of its depth-discharge database (0.8 m3/s
// at no head falling 0.1 m3/s a metre of head to 0.4 at 4 m), under a control that also reads
// the water on the pad beside the well ("H2D" at 55, 25), where 330 mm of rain falls each
// quarter hour: the pad rises 1.32 m/h from 10.0 m (plus its wet/dry depth). The pump runs
// when the well is above 3.0 m while the pad stands below 10.2 m, and stops below 2.0 m or
// once the pad passes 10.2 m. By hand: the well reaches 3.0 m at 300 s (the pad at 10.11 m),
// the pump draws it down at (5.0 - level) head on its curve, stops below 2.0 m, starts again
// at 3.0 m, and stops for good when the pad passes 10.2 m at 540 s, the well still near 2.9 m.
// The same on the grid solver, whose library reports the pad's level through an evaluation
// group of its cell after every exchange, and on the quadtree mesh of one level, whose cell
// levels the engine pulls once an exchange when a control reads one.
void check_curve_pump(const std::string& name) {
  const ModelRun r = run_model("one_d_controls", "model/" + name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = r.lines("model/results/csv/" + name + "_1d_O.csv");
  ASSERT_FALSE(lines.empty());  EXPECT_EQ(lines[0], "\"\",\"Time\",\"P1 Status\",\"P1 Level\",\"P1 Pad\",\"P1 Flow\"");
  // Each record's values: the well's level, the pad's level, the pump's flow.
  const std::vector<OcRecord> rows = oc_records(lines, 3);
  const auto level = [](const OcRecord& w) { return w.values[0]; };
  const auto pad = [](const OcRecord& w) { return w.values[1]; };
  const auto flow = [](const OcRecord& w) { return w.values[2]; };
  // Every 2 s of the quarter hour (the grid solver's records stop one short of its end).
  ASSERT_GE(rows.size(), 450u);
  const std::string starting = "\"Starting    \"", curve = "\"Pump Curve  \"", stopping = "\"Stopping    \"",
                    off = "\"Off         \"";
  std::vector<std::size_t> starts, stops;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const OcRecord& w = rows[k];
    // The pad's water as the rain raises it.
    EXPECT_NEAR(pad(w), 10.002 + 1.32 * w.seconds / 3600.0, 0.002) << w.seconds;
    // On its curve the pump passes what its head gives.
    if (w.status == curve) EXPECT_NEAR(flow(w), 0.8 - 0.1 * (5.0 - level(w)), 0.005) << w.seconds;
    if (w.status == starting && rows[k - 1].status == off) starts.push_back(k);
    if (w.status == stopping && rows[k - 1].status != stopping) stops.push_back(k);
  }
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_NEAR(rows[starts[0] - 1].seconds, 300.0, 2.0 + 0.01);
  // Each start is the evaluation that finds the well past 3.0 m.
  for (const std::size_t k : starts) {
    EXPECT_GE(level(rows[k]), 3.0);
    EXPECT_LE(level(rows[k - 1]), 3.0 + 1e-6);
    EXPECT_LT(pad(rows[k]), 10.2);
  }
  // The first stop is the well's, below 2.0 m; the second the pad's, the well well above it.
  EXPECT_LT(level(rows[stops[0]]), 2.0);
  EXPECT_GE(level(rows[stops[0] - 1]), 2.0);
  EXPECT_GT(pad(rows[stops[1]]), 10.2);
  EXPECT_LT(pad(rows[stops[1] - 1]), 10.2);
  EXPECT_GT(level(rows[stops[1]]), 2.5);
  EXPECT_NEAR(rows[stops[1]].seconds, 540.0, 4.0);
  // Off for good: the well fills at 0.01 m/s past both of its levels.
  std::size_t k = stops[1];
  while (k < rows.size() && rows[k].status == stopping) ++k;
  ASSERT_LT(k, rows.size());
  for (std::size_t j = k; j < rows.size(); ++j) {
    EXPECT_EQ(rows[j].status, off) << rows[j].seconds;
    EXPECT_EQ(flow(rows[j]), 0.0) << rows[j].seconds;
    if (j > k) EXPECT_NEAR(level(rows[j]) - level(rows[j - 1]), 0.02, 1e-4) << rows[j].seconds;
  }
  EXPECT_GT(level(rows.back()), 3.5);
}

TEST(OneDControls, CurvePumpStopsForGoodOnceThePadItsControlReadsPassesItsLevel) {
  for (const std::string name : {"well_curve", "well_curve_grid", "well_curve_qt"}) {
    SCOPED_TRACE(name);
    check_curve_pump(name);
  }
}

// The curve pump's wet well on the grid solver with its mass-balance records every 25 s,
// between the 1D step's 2 s times, and without mass-balance records. The library stops at
// each record's time, but the exchange goes on to the end of the network's step: the 1D steps
// are those of the run without records, so is every record of the pump's flow (a stop that
// ended the exchange split a 2 s step in two, or joined the rest to the next step, and moved
// the pump's flow by up to 0.39 m3/s), and the records stand at their own times.
TEST(OneDControls, CurvePumpsFlowDoesNotDependOnTheMassBalanceTimes) {
  const ModelRun with = run_model("one_d_controls", "model/well_curve_mb.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(with));
  const ModelRun without = run_model_in(with.dir, "model/well_curve_no_mb.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(without));
  const std::vector<OcRecord> a = oc_records(with.lines("model/results/csv/well_curve_mb_1d_O.csv"), 3),
                              b = oc_records(without.lines("model/results/csv/well_curve_no_mb_1d_O.csv"), 3);
  ASSERT_GE(a.size(), 450u);
  ASSERT_EQ(a.size(), b.size());
  int pumping = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_NEAR(a[k].seconds, b[k].seconds, 1e-6);
    EXPECT_EQ(a[k].status, b[k].status) << a[k].seconds;
    EXPECT_NEAR(a[k].values[2], b[k].values[2], 1e-6) << a[k].seconds;
    if (a[k].values[2] > 0.1) ++pumping;
  }
  EXPECT_GT(pumping, 50);
  const auto mb = csv_columns(with.lines("model/results/well_curve_mb_MB_VELIX.csv"));
  ASSERT_EQ(mb.count("Time (h)"), 1u);
  const std::vector<double>& t = mb.at("Time (h)");
  ASSERT_EQ(t.size(), 37u);  // 0 to 900 s
  for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], 25.0 * static_cast<double>(k) / 3600.0, 0.0005 + 1e-9) << k;
}

// A pond of 2000 m2 fed 1 m3/s lets out through a 5 m wide sluice to an outfall held below
// its sill. The gate (2 m full travel, 0.01 m/s) stands 0.2 m open, is asked for 1.0 m after
// 0.055 h (198 s) and to close after 0.105 h (378 s). The 1D step of 20 s updates the levels
// twice, at its middle and its end, and each update moves the gate 0.1 m: the update at 200 s
// is the first to see the clock past 0.055 h, so the gate stands at 0.3 m then and opens 0.2 m
// a step after; at 380 s it starts closing the same way. The run writes its plot output
// online, and with it the 1D files at each of its three map outputs (0, 300 and 600 s), then
// once more at its end.
TEST(OneDControls, TimedSluiceMovesAtItsSpeedAndStopsAtItsTargets) {
  const ModelRun r = run_model("one_d_controls", "model/sluice.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> console = r.console_lines();
  const auto finished = std::find_if(console.begin(), console.end(), [](const std::string& l) {
    return l.rfind("Run Finished ..... Steps completed: ", 0) == 0;
  });
  ASSERT_NE(finished, console.end()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const auto writes = [&](auto from, auto to) {
    return std::count_if(from, to, [&](const std::string& l) {
      return l == "Opening GIS Layer: " + r.file("model/results/sluice_1d_mmH.mif").string();
    });
  };
  EXPECT_EQ(writes(console.begin(), finished), 3);
  EXPECT_EQ(writes(finished, console.end()), 1);
  const std::vector<std::string> lines = r.lines("model/results/csv/sluice_1d_O.csv");
  ASSERT_EQ(lines.size(), 38u);  // 0 to 720 s every 20 s
  EXPECT_EQ(lines[0], "\"\",\"Time\",\"SG1 Status\",\"SG1 Clock\",\"SG1 Gate Opening\",\"SG1 Flow\"");
  struct Row {
    double seconds, clock, opening, flow;
    std::string status;
  };
  std::vector<Row> rows;
  for (const OcRecord& r : oc_records(lines, 3))
    rows.push_back({r.seconds, r.values[0], r.values[1], r.values[2], r.status});
  ASSERT_EQ(rows.size(), lines.size() - 1);
  // Every record against the rule worked by hand: 0.2 m to 180 s, 0.3 m at 200 s and 0.2 m a
  // step more to 1.0 m, 0.9 m at 380 s and 0.2 m a step less to shut.
  for (const Row& w : rows) {
    const double t = w.seconds;
    const double opening = t < 199.0   ? 0.2
                           : t < 379.0 ? std::min(1.0, 0.3 + 0.01 * (t - 200.0))
                                       : std::max(0.0, 0.9 - 0.01 * (t - 380.0));
    const char* status = t > 199.0 && t < 261.0   ? "Opening     "
                         : t > 379.0 && t < 461.0 ? "Closing     "
                         : t > 461.0              ? "Closed      "
                                                  : "Steady      ";
    EXPECT_NEAR(w.opening, opening, 1e-3) << t;
    EXPECT_EQ(w.status, std::string("\"") + status + "\"") << t;
    EXPECT_NEAR(w.clock, t / 3600.0, 1e-6) << t;
  }
  EXPECT_NEAR(rows.back().seconds, 720.0, 0.01);
  // Never more than 0.2 m a step; water passes while it is open and none once it is shut.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_LE(std::fabs(rows[k].opening - rows[k - 1].opening), 0.2 + 1e-3) << rows[k].seconds;
    if (rows[k].seconds > 20.0 && rows[k].seconds < 480.0) {
      EXPECT_GT(rows[k].flow, 0.0) << rows[k].seconds;
    }
    if (rows[k].seconds > 480.0) {
      EXPECT_EQ(rows[k].flow, 0.0) << rows[k].seconds;
    }
  }
}

}  // namespace
}  // namespace kivran::testing
