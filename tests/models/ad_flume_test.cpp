// The advection-dispersion module through the program: a classic flume of 20 by 3 wet cells
// with two constituents carried in at its head, checked only (-t). The module's own log,
// messages layer and check layer are read back beside the engine's, the check layer by
// ogrinfo in MapInfo and shapefile form. Then a channel of 200 by 3 cells run for 4 hours:
// a dye slug let in for the first hour and a salt held at the head, read back from the mass
// file and the concentration maps (ASC, checked with gdalinfo), and the same channel on the
// grid solver, checked and run for an hour. Last, a floodplain whose
// culvert carries a dye through the 1D network and its SX links, its mass maps read back
// against the mass file, as grids and in the netCDF, XMDF and GUX .dat formats, and driven
// back through the culvert, out of its upstream end, where the dye's source is unknown; and
// with a second source area over one of the breach's cells. Last, the flume as a still pond
// with eleven constituents, each map of each constituent in a grid file of its own. And a
// short dye pulse down the channel, its maxima and minima in every format.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& flume_run() {
  static const ModelRun r = run_model("ad_flume", "flume.kcf", "-b -nmb -t");
  return r;
}
const ModelRun& layer_run() {
  static const ModelRun r = run_model("ad_flume", "layer.kcf", "-b -nmb -t");
  return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AdFlume, CheckRunEndsTestedOkWithTheModulesOwnLogAndMessages) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains(r.text("_ KIVRAN Simulations.log"), "Tested OK: flume   flume.kcf")) << r.console;
  const std::string adlf = r.text("flume.adlf");
  for (const char* line : {"KIVRAN AD Module Build 2019-08-QB", "AD Control file successfully checked for integrity.",
                           "Setting AD BC Database to: ", "Found 4 AD BC line segments",
                           "Processed 6 AD BC cells", "Number of Constituents Found: 2",
                           "WARNING 4005 - Longitudinal dispersion coefficient for constituent is unusually high."})
    EXPECT_TRUE(contains(adlf, line)) << line;
  // Six boundary cells per constituent, twelve in all.
  EXPECT_TRUE(contains(r.console, "Number of BC cells is: 6\n12\n"));
  // Each log is its own: the module's lines stay out of the engine's and back.
  const std::string klf = r.text("flume.klf");
  EXPECT_FALSE(contains(klf, "KIVRAN AD Module Build"));
  EXPECT_FALSE(contains(klf, "WARNING 4005"));
  EXPECT_FALSE(contains(adlf, "Reading .kcf File"));
  // The warning is placed in the module's messages layer, not the engine's.
  EXPECT_TRUE(contains(r.text("flume_AD_messages.mid"), "\"WARNING 4005 - Longitudinal dispersion coefficient"));
  EXPECT_TRUE(contains(r.text("flume_AD_messages.mid"), "KIVRAN_Message_4005\""));
  EXPECT_FALSE(contains(r.text("flume_messages.mid"), "4005"));
  EXPECT_TRUE(contains(r.text("flume_AD_messages.csv"), " 4005,"));
  // Mass output switched on: its file is there from set-up.
  EXPECT_TRUE(r.has("flume_ADmass.csv"));
  EXPECT_FALSE(r.has("flume_ADcfl.csv"));
}

TEST(AdFlume, CheckLayerHoldsEveryWetCellWithItsNumberingAndStartConcentration) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/flume_ad_check.mif"), true);
  ASSERT_EQ(cells.size(), 60u);  // 20 by 3: the land row is left out
  int boundary = 0;
  for (const Record& c : cells) {
    EXPECT_NE(c.at("Code"), "0");
    boundary += c.at("Code") == "2";
    EXPECT_EQ(c.at("Grid_Ref"), c.at("n") + "," + c.at("m"));
    EXPECT_GE(std::stoi(c.at("n")), 2);
    EXPECT_EQ(std::stod(c.at("ZC")), 0.25);  // the bed's elevation, not its depth below datum
    EXPECT_EQ(c.at("Domain_Index"), "1");
    EXPECT_EQ(std::stod(c.at("Init_Conc")), 2.5);  // the salt's number
  }
  EXPECT_GT(boundary, 0);
  // Row 2, column 1: the cell from x 0 to 5 and y 5 to 10, corners in the layer's order.
  EXPECT_EQ(cells.front().at("Grid_Ref"), "2,1");
  EXPECT_EQ(cells.front().at("geometry"), "POLYGON ((5 10,0 10,0 5,5 5,5 10))");
}

TEST(AdFlume, StartConcentrationFromALayerAndMetPolygonsInShapefileForm) {
  const ModelRun& r = layer_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains(r.text("_ KIVRAN Simulations.log"), "Tested OK: layer   layer.kcf"));
  const std::string adlf = r.text("layer.adlf");
  for (const char* line : {"Number of meteorological polygon bounday conditions is: 1", "Found 1 AD Met BC polygons",
                           "Heat solution activated. Heat constituent is number: 2",
                           "Tracer spatially set using ", "Processed 80 AD Met BC cells"})
    EXPECT_TRUE(contains(adlf, line)) << line;
  // The database names the layer IC_R.MIF; the file beside it is IC_R.mif.
  EXPECT_TRUE(contains(adlf, "Opening IC file with name \"" + r.file("IC_R.mif").string() + "\"..."));
  EXPECT_TRUE(r.has("layer_AD_messages_P.shp"));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/layer_ad_check_R.shp"));
  ASSERT_EQ(cells.size(), 60u);
  for (const Record& c : cells) {
    EXPECT_EQ(c.at("Grid_Ref"), c.at("n") + "," + c.at("m"));
    // The layer's region covers x 50 to 100: columns 11 to 20.
    EXPECT_EQ(std::stod(c.at("Init_Conc")), std::stoi(c.at("m")) >= 11 ? 7.5 : 0.0) << c.at("Grid_Ref");
  }
}

// The channel: 10 m3/s through 3 cells of 10 m, about 2 m deep; the dye at 100 g/m3 for the
// first hour, 3.6 tonne in all; the salt at 50 g/m3 from the start.
const ModelRun& channel_run() {
  static const ModelRun r = run_model("ad_flume", "channel.kcf", "-b -nmb");
  return r;
}

constexpr double kFlow = 10.0, kWidth = 30.0, kDyeTonnes = 3.6;

// A concentration map and the depth map of the same time, as cells of the map grid.
struct MapPair {
  AscGrid c, d;
  double cell = 5.0;  // the maps' spacing: half the model's cells
};
MapPair maps_at(const ModelRun& r, const std::string& constituent, const std::string& time) {
  return {read_asc(r.file("grids/channel_" + constituent + "_" + time + ".asc")),
          read_asc(r.file("grids/channel_d_" + time + ".asc"))};
}

// The dye's centre of mass along the channel and the mean depth it sits in.
struct Slug {
  double centroid = 0, depth = 0;
};
Slug slug(const MapPair& m) {
  double mass = 0, moment = 0, conc = 0, depth = 0;
  for (int row = 0; row < m.c.rows; ++row)
    for (int col = 0; col < m.c.cols; ++col) {
      const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(m.c.cols) + col;
      const double c = m.c.v[k], d = m.d.v[k];
      if (c == m.c.nodata || d == m.d.nodata) continue;
      mass += c * d;
      moment += c * d * (col + 0.5) * m.cell;
      conc += c;
      depth += c * d;
    }
  return {mass > 0 ? moment / mass : 0.0, conc > 0 ? depth / conc : 0.0};
}

TEST(AdChannel, DyeSlugKeepsItsMassAndTravelsAtTheFlowSpeed) {
  const ModelRun& r = channel_run();
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = r.lines("channel_ADmass.csv");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "time (hrs),Dye (tonne),Salt (tonne)");
  std::map<std::string, std::vector<double>> cols = csv_columns(lines);
  const std::vector<double>& t = cols["time (hrs)"];
  const std::vector<double>& dye = cols["Dye (tonne)"];
  ASSERT_EQ(t.size(), dye.size());
  // From the end of the inflow until the slug's front nears the outlet, the dye in the
  // channel is what came in and stays so.
  double first = -1;
  int rows = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] < 1.1 || t[k] > 3.0) continue;
    if (first < 0) first = dye[k];
    EXPECT_NEAR(dye[k], first, 0.005 * first) << "at " << t[k] << " h";
    ++rows;
  }
  EXPECT_GT(rows, 1000);
  EXPECT_NEAR(first, kDyeTonnes, 0.02 * kDyeTonnes);
  // The maps hold the same mass (g/m3 x m x m2, in tonnes).
  for (const char* time : {"001_30", "003_00"}) {
    const MapPair m = maps_at(r, "Dye", time);
    double mass = 0;
    for (std::size_t k = 0; k < m.c.v.size(); ++k)
      if (m.c.v[k] != m.c.nodata && m.d.v[k] != m.d.nodata) mass += m.c.v[k] * m.d.v[k] * m.cell * m.cell / 1e6;
    EXPECT_NEAR(mass, first, 0.005 * first) << time;
  }
  // Its centre of mass moves at the flow's mean velocity, Q over the wetted section.
  const Slug a = slug(maps_at(r, "Dye", "001_30")), b = slug(maps_at(r, "Dye", "003_00"));
  const double speed = (b.centroid - a.centroid) / 5400.0;
  const double velocity = kFlow / (kWidth * 0.5 * (a.depth + b.depth));
  EXPECT_NEAR(speed, velocity, 0.02 * velocity) << a.centroid << " " << b.centroid;
  EXPECT_NEAR(velocity, 1.0 / 6.0, 0.02 / 6.0);
}

TEST(AdChannel, ConcentrationMapsStayWithinTheInflowRangeAndHoldItBehindTheFront) {
  const ModelRun& r = channel_run();
  ASSERT_EQ(r.status, 0) << r.console;
  // Behind the front at half an hour (about 300 m down) the channel holds the inflow's 100.
  const MapPair m = maps_at(r, "Dye", "000_30");
  int behind = 0;
  for (int row = 0; row < m.c.rows; ++row)
    for (int col = 0; (col + 0.5) * m.cell < 200.0; ++col) {
      EXPECT_NEAR(m.c.v[static_cast<std::size_t>(row * m.c.cols + col)], 100.0, 1.0) << row << "," << col;
      ++behind;
    }
  EXPECT_EQ(behind, 6 * 40);
  if (!have_program("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  for (const char* time : {"000_30", "001_00", "001_30", "002_00", "002_30", "003_00", "003_30", "004_00"}) {
    const std::string info = program_output("gdalinfo -mm '" + r.file(std::string("grids/channel_Dye_") + time + ".asc").string() + "'");
    const std::size_t at = info.find("Computed Min/Max=");
    ASSERT_NE(at, std::string::npos) << info;
    const double lo = std::stod(info.substr(at + 17)), hi = std::stod(info.substr(info.find(',', at) + 1));
    EXPECT_GE(lo, 0.0) << time;
    EXPECT_LE(hi, 100.0) << time;
  }
}

TEST(AdChannel, SaltHeldAtTheHeadReachesTheOutlet) {
  const ModelRun& r = channel_run();
  ASSERT_EQ(r.status, 0) << r.console;
  // At 2 h the salt has come about 1200 m; by 4 h it fills the channel to its last column.
  const MapPair early = maps_at(r, "Salt", "002_00"), late = maps_at(r, "Salt", "004_00");
  for (int row = 0; row < late.c.rows; ++row) {
    const std::size_t last = static_cast<std::size_t>(row * late.c.cols + late.c.cols - 1);
    EXPECT_NEAR(late.c.v[last], 50.0, 0.5) << row;
    EXPECT_LT(early.c.v[last], 0.01) << row;
    EXPECT_NEAR(early.c.v[static_cast<std::size_t>(row * early.c.cols + 100)], 50.0, 0.5) << row;  // x 500 m
  }
  // One stability row per constituent and step, each step taken in one sub-step.
  const std::vector<std::string> cfl = r.lines("channel_ADcfl.csv");
  ASSERT_GT(cfl.size(), 2u);
  EXPECT_EQ(cfl[0],
            "time (hrs),Constituent Name,Max_CFL_u,Max_CFL_v,Max_Peclet_u,Max_Peclet_v,Max_sum_u,Max_sum_v,"
            "Max_Disp_x,Max_Disp_y,Num_Iterations");
  EXPECT_EQ(cfl.size(), r.lines("channel_ADmass.csv").size() * 2 - 1);
  EXPECT_EQ(cfl.back().substr(cfl.back().size() - 3), "  1");
}

// The channel on the grid solver, checked only: the library takes the module's coefficients,
// one tracer graph per level boundary from the module's slots (the west end's four points
// of 0 to 100, the east end's two of 0), and the module's start field.
TEST(AdChannel, GridSolverTakesTheModulesBoundariesAndStartField) {
  const ModelRun r = run_model("ad_flume", "velix.kcf", "-b -nmb -t");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains(r.text("_ KIVRAN Simulations.log"), "Tested OK: velix   velix.kcf"));
  const std::vector<std::string> klf = r.lines("velix.klf");
  EXPECT_TRUE(contains_line(klf, " AD Concentrations for HT boundary range from 0. to 100."));
  EXPECT_TRUE(contains_line(klf, " AD Concentrations for HT boundary range from 0. to 0."));
  const std::string library = r.text("velix.velix.klf");
  for (const char* line : {"AD_kl == 5.93", "AD_kt == 0.5",
                           "Adding boundary tracer graph number     1, bc_type =  1, interpolationType = 2, nPoints =    4",
                           "Adding boundary tracer graph number     2, bc_type =  1, interpolationType = 2, nPoints =    2",
                           "Copying b data to device 0 ..."})
    EXPECT_TRUE(contains(library, line)) << line;
  // The run-start call writes the mass file's header; the grid solver writes its rows.
  const std::vector<std::string> mass = r.lines("velix_ADmass.csv");
  ASSERT_FALSE(mass.empty());
  EXPECT_EQ(mass[0], "time (hrs),Dye (tonne)");
}

// The same channel run on the grid solver for an hour: the library's tracer starts from the
// module's field, 5 g/m3 in every cell, with the module's boundary slots on the level lines'
// cells: 100 g/m3 at the west end, none at the east. The mass file's first row holds, by
// hand, 198 columns of 30 m x 10 m x 2 m at 5 g/m3 and the west column under its 2.05 m at
// 100 g/m3: 594 + 61.5 kg = 0.6555 tonne. The dye let in at the head for the first hour
// then fills the channel behind its front, every map within the range of the two.
TEST(AdChannel, GridSolverRunStartsFromTheModulesFieldAndTakesItsBoundaryDye) {
  const ModelRun r = run_model("ad_flume", "velix.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> mass = r.lines("velix_ADmass.csv");
  ASSERT_GE(mass.size(), 2u);
  EXPECT_EQ(mass[0], "time (hrs),Dye (tonne)");
  const std::vector<std::string> first = csv_cells(mass[1]);
  ASSERT_EQ(first.size(), 2u) << mass[1];
  EXPECT_EQ(std::stod(first[0]), 0.0);
  EXPECT_NEAR(std::stod(first[1]), 0.6555, 0.0001) << mass[1];
  // The start map on cells of 5 m: the module's 5 g/m3 along the channel, the slots' values
  // in the end columns.
  const AscGrid start = read_asc(r.file("grids/velix_Dye_000_00.asc"));
  ASSERT_EQ(start.cols, 400);
  ASSERT_EQ(start.rows, 6);
  for (int row = 0; row < start.rows; ++row) {
    const std::size_t k = static_cast<std::size_t>(row * start.cols);
    EXPECT_EQ(start.v[k], 100.0) << row;
    EXPECT_EQ(start.v[k + static_cast<std::size_t>(start.cols) - 1], 0.0) << row;
    for (int col = 10; col < start.cols - 10; col += 50) EXPECT_EQ(start.v[k + static_cast<std::size_t>(col)], 5.0) << row << "," << col;
  }
  for (const char* time : {"000_30", "001_00"}) {
    const AscGrid m = read_asc(r.file(std::string("grids/velix_Dye_") + time + ".asc"));
    ASSERT_EQ(m.v.size(), start.v.size());
    for (std::size_t k = 0; k < m.v.size(); ++k) {
      EXPECT_GE(m.v[k], 0.0) << time << " cell " << k;
      EXPECT_LE(m.v[k], 100.0) << time << " cell " << k;
    }
    if (std::string(time) != "000_30") continue;  // the head's dye stops just before the hour
    for (int row = 0; row < m.rows; ++row)  // the first 200 m, behind the front
      for (int col = 0; col < 40; ++col) EXPECT_NEAR(m.v[static_cast<std::size_t>(row * m.cols + col)], 100.0, 1.0) << time;
  }
  const double later = std::stod(csv_cells(mass.back())[1]);
  EXPECT_GT(later, 2.0 * std::stod(first[1]));  // the head's dye coming in
}

// A floodplain on the classic scheme with a box culvert under its embankment (the floodplain
// and culvert of velix_culvert): a breach lets 1 m3/s carrying a dye at 100 g/m3 into the
// upper pond, and the culvert takes the pond's water through the 1D network to the lower
// floodplain. The cells at the culvert's outlet take the concentration of the cells at its
// inlet (the node upstream of theirs) through their SX links: the dye reaches the lower
// floodplain, and the 2D domain keeps all the dye let in, 360 kg an hour, until it reaches
// the outlet at the eastern edge.
const ModelRun& sx_run() {
  static const ModelRun r = run_model("ad_flume", "sx.kcf", "-b -nmb");
  return r;
}

constexpr double kSxMapCell = 2.5;  // half the model's 5 m cells

// The dye (kg) of a map time over the columns whose centre lies in [x0, x1).
double sx_dye_kg(const ModelRun& r, const std::string& time, double x0, double x1) {
  const AscGrid c = read_asc(r.file("grids/sx_Dye_" + time + ".asc")), d = read_asc(r.file("grids/sx_d_" + time + ".asc"));
  double kg = 0;
  for (int row = 0; row < c.rows; ++row)
    for (int col = 0; col < c.cols; ++col) {
      const double x = (col + 0.5) * kSxMapCell;
      const std::size_t k = static_cast<std::size_t>(row * c.cols + col);
      if (x < x0 || x >= x1 || c.v[k] == c.nodata || d.v[k] == d.nodata) continue;
      kg += c.v[k] * d.v[k] * kSxMapCell * kSxMapCell / 1000.0;
    }
  return kg;
}

TEST(AdSxExchange, DyeCarriedThroughTheCulvertReachesTheLowerFloodplainAndStaysBooked) {
  const ModelRun& r = sx_run();
  ASSERT_TRUE(finished_clean(r));
  // The culvert's flow from the 1D results, and the volume it has passed by 0.25 h.
  const auto q = csv_columns(r.lines("plot/csv/sx_1d_Q.csv"));
  ASSERT_EQ(q.count("Q CUL1 [sx]"), 1u);
  const std::vector<double>& t = q.at("Time (h)");
  const std::vector<double>& flow = q.at("Q CUL1 [sx]");
  double passed = 0;
  for (std::size_t k = 1; k < t.size() && t[k] <= 0.25 + 1e-9; ++k)
    passed += 0.5 * (flow[k] + flow[k - 1]) * (t[k] - t[k - 1]) * 3600.0;
  ASSERT_GT(passed, 50.0);  // m3: the culvert runs well before a quarter of an hour
  // The lower floodplain (east of the embankment, x > 70 m) holds the dye the culvert
  // brought: the water it passed at the concentration of the pond's cells along the inlet's
  // SX line, up to 100 g/m3 (a few of them, wetted with no inflow, stand lower); none has
  // reached the eastern edge yet. Without the exchange it would hold none.
  const double lower = sx_dye_kg(r, "000_15", 70.0, 150.0);
  EXPECT_GT(lower, 0.85 * passed * 0.1);
  EXPECT_LT(lower, passed * 0.1);
  EXPECT_LT(sx_dye_kg(r, "000_15", 140.0, 150.0), 0.001);
  // The mass file: all the dye let in stays in the 2D domain (less what the culvert holds,
  // under 15 m3 of water) while it is on the floodplain; without the exchange the dye the
  // culvert took (over 5 kg by 0.25 h) would be lost.
  const auto m = csv_columns(r.lines("sx_ADmass.csv"));
  ASSERT_EQ(m.count("Dye (kilogram)"), 1u);
  const std::vector<double>& mt = m.at("time (hrs)");
  const std::vector<double>& kg = m.at("Dye (kilogram)");
  int rows = 0;
  for (std::size_t k = 0; k < mt.size() && mt[k] <= 0.25; ++k, ++rows)
    EXPECT_NEAR(kg[k], 360.0 * mt[k], 1.5 + 1e-3 * 360.0 * mt[k]) << "at " << mt[k] << " h";
  EXPECT_GT(rows, 800);
  // By 1.5 h the lower floodplain downstream of the culvert's outlet carries the inflow's
  // concentration, and no map leaves the inflow's range.
  const AscGrid end = read_asc(r.file("grids/sx_Dye_001_30.asc"));
  int lower_cells = 0;
  for (int row = 0; row < end.rows; ++row)
    for (int col = 0; col < end.cols; ++col)
      if ((col + 0.5) * kSxMapCell > 85.0) {
        EXPECT_NEAR(end.v[static_cast<std::size_t>(row * end.cols + col)], 100.0, 1.0) << row << "," << col;
        ++lower_cells;
      }
  EXPECT_EQ(lower_cells, 12 * 26);
  if (!have_program("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  for (const char* time : {"000_15", "000_30", "001_00", "001_30"}) {
    const std::string info = program_output("gdalinfo -mm '" + r.file(std::string("grids/sx_Dye_") + time + ".asc").string() + "'");
    const std::size_t at = info.find("Computed Min/Max=");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_GE(std::stod(info.substr(at + 17)), 0.0) << time;
    EXPECT_LE(std::stod(info.substr(info.find(',', at) + 1)), 100.0 + 1e-9) << time;
  }
}

// The same floodplain for half an hour with the module's mass balance on and maps on the
// model's 5 m cells: the maps carry the dye's mass grid (kg per cell) beside its
// concentration, which sums to the mass file's row of the map's time and holds, cell by
// cell, the concentration times the water over the cell.
TEST(AdSxExchange, MassMapsSumToTheMassFileAndHoldEachCellsDye) {
  const ModelRun r = run_model("ad_flume", "sx_mass.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto m = csv_columns(r.lines("sx_mass_ADmass.csv"));
  ASSERT_EQ(m.count("Dye (kilogram)"), 1u);
  auto row_at = [&](double hours) {
    const std::vector<double>& t = m.at("time (hrs)");
    for (std::size_t k = 0; k < t.size(); ++k)
      if (std::abs(t[k] - hours) < 1e-5) return m.at("Dye (kilogram)")[k];
    return -1.0;
  };
  for (const auto& [time, hours] : {std::pair<std::string, double>{"000_15", 0.25}, {"000_30", 0.5}}) {
    const AscGrid mass = read_asc(r.file("grids/sx_mass_Dye_Mass_" + time + ".asc"));
    const AscGrid c = read_asc(r.file("grids/sx_mass_Dye_" + time + ".asc"));
    const AscGrid d = read_asc(r.file("grids/sx_mass_d_" + time + ".asc"));
    ASSERT_EQ(mass.cols * mass.rows, 30 * 6);
    double sum = 0;
    int checked = 0;
    for (std::size_t k = 0; k < mass.v.size(); ++k) {
      if (mass.v[k] == mass.nodata) continue;
      sum += mass.v[k];
      if (d.v[k] == d.nodata || d.v[k] < 0.1) continue;
      const double kg = c.v[k] * d.v[k] * 25.0 / 1000.0;
      EXPECT_NEAR(mass.v[k], kg, 0.001 + 0.005 * kg) << time << " cell " << k;
      ++checked;
    }
    EXPECT_GT(checked, 100) << time;
    const double row = row_at(hours);
    ASSERT_GT(row, 0.0) << time;
    EXPECT_NEAR(sum, row, 0.1) << time;  // the maps' three decimals over 180 cells
    if (!have_program("gdalinfo")) continue;
    // An outside reader sees the same: its mean over the valid cells times their number.
    const std::string info =
        program_output("gdalinfo -stats '" + r.file("grids/sx_mass_Dye_Mass_" + time + ".asc").string() + "'");
    const std::size_t mean = info.find("STATISTICS_MEAN="), valid = info.find("STATISTICS_VALID_PERCENT=");
    ASSERT_NE(mean, std::string::npos) << info;
    ASSERT_NE(valid, std::string::npos) << info;
    const double cells = 180.0 * std::stod(info.substr(valid + 25)) / 100.0;
    EXPECT_NEAR(std::stod(info.substr(mean + 16)) * cells, row, 0.1) << time;
  }
}

// The row of the mass file at `hours` (-1 when there is none); at the start, before the
// first row, nothing has been let in.
double mass_row(const std::map<std::string, std::vector<double>>& m, const std::string& column, double hours) {
  if (hours == 0.0) return 0.0;
  const std::vector<double>& t = m.at("time (hrs)");
  for (std::size_t k = 0; k < t.size(); ++k)
    if (std::abs(t[k] - hours) < 1e-5) return m.at(column)[k];
  return -1.0;
}

// The cells of a .2dm mesh as their four node numbers (1-based), in the file's order.
std::vector<std::array<int, 4>> mesh_cells(const std::vector<std::string>& lines) {
  std::vector<std::array<int, 4>> out;
  for (const std::string& l : lines) {
    if (l.rfind("E4Q", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    std::array<int, 4> n{};
    in >> id >> n[0] >> n[1] >> n[2] >> n[3];
    out.push_back(n);
  }
  return out;
}

// The mass a mesh step holds. A node carries the mean of the masses of its active cells, so
// a node's value times the number of its active cells, summed over the nodes, counts each
// active cell's mass once at each of its four corners.
double mesh_total(const std::vector<std::array<int, 4>>& cells, const std::vector<int>& active,
                  const std::vector<double>& values) {
  std::vector<int> around(values.size() + 1, 0);
  for (std::size_t e = 0; e < cells.size() && e < active.size(); ++e)
    if (active[e] != 0)
      for (int n : cells[e]) ++around[static_cast<std::size_t>(n)];
  double sum = 0;
  for (std::size_t n = 0; n < values.size(); ++n) sum += values[n] * around[n + 1];
  return sum / 4.0;
}

// A scalar GUX .dat file: the dataset's name from its header, then per step its time, its
// cells' activity and its nodes' values.
struct DatSteps {
  std::string name;
  std::vector<double> times;
  std::vector<std::vector<int>> active;
  std::vector<std::vector<double>> values;
};
DatSteps read_scalar_dat(const std::string& b, std::size_t nodes, std::size_t cells) {
  DatSteps d;
  auto i4 = [&](std::size_t at) {
    std::int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  if (b.size() < 100) return d;
  d.name = b.substr(60, 40);
  for (std::size_t at = 100; at + 9 <= b.size() && i4(at) == 200;) {
    float t = 0;
    std::memcpy(&t, b.data() + at + 5, 4);
    at += 9;
    std::vector<int> a;
    if (b[at - 5] == 1) {
      for (std::size_t e = 0; e < cells && at + e < b.size(); ++e) a.push_back(static_cast<unsigned char>(b[at + e]));
      at += cells;
    }
    std::vector<double> v;
    for (std::size_t n = 0; n < nodes && at + 4 <= b.size(); ++n, at += 4) {
      float x = 0;
      std::memcpy(&x, b.data() + at, 4);
      v.push_back(x);
    }
    d.times.push_back(t);
    d.active.push_back(std::move(a));
    d.values.push_back(std::move(v));
  }
  return d;
}

// The same floodplain with its maps in every format that holds a mass plane: the netCDF
// raster's mass variable sums, record by record, to the mass file's row of that time; the
// XMDF and .dat mesh datasets, named after the dye, hold at each node
// the mean mass of the wet cells around it, which gives back the same total. The
// concentration keeps its own variable, dataset and file beside the mass.
TEST(AdSxExchange, MassPlanesOfTheNetcdfAndMeshFormatsHoldTheMassFilesTotal) {
  const ModelRun r = run_model("ad_flume", "sx_formats.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto m = csv_columns(r.lines("sx_formats_ADmass.csv"));
  ASSERT_EQ(m.count("Dye (kilogram)"), 1u);
  const std::vector<double> hours = {0.0, 0.25, 0.5};
  const std::size_t cells = 30 * 6, nodes = 31 * 7;
  const std::vector<std::array<int, 4>> mesh = mesh_cells(r.lines("sx_formats.2dm"));
  ASSERT_EQ(mesh.size(), cells);

  // GUX .dat: the mass in a file of its own, its dataset named after the dye's mass.
  ASSERT_TRUE(r.has("sx_formats_AD1.dat"));
  ASSERT_TRUE(r.has("sx_formats_MA01.dat"));
  const DatSteps dat = read_scalar_dat(r.text("sx_formats_MA01.dat"), nodes, cells);
  EXPECT_EQ(dat.name.substr(0, 20), "Dye_Mass sx_formats ");
  // The output times, then the maxima of the mass (time 99999).
  ASSERT_EQ(dat.times.size(), hours.size() + 1);
  EXPECT_EQ(dat.times.back(), 99999.0f);
  for (std::size_t s = 0; s < hours.size(); ++s) {
    EXPECT_NEAR(dat.times[s], hours[s], 1e-6);
    const double row = mass_row(m, "Dye (kilogram)", hours[s]);
    ASSERT_GE(row, 0.0) << hours[s];
    EXPECT_NEAR(mesh_total(mesh, dat.active[s], dat.values[s]), row, 0.01) << ".dat at " << hours[s];
  }
  EXPECT_GT(mass_row(m, "Dye (kilogram)", 0.5), 100.0);

  if (have_program("ncdump")) {
    const fs::path nc = r.file("sx_formats.nc");
    const std::string head = program_output("ncdump -h '" + nc.string() + "'");
    EXPECT_TRUE(contains(head, "float ad01_conc(time, y, x)")) << head;
    EXPECT_TRUE(contains(head, "float ad01_mass(time, y, x)")) << head;
    EXPECT_TRUE(contains(head, "ad01_mass:long_name = \"Dye_Mass\"")) << head;
    EXPECT_TRUE(contains(head, "ad01_conc:long_name = \"Dye\"")) << head;
    const std::vector<double> t = ncdump_values(nc, "time");
    const std::vector<double> v = ncdump_values(nc, "ad01_mass");
    ASSERT_EQ(t.size(), hours.size());
    ASSERT_EQ(v.size(), hours.size() * cells);
    for (std::size_t s = 1; s < t.size(); ++s) {
      double sum = 0;
      for (std::size_t k = s * cells; k < (s + 1) * cells; ++k)
        if (v[k] > -998) sum += v[k];
      EXPECT_NEAR(sum, mass_row(m, "Dye (kilogram)", t[s]), 0.01) << "netCDF at " << t[s];
    }
  }

  if (have_program("h5dump")) {
    const fs::path x = r.file("sx_formats.xmdf");
    const std::string group = "/sx_formats/AD/Mass Dye/";
    const std::vector<double> t = h5dump_values(x, group + "Times"), v = h5dump_values(x, group + "Values"),
                              a = h5dump_values(x, group + "Active");
    ASSERT_EQ(t.size(), hours.size());
    ASSERT_EQ(v.size(), hours.size() * nodes);
    ASSERT_EQ(a.size(), hours.size() * cells);
    for (std::size_t s = 0; s < t.size(); ++s) {
      const std::vector<int> active(a.begin() + static_cast<long>(s * cells), a.begin() + static_cast<long>((s + 1) * cells));
      const std::vector<double> values(v.begin() + static_cast<long>(s * nodes), v.begin() + static_cast<long>((s + 1) * nodes));
      EXPECT_NEAR(mesh_total(mesh, active, values), mass_row(m, "Dye (kilogram)", t[s]), 0.01) << "XMDF at " << t[s];
    }
    EXPECT_EQ(h5dump_values(x, "/sx_formats/AD/Conc Dye/Values").size(), hours.size() * nodes);
  }
}

// The floodplain without its breach and with its tail level raised to 11 m: the lower
// floodplain drives water back through the culvert into the dry upper pond. The culvert's
// upstream end has no node above it to take the water's dye from, so the first SX cell of
// that end to receive water stops the run, the error placed at the cell's centre in the
// module's log and messages layer.
TEST(AdSxExchange, WaterDrivenOutOfTheCulvertsUpstreamEndStopsTheRunAtItsCell) {
  const ModelRun r = run_model("ad_flume", "sx_back.kcf", "-b -nmb");
  EXPECT_FALSE(finished_clean(r));
  EXPECT_NE(r.status, 0) << r.console;
  const std::string message = "ERROR 4007 - Unable to deterime AD concentrations for U/S node at SX cell";
  EXPECT_TRUE(contains(r.console, "XY: " + message + "\n")) << r.console;
  EXPECT_TRUE(contains(r.text("sx_back.adlf"), "XY: " + message + "\n"));
  // The table's heading, then the one message.
  const std::vector<std::string> rows = r.lines("sx_back_AD_messages.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(csv_cells(rows[0])[0], "Number");
  const std::vector<std::string> cells = csv_cells(rows[1]);
  ASSERT_GE(cells.size(), 5u);
  EXPECT_EQ(std::stoi(cells[0]), 4007);
  EXPECT_EQ(cells[4], message);
  // A cell of the SX line of the culvert's upstream end (x 47.5 to 57.5 along y = 15 m),
  // at its centre.
  const double x = std::stod(cells[2]), y = std::stod(cells[3]);
  EXPECT_TRUE(x > 45.0 && x < 60.0) << x;
  EXPECT_TRUE(y == 12.5 || y == 17.5) << y;
  EXPECT_EQ(std::fmod(x - 2.5, 5.0), 0.0) << x;
  // The run stopped at the first reversed exchange: before the first map output after
  // the start, the water still rising in the lower floodplain.
  const auto m = csv_columns(r.lines("sx_back_ADmass.csv"));
  ASSERT_FALSE(m.at("time (hrs)").empty());
  EXPECT_LT(m.at("time (hrs)").back(), 0.2);
  EXPECT_FALSE(r.has("grids/sx_back_d_000_15.asc"));
}

// The floodplain with a spill whose source area shares the breach's northern cell (x 0 to
// 5 m, y 15 to 20 m): the module's first call counts the areas of every cell (its count grid
// of 34 by 10 padded cells, 1 Kb), reports the shared cell at its centre and stops the run
// before any dye moves.
TEST(AdSourceAreas, AnOverlapStopsTheRunAtTheSharedCell) {
  const ModelRun r = run_model("ad_flume", "sx_overlap.kcf", "-b -nmb");
  EXPECT_FALSE(finished_clean(r));
  EXPECT_NE(r.status, 0) << r.console;
  const std::string cell = "ERROR 4014 - Cell has overlapping SA boundary conditions KIVRAN-AD unable to process.",
                    count = "Number of SA boundaries applied to cell: 2",
                    bail = "ERROR 4014 - Overlapping boundary errors found - bailing out.";
  EXPECT_TRUE(contains(r.console, "Allocating 1Kb memory for temporary for processing AD SA boundaries...\n"
                                  "Checking AD flow boundaries...\n"))
      << r.console;
  const std::string adlf = r.text("sx_overlap.adlf");
  EXPECT_TRUE(contains(adlf, "XY: " + cell + "\n" + count + "\n")) << adlf;
  EXPECT_TRUE(contains(adlf, "NoXY: " + bail + "\n")) << adlf;
  // After the table's heading, the shared cell alone, then the bail-out.
  const std::vector<std::string> rows = r.lines("sx_overlap_AD_messages.csv");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> first = csv_cells(rows[1]), last = csv_cells(rows[2]);
  ASSERT_GE(first.size(), 5u);
  ASSERT_GE(last.size(), 5u);
  EXPECT_EQ(std::stoi(first[0]), 4014);
  EXPECT_EQ(std::stod(first[2]), 2.5);
  EXPECT_EQ(std::stod(first[3]), 17.5);
  EXPECT_EQ(first[4], cell + "  " + count);
  EXPECT_EQ(last[4], bail);
  EXPECT_TRUE(r.lines("sx_overlap_ADmass.csv").empty());
}

// The flume closed and still (pond.kcf): its 20 by 3 wet cells of 25 m2 under 0.75 m of
// water, 1125 m3, hold eleven constituents, the k-th at k g/m3, with the module's mass
// balance on, so that constituent k holds 1.125 k kg throughout and each cell 0.01875 k kg.
// Each constituent's concentration and mass maps are grid files named after it, the mass's
// with "_Mass" after the name, and so are their maxima ("_Max"): no two of the 66 share a
// name (named by code, the tenth constituent's mass took its concentration's "AD10" and was
// written over it). The netCDF
// raster keeps its numbered variables, described by the constituents' names, the masses in
// the mass file's unit.
TEST(AdPond, EachConstituentsConcentrationAndMassMapsKeepFilesOfTheirOwn) {
  const ModelRun r = run_model("ad_flume", "pond.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> names = {"Salt", "Dye",  "Tracer", "Nitrate", "Phosphate", "Silt",
                                          "Copper", "Zinc", "Lead", "Ecoli",   "Oil"};
  // The grid files of the constituents, beside the water level's and depth's.
  std::set<std::string> expected, written;
  for (const std::string& n : names)
    for (const char* time : {"000_00", "000_15", "Max"}) {
      expected.insert("pond_" + n + "_" + time + ".asc");
      expected.insert("pond_" + n + "_Mass_" + time + ".asc");
    }
  for (const fs::directory_entry& e : fs::directory_iterator(r.file("grids"))) {
    const std::string f = e.path().filename().string();
    if (f.rfind("pond_h_", 0) != 0 && f.rfind("pond_d_", 0) != 0 && f.rfind("pond_TMax_", 0) != 0) written.insert(f);
  }
  EXPECT_EQ(written, expected);
  const auto m = csv_columns(r.lines("pond_ADmass.csv"));
  constexpr double kHalfDecimal = 0.0005 + 1e-6;  // the maps' three decimals, a tie rounded up
  for (std::size_t c = 0; c < names.size(); ++c) {
    const double k = static_cast<double>(c + 1), kg = 1.125 * k;
    const std::string column = names[c] + " (kilogram)";
    ASSERT_EQ(m.count(column), 1u) << column;
    const double row = mass_row(m, column, 0.25);
    EXPECT_NEAR(row, kg, 1e-5 * kg) << column;
    const AscGrid conc = read_asc(r.file("grids/pond_" + names[c] + "_000_15.asc"));
    const AscGrid mass = read_asc(r.file("grids/pond_" + names[c] + "_Mass_000_15.asc"));
    ASSERT_EQ(conc.v.size(), 20u * 4u) << names[c];
    ASSERT_EQ(mass.v.size(), 20u * 4u) << names[c];
    double sum = 0;
    int wet = 0;
    for (std::size_t p = 0; p < mass.v.size(); ++p) {
      if (conc.v[p] == conc.nodata) continue;
      EXPECT_NEAR(conc.v[p], k, kHalfDecimal) << names[c] << " cell " << p;
      EXPECT_NEAR(mass.v[p], 0.01875 * k, kHalfDecimal) << names[c] << " cell " << p;
      sum += mass.v[p];
      ++wet;
    }
    EXPECT_EQ(wet, 60) << names[c];
    EXPECT_NEAR(sum, kg, 60 * kHalfDecimal) << names[c];
  }
  if (have_program("gdalinfo")) {
    // The tenth constituent's mass map as an outside reader sees it: 60 cells of 0.188 kg.
    const std::string info = program_output("gdalinfo -stats '" + r.file("grids/pond_Ecoli_Mass_000_15.asc").string() + "'");
    const std::size_t mean = info.find("STATISTICS_MEAN="), valid = info.find("STATISTICS_VALID_PERCENT=");
    ASSERT_NE(mean, std::string::npos) << info;
    ASSERT_NE(valid, std::string::npos) << info;
    EXPECT_NEAR(std::stod(info.substr(valid + 25)), 75.0, 1e-9);
    EXPECT_NEAR(std::stod(info.substr(mean + 16)) * 60, 11.25, 60 * kHalfDecimal);
  }
  if (have_program("ncdump")) {
    const fs::path nc = r.file("pond.nc");
    const std::string head = program_output("ncdump -h '" + nc.string() + "'");
    EXPECT_TRUE(contains(head, "float ad10_conc(time, y, x)")) << head;
    EXPECT_TRUE(contains(head, "ad10_mass:long_name = \"Ecoli_Mass\"")) << head;
    EXPECT_TRUE(contains(head, "ad10_mass:units = \"kg\"")) << head;
    EXPECT_TRUE(contains(head, "ad11_mass:units = \"kg\"")) << head;
    EXPECT_TRUE(contains(head, "ad10_conc:units = \"g m-3\"")) << head;
    const std::vector<double> v = ncdump_values(nc, "ad10_mass");
    ASSERT_EQ(v.size(), 2u * 20u * 4u);
    double sum = 0;
    for (std::size_t p = 80; p < v.size(); ++p)
      if (v[p] > -998) sum += v[p];
    EXPECT_NEAR(sum, 11.25, 1e-4);  // 60 floats of 0.1875
  }
}

// The channel on the grid solver with KMO map output (velix_kmo.kcf): the tracer's dye has
// a value file of its own (dataset code 1061), each output time's 200 by 3 cells row by row;
// at half an hour the first 300 m hold the inflow's 100 g/m3, as the grids do.
TEST(AdChannel, GridSolverWritesTheDyeIntoItsKmoFile) {
  const ModelRun r = run_model("ad_flume", "velix_kmo.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string b = r.text("velix_kmo_AD1c.tmo");
  auto i4 = [&](std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  ASSERT_GE(b.size(), 384u);
  EXPECT_EQ(i4(4), 1061);  // the value file of map output type 61
  ASSERT_EQ(i4(28), 3);     // output times 0, 0.5 and 1 h
  ASSERT_EQ(i4(256), 200);
  ASSERT_EQ(i4(260), 3);
  const std::size_t padded = 608, step = 64 + 4 * padded + 64;
  ASSERT_EQ(b.size(), 384 + 3 * step);
  const std::size_t values = 384 + step + 64;  // the half hour's values
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 30; ++col) {
      float c = 0;
      std::memcpy(&c, b.data() + values + 4 * static_cast<std::size_t>(row * 200 + col), 4);
      EXPECT_NEAR(c, 100.0, 0.5) << row << "," << col;
    }
}

// The channel for an hour with a six-minute dye pulse at its head (peak.kcf), maxima and
// minima kept, its grids at the model's 10 m cells with their centre values.
const ModelRun& peak_run() {
  static const ModelRun r = run_model("ad_flume", "peak.kcf", "-b -nmb");
  return r;
}
const std::vector<std::string> kPeakTimes = {"000_00", "000_15", "000_30", "000_45", "001_00"};

// Each cell's maximum is at least its concentration at every output time and its minimum at
// most; where the pulse passed between two output times the maximum is above all of them.
// Beside it the same run writes its grids at every 5 s step from 0.5 to 0.667 h
// (peak_series.kcf): a cell whose series peaks inside that window has its maximum at that
// peak, to within the largest change of one step of the module.
TEST(AdPeak, ConcentrationMaximumHoldsThePeakThatPassedBetweenOutputTimes) {
  const ModelRun& r = peak_run();
  ASSERT_TRUE(finished_clean(r));
  const AscGrid max = read_asc(r.file("grids/peak_Dye_Max.asc")), min = read_asc(r.file("grids/peak_Dye_Min.asc"));
  ASSERT_EQ(max.v.size(), 200u * 3u);
  ASSERT_EQ(min.v.size(), max.v.size());
  std::vector<double> highest(max.v.size(), 0.0);
  for (const std::string& t : kPeakTimes) {
    const AscGrid g = read_asc(r.file("grids/peak_Dye_" + t + ".asc"));
    ASSERT_EQ(g.v.size(), max.v.size()) << t;
    for (std::size_t k = 0; k < g.v.size(); ++k) {
      if (g.v[k] == g.nodata) continue;
      EXPECT_GE(max.v[k], g.v[k]) << t << " cell " << k;
      EXPECT_LE(min.v[k], g.v[k]) << t << " cell " << k;
      highest[k] = std::max(highest[k], g.v[k]);
    }
  }
  int between = 0;
  for (std::size_t k = 0; k < max.v.size(); ++k) between += max.v[k] > highest[k] + 1.0;
  EXPECT_GT(between, 100);  // 160 cells: the peak passed them between output times

  // Beside the run above, which the other tests read after this one.
  const fs::path beside = r.dir.parent_path() / "series";
  fs::remove_all(beside);
  fs::create_directories(beside);
  fs::copy(data_dir() / "ad_flume", beside / "ad_flume", fs::copy_options::recursive);
  const ModelRun s = run_model_in(beside / "ad_flume", "peak_series.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(s));
  std::vector<AscGrid> series;
  for (int second = 1800; second <= 2400; second += 5) {
    char time[16];
    std::snprintf(time, sizeof time, "000_%02d_%02d", second / 60, second % 60);
    series.push_back(read_asc(s.file(std::string("grids/peak_series_Dye_") + time + ".asc")));
    ASSERT_EQ(series.back().v.size(), max.v.size()) << time;
  }
  int peaked = 0;
  for (std::size_t k = 0; k < max.v.size(); ++k) {
    double top = -1, step = 0;
    std::size_t at = 0;
    for (std::size_t n = 0; n < series.size(); ++n) {
      if (series[n].v[k] > top) top = series[n].v[k], at = n;
      if (n > 0) step = std::max(step, std::abs(series[n].v[k] - series[n - 1].v[k]));
    }
    if (at == 0 || at + 1 == series.size() || top < 1.0) continue;
    ++peaked;
    EXPECT_NEAR(max.v[k], top, step) << "cell " << k;
  }
  EXPECT_GE(peaked, 20);  // 24 cells
}

// One name and one unit for the dye in every format: the grids carry the constituent's name
// with the statistic ("Dye_Max"), the XMDF keeps "Conc Dye" in its maxima and minima, the
// .dat datasets are named after it, and the netCDF variables are described by it, with the
// unit of a concentration and of the mass file.
TEST(AdPeak, EveryFormatNamesTheConstituentAndItsUnit) {
  const ModelRun& r = peak_run();
  ASSERT_TRUE(finished_clean(r));
  for (const char* f : {"grids/peak_Dye_Max.asc", "grids/peak_Dye_Min.asc", "grids/peak_Dye_Mass_Max.asc",
                        "grids/peak_Dye_Mass_000_15.asc"})
    EXPECT_TRUE(r.has(f)) << f;
  EXPECT_FALSE(r.has("grids/peak_AD1_Max.asc"));
  const std::vector<std::array<int, 4>> mesh = mesh_cells(r.lines("peak.2dm"));
  std::size_t nodes = 0;
  for (const std::string& l : r.lines("peak.2dm")) nodes += l.rfind("ND ", 0) == 0;
  ASSERT_GT(nodes, 0u);
  const DatSteps conc = read_scalar_dat(r.text("peak_AD1.dat"), nodes, mesh.size());
  const DatSteps mass = read_scalar_dat(r.text("peak_MA01.dat"), nodes, mesh.size());
  EXPECT_EQ(conc.name, "Dye  peak" + std::string(31, ' '));
  EXPECT_EQ(mass.name, "Dye_Mass peak" + std::string(27, ' '));
  // Five output times, then the maxima (time 99999) and the minima (-99999).
  ASSERT_EQ(conc.times.size(), 7u);
  EXPECT_EQ(conc.times[5], 99999.0f);
  EXPECT_EQ(conc.times[6], -99999.0f);
  for (std::size_t s = 0; s < 5; ++s)
    for (std::size_t n = 0; n < nodes; ++n) ASSERT_GE(conc.values[5][n], conc.values[s][n]) << s << " node " << n;

  if (have_program("h5dump")) {
    const fs::path x = r.file("peak.xmdf");
    const std::vector<double> t = h5dump_values(x, "/peak/AD/Conc Dye/Values"),
                              hi = h5dump_values(x, "/peak/Maximums/Conc Dye/Values"),
                              lo = h5dump_values(x, "/peak/Minimums/Conc Dye/Values");
    ASSERT_EQ(t.size(), 5 * nodes);
    ASSERT_EQ(hi.size(), nodes);
    ASSERT_EQ(lo.size(), nodes);
    EXPECT_EQ(h5dump_values(x, "/peak/Maximums/Mass Dye/Values").size(), nodes);
    for (std::size_t n = 0; n < nodes; ++n) {
      EXPECT_NEAR(hi[n], conc.values[5][n], 1e-4) << n;
      for (std::size_t s = 0; s < 5; ++s) ASSERT_GE(hi[n], t[s * nodes + n]) << s << " node " << n;
    }
  }

  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const fs::path nc = r.file("peak.nc");
  const std::string head = program_output("ncdump -h '" + nc.string() + "'");
  for (const char* line : {"ad01_conc:long_name = \"Dye\"", "ad01_conc:units = \"g m-3\"",
                           "ad01_mass:long_name = \"Dye_Mass\"", "ad01_mass:units = \"kg\"",
                           "maximum_ad01_conc:long_name = \"Maximum Dye\"", "maximum_ad01_conc:units = \"g m-3\"",
                           "minimum_ad01_conc:long_name = \"Minimum Dye\"", "maximum_ad01_mass:units = \"kg\""})
    EXPECT_TRUE(contains(head, line)) << line << "\n" << head;
  // The netCDF maximum is the grid's, its rows from the south.
  const AscGrid max = read_asc(r.file("grids/peak_Dye_Max.asc"));
  const std::vector<double> v = ncdump_values(nc, "maximum_ad01_conc");
  ASSERT_EQ(v.size(), max.v.size());
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 200; ++col)
      ASSERT_NEAR(v[static_cast<std::size_t>((2 - row) * 200 + col)], max.v[static_cast<std::size_t>(row * 200 + col)],
                  0.0005 + 1e-6)  // the grid's three decimals
          << row << "," << col;
}

}  // namespace
}  // namespace kivran::testing
