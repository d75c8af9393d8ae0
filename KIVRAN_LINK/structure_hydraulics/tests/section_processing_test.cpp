// XZ sections into processed tables, their check-file blocks and the averaged channel section.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/exit_state.h"
#include "core/units.h"
#include "structure_test.h"
#include "fatal_capture.h"
#include "golden.h"
#include "kivran/real.h"
#include "structure_hydraulics/section_processing.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
// Relative tolerance by the width of real: 1e-9 in double, 2e-5 in single precision. Checks on
// sums and powers multiply it by 10 or 100, because rounding builds up along those calculations.
constexpr double kRel = sizeof(real) == 8 ? 1e-9 : 2e-5;

// Owns a section's input points and the table columns, and runs jo_process_xs over them in two
// passes: a sizing pass that yields the level count, then a filling pass into columns of that
// length. The call also writes back into n, r and c, so a test can read the inputs again
// afterwards.
struct Xs {
  std::vector<real> x, z, r, c;
  std::vector<real> level, sw, fw, area, per, vrf;
  std::int32_t n_levels = 0;
  std::string flags;
  real bed = 0, left = 0, right = 0, n = 1;
  bool error = false;
  sh::XzSectionRequest req;
  // An empty rs gives each point a factor of 1. The initialisers of r and c read the member x, not
  // the moved-from xs, so x must stay declared before them.
  Xs(std::vector<real> xs, std::vector<real> zs, std::vector<real> rs = {})
      : x(std::move(xs)), z(std::move(zs)), r(rs.empty() ? std::vector<real>(x.size(), real(1)) : std::move(rs)),
        c(x.size(), real(0)) {
    req.section_name = "xs1";
    req.source_name = "ta.csv";
    req.label = "xs1";
  }
  sh::SectionColumns columns() { return {level, sw, fw, area, per, vrf}; }
  // The sizing pass: capacity 0 and the flag true, so the columns may still be empty. Input errors
  // such as 1067 and 1068 already show here.
  std::int32_t size() {
    sh::jo_process_xs(req, n, x, z, r, c, static_cast<std::int32_t>(x.size()), columns(), 0, n_levels, flags, bed,
                      left, right, true, error);
    return n_levels;
  }
  // Sizes first, then fills. The columns are preset to -7, so a row left unwritten fails its check
  // instead of passing as zero. columns() has to be called again after the assign, which may move
  // the vectors' storage.
  void process() {
    const std::int32_t cap = size();
    for (auto* v : {&level, &sw, &fw, &area, &per, &vrf}) v->assign(static_cast<std::size_t>(cap), real(-7));
    sh::jo_process_xs(req, n, x, z, r, c, static_cast<std::int32_t>(x.size()), columns(), cap, n_levels, flags, bed,
                      left, right, false, error);
  }
  // A^(5/3) / P^(2/3) equals A (A/P)^(2/3), the form the trapezoid test works out by hand. The
  // small perimeter of the bed row keeps the division finite.
  double k(std::size_t i) const {  // the conveyance the table carries (without n)
    return std::pow(double(area[i]), 5.0 / 3) / std::pow(double(per[i]), 2.0 / 3);
  }
};

class SectionProcessing : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    // With effective area on, a section lacking a factor of 1 is an error (1070), so the tests
    // start with it off and one block turns it on.
    sh::structure_settings().flow_area_effective = false;
  }
};

// A trapezoid, base 4, sides 2H:1V, 2 deep: closed-form area, perimeter and width at every level.
TEST_F(SectionProcessing, TrapezoidGivesClosedFormTable) {
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "ALL PARALLEL" : "CHANGE IN RESISTANCE");
    sh::structure_settings().conveyance_all_parallel = parallel;
    Xs s({0, 4, 8, 12}, {2, 0, 0, 2});
    // Steps of 0.1 over a depth of 2 give 20 intervals, hence 21 rows with the bed.
    s.req.increment = real(0.1);
    s.process();
    ASSERT_FALSE(s.error);
    ASSERT_EQ(s.n_levels, 21);
    EXPECT_EQ(s.flags, "APF");
    EXPECT_EQ(s.bed, 0);
    EXPECT_EQ(s.left, 2);
    EXPECT_EQ(s.right, 2);
    for (std::size_t i = 1; i < 21; ++i) {
      // Each side runs 2 out per 1 up, adding 2y to the width and y sqrt(5) to the perimeter. At y
      // = 1 the area is 6, the width 8 and the perimeter about 8.47.
      const double y = s.level[i], a = (4 + 2 * y) * y, p = 4 + 2 * y * std::sqrt(5.0), w = 4 + 4 * y;
      SCOPED_TRACE(y);
      EXPECT_NEAR(y, 0.1 * double(i), 1e-5);
      EXPECT_NEAR(s.area[i], a, a * kRel * 10);
      EXPECT_NEAR(s.sw[i], w, w * kRel);
      EXPECT_NEAR(s.fw[i], w, w * kRel);
      EXPECT_EQ(s.vrf[i], 1);
      const double k_whole = a * std::pow(a / p, 2.0 / 3);
      if (!parallel) {
        EXPECT_NEAR(s.per[i], p, p * kRel * 100);
        EXPECT_NEAR(s.k(i), k_whole, k_whole * kRel * 100);
      } else {
        EXPECT_GE(s.k(i), k_whole * (1 - kRel * 100));  // each strip on its own conveys no less
      }
    }
    // The bed row has no area, but its perimeter is held at 0.001 and its widths at no less than
    // that, so later divisions by them stay finite.
    EXPECT_EQ(s.area[0], 0);
    EXPECT_NEAR(s.per[0], 0.001, 1e-9);
    EXPECT_GE(s.sw[0], real(0.001));
    EXPECT_GE(s.fw[0], real(0.001));
  }
}

TEST_F(SectionProcessing, AllParallelConveysMoreWhereDepthVaries) {
  double k[2];
  for (int parallel = 0; parallel < 2; ++parallel) {
    sh::structure_settings().conveyance_all_parallel = parallel == 1;
    Xs s({0, 4, 8, 12}, {2, 0, 0, 2});
    s.req.increment = real(0.5);
    s.process();
    // Compares the top row, at depth 2. By hand, the whole section gives 16 x (16 / 12.94)^(2/3),
    // about 18.4, while three strips split at the points sum to about 20.1, well past the 1%
    // margin.
    k[parallel] = s.k(static_cast<std::size_t>(s.n_levels - 1));
  }
  EXPECT_GT(k[1], k[0] * 1.01);
}

// A positive increment is a level step, a negative one asks for a number of levels (-5 gives 5, -1
// gives 2) and 0 picks the step automatically. A top of 0 means the section's own highest point.
struct GridCase {
  const char* name;
  std::vector<real> x, z;
  real increment, top;
  std::int32_t n_levels;
  std::vector<double> levels;  // first rows expected (processing)
};

// Levels fall on multiples of the step, not on bed plus multiples: a bed at 0.03 is followed by
// 0.1. The top closes the table even off the grid (1.0, then 1.05), and is not repeated when it
// lies on it. A given top may stand above the section's points.
TEST_F(SectionProcessing, LevelGrids) {
  sh::structure_settings().progress_report_on = false;
  const std::vector<GridCase> cases = {
      {"V to 1.05 by 0.1", {0, 1, 2}, {1.05f, 0, 1.05f}, 0.1f, 0, 12, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.05}},
      {"V to 1.0 by 0.1", {0, 1, 2}, {1, 0, 1}, 0.1f, 0, 11, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
      {"bed 0.03", {0, 1, 2}, {1, 0.03f, 1}, 0.1f, 0, 11, {0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
      {"negative bed", {0, 1, 2}, {0.5f, -0.25f, 0.5f}, 0.1f, 0, 9, {-0.25, -0.2, -0.1, 0, 0.1, 0.2, 0.3, 0.4, 0.5}},
      {"five levels", {0, 1, 2}, {3, 1, 3}, -5, 0, 5, {1, 1.5, 2, 2.5, 3}},
      {"minus one is two", {0, 1, 2}, {3, 1, 3}, -1, 0, 2, {1, 3}},
      {"given top", {0, 1, 2}, {1, 0, 1}, 0.5f, 2, 5, {0, 0.5, 1, 1.5, 2}},
      {"automatic 0.2", {0, 1, 2}, {5, 0, 5}, 0, 0, 26, {0, 0.2, 0.4}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    Xs s(c.x, c.z);
    s.req.increment = c.increment;
    s.req.top_level = c.top;
    s.process();
    ASSERT_FALSE(s.error);
    ASSERT_EQ(s.n_levels, c.n_levels);
    // Runs over the listed levels only, so the automatic case checks 3 of its 26 rows.
    for (std::size_t i = 0; i < c.levels.size(); ++i) EXPECT_NEAR(s.level[i], c.levels[i], 1e-5) << i;
  }
}

TEST_F(SectionProcessing, TooManyLevelsAreLimitedWithCheck1076) {
  Xs s({0, 1, 2}, {500, 0, 500});
  s.req.increment = 1;
  // 500 / 1 + 1 = 501 levels are wanted, and the sizing pass already returns the limited count, so
  // the columns are allocated for 100.
  EXPECT_EQ(s.size(), 100);
  EXPECT_NE(out().find("CHECK 1076 - 501 processed data levels determined for ta.csv.  Limiting to 100."),
            std::string::npos)
      << out();
  EXPECT_NE(out().find("             Min Z = 0.   Max Z = 500.   Z Increment = 1. ... Check if correct."),
            std::string::npos);
  EXPECT_NE(out().find("Press Enter to Continue"), std::string::npos);
  EXPECT_NE(out().find("...size of CS table from XZ cross-section \"xs1\" in \"ta.csv\" = 501"), std::string::npos);
  s.process();
  ASSERT_EQ(s.n_levels, 100);
  // The 100 rows are spread again over the full height, a step of 500 / 99 or about 5.05, rather
  // than cut off at level 99.
  EXPECT_NEAR(s.level[1], 500.0 / 99, 1e-3);
  EXPECT_EQ(s.level[99], 500);
}

TEST_F(SectionProcessing, ErrorsLeaveTheTableUnfilled) {
  {
    SCOPED_TRACE("one active point");
    // Neither the factor 0 nor -1 counts as an active point, which leaves one.
    Xs s({0, 1, 2}, {1, 0, 1}, {0, 1, -1});
    s.size();
    EXPECT_TRUE(s.error);
    EXPECT_NE(out().find("ERROR 1067 - Cross-section XZ table for cross-section \"xs1\" in \"ta.csv\" has less than two "
                         "active points."),
              std::string::npos);
  }
  {
    SCOPED_TRACE("decreasing distance; equal ones accepted");
    // The repeated distance at points 2 and 3 passes; the fall from 1 to 0.5 is what fails, and
    // the message lists the two points around it, numbered from 1.
    Xs s({0, 1, 1, 0.5f}, {1, 0, 0.2f, 1});
    s.size();
    EXPECT_TRUE(s.error);
    EXPECT_NE(out().find("ERROR 1068 - First column values in cross-section data not in ascending order."),
              std::string::npos);
    EXPECT_NE(out().find("    3      1.0000      0.2000"), std::string::npos);
    EXPECT_NE(out().find("    4      0.5000      1.0000"), std::string::npos);
  }
  {
    SCOPED_TRACE("material 0");
    sh::structure_settings().material_ids = {1};
    sh::structure_settings().material_n = {real(0.04)};
    Xs s({0, 1, 2}, {1, 0, 1}, {1, 0, 1});
    s.r = {1, 1, 1};
    s.req.material = true;
    s.process();
    EXPECT_FALSE(s.error);
    Xs t({0, 1, 2}, {1, 0, 1}, {1, 1, 1});
    t.req.material = true;
    t.size();
    // 0.0001 is still positive, whereas the first block shows 0 to be an inactive point. It is
    // looked up and reported as Material 0.
    t.r = {1, 0.0001f, 1};
    t.process();
    EXPECT_TRUE(t.error);
    EXPECT_NE(out().find("ERROR 1069 - No Manning's n value found for Material 0 in cross-section \"xs1\" in \"ta.csv\""),
              std::string::npos);
  }
  {
    SCOPED_TRACE("effective area without a factor of 1");
    sh::structure_settings().flow_area_effective = true;
    Xs s({0, 1, 2}, {1, 0, 1}, {2, 2, 2});
    s.process();
    EXPECT_TRUE(s.error);
    EXPECT_NE(out().find("ERROR 1070 - Cross-section with effective area must have a relative resistance of 1 in "
                         "primary sub-section."),
              std::string::npos);
  }
}

// With manning set, r arrives as n values and leaves as ratios to the reference n, which replaces
// s.n. Here that is 0.03, the value at the lowest point, so 0.06 becomes a factor of 2.
TEST_F(SectionProcessing, ManningValuesBecomeFactorsOfTheReferencePoint) {
  Xs s({0, 1, 2, 3}, {1, 0.1f, 0, 1}, {real(0.06), real(0.03), real(0.03), real(0.06)});
  s.req.manning = true;
  s.n = 1;
  s.process();
  ASSERT_FALSE(s.error);
  EXPECT_NEAR(s.n, 0.03, 1e-7);
  EXPECT_NEAR(s.r[0], 2, 1e-5);
  EXPECT_NEAR(s.c[3], 2, 1e-5);
  // A flow width counts each half by its point's factor.
  EXPECT_LT(s.fw.back(), s.sw.back());
}

// The check file of a trapezoid as processed table and XZ listing, and a table whose
// conveyance drops.
TEST_F(SectionProcessing, CheckFileBlocks) {
  sh::StructureSettings& set = sh::structure_settings();
  set.check_files_on = true;
  set.progress_report_on = false;
  set.conveyance_all_parallel = false;
  const std::string name = path("_1d_ta_tables_check.csv");
  // The unit must be open before the blocks are written. They all go to this one file, so the
  // order of the calls below is part of what the golden file compares.
  core::open_unit(set.ta_check_unit, "O ", name, 0);
  Xs s({0, 4, 8, 12}, {2, 0, 0, 2}, {1, 1, 1, -1});
  // Puts the last factor back to 1 before processing, so all four points are active.
  s.r.back() = 1;
  s.n = real(0.03);
  s.req.increment = real(0.5);
  s.process();
  sh::check_section_conveyance("\"xs1 [from ta.csv]\"", s.n, "XZ", s.x, s.z, s.r, 4, s.columns(), s.n_levels, s.bed,
                               {.xz_listing = true});
  sh::check_section_conveyance("\"xs1\"", s.n, "CS", {}, {}, {}, 0, s.columns(), s.n_levels, s.bed,
                               {.processed_table = true});
  // Row 2 conveys 2 x (2/2)^(2/3) = 2 and row 3 only 3 x (3/9)^(2/3), about 1.44: the area grows
  // but the perimeter grows faster.
  std::vector<real> lv{0, 1, 2}, w{1, 2, 3}, a{0, 2, 3}, p{0.001f, 2, 9}, v{1, 1, 1};
  sh::check_section_conveyance("\"drop\"", s.n, "CS", {}, {}, {}, 0, sh::SectionColumns{lv, w, w, a, p, v}, 3, 0,
                               {.processed_table = true});
  sh::check_section_conveyance("\"na\"", s.n, "NA", {}, {}, {}, 0, sh::SectionColumns{lv, w, w, a, p, v}, 3, 0,
                               {.nodal_area = true});
  // Closed before the comparison, so that buffered lines have reached the file.
  core::close_unit(set.ta_check_unit);
  expect_golden(name, "_1d_ta_tables_check.csv");
}

TEST_F(SectionProcessing, ChannelBetweenTwoSections) {
  // Second section deeper: its rows, with the first one's values interpolated by depth.
  std::vector<real> l1{10, 11, 12}, w1{2, 4, 6}, a1{0, 3, 8}, p1{0.001f, 3, 5}, v1{1, 1, 1}, f1 = w1;
  std::vector<real> l2{5, 6, 7, 8}, w2{4, 4, 4, 4}, a2{0, 4, 8, 12}, p2{0.001f, 6, 8, 10}, v2{1, 1, 1, 1}, f2 = w2;
  // The result replaces the first section's columns, one row per level of the deeper section, so
  // they need room for four rows. The call still passes 3 as the row count, which keeps the
  // padding out of the interpolation.
  l1.resize(4);
  for (auto* c : {&w1, &a1, &p1, &v1, &f1}) c->resize(4);
  std::int32_t n = 0;
  sh::interp_channel_section(false, "c1", real(0.03), {l1, w1, f1, a1, p1, v1}, 3, {l2, w2, f2, a2, p2, v2}, 4, n);
  ASSERT_EQ(n, 4);
  // The levels become the second section's. Rows pair up by depth above each bed, so level 11 of
  // the first meets level 6 of the second.
  EXPECT_EQ(l1[3], 8);
  EXPECT_NEAR(w1[1], (4 + 4) / 2.0, 1e-6);
  EXPECT_NEAR(a1[2], (8 + 8) / 2.0, 1e-6);
  // Depth 3 beyond the first section: its last area plus one metre of its last flow width.
  EXPECT_NEAR(a1[3], (12 + 8 + 1 * 6) / 2.0, 1e-6);
  EXPECT_NEAR(w1[0], 3, 1e-6);
}

TEST_F(SectionProcessing, IdAndMaterialLookups) {
  const std::vector<std::string> ids{"A1", "\"b2\" ", "B2"};
  std::int32_t pos = 9;
  bool missing = false;
  sh::find_id_in_list(ids, "b2", pos, 3, missing);
  // Positions count from 1, and the quotes and trailing blank around the stored entry do not stop
  // the match.
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(missing);
  pos = 9;
  // A count of 0 searches nothing: the position keeps its old value, so the caller has to test the
  // missing flag.
  sh::find_id_in_list(ids, "A1", pos, 0, missing);
  EXPECT_EQ(pos, 9);
  EXPECT_TRUE(missing);
  sh::structure_settings().material_ids = {3, 7};
  sh::structure_settings().material_n = {real(0.02), real(0.05)};
  real v = 0;
  EXPECT_TRUE(sh::material_value_lookup(7, v));
  EXPECT_EQ(v, real(0.05));
  // A failed lookup still overwrites v, with 99999.9 for material 0 and 99999.0 for an id not in
  // the list, so the two cases can be told apart.
  EXPECT_FALSE(sh::material_value_lookup(0, v));
  EXPECT_EQ(v, real(99999.9));
  EXPECT_FALSE(sh::material_value_lookup(4, v));
  EXPECT_EQ(v, real(99999.0));
}

}  // namespace
}  // namespace kivran::testing
