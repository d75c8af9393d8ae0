// The cells of an output zone on a domain of 4 rows (i, along y) by 7 columns (j, along x)
// of 10 m cells from (0, 0), with the zone's windows on the map output grids worked by hand.

#include <algorithm>

#include "control_passes/tests/passes_test_support.h"
#include "core/terminator.h"
#include "gis/gis_close.h"
#include "gis_objects/domain_2d.h"
#include "output_formats/output_zone_cells.h"

namespace kivran::testing {
namespace {

namespace of = output_formats;
namespace go = gis_objects;

constexpr const char* kMifHead =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(20)\nData\n\n";

std::string rectangle(double x1, double y1, double x2, double y2) {
  auto p = [](double x, double y) { return "  " + std::to_string(x) + " " + std::to_string(y) + "\n"; };
  return "Region 1\n  5\n" + p(x1, y1) + p(x2, y1) + p(x2, y2) + p(x1, y2) + p(x1, y1);
}

class ZoneCellsTest : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    go::domains_2d().reset();
    go::kdinit_2d_domain(1);
    dom().set_grid(0.0, 0.0, 0.0, 10.0, 4, 7);
    dom().name = "Zoned";
    flags_.assign(static_cast<std::size_t>(dom().nx * dom().ny), 55);
    req_.model = {0.0, 70.0, 0.0, 40.0, 0.0, 0.0, 5.0, 5.0, 1, 14, 1, 8, 0.0, 0.0};
  }
  void TearDown() override {
    close_layers();
    go::domains_2d().reset();
    PassesTest::TearDown();
  }
  static go::Domain2D& dom() { return go::domain_2d(); }
  // A MapInfo layer of `n` objects, each with a one-column record.
  std::string layer(const std::string& objects, int n = 1) {
    file("zone.mif", std::string(kMifHead) + objects);
    std::string mid;
    for (int k = 1; k <= n; ++k) mid += "\"z" + std::to_string(k) + "\"\n";
    file("zone.mid", mid);
    return (dir_ / "zone.mif").string();
  }
  static void close_layers() {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
  }
  // Padded (i, j) of every flagged cell, in storage order.
  std::vector<std::pair<int, int>> flagged() const {
    std::vector<std::pair<int, int>> cells;
    for (int j = 1; j <= dom().ny; ++j)
      for (int i = 1; i <= dom().nx; ++i)
        if (is_true(flags_[static_cast<std::size_t>(i - 1 + (j - 1) * dom().nx)])) cells.emplace_back(i, j);
    return cells;
  }

  std::vector<logical4> flags_;
  of::ZoneCellRequest req_;
  of::ZoneCells zone_;
};

TEST_F(ZoneCellsTest, BlankLayerCoversTheWholeDomain) {
  of::define_output_zones(1, dom(), req_, flags_, zone_);
  EXPECT_EQ(flagged().size(), flags_.size());
  ASSERT_EQ(zone_.cell_window.size(), 1u);
  const of::CellWindow& w = zone_.cell_window[0];
  EXPECT_EQ(w.first_row, 3);
  EXPECT_EQ(w.last_row, 6);
  EXPECT_EQ(w.first_col, 3);
  EXPECT_EQ(w.last_col, 9);
}

// x 22..58 takes the centres 25..55 (padded columns 5 to 8), y 12..28 the centres 15 and 25
// (padded rows 4 and 5). On the 5 m grid output from (0, 0): origin (20, 10), columns 5 to
// round(11.6) = 12, rows 3 to round(5.6) = 6. On a 2 m high-resolution grid: origin (22, 12)
// gives columns 12 to 30 and rows 7 to 15, the origin then moved back half a cell.
TEST_F(ZoneCellsTest, RegionSelectsItsCellsAndPlacesTheZoneOnTheOutputGrids) {
  req_.layer = layer(rectangle(22, 12, 58, 28));
  req_.high_res = true;
  req_.hr_dx = req_.hr_dy = 2.0;
  of::define_output_zones(1, dom(), req_, flags_, zone_);

  std::vector<std::pair<int, int>> want;
  for (int j = 5; j <= 8; ++j)
    for (int i = 4; i <= 5; ++i) want.emplace_back(i, j);
  EXPECT_EQ(flagged(), want);
  EXPECT_EQ(std::count(flags_.begin(), flags_.end(), kFalse4), static_cast<long>(flags_.size() - want.size()));
  const of::CellWindow& w = zone_.cell_window[0];
  EXPECT_EQ(std::vector<int>({w.first_row, w.last_row, w.first_col, w.last_col}), std::vector<int>({4, 5, 5, 8}));
  EXPECT_EQ(zone_.cell_count, 8);

  EXPECT_DOUBLE_EQ(zone_.x_min, 22.0);
  EXPECT_DOUBLE_EQ(zone_.y_max, 28.0);
  EXPECT_DOUBLE_EQ(zone_.grid_x0, 20.0);
  EXPECT_DOUBLE_EQ(zone_.grid_y0, 10.0);
  EXPECT_EQ(std::vector<int>({zone_.first_col, zone_.last_col, zone_.first_row, zone_.last_row}),
            std::vector<int>({5, 12, 3, 6}));
  EXPECT_EQ(std::vector<int>({zone_.hr_first_col, zone_.hr_last_col, zone_.hr_first_row, zone_.hr_last_row}),
            std::vector<int>({12, 30, 7, 15}));
  EXPECT_DOUBLE_EQ(zone_.hr_x0, 21.0);
  EXPECT_DOUBLE_EQ(zone_.hr_y0, 11.0);
}

// A region larger than the model: its extent and windows are those of the whole model, and
// its cells the domain's 4 x 7, never the padding ring around them.
TEST_F(ZoneCellsTest, RegionBeyondTheModelIsClampedToIt) {
  req_.layer = layer(rectangle(-100, -50, 300, 90));
  of::define_output_zones(1, dom(), req_, flags_, zone_);
  EXPECT_EQ(zone_.x_min, 0.0);
  EXPECT_EQ(zone_.x_max, 70.0);
  EXPECT_EQ(zone_.y_min, 0.0);
  EXPECT_EQ(zone_.y_max, 40.0);
  EXPECT_EQ(std::vector<int>({zone_.first_col, zone_.last_col, zone_.first_row, zone_.last_row}),
            std::vector<int>({1, 14, 1, 8}));
  const of::CellWindow& w = zone_.cell_window[0];
  EXPECT_EQ(std::vector<int>({w.first_row, w.last_row, w.first_col, w.last_col}), std::vector<int>({3, 6, 3, 9}));
  EXPECT_EQ(flagged().size(), 28u);
}

// Points are not regions: a warning each and no cells, or the end of the run when strict.
TEST_F(ZoneCellsTest, PointsAreIgnoredOrStopTheRun) {
  req_.layer = layer("Point 15 15\nPoint 35 25\n", 2);
  of::define_output_zones(1, dom(), req_, flags_, zone_);
  EXPECT_TRUE(flagged().empty());
  EXPECT_TRUE(zone_.cell_window[0].empty());
  const std::string o = out_.str();
  std::size_t n = 0;
  for (std::size_t k = 0; (k = o.find("WARNING 2073 - Object ignored.  Only regions used.", k)) != std::string::npos; ++k) ++n;
  EXPECT_EQ(n, 2u) << o;
  EXPECT_NE(o.find("GIS Object = "), std::string::npos) << o;

  close_layers();
  req_.strict_gis = true;
  const std::string text = fatal([&] { of::define_output_zones(1, dom(), req_, flags_, zone_); });
  EXPECT_NE(text.find("ERROR 2073 - Object ignored.  Only regions used."), std::string::npos) << text;
}

TEST_F(ZoneCellsTest, FlagsShorterThanTheGridStop) {
  std::vector<logical4> short_flags(10, 0);
  const std::string text = fatal([&] { of::define_output_zones(1, dom(), req_, short_flags, zone_); });
  EXPECT_NE(text.find("ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
