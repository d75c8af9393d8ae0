// Map quantities written as ASCII and binary grids, netCDF slices and GIS grid layers, read
// back by outside readers where they are installed.

#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <tuple>

#include "commands/control_settings.h"
#include "grid_test_support.h"
#include "gridded_inputs/map_grids.h"
#include "map_mesh_fixture.h"

namespace kivran::testing {
namespace {

constexpr float kNull = -999.0f;

class MapGridTest : public GridTest {
 protected:
  // One triangle per cell whose three nodes all hold the cell's value (and second value), so
  // any factors give it back; a null cell has no triangle.
  void cells(int rows, int cols, const std::vector<float>& first, const std::vector<float>& second = {}) {
    mesh_ = gi::MapMesh{};
    f_.resize(rows, cols);
    for (int c = 1; c <= cols; ++c)
      for (int r = 1; r <= rows; ++r) {
        const std::size_t k = f_.at(r, c);
        if (first[k] == kNull) continue;
        const auto n0 = mesh_.n_nodes();
        for (int v = 0; v < 3; ++v) mesh_.push_node(c + v, r);
        mesh_.push_triangle({n0 + 1, n0 + 2, n0 + 3});
        f_.set(k, mesh_.n_triangles(), 0.3f, 0.6f);
      }
    mesh_.size_arrays();
    for (int c = 1; c <= cols; ++c)
      for (int r = 1; r <= rows; ++r) {
        const std::size_t k = f_.at(r, c);
        const std::int32_t t = f_.element[k];
        if (t == 0) continue;
        for (const std::int32_t n : mesh_.triangle(t)) {
          mesh_.value(n, 1) = first[k];
          mesh_.value(n, 2) = second.empty() ? 0.0f : second[k];
        }
      }
  }
  gi::MapGridRequest request(int format, const std::string& name) {
    gi::MapGridRequest q;
    q.format = format;
    q.base = path(name);
    q.factors = &f_;
    q.mesh = &mesh_;
    q.r1 = 1;
    q.r2 = f_.rows;
    q.c1 = 1;
    q.c2 = f_.cols;
    return q;
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
  }
  static std::string run(const std::string& command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::array<char, 4096> buf{};
    while (p && fgets(buf.data(), buf.size(), p.get()) != nullptr) text += buf.data();
    return text;
  }
  gi::MapMesh mesh_;
  gi::GridFactors f_;
  // The values of the one-row binary grid z.flt, west to east.
  std::vector<float> row_values() {
    const std::string flt = slurp(path("z.flt"));
    std::vector<float> v(flt.size() / sizeof(float));
    std::memcpy(v.data(), flt.data(), v.size() * sizeof(float));
    return v;
  }
};

// Column-major 3 rows by 4 columns, row 1 south: value 10 * row + column.
std::vector<float> grid_3x4() {
  std::vector<float> v;
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 3; ++r) v.push_back(static_cast<float>(10 * r + c));
  return v;
}

TEST_F(MapGridTest, AsciiWindowHeaderValuesAndOutsideReader) {
  auto v = grid_3x4();
  v[static_cast<std::size_t>((3 - 1) * 3 + (3 - 1))] = kNull;  // row 3, column 3
  cells(3, 4, v);
  gi::MapGridRequest q = request(1, "win");
  q.r1 = 2;
  q.c1 = 2;
  q.x0 = 300010.5;
  q.y0 = 6000020.25;
  q.dx = q.dy = 2.5;
  gi::write_map_grid(q);
  const std::string text = slurp(path("win.asc"));
  EXPECT_EQ(text,
            "ncols 3\nnrows 2\nxllcorner 300010.5000\nyllcorner 6000020.250\ncellsize 2.500000000\n"
            "NODATA_value -999.0\n   32.000 -999.000   34.000\n   22.000   23.000   24.000\n");
  EXPECT_FALSE(std::filesystem::exists(path("win.prj")));
  EXPECT_NE(out().find("\nWriting ASC grid...\n\nFinished writing ASC grid.\n"), std::string::npos) << out();
  if (!have("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  const std::string info = run("gdalinfo " + path("win.asc"));
  EXPECT_NE(info.find("Size is 3, 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Origin = (300010.500000000000000,6000025.250000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  const std::string xyz = run("gdal_translate -q -of XYZ " + path("win.asc") + " /vsistdout/");
  EXPECT_NE(xyz.find("300011.75 6000024 32\n300014.25 6000024 -999\n300016.75 6000024 34\n"
                     "300011.75 6000021.5 22\n"),
            std::string::npos)
      << xyz;
}

TEST_F(MapGridTest, WholeNumbersVectorsAndTheBinaryGrid) {
  // Whole numbers: halves away from zero, the width from the largest magnitude with the point.
  cells(1, 4, {1.5f, -1.5f, 2.49f, kNull});
  gi::MapGridRequest q = request(1, "whole");
  q.whole_numbers = true;
  gi::write_map_grid(q);
  EXPECT_NE(slurp(path("whole.asc")).find("NODATA_value -999.0\n    2   -2    2 -999\n"), std::string::npos)
      << slurp(path("whole.asc"));
  q.format = 2;
  cells(1, 2, {-3.5f, 2.5f});
  q.r2 = 1;
  q.c2 = 2;
  gi::write_map_grid(q);
  EXPECT_EQ(slurp(path("whole.hdr")),
            "ncols 2\nnrows 1\nxllcorner 0.0000000000\nyllcorner 0.0000000000\ncellsize 1.000000000\n"
            "NODATA_value -999.0\nbyteorder LSBFIRST\n");
  const std::string flt = slurp(path("whole.flt"));
  ASSERT_EQ(flt.size(), 8u);
  float b[2];
  std::memcpy(b, flt.data(), 8);
  EXPECT_EQ(b[0], -4.0f);
  EXPECT_EQ(b[1], 3.0f);
  // A vector is written as its magnitude.
  cells(1, 2, {3.0f, kNull}, {4.0f, 0.0f});
  q = request(1, "vec");
  q.scalar = false;
  gi::write_map_grid(q);
  EXPECT_NE(slurp(path("vec.asc")).find("NODATA_value -999.0\n    5.000 -999.000\n"), std::string::npos)
      << slurp(path("vec.asc"));
}

TEST_F(MapGridTest, LentPointsStandForTheFirstNodesAndTheLaterNodesHoldOnlyGroundLevels) {
  // Cell c's triangle is nodes 3c - 2 .. 3c; a point buffer over the first two cells' nodes is
  // lent at each output. The mesh's later nodes (as the water-level lines' points after the
  // model's) hold its ground levels: no value of a quantity lent, their own in a grid of
  // ground levels. The null (-99999) is no value either way.
  cells(1, 4, {1.0f, 2.0f, 3.0f, 4.0f});
  gi::MapGridRequest q = request(1, "lent");
  struct Case {
    float a, b;
    bool ground;
    const char* text;
  };
  for (const Case& c : {Case{7.0f, 8.0f, false, "    7.000    8.000 -999.000 -999.000\n"},
                        Case{9.0f, 10.0f, true, "   9.000  10.000   3.000   4.000\n"}}) {
    std::vector<float> points;
    for (const float v : {c.a, c.a, c.a, c.b, c.b, c.b}) points.insert(points.end(), {v, 0.0f});
    {
      const gi::LentPoints lent(mesh_, points, c.ground);
      gi::write_map_grid(q);
    }
    EXPECT_NE(slurp(path("lent.asc")).find(std::string("NODATA_value -999.0\n") + c.text), std::string::npos)
        << slurp(path("lent.asc"));
  }
  mesh_.value(12, 1) = -99999.0f;
  const gi::LentPoints lent(mesh_, {}, true);
  gi::write_map_grid(q);
  EXPECT_NE(slurp(path("lent.asc")).find("NODATA_value -999.0\n -999.000 -999.000    3.000 -999.000\n"),
            std::string::npos)
      << slurp(path("lent.asc"));
}

TEST_F(MapGridTest, CellsWithoutTriangleInactiveOrOutsideTheZoneAreNull) {
  cells(1, 3, {1, 2, 3});
  mesh_.n_zones = 2;
  mesh_.membership.assign(6, 0);
  mesh_.membership[3 + 0] = mesh_.membership[3 + 2] = 1;  // zone 2 holds triangles 1 and 3
  mesh_.active.assign(3, 1);
  mesh_.active[2] = 0;
  gi::MapGridRequest q = request(2, "z");
  q.zone = 2;
  gi::write_map_grid(q);
  EXPECT_EQ(row_values(), (std::vector<float>{1, kNull, kNull}));
  q.zone = 0;  // the membership is not consulted
  gi::write_map_grid(q);
  EXPECT_EQ(row_values(), (std::vector<float>{1, 2, kNull}));
  // Interpolation formula and its corners: C at (0, 0), A at (0, 1), B at (1, 1).
  mesh_.value(1, 1) = 1;
  mesh_.value(2, 1) = 2;
  mesh_.value(3, 1) = 4;
  struct Case {
    float f1, f2, expected;
    bool interpolate;
  };
  for (const Case& k : {Case{0, 0, 4, true}, Case{0, 1, 1, true}, Case{1, 1, 2, true}, Case{0.5f, 0.5f, 2.75f, true},
                        Case{0.5f, 0.5f, 1, false}}) {
    f_.set(0, f_.element[0], k.f1, k.f2);
    q.interpolate = k.interpolate;
    gi::write_map_grid(q);
    EXPECT_FLOAT_EQ(row_values()[0], k.expected) << k.f1 << " " << k.f2 << " " << k.interpolate;
  }
  EXPECT_EQ(fatal([&] {
              q.format = 5;
              gi::write_map_grid(q);
            }).find("Should not be here [lgrid_format]"),
            1u);
}

TEST_F(MapGridTest, NetcdfRecordAndStaticSlicesWithDirections) {
  cells(2, 2, {3.0f, 0.0f, kNull, 1.0f}, {4.0f, -1.0f, 0.0f, 0.0f});
  const std::string file = path("map.nc");
  int nc = 0, tdim = 0, ydim = 0, xdim = 0, v = 0, d = 0, s = 0;
  ASSERT_EQ(nc_create(file.c_str(), NC_NETCDF4, &nc), NC_NOERR);
  nc_def_dim(nc, "time", NC_UNLIMITED, &tdim);
  nc_def_dim(nc, "y", 2, &ydim);
  nc_def_dim(nc, "x", 2, &xdim);
  const int d3[3] = {tdim, ydim, xdim}, d2[2] = {ydim, xdim};
  nc_def_var(nc, "V", NC_FLOAT, 3, d3, &v);
  nc_def_var(nc, "dir", NC_FLOAT, 3, d3, &d);
  nc_def_var(nc, "s", NC_FLOAT, 2, d2, &s);
  nc_enddef(nc);
  gi::MapGridRequest q = request(4, "unused");
  q.scalar = false;
  q.ncid = nc;
  q.varid = v;
  q.direction_varid = d;
  q.time_index = 3;
  commands::control_settings().extras.netcdf_output_direction = 1;
  gi::write_map_grid(q);
  q.scalar = true;
  q.varid = s;
  q.time_index = 0;
  gi::write_map_grid(q);
  // Bearings go to record 1 of the same variables through a static slice with time.
  commands::control_settings().extras.netcdf_output_direction = 2;
  q.scalar = false;
  q.varid = v;
  q.static_with_time = true;
  gi::write_map_grid(q);
  ASSERT_EQ(nc_close(nc), NC_NOERR);
  if (!have("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const std::string dump = run("ncdump -p 6 " + file);
  // x fastest, y from the south; record 3 holds the angles, record 1 the bearings: (3, 4)
  // gives 53.13 or 36.87, (0, -1) gives -90 or 180.
  EXPECT_NE(dump.find("V =\n  5, -999,\n  1, 1,\n  _, _,\n  _, _,\n  5, -999,\n  1, 1 ;"), std::string::npos) << dump;
  EXPECT_NE(dump.find("dir =\n  36.8699, -999,\n  180, 90,\n  _, _,\n  _, _,\n  53.1301, -999,\n  -90, 0 ;"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("s =\n  3, -999,\n  0, 1 ;"), std::string::npos) << dump;
}

// A window of rows so long that a band holds two of them: the binary and ASCII grids and the
// netCDF slices (contiguous, and chunked three rows at a time) give back every cell as it
// lies, across the bands' edges, with a null cell in the last band.
TEST_F(MapGridTest, LongRowsAreCutABandAtATime) {
  constexpr int kRows = 6, kCols = 30001;  // the window: rows 2-6, columns 2-30001
  const auto value = [](int r, int c) { return static_cast<float>(100000 * r + c); };
  std::vector<float> first, second;
  for (int c = 1; c <= kCols; ++c)
    for (int r = 1; r <= kRows; ++r) {
      first.push_back(r == 2 && c == 7 ? kNull : value(r, c));
      second.push_back(static_cast<float>(r));
    }
  cells(kRows, kCols, first, second);
  gi::MapGridRequest q = request(2, "long");
  q.r1 = 2;
  q.c1 = 2;
  const int rows = kRows - 1, cols = kCols - 1;
  const auto expected = [&](int row_from_north, int col) {
    const int r = kRows - row_from_north + 1, c = col + 1;
    return r == 2 && c == 7 ? kNull : value(r, c);
  };
  gi::write_map_grid(q);
  const std::string flt = slurp(path("long.flt"));
  ASSERT_EQ(flt.size(), sizeof(float) * rows * cols);
  std::vector<float> got(static_cast<std::size_t>(rows) * cols);
  std::memcpy(got.data(), flt.data(), flt.size());
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      ASSERT_EQ(got[static_cast<std::size_t>(i - 1) * cols + j - 1], expected(i, j)) << i << " " << j;
  q.format = 1;
  gi::write_map_grid(q);
  std::istringstream asc(slurp(path("long.asc")));
  std::string line;
  for (int k = 0; k < 6; ++k) std::getline(asc, line);
  // The widest value (630001) sets every field: six digits, the point and three decimals, a space.
  for (int i = 1; i <= rows; ++i) {
    ASSERT_TRUE(std::getline(asc, line));
    ASSERT_EQ(line.size(), static_cast<std::size_t>(12 * cols)) << i;
    for (int j = 1; j <= cols; j += 997)
      ASSERT_EQ(std::stof(line.substr(static_cast<std::size_t>(12 * (j - 1)), 12)), expected(i, j)) << i << " " << j;
    ASSERT_EQ(std::stof(line.substr(static_cast<std::size_t>(12 * (cols - 1)))), expected(i, cols)) << i;
  }
  // netCDF: x fastest, y from the window's south; a vector's magnitude, then its angle.
  commands::control_settings().extras.netcdf_output_direction = 1;
  for (const bool chunked : {false, true}) {
    const std::string file = path(chunked ? "long4.nc" : "long3.nc");
    int nc = 0, ydim = 0, xdim = 0, v = 0, d = 0;
    ASSERT_EQ(nc_create(file.c_str(), chunked ? NC_NETCDF4 : NC_CLOBBER, &nc), NC_NOERR);
    nc_def_dim(nc, "y", rows, &ydim);
    nc_def_dim(nc, "x", cols, &xdim);
    const int d2[2] = {ydim, xdim};
    nc_def_var(nc, "V", NC_FLOAT, 2, d2, &v);
    nc_def_var(nc, "dir", NC_FLOAT, 2, d2, &d);
    if (chunked) {
      const std::size_t chunks[2] = {3, 4096};
      ASSERT_EQ(nc_def_var_chunking(nc, v, NC_CHUNKED, chunks), NC_NOERR);
      ASSERT_EQ(nc_def_var_deflate(nc, v, 1, 1, 1), NC_NOERR);
    }
    nc_enddef(nc);
    // As the map files have it: no chunk cache, each band of whole chunks written as it comes.
    if (chunked) {
      ASSERT_EQ(nc_set_var_chunk_cache(nc, v, 0, 0, 0.75f), NC_NOERR);
    }
    gi::MapGridRequest n = q;
    n.format = 4;
    n.scalar = false;
    n.ncid = nc;
    n.varid = v;
    n.direction_varid = d;
    gi::write_map_grid(n);
    std::vector<float> mag(got.size()), dir(got.size());
    ASSERT_EQ(nc_get_var_float(nc, v, mag.data()), NC_NOERR);
    ASSERT_EQ(nc_get_var_float(nc, d, dir.data()), NC_NOERR);
    ASSERT_EQ(nc_close(nc), NC_NOERR);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        const float a = expected(rows - y, x + 1), b = static_cast<float>(y + 2);
        const std::size_t k = static_cast<std::size_t>(y) * cols + x;
        ASSERT_EQ(mag[k], a == kNull ? kNull : std::sqrt(a * a + b * b)) << chunked << " " << y << " " << x;
        ASSERT_EQ(dir[k], a == kNull ? kNull : gi::vector_angle(a, b)) << chunked << " " << y << " " << x;
      }
  }
}

TEST_F(MapGridTest, ScalarPointLayerHasAPointPerValuedCell) {
  cells(2, 3, {1.5f, 2, 3, kNull, -5.25f, 6});
  gi::MapGridRequest q = request(3, "pts");
  q.layer_extension = ".mif ";
  q.label = "d (m)";
  q.x0 = 100;
  q.y0 = 200;
  q.dx = q.dy = 10;
  gi::write_map_grid(q);
  const std::string mif = slurp(path("pts.mif"));
  EXPECT_NE(mif.find("dm Float"), std::string::npos) << mif;
  EXPECT_NE(mif.find("Data\n\nPoint       105.000000      205.000000\n"), std::string::npos) << mif;
  EXPECT_NE(mif.find("    Symbol (50,16711680,10,\"MapInfo Symbols\",0,0)"), std::string::npos) << mif;
  // Column by column, each from the south.
  EXPECT_EQ(slurp(path("pts.mid")), "     1.500\n     2.000\n     3.000\n    -5.250\n     6.000\n");
  EXPECT_FALSE(std::filesystem::exists(path("pts.prj")));
  if (!have("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string info = run("ogrinfo -al " + path("pts.mif"));
  EXPECT_NE(info.find("Feature Count: 5"), std::string::npos) << info;
  EXPECT_NE(info.find("dm (Real) = -5.25\n  Style = SYMBOL(a:0,c:#ff0000,s:10pt"), std::string::npos) << info;
  EXPECT_NE(info.find("POINT (125 205)"), std::string::npos) << info;
}

TEST_F(MapGridTest, VectorPointsCarrySizeAndRotationAndDropTinyVectors) {
  auto& x = commands::control_settings().extras;
  x.gis_grid_vector_type[0] = 1;
  x.gis_grid_vector_direction[0] = 3;
  cells(1, 5, {1.5f, 3, 0.0005f, 0.0005f, 0}, {2, 4, -0.0009f, 0.002f, 12});
  gi::MapGridRequest q = request(3, "vp");
  q.scalar = false;
  q.vector_kind = 1;
  q.layer_extension = ".mif";
  q.label = "V";
  q.projection = "PROJCS[\"x\"]  ";
  gi::write_map_grid(q);
  const std::string mif = slurp(path("vp.mif"));
  EXPECT_NE(mif.find("V Float"), std::string::npos);
  EXPECT_NE(mif.find("X_component Float"), std::string::npos);
  EXPECT_NE(mif.find("    Symbol (100,16711680, 14,\"MapInfo Cartographic\",0, -37)"), std::string::npos) << mif;
  EXPECT_NE(mif.find("    Symbol (100,16711680, 25,\"MapInfo Cartographic\",0, -37)"), std::string::npos) << mif;
  EXPECT_NE(mif.find("    Symbol (100,16711680, 48,\"MapInfo Cartographic\",0,   0)"), std::string::npos) << mif;
  const std::string mid = slurp(path("vp.mid"));
  EXPECT_EQ(mid,
            "       2.500,       1.500,       2.000,  53.1,  36.9\n"
            "       5.000,       3.000,       4.000,  53.1,  36.9\n"
            "       0.002,       0.001,       0.002,  76.0,  14.0\n"
            "      12.000,       0.000,      12.000,  90.0,   0.0\n");
  EXPECT_EQ(slurp(path("vp.prj")), "PROJCS[\"x\"]\n");
  // An unknown layer kind ends the run.
  x.gis_grid_vector_type[0] = 3;
  EXPECT_EQ(fatal([&] { gi::write_map_grid(q); }).find("Should not be here [gis_grid_Vec_GIS ne point/region]"),
            1u);
}

TEST_F(MapGridTest, ArrowRegionsInMifAndShapefileLayers) {
  cells(1, 1, {1.0f}, {0.0f});
  gi::MapGridRequest q = request(3, "arrow");
  q.scalar = false;
  q.vector_kind = 2;
  q.dx = q.dy = 2;
  q.x0 = 10;
  q.y0 = 20;  // centre (11, 21)
  q.layer_extension = ".mif";
  q.label = "q";
  gi::write_map_grid(q);
  const std::string mif = slurp(path("arrow.mif"));
  EXPECT_NE(mif.find("Region 1\n 8\n       10.000000       21.000000\n       11.370370       21.000000\n"
                     "       11.356049       21.172546\n       12.000000       21.000000\n"),
            std::string::npos)
      << mif;
  EXPECT_NE(mif.find("    Pen (1,2,0)\n    Brush (2,0,16777215)"), std::string::npos) << mif;
  EXPECT_EQ(slurp(path("arrow.mid")), "       1.000,   0.0\n");
  if (!have("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  q.layer_extension = ".shp";
  q.base = path("arrow_shp");
  gi::write_map_grid(q);
  const std::string info = run("ogrinfo -al " + path("arrow_shp_R.shp"));
  // Tail 1 west of the centre, neck 1 / 2.7 east, tip 1 east, the shaft 0.02 wide; the
  // head's sides run back from the tip at 15 degrees, a third of the length long.
  const double s15 = (2.0 / 3.0) * std::sin(15.0 * 3.14159265358979 / 180.0);
  const double c15 = (2.0 / 3.0) * std::cos(15.0 * 3.14159265358979 / 180.0);
  const double neck = 11 + 1 / 2.7;
  const std::vector<std::array<double, 2>> expected{{10, 21.01},        {neck, 21.01}, {12 - c15, 21 + s15},
                                                    {12, 21},           {12 - c15, 21 - s15}, {neck, 20.99},
                                                    {10, 20.99},        {10, 21.01}};
  const auto at = info.find("POLYGON ((");
  ASSERT_NE(at, std::string::npos) << info;
  std::istringstream in(info.substr(at + 10));
  for (const auto& v : expected) {
    double px = 0, py = 0;
    char sep = 0;
    in >> px >> py >> sep;
    EXPECT_NEAR(px, v[0], 1e-6) << info;
    EXPECT_NEAR(py, v[1], 1e-6) << info;
  }
}

}  // namespace
}  // namespace kivran::testing
