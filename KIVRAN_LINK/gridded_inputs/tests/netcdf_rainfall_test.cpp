// netCDF rainfall files (made with ncgen) read and brought to the cells of a domain.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <tuple>

#include "control_passes/first_pass.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "grid_test_support.h"

namespace kivran::testing {
namespace {

// A classic file of one variable in doubles over its one dimension, both named `name`; the
// dimension's length is `length`, and the data written are three values.
std::string one_variable_file(const std::string& name, std::uint32_t length) {
  std::string b = "CDF\1";
  const auto word = [&](std::uint32_t v) {
    for (int k = 3; k >= 0; --k) b += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  const auto put_name = [&] {
    word(static_cast<std::uint32_t>(name.size()));
    b += name + std::string((4 - name.size() % 4) % 4, '\0');
  };
  word(0);                                      // records
  word(10), word(1), put_name(), word(length);  // the dimension list
  word(0), word(0);                             // no attributes
  word(11), word(1), put_name();                // the variable list
  word(1), word(0), word(0), word(0), word(6);  // over dimension 0, no attributes, double
  word(24), word(static_cast<std::uint32_t>(b.size() + 4));  // its size and where its data start
  return b + std::string(24, '\0');
}

class NetcdfRain : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    if (std::system("command -v ncgen > /dev/null 2>&1") != 0) GTEST_SKIP() << "ncgen not installed";
    control_passes::control_file_run().reset();
    control_passes::control_file_run().control_folder = dir_.string() + "/";
    gi::rf_nc_info().reset();
    // 2 rows by 3 columns of 10 m from the origin: each cell is one cell of the rain grids.
    gc::domain_2d().set_grid(0, 0, 0, 10, 2, 3);
  }
  void TearDown() override {
    gi::rf_nc_info().reset();
    GridTest::TearDown();
  }

 public:
  // A file of three grids at `times`; rows of each grid are given north first when y
  // descends. Grid 2 holds a zero and a fill value.
  void make(const std::string& name, const std::string& times, bool y_descending, const std::string& extra_dims = "",
            const std::string& rain_dims = "time, y, x", const std::string& x_values = "5, 15, 25") {
    const std::string y = y_descending ? "15, 5" : "5, 15";
    const auto grid = [&](const std::string& north, const std::string& south) {
      return y_descending ? north + ", " + south : south + ", " + north;
    };
    const std::string cdl = "netcdf rain {\ndimensions:\n time = " + std::string(unlimited_ ? "UNLIMITED" : "3") +
                            " ;\n x = " +
                            std::to_string(1 + std::count(x_values.begin(), x_values.end(), ',')) +
                            " ;\n y = 2 ;\n" + extra_dims +
                            "variables:\n double time(time) ;\n double x(x) ;\n double y(y) ;\n"
                            " float rainfall_depth(" + rain_dims + ") ;\n  rainfall_depth:_FillValue = -999.f ;\n"
                            " float total(y, x) ;\ndata:\n time = " + times + " ;\n x = " + x_values +
                            " ;\n y = " + y + " ;\n rainfall_depth = " + grid("10, 10, 10", "10, 10, 10") + ", " +
                            grid("1, 0, -999", "4, 5, 6") + ", " + grid("7, 8, 9", "1, 2, 3") + " ;\n}\n";
    write_text(name + ".cdl", cdl);
    ASSERT_EQ(std::system(("ncgen -k '" + kind_ + "' -o " + path(name + ".nc") + " " + path(name + ".cdl")).c_str()), 0)
        << cdl;
  }
  std::string kind_ = "classic";  // the file format ncgen writes
  bool unlimited_ = false;         // time is the record dimension
  void write_bytes(const std::string& name, const std::string& bytes) { write_text(name, bytes); }

 protected:
  // The cells after reading the grid in force, starting from 77 everywhere.
  std::vector<real> cells_at_cursor() {
    const gc::Domain2D& d = gc::domain_2d();
    std::vector<real> cells(static_cast<std::size_t>(d.nx * d.ny), real(77));
    std::int32_t format = 0;
    gi::read_bc_grid("ignored.nc", 0, true, cells, format, gi::kGridBcRain);
    EXPECT_EQ(format, gi::kFormatNetcdf);
    return cells;
  }
  static real cell(const std::vector<real>& c, int i, int j) {
    return c[static_cast<std::size_t>((j + 1) * gc::domain_2d().nx + (i + 1))];  // unpadded (i, j)
  }
};

// In each format the library writes, with time a fixed or the record dimension: the classic
// header is walked before the library opens it, and must pass in all three of its forms.
TEST_F(NetcdfRain, GridsReachTheCellsWhereTheFilePutsThem) {
  for (const auto& [kind, descending, unlimited] :
       {std::tuple{"classic", false, false}, std::tuple{"classic", true, true}, std::tuple{"64-bit offset", true, false},
        std::tuple{"64-bit offset", false, true}, std::tuple{"cdf5", false, true}, std::tuple{"netCDF-4", true, false}}) {
    SCOPED_TRACE(std::string(kind) + (unlimited ? ", time unlimited" : ""));
    kind_ = kind;
    unlimited_ = unlimited;
    gi::rf_nc_info().reset();
    make("rain", "0, 1, 2", descending);
    gi::kdrdncf_rf_info("rain.nc", 0);
    const gi::RfNcInfo& info = gi::rf_nc_info();
    EXPECT_EQ(info.columns, 3);
    EXPECT_EQ(info.rows, 2);
    EXPECT_DOUBLE_EQ(info.x0, 0);
    EXPECT_DOUBLE_EQ(info.y0, 0);
    EXPECT_DOUBLE_EQ(info.dx, 10);
    EXPECT_DOUBLE_EQ(info.dy, 10);
    EXPECT_NE(out().find("using \"rainfall_depth\"."), std::string::npos);
    // Simulation times 0.5, 1.0 and 1.5 with grid times 0, 1, 2 select grids 2, 2 and 3.
    EXPECT_TRUE(gi::rf_nc_advance(0.5));
    EXPECT_EQ(info.current, 2);
    EXPECT_FALSE(gi::rf_nc_advance(1.0));
    EXPECT_EQ(info.current, 2);
    const auto c2 = cells_at_cursor();
    // North row 1, 0 (zero rain is rain), fill (nothing added); south row 4, 5, 6.
    const real expected[2][3] = {{4, 5, 6}, {1, 0, 77}};
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(cell(c2, i, j), expected[i - 1][j - 1], 1e-3) << descending << " cell " << i << "," << j;
    EXPECT_EQ(cell(c2, 0, 1), real(77));  // ghost cells beyond the grid are left alone
    EXPECT_TRUE(gi::rf_nc_advance(1.5));
    EXPECT_EQ(info.current, 3);
    EXPECT_DOUBLE_EQ(info.interval, 1.0);
    const auto c3 = cells_at_cursor();
    EXPECT_NEAR(cell(c3, 2, 1), 7, 1e-3);
    EXPECT_NEAR(cell(c3, 1, 3), 3, 1e-3);
    EXPECT_FALSE(gi::rf_nc_advance(9));  // after the last time the last grid stays
  }
}

TEST_F(NetcdfRain, NamedVariablesAndAnyDimensionOrder) {
  // Values 100 x + 10 y + t of the indices, listed in the variable's own order (x, y, time).
  write_text("xyt.cdl", "netcdf xyt {\ndimensions:\n time = 2 ;\n x = 2 ;\n y = 2 ;\nvariables:\n"
                        " double time(time) ;\n double x(x) ;\n double y(y) ;\n double rainfall_depth(x, y, time) ;\n"
                        "data:\n time = 0, 1 ;\n x = 5, 15 ;\n y = 5, 15 ;\n"
                        " rainfall_depth = 111, 112, 121, 122, 211, 212, 221, 222 ;\n}\n");
  ASSERT_EQ(std::system(("ncgen -o " + path("xyt.nc") + " " + path("xyt.cdl")).c_str()), 0);
  write_text("named.cdl", "netcdf named {\ndimensions:\n t = 2 ;\n longitude = 2 ;\n latitude = 2 ;\nvariables:\n"
                          " double t(t) ;\n double longitude(longitude) ;\n double latitude(latitude) ;\n"
                          " double Rain(t, latitude, longitude) ;\ndata:\n t = 0, 1 ;\n longitude = 5, 15 ;\n"
                          " latitude = 5, 15 ;\n Rain = 1, 2, 3, 4, 5, 6, 7, 8 ;\n}\n");
  ASSERT_EQ(std::system(("ncgen -o " + path("named.nc") + " " + path("named.cdl")).c_str()), 0);
  gi::kdrdncf_rf_info("named.nc | t | rain", 0);
  EXPECT_EQ(out().find("No time variable name"), std::string::npos);
  gi::rf_nc_advance(0.5);
  std::vector<double> g(4);
  gi::get_rainfall_nc_at(0, g, 2, 2);
  EXPECT_EQ(g, (std::vector<double>{5, 7, 6, 8}));  // row fastest: (1,1) (2,1) (1,2) (2,2)
  // A variable stored as (x, y, time): row j and column i of grid 2 hold 100 i + 10 j + 2.
  gi::kdrdncf_rf_info("xyt.nc", 0);
  gi::rf_nc_advance(0.5);
  std::vector<double> h(4);
  gi::get_rainfall_nc_at(0, h, 2, 2);
  EXPECT_EQ(h, (std::vector<double>{112, 122, 212, 222}));
}

TEST_F(NetcdfRain, MalformedFilesEndWithNumberedMessages) {
  constexpr const char* kRefusedAtOpen =
      "ERROR 2720 - With NETCDF call nf90_open\n    Netcdf error message: NetCDF: File likely truncated or possibly "
      "corrupted";
  struct Case {
    const char* name;
    std::function<void(NetcdfRain&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"desc", [](NetcdfRain& t) { t.make("desc", "0, 2, 1", false); }, "ERROR 0115 - Time data not in ascending order."},
      {"same", [](NetcdfRain& t) { t.make("same", "0, 1, 1", false); }, "ERROR 0115"},
      {"onex", [](NetcdfRain& t) { t.make("onex", "0, 1, 2", false, "", "time, y, x", "5"); },
       "ERROR 2706 - Expecting at least two x-coordinates"},
      {"uneven", [](NetcdfRain& t) { t.make("uneven", "0, 1, 2", false, "", "time, y, x", "150, 250, 350.02"); },
       "ERROR 2704 - Netcdf Rainfall x-coordinates are not raster as dx varies)."},
      {"fourd", [](NetcdfRain& t) { t.make("fourd", "0, 1, 2", false, " z = 1 ;\n", "time, y, x, z"); },
       "ERROR 2703 - Expecting three rainfall dimensions (x,y,time), found 4 dimensions."},
      {"other", [](NetcdfRain& t) { t.make("other", "0, 1, 2", false, " z = 2 ;\n", "time, z, x"); },
       "Should not be here [kdrdncf_rf_info rfDimIds(i)]"},
      {"missing", [](NetcdfRain&) {}, "ERROR 2720 - With NETCDF call nf90_open"},
      // Headers that claim more than the file holds are refused before the library
      // allocates it: a dimension's name of 2 GB, an attribute of 2^28 doubles.
      {"long_name",
       [](NetcdfRain& t) { t.write_bytes("long_name.nc", std::string("CDF\1\0\0\0\0\0\0\0\12\0\0\0\1\x7f\xff\xff\xf0", 20)); },
       kRefusedAtOpen},
      // A dimension of 7.6 million steps where the file holds three, and a name longer than
      // the library can hand back.
      {"short_data", [](NetcdfRain& t) { t.write_bytes("short_data.nc", one_variable_file("time", 7630181)); },
       kRefusedAtOpen},
      // The same file sound: opened, and refused for what it lacks.
      {"one_variable", [](NetcdfRain& t) { t.write_bytes("one_variable.nc", one_variable_file("time", 3)); },
       "ERROR 2701 - Unable to find rainfall depth variable in .nc file."},
      {"long_dimension_name",
       [](NetcdfRain& t) { t.write_bytes("long_dimension_name.nc", one_variable_file(std::string(300, 't'), 3)); },
       kRefusedAtOpen},
      {"many_values",
       [](NetcdfRain& t) {
         t.write_bytes("many_values.nc", std::string("CDF\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\14\0\0\0\1"
                                                    "\0\0\0\1a\0\0\0\0\0\0\6\x10\0\0\0", 40));
       },
       kRefusedAtOpen},
  };
  for (const Case& c : cases) {
    c.build(*this);
    gi::rf_nc_info().reset();
    const std::string text = fatal([&] { gi::kdrdncf_rf_info(std::string(c.name) + ".nc", 0); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ":\n" << text;
  }
  // No rainfall variable of the name asked for.
  make("plain", "0, 1, 2", false);
  EXPECT_NE(fatal([&] { gi::kdrdncf_rf_info("plain.nc||rain", 0); })
                .find("ERROR 2701 - Unable to find rainfall depth variable in .nc file."),
            std::string::npos);
}

TEST_F(NetcdfRain, BoundaryKindBeyondStressEndsTheRun) {
  std::vector<real> cells(100);
  std::int32_t format = gi::kFormatNetcdf;
  EXPECT_NE(fatal([&] { gi::read_bc_grid("x.nc", 0, true, cells, format, 4); })
                .find("Should not be here bc_format > GRID_BC_TAUY"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
