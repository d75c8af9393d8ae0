// The binary grid output of a zone of 10 x points by 7 y points: the six header blocks read
// back at their offsets, time records of values worked by hand (two triangles, points off
// the diagonal), the summary of a record without a valid point, and the runs that stop.

#include "map_output/kgo_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

// The stride is wider than the 10 points of a row, so source rows carry two spare entries that
// must not reach the file. The 70 points also fill neither a whole number of 64-byte blocks as
// floats (280 bytes, padded to 320) nor as bytes (70, padded to 128), so padding shows in both
// kinds of file.
constexpr int kNx = 10, kNy = 7, kStride = 12;

// Two triangles over four vertices; vertex values (first, second member).
struct Mesh {
  mo::MeshGeometry tri = [] {
    mo::MeshGeometry g;
    g.push_triangle({1, 2, 3});
    g.push_triangle({3, 2, 4});
    return g;
  }();
  std::vector<std::uint8_t> active{1, 1};
  std::vector<std::int32_t> membership{1, 0};  // zone 1 holds triangle 1 only
  std::vector<float> values{1, 0.0005f, 3, -0.0005f, 5, 0.0002f, 7, 0};
  // The view points into this object, so the Mesh must outlive it. The 2 is the number of values
  // per vertex: vertex 3 holds (5, 0.0002).
  mo::KgoMesh view() const { return {&tri, active, membership, 2, values}; }
};

// Every point outside the mesh except three: (2, 5) and (9, 1) in triangle 1, (4, 3) in 2.
struct Points {
  // Triangle numbers count from 1, which leaves 0 free to mean that a point lies in no triangle.
  std::vector<std::int32_t> element = std::vector<std::int32_t>(kStride * kNy, 0);
  std::vector<float> s = std::vector<float>(kStride * kNy, 0), t = s;
  Points() {
    set(2, 5, 1, 0.5f, 0.5f);
    set(9, 1, 1, 0.0f, 1.0f);
    set(4, 3, 2, 0.25f, 0.0f);
  }
  // x and y count from 1 and x runs fastest here, the opposite of the file: (2, 5) is entry 4 * 12
  // + 1 = 49 here but 1 * 7 + 4 = 11 in the file.
  void set(int x, int y, int e, float ss, float tt) {
    const std::size_t p = static_cast<std::size_t>((y - 1) * kStride + (x - 1));
    element[p] = e;
    s[p] = ss;
    t[p] = tt;
  }
  mo::KgoPoints view() const { return {kNx, kNy, kStride, element, s, t}; }
};

// File position of point (x, y): y runs fastest.
std::size_t file_index(int x, int y) { return static_cast<std::size_t>((x - 1) * kNy + (y - 1)); }

// Each test puts open units into the slots of the shared work state, calls geometry() for the
// headers, then data() for each time record, and last bytes() to read a file back. The order
// matters, because the headers must come first in the file and bytes() ends all writing.
class KgoOutput : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // The state is global to the process, so units and widths set by one test must not reach the
    // next.
    mo::kgo_state().reset();
    mo::KgoZoneFiles& f = mo::kgo_state().work;
    f.start = 0.0f;
    f.end = 2.0f;
    // Seconds, while start and end are hours: 2 h is 7200 s, or 8 intervals, and counting both
    // ends gives the 9 times expected in the header.
    f.interval = 900.0f;
    f.stats_code = 1;
  }
  int open(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "BO", path(name), 0);
    return unit;
  }
  // The hazard ids belong to slots 41 onwards. With the default list slot 41 has id 1 and is
  // stored as bytes, while slot 42 has id 12 and is stored as floats; the ids return in the header
  // kinds 3001 and 3012.
  void geometry(std::vector<std::int32_t> hazards = {1, 12}) {
    mo::write_kgo_geometry(2.5, {kNx, kNy, 100.0, 200.0}, hazards);
  }
  // Zone 0 takes points whatever their triangle's membership; another zone number restricts the
  // record to its own triangles. The 160 reals have room for two padded records of 80, magnitude
  // and direction. Mesh and points are viewed anew on each call, so a test may change them between
  // calls.
  void data(int slot, double time, int zone = 0) {
    std::vector<float> reals(160);
    std::vector<std::uint8_t> bytes(128);
    mo::kdwrkgo_data(slot, time, zone, points_.view(), mesh_.view(), reals, bytes);
  }
  // After the first call the unit numbers still held in the slots are closed. Further calls may
  // read other files, but writing again needs a new open() and geometry().
  std::string bytes(const std::string& name) {
    core::unit_table().reset();  // flushes and closes every file
    return read_text(path(name));
  }
  Mesh mesh_;
  Points points_;
};

TEST_F(KgoOutput, HeadersCarryTheGridCountsAndKindOfEveryFile) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  f.units[0][0] = open("z_wd.kgo");
  f.units[1][0] = open("z_h.kgo");
  f.units[3] = {open("z_Vm.kgo"), open("z_Va.kgo")};
  f.units[41][0] = open("z_Z1.kgo");
  f.units[42][0] = open("z_ZUK2.kgo");
  geometry();
  EXPECT_EQ(f.cell_count, 70);
  EXPECT_EQ(f.real_count, 80);
  EXPECT_EQ(f.byte_count, 128);
  EXPECT_TRUE(f.byte_slot[41]);
  EXPECT_FALSE(f.byte_slot[42]);

  struct Case {
    const char* file;
    std::int32_t kind, width, flag;
    std::int64_t count;
  };
  for (const Case& c : {Case{"z_wd.kgo", 0, 1, 1, 128}, Case{"z_h.kgo", 1001, 4, 0, 80},
                        Case{"z_Vm.kgo", 1003, 4, 0, 80}, Case{"z_Va.kgo", 2003, 4, 0, 80},
                        Case{"z_Z1.kgo", 3001, 1, 1, 128}, Case{"z_ZUK2.kgo", 3012, 4, 0, 80}}) {
    SCOPED_TRACE(c.file);
    const std::string b = bytes(c.file);
    ASSERT_EQ(b.size(), 6u * 64);
    EXPECT_EQ(at<std::int32_t>(b, 0), 2);
    EXPECT_EQ(at<std::int32_t>(b, 4), c.kind);
    EXPECT_EQ(at<std::int32_t>(b, 8), 64);
    EXPECT_EQ(at<std::int32_t>(b, 12), c.width);
    EXPECT_EQ(at<std::int32_t>(b, 16), c.flag);
    EXPECT_EQ(at<std::int32_t>(b, 20), 0);
    EXPECT_EQ(at<std::int32_t>(b, 24), 1);
    EXPECT_EQ(at<std::int32_t>(b, 28), 9);  // 0 h to 2 h every 900 s
    EXPECT_EQ(at<std::int32_t>(b, 32), 1);
    EXPECT_EQ(at<std::int64_t>(b, 64), c.count);
    EXPECT_EQ(at<float>(b, 128), 0.0f);
    EXPECT_EQ(at<float>(b, 132), 2.0f);
    EXPECT_EQ(at<float>(b, 136), 900.0f);
    EXPECT_EQ(at<float>(b, 192), c.width == 1 ? 0.0f : -99999.0f);
    EXPECT_EQ(at<std::int32_t>(b, 256), kNy);
    EXPECT_EQ(at<std::int32_t>(b, 260), kNx);
    EXPECT_EQ(at<std::int64_t>(b, 288), 70);
    EXPECT_EQ(at<std::int64_t>(b, 296), c.count);
    EXPECT_EQ(at<double>(b, 320), 100.0);
    EXPECT_EQ(at<double>(b, 328), 200.0);
    EXPECT_EQ(at<double>(b, 336), 2.5);
    EXPECT_EQ(at<double>(b, 344), 2.5);
    // The remaining 4-byte words must be zero, including the upper halves of the 64-bit counts at
    // 68, 292 and 300. Offsets 320 to 351 are the four doubles checked above.
    for (std::size_t k = 0; k < b.size(); k += 4)
      if (k != 0 && k != 4 && k != 8 && k != 12 && k != 16 && k != 24 && k != 28 && k != 32 && k != 64 &&
          k != 128 && k != 132 && k != 136 && k != 192 && k != 256 && k != 260 && k != 288 && k != 296 &&
          (k < 320 || k >= 352)) {
        EXPECT_EQ(at<std::int32_t>(b, k), 0) << "offset " << k;
      }
  }
}

TEST_F(KgoOutput, TimeRecordsHoldInterpolatedValuesAndTheirExtremes) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  f.units[0][0] = open("wd.kgo");
  f.units[1][0] = open("h.kgo");
  geometry();
  data(1, 0.25);
  data(1, 0.5);
  const std::string wd = bytes("wd.kgo"), h = bytes("h.kgo");
  // A time record is a 64-byte block that starts with the time, the padded values, and a 64-byte
  // block that starts with the lowest and highest value.
  ASSERT_EQ(wd.size(), 384u + 2 * (64 + 128 + 64));
  ASSERT_EQ(h.size(), 384u + 2 * (64 + 320 + 64));
  // Flags: the three points inside the mesh.
  std::size_t base = 384;
  EXPECT_EQ(at<float>(wd, base), 0.25f);
  int wet = 0;
  // The sum runs over all 128 bytes, so a nonzero byte in the padding after the 70 points would
  // fail it too.
  for (std::size_t k = 0; k < 128; ++k) wet += wd[base + 64 + k];
  EXPECT_EQ(wet, 3);
  EXPECT_EQ(wd[base + 64 + file_index(2, 5)], 1);
  // The mirror image of (2, 5): it would be set if x and y were swapped on the way to the file.
  EXPECT_EQ(wd[base + 64 + file_index(5, 2)], 0);
  EXPECT_EQ(at<float>(wd, base + 64 + 128), 0.0f);
  // Values: 5 + 0.5 ((1 - 5) + 0.5 (3 - 1)) = 3.5; 5 + (1 - 5) = 1; 4 + 0 = 7 at t 0 of triangle 2.
  const std::size_t v = 384 + 448 + 64;
  EXPECT_EQ(at<float>(h, 384 + 448), 0.5f);
  // The expected values follow a3 + t ((a1 - a3) + s (a2 - a1)), with a1 to a3 in the triangle's
  // vertex order. At t 0 the s term drops out, so (4, 3) takes vertex 4's 7 in spite of its s of
  // 0.25.
  EXPECT_FLOAT_EQ(at<float>(h, v + 4 * file_index(2, 5)), 3.5f);
  EXPECT_FLOAT_EQ(at<float>(h, v + 4 * file_index(9, 1)), 1.0f);
  EXPECT_FLOAT_EQ(at<float>(h, v + 4 * file_index(4, 3)), 7.0f);
  EXPECT_EQ(at<float>(h, v + 4 * file_index(5, 2)), -99999.0f);
  EXPECT_EQ(at<float>(h, v + 4 * 79), -99999.0f);  // padding past the 70 points
  // The extremes cover valid points only; otherwise the lowest would be -99999.
  EXPECT_FLOAT_EQ(at<float>(h, v + 320), 1.0f);
  EXPECT_FLOAT_EQ(at<float>(h, v + 324), 7.0f);
}

// The model's mesh holds no flag a triangle while every one is in use: no flags reads as all
// in use, and a triangle flagged out takes its points out of the record.
TEST_F(KgoOutput, AMeshWithoutActiveFlagsHasEveryTriangleInUse) {
  struct Case {
    std::vector<std::uint8_t> active;
    int wet;
  };
  const Case cases[] = {{{}, 3}, {{1, 1}, 3}, {{1, 0}, 2}};
  int k = 0;
  for (const Case& c : cases) {
    // bytes() closed the previous file, so each case opens its own and writes the headers again.
    mo::kgo_state().work.units[0][0] = open("wd" + std::to_string(k) + ".kgo");
    geometry();
    mesh_.active = c.active;
    data(1, 0.25);
    const std::string wd = bytes("wd" + std::to_string(k++) + ".kgo");
    ASSERT_EQ(wd.size(), 384u + 64 + 128 + 64);
    int wet = 0;
    for (std::size_t p = 0; p < 128; ++p) wet += wd[384 + 64 + p];
    EXPECT_EQ(wet, c.wet) << c.active.size() << " flags";
    EXPECT_EQ(wd[384 + 64 + file_index(4, 3)], c.wet == 3 ? 1 : 0);  // the point in triangle 2
  }
}

TEST_F(KgoOutput, ARecordWithoutValidPointsCarriesTheNoneExtremes) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  f.units[2][0] = open("d.kgo");
  geometry();
  mesh_.membership = {0, 0};  // zone 1 holds no triangle
  data(2, 1.0, 1);
  const std::string d = bytes("d.kgo");
  ASSERT_EQ(d.size(), 384u + 448);
  // With no valid point the extremes keep values no real range has, the lowest above the highest,
  // so a reader can tell an empty record from one of zeros.
  EXPECT_EQ(at<float>(d, 384 + 64 + 320), 9e29f);
  EXPECT_EQ(at<float>(d, 384 + 64 + 324), -9e29f);
}

TEST_F(KgoOutput, VectorsSplitIntoMagnitudeAndDirectionBelowTheThresholdNoValue) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  f.units[3] = {open("Vm.kgo"), open("Va.kgo")};
  geometry();
  // Second members tiny; first members 1 ... 7 at (2, 5) and (9, 1); tiny both at (4, 3).
  mesh_.values = {1, 0, 3, 4, 0.0005f, 0.0009f, 0.0008f, -0.0002f};
  points_.set(4, 3, 2, 0.0f, 0.0f);  // the third vertex of triangle 2: (0.0008, -0.0002)
  data(3, 2.0);
  const std::string m = bytes("Vm.kgo"), a = bytes("Va.kgo");
  const std::size_t v = 384 + 64;
  // (9, 1): s 0, t 1 -> a1 = (1, 0): magnitude 1, direction 0.
  EXPECT_FLOAT_EQ(at<float>(m, v + 4 * file_index(9, 1)), 1.0f);
  EXPECT_FLOAT_EQ(at<float>(a, v + 4 * file_index(9, 1)), 0.0f);
  // (2, 5): u = 0.0005 + 0.5 ((1 - 0.0005) + 0.5 (3 - 1)), w = 0.0009 + 0.5 ((0 - 0.0009) + 0.5 (4 - 0)).
  const float u = 0.0005f + 0.5f * ((1 - 0.0005f) + 0.5f * 2), w = 0.0009f + 0.5f * ((0 - 0.0009f) + 0.5f * 4);
  // The two members are interpolated first and only then turned into magnitude and direction. Here
  // both are close to 1, giving about 1.415 and 0.7855 radians; interpolating the vertices'
  // magnitudes would give another result.
  EXPECT_FLOAT_EQ(at<float>(m, v + 4 * file_index(2, 5)), std::sqrt(u * u + w * w));
  EXPECT_FLOAT_EQ(at<float>(a, v + 4 * file_index(2, 5)), std::atan2(w, u));
  // The magnitude is about 0.0008, below the threshold, and both files must mark the point so that
  // they agree on where a vector exists.
  EXPECT_EQ(at<float>(m, v + 4 * file_index(4, 3)), -99999.0f);
  EXPECT_EQ(at<float>(a, v + 4 * file_index(4, 3)), -99999.0f);
}

TEST_F(KgoOutput, ByteHazardsRoundHalvesAwayFromZero) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  f.units[41][0] = open("Z1.kgo");
  geometry();
  mesh_.values = {2.5f, 0, -2.5f, 0, 4.4f, 0, 0, 0};
  points_.set(9, 1, 1, 0.0f, 1.0f);  // 2.5
  points_.set(2, 5, 1, 1.0f, 1.0f);  // -2.5
  data(41, 1.0);
  const std::string z = bytes("Z1.kgo");
  ASSERT_EQ(z.size(), 384u + 256);
  // Rounding halves to even would give 2 and -2. The cast is needed because plain char may be
  // unsigned, which would turn -3 into 253.
  EXPECT_EQ(static_cast<std::int8_t>(z[384 + 64 + file_index(9, 1)]), 3);
  EXPECT_EQ(static_cast<std::int8_t>(z[384 + 64 + file_index(2, 5)]), -3);
  EXPECT_EQ(static_cast<std::int8_t>(z[384 + 64 + file_index(4, 3)]), 0);  // 0 at t 0 of triangle 2
}

TEST_F(KgoOutput, StopsOnAFailedWriteAWrongWidthOrAMissingDirectionFile) {
  mo::KgoZoneFiles& f = mo::kgo_state().work;
  // On Linux this device opens normally but refuses the data, so the failure comes from the write
  // and not from the open.
  core::open_unit(f.units[1][0], "BO", "/dev/full", 0);
  std::string text = fatal_console_text(out_, [&] { geometry(); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file /dev/full"), std::string::npos) << text;

  f.units[1][0] = open("h.kgo");
  mo::kgo_state().widths.real_width = 8;
  text = fatal_console_text(out_, [&] { geometry(); });
  EXPECT_NE(text.find("Should not be here [kgo r48]"), std::string::npos) << text;

  mo::kgo_state().widths.real_width = 4;
  // Switches slot 1 off, leaving the vector slot with a magnitude file but no direction file.
  f.units[1][0] = -1;
  f.units[3][0] = open("Vm.kgo");
  geometry();
  data(3, 1.0);
  // This message does not end the run: data() returns without the fatal capture used above, and
  // the magnitude file still gets its full record.
  EXPECT_NE(out().find("Should not be here [kdwrkgo_data vector fu 0]."), std::string::npos);
  EXPECT_EQ(bytes("Vm.kgo").size(), 384u + 448);
}

}  // namespace
}  // namespace kivran::testing
