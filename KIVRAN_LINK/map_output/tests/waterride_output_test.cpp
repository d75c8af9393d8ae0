// Outputs of an output time for the outside viewers, from the whole model's point values:
// Blue Kenue frames (heads with their dates, the zone's values, the maxima frame at the
// start date, nothing for minima); the flood viewer's point file (current records appended,
// maxima read back and rewritten in the block its mesh header reserves, points outside the
// active triangles left without a value) and grid file (planes filled through the installed
// interpolation); the runs that stop.

#include "map_output/waterride_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

// Five model points; the zone's two triangles (1 2 3 active, 3 2 4 not) leave 4 and 5 out.
struct Model {
  std::vector<float> pairs{1.5f, -1, 2.5f, -2, 3.5f, -3, 4.5f, -4, 5.5f, -5};
  std::vector<std::array<std::int32_t, 3>> tri{{1, 2, 3}, {3, 2, 4}};
  std::vector<std::uint8_t> active{1, 0};
  mo::ZoneTriangles triangles() const { return {tri, active}; }
  mo::ViewerCall call(int code, double time, int statistic = 0, std::int32_t formula = 0) const {
    return {code, time, statistic, formula, pairs};
  }
};

class ViewerOutputs : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    mo::viewer_services() = {};
    bk_call_.due = true;
    bk_call_.entry = 1;
    bk_call_.start = {2000, 1, 1, 0, 0, 0, 0};
    bk_call_.completed_steps = 42;
  }
  int open(const std::string& name, const std::string& mode = "BO") {
    int unit = 0;
    core::open_unit(unit, mode, path(name), 0);
    return unit;
  }
  std::string bytes(const std::string& name) {
    core::unit_table().reset();
    return read_text(path(name));
  }
  Model m_;
  mo::ZonePoints zone0_{0, 5, {}};
  mo::BlueKenueCall bk_call_;
  mo::BlueKenueFiles bk_;
};

TEST_F(ViewerOutputs, BlueKenueFramesHeadsDatesAndValues) {
  bk_[0].unit = open("z.T.t3s");
  bk_[3].unit = open("z.M.t3v");
  mo::WaterRideZone w;
  const mo::WaterRideCall none;
  mo::write_blue_kenue_values(bk_, m_.call(1, 1.5), bk_call_, zone0_);
  mo::write_blue_kenue_values(bk_, m_.call(2, 1.5), bk_call_, zone0_);  // the same frame
  mo::write_blue_kenue_values(bk_, m_.call(22, 1.5), bk_call_, zone0_);  // never
  mo::write_blue_kenue_values(bk_, m_.call(12, 1.5), bk_call_, zone0_);  // not while the bed stays
  mo::end_viewer_output_time(bk_, w, m_.call(100, 1.5), none, zone0_, true);
  mo::write_blue_kenue_values(bk_, m_.call(1, 26.25), bk_call_, zone0_);
  mo::write_blue_kenue_values(bk_, m_.call(3, 99.0, 1), bk_call_, zone0_);   // maxima: the start date
  mo::write_blue_kenue_values(bk_, m_.call(3, 99.0, -1), bk_call_, zone0_);  // minima: nothing
  const std::string s = bytes("z.T.t3s"), v = bytes("z.M.t3v");
  ASSERT_EQ(s.size(), 2u * 36 + 3 * 20);
  const std::int32_t head1[9] = {0, 42, 2000, 1, 1, 1, 30, 0, 0}, head2[9] = {1, 42, 2000, 1, 2, 2, 15, 0, 0};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(at<std::int32_t>(s, 4 * k), head1[k]) << k;
    EXPECT_EQ(at<std::int32_t>(s, 76 + 4 * k), head2[k]) << k;
  }
  EXPECT_EQ(at<float>(s, 36), 1.5f);
  EXPECT_EQ(at<float>(s, 36 + 16), 5.5f);
  ASSERT_EQ(v.size(), 36u + 40);
  const std::int32_t head3[9] = {0, 42, 2000, 1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(at<std::int32_t>(v, 4 * k), head3[k]) << k;
  EXPECT_EQ(at<float>(v, 36), 1.5f);       // all x first
  EXPECT_EQ(at<float>(v, 36 + 20), -1.0f);  // then all y
}

TEST_F(ViewerOutputs, ABlueKenueZoneTakesItsPointsThroughItsIndexList) {
  bk_[0].unit = open("z1.T.t3s");
  const std::vector<std::int32_t> model{4, 2};
  mo::write_blue_kenue_values(bk_, m_.call(1, 0.0), bk_call_, {1, 2, model});
  const std::string s = bytes("z1.T.t3s");
  ASSERT_EQ(s.size(), 36u + 8);
  EXPECT_EQ(at<float>(s, 36), 4.5f);
  EXPECT_EQ(at<float>(s, 40), 2.5f);
}

TEST_F(ViewerOutputs, AFrameThatCannotBeWrittenEndsTheRunNamingTheFile) {
  core::open_unit(bk_[0].unit, "BO", "/dev/full", 0);
  const std::string text =
      fatal_console_text(out_, [&] { mo::write_blue_kenue_values(bk_, m_.call(1, 0.0), bk_call_, zone0_); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file /dev/full"), std::string::npos) << text;
}

// A point file as the mesh writer leaves it: counts, codes, coordinates, then six reals per
// point (elevation and five no-values), then the triangles.
std::string point_file_header(std::vector<float> z) {
  std::string b;
  auto put = [&](auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(std::int32_t{5});
  put(std::int32_t{2});
  put(std::int32_t{1});
  put(std::int32_t{0});
  for (int k = 0; k < 10; ++k) put(double(k));
  for (float e : z) {
    put(e);
    for (int q = 0; q < 5; ++q) put(-9999.99f);
  }
  for (std::int32_t n : {0, 1, 2, 2, 1, 3}) put(n);
  return b;
}

TEST_F(ViewerOutputs, PointFileRecordsAndTheMaximaRewrittenInItsBlock) {
  write_text(path("z.wrb"), point_file_header({10, 11, 12, 13, 14}));
  mo::WaterRideZone w;
  w.size(5);
  w.wrb_block_word = 4 * 5 + 4 + 1;  // after 12 bytes of counts, 4 of codes and 80 of coordinates
  w.wrb_unit = open("z.wrb", "DX");
  core::UnitFile* f = core::unit_file(w.wrb_unit);
  std::fseek(f->handle(), 0, SEEK_END);
  mo::WaterRideCall c;
  c.wrb = true;
  mo::write_waterride_values(w, m_.call(1, 0.5), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(3, 0.5), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(41, 0.5), c, zone0_, m_.triangles());  // hazards only with maxima
  mo::end_viewer_output_time(bk_, w, m_.call(100, 0.5), c, zone0_, true);
  const std::size_t header = point_file_header({0, 0, 0, 0, 0}).size();
  std::string b = bytes("z.wrb");
  ASSERT_EQ(b.size(), header + 4 + 5 * 12);
  EXPECT_EQ(at<float>(b, header), 0.5f);
  const float current[5][3] = {{1.5f, 1.5f, -1}, {2.5f, 2.5f, -2}, {3.5f, 3.5f, -3}, {-9999.99f, -9999.99f, -9999.99f},
                               {-9999.99f, -9999.99f, -9999.99f}};
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 3; ++q) EXPECT_EQ(at<float>(b, header + 4 + 12 * p + 4 * q), current[p][q]) << p << q;

  // The maxima pass: read back, hazards by their formula, written in place and closed.
  w.wrb_unit = open("z.wrb", "DX");
  m_.pairs = {7, 0.5f, 8, 0.25f, 9, 0, 1, 1, 1, 1};
  mo::write_waterride_values(w, m_.call(1, 0, 1), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(42, 0, 1, 12), c, zone0_, m_.triangles());
  mo::end_viewer_output_time(bk_, w, m_.call(100, 0, 1), c, zone0_, true);
  EXPECT_EQ(core::unit_file(w.wrb_unit), nullptr);  // closed, the number kept
  EXPECT_GT(w.wrb_unit, 0);
  b = bytes("z.wrb");
  ASSERT_EQ(b.size(), header + 4 + 5 * 12);
  const std::size_t block = 4 * (w.wrb_block_word - 1);
  EXPECT_EQ(at<float>(b, block), 10.0f);  // the elevation stays
  EXPECT_EQ(at<float>(b, block + 4), 7.0f);
  EXPECT_EQ(at<float>(b, block + 20), 7.0f);  // the hazard of formula 12 is quantity 5
  EXPECT_EQ(at<float>(b, block + 24 + 20), 8.0f);
  EXPECT_EQ(at<float>(b, block + 4 * 24 + 4), -9999.99f);  // outside the active triangle
  EXPECT_EQ(at<float>(b, block + 4 * 24), 14.0f);
}

TEST_F(ViewerOutputs, TinFileCurrentRecordsOnTheFirstDomainAndItsMaximaInPlace) {
  // Twelve bytes of header, then the block of maxima: six reals per vertex.
  write_text(path("z.wrc"), std::string(12 + 5 * 24, '\0'));
  mo::WaterRideZone w;
  w.size(5);
  w.wrc_block_offset = 12;
  w.wrc_unit = open("z.wrc", "DX");
  std::fseek(core::unit_file(w.wrc_unit)->handle(), 0, SEEK_END);
  mo::WaterRideCall c;
  c.wrc = true;
  mo::write_waterride_values(w, m_.call(1, 2.0), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(3, 2.0), c, zone0_, m_.triangles());
  mo::end_viewer_output_time(bk_, w, m_.call(100, 2.0), c, zone0_, false);  // not the first domain
  mo::end_viewer_output_time(bk_, w, m_.call(100, 2.0), c, zone0_, true);
  std::string b = bytes("z.wrc");
  ASSERT_EQ(b.size(), 12u + 120 + 4 + 5 * 12);
  EXPECT_EQ(at<float>(b, 132), 2.0f);
  EXPECT_EQ(at<float>(b, 136 + 12 + 8), -2.0f);  // vertex 2: h, V x, V y
  EXPECT_EQ(at<float>(b, 136 + 36), -9999.99f);  // vertex 4 lies outside the active triangle

  w.wrc_unit = open("z.wrc", "DX");
  mo::write_waterride_values(w, m_.call(1, 0, 1), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(3, 0, 1), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(41, 0, 1, 0), c, zone0_, m_.triangles());
  mo::end_viewer_output_time(bk_, w, m_.call(100, 0, 1), c, zone0_, true);
  b = bytes("z.wrc");
  ASSERT_EQ(b.size(), 12u + 120 + 4 + 5 * 12);
  // Vertex 1: quantity 2 h, 3 and 4 V, 5 the hazard of formula 0.
  EXPECT_EQ(at<float>(b, 12 + 4), 1.5f);
  EXPECT_EQ(at<float>(b, 12 + 8), 1.5f);
  EXPECT_EQ(at<float>(b, 12 + 12), -1.0f);
  EXPECT_EQ(at<float>(b, 12 + 16), 1.5f);
  EXPECT_EQ(at<float>(b, 12 + 3 * 24 + 4), -9999.99f);
}

TEST_F(ViewerOutputs, GridFilePlanesThroughTheInstalledInterpolation) {
  mo::WaterRideZone w;
  w.wrr_cols = 3;
  w.wrr_rows = 2;
  w.size(5);
  w.wrr_unit = open("z.wrr");
  mo::WaterRideCall c;
  c.wrr = true;
  c.pairs = m_.pairs;
  std::string text = fatal_console_text(out_, [&] { mo::write_waterride_values(w, m_.call(1, 1.0), c, zone0_, m_.triangles()); });
  EXPECT_NE(text.find("ERROR 0090 - The flood viewer's grid interpolation is not available in this build."),
            std::string::npos)
      << text;
  core::unit_table().reset();  // the ended run closed its files
  w.wrr_unit = open("z.wrr");
  // Each plane filled with 10 x member + the place in the plane.
  mo::viewer_services().wrr_grid_fill = [](int, int member, std::span<const float>, std::span<float> plane, bool) {
    for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = static_cast<float>(10 * member) + static_cast<float>(k);
  };
  mo::write_waterride_values(w, m_.call(1, 1.0), c, zone0_, m_.triangles());
  mo::write_waterride_values(w, m_.call(3, 1.0), c, zone0_, m_.triangles());
  mo::end_viewer_output_time(bk_, w, m_.call(100, 1.0), c, zone0_, true);
  const std::string b = bytes("z.wrr");
  ASSERT_EQ(b.size(), 4u + 3 * 6 * 4);
  EXPECT_EQ(at<float>(b, 0), 1.0f);
  const float plane_first[3] = {10, 10, 20};  // h, V x, V y: member 1, 1, 2
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(at<float>(b, 4 + 24 * p), plane_first[p]) << p;
    EXPECT_EQ(at<float>(b, 4 + 24 * p + 20), plane_first[p] + 5) << p;
  }
  text = fatal_console_text(out_, [&] { mo::write_waterride_values(w, m_.call(2, 1.0), c, zone0_, m_.triangles()); });
  EXPECT_NE(text.find("Should not be here [wrrn]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
