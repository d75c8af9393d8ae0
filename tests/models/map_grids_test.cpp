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
#include "viewer_readers.h"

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

// An output grid of 0.1 m over the lake's 10 m cells (800 columns by 500 rows: a file is cut
// some 80 rows at a time) reads the lake's level and each island's ground at every one of its
// cells, in the ASCII and binary grids and the netCDF raster alike, at the last output time
// and in the maxima, on the classic scheme, the grid solver and the quadtree.
TEST(MapGridsModel, AFineOutputGridIsTheSameAtEveryCellAcrossItsBands) {
  if (!have_program("ncdump") || !have_program("gdal_translate")) GTEST_SKIP() << "ncdump or GDAL not installed";
  for (const char* scheme : {"fine", "fine_grid", "fine_qt"}) {
    SCOPED_TRACE(scheme);
    const std::string run = std::string(scheme) + "_bands";
    const fs::path dir = scratch_dir() / run;
    fs::copy(data_dir() / "map_grids", dir, fs::copy_options::recursive);
    write_text(dir / (run + ".kcf"), "Read File == " + std::string(scheme) +
                                         ".kcf\nMap Output Format == ASC FLT NC\nMap Output Data Types == h\n"
                                         "Grid Output Cell Size == 0.1\nMap Output Interval == 180\n");
    const ModelRun r = run_model_in(dir, run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    // The lake's level, or the island's ground (no output cell centre lies on a cell's edge).
    const auto lake = [](double x, double y) {
      const double crest = island_crest(x, y);
      return crest > 0 ? crest : 10.0;
    };
    for (const char* t : {"000_03", "Max"}) {
      const AscGrid asc = read_asc(r.file("grids/" + run + "_h_" + t + ".asc"));
      const std::vector<double> flt = grid_values(r.file("grids/" + run + "_h_" + t + ".flt"));
      ASSERT_NEAR(asc.cell, 0.1, 1e-6) << t;
      ASSERT_EQ(asc.v.size(), static_cast<std::size_t>(asc.rows) * static_cast<std::size_t>(asc.cols)) << t;
      ASSERT_EQ(flt.size(), asc.v.size()) << t;
      int cells = 0;
      for (int row = 0; row < asc.rows; ++row)
        for (int col = 0; col < asc.cols; ++col) {
          const double x = asc.x0 + asc.cell * (col + 0.5), y = asc.y0 + asc.cell * (asc.rows - row - 0.5);
          if (x > 80 || y > 50) continue;
          const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(asc.cols) + static_cast<std::size_t>(col);
          ASSERT_NEAR(asc.v[k], lake(x, y), 1e-3) << t << " ASC at " << x << "," << y;
          ASSERT_NEAR(flt[k], lake(x, y), 1e-3) << t << " FLT at " << x << "," << y;
          ++cells;
        }
      EXPECT_EQ(cells, 800 * 500) << t;
    }
    const fs::path nc = r.file(run + ".nc");
    const std::vector<double> xs = ncdump_values(nc, "x"), ys = ncdump_values(nc, "y");
    const std::size_t cells = xs.size() * ys.size();
    for (const char* level : {"water_level", "maximum_water_level"}) {
      const std::vector<double> h = ncdump_values(nc, level);
      ASSERT_GE(h.size(), cells) << level;
      const std::size_t last = h.size() - cells;
      for (std::size_t j = 0; j < ys.size(); ++j)
        for (std::size_t i = 0; i < xs.size(); ++i) {
          if (xs[i] > 80 || ys[j] > 50) continue;
          ASSERT_NEAR(h[last + j * xs.size() + i], lake(xs[i], ys[j]), 1e-3) << level << " at " << xs[i] << "," << ys[j];
        }
    }
  }
}

// The lake at rest on the mesh too (an XMDF file beside the grids, the raster and the points,
// in each precision): the classic scheme tracks its minima at every step and they stand at
// the lake's 10 m at every vertex, those of the model's outer rows too, and at every cell of
// the 5 m grid and the raster; the grid solver and the quadtree track maxima only, write no
// minima in any format and say so at set-up. Every scheme's maxima stand at 10 m at every
// vertex: the cells beyond the model's edge never enter one.
TEST(MapGridsModel, TheLakesExtremesStandAtItsLevelOnEveryScheme) {
  if (!have_program("ncdump") || !have_program("h5dump")) GTEST_SKIP() << "ncdump or h5dump not installed";
  for (const char* scheme : {"fine", "fine_grid", "fine_qt"}) {
    SCOPED_TRACE(scheme);
    const bool classic = std::string(scheme) == "fine";
    const std::string run = std::string(scheme) + "_mesh";
    const fs::path dir = scratch_dir() / run;
    fs::copy(data_dir() / "map_grids", dir, fs::copy_options::recursive);
    write_text(dir / (run + ".kcf"), "Read File == " + std::string(scheme) + ".kcf\nMap Output Format == ASC NC GIS XMDF\n");
    const ModelRun r = run_model_in(dir, run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    const fs::path xmdf = r.file(run + ".xmdf");
    const std::string root = "/" + run + "/";
    const std::vector<double> max = h5dump_values(xmdf, root + "Maximums/Water Level/Values");
    const std::vector<double> min = h5dump_values(xmdf, root + "Minimums/Water Level/Values");
    // The vertices of the lake (the quadtree's mesh reaches beyond it).
    const MeshNodes nodes = read_2dm_nodes(r.file(run + ".2dm"));
    ASSERT_EQ(max.size(), nodes.size());
    std::vector<std::size_t> lake;
    for (std::size_t k = 0; k < nodes.size(); ++k)
      if (nodes.x[k] <= 80 && nodes.y[k] <= 50) lake.push_back(k);
    ASSERT_EQ(lake.size(), 9u * 6u);
    for (std::size_t k : lake) EXPECT_NEAR(max[k], 10.0, 1e-3) << nodes.x[k] << "," << nodes.y[k];
    const std::string header = program_output("ncdump -h '" + r.file(run + ".nc").string() + "'");
    if (!classic) {
      EXPECT_TRUE(min.empty());
      EXPECT_FALSE(r.has("grids/" + run + "_h_Min.asc"));
      EXPECT_FALSE(r.has("grids/" + run + "_d_Min.asc"));
      EXPECT_EQ(header.find("minimum_"), std::string::npos) << header;
      EXPECT_NE(r.console.find("only maximums are written."), std::string::npos) << r.console;
      continue;
    }
    ASSERT_EQ(min.size(), max.size());
    for (std::size_t k : lake) EXPECT_NEAR(min[k], 10.0, 1e-3) << nodes.x[k] << "," << nodes.y[k];
    const AscGrid h = read_asc(r.file("grids/" + run + "_h_Min.asc"));
    const AscGrid d = read_asc(r.file("grids/" + run + "_d_Min.asc"));
    const AscGrid d_max = read_asc(r.file("grids/" + run + "_d_Max.asc"));
    const std::vector<double> nc_h = ncdump_values(r.file(run + ".nc"), "minimum_water_level");
    ASSERT_EQ(h.v.size(), 160u);
    ASSERT_EQ(nc_h.size(), 160u);
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 16; ++col) {
        const double x = 2.5 + 5 * col, y = 47.5 - 5 * row, crest = island_crest(x, y);
        const std::size_t k = static_cast<std::size_t>(row * 16 + col);
        EXPECT_NEAR(h.v[k], crest > 0 ? crest : 10.0, 1e-3) << x << "," << y;
        // The raster's rows run north from the south edge.
        EXPECT_NEAR(nc_h[static_cast<std::size_t>((9 - row) * 16 + col)], h.v[k], 1e-3) << x << "," << y;
        EXPECT_NEAR(d.v[k], d_max.v[k], 1e-3) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace kivran::testing
