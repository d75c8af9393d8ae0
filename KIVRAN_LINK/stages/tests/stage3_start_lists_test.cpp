// The lists of a domain's start state that stage 3 fills from what the readers stored: flow
// constrictions of the geometry control file (read by the installed geometry step), HX cells
// and wind points of the boundary reader and the soil types of the control file. The
// start-state model (6 rows along y by 9 columns along x, 10 m cells, bed at 5) runs through
// stage 1, stage s2 and stage 3; the shape layers' own reader stands in.

#include "geometry_control/kgc_layer_state.h"
#include "stage3_fixture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace db = kivran::domain_binding;
namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

// The FC shape layer: a box culvert (type 13) on the U face (4, 5) with losses 0.5 and 1 and
// n 0.05, its obvert shape 2 m above the face; a plain V face (type 4) at (6, 8) with no
// obvert shape. The layered FC layer: one U face (type 3) at (5, 6), layer tops 1, 2 and 3 m
// above the face (elevations 6, 7, 8), losses 1, blockages 30, 100 and 0 percent.
void shape_layers(gc::GeometryLayerCall& call) {
  if (call.kind == "FC_S1") {
    call.fc->push_back(gc::FcRow{13, 4, 5, {0.5, 1.0}, 0, 0.05});
    call.fc->push_back(gc::FcRow{4, 6, 8, {1.0, 0.0}, 0, 0});
  } else if (call.kind == "FC_S2") {
    call.modify[2](4, 5) = -2;
  } else if (call.kind == "LAYERED_FC_S1") {
    call.lfc->push_back(gc::LfcRow{3, 5, 6, {30, 100, 0}, {1, 1, 1}, {}});
  } else if (call.kind == "LAYERED_FC_S2") {
    call.modify[2](5, 6) = -(5 + call.layer_number);
  }
}

class Stage3StartLists : public Stage3ModelTest {
 protected:
  Stage3StartLists() : Stage3ModelTest("init2d_model") { real_geometry_ = true; }

  std::string run() {
    return run_stages_text([](stages::S3Services& s) {
      stand_in_later_stage3_steps(s);
      gc::kgc_layer_services().read_geometry_gis_layer = &shape_layers;
    });
  }
};

TEST_F(Stage3StartLists, FlowConstrictionsOfTheGeometryReachTheStartState) {
  append("model.kgc", "Read GIS FC Shape == fc.mif\nRead GIS Layered FC Shape == lfc.mif\n");
  // Empty layers with the attribute count of each kind: their objects come from the
  // stand-in above.
  for (const auto& [name, columns] : {std::pair{"fc", 10}, std::pair{"lfc", 13}}) {
    std::string mif =
        "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " + std::to_string(columns) + "\n";
    for (int c = 1; c <= columns; ++c) mif += "  A" + std::to_string(c) + " Char(10)\n";
    append(std::string(name) + ".mif", mif + "Data\n\n");
    append(std::string(name) + ".mid", "");
  }
  const std::string text = run();
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  // Losses k become 0.5 (k / 10) / 9.81; the culvert's n 0.05 becomes 1 / n^2.
  ASSERT_EQ(d.fc.size(), 2u);
  EXPECT_EQ(d.fc[0].type, 13);
  EXPECT_EQ(d.fc[0].i, 4);
  EXPECT_EQ(d.fc[0].j, 5);
  EXPECT_NEAR(d.fc[0].loss[0], 0.5 * 0.05 / 9.81, kTol);
  EXPECT_NEAR(d.fc[0].loss[1], 0.5 * 0.1 / 9.81, kTol);
  EXPECT_NEAR(d.fc[0].further, 400.0, 1e-3);
  EXPECT_NEAR(d.fc[0].obvert, 7.0, kTol);  // the face at 5, 2 m open
  EXPECT_EQ(d.fc[1].type, 4);
  EXPECT_EQ(d.fc[1].i, 6);
  EXPECT_EQ(d.fc[1].j, 8);
  // The culvert's lid over its face is its opening.
  EXPECT_NEAR(d.grids.obvert_u[d.g.at(4, 5)], 2.0, kTol);

  // Layer tops as heights above the face, all three losses converted, open fractions.
  ASSERT_EQ(d.lfc.size(), 1u);
  const b2::LayeredFc& l = d.lfc[0];
  EXPECT_EQ(l.i, 5);
  EXPECT_EQ(l.j, 6);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(l.l[k], k + 1.0, 1e-4) << k;
    EXPECT_NEAR(l.f[k], 0.5 * 0.1 / 9.81, kTol) << k;
  }
  EXPECT_NEAR(l.b[0], 0.7, kTol);
  EXPECT_NEAR(l.b[1], 0.001, kTol);
  EXPECT_NEAR(l.b[2], 1.0, kTol);
  EXPECT_NEAR(l.t[0], 1.0, 1e-4);
  EXPECT_NEAR(l.t[1], 1.0, 1e-4);
}

// HX cells come from lines joining two 1D nodes, which this build cannot set up yet: the
// installed boundary step runs and three HX cells of one line are added after it, as its
// 1D/2D links would leave them, with their beds. Column 9, rows 1-3 (padded i 3-5, j 11),
// beds 5, 6 and 4; the third cell names the two nodes the other way round. Every cell of the
// line starts at the highest level, 6 plus the wet/dry depth 0.002; the first cell is
// flagged, as the highest cell lists the nodes in its order with a smaller weight.
using BoundaryStep = void (*)(int, int, int, const rs::Workspace5&, std::int32_t&, std::int32_t&);
BoundaryStep g_boundary_step = nullptr;

void boundary_step_with_hx(int d, int unit, int log_unit, const rs::Workspace5& w, std::int32_t& ignored,
                           std::int32_t& unused) {
  g_boundary_step(d, unit, log_unit, w, ignored, unused);
  std::vector<b2::BcSlot>& hx = db::domain_bc_slots().at(static_cast<std::size_t>(d - 1))[b2::kHX];
  const int nodes[3][2] = {{1, 2}, {1, 2}, {2, 1}};
  const real weights[3] = {real(0.5), real(0.3), real(0.2)};
  const real beds[3] = {5, 6, 4};
  geometry_control::RealGrid& zc = db::domain_geometry_grids().at(static_cast<std::size_t>(d - 1)).zc;
  for (int k = 0; k < 3; ++k) {
    zc(k + 3, 11) = -beds[k];  // depths below datum
    b2::BcSlot s;
    s.i = k + 3, s.j = 11;
    s.node1 = nodes[k][0], s.node2 = nodes[k][1];
    s.weight = weights[k];
    hx.push_back(s);
  }
}

TEST_F(Stage3StartLists, HxCellsOfTheBoundaryReaderTakeTheirLineLevel) {
  real_geometry_ = false;
  const std::string text = run_stages_text([](stages::S3Services& s) {
    stand_in_later_stage3_steps(s);
    g_boundary_step = s.read_boundary_file;
    s.read_boundary_file = &boundary_step_with_hx;
  });
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  ASSERT_EQ(d.hx.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(d.hx[k].i, static_cast<int>(k) + 3) << k;
    EXPECT_EQ(d.hx[k].j, 11) << k;
    EXPECT_NEAR(d.hx[k].level, 6.002, 1e-4) << k;
    EXPECT_EQ(d.hx[k].flag, k == 0) << k;
  }
  EXPECT_EQ(d.hx[2].node1, 2);
  EXPECT_EQ(d.hx[2].node2, 1);
}

// A wind point, as the boundary reader stores one from its database table: speeds 10 and 20
// m/s, directions 90 and 180 degrees at 0 and 1 h. The start state prepares its speed and
// direction tables on copies: the stored table keeps its degrees.
void boundary_step_with_wind(int d, int unit, int log_unit, const rs::Workspace5& w,
                             std::int32_t& ignored, std::int32_t& unused) {
  g_boundary_step(d, unit, log_unit, w, ignored, unused);
  b2::BcSlot s;
  s.table.rows = 2;
  s.table.t = {0, 1};
  s.table.v1 = {10, 20};
  s.table.v2 = {90, 180};
  db::domain_bc_slots().at(static_cast<std::size_t>(d - 1))[b2::kWT].push_back(s);
}

TEST_F(Stage3StartLists, WindPointTablesArePrepared) {
  const std::string text = run_stages_text([](stages::S3Services& s) {
    stand_in_later_stage3_steps(s);
    g_boundary_step = s.read_boundary_file;
    s.read_boundary_file = &boundary_step_with_wind;
  });
  EXPECT_NE(text.find("   WT Boundaries...    1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  ASSERT_EQ(d.bc.wt.size(), 1u);
  const b2::WindPoint& p = d.bc.wt[0];
  EXPECT_EQ(p.rows, 2);
  ASSERT_GE(p.slope[0].size(), 1u);
  ASSERT_GE(p.slope[1].size(), 1u);
  EXPECT_NEAR(p.slope[0][0], 10.0, kTol);  // speed per hour
  EXPECT_NEAR(p.slope[1][0], 90.0, kTol);  // degrees per hour
  EXPECT_EQ(db::domain_bc_slots().at(0)[b2::kWT][0].table.v2, (std::vector<real>{90, 180}));
  EXPECT_NE(p.dir_a.data(), db::domain_bc_slots().at(0)[b2::kWT][0].table.v2.data());
}

// Soils of the control file, in file order: ID 1 (initial and continuing losses) and ID 4
// (sand: capacity 0.417 with no initial moisture). Every cell is soil 4 but row 2, column 7
// (padded (4, 9)), soil 1; groundwater 0.5 m down everywhere. The grid ends up holding table
// positions, and the starting storage is 0.5 m times the capacity.
TEST_F(Stage3StartLists, SoilsTakeTheirTablePositionsAndStartingStorage) {
  append("soils.csv", "1, ILCL, 1, 0.5\n4, GA, Sand\n");
  append("model.kcf", "Soils File == soils.csv\n");
  append("model.kgc", "Set Soil == 4\nSet GWD == 0.5\nRead Grid Soil == soil.asc\n");
  std::string grid = "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  for (int row = 6; row >= 1; --row)
    for (int col = 1; col <= 9; ++col)
      grid += std::string(row == 2 && col == 7 ? "1" : "-9999") + (col < 9 ? " " : "\n");
  append("soil.asc", grid);
  const std::string text = run();
  EXPECT_NE(text.find("Checking Soil IDs..."), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  ASSERT_EQ(d.soils.size(), 2u);
  EXPECT_EQ(d.soils[0].id, 1);
  EXPECT_EQ(d.soils[1].id, 4);
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 9; ++col) {
      const std::size_t k = d.g.at(row + 2, col + 2);
      const bool one = row == 2 && col == 7;
      EXPECT_EQ(d.grids.soil[k], one ? 1 : 2) << row << "," << col;
      if (!one) {
        EXPECT_NEAR(d.grids.soil_storage[k], 0.5 * 0.417, 1e-5) << row << "," << col;
      }
    }
}

// With Oblique Boundary Method ON an HT line from (10, 12.5) to (86, 31.5), y = 10 + x / 4,
// records where it crosses the centre column of each of its cells: for the cell at row r,
// column c (centre x = 10 c - 5, y = 10 r - 5) the offset is (10 + x / 4 - y) / 10 cells.
TEST_F(Stage3StartLists, ObliqueLevelLineRecordsItsCrossings) {
  append("model.kcf", "Oblique Boundary Method == ON\n");
  append("2d_bc_strip_L.mif", "Pline 2\n10 12.5\n86 31.5\n");
  append("2d_bc_strip_L.mid", "\"HT\",\"\",\"Tide\",0,0,0,0,0\n");
  const std::string text = run();
  EXPECT_NE(text.find("...Finished Reading Boundary File for Domain Strip"), std::string::npos) << text;

  const db::ObliqueBoundaryGrids* g = db::domain_oblique_grids(1);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->column_crossing.size(), 10u * 13u);
  const std::vector<b2::BcSlot>& ht = db::domain_bc_slots().at(0)[b2::kHT];
  ASSERT_GT(ht.size(), 3u);  // the first three: the model's own line down column 1
  int checked = 0;
  for (std::size_t k = 3; k < ht.size(); ++k) {
    const int r = ht[k].i - 2, c = ht[k].j - 2;
    const double x = 10.0 * c - 5, y = 10.0 * r - 5;
    const std::size_t at = static_cast<std::size_t>(ht[k].i - 1) + static_cast<std::size_t>(ht[k].j - 1) * 10;
    EXPECT_NEAR(g->column_crossing[at], (10 + x / 4 - y) / 10, 1e-5) << r << "," << c;
    ++checked;
  }
  EXPECT_GE(checked, 8);  // a cell in every column it crosses
}

}  // namespace
}  // namespace kivran::testing
