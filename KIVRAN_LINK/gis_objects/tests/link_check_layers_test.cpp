// Link check layers: squares of linked cells with their records and styles, the SX and SXU
// connections, and the level adjustments of the 2D/2D link approaches.

#include "gis_objects/link_check_layers.h"
#include "gis_objects/mif_styles.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

using gis_objects::Link;
using gis_objects::Link2d2dApproach;
using gis_objects::SxEntry;

// Random numbers handed out in turn, then 0.5.
std::vector<double> g_draws;
std::size_t g_next = 0;
double scripted_uniform() { return g_next < g_draws.size() ? g_draws[g_next++] : 0.5; }

class LinkLayers : public GisObjTest {
 protected:
  void SetUp() override {
    GisObjTest::SetUp();
    gis_objects::link_check_layer_ids().reset();
    previous_ = gis_objects::set_uniform_source(&scripted_uniform);
    g_draws = {0.25, 0.0, 1.0};
    g_next = 0;
    domain_.name = "Dom_A";
    domain_.x0 = 1000.0;
    domain_.y0 = 2000.0;
    domain_.a = 10.0;
    domain_.b = 0.0;
    domain_.nx = 8;
    domain_.ny = 8;
    domain_.wet_dry_depth = 0.5;
    cells_.zc_negated.assign(64, 0.0);
    cells_.fxob.assign(64, 1.0);
    cells_.fyob.assign(64, 0.5);
    nodes_.own_ids = {"N_one", "N_two", "P2d"};
    nodes_.own_level = {104.25, 112.8, 99.0};
    nodes_.external_ids = {"X_ext"};
    nodes_.external_level_links = {120.0};
    nodes_.external_level_sx = {121.5};
    nodes_.n1 = 3;
    nodes_.n2 = 1;
    nodes_.last_own = 3;
    settings_.check_prefix = prefix("run");
  }
  void TearDown() override {
    gis_objects::set_uniform_source(previous_);
    GisObjTest::TearDown();
  }
  void set_zc(int i, int j, double zc) {
    cells_.zc_negated[static_cast<std::size_t>((j - 1) * domain_.nx + (i - 1))] = -zc;
  }
  void run() {
    gis_objects::write_link_check_layers(0, domain_, cells_, nodes_, links_, sx_, settings_);
  }

  gis_objects::DomainFrame domain_;
  gis_objects::LinkCells cells_;
  gis_objects::LinkNodes nodes_;
  std::vector<Link> links_;
  std::vector<SxEntry> sx_;
  gis_objects::LinkCheckSettings settings_;
  gis_objects::UniformSource previous_ = nullptr;
};

TEST(LinkStyles, RandomColoursFillEightColumns) {
  EXPECT_EQ(gis_objects::colour_from_unit(0.25), 4194304);
  EXPECT_EQ(gis_objects::colour_from_unit(1.0), 16777215);
  EXPECT_EQ(gis_objects::pen_clause(2, 2, 4194304), "    Pen (2,2, 4194304)");
  EXPECT_EQ(gis_objects::brush_clause(55, 0), "    Brush (55,       0)");
}

// Two domains written into one pair of MapInfo layers: a link below its cell (node colour),
// one above it (highlighted), one seen from its secondary node, a revealed-node link that is
// skipped, SX and SXU connections, and a 2D/2D link.
TEST_F(LinkLayers, MapInfoLayersMatchGoldenFiles) {
  settings_.has_2d2d_links = true;
  domain_.n_domains = 2;
  set_zc(3, 3, 104.5);
  set_zc(4, 3, 106.5);
  set_zc(5, 5, 100.0);
  set_zc(6, 5, 99.5);
  set_zc(6, 6, 110.0);
  links_ = {
      {3, 1, 1, 0, 3, 3, 0.0, 0, 105.0, true},    // node 1, Z 104.25 <= 104.5 + 0.5
      {3, 2, 2, 4, 4, 3, 0.25, 2, 107.0, false},  // node 2, Z 114.6 above 106.5
      {3, 2, 1, 2, 3, 4, 0.2, 1, 0.0, false},     // owned by its secondary node
      {1, 1, 1, 0, 5, 5, 0.0, 0, 0.0, false},     // revealed node only
      {2, 3, 3, 4, 6, 6, 0.25, 3, 111.0, true},   // 2D/2D, Z 104.25 <= 110.5
  };
  sx_ = {{1, 5, 5, false}, {1, 6, 5, true}, {-2, 6, 6, false}};
  run();
  EXPECT_TRUE(gis::gis_layer_table()[gis_objects::link_check_layer_ids().id_1d2d].open);
  domain_.number = 2;
  domain_.name = "Dom_B";
  domain_.x0 = 0.0;
  domain_.y0 = 0.0;
  links_ = {{3, 4, 4, 0, 3, 3, 0.0, 9, 0.0, false}};  // external node; unknown flag code
  sx_.clear();
  run();
  EXPECT_EQ(gis_objects::link_check_layer_ids().id_1d2d, 0);
  EXPECT_EQ(gis_objects::link_check_layer_ids().id_2d2d, 0);
  for (const char* f : {"run_1d_to_2d_check.mid", "run_2d_to_2d_check.mid"})
    EXPECT_EQ(read_text(path(f)), read_text(data_dir() / "links" / f)) << f;
  for (const char* f : {"run_1d_to_2d_check.mif", "run_2d_to_2d_check.mif"})
    EXPECT_EQ(left_trimmed_lines(path(f)), left_trimmed_lines(data_dir() / "links" / f)) << f;
}

struct ApproachCase {
  Link2d2dApproach approach;
  double p2d_level;  // level of the 2D/2D point after the pass
};

class Approach : public LinkLayers, public ::testing::WithParamInterface<ApproachCase> {};

// The 2D/2D point (node 3, level 99) links with w = 0.5 to an external point at 120 over a
// cell of ZC 105.6 (Z = 109.5 lies above it); a second link of the point lies over ZC 98.
// Check layers are not wanted: the levels change all the same.
TEST_P(Approach, LevelsOfTwoDPointsAdjusted) {
  gis_objects::set_check_file_filter([](std::string_view, int) { return false; });
  settings_.has_2d2d_links = true;
  settings_.approach = GetParam().approach;
  set_zc(3, 3, 105.6);
  set_zc(4, 4, 98.0);
  links_ = {{2, 3, 3, 4, 3, 3, 0.5, 3, 0.0, false}, {2, 3, 3, 4, 4, 4, 0.0, 3, 0.0, false}};
  run();
  EXPECT_NEAR(nodes_.own_level[2], GetParam().p2d_level, 1e-9);
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
}

INSTANTIATE_TEST_SUITE_P(Methods, Approach,
                         ::testing::Values(ApproachCase{Link2d2dApproach::kA, 91.2},
                                           ApproachCase{Link2d2dApproach::kB, 98.0},
                                           ApproachCase{Link2d2dApproach::kC, 99.0},
                                           ApproachCase{Link2d2dApproach::kD, 98.0}));

// Under method B a point is lowered only at its own turn: a link drawn for an earlier node
// still uses the old level of its secondary point.
TEST_F(LinkLayers, MethodBLowersAPointOnlyAtItsTurn) {
  settings_.has_2d2d_links = true;
  settings_.approach = Link2d2dApproach::kB;
  set_zc(3, 3, 100.0);
  set_zc(4, 4, 90.0);
  links_ = {{2, 1, 1, 3, 3, 3, 1.0, 3, 0.0, false},   // drawn for node 1, secondary node 3
            {2, 3, 3, 1, 4, 4, 0.0, 3, 0.0, false}};  // node 3 over ZC 90
  run();
  const std::vector<std::string> mid = read_lines(path("run_2d_to_2d_check.mid"));
  ASSERT_EQ(mid.size(), 2u);
  // Node 1 is lowered to 90 at its turn (it is linked by the second link), then its link
  // uses node 3 at 99 still; node 3 then drops to 90.
  EXPECT_EQ(mid[0].substr(0, 26), "     100.000,      99.000,");
  EXPECT_EQ(mid[1].substr(0, 26), "      90.000,      90.000,");
  EXPECT_DOUBLE_EQ(nodes_.own_level[2], 90.0);
}

// Shapefiles carry no styles, and each SX cell is an object of its own with the node's record.
TEST_F(LinkLayers, ShapefileSxCellsAreSeparateObjects) {
  use_shapefiles();
  set_zc(5, 5, 100.0);
  set_zc(6, 5, 99.5);
  sx_ = {{1, 5, 5, false}, {1, 6, 5, true}};
  run();
  EXPECT_EQ(gis_objects::link_check_layer_ids().id_1d2d, 0);
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  const std::vector<std::string> csv = ogr_csv(path("run_1d_to_2d_check_R.shp"));
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[0].substr(0, 46), "WKT,Lowest_ZC_,Z_Bed_1D,Primary_No,Secondary_,");
  const std::string attrs =
      ",99.50000,104.25000,N_one,N/A,1.00000,0.00000,SX,HX,A,Dom_A,1.00000,0.50000,-99999.00000,F";
  EXPECT_EQ(csv[1], "\"POLYGON ((1030 2030,1030 2020,1020 2020,1020 2030,1030 2030))\"" + attrs);
  EXPECT_EQ(csv[2], "\"POLYGON ((1030 2040,1030 2030,1020 2030,1020 2040,1030 2040))\"" + attrs);
}

TEST_F(LinkLayers, NodeIdentities) {
  EXPECT_EQ(gis_objects::node_id_of(2, nodes_), "N_two");
  EXPECT_EQ(gis_objects::node_id_of(4, nodes_), std::string("X_ext") + std::string(31, ' '));
  EXPECT_EQ(gis_objects::node_id_of(5, nodes_), "Unidentified");
  EXPECT_EQ(gis_objects::node_id_of(0, nodes_), "Unidentified");
}

}  // namespace
}  // namespace kivran::testing
