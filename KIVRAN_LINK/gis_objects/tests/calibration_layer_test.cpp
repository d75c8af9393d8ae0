// The calibration maxima layer: the head copied with one more column, points interpolated
// from the cells around them, points outside the domain left out, and the format check.

#include <filesystem>

#include "gis/gis_open.h"
#include "gis_objects/calibration_layer.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

class Calibration : public GisObjTest {
 protected:
  void SetUp() override {
    GisObjTest::SetUp();
    gis_objects::calibration_layers().reset();
    fs::copy_file(data_dir() / "calib" / "points.mif", dir_ / "points.mif");
    fs::copy_file(data_dir() / "calib" / "points.mid", dir_ / "points.mid");
    fs::create_directories(dir_ / "out");
    input_.output_folder = path("out") + "/";
    input_.layer_files = {path("points.mif")};
    input_.column_name = "Max_Level";
    // 4 by 4 cells of 10 m from the origin; value 10 i + j in unpadded cell (i, j).
    domain_.cell_a = 10.0;
    domain_.cell_b = 10.0;
    domain_.nx = 8;
    domain_.ny = 8;
    domain_.first_row = domain_.first_col = 3;
    domain_.last_row = domain_.last_col = 6;
    grid_.assign(64, 0);
    allowed_.assign(64, true);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) grid_[index(i, j)] = static_cast<real>(10 * i + j);
  }
  std::size_t index(int i, int j) const { return static_cast<std::size_t>((j + 1) * domain_.nx + (i + 1)); }
  void run() {
    gis_objects::write_grid_check_files("CalibPoints", 0, 1, grid_, allowed_, domain_, input_);
  }

  gis_objects::CalibrationInput input_;
  gis_objects::DomainFrame domain_;
  std::vector<real> grid_;
  std::vector<bool> allowed_;
};

TEST_F(Calibration, PointsCarryTheInterpolatedMaximum) {
  for (int i = 3; i <= 4; ++i)
    for (int j = 3; j <= 4; ++j) allowed_[index(i, j)] = false;
  run();
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
  EXPECT_FALSE(gis::gis_layer_table()[2].open);
  // P1 on the centre of cell (2, 2); P2 between four cells, one of them not allowed; P3 with
  // both bracketing columns the same cell; P4 with no allowed cell; P5 beyond the window; a
  // last point without a record.
  EXPECT_EQ(read_lines(path("out/points_Max.mid")),
            (std::vector<std::string>{"\"P1\",\"obs\",1.5,    22.000", "\"P2\",\"obs\",2.5,    25.667",
                                      "\"P3\",\"obs\",3,    31.000", "\"P4\",\"obs\",4, 99999.000"}));
  const std::vector<std::string> mif = read_lines(path("out/points_Max.mif"));
  const std::vector<std::string> head(mif.begin(), mif.begin() + 11);
  EXPECT_EQ(head, (std::vector<std::string>{"Version 300", "Charset \"WindowsLatin1\"", "Delimiter \",\"",
                                            "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)",
                                            "Columns   4", "  ID Char(10)", "  Type Char(5)", "  Level Float",
                                            "  Max_Level Float", "Data", "Point        15.000000       15.000000"}));
  EXPECT_EQ(left_trimmed_lines(path("out/points_Max.mif"))[11],
            "Symbol (35,16776960,14,\"MapInfo Symbols\",16,0)");
}

TEST_F(Calibration, EachDomainAppendsItsPoints) {
  domain_.n_domains = 2;
  run();
  EXPECT_TRUE(gis::gis_layer_table()[gis_objects::calibration_layers().output_id].open);
  domain_.number = 2;
  domain_.x0 = 20.0;  // P1 and P3 fall outside this domain; P2, P4 and P5 lie in it
  run();
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
  const std::vector<std::string> mid = read_lines(path("out/points_Max.mid"));
  ASSERT_EQ(mid.size(), 7u);
  EXPECT_EQ(mid[4], "\"P2\",\"obs\",2.5,    26.000");  // on the domain's edge column
  EXPECT_EQ(mid[5].substr(0, 4), "\"P4\"");
  EXPECT_EQ(mid[6].substr(0, 4), "\"P5\"");
}

TEST_F(Calibration, WeightsAlongBothIndices) {
  // Halfway between the centres of (1, 1) and (2, 2), a quarter of the way along j.
  EXPECT_DOUBLE_EQ(gis_objects::interpolate_cells(7.5, 10.0, 1, 1, 2, 2, grid_, allowed_, domain_),
                   0.5 * (0.75 * 11 + 0.25 * 12) + 0.5 * (0.75 * 21 + 0.25 * 22));
}

TEST_F(Calibration, ShapefileLayerEndsTheRun) {
  int id = gis::OpenGIS(path("pts.shp"), "P", "O ", false);
  gis::gis_field_schema().add("ID", "Char", 10);
  gis::gisWriteHeader(id);
  gis::gisCloseLayer(id);
  input_.layer_files = {path("pts_P.shp")};
  const std::string text = fatal([&] { run(); });
  EXPECT_NE(text.find("ERROR 2451 - Calibration Points MI File(s) must be in MIF/MID format for this build."),
            std::string::npos);
}

TEST_F(Calibration, UnreadableColumnsLineStopsTheCopy) {
  write_text(dir_ / "points.mif", "Version 300\nColumns many\n  ID Char(10)\nData\n\nPoint 15 15\n");
  run();
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
  EXPECT_FALSE(gis::gis_layer_table()[2].open);
  EXPECT_EQ(read_lines(path("out/points_Max.mif")), (std::vector<std::string>{"Version 300"}));
  EXPECT_EQ(read_text(path("out/points_Max.mid")), "");
}

}  // namespace
}  // namespace kivran::testing
