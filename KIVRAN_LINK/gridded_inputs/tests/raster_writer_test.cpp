// Writing ASCII and binary float grids.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gridded_inputs/raster_writer.h"
#include "grid_test_support.h"

namespace kivran::testing {
namespace {

class RasterWrite : public GridTest {
 protected:
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Writes the file, or with KIVRAN_REGENERATE_GOLDEN=1 replaces the golden copy by it.
  void expect_golden(const std::string& written, const std::string& golden) {
    const std::string expected_path = std::string(KIVRAN_TEST_DATA) + "/" + golden;
    if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) std::filesystem::copy_file(
        written, expected_path, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(slurp(written), slurp(expected_path)) << golden;
  }
  static bool have(const char* program) {
    return std::system((std::string(program) + " --version > /dev/null 2>&1").c_str()) == 0;
  }
  const std::vector<real> values_{1, 2, 3, 4, 5, 6};  // column 1 is 1, 2, 3 from the south
  const char* projection_ = "PROJCS[\"GDA94 / MGA zone 56\"]   ";
};

TEST_F(RasterWrite, ThreeByTwoGridIsByteExactInBothFormats) {
  gi::write_asc_flt_grid(1, path("grid3x2") + "  ", 3, 2, 293150, 6178020, 5, -999, values_, projection_);
  expect_golden(path("grid3x2.asc"), "grid3x2.asc");
  expect_golden(path("grid3x2.prj"), "grid3x2.prj");
  gi::write_rf_asc_flt_grid(2, path("grid3x2"), 2, 3, 293150, 6178020, 5, -999, values_, "");
  expect_golden(path("grid3x2.hdr"), "grid3x2.hdr");
  expect_golden(path("grid3x2.flt"), "grid3x2.flt");
  EXPECT_NE(out().find("\n\nWriting FLT grid...\nFinished writing FLT grid."), std::string::npos) << out();
  // Read back by our reader: the same values in the same places.
  for (const char* name : {"grid3x2.asc", "grid3x2.flt"}) {
    gi::GridHeader h;
    const auto v = read_all(name, h);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v, values_) << name;
    EXPECT_DOUBLE_EQ(h.xll, 293150);
    EXPECT_EQ(h.nodata, real(-999));
  }
}

TEST_F(RasterWrite, FieldWidthFollowsTheDataAndBadFormatsWriteNothing) {
  // NODATA -999 does not occur in the array: the width follows 0..10 alone (m = 10, w = 8).
  const std::vector<real> v{0, 10, 2.5, 7.25};
  gi::write_asc_flt_grid(1, path("w"), 2, 2, 0, 0, 1, -999, v, " \t");
  const std::string text = slurp(path("w.asc"));
  EXPECT_NE(text.find("NODATA_value -999.0\n  10.000   7.250\n   0.000   2.500\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(path("w.prj")));  // a blank projection writes none
  const std::string fatal_text = fatal([&] { gi::write_asc_flt_grid(3, path("x"), 2, 2, 0, 0, 1, -999, v, ""); });
  EXPECT_NE(fatal_text.find("Should not be here [grid_format]"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("x.asc")));
  EXPECT_FALSE(std::filesystem::exists(path("x.hdr")));
}

TEST_F(RasterWrite, OutsideReaderAgrees) {
  if (!have("gdalinfo") || !have("gdal_translate")) GTEST_SKIP() << "gdal not installed";
  gi::write_asc_flt_grid(2, path("g"), 3, 2, 293150, 6178020, 5, -999, values_, "");
  const std::string info = path("info.txt");
  ASSERT_EQ(std::system(("gdalinfo " + path("g.flt") + " > " + info + " 2>&1").c_str()), 0);
  const std::string text = slurp(info);
  EXPECT_NE(text.find("Size is 2, 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Origin = (293150.000000000000000,6178035.000000000000000)"), std::string::npos) << text;
  // Converted back to an ASCII grid by the outside program and read by ours.
  ASSERT_EQ(std::system(("gdal_translate -q -of AAIGrid " + path("g.flt") + " " + path("back.asc")).c_str()), 0);
  gi::GridHeader h;
  EXPECT_EQ(read_all("back.asc", h), values_);
  EXPECT_EQ(h.ncols, 2);
  EXPECT_EQ(h.nrows, 3);
}

}  // namespace
}  // namespace kivran::testing
