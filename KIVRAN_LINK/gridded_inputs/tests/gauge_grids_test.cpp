// Rainfall grids generated from rain gauges and stress grids from wind gauges, run on the
// small gauge model of tests/data/grid35_gauges and checked against hand-computed values,
// our own readers and the outside readers where installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_database.h"
#include "commands/pass3.h"
#include "control_passes/first_pass.h"
#include "gis/gis_layer_table.h"
#include "grid_test_support.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/gauge_fill.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/rainfall_control.h"
#include "gridded_inputs/rainfall_excess.h"
#include "gridded_inputs/stress_input.h"
#include "kivran_testing.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

// Runs the rainfall and wind stress grid generators from small control files and compares the
// grids, index files, log text and state they leave with known values. Control text is written
// into the test folder and passed through the hooks that the third control pass calls; rainfall
// results come back in a list, stress results in gi::stress_state(). That state, the boundary
// database and the settings are shared by the whole process, so the fixture clears and wires them
// before a test, and loops over failing inputs clear them again between cases. Further tests call
// the weighting, time interpolation and rainfall loss routines directly on short arrays.
struct Gauge {
  double x, y, t1, t2;
};
// The rain gauges of the model and their depths at hours 1 and 2 (rain.csv).
constexpr Gauge kRain[3] = {{10, 10, 9.9, 4.3}, {290, 10, 15.5, 4.3}, {10, 190, 4.5, 9.7}};

// Reads in binary, so line ends reach the comparisons unchanged. A file that cannot be opened
// gives an empty string, which then shows up as a failed comparison in the caller.
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class GaugeGrids : public GridTest {
 protected:
  // The base SetUp runs first because dir_ is used below as the copy target. The tables, stress
  // state, null value and hooks are globals that an earlier test may have changed, so they are put
  // back before the model files are copied and the database path is set.
  void SetUp() override {
    GridTest::SetUp();
    gis::gis_layer_table().reset();
    boundary_database::reset_boundary_database();
    gi::stress_state().reset();
    gi::rainfall_null_value() = -99.0;
    // Clearing the whole hook table first drops hooks that another test installed, such as the
    // netCDF rainfall info hook of the main control file test. The two generators are then put
    // back.
    commands::pass3_hooks() = {};
    commands::pass3_hooks().read_rainfall_control_file = &gi::rainfall_control_hook;
    commands::pass3_hooks().read_stress_file = &gi::read_stress_file;
    // The tests work on copies, since they write control files, replace wind.csv and create output
    // folders beside the inputs. The source data stays as it is for the next test.
    for (const auto& e : fs::directory_iterator(data_dir() / "grid35_gauges")) fs::copy(e.path(), dir_ / e.path().filename());
    commands::control_settings().files.bc_database_file = path("bc_dbase.csv");
    core::exit_state().simulation_name = "run1";
    // 20 rows of 10 m along y, 40 columns along x: the model box is 400 by 200.
    gc::domain_2d().set_grid(0, 0, 0, 10, 20, 40);
  }
  // Tests stop at failed assertions or leave a reader's state filled, so the stress and rainfall
  // netCDF state is reset here and not at the end of the tests. It is done ahead of the base
  // teardown, while the fixture still stands.
  void TearDown() override {
    gi::stress_state().reset();
    gi::rf_nc_info().reset();
    GridTest::TearDown();
  }

  // Calls the generator through the hook and not by name, so the wiring done in SetUp is tested
  // too. Series come from the database file named in the settings at the time of the call, which
  // is why tests change that setting before calling.
  commands::RainfallGridList run_krfcf(const std::string& lines) {
    write_text("rain.krfcf", lines);
    commands::RainfallGridList list;
    commands::pass3_hooks().read_rainfall_control_file(path("rain.krfcf"), 0, list);
    return list;
  }
  // Builds one control text for the three methods: the point, polygon and triangle layers are
  // named whichever method is asked for. N,M is rows then columns, so 3, 4 gives the 3 by 4 grid
  // that grid() expects. The limit of 2 gauges matches the k of 2 passed to idw(). Error cases add
  // commands before or after this text.
  static std::string krfcf(const std::string& method, const std::string& format) {
    return "RF Grid Format == " + format + "\nRF Interpolation Method == " + method +
           "\nRF Grid Cell Size == 100\nRF Grid Origin == 0, 0\nRF Grid Size (N,M) == 3, 4\n"
           "Read GIS RF Point == rf_points.mif\nRead GIS RF Polygon == rf_poly.mif\n"
           "Read GIS RF Triangle == rf_tin.mif\nIDW Maximum Point == 2\n";
  }
  // Uses EXPECT and not ASSERT, because an ASSERT needs a function returning void. A grid of
  // another shape is therefore reported, but the caller goes on with the values it got.
  std::vector<real> grid(const std::string& name) {
    gi::GridHeader h;
    std::vector<real> v = read_all(name, h);
    EXPECT_EQ(h.ncols, 4);
    EXPECT_EQ(h.nrows, 3);
    return v;
  }
  // Row r (from the south), column c of a 3 x 4 generated grid.
  static double at(const std::vector<real>& v, int r, int c) { return v[static_cast<std::size_t>((c - 1) * 3 + (r - 1))]; }

  // Nearest-k inverse-distance mean at (x, y) over the gauges not marked null, written out
  // from the definition: weights 1/d^2, the k nearest usable gauges.
  static double idw(double x, double y, int k, bool second_hour, int null_gauge) {
    std::vector<std::pair<double, double>> d;  // distance, value
    for (int g = 0; g < 3; ++g) {
      if (g == null_gauge) continue;
      d.push_back({std::hypot(kRain[g].x - x, kRain[g].y - y), second_hour ? kRain[g].t2 : kRain[g].t1});
    }
    // Pairs sort by distance first, so the first k entries are the nearest gauges. With fewer than
    // k usable gauges, the loop below stops at the end of the list.
    std::sort(d.begin(), d.end());
    double s = 0, w = 0;
    for (int i = 0; i < k && i < static_cast<int>(d.size()); ++i) {
      s += d[static_cast<std::size_t>(i)].second / (d[static_cast<std::size_t>(i)].first * d[static_cast<std::size_t>(i)].first);
      w += 1 / (d[static_cast<std::size_t>(i)].first * d[static_cast<std::size_t>(i)].first);
    }
    // Dividing by the sum of weights makes them add up to 1. At (50, 50) in hour 2 without G2, the
    // squared distances are 3200 to G1 and 21200 to G3, so the mean is (4.3 * 21200 + 9.7 * 3200)
    // / 24400 = 5.008.
    return s / w;
  }
};

// Expected rain at hours 1 and 2 in every cell of the 3 x 4 grid, -999 where nothing reaches.
struct RainCase {
  // Goes into the control text as the method name and also labels failures. Rows in the arrays
  // below start from the south, so the first inner list is the bottom row of the grid.
  const char* method;
  std::array<std::array<double, 4>, 3> hour1, hour2;  // [row - 1][column - 1]
};
// Used both as the expected value and as a mark: the test compares e1 == N exactly to tell cells
// out of reach from cells with rain. That works because the table entries are this same constant.
constexpr double N = -999;
// The TIN values follow from the plane through the gauges. At (50, 50) the point is 40/280 of the
// way to G2 and 40/180 of the way to G3, so hour 1 gives 9.9 + 5.6/7 - 5.4 * 2/9 = 9.5. The centre
// (150, 150) has fractions 0.5 and 0.778, which add up to more than 1, so it lies outside. The
// polygon value 31 is G2's 15.5 times 2.
const RainCase kRainCases[] = {
    // Polygons: columns 1 from the unnamed region (G3, the later of G1 and G3 inside it),
    // columns 2 and 3 from the region named G2 with F1 x F2 = 2.
    {"Poly", {{{4.5, 31, 31, N}, {4.5, 31, 31, N}, {N, N, N, N}}}, {{{9.7, 8.6, 8.6, N}, {9.7, 8.6, 8.6, N}, {N, N, N, N}}}},
    // The triangle G1 G2 G3 on a plane of rain: exact at the three centres inside it.
    {"TIN", {{{9.5, 11.5, N, N}, {6.5, N, N, N}, {N, N, N, N}}}, {{{5.5, 5.5, N, N}, {8.5, N, N, N}, {N, N, N, N}}}},
};

TEST_F(GaugeGrids, PolygonsAndTrianglesGiveHandComputedGridsTotalsAndIndex) {
  for (const RainCase& c : kRainCases) {
    SCOPED_TRACE(c.method);
    const commands::RainfallGridList list = run_krfcf(krfcf(c.method, "ASC"));
    // One grid per rainfall time, hours 0, 1 and 2. An ASSERT is needed because files[2] is read
    // next.
    ASSERT_EQ(list.count, 3);
    EXPECT_NE(list.files[2].find("RFG"), std::string::npos);
    EXPECT_EQ(core::file_name_part(list.files[2]), "run1_rf_t2.0.asc");
    // The whole index is compared, so the time column's width, the three decimals and the names
    // without a folder are fixed by this test.
    EXPECT_EQ(read_file(path("RFG/run1_rf_index.csv")),
              "       0.000,run1_rf_t0.0.asc\n       1.000,run1_rf_t1.0.asc\n       2.000,run1_rf_t2.0.asc\n");
    const auto g0 = grid("RFG/run1_rf_t0.0.asc"), g1 = grid("RFG/run1_rf_t1.0.asc"), g2 = grid("RFG/run1_rf_t2.0.asc");
    const auto total = grid("RFG/run1_rf_total.asc");
    for (int r = 1; r <= 3; ++r)
      for (int col = 1; col <= 4; ++col) {
        const double e1 = c.hour1[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)];
        const double e2 = c.hour2[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)];
        EXPECT_NEAR(at(g1, r, col), e1, 1e-3) << r << "," << col;
        EXPECT_NEAR(at(g2, r, col), e2, 1e-3) << r << "," << col;
        // Hour 0 has no rain, yet a cell out of reach must still hold -999 there. The null pattern
        // depends on the layers and not on the depth.
        EXPECT_NEAR(at(g0, r, col), e1 == N ? N : 0.0, 1e-3);
        // Cells no region reaches add nothing to the total.
        EXPECT_NEAR(at(total, r, col), e1 == N ? 0.0 : e1 + e2, 2e-3) << r << "," << col;
      }
  }
  // The polygons' check grids lie beside the generated grids.
  EXPECT_TRUE(fs::exists(path("RFG/rf_index.asc")));
  // The check grid belongs to the output folder; this catches it being written to the folder the
  // tests were started from.
  EXPECT_FALSE(fs::exists(fs::current_path() / "rf_index.asc"));
  // These messages come from the Poly run, which is followed by the TIN run, so out() must still
  // hold the text of both. A second factor of 0 counts as 1, which leaves the region's factor at 2
  // in the expected values.
  EXPECT_NE(out().find("WARNING 2618 - F2 rainfall factor of 0 set to 1. RF Name: G2"), std::string::npos);
  EXPECT_NE(out().find("WARNING 2620 - More than one rainfall point inside region."), std::string::npos);
}

TEST_F(GaugeGrids, GeneratedGridsReadByGdal) {
  // The shell returns 0 when the tool is found. Without it the test is marked as skipped, so a
  // machine lacking GDAL does not report a failure.
  if (std::system("command -v gdalinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "gdalinfo not installed";
  run_krfcf(krfcf("TIN", "FLT"));
  const std::string info = path("info.txt");
  ASSERT_EQ(std::system(("gdalinfo -stats " + path("RFG/run1_rf_t1.0.flt") + " > " + info).c_str()), 0);
  const std::string text = read_file(info);
  EXPECT_NE(text.find("Size is 4, 3"), std::string::npos) << text;
  // GDAL gives the upper-left corner as origin: 3 rows of 100 m above a lower-left corner at 0 put
  // it at y = 300. A header with its rows counted from the wrong end would show up here.
  EXPECT_NE(text.find("Origin = (0.000000000000000,300.000000000000000)"), std::string::npos) << text;
  // These are the lowest and highest of the three hour 1 cells inside the triangle. The other nine
  // cells hold -999, so a minimum of 6.5 also shows that GDAL recognises the null value.
  EXPECT_NE(text.find("Minimum=6.500, Maximum=11.500"), std::string::npos) << text;
}

TEST_F(GaugeGrids, InverseDistanceSkipsANullGaugeAndWritesNetcdf) {
  commands::control_settings().files.bc_database_file = path("bc_dbase_null.csv");
  const commands::RainfallGridList list = run_krfcf(krfcf("IDW", "NC"));
  // A netCDF run puts the three times into one file, so the list has one entry, unlike the ASC run
  // with one file per time.
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(core::file_name_part(list.files[0]), "run1_rf.nc");
  EXPECT_NE(out().find("CHECK 2635 - Null rainfall found at station G2 and time 2."), std::string::npos);
  // The weights are built at the first time and again when G2 turns null.
  std::size_t rebuilt = 0;
  for (std::size_t p = out().find("Null rainfall locations have changed"); p != std::string::npos;
       p = out().find("Null rainfall locations have changed", p + 1))
    ++rebuilt;
  EXPECT_EQ(rebuilt, 2u);

  // The generated file is read back with the model's own rainfall reader, which checks writer and
  // reader against each other and both against idw().
  gi::kdrdncf_rf_info(list.files[0], 0);
  const gi::RfNcInfo& info = gi::rf_nc_info();
  ASSERT_EQ(info.columns, 4);
  ASSERT_EQ(info.rows, 3);
  EXPECT_DOUBLE_EQ(info.x0, 0);
  EXPECT_DOUBLE_EQ(info.dx, 100);
  std::vector<double> totals(12, 0.0);
  for (int k = 1; k <= 3; ++k) {
    // The steps are asked for at hours 0, 0.5 and 1.5. The rain stamped hour 1 must be the one in
    // force at 0.5, and that of hour 2 at 1.5: a depth belongs to the interval that ends at its
    // time.
    ASSERT_TRUE(gi::rf_nc_advance(k == 1 ? 0.0 : k - 1.5));
    std::vector<double> g(12);
    gi::get_rainfall_nc_at(0, g, 4, 3);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c) {
        const double x = (c - 0.5) * 100, y = (r - 0.5) * 100;
        // Step 1 expects no rain, step 2 uses the three gauges and step 3 drops index 1, which is
        // G2. With k of 2, the third step then uses both gauges that are left.
        const double want = k == 1 ? 0.0 : idw(x, y, 2, k == 3, k == 3 ? 1 : -1);
        EXPECT_NEAR(g[static_cast<std::size_t>((c - 1) * 3 + r - 1)], want, 1e-4) << k << ": " << r << "," << c;
        totals[static_cast<std::size_t>((c - 1) * 3 + r - 1)] += want;
      }
  }
  // Returns and does not skip, because the checks above have already run and a skip would hide
  // their result.
  if (std::system("command -v ncdump > /dev/null 2>&1") != 0) return;
  const std::string dump = path("dump.txt");
  ASSERT_EQ(std::system(("ncdump -v total_rainfall_depth " + path("RFG/run1_rf.nc") + " > " + dump).c_str()), 0);
  const std::string text = read_file(dump);
  EXPECT_NE(text.find("time = UNLIMITED ; // (3 currently)"), std::string::npos) << text;
  EXPECT_NE(text.find("float total_rainfall_depth(y, x)"), std::string::npos) << text;
  // The variable's name also occurs in the header of the dump, so the search starts at the data
  // section. The ASSERT below it matters, as an offset taken from npos would read from the wrong
  // place.
  const std::size_t data = text.find("total_rainfall_depth =", text.find("data:"));
  ASSERT_NE(data, std::string::npos);
  // 22 is the length of the text "total_rainfall_depth =", so reading starts right after the
  // equals sign.
  std::istringstream values(text.substr(data + 22));
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      double v = 0;
      char sep = 0;
      // Reads a number and the comma or semicolon that follows it. The dump runs along x within y,
      // so the loops go by row first, while totals is stored by column and has to be indexed
      // accordingly.
      values >> v >> sep;
      EXPECT_NEAR(v, totals[static_cast<std::size_t>((c - 1) * 3 + r - 1)], 1e-3) << r << "," << c;
    }
}

TEST_F(GaugeGrids, InverseDistanceCellOutOfReachIsNullAndAddsNothing) {
  gi::OutputGrid g;
  g.n = 1;
  g.m = 2;
  g.cell = 100;
  gi::IdwWeights w;
  // Limits the search to the single nearest gauge, set before clear_for and idw_weights use the
  // record.
  w.all_gauges = false;
  w.k = 1;
  w.clear_for(g.cells());
  const gi::GaugePoint pts[1] = {{50, 50}};
  // Limit 500: the gauge is 450 m from the first cell and 550 m from the second.
  const gi::GaugePoint far[1] = {{-400, 50}};
  gi::idw_weights(g, far, 500, 2, {false}, w, "weights");
  // Filled with 7 so that a cell the routine leaves alone would be noticed: the out-of-reach cell
  // must be written as -999, not skipped.
  std::vector<double> out(2, 7.0);
  gi::idw_apply(w, std::vector<double>{3.0}, out);
  // One gauge within reach takes the full weight once normalised, so the cell gets the gauge's 3.0
  // whatever the distance of 450 m.
  EXPECT_NEAR(out[0], 3.0, 1e-12);
  EXPECT_EQ(out[1], -999.0);
  EXPECT_EQ(w.count[1], 0);
  // A gauge on a cell centre weighs 1/0.001^2 instead of infinity.
  w.clear_for(g.cells());
  gi::idw_weights(g, pts, -99, 2, {false}, w, "weights");
  EXPECT_NEAR(w.weight[0], 1e6, 1e-3);
}

// One failing run: the control text, an optional replacement for the rain series and a piece of
// the expected message. An empty database keeps the model's own series. The name is more than a
// label, since the loop compares it with "times differ".
struct FatalCase {
  const char* name;
  std::string krfcf;
  std::string database;  // extra rain series: "file|Time,G1,G2,G3 rows"
  const char* message;
};

TEST_F(GaugeGrids, RainfallControlFileErrorsAreNumberedAndFatal) {
  std::string many = "Time,G1,G2,G3\n";
  // Gives 1001 rows, hours 0 to 1000, one more than the limit of rainfall grids. The same series
  // serves two cases: with the table raised to 1001 points the run gets as far as the grid limit,
  // and without that command it stops earlier, at the table.
  for (int k = 0; k <= 1000; ++k) many += std::to_string(k) + ",1,1,1\n";
  const std::string base = krfcf("IDW", "ASC");
  const FatalCase cases[] = {
      {"both sizes", base + "RF GRID Size (X,Y) == 300, 200\n", "", "ERROR 2603 - Both \"Grid Size (X,Y) == \""},
      {"times differ", base, "Time,G1,G2,G3\n0,0,0,0\n1,1,1,1\n2.002,1,1,1\n",
       "ERROR 2609 - Rainfall times in hyteographs do not match. Names: G1 and G2"},
      {"all null", base, "Time,G1,G2,G3\n0,0,0,0\n1,-99,-99,-99\n",
       "ERROR 2642 - All rainfall values are null for current timestep."},
      {"over 1000 grids", "Maximum Hyetograph Point == 1001\n" + base, many, "ERROR 2734 - Exceeded limit of rainfall grids"},
      {"longer than the table", base, many, "ERROR 2624 - Hyetograph G1 has 1001 entries"},
      {"too many gauges", "Maximum RF Location == 2\n" + base, "", "ERROR 2621 - More rainfall locations than"},
      {"null with polygons", krfcf("Poly", "ASC"), "Time,G1,G2,G3\n0,0,0,0\n1,-99,1,-99\n",
       "ERRORs found reading null rainfall values"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.database.empty()) {
      // G2's own series where the times differ; otherwise every gauge's.
      write_text("other.csv", c.database);
      std::string db = read_file(path("bc_dbase.csv"));
      std::string edited;
      std::istringstream lines(db);
      for (std::string l; std::getline(lines, l);) {
        // Gauge rows of the database are picked out by their first letter. Each must name
        // rain.csv, because replace throws when find returns npos; the 8 is the length of that
        // name.
        const bool rain = l.rfind("G", 0) == 0;
        const bool only_g2 = std::string(c.name) == "times differ";
        if (rain && (!only_g2 || l.rfind("G2", 0) == 0)) l.replace(l.find("rain.csv"), 8, "other.csv");
        edited += l + "\n";
      }
      write_text("db_case.csv", edited);
      commands::control_settings().files.bc_database_file = path("db_case.csv");
    } else {
      commands::control_settings().files.bc_database_file = path("bc_dbase.csv");
    }
    // The database has to be read anew from the file chosen above. Series held over from the
    // previous case, which stopped partway, would otherwise answer for this one.
    boundary_database::reset_boundary_database();
    const std::string text = fatal([&] { run_krfcf(c.krfcf); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // Two rain points in a null-flagged run: every gauge is reported before the stop.
  const std::string text = out();
  EXPECT_NE(text.find("ERROR 2635 - Null rainfall found at station G1"), std::string::npos);
  EXPECT_NE(text.find("ERROR 2635 - Null rainfall found at station G3"), std::string::npos);
}

// Leaves out both the format and the origin, so one short control file covers two defaults. The
// single entry in the list follows from netCDF holding its times in one file.
TEST_F(GaugeGrids, MissingFormatMeansNetcdfWithALine) {
  const commands::RainfallGridList list = run_krfcf(
      "RF Interpolation Method == TIN\nRF Grid Cell Size == 100\nRF Grid Size (N,M) == 3, 4\n"
      "Read GIS RF Point == rf_points.mif\nRead GIS RF Triangle == rf_tin.mif\n");
  EXPECT_NE(out().find("No \"RF Grid Format == \" specified, using NetCDF (.nc) output format"), std::string::npos);
  ASSERT_EQ(list.files.size(), 1u);
  EXPECT_EQ(core::file_extension_lower(list.files[0]), ".nc");
  // The origin comes from the model's box, the lower-left corner of the domain.
  EXPECT_NE(out().find(" Rainfall grid origin:           0.0000,          0.0000"), std::string::npos) << out();
}

TEST_F(GaugeGrids, QuadtreeModelsTakeTheBoxOfTheirOutline) {
  commands::control_settings().solver_select = 3;
  gi::quadtree_outline().corners = [](std::array<double, 4>& x, std::array<double, 4>& y) {
    // The outline is a turned square, so the box takes its lowest x from the fourth corner (-100,
    // 180) and its lowest y from the first (-50, -20). The origin expected below is therefore not
    // one of the corners.
    x = {-50, 150, 100, -100};
    y = {-20, 30, 230, 180};
    return true;
  };
  // No size either: nint(250 / 100) + 1 columns and nint(250 / 100) + 1 rows.
  run_krfcf("RF Interpolation Method == IDW\nRF Grid Format == ASC\nRF Grid Cell Size == 100\n"
            "Read GIS RF Point == rf_points.mif\n");
  // Neither SetUp nor TearDown of GaugeGrids clears this hook, so it is removed here, before the
  // checks.
  gi::quadtree_outline() = {};
  EXPECT_NE(out().find(" Rainfall grid origin:        -100.0000,        -20.0000"), std::string::npos) << out();
  // 250 / 100 = 2.5 rounds to 3, and one more cell makes 4 in both directions.
  EXPECT_NE(out().find(" Rainfall Grid Dimensions (N,M): 4,4"), std::string::npos) << out();
}

// A line object is passed over with a warning, not refused at once. The run stops afterwards, when
// the layer turns out to have given no triangle, so both messages must appear in that order of
// events.
TEST_F(GaugeGrids, TriangleLayerOfLinesOnly) {
  write_text("lines.mif", "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nColumns 1\n  Id Integer\nData\n\n"
                          "Line 0 0 100 100\n");
  write_text("lines.mid", "1\n");
  const std::string text = fatal([&] {
    run_krfcf("RF Interpolation Method == TIN\nRF Grid Format == ASC\nRF Grid Cell Size == 100\n"
              "Read GIS RF Point == rf_points.mif\nRead GIS RF Triangle == lines.mif\n");
  });
  EXPECT_NE(text.find("WARNING 2073 - Object ignored.  Only Polygons used, object Type: "), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 2622 - No triangles found in \"Read GIS Triangle == \""), std::string::npos) << text;
}

// The main control file's third pass hands its rainfall control and external stress files
// to the installed generators.
TEST_F(GaugeGrids, MainControlFileRunsBothGenerators) {
  // SetUp clears the hook table and puts back two generators only, so the step that reads the
  // times of a generated netCDF file is installed here. It copies the reader's results into the
  // record that the list's netcdf.n_times comes from.
  commands::pass3_hooks().netcdf_rainfall_info = [](const std::string& value, int log_unit,
                                                    commands::NetcdfRainfallInfo& info) {
    gi::kdrdncf_rf_info(value, log_unit);
    info.n_times = gi::rf_nc_info().n_times;
    info.first_time = static_cast<real>(gi::rf_nc_info().first_time);
  };
  commands::rainfall_grid_list().reset();
  // The control files are named without a folder in model.kcf, so the run needs the test folder,
  // with its closing slash, to find them.
  control_passes::control_file_run().control_folder = dir_.string() + "/";
  write_text("rain.krfcf", krfcf("TIN", "NC"));
  write_text("wind.kesf", "Global Wind BC == W1\n");
  write_text("model.kcf", "Rainfall Control File == rain.krfcf\nExternal Stress File == wind.kesf\n");
  int unit = 0;
  core::open_unit(unit, "I ", path("model.kcf"), 0);
  commands::read_control_pass3(unit, 0);
  const commands::RainfallGridList& list = commands::rainfall_grid_list();
  EXPECT_TRUE(list.defined);
  // Format 4 is the netCDF case and 1 the ASC case, as the stress tests below also show.
  EXPECT_EQ(list.format, 4);
  EXPECT_EQ(list.netcdf.n_times, 3);
  EXPECT_EQ(gi::stress_state().mode, 1);
  EXPECT_NE(out().find("Found Rainfall Control File..."), std::string::npos);
}

// ---- stress ----------------------------------------------------------------------------

class StressGrids : public GaugeGrids {
 protected:
  // Returns nothing: the outcome is read from gi::stress_state(). A second call in one test needs
  // a reset first, since a wind boundary that is already in place is refused.
  void run_kesf(const std::string& lines) {
    write_text("wind.kesf", lines);
    commands::pass3_hooks().read_stress_file(path("wind.kesf"), 0);
  }
  // The extent of 400 by 300 in cells of 100 gives 4 columns and 3 rows, the shape that grid() and
  // at() expect. Method and format are left for the tests to add.
  static constexpr const char* kGauges =
      "Read GIS Wind Point == wind_points.mif\nRead GIS Wind Poly == wind_poly.mif\n"
      "Output Grid Origin == 0, 0\nOutput Grid Cell Size == 100\nOutput Grid Size (X,Y) == 400, 300\n";
};

// A rainfall or stress file without a cell size or origin takes 10 cells of the model (100 m)
// and the model box's lower-left corner, each said in the file's own words.
TEST_F(StressGrids, UnplacedGridsTakeTheModelsCellAndCorner) {
  run_krfcf(
      "RF Interpolation Method == IDW\nRF Grid Format == ASC\nRF Grid Size (N,M) == 3, 4\n"
      "Read GIS RF Point == rf_points.mif\n");
  run_kesf(
      "Read GIS Wind Point == wind_points.mif\nRead GIS Wind Poly == wind_poly.mif\n"
      "Grid Interpolation Method == Polygons\nOutput Grid Format == asc\n");
  const std::string text = out();
  // The leading spaces and closing line ends belong to the expected text, so the lines are fixed
  // exactly.
  for (const char* line : {" No \"RF GRID Size == \" specified, using 10 x cell size.\n",
                           " Using rainfall grid cell size of:     100.000\n",
                           " No \"RF GRID Origin == \" command specified, determining from model.\n",
                           " Rainfall grid origin:           0.0000,          0.0000\n",
                           " No \"Output Grid Cell Size == \" specified, using 10 x minimum cell size.\n",
                           " Using Stress grid cell size of:     100.000\n",
                           " No \"Output Grid Origin == \" command specified, determining from model.\n",
                           " Output grid origin:           0.0000,          0.0000\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // The stress grid covers the 400 by 200 m box in 100 m cells.
  const gi::StressState& s = gi::stress_state();
  EXPECT_EQ(std::tuple(s.grid_cell, s.grid_x0, s.grid_y0, s.grid_m, s.grid_n),
            std::tuple(100.0, 0.0, 0.0, 4, 2));
}

TEST_F(StressGrids, GlobalWindIsAUniformSeries) {
  run_kesf("Global Wind BC == W1\n");
  const gi::StressState& s = gi::stress_state();
  EXPECT_EQ(s.mode, 1);
  ASSERT_EQ(s.global.n(), 2);
  EXPECT_NEAR(s.global.tau_y[0], 0.18125, 1e-6);
  EXPECT_NEAR(s.global.tau_x[0], 0.0, 1e-6);
  // With 3.14159 for pi, the cosine of a right angle is about 1.3e-6, so tau_x is near 0.18125 *
  // 1.3e-6 = 2.4e-7. That passes the 1e-6 tolerance above but is not zero.
  EXPECT_GT(std::abs(s.global.tau_x[0]), 0.0);  // the direction is turned with 3.14159
  EXPECT_EQ(s.stress_times.size(), 2u);
}

TEST_F(StressGrids, PolygonsGiveTauGridsAndIndex) {
  run_kesf(std::string(kGauges) + "Grid Interpolation Method == Polygons\nOutput Grid Format == asc\n");
  const gi::StressState& s = gi::stress_state();
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.list.count, 2);
  EXPECT_EQ(s.list.format, 1);
  // The x and y components go to separate files, listed side by side for each time. Their names
  // carry no folder, so they are relative to the index.
  EXPECT_EQ(read_file(path("TAU/run1/run1_tau_index.csv")),
            "Time (hr),Tau X component (N/m^2), Tau Y component (N/m^2)\n"
            "0.0,run1_taux_t0.0.asc,run1_tauy_t0.0.asc\n1.0,run1_taux_t1.0.asc,run1_tauy_t1.0.asc\n");
  // Columns 1 and 2 take W1 (north, 0.18125); columns 3 and 4 W2 (east, 0.18125 then 1.05).
  // The grid files hold three decimals.
  const auto x1 = grid("TAU/run1/run1_taux_t1.0.asc"), y1 = grid("TAU/run1/run1_tauy_t1.0.asc");
  for (int r = 1; r <= 3; ++r) {
    EXPECT_NEAR(at(y1, r, 1), 0.18125, 1e-3);
    EXPECT_NEAR(at(x1, r, 2), 0.0, 1e-3);
    EXPECT_NEAR(at(x1, r, 4), 1.05, 1e-3);
    EXPECT_NEAR(at(y1, r, 3), 0.0, 1e-3);
  }
}

TEST_F(StressGrids, InverseDistanceNetcdfIsReadBackAndAppliedInGridAxes) {
  run_kesf(std::string(kGauges) + "Grid Interpolation Method == IDW\n");
  gi::StressState& s = gi::stress_state();
  ASSERT_EQ(s.list.format, 4);
  ASSERT_EQ(s.grid_m, 4);
  ASSERT_EQ(s.grid_n, 3);
  // Read the grids of hour 1 onto a 10 m domain through the open file.
  std::vector<real> tx(static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny));
  std::vector<real> ty(tx.size());
  real t = 0;
  // The 2 is the time's number counted from 1, so it picks hour 1, and t comes back as that time.
  gi::stress_set_tau(0, 2, t, tx, ty);
  EXPECT_EQ(t, real(1));
  // Cell (5, 5) of the domain samples the stress grids' cell (1, 1), which sits on W1.
  const std::size_t c55 = static_cast<std::size_t>((5 + 1) * gc::domain_2d().nx + (5 + 1));
  EXPECT_NEAR(ty[c55], 0.18125, 1e-3);
  // After closing, the file reads back through the netCDF stress reader.
  const std::string nc = s.nc_path;
  s.reset();
  gi::read_tau_nc_info(0, nc, "taux", "tauy", "time", "x", "y");
  EXPECT_EQ(s.list.count, 2);
  EXPECT_EQ(s.grid_m, 4);
  EXPECT_EQ(s.grid_n, 3);
  EXPECT_DOUBLE_EQ(s.grid_x0, 0);
  EXPECT_DOUBLE_EQ(s.grid_y0, 0);
  EXPECT_DOUBLE_EQ(s.grid_cell, 100);
  // Selects the second time, hour 1, for the two reads below; their last argument picks the x
  // component with 1 and the y component with 2.
  s.time_index = 2;
  std::vector<double> gx(12), gy(12);
  gi::kdrdncf_tau_get_grid(0, gx, 4, 3, 1);
  gi::kdrdncf_tau_get_grid(0, gy, 4, 3, 2);
  // Cell (1, 1) at (50, 50) sits on W1: all of its weight, so W1's stress (0, 0.18125).
  EXPECT_NEAR(gy[0], 0.18125, 1e-4);
  EXPECT_NEAR(gx[0], 0.0, 1e-4);
  // Cell (3, 4) at (350, 250) sits on W2 (and the named region's gauge nearby): east 1.05.
  EXPECT_NEAR(gx[11], 1.05, 0.02);
}

TEST_F(StressGrids, UserGridsFromAnIndexAreListedAndApplied) {
  // Two 40 x 20 grids of 10 m over the domain: x component 2 then 5, y component -1.
  for (const auto& [name, v] : {std::pair{"gx1.asc", 2.0}, std::pair{"gx2.asc", 5.0}, std::pair{"gy.asc", -1.0}})
    write_text(name, asc_text(40, 20, 0, 0, 10, [v = v](int, int) { return v; }));
  // The heading row is passed over and reading ends at the first later row without a time. The row
  // after "end of list" names files that do not exist, so reading on would fail.
  write_text("tau_index.csv", "Time,X,Y\n0,gx1.asc,gy.asc\n1.5,gx2.asc,gy.asc\nend of list\n9,none.asc,none.asc\n");
  run_kesf("Read Gridded Tau == tau_index.csv\n");
  const gi::StressState& s = gi::stress_state();
  EXPECT_EQ(s.mode, 2);
  ASSERT_EQ(s.list.count, 2);
  EXPECT_EQ(s.list.format, 1);
  EXPECT_EQ(s.list.times[1], 1.5);
  EXPECT_EQ(core::file_name_part(s.list.x_files[1]), "gx2.asc");
  std::vector<real> tx(static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny)), ty(tx.size());
  real t = 0;
  gi::stress_set_tau(0, 2, t, tx, ty);
  EXPECT_EQ(t, real(1.5));
  const std::size_t inner = static_cast<std::size_t>(4 * gc::domain_2d().nx + 6);
  EXPECT_NEAR(tx[inner], 5.0, 1e-5);
  EXPECT_NEAR(ty[inner], -1.0, 1e-5);

  // The state still holds the grids of the first index, so it is cleared before another stress
  // file is read.
  gi::stress_state().reset();
  // Here the first row is already data. The x file exists and the y file does not, so the
  // existence check must cover the second name as well.
  write_text("tau_bad.csv", "0,gx1.asc,missing.asc\n");
  const std::string text = fatal([&] { run_kesf("Read Gridded Tau == tau_bad.csv\n"); });
  EXPECT_NE(text.find("ERROR 2646 - Unable to find user specified grid file: "), std::string::npos) << text;
}

TEST_F(StressGrids, UniformStressTurnsIntoGridAxes) {
  gi::StressState& s = gi::stress_state();
  s.mode = 1;
  s.global.time = {0};
  s.global.tau_x = {3};
  s.global.tau_y = {4};
  // At 90 degrees the grid's x axis points along the old y axis, so (3, 4) becomes x = 4 and y =
  // -3. At 0 degrees the vector must come through unchanged.
  for (const auto& [degrees, gx, gy] : {std::tuple{0.0, 3.0, 4.0}, std::tuple{90.0, 4.0, -3.0}}) {
    gc::domain_2d().set_grid(0, 0, degrees, 10, 3, 5);
    std::vector<real> tx(static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny)), ty(tx.size());
    real t = -1;
    gi::stress_set_tau(0, 1, t, tx, ty);
    // Looking at the first entry of one array and the last of the other shows that the uniform
    // value reaches the ends, border entries included.
    EXPECT_NEAR(tx.front(), gx, 1e-5);
    EXPECT_NEAR(ty.back(), gy, 1e-5);
  }
  const std::string text = fatal([&] {
    real t = 0;
    std::vector<real> a(4), b(4);
    // The series has one value, so asking for time 2 must stop the run and not read past its end.
    gi::stress_set_tau(0, 2, t, a, b);
  });
  EXPECT_NE(text.find("Should not be here stress_set_tau[A]"), std::string::npos);
}

TEST_F(StressGrids, OutputGridSizeCountsAPartCell) {
  // 1050 / 100 = 10.5 gives 12, where plain rounding up would give 11. 1040 gives 11, and an exact
  // multiple such as 2000 gets no extra cell.
  EXPECT_EQ(gi::stress_grid_count(1050, 100), 12);
  EXPECT_EQ(gi::stress_grid_count(1040, 100), 11);
  EXPECT_EQ(gi::stress_grid_count(2000, 100), 20);
}

TEST_F(StressGrids, ExternalStressFileErrors) {
  const struct {
    std::string kesf;
    const char* message;
  } cases[] = {
      {"Global Wind BC == W1\nGlobal Wind BC == W1\n", "ERROR 2630 - A wind boundary has already been applied."},
      {"Global Wind BC == W1\nRead GIS Wind Point == wind_points.mif\n",
       "ERROR 2630 - A global wind boundary has already been applied."},
      {"Maximum GIS Location == 1\nRead GIS Wind Point == wind_points.mif\n", "ERROR 2647 - More wind locations"},
      {"Output Grid Size (N,M) == 2, 3\n" + std::string(kGauges) + "Grid Interpolation Method == IDW\n",
       "ERROR 2603 - Both \"Output Grid Size (X,Y) == \""},
      {"Read Gridded Tau == missing.txt\n", "ERROR 2645 - Unexpected file type for gridded tau file:"},
      {"Grid Interpolation Method == IDW\n", "ERROR 2633 - External Stress File specified, but no boundary found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The previous case stopped partway and may have left a wind boundary in the state. Without a
    // reset, error 2630 could appear in place of the expected one.
    gi::stress_state().reset();
    const std::string text = fatal([&] { run_kesf(c.kesf); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

TEST_F(StressGrids, NullWindWithPolygonsStopsAfterEveryGauge) {
  // Replaces the copied series with one where both speeds are null at hour 0 while the directions
  // are valid. Polygons cannot fall back on another gauge, so the run must stop, but not before
  // naming W1 and W2.
  write_text("wind.csv", "Time,S1,D1,S2,D2\n0,-99999,90,-99999,0\n1,10,90,20,0\n");
  const std::string text =
      fatal([&] { run_kesf(std::string(kGauges) + "Grid Interpolation Method == Poly\nOutput Grid Format == ASC\n"); });
  EXPECT_NE(text.find("ERROR 2635 - Null time series magnitude found at station W1"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 2635 - Null time series magnitude found at station W2"), std::string::npos) << text;
  EXPECT_NE(text.find("ERRORs found reading null wind values"), std::string::npos) << text;
  // The stop comes before the index is written, so no index is left that would point to unfinished
  // grids.
  EXPECT_FALSE(fs::exists(path("TAU/run1/run1_tau_index.csv")));
}

// netCDF stress files made with ncgen: coordinates and the order of the dimensions.
TEST_F(StressGrids, NetcdfStressInputRefusesBadCoordinatesAndDimensionOrder) {
  if (std::system("command -v ncgen > /dev/null 2>&1") != 0) GTEST_SKIP() << "ncgen not installed";
  // Writes a text description and turns it into a netCDF file. Just the dimension order of taux
  // varies; tauy keeps time, y, x. A failed ASSERT in here leaves the lambda but not the test, so
  // the reader would then run without its file.
  const auto make = [&](const std::string& name, int nx, const std::string& xs, const std::string& dims) {
    const std::string cdl = "netcdf s {\ndimensions:\n time = 1 ;\n x = " + std::to_string(nx) +
                            " ;\n y = 2 ;\nvariables:\n double time(time) ;\n double x(x) ;\n double y(y) ;\n"
                            " float taux(" + dims + ") ;\n float tauy(time, y, x) ;\ndata:\n time = 0 ;\n x = " + xs +
                            " ;\n y = 1050, 1150 ;\n}\n";
    write_text(name + ".cdl", cdl);
    ASSERT_EQ(std::system(("ncgen -o " + path(name + ".nc") + " " + path(name + ".cdl")).c_str()), 0);
  };
  make("good", 3, "50, 150, 250", "time, y, x");
  gi::read_tau_nc_info(0, path("good.nc"), "taux", "tauy", "time", "x", "y");
  EXPECT_EQ(gi::stress_state().grid_m, 3);
  EXPECT_EQ(gi::stress_state().grid_n, 2);
  // Coordinates are cell centres, while the state keeps the lower-left corner: 50 - 100/2 = 0 and,
  // for y, 1050 - 100/2 = 1000.
  EXPECT_DOUBLE_EQ(gi::stress_state().grid_x0, 0);
  EXPECT_DOUBLE_EQ(gi::stress_state().grid_y0, 1000);
  gi::stress_state().reset();
  const struct {
    const char* name;
    int nx;
    const char* xs;
    const char* dims;
    const char* message;
  } cases[] = {
      {"one_x", 1, "50", "time, y, x", "ERROR 2704 - Netcdf x-coordinates need at least two values"},
      {"descending", 3, "300, 200, 100", "time, y, x", "ERROR 2704 - Netcdf x-coordinates are not ascending."},
      {"swapped", 3, "50, 150, 250", "time, x, y", "ERROR 2725 - Expecting 1st dimension of tau grid to be x dimension."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.name, c.nx, c.xs, c.dims);
    const std::string text = fatal([&] { gi::read_tau_nc_info(0, path(std::string(c.name) + ".nc"), "taux", "tauy", "time", "x", "y"); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    gi::stress_state().reset();
  }
}

TEST(GridLinterp, HalfwayIsTheMeanAndBelowCopiesTheFirst) {
  std::vector<real> a{1, 2}, b{3, 6}, out(2);
  gi::grid_linterp(0, real(1.5), real(1), real(2), out, a, b);
  EXPECT_EQ(out, (std::vector<real>{2, 4}));
  // Both times are 1, so an interpolation would divide by zero. A time below the first must be
  // answered with a copy of the first grid before that division.
  gi::grid_linterp(0, real(0.5), real(1), real(1), out, a, b);
  EXPECT_EQ(out, a);
}

// ---- rainfall excess -------------------------------------------------------------------

struct ExcessCase {
  // The two losses are passed to rainfall_excess in this order. The four arrays of a case have
  // equal length, with row 1 holding the start of the series.
  double il, cl;
  std::vector<real> times, rain, excess, middles;
};

class RainfallExcess : public CoreServicesTest {};

TEST_F(RainfallExcess, LossesAndIntervalMiddles) {
  const ExcessCase cases[] = {
      {0, 2, {0, 1, 2, 3}, {0, 5, 1, 0}, {0, 3, 0, 0}, {-0.5, 0.5, 1.5, 2.5}},
      {10, 0, {0, 1, 2, 3, 4}, {0, 4, 4, 4, 4}, {0, 0, 0, 2, 4}, {-0.5, 0.5, 1.5, 2.5, 3.5}},
      {10, 1, {0, 1, 2, 3}, {0, 4, 4, 4}, {0, 0, 0, 1.5}, {-0.5, 0.5, 1.5, 2.5}},
      // Met exactly at the end of an interval: only the continuing loss after it.
      {8, 1, {0, 1, 2, 3}, {0, 4, 4, 4}, {0, 0, 0, 3}, {-0.5, 0.5, 1.5, 2.5}},
      {0, 0, {0, 1, 3}, {0, 1, 1}, {0, 1, 1}, {-0.5, 0.5, 2}},
  };
  for (const ExcessCase& c : cases) {
    // rainfall_excess overwrites the rain with the excess and the times with the interval middles,
    // so it works on copies and the case stays intact for the comparison.
    std::vector<real> t = c.times, r = c.rain, loss(t.size());
    gi::rainfall_excess(static_cast<real>(c.il), static_cast<real>(c.cl), static_cast<std::int32_t>(t.size()), r, t, loss);
    for (std::size_t k = 0; k < t.size(); ++k) {
      EXPECT_NEAR(r[k], c.excess[k], 1e-5) << "IL " << c.il << " CL " << c.cl << " row " << k + 1;
      EXPECT_NEAR(t[k], c.middles[k], 1e-6);
    }
  }
  // The series above start with zero rain, so the warning tested below must not appear for them.
  EXPECT_EQ(out().find("WARNING 1049"), std::string::npos);
}

TEST_F(RainfallExcess, NonZeroStartWarnsAndOneRowStaysAsItIs) {
  std::vector<real> t{0, 1}, r{real(0.1), 2}, loss(2);
  gi::rainfall_excess(0, 1, 2, r, t, loss);
  EXPECT_NE(out().find("WARNING 1049 - First rainfall value must be zero."), std::string::npos);
  // The non-zero start is a warning only and the sums go on: 2 less a loss of 1 over one hour
  // leaves 1.
  EXPECT_NEAR(r[1], 1, 1e-6);
  // A single row has no interval, so there is no middle to move its time to.
  std::vector<real> t1{5}, r1{0}, l1(1);
  gi::rainfall_excess(1, 1, 1, r1, t1, l1);
  EXPECT_EQ(t1[0], real(5));
  EXPECT_EQ(r1[0], real(0));
}

}  // namespace
}  // namespace kivran::testing
