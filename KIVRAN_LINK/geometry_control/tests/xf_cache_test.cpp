// The XF Zpt cache (written, read back, refused), the assignment of its points to the grids
// with clip regions, and the currency check of a cache beside its input.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry_control/xf_assign.h"
#include "kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

class XfCache : public KgcTest {
 protected:
  // Points off the diagonal of the 5 by 4 grid (n along rows, m along columns).
  std::vector<gc::XfPoint> sample() {
    return {{1, 3, 1, real(12.5)}, {4, 2, 2, real(-3.25)}, {5, 4, 3, real(7)}, {2, 1, 4, real(8.5)}};
  }
  // Samples into a new cache of `kind` and writes it.
  void write_cache(std::int32_t kind, const std::vector<gc::XfPoint>& pts) {
    auto& s = gc::xf_cache_state();
    s.xf_valid = false;
    s.xf_on = true;
    s.xf_file_name = path("xf/src.asc.xf" + std::to_string(sizeof(real)));
    ASSERT_TRUE(gc::open_xf_zpt_cache(kind, 0));
    ASSERT_GE(s.xf_points.size(), pts.size());
    std::copy(pts.begin(), pts.end(), s.xf_points.begin());
    gc::write_xf_zpt_cache(0, static_cast<int>(pts.size()), false);
  }
  bool read_cache(std::int32_t kind) {
    auto& s = gc::xf_cache_state();
    s.xf_valid = true;
    s.xf_points.clear();
    return gc::open_xf_zpt_cache(kind, 0);
  }
  std::string bytes() { return read_text(gc::xf_cache_state().xf_file_name); }
  void put_bytes(const std::string& b) { std::ofstream(gc::xf_cache_state().xf_file_name, std::ios::binary) << b; }
  static void set_int(std::string& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
};

TEST_F(XfCache, WrittenAndReadBackEqualsTheSampledPoints) {
  for (std::int32_t kind : {gc::kXfKindRowCol, gc::kXfKindTinOrGridA, gc::kXfKindGridB}) {
    write_cache(kind, sample());
    const std::size_t location = kind >= 2 ? gc::kXfLocationBytes : 0;
    EXPECT_EQ(bytes().size(), gc::kXfHeaderBytes + location + 4 * gc::kXfRecordBytes);
    ASSERT_TRUE(read_cache(kind)) << kind;
    const auto& s = gc::xf_cache_state();
    ASSERT_EQ(s.xf_point_count, 4);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(s.xf_points[k].n, sample()[k].n);
      EXPECT_EQ(s.xf_points[k].m, sample()[k].m);
      EXPECT_EQ(s.xf_points[k].kind, sample()[k].kind);
      EXPECT_EQ(s.xf_points[k].value, sample()[k].value);
    }
  }
  // The cache's points in the grids equal those of the direct sample.
  gc::XfTargets t;
  t.reals = {g().zc, g().zu, g().zv, g().zh};
  gc::asssign_xf_zpts(2, gc::kModeElevations, t, "", 0);
  EXPECT_DOUBLE_EQ(elev(g().zc, 3, 5), 12.5);  // n 1, m 3 -> padded (3, 5)
  EXPECT_DOUBLE_EQ(elev(g().zu, 6, 4), -3.25);
  EXPECT_DOUBLE_EQ(elev(g().zv, 7, 6), 7);
  EXPECT_DOUBLE_EQ(elev(g().zh, 4, 3), 8.5);
  EXPECT_NE(out().find("Assigned 4 Zpts an elevation."), std::string::npos);
}

TEST_F(XfCache, OtherPrecisionLocationKindOrContentIsRefused) {
  struct Case {
    const char* what;
    std::int32_t kind_read;
    std::function<void(std::string&)> spoil;
    const char* message;  // blank: refused without a message of its own
    bool read_failed;
  };
  const std::size_t first = gc::kXfHeaderBytes + gc::kXfLocationBytes;
  const std::vector<Case> cases = {
      {"precision", 2, [](std::string& b) { set_int(b, 8, sizeof(real) == 8 ? 4 : 8); },
       sizeof(real) == 8 ? "XF File Precision = SINGLE" : "XF File Precision = DOUBLE", false},
      // A refusal that says its reason leaves no read failure for the caller's "Unknown error".
      {"kind", 4, [](std::string&) {}, "WARNING 2236 - XF file is an old version or wrong format.", false},
      {"version", 2, [](std::string& b) { set_int(b, 0, 2); }, "WARNING 2236", false},
      {"origin", 2, [](std::string& b) { set_int(b, 16 + 8, 1); }, "WARNING 2330 - XF file has incorrect location", false},
      {"cell outside", 2, [&](std::string& b) { set_int(b, first + 4, 9); }, "WARNING 2150", false},
      {"unknown element", 2, [&](std::string& b) { set_int(b, first + 8, 5); }, "WARNING 2150", false},
      {"count beyond the file", 2, [](std::string& b) { set_int(b, 12, 1 << 30); }, "", true},
      {"cut short", 2, [](std::string& b) { b.resize(10); }, "", true},
  };
  for (const Case& c : cases) {
    write_cache(2, sample());
    std::string b = bytes();
    c.spoil(b);
    put_bytes(b);
    const std::size_t before = out().size();
    EXPECT_FALSE(read_cache(c.kind_read)) << c.what;
    EXPECT_NE(out().substr(before).find(c.message), std::string::npos) << c.what << "\n" << out().substr(before);
    EXPECT_EQ(gc::xf_cache_state().xf_read_failed, c.read_failed) << c.what;
    EXPECT_TRUE(gc::xf_cache_state().xf_points.empty()) << c.what;
  }
  // A rounded origin that still matches keeps the cache; a kind 1 list carries no location.
  write_cache(2, sample());
  gc::domain_2d().x0 = 0.4;
  EXPECT_TRUE(read_cache(2));
  write_cache(1, sample());
  gc::domain_2d().x0 = 500;
  EXPECT_TRUE(read_cache(1));
  // An empty cache is a current one.
  write_cache(2, {});
  EXPECT_TRUE(read_cache(2));
  EXPECT_EQ(gc::xf_cache_state().xf_point_count, 0);
}

TEST_F(XfCache, ClipRegionsAssignOnlyInsideRegions) {
  // A region round the centres of user cells (2..3, 2..3): x 10..30, y 10..30 of the 10 m
  // grid (x along columns); then a region that holds no point and a point object.
  std::ofstream(path("clip.mif"))
      << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys NonEarth Units \"m\" Bounds (-1000, -1000) "
         "(1000, 1000)\nColumns 1\n  Name Char(10)\nData\n\n"
         "Region 1\n 5\n12 12\n28 12\n28 28\n12 28\n12 12\n"
         "Region 1\n 4\n31 1\n32 1\n32 2\n31 1\n"
         "Point 5 5\n";
  std::ofstream(path("clip.mid")) << "\"in\"\n\"none\"\n\"pt\"\n";
  auto& s = gc::xf_cache_state();
  s.xf_points = {{2, 2, 1, 4}, {3, 2, 1, 6}, {1, 1, 1, 9}, {5, 4, 1, 9}};
  s.xf_point_count = 4;
  gc::kgc_run_state().zpt_add = true;
  g().zc.fill(-1);
  gc::XfTargets t;
  t.reals = {g().zc, g().zu, g().zv, g().zh};
  gc::asssign_xf_zpts(2, gc::kModeElevations, t, path("clip.mif"), 0);
  EXPECT_DOUBLE_EQ(elev(g().zc, 4, 4), 5);  // 1 + 4, once
  EXPECT_DOUBLE_EQ(elev(g().zc, 5, 4), 7);
  EXPECT_DOUBLE_EQ(elev(g().zc, 3, 3), 1);  // outside: nothing, also for the empty region
  EXPECT_DOUBLE_EQ(elev(g().zc, 7, 6), 1);
  const std::string text = out();
  EXPECT_NE(text.find("Adjusted elevations of 2 Zpts within clip region."), std::string::npos) << text;
  EXPECT_NE(text.find("CHECK 2331 - No Zpts found within clip region."), std::string::npos);
  EXPECT_NE(text.find("...4 Zpts read"), std::string::npos);

  // Integer values round half away from zero.
  s.xf_points = {{1, 2, 1, real(2.5)}, {2, 1, 1, real(-2.5)}};
  s.xf_point_count = 2;
  t = {};
  t.ints[0] = g().code;
  gc::asssign_xf_zpts(gc::kValueInteger, 0, t, "", 0);
  EXPECT_EQ(g().code(3, 4), 3);
  EXPECT_EQ(g().code(4, 3), -3);
}

TEST_F(XfCache, MaterialSrfTakesTheFirstEntryAndKeepsUnknownIds) {
  auto& rs = gc::kgc_run_settings();
  rs.material_srf_given = true;
  rs.materials = {{3, real(0.5)}, {3, real(0.9)}, {4, real(0.1)}};
  g().srf.fill(real(0.7));
  g().mat[0].fill(3);
  g().mat[0](4, 5) = 8;
  gc::apply_material_srf(g());
  EXPECT_FLOAT_EQ(static_cast<float>(g().srf(3, 3)), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(g().srf(4, 5)), 0.7f);
}

// ---- currency of a cache beside its input ----------------------------------------------------

class InputTracking : public KgcTest {
 protected:
  std::string cache_for(const std::string& input) { return path("gis/xf/" + input + ".xf8"); }
  void make(const std::string& file, std::size_t size) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
  }
  void age(const std::string& file, int seconds) {
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(seconds));
  }
};

TEST_F(InputTracking, CacheIsCurrentOnlyWhenWholeAndNewer) {
  gis::input_tracking_settings().xf_verbose = true;
  const std::string input = path("gis/dem.asc");
  make(input, 10);
  age(input, 100);
  struct Case {
    std::size_t size;
    int cache_age;
    bool current;
    const char* report;
  };
  for (const Case& c : {Case{12, 0, true, "it is"}, {11, 0, false, "CHECK 0175 - .xf file appears to be incomplete"},
                        {12, 100, false, "it isn't"}}) {
    make(cache_for("dem.asc"), c.size);
    // Equal times are not newer.
    fs::last_write_time(cache_for("dem.asc"), fs::last_write_time(input) + std::chrono::seconds(100 - c.cache_age));
    std::string cache;
    const std::size_t before = out().size();
    EXPECT_EQ(gis::gisTrackInputLayer(0, input, cache, ".xf8", "", true), c.current) << c.size << " " << c.cache_age;
    EXPECT_NE(out().substr(before).find(c.report), std::string::npos) << out().substr(before);
    EXPECT_EQ(cache, path("gis/") + "xf/dem.asc.xf8");
  }
  EXPECT_EQ(gis::tracked_layer_list().count, 1);  // recorded once

  // No cache: false, silently; an input that is gone but whose cache exists: true.
  std::string cache;
  EXPECT_FALSE(gis::gisTrackInputLayer(0, path("gis/other.asc"), cache, ".xf8", "", true));
  make(cache_for("gone.tin"), 20);
  cache.clear();
  EXPECT_TRUE(gis::gisTrackInputLayer(0, path("gis/gone.tin"), cache, ".xf8", "", true));
  EXPECT_NE(out().find("only .xf8 exists"), std::string::npos);

  // Without verbose reports: one "." per checked cache and "!" after an out-of-date one.
  gis::input_tracking_settings().xf_verbose = false;
  age(cache_for("dem.asc"), 1000);
  const std::size_t before = out().size();
  cache.clear();
  EXPECT_FALSE(gis::gisTrackInputLayer(0, input, cache, ".xf8", "", false));
  EXPECT_EQ(out().substr(before), ".!");
}

}  // namespace
}  // namespace kivran::testing
