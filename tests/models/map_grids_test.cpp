// Map output grids through the program: the lake at rest writes its water level and depth as
// ASCII and binary-float grids at every output time, and its maxima as grids and a netCDF
// raster at the end, read back with gdalinfo and ncdump; a model with only the netCDF raster
// and the GIS layer of points still has the whole output grid.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The band values of a grid as gdal_translate sees them, north row first.
std::vector<double> grid_values(const fs::path& file) {
  const std::string xyz = program_output("gdal_translate -q -of XYZ '" + file.string() + "' /vsistdout/");
  std::vector<double> v;
  std::istringstream in(xyz);
  double x = 0, y = 0, z = 0;
  while (in >> x >> y >> z) v.push_back(z);
  return v;
}

TEST(MapGridsModel, LakeAtRestWritesItsGridsAtEveryOutputTime) {
  if (!have_program("gdalinfo") || !have_program("gdal_translate")) GTEST_SKIP() << "GDAL not installed";
  const ModelRun r = run_model("map_grids", "grids.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  // Outputs every minute of a run of 3 minutes that ends before 999.9 hours.
  for (const char* t : {"000_00_00", "000_01_00", "000_02_00", "000_03_00"})
    for (const char* q : {"h", "d"})
      for (const char* ext : {".asc", ".flt", ".hdr"})
        EXPECT_TRUE(r.has(std::string("grids/grids_") + q + "_" + t + ext)) << q << " " << t << ext;
  for (const char* ext : {".asc", ".flt"}) {
    const fs::path h = r.file(std::string("grids/grids_h_000_03_00") + ext);
    const std::string info = program_output("gdalinfo '" + h.string() + "'");
    EXPECT_NE(info.find("Size is 8, 5"), std::string::npos) << info;
    EXPECT_NE(info.find("Origin = (0.000000000000000,50.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (10.000000000000000,-10.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
    // The lake stands at 10 m; the two islands show their own ground above it.
    const std::vector<double> level = grid_values(h);
    const std::vector<double> depth = grid_values(r.file(std::string("grids/grids_d_000_03_00") + ext));
    ASSERT_EQ(level.size(), 40u);
    ASSERT_EQ(depth.size(), 40u);
    for (int row = 1; row <= 5; ++row)
      for (int col = 1; col <= 8; ++col) {
        const std::size_t k = static_cast<std::size_t>((row - 1) * 8 + col - 1);
        // Cells (row 3, column 4) and (row 4, column 7) from the north are the islands.
        const bool island = (row == 3 && col == 4) || (row == 4 && col == 7);
        if (island) {
          EXPECT_GT(level[k], 10.1) << row << "," << col;
          EXPECT_LT(depth[k], 0.01) << row << "," << col;
        } else {
          EXPECT_NEAR(level[k], 10.0, 1e-3) << row << "," << col;
          EXPECT_GT(depth[k], 0.4) << row << "," << col;
        }
      }
  }
}

// Cells (row 3, column 4) and (row 4, column 7) from the north are the islands.
bool island(std::size_t k) { return k == 2 * 8 + 3 || k == 3 * 8 + 6; }

TEST(MapGridsModel, MaximaGoToGridsAndTheNetcdfRasterAtTheEnd) {
  if (!have_program("gdalinfo") || !have_program("gdal_translate") || !have_program("ncdump"))
    GTEST_SKIP() << "GDAL or ncdump not installed";
  const ModelRun r = run_model("map_grids", "maxima.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Run Finished"), std::string::npos) << r.console;
  for (const char* q : {"h", "d", "V"})
    for (const char* s : {"Max", "Min"})
      EXPECT_TRUE(r.has(std::string("grids/maxima_") + q + "_" + s + ".asc")) << q << " " << s;

  // Four output times on the axis, in hours, and the maxima on the static time.
  const fs::path nc = r.file("maxima.nc");
  ASSERT_TRUE(r.has("maxima.nc"));
  const std::string header = program_output("ncdump -h '" + nc.string() + "'");
  for (const char* line : {"time = UNLIMITED ; // (4 currently)", "float depth(time, y, x) ;",
                           "float maximum_water_level(static_time, y, x) ;", "float maximum_depth(static_time, y, x) ;",
                           "float maximum_magnitude_of_velocity(static_time, y, x) ;", "x = 8 ;", "y = 5 ;"})
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
  const std::string times = program_output("ncdump -v time '" + nc.string() + "'");
  EXPECT_NE(times.find("time = 0, 0.0166666666666667, 0.0333333333333333, 0.05 ;"), std::string::npos) << times;

  // The raster's maxima match the ASCII grids cell by cell: the lake's level and depth hold,
  // nothing moves.
  const auto band = [&](const std::string& var) {
    return grid_values(fs::path("NETCDF:\"" + nc.string() + "\":" + var));
  };
  const std::string info = program_output("gdalinfo 'NETCDF:\"" + nc.string() + "\":maximum_depth'");
  EXPECT_NE(info.find("Size is 8, 5"), std::string::npos) << info;
  EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  const std::vector<double> depth_nc = band("maximum_depth"), level_nc = band("maximum_water_level");
  const std::vector<double> speed_nc = band("maximum_magnitude_of_velocity");
  const std::vector<double> depth = grid_values(r.file("grids/maxima_d_Max.asc"));
  const std::vector<double> level = grid_values(r.file("grids/maxima_h_Max.asc"));
  const std::vector<double> speed = grid_values(r.file("grids/maxima_V_Max.asc"));
  ASSERT_EQ(depth.size(), 40u);
  ASSERT_EQ(depth_nc.size(), 40u);
  ASSERT_EQ(level_nc.size(), 40u);
  ASSERT_EQ(speed_nc.size(), 40u);
  for (std::size_t k = 0; k < 40; ++k) {
    EXPECT_NEAR(depth_nc[k], depth[k], 1e-3) << k;
    EXPECT_NEAR(level_nc[k], level[k], 1e-3) << k;
    EXPECT_NEAR(speed_nc[k], speed[k], 1e-3) << k;
    if (island(k)) {
      EXPECT_GT(level[k], 10.1) << k;
    } else {
      EXPECT_NEAR(level[k], 10.0, 1e-3) << k;
      EXPECT_GT(depth[k], 0.4) << k;
    }
    EXPECT_LT(speed[k], 1e-3) << k;
  }
}

// A model whose only map output formats are the netCDF raster and the GIS layer of points
// still has its regular output grid: the 80 m by 50 m lake on the default cell size of half
// its 10 m cells, 16 columns by 10 rows from (0, 0), on the classic scheme and the grid solver.
TEST(MapGridsModel, NetcdfAndGisOnlyOutputsHaveTheModelsOutputGrid) {
  if (!have_program("gdalinfo") || !have_program("gdal_translate") || !have_program("ogr2ogr"))
    GTEST_SKIP() << "GDAL not installed";
  // Row r and column c (1-based, north row first) of the 5 m grid, in one of the two islands
  // of 10 m: cells (row 3, column 4) and (row 4, column 7) of the model.
  const auto island = [](int r, int c) {
    const int mr = (r + 1) / 2, mc = (c + 1) / 2;
    return (mr == 3 && mc == 4) || (mr == 4 && mc == 7);
  };
  for (const char* name : {"nc_gis", "velix_nc_gis"}) {
    SCOPED_TRACE(name);
    const ModelRun r = run_model("map_grids", std::string(name) + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("Grid output dimensions: 10 rows by 16 columns"), std::string::npos) << r.console;

    const std::string nc = "NETCDF:\"" + r.file(std::string(name) + ".nc").string() + "\":water_level";
    const std::string info = program_output("gdalinfo '" + nc + "'");
    EXPECT_NE(info.find("Size is 16, 10"), std::string::npos) << info;
    EXPECT_NE(info.find("Origin = (0.000000000000000,50.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (5.000000000000000,-5.000000000000000)"), std::string::npos) << info;
    // The last of the four output times.
    std::istringstream xyz(program_output("gdal_translate -q -b 4 -of XYZ '" + nc + "' /vsistdout/"));
    std::vector<double> level;
    for (double x = 0, y = 0, z = 0; xyz >> x >> y >> z;) level.push_back(z);
    ASSERT_EQ(level.size(), 160u);
    for (int row = 1; row <= 10; ++row)
      for (int col = 1; col <= 16; ++col) {
        const double h = level[static_cast<std::size_t>((row - 1) * 16 + col - 1)];
        if (island(row, col))
          EXPECT_GT(h, 10.1) << row << "," << col;
        else
          EXPECT_NEAR(h, 10.0, 1e-3) << row << "," << col;
      }

    // One point at the centre of every output cell, with the same levels.
    const fs::path layer = r.file("grids/" + std::string(name) + "_h_000_03_00_h.mif");
    ASSERT_TRUE(fs::exists(layer));
    std::istringstream csv(
        program_output("ogr2ogr -f CSV /vsistdout/ '" + layer.string() + "' -lco GEOMETRY=AS_XY"));
    std::string line;
    std::getline(csv, line);  // X,Y,WaterLevel
    int points = 0;
    while (std::getline(csv, line)) {
      double x = 0, y = 0, h = 0;
      char comma = 0;
      std::istringstream in(line);
      ASSERT_TRUE(in >> x >> comma >> y >> comma >> h) << line;
      ++points;
      const int col = static_cast<int>(x / 5) + 1, row = 10 - static_cast<int>(y / 5);
      EXPECT_NEAR(x - 5 * (col - 1), 2.5, 1e-6) << line;
      EXPECT_NEAR(y - 5 * (10 - row), 2.5, 1e-6) << line;
      if (island(row, col))
        EXPECT_GT(h, 10.1) << line;
      else
        EXPECT_NEAR(h, 10.0, 1e-3) << line;
    }
    EXPECT_EQ(points, 160);
  }
}

// The ground of a 10 m cell of the lake that stands above its 10 m of water: the island of
// 10.4 m at x 30 to 40 m, y 20 to 30 m and the one of 10.6 m at x 60 to 70 m, y 10 to 20 m;
// 0 elsewhere.
double island_crest(double x, double y) {
  if (x > 30 && x < 40 && y > 20 && y < 30) return 10.4;
  if (x > 60 && x < 70 && y > 10 && y < 20) return 10.6;
  return 0.0;
}

// On output grids of half its cells a dry island reads its ground, as the grid of the model's
// own cells does at the island's centre, and its depth 0: in the ASCII grids, the netCDF
// raster and the GIS layer alike, at an output time and in the maxima, on the classic scheme,
// the grid solver and the quadtree (no level between the island's ground and the lake's).
TEST(MapGridsModel, DryIslandsReadTheirGroundOnGridsFinerThanTheCells) {
  if (!have_program("ncdump") || !have_program("ogrinfo")) GTEST_SKIP() << "ncdump or ogrinfo not installed";
  for (const char* name : {"fine", "fine_grid", "fine_qt"}) {
    SCOPED_TRACE(name);
    const fs::path dir = scratch_dir() / name;
    fs::copy(data_dir() / "map_grids", dir, fs::copy_options::recursive);
    const ModelRun r = run_model_in(dir, std::string(name) + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    const std::string run = name;
    const auto expect_lake = [&](double x, double y, double h, double d, const std::string& what) {
      const double crest = island_crest(x, y);
      EXPECT_NEAR(h, crest > 0 ? crest : 10.0, 1e-3) << what << " at " << x << "," << y;
      if (crest > 0) EXPECT_NEAR(d, 0.0, 1e-3) << what << " at " << x << "," << y;
    };
    int island_points = 0;
    for (const char* t : {"000_03_00", "Max"}) {
      const AscGrid h = read_asc(r.file("grids/" + run + "_h_" + t + ".asc"));
      const AscGrid d = read_asc(r.file("grids/" + run + "_d_" + t + ".asc"));
      ASSERT_DOUBLE_EQ(h.cell, 5.0) << t;
      for (double x = 2.5; x < 80; x += 5)
        for (double y = 2.5; y < 50; y += 5) {
          expect_lake(x, y, h.at(x, y), d.at(x, y), std::string("ASC ") + t);
          island_points += island_crest(x, y) > 0;
        }
    }
    EXPECT_EQ(island_points, 16);
    // The raster: the last of the four output times, and the maxima.
    const fs::path nc = r.file(run + ".nc");
    const std::vector<double> xs = ncdump_values(nc, "x"), ys = ncdump_values(nc, "y");
    const std::size_t cells = xs.size() * ys.size();
    for (const auto& [level, depth] : {std::pair<std::string, std::string>{"water_level", "depth"},
                                       {"maximum_water_level", "maximum_depth"}}) {
      const std::vector<double> h = ncdump_values(nc, level), d = ncdump_values(nc, depth);
      ASSERT_GE(h.size(), cells) << level;
      ASSERT_EQ(h.size(), d.size()) << level;
      const std::size_t last = h.size() - cells;
      for (std::size_t j = 0; j < ys.size(); ++j)
        for (std::size_t i = 0; i < xs.size(); ++i) {
          if (xs[i] > 80 || ys[j] > 50) continue;
          const std::size_t k = last + j * xs.size() + i;
          expect_lake(xs[i], ys[j], h[k], d[k], "NC " + level);
        }
    }
    // The GIS layer's points at the output grid's cell centres.
    int gis_points = 0;
    for (const Record& f : ogr_features(r.file("grids/" + run + "_h_000_03_00_h.mif"))) {
      double x = 0, y = 0;
      ASSERT_EQ(std::sscanf(f.at("geometry").c_str(), "POINT (%lf %lf)", &x, &y), 2) << f.at("geometry");
      if (x > 80 || y > 50) continue;
      ++gis_points;
      expect_lake(x, y, std::stod(f.at("WaterLevel")), 0.0, "GIS");
    }
    EXPECT_EQ(gis_points, 160);
  }
}

}  // namespace
}  // namespace kivran::testing
