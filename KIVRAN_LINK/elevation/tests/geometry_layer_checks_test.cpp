// Check layers of the geometry layer reader: a small Z line model and a Z shape model on a
// 20 by 15 grid of 10 m cells turned 30 degrees, origin (1000, 2000), with check files on.
// The written _zln_zpt, _zsh_zpt and _sh_obj layers are compared byte for byte with the
// golden files under tests/data/geometry_layer_checks/ (regenerate: run the test program with
// KIVRAN_REGENERATE_GOLDEN=1, then review `git diff` of tests/data/), and read with ogrinfo when
// it is installed.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "elevation/geometry_layer_reader.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kX0 = 1000, kY0 = 2000, kCell = 10;

// World text of a grid-frame point (u along the columns j, v along the rows i).
std::string at(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  char s[96];
  std::snprintf(s, sizeof s, "%.9f %.9f", kX0 + u * std::cos(t) - v * std::sin(t), kY0 + u * std::sin(t) + v * std::cos(t));
  return s;
}
std::string line(double u1, double v1, double u2, double v2) { return "Pline 2\n" + at(u1, v1) + "\n" + at(u2, v2); }
std::string point(double u, double v) { return "Point " + at(u, v); }

std::string command_output(const std::string& cmd) {
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) text += buf.data();
    pclose(p);
  }
  return text;
}

class GeometryLayerChecks : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    commands::reset_control_settings();
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
    el::geometry_layer_extensions().reset();
    gc::kgc_layer_services().read_geometry_gis_layer = &el::read_geometry_gis_layer;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(kX0, kY0, 30.0, kCell, 15, 20);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    commands::control_settings().interface.line_cell_selection_c = true;
    commands::control_settings().interface.line_cell_selection_d = true;
    gc::kgc_run_settings().check_file_prefix = path("M01");
  }
  void layer(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(path(name + ".mif")), mid(path(name + ".mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const auto& [object, record] : objects) {
      mif << object << "\n";
      mid << record << "\n";
    }
  }
  // Compares both files of a written check layer with its golden pair and reads it with ogrinfo.
  void expect_layer(const std::string& stem, int features) {
    for (const char* ext : {".mif", ".mid"}) {
      const std::string written = path("M01_" + stem + "_check" + ext);
      ASSERT_TRUE(std::filesystem::exists(written)) << written;
      expect_golden(written, "geometry_layer_checks/" + stem + ext);
    }
    if (!have_program("ogrinfo")) return;
    const std::string info = command_output("ogrinfo -ro -al -so '" + path("M01_" + stem + "_check.mif") + "' 2>&1");
    EXPECT_NE(info.find("Feature Count: " + std::to_string(features)), std::string::npos) << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
  }
};

const std::vector<std::string> kShapeColumns = {"Z Float", "dZ Float", "Shape_Width_or_dMax Float",
                                                "Shape_Options Char(100)"};

// Ground at 5 everywhere first, so each check point's dZ is the plain change of elevation.
// A 3D breakline along row 7 snapped to points at its ends: each element it sets is one point
// of the elevation check layer; a plain Z line writes no object check.
TEST_F(GeometryLayerChecks, ZLineElevationPoints) {
  layer("zl", {"Z Float"}, {{point(13, 42), "20"}, {point(37, 42), "22.4"}, {line(13, 42, 37, 42), "0"}});
  run_kgc("Set Zpt == 5\nRead GIS Z Line == zl.mif\n");
  expect_layer("zln_zpt", 7);
  EXPECT_FALSE(std::filesystem::exists(path("M01_sh_obj_check.mif")));
}

// Three shape lines of three cells each: a thick line along row 7 (one region of three
// squares), a thin line up column 9 (a polyline along the faces) and a lowering line along
// row 11 (a polyline through the cell centres).
TEST_F(GeometryLayerChecks, ZShapeLinesAndObjects) {
  layer("zs", kShapeColumns,
        {{line(13, 42, 37, 42), "8,0,10,\"\""},
         {line(64, 13, 64, 37), "9,0,0,\"\""},
         {line(13, 82, 37, 82), "3,0,0,\"LOWER\""}});
  run_kgc("Set Zpt == 5\nRead GIS Z Shape == zs.mif\n");
  expect_layer("zsh_zpt", 33);
  expect_layer("sh_obj", 3);
}

}  // namespace
}  // namespace kivran::testing
