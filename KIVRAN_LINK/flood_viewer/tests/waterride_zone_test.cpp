// The flood viewer's zone files over units: the zone's code lists, the grid header, one
// output time and the block of maxima through the domain's unit, the mesh header byte for
// byte (whole model and a zone with its own node numbers), closing the zone's units, and
// writes that fail becoming numbered messages.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "control_passes/tests/passes_test_support.h"
#include "flood_viewer/waterride_start.h"
#include "flood_viewer/waterride_zone.h"

namespace kivran::testing {
namespace {

using flood_viewer::WaterRideZoneFiles;

struct Bytes {
  std::string s;
  Bytes& i4(std::int32_t v) { return raw(&v, 4); }
  Bytes& r8(double v) { return raw(&v, 8); }
  Bytes& r4(float v) { return raw(&v, 4); }
  Bytes& raw(const void* p, std::size_t n) {
    s.append(static_cast<const char*>(p), n);
    return *this;
  }
};

float r4_at(const std::string& s, std::size_t byte) {
  float v = 0;
  std::memcpy(&v, s.data() + byte, 4);
  return v;
}

class WaterRideZone : public PassesTest {
 protected:
  WaterRideZoneFiles zone;
  void SetUp() override {
    PassesTest::SetUp();
    flood_viewer::waterride_zone_codes(zone);
  }
  int open_binary(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "BO", path(name), 0);
    return unit;
  }
};

TEST_F(WaterRideZone, CodeListsAndBlockOffset) {
  EXPECT_EQ(zone.max_codes, (std::array<std::int32_t, 6>{0, -3, -1, -2, -7, -6}));
  EXPECT_EQ(zone.step_codes, (std::array<std::int32_t, 3>{-3, -1, -2}));
  EXPECT_EQ(zone.max_count, 6);
  EXPECT_EQ(zone.step_count, 3);
  EXPECT_EQ(zone.block_offset, 116);
}

// A 4 x 5 grid with ghost cells (2 x 1 user cells): window rows 3-4, column 3.
TEST_F(WaterRideZone, GridFileThroughItsUnitEndsWithTheMaximaInTheReservedBlock) {
  constexpr int kRows = 6, kCols = 5;
  const std::size_t n_cells = kRows * kCols;
  std::vector<std::int32_t> active(n_cells, 1), wet(n_cells, 1), status(n_cells, 1);
  std::vector<real> bed(n_cells, 2), level(n_cells, 0), speed(n_cells, 0), dir(n_cells, 0);
  auto at = [](int i, int j) { return static_cast<std::size_t>((i - 1) * kCols + (j - 1)); };
  level[at(3, 3)] = real(1.5);
  level[at(4, 3)] = real(2.5);
  wet[at(4, 3)] = 0;
  flood_viewer::WrrFrame frame;
  frame.window = {3, 4, 3, 3};
  const flood_viewer::WrrCells cells{kRows, kCols, active, wet, status, bed, level, speed, dir};

  zone.domain_units[1] = open_binary("z_d2.wrr");
  zone.domain_paths[1] = path("z_d2.wrr");
  flood_viewer::write_wrr_header(zone.domain_units[1], zone, frame);
  EXPECT_NE(out_.str().find("Finished writing wrc headers"), std::string::npos);
  std::vector<float> buffer(6, flood_viewer::kWrrEmpty);
  EXPECT_TRUE(flood_viewer::write_wrr_step_unit(zone, 2, 0.5f, false, frame, cells, buffer, 3, {}, {}));
  std::fill(buffer.begin(), buffer.end(), flood_viewer::kWrrEmpty);
  EXPECT_TRUE(flood_viewer::write_wrr_step_unit(zone, 2, 0.f, true, frame, cells, buffer, 3, {}, {}));
  EXPECT_EQ(zone.domain_units[1], 0);  // closed for the update

  const std::string s = read_text(path("z_d2.wrr"));
  ASSERT_EQ(s.size(), 116u + 2 * 24 + 4 + 2 * 12);
  // Block of maxima, rows from the last down: the dry row 4 keeps only its bed, row 3 its
  // bed and level; planes beyond the three given stay empty.
  EXPECT_EQ(r4_at(s, 116), -2.f);
  EXPECT_EQ(r4_at(s, 120), flood_viewer::kWrrEmpty);
  EXPECT_EQ(r4_at(s, 140), -2.f);
  EXPECT_EQ(r4_at(s, 144), 1.5f);
  EXPECT_EQ(r4_at(s, 160), flood_viewer::kWrrEmpty);  // plane 4 of row 3 is beyond n
  // The output time: its time, then row 4 (dry: empty) and row 3.
  EXPECT_EQ(r4_at(s, 164), 0.5f);
  EXPECT_EQ(r4_at(s, 168), flood_viewer::kWrrEmpty);
  EXPECT_EQ(r4_at(s, 180), 1.5f);
}

TEST_F(WaterRideZone, MeshHeaderByteExact) {
  // Model nodes 1-5; the zone holds model nodes 2, 4 and 5 as its nodes 1, 2, 3.
  const std::vector<double> x{10, 20, 30}, y{1, 2, 3};
  const std::vector<float> values{0.5f, 1.5f, 2.5f};
  const std::vector<std::array<std::int32_t, 3>> elements{{5, 2, 4}};
  const std::vector<std::int32_t> renumber{0, 1, 0, 2, 3};
  int unit = open_binary("z.wrb");
  flood_viewer::write_wrb_header(unit, zone, {x, y, values, elements, renumber});
  core::close_unit(unit);

  Bytes want;
  want.i4(3).i4(1).i4(6);
  for (std::int32_t c : {0, -3, -1, -2, -7, -6}) want.i4(c);
  for (int k = 0; k < 3; ++k) want.r8(x[k]).r8(y[k]);
  for (int k = 0; k < 3; ++k) {
    want.r4(values[k]);
    for (int e = 0; e < 5; ++e) want.r4(flood_viewer::kWrrEmpty);
  }
  want.i4(2).i4(0).i4(1);
  EXPECT_EQ(read_text(path("z.wrb")), want.s);
  EXPECT_EQ(zone.mesh_nodes, 3);
  EXPECT_EQ(zone.mesh_position, 10 + 4 * 3);
  // The position names the unit where the per-node block starts.
  EXPECT_EQ((zone.mesh_position - 1) * 4, 4 * 9 + 16 * 3);
}

TEST_F(WaterRideZone, WritesThatCannotBeDoneAreNumberedMessages) {
  flood_viewer::WrrFrame frame;
  std::string text = fatal([&] { flood_viewer::write_wrr_header(0, zone, frame); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the grid result file on unit 0"), std::string::npos) << text;

  gis::reset_gis_exits_guard();
  frame.window = {3, 2, 3, 3};  // empty window
  const int unit = open_binary("bad.wrr");
  text = fatal([&] { flood_viewer::write_wrr_header(unit, zone, frame); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the grid result file " + path("bad.wrr")), std::string::npos)
      << text;

  gis::reset_gis_exits_guard();
  const std::vector<double> x{0, 1}, y{0, 1};
  const std::vector<float> v{0, 0};
  const std::vector<std::array<std::int32_t, 3>> elements{{1, 2, 3}};
  const int mesh = open_binary("bad.wrb");
  text = fatal([&] { flood_viewer::write_wrb_header(mesh, zone, {x, y, v, elements, {}}); });
  EXPECT_NE(text.find("Element corner node 3 is not a node of the zone's mesh."), std::string::npos) << text;
}

TEST_F(WaterRideZone, MissingGridFileAtTheEndIsReportedAndTheRunGoesOn) {
  std::vector<std::int32_t> one{1};
  std::vector<real> r{0};
  flood_viewer::WrrFrame frame;
  frame.window = {1, 1, 1, 1};
  const flood_viewer::WrrCells cells{1, 1, one, one, one, r, r, r, r};
  std::vector<float> buffer(6, flood_viewer::kWrrEmpty);
  zone.domain_paths[0] = path("never_written.wrr");
  EXPECT_FALSE(flood_viewer::write_wrr_step_unit(zone, 1, 0.f, true, frame, cells, buffer, 6, {}, {}));
  EXPECT_NE(out_.str().find("ERROR 0094 - Unable to write the maxima of grid result file " +
                            path("never_written.wrr")),
            std::string::npos)
      << out_.str();
}

TEST_F(WaterRideZone, ClosingTheZoneClosesWhatIsOpen) {
  zone.control_unit = 0;
  core::open_unit(zone.control_unit, "O ", path("z.wrc"), 0);
  const int control = zone.control_unit;
  flood_viewer::close_waterride_files(zone);  // no per-domain units: only the control file
  EXPECT_EQ(core::unit_file(control), nullptr);
  zone.domain_units[0] = open_binary("a.wrr");
  zone.further_units[99] = open_binary("b.wrb");
  const int a = zone.domain_units[0];
  const int b = zone.further_units[99];
  flood_viewer::close_waterride_files(zone);
  EXPECT_EQ(core::unit_file(a), nullptr);
  EXPECT_EQ(core::unit_file(b), nullptr);
}

// A zone of two domains with link output: the control file names each result file, each
// grid file holds its own domain's header and block, and closing the zone closes them all.
TEST_F(WaterRideZone, ZoneStartOpensNamesAndHeadsEveryFile) {
  flood_viewer::WaterRideStartServices& s = flood_viewer::waterride_start_services();
  s.reset();
  static int current = 0;
  s.domain_frame = [](int d) {
    EXPECT_EQ(current, d);  // the domain was made current first
    flood_viewer::WrrFrame f;
    f.window = d == 1 ? flood_viewer::WrrWindow{3, 4, 3, 5} : flood_viewer::WrrWindow{3, 3, 3, 3};
    return f;
  };
  s.zone_link_output = [](int zone) { return zone == 1; };
  static const std::vector<double> xy{0.0};
  static const std::vector<float> v{1.f};
  s.zone_mesh = [](int) { return flood_viewer::WrbMesh{xy, xy, v, {}, {}}; };
  fs::create_directories(path("out"));
  flood_viewer::start_waterride_zone(1, path("out/M01_{Z1}"), 2, [](int d) { current = d; });
  flood_viewer::WaterRideZoneFiles files = flood_viewer::waterride_zones().at(1);
  flood_viewer::close_waterride_zone(1);
  for (int u : {files.control_unit, files.domain_units[0], files.domain_units[1], files.further_units[0]})
    EXPECT_EQ(core::unit_file(u), nullptr);
  EXPECT_EQ(read_text(path("out/M01_{Z1}.wrc")),
            "waterride/M01_{Z1}_D1.wrr\nwaterride/M01_{Z1}_D2.wrr\nwaterride/M01_{Z1}.wrb\n");
  EXPECT_EQ(fs::file_size(path("out/waterride/M01_{Z1}_D1.wrr")), 116u + 6 * 24);
  EXPECT_EQ(fs::file_size(path("out/waterride/M01_{Z1}_D2.wrr")), 116u + 24);
  EXPECT_EQ(fs::file_size(path("out/waterride/M01_{Z1}.wrb")), 4u * 9 + 16 + 24);
  EXPECT_EQ(files.domain_paths[1], path("out/waterride/M01_{Z1}_D2.wrr"));
  s.reset();
}

}  // namespace
}  // namespace kivran::testing
