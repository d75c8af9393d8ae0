// The lake at rest writes its results on the domain's own cells in a netCDF file, read back
// with ncdump: the file's layout, its decoded time axis, and values a hand computation gives.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The numbers (and "_" for fill values, as NaN) of variable `name` in ncdump's data section.
std::vector<double> nc_values(const fs::path& file, const std::string& name) {
  const std::string out = program_output("ncdump -v " + name + " '" + file.string() + "'");
  const std::size_t data = out.find("\ndata:");
  const std::size_t from = out.find(" " + name + " =", data);
  const std::size_t to = out.find(';', from);
  std::vector<double> v;
  if (data == std::string::npos || from == std::string::npos || to == std::string::npos) return v;
  std::string body = out.substr(from + name.size() + 3, to - from - name.size() - 3);
  for (char& c : body)
    if (c == ',') c = ' ';
  std::istringstream in(body);
  for (std::string w; in >> w;) v.push_back(w == "_" ? std::nan("") : std::stod(w));
  return v;
}

TEST(CellCentredOutput, LakeAtRestOnItsOwnCells) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump is not installed";
  const ModelRun r = run_model("lake_at_rest", "cell_centred.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const fs::path nc = r.file("cell_centred_CC.nc");
  ASSERT_TRUE(fs::exists(nc));
  const std::string head = program_output("ncdump -h -s '" + nc.string() + "'");

  // Rows (the domain's first index) vary fastest: 5 rows by 8 columns, an output a minute.
  for (const char* text : {"\tcol = 8 ;\n\trow = 5 ;\n\tstatic_time = 1 ;\n\ttime = UNLIMITED ; // (4 currently)\n",
                           "\t\ttime:units = \"minutes since 2000-01-01 00:00\" ;\n\t\ttime:axis = \"T\" ;\n",
                           "\tfloat water_level(time, col, row) ;\n", "\tfloat depth(time, col, row) ;\n",
                           "\tfloat magnitude_of_velocity(time, col, row) ;\n",
                           "\tfloat direction_of_velocity(time, col, row) ;\n",
                           "\tfloat maximum_depth(static_time, col, row) ;\n",
                           "\tfloat maximum_direction_of_velocity(static_time, col, row) ;\n",
                           "\t\twater_level:_FillValue = -999.f ;\n\t\twater_level:grid_mapping = \"crs\" ;\n",
                           "\t\tdepth:_Shuffle = \"true\" ;\n\t\tdepth:_DeflateLevel = 1 ;\n",
                           ":comment = \"Contains cell centred KIVRAN output, KIVRAN netcdf version: 2\" ;",
                           "\t\t:data_type = 2 ;\n\t\t:geo_ox = 0. ;\n\t\t:geo_oy = 0. ;\n\t\t:geo_ang = 0. ;\n"
                           "\t\t:dx = 10. ;\n\t\t:dy = 10. ;\n\t\t:nrow = 5 ;\n\t\t:ncol = 8 ;\n"})
    EXPECT_NE(head.find(text), std::string::npos) << text << "\n" << head;
  // Shear stress is a scalar: one variable, where a second of the same name would have
  // stopped the run.
  EXPECT_NE(head.find("\tfloat shear_stress(time, col, row) ;\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("direction_of_shear"), std::string::npos) << head;
  EXPECT_EQ(head.find("crs("), std::string::npos);  // no projection given

  const std::string times = program_output("ncdump -t -v time '" + nc.string() + "'");
  EXPECT_NE(times.find("time = \"2000-01-01\", \"2000-01-01 00:01\", \"2000-01-01 00:02\", \n    \"2000-01-01 00:03\" ;"),
            std::string::npos)
      << times;

  // The lake stands at 10 m over its bed; the two islands (the cells at row 3, column 4 and
  // row 2, column 7) stay dry and carry the fill value.
  const std::vector<double> level = nc_values(nc, "water_level");
  const std::vector<double> depth = nc_values(nc, "maximum_depth");
  ASSERT_EQ(level.size(), 4u * 40u);
  ASSERT_EQ(depth.size(), 40u);
  auto cell = [](int row, int col) { return static_cast<std::size_t>((col - 1) * 5 + (row - 1)); };
  for (int t = 0; t < 4; ++t) {
    EXPECT_NEAR(level[40 * t + cell(1, 1)], 10.0, 1e-4);
    EXPECT_NEAR(level[40 * t + cell(4, 2)], 10.0, 1e-4);
    EXPECT_TRUE(std::isnan(level[40 * t + cell(3, 4)]));
    EXPECT_TRUE(std::isnan(level[40 * t + cell(2, 7)]));
  }
  // Beds at the centres of (1, 1), (4, 2) and (2, 8): 8.6, 9.1 and 9.1 m.
  EXPECT_NEAR(depth[cell(1, 1)], 1.4, 1e-4);
  EXPECT_NEAR(depth[cell(4, 2)], 0.9, 1e-4);
  EXPECT_NEAR(depth[cell(2, 8)], 0.9, 1e-4);
  EXPECT_TRUE(std::isnan(depth[cell(3, 4)]));
}

}  // namespace
}  // namespace kivran::testing
