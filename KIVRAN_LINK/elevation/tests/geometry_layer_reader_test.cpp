// Z lines and Z shape lines read through the geometry control reader onto a 20 by 15 grid of
// 10 m cells turned 30 degrees, origin (1000, 2000). Lines are laid out in the grid's own
// frame (u along the columns j, v along the rows i) and written in world coordinates.
// The ground is set everywhere to elevation 5 first (grids hold -5).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/messages.h"
#include "elevation/geometry_layer_reader.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kX0 = 1000, kY0 = 2000, kCell = 10;

  // World text of a grid-frame point.
std::string at(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  char s[96];
  std::snprintf(s, sizeof s, "%.9f %.9f", kX0 + u * std::cos(t) - v * std::sin(t), kY0 + u * std::sin(t) + v * std::cos(t));
  return s;
}
std::string line(double u1, double v1, double u2, double v2) {
  return "Pline 2\n" + at(u1, v1) + "\n" + at(u2, v2);
}
std::string point(double u, double v) { return "Point " + at(u, v); }

class GeometryLayerTest : public KgcTest {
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
    method('D');
  }
  static void method(char m) {
    commands::control_settings().interface.line_cell_selection_c = m != 'A';
    commands::control_settings().interface.line_cell_selection_d = m == 'D';
  }
  // A MapInfo layer: objects as MIF text, one .mid record each.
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
  // Reads a .kgc that first sets the ground everywhere to elevation 5.
  void run_z(const std::string& text) { run_kgc("Set Zpt == 5\n" + text); }
  double zv(int i, int j) { return elev(g().zv, i, j); }
  double zh(int i, int j) { return elev(g().zh, i, j); }
  double zu(int i, int j) { return elev(g().zu, i, j); }
  double zc(int i, int j) { return elev(g().zc, i, j); }
};

const std::vector<std::string> kZColumns = {"Z Float"};
const std::vector<std::string> kShapeColumns = {"Z Float", "dZ Float", "Shape_Width_or_dMax Float",
                                                "Shape_Options Char(100)"};
constexpr double kTol = 1e-4;

// A 3D breakline along row 7 (v = 42, u from 13 to 87) snapped to points at 20 and 27.4: its
// elevation is 20 + 0.1 (u - 13). It crosses the lower v-faces ZV(6, 4..11).
struct MethodCase {
  char method;
  double first_corner, last_corner;  // ZH(6, 3) and ZH(6, 11)
};
class ZLineMethods : public GeometryLayerTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(ZLineMethods, BreaklineOnTurnedGrid) {
  const MethodCase c = GetParam();
  method(c.method);
  layer("zl", kZColumns, {{point(13, 42), "20"}, {point(87, 42), "27.4"}, {line(13, 42, 87, 42), "0"}});
  run_z("Read GIS Z Line == zl.mif\n");
  for (int j = 4; j <= 11; ++j) EXPECT_NEAR(zv(6, j), 20 + 0.1 * ((j - 2.5) * 10 - 13), kTol) << "ZV(6," << j << ")";
  // Interior corners take the line at their own position under every method.
  for (int j = 4; j <= 10; ++j) EXPECT_NEAR(zh(6, j), 20 + 0.1 * ((j - 2) * 10 - 13), kTol) << "ZH(6," << j << ")";
  EXPECT_NEAR(zh(6, 3), c.first_corner, kTol);
  EXPECT_NEAR(zh(6, 11), c.last_corner, kTol);
  // Nothing beyond the line's faces changes.
  EXPECT_NEAR(zv(6, 3), 5, kTol);
  EXPECT_NEAR(zv(6, 12), 5, kTol);
  EXPECT_NEAR(zv(7, 5), 5, kTol);
  EXPECT_NEAR(zc(7, 5), 5, kTol);
  EXPECT_NEAR(zu(7, 5), 5, kTol);
  if (c.method == 'A')
    EXPECT_NE(out_.str().find(" Polyline 1 starting at "), std::string::npos);
  else
    EXPECT_EQ(out_.str().find(" Polyline "), std::string::npos);
}

// Method A averages the faces into the corners (an end corner has one face: the face's
// value); methods C and D take the nearest point of the line (the line's end elevation).
INSTANTIATE_TEST_SUITE_P(Methods, ZLineMethods,
                         ::testing::Values(MethodCase{'A', 20.2, 27.2}, MethodCase{'C', 20, 27.4},
                                           MethodCase{'D', 20, 27.4}));

// The command's options against ground at 5, for a flat line at the given elevation.
struct OptionCase {
  char method;
  const char* command;
  const char* z;
  char kind;  // element checked: 'V' ZV(6, 5), 'U' ZU(7, 5), 'C' ZC(7, 5)
  double expected;
};
class ZLineOptions : public GeometryLayerTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ZLineOptions, CombineWithGround) {
  const OptionCase c = GetParam();
  method(c.method);
  layer("zl", kZColumns, {{line(13, 42, 87, 42), c.z}});
  run_z(std::string(c.command) + " == zl.mif\n");
  const double got = c.kind == 'V' ? zv(6, 5) : c.kind == 'U' ? zu(7, 5) : zc(7, 5);
  EXPECT_NEAR(got, c.expected, kTol) << c.command << " Z=" << c.z;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ZLineOptions,
    ::testing::Values(OptionCase{'D', "Read GIS Z Line RIDGE", "3", 'V', 5},
                      OptionCase{'D', "Read GIS Z Line RIDGE", "8", 'V', 8},
                      OptionCase{'D', "Read GIS Z Line ADD", "2", 'V', 7},
                      OptionCase{'D', "Read GIS Z Line THICK", "8", 'C', 8},
                      OptionCase{'D', "Read GIS Z Line THICK", "8", 'U', 8},
                      // Lowering lines cut from centre to centre through the u-faces.
                      OptionCase{'D', "Read GIS Z Line GULLY", "3", 'U', 3},
                      OptionCase{'D', "Read GIS Z Line GULLY", "3", 'C', 3},
                      OptionCase{'D', "Read GIS Z Line GULLY", "8", 'U', 5},
                      OptionCase{'A', "Read GIS Z Line THICK", "8", 'C', 8},
                      OptionCase{'A', "Read GIS Z Line RIDGE", "3", 'V', 5},
                      OptionCase{'C', "Read GIS Z Line RIDGE", "8", 'V', 8}));

TEST_F(GeometryLayerTest, AddLeavesNullElementNull) {
  // The null element comes from a thin line at the null level along row 7's lower v-face 5 only.
  layer("nul", kZColumns, {{line(23, 42, 27, 42), "99999"}});
  layer("zl", kZColumns, {{line(13, 42, 87, 42), "2"}});
  run_z("Read GIS Z Line == nul.mif\nRead GIS Z Line ADD == zl.mif\n");
  EXPECT_NEAR(g().zv(6, 5), -99999, 1e-3);
  EXPECT_NEAR(zv(6, 6), 7, kTol);
}

// Thick shape lines (one cell wide) meeting at ZC(7, 5): ADD 1, plain 10, LOWER 4, RAISE 7 are
// applied in that order whatever the order of the objects.
TEST_F(GeometryLayerTest, ShapeLineActionsApplyInOrder) {
  layer("zs", kShapeColumns,
        {{line(13, 42, 87, 42), "7,0,10,\"RAISE\""},
         {line(13, 42, 87, 42), "4,0,0,\"LOWER\""},
         {line(13, 42, 87, 42), "10,0,10,\"\""},
         {line(13, 42, 87, 42), "1,0,10,\"ADD\""}});
  run_z("Read GIS Z Shape == zs.mif\n");
  EXPECT_NEAR(zc(7, 5), 7, kTol);
  // The lowering pass leaves corners alone: plain 10, then RAISE 7 keeps 10.
  EXPECT_NEAR(zh(7, 5), 10, kTol);
}

TEST_F(GeometryLayerTest, CountModeChangesNoElevation) {
  gc::kgc_run_settings().sgs_active = true;
  g().zv.fill(real(-5));
  layer("zs", kShapeColumns, {{line(13, 42, 87, 42), "9,0,0,\"\""}});
  std::int32_t sgs = -1;
  std::int64_t cells = -1, longest = -1;
  gc::kgc_run_settings().kgc_file_name[1] = path("test.kgc");
  const std::int32_t n = el::count_geometry_layer("Read GIS Z Shape", "zs.mif", 0, "Z_SHAPE", sgs, cells, longest);
  EXPECT_EQ(n, 24);  // eight v-faces, each with its two corners
  EXPECT_EQ(sgs, 24);
  for (int i = 1; i <= g().zv.nx; ++i)
    for (int j = 1; j <= g().zv.ny; ++j) ASSERT_EQ(g().zv(i, j), real(-5));
}

// Commands and layers that end the run or warn, with the message number expected.
struct MessageCase {
  const char* name;
  char method;
  const char* command;
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::string>> objects;
  const char* message;
  bool fatal;
};

class ReaderMessages : public GeometryLayerTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ReaderMessages, Numbered) {
  const MessageCase& c = GetParam();
  method(c.method);
  if (std::string(c.name) == "sgs_hx") gc::kgc_run_settings().sgs_active = true;
  if (std::string(c.name) == "unsupported_error") commands::control_settings().extras.gis_supported_object_ignored_error = true;
  layer("m", c.columns, c.objects);
  const std::string kgc = std::string(c.command) + " == m.mif\n";
  // Every numbered message is caught on its way out, also those written to the log only.
  static std::string seen;
  seen.clear();
  const core::GisMessageWriter previous = core::set_gis_message_writer([](int n_blank, double, double) {
    seen += core::message_record().line(1) + "\n";
    core::write_message(n_blank);
  });
  if (c.fatal)
    fatal([&] { run_kgc(kgc); });
  else
    run_kgc(kgc);
  core::set_gis_message_writer(previous);
  EXPECT_NE(seen.find(c.message), std::string::npos) << c.name << "\n" << seen;
}

const std::vector<std::string> kHxColumns = {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float",
                                             "d Float",      "td Float",      "a Float",        "b Float"};

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderMessages,
    ::testing::Values(
        MessageCase{"cc_method_d", 'D', "Read GIS Z Line CC", kZColumns, {{line(13, 42, 87, 42), "1"}}, "ERROR 2166", true},
        MessageCase{"hx_method_c", 'C', "Read GIS Z Line HX", kZColumns, {{line(13, 42, 87, 42), "1"}}, "CHECK 2167", false},
        MessageCase{"ridge_min", 'D', "Read GIS Z Line RIDGE MIN", kZColumns, {{line(13, 42, 87, 42), "1"}}, "ERROR 2168", true},
        MessageCase{"thick_min", 'D', "Read GIS Z Line THICK MIN", kZColumns, {{line(13, 42, 87, 42), "1"}}, "WARNING 2169", false},
        MessageCase{"empty_z", 'D', "Read GIS Z Line", kZColumns, {{line(13, 42, 87, 42), "1"}, {line(13, 52, 87, 52), ""}},
                    "ERROR 2172", true},
        MessageCase{"empty_shape_z", 'D', "Read GIS Z Shape", kShapeColumns, {{line(13, 42, 87, 42), ",0,0,\"\""}},
                    "ERROR 2172", true},
        MessageCase{"short_record", 'D', "Read GIS Z Shape", kShapeColumns, {{line(13, 42, 87, 42), "4,0"}}, "ERROR 2172", true},
        MessageCase{"shape_method_a", 'A', "Read GIS Z Shape", kShapeColumns, {{line(13, 42, 87, 42), "4,0,0,\"\""}},
                    "ERROR 2220", true},
        MessageCase{"few_attributes", 'D', "Read GIS Z Shape", {"Z Float", "dZ Float", "W Float"},
                    {{line(13, 42, 87, 42), "4,0,0"}}, "ERROR 2221", true},
        MessageCase{"max_min", 'D', "Read GIS Z Shape", kShapeColumns, {{line(13, 42, 87, 42), "4,0,0,\"max min\""}},
                    "ERROR 2401", true},
        MessageCase{"add_max", 'D', "Read GIS Z Shape", kShapeColumns, {{line(13, 42, 87, 42), "4,0,0,\"ADD MAX\""}},
                    "WARNING 2401", false},
        MessageCase{"two_polygons", 'D', "Read GIS Z Shape", kShapeColumns,
                    {{"Region 2\n  4\n" + at(10, 10) + "\n" + at(20, 10) + "\n" + at(20, 20) + "\n" + at(10, 10) + "\n  4\n" +
                          at(50, 50) + "\n" + at(60, 50) + "\n" + at(60, 60) + "\n" + at(50, 50),
                      "4,0,0,\"\""}},
                    "ERROR 2226", true},
        MessageCase{"hx_flags", 'D', "Read GIS Z HX Line", kHxColumns,
                    {{line(13, 42, 87, 42), "\"HX\",\"RA\",\"n\",1,0,0,0,0"}}, "ERROR 2408", true},
        MessageCase{"sgs_hx", 'D', "Read GIS Z HX Line", kHxColumns, {{line(13, 42, 87, 42), "\"HX\",\"\",\"n\",1,0,0,0,0"}},
                    "ERROR 3517", true},
        MessageCase{"hx_dangling", 'D', "Read GIS Z HX Line", kHxColumns,
                    {{point(13, 42), "\"ZP\",\"\",\"p\",20,0,0,0,0"}, {line(13, 42, 87, 42), "\"HX\",\"\",\"n\",1,0,0,0,0"}},
                    "CHECK 2078", false},
        MessageCase{"no_start_point", 'D', "Read GIS Z Shape", kShapeColumns,
                    {{point(87, 42), "20,0,0,\"\""}, {line(13, 42, 87, 42), "4,0,0,\"\""}}, "WARNING 2075", false},
        MessageCase{"zero_point", 'D', "Read GIS Z Line", kZColumns, {{point(13, 42), "0"}, {line(13, 42, 87, 42), "4"}},
                    "ERROR 2049", true},
        MessageCase{"outside_window", 'A', "Read GIS Z Line", kZColumns, {{line(-500, -500, -400, -500), "4"}},
                    "WARNING 2079", false},
        MessageCase{"unsupported_error", 'D', "Read GIS Z Line", kZColumns, {{point(5, 5), "1"}, {"Region 1\n  4\n" + at(10, 10) + "\n" + at(20, 10) + "\n" + at(20, 20) + "\n" + at(10, 10), "1"}},
                    "ERROR 2073", true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
