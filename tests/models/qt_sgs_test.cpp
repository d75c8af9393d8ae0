// A quadtree model sampled below its cells, through the console program: the sloping
// channel's three levels (20, 10 and 5 m) over a plane tilted both ways, z = 10 + 0.01 x +
// 0.02 y. Each level is sampled on its own grid and its elements take their own samples, so
// the point check layer reads back, at every element's place, the plane's figures by hand:
// a cell's centre, mean and median at its centre, its lowest sample at its south-west corner
// and its highest at its north-east; a u-face's along its east side from south to north, a
// v-face's along its north side from west to east; a corner's over the square of half a cell
// round it.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

double plane(double x, double y) { return 10 + 0.01 * x + 0.02 * y; }

TEST(QtSgs, EachElementTakesTheSamplesOfItsOwnLevel) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_sgs", "sgs.kcf");
  // Every level sampled and its depth-output beds set, then the run goes on to its check
  // layers.
  for (const char* level : {"Qtree_L001", "Qtree_L002", "Qtree_L003"})
    EXPECT_NE(r.console.find(std::string(level) + "                 : Setting Bed Elevations for SGS Depth Output ... "),
              std::string::npos)
        << level;
  EXPECT_EQ(r.console.find("Sub-grid"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 35"), std::string::npos) << r.console;

  const std::vector<Record> zpt = ogr_records(r.file("check/sgs_zpt_check.mif"), true);
  std::map<std::string, int> per_type;
  std::set<double> corner_halves;
  int wrong = 0;
  for (const Record& p : zpt) {
    double x = 0, y = 0;
    std::istringstream(p.at("geometry").substr(p.at("geometry").find('(') + 1)) >> x >> y;
    const std::string type = p.at("Type");
    ++per_type[type];
    const double d = std::stod(p.at("dx"));
    double low = 0, high = 0;
    const double mid = plane(x, y);
    if (type == "C") {
      low = plane(x - d / 2, y - d / 2);
      high = plane(x + d / 2, y + d / 2);
    } else if (type == "U") {
      low = plane(x, y - d / 2);
      high = plane(x, y + d / 2);
    } else if (type == "V") {
      low = plane(x - d / 2, y);
      high = plane(x + d / 2, y);
    } else {
      // A corner's square: its half-size from its highest sample, the same below it.
      const double h = (std::stod(p.at("Zmax")) - mid) / 0.03;
      corner_halves.insert(std::round(h * 1000) / 1000);
      low = plane(x - h, y - h);
      high = plane(x + h, y + h);
    }
    const std::map<std::string, double> want = {
        {"Zmin", low}, {"ZExact", mid}, {"Zavg", mid}, {"Zmed", mid}, {"Zmax", high}};
    for (const auto& [column, value] : want)
      if (std::abs(std::stod(p.at(column)) - value) > 0.001 && ++wrong <= 10)
        ADD_FAILURE() << type << " " << p.at("ortis_id") << " at " << x << "," << y << " " << column << " "
                      << p.at(column) << " not " << value;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(per_type["U"], 0);
  EXPECT_GT(per_type["V"], 0);
  // The corners of the three levels, each on its own level's cells.
  EXPECT_EQ(corner_halves, (std::set<double>{2.5, 5, 10}));

  // The grid layer names the cell's elevation its lowest sample.
  const std::vector<Record> grd = ogr_records(r.file("check/sgs_grd_check.mif"), true);
  ASSERT_EQ(grd.size(), static_cast<std::size_t>(per_type["C"]));
  double area = 0;
  for (const Record& c : grd) {
    std::istringstream in(c.at("geometry").substr(c.at("geometry").find("((") + 2));
    double xe = 0, yn = 0;
    in >> xe >> yn;  // the north-east vertex first
    const double d = std::stod(c.at("dx"));
    area += d * d;
    EXPECT_NEAR(std::stod(c.at("ZMin")), plane(xe - d, yn - d), 0.001) << c.at("geometry");
  }
  // The cells of the three levels cover level 1's 440 x 100 m once.
  EXPECT_EQ(area, 440.0 * 100.0);
}

// An output zone over the middle of the finer levels takes, level by level, the mesh cells
// whose centres lie in its region (x 102 to 248, y 5 to 47): its grid check layer, named
// with the zone before the layer, holds those cells of the whole model's layer and no other.
TEST(QtSgs, AnOutputZoneTakesTheMeshCellsInItsRegion) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_sgs", "zones.kcf");
  EXPECT_NE(r.console.find("...Finished identifying ortis cells within user defined output zones..."),
            std::string::npos)
      << r.console;
  auto centres = [](const std::vector<Record>& layer) {
    std::map<int, std::pair<double, double>> out;
    for (const Record& c : layer) {
      std::istringstream in(c.at("geometry").substr(c.at("geometry").find("((") + 2));
      double xe = 0, yn = 0;
      in >> xe >> yn;
      const double d = std::stod(c.at("dx"));
      out[std::stoi(c.at("ortis_id"))] = {xe - d / 2, yn - d / 2};
    }
    return out;
  };
  const auto all = centres(ogr_records(r.file("check/zones_grd_check.mif"), true));
  ASSERT_FALSE(r.has("check/zones_grd_check_{Middle}.mif"));
  const auto zone = centres(ogr_records(r.file("check/zones_{Middle}_grd_check.mif"), true));
  std::map<int, std::pair<double, double>> inside;
  for (const auto& [id, c] : all)
    if (c.first > 102 && c.first < 248 && c.second > 5 && c.second < 47) inside[id] = c;
  EXPECT_EQ(zone, inside);
  // Cells of all three levels: 5 m and 10 m ones round them, and the 20 m row below.
  std::set<double> sizes;
  for (const Record& c : ogr_records(r.file("check/zones_{Middle}_grd_check.mif"))) sizes.insert(std::stod(c.at("dx")));
  EXPECT_EQ(sizes, (std::set<double>{5, 10, 20}));
}

// The sampled model run with no boundary (still.kcf): the library takes every cell's and
// face's sub-grid data and the cells' output ground, and holds the water standing at 14 m
// by the samples. By hand, the water over the plane below 14 m within the mesh's 440 x 100 m
// (integrated over each cell of the grid check layer) is 46,666 m3; cells that held their
// water by their lowest sample alone would hold 54,030 m3.
TEST(QtSgs, TheLibraryHoldsStillWaterByTheSamples) {
  const ModelRun r = run_model("qt_sgs", "still.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  std::size_t at = 0;
  for (const char* step : {"Checking SGS Cell Face Data...", "Sending SGS Cell Data...", " Finished sending SGS Cell Data.",
                           "Sending SGS U Face Data...", " Finished sending SGS U Face Data.", "Sending SGS V Face Data...",
                           " Finished sending SGS V Face Data.", "Sending output depth adjustment values z_adj data...",
                           "...Finished transferring output depth adjustment values (z_adj)."}) {
    const std::size_t next = r.console.find(std::string("\n") + step + "\n", at);
    ASSERT_NE(next, std::string::npos) << step;
    at = next + 1;
  }
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("still_MB.csv"));
  ASSERT_EQ(mb.count("Tot Vol"), 1u);
  const std::vector<double>& held = mb.at("Tot Vol");
  ASSERT_EQ(held.size(), 4u);  // 0, 1, 2 and 3 minutes
  for (const double v : held) {
    EXPECT_NEAR(v, 46666.0, 0.005 * 46666.0);
    EXPECT_NEAR(v, held.front(), 0.1);
  }
}

// Method C keeps one store of samples for the base level's grid: a quadtree model sampled so
// stops with a numbered message before the finer levels are handed empty curves.
TEST(QtSgs, MethodCStopsBeforeTheLevelsTakeEmptyCurves) {
  const ModelRun r = run_model("qt_sgs", "sgs_c.kcf");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("ERROR 0090 - Method C sub-grid sampling of the quadtree levels is not available"),
            std::string::npos)
      << r.console;
  EXPECT_FALSE(r.has("check/sgs_c_zpt_check.mif"));
}

}  // namespace
}  // namespace kivran::testing
