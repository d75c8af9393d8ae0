// The default weir coefficients by weir code.

#include "output_formats/weir_defaults.h"

#include <gtest/gtest.h>

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

// Fills the five weir coefficient tables and compares them with the expected values for codes 10
// to 21, looked up by table number and then weir code.
TEST(WeirDefaults, TablesByCode) {
  of::weir_defaults().reset();
  of::init_weir_defaults();
  of::WeirDefaults& w = of::weir_defaults();
  struct Row {
    int code;
    double t1, t2, t3, t4, t5;
  } rows[] = {
      {10, 0.75, 1, 1.5, 6.992, 0.648}, {11, 1, 1, 1.5, 2.205, 0.483},   {12, 0.577, 1, 1.5, 8.55, 0.556},
      {13, 0.508, 1, 1.5, 17.87, 0.59}, {14, 0.55, 1, 1.5, 3.0, 0.5},     {15, -1, 1, 1.5, 6.992, 0.648},
      {16, 0.62, 1, 1.5, 2.205, 0.483}, {17, 0.62, 1, 1.5, 2.205, 0.483}, {18, 0.63, 1, 1.5, 2.205, 0.483},
      {19, -1, 1, 2.5, 2.205, 0.483},   {20, 0.542, 1, 1.5, 21.15, 0.627}, {21, 0, 1, 1.5, 2.205, 0.483},
  };
  for (int pass = 0; pass < 2; ++pass) {  // a second fill gives the same tables
    for (const Row& r : rows) {
      // The comparison is exact, so the tables have to hold the same doubles as the literals;
      // 0.648 kept in single precision would fail.
      EXPECT_EQ(w.at(1, r.code), r.t1) << r.code;
      EXPECT_EQ(w.at(2, r.code), r.t2) << r.code;
      EXPECT_EQ(w.at(3, r.code), r.t3) << r.code;
      EXPECT_EQ(w.at(4, r.code), r.t4) << r.code;
      EXPECT_EQ(w.at(5, r.code), r.t5) << r.code;
    }
    // No reset comes first, so the second pass reads tables filled over existing values.
    of::init_weir_defaults();
  }
}

}  // namespace
}  // namespace kivran::testing
