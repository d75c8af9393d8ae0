// Classic models with the inputs a modeller gives beyond bed and water: soils, materials whose
// n follows the depth, level, velocity and bed boundaries in time, an external stress and a
// restart of a stage-discharge line, each run through the program of the test's precision
// and held to a figure worked by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framed_records.h"
#include "kivran/real.h"
#include "model_run.h"
#include "restart_state.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The rows of an ASCII grid, north row first.
std::vector<std::vector<double>> ascii_grid(const ModelRun& r, const std::string& file) {
  std::istringstream in(r.text(file));
  std::string key;
  double value = 0;
  for (int k = 0; k < 6 && in >> key >> value;) ++k;
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::vector<double> row;
    for (double v = 0; l >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// A closed flat basin of 24 cells of 10 m (2400 m2) under 100 mm/h of rain for an hour over a
// Horton soil, f = 10 + 40 exp(-2 t) mm/h with t in hours: the rain always exceeds the loss
// rate, so the soil takes F = 10 + 20 (1 - e^-2) = 27.29 mm over the wetted basin, 65.50 m3 of
// the 240 m3 of rain. The volume accounts, the domain's and the whole model's, book the rest
// as the sources' inflow and hold it.
TEST(ClassicInputs, AHortonSoilTakesItsLossFromTheRain) {
  const ModelRun r = run_model("soil_basin", "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "Run Finished ..... Steps completed: 1801")) << r.console;
  const double area = 2400.0, rain = 0.1 * area;
  const double loss = (10.0 + 20.0 * (1.0 - std::exp(-2.0))) / 1000.0 * area;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("model_MB2D.csv"));
  ASSERT_FALSE(mb["SS V In"].empty()) << r.text("model_MB2D.csv");
  const double booked = sum_of(mb["SS V In"]) - sum_of(mb["SS V Out"]);
  EXPECT_NEAR(rain - booked, loss, 0.01 * loss);
  EXPECT_NEAR(mb["Total V"].back(), rain - loss, 0.01 * loss);
  // The whole model's account books the same net inflow.
  std::map<std::string, std::vector<double>> whole = csv_columns(r.lines("model_MB.csv"));
  ASSERT_FALSE(whole["Tot Vol In"].empty()) << r.text("model_MB.csv");
  EXPECT_NEAR(rain - (sum_of(whole["Tot Vol In"]) - sum_of(whole["Tot Vol Out"])), loss, 0.01 * loss);
  // Every cell holds the rain less the loss over the film of 1.9 mm (the wet/dry depth less
  // 0.1 mm) at which its dry start stood.
  const RestartState s = restart_state(r, "krf/model_001_00_00.krf");
  for (int j = 3; j <= 8; ++j)
    for (int i = 3; i <= 6; ++i)
      EXPECT_NEAR(s.h2[s.at(i, j)] - 5.0019, (rain - loss) / area, 0.01 * loss / area) << i << "," << j;
}

// The channel of sloping_channel on a material whose n falls with depth from 0.06 at 0.3 m to
// 0.015 at 2 m (the SPLINE n curve between them): the depth settles along it at the normal
// depth solved by hand for q = 1 m2/s, 1.126 m (n = 0.0385 there; a constant n of 0.03 would
// give 0.97 m), and exactly at the normal depth of the flow it carries.
TEST(ClassicInputs, AChannelWhoseNFallsWithDepthSettlesAtItsNormalDepth) {
  const ModelRun r = run_model("sloping_channel", "varying_n.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const double slope = 0.001;
  auto n_at = [](double h) {
    const double d1 = 0.3, n1 = 0.06, d2 = 2.0, n2 = 0.015;
    if (h <= d1) return n1;
    if (h >= d2) return n2;
    const double c = std::cos(1.570795 * (h - d1) / (d2 - d1));
    return n1 + (n2 - n1) * (1.0 - c * c);
  };
  auto normal_depth = [&](double q) {
    double lo = 0.05, hi = 5.0;
    for (int k = 0; k < 100; ++k) {
      const double m = (lo + hi) / 2;
      (std::pow(m, 5.0 / 3.0) * std::sqrt(slope) / n_at(m) > q ? hi : lo) = m;
    }
    return (lo + hi) / 2;
  };
  const RestartState s = restart_state(r, "krf/varying_n_001_00_00.krf");
  auto bed = [&](double x) { return 10.0 + slope * (400.0 - x); };
  for (int col : {5, 20, 38}) {
    const int j = col + 2;
    double depth = 0, flow = 0;
    for (int i = 3; i <= 8; ++i) {
      depth += (s.h2[s.at(i, j)] - bed((col - 0.5) * 10.0)) / 6.0;
      flow += s.u2[s.at(i, j)] * ((s.h2[s.at(i, j)] + s.h2[s.at(i, j + 1)]) / 2.0 - bed(col * 10.0)) / 6.0;
    }
    EXPECT_NEAR(flow, 1.0, 0.02) << "column " << col;
    EXPECT_NEAR(depth, normal_depth(1.0), 0.01 * normal_depth(1.0)) << "column " << col;
    EXPECT_NEAR(depth, normal_depth(flow), 0.002 * normal_depth(flow)) << "column " << col;
  }
}

// A basin 20 cells long and 3 wide, 1 m deep: along its west side
// - HS: a sum of sines of one component, 0.3 m about 6 m over a period of 1 h and no phase: a
//   quarter period on the boundary cells stand at 6.3 m;
// - VT: a velocity series along x rising from 0.05 m/s to 0.15 m/s over half an hour: at
//   0.25 h the boundary cells' faces carry 0.1 m/s into the basin, which rises by what they
//   bring in, the account closed.
TEST(ClassicInputs, LevelAndVelocitySeriesAreImposedAlongTheirLines) {
  const ModelRun hs = run_model("boundary_kinds", "hs.kcf", "-b -nmb");
  ASSERT_EQ(hs.status, 0) << hs.console;
  const ModelRun vt = run_model_in(hs.dir, "vt.kcf", "-b -nmb");
  ASSERT_EQ(vt.status, 0) << vt.console;
  const RestartState a = restart_state(hs, "krf/hs_000_15_00.krf");
  const RestartState b = restart_state(vt, "krf/vt_000_15_00.krf");
  ASSERT_EQ(a.ny, 24);
  for (int i = 3; i <= 5; ++i) {
    EXPECT_NEAR(a.h2[a.at(i, 3)], 6.3, 0.01 * 0.3) << "HS cell " << i;
    EXPECT_GT(a.h2[a.at(i, 14)], 6.2) << "the basin follows the rising level";
    EXPECT_NEAR(b.u2[b.at(i, 3)], 0.1, 0.001) << "VT face " << i;
  }
  std::map<std::string, std::vector<double>> mb = csv_columns(vt.lines("vt_MB2D.csv"));
  const double in = sum_of(mb["H V In"]);
  EXPECT_GT(in, 1000.0);
  EXPECT_NEAR(mb["Total V"].back() - mb["Total V"].front(), in, 0.01 * in);
}

// The basin fed along its east side by 1 m3/s into each of its three cells, the line running
// from the first row at the grid's corner: every cell of the line is wet and takes its flow,
// so the basin gains 3 m3/s, 1080 m3 over 0.1 h.
TEST(ClassicInputs, AConstantFlowLineAtTheGridsCornerTakesEveryCellsFlow) {
  const ModelRun r = run_model("boundary_kinds", "qc.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const RestartState s = restart_state(r, "krf/qc_000_06_00.krf");
  for (int i = 3; i <= 5; ++i) EXPECT_TRUE(wet(s.cwet[s.at(i, 22)])) << "QC cell " << i;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("qc_MB2D.csv"));
  const double in = 3.0 * 360.0;
  EXPECT_NEAR(sum_of(mb["H V In"]), in, 0.01 * in);
  EXPECT_NEAR(mb["Total V"].back() - mb["Total V"].front(), in, 0.01 * in);
}

// A dry street of 768 cells of 5 m (19200 m2) falling 1 in 100 under 50 mm/h of rain for an
// hour (960 m3), run half an hour past the rain. The account books all of the rain, on wet
// and dry cells alike, and its storage is the water the cells hold above the 1.9 mm film at
// which each dry cell stands (worked here from the restart file's levels), so that its
// cumulative error is the water the run made or lost and no more. The street holds the rain
// it was given, within 0.1 % (the level solve once made 11.8 m3 where the flow ran over
// wetting cells).
// In single precision a level 10 to 12.4 m above datum is held to 2^-20 m (9.5e-7 m), and a
// half step's 6.9e-6 m of rain is 7.3 of those spacings: the stored level kept 7 of them in
// every cell, every half step, and the street kept about 4 % less than it was given. Each
// cell's level now carries on what its rounding kept back, and the street keeps its rain
// within 0.1 % in both precisions, as the same street 12 m lower (0.4 m to -2.0 m) does.
struct StreetCase {
  const char* control;
  double datum;  // how far below street.kcf's bed this street lies (m)
};
class RainOnAStreet : public ::testing::TestWithParam<StreetCase> {};

TEST_P(RainOnAStreet, IsBookedInFullAndTheAccountHoldsItsWater) {
  const StreetCase c = GetParam();
  const std::string name = std::string(c.control).substr(0, std::string(c.control).find('.'));
  const ModelRun r = run_model("rain_street", c.control, "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB2D.csv"));
  const double rain = 960.0;
  EXPECT_NEAR(sum_of(mb["SS V In"]), rain, 0.001 * rain);
  const RestartState s = restart_state(r, "krf/" + name + "_001_30_00.krf");
  double water = 0;
  for (int j = 3; j <= 50; ++j)
    for (int i = 3; i <= 18; ++i)
      water += (s.h2[s.at(i, j)] - (12.4 - c.datum - 0.01 * (j - 2.5) * 5.0) - 0.0019) * 25.0;
  EXPECT_NEAR(mb["Total V"].back(), water, 0.001 * rain);
  EXPECT_NEAR(mb["Cum V Error"].back(), water - rain, 0.001 * rain);
  EXPECT_NEAR(water, sum_of(mb["SS V In"]), 0.001 * rain);
  EXPECT_LT(std::fabs(mb["Cum V Error"].back()), 0.001 * rain);
}

INSTANTIATE_TEST_SUITE_P(HighAndLow, RainOnAStreet,
                         ::testing::Values(StreetCase{"street.kcf", 0.0}, StreetCase{"low.kcf", 12.0}));

// A lake of 9 by 3 cells of 10 m at 10 m over a bed at 8 m, the bed of its middle cell raised
// to 9 m over the first 0.1 h: at 0.25 h that cell is 1 m deep under the still lake, and its
// corners take the highest bed of the cells around them (the bathymetry grid of half cells
// shows 9 m over the cell and 8.5 m on the cells around it, half way to the corners at 9 m).
TEST(ClassicInputs, ABedSeriesRaisesItsCellUnderTheLake) {
  const ModelRun r = run_model("boundary_kinds", "vg.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const auto d = ascii_grid(r, "grids/vg_d_000_15.asc");
  const auto h = ascii_grid(r, "grids/vg_h_000_15.asc");
  const auto z = ascii_grid(r, "grids/vg_ZH_000_15.asc");
  ASSERT_EQ(d.size(), 6u);
  ASSERT_EQ(d[0].size(), 18u);
  ASSERT_EQ(z.size(), 6u);
  for (std::size_t row = 0; row < 6; ++row)
    for (std::size_t col = 0; col < 18; ++col) {
      const bool cell = (row == 2 || row == 3) && (col == 8 || col == 9);
      const bool ring = row >= 1 && row <= 4 && col >= 7 && col <= 10 && !cell;
      SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << col);
      EXPECT_NEAR(h[row][col], 10.0, 1e-3);
      EXPECT_NEAR(d[row][col], cell ? 1.0 : ring ? 1.5 : 2.0, 1e-3);
      EXPECT_NEAR(z[row][col], cell ? 9.0 : ring ? 8.5 : 8.0, 1e-3);
    }
}

// The legacy geometry file of a lake of 3 by 9 cells of 10 m, written with the build's real
// width: two titles, N and M, the origin, cell size, rotation and a second point due east,
// the flags (start levels given, standard geometry, no weirs), six records passed over, the
// depth factor -1 (the file holds elevations), then the window's codes, corner elevations
// (5 m), friction, Manning's n (0.03) and start levels (6 m).
void write_legacy_lake(const fs::path& file) {
  std::string out;
  auto record = [&](const void* data, std::size_t n) {
    const auto len = static_cast<std::int32_t>(n);
    out.append(reinterpret_cast<const char*>(&len), 4).append(static_cast<const char*>(data), n);
    out.append(reinterpret_cast<const char*>(&len), 4);
  };
  auto reals = [&](std::vector<real> v) { record(v.data(), v.size() * sizeof(real)); };
  auto ints = [&](std::vector<std::int32_t> v) { record(v.data(), v.size() * 4); };
  const std::string title(80, ' ');
  record(title.data(), 80);
  record(title.data(), 80);
  ints({3, 9});
  reals({0, 0, 10, 0, 90, 0});
  ints({0, 0, 1, 0, 0});
  for (int k = 6; k <= 11; ++k) ints({0});
  reals({-1});
  ints(std::vector<std::int32_t>(27, 1));
  reals(std::vector<real>(27, real(5)));
  reals(std::vector<real>(27, real(0)));
  reals(std::vector<real>(27, real(0.03)));
  ints({0});
  reals(std::vector<real>(27, real(6)));
  write_text(file, out);
}

// The same lake of 3 by 9 cells at 6 m over a bed at 5 m, its grid placed three ways: by a
// legacy geometry file named in the control file (its header places the grid, its corners
// give the centres at the 2D start), by that file read from a geometry control file, and by
// the first region of a grid-location layer (a point before it is passed over with WARNING
// 2089). Each runs to its end with the lake 1 m deep at its middle.
TEST(ClassicInputs, LegacyGeometryAndLocationLayersPlaceTheGrid) {
  const fs::path dir = scratch_dir() / "legacy_geometry";
  fs::copy(data_dir() / "legacy_geometry", dir, fs::copy_options::recursive);
  write_legacy_lake(dir / "model.kgf");
  for (const std::string name : {"legacy", "read_kgf", "located"}) {
    SCOPED_TRACE(name);
    const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(contains_line(r.console_lines(), "Run Finished ..... Steps completed: 31")) << r.console;
    EXPECT_NE(r.console.find("Domain_001  : Geographic Origin:           0.000           0.000"), std::string::npos);
    const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
    ASSERT_EQ(po.size(), 2u);
    for (const std::vector<double>& v : po) EXPECT_NEAR(v.at(1), 1.0, 1e-4);
    EXPECT_EQ(r.console.find("WARNING 2089") != std::string::npos, name == "located") << r.console;
  }
  EXPECT_NE(read_text(dir / "legacy.klf").find("Calculating uninterpolated Zpts..."), std::string::npos);
}

// The channel with its stage-discharge line at the foot, stopped at 0.1 h and continued from
// its restart file there, ends with the unbroken run's state bit for bit: the file carries
// the line's smoothed flow as well as its floor.
TEST(ClassicInputs, AStageDischargeRunContinuedFromItsRestartFileMatchesTheUnbrokenRun) {
  const ModelRun full = run_model("sloping_channel", "hq_full.kcf", "-b -nmb");
  ASSERT_EQ(full.status, 0) << full.console;
  const ModelRun cont = run_model_in(full.dir, "hq_continued.kcf", "-b -nmb");
  ASSERT_EQ(cont.status, 0) << cont.console;
  const std::vector<std::string> a = framed_records(full.file("krf/hq_full_000_12_00.krf").string());
  const std::vector<std::string> b = framed_records(full.file("krf/hq_continued_000_12_00.krf").string());
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(b.size(), a.size());
  // Every record but the fourth, the time each file was due (in the single precision build
  // the first run's schedule reaches it by a sum of reals).
  for (std::size_t k = 0; k < a.size(); ++k)
    if (k != 3) EXPECT_EQ(a[k], b[k]) << "record " << k + 1;
  EXPECT_NEAR(record_values<double>(a[3]).at(0), record_values<double>(b[3]).at(0), 1e-6);
  // The last record: the six cells' floors, then their flows, which carry the inflow.
  const std::vector<double> hq = record_values<double>(a[10]);
  ASSERT_EQ(hq.size(), 12u);
  EXPECT_GT(hq[6], 1.0);
}

// A stage-discharge line whose database table has one row gives no curve to interpolate and
// has no water surface slope to make one from: the boundary file's reading refuses it at the
// line, before any 2D data is set up, and the run ends with an error status.
TEST(ClassicInputs, AStageDischargeLineOfOneRowIsRefusedWhileTheBoundariesAreRead) {
  const ModelRun r = run_model("sloping_channel", "hq_one_row.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  const std::string message = "ERROR 2059 - HQ boundary \"Rating\" has a curve of fewer than two rows.";
  const std::string log = r.text("hq_one_row.klf");
  EXPECT_NE(log.find(message), std::string::npos) << log;
  EXPECT_NE(log.find("An HQ boundary needs at least two flow-level rows, or a water surface slope (b) above 0."),
            std::string::npos);
  EXPECT_NE(log.find("hq_one_row.kbc\nREADING Boundary Conditions:"), std::string::npos) << log;
  EXPECT_EQ(r.console.find("Initialising 2D Data (Stage 1)"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("not available in this build"), std::string::npos) << r.console;
  // Placed at the line's first vertex, (395, 5), as an error.
  EXPECT_NE(r.text("hq_one_row_messages.csv").find(" 2059, 1,         395.000,           5.000,\"ERROR 2059"),
            std::string::npos)
      << r.text("hq_one_row_messages.csv");
}

// The basin of sa_inflow filled from its middle source area ("Catch": 0, 4, 6, 2 m3/s at
// 0, 0.25, 0.5, 1 h); a second one at its west end ("Late": 0, 2, 2 m3/s at 0, 0.25, 0.5 h
// of its own time) waits until the mean level along the line "Trig" near the east side
// stands above 5.02 m. It starts between the two plot-output times at which that level
// passes 5.02 m, its table then running from the time it started; the volume account books
// both areas' inflows, worked here from the two tables.
TEST(ClassicInputs, ASourceAreaStartsWhenItsTriggerLineWets) {
  const ModelRun r = run_model("sa_inflow", "trigger.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string prefix = "SA Trigger \"Late\" activated at time ";
  const std::string line = line_starting(r.console_lines(), prefix);
  ASSERT_FALSE(line.empty()) << r.console;
  EXPECT_NE(line.find("hrs.  by a water level of 5.02"), std::string::npos) << line;
  const double started = std::stod(line.substr(prefix.size()));
  // The first plot-output time whose level is above the trigger's, and the one before it.
  double before = -1, after = -1;
  for (const std::vector<double>& v : po_rows(r.lines("trigger_PO.csv"))) {
    if (v.size() < 2 || after >= 0) continue;
    (v[1] > 5.02 ? after : before) = v[0];
  }
  ASSERT_GT(after, 0.0) << r.text("trigger_PO.csv");
  EXPECT_GE(started, before - 0.005);
  EXPECT_LE(started, after + 0.005);
  // Catch over the hour: 0.25*2 + 0.25*5 + 0.5*4 = 3.75 m3/s.h; Late over its 1 - t0 hours:
  // 0.25*1 + 0.25*2 + (0.5 - t0)*2.
  const double catch_volume = 3.75 * 3600.0, late_volume = (0.25 + 0.5 + 2.0 * (0.5 - started)) * 3600.0;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("trigger_MB2D.csv"));
  const double in = sum_of(mb["SS V In"]);
  EXPECT_NEAR(in, catch_volume + late_volume, 0.005 * (catch_volume + late_volume));
  EXPECT_GT(in, catch_volume + 0.5 * late_volume);
}

// A gauge recorded by the geometry at (75, 25) m of the basin filled from its source area,
// its level 5.05 m: it fires in the first step in which the water at its cell stands above
// that, so its time lies between the plot-output times at which the level there passes
// 5.05 m, and it keeps the mean level along the gauge-level line "Far" of that moment, which
// lies between that line's plot-output values at those times. The gauge output layer holds
// it as a point with its level, time and the line's column.
TEST(ClassicInputs, AGaugeRecordsWhenItsCellRisesAboveItsLevel) {
  const ModelRun r = run_model("sa_inflow", "gauge.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("gauge.klf").find("Writing Gauge Output data to _GDO layer..."), std::string::npos);
  const std::string mif = r.text("gauge_GDO.mif");
  for (const char* column : {"Trigger_Level Float", "Time Float", "Use_ZC Char(1)", "Far Float"})
    EXPECT_NE(mif.find(column), std::string::npos) << mif;
  EXPECT_NE(mif.find("Point        75.000000       25.000000"), std::string::npos) << mif;
  const std::vector<std::string> mid = r.lines("gauge_GDO.mid");
  ASSERT_EQ(mid.size(), 1u) << r.text("gauge_GDO.mid");
  std::vector<double> v;
  std::stringstream in(mid[0]);
  for (std::string cell; std::getline(in, cell, ',');)
    if (cell.find('"') == std::string::npos) v.push_back(std::stod(cell));
  ASSERT_EQ(v.size(), 3u) << mid[0];
  EXPECT_NEAR(v[0], 5.05, 1e-3);
  std::vector<double> before, after;
  for (const std::vector<double>& row : po_rows(r.lines("gauge_PO.csv"))) {
    ASSERT_EQ(row.size(), 3u);
    if (!after.empty()) continue;
    (row[1] > 5.05 ? after : before) = row;
  }
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_GE(v[1], before[0] - 0.005);
  EXPECT_LE(v[1], after[0] + 0.005);
  EXPECT_GE(v[2], before[2] - 1e-3);
  EXPECT_LE(v[2], after[2] + 1e-3);
}

// A rainfall region over the basin's middle four cells (400 m2), its gauge weighted by
// f1 x f2 = 1.5: 20 mm of rain in the first half hour books 400 x 0.02 x 1.5 = 12 m3.
TEST(ClassicInputs, ARainfallRegionBooksItsWeightedRain) {
  const ModelRun r = run_model("sa_inflow", "rf.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("rf_MB2D.csv"));
  EXPECT_NEAR(sum_of(mb["SS V In"]), 12.0, 0.01 * 12.0);
  EXPECT_NEAR(mb["Total V"].back(), 12.0, 0.01 * 12.0);
}

// One gauge, "Storm", over three patches of the basin weighted f1 x f2 = 1.5 (4 cells), 0.5
// (6 cells) and 3 (2 cells): each cell takes its own weight of the 20 mm, 100 m2 x 0.02 m x
// (4 x 1.5 + 6 x 0.5 + 2 x 3) = 30 m3 (one weight over all the cells would give 36 m3 or
// more). A second gauge, "Shower", weight 1 over 6 cells, two of each under the first two
// patches, adds 12 m3 where a cell may take more than one gauge (the default); where it may
// take only one, the four cells under both are each an ERROR 2070 at the cell's centre.
struct WeightedRainCase {
  const char* control;
  double volume;         // m3 booked in, by hand; 0: the run stops
  int overlap_errors;    // ERROR 2070 lines in the messages layer
};

class ClassicWeightedRain : public ::testing::TestWithParam<WeightedRainCase> {};

TEST_P(ClassicWeightedRain, ARainfallRegionBooksTheRainOfItsWeightGrid) {
  const WeightedRainCase& c = GetParam();
  const ModelRun r = run_model("sa_inflow", std::string(c.control) + ".kcf", "-b -nmb");
  const std::string messages = r.text(std::string(c.control) + "_messages.csv");
  int errors = 0;
  for (std::size_t at = messages.find(" 2070, 1,"); at != std::string::npos; at = messages.find(" 2070, 1,", at + 1))
    ++errors;
  EXPECT_EQ(errors, c.overlap_errors) << messages;
  if (c.volume == 0) {
    EXPECT_NE(r.status, 0) << r.console;
    for (const char* cell : {"45.000,          25.000", "55.000,          25.000", "65.000,          25.000",
                             "45.000,          35.000"})
      EXPECT_NE(messages.find(cell), std::string::npos) << cell;
    return;
  }
  ASSERT_EQ(r.status, 0) << r.console;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(std::string(c.control) + "_MB.csv"));
  EXPECT_NEAR(sum_of(mb["Tot Vol In"]), c.volume, 0.005 * c.volume);
  EXPECT_NEAR(mb["Tot Vol"].back(), c.volume, 0.005 * c.volume);
}

INSTANTIATE_TEST_SUITE_P(Gauges, ClassicWeightedRain,
                         ::testing::Values(WeightedRainCase{"weights", 30.0, 0},
                                           WeightedRainCase{"overlap", 42.0, 0},
                                           WeightedRainCase{"overlap_one", 0.0, 4}),
                         [](const ::testing::TestParamInfo<WeightedRainCase>& info) {
                           std::string name = info.param.control;
                           name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                           return name;
                         });

// Zpts made from the corners after the flow constrictions: every corner of the lake's bed at
// 6 m, every centre and face at 5 m as read. Made for all elements, the centre stands at 6 m
// and the lake at 7 m is 1 m deep there; made only where no input set them, none changes
// and it is 2 m deep. Both run to their end with no error.
TEST(ClassicInputs, ZptsAreMadeFromTheCornersAfterTheConstrictions) {
  const ModelRun all = run_model("zpt_completion", "all.kcf", "-b -nmb");
  const ModelRun unset = run_model_in(all.dir, "unset.kcf", "-b -nmb");
  for (const auto& [run, name, depth] : {std::tuple{&all, "all", 1.0}, std::tuple{&unset, "unset", 2.0}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(finished_clean(*run));
    EXPECT_NE(run->text(std::string(name) + ".klf").find("Calculating uninterpolated Zpts after FCs..."),
              std::string::npos);
    const std::vector<std::vector<double>> po = po_rows(run->lines(std::string(name) + "_PO.csv"));
    ASSERT_EQ(po.size(), 2u);
    for (const std::vector<double>& v : po) EXPECT_NEAR(v.at(1), depth, 1e-4) << "at " << v.at(0) << " h";
  }
}

// "BC Zero Flow" in a 2D boundary's database series: the basin's source area "Catch" takes
// 2 m3/s from 0.25 h to 0.5 h only. Without the setting the series holds its end values over
// the hour: 2 m3/s for an hour, 7200 m3. START adds a zero one interval (0.25 h) before its
// first time, so the first quarter hour ramps up from nothing: 900 m3 less. END adds one
// after its last, so it ramps down to nothing by 0.75 h and stays there: 2700 m3 less.
struct ZeroFlowCase {
  const char* name;
  const char* setting;  // "" for none
  double volume;        // m3 over the hour, by hand
};

class ClassicBcZeroFlow : public ::testing::TestWithParam<ZeroFlowCase> {};

TEST_P(ClassicBcZeroFlow, TheSourceAreasSeriesStartsAndEndsAsTheSettingSays) {
  const ZeroFlowCase& c = GetParam();
  const fs::path dir = scratch_dir() / "sa_inflow";
  fs::copy(data_dir() / "sa_inflow", dir, fs::copy_options::recursive);
  std::ofstream(dir / "flow.csv") << "Time,Q\n0.25,2\n0.5,2\n";
  {
    std::ofstream kcf(dir / "zero.kcf");
    kcf << "Read File == model.kcf\n";
    if (*c.setting != 0) kcf << "BC Zero Flow == " << c.setting << "\n";
  }
  const ModelRun r = run_model_in(dir, "zero.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string prefix = "Total Volume In (m3):  ";
  const std::string line = line_starting(r.console_lines(), prefix);
  ASSERT_FALSE(line.empty()) << r.console;
  EXPECT_NEAR(std::stod(line.substr(prefix.size())), c.volume, 0.002 * c.volume) << line;
  const std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("zero_MB2D.csv"));
  ASSERT_EQ(mb.count("SS V In"), 1u);
  EXPECT_NEAR(sum_of(mb.at("SS V In")), c.volume, 0.002 * c.volume);
}

INSTANTIATE_TEST_SUITE_P(Settings, ClassicBcZeroFlow,
                         ::testing::Values(ZeroFlowCase{"Off", "", 7200.0},
                                           ZeroFlowCase{"Start", "START", 6300.0},
                                           ZeroFlowCase{"End", "END", 4500.0},
                                           ZeroFlowCase{"StartAndEnd", "START END", 3600.0}),
                         [](const ::testing::TestParamInfo<ZeroFlowCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
