// Cells, faces and corners that GIS objects select on a 6 x 5 grid turned 30 degrees, by
// both region methods and every line method, checked against hand counts in the grid's
// own frame (cell (i, j) spans u in [10(j-1), 10j], v in [10(i-1), 10i]; padded + 2).

#include "read_test_support.h"

namespace kivran::testing {
namespace {

using go::InsideRegion;
using go::LineCells;

class RegionMethod : public ReaderTest, public ::testing::WithParamInterface<InsideRegion> {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    go::object_read_settings().inside_region = GetParam();
  }
};

// Centres at u = 15, 25, 35 (j = 2..4) and v = 15, 25 (i = 2, 3) lie in this rectangle.
const std::vector<std::pair<double, double>> kBox = rect(12, 8, 38, 31);

TEST_P(RegionMethod, RegionSetsTheCellsWhoseCentresItHolds) {
  const int id = open_layer(write_layer("r", {"Value Float"}, {{"Region", {kBox}, "7.5"}}));
  auto call = make_call(id);
  EXPECT_EQ(read_all(call), std::vector<int>{6});
  EXPECT_EQ(changed(g_.zc, real(0)), (Cells{{4, 4}, {5, 4}, {4, 5}, {5, 5}, {4, 6}, {5, 6}}));
  EXPECT_EQ(g_.zc[at(4, 4)], real(7.5));
  EXPECT_NE(out().find("       6"), std::string::npos);
}

TEST_P(RegionMethod, HoleStaysUntouchedAndCornerOnlyRegionSetsNoCell) {
  // The outer ring holds all 30 centres; the hole those of i = 2, 3 and j = 2..4. The second
  // region only surrounds the corner at (10, 10).
  const int id = open_layer(write_layer(
      "h", {"Value Float"},
      {{"Region", {rect(2, 2, 58, 48), rect(12, 12, 38, 28)}, "1"}, {"Region", {rect(8, 8, 12, 12)}, "2"}}));
  auto call = make_call(id);
  EXPECT_EQ(read_all(call), (std::vector<int>{24, 0}));
  EXPECT_EQ(changed(g_.zc, real(0)).size(), 24u);
  for (int i = 4; i <= 5; ++i)
    for (int j = 4; j <= 6; ++j) EXPECT_EQ(g_.zc[at(i, j)], real(0)) << i << "," << j;
}

TEST_P(RegionMethod, FacesOnlyRegionSetsTheFacePointsInside) {
  // u-faces at u = 20, 30 and v = 15, 25; v-faces at u = 15, 25, 35 and v = 10, 20, 30.
  const int id = open_layer(write_layer("f", {"Value Float"}, {{"Region", {kBox}, "0.2"}}));
  auto call = make_call(id);
  call.mode.faces_only = true;
  EXPECT_EQ(read_all(call), std::vector<int>{13});
  EXPECT_EQ(changed(g_.zu, real(0)), (Cells{{4, 4}, {5, 4}, {4, 5}, {5, 5}}));
  EXPECT_EQ(changed(g_.zv, real(0)),
            (Cells{{3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}, {3, 6}, {4, 6}, {5, 6}}));
  EXPECT_TRUE(changed(g_.zc, real(0)).empty());
}

TEST_P(RegionMethod, ZptRegionCombinesCellsFacesAndCorners) {
  const int id = open_layer(write_layer("z", {"Z Float"}, {{"Region", {kBox}, "3"}}));
  auto call = make_call(id, go::kNullZ);
  call.mode.zpt = true;
  EXPECT_EQ(read_all(call), std::vector<int>{6 + 4 + 9 + 6});
  EXPECT_EQ(changed(g_.zc, go::kNullZ).size(), 6u);
  EXPECT_EQ(changed(g_.zu, go::kNullZ).size(), 4u);
  EXPECT_EQ(changed(g_.zv, go::kNullZ).size(), 9u);
  EXPECT_EQ(changed(g_.zh, go::kNullZ), (Cells{{3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_EQ(g_.zh[at(4, 5)], real(-3));
  EXPECT_NE(out().find("      25"), std::string::npos);
}

TEST_P(RegionMethod, ZptRegionWithAddLeavesNullsAndRaisesTheRest) {
  const int id = open_layer(write_layer("za", {"Z Float"}, {{"Region", {kBox}, "3"}}));
  auto call = make_call(id, go::kNullZ);
  g_.zc[at(4, 4)] = -5;  // elevation 5
  call.mode.zpt = true;
  call.mode.add = true;
  read_all(call);
  EXPECT_EQ(g_.zc[at(4, 4)], real(-8));
  EXPECT_EQ(g_.zc[at(5, 5)], go::kNullZ);
}

TEST_P(RegionMethod, IntegerRegionRoundsHalvesAwayFromZeroAndAdds) {
  const int id = open_layer(write_layer("i", {"Code Float"}, {{"Region", {kBox}, "-2.5"}}));
  auto call = make_call(id);
  call.mode.integer_values = true;
  g_.cell_int.assign(g_.cell_int.size(), 0);
  read_all(call);
  EXPECT_EQ(g_.cell_int[at(4, 4)], -3);
  EXPECT_EQ(changed(g_.cell_int, 0).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Methods, RegionMethod, ::testing::Values(InsideRegion::kMethodA, InsideRegion::kMethodB),
                         [](const auto& info) { return info.param == InsideRegion::kMethodA ? "A" : "B"; });

// A polyline along row 2 from u = 3 to 37, then up column 4 to v = 47: cells (2, 1..4) and
// (2..5, 4), the corner cell listed by both segments.
const std::vector<std::pair<double, double>> kBend = {{3, 13}, {37, 13}, {37, 47}};

class LineMethod : public ReaderTest, public ::testing::WithParamInterface<LineCells> {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    go::object_read_settings().line_cells = GetParam();
  }
};

TEST_P(LineMethod, PolylineSetsTheCellsItPassesSharedCellTwice) {
  const int id = open_layer(write_layer("l", {"Value Float"}, {{"Pline", {kBend}, "4"}}));
  auto call = make_call(id);
  EXPECT_EQ(read_all(call), std::vector<int>{8});
  EXPECT_EQ(changed(g_.zc, real(0)), (Cells{{4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}));
}

TEST_P(LineMethod, FacesOnlyLineWithAddAndScalingAddsHalfPerVisit) {
  const int id = open_layer(write_layer("lf", {"Value Float"}, {{"Pline", {kBend}, "2"}}));
  auto call = make_call(id);
  call.mode.faces_only = true;
  call.mode.add = true;
  call.mode.value_scaling = 1;
  EXPECT_EQ(read_all(call), std::vector<int>{32});
  EXPECT_EQ(g_.zu[at(4, 6)], real(2));  // high face of (2, 4): two visits
  EXPECT_EQ(g_.zu[at(4, 5)], real(3));  // shared by (2, 3) once and (2, 4) twice
  EXPECT_EQ(g_.zv[at(7, 6)], real(1));  // high face of (5, 4)
}

INSTANTIATE_TEST_SUITE_P(Methods, LineMethod,
                         ::testing::Values(LineCells::kMethodA, LineCells::kMethodC, LineCells::kMethodD),
                         [](const auto& info) {
                           return info.param == LineCells::kMethodA   ? "A"
                                  : info.param == LineCells::kMethodC ? "C"
                                                                      : "D";
                         });

TEST_F(ReaderTest, PointsSetTheirCellAndPointsOutsideSetNothing) {
  const int id = open_layer(write_layer("p", {"Value Float"},
                                        {{"Point", {{{25, 35}}}, "2"},
                                         {"Point", {{{75, 25}}}, "3"},
                                         {"MultiPoint", {{{15, 15}, {45, 35}}}, "4"}}));
  auto call = make_call(id);
  EXPECT_EQ(read_all(call), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(changed(g_.zc, real(0)), (Cells{{4, 4}, {6, 5}, {6, 7}}));
  EXPECT_EQ(g_.zc[at(6, 5)], real(2));
  EXPECT_EQ(g_.zc[at(6, 7)], real(4));
}

TEST_F(ReaderTest, ConditionalWritesOnlyCellsWhoseTestedValueIsInRange) {
  const int id = open_layer(write_layer("c", {"Value Float", "Condition Char(20)"}, {{"Region", {kBox}, "9,\"2 10\""}}));
  auto call = make_call(id);
  call.mode.conditional = true;
  call.attribute_count = 2;
  const std::size_t plane = g_.zc.size();
  const Cells cells{{4, 4}, {5, 4}, {4, 5}, {5, 5}, {4, 6}, {5, 6}};
  const float tested[] = {1, 2, 5, 10, 11, 7};
  for (std::size_t k = 0; k < cells.size(); ++k)
    g_.condition[plane + at(cells[k].first, cells[k].second)] = tested[k];
  EXPECT_EQ(read_all(call), std::vector<int>{6});
  EXPECT_EQ(changed(g_.zc, real(0)), (Cells{{4, 5}, {5, 5}, {5, 6}}));
}

TEST_F(ReaderTest, ConditionalUnderMethodAEndsTheRun) {
  go::object_read_settings().inside_region = InsideRegion::kMethodA;
  const int id = open_layer(write_layer("ca", {"Value Float"}, {{"Region", {kBox}, "9"}}));
  auto call = make_call(id);
  call.mode.conditional = true;
  call.default_condition = "10";
  const std::string text = fatal([&] { read_all(call); });
  EXPECT_NE(text.find("ERROR 2345 - Conditional option only available for regions or polygons with Inside "
                      "Region == Method B set."),
            std::string::npos);
}

TEST_F(ReaderTest, ModifyConveyanceLowersElementsWithPositiveDepth) {
  go::geometry_command_state().modify = true;
  go::geometry_command_state().conveyance = true;
  go::geometry_command_state().conveyance_factor = 0.5;
  const int id = open_layer(write_layer("m", {"Value Float"}, {{"Region", {kBox}, ""}}));
  auto call = make_call(id);
  call.mode.zpt = true;
  // Only cell (4, 4) has a + b > 0 among the cells; no face or corner does.
  g_.zc[at(4, 4)] = 2;
  g_.modify_pair[at(4, 4)] = 1;
  EXPECT_EQ(read_all(call), std::vector<int>{1});
  EXPECT_NEAR(g_.zc[at(4, 4)], 2 - 3 * (1 - std::pow(0.5, 0.6)), 1e-5);
}

struct CombineCase {
  const char* name;
  bool add, minimum, maximum;
  real z_in, z_out;
};

class CombineZ : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineZ, ValueThree) {
  const CombineCase& c = GetParam();
  real z = c.z_in;
  go::combine_z_value(3, z, c.add, c.minimum, c.maximum);
  EXPECT_EQ(z, c.z_out);
}

// Z grids hold elevations with reversed sign; -99999 is null.
INSTANTIATE_TEST_SUITE_P(Cases, CombineZ,
                         ::testing::Values(CombineCase{"SetNull", false, false, false, -99999, -3},
                                           CombineCase{"AddNull", true, false, false, -99999, -99999},
                                           CombineCase{"AddLevel", true, false, false, -5, -8},
                                           CombineCase{"MinNull", false, true, false, -99999, -3},
                                           CombineCase{"MinHigher", false, true, false, -5, -3},
                                           CombineCase{"MinLower", false, true, false, -1, -1},
                                           CombineCase{"MaxNull", false, false, true, -99999, -3},
                                           CombineCase{"MaxHigher", false, false, true, -5, -5},
                                           CombineCase{"MaxLower", false, false, true, -1, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

int g_recalcs = 0;
std::string g_recalc_label;
void count_regions(int, int, const double*, const double*, int, int, real, real) {}
void count_recalc(int, real, int, std::string_view label, real*, real*, real*, real*) {
  ++g_recalcs;
  g_recalc_label = label;
}

TEST_F(ReaderTest, ZptRegionMarksSampleSetsAndWithoutAddTheirNeighbours) {
  // Every element of every kind has a sample set of its own: set = (kind-1)*nx*ny + at + 1.
  const std::size_t plane = static_cast<std::size_t>(nx_ * ny_);
  std::vector<std::int32_t> index(4 * plane), flag(4 * plane, 0), code(4 * plane, 0);
  std::vector<real> added(4 * plane, 0);
  for (std::size_t k = 0; k < index.size(); ++k) index[k] = static_cast<std::int32_t>(k + 1);
  auto& sg = go::subgrid_samples();
  for (int kind = 1; kind <= 4; ++kind) sg.index[kind] = index.data() + (kind - 1) * plane;
  sg.change_flag = flag.data();
  sg.added_value = added.data();
  sg.change_code = code.data();
  go::subgrid_services().zpt_regions_to_cells = &count_regions;
  go::subgrid_services().modify_zpts_recalc = &count_recalc;
  go::object_read_settings().sgs_on = true;
  auto flagged_cells = [&] { return std::count(flag.begin(), flag.begin() + plane, -1); };
  for (const bool add : {true, false}) {
    gis::gis_layer_table().reset();
    flag.assign(flag.size(), 0);
    g_recalcs = 0;
    const int id = open_layer(write_layer(add ? "sa" : "sn", {"Z Float"}, {{"Region", {rect(12, 8, 38, 31)}, "3"}}));
    auto call = make_call(id, go::kNullZ);
    call.mode.zpt = true;
    call.mode.add = add;
    EXPECT_EQ(read_all(call), std::vector<int>{25});
    EXPECT_EQ(g_recalcs, 1);
    EXPECT_EQ(g_recalc_label, "GIS Zpts Regions");
    if (add) {
      EXPECT_EQ(std::count(flag.begin(), flag.end(), -1), 25);
      EXPECT_EQ(flagged_cells(), 6);
      EXPECT_EQ(added[at(4, 4)], real(3));
      EXPECT_EQ(code[at(4, 4)], 10);
    } else {
      EXPECT_GT(flagged_cells(), 6);  // the cells beside the faces inside
    }
  }
}

TEST_F(ReaderTest, SubgridPopulateMarksTheSampleSetAndIgnoresThePadding) {
  std::vector<std::int32_t> index(static_cast<std::size_t>(nx_ * ny_), 0), flag(4, 0), code(4, 0);
  std::vector<real> added(4, 0);
  index[at(4, 5)] = 2;
  auto& sg = go::subgrid_samples();
  sg.index[go::kKindUFace] = index.data();
  sg.change_flag = flag.data();
  sg.added_value = added.data();
  sg.change_code = code.data();
  go::populate_sgs_gis_zpts(go::kKindUFace, 4, 5, nx_, ny_, true, 1.5, 0);
  EXPECT_EQ(flag[1], -1);
  EXPECT_EQ(added[1], real(1.5));
  EXPECT_EQ(code[1], 10);
  go::populate_sgs_gis_zpts(go::kKindUFace, 2, 5, nx_, ny_, true, 1.5, 0);  // padding: nothing
  const std::string text = fatal([&] { go::populate_sgs_gis_zpts(go::kKindCell, 4, 5, nx_, ny_, false, 1, 0); });
  EXPECT_NE(text.find("Should not be here. SGS index not initialised [populate_SGS_gisZpts]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
