// Grid check layers over two domains, the second rotated, each 2 rows by 3 columns: a land
// cell, a cell not flagged for output, values that differ along rows and columns so that a
// swapped index shows. Golden MapInfo files, a shapefile read back by the outside reader,
// and hand values of the face columns.

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/grid_check_layers.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
namespace gc = kivran::geometry_control;

// Input for one domain: the vectors hold the data and the views in `a` refer to them. A test may
// refill a vector after construction, as FaceValues does, and the writer sees the new values. A
// copy of this struct would have views that still refer to the vectors of the original, so pass it
// by reference.
struct Fields {
  gc::Domain2D d;
  std::vector<std::int32_t> code, mat;
  std::vector<std::uint8_t> out;
  std::vector<real> z, zc, zu, iwl, fric, f2, flc, wrf;
  cs::GridCheckArrays a;

  Fields(int number, const std::string& name, double angle) {
    d.number = number;
    d.name = name;
    d.set_grid(1000.0 * number, 500.0, angle, 10.0, 2, 3);
    // The arrays span the full nx by ny grid, and the cells used by the tests begin at index 3 in
    // both directions. Everything outside them keeps these defaults.
    const std::size_t n = static_cast<std::size_t>(d.nx * d.ny);
    code.assign(n, 0);
    mat.assign(n, 1);
    out.assign(n, 0);
    z.assign(n, real(-2));
    zc = zu = iwl = z;
    fric.assign(n, real(20));
    f2.assign(n, real(400));
    flc.assign(n, real(0.01));
    wrf.assign(n, real(0.81));
    for (int i = 3; i <= 4; ++i)
      for (int j = 3; j <= 5; ++j) {
        at(code, i, j) = 1;
        at(out, i, j) = 1;
        // Stored negative and written positive: cell (3, 3) holds -33 and appears as 33. The face
        // value beside it uses hundreds, so -303 cannot be mistaken for a cell value.
        at(zc, i, j) = -real(10 * i + j);  // row in the tens, column in the units
        at(zu, i, j) = -real(100 * i + j);
        at(iwl, i, j) = real(50 + i);
        // The material is a position in the list below, not an ID. Column 3 gets position 3, which
        // is written as ID 30.
        at(mat, i, j) = j;
      }
    // Together with the next line this leaves 4 of the 6 cells in the output of each domain, the
    // number that the row counts below rely on.
    at(code, 3, 4) = 0;  // a land cell
    at(out, 4, 5) = 0;   // not output
    // The element type is taken from the vector, so one helper serves the integer, byte and real
    // arrays.
    auto v = [&](auto& vec) { return cs::GridView<std::remove_cvref_t<decltype(vec[0])>>{vec, d.nx}; };
    a.code = v(code);
    a.material_c = a.material_u = a.material_v = v(mat);
    a.output_cell = v(out);
    a.zh = a.zv = v(z);
    a.zc = v(zc);
    a.zu = v(zu);
    a.iwl = v(iwl);
    a.cell_friction = v(fric);
    // These fields share the constant -2 because the tests here do not tell them apart.
    a.u_velocity = a.v_velocity = a.u_lid = a.v_lid = a.u_blockage = a.v_blockage = a.width_x = a.width_y = v(z);
    a.u_friction2 = a.v_friction2 = v(f2);
    a.u_form_loss = a.v_form_loss = v(flc);
    a.u_weir = a.v_weir = v(wrf);
    a.materials = {{10, real(0.03)}, {20, real(0.04)}, {30, real(0.05)}, {40, real(0.06)}, {50, real(0.07)}};
  }
  template <class T>
  T& at(std::vector<T>& vec, int i, int j) {
    // Indices are 1-based and the first runs fastest, so (3, 2) is element 2 + nx. Tests that
    // index the vectors directly must use the same order.
    return vec[static_cast<std::size_t>((i - 1) + (j - 1) * d.nx)];
  }
};

class GridCheckLayers : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    // The layer id is shared between calls and tests. Clearing it keeps a layer left open by a
    // failed test from being continued by the next one.
    cs::grid_check_layer_id() = 0;
  }
  void write_all(const std::string& ext, const cs::GridCheckSettings& s) {
    Fields d1(1, "Dom_One", 0.0), d2(2, "Rotated", 30.0);
    for (const char* kind : {"domains", "grid_all", "zpts", "UVpts"}) {
      const std::string file = path(std::string("run_") + kind + ext);
      // Both domains go to the same file in successive calls. The count of 2 lets the writer know
      // when the last one is done, so the order and number of calls must agree with it.
      for (Fields* f : {&d1, &d2}) cs::write_grid_check_layers(kind, file, 0, false, f->d, 2, f->a, s);
      EXPECT_EQ(cs::grid_check_layer_id(), 0) << kind;  // closed after the last domain
    }
  }
};

TEST_F(GridCheckLayers, TwoDomainsMatchGoldenFiles) {
  cs::GridCheckSettings s;
  s.solver_select = 1;
  s.weir_factors = true;
  write_all(".mif", s);
  for (const char* kind : {"domains", "grid_all", "zpts", "UVpts"})
    for (const char* ext : {".mif", ".mid"}) {
      const std::string name = std::string("run_") + kind + ext;
      expect_golden(path(name), "grid_check/" + name);
    }
  const std::vector<std::string> rows = ogr_csv(path("run_domains.mif"));
  if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
  // A header and one row for each domain.
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(ogr_csv(path("run_grid_all.mif")).size(), 1u + 2 * 4);  // land and hidden cells left out
}

TEST_F(GridCheckLayers, ShapefilesReadBack) {
  cs::GridCheckSettings s;
  s.solver_select = 2;
  write_all(".shp", s);
  const std::vector<std::string> cells = ogr_csv(path("run_grid_all_R.shp"));
  if (cells.empty()) GTEST_SKIP() << "no outside GIS reader";
  // A header and four cells from each of the two domains.
  ASSERT_EQ(cells.size(), 9u);
  // First cell of the second, rotated domain: row 1, column 1, ZC 33, its material's ID.
  EXPECT_NE(cells[5].find(R"x(,"1","1","1","30",33.00000,53.00000,"2")x"), std::string::npos) << cells[5];
  // U and V faces of both domains next to an output cell with an active neighbour.
  EXPECT_EQ(ogr_csv(path("run_UVpts_P.shp")).size(), 1u + 2 * (7 + 7));
}

struct FaceCase {
  cs::FrictionMode mode;
  int solver;
  real f2;
  const char* column;
  const char* values;  // Init_Vel, friction, FLC, WrF of the first U face
};

// Deriving from the grid fixture also brings in its reset of the layer id before each case.
class FaceValues : public GridCheckLayers, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceValues, FirstUFace) {
  const FaceCase& c = GetParam();
  Fields f(1, "D", 0.0);
  // The fill changes the vector in place, keeping its storage, so the views set up by the
  // constructor remain valid.
  std::fill(f.f2.begin(), f.f2.end(), c.f2);
  cs::GridCheckSettings s;
  s.friction = c.mode;
  s.solver_select = c.solver;
  s.weir_factors = true;
  cs::write_grid_check_layers("UVpts", path("uv.mif"), 0, true, f.d, 1, f.a, s);
  EXPECT_NE(read_text(path("uv.mif")).find(c.column), std::string::npos);
  const std::string mid = read_text(path("uv.mid"));
  // Only the first record is compared, with its spacing, so the column widths are tested along
  // with the values.
  EXPECT_EQ(mid.substr(0, mid.find('\n')), c.values);
}

// Friction is stored squared: 400 gives n = 1 / 20 = 0.05, 900 gives M = 30 and 2500 gives a Chezy
// value of 50. With solver 1 the form loss 0.01 is written as 1.9620 and the weir value 0.81 as
// its root 0.9; with solver 2 both are written as stored.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceValues,
    ::testing::Values(FaceCase{cs::FrictionMode::manning_n, 1, real(400), "Mannings_n Float",
                               "     1,     0,\"U\", -2.0000,  0.0500,  1.9620,  0.9000,   1"},
                      FaceCase{cs::FrictionMode::manning_m, 2, real(900), "Mannings_M Float",
                               "     1,     0,\"U\", -2.0000, 30.0000,  0.0100,  0.8100,   1"},
                      FaceCase{cs::FrictionMode::chezy, 2, real(2500), "Chezy_Coeff Float",
                               "     1,     0,\"U\", -2.0000, 50.0000,  0.0100,  0.8100,   1"}));

TEST_F(GridCheckLayers, LaterConstrictionEntryAtTheFaceSetsTheFriction) {
  Fields f(1, "D", 0.0);
  // The last entry with code 13 must win: 625 gives 1 / 25 = 0.04. The first entry would give 0.1,
  // the one with code 14 would give 1, and the face's own 400 would give 0.05, so each wrong
  // choice can be told apart.
  f.a.fc_elements = {{13, 3, 2, real(100)}, {14, 3, 2, real(1)}, {13, 3, 2, real(625)}};
  // Default settings leave the weir factors off, and the last value before the domain number is
  // then 1.0000 instead of 0.9000.
  cs::write_grid_check_layers("UVpts", path("uv.mif"), 0, true, f.d, 1, f.a, {});
  const std::string mid = read_text(path("uv.mid"));
  EXPECT_EQ(mid.substr(0, mid.find('\n')), "     1,     0,\"U\", -2.0000,  0.0400,  1.9620,  1.0000,   1");
}

TEST_F(GridCheckLayers, SubGridColumns) {
  Fields f(1, "D", 0.0);
  const std::size_t n = f.code.size();
  // Each statistic has its own constant, so a column that takes its value from the wrong array is
  // noticed.
  std::vector<double> exact(n, 1.25), average(n, 1.5), median(n, 1.75), maximum(n, 2.5), delta(n, 0.125);
  std::vector<real> cutoff(n, real(0.3)), out(n, real(-9));
  // The ids are deliberately unsorted: the smallest and largest are not simply the first and last
  // entries.
  std::vector<std::vector<int>> mats(n, std::vector<int>{7, 3, 9});
  // An empty list is expected to come out as the largest int for the minimum and the smallest int
  // for the maximum.
  mats[static_cast<std::size_t>(2 + f.d.nx)] = {};  // U face (3, 2): nothing sampled
  std::vector<std::array<double, 7>> diag(n, std::array<double, 7>{1, 2, 3, 4, 5, 6, 7});
  const int nx = f.d.nx;
  const cs::SgsStatistics stats{{exact, nx}, {average, nx}, {median, nx}, {maximum, nx}};
  f.a.sgs_c = f.a.sgs_u = f.a.sgs_v = f.a.sgs_h = stats;
  f.a.sgs_cutoff = {cutoff, nx};
  f.a.sgs_delta = {delta, nx};
  f.a.zc_out = f.a.zu_out = f.a.zv_out = f.a.zh_out = {out, nx};
  f.a.u_materials = f.a.v_materials = {nx, mats};
  f.a.diag_c = f.a.diag_u = f.a.diag_v = {nx, diag};
  cs::GridCheckSettings s;
  s.sgs = s.sgs_check = s.sgs_materials = s.sgs_extended = s.sgs_delta_given = true;
  s.sgs_cutoff_option = 2;
  s.map_cutoff_depth = 0.1;

  cs::write_grid_check_layers("grid_all", path("g.mif"), 0, true, f.d, 1, f.a, s);
  EXPECT_NE(read_text(path("g.mif")).find("ZMin Float\n  IWL Float\n  Domain_Index Integer\n  Z_Map_Cutoff Float\n  SGS_Delta_z Float\n"),
            std::string::npos);
  std::string mid = read_text(path("g.mid"));
  // Cell (3, 3): ZC 33 with the cell's cut-off depth 0.3 on top.
  EXPECT_EQ(mid.substr(0, mid.find('\n')), "     1,     1,  1,   30,      33.000,      53.000,   1,      33.300,  0.125");
  // Option 1 uses the single depth from the settings instead of the cell's own: 33 + 0.1 = 33.1,
  // where option 2 gave 33 + 0.3 = 33.3.
  s.sgs_cutoff_option = 1;
  cs::write_grid_check_layers("grid_all", path("g.mif"), 0, true, f.d, 1, f.a, s);
  // The layer was written again to the same path, so the text read earlier is out of date.
  mid = read_text(path("g.mid"));
  EXPECT_NE(mid.substr(0, mid.find('\n')).find("      33.100,"), std::string::npos);

  cs::write_grid_check_layers("zpts", path("z.mif"), 0, true, f.d, 1, f.a, s);
  EXPECT_NE(read_text(path("z.mif")).find("  Zmin Float\n  ZExact Float\n  ZAvg Float\n  ZMed Float\n  ZMax Float\n  ZOut Float\n"
                                          "  IMatMin Integer\n  IMatMax Integer\n  Avgh_or_dZ Float\n"),
            std::string::npos);
  const std::string z = read_text(path("z.mid"));
  // The four statistics keep the sign they were given, while the output elevation of -9 is written
  // as 9.
  const std::string stats_text = ",       1.250,       1.500,       1.750,       2.500,       9.000,";
  const std::string diag_text = ",       1.000,       2.000,       3.000,       4.000,       5.000,       6.000,       7.000";
  // C point of cell (3, 3): its own material, four diagnostics and three zeros.
  EXPECT_NE(z.find("     1,     1,\"C\",      33.000" + stats_text + "     3,     3,       1.000,       2.000,       3.000,"
                   "       4.000,       0.000,       0.000,       0.000\n"),
            std::string::npos) << z;
  // U face (3, 2), nothing sampled; U face (3, 3): the smallest and largest sampled id.
  EXPECT_NE(z.find("     1,     0,\"U\",       2.000" + stats_text + "2147483647,-2147483648" + diag_text + "\n"),
            std::string::npos) << z;
  // The elevation is the stored -303 with its sign turned, and the list {7, 3, 9} gives 3 and 9.
  EXPECT_NE(z.find("     1,     1,\"U\",     303.000" + stats_text + "     3,     9" + diag_text + "\n"), std::string::npos);
  // H points: -1 for the materials and seven zeros.
  EXPECT_NE(z.find("\"H\",       2.000" + stats_text + "    -1,    -1,       0.000,"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
