// A quadtree model sampled below its cells, through the console program: the sloping
// channel's three levels (20, 10 and 5 m) over a plane tilted both ways, z = 10 + 0.01 x +
// 0.02 y. Each level is sampled on its own grid and its elements take their own samples, so
// the point check layer reads back, at every element's place, the plane's figures by hand:
// a cell's centre, mean and median at its centre, its lowest sample at its south-west corner
// and its highest at its north-east; a u-face's along its east side from south to north, a
// v-face's along its north side from west to east; a corner's over the square of half a cell
// round it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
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

// The valued points of a raster, (x, y) of each cell centre, as gdal_translate lists them.
std::map<std::pair<double, double>, double> raster_values(const fs::path& grid) {
  std::map<std::pair<double, double>, double> out;
  std::istringstream in(program_output("gdal_translate -q -of XYZ '" + grid.string() + "' /vsistdout/"));
  for (double x = 0, y = 0, v = 0; in >> x >> y >> v;)
    if (v != -999) out[{x, y}] = v;
  return out;
}

// sgs.kcf samples by the default approach; sgs_c.kcf by Method C, level 1 at 5 points a side
// and levels 2 and 3 at 9 (level 3 unset, taking level 2's).
class QtSgsSampled : public ::testing::TestWithParam<const char*> {};

TEST_P(QtSgsSampled, EachElementTakesTheSamplesOfItsOwnLevel) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string name = GetParam();
  const ModelRun r = run_model("qt_sgs", name + ".kcf");
  if (name == "sgs_c") {
    EXPECT_NE(r.console.find("CHECK 3532 - SGS sample frequency not set for quadtree level 3, set to 9"),
              std::string::npos)
        << r.console;
    EXPECT_TRUE(contains_line(r.lines("sgs_c.klf"), " SGS Sample Frequency == 5, 9, 9"));
  }
  // Every level sampled and its depth-output beds set, then the run goes on to its check
  // layers.
  for (const char* level : {"Qtree_L001", "Qtree_L002", "Qtree_L003"})
    EXPECT_NE(r.console.find(std::string(level) + "                 : Setting Bed Elevations for SGS Depth Output ... "),
              std::string::npos)
        << level;
  EXPECT_EQ(r.console.find("Sub-grid"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 35"), std::string::npos) << r.console;

  const std::vector<Record> zpt = ogr_records(r.file("check/" + name + "_zpt_check.mif"), true);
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
      // The corners of the mesh's upper and right edges too: their squares' far halves are
      // sampled from beyond the last cells, where the plane goes on.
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
  const std::vector<Record> grd = ogr_records(r.file("check/" + name + "_grd_check.mif"), true);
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

INSTANTIATE_TEST_SUITE_P(Approach, QtSgsSampled, ::testing::Values("sgs", "sgs_c"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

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

// The sampled model run with no boundary: the library takes every cell's and face's
// sub-grid data and the cells' output ground, and holds the water standing at 14 m by the
// samples. By hand, the water over the plane below 14 m within the mesh's 440 x 100 m
// (integrated over each cell of the grid check layer) is 46,666 m3; cells that held their
// water by their lowest sample alone would hold 54,030 m3. still.kcf samples by the default
// approach, which checks the faces' lowest samples first; still_c.kcf by Method C, at 9
// points a side on every level, which does not.
struct StillCase {
  const char* control_file;
  bool face_check;
};

class QtSgsStill : public ::testing::TestWithParam<StillCase> {};

TEST_P(QtSgsStill, TheLibraryHoldsStillWaterByTheSamples) {
  const StillCase& c = GetParam();
  const std::string name = c.control_file;
  const ModelRun r = run_model("qt_sgs", name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_EQ(r.console.find("Checking SGS Cell Face Data...") != std::string::npos, c.face_check) << r.console;
  std::vector<std::string> steps = {"Sending SGS Cell Data...",   " Finished sending SGS Cell Data.",
                                    "Sending SGS U Face Data...", " Finished sending SGS U Face Data.",
                                    "Sending SGS V Face Data...", " Finished sending SGS V Face Data."};
  if (c.face_check) steps.insert(steps.begin(), "Checking SGS Cell Face Data...");
  // Method C's sample materials give the faces their roughness over the sampled depths.
  if (!c.face_check) steps.push_back("Sending SGS Mannings n data...");
  steps.push_back("Sending output depth adjustment values z_adj data...");
  steps.push_back("...Finished transferring output depth adjustment values (z_adj).");
  std::size_t at = 0;
  for (const std::string& step : steps) {
    const std::size_t next = r.console.find("\n" + step + "\n", at);
    ASSERT_NE(next, std::string::npos) << step;
    at = next + 1;
  }
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB.csv"));
  ASSERT_EQ(mb.count("Tot Vol"), 1u);
  const std::vector<double>& held = mb.at("Tot Vol");
  ASSERT_EQ(held.size(), 4u);  // 0, 1, 2 and 3 minutes
  for (const double v : held) {
    EXPECT_NEAR(v, 46666.0, 0.005 * 46666.0);
    EXPECT_NEAR(v, held.front(), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Approach, QtSgsStill,
                         ::testing::Values(StillCase{"still", true}, StillCase{"still_c", false}),
                         [](const ::testing::TestParamInfo<StillCase>& i) { return std::string(i.param.control_file); });

// The same plane with a stage-discharge line at its low end (x 5 m, y 5 to 55 m) drains for
// an hour from 14 m, sampled by the default approach (sgs.kcf) and by Method C (sgs_c.kcf).
// Either way the water leaves by the line alone (what is left and what went out add up to the
// start), the store never rises and within ten minutes all but half a percent has gone; no
// output point is ever deeper than 14 m less the plane's lowest point, 10 m (a corner
// left at 0 m would show 8 m at the mesh's upper and right edges); and the two
// approaches' depth maps agree within 2 cm at every output time.
TEST(QtSgs, TheSlopeDrainsAlikeByEitherApproach) {
  std::map<std::string, std::vector<AscGrid>> maps;
  for (const char* n : {"sgs", "sgs_c"}) {
    const std::string name = n;
    SCOPED_TRACE(name);
    const ModelRun r = run_model("qt_sgs", name + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    const std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB.csv"));
    const std::vector<double>& stored = mb.at("Tot Vol");
    const std::vector<double>& out = mb.at("H Vol Out");
    ASSERT_EQ(stored.size(), 7u);  // every 10 minutes
    EXPECT_GT(stored.front(), 40000.0);
    for (std::size_t k = 1; k < stored.size(); ++k) EXPECT_LE(stored[k], stored[k - 1]) << k;
    EXPECT_LT(stored[1], 0.005 * stored.front());
    EXPECT_NEAR(stored.back() + sum_of(out), stored.front(), 1e-4 * stored.front());
    for (const char* t : {"000_00", "000_10", "000_20", "000_30", "000_40", "000_50", "001_00"}) {
      maps[name].push_back(read_asc(r.file("grids/" + name + "_d_" + t + ".asc")));
      const AscGrid& g = maps[name].back();
      ASSERT_FALSE(g.v.empty()) << t;
      EXPECT_EQ(std::count_if(g.v.begin(), g.v.end(), [&](double v) { return v != g.nodata && v > 4.0; }), 0) << t;
    }
  }
  ASSERT_EQ(maps["sgs"].size(), maps["sgs_c"].size());
  int apart = 0;
  for (std::size_t k = 0; k < maps["sgs"].size(); ++k) {
    const AscGrid &b = maps["sgs"][k], &c = maps["sgs_c"][k];
    ASSERT_EQ(b.v.size(), c.v.size());
    for (std::size_t p = 0; p < b.v.size(); ++p) {
      // At the drying edge each approach's own map cut-off (its cell's exact sample) may leave
      // a shallow cell unmapped that the other maps.
      if ((b.v[p] == 0) != (c.v[p] == 0) && std::max(b.v[p], c.v[p]) < 0.3) continue;
      if (std::abs(b.v[p] - c.v[p]) > 0.02 && ++apart <= 10) ADD_FAILURE() << k << " " << p << ": " << b.v[p] << " " << c.v[p];
    }
  }
  EXPECT_EQ(apart, 0);
}

// The check DEMs of the sampled model, as GDAL reads them: both grids on the 10 m map output
// grid, 52 columns by 18 rows from (0, 0), valued over the mesh's 440 x 100 m. Under the
// default depth output (EXACT: the cells' and corners' central samples), "_DEM_Z" is the
// plane itself at every point
// (the triangles between cell centres and corners carry a plane exactly). "_DEM_Zmin" is the
// lowest sample: each cell's and each corner's block lies half a cell of its own level about
// it, so its lowest sample stands 0.01 d/2 + 0.02 d/2 = 0.015 d below the plane, d its cell
// size: 0.3 m on 20 m cells, 0.15 on 10 m and 0.075 on 5 m, where the point's cell and its
// neighbours share a level, and between where levels meet. "_DEM_M" holds material 1.
class QtSgsCheckDems : public ::testing::TestWithParam<const char*> {};

TEST_P(QtSgsCheckDems, ShowTheLowestSamplesAndTheOutputGround) {
  if (!have_program("gdalinfo") || !have_program("ogrinfo")) GTEST_SKIP() << "GDAL tools not installed";
  const std::string name = GetParam();
  const ModelRun r = run_model("qt_sgs", name + ".kcf", "-b -nmb -t");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::size_t start = r.console.find("\nGenerating and writing check DEMs...\n");
  ASSERT_NE(start, std::string::npos) << r.console;
  EXPECT_NE(r.console.find("...Finished generating and writing check DEMs.", start), std::string::npos);

  const std::string base = "check/" + name + "_DEM_";
  for (const char* dem : {"Z", "Zmin", "M"}) {
    const std::string info = program_output("gdalinfo -stats '" + r.file(base + dem + ".flt").string() + "' 2>&1");
    EXPECT_NE(info.find("Size is 88, 20"), std::string::npos) << dem << "\n" << info;
    EXPECT_NE(info.find("Origin = (0.000000000000000,100.000000000000000)"), std::string::npos) << dem;
    EXPECT_NE(info.find("Pixel Size = (5.000000000000000,-5.000000000000000)"), std::string::npos) << dem;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << dem;
    if (std::string(dem) == "M") {
      EXPECT_NE(info.find("Minimum=1.000, Maximum=1.000, Mean=1.000"), std::string::npos) << info;
    }
  }

  // Each output point's cell size, and whether its neighbours a cell away share it.
  const std::vector<Record> grd = ogr_records(r.file("check/" + name + "_grd_check.mif"), true);
  struct Square {
    double x0, y0, d;
  };
  std::vector<Square> cells;
  for (const Record& c : grd) {
    std::istringstream in(c.at("geometry").substr(c.at("geometry").find("((") + 2));
    double xe = 0, yn = 0;
    in >> xe >> yn;  // the north-east vertex first
    const double d = std::stod(c.at("dx"));
    cells.push_back({xe - d, yn - d, d});
  }
  const auto size_at = [&](double x, double y) {
    for (const Square& s : cells)
      if (x >= s.x0 && x < s.x0 + s.d && y >= s.y0 && y < s.y0 + s.d) return s.d;
    return 0.0;  // outside the mesh
  };
  const std::map<std::pair<double, double>, double> z = raster_values(r.file(base + "Z.flt")),
                                                     zmin = raster_values(r.file(base + "Zmin.flt"));
  ASSERT_EQ(z.size(), 1760u);  // the mesh's extent on its finest cells: 88 by 20 points
  ASSERT_EQ(zmin.size(), 1760u);
  std::map<double, int> even;
  int wrong = 0;
  for (const auto& [at, v] : z) {
    const auto [x, y] = at;
    if (std::abs(v - plane(x, y)) > 0.001 && ++wrong <= 10) ADD_FAILURE() << "Z at " << x << "," << y << ": " << v;
    const double d = size_at(x, y), below = plane(x, y) - zmin.at(at);
    double lo = d, hi = d;
    for (const double dx : {-d, 0.0, d}) {
      for (const double dy : {-d, 0.0, d}) {
        const double n = size_at(x + dx, y + dy);
        if (n > 0) lo = std::min(lo, n), hi = std::max(hi, n);
      }
    }
    if (lo == hi) {
      ++even[d];
      if (std::abs(below - 0.015 * d) > 0.001 && ++wrong <= 10)
        ADD_FAILURE() << "Zmin at " << x << "," << y << " " << below << " below the plane, not " << 0.015 * d;
    } else if ((below < 0.015 * lo - 0.001 || below > 0.015 * hi + 0.001) && ++wrong <= 10) {
      ADD_FAILURE() << "Zmin at " << x << "," << y << " " << below << " below the plane";
    }
  }
  EXPECT_EQ(wrong, 0);
  // Points of every level among those checked to the figure.
  EXPECT_GT(even[20], 100) << even[20];
  EXPECT_GE(even[10], 10) << even[10];
  EXPECT_GE(even[5], 10) << even[5];
}

INSTANTIATE_TEST_SUITE_P(Approach, QtSgsCheckDems, ::testing::Values("sgs", "sgs_c"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Without sampling (unsampled.kcf) the library hands back from its pre-run the elevations
// the mesh sent it: the bed map of the run (at the start, after the pre-run) is the plane at
// every output point, and where a point stands on a cell's centre (the 10 m cells' centres
// fall on the 10 m output grid) it is that cell's elevation in the Zpt check layer. The check
// DEM "_DEM_Z" is the plane too.
TEST(QtSgs, TheLibrarysElevationsAreThoseOfTheCheckLayer) {
  if (!have_program("gdal_translate") || !have_program("ogrinfo")) GTEST_SKIP() << "GDAL tools not installed";
  const ModelRun r = run_model("qt_sgs", "unsampled.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("\n... Finished Quadtree Pre Run Stage.\n"), std::string::npos);
  for (const char* grid : {"grids/unsampled_ZH_000_00_00.asc", "check/unsampled_DEM_Z.flt"}) {
    const std::map<std::pair<double, double>, double> z = raster_values(r.file(grid));
    EXPECT_EQ(z.size(), 440u) << grid;
    int wrong = 0;
    for (const auto& [at, v] : z)
      if (std::abs(v - plane(at.first, at.second)) > 0.001 && ++wrong <= 10)
        ADD_FAILURE() << grid << " at " << at.first << "," << at.second << ": " << v;
    EXPECT_EQ(wrong, 0) << grid;
  }
  const std::map<std::pair<double, double>, double> bed = raster_values(r.file("grids/unsampled_ZH_000_00_00.asc"));
  int on_centres = 0;
  for (const Record& p : ogr_records(r.file("check/unsampled_zpt_check.mif"), true)) {
    if (p.at("Type") != "C") continue;
    double x = 0, y = 0;
    std::istringstream(p.at("geometry").substr(p.at("geometry").find('(') + 1)) >> x >> y;
    const auto at = bed.find({x, y});
    if (at == bed.end()) continue;
    ++on_centres;
    EXPECT_NEAR(at->second, std::stod(p.at("Elevation")), 0.001) << x << "," << y;
  }
  EXPECT_GT(on_centres, 50);
}

// The mesh's elevations against the Zpt range of the control file (range.kcf: from 10.25 m;
// range_limit.kcf: from 10 m). By hand the plane's lowest elements are the corners (0, 0)
// at 10 m and (20, 0) at 10.2 m (the mesh has no faces on its edges; the lowest cell
// centre, (10, 10), stands at 10.3 m): from 10.25 m both are reported where they stand, as
// errors under the current defaults, and the check run stops; from 10 m the corner at the
// limit is inside and the run ends tested. Either way the range spans the mesh, 10 m up to
// the corner (440, 100) at 16.4 m.
struct RangeCase {
  const char* control_file;
  std::vector<std::string> reports;  // the messages layer's rows: x, y and text
};

class QtZptRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(QtZptRange, ReportsEachElementOutsideWhereItStands) {
  const RangeCase& c = GetParam();
  const std::string name = c.control_file;
  const ModelRun r = run_model("qt_sgs", name + ".kcf");
  EXPECT_NE(r.console.find("\nZpts range from 10.000 to 16.400 m.\n"), std::string::npos) << r.console;
  std::vector<std::string> reports;
  for (const std::string& row : r.lines(name + "_messages.csv")) {
    const std::vector<std::string> cells = csv_cells(row);
    if (cells.size() > 4 && cells[0] == "2444")
      reports.push_back(cells[2] + " " + cells[3] + " " + cells[4]);
  }
  EXPECT_EQ(reports, c.reports);
  const bool clean = c.reports.empty();
  EXPECT_EQ(r.status == 0, clean) << r.console;
  EXPECT_EQ(r.text("_ KIVRAN Simulations.log").find("Tested OK: " + name) != std::string::npos, clean);
  if (clean) {
    EXPECT_NE(r.console.find("All active Zpt values are within Zpt Range Check."), std::string::npos);
  } else {
    EXPECT_NE(r.console.find("ERRORs - 2 Zpt values outside Zpt Range Check"), std::string::npos) << r.console;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, QtZptRange,
    ::testing::Values(RangeCase{"range",
                                {"0.000 0.000 ERROR 2444 - ZH of 10.000 outside Zpt Range Check.",
                                 "20.000 0.000 ERROR 2444 - ZH of 10.200 outside Zpt Range Check."}},
                      RangeCase{"range_limit", {}}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.control_file); });

// Method C on a quadtree of two levels, through the console program: a flat bed at 10 m cut
// by a trench at 8 m from x 100.5 to 111 m, every level sampled at its own frequency (the
// 20 m cells at 5 points a side, the 10 m cells at 9, so 5 m and 1.25 m apart). Each element's
// figures in the point check layer follow from counting its sample points in the trench: a
// 20 m cell from x 100 to 120 has 2 of its 5 columns at 8 m (mean 9.2), a 10 m cell from 100
// to 110 has 8 of 9 (8.222) and the one from 110 to 120 has 1 of 9 (9.778).
// With fill.kcf a GIS Zpt region sets the bed to 9 m from x 90.5 to 119.5 m and y 20.5 to
// 39.5 m, over the 10 m level's lattice alone, and another adds 0.5 m from x 150.5 to 189.5 m
// and y 25.5 to 54.5 m, over both levels' lattices: their elements' figures follow the same
// count.
double trench_bed(double x) { return x > 100.5 && x < 111 ? 8 : 10; }
double filled_bed(double x, double y) {
  const double z = x > 90.5 && x < 119.5 && y > 20.5 && y < 39.5 ? 9 : trench_bed(x);
  return z + (x > 150.5 && x < 189.5 && y > 25.5 && y < 54.5 ? 0.5 : 0);
}

class QtSgsMethodC : public ::testing::TestWithParam<bool> {};

TEST_P(QtSgsMethodC, SamplesEachLevelAtItsOwnFrequency) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const bool filled = GetParam();
  const std::string kcf = filled ? "fill.kcf" : "sgs_c.kcf";
  const auto bed = [&](double x, double y) { return filled ? filled_bed(x, y) : trench_bed(x); };
  const ModelRun r = run_model("qt_sgs_c", kcf);
  EXPECT_EQ(r.console.find("Method C sub-grid"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 35"), std::string::npos) << r.console;
  // Level 1's lattice, then level 2's.
  const std::size_t one = r.console.find("Number of sampling points for face: 5, for cell: 25");
  const std::size_t two = r.console.find("Number of sampling points for face: 9, for cell: 81");
  ASSERT_NE(one, std::string::npos) << r.console;
  ASSERT_NE(two, std::string::npos) << r.console;
  EXPECT_LT(one, two);

  struct Counts {
    int cells = 0, in_trench = 0;
  };
  std::map<std::string, Counts> seen;
  int wrong = 0;
  if (filled) EXPECT_NE(r.console.find("GIS Zpts Regions modified "), std::string::npos) << r.console;
  std::set<double> figures;
  for (const Record& p : ogr_records(r.file("check/" + kcf.substr(0, kcf.size() - 4) + "_zpt_check.mif"), true)) {
    double x = 0, y = 0;
    std::istringstream(p.at("geometry").substr(p.at("geometry").find('(') + 1)) >> x >> y;
    const std::string type = p.at("Type");
    // A corner's level from its place: the 10 m level's region is x 80 to 160, y 20 to 40.
    const double d = type == "H" ? (x >= 80 && x <= 160 && y >= 20 && y <= 40 ? 10 : 20) : std::stod(p.at("dx"));
    // Only the elements over the raster.
    if (x - d / 2 < -10 || x + d / 2 > 210 || y - d / 2 < -10 || y + d / 2 > 70) continue;
    const int f = d == 20 ? 5 : 9;
    const double step = d / (f - 1);
    // The element's samples: a square for cells and corners, a line for faces.
    std::vector<double> z;
    const int columns = type == "U" ? 1 : f, rows = type == "V" ? 1 : f;
    for (int a = 0; a < columns; ++a)
      for (int b = 0; b < rows; ++b)
        z.push_back(bed(type == "U" ? x : x - d / 2 + a * step, type == "V" ? y : y - d / 2 + b * step));
    std::vector<double> sorted = z;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double v : z) mean += v / static_cast<double>(z.size());
    const std::map<std::string, double> want = {{"Zmin", sorted.front()},
                                                {"Zmax", sorted.back()},
                                                {"Zavg", mean},
                                                {"Zmed", sorted[sorted.size() / 2]},
                                                {"ZExact", bed(x, y)}};
    for (const auto& [column, value] : want)
      if (std::abs(std::stod(p.at(column)) - value) > 0.001 && ++wrong <= 10)
        ADD_FAILURE() << type << " " << p.at("ortis_id") << " at " << x << "," << y << " " << column << " "
                      << p.at(column) << " not " << value;
    figures.insert(sorted.front());
    Counts& c = seen[type + std::to_string(static_cast<int>(d))];
    ++c.cells;
    if (sorted.front() < 9) ++c.in_trench;
  }
  EXPECT_EQ(wrong, 0);
  // Both levels' cells and faces, some of each in the trench but the 20 m u faces, at x 100
  // and 120 on either side of it.
  for (const char* kind : {"C20", "C10", "U20", "U10", "V20", "V10", "H20", "H10"}) {
    EXPECT_GT(seen[kind].cells, 0) << kind;
    EXPECT_EQ(seen[kind].in_trench > 0, std::string(kind) != "U20") << kind;
  }
  // The 10 m level holds 8 by 2 cells.
  EXPECT_EQ(seen["C10"].cells, 16);
  // The regions' 9 and 10.5 m among the lowest samples.
  EXPECT_EQ(figures, filled ? (std::set<double>{8, 9, 10, 10.5}) : (std::set<double>{8, 10}));
  // The store goes once the last level's curves are made.
  EXPECT_NE(r.console.find("De-allocating memory (RAM) for storing elevations at SGS sampling points"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bed, QtSgsMethodC, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Filled" : "Trench"; });

// The trench's bed a second material (a GIS region from x 100.5 to 111 m on the sample
// lattice): every face sample of both levels, in the extended check layer, holds material 2
// in the trench and 1 beside it, with the bed's elevation there; every face of the mesh is in
// the layer once, with its level's count of samples. mat.kcf holds the materials on the
// sample lattice, mat_original.kcf on the faces' samples.
class QtSgsMaterials : public ::testing::TestWithParam<const char*> {};

TEST_P(QtSgsMaterials, FaceSamplesTakeTheirMaterialsOnEachLevel) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string name = GetParam();
  const ModelRun r = run_model("qt_sgs_c", name + ".kcf");
  EXPECT_EQ(r.console.find("Method C sub-grid"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 2012"), std::string::npos) << r.console;
  std::map<int, int> positions;  // samples by their place along the face
  int wrong = 0;
  for (const Record& p : ogr_records(r.file("check/" + name + "_sgs_mat_UVpt_check.mif"), true)) {
    double x = 0, y = 0;
    std::istringstream(p.at("geometry").substr(p.at("geometry").find('(') + 1)) >> x >> y;
    const int mat = x > 100.5 && x < 111 ? 2 : 1;
    // The elevation where the raster reaches (it ends 15 m beyond the model's region).
    const bool over_raster = x > -15 && x < 215 && y > -15 && y < 75;
    if ((std::stoi(p.at("mat_id")) != mat ||
         (over_raster && std::abs(std::stod(p.at("z")) - trench_bed(x)) > 0.001)) &&
        ++wrong <= 10)
      ADD_FAILURE() << p.at("Type") << " sample at " << x << "," << y << ": material " << p.at("mat_id") << ", z "
                    << p.at("z");
    ++positions[std::stoi(p.at("sgs_position"))];
  }
  EXPECT_EQ(wrong, 0);
  // The 20 m level's faces have 5 samples, the 10 m level's 9: places 1 to 5 are on every
  // face of the mesh, 6 to 9 on the 10 m level's alone.
  std::map<std::string, int> zpt_faces;
  for (const Record& p : ogr_records(r.file("check/" + name + "_zpt_check.mif")))
    if (p.at("Type") == "U" || p.at("Type") == "V") ++zpt_faces[p.at("dx")];
  ASSERT_GT(zpt_faces["20"], 0);
  ASSERT_GT(zpt_faces["10"], 0);
  std::map<int, int> want;
  for (int place = 1; place <= 9; ++place) want[place] = zpt_faces["10"] + (place <= 5 ? zpt_faces["20"] : 0);
  EXPECT_EQ(positions, want);
}

INSTANTIATE_TEST_SUITE_P(Approach, QtSgsMaterials, ::testing::Values("mat", "mat_original"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The trench model's raster (0.5 m cells from -15, -15 m, 460 by 180) with the ground a
// function of each raster cell's centre, written into the model's copy as `name`.
void write_raster(const fs::path& file, const std::function<double(double, double)>& ground) {
  std::ofstream out(file);
  out << "ncols 460\nnrows 180\nxllcorner -15.0\nyllcorner -15.0\ncellsize 0.5\nNODATA_value -9999\n";
  for (int r = 179; r >= 0; --r) {
    for (int c = 0; c < 460; ++c) out << (c ? " " : "") << ground(-14.75 + 0.5 * c, -14.75 + 0.5 * r);
    out << "\n";
  }
}

// Method C's breakline check on each level's own samples: a flat bed at 10 m crossed by
// ridges one raster cell either side of a line, 11 m along x = 125 and along y = 50 from x
// 20 to 40, 10.3 m along x = 65 (ridge.kcf, delta 0.5 m). A cell that a ridge crosses from
// side to side needs the water the ridge's height above its lowest samples to cross it that
// way, so by hand: the 20 m cells from x 120 to 140 (y 0 to 20 and 40 to 60) and the 10 m
// cells from x 120 to 130 (y 20 to 40, their samples 1.25 m apart) need 1 m along x, the 20 m
// cell from x 20 to 40, y 40 to 60 needs 1 m along y; each is flagged with CHECK 3543 at its
// centre. The 20 m cells from x 60 to 80 need 0.3 m, kept in the grid check layer and not
// flagged; every other cell needs nothing.
TEST(QtSgsMethodC, RidgeCellsOfEachLevelAreFlaggedForABreakline) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = scratch_dir() / "qt_sgs_c";
  fs::copy(data_dir() / "qt_sgs_c", dir, fs::copy_options::recursive);
  write_raster(dir / "ridge.asc", [](double x, double y) {
    if (std::abs(x - 125) < 0.3 || (std::abs(y - 50) < 0.3 && x > 19.5 && x < 40.5)) return 11.0;
    return std::abs(x - 65) < 0.3 ? 10.3 : 10.0;
  });
  const ModelRun r = run_model_in(dir, "ridge.kcf");
  EXPECT_EQ(r.console.find("Method C sub-grid"), std::string::npos) << r.console;
  // Once for each level, after its samples are fitted.
  std::size_t checks = 0;
  for (std::size_t at = r.console.find("Finished checking SGS cells to see if breakline may be required.");
       at != std::string::npos; at = r.console.find("Finished checking SGS cells", at + 1))
    ++checks;
  EXPECT_EQ(checks, 2u);

  // The flags at the cells' centres, with the depths along x and along y.
  std::map<std::pair<double, double>, std::pair<double, double>> flags;
  for (const std::string& line : r.lines("ridge_messages.csv")) {
    if (line.find("CHECK 3543 - Water depth required cross cell exceeds specified threshold") == std::string::npos)
      continue;
    const std::vector<std::string> c = csv_cells(line);
    ASSERT_GE(c.size(), 4u) << line;
    const std::size_t u = line.find("uDelta ="), v = line.find("vDelta =");
    ASSERT_NE(v, std::string::npos) << line;
    flags[{std::stod(c[2]), std::stod(c[3])}] = {std::stod(line.substr(u + 8)), std::stod(line.substr(v + 8))};
  }
  const std::map<std::pair<double, double>, std::pair<double, double>> want = {
      {{30, 50}, {0, 1}}, {{130, 10}, {1, 0}}, {{130, 50}, {1, 0}}, {{125, 25}, {1, 0}}, {{125, 35}, {1, 0}}};
  ASSERT_EQ(flags.size(), want.size()) << r.text("ridge_messages.csv");
  for (const auto& [at, d] : want) {
    ASSERT_EQ(flags.count(at), 1u) << at.first << "," << at.second;
    EXPECT_NEAR(flags[at].first, d.first, 0.005) << at.first << "," << at.second;
    EXPECT_NEAR(flags[at].second, d.second, 0.005) << at.first << "," << at.second;
  }

  // Every cell's larger depth in the grid check layer.
  int wrong = 0, cells = 0;
  for (const Record& c : ogr_records(r.file("check/ridge_grd_check.mif"), true)) {
    std::istringstream in(c.at("geometry").substr(c.at("geometry").find("((") + 2));
    double xe = 0, yn = 0;
    in >> xe >> yn;  // the north-east vertex first
    const double d = std::stod(c.at("dx")), x = xe - d / 2, y = yn - d / 2;
    const double delta = want.count({x, y}) ? 1.0 : x == 70 && y < 60 ? 0.3 : 0.0;
    ++cells;
    if (std::abs(std::stod(c.at("SGS_Delta_z")) - delta) > 0.005 && ++wrong <= 10)
      ADD_FAILURE() << "cell at " << x << "," << y << ": " << c.at("SGS_Delta_z") << " not " << delta;
  }
  EXPECT_GT(cells, 16);
  EXPECT_EQ(wrong, 0);
}

// The high-resolution grids of a Method C quadtree, through the console program: the still
// plane model (hr_c.kcf, 1 m points over the 440 by 100 m mesh of 20, 10 and 5 m cells)
// draws each point's ground from the samples of the cell that holds it, so where the water
// stands at 14 m the depth is 14 m less the plane there, and above it the grid is NoData.
// Rows of a swapped lattice would tilt the plane the wrong way off the diagonal.
TEST(QtSgsMethodC, HighResolutionGroundIsTheSampledPlane) {
  const ModelRun r = run_model("qt_sgs", "hr_c.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("Calculating high res grid output elevations..."), std::string::npos);
  const fs::path file = r.file("grids/hr_c_d_HR_000_03_00.asc");
  if (have_program("gdalinfo")) {
    const std::string info = program_output("gdalinfo '" + file.string() + "' 2>&1");
    EXPECT_NE(info.find("Size is 441, 101"), std::string::npos) << info;
    EXPECT_NE(info.find("Origin = (-1.000000000000000,100.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  }
  const AscGrid d = read_asc(file);
  ASSERT_EQ(d.cols, 441);
  ASSERT_EQ(d.rows, 101);
  int wet = 0, dry = 0, wrong = 0;
  for (int row = 0; row < d.rows; ++row)
    for (int col = 0; col < d.cols; ++col) {
      const double x = -0.5 + col, y = 99.5 - row, v = d.v[static_cast<std::size_t>(row * d.cols + col)];
      const bool inside = x > 0 && x < 440 && y > 0 && y < 100;
      // Clear of the shore, where the corners blend wet and dry cells.
      if (inside && plane(x, y) < 13.95) {
        ++wet;
        if (std::abs(v - (14 - plane(x, y))) > 0.002 && ++wrong <= 10)
          ADD_FAILURE() << "depth at " << x << "," << y << ": " << v << " not " << 14 - plane(x, y);
      } else if (!inside || plane(x, y) > 14.05) {
        ++dry;
        if (v != -999 && ++wrong <= 10) ADD_FAILURE() << "depth at " << x << "," << y << ": " << v << " not NoData";
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(wet, 25000);
  EXPECT_GT(dry, 10000);
}

// The trench model standing at 9 m (hr_c.kcf): a point's ground runs straight between the
// samples of its own cell's level. Across the trench's west bank (x 100.5) and east bank
// (x 111), by hand: on the 20 m cells the samples stand 5 m apart (10 m at x 100, 8 m at 105
// and 110, 10 m at 115), on the 10 m cells (y 20 to 40) 1.25 m apart (10 m at 100, 8 m from
// 101.25 to 110, 10 m at 111.25); a point at or above 9 m is NoData.
TEST(QtSgsMethodC, HighResolutionGroundFollowsEachLevelsSamples) {
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo not installed";
  const ModelRun r = run_model("qt_sgs_c", "hr_c.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const fs::path depth = r.file("grids/hr_c_d_HR_000_03_00.asc"), level = r.file("grids/hr_c_h_HR_000_03_00.asc");
  const auto at = [](const fs::path& f, double x, double y) {
    return std::stod(program_output("gdallocationinfo -valonly -geoloc '" + f.string() + "' " + std::to_string(x) +
                                    " " + std::to_string(y)));
  };
  constexpr double kDry = -999;
  struct Point {
    double x, y, depth;
  };
  // The 20 m cells south and north of the finer level, then the 10 m cells.
  for (const Point& p : std::vector<Point>{{101.5, 10.5, kDry},
                                           {103.5, 10.5, 0.4},
                                           {104.5, 50.5, 0.8},
                                           {107.5, 50.5, 1.0},
                                           {110.5, 10.5, 0.8},
                                           {111.5, 50.5, 0.4},
                                           {112.5, 10.5, kDry},
                                           {100.5, 30.5, kDry},
                                           {101.5, 25.5, 1.0},
                                           {110.5, 35.5, 0.2},
                                           {111.5, 30.5, kDry}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_NEAR(at(depth, p.x, p.y), p.depth, 1e-4);
    EXPECT_NEAR(at(level, p.x, p.y), p.depth == kDry ? kDry : 9.0, 1e-4);
  }
}

// The corner levels of the high-resolution grids across two levels, by METHOD C and METHOD
// B (hr_corners.kcf, the grids at the start): the bed at 8 m from x 94.5 to 126.5, 10 m west
// of it and 11 m east, the water at 8.4 m on the 10 m cells (y 20 to 40) and at 9.4 m on the
// 20 m cells north of them. A corner weighs each wet cell round it by the corner's largest
// cell size over the cell's own (2 for the 10 m cells, 1 for the 20 m ones) and, by METHOD C,
// also by the cell's average depth over its full storage depth, at most 1: a cell of
// samples at 8 m and above only at the high bank stores p (L - 8) of its full p (zbank - 8),
// so it weighs (L - 8) / (zbank - 8) whatever its share p of low samples; a cell all at 8 m
// weighs 1. By hand, at (100, 40): the 10 m cells west (a bank cell, 0.4 / 2 = 0.2) and east
// (1) at 8.4, the 20 m cells west (1.4 / 2 = 0.7) and east (1) at 9.4, so the corner stands
// at (2 (0.2 + 1) 8.4 + (0.7 + 1) 9.4) / (2 (0.2 + 1) + 0.7 + 1) = 8.81463 m; at (120, 40) the
// east bank is 11 m, (2 (1 + 0.4 / 3) 8.4 + (1 + 1.4 / 3) 9.4) / (2 (1 + 0.4 / 3) + 1 + 1.4 /
// 3) = 8.79286 m; at (110, 40), where the 20 m cell meets two 10 m cells, it counts once: (4
// 8.4 + 9.4) / 5 = 8.6 m. By METHOD B the first two are (4 8.4 + 2 9.4) / 6 = 8.73333 m. A
// grid point on the line from a cell's centre to its corner takes the two levels in
// proportion: (99.5, 39.5) is nine tenths of the way from (95, 35), (100.5, 40.5) nineteen
// twentieths from (110, 50). Rows and columns swapped, these corners would lie off the model.
// A thin wall at 9 m along y = 40 (wall_zsh_L.mif) holds the north's water back: 9.4 m is
// above its crest but the mean of 8.4 and 9.4 m is below, so every corner on it leaves the
// 20 m cells out and stands at 8.4 m; (103.5, 43.5), thirteen twentieths of the way from
// (110, 50) to (100, 40), at 0.35 9.4 + 0.65 8.4 = 8.75 m.
TEST(QtSgsMethodC, HighResolutionCornersWeighTheCellsByTheirDepths) {
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo not installed";
  const fs::path dir = scratch_dir() / "qt_sgs_c";
  fs::copy(data_dir() / "qt_sgs_c", dir, fs::copy_options::recursive);
  write_raster(dir / "banks.asc", [](double x, double) { return x < 94.5 ? 10.0 : x < 126.5 ? 8.0 : 11.0; });
  std::string b = read_text(dir / "hr_corners.kcf");
  b.replace(b.find("Approach == METHOD C"), 20, "Approach == METHOD B");
  std::ofstream(dir / "hr_corners_b.kcf") << b;
  struct Point {
    double x, y;
    double centre, t;  // the cell's level and the share of the corner's
    double c, b;       // the corner by METHOD C and by METHOD B
  };
  constexpr double kC100 = 8.814634, kC120 = 8.792857, kB = 8.733333;
  const std::vector<Point> points = {{99.5, 39.5, 8.4, 0.9, kC100, kB},   {100.5, 39.5, 8.4, 0.9, kC100, kB},
                                     {100.5, 40.5, 9.4, 0.95, kC100, kB}, {95.5, 35.5, 8.4, 0.1, kC100, kB},
                                     {120.5, 39.5, 8.4, 0.9, kC120, kB},  {120.5, 40.5, 9.4, 0.95, kC120, kB},
                                     {109.5, 39.5, 8.4, 0.9, 8.6, 8.6},   {110.5, 39.5, 8.4, 0.9, 8.6, 8.6}};
  std::string wall = read_text(dir / "banks.kgc");
  wall.replace(wall.find("Set IWL"), 0, "Read GIS Z Shape == wall_zsh_L.mif\n");
  std::ofstream(dir / "banks_wall.kgc") << wall;
  std::string c = read_text(dir / "hr_corners.kcf");
  c.replace(c.find("banks.kgc"), 9, "banks_wall.kgc");
  std::ofstream(dir / "hr_corners_wall.kcf") << c;
  const std::vector<Point> walled = {{98.5, 38.5, 8.4, 0.7, 8.4, 8.4},
                                     {108.5, 38.5, 8.4, 0.7, 8.4, 8.4},
                                     {121.5, 38.5, 8.4, 0.7, 8.4, 8.4},
                                     {103.5, 43.5, 9.4, 0.65, 8.4, 8.4}};
  for (const std::string run : {"hr_corners", "hr_corners_b", "hr_corners_wall"}) {
    SCOPED_TRACE(run);
    const ModelRun r = run_model_in(dir, run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    const fs::path level = r.file("grids/" + run + "_h_HR_000_00_00.asc");
    for (const Point& p : run == "hr_corners_wall" ? walled : points) {
      const double corner = run == "hr_corners_b" ? p.b : p.c;
      const std::string v = program_output("gdallocationinfo -valonly -geoloc '" + level.string() + "' " +
                                           std::to_string(p.x) + " " + std::to_string(p.y));
      EXPECT_NEAR(std::stod(v), (1 - p.t) * p.centre + p.t * corner, 6e-4) << p.x << "," << p.y;
    }
  }
}

// A thin wall at 13 m along x = 200 m over the plane (hr_wall.kcf): the faces on the wall
// hold its crest in every sample, and the cells beside it take those samples along their
// sides (and the corners' middle samples at their corners) for the high-resolution ground.
// By hand, on the 10 m cells (samples 1.25 m apart) at (199.5, 10.5) the ground is the
// plane through 12.1875 m at (198.75, 10), 13 m at (200, 10) and 12.2125 m at (198.75,
// 11.25), 12.685 m, and the same at (200.5, 10.5) east of the wall; on the 20 m cells
// (5 m apart) at (200.5, 70.5) it is 13 m at x 200, 13.45 m at x 205, so 13.045 m. With the
// faces' elevations off the ground is the plane.
TEST(QtSgsMethodC, HighResolutionGroundTakesTheWallsFaces) {
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo not installed";
  const fs::path dir = scratch_dir() / "qt_sgs";
  fs::copy(data_dir() / "qt_sgs", dir, fs::copy_options::recursive);
  std::ofstream(dir / "hr_wall_off.kcf") << read_text(dir / "hr_wall.kcf")
                                         << "HR Grid Output Use Face Elevation == OFF\n";
  struct Point {
    double x, y, ground;
  };
  for (const auto& [run, points] :
       {std::pair<std::string, std::vector<Point>>{
            "hr_wall", {{199.5, 10.5, 12.685}, {200.5, 10.5, 12.685}, {200.5, 70.5, 13.045}, {198.5, 10.5, 12.195}}},
        {"hr_wall_off",
         {{199.5, 10.5, plane(199.5, 10.5)}, {200.5, 10.5, plane(200.5, 10.5)}, {200.5, 70.5, plane(200.5, 70.5)}}}}) {
    SCOPED_TRACE(run);
    const ModelRun r = run_model_in(dir, run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    const fs::path depth = r.file("grids/" + run + "_d_HR_000_03_00.asc");
    for (const Point& p : points) {
      const std::string v = program_output("gdallocationinfo -valonly -geoloc '" + depth.string() + "' " +
                                           std::to_string(p.x) + " " + std::to_string(p.y));
      EXPECT_NEAR(std::stod(v), 14 - p.ground, 1e-4) << p.x << "," << p.y;
    }
  }
}

}  // namespace
}  // namespace kivran::testing
