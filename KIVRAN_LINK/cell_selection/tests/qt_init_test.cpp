// Quadtree 2D data initialisation on the two-level mesh: face roughness, material ids and
// their errors, cells without faces, storage factors, HX minimum levels, tables, layered
// flow constrictions, initial depths, the SA inflow check layer and cutoff depths.

#include <gtest/gtest.h>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_init.h"
#include "golden.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

// Every cell and face starts with material 5 and every cell with n = 0.02, so a test changes just
// the entries it is about. Settings and tables are members that can be altered before or between
// calls of run().
class QtInit : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    for (auto& c : cs::qt_model().cells) c.material = 5;
    cs::qt_model().cell_manning_n.assign(cs::qt_model().cells.size(), 0.02);
    for (auto* faces : {&cs::qt_model().u_faces, &cs::qt_model().v_faces})
      for (auto& f : *faces) f.material = 5;
    s.check_prefix = path("run");
  }
  void run() { cs::ortis_kdinit(0, tables, materials, s); }
  std::string console() const { return out_.str(); }
  cs::QtInitSettings s;
  cs::QtBcTables tables;
  std::vector<cs::QtMaterial> materials{material(5, real(0.03), {}), material(32767, real(0.05), {20, 25})};
  static cs::QtMaterial material(int id, real n, std::vector<real> depth_values) {
    cs::QtMaterial m;
    m.id = id;
    m.n = n;
    m.depth_values = std::move(depth_values);
    return m;
  }
};

TEST_F(QtInit, FaceRoughnessFromTheTwoCells) {
  cs::qt_model().manning_n_to_write(2) = 0.04;
  struct Case {
    cs::QtCellSides rule;
    double n;
  };
  // Cell 2 has 0.04 and its neighbours 0.02. Averaging n gives 0.03; averaging M = 1/n gives (50 +
  // 25) / 2 = 37.5, so n is about 0.0267, and the interrogate rule is expected to agree with that
  // here.
  for (const Case& c : {Case{cs::QtCellSides::average_n, 0.03}, Case{cs::QtCellSides::maximum_n, 0.04},
                        Case{cs::QtCellSides::average_m, 1 / 37.5}, Case{cs::QtCellSides::interrogate, 1 / 37.5}}) {
    s.sides = c.rule;
    run();
    EXPECT_NEAR(cs::qt_model().face_manning_n(true, 0), c.n, 1e-12);   // cells 1 and 2
    EXPECT_NEAR(cs::qt_model().face_manning_n(false, 1), c.n, 1e-12);  // cells 2 and 4
  }
}

TEST_F(QtInit, MaterialIdsBecomeIndices) {
  s.material_roughness = true;
  cs::qt_model().cell(3).material = 32767;
  run();
  // Ids are replaced in place by one-based positions in the materials list: 5 becomes 1 and 32767
  // becomes 2.
  EXPECT_EQ(cs::qt_model().cell(1).material, 1);
  EXPECT_EQ(cs::qt_model().cell(3).material, 2);
  EXPECT_EQ(cs::qt_model().u_faces[6].material, 1);
  EXPECT_NEAR(materials[0].mm2, 1 / (0.03 * 0.03), 1e-2);
  // Depth values are already M, so they are just squared: 20 gives 400 and 25 gives 625.
  EXPECT_EQ(materials[1].depth_mm2, (std::vector<real>{400, 625}));
}

TEST_F(QtInit, MaterialErrorsAreAllReportedBeforeOneStop) {
  s.material_roughness = true;
  materials[0].n = 0;  // stops with the others, not a notice leaving its squared M unset
  cs::qt_model().cell(4).material = 7;
  cs::qt_model().u_faces[1].material = 0;
  cs::qt_model().v_faces[0].material = 32768;
  const std::string text = fatal([&] { run(); });
  EXPECT_NE(text.find("ERROR 2856 - Material Manning's n must be greater than zero."), std::string::npos);
  EXPECT_NE(text.find("ERROR 2012 - Material ID not found"), std::string::npos);
  EXPECT_NE(text.find("Material ID = 7"), std::string::npos);
  EXPECT_NE(text.find("Material ID = 0"), std::string::npos);
  EXPECT_NE(text.find("Material ID = 32768"), std::string::npos);
  // One zero n plus three unknown ids. The zero n counts once although many cells and faces use
  // that material, and the closing ERRORS Found line is not counted.
  EXPECT_EQ(core::message_counts().total_errors, 4);
  EXPECT_NE(text.find("ERRORS Found - Search .klf file and/or _messages layer."), std::string::npos);
}

TEST_F(QtInit, CellsStorageAndInitialDepths) {
  auto& q = cs::qt_model();
  q.faces_to_write(7) = cs::QtCellFaces{};
  s.srf_given = true;
  // The expected storage factor is 1 - srf, held to at least 0.01: 0.9 gives 0.1, 1.2 gives -0.2
  // and so 0.01, and -0.01 gives 1.01.
  const double srf[9] = {0.9, 1.2, -0.01, 0.5, 0, 0, 0, 0, 0};
  for (int c = 1; c <= 9; ++c) {
    q.srf_to_write(c) = srf[c - 1];
    q.cell(c).zc = 2;
    q.start_level_to_write(c) = c == 1 ? 1 : 3;  // below the bed in cell 1
  }
  s.defaults_year = 2017;
  s.sx_factor_limit = 1.1;
  q.sx = {{4, 0.3}, {5, 0.05}};
  s.wet_dry_depth = 0.01;
  run();
  EXPECT_EQ(core::message_counts().total_warnings, 1);  // cell 7
  EXPECT_EQ(core::message_counts().total_checks, 2);    // 1.2 and -0.01; not 0.9
  EXPECT_NEAR(q.srf_of(1), 0.1, 1e-12);
  EXPECT_NEAR(q.srf_of(2), 0.01, 1e-12);
  EXPECT_NEAR(q.srf_of(3), 1.01, 1e-12);
  // The cell's own srf of 0.5 plays no part: 1 - 0.5 + 0.3 would be 0.8, well under the limit.
  EXPECT_NEAR(q.srf_of(4), 1.1, 1e-12);  // SX cell: 1 + 0.3, at most 1.1
  EXPECT_NEAR(q.srf_of(5), 1.05, 1e-12);
  EXPECT_EQ(q.sx[0].storage, 0);
  // A start level below the bed gives a depth just under wet_dry_depth, not a negative one; cell 2
  // gets 3 - 2 = 1.
  EXPECT_NEAR(q.cell(1).depth, 0.0099, 1e-12);
  EXPECT_NEAR(q.cell(2).depth, 1.0, 1e-12);
}

TEST_F(QtInit, HxMinimumLevelsAlongRunsOfTheSameNodePair) {
  auto& q = cs::qt_model();
  const double zc[5] = {1, 3, 5, 9, 2};
  for (int c = 1; c <= 5; ++c) q.cell(c).zc = zc[c - 1];
  // A run is a stretch of consecutive entries with the same two nodes in either order. Entry 3
  // breaks the stretch, which keeps entries 4 and 5 apart from 1 and 2 though their nodes match.
  q.hx = {{1, 10, 11, 0.8}, {2, 11, 10, 0.2}, {3, 12, 13, 0.5}, {4, 10, 11, 0.5}, {5, 10, 11, 0.9}};
  s.wet_dry_depth = 0.1;
  run();
  // Every entry of a run takes its highest bed plus wet_dry_depth: beds 1 and 3 give 3.1, beds 9
  // and 2 give 9.1. Being raised does not by itself set the flag, since entry 1 goes from 1.1 to
  // 3.1 unflagged.
  const std::vector<std::pair<double, bool>> want{{3.1, false}, {3.1, false}, {5.1, false}, {9.1, false}, {9.1, true}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(q.hx[k].min_level, want[k].first, 1e-12) << k;
    EXPECT_EQ(q.hx[k].flag, want[k].second) << k;
  }
}

TEST_F(QtInit, BoundaryTablesAndLayeredConstrictions) {
  tables.ld = 3;
  tables.nt = 1;
  tables.x = {0, 1, 2};
  tables.y = {0, 10, 30};
  tables.slope = tables.c1 = tables.c2 = std::vector<real>(3, 0);
  tables.count = {3};
  tables.spline = {false};
  auto& q = cs::qt_model();
  q.zu.assign(q.u_faces.size(), 0.0);
  q.zu[0] = 2;  // the face's bed
  // Layer tops become heights above the face's bed of 2, held at zero or more: 1.5, 3 and 4 give
  // 0, 1 and 2. Blockage percentages become open fractions of at least 0.001: 100, 50 and 0 give
  // 0.001, 0.5 and 1.
  q.lfc = {{1, 13, {1.5, 3, 4}, {100, 50, 0}}};
  run();
  EXPECT_EQ(tables.slope[0], 10);
  EXPECT_EQ(tables.slope[1], 20);
  EXPECT_NE(console().find("   QT Boundaries...    1"), std::string::npos);
  EXPECT_NE(console().find("CHECK 2210 - Top of first FC Layer is below ground level."), std::string::npos);
  EXPECT_EQ(q.lfc[0].level, (std::array<double, 3>{0, 1, 2}));
  EXPECT_EQ(q.lfc[0].blockage, (std::array<double, 3>{0.001, 0.5, 1}));

  q.lfc = {{1, 15, {1, 1, 1}, {0, 0, 0}}, {9, 14, {1, 1, 1}, {0, 0, 0}}};
  const std::string text = fatal([&] { run(); });
  EXPECT_NE(text.find("ERROR 2857 - Layered flow constriction type not recognised."), std::string::npos);
  EXPECT_NE(text.find("ERROR 2858 - A layered flow constriction refers to face 9, which is not a face of the quadtree mesh."),
            std::string::npos);
  EXPECT_NE(text.find("ERRORS Found"), std::string::npos);
}

TEST_F(QtInit, CutoffDepthsByMethod) {
  auto& q = cs::qt_model();
  q.cell(1).zc = 10;
  q.cell_sgs_to_write(1).sgs_exact = 10.5;
  q.cell_sgs_to_write(1).sgs_mean = 10.2;
  q.cell_sgs_to_write(1).sgs_median = 9.0;
  s.cutoff_wanted = true;
  s.map_cutoff = 0.05;
  s.sgs_value = 0.1;
  // Returning at least 2p makes the argument visible: with sgs_value 0.1 passed as p, method 5
  // gives 0.2.
  s.depth_at_fraction = [](const cs::QtCell&, const cs::QtCellSgs&, double p, double a, double b) { return std::max({p * 2, a, b}); };
  struct Case {
    int method;
    double cutoff;
  };
  // Methods 2, 3 and 4 take the exact, mean and median level above the bed plus sgs_value: 0.5 +
  // 0.1, 0.2 + 0.1 and -1 + 0.1. The last is negative, so map_cutoff 0.05 holds as the floor.
  for (const Case& c : {Case{2, 0.6}, Case{3, 0.3}, Case{4, 0.05}, Case{5, 0.2}, Case{6, 0.05}, Case{7, 0.05}}) {
    s.sgs_method = c.method;
    run();
    EXPECT_NEAR(q.cell_cutoff(0), c.cutoff, 1e-9) << c.method;
  }
  EXPECT_EQ(cs::qt_cutoff_depth(), 0.05);
}

class QtInitSac : public QtInit {
 protected:
  void inflows() {
    auto& q = cs::qt_model();
    const double zc[9] = {5, 3, 3, 4, 6, 7, 8, 9, 1};
    for (int c = 1; c <= 9; ++c) q.cell(c).zc = zc[c - 1];
    q.cell(8).stream_order = 1;
    q.cell(9).stream_order = 2;
    q.sa_uses_stream_cells = true;
    // North is written cell by cell, Low by its lowest cell and Creek by its stream cells; cell 6
    // has no stream order and drops out, leaving 8 and 9. The bar in the first name parts the
    // inflow name from its group.
    q.sa = {{32, "North|Grp", 0, {1, 2, 4}, {}}, {0, "Low", 0, {1, 2, 3}, {}}, {0, "Creek", 0, {5}, {8, 9, 6}}};
    s.sac_wanted = true;
  }
};

TEST_F(QtInitSac, MapInfoLayerMatchesGolden) {
  inflows();
  run();
  EXPECT_EQ(cs::qt_model().sa[2].n_stream, 2);
  for (const char* ext : {".mif", ".mid"}) expect_golden(path(std::string("run_sac_check") + ext), std::string("quadtree/run_sac_check") + ext);
}

TEST_F(QtInitSac, ShapefileLayerHasOneRegionPerCell) {
  inflows();
  s.gis_format = 2;
  s.gis_ext = ".shp";
  run();
  const std::vector<std::string> rows = ogr_csv(path("run_sac_check_R.shp"));
  if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
  ASSERT_EQ(rows.size(), 1u + 3 + 1 + 2);
  EXPECT_NE(rows[1].find("POLYGON ((1010 510,1010 500,1000 500,1000 510,1010 510))"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("Active 2D cell for Inflow 'North' (Cell 1 of 3),North,Grp"), std::string::npos) << rows[1];
  EXPECT_NE(rows[4].find(R"x("Lowest 2D cell for Inflow 'Low' (ZC = 3.; No. Cells = 3)",Low,)x"), std::string::npos) << rows[4];
  EXPECT_NE(rows[6].find("2D stream cell for Inflow 'Creek' (Cell 2 of 2),Creek,"), std::string::npos) << rows[6];
}

TEST_F(QtInitSac, InflowWithoutCellsStops) {
  inflows();
  // Low has to pick a lowest cell, and an empty list offers none, so the run must stop.
  cs::qt_model().sa[1].cells.clear();
  EXPECT_NE(fatal([&] { run(); }).find("Should not be here [ortis sac_check: cell_id< 1]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
