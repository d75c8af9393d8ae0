// The example models as a new user runs them, in a fresh folder, with their results read
// back the way a viewer reads them: every file a run writes opened by the outside reader of
// its kind, the console's file trace, each XMDF time step's extremes (which a mesh viewer
// takes as the colour range of that step), and the time columns and times of peak.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "model_run.h"
#include "outside_readers.h"
#include "result_readers.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

// A copy of one of the examples beside the sources, run with the console program.
ModelRun run_example(const std::string& example, const std::string& control_file, const std::string& switches) {
  const fs::path dir = scratch_dir() / example;
  fs::copy(fs::path(KIVRAN_SOURCE_ROOT) / "examples" / example, dir, fs::copy_options::recursive);
  return run_model_in(dir, control_file, switches);
}

const ModelRun& demo() {
  static const ModelRun r = run_example("demo_2d", "demo.kcf", "-b");
  return r;
}

// In a fresh folder the check folder is made on the way: the trace says the layer opened,
// and no line says it could not.
TEST(ExampleResults, AFreshFolderOpensEveryFileWithoutAFailedTrace) {
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  EXPECT_EQ(r.console.find("Can't Open"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("check/demo_input_layers.mif...OK.  File Unit:"), std::string::npos) << r.console;
  EXPECT_EQ(r.text("demo.klf").find("Can't Open"), std::string::npos);
}

// The minimum speed of the ASCII grid is the netCDF raster's, cell by cell: the vector
// velocity and the velocity magnitude share the grid file, and a cell that was dry at its
// lowest level has no speed in either. The demo starts dry, so every cell's minimum depth
// and speed are 0, beside a wet neighbour's flow too.
TEST(ExampleResults, TheGridsMinimumSpeedIsTheRastersCellByCell) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  const AscGrid g = read_asc(r.file("grids/demo_V_Min.asc"));
  const std::vector<double> nc = ncdump_values(r.file("demo.nc"), "minimum_magnitude_velocity");
  ASSERT_EQ(g.cols, 20);
  ASSERT_EQ(g.rows, 12);
  ASSERT_EQ(nc.size(), g.v.size());
  const AscGrid d = read_asc(r.file("grids/demo_d_Min.asc"));
  ASSERT_EQ(d.v.size(), g.v.size());
  for (int row = 0; row < g.rows; ++row)
    for (int col = 0; col < g.cols; ++col) {
      // The raster's rows run north from the south edge; the grid's from the north.
      const std::size_t a = static_cast<std::size_t>(row * g.cols + col);
      const double n = nc[static_cast<std::size_t>((g.rows - 1 - row) * g.cols + col)];
      EXPECT_NEAR(g.v[a], n, 1e-4) << "row " << row << " column " << col;
      EXPECT_EQ(d.v[a], 0.0) << "row " << row << " column " << col;
      EXPECT_EQ(g.v[a], 0.0) << "row " << row << " column " << col;
    }
}

// A table of a run without rows is one a reader opens, with its heading: the list of plot
// objects of a model without plot output, and the messages tables of the engine and of the
// advection-dispersion module below their headings, a row a message (the floodplain's
// WARNING 0307 of its missing projection and 2317 of its rain; the module's WARNING 4005 of
// its dye's high dispersion).
TEST(ExampleResults, TablesOfARunHaveTheirHeadings) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const struct {
    const char* model;
    const char* kcf;
    const char* table;
    const char* fields;
    int rows;
  } tables[] = {
      {"floodplain_formats", "formats.kcf", "plot/gis/formats_PLOT.csv", "ID Type Source Geometry", 0},
      {"floodplain_formats", "formats.kcf", "formats_messages.csv",
       "Number Class X Y Message Detail_1 Detail_2 Detail_3 Wiki_Link", 2},
      {"ad_flume", "flume.kcf", "flume_AD_messages.csv",
       "Number Class X Y Message Detail_1 Detail_2 Detail_3 Wiki_Link", 1},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    const fs::path dir = scratch_dir() / (std::string("tables_") + std::to_string(&t - tables));
    fs::copy(data_dir() / t.model, dir, fs::copy_options::recursive);
    const ModelRun r = run_model_in(dir, t.kcf, "-b -nmb -t");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string info = program_output("ogrinfo -ro -al -so '" + r.file(t.table).string() + "' 2>&1");
    EXPECT_FALSE(gdal_complained(info)) << info;
    std::istringstream names(t.fields);
    for (std::string f; names >> f;) EXPECT_NE(info.find("\n" + f + ": String"), std::string::npos) << f << "\n" << info;
    EXPECT_NE(info.find("Feature Count: " + std::to_string(t.rows) + "\n"), std::string::npos) << info;
  }
}

// Rows of a dataset's Values, n values a row.
std::vector<std::vector<double>> rows_of(const std::vector<double>& values, std::size_t n) {
  std::vector<std::vector<double>> rows;
  for (std::size_t at = 0; n > 0 && at + n <= values.size(); at += n)
    rows.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(at), values.begin() + static_cast<std::ptrdiff_t>(at + n));
  return rows;
}

// Each step's minimum and maximum are that step's own: the depth's and speed's the extremes
// of the step's values, the level's between the step's highest wet level and its highest
// value (never a higher one of an earlier step, as a running maximum would keep after the
// water has fallen).
TEST(ExampleResults, EachXmdfStepCarriesItsOwnExtremes) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  const fs::path x = r.file("demo.xmdf");
  const std::size_t points = h5dump_values(x, "/demo/Temporal/Depth/Values").size() /
                             std::max<std::size_t>(h5dump_values(x, "/demo/Temporal/Depth/Times").size(), 1);
  ASSERT_GT(points, 0u);
  for (const char* name : {"Depth", "Velocity"}) {
    const std::string g = std::string("/demo/Temporal/") + name + "/";
    const auto rows = rows_of(h5dump_values(x, g + "Values"), points);
    const std::vector<double> lo = h5dump_values(x, g + "Mins"), hi = h5dump_values(x, g + "Maxs");
    ASSERT_EQ(rows.size(), hi.size()) << name;
    ASSERT_EQ(rows.size(), lo.size()) << name;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_NEAR(hi[k], *std::max_element(rows[k].begin(), rows[k].end()), 1e-4) << name << " step " << k;
      EXPECT_NEAR(lo[k], *std::min_element(rows[k].begin(), rows[k].end()), 1e-4) << name << " step " << k;
    }
  }
  const auto level = rows_of(h5dump_values(x, "/demo/Temporal/Water Level/Values"), points);
  const auto depth = rows_of(h5dump_values(x, "/demo/Temporal/Depth/Values"), points);
  const std::vector<double> hi = h5dump_values(x, "/demo/Temporal/Water Level/Maxs");
  const std::vector<double> lo = h5dump_values(x, "/demo/Temporal/Water Level/Mins");
  ASSERT_EQ(level.size(), hi.size());
  ASSERT_EQ(level.size(), depth.size());
  int wet_steps = 0;
  for (std::size_t k = 0; k < level.size(); ++k) {
    double wet_high = -1e30;
    for (std::size_t p = 0; p < points; ++p)
      if (depth[k][p] > 0.0) wet_high = std::max(wet_high, level[k][p]);
    EXPECT_LE(lo[k], hi[k]) << "step " << k;
    EXPECT_LE(hi[k], *std::max_element(level[k].begin(), level[k].end()) + 1e-4) << "step " << k;
    if (wet_high < -1e29) continue;
    ++wet_steps;
    EXPECT_GE(hi[k], wet_high - 1e-4) << "step " << k;
  }
  EXPECT_GT(wet_steps, 5);
  // The minima are in their own folder, one step each with a value at every point.
  const std::string tree = program_output("h5dump -n '" + x.string() + "'");
  for (const char* q : {"Depth", "Velocity", "Vector Velocity", "Water Level"}) {
    EXPECT_NE(tree.find(std::string("group      /demo/Minimums/") + q + "\n"), std::string::npos) << q << tree;
    EXPECT_EQ(h5dump_values(x, std::string("/demo/Minimums/") + q + "/Times").size(), 1u) << q;
  }
  EXPECT_EQ(h5dump_values(x, "/demo/Minimums/Water Level/Values").size(), points);
  for (std::size_t at = 0; (at = tree.find("group      /demo/", at)) != std::string::npos; ++at) {
    const std::string folder = tree.substr(at + 17, tree.find_first_of("/\n", at + 17) - at - 17);
    EXPECT_TRUE(folder == "Temporal" || folder == "Maximums" || folder == "Minimums" || folder == "Times") << folder;
  }
  // The level falls from its peak at the sixth step: the last step's maximum is below it.
  EXPECT_LT(hi.back(), *std::max_element(hi.begin(), hi.end()) - 0.01);
}

// A vertex of the mesh peaks within the times of the cells around it, its speed as its level:
// the demo's vertices on the outlet's edge too, where the faces along the vertex's lines carry
// no flow (the cells' times of peak from their grids, the vertices' from the XMDF file).
TEST(ExampleResults, EveryVertexPeaksWithinTheCellsAroundIt) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  std::vector<std::pair<double, double>> nodes;
  for (const std::string& l : r.lines("demo.2dm")) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    double x = 0, y = 0;
    in >> id >> x >> y;
    nodes.emplace_back(x, y);
  }
  ASSERT_EQ(nodes.size(), 273u);  // the corners of 20 by 12 cells
  for (const char* q : {"h", "V"}) {
    const std::vector<double> peak = h5dump_values(r.file("demo.xmdf"), std::string("/demo/Times/Time of Peak ") + q + "/Values");
    const AscGrid cells = read_asc(r.file(std::string("grids/demo_TMax_") + q + ".asc"));
    ASSERT_EQ(peak.size(), nodes.size()) << q;
    int checked = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      double lo = 1e30, hi = -1e30;
      for (const double dx : {-5.0, 5.0})
        for (const double dy : {-5.0, 5.0}) {
          const double t = cells.at(nodes[k].first + dx, nodes[k].second + dy);
          if (t <= -900.0) continue;
          lo = std::min(lo, t), hi = std::max(hi, t);
        }
      if (lo > hi) continue;
      ++checked;
      EXPECT_GE(peak[k], lo - 1e-3) << q << " at " << nodes[k].first << "," << nodes[k].second;
      EXPECT_LE(peak[k], hi + 1e-3) << q << " at " << nodes[k].first << "," << nodes[k].second;
    }
    EXPECT_EQ(checked, 273) << q;
  }
}

// The 1D time-series layers of a creek recorded every two seconds: each time column has a
// name of its own (hundredths of an hour would name the first columns t0_00 alike), so a
// reader takes the columns as written.
TEST(ExampleResults, TimeColumnsOfShortIntervalsHaveNamesOfTheirOwn) {
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  std::string control = read_text(dir / "model/creek.kcf");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"End Time == 1", "End Time == 0.02"},
                                 {"Time Series Output Interval == 60", "Time Series Output Interval == 1"}})
    control.replace(control.find(from), from.size(), to);
  write_text(dir / "model/short.kcf", control);
  const ModelRun r = run_model_in(dir / "model", "short.kcf", "-b");
  ASSERT_TRUE(finished_clean(r));
  for (const char* kind : {"TS", "TSF", "TSL", "TSMB"}) {
    const std::string layer = std::string("results/short_") + kind + ".mif";
    std::vector<std::string> times;
    for (const std::string& l : r.lines(layer))
      if (l.rfind("  t", 0) == 0) times.push_back(l.substr(2, l.find(' ', 2) - 2));
    ASSERT_GT(times.size(), 30u) << layer;
    EXPECT_EQ(std::set<std::string>(times.begin(), times.end()).size(), times.size()) << layer;
    EXPECT_EQ(times[0], "t0_0000") << layer;
    EXPECT_EQ(times[1], "t0_0006") << layer;  // two seconds
    if (!have_program("ogrinfo")) continue;
    const std::string info = program_output("ogrinfo -ro -so -al '" + r.file(layer).string() + "' 2>&1");
    EXPECT_EQ(info.find("_1:"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find("t0_0006: "), std::string::npos) << info;
  }
}

// The water-level lines across the creek's culvert take the time of their channel's peak
// velocity, as the 1D maxima give it (CUL1 at 0.5131 h in _1d_Cmx.csv), not 0.
TEST(ExampleResults, WaterLevelLinesTakeTheirChannelsTimeOfPeakVelocity) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("one_d_creek", "model/xmdf_wll.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string info = r.text("model/results/xmdf_wll.2dm.info");
  const std::size_t at = info.find("Number 1D WLL Nodes == ");
  ASSERT_NE(at, std::string::npos) << info;
  const std::size_t n_wll = std::stoul(info.substr(at + 23));
  ASSERT_EQ(n_wll, 15u);
  const std::vector<double> peak =
      h5dump_values(r.file("model/results/xmdf_wll.xmdf"), "/xmdf_wll/Times/Time of Peak V/Values");
  ASSERT_GT(peak.size(), n_wll);
  const std::string cmx = line_starting(r.lines("model/results/plot/csv/xmdf_wll_1d_Cmx.csv"), "     2,\"CUL1\"");
  ASSERT_FALSE(cmx.empty());
  const double culvert = std::stod(cmx.substr(cmx.rfind(',') + 1));
  EXPECT_NEAR(culvert, 0.5131, 1e-4);
  for (std::size_t k = peak.size() - n_wll; k < peak.size(); ++k) EXPECT_NEAR(peak[k], culvert, 1e-3) << k;
}

// Every model of the table run in a fresh folder, each file it wrote opened by the outside
// reader of its kind: no reader fails or warns. The workspace opens in QGIS with every map
// layer valid and drawn in the colour its symbol has in the file, and the mesh opens with
// its results. The check-only runs' files open the same way.
struct ReaderCase {
  const char* name;
  const char* model;       // a folder of tests/models, or of examples/ when `example`
  bool example;
  const char* folder;      // the control file's folder inside the copy
  const char* control;     // the control file written there ("" keeps the model's own)
  const char* base;        // the control file the run reads (its name without .kcf)
  const char* switches;
  std::vector<std::pair<std::string, std::string>> edits;  // of the base control file
  const char* view = "";   // the extent the workspace opens on: the 2D model's
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ReaderCase>& reader_cases() {
  static const std::vector<ReaderCase> cases = {
      {"Demo", "demo_2d", true, ".", "", "demo", "-b", {}, "0.000 0.000 200.000 120.000"},
      {"DemoChecked", "demo_2d", true, ".", "", "demo", "-b -t", {}, "0.000 0.000 200.000 120.000"},
      {"FloodplainGridSolver", "ea_test4", true, ".", "readers", "ea_test4", "-b",
       {{"Map Output Format == ASC", "Map Output Format == ASC NC XMDF"}, {"End Time == 5", "End Time == 1"}},
       "0.000 0.000 2000.000 1000.000"},
      {"FloodplainGridSolverChecked", "ea_test4", true, ".", "readers", "ea_test4", "-b -t",
       {{"Map Output Format == ASC", "Map Output Format == ASC NC XMDF"}}, "0.000 0.000 2000.000 1000.000"},
      {"Quadtree", "qt_floodplain", false, ".", "readers", "short", "-b",
       {{"Map Output Format == ASC", "Map Output Format == ASC XMDF"}}, "0.000 0.000 2000.000 1000.000"},
      {"CreekWithLevelLines", "one_d_creek", false, "model", "", "xmdf_wll", "-b -nmb", {}},
      // A channel beside a basin under rain with its hazard and time outputs on the mesh, on
      // each scheme.
      {"ChannelBasin", "channel_basin", false, ".", "", "classic", "-b -nmb", {}},
      {"ChannelBasinGridSolver", "channel_basin", false, ".", "", "grid", "-b -nmb", {}},
      {"ChannelBasinQuadtree", "channel_basin", false, ".", "", "qt", "-b -nmb", {}},
      // An output zone with its own mesh, XMDF, .dat, Blue Kenue, flood viewer and binary grid
      // files, checked only.
      {"FormatsZoneChecked", "floodplain_formats", false, ".", "", "formats", "-b -t", {}},
  };
  return cases;
}

// The files under `dir`, relative to it.
std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// What the reader of the file's kind said against it; "" when it opened the file cleanly or
// the kind has no outside reader.
std::string reader_complaints(const fs::path& f) {
  const std::string ext = f.extension().string();
  if (ext == ".nc") return netcdf_complaints(f);
  if (ext == ".xmdf") return xmdf_complaints(f, f.stem().string());
  if ((ext == ".asc" || ext == ".flt") && have_program("gdalinfo")) {
    const std::string out = program_output("gdalinfo '" + f.string() + "' 2>&1");
    return gdal_complained(out) || out.find("Size is") == std::string::npos ? out : std::string();
  }
  if ((ext == ".mif" || ext == ".shp" || ext == ".csv") && have_program("ogrinfo") && fs::file_size(f) > 0) {
    const std::string out = program_output("ogrinfo -ro -so -al '" + f.string() + "' 2>&1");
    return gdal_complained(out) || out.find("Layer name:") == std::string::npos ? out : std::string();
  }
  return {};
}

// The colour of the first symbol layer of each map layer of a project, by layer name.
std::map<std::string, std::string> project_colours(const std::string& qgs) {
  std::map<std::string, std::string> out;
  for (std::size_t at = 0; (at = qgs.find("<layername>", at)) != std::string::npos;) {
    const std::size_t end = qgs.find("</layername>", at);
    std::string name = qgs.substr(at + 11, end - at - 11);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}})
      for (std::size_t k; (k = name.find(from)) != std::string::npos;) name.replace(k, from.size(), to);
    const std::size_t colour = qgs.find(R"(<prop k="color" v=")", end);
    if (colour != std::string::npos && colour < qgs.find("</maplayer>", end)) {
      const std::string v = qgs.substr(colour + 19, qgs.find('"', colour + 19) - colour - 19);
      out[name] = v.substr(0, v.rfind(','));  // without the alpha
    }
    at = end;
  }
  return out;
}

class OutsideReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(OutsideReaders, OpenEveryFileARunWrites) {
  const ReaderCase& c = GetParam();
  const fs::path dir = scratch_dir() / c.model;
  const fs::path from = c.example ? fs::path(KIVRAN_SOURCE_ROOT) / "examples" / c.model : data_dir() / c.model;
  fs::copy(from, dir, fs::copy_options::recursive);
  const fs::path folder = dir / c.folder;
  std::string control = std::string(c.base) + ".kcf";
  if (*c.control != '\0') {
    std::string text = read_text(folder / control);
    for (const auto& [old_text, new_text] : c.edits) {
      const std::size_t at = text.find(old_text + "\n");
      ASSERT_NE(at, std::string::npos) << old_text;
      text.replace(at, old_text.size(), new_text);
    }
    control = std::string(c.control) + ".kcf";
    write_text(folder / control, text);
  }
  const std::set<std::string> inputs = files_under(dir);
  const ModelRun r = run_model_in(folder, control, c.switches);
  ASSERT_EQ(r.status, 0) << r.console;
  int opened = 0;
  std::vector<fs::path> meshes, projects;
  for (const std::string& rel : files_under(dir)) {
    if (inputs.count(rel)) continue;
    const fs::path f = dir / rel;
    EXPECT_EQ(reader_complaints(f), "") << rel;
    const std::string ext = f.extension().string();
    opened += ext == ".nc" || ext == ".xmdf" || ext == ".asc" || ext == ".mif" || ext == ".csv";
    if (ext == ".2dm") meshes.push_back(f);
    if (ext == ".qgs") projects.push_back(f);
    // An empty file is no file of any kind a reader opens (a table without rows has its
    // heading).
    if (ext != ".mid" && ext != ".log") EXPECT_GT(fs::file_size(f), 0u) << rel;
  }
  EXPECT_GT(opened, 5);
  ASSERT_EQ(projects.size(), 1u);
  if (!have_qgis()) return;
  const std::string report = qgis_check("project", "'" + projects[0].string() + "'");
  EXPECT_NE(report.find("read True"), std::string::npos) << report;
  // The view opens on the model, not on the labels of the messages beside it.
  if (*c.view != '\0') EXPECT_NE(report.find(std::string("view ") + c.view + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("view "), std::string::npos) << report;
  EXPECT_EQ(report.find("logged"), std::string::npos) << report;
  const std::map<std::string, std::string> colours = project_colours(read_text(projects[0]));
  int layers = 0;
  std::istringstream in(report);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("layer ", 0) != 0) continue;
    ++layers;
    const std::size_t at = l.find(" visible ");
    const std::string name = l.substr(6, at - 6);
    EXPECT_NE(l.find("visible True valid True"), std::string::npos) << l;
    ASSERT_TRUE(colours.count(name)) << name;
    EXPECT_EQ(l.substr(l.rfind(' ') + 1), colours.at(name)) << l;
  }
  EXPECT_EQ(layers, static_cast<int>(colours.size())) << report;
  // Each mesh opens, and so does each results file written for it (its .xmdf and its .dat
  // files), with its datasets; a check-only run writes its .xmdf alone, with no step and so
  // no dataset yet.
  const bool checked = std::string(c.switches).find("-t") != std::string::npos;
  for (const fs::path& mesh : meshes) {
    EXPECT_NE(qgis_check("mesh", "'" + mesh.string() + "'").find("valid True"), std::string::npos) << mesh;
    std::vector<fs::path> results;
    for (const auto& e : fs::directory_iterator(mesh.parent_path())) {
      const std::string name = e.path().filename().string(), stem = mesh.stem().string();
      if (name == stem + ".xmdf" || (name.rfind(stem + "_", 0) == 0 && e.path().extension() == ".dat"))
        results.push_back(e.path());
    }
    for (const fs::path& f : results) {
      const std::string out = qgis_check("mesh", "'" + mesh.string() + "' '" + f.string() + "'");
      if (checked) {
        EXPECT_EQ(f.extension(), ".xmdf") << f;
        EXPECT_NE(out.find("dataset added False"), std::string::npos) << f << out;
        continue;
      }
      EXPECT_NE(out.find("dataset added True"), std::string::npos) << f << out;
      if (f.extension() != ".xmdf") continue;
      // The minima, one step beside the temporal group of their quantity's name (the reader
      // files every folder but the maxima under the dataset's own name), show the faces the
      // maxima show: every face where the water has been.
      std::vector<std::pair<std::string, int>> groups;
      std::map<std::pair<std::string, int>, std::string> first_inactive;
      std::istringstream lines(out);
      for (std::string l; std::getline(lines, l);) {
        if (l.rfind("group ", 0) != 0) continue;
        const std::size_t s = l.find(" steps "), t = l.find(" step 0 time ");
        if (s != std::string::npos) groups.emplace_back(l.substr(6, s - 6), std::stoi(l.substr(s + 7)));
        if (t != std::string::npos && !groups.empty())
          first_inactive[groups.back()] = l.substr(l.find(" inactive ") + 10);
      }
      int minima = 0;
      for (const auto& g : groups) {
        if (g.second != 1 || g.first.find('/') != std::string::npos) continue;
        const bool temporal = std::any_of(groups.begin(), groups.end(), [&](const auto& o) {
          return o.first == g.first && o.second > 1;
        });
        const auto maximum = first_inactive.find({g.first + "/Maximums", 1});
        if (!temporal || maximum == first_inactive.end()) continue;
        ++minima;
        EXPECT_EQ(first_inactive[g], maximum->second) << g.first << "\n" << out;
      }
      // The solver libraries track maxima only: their runs write no minima.
      const std::string text = read_text(folder / control);
      if (text.find("Solution Scheme == VELIX") != std::string::npos)
        EXPECT_EQ(minima, 0) << out;
      else if (text.find("Maximums and Minimums == ON") != std::string::npos)
        EXPECT_GE(minima, 3) << out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, OutsideReaders, ::testing::ValuesIn(reader_cases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
