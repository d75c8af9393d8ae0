// KMO files of one domain whose output window is 10 columns by 7 rows: the headers, one
// output time of the flags, the water level and the velocity's two files, byte by byte.

#include "output_formats/kmo_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "gis_objects/domain_2d.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;
namespace cp = kivran::control_passes;

template <class T> T read_at(const std::string& b, std::size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

class KmoOutput : public CoreServicesTest {
 protected:
  static constexpr int kRows = 7, kCols = 10, kNx = kRows + 4, kNy = kCols + 4;
  void SetUp() override {
    CoreServicesTest::SetUp();
    cp::zone_outputs().reset();
    cp::zone_outputs().work.tmo_units.fill({-1, -1});
    of::kmo_state().reset();
    gis_objects::domains_2d().reset();
    gis_objects::Domain2D d;
    d.set_grid(100.0, 200.0, 0.0, 2.0, kRows, kCols);
    gis_objects::domains_2d().list.push_back(d);
    of::kmo_state().start = 0, of::kmo_state().end = 10, of::kmo_state().interval = 1800;
    of::kmo_state().statistics_mode = 1;
  }
  void TearDown() override {
    gis_objects::domains_2d().reset();
    cp::zone_outputs().reset();
    CoreServicesTest::TearDown();
  }
  int& unit(int type, int slot) { return cp::zone_outputs().work.tmo_units[static_cast<std::size_t>(type)][static_cast<std::size_t>(slot)]; }
  void open(int type, int slot, const std::string& name) { core::open_unit(unit(type, slot), "BO", path(name), 0); }
  std::string bytes_of(int type, int slot) {
    const std::string name = core::unit_file(unit(type, slot))->path();
    core::close_unit(unit(type, slot));
    return read_text(name);
  }
  static std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kNx + (i - 1)); }

  std::vector<real> level = std::vector<real>(kNx * kNy, real(0)), bed = level, speed = level, angle = level;
  std::vector<std::int32_t> wet = std::vector<std::int32_t>(kNx * kNy, 0), code = std::vector<std::int32_t>(kNx * kNy, 1);
  of::KmoDomainCells cells() {
    const gis_objects::Domain2D& d = gis_objects::domains_2d().list[0];
    of::KmoDomainCells c;
    c.row_length = kNx;
    c.i_first = d.out_i_first, c.i_last = d.out_i_last, c.j_first = d.out_j_first, c.j_last = d.out_j_last;
    c.level = level, c.bed = bed, c.wet = wet, c.code = code, c.cutoff = 0.01;
    c.first = speed, c.second = angle;
    return c;
  }
};

TEST_F(KmoOutput, HeadersAndOneOutputTime) {
  open(0, 0, "run_wd.tmo");
  open(1, 0, "run_hc.tmo");
  open(3, 0, "run_Vmc.tmo");
  open(3, 1, "run_Vac.tmo");
  of::kmo_write_header();
  const of::KmoDomainCounts& k = of::kmo_state().domains.at(0);
  EXPECT_EQ(k.ncols, 10);
  EXPECT_EQ(k.nrows, 7);
  EXPECT_EQ(k.points, 70);
  EXPECT_EQ(k.padded_values, 80);
  EXPECT_EQ(k.padded_flags, 128);
  EXPECT_EQ(of::kmo_output_times(0, 10, 1800), 21);

  // The first cell of the window (row 3, column 3) wet 0.5 m deep; the second wet below the
  // cut-off; the third dry inside the model; the fourth outside it.
  wet[at(3, 3)] = -1, level[at(3, 3)] = real(10.5), bed[at(3, 3)] = real(-10);
  wet[at(3, 4)] = -1, level[at(3, 4)] = real(10.005), bed[at(3, 4)] = real(-10);
  bed[at(3, 5)] = real(-12);
  code[at(3, 6)] = 0;
  speed[at(3, 3)] = real(1.25), angle[at(3, 3)] = real(0.5);
  of::kdwrguxf_kmo(1, 0.5, cells());
  of::kdwrguxf_kmo(3, 0.5, cells());
  of::kdwrguxf_kmo(9, 0.5, cells());  // a type without a file is passed over

  const std::string flags = bytes_of(0, 0), h = bytes_of(1, 0), vm = bytes_of(3, 0), va = bytes_of(3, 1);
  ASSERT_EQ(flags.size(), 256u + 128 + 64 + 128 + 64);
  ASSERT_EQ(h.size(), 256u + 128 + 64 + 320 + 64);
  ASSERT_EQ(va.size(), h.size());  // the direction file holds the output time too
  // Block 1 of the flag file and of the value files.
  const std::int32_t want_flags[11] = {2, 0, 64, 1, 1, 0, 1, 21, 1, 0, cp::build_identity().build_number};
  for (int n = 0; n < 11; ++n) EXPECT_EQ(read_at<std::int32_t>(flags, 4 * static_cast<std::size_t>(n)), want_flags[n]) << n;
  EXPECT_EQ(read_at<std::int32_t>(h, 4), 1);
  EXPECT_EQ(read_at<std::int32_t>(h, 12), 4);
  EXPECT_EQ(read_at<std::int32_t>(vm, 4), 3);
  EXPECT_EQ(read_at<std::int32_t>(va, 4), 4);
  EXPECT_EQ(read_at<std::int64_t>(flags, 64), 128);
  EXPECT_EQ(read_at<std::int64_t>(h, 64), 80);
  EXPECT_EQ(read_at<float>(h, 128 + 8), 1800.0f);
  EXPECT_EQ(read_at<float>(h, 192), -99999.0f);
  // The domain descriptor.
  EXPECT_EQ(read_at<std::int32_t>(h, 256), 10);
  EXPECT_EQ(read_at<std::int32_t>(h, 260), 7);
  EXPECT_EQ(read_at<std::int64_t>(h, 288), 70);
  EXPECT_EQ(read_at<std::int64_t>(flags, 296), 128);
  EXPECT_EQ(read_at<double>(h, 320), 100.0);
  EXPECT_EQ(read_at<double>(h, 328), 200.0);
  EXPECT_EQ(read_at<double>(h, 336), 2.0);
  // The output time: its block, the points padded, the closing block.
  EXPECT_EQ(read_at<float>(h, 384), 0.5f);
  const std::size_t v0 = 448;
  EXPECT_EQ(read_at<float>(h, v0), 10.5f);
  EXPECT_EQ(read_at<float>(h, v0 + 8), 12.0f);  // dry inside the model: the ground
  EXPECT_EQ(read_at<float>(h, v0 + 12), -99999.0f);
  for (int n = 70; n < 80; ++n) EXPECT_EQ(read_at<float>(h, v0 + 4 * static_cast<std::size_t>(n)), -99999.0f);
  EXPECT_EQ(read_at<float>(h, v0 + 320), 0.0f);  // minimum: the dry ground of 0 elsewhere
  EXPECT_EQ(read_at<float>(h, v0 + 324), 12.0f);
  EXPECT_EQ(flags.substr(448, 4), std::string("\1\0\0\0", 4));
  EXPECT_EQ(flags.substr(448 + 70, 58), std::string(58, '\0'));
  EXPECT_EQ(read_at<float>(vm, v0), 1.25f);
  EXPECT_EQ(read_at<float>(va, v0), 0.5f);
}

TEST_F(KmoOutput, NoValueLeavesTheExtremesUnsetAndCodesPerSlot) {
  open(2, 0, "run_dc.tmo");
  of::kmo_write_header();
  std::fill(code.begin(), code.end(), 0);
  of::kdwrguxf_kmo(2, 1.0, cells());
  const std::string d = bytes_of(2, 0);
  EXPECT_EQ(read_at<float>(d, 448 + 320), 9.0e29f);
  EXPECT_EQ(read_at<float>(d, 448 + 324), -9.0e29f);
  EXPECT_EQ(of::kmo_dataset_code(1, true), 1);
  EXPECT_EQ(of::kmo_dataset_code(2, true), 2);
  EXPECT_EQ(of::kmo_dataset_code(4, false), 1004);
  EXPECT_EQ(of::kmo_dataset_code(16, true), 2016);
  cp::zone_outputs().hazards.code[3] = 7;
  EXPECT_EQ(of::kmo_dataset_code(43, false), 3007);
}

// /dev/full takes the header into the buffer and refuses it at the header's flush: the run
// ends naming the file, as a failed .dat write does.
TEST_F(KmoOutput, AFailedWriteEndsTheRunNamingTheFile) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  core::attach_unit_file(4322, std::make_unique<core::UnitFile>(full, "/dev/full", "BO", core::FileForm::kBinary,
                                                               false, 0));
  unit(1, 0) = 4322;
  const std::string text = fatal_console_text(out_, [] { of::kmo_write_header(); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file /dev/full"), std::string::npos) << text;
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
}

TEST_F(KmoOutput, ClassicSolverTypesBeyondFourAreRefusedAtSetUp) {
  cp::zone_outputs().zones.resize(1);
  cp::MapOutputState& s = cp::zone_outputs().zones[0].state;
  s.tmo_units.fill({-1, -1});
  s.tmo_units[4][0] = 30;
  of::check_kmo_types(1);
  s.tmo_units[22][0] = 32;  // the time outputs that come with the maxima
  of::check_kmo_types(1);
  s.tmo_units[9][0] = 31;
  of::check_kmo_types(2);  // the external solvers write every type
  const std::string text = fatal_console_text(out_, [] { of::check_kmo_types(1); });
  EXPECT_NE(text.find("ERROR 0114 - KMO output of map output type 9 (E) is not available with the classic solver."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The external solvers' results: a negative status leaves the grid solver's value missing;
// the quadtree's status bytes are its flags, 255 an inactive point.
TEST_F(KmoOutput, ExternalSolverResults) {
  open(0, 0, "x_wd.tmo");
  open(1, 0, "x_hc.tmo");
  of::kmo_write_header();
  std::vector<float> h(70, 2.5f);
  std::vector<std::int8_t> status(70, 0);
  status[1] = -1;
  of::KmoDomainResults r;
  r.first = h;
  r.status = status;
  of::kmo_write_values(1, 2.0, r);
  r.quadtree = true;
  status[0] = 1, status[1] = static_cast<std::int8_t>(255), status[2] = 0;
  of::kmo_write_values(1, 3.0, r);
  const std::string flags = bytes_of(0, 0), v = bytes_of(1, 0);
  const std::size_t step = 64 + 320 + 64, v0 = 384 + 64;
  ASSERT_EQ(v.size(), 384 + 2 * step);
  EXPECT_EQ(read_at<float>(v, v0), 2.5f);
  EXPECT_EQ(read_at<float>(v, v0 + 4), -99999.0f);
  EXPECT_EQ(read_at<float>(v, v0 + step), 2.5f);
  EXPECT_EQ(read_at<float>(v, v0 + step + 4), -9999.0f);
  EXPECT_EQ(read_at<float>(v, v0 + step + 8), -99999.0f);
  EXPECT_EQ(flags.substr(448, 2), std::string("\1\0", 2));
  EXPECT_EQ(flags.substr(448 + 64 + 128 + 64, 3), std::string("\1\xff\0", 3));
}

}  // namespace
}  // namespace kivran::testing
