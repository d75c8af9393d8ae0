// The sloping channel as a quadtree model through the console program: 20 m base cells, a
// 10 m level along the channel, a 5 m level over its middle third. The pre-processing run
// writes the domain file and stops; the full run selects and buffers each level's cells,
// read back from its check layers.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

TEST(QtChannel, PreProcessingWritesTheDomainFileAndStops) {
  const ModelRun r = run_model("qt_channel", "channel.kcf", "-b -nmb -t -qpp");
  ASSERT_EQ(r.status, 0) << r.console;
  // Level 1 on the level-1 region with a spare cell each way (5 x 22); level 2 the box of
  // the 10 m region with two parent cells below and three above, clipped to level 1; level
  // 3 the same around the 5 m region, 12 parent columns in.
  EXPECT_EQ(r.text("channel_domains.kqd"), r.text("expected/channel_domains.kqd"));
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_FALSE(r.has("check/channel_stage2_prebuffer_grd.mif"));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> domains = ogr_records(r.file("check/channel_domain.mif"));
  ASSERT_EQ(domains.size(), 3u);
  EXPECT_EQ(domains[0].at("dom_id"), "1");
  EXPECT_EQ(domains[0].at("poly_ind"), "1");
  EXPECT_EQ(domains[2].at("nest_lvl"), "3");
  EXPECT_EQ(domains[2].at("dx"), "5");
}

// Cells per level of a stage-2 layer, and the 5 m squares each level's cells cover.
struct Coverage {
  std::map<int, int> cells;
  std::map<std::array<int, 2>, int> squares;  // (x, y) of a 5 m square -> cells covering it
  std::set<std::array<int, 3>> at;             // (level, row, column)
};

Coverage coverage(const fs::path& layer) {
  Coverage c;
  const std::array<double, 4> size{0, 20, 10, 5};
  const std::array<double, 4> x0{0, 0, 0, 120};
  for (const Record& rec : ogr_records(layer)) {
    const int d = std::stoi(rec.at("dom_id")), n = std::stoi(rec.at("n")), m = std::stoi(rec.at("m"));
    ++c.cells[d];
    c.at.insert({d, n, m});
    const int k = static_cast<int>(size[d] / 5);
    const int sx = static_cast<int>(x0[d] / 5) + (m - 1) * k, sy = (n - 1) * k;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b) ++c.squares[{sx + a, sy + b}];
  }
  return c;
}

TEST(QtChannel, EachLevelTakesItsCellsAndABufferRing) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_channel", "channel.kcf");
  // The boundary and geometry control files are applied to the levels (the boundary file
  // twice), then the mesh is built from them.
  EXPECT_NE(r.status, 0);
  const std::size_t stage1 = r.console.find("Processing of .qcf stage 1 finished.");
  ASSERT_NE(stage1, std::string::npos) << r.console;
  const std::size_t bc1 = r.console.find("Processing Read GIS BC command for Quadtree model.", stage1);
  const std::size_t code = r.console.find("Processing Set Code command for Quadtree model.", bc1);
  const std::size_t bc2 = r.console.find("Processing Read GIS BC command for Quadtree model.", code);
  EXPECT_NE(bc2, std::string::npos) << r.console;
  EXPECT_NE(r.console.find("Quadtree Mesh built successfully.", bc2), std::string::npos);
  EXPECT_NE(r.console.find("Sub domain 2 with parent id 1, polygon has selected 20 cells."), std::string::npos);
  EXPECT_NE(r.console.find("Sub domain 3 with parent id 2, polygon has selected 24 cells."), std::string::npos);

  // Before the buffering: the 10 m region takes the row of base cells whose centres it
  // holds (y 30, x 10 to 390 with both ends on its sides: 20 cells, 80 of 10 m); the 5 m
  // region the 2 x 12 cells of 10 m under it (96 of 5 m).
  const Coverage pre = coverage(r.file("check/channel_stage2_prebuffer_grd.mif"));
  EXPECT_EQ(pre.cells, (std::map<int, int>{{1, 110 - 20}, {2, 80 - 24}, {3, 96}}));
  // After it: the 5 m level is ringed by 10 m cells, two rows below and above it over its
  // 12 columns (48), which the base cells there give up (12).
  const Coverage post = coverage(r.file("check/channel_stage2_postbuffer_grd.mif"));
  EXPECT_EQ(post.cells, (std::map<int, int>{{1, 90 - 12}, {2, 56 + 48}, {3, 96}}));
  for (int n : {1, 2, 5, 6})
    for (int m : {15, 26}) EXPECT_TRUE(post.at.count({2, n, m})) << n << "," << m;
  EXPECT_FALSE(post.at.count({1, 1, 8}));
  EXPECT_TRUE(post.at.count({1, 1, 7}));
  // Both stages cover level 1's grid (440 x 100 m) exactly once, without gaps or overlaps.
  for (const Coverage* c : {&pre, &post}) {
    EXPECT_EQ(c->squares.size(), 88u * 20u);
    for (const auto& [square, count] : c->squares) ASSERT_EQ(count, 1) << square[0] << "," << square[1];
  }
  // No cell meets one two levels coarser: around every 5 m cell the 5 m squares beyond its
  // sides belong to 5 m or 10 m cells.
  std::map<std::array<int, 2>, int> level_of;
  for (const auto& [d, n, m] : post.at) {
    const int k = d == 1 ? 4 : d == 2 ? 2 : 1;
    const int sx = (d == 3 ? 24 : 0) + (m - 1) * k, sy = (n - 1) * k;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b) level_of[{sx + a, sy + b}] = d;
  }
  for (const auto& [d, n, m] : post.at) {
    if (d != 3) continue;
    const int sx = 24 + m - 1, sy = n - 1;
    for (const std::array<int, 2> nb :
         {std::array<int, 2>{sx - 1, sy}, {sx + 1, sy}, {sx, sy - 1}, {sx, sy + 1}}) {
      const auto it = level_of.find(nb);
      if (it != level_of.end()) EXPECT_GE(it->second, 2) << n << "," << m;
    }
  }
}

// The channel's boundaries counted on its mesh by a check run, as counted by hand on the
// levels (20 m base cells, 10 m along y 20 to 40 under x 400, 5 m from x 120 to 240 there):
// the head's water-level line at x 15 crosses four base cells and two 10 m cells; the foot's
// HQ line at x 425 five base cells; the flow line at x 65 from y 45 three base cells, and
// the HX line along y 35 from x 52 to 108 six 10 m cells (9 HX cells); the SX point one cell
// and the pit of the 1D network its limit of 10; the source area holds 2 x 3 base-cell
// centres, the rainfall polygon 4 x 3 (with the global rainfall, 2 RF boundaries).
TEST(QtChannel, ACheckRunCountsTheBoundariesOnTheMesh) {
  const ModelRun r = run_model("qt_channel", "boundaries.kcf");
  const std::string klf = r.text("boundaries.klf");
  for (const char* line :
       {"Processing .kbc to determine required boundary sizes.", "Counting Quadtree pit connections...",
        "Found 1 SA Boundaries for Quadtree Model", "Found 2 RF Boundaries for Quadtree Model",
        "Found 1 HQ Boundaries for Quadtree Model", "Found 1 HT Boundaries for Quadtree Model",
        "Found 11 SX Boundaries for Quadtree Model", "Found 9 HX Boundaries for Quadtree Model",
        "Deallocating temporary Quadtree boundary memory..."})
    EXPECT_NE(klf.find(std::string(line) + "\n"), std::string::npos) << line;
  for (const char* line : {"Line object with type BC layer with type: HT found 6 cells.",
                           "Line object with type BC layer with type: HQ found 5 cells.",
                           "Line object with type BC layer with type: QT found 3 cells.",
                           "Line object with type BC layer with type: HX found 6 cells.",
                           "Region object SA boundary with name: Inflow selected 6 potential cells.",
                           "Region object RF boundary with name: Storm selected 12 potential cells."})
    EXPECT_NE(r.console.find(line), std::string::npos) << line;
  // Nothing of the boundaries is refused; the run goes on to the output mesh of the 284
  // cells and their 351 corners, hands the model to the library and ends after its pre-run.
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("  Number 2D Cells:                 284\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("\n... Finished Quadtree Pre Run Stage.\n"), std::string::npos);
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: boundaries"), std::string::npos);
}

// The check run reads the geometry of each level onto the mesh and the boundary file onto
// its cells. The SX point at (70, 75) lies off the DEM, so its 20 m cell keeps the "Set
// Zpt" of 10.2 and is lowered to the lateral pipe's upstream invert of 9.3 (a cell handed
// over with its elevation's sign wrong would be far below the invert and not lowered).
TEST(QtChannel, TheBoundaryFileIsReadOntoTheMeshCells) {
  const ModelRun r = run_model("qt_channel", "boundaries.kcf");
  for (const char* level : {"Qtree_L001", "Qtree_L002", "Qtree_L003"})
    EXPECT_NE(r.console.find(std::string(level) + "                 : Reading Geometry File ... "), std::string::npos)
        << level;
  EXPECT_NE(r.console.find("Reading Boundary file: " + r.file("boundaries.kbc").string() + " for Quadtree simulation."),
            std::string::npos);
  EXPECT_NE(r.console.find("WARNING 2118 - Lowered SX ZC Zpt by 0.90m to 1D node bed level."), std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;

  // The boundary tables as read, the model's folder written as <model> and the build's
  // precision as <p>: both precisions compare with one file.
  const std::string tables = with_placeholders(r, r.text("check/boundaries_2d_bc_tables_check.csv"));
  const fs::path plain = r.file("check/tables_plain.csv");
  std::ofstream(plain) << tables;
  expect_golden(plain.string(), "qt_channel/expected/boundaries_2d_bc_tables_check.csv");
  // The foot's HQ line, given a slope, gets its table from Manning flow over its five 20 m
  // cells at 10.2: 0.1 m deep, 100 m x 0.1^(5/3) x sqrt(0.001) / 0.03 = 2.271 m3/s.
  EXPECT_NE(tables.find("    11,           2.271,    10.300\n"), std::string::npos);

  // The boundary cell check layer: each boundary's mesh cells, of their own level's size.
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  std::map<std::string, int> per_type;
  for (const Record& rec : ogr_records(r.file("check/boundaries_bcc_check.mif"))) ++per_type[rec.at("Type")];
  EXPECT_EQ(per_type, (std::map<std::string, int>{{"HQ", 5}, {"HT", 6}, {"HX", 6}, {"QT", 3}, {"SX", 2}}));
  const std::string layer = program_output("ogrinfo -q -al '" + r.file("check/boundaries_bcc_check.mif").string() + "'");
  for (const char* cell : {"POLYGON ((80 80,80 60,60 60,60 80,80 80))",      // the SX point's base cell
                           "POLYGON ((260 80,260 60,240 60,240 80,260 80))",  // the pit's
                           "POLYGON ((60 40,60 30,50 30,50 40,60 40))",       // the HX line's first 10 m cell
                           "POLYGON ((110 40,110 30,100 30,100 40,110 40))"})  // and its last
    EXPECT_NE(layer.find(cell), std::string::npos) << cell;
}

// The foot's HQ line named after the tail's table and given no slope, under a blank HQ slope
// of 0.002. With the HQ boundary approach CELL the mesh does not take a named curve: the line
// takes the blank slope (CHECK 2241, in the log only, once), each of its five cells carries
// it on the boundary cell check layer, and no table is read or made for it. With TOTAL it
// takes the tail's table by its name, read into the tables check file, and no slope.
TEST(QtChannel, AnHqLineOfNoSlopeTakesTheBlankSlopeUnlessItTakesItsNamedCurve) {
  const std::string check = "CHECK 2241 - 2D BC HQ object has no name or slope.  Using HQ slope value of 0.002";
  const auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const auto& [control, slope] : {std::pair{"blank_hq_cell", true}, std::pair{"blank_hq_total", false}}) {
    SCOPED_TRACE(control);
    const ModelRun r = run_model("qt_channel", std::string(control) + ".kcf");
    EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("CHECK 2241"), std::string::npos) << r.console;
    const std::string klf = r.text(std::string(control) + ".klf");
    EXPECT_EQ(count(klf, check), slope ? 1 : 0) << klf;
    EXPECT_EQ(count(klf, "CHECK 2241"), slope ? 1 : 0);
    const std::string cells = r.text("check/" + std::string(control) + "_bcc_check.mid");
    EXPECT_EQ(count(cells, "\"HQ\",\"\",\"ORTIS\",\"Slope: 0.002\""), slope ? 5 : 0) << cells;
    EXPECT_EQ(count(cells, "\"HQ\",\"\",\"ORTIS\",\"Slope: "), 5) << cells;
    const std::string tables = r.text("check/" + std::string(control) + "_2d_bc_tables_check.csv");
    EXPECT_EQ(count(tables, ": HQ BC in blank_hq_L.mif"), slope ? 0 : 1) << tables;
    EXPECT_EQ(count(tables, "HQ BC Automatically generated"), 0) << tables;
  }
}

// The channel's bed at a point: 10.4 falling 1 in 1000 to the east where the DEM's cell
// centres surround it (x from 0 to 400, y from 0 to 60, the grid read between its centres,
// its last row and column as its first), elsewhere the "Set Zpt" of 10.2.
double channel_bed(double x, double y) { return x >= 0 && x <= 400 && y >= 0 && y <= 60 ? 10.4 - 0.001 * x : 10.2; }

// The vertices of an object's well-known text.
std::vector<std::array<double, 2>> vertices(const std::string& wkt) {
  std::vector<std::array<double, 2>> v;
  std::string t = wkt;
  for (char& c : t)
    if (c == '(' || c == ')' || c == ',' || std::isalpha(static_cast<unsigned char>(c))) c = ' ';
  std::istringstream in(t);
  for (double x, y; in >> x >> y;) v.push_back({x, y});
  return v;
}

// A check run writes the mesh's check layers as its solver takes it: every cell, face and
// corner once, at its place, with the elevation the geometry gave that place, its material
// and roughness. The cell the SX point lowers is the only one off the bed.
TEST(QtChannel, CheckLayersShowEachElementOfTheMeshOnce) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_channel", "boundaries.kcf");
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;

  const std::vector<Record> grd = ogr_records(r.file("check/boundaries_grd_check.mif"), true);
  ASSERT_EQ(grd.size(), 284u);
  std::map<double, int> per_size;
  std::set<int> ids;
  std::vector<std::string> off_bed;
  for (const Record& c : grd) {
    ids.insert(std::stoi(c.at("ortis_id")));
    const std::vector<std::array<double, 2>> v = vertices(c.at("geometry"));
    ASSERT_EQ(v.size(), 5u) << c.at("geometry");
    // North-east, south-east, south-west, north-west and north-east again.
    const double dx = v[0][0] - v[2][0];
    EXPECT_EQ(v[0], v[4]);
    EXPECT_EQ(v[1][0], v[0][0]);
    EXPECT_LT(v[1][1], v[0][1]);
    EXPECT_NEAR(std::stod(c.at("dx")), dx, 1e-6);
    ++per_size[dx];
    const double x = (v[0][0] + v[2][0]) / 2, y = (v[0][1] + v[2][1]) / 2;
    const double zc = std::stod(c.at("ZC"));
    if (std::abs(zc - channel_bed(x, y)) > 0.001) off_bed.push_back(c.at("geometry") + " " + c.at("ZC"));
    EXPECT_EQ(c.at("Material"), "1");
    // Set IWL 10.8 over a bed below it everywhere.
    EXPECT_NEAR(std::stod(c.at("IWL")), 10.8, 0.0005) << c.at("geometry");
  }
  EXPECT_EQ(ids.size(), grd.size());
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 284);
  // The 5 m level as in the channel, the 10 m level ringing it and the boundaries' 20 m
  // cells; together they cover level 1's 440 x 100 m once.
  EXPECT_EQ(per_size, (std::map<double, int>{{5, 96}, {10, 112}, {20, 76}}));
  EXPECT_EQ(96 * 25 + 112 * 100 + 76 * 400, 440 * 100);
  // Only the SX point's base cell, lowered from 10.2 to the lateral pipe's invert of 9.3 less
  // the wet/dry depth.
  EXPECT_EQ(off_bed, (std::vector<std::string>{"POLYGON ((80 80,80 60,60 60,60 80,80 80)) 9.297"}));

  // The point layer: cells at their centres, faces at the middle of their east and north
  // sides, corners at the north-east corner; each element of each kind once.
  const std::vector<Record> zpt = ogr_records(r.file("check/boundaries_zpt_check.mif"), true);
  std::map<std::string, std::set<int>> zpt_ids;
  int off = 0;
  for (const Record& p : zpt) {
    const std::string type = p.at("Type");
    EXPECT_TRUE(zpt_ids[type].insert(std::stoi(p.at("ortis_id"))).second) << type << " " << p.at("ortis_id");
    const std::vector<std::array<double, 2>> v = vertices(p.at("geometry"));
    ASSERT_EQ(v.size(), 1u);
    if (std::abs(std::stod(p.at("Elevation")) - channel_bed(v[0][0], v[0][1])) > 0.001 && type != "C") {
      ++off;
      ADD_FAILURE() << type << " " << p.at("geometry") << " " << p.at("Elevation");
    }
    if (type == "H") EXPECT_EQ(p.at("dx"), "-1");
  }
  EXPECT_EQ(off, 0);
  ASSERT_EQ(zpt_ids["C"].size(), 284u);
  EXPECT_GT(zpt_ids["U"].size(), 0u);
  EXPECT_GT(zpt_ids["V"].size(), 0u);
  EXPECT_GT(zpt_ids["H"].size(), 0u);
  for (const auto& [type, set] : zpt_ids) EXPECT_EQ(*set.rbegin(), static_cast<int>(set.size())) << type;

  // The face layer: the same faces, at rest, with the material's n.
  const std::vector<Record> uv = ogr_records(r.file("check/boundaries_uvpt_check.mif"));
  std::map<std::string, int> faces;
  for (const Record& f : uv) {
    ++faces[f.at("Type")];
    EXPECT_EQ(f.at("Init_Vel"), "0");
    EXPECT_EQ(f.at("Mannings_n"), "0.03");
  }
  EXPECT_EQ(faces, (std::map<std::string, int>{{"U", static_cast<int>(zpt_ids["U"].size())},
                                               {"V", static_cast<int>(zpt_ids["V"].size())}}));
}

// The 1D network's check layers of a quadtree check run, after its nodes took the mesh's
// cells: the pit's channel stands on its 20 m cell (the "Set Zpt" of 10.2, off the DEM) the
// wet/dry depth of 0.002 up, as the pit inlet itself; a pit channel left without inverts
// fails the network's bed checks (ERROR 1280) and ends the run.
TEST(QtChannel, TheNetworksCheckLayersStandOnTheMesh) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_channel", "boundaries.kcf");
  EXPECT_EQ(r.console.find("ERROR 1280"), std::string::npos) << r.console;
  const std::string klf = r.text("boundaries.klf");
  const std::size_t checked = klf.find("Qtree_L001: Checking 2D Input Data...");
  const std::size_t one_d = klf.find("...Finished Outputting 1D input data", checked);
  ASSERT_NE(one_d, std::string::npos) << klf.substr(checked == std::string::npos ? 0 : checked);
  std::map<std::string, std::string> pit;
  for (const Record& c : ogr_records(r.file("check/boundaries_nwk_C_check.mif")))
    if (c.at("ID") == "PIT1") pit = c;
  ASSERT_FALSE(pit.empty());
  EXPECT_NEAR(std::stod(pit.at("US_Invert")), 10.202, 0.0005);
  EXPECT_NEAR(std::stod(pit.at("DS_Invert")), 10.202, 0.0005);
}

// Faulty boundary control files: types the quadtree solver does not take are each reported
// before the run stops at the end of the file; a 1D boundary layer read as a 2D one stops it
// at once.
TEST(QtChannel, FaultyBoundaryFilesStopTheCheckRun) {
  const ModelRun refused = run_model("qt_channel", "refused.kcf");
  EXPECT_NE(refused.status, 0);
  const std::size_t sc = refused.console.find("ERROR 2815 - Boundary type SC in 2d_bc is not supported for Quadtree");
  const std::size_t vg = refused.console.find("ERROR 2815 - Boundary type VG in 2d_bc is not supported for Quadtree");
  const std::size_t stop =
      refused.console.find("ERROR found processing .kbc file for Quadtree model.  See messages or log file above.");
  ASSERT_NE(stop, std::string::npos) << refused.console;
  EXPECT_LT(sc, vg);
  EXPECT_LT(vg, stop);
  EXPECT_EQ(refused.console.find("SA Boundaries for Quadtree Model"), std::string::npos);
  const ModelRun wrong = run_model("qt_channel", "wrong_layer.kcf");
  EXPECT_NE(wrong.status, 0);
  EXPECT_NE(wrong.console.find("ERROR 2340 - Less than 8 attributes for 2d_bc file: 1d_bc_P.mif"), std::string::npos)
      << wrong.console;
  EXPECT_NE(wrong.console.find("File appears to be a 1d_bc file and not a 2d_bc."), std::string::npos);
}

// Scenario blocks out of balance in the boundary control file: the pass that takes the
// boundary objects' codes onto the levels walks the file first, so it stops the run before
// the mesh is built, with its numbered message in the messages file, and the boundary reader
// never meets the fault.
TEST(QtChannel, UnbalancedScenarioBlocksInTheBoundaryFileStopBeforeTheMesh) {
  struct Case {
    const char* blocks;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."},
      {"If Scenario == A\nElse\nEnd If\nEnd If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."},
      {"If Scenario == A\n", "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\""},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir() / "qt_channel_blocks";
    fs::remove_all(dir);
    fs::copy(data_dir() / "qt_channel", dir, fs::copy_options::recursive);
    std::ofstream(dir / "blocks.kbc") << "BC Database == bc_dbase.csv\n" << c.blocks << "Read GIS BC == 2d_bc_qt_L.mif\n";
    std::string kcf = read_text(dir / "channel.kcf");
    const std::string key = "BC Control File == channel.kbc";
    ASSERT_NE(kcf.find(key), std::string::npos);
    kcf.replace(kcf.find(key), key.size(), "BC Control File == blocks.kbc");
    std::ofstream(dir / "blocks.kcf") << kcf;
    const ModelRun r = run_model_in(dir, "blocks.kcf");
    EXPECT_NE(r.status, 0) << c.blocks;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << c.blocks << r.console;
    // The messages file doubles the quotes of its texts.
    std::string csv;
    for (const char* p = c.message; *p != 0; ++p) csv += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    EXPECT_NE(r.text("blocks_messages.csv").find(csv), std::string::npos) << c.blocks;
    EXPECT_EQ(r.console.find("Pulling Quadtree mesh"), std::string::npos) << c.blocks;
    EXPECT_EQ(r.console.find("Reading Boundary file"), std::string::npos) << c.blocks;
  }
}

// Each way of placing the levels, written to the domain file: the base grid of the
// geometry control file (82.5 rows to 83), a level skipped by fast and by memory-efficient
// processing (the same levels here), the angle found for a region drawn 20 degrees off, and
// a base region reaching below x = 0 (whole cells below it: -15) with a finer level whose
// margin meets the grid's lower edge (it starts on that edge, 18 rows of 2.5 m up to y 45),
// and the geometry control file's grid turned by an orientation point due north (pi / 2).
TEST(QtLevels, DomainFilesOfEachPlacement) {
  for (const std::string v : {"kgc_extent", "fast", "memory", "optimise", "negative", "north"}) {
    const ModelRun r = run_model("qt_levels", v + ".kcf", "-b -nmb -t -qpp");
    ASSERT_EQ(r.status, 0) << v << "\n" << r.console;
    EXPECT_EQ(r.text(v + "_domains.kqd"), r.text("expected/" + v + "_domains.kqd")) << v;
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    if (v == "optimise") EXPECT_NE(r.console.find("Optimal Angle: 20."), std::string::npos) << r.console;
    if (v == "memory") EXPECT_NE(r.console.find("Creating parent domain for polygon 2 skip level 1..."), std::string::npos);
    fs::remove_all(r.dir);
  }
}


// Method C samples each level on an odd number of points from 3 to 127: the domain file
// shows the frequencies as checked (200 down to 127, 2 up to 3, the unset third level
// taking the second's 2, then 3).
TEST(QtLevels, MethodCFrequenciesAreCheckedForTheDomainFile) {
  const ModelRun r = run_model("qt_levels", "sgs_c.kcf", "-b -nmb -t -qpp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.text("sgs_c_domains.kqd"), r.text("expected/sgs_c_domains.kqd"));
  for (const char* line : {"CHECK 3506 - Limiting SGS sample frequency to upper limit of 127, from 200",
                           "CHECK 3506 - Limiting SGS sample frequency to lower limit of 3, from 2",
                           "CHECK 3532 - SGS sample frequency not set for quadtree level 3, set to 2"})
    EXPECT_NE(r.console.find(line), std::string::npos) << line;
  EXPECT_NE(r.text("sgs_c.klf").find(" SGS Sample Frequency == 127, 3, 3\n"), std::string::npos);
}

// A base grid with more cells than the mesh can number is refused by number before any of
// its cells is held: one just over the limit, and one beyond any whole number of cells.
TEST(QtLevels, AGridTooLargeForTheMeshIsRefused) {
  const std::string limit = " exceeds limit of: 2147483647";
  for (const auto& [v, cells] :
       {std::pair<std::string, std::string>{"wide", "2150000000"}, {"vast", "1.6e+22"}}) {
    const ModelRun r = run_model("qt_levels", v + ".kcf", "-b -nmb -t -qpp");
    EXPECT_NE(r.status, 0) << v;
    EXPECT_NE(r.console.find("ERROR 2818 - For nesting level 1, number of potential cells: " + cells + limit),
              std::string::npos)
        << v << "\n"
        << r.console;
    EXPECT_EQ(r.console.find("Allocating memory for determining quadtree cells"), std::string::npos) << v;
    EXPECT_FALSE(r.has(v + "_domains.kqd")) << v;
    fs::remove_all(r.dir);
  }
}

// A STOP in the geometry control file ends the run in its first scan: no domain file.
TEST(QtLevels, AStopInTheGeometryControlFileEndsTheRun) {
  const ModelRun r = run_model("qt_levels", "stop.kcf", "-b -nmb -t -qpp");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("\nReached STOP command in .kgc file."), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("PROCESS EXITING WITHOUT PROMPT"), std::string::npos);
  EXPECT_FALSE(r.has("stop_domains.kqd"));
}
// The channel with its links run for its hour. The QT line's own node takes the wetted plan
// area of the line's cells as its storage, so the 1D start (which measures what each node
// holds) passes it and the mesh steps with the network. Each HX cell along the creek takes
// the levels of the creek's end nodes blended by its place on the line (x 52 to 108: the
// cell centred at x takes (x - 52) / 56 of Creek.2's level), and its flow goes back to them.
// The nodes hold the water of the creek they stand for, so the exchange settles: the run
// ends clean, the account closes within 0.1 %, the creek's levels move less than 1 cm from
// one record to the next over the second half hour, and at the end each HX cell's mapped
// level is its blend of the two nodes' last levels and within 1 cm of the floodplain beside
// it (the 20 m cells to the north included).
TEST(QtChannel, TheRunWithItsLinksSettlesAlongTheCreek) {
  const ModelRun r = run_model("qt_channel", "boundaries.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_EQ(r.console.find("UNSTABLE"), std::string::npos);
  const std::size_t qt = r.console.find("Assigning and distributing any 1D QT region inflows...");
  ASSERT_NE(qt, std::string::npos);
  EXPECT_NE(r.console.find("VELIX:      iStep", qt), std::string::npos);
  EXPECT_TRUE(r.has("boundaries_MB1D.csv"));
  const std::string me = line_starting(r.console_lines(), "Final Cumulative ME:");
  ASSERT_FALSE(me.empty());
  EXPECT_LT(std::fabs(std::stod(me.substr(me.find(':') + 1))), 0.1) << me;

  std::map<std::string, std::vector<double>> h = csv_columns(r.lines("plot/csv/boundaries_1d_H.csv"));
  ASSERT_EQ(h.count("H Creek.1 [boundaries]"), 1u);
  ASSERT_EQ(h.count("H Creek.2 [boundaries]"), 1u);
  const std::vector<double>& t = h.at("Time (h)");
  const std::vector<double>& up = h.at("H Creek.1 [boundaries]");
  const std::vector<double>& down = h.at("H Creek.2 [boundaries]");
  ASSERT_GT(t.size(), 100u);
  ASSERT_NEAR(t.back(), 1.0, 1e-6);
  for (std::size_t k = 1; k < t.size(); ++k)
    if (t[k] > 0.5) {
      EXPECT_LT(std::fabs(up[k] - up[k - 1]), 0.01) << "Creek.1 at " << t[k] << " h";
      EXPECT_LT(std::fabs(down[k] - down[k - 1]), 0.01) << "Creek.2 at " << t[k] << " h";
    }

  // The map grid over the mesh's cells (440 by 100 m) on its finest, 5 m cells from the
  // origin, rows from the north.
  const AscGrid g = read_asc(r.file("grids/boundaries_h_001_00.asc"));
  ASSERT_EQ(g.cols, 88);
  ASSERT_EQ(g.rows, 20);
  const auto at = [&](double x, double y) {
    const int col = static_cast<int>(x / g.cell), row = g.rows - 1 - static_cast<int>(y / g.cell);
    return g.v[static_cast<std::size_t>(row * g.cols + col)];
  };
  for (double x = 55; x < 110; x += 10) {
    const double w = (x - 52) / 56;
    EXPECT_NEAR(at(x, 35), (1 - w) * up.back() + w * down.back(), 0.0015) << "HX cell at x " << x;
    EXPECT_NEAR(at(x, 25), at(x, 35), 0.01) << "x " << x;
    EXPECT_NEAR(at(x, 45), at(x, 35), 0.01) << "x " << x;
  }
}
}  // namespace
}  // namespace kivran::testing
