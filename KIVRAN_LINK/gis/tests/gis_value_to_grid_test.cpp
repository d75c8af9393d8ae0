// GIS values onto a padded grid: points, lines and regions of a MapInfo layer, and objects
// given by the caller.

#include "gis/gis_value_to_grid.h"

#include <cmath>
#include <numbers>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

using kivran::real;

// A 4-row, 5-column grid of 10 m cells with margins of 2, unrotated unless a test turns it.
class ValueToGrid : public GisTest {
 protected:
  static constexpr int kRows = 4, kCols = 5, kMargin = 2;
  static constexpr int kNr = kRows + 2 * kMargin, kNc = kCols + 2 * kMargin;

  void SetUp() override {
    GisTest::SetUp();
    const std::size_t n = kNr * kNc;
    cell_.assign(n, 0);
    u_.assign(n, 0);
    v_.assign(n, 0);
    cell_int_.assign(n, 0);
    args_.n_rows = kRows;
    args_.n_cols = kCols;
    args_.row_margin = args_.col_margin = kMargin;
    args_.dx = args_.dy = 10;
    args_.n_rows_padded = kNr;
    args_.n_cols_padded = kNc;
    args_.cell_real = cell_.data();
    args_.u_real = u_.data();
    args_.v_real = v_.data();
    args_.cell_int = cell_int_.data();
  }

  // Objects in world coordinates, one .mid value line each.
  std::string layer(const std::string& name, const std::string& objects, const std::string& mid) {
    write_text(dir_ / (name + ".mif"),
               "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Value Float\nData\n\n" + objects);
    write_text(dir_ / (name + ".mid"), mid);
    return (dir_ / (name + ".mif")).string();
  }
  int open(const std::string& file) {
    const int id = gis::OpenGIS(file, "", "I ", false);
    gis::gisReadHeader(id);
    return id;
  }
  std::vector<int> run_all(gis::ValueToGridArgs& a) {
    std::vector<int> counts;
    for (int guard = 0; guard < 50 && !gis::gis_layer_table()[a.gis_id].end_of_data; ++guard) {
      gis::gisValueToGrid(a);
      counts.push_back(a.n_assigned);
    }
    return counts;
  }
  static std::size_t at(int r, int c) { return static_cast<std::size_t>(r - 1 + (c - 1) * kNr); }
  // Elements (r, c) (margins included) that differ from 0.
  template <class T>
  static std::vector<std::pair<int, int>> set_of(const std::vector<T>& g) {
    std::vector<std::pair<int, int>> out;
    for (int c = 1; c <= kNc; ++c)
      for (int r = 1; r <= kNr; ++r)
        if (g[at(r, c)] != T(0)) out.emplace_back(r, c);
    return out;
  }

  gis::ValueToGridArgs args_;
  std::vector<real> cell_, u_, v_;
  std::vector<std::int32_t> cell_int_;
};

using Elements = std::vector<std::pair<int, int>>;

TEST_F(ValueToGrid, PointsBeforeTheFirstRowReachTheMarginRowOnlyOnce) {
  // 0.5, 1.5 and 2.5 cell sizes before row 1, in column 2.
  args_.gis_id = open(layer("p", "Point 15 -5\nPoint 15 -15\nPoint 15 -25\n", "1\n2\n3\n"));
  EXPECT_EQ(run_all(args_), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(set_of(cell_), (Elements{{2, 4}, {3, 4}}));  // margin row 2 (row 0 of the grid), row 1
  EXPECT_EQ(cell_[at(3, 4)], real(1));
  EXPECT_EQ(cell_[at(2, 4)], real(2));
  EXPECT_NE(out().find("...GIS POINT (     1 vertices) assigned a value of 1. to     1 cells"), std::string::npos)
      << out();
}

TEST_F(ValueToGrid, WithoutMarginsThePointBeforeTheGridIsNotWritten) {
  args_.row_margin = args_.col_margin = 0;
  args_.gis_id = open(layer("p0", "Point 15 -15\n", "2\n"));
  EXPECT_EQ(run_all(args_), std::vector<int>{0});
  EXPECT_TRUE(set_of(cell_).empty());
}

TEST_F(ValueToGrid, PolylineCountsTheSharedCellTwiceAndAddsToItsFacesTwice) {
  const std::string mif = "Pline 3\n3 13\n37 13\n37 37\n";
  args_.gis_id = open(layer("l", mif, "2\n"));
  EXPECT_EQ(run_all(args_), std::vector<int>{7});  // cells (2,1..4) then (2..4, 4)
  EXPECT_EQ(set_of(cell_), (Elements{{4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}}));

  gis::gis_layer_table().reset();
  cell_.assign(cell_.size(), 0);
  args_.gis_id = open(layer("lf", mif, "2\n"));
  args_.faces_only = args_.accumulate = true;
  EXPECT_EQ(run_all(args_), std::vector<int>{28});
  EXPECT_EQ(u_[at(4, 6)], real(4));  // high face of cell (2, 4), set by both segments
  EXPECT_EQ(u_[at(4, 5)], real(6));  // shared with (2, 3)
  EXPECT_TRUE(set_of(cell_).empty());
}

TEST_F(ValueToGrid, IntegerValuesRoundAwayFromZeroLinesOverwriteRegionsAdd) {
  args_.as_integer = args_.accumulate = true;
  cell_int_.assign(cell_int_.size(), 10);
  args_.gis_id = open(layer("i",
                            "Pline 2\n3 13\n17 13\n"
                            "Region 1\n  5\n22 22\n38 22\n38 38\n22 38\n22 22\n",
                            "-2.5\n-2.5\n"));
  run_all(args_);
  EXPECT_EQ(cell_int_[at(4, 3)], -3);      // line: overwritten
  EXPECT_EQ(cell_int_[at(5, 5)], 10 - 3);  // region: added
}

TEST_F(ValueToGrid, CentresOnTheEdgesOfARectangle) {
  // Lower and upper edges through the centre rows 2 and 4, the right edge through the
  // centres of column 4: the upper row and the right column are in, the lower row is out.
  args_.gis_id = open(layer("e", "Region 1\n  5\n12 15\n35 15\n35 35\n12 35\n12 15\n", "1\n"));
  EXPECT_EQ(run_all(args_), std::vector<int>{6});
  EXPECT_EQ(set_of(cell_), (Elements{{5, 4}, {6, 4}, {5, 5}, {6, 5}, {5, 6}, {6, 6}}));
}

TEST_F(ValueToGrid, RotatedRegionWithAHole) {
  // The grid turned 30 degrees about (100, 50); the region is given in the grid's frame:
  // the outer ring holds every centre, the hole those of rows 2..3, columns 2..4.
  args_.x_origin = 100;
  args_.y_origin = 50;
  args_.angle = std::numbers::pi / 6;
  auto world = [](double u, double v) {
    const double a = std::numbers::pi / 6;
    return std::to_string(100 + u * std::cos(a) - v * std::sin(a)) + " " +
           std::to_string(50 + u * std::sin(a) + v * std::cos(a)) + "\n";
  };
  auto ring = [&](double u1, double v1, double u2, double v2) {
    return "  5\n" + world(u1, v1) + world(u2, v1) + world(u2, v2) + world(u1, v2) + world(u1, v1);
  };
  args_.gis_id = open(layer("h", "Region 2\n" + ring(2, 2, 48, 38) + ring(12, 12, 38, 28), "1\n"));
  EXPECT_EQ(run_all(args_), std::vector<int>{20 - 6});
  for (int r = 4; r <= 5; ++r)
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(cell_[at(r, c)], real(0)) << r << "," << c;
}

TEST_F(ValueToGrid, AllLatticesCountWithoutWriting) {
  // Centres (r 2..3, c 2..4) 6, U faces (c 2..3) 4, V faces (r 1..3) 9, corners 6.
  args_.gis_id = open(layer("a", "Region 1\n  5\n12 8\n38 8\n38 31\n12 31\n12 8\n", "5\n"));
  args_.all_lattices = true;
  EXPECT_EQ(run_all(args_), std::vector<int>{25});
  EXPECT_TRUE(set_of(cell_).empty());
  EXPECT_TRUE(set_of(u_).empty());
  EXPECT_NE(out().find("    25 points"), std::string::npos);
}

TEST_F(ValueToGrid, TextObjectIsIgnoredWithAWarning) {
  args_.gis_id = open(layer("t", "Text\n    \"x\"\n    0 0 5 5\nPoint 15 15\n", "1\n2\n"));
  EXPECT_EQ(run_all(args_), (std::vector<int>{0, 1}));
  EXPECT_NE(out().find("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.\n"
                       "GIS Object = TEXT"),
            std::string::npos)
      << out();
  EXPECT_EQ(set_of(cell_), (Elements{{4, 4}}));
}

TEST_F(ValueToGrid, UnreadableValueEndsTheRunWithTheLine) {
  args_.gis_id = open(layer("b", "Point 15 15\n", "abc,1\n"));
  const std::string text = fatal([&] { run_all(args_); });
  EXPECT_NE(text.find("ERROR 2148 - Reading attribute data from data line below.\nData Line = abc,1"),
            std::string::npos)
      << text;
}

TEST_F(ValueToGrid, GivenRegionFlagsAndCountsCellsWithoutValues) {
  gis::ValueToGridExArgs ex;
  static_cast<gis::ValueToGridArgs&>(ex) = args_;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  obj.type_name = "REGION";
  obj.nr = 1;
  obj.ir[1] = 5;
  const std::vector<double> x{12, 38, 38, 12, 12, 38}, y{8, 8, 31, 31, 8, 8};
  std::vector<std::uint8_t> mask(kNr * kNc, 9);
  ex.object = &obj;
  ex.read_from_layer = false;
  ex.value_from_record = false;
  ex.given_x = x.data();
  ex.given_y = y.data();
  ex.given_count = 6;
  ex.inside_mask = mask.data();
  gis::gisValueToGridEx(ex);
  EXPECT_EQ(ex.n_assigned, 6);
  EXPECT_TRUE(set_of(cell_).empty());
  EXPECT_EQ(set_of(mask), (Elements{{4, 4}, {5, 4}, {4, 5}, {5, 5}, {4, 6}, {5, 6}}));

  // An unusable given object drops the layer's next group and is always reported.
  ex.gis_id = open(layer("g", "Point 15 15\n", "1\n"));
  gis::gisObjectType(ex.gis_id, obj);
  obj.is_point = false;
  obj.is_text = true;
  obj.type_name = "TEXT";
  gis::gisValueToGridEx(ex);
  EXPECT_NE(out().find("GIS Object = TEXT"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
