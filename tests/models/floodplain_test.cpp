// The floodplain through the program, as a modeller reads its results: an inflow on the
// west edge rises to its peak at half an hour and falls again while a level holds the east
// edge and a storm rains for the first half hour. The maxima and minima bound every output
// time in the grids, the netCDF raster and the mesh; the mesh shows the boundary cells; the
// summaries carry the run's own numbers; the files open clean in outside readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "outside_readers.h"
#include "qgis_check.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& floodplain() {
  static const ModelRun r = run_model("floodplain", "floodplain.kcf", "-b -nmb");
  return r;
}

// Whether a GDAL tool's output holds one of its warnings ("Warning 1: ..."): the word
// alone also turns up in its echo of the file's path, whose folder is named after the test.
bool gdal_warned(const std::string& out) {
  static const std::regex warning("Warning [0-9]+:");
  return std::regex_search(out, warning);
}

// The output times of the run, every five minutes, as the grid names carry them.
std::vector<std::string> output_times() {
  std::vector<std::string> t;
  for (int m = 0; m <= 60; m += 5) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d_%02d", m / 60, m % 60);
    t.push_back(text);
  }
  return t;
}

std::vector<AscGrid> time_grids(const ModelRun& r, const std::string& name, const std::string& q) {
  std::vector<AscGrid> out;
  for (const std::string& t : output_times()) out.push_back(read_asc(r.file("grids/" + name + "_" + q + "_" + t + ".asc")));
  return out;
}

TEST(Floodplain, MaximaAndMinimaBoundEveryOutputGrid) {
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* q : {"h", "d"}) {
    const std::vector<AscGrid> t = time_grids(r, "floodplain", q);
    const AscGrid max = read_asc(r.file(std::string("grids/floodplain_") + q + "_Max.asc"));
    const AscGrid min = read_asc(r.file(std::string("grids/floodplain_") + q + "_Min.asc"));
    // The peak passes most of the floodplain before the end.
    EXPECT_GT(expect_bounds(t, max, &min, q), 100) << q;
  }
  const std::vector<AscGrid> d = time_grids(r, "floodplain", "d");
  EXPECT_GT(expect_speed_maxima(time_grids(r, "floodplain", "V"), d, read_asc(r.file("grids/floodplain_V_Max.asc"))),
            200);
  // A dry cell shows the ground, with no film of water: the first output is of a dry plain.
  for (double x : d.front().v) EXPECT_EQ(x, 0.0);
}

// The raster's maxima are the grids', and each cell's time of peak is that of its highest
// level or speed sampled.
TEST(Floodplain, TheRasterHoldsTheSameMaximaAndTheirTimesOfPeak) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_GT(expect_raster_peaks(r.file("floodplain.nc"), time_grids(r, "floodplain", "h"),
                                read_asc(r.file("grids/floodplain_h_Max.asc")), 1.0 / 12.0),
            50);
  // The speed's too, where the water stood above the velocity cut-off depth at its peak.
  const std::vector<AscGrid> d = time_grids(r, "floodplain", "d");
  EXPECT_GT(expect_raster_peaks(r.file("floodplain.nc"), time_grids(r, "floodplain", "V"),
                                read_asc(r.file("grids/floodplain_V_Max.asc")), 1.0 / 12.0,
                                "maximum_magnitude_of_velocity", "time_of_peak_v", &d),
            50);
}

// The mesh: its maxima and minima bound every output time at every node, each node's time of
// peak level is that of its highest level, and an element is active whenever its cell holds
// water, the level boundary's cells on the east edge too.
TEST(Floodplain, TheMeshBoundsEveryStepAndShowsTheBoundaryCells) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path x = r.file("floodplain.xmdf");
  for (const char* q : {"Water Level", "Depth"}) EXPECT_GT(expect_mesh_bounds(x, "floodplain", q, 273, 13), 150) << q;
  EXPECT_GT(expect_mesh_peak_times(x, "floodplain", 273), 150);
  EXPECT_GT(expect_mesh_speed_maxima(x, "floodplain", 273), 500);
  // Each element's cell from its corners in the .2dm, and its depth in the output grids.
  std::map<int, std::pair<double, double>> node;
  std::vector<std::vector<int>> elements;
  for (const std::string& l : r.lines("floodplain.2dm")) {
    std::istringstream in(l);
    std::string card;
    in >> card;
    if (card == "ND") {
      int id = 0;
      double nx = 0, ny = 0;
      in >> id >> nx >> ny;
      node[id] = {nx, ny};
    } else if (card == "E4Q") {
      int id = 0, a = 0, b = 0, c = 0, e = 0;
      in >> id >> a >> b >> c >> e;
      elements.push_back({a, b, c, e});
    }
  }
  ASSERT_EQ(elements.size(), 240u);
  const std::vector<double> active = h5dump_values(x, "/floodplain/Temporal/Depth/Active");
  ASSERT_EQ(active.size(), 13u * 240u);
  const std::vector<AscGrid> d = time_grids(r, "floodplain", "d");
  int east_wet = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    double cx = 0, cy = 0;
    for (int n : elements[e]) cx += node[n].first / 4, cy += node[n].second / 4;
    const int col = static_cast<int>(cx / 10.0), row = 11 - static_cast<int>(cy / 10.0);
    const std::size_t cell = static_cast<std::size_t>(row * 20 + col);
    for (std::size_t s = 0; s < 13; ++s) {
      if (!(d[s].v[cell] > 0.005)) continue;
      EXPECT_EQ(active[s * 240 + e], 1.0) << "element " << e + 1 << " (cell " << row << "," << col << ") step " << s;
      if (col == 19) ++east_wet;
    }
  }
  // The level boundary's column stands wet from the half hour on.
  EXPECT_GE(east_wet, 12 * 6);
  // The steps' hours count from the run's reference date, 2000-01-01 00:00 (a Julian day).
  const std::string reference = program_output("h5dump -a '/floodplain/Temporal/Depth/Reftime' '" + x.string() + "'");
  EXPECT_NE(reference.find("\"2451544.50000000\""), std::string::npos) << reference;
}

// The .ksf, the simulations log, the run summary and the .2dm.info carry this run's numbers.
TEST(Floodplain, SummariesCarryTheRunsOwnNumbers) {
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> ksf = r.lines("floodplain.ksf");
  const std::string steps_line = line_starting(r.console_lines(), "Run Finished ..... Steps completed: ");
  ASSERT_FALSE(steps_line.empty()) << r.console;
  const std::string steps = steps_line.substr(steps_line.rfind(' ') + 1);
  EXPECT_EQ(steps, "1801");  // 3600 s of 2 s steps, and the step that reaches past the end
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Completed Computational Steps", steps},
           {"Number 2D Domains", "1"},
           {"2D Domain Cell Sizes", "10."},
           {"2D Domain Timestep(s)", "2."},
           {"First Start Map Output (h)", "0."},
           {"Shortest Map Output Interval (s)", "300."},
           {"Percentage Complete (%)", "100"},
           // The step past the end carries the clock past it; the run stands at its end.
           {"Simulation Time (h)", "1."},
           {"Simulation End Time (h)", "1."}})
    EXPECT_EQ(keyed_value(ksf, key), value) << key;
  EXPECT_FALSE(keyed_value(ksf, "Volume at End (m3)").empty()) << "mass balance lines";

  // The warnings counted at the end of set-up are those reported before the simulation.
  const std::string setup = line_starting(r.console_lines(), "Number of WARNINGs:    _messages layer =");
  ASSERT_FALSE(setup.empty());
  const std::string warnings = setup.substr(setup.rfind(' ') + 1);
  EXPECT_NE(warnings, "0");
  EXPECT_EQ(keyed_value(ksf, "WARNINGs Prior to Simulation"), warnings);
  const std::string summary = line_starting(r.console_lines(), "WARNINGs prior to simulation:");
  EXPECT_NE(summary.find(" " + warnings + "  ["), std::string::npos) << summary;

  // The simulations log: the classic scheme on one thread.
  const std::vector<std::string> log = r.lines("_ KIVRAN Simulations.log");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(" CPUx1 "), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("Finished: floodplain"), std::string::npos) << log.back();

  // The mesh information counts the .2dm as written: one quadrilateral per cell, its corners.
  int nd = 0, e4q = 0;
  for (const std::string& l : r.lines("floodplain.2dm")) {
    nd += l.rfind("ND ", 0) == 0 ? 1 : 0;
    e4q += l.rfind("E4Q ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(nd, 21 * 13);
  EXPECT_EQ(e4q, 20 * 12);
  const std::vector<std::string> info = r.lines("floodplain.2dm.info");
  EXPECT_EQ(keyed_value(info, "Number 2D Cell Elements"), std::to_string(e4q));
  EXPECT_EQ(keyed_value(info, "Number 2D Cell Nodes"), std::to_string(nd));
  EXPECT_EQ(keyed_value(info, "Total Number Elements"), std::to_string(e4q));
  EXPECT_EQ(keyed_value(info, "Total Number Nodes"), std::to_string(nd));
}

// A check-only run says the model was tested and writes the map output and volume account
// files that a run creates before its first step, each as its reader opens it: the accounts
// with their headings alone, the raster with its definitions and the mesh results with
// their root group, without a time step. The time series and the super file, which names
// results for a viewer to add, are not written.
TEST(Floodplain, ACheckOnlyRunWritesItsFilesWithoutSteps) {
  const ModelRun r = run_model("floodplain", "floodplain.kcf", "-b -t");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> ksf = r.lines("floodplain.ksf");
  EXPECT_EQ(keyed_value(ksf, "Simulation Start Test"), "SUCCESSFUL");
  for (const char* f : {"floodplain_MB.csv", "floodplain_MB2D.csv"}) {
    ASSERT_EQ(r.lines(f).size(), 1u) << f;
    EXPECT_EQ(r.lines(f)[0].rfind("\"Time (h) ", 0), 0u) << f;
  }
  EXPECT_EQ(netcdf_complaints(r.file("floodplain.nc")), "");
  if (have_program("ncdump"))
    EXPECT_NE(program_output("ncdump -h '" + r.file("floodplain.nc").string() + "'").find("time = UNLIMITED ; // (0 currently)"),
              std::string::npos);
  EXPECT_EQ(xmdf_complaints(r.file("floodplain.xmdf"), "floodplain"), "");
  if (have_program("h5dump"))
    EXPECT_EQ(program_output("h5dump -H '" + r.file("floodplain.xmdf").string() + "'").find("Temporal"),
              std::string::npos);
  for (const char* f : {"floodplain.xmdf.sup", "floodplain_PO.csv"}) EXPECT_FALSE(r.has(f)) << f;
  // The check's own files are there.
  for (const char* f : {"floodplain.2dm", "check/floodplain_po_check.mif"}) EXPECT_TRUE(r.has(f)) << f;
  const std::vector<std::string> log = r.lines("_ KIVRAN Simulations.log");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Tested OK: floodplain"), std::string::npos) << log.back();
}

// The raster follows the CF conventions: a crs for every grid mapping, each variable's unit
// and name, and GDAL opens the file and each variable without a warning.
TEST(Floodplain, TheRasterIsReadWithoutWarnings) {
  if (!have_program("ncdump") || !have_program("gdalinfo") || !have_program("ogrinfo"))
    GTEST_SKIP() << "ncdump or GDAL not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string nc = r.file("floodplain.nc").string();
  const std::string head = program_output("ncdump -h '" + nc + "'");
  for (const char* text : {"int crs ;", "crs:crs_wkt = \"LOCAL_CS[", ":Conventions = \"CF-1.7\" ;",
                           "water_level:units = \"m\" ;", "depth:units = \"m\" ;",
                           "magnitude_of_velocity:units = \"m s-1\" ;", "direction_of_velocity:units = \"degree\" ;",
                           "maximum_depth:units = \"m\" ;", "maximum_depth:long_name = \"Maximum Depth\" ;",
                           "time_of_peak_h:units = \"hours\" ;", "minimum_water_level:units = \"m\" ;"})
    EXPECT_NE(head.find(text), std::string::npos) << text << "\n" << head;
  const std::string whole = program_output("ogrinfo -ro -so '" + nc + "' 2>&1");
  EXPECT_FALSE(gdal_warned(whole)) << whole;
  for (const char* var : {"water_level", "depth", "magnitude_of_velocity", "direction_of_velocity", "maximum_depth",
                          "minimum_depth", "time_of_peak_h", "time_of_peak_v"}) {
    const std::string info = program_output("gdalinfo 'NETCDF:\"" + nc + "\":" + var + "' 2>&1");
    EXPECT_FALSE(gdal_warned(info)) << var << "\n" << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << var << "\n" << info;
    EXPECT_NE(info.find("Coordinate System is:"), std::string::npos) << var << "\n" << info;
  }
}

// The workspace opens in QGIS as a map: every layer drawn, and no warning about its version.
TEST(Floodplain, TheWorkspaceOpensWithItsLayersShown) {
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = qgis_check("project", "'" + r.file("floodplain.qgs").string() + "'");
  EXPECT_NE(out.find("read True"), std::string::npos) << out;
  EXPECT_EQ(out.find("older version"), std::string::npos) << out;
  EXPECT_EQ(out.find("newer version"), std::string::npos) << out;
  int layers = 0;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("layer ", 0) != 0) continue;
    ++layers;
    EXPECT_NE(l.find("visible True valid True"), std::string::npos) << l;
  }
  EXPECT_GT(layers, 5) << out;
  // The mesh results carry their calendar, so the time controller shows the run's range.
  const std::string mesh =
      qgis_check("mesh", "'" + r.file("floodplain.2dm").string() + "' '" + r.file("floodplain.xmdf").string() + "'");
  EXPECT_NE(mesh.find("group Depth reference 2000-01-01 00:00"), std::string::npos) << mesh;
}

// The flow line of the plot output lies on the cell faces at x = 150 m where it was drawn.
TEST(Floodplain, ThePlotOutputCheckDrawsTheFlowLineWhereItIs) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string po = program_output("ogrinfo -ro -al '" + r.file("check/floodplain_po_check.mif").string() + "'");
  EXPECT_NE(po.find("LINESTRING (150 115,150 5)"), std::string::npos) << po;
  EXPECT_NE(po.find("POINT (105 65)"), std::string::npos) << po;
}

// The check layer's types are those the layer gives, as written: the centre point's "H V"
// with its blank as "_", the flow line's "Q", not padded to the type's full width.
TEST(Floodplain, ThePlotOutputCheckShowsEachTypeAsWritten) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string po = program_output("ogrinfo -ro -al '" + r.file("check/floodplain_po_check.mif").string() + "'");
  std::vector<std::string> types;
  std::istringstream in(po);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  Type (String) = ", 0) == 0) types.push_back(l.substr(18));
  EXPECT_EQ(types, (std::vector<std::string>{"H_V", "Q"})) << po;
}

// Every row of the 2D account books the step's volumes: its in-out is what came in less what
// went out, its error the change of volume less that, and its Q ME the error over all that
// came in and went out.
TEST(Floodplain, TheVolumeAccountAddsWhatCameInAndWentOut) {
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::map<std::string, std::vector<double>> c = csv_columns(r.lines("floodplain_MB2D.csv"));
  ASSERT_TRUE(c.count("Q ME (%)")) << r.text("floodplain_MB2D.csv");
  const std::size_t n = c.at("Time (h)").size();
  ASSERT_GT(n, 50u);
  int counted = 0;
  for (std::size_t k = 0; k < n; ++k) {
    double in = 0, out = 0;
    auto ends = [](const std::string& s, const std::string& e) {
      return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
    };
    for (const auto& [name, values] : c) {
      if (ends(name, " V In")) in += values[k];
      if (ends(name, " V Out")) out += values[k];
    }
    EXPECT_NEAR(c.at("V In-Out")[k], in - out, 1e-3 + 1e-5 * (in + out)) << "row " << k;
    EXPECT_NEAR(c.at("V Err")[k], c.at("dVol")[k] - (in - out), 1e-3 + 1e-5 * (in + out)) << "row " << k;
    if (in + out < 1.0) continue;
    ++counted;
    EXPECT_NEAR(c.at("Q ME (%)")[k], c.at("V Err")[k] / (in + out) * 100.0, 0.01) << "row " << k;
  }
  EXPECT_GT(counted, 50);
}

// The flow runs down the slope to the east: its velocity vectors point along +x, on the mesh
// and in the raster's directions.
TEST(Floodplain, VelocityDownTheSlopePointsEast) {
  if (!have_program("h5dump") || !have_program("ncdump")) GTEST_SKIP() << "h5dump or ncdump not installed";
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> v = h5dump_values(r.file("floodplain.xmdf"), "/floodplain/Temporal/Vector Velocity/Values");
  ASSERT_EQ(v.size(), 13u * 273u * 2u);
  int moving = 0;
  for (std::size_t k = 0; k < 273; ++k) {
    // The corners inside the plain, clear of its edges and their boundary cells; nodes run
    // along rows of 21 corners from the south-west.
    const std::size_t row = k / 21, col = k % 21;
    if (row < 2 || row > 10 || col < 4 || col > 16) continue;
    const double x = v[2 * (6 * 273 + k)], y = v[2 * (6 * 273 + k) + 1];  // at half an hour
    if (std::hypot(x, y) < 0.05) continue;
    ++moving;
    EXPECT_GT(x, std::fabs(y)) << "node " << k + 1 << ": " << x << ", " << y;
  }
  EXPECT_GT(moving, 80);
  const std::vector<double> speed = ncdump_values(r.file("floodplain.nc"), "magnitude_of_velocity");
  const std::vector<double> direction = ncdump_values(r.file("floodplain.nc"), "direction_of_velocity");
  ASSERT_EQ(speed.size(), 13u * 240u);
  ASSERT_EQ(direction.size(), speed.size());
  for (std::size_t k = 6 * 240; k < 7 * 240; ++k)
    if (speed[k] > 0.05) EXPECT_LT(std::fabs(direction[k]), 45.0) << "cell " << k - 6 * 240;
}

// The speed along the axis, as its long profile records it, is the speed of the plot output
// point at the centre of the floodplain at every recorded time.
TEST(Floodplain, TheVelocityProfileMeetsThePointOnIt) {
  const ModelRun& r = floodplain();
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(r.has("floodplain_Axis_V.csv")) << r.console;
  const std::vector<std::string> po = r.lines("floodplain_PO.csv");
  ASSERT_GT(po.size(), 3u);
  std::vector<double> point;
  for (std::size_t k = 2; k < po.size(); ++k) {
    const std::vector<std::string> c = csv_cells(po[k]);
    if (c.size() >= 4) point.push_back(std::strtod(c[3].c_str(), nullptr));  // the Centre's velocity
  }
  ASSERT_EQ(point.size(), 61u);
  const std::vector<std::string> lp = r.lines("floodplain_Axis_V.csv");
  std::vector<std::string> at_centre;
  for (const std::string& l : lp) {
    const std::vector<std::string> c = csv_cells(l);
    if (c.size() > 2 && c[2] == "100.00") at_centre = c;  // 100 m along from x = 5 m
  }
  ASSERT_GE(at_centre.size(), point.size()) << r.text("floodplain_Axis_V.csv");
  const std::size_t first = at_centre.size() - point.size();
  double largest = 0;
  for (std::size_t t = 0; t < point.size(); ++t) {
    const double profile = std::strtod(at_centre[first + t].c_str(), nullptr);
    EXPECT_NEAR(profile, point[t], 0.0011) << "time " << t;
    largest = std::max(largest, point[t]);
  }
  EXPECT_GT(largest, 0.3);
}

// The speed along the axis (y = 65 m, from the inflow's cell at x = 5 m to the level's at
// x = 195 m) is the map's speed of each cell, its end cells too (whose outer faces carry no
// water of the domain's), at half an hour and at its maximum; on the classic scheme and the
// grid solver. The grid solver's profile records its extremes at the plot-output times only,
// where its speed map keeps those of every step, so only its times are compared.
struct ProfileCase {
  const char* name;
  const char* control;  // written beside floodplain.kcf: the scheme's lines before its own
  const char* scheme;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class FloodplainProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(FloodplainProfile, TheSpeedProfileTakesTheMapsSpeedToItsEnds) {
  const ProfileCase& c = GetParam();
  const fs::path dir = scratch_dir() / "floodplain";
  fs::copy(data_dir() / "floodplain", dir, fs::copy_options::recursive);
  write_text(dir / (std::string(c.control) + ".kcf"), std::string(c.scheme) + read_text(dir / "floodplain.kcf"));
  const ModelRun r = run_model_in(dir, std::string(c.control) + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string name = c.control;
  const std::vector<std::string> lp = r.lines(name + "_Axis_V.csv");
  ASSERT_EQ(lp.size(), 21u) << r.text(name + "_Axis_V.csv");
  const std::vector<std::string> head = csv_cells(lp[0]);
  const std::size_t half_hour = std::find(head.begin(), head.end(), "0.5000") - head.begin();
  ASSERT_LT(half_hour, head.size()) << lp[0];
  const AscGrid at_half = read_asc(r.file("grids/" + name + "_V_000_30.asc"));
  const AscGrid highest = read_asc(r.file("grids/" + name + "_V_Max.asc"));
  const bool classic = std::string(c.scheme).empty();
  for (std::size_t k = 1; k < lp.size(); ++k) {
    const std::vector<std::string> cells = csv_cells(lp[k]);
    const double x = 5.0 + 10.0 * static_cast<double>(k - 1);
    EXPECT_NEAR(std::stod(cells[half_hour]), at_half.at(x, 65.0), 0.0011) << "x = " << x;
    if (classic) EXPECT_NEAR(std::stod(cells[4]), highest.at(x, 65.0), 0.0011) << "x = " << x;
  }
  // The end cells are as fast as their neighbours, not half as fast.
  const std::vector<std::string> first = csv_cells(lp[1]), second = csv_cells(lp[2]);
  EXPECT_GT(std::stod(first[half_hour]), 0.9 * std::stod(second[half_hour]));
}

INSTANTIATE_TEST_SUITE_P(Schemes, FloodplainProfile,
                         ::testing::Values(ProfileCase{"Classic", "classic", ""},
                                           ProfileCase{"GridSolver", "grid",
                                                       "Solution Scheme == VELIX\nVELIX DP Check == OFF\n"
                                                       "Hardware == CPU\nCPU Threads == 1\n"}),
                         [](const ::testing::TestParamInfo<ProfileCase>& i) { return std::string(i.param.name); });

// The energy level and the rainfall rate as well: the energy's maximum is at least the level's
// and every output time's energy, and the rainfall grids hold the storm's rates.
TEST(Floodplain, EnergyMaximaAndRainfallRates) {
  const ModelRun r = run_model("floodplain", "derived.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Run Finished"), std::string::npos) << r.console;
  const AscGrid e_max = read_asc(r.file("grids/derived_E_Max.asc"));
  const AscGrid h_max = read_asc(r.file("grids/derived_h_Max.asc"));
  ASSERT_EQ(e_max.v.size(), 240u);
  for (std::size_t k = 0; k < 240; ++k) EXPECT_GE(e_max.v[k], h_max.v[k] - 1e-3) << k;
  expect_bounds(time_grids(r, "derived", "E"), e_max, nullptr, "E");
  // 4 mm over the first quarter hour, 2 mm over the second, then none, on every cell the
  // solver computes (the level boundary's cells on the east edge hold their level).
  const std::vector<AscGrid> rain = time_grids(r, "derived", "RFR");
  for (std::size_t s = 1; s < rain.size(); ++s) {
    const double rate = s < 3 ? 16.0 : s < 6 ? 8.0 : 0.0;
    ASSERT_EQ(rain[s].v.size(), 240u);
    for (std::size_t k = 0; k < 240; ++k)
      if (k % 20 != 19) EXPECT_NEAR(rain[s].v[k], rate, 1e-3) << "output " << s << " cell " << k;
  }
}

// The Z4 hazard category of depth d and speed V: 0 dry, 1 up to 0.3 m and 0.38 m/s, 2 up to
// 0.6 m and 0.8 m/s below 0.64 V + d = 0.82, 3 up to 1.2 m and 1.5 m/s below 0.69 V + d =
// 1.38, 4 beyond. `near` is set where a limit lies within the grids' rounding.
int z4_category(double v, double d, bool& near) {
  const double s = std::fabs(v);
  near = d < 0.0015;
  for (double gap : {d - 0.3, s - 0.38, d - 0.6, s - 0.8, 0.64 * s + d - 0.82, d - 1.2, s - 1.5, 0.69 * s + d - 1.38})
    near = near || std::fabs(gap) < 0.0015;
  if (d <= 0.0) return 0;
  if (d <= 0.3 && s <= 0.38) return 1;
  if (d <= 0.6 && s <= 0.8 && 0.64 * s + d <= 0.82) return 2;
  if (d <= 1.2 && s <= 1.5 && 0.69 * s + d <= 1.38) return 3;
  return 4;
}

// The hazard map says what the depth and speed maps show: each cell's Z4 category at every
// output time is that of its depth and speed, on a smoother floodplain whose shallow flow
// is fast enough to put cells between the sloping limit 0.64 V + d and its mirror 0.64 d + V;
// dry ground is category 0 and the maximum is at least every output time's category.
TEST(Floodplain, HazardCategoriesFollowTheDepthAndSpeed) {
  const ModelRun r = run_model("floodplain", "hazard.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<AscGrid> z = time_grids(r, "hazard", "Z4"), d = time_grids(r, "hazard", "d"),
                             v = time_grids(r, "hazard", "V");
  const AscGrid z_max = read_asc(r.file("grids/hazard_Z4_Max.asc"));
  ASSERT_EQ(z_max.v.size(), 240u);
  int compared = 0, between = 0;
  for (std::size_t t = 0; t < z.size(); ++t) {
    ASSERT_EQ(z[t].v.size(), 240u) << t;
    for (std::size_t k = 0; k < 240; ++k) {
      EXPECT_GE(z_max.v[k], z[t].v[k]) << "output " << t << " cell " << k;
      bool near = false;
      const int category = z4_category(v[t].v[k], d[t].v[k], near);
      if (t == 0) EXPECT_EQ(z[t].v[k], 0.0) << "dry at the start, cell " << k;
      if (near) continue;
      ++compared;
      EXPECT_EQ(z[t].v[k], category) << "output " << t << " cell " << k << ": d " << d[t].v[k] << " V " << v[t].v[k];
      const double s = std::fabs(v[t].v[k]), depth = d[t].v[k];
      if (category >= 2 && depth <= 0.6 && s <= 0.8 && (0.64 * s + depth <= 0.82) != (0.64 * depth + s <= 0.82))
        ++between;
    }
  }
  EXPECT_GT(compared, 2500);
  EXPECT_GT(between, 10);
}

}  // namespace
}  // namespace kivran::testing
