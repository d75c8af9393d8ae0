// The TIN cache read back: a cache written by TIN creation sets the same elevations as the
// creation did, and a cache of another build, for other sources, truncated or naming points
// it does not hold is refused with its warning before any elevation changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

double plane(double x, double y) { return 0.04 * x + 0.03 * y + 2.0; }

const std::string kExt = ".xf" + std::to_string(sizeof(real));
constexpr std::size_t kPoints = 16 + 2000;  // the point count, behind two names

void set_i32(std::string& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }

class TinXfCacheTest : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    gc::domain_2d().set_grid(0, 0, 0, 10, 8, 12);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    gc::kgc_layer_state().reset();
    el::tin_xf_state().reset();
    reset_grids();
  }
  void reset_grids() {
    for (gc::RealGrid* z : {&g().zh, &g().zc, &g().zu, &g().zv})
      for (int i = 1; i <= z->nx; ++i)
        for (int j = 1; j <= z->ny; ++j) (*z)(i, j) = real(-1);
  }
  std::vector<real> snapshot() {
    std::vector<real> v;
    for (gc::RealGrid* z : {&g().zh, &g().zc, &g().zu, &g().zv})
      for (int i = 1; i <= z->nx; ++i)
        for (int j = 1; j <= z->ny; ++j) v.push_back((*z)(i, j));
    return v;
  }
  el::TinReadArgs base(bool create, const std::string& file) {
    el::TinReadArgs a;
    a.create_tin = create;
    a.tin_file = file;
    a.on_grids(g());
    a.input_files = {"layers\\shapes.shp", "layers\\points.shp"};
    return a;
  }
  // A clockwise region with three inside points, created with its cache written.
  std::vector<real> create_cache() {
    el::tin_xf_state().file_name = cache();
    el::TinReadArgs a = base(true, path("shapes.shp"));
    a.write_xf = true;
    const double ring[][2] = {{3, 4}, {3, 56}, {71, 56}, {92, 30}, {71, 4}};
    for (int k : {0, 1, 2, 3, 4, 0, 1}) {
      a.region_x.push_back(ring[k][0]);
      a.region_y.push_back(ring[k][1]);
      a.region_value.push_back(-plane(ring[k][0], ring[k][1]));
    }
    for (auto [x, y] : {std::pair{20.0, 20.0}, {47.0, 33.0}, {70.0, 25.0}}) {
      a.pt_x.push_back(x);
      a.pt_y.push_back(y);
      a.pt_value.push_back(-plane(x, y) + 0.5);  // off the plane, so the points matter
      a.pt_excluded.push_back(0);
    }
    el::read_tin_surface(a);
    return snapshot();
  }
  std::string cache() { return path("xf/shapes_T0001" + kExt); }
  bool read_cache(const std::vector<std::string>& inputs = {"layers\\shapes.shp", "layers\\points.shp"}) {
    el::TinReadArgs a = base(false, cache());
    a.input_files = inputs;
    el::read_tin_surface(a);
    return a.xf_valid;
  }
  std::string bytes() {
    std::ifstream f(cache(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void put(const std::string& b) { std::ofstream(cache(), std::ios::binary) << b; }
};

TEST_F(TinXfCacheTest, CacheSetsWhatTheCreationSet) {
  const std::vector<real> created = create_cache();
  reset_grids();
  const std::vector<real> before = snapshot();
  ASSERT_NE(created, before);
  // Names match without regard to case and surrounding blanks.
  EXPECT_TRUE(read_cache({"  LAYERS\\Shapes.SHP ", "layers\\points.shp"}));
  EXPECT_EQ(snapshot(), created);
  EXPECT_NE(out().find("TIN has 8 points.  Reading points..."), std::string::npos);
  EXPECT_NE(out().find("Finished."), std::string::npos);
}

struct Refusal {
  const char* name;
  std::function<void(std::string&)> spoil;
  std::vector<std::string> inputs;
  const char* warning;
  const char* absent;  // a warning that must not come with it
};

class TinXfRefusalTest : public TinXfCacheTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TinXfRefusalTest, RefusedBeforeAnyElevationChanges) {
  const Refusal& r = GetParam();
  create_cache();
  std::string b = bytes();
  r.spoil(b);
  put(b);
  reset_grids();
  const std::vector<real> before = snapshot();
  const std::size_t from = out().size();
  EXPECT_FALSE(read_cache(r.inputs.empty() ? std::vector<std::string>{"layers\\shapes.shp", "layers\\points.shp"}
                                           : r.inputs));
  const std::string text = out().substr(from);
  EXPECT_NE(text.find(r.warning), std::string::npos) << text;
  if (r.absent != nullptr) {
    EXPECT_EQ(text.find(r.absent), std::string::npos) << text;
  }
  EXPECT_EQ(snapshot(), before);
}

const bool kDouble = sizeof(real) == 8;

INSTANTIATE_TEST_SUITE_P(
    Cases, TinXfRefusalTest,
    ::testing::Values(
        Refusal{"Empty", [](std::string& b) { b.clear(); }, {}, "WARNING 2238 - Could not read TIN XF File - regenerating TIN...",
                nullptr},
        Refusal{"WrongKind", [](std::string& b) { set_i32(b, 4, 2); }, {},
                "WARNING 2236 - TIN XF file is an old version or wrong format.  XF file not being used.", "2238"},
        Refusal{"OtherPrecision", [](std::string& b) { set_i32(b, 8, kDouble ? 4 : 8); }, {},
                "WARNING 2237 - TIN XF file precision conflict.  Regenerating TIN...", "2238"},
        Refusal{"FewerInputs", [](std::string&) {}, {"layers\\shapes.shp"},
                "WARNING 2236 - Number of input file is different from TIN XF file.  XF file not being used.", nullptr},
        Refusal{"InputsInAnotherOrder", [](std::string&) {}, {"layers\\points.shp", "layers\\shapes.shp"},
                "WARNING 2236 - Input file name is different from TIN XF file.  XF file not being used.", nullptr},
        Refusal{"Truncated", [](std::string& b) { b.resize(b.size() - 4); }, {},
                "WARNING 2238 - Could not read TIN XF File", nullptr},
        Refusal{"LongerThanItsCounts", [](std::string& b) { b += std::string(16, '\0'); }, {},
                "WARNING 2238 - Could not read TIN XF File", nullptr},
        Refusal{"PointsCountOverstated", [](std::string& b) { set_i32(b, kPoints, 9); }, {},
                "WARNING 2238 - Could not read TIN XF File", nullptr},
        Refusal{"CornerBeyondThePoints",
                [](std::string& b) { set_i32(b, b.size() - 8, 9); }, {},  // last triangle's third corner
                "WARNING 2238 - Could not read TIN XF File", nullptr}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST_F(TinXfCacheTest, PrecisionConflictNamesThisBuildFirst) {
  create_cache();
  std::string b = bytes();
  set_i32(b, 8, kDouble ? 4 : 8);
  put(b);
  EXPECT_FALSE(read_cache());
  EXPECT_NE(out().find(kDouble ? "XF File Precision = SINGLE" : "XF File Precision = DOUBLE"), std::string::npos);
  EXPECT_NE(out().find(kDouble ? "KIVRAN exe Precision = DOUBLE" : "KIVRAN exe Precision = SINGLE"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
