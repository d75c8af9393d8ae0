// A new model from a .2dm mesh named in place of the control file: a triangle of 16 m2 and
// a quadrilateral of 184 m2 over six nodes numbered with gaps (1 2 4 7 9 10), and two
// nodestrings, one of them over two NS lines. By hand: the TIN numbers the nodes in card
// order, the quadrilateral (4 7 9 10) becomes (3 4 5) and (5 6 3); the smallest area 16 and
// the average 100 give the cell size max(4, 5) = 5, time steps 5/3 -> 1 and 5/9 -> 0.6; the
// grid is the nodes' extent (0..8, 0..27) with a cell on every side.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "model_run.h"

namespace kivran::testing {
namespace {

TEST(MeshImport, ASiteMeshBecomesTheSkeletonOfANewModel) {
  const ModelRun r = run_model("mesh_import", "site.2dm", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = r.console_lines();
  for (const char* line : {"Counted 6 nodes in .2dm mesh", "Counted 3 triangles from 2 elements in .2dm mesh",
                           "Number of elements   = 2", "Average element area = 100.", "Minimum element area = 16.",
                           "Finished converting site.2dm to a KIVRAN model."})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.console;
  const std::filesystem::path expected = data_dir() / "mesh_import" / "expected";
  for (const auto& [written, golden] : std::vector<std::pair<std::string, std::string>>{
           {"kivran/model/tin/site.2dm.tin", "site.2dm.tin"},
           {"kivran/runs/site.2dm.kcf", "site.2dm.kcf"},
           {"kivran/model/site.2dm.kgc", "site.2dm.kgc"},
           {"kivran/model/site.2dm.kbc", "site.2dm.kbc"}})
    EXPECT_EQ(r.text(written), read_text(expected / golden)) << written;
  EXPECT_EQ(r.text("kivran/model/site.2dm.kmf"), "");
  EXPECT_EQ(r.text("kivran/bc_dbase/site.2dm.csv"), "");

  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const std::string o =
      program_output("ogrinfo -ro -al '" + r.file("kivran/model/gis/site.2dm_2d_bc.mif").string() + "' 2>&1");
  EXPECT_NE(o.find("Feature Count: 2"), std::string::npos) << o;
  for (const char* column : {"Type: String (2.0)", "Flags: String (3.0)", "Name: String (100.0)", "f: Real",
                             "d: Real", "td: Real", "a: Real", "b: Real"})
    EXPECT_NE(o.find(column), std::string::npos) << column << "\n" << o;
  EXPECT_NE(o.find("LINESTRING (0 0,8 0,8 4)"), std::string::npos) << o;
  EXPECT_NE(o.find("LINESTRING (0 27,8 27,8 4)"), std::string::npos) << o;
}

// Meshes that make no model: each stops with its numbered message and writes no control file.
TEST(MeshImport, MeshesThatCannotBeConvertedStop) {
  struct Case {
    const char* mesh;
    const char* message;
  };
  const Case cases[] = {
      {" MESH2D\nND 1 0 0 1\n", "ERROR 2411 - .2dm file is not a GUX .2dm format."},
      {"MESH2D\nE3T 1 1 2 3 1\n", "ERROR 2413 - No nodes found in .2dm mesh file."},
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\n", "ERROR 2413 - No elements found in .2dm mesh file."},
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 1\nE6T 1 1 2 3 1 2 3 1\n",
       "ERROR 2300 - Element type E6T not yet supported."},
      // Node ids no ND card defined, in an element and in a nodestring.
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 1\nE3T 1 1 2 8 1\n",
       "ERROR 2433 - Node id not defined by an ND card of the .2dm mesh."},
      {"MESH2D\nND 1 0 0 1\nND 2 1 0 1\nND 3 1 1 1\nE3T 1 1 2 3 1\nNS 1 0 -3 1\n",
       "ERROR 2433 - Node id not defined by an ND card of the .2dm mesh."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    const std::filesystem::path dir = scratch_dir() / "bad";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    write_text(dir / "site.2dm", c.mesh);
    const ModelRun r = run_model_in(dir, "site.2dm", "-b -nmb");
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Finished converting"), std::string::npos) << r.console;
    EXPECT_FALSE(r.has("kivran/runs/site.2dm.kcf"));
  }
}

// A model made from the mesh before is the modeller's own by now: a second conversion
// names the file it would overwrite and writes nothing.
TEST(MeshImport, AnExistingModelIsNeverOverwritten) {
  const ModelRun first = run_model("mesh_import", "site.2dm", "-b -nmb");
  ASSERT_EQ(first.status, 0) << first.console;
  write_text(first.file("kivran/model/site.2dm.kgc"), "Cell Size == 2\n");
  std::filesystem::remove(first.file("kivran/model/tin/site.2dm.tin"));
  const ModelRun again = run_model_in(first.dir, "site.2dm", "-b -nmb");
  EXPECT_NE(again.console.find("ERROR 2434 - A file of the new model exists already and is not overwritten."),
            std::string::npos)
      << again.console;
  EXPECT_NE(again.console.find("site.2dm_2d_bc.mif"), std::string::npos) << again.console;
  EXPECT_EQ(again.text("kivran/model/site.2dm.kgc"), "Cell Size == 2\n");
  EXPECT_FALSE(again.has("kivran/model/tin/site.2dm.tin"));
}

// The elevation points of a check run's Zpt check layer, x, y and z.
struct Zpt {
  double x = 0, y = 0, z = 0;
};
std::vector<Zpt> zpt_check(const ModelRun& r, const std::string& control) {
  const std::string check = "check/" + control + "_zpt_check";
  std::vector<Zpt> at;
  for (const std::string& l : r.lines(check + ".mif")) {
    if (l.rfind("Point", 0) != 0) continue;
    std::istringstream in(l.substr(5));
    Zpt p;
    in >> p.x >> p.y;
    at.push_back(p);
  }
  const std::vector<std::string> mid = r.lines(check + ".mid");
  EXPECT_EQ(mid.size(), at.size());
  for (std::size_t k = 0; k < at.size() && k < mid.size(); ++k) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream in(mid[k]);
    while (std::getline(in, cell, ',')) f.push_back(cell);
    at[k].z = std::stod(f.at(3));
  }
  return at;
}

// Inside the site's triangle (0 0, 8 0, 0 4), off its sides.
bool in_first_triangle(const Zpt& p) {
  const double e = 1e-6;
  return p.x > e && p.y > e && p.x / 8 + p.y / 4 < 1 - e;
}

// The TIN the mesh became, and the mesh itself read as a TIN, onto 1 m cells over the site
// (ground 99 elsewhere): every elevation point inside the triangle (1 2 4) lies on its plane
// z = 1 + x/16 + y/4, every one inside (4 7 9) on z = 2 + x/16 + (y - 4)/46, and the corner
// the mesh leaves open (8 0, 8 4, 0 4) keeps 99. The mesh read as a TIN numbers its nodes by
// card, whatever their ids, and cuts the quadrilateral along 4-9 as the conversion does.
TEST(MeshImport, TheWrittenTinAndTheMeshReadAsATinGiveTheSameGround) {
  const ModelRun made = run_model("mesh_import", "site.2dm", "-b -nmb");
  ASSERT_EQ(made.status, 0) << made.console;
  struct Case {
    const char* control;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"tin_check", {"TIN has 6 points.  Reading points...", " TIN has 3 triangles.  Reading triangles and assigning Zpts..."}},
      {"mesh_check",
       {" Counting .2dm nodes...", " Counted 6 nodes in .2dm mesh", "Allocating RAM for node data...",
        " Reading .2dm nodes...", "Read 6 nodes from .2dm mesh", " Reading .2dm elements..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const ModelRun r = run_model_in(made.dir / "tin_check", std::string(c.control) + ".kcf", "-b -nmb -t");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> lines = r.console_lines();
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.console;
    int first = 0, second = 0, open = 0;
    for (const Zpt& p : zpt_check(r, c.control)) {
      const auto [x, y, z] = p;
      const double e = 1e-6;
      if (in_first_triangle(p)) {
        EXPECT_NEAR(z, 1 + x / 16 + y / 4, 6e-4) << x << " " << y;
        ++first;
      } else if (y > 4 + e && x < 8 - e && x / 8 > (y - 4) / 23 + e) {
        EXPECT_NEAR(z, 2 + x / 16 + (y - 4) / 46, 6e-4) << x << " " << y;
        ++second;
      } else if (x < 8 - e && y > e && y < 4 - e && x / 8 + y / 4 > 1 + e) {
        EXPECT_EQ(z, 99.0) << x << " " << y;
        ++open;
      }
    }
    EXPECT_GT(first, 20);
    EXPECT_GT(second, 100);
    EXPECT_GT(open, 10);
  }
}

// A node id given twice: the later card gives the node its vertex (index[id] = k as each ND
// card is read), in the conversion and in the mesh read as a TIN alike; the earlier card's
// vertex stays in the TIN's vertex list, named by no triangle. With node 4 given again at
// z = 10, the triangle (1 2 4) lies on z = 1 + x/16 + 9y/4 in both.
TEST(MeshImport, ANodeGivenTwiceTakesItsLastCardInTheModelAndInTheTinRead) {
  const std::filesystem::path dir = scratch_dir() / "node_twice";
  std::filesystem::remove_all(dir);
  std::filesystem::copy(data_dir() / "mesh_import", dir, std::filesystem::copy_options::recursive);
  write_text(dir / "site.2dm", read_text(dir / "site.2dm") + "ND 4 0.0 4.0 10.0\n");
  const ModelRun made = run_model_in(dir, "site.2dm", "-b -nmb");
  ASSERT_EQ(made.status, 0) << made.console;
  const std::vector<std::string> tin = made.lines("kivran/model/tin/site.2dm.tin");
  ASSERT_EQ(tin.size(), 14u);
  EXPECT_EQ(tin[2], "VERT 7");
  EXPECT_EQ(std::vector<std::string>(tin.begin() + 9, tin.end()),
            (std::vector<std::string>{"          0.0000          4.0000     10.0000", "TRI 3", "       1       2       7",
                                      "       7       4       5", "       5       6       7"}));

  // The written TIN (tin_check) and the mesh itself read as a TIN (mesh_check).
  for (const char* control : {"tin_check", "mesh_check"}) {
    SCOPED_TRACE(control);
    const ModelRun r = run_model_in(dir / "tin_check", std::string(control) + ".kcf", "-b -nmb -t");
    ASSERT_EQ(r.status, 0) << r.console;
    int inside = 0;
    for (const Zpt& p : zpt_check(r, control)) {
      if (!in_first_triangle(p)) continue;
      EXPECT_NEAR(p.z, 1 + p.x / 16 + 2.25 * p.y, 1e-3) << p.x << " " << p.y;
      ++inside;
    }
    EXPECT_GT(inside, 20);
  }
}

}  // namespace
}  // namespace kivran::testing
