// A grid-solver model's inputs and outputs through the program: gridded rainfall falls where
// and when its grids say and its volume is in the solver's own volume account; plot-output
// depths are measured from the bed of their own cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr std::size_t kTime = kAccountTime, kSourcesIn = kAccountSourcesIn, kTotal = kAccountTotal;

// Two rainfall grids over a closed floodplain beside a breach inflow of 720 m3: the first
// quarter hour brings 9 mm on the western half and 18 mm on the eastern half (1080 m3 over
// 100 cells of 400 m2 each), the second 12 mm on the northern half (480 m3), the grids
// after it none. The solver's account holds each quarter's rain in that quarter's records.
TEST(GridSolverInputs, GriddedRainfallVolumeIsInTheSolversAccount) {
  const ModelRun r = run_model("velix_grid_rain", "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("Next reading of rainfall grid at simulation time       0.500"), std::string::npos);
  const std::vector<std::vector<double>> mb = account_rows(r.lines("model_MB_VELIX.csv"));
  ASSERT_GE(mb.size(), 5u);
  const double breach_per_quarter = 0.2 * 900.0;
  double first = -breach_per_quarter, second = -breach_per_quarter, all = 0;
  for (const std::vector<double>& row : mb) {
    ASSERT_GT(row.size(), kTotal);
    all += row[kSourcesIn];
    if (row[kTime] > 0 && row[kTime] <= 0.25) first += row[kSourcesIn];
    if (row[kTime] > 0.25 && row[kTime] <= 0.5) second += row[kSourcesIn];
  }
  EXPECT_NEAR(first, 1080.0, 1080.0 * 0.001);
  EXPECT_NEAR(second, 480.0, 480.0 * 0.001);
  EXPECT_NEAR(all - 720.0, 1560.0, 1560.0 * 0.001);
  // Nothing leaves a closed floodplain: the water held at the end is what came in.
  EXPECT_NEAR(mb.back()[kTotal], 2280.0, 2280.0 * 0.001);
}

// A rainfall region over the basin's middle four cells (400 m2), its gauge weighted by
// f1 x f2 = 1.5: 20 mm in the first half hour is 400 x 0.02 x 1.5 = 12 m3 in the grid
// solver's account, as in the classic scheme's.
TEST(GridSolverInputs, ARainfallRegionBooksItsWeightedRainAsTheClassicSchemeDoes) {
  const ModelRun grid = run_model("sa_inflow", "rf_grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  EXPECT_EQ(grid.console.find("ERROR"), std::string::npos) << grid.console;
  const std::vector<std::vector<double>> mb = account_rows(grid.lines("rf_grid_MB_VELIX.csv"));
  double rain = 0;
  for (const std::vector<double>& row : mb) rain += row.at(kSourcesIn);
  EXPECT_NEAR(rain, 12.0, 12.0 * 0.001);
  EXPECT_NEAR(mb.back().at(kTotal), 12.0, 12.0 * 0.001);
  const ModelRun classic = run_model_in(grid.dir, "rf.kcf", "-b -nmb");
  ASSERT_EQ(classic.status, 0) << classic.console;
  std::map<std::string, std::vector<double>> c = csv_columns(classic.lines("rf_MB2D.csv"));
  EXPECT_NEAR(c["Total V"].back(), mb.back().at(kTotal), 0.01 * 12.0);
}

// The basin of sa_inflow filled from its middle source area (3.75 m3/s.h over the hour), a
// second one at its west end (its table rising to 2 m3/s over its first quarter hour, then
// holding) waiting until the water at a point near the east side, or the mean level along a
// line there (a line of cells under "PO Approach == Method A"), stands above 5.02 m, or until
// the flow eastward across a line 60 m from the west side (six u faces) exceeds 0.5 m3/s: on the grid solver the library watches the
// point's level, the line's cells or the line's faces through an evaluation group and starts
// the inflow itself. Each trigger's volume in is the classic scheme's run of the same model;
// the flow trigger's is that of an inflow started between the two plot-output times where
// the line's own flow passes 0.5 m3/s, and the classic scheme's trigger fires between those
// of its own plot output (it once fired at 0.01 h, reading its line's first cell from a
// field that holds the flow line's number).
TEST(GridSolverInputs, SourceAreasStartedByALevelOrAFlowRunOnTheGridSolver) {
  const double catch_volume = 3.75 * 3600.0, late_from_the_start = (0.25 + 0.5 + 1.0) * 3600.0;
  // The late inflow's volume to the end of the hour when it starts at t (h).
  const auto late = [](double t) { return 3600.0 * (2.0 * (1.0 - t) - 0.25); };
  const struct {
    const char *grid, *classic, *group, *trigger;
    bool flow;
  } cases[] = {
      {"trigger_grid", "trigger_point", "VELIX: Adding evaluation group 1 with 1 points",
       "triggerIndex =   1, triggerDirection = 1, triggerValue = 5.02", false},
      {"trigger_q_grid", "trigger_q", "VELIX: Adding evaluation group 1 with 6 points",
       "triggerIndex =   1, triggerDirection = 1, triggerValue = 0.5", true},
      {"trigger_line_grid", "trigger", "VELIX: Adding evaluation group 1 with 6 points",
       "triggerIndex =   1, triggerDirection = 1, triggerValue = 5.02", false},
      {"trigger_line_grid_a", "trigger_a", "VELIX: Adding evaluation group 1 with 6 points",
       "triggerIndex =   1, triggerDirection = 1, triggerValue = 5.02", false},
      {"trigger_q_grid_a", "trigger_q_a", "VELIX: Adding evaluation group 1 with 6 points",
       "triggerIndex =   1, triggerDirection = 1, triggerValue = 0.5", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid);
    const ModelRun grid = run_model("sa_inflow", std::string(c.grid) + ".kcf", "-b -nmb");
    ASSERT_EQ(grid.status, 0) << grid.console;
    EXPECT_EQ(grid.console.find("ERROR"), std::string::npos) << grid.console;
    EXPECT_NE(grid.console.find(c.group), std::string::npos);
    EXPECT_NE(grid.text(std::string(c.grid) + ".velix.klf").find(c.trigger), std::string::npos);
    double in = 0;
    for (const std::vector<double>& row : account_rows(grid.lines(std::string(c.grid) + "_MB_VELIX.csv")))
      in += row.at(kSourcesIn);
    EXPECT_GT(in, catch_volume + 0.5 * late_from_the_start);
    EXPECT_LT(in, catch_volume + late_from_the_start);
    // The first plot-output time at which the line's flow is past 0.5 m3/s.
    const auto passing = [](const std::vector<std::vector<double>>& po) {
      std::size_t k = 1;
      while (k < po.size() && !(po[k].at(1) > 0.5)) ++k;
      return k;
    };
    if (c.flow) {
      const std::vector<std::vector<double>> po = po_rows(grid.lines(std::string(c.grid) + "_PO.csv"));
      const std::size_t k = passing(po);
      ASSERT_LT(k, po.size());
      EXPECT_GT(in, catch_volume + late(po[k][0]) - 0.005 * in);
      EXPECT_LT(in, catch_volume + late(po[k - 1][0]) + 0.005 * in);
    }
    const ModelRun classic = run_model_in(grid.dir, std::string(c.classic) + ".kcf", "-b -nmb");
    ASSERT_EQ(classic.status, 0) << classic.console;
    std::map<std::string, std::vector<double>> mb = csv_columns(classic.lines(std::string(c.classic) + "_MB2D.csv"));
    EXPECT_NEAR(in, sum_of(mb["SS V In"]), 0.005 * in);
    if (!c.flow) continue;
    // The classic scheme's trigger fires on the flow its own plot-output line shows: between
    // the two plot-output times where that flow passes 0.5 m3/s.
    const std::vector<std::vector<double>> po = po_rows(classic.lines(std::string(c.classic) + "_PO.csv"));
    const std::size_t k = passing(po);
    ASSERT_LT(k, po.size());
    const std::string fired = "SA Trigger \"Late\" activated at time ";
    const std::size_t at = classic.console.find(fired);
    ASSERT_NE(at, std::string::npos) << classic.console;
    const double t = std::stod(classic.console.substr(at + fired.size()));
    EXPECT_GE(t, po[k - 1][0] - 0.005);
    EXPECT_LE(t, po[k][0] + 0.005);
  }
}

// A trigger whose location is blank names none of the plot-output locations: both schemes
// stop at set-up with the same message, the grid solver no more taking one of the cells its
// own run reads for the level line than the classic scheme does.
TEST(GridSolverInputs, ATriggerNamingNoLocationIsRefusedOnBothSchemes) {
  for (const char* kcf : {"trigger_blank.kcf", "trigger_blank_grid.kcf"}) {
    SCOPED_TRACE(kcf);
    const ModelRun r = run_model("sa_inflow", kcf, "-b -nmb");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("ERROR 2361 - Could not find a PO Label and Type the same as the SA PO or Trigger "
                             "Location and Type."),
              std::string::npos)
        << r.console;
    EXPECT_EQ(r.console.find("Run Finished"), std::string::npos);
  }
}

// The basin's rain (10 mm over its first half hour, 20 mm/h) in the rainfall maps of a grid
// solver run: the rate and the total are the library's own fields, pulled at each output
// time, and equal the classic scheme's maps of the same model; the smallest step is kept too.
TEST(GridSolverInputs, RainfallAndStepMapsHoldTheLibrarysFields) {
  const fs::path dir = scratch_dir() / "velix_basin_rain_maps";
  fs::copy(data_dir() / "velix_basin", dir, fs::copy_options::recursive);
  const std::string maps =
      "Map Output Entire Model == ON\nMap Output Format == ASC\nMap Output Data Types == h d dt RFR RFC SS t\n";
  std::ofstream(dir / "grid.kcf") << "Read File == model.kcf\n" << maps;
  {
    // The classic scheme's model: the same file without the grid solver's commands.
    std::ifstream in(dir / "model.kcf");
    std::ofstream out(dir / "classic_model.kcf");
    for (std::string line; std::getline(in, line);)
      if (line.find("VELIX") == std::string::npos && line.rfind("Hardware", 0) != 0 && line.rfind("CPU Threads", 0) != 0)
        out << line << "\n";
  }
  std::ofstream(dir / "classic.kcf") << "Read File == classic_model.kcf\n" << maps;
  const ModelRun grid = run_model_in(dir, "grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  const ModelRun classic = run_model_in(dir, "classic.kcf", "-b -nmb");
  ASSERT_EQ(classic.status, 0) << classic.console;
  int interior = 0;
  for (const auto& [file, inside] : {std::pair{"RFR_000_10", 20.0}, std::pair{"RFC_000_30", 10.0}}) {
    const AscGrid g = read_asc(dir / "grids" / ("grid_" + std::string(file) + ".asc"));
    const AscGrid c = read_asc(dir / "grids" / ("classic_" + std::string(file) + ".asc"));
    ASSERT_EQ(g.v.size(), c.v.size()) << file;
    ASSERT_FALSE(g.v.empty()) << file;
    // The level boundary's cells take no rain on the grid solver (the classic scheme books a
    // trace there): the maps are compared where the rain fell.
    for (std::size_t k = 0; k < g.v.size(); ++k) {
      if (c.v[k] > 0.05 * inside) EXPECT_NEAR(g.v[k], c.v[k], 0.01 * inside) << file << " at " << k;
      if (c.v[k] > 0.99 * inside) {
        ++interior;
        EXPECT_NEAR(g.v[k], inside, 0.01 * inside) << file << " at " << k;
      }
    }
  }
  EXPECT_GT(interior, 20);
  const AscGrid dt = read_asc(dir / "grids" / "grid_dt_000_10.asc");
  ASSERT_FALSE(dt.v.empty());
  EXPECT_GT(*std::max_element(dt.v.begin(), dt.v.end()), 0.0);
  // The net source at 10 minutes, the library's own: the source area's 2.67 m3/s (its table
  // at a sixth of an hour) over its four cells with their rain, and the rain alone elsewhere
  // (20 mm/h on 100 m2 is 0.00056 m3/s, 0.001 to the map's three decimals); the viscosity
  // the library's own too, never negative and nonzero in the flowing water.
  const AscGrid ss = read_asc(dir / "grids" / "grid_SS_000_10.asc");
  ASSERT_FALSE(ss.v.empty());
  EXPECT_NEAR(*std::max_element(ss.v.begin(), ss.v.end()), 2.6667 / 4 + 0.00056, 0.01);
  EXPECT_GT(std::count(ss.v.begin(), ss.v.end(), 0.001), 40);
  const AscGrid nu = read_asc(dir / "grids" / "grid_t_000_10.asc");
  ASSERT_FALSE(nu.v.empty());
  EXPECT_GE(*std::min_element(nu.v.begin(), nu.v.end()), 0.0);
  EXPECT_GT(*std::max_element(nu.v.begin(), nu.v.end()), 0.01);
}

// Four cells of a floodplain whose bed is a plane well above 0 m (19 m at the origin,
// falling 1 in 200 along x and rising 1 in 500 along y), filled from its western end: at
// every plot-output time each depth is the level less the bed of its cell, or nothing where
// the cell is dry; the lowest cell is deep by the end.
TEST(GridSolverInputs, DepthsProfileAndRouteCutOffsAreMeasuredAtTheirCells) {
  const ModelRun r = run_model("velix_sloping_bed", "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  struct Cell {
    const char* name;
    double x, y;
  };
  const Cell cells[] = {{"SE", 290, 10}, {"NE", 250, 110}, {"Mid", 150, 70}, {"Breach", 30, 50}};
  const std::vector<std::vector<double>> rows = po_rows(r.lines("model_PO.csv"));
  ASSERT_EQ(rows.size(), 7u);  // every five minutes from the start to half an hour
  for (std::size_t p = 0; p < std::size(cells); ++p) {
    const double bed = 19.0 - 0.005 * cells[p].x + 0.002 * cells[p].y;
    for (const std::vector<double>& row : rows) {
      ASSERT_EQ(row.size(), 9u);
      const double level = row[1 + 2 * p], depth = row[2 + 2 * p];
      if (depth > 0)
        EXPECT_NEAR(depth, level - bed, 2e-4) << cells[p].name << " at " << row[0] << " h";
      else
        EXPECT_LT(level - bed, 0.002 + 2e-4) << cells[p].name << " at " << row[0] << " h";
    }
  }
  EXPECT_GT(rows.back()[2], 0.4);  // the south-eastern cell, the lowest

  // The long profile along the southern row (y = 10 m): one row per cell with its ground,
  // its extremes over the times written and its level at each plot-output time, the
  // engine's sample of the fields pulled then; at the south-eastern cell the same levels as
  // the library's plot output there.
  const std::vector<std::string> lp = r.lines("model_South_H.csv");
  ASSERT_EQ(lp.size(), 16u) << r.text("model_South_H.csv");
  for (std::size_t k = 1; k < lp.size(); ++k) {
    const std::vector<std::string> c = csv_cells(lp[k]);
    ASSERT_EQ(c.size(), 15u) << lp[k];
    const double x = 10.0 + 20.0 * static_cast<double>(k - 1);
    EXPECT_NEAR(std::stod(c[3]), 19.0 - 0.005 * x + 0.002 * 10.0, 1e-3) << lp[k];
    double highest = -1e30;
    for (std::size_t m = 8; m < 15; ++m) highest = std::max(highest, std::stod(c[m]));
    EXPECT_NEAR(std::stod(c[4]), highest, 1e-3) << lp[k];
  }
  // A dry cell's profile shows its ground, as its plot output does, not the film the library
  // keeps below the wet/dry depth of 0.002 m: the whole row is dry at the start, so the
  // lowest each cell shows is its ground; the south-eastern cell stays dry until the water
  // reaches it, and wet or dry its profile is its plot output's level.
  for (std::size_t k = 1; k < lp.size(); ++k) {
    const std::vector<std::string> c = csv_cells(lp[k]);
    EXPECT_NEAR(std::stod(c[8]), std::stod(c[3]), 5e-4) << lp[k];
    EXPECT_NEAR(std::stod(c[6]), std::stod(c[3]), 5e-4) << lp[k];
  }
  const std::vector<std::string> se = csv_cells(lp.back());
  int dry = 0;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    dry += rows[m][2] > 0 ? 0 : 1;
    EXPECT_NEAR(std::stod(se[8 + m]), rows[m][1], rows[m][2] > 0 ? 1.5e-3 : 5e-4) << rows[m][0];
  }
  EXPECT_GE(dry, 2);

  // The classic scheme's run of the same floodplain: the same profile at the end, within
  // 3 cm along the row (its lowest cell 0.49 m deep).
  const ModelRun classic = run_model_in(r.dir, "classic.kcf", "-b -nmb");
  ASSERT_EQ(classic.status, 0) << classic.console;
  const std::vector<std::string> lc = classic.lines("classic_South_H.csv");
  ASSERT_EQ(lc.size(), lp.size());
  for (std::size_t k = 1; k < lp.size(); ++k)
    EXPECT_NEAR(std::stod(csv_cells(lp[k]).at(14)), std::stod(csv_cells(lc[k]).at(14)), 0.03) << lp[k];

  // The route across the floodplain at x = 250 m, cut at 0.05 and 0.2 m: on the grid solver
  // the library's largest depth over the route after each exchange; the times it was first
  // and last cut and how long it stayed cut are the classic scheme's, to a few minutes, and
  // the first cut lies on the route.
  const std::vector<std::string> rg = r.lines("model_RCP.mid"), rc = classic.lines("classic_RCP.mid");
  ASSERT_EQ(rg.size(), 2u) << r.text("model_RCP.mid");
  ASSERT_EQ(rc.size(), 2u) << classic.text("classic_RCP.mid");
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<std::string> g = csv_cells(rg[k]), c = csv_cells(rc[k]);
    ASSERT_EQ(g.size(), 5u) << rg[k];
    EXPECT_EQ(g[0], "Crossing");
    EXPECT_NEAR(std::stod(g[1]), k == 0 ? 0.05 : 0.2, 1e-6);
    for (std::size_t f = 2; f < 5; ++f) EXPECT_NEAR(std::stod(g[f]), std::stod(c.at(f)), 0.05) << rg[k] << " | " << rc[k];
  }
  const std::vector<std::pair<double, double>> cuts = mif_points(r.lines("model_RCP.mif"));
  EXPECT_EQ(cuts.size(), 2u);
  for (const auto& [x, y] : cuts) {
    EXPECT_NEAR(x, 250.0, 10.0 + 1e-6);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 120.0);
  }
}


// With a "Time Series Null Value" a dry cell shows that value, in the long profile as at its
// gauge: the whole southern row at the start, the south-eastern cell while the water has
// not reached it; a wet cell shows its level above the ground.
TEST(GridSolverInputs, ADryCellShowsTheNullValueWhenOneIsSet) {
  const ModelRun r = run_model("velix_sloping_bed", "null_value.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::vector<double>> rows = po_rows(r.lines("null_value_PO.csv"));
  const std::vector<std::string> lp = r.lines("null_value_South_H.csv");
  ASSERT_EQ(rows.size(), 7u);
  ASSERT_EQ(lp.size(), 16u) << r.text("null_value_South_H.csv");
  for (std::size_t k = 1; k < lp.size(); ++k) EXPECT_EQ(std::stod(csv_cells(lp[k]).at(8)), -99.0) << lp[k];
  const std::vector<std::string> se = csv_cells(lp.back());
  const double ground = std::stod(se.at(3));
  int dry = 0, wet = 0;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    const double level = std::stod(se.at(8 + m));
    if (rows[m][1] == -99.0) {
      ++dry;
      EXPECT_EQ(level, -99.0) << rows[m][0];
    } else {
      ++wet;
      EXPECT_GT(level, ground + 0.001) << rows[m][0];
      EXPECT_NEAR(level, rows[m][1], 1.5e-3) << rows[m][0];
    }
  }
  EXPECT_GE(dry, 2);
  EXPECT_GE(wet, 3);
}

// The floodplain with a flow line across it at x = 150 m and a region over x = 100 to 200 m
// (its volume and mean level), on the grid solver and on the classic scheme: the library
// keeps the series of the line's faces and the region's cells, the engine sums them into
// the line's flow and the region's totals. Once the front has passed, the flow across the
// line is the breach's 2 m3/s (eastward, negative for a line drawn south to north), and each
// value is the classic scheme's within 5 % (levels within 2 cm) from a quarter of an hour on.
TEST(GridSolverInputs, PlotOutputLineAndRegionMatchTheClassicScheme) {
  const ModelRun grid = run_model("velix_sloping_bed", "groups_grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  EXPECT_EQ(grid.console.find("ERROR"), std::string::npos) << grid.console;
  // Each run starts from a fresh copy of the model: read one before the next.
  const std::vector<std::string> header = grid.lines("groups_grid_PO.csv");
  ASSERT_GE(header.size(), 2u);
  EXPECT_NE(header[0].find("\"Flow\",\"Volume\",\"Average Water Level\""), std::string::npos) << header[0];
  const std::vector<std::vector<double>> g = po_rows(header);
  const ModelRun classic = run_model("velix_sloping_bed", "groups_classic.kcf", "-b -nmb");
  ASSERT_EQ(classic.status, 0) << classic.console;
  const std::vector<std::vector<double>> c = po_rows(classic.lines("groups_classic_PO.csv"));
  ASSERT_EQ(g.size(), 7u);
  ASSERT_EQ(c.size(), g.size());
  constexpr std::size_t kFlow = 9, kVolume = 10, kLevel = 11;
  for (std::size_t k = 0; k < g.size(); ++k) {
    ASSERT_EQ(g[k].size(), 12u);
    ASSERT_EQ(c[k].size(), 12u);
    if (g[k][0] < 0.2) continue;  // the front is still crossing the region
    EXPECT_NEAR(g[k][kFlow], c[k][kFlow], 0.05 * std::fabs(c[k][kFlow])) << "flow at " << g[k][0] << " h";
    EXPECT_NEAR(g[k][kVolume], c[k][kVolume], 0.05 * c[k][kVolume]) << "volume at " << g[k][0] << " h";
    EXPECT_NEAR(g[k][kLevel], c[k][kLevel], 0.02) << "mean level at " << g[k][0] << " h";
  }
  EXPECT_NEAR(g.back()[kFlow], -2.0, 0.04);
  // Before any water arrives the region holds no wet cell: its mean level is the null value.
  EXPECT_EQ(g.front()[kLevel], -99999.0);
  EXPECT_GT(g.back()[kVolume], 500.0);
}

// The culvert model with a reporting line across the lower floodplain and a reporting region
// over it: on the grid solver the library watches the line's six faces and the region's 112
// cells through evaluation groups, and after every exchange their values are the locations'
// 2D flow and volume in the reporting-location files. The line's flow is the classic
// scheme's within 5 % once it runs (and the breach's 1 m3/s by the end); the region's volume
// is the plot-output region's over the same cells and within 7 % of the classic scheme's
// (the grid solver holds the lower floodplain about a centimetre higher over its weir).
TEST(GridSolverInputs, ReportingLineAndRegionTakeTheirValuesFromTheGroups) {
  const ModelRun grid = run_model("velix_culvert", "rl_grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  EXPECT_EQ(grid.console.find("ERROR"), std::string::npos) << grid.console;
  EXPECT_NE(grid.console.find("VELIX: Adding evaluation group 2 with 112 points"), std::string::npos);
  auto g_q = csv_columns(grid.lines("plot/csv/rl_grid_RLL_Q.csv"));
  auto g_v = csv_columns(grid.lines("plot/csv/rl_grid_RLR_Vol.csv"));
  const std::vector<std::vector<double>> po = po_rows(grid.lines("rl_grid_PO.csv"));
  const ModelRun classic = run_model("velix_culvert", "rl_classic.kcf", "-b -nmb");
  ASSERT_EQ(classic.status, 0) << classic.console;
  auto c_q = csv_columns(classic.lines("plot/csv/rl_classic_RLL_Q.csv"));
  auto c_v = csv_columns(classic.lines("plot/csv/rl_classic_RLR_Vol.csv"));
  const std::vector<double>& gq = g_q.at("Q Lower [rl_grid]");
  const std::vector<double>& cq = c_q.at("Q Lower [rl_classic]");
  const std::vector<double>& gv = g_v.at("Vol LowerPond [rl_grid]");
  const std::vector<double>& cv = c_v.at("Vol LowerPond [rl_classic]");
  const std::vector<double>& times = g_q.at("Time (h)");
  ASSERT_GE(gq.size(), 80u);
  ASSERT_GE(cq.size(), gq.size());
  ASSERT_EQ(gv.size(), gq.size());
  ASSERT_GE(cv.size(), gv.size());
  for (std::size_t k = 0; k < gq.size(); ++k) {
    if (times[k] < 0.4) continue;
    EXPECT_NEAR(gq[k], cq[k], 0.05 * cq[k]) << "t = " << times[k];
    EXPECT_NEAR(gv[k], cv[k], 0.07 * cv[k]) << "t = " << times[k];
  }
  EXPECT_NEAR(gq.back(), 1.0, 0.01);
  // The plot-output region's volume every minute; the reporting region's at the same times.
  for (const std::vector<double>& row : po) {
    const std::size_t k = static_cast<std::size_t>(std::lround(row.at(0) * 60.0));
    if (k < gv.size() && row.at(0) > 0) EXPECT_NEAR(gv[k], row.at(1), 0.005 * row.at(1)) << "t = " << row.at(0);
  }
}

// Two reporting-location points of the culvert model, in the upper pond and on the lower
// floodplain, at no 1D node: each reports the level of its 2D cell in _RLP_H.csv, on the grid
// solver from an evaluation group of the point's cell, on the classic scheme from its plot
// output. The two schemes' levels agree within 5 mm from the first record after the start;
// at the start the point on the lower floodplain shows its 8.2 m (the 1D network's first
// record was the null level on both), the dry pond's the null level. Each maximum is its
// series' own.
TEST(GridSolverInputs, ReportingPointsReportTheLevelOfTheir2DCell) {
  struct Points {
    std::vector<double> t, upper, lower, hmax;
  };
  const auto points = [](const std::string& name) {
    Points p;
    const ModelRun r = run_model("velix_culvert", name + ".kcf", "-b -nmb");
    EXPECT_TRUE(finished_clean(r));
    auto h = csv_columns(r.lines("plot/csv/" + name + "_RLP_H.csv"));
    const std::string tag = " [" + name + "]";
    if (h.count("H UpperH" + tag) == 0 || h.count("H LowerH" + tag) == 0) return p;
    p.t = h.at("Time (h)"), p.upper = h.at("H UpperH" + tag), p.lower = h.at("H LowerH" + tag);
    p.hmax = csv_columns(r.lines("plot/csv/" + name + "_RLP_Hmx.csv"))["Hmax"];
    return p;
  };
  const Points grid = points("rl_point_grid"), classic = points("rl_point_classic");
  ASSERT_EQ(grid.t.size(), 91u);
  ASSERT_GE(classic.t.size(), grid.t.size());
  EXPECT_EQ(grid.upper[0], -99999.0);
  EXPECT_EQ(classic.upper[0], -99999.0);
  EXPECT_NEAR(grid.lower[0], 8.2, 0.001);
  EXPECT_NEAR(classic.lower[0], 8.2, 0.001);
  for (std::size_t k = 1; k < grid.t.size(); ++k) {
    ASSERT_NEAR(grid.t[k], classic.t[k], 1e-6);
    EXPECT_NEAR(grid.upper[k], classic.upper[k], 0.005) << "t = " << grid.t[k];
    EXPECT_NEAR(grid.lower[k], classic.lower[k], 0.005) << "t = " << grid.t[k];
  }
  // The pond stands 0.70 m over the culvert's invert (10.0 m); the lower part over its 8.2 m weir.
  EXPECT_NEAR(grid.upper.back(), 10.70, 0.02);
  EXPECT_GT(grid.lower.back(), 8.2);
  ASSERT_EQ(grid.hmax.size(), 2u);
  EXPECT_NEAR(grid.hmax[0], *std::max_element(grid.upper.begin(), grid.upper.end()), 0.001);
  EXPECT_NEAR(grid.hmax[1], *std::max_element(grid.lower.begin(), grid.lower.end()), 0.001);
}

}  // namespace
}  // namespace kivran::testing
