// Plot-output location objects drawn into the time-series layer, and the running
// integrals of the flow-volume series at the end of the run.

#include "gis_objects/plot_objects.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

using gis_objects::PlotLocation;

class PlotObjects : public GisObjTest {
 protected:
  void SetUp() override {
    GisObjTest::SetUp();
    domain_.x0 = 1000.0;
    domain_.y0 = 2000.0;
    domain_.a = 10.0;
    domain_.b = 0.0;
    // The three lines cover the shapes a location can refer to: an open polyline, a polygon with a
    // single vertex, and a closed ring whose fourth vertex repeats the first.
    gis_objects::PlotLine l1;
    l1.n_line_vertices = 3;
    l1.line_x = {0.0, 5.0, 10.0};
    l1.line_y = {1.0, 2.0, 3.0};
    gis_objects::PlotLine l2;
    l2.n_polygon_vertices = 1;
    l2.polygon_x = {7.0};
    l2.polygon_y = {8.0};
    gis_objects::PlotLine l3;
    l3.n_polygon_vertices = 4;
    l3.polygon_x = {0.0, 10.0, 10.0, 0.0};
    l3.polygon_y = {0.0, 0.0, 10.0, 0.0};
    // The order matters, because locations refer to these lines by position counted from one: a 3
    // in a location means l3.
    lines_ = {l1, l2, l3};
  }
  // Opens the time-series layer and draws the locations into it.
  std::string draw(std::vector<PlotLocation>& locs, int solver) {
    // write_files returns the new layer's id here, and the state must carry that id before the
    // drawing call, which gets it in no other way.
    int id = 0;
    gis_objects::write_files("TS", prefix("po"), "", "PL", ".mif", 0, id, 1, 0.0, 60.0);
    state_.gis_option = true;
    state_.ts_layer_id = id;
    state_.solver_select = solver;
    // Series are counted from one, so there is one more than there are locations and entry 0 stays
    // empty.
    std::vector<std::vector<double>> series(locs.size() + 1);
    gis_objects::write_check_layer_styles(true, locs, series, lines_, domain_, state_);
    // The style is picked up from the layer table while the layer is still open; the close after
    // it completes the file that objects() reads.
    style_after_ = gis::gis_layer_table()[id].mif.style1;
    gis::gisCloseLayer(id);
    return path("po_TS.mif");
  }
  std::vector<std::string> objects(const std::string& mif) {
    std::vector<std::string> lines = left_trimmed_lines(mif);
    const auto data = std::find(lines.begin(), lines.end(), "Data");
    // Skips the Data line and the blank line behind it, so that the result starts with the first
    // object.
    return std::vector<std::string>(data + 2, lines.end());
  }

  gis_objects::DomainFrame domain_;
  std::vector<gis_objects::PlotLine> lines_;
  gis_objects::PlotOutputState state_;
  std::string style_after_;
};

TEST_F(PlotObjects, ClassicSolverObjectsMatchGoldenFile) {
  std::vector<PlotLocation> locs = {
      {5, 6, 5, 6, 5, "", 7},         // one cell: point at the centre
      {5, 6, 5, 6, 23, "", 0},        // u-face point
      {5, 6, 5, 6, 24, "", 0},        // v-face point
      {3, 3, 6, 4, 5, "", 0},         // run of four cells
      {5, 6, 5, 6, 30, "", 0},        // unnamed: a cell point
      {-1, 0, 1, 0, 30, "Named", 0},  // named: line 1
      {5, 6, 0, 6, 5, "", 0},         // i2 = 0: not drawn
      {5, 6, 5, 6, 1500, "", 0},
      {3, 0, 3, 0, 56, "", 0},        // polygon of line 3
      {2, 0, 2, 0, 56, "", 0},        // polygon of one vertex: NONE, style kept
  };
  const std::string mif = draw(locs, 1);
  EXPECT_EQ(objects(mif), left_trimmed_lines(data_dir() / "plot" / "classic_objects.txt"));
  // The last location draws no object and leaves the style alone, so this pen is one set by an
  // earlier location.
  EXPECT_EQ(style_after_, "    Pen (3,115,65535)");
  // The first location starts with a count of 7, which shows that drawing resets the counts rather
  // than adding to them.
  for (const PlotLocation& l : locs) EXPECT_EQ(l.count, 0);
}

TEST_F(PlotObjects, OtherSolversDrawTheFirstCellOnly) {
  // The classic solver draws this as a run of four cells, while solver 2 gives one point at the
  // centre of cell 3, 3. That lies (3 - 2.5) * 10 = 5 from the origin on both axes, hence 1005 and
  // 2005.
  std::vector<PlotLocation> locs = {{3, 3, 6, 4, 5, "", 0}};
  const std::vector<std::string> obj = objects(draw(locs, 2));
  ASSERT_EQ(obj.size(), 2u);
  EXPECT_EQ(obj[0], "Point      1005.000000     2005.000000");
  EXPECT_EQ(obj[1], "Symbol (60,65535,18,\"MapInfo Symbols\",17,0)");
  EXPECT_EQ(style_after_, "    Symbol (60,65535,18,\"MapInfo Symbols\",17,0)");
}

TEST_F(PlotObjects, EndOfRunIntegratesVolumeSeries) {
  // The locations differ only in their type number: the series of type 35 is integrated, the one
  // of type 5 is left as it is.
  std::vector<PlotLocation> locs = {{1, 1, 0, 1, 35, "", 0}, {1, 1, 0, 1, 5, "", 0}};
  std::vector<std::vector<double>> series = {{}, {11, 12, 13, 14}, {11, 12, 13, 14}};
  state_.n_times = 4;
  state_.interval_s = 600.0;
  gis_objects::write_check_layer_styles(true, locs, series, lines_, domain_, state_);
  EXPECT_EQ(series[1], (std::vector<double>{11, 12, 13, 14}));
  gis_objects::write_check_layer_styles(false, locs, series, lines_, domain_, state_);
  // Trapezoids over 600 s, summed from zero: (11 + 12) / 2 * 600 = 6900, then 7500 more gives
  // 14400 and 8100 more gives 22500. The series is overwritten in place, and only when the first
  // argument is false.
  EXPECT_EQ(series[1], (std::vector<double>{0, 6900, 14400, 22500}));
  EXPECT_EQ(series[2], (std::vector<double>{11, 12, 13, 14}));
  // With a single time there is no interval to integrate: the first value becomes 0, and the 6
  // lies beyond n_times and is not touched.
  state_.n_times = 1;
  series[1] = {5, 6};
  gis_objects::write_check_layer_styles(false, locs, series, lines_, domain_, state_);
  EXPECT_EQ(series[1], (std::vector<double>{0, 6}));
}

}  // namespace
}  // namespace kivran::testing
