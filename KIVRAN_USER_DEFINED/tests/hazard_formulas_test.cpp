// The exports of the hazard library on tables of depth, speed and category: every band of
// each formula, the tests that sit exactly on a limit, dry cells, the region test of Z9,
// the UK ratings with their debris factors, and the reserved and identity exports.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hazard_exports.h"

namespace {

using kivran::real;
using Formula = real (*)(const real*, const real*);

struct Case {
  const char* name;
  Formula f;
  double v, d, expected;
};

constexpr real R(double x) { return static_cast<real>(x); }

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << "(" << c.v << ", " << c.d << ")"; }

class CategoryTable : public ::testing::TestWithParam<Case> {};

TEST_P(CategoryTable, Category) {
  const Case& c = GetParam();
  const real v = R(c.v), d = R(c.d);
  EXPECT_EQ(c.f(&v, &d), R(c.expected));
  // The category formulas read the speed as a magnitude, except those that use it as given
  // (Z24, ZMBRC, the UK ratings and Z9's region test).
  const std::string n = c.name;
  if (n != "Z24" && n != "ZMBRC" && n != "Z9" && n != "Z0" && n != "ZUK3") {
    const real w = -v;
    EXPECT_EQ(c.f(&w, &d), R(c.expected)) << "negative speed";
  }
}

const Case kCategories[] = {
    // Z1: s = |V| + 3.33333 d.
    {"Z1", HAZARD_Z1, 2.1, 0.2, 3}, {"Z1", HAZARD_Z1, 0.5, 1.1, 3}, {"Z1", HAZARD_Z1, 0.5, 0.3, 1},
    {"Z1", HAZARD_Z1, 1.5, 0.5, 2}, {"Z1", HAZARD_Z1, 1.9, 0.5, 3}, {"Z1", HAZARD_Z1, 1.0, 0.0, 0},
    {"Z2", HAZARD_Z2, 2.1, 0.1, 5}, {"Z2", HAZARD_Z2, 1.5, 0.9, 4}, {"Z2", HAZARD_Z2, 0.5, 1.5, 3},
    {"Z2", HAZARD_Z2, 1.0, 0.6, 2}, {"Z2", HAZARD_Z2, 0.5, 0.3, 1}, {"Z2", HAZARD_Z2, 3.0, 0.0, 0},
    {"Z3", HAZARD_Z3, 2.5, 0.1, 7}, {"Z3", HAZARD_Z3, 1.5, 1.5, 6}, {"Z3", HAZARD_Z3, 2.2, 0.1, 5},
    {"Z3", HAZARD_Z3, 0.9, 1.2, 5}, {"Z3", HAZARD_Z3, 0.4, 2.2, 4}, {"Z3", HAZARD_Z3, 0.1, 1.5, 3},
    {"Z3", HAZARD_Z3, 1.0, 0.6, 2}, {"Z3", HAZARD_Z3, 0.5, 0.3, 1},
    // Z4: both limits inclusive.
    {"Z4", HAZARD_Z4, 0.38, 0.3, 1}, {"Z4", HAZARD_Z4, 0.5, 0.3, 2}, {"Z4", HAZARD_Z4, 1.0, 0.6, 3},
    {"Z4", HAZARD_Z4, 1.6, 0.2, 4}, {"Z4", HAZARD_Z4, 0.1, 0.0, 0},
    // Z4: the two sloping limits weigh the speed, 0.64 V + d and 0.69 V + d; each row lies on
    // the other side of the line that weighs the depth instead.
    {"Z4", HAZARD_Z4, 0.8, 0.05, 2}, {"Z4", HAZARD_Z4, 0.35, 0.6, 3}, {"Z4", HAZARD_Z4, 0.5, 1.1, 4},
    {"Z5", HAZARD_Z5, 1.0, 0.35, 1}, {"Z5", HAZARD_Z5, 1.1, 0.35, 2}, {"Z5", HAZARD_Z5, 1.0, 0.0, 0},
    {"Z6", HAZARD_Z6, 1.0, 0.4, 1}, {"Z6", HAZARD_Z6, 1.0, 0.8, 2}, {"Z6", HAZARD_Z6, 0.1, 0.9, 3},
    {"Z7", HAZARD_Z7, 1.0, 0.25, 1}, {"Z7", HAZARD_Z7, 1.0, 0.3, 2}, {"Z7", HAZARD_Z7, 1.0, 0.45, 2}, {"Z7", HAZARD_Z7, 0.4, 2.0, 3},
    {"Z7", HAZARD_Z7, 2.1, 0.1, 4}, {"Z7", HAZARD_Z7, 0.1, 2.1, 4},
    {"Z8", HAZARD_Z8, 0.5, 0.3, 1}, {"Z8", HAZARD_Z8, 1.0, 0.5, 2}, {"Z8", HAZARD_Z8, 0.5, 1.5, 3},
    {"Z8", HAZARD_Z8, 1.0, 2.2, 4}, {"Z8", HAZARD_Z8, 2.6, 0.1, 5},
    // Z9: the regions, a point on a vertical side lies in none.
    {"Z9", HAZARD_Z9, 0.2, 0.5, 2}, {"Z9", HAZARD_Z9, 0.2, 1.2, 3}, {"Z9", HAZARD_Z9, 0.2, 2.0, 4},
    {"Z9", HAZARD_Z9, 0.2, 3.5, 5}, {"Z9", HAZARD_Z9, 1.2, 0.5, 3}, {"Z9", HAZARD_Z9, 2.0, 1.0, 4},
    {"Z9", HAZARD_Z9, 1.0, 0.1, 5}, {"Z9", HAZARD_Z9, 5.0, 0.0, 2},
    // ZMW: strict on x except ZMW3's.
    {"ZMW1", HAZARD_ZMW1, 0.4, 0.5, 2}, {"ZMW1", HAZARD_ZMW1, 0.1, 0.5, 1}, {"ZMW1", HAZARD_ZMW1, 1.0, 0.5, 3},
    {"ZMW1", HAZARD_ZMW1, 1.0, 0.7, 4}, {"ZMW1", HAZARD_ZMW1, 1.0, 0.9, 5},
    {"ZMW2", HAZARD_ZMW2, 0.1, 0.1, 1}, {"ZMW2", HAZARD_ZMW2, 0.1, 0.3, 2}, {"ZMW2", HAZARD_ZMW2, 0.1, 0.5, 3},
    {"ZMW2", HAZARD_ZMW2, 0.1, 0.7, 4}, {"ZMW2", HAZARD_ZMW2, 0.1, 0.9, 5},
    {"ZMW3", HAZARD_ZMW3, 1.6, 0.25, 1}, {"ZMW3", HAZARD_ZMW3, 1.0, 0.6, 2}, {"ZMW3", HAZARD_ZMW3, 0.1, 0.8, 3},
    // Z24: speed as given.
    {"Z24", HAZARD_Z24, 0.1, 4.1, 6}, {"Z24", HAZARD_Z24, 2.1, 0.1, 5}, {"Z24", HAZARD_Z24, 0.1, 1.3, 4},
    {"Z24", HAZARD_Z24, 0.1, 0.6, 3}, {"Z24", HAZARD_Z24, 0.1, 0.4, 2}, {"Z24", HAZARD_Z24, 0.1, 0.2, 1},
    {"Z24", HAZARD_Z24, -3.0, 0.2, 1},
    // ZMBRC: speed as given; the speed test of a row holds on its limit.
    {"ZMBRC", HAZARD_ZMBRC, 0.5, 0.3, 1}, {"ZMBRC", HAZARD_ZMBRC, 1.5, 0.3, 2}, {"ZMBRC", HAZARD_ZMBRC, 1.0, 0.5, 2},
    {"ZMBRC", HAZARD_ZMBRC, -1.0, 0.7, 2}, {"ZMBRC", HAZARD_ZMBRC, 1.9, 0.45, 3},
    {"ZMBRC", HAZARD_ZMBRC, 1.67, 0.6, 3}, {"ZMBRC", HAZARD_ZMBRC, 1.7, 0.6, 4}, {"ZMBRC", HAZARD_ZMBRC, 0.4, 1.9, 3},
    {"ZMBRC", HAZARD_ZMBRC, 1.9, 1.2, 4}, {"ZMBRC", HAZARD_ZMBRC, 0.9, 2.4, 4}, {"ZMBRC", HAZARD_ZMBRC, 3.0, 0.9, 5},
    {"ZMBRC", HAZARD_ZMBRC, 0.5, 3.0, 5},
    {"ZQRA", HAZARD_ZQRA, 1.0, 0.4, 1}, {"ZQRA", HAZARD_ZQRA, 0.5, 1.5, 2}, {"ZQRA", HAZARD_ZQRA, 0.7, 1.5, 3},
    {"ZQRA", HAZARD_ZQRA, 1.0, 1.5, 4},
    {"Z41", HAZARD_Z41, 0.9, 0.5, 2}, {"Z41", HAZARD_Z41, 0.9, 0.4, 1}, {"Z41", HAZARD_Z41, 0.1, 1.5, 3},
    {"ZGC1", HAZARD_ZGC1, 0.3, 0.2, 1}, {"ZGC1", HAZARD_ZGC1, 0.5, 0.5, 2}, {"ZGC1", HAZARD_ZGC1, 0.5, 1.1, 3},
    {"ZGC1", HAZARD_ZGC1, 0.5, 1.2, 4},
    {"ZPMH", HAZARD_ZPMH, 0.4, 0.3, 1}, {"ZPMH", HAZARD_ZPMH, 0.6, 0.7, 2}, {"ZPMH", HAZARD_ZPMH, 1.0, 1.0, 3},
    {"ZPMH", HAZARD_ZPMH, 1.0, 2.0, 4}, {"ZPMH", HAZARD_ZPMH, 4.0, 0.1, 5},
    {"ZNZ1", HAZARD_ZNZ1, 5.0, 0.1, 1}, {"ZNZ1", HAZARD_ZNZ1, 0.9, 0.4, 2}, {"ZNZ1", HAZARD_ZNZ1, 1.2, 0.9, 4},
    {"ZNZ1", HAZARD_ZNZ1, 1.0, 0.8, 3},
    // Dry cells: no hazard, except ZUK3 whose dry rating is 0.5.
    {"Z0", HAZARD_Z0, -2.0, 0.5, -1.0}, {"ZUK3", HAZARD_ZUK3, 1.0, 0.0, 1}, {"ZUK3", HAZARD_ZUK3, 0.9, 1.0, 4},
    {"ZMW1", HAZARD_ZMW1, 1.0, -0.1, 0}, {"ZQRA", HAZARD_ZQRA, 1.0, 0.0, 0}, {"Z41", HAZARD_Z41, 1.0, 0.0, 0},
    {"ZGC1", HAZARD_ZGC1, 1.0, 0.0, 0}, {"ZPMH", HAZARD_ZPMH, 1.0, 0.0, 0}, {"ZNZ1", HAZARD_ZNZ1, 1.0, 0.0, 0},
    {"ZMBRC", HAZARD_ZMBRC, 1.0, 0.0, 0}, {"Z24", HAZARD_Z24, 1.0, 0.0, 0}, {"Z8", HAZARD_Z8, 1.0, 0.0, 0},
};
INSTANTIATE_TEST_SUITE_P(Formulas, CategoryTable, ::testing::ValuesIn(kCategories));

// Z1's two limits, met exactly in the build's arithmetic (the differences are exact).
TEST(HazardLibrary, Z1OnItsLimitsIsTwo) {
  const real d = R(0.5);
  for (const real s : {R(2.66667), R(3.33333)}) {
    const real v = s - R(3.33333) * d;
    ASSERT_EQ(v + R(3.33333) * d, s);
    EXPECT_EQ(HAZARD_Z1(&v, &d), R(2)) << s;
  }
}

TEST(HazardLibrary, ThresholdFormulas) {
  const real t = R(0.1);
  struct T {
    double v, d, zpa, zpc, zpi;
  };
  const T cases[] = {{5.0, 0.1, 0, 0, 0},  {0.1, 0.11, 1, 1, 4}, {0.65, 1.0, 2, 4, 4}, {1.0, 0.45, 1, 3, 4},
                     {0.9, 1.0, 3, 4, 4},  {1.5, 1.0, 4, 4, 4},  {3.1, 0.2, 4, 4, 4},  {0.0, 1.3, 4, 4, 4}};
  for (const T& c : cases) {
    const real v = R(c.v), d = R(c.d);
    EXPECT_EQ(HAZARD_ZPA(&v, &d, &t), R(c.zpa)) << c.v << " " << c.d;
    EXPECT_EQ(HAZARD_ZPC(&v, &d, &t), R(c.zpc)) << c.v << " " << c.d;
    EXPECT_EQ(HAZARD_ZPI(&v, &d, &t), R(c.zpi)) << c.v << " " << c.d;
  }
  // ZPC has no category 2 anywhere.
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) {
      const real v = R(0.1 * i), d = R(0.05 * j);
      EXPECT_NE(HAZARD_ZPC(&v, &d, &t), R(2));
    }
}

TEST(HazardLibrary, TmrReadsItsIntegerAndEnergyHead) {
  const std::int32_t on = 100, off = 99;
  struct T {
    double v, d, expected;
  };
  for (const T& c : {T{0.0, 0.0, 1}, T{1.0, 0.2, 2}, T{1.0, 0.25, 3}, T{0.0, 0.31, 3}}) {
    const real v = R(c.v), d = R(c.d);
    EXPECT_EQ(HAZARD_ZTMR(&v, &d, &on), R(c.expected)) << c.v << " " << c.d;
    EXPECT_EQ(HAZARD_ZTMR(&v, &d, &off), R(0));
  }
  // g is 9.81 held as a 4-byte real: d + V^2/2g sits just below 0.3 with it, above with
  // g = 9.81 exactly.
  const double g4 = static_cast<double>(9.81f);
  const double v2 = 2.0 * g4 * (0.3 - 0.2);
  if constexpr (sizeof(real) == 8) {
    const real v = std::sqrt(v2) * (1 - 1e-12), d = 0.2;
    EXPECT_EQ(HAZARD_ZTMR(&v, &d, &on), 2.0);
  }
}

TEST(HazardLibrary, UkRatingsAndDebrisFactors) {
  struct T {
    double v, d;
    std::int32_t formula, land_use;
    double df_in, rating, df_out;
  };
  const T cases[] = {
      {1.0, 0.5, 1, 3, 7.0, 1.25, 7.0},       // formula 1 reads no debris factor
      {1.0, 0.5, 2, 3, 7.0, 1.75, 1.0},       // urban, 0.25 < d <= 0.75: DF 1 written back
      {1.0, 0.2, 2, 4, 7.0, 0.8, 0.5},        // conservative, shallow
      {2.5, 0.2, 2, 1, 7.0, 1.1, 0.5},        // pasture, fast and deep
      {1.0, 0.8, 2, 1, 7.0, 1.7, 0.5},        // pasture, deep
      {1.0, 0.5, 2, 2, 7.0, 1.25, 0.5},       // woodland, middle band
      {1.0, 0.5, 2, 0, 0.25, 1.0, 0.25},      // land use not set: the factor given, kept
  };
  for (const T& c : cases) {
    const real v = R(c.v), d = R(c.d);
    real df = R(c.df_in);
    EXPECT_NEAR(HAZARD_ZUK0(&v, &d, &c.formula, &df, &c.land_use), c.rating, 1e-6) << c.v << " " << c.d;
    EXPECT_NEAR(df, c.df_out, 1e-6);
  }
  // The categories: 2.4 is band 3 of ZUK1 and band 4 of ZUK3.
  const std::int32_t one = 1, not_set = 0;
  struct K {
    double v, d, zuk1;
  };
  for (const K& c : {K{0.9, 1.0, 3}, K{0.0, 0.0, 0}, K{0.0, 0.4, 1}, K{0.0, 0.8, 2}, K{2.0, 1.0, 4}}) {
    const real v = R(c.v), d = R(c.d);
    real df = R(0);
    EXPECT_EQ(HAZARD_ZUK1(&v, &d, &one, &df, &not_set), R(c.zuk1)) << c.v << " " << c.d;
  }
  struct Z2 {
    double v, d, rating, category;
  };
  for (const Z2& c : {Z2{1.0, 0.2, 0.8, 2}, Z2{1.0, 0.25, 0.875, 2}, Z2{1.0, 0.26, 1.39, 3}, Z2{0.0, 0.0, 0.5, 1},
                      Z2{0.5, 0.2, 0.7, 1}, Z2{2.0, 1.0, 3.5, 4}}) {
    const real v = R(c.v), d = R(c.d);
    EXPECT_NEAR(HAZARD_ZUK2(&v, &d), c.rating, 1e-6);
    EXPECT_EQ(HAZARD_ZUK3(&v, &d), R(c.category)) << c.v << " " << c.d;
  }
}

TEST(HazardLibraryDeathTest, InvalidUkFormulaEndsTheProcess) {
  const real v = R(1.0), d = R(1.0);
  const std::int32_t bad = 3, land_use = 0;
  real df = R(0);
  EXPECT_EXIT(HAZARD_ZUK0(&v, &d, &bad, &df, &land_use), ::testing::ExitedWithCode(1),
              "ERROR - Invalid UK Hazard Formula ID specified");
}

TEST(HazardLibrary, ReservedAndIdentityExports) {
  const real v = R(3.0), d = R(2.0);
  for (auto f : {HAZARD_Z25, HAZARD_Z26, HAZARD_Z40, HAZARD_Z43, HAZARD_Z44, HAZARD_Z46, HAZARD_Z47, HAZARD_Z48,
                 HAZARD_Z49, HAZARD_ZNZ2, HAZARD_ZNZ3, HAZARD_ZNZ4, HAZARD_ZNZ5})
    EXPECT_EQ(f(&v, &d), R(0));
  std::string text(30, 'x');
  HAZARD_ROUTINES_ID(text.data(), text.size());
  EXPECT_EQ(text, "Default Hazard Routines       ");
  std::string cut(7, 'x');
  USER_DEFINED_ROUTINES_ID(cut.data(), cut.size());
  EXPECT_EQ(cut, "Default");
  USER_DEFINED_ROUTINES_ID(text.data(), text.size());
  EXPECT_EQ(text, "Default (Empty) Routines      ");
}

}  // namespace
