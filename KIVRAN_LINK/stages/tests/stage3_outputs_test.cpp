// The end of set-up stage 3 on a real model folder: the one-domain model of 6 rows (along y)
// by 9 columns (along x) runs through stage 1, stage s2 and stage 3 with the real geometry,
// boundary, start-state and check-layer code, and ends as a check-only run. Its ZC is 5
// except the cell of row 2, column 7 (raised to 7.25, material 2); the cell of row 5,
// column 2 is inactive. Only passes 2 and 3 stand in.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "cell_selection/po_regions.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/units.h"
#include "output_formats/output_zone_cells.h"
#include "stage3_fixture.h"
#include "stages/setup_s3_outputs.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

// ogrinfo's listing of the features of `layer` that match `where`.
std::string ogr_features(const fs::path& layer, const std::string& where) {
  const std::string cmd = "ogrinfo -q -al -where \"" + where + "\" \"" + layer.string() + "\" 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

bool have_ogrinfo() { return std::system("ogrinfo --version > /dev/null 2>&1") == 0; }

// Stages 1, s2 and 3 as a check-only batch run with every installed step; a test's hook
// may adjust the stage's services.
class Stage3Outputs : public Stage3ModelTest {
 protected:
  Stage3Outputs() : Stage3ModelTest("init2d_model") {
    installed_steps_ = true;
    command_options_ = {"-t", "-b"};
  }
  void SetUp() override {
    Stage3ModelTest::SetUp();
    // Rows from the north: the raised cell is the fifth row down, the inactive one the second.
    std::ofstream(model_dir() / "z.asc") << "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\n"
                                            "NODATA_value -9999\n"
                                         << grid_rows(5, 7, "7.25", "5");
    std::ofstream(model_dir() / "code.asc") << "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\n"
                                               "NODATA_value -9999\n"
                                            << grid_rows(2, 2, "0", "1");
    append("model.kgc", "Read Grid Zpt == z.asc\nRead Grid Code == code.asc\n");
  }

  // Six rows of nine values, `odd` at (row from the north, column), `fill` elsewhere.
  static std::string grid_rows(int row, int col, const std::string& odd, const std::string& fill) {
    std::string s;
    for (int r = 1; r <= 6; ++r) {
      for (int c = 1; c <= 9; ++c) s += (r == row && c == col ? odd : fill) + (c < 9 ? " " : "\n");
    }
    return s;
  }
};

TEST_F(Stage3Outputs, CheckOnlyRunEndsWithItsSummaryAndCheckLayers) {
  run_stages();
  const std::string text = out_.str();
  EXPECT_EQ(check_only_, kTrue4);
  EXPECT_NE(text.find("Writing any remaining check files..."), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished writing any remaining check files"), std::string::npos) << text;
  EXPECT_NE(text.find("Zpts range from 5.000 to 7.250 m."), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished.  All active Zpt values are within Zpt Range Check."), std::string::npos)
      << text;
  // The classic scheme keeps its full windows.
  EXPECT_EQ(text.find("Isolating redundant perimeter"), std::string::npos) << text;
  EXPECT_NE(text.find("No check DEMs requested."), std::string::npos) << text;
  EXPECT_NE(text.find("-t option specified: Testing of input only."), std::string::npos) << text;
  // The block size of buffered check files is back to the default.
  EXPECT_EQ(core::exit_state().output_block_size, 0);

  const std::string ksf = read_text(model_dir() / "model.ksf");
  EXPECT_NE(ksf.find("Solution Scheme == Classic\nHardware == CPU\n"), std::string::npos) << ksf;
  EXPECT_TRUE(ksf.ends_with("Simulation Start Test == SUCCESSFUL\n")) << ksf;
  EXPECT_NE(read_text(model_dir() / "_ KIVRAN Simulations.log").find("   Tested OK: model   model.kcf   "),
            std::string::npos);
  // 54 cells, one inactive.
  EXPECT_EQ(rs::run_report_data().total_cells, 54);
  EXPECT_EQ(rs::run_report_data().active_cells, 53);
  for (const char* layer : {"model_grd_check.mif", "model_zpt_check.mif", "model_uvpt_check.mif"})
    EXPECT_TRUE(fs::exists(model_dir() / "check" / layer)) << layer;
}

TEST_F(Stage3Outputs, CheckFilesSwitchedOffSkipTheRemainingCheckFiles) {
  add_command("Write Check Files == OFF");
  run_stages();
  const std::string text = out_.str();
  EXPECT_EQ(text.find("Writing any remaining check files..."), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(model_dir() / "check" / "model_grd_check.mif"));
  EXPECT_NE(text.find("-t option specified: Testing of input only."), std::string::npos) << text;
}

TEST_F(Stage3Outputs, UserZoneLayersCarryTheZoneNameAndItsCellsOnly) {
  // The zone's region covers columns 6 to 9 of rows 1 to 3 (x 50..90, y 0..30).
  std::ofstream(model_dir() / "2d_oz_town_R.mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                                                "Columns 1\n  Name Char(20)\nData\n\nRegion 1\n  5\n"
                                                "50 0\n90 0\n90 30\n50 30\n50 0\n";
  std::ofstream(model_dir() / "2d_oz_town_R.mid") << "\"Town\"\n";
  add_command("Model Output Zones == Town");
  add_command("Define Output Zone == Town");
  add_command("  Read GIS Output Zone == 2d_oz_town_R.mif");
  add_command("  Write Check Files Include == GRD");
  add_command("End Define");
  run_stages();
  const std::string text = out_.str();
  const fs::path town = model_dir() / "check" / "model_grd_check_{Town}.mif";
  ASSERT_TRUE(fs::exists(town)) << text;
  EXPECT_FALSE(fs::exists(model_dir() / "check" / "model_zpt_check_{Town}.mif")) << text;
  EXPECT_TRUE(fs::exists(model_dir() / "check" / "model_zpt_check.mif")) << text;
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  const std::string all = ogr_features(town, "n > 0");
  std::size_t n = 0;
  for (std::size_t at = all.find("OGRFeature("); at != std::string::npos;
       at = all.find("OGRFeature(", at + 1))
    ++n;
  EXPECT_EQ(n, 12u) << all;
  EXPECT_NE(ogr_features(town, "n = 3 AND m = 6").find("OGRFeature("), std::string::npos);
  EXPECT_EQ(ogr_features(town, "n = 4 AND m = 6").find("OGRFeature("), std::string::npos);
}

TEST_F(Stage3Outputs, CheckLayersHoldTheCellsValuesAtTheirPlaces) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  run_stages();
  const fs::path check = model_dir() / "check";
  // Row 2, column 7: the raised cell of material 2 (region corners at x 60..70, y 10..20).
  const std::string cell = ogr_features(check / "model_grd_check.mif", "n = 2 AND m = 7");
  EXPECT_NE(cell.find("Code (Integer) = 1"), std::string::npos) << cell;
  EXPECT_NE(cell.find("Material (Integer) = 2"), std::string::npos) << cell;
  EXPECT_NE(cell.find("ZC (Real) = 7.25"), std::string::npos) << cell;
  EXPECT_NE(cell.find("POLYGON ((70 20,70 10,60 10,60 20,70 20))"), std::string::npos) << cell;
  // Its neighbour along the row keeps the common values.
  const std::string next = ogr_features(check / "model_grd_check.mif", "n = 2 AND m = 8");
  EXPECT_NE(next.find("Material (Integer) = 1"), std::string::npos) << next;
  EXPECT_NE(next.find("ZC (Real) = 5"), std::string::npos) << next;
  // The inactive cell (row 5, column 2) is not drawn.
  EXPECT_EQ(ogr_features(check / "model_grd_check.mif", "n = 5 AND m = 2").find("OGRFeature"),
            std::string::npos);

  // The cell's centre point, at (65, 15).
  const std::string c = ogr_features(check / "model_zpt_check.mif", "n = 2 AND m = 7 AND Type = 'C'");
  EXPECT_NE(c.find("Elevation (Real) = 7.25"), std::string::npos) << c;
  EXPECT_NE(c.find("POINT (65 15)"), std::string::npos) << c;

  // Its U face (towards column 8) at (70, 15): nothing moves at the start and no form loss
  // is set.
  const std::string u = ogr_features(check / "model_uvpt_check.mif", "n = 2 AND m = 7 AND Type = 'U'");
  EXPECT_NE(u.find("POINT (70 15)"), std::string::npos) << u;
  EXPECT_NE(u.find("Init_Vel (Real) = 0"), std::string::npos) << u;
  EXPECT_NE(u.find("FLC (Real) = 0"), std::string::npos) << u;
  EXPECT_NE(u.find("Domain_Index (Integer) = 1"), std::string::npos) << u;
  // The face's 1/n is the mean of its cells' (12.5 and 25): n = 1 / 18.75 = 0.0533.
  EXPECT_NE(u.find("Mannings_n (Real) = 0.0533"), std::string::npos) << u;
  // No weir-factor option: the factor written is 1.
  EXPECT_NE(u.find("WrF (Real) = 1\n"), std::string::npos) << u;
}

// The mesh writer stands in: a lattice of the cells' corners over the 90 m by 60 m model,
// two triangles a cell, the node elevation x / 10 + y / 100 and material 1 (2 east of x 45).
void lattice_mesh(int, const rs::Workspace5&) {
  gridded_inputs::MapMesh& m = stages::map_output_mesh();
  m = {};
  for (int r = 0; r <= 6; ++r)
    for (int c = 0; c <= 9; ++c) m.push_node(10.0 * c, 10.0 * r);
  const auto node = [](int c, int r) { return r * 10 + c + 1; };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) {
      m.push_triangle({node(c, r), node(c + 1, r), node(c + 1, r + 1)});
      m.push_triangle({node(c, r), node(c + 1, r + 1), node(c, r + 1)});
    }
  m.size_arrays();
  for (std::int32_t k = 1; k <= m.n_nodes(); ++k) {
    const double x = m.node_x(k), y = m.node_y(k);
    m.value(k, 1) = static_cast<float>(x / 10 + y / 100);
    m.value(k, 2) = x > 45 ? 2.0f : 1.0f;
  }
}

TEST_F(Stage3Outputs, GriddedMapOutputWithoutTheMapOutputMeshStops) {
  add_command("Map Output Format == ASC");
  add_command("Map Output Data Types == h");
  // A mesh step that leaves no mesh behind.
  const std::string stop = fatal_console_text(out_, [&] {
    run_stages([](stages::S3Services& s) {
      s.write_mesh_files = [](int, const rs::Workspace5&) { stages::map_output_mesh() = {}; };
    });
  });
  EXPECT_NE(stop.find("ERROR 0090 - Grid map output (the map-output mesh) is not available in this build."),
            std::string::npos)
      << stop;
  EXPECT_EQ(stop.find("Tested OK"), std::string::npos) << stop;
}

// With the installed mesh writer the check DEMs follow the model's own elevations.
TEST_F(Stage3Outputs, GriddedMapOutputWithTheWrittenMeshEndsTheCheckRun) {
  add_command("Map Output Format == ASC");
  add_command("Map Output Data Types == h");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("-t option specified: Testing of input only."), std::string::npos) << text;
  EXPECT_GT(stages::map_output_mesh().n_nodes(), 0);
  stages::map_output_mesh() = {};
}

TEST_F(Stage3Outputs, GriddedMapOutputGetsCheckDemsFromTheMapOutputMesh) {
  add_command("Grid Format == ASC");
  add_command("Map Output Format == ASC");
  add_command("Map Output Data Types == h");
  run_stages([](stages::S3Services& s) { s.write_mesh_files = &lattice_mesh; });
  const std::string text = out_.str();
  EXPECT_NE(text.find("Generating and writing check DEMs..."), std::string::npos) << text;
  const fs::path dem = model_dir() / "check" / "model_DEM_Z.asc";
  ASSERT_TRUE(fs::exists(dem)) << text;
  // The output grid of 5 m cells (half the model's) from the origin: 18 columns by 12 rows;
  // its first column's centres lie at x 2.5, its last row's at y 2.5.
  const std::string asc = read_text(dem);
  EXPECT_NE(asc.find("ncols 18"), std::string::npos) << asc;
  EXPECT_NE(asc.find("nrows 12"), std::string::npos) << asc;
  // Linear in x and y on every triangle: the north-west point (2.5, 57.5) holds 0.825, the
  // south-east (87.5, 2.5) holds 8.775.
  if (std::system("gdallocationinfo --version > /dev/null 2>&1") == 0) {
    const auto at_in = [&](const fs::path& grid, const char* x, const char* y) {
      std::string out;
      const std::string cmd = "gdallocationinfo -valonly -geoloc \"" + grid.string() + "\" " + x + " " + y;
      if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
        pclose(p);
      }
      return std::stod(out);
    };
    EXPECT_NEAR(at_in(dem, "2.5", "57.5"), 0.825, 1e-4);
    EXPECT_NEAR(at_in(dem, "87.5", "2.5"), 8.775, 1e-4);
    // Material ids are written whole, never interpolated between materials.
    const fs::path mat = model_dir() / "check" / "model_DEM_M.asc";
    ASSERT_TRUE(fs::exists(mat)) << text;
    EXPECT_EQ(at_in(mat, "2.5", "57.5"), 1.0);
    EXPECT_EQ(at_in(mat, "87.5", "2.5"), 2.0);
  }
  const gridded_inputs::GridFactors& f = rs::grid_output_factors();
  EXPECT_EQ(f.rows, 12);
  EXPECT_EQ(f.cols, 18);
  stages::map_output_mesh() = {};
}

TEST_F(Stage3Outputs, ReceptorsAreNamedAfterTheirReportingLocations) {
  run_stages([](stages::S3Services&) {
    stages::ReceptorLinks& r = stages::receptor_links();
    r.types = {3, 11};
    r.level_records = {"Gauge"};
    r.flow_records = {"Culvert"};
  });
  const std::string text = out_.str();
  EXPECT_NE(text.find("Linking receptors and reporting locations... \n"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished linking receptors and reporting locations."), std::string::npos) << text;
  // The log is still open: what it holds so far is read.
  if (core::UnitFile* log = core::unit_file(control_passes::run_logs().log_unit)) log->flush();
  EXPECT_NE(read_text(model_dir() / "model.klf").find("Linking receptors and reporting locations....\n"),
            std::string::npos);
  // One receptor entry: the names start after it.
  const stages::ReceptorLinks& r = stages::receptor_links();
  EXPECT_EQ(r.n_names, 3);
  ASSERT_EQ(r.names.size(), 3u);
  EXPECT_EQ(r.names[1], "H_Gauge" + std::string(25, ' '));
  EXPECT_EQ(r.names[2], "Q_Culvert" + std::string(23, ' '));
  stages::receptor_links().reset();
}

// The range check over the same model: the raised cell outside a tighter range, and a NaN
// put into one elevation of the start state just before the check.
struct RangeCase {
  const char* range;  // the control file's "Zpt Range Check" value, or empty
  bool nan;
  const char* message;
  bool stops;
};

class Stage3ZptRange : public Stage3Outputs, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Stage3ZptRange, FindingsAreReportedAtTheirPointsAndStopTheStage) {
  const RangeCase& k = GetParam();
  if (*k.range != '\0') add_command(std::string("Zpt Range Check == ") + k.range);
  std::string text;
  auto hook = [&](stages::S3Services& s) {
    if (!k.nan) return;
    s.check_zpt_values = [](int d, const rs::Workspace5& w, double lo, double hi, const std::string& sev,
                            stages::ZptRange& r) {
      const rs::Workspace5 none{};
      b2::Init2dDomain& dom = domain_binding::init_2d_domain(d, none);
      // ZV of row 4, column 3 (padded 6, 5).
      dom.grids.zv[dom.g.at(6, 5)] = std::numeric_limits<real>::quiet_NaN();
      stages::check_domain_zpts(d, w, lo, hi, sev, r);
    };
  };
  if (k.stops) {
    text = fatal_console_text(out_, [&] { run_stages(hook); });
    EXPECT_NE(text.find("ERRORs found during checking process"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tested OK"), std::string::npos) << text;
  } else {
    run_stages(hook);
    text = out_.str();
  }
  EXPECT_NE(text.find(k.message), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stage3ZptRange,
    ::testing::Values(RangeCase{"0 6", false, "ERROR 2444 - ZC of 7.250 outside Zpt Range Check.", true},
                      RangeCase{"0 8", false,
                                "...Finished.  All active Zpt values are within Zpt Range Check.", false},
                      RangeCase{"", true,
                                "ERROR 2445 - Invalid (NaN) ZV value. Please send the model's check files to "
                                "the software's support "
                                "team.",
                                true}));

TEST_F(Stage3Outputs, TrimmingReadsTheDomainsCodesInItsOwnNumbering) {
  run_stages();
  // The start state's codes as a grid-solver model would leave them: rows 5 and 6 (the two
  // northern rows) inactive but for a boundary cell (code -1) at row 6, column 4; the
  // boundary lines sit in rows 1 to 4. Padded (i, j) = (row + 2, column + 2).
  const rs::Workspace5 none{};
  b2::Init2dDomain& start = domain_binding::init_2d_domain(1, none);
  for (int j = 3; j <= 11; ++j) {
    start.grids.code[start.g.at(7, j)] = 0;
    start.grids.code[start.g.at(8, j)] = 0;
  }
  start.grids.code[start.g.at(8, 6)] = -1;
  const rs::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
  gc::kdinit_2d_domain(1);
  const std::size_t before = out_.str().size();
  stages::trim_domain_extent(1, 0, w);
  stages::set_zone_cell_limits(1);
  const std::string text = out_.str().substr(before);
  // Spans 5 x 8 before; active rows 1-4 give 3 x 8: 40%. The boundary cell keeps row 6 in
  // the output window, whose columns are 4 only at row 6 but 1-9 below: 0%.
  EXPECT_NE(text.find("...Reduced computational grid by 40%.  Now extends from [1,1] to [4,9]."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("...Reduced output grid by 0%.  Now extends from [1,1] to [6,9]."), std::string::npos)
      << text;
  const gc::Domain2D& dom = gc::domain_2d();
  EXPECT_EQ(std::vector<int>({dom.first_row, dom.last_row, dom.first_col, dom.last_col}),
            std::vector<int>({3, 6, 3, 11}));
  // Zone 0 has no region: it takes the output window.
  const output_formats::CellWindow& z0 = output_formats::output_zone_cells().zone(0).cell_window.at(0);
  EXPECT_EQ(std::vector<int>({z0.first_row, z0.last_row, z0.first_col, z0.last_col}),
            std::vector<int>({3, 8, 3, 11}));
}

TEST_F(Stage3Outputs, StructureGroupTablesAreWrittenAsWantedAndMustCoverTheCount) {
  control_passes::first_pass_settings().check_file_prefix = (model_dir() / "check" / "model").string();
  control_passes::check_file_selections().assign(1, control_passes::OutputSelection{});
  rs::StructureGroupTables& t = rs::structure_group_tables();
  t.reset();
  t.channel_ids = {"C1", "C2", "C3"};
  cell_selection::StructureGroup one, two;
  one.name = "Single";
  one.primary = 1;
  one.n_below = 1;
  one.below[0] = 1;
  two.name = "Pair";
  two.primary = 2;
  two.n_below = 1;
  two.below[0] = 2;
  two.n_above = 1;
  two.above[0] = 3;
  t.groups = {one, two};
  stages::write_structure_group_files(0, 2);
  const std::string all = read_text(model_dir() / "check" / "model_Str_Grp_All.csv");
  const std::string multi = read_text(model_dir() / "check" / "model_Str_Grp_Multi.csv");
  EXPECT_NE(all.find("\"Single\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"Pair\""), std::string::npos) << all;
  EXPECT_EQ(multi.find("\"Single\""), std::string::npos) << multi;
  EXPECT_NE(multi.find("\"Pair\",\"C2\""), std::string::npos) << multi;

  // Excluded tables are not written.
  fs::remove(model_dir() / "check" / "model_Str_Grp_Multi.csv");
  control_passes::check_file_selections()[0].mode = control_passes::kSelectAllExcept;
  control_passes::check_file_selections()[0].exclude_list = "<STR_GRP_MULTI>";
  stages::write_structure_group_files(0, 2);
  EXPECT_FALSE(fs::exists(model_dir() / "check" / "model_Str_Grp_Multi.csv"));

  // More groups counted than linked: no table is written from records that do not exist.
  const std::string text = fatal_console_text(out_, [] { stages::write_structure_group_files(0, 3); });
  EXPECT_NE(
      text.find("ERROR 1480 - Structure groups were counted but not all were linked for the check tables."),
      std::string::npos)
      << text;
  t.reset();
  control_passes::reset_output_selections();
}

TEST(Stage3ZoneLimits, ZonesTakeTheDomainWindowOrItsOverlapWithTheirRegion) {
  gc::domains_2d().reset();
  gc::kdinit_2d_domain(1);
  gc::Domain2D& dom = gc::domain_2d();
  dom.set_grid(0, 0, 0, 10, 5, 8);  // padded window 3..7 by 3..10
  stages::trimmed_windows().clear();
  output_formats::OutputZoneCellTable& t = output_formats::output_zone_cells();
  t.reset();
  t.zone(0);
  output_formats::ZoneCells& z1 = t.zone(1);
  z1.from_layer = true;
  z1.cell_window = {{2, 5, 6, 12}};  // reaches past the domain on two sides
  stages::set_zone_cell_limits(1);
  const output_formats::CellWindow& w0 = t.zone(0).cell_window.at(0);
  EXPECT_EQ(std::vector<int>({w0.first_row, w0.last_row, w0.first_col, w0.last_col}),
            std::vector<int>({3, 7, 3, 10}));
  const output_formats::CellWindow& w1 = t.zone(1).cell_window.at(0);
  EXPECT_EQ(std::vector<int>({w1.first_row, w1.last_row, w1.first_col, w1.last_col}),
            std::vector<int>({3, 5, 6, 10}));

  // After trimming (grid solver) a zone without a region takes the trimmed output window.
  stages::trimmed_windows() = {{4, 6, 5, 8, 3, 6, 4, 9}};
  stages::set_zone_cell_limits(1);
  const output_formats::CellWindow& w = t.zone(0).cell_window.at(0);
  EXPECT_EQ(std::vector<int>({w.first_row, w.last_row, w.first_col, w.last_col}),
            std::vector<int>({3, 6, 4, 9}));
  stages::trimmed_windows().clear();
  t.reset();
  gc::domains_2d().reset();
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

fs::path find_output(const fs::path& folder, const std::string& tail) {
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().size() >= tail.size() &&
        e.path().filename().string().ends_with(tail))
      return e.path();
  return {};
}

// KMO (TMO) headers are written at set-up: one domain of 9 columns by 6 rows, output from 0
// to 1 h every 300 s declares 13 output times; the velocity has two files.
TEST_F(Stage3Outputs, KmoHeadersAreWrittenAtSetUp) {
  command_options_ = {"-b"};  // a run, not a check: its results begin
  add_command("Map Output Format == TMO");
  add_command("Map Output Data Types == h V");
  run_stages();
  const std::string text = out_.str();
  for (const char* tail : {"_wd.tmo", "_hc.tmo", "_Vmc.tmo", "_Vac.tmo"}) {
    const fs::path p = find_output(model_dir(), tail);
    ASSERT_FALSE(p.empty()) << tail << "\n" << text;
    const std::string bytes = read_text(p);
    ASSERT_EQ(bytes.size(), 256u + 128) << tail;
    std::int32_t n_times = 0, ncols = 0, nrows = 0;
    std::memcpy(&n_times, bytes.data() + 28, 4);
    std::memcpy(&ncols, bytes.data() + 256, 4);
    std::memcpy(&nrows, bytes.data() + 260, 4);
    EXPECT_EQ(n_times, 13) << tail;
    EXPECT_EQ(ncols, 9) << tail;
    EXPECT_EQ(nrows, 6) << tail;
  }
}

// The classic solver writes KMO water levels, depths, velocities and unit flows only: any
// other type is an input error that a check run reports too.
TEST_F(Stage3Outputs, KmoTypesTheClassicSolverCannotWriteStopAtSetUp) {
  add_command("Map Output Format == TMO");
  add_command("Map Output Data Types == h E");
  const std::string stop = fatal_console_text(out_, [&] { run_stages(); });
  EXPECT_NE(stop.find("ERROR 0114 - KMO output of map output type 9 (E) is not available with the classic solver."),
            std::string::npos)
      << stop;
  EXPECT_EQ(stop.find("Tested OK"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
