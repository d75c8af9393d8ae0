// The netCDF raster and cell-centred map files, defined and written through the real
// netCDF library and read back with ncdump (and gdalinfo where installed): layout in each
// format and compression, variable names, coordinate reference, the time axis and the
// masked cell-centred writes.

#include "map_output/nc_raster_file.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/prj_projection.h"
#include "gis_objects/domain_2d.h"
#include "map_output/nc_raster_writes.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace go = kivran::gis_objects;

constexpr const char* kWkt =
    "PROJCS[\"GDA94 / MGA zone 55\",GEOGCS[\"GDA94\",DATUM[\"Geocentric_Datum_of_Australia_1994\","
    "SPHEROID[\"GRS "
    "1980\",6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\","
    "147],"
    "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\","
    "10000000],"
    "UNIT[\"metre\",1]]";

void mark(std::array<std::int32_t, 2>& pair, bool second = false) {
  pair[0] = 1;
  pair[1] = second ? 1 : 0;
}

class NcRaster : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    go::domains_2d().reset();
    if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  }
  void TearDown() override {
    if (file_.ncid > 0) nc_close(file_.ncid);
    go::domains_2d().reset();
    CoreServicesTest::TearDown();
  }

  // A raster of 3 by 2 cells from (100, 200), cells of 10.
  static mo::NcRasterLayout raster_layout() {
    mo::NcRasterLayout l;
    l.title = "M01";
    l.build_text = "Build: 2026-12-AA-iDP-w64";
    l.nx = 3;
    l.ny = 2;
    l.x0 = 100;
    l.y0 = 200;
    l.cell_size = 10;
    return l;
  }

  // Water level, velocity (both members), depth, two hazards and the minimum time step, with
  // their maxima (and the minima of water level and velocity).
  void mark_outputs() {
    mark(file_.type_varid[1]);
    mark(file_.type_varid[2]);
    mark(file_.type_varid[3], true);
    mark(file_.type_varid[41]);
    mark(file_.type_varid[42]);
    for (int t : {1, 30, 41, 42}) mark(file_.max_varid[static_cast<std::size_t>(t)]);
    mark(file_.max_varid[3], true);
    mark(file_.min_varid[1]);
    mark(file_.min_varid[3], true);
    mark(file_.peak_varid, true);
  }

  std::string define(const std::string& name, bool netcdf4, int deflate, bool fews,
                     const mo::NcRasterLayout& l, bool cell_centred = false) {
    const std::string file = path(name);
    file_.ncid = mo::create_nc_map_file(file, netcdf4);
    file_.deflate_level = deflate;
    file_.has_static_time = fews;
    mo::nc_raster_define(cell_centred, file_, l, 0);
    return file;
  }
  void close() {
    ASSERT_EQ(nc_close(file_.ncid), NC_NOERR);
    file_.ncid = 0;
  }

  mo::NcRasterFile file_;
};

void expect_all(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
}
void expect_none(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts) EXPECT_EQ(text.find(p), std::string::npos) << p << "\n" << text;
}

TEST_F(NcRaster, FewsRasterWithEveryKindOfVariable) {
  mark_outputs();
  mo::NcRasterLayout l = raster_layout();
  l.maxima = l.minima = l.track_time = true;
  l.cutoff_label = "depth";
  l.cutoff_values = {0.1, 1.0};
  l.derived_maximum_types = {9};
  l.hazard_labels = {"Z0", "ZUK1"};
  l.projection_wkt = kWkt;
  gis::prjReadProjection(kWkt, l.projection);
  const std::string file = define("M01.nc", true, 1, true, l);
  close();
  const std::string h = program_output("ncdump -h -s " + file);
  expect_all(
      h,
      {"x = 3 ;", "y = 2 ;", "static_time = 1 ;", "time = UNLIMITED", "float water_level(time, y, x) ;",
       "float depth(time, y, x) ;", "float magnitude_of_velocity(time, y, x) ;",
       "float direction_of_velocity(time, y, x) ;", "float hazard_z0(time, y, x) ;",
       "float hazard_z1(time, y, x) ;", "float maximum_water_level(static_time, y, x) ;",
       "float maximum_magnitude_of_velocity(static_time, y, x) ;",
       "float maximum_direction_of_velocity(static_time, y, x) ;",
       "float final_minimum_dt(static_time, y, x) ;", "float maximum_z0(static_time, y, x) ;",
       "float maximum_z1(static_time, y, x) ;", "float minimum_water_level(static_time, y, x) ;",
       "float minimum_magnitude_velocity(static_time, y, x) ;",
       "float minimum_direction_velocity(static_time, y, x) ;", "float time_of_peak_h(static_time, y, x) ;",
       "float time_of_peak_v(static_time, y, x) ;",
       "float time_of_first_depth_above_0.10(static_time, y, x) ;",
       "float duration_above_depth_0.10(static_time, y, x) ;",
       "float time_of_first_depth_above_1.00(static_time, y, x) ;",
       "float duration_above_depth_1.00(static_time, y, x) ;",
       "float time_of_max_energy(static_time, y, x) ;", "float time_of_max_z0(static_time, y, x) ;",
       "float time_of_max_zuk1(static_time, y, x) ;",
       // CF attributes of the axes.
       "time:standard_name = \"time\" ;", "time:long_name = \"time\" ;",
       "time:units = \"hours since 2000-01-01 00:00\" ;", "time:axis = \"T\" ;",
       "static_time:units = \"hours since 2000-01-01 00:00\" ;",
       "x:standard_name = \"projection_x_coordinate\" ;",
       "x:long_name = \"x-coordinate in cartesian system\" ;", "x:units = \"m\" ;", "x:axis = \"X\" ;",
       "y:standard_name = \"projection_y_coordinate\" ;", "y:axis = \"Y\" ;",
       // The coordinate reference.
       "int crs ;", "crs:standard_name = \"coordinate reference system\" ;", "crs:crs_wkt = \"PROJCS[",
       // A transverse Mercator under its CF name and its parameters' CF names.
       "crs:grid_mapping_name = \"transverse_mercator\" ;", "crs:latitude_of_projection_origin = 0. ;",
       "crs:longitude_of_central_meridian = 147. ;", "crs:scale_factor_at_central_meridian = 0.9996 ;",
       "crs:false_easting = 500000. ;", "crs:false_northing = 10000000. ;",
       "water_level:_FillValue = -999.f ;", "water_level:grid_mapping = \"crs\" ;",
       "water_level:_DeflateLevel = 1 ;", "water_level:_Shuffle = \"true\" ;", "x:_DeflateLevel = 1 ;",
       ":_Format = \"netCDF-4\" ;", ":title = \"M01\" ;", ":source = \"KIVRAN Build: 2026-12-AA-iDP-w64\" ;",
       ":comment = \"Contains raster KIVRAN output, KIVRAN netcdf version: 2\" ;", ":version = 2 ;",
       ":data_type = 1 ;"});
  // The time axes and the crs variable are never compressed.
  expect_none(h, {"time:_DeflateLevel", "crs:_DeflateLevel", "geo_ox"});
  const std::string v = program_output("ncdump -v x,y " + file);
  expect_all(v, {"x = 105, 115, 125 ;", "y = 205, 215 ;"});
}

// Format and compression: FEWS or GENERIC, netCDF-4 compressed, netCDF-4 without a filter,
// classic.
struct LayoutCase {
  const char* name;
  bool netcdf4;
  int deflate;
  bool fews;
  const char* format;
};
class NcRasterLayouts : public NcRaster, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(NcRasterLayouts, FormatCompressionAndStaticTime) {
  const LayoutCase& c = GetParam();
  mark(file_.type_varid[2]);
  mark(file_.max_varid[2]);
  mo::NcRasterLayout l = raster_layout();
  l.maxima = true;
  l.time_units = 2;
  l.reference_date = "NONE";
  const std::string file = define(std::string(c.name) + ".nc", c.netcdf4, c.deflate, c.fews, l);
  close();
  const std::string h = program_output("ncdump -h -s " + file);
  expect_all(h, {c.format, "float depth(time, y, x) ;", "time:units = \"minutes\" ;"});
  if (c.fews) {
    expect_all(h, {"static_time = 1 ;", "float maximum_depth(static_time, y, x) ;",
                   "static_time:units = \"minutes\" ;"});
  } else {
    expect_all(h, {"float maximum_depth(y, x) ;"});
    expect_none(h, {"static_time"});
  }
  if (c.deflate >= 1)
    expect_all(h, {"depth:_DeflateLevel = 1 ;", "depth:_Shuffle = \"true\" ;"});
  else
    expect_none(h, {"_DeflateLevel", "_Shuffle = \"true\""});
  // Without a projection the crs every data variable names is the model's own plane, in
  // the model's units; each variable says what it holds and in what unit.
  expect_all(h, {"depth:grid_mapping = \"crs\" ;", "maximum_depth:grid_mapping = \"crs\" ;", "int crs ;",
                 "crs:crs_wkt = \"LOCAL_CS[\\\"Non-Earth (Meter)\\\"", "depth:units = \"m\" ;",
                 "depth:long_name = \"Depth\" ;", "maximum_depth:long_name = \"Maximum Depth\" ;",
                 ":Conventions = \"CF-1.7\" ;"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NcRasterLayouts,
    ::testing::Values(LayoutCase{"fews_on", true, 1, true, ":_Format = \"netCDF-4\" ;"},
                      LayoutCase{"generic_on", true, 1, false, ":_Format = \"netCDF-4\" ;"},
                      LayoutCase{"fews_level_0", true, 0, true, ":_Format = \"netCDF-4\" ;"},
                      LayoutCase{"generic_off", false, 0, false, ":_Format = \"classic\" ;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NcRaster, TimesAndValuesOfTwoOutputsInDays) {
  mark(file_.type_varid[1]);
  mo::NcRasterLayout l = raster_layout();
  l.time_units = 3;
  const std::string file = define("M01.nc", false, 0, true, l);
  // The static time of a 2 h start, and outputs at 36 h and 48 h.
  mo::nc_put_static_time(file_, file_.static_time_varid, mo::nc_time_in_units(2.0, 3));
  mo::kdwrtnc_add_time(file_, 36.0, 3);
  EXPECT_TRUE(file_.time_updated);
  mo::kdwrtnc_add_time(file_, 48.0, 3);
  EXPECT_EQ(file_.time_count, 2);
  close();
  const std::string v = program_output("ncdump -v time,static_time " + file);
  expect_all(v, {"time = 1.5, 2 ;", "static_time = 0.0833333333333333 ;"});
  // The axis decodes to dates: 36 h after the reference date.
  const std::string t = program_output("ncdump -t -v time " + file);
  expect_all(t, {"\"2000-01-02 12\", \"2000-01-03\""});
}

TEST_F(NcRaster, StaticTimeOfATwoHourStartInMinutes) {
  mo::NcRasterLayout l = raster_layout();
  l.time_units = 2;
  const std::string file = define("M01.nc", true, 1, true, l);
  mo::nc_put_static_time(file_, file_.static_time_varid, mo::nc_time_in_units(2.0, 2));
  close();
  expect_all(program_output("ncdump -v static_time " + file), {"static_time = 120 ;"});
  // No output type: the dimensions, the axes and the coordinates only.
  const std::string h = program_output("ncdump -h " + file);
  expect_none(h, {"float "});
}

TEST_F(NcRaster, UnknownTimeUnitEndsTheRun) {
  const std::string text = fatal_console_text(out_, [] { mo::nc_time_in_units(1.0, 4); });
  EXPECT_NE(text.find("should not be here nc_time_units_out > NC_TIME_UNIT_DAY"), std::string::npos) << text;
}

TEST_F(NcRaster, NamesAreCutAtFortyCharacters) {
  mo::NcRasterLayout l = raster_layout();
  l.cutoff_label = "ZAEM1_and_a_label_longer_than_usual";
  l.cutoff_values = {0.3};
  const std::string file = define("M01.nc", true, 1, false, l);
  close();
  const std::string h = program_output("ncdump -h " + file);
  // "time_of_first_ZAEM1_and_a_label_longer_than_usual_above_0.30" cut to 40.
  expect_all(h, {"float time_of_first_ZAEM1_and_a_label_longer_t(y, x) ;",
                 "float duration_above_ZAEM1_and_a_label_longer_(y, x) ;"});
}

TEST_F(NcRaster, GdalReadsARasterBand) {
  if (!have_program("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  mark(file_.type_varid[2]);
  mo::NcRasterLayout l = raster_layout();
  l.projection_wkt = kWkt;
  gis::prjReadProjection(kWkt, l.projection);
  const std::string file = define("M01.nc", true, 1, true, l);
  mo::kdwrtnc_add_time(file_, 1.0, 1);
  const std::vector<float> values{0.5f, 1.5f, -999.0f, 2.0f, 3.0f, 4.0f};  // x fastest
  const std::size_t start[3] = {0, 0, 0}, count[3] = {1, 2, 3};
  ASSERT_EQ(nc_put_vara_float(file_.ncid, file_.type_varid[2][0], start, count, values.data()), NC_NOERR);
  close();
  const std::string g = program_output("gdalinfo -mm 'NETCDF:\"" + file + "\":depth' 2>&1");
  expect_all(g, {"Size is 3, 2", "NoData Value=-999", "Pixel Size = (10.000000000000000,"});
  // The corner of the first cell and of the last: x 100 to 130, y 200 to 220.
  expect_all(g, {"100.000", "130.000", "200.000", "220.000", "Transverse_Mercator"});
}

// The maximum depth of a raster as QGIS opens it, rendered to a picture kept with the test's
// files.
TEST_F(NcRaster, QgisOpensAndRendersTheMaximumDepth) {
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  mark(file_.max_varid[2]);
  mo::NcRasterLayout l = raster_layout();
  l.maxima = true;
  const std::string file = define("M01.nc", true, 1, true, l);
  const std::vector<float> values{0.25f, 1.0f, -999.0f, 2.0f, 3.0f, 0.5f};
  const std::size_t start[3] = {0, 0, 0}, count[3] = {1, 2, 3};
  ASSERT_EQ(nc_put_vara_float(file_.ncid, file_.max_varid[2][0], start, count, values.data()), NC_NOERR);
  close();
  const std::string png = path("M01_max_d.png");
  const std::string q = qgis_check("raster", "'NETCDF:\"" + file + "\":maximum_depth' '" + png + "'");
  expect_all(q, {"valid True", "size 3 2", "extent 100.000 200.000 130.000 220.000", "range 0.2500 3.0000",
                 "rendered True"});
  EXPECT_TRUE(std::filesystem::exists(png));
}

// The cell-centred frame of a domain at 30 degrees whose output window starts at internal
// cell (2, 3): the corner of that cell on the side of the origin.
TEST_F(NcRaster, CellCentredFileOfARotatedDomain) {
  go::kdinit_2d_domain(1);
  go::Domain2D& d = go::domain_2d();
  d.set_grid(1000, 2000, 30, 5, 4, 6);
  d.out_i_first = 4;  // internal row 2
  d.out_j_first = 5;  // internal column 3
  mo::NcRasterLayout l;
  l.title = "M01";
  mo::nc_cell_centred_frame(l);
  EXPECT_EQ(l.n_rows, 3);
  EXPECT_EQ(l.n_cols, 4);
  // 1 cell up i and 2 along j: x = 1000 + 2*5cos30 - 1*5sin30, y = 2000 + 1*5cos30 + 2*5sin30.
  EXPECT_NEAR(l.geo_ox, 1000 + 10 * 0.8660254037844 - 2.5, 1e-9);
  EXPECT_NEAR(l.geo_oy, 2000 + 5 * 0.8660254037844 + 5, 1e-9);
  // Shear stress marked twice and velocity with its direction: one shear variable only.
  mark(file_.type_varid[56], true);
  mark(file_.type_varid[3], true);
  mark(file_.type_varid[2]);
  mark(file_.type_varid[11]);
  const std::string file = define("M01_CC.nc", true, 1, true, l, true);
  EXPECT_EQ(file_.type_varid[56][1], 0);
  close();
  const std::string h = program_output("ncdump -h " + file);
  expect_all(
      h,
      {"col = 4 ;", "row = 3 ;", "float shear_stress(time, col, row) ;",
       "float magnitude_of_velocity(time, col, row) ;", "float direction_of_velocity(time, col, row) ;",
       ":comment = \"Contains cell centred KIVRAN output, KIVRAN netcdf version: 2\" ;", ":data_type = 2 ;",
       ":geo_ang = 0.523598775598", ":dx = 5. ;", ":dy = 5. ;", ":nrow = 3 ;", ":ncol = 4 ;"});
  expect_all(h, {":geo_ox = 1006.16025403784", ":geo_oy = 2009.33012701892"});
  expect_none(h, {"float x(", "float y(", "double x(", "double y("});
}

// The cell-centred writes over a 3 by 2 window of a 7 by 6 padded grid: depth masked at a
// dry cell and outside the domain, rainfall rate masked outside only.
class NcCellCentredWrites : public NcRaster {
 protected:
  static constexpr int kDimI = 7, kDimJ = 6;
  void SetUp() override {
    NcRaster::SetUp();
    if (IsSkipped()) return;
    go::kdinit_2d_domain(1);
    go::domain_2d().set_grid(0, 0, 0, 5, 3, 2);  // padded 7 x 6, window rows 3..5, columns 3..4
    mo::NcRasterLayout l;
    mo::nc_cell_centred_frame(l);
    l.maxima = true;
    mark(file_.type_varid[2]);
    mark(file_.type_varid[11]);
    mark(file_.type_varid[3], true);
    mark(file_.max_varid[2]);
    file_name_ = define("M01_CC.nc", true, 1, false, l, true);
    status_.assign(kDimI * kDimJ, 1);
    status_[idx(4, 3)] = 0;    // dry
    status_[idx(5, 4)] = 255;  // outside the domain
    for (int k = 0; k < kDimI * kDimJ; ++k) {
      v1_.push_back(static_cast<float>(k));
      v2_.push_back(static_cast<float>(100 + k));
    }
  }
  static std::size_t idx(int i, int j) { return static_cast<std::size_t>((j - 1) * kDimI + (i - 1)); }
  std::string dump(const std::string& var) {
    close();
    return program_output("ncdump -v " + var + " " + file_name_);
  }
  std::string file_name_;
  std::vector<std::uint8_t> status_;
  std::vector<float> v1_, v2_;
};

TEST_F(NcCellCentredWrites, DepthAndRainfallMaskedAndLaidOutRowFastest) {
  mo::kdwrtnc_add_time(file_, 0.5, 1);
  std::vector<float> rain = v1_;
  mo::kdwrtnc_cc_res(file_, 0, 2, {}, 0, status_, v1_, v2_);
  mo::kdwrtnc_cc_res(file_, 0, 11, {}, 0, status_, rain, v2_);
  EXPECT_EQ(v1_[idx(4, 3)], -999.0f);
  EXPECT_EQ(rain[idx(4, 3)], static_cast<float>(idx(4, 3)));
  const std::string v = dump("depth,rf_rate");
  // Column 3 holds rows 3..5 (cells 16, 17, 18), column 4 cells 23, 24, 25.
  expect_all(v, {"depth =\n  16, _, 18,\n  23, 24, _ ;", "rf_rate =\n  16, 17, 18,\n  23, 24, _ ;"});
}

TEST_F(NcCellCentredWrites, TwoOutputTimesAndAMaximum) {
  mo::kdwrtnc_add_time(file_, 0.5, 1);
  mo::kdwrtnc_cc_res(file_, 0, 2, {}, 0, status_, v1_, v2_);
  for (float& x : v1_) x += 1000.0f;
  mo::kdwrtnc_add_time(file_, 1.0, 1);
  mo::kdwrtnc_cc_res(file_, 0, 2, {}, 0, status_, v1_, v2_);
  mo::CcTarget maximum;
  maximum.maximum = true;
  mo::kdwrtnc_cc_res(file_, 0, 2, maximum, 0, status_, v1_, v2_);
  // A maximum of a type not marked: nothing written, no message.
  mo::kdwrtnc_cc_res(file_, 0, 11, maximum, 0, status_, v1_, v2_);
  const std::string v = dump("depth,maximum_depth");
  expect_all(v, {"depth =\n  16, _, 18,\n  23, 24, _,\n  1016, _, 1018,\n  1023, 1024, _ ;",
                 "maximum_depth =\n  1016, _, 1018,\n  1023, 1024, _ ;"});
  EXPECT_EQ(out().find("Should not be here"), std::string::npos);
}

TEST_F(NcCellCentredWrites, RefusedWrites) {
  // A value before the time of the output call is on the axis.
  std::string text =
      fatal_console_text(out_, [&] { mo::kdwrtnc_cc_res(file_, 0, 2, {}, 0, status_, v1_, v2_); });
  EXPECT_NE(text.find("Should not be here kdwrtnc_cc_res [not time_updated]"), std::string::npos) << text;
  // Velocity without its direction variable.
  mo::kdwrtnc_add_time(file_, 0.5, 1);
  file_.type_varid[3][1] = 0;
  text = fatal_console_text(out_, [&] { mo::kdwrtnc_cc_res(file_, 0, 3, {}, 0, status_, v1_, v2_); });
  EXPECT_NE(text.find("Should not be here kdwrtnc_cc_res [varid2<1]"), std::string::npos) << text;
  EXPECT_NE(text.find("please contact"), std::string::npos) << text;
  // Nothing of that call reached the file.
  expect_all(dump("magnitude_of_velocity"), {"magnitude_of_velocity =\n  _, _, _,\n  _, _, _ ;"});
}

}  // namespace
}  // namespace kivran::testing
