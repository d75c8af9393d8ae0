// The default coefficients of the weir types: the common values, each type's own, and the
// same tables when filled twice.

#include <gtest/gtest.h>

#include "output_formats/weir_defaults.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

struct WeirType {
  int code;
  double coefficient, t2, t3, t4, t5;
};

TEST(WeirDefaults, EachTypeTakesItsOwnValuesOverTheCommonOnes) {
  of::weir_defaults() = {};
  of::init_hazard_tables();
  const WeirType types[] = {
      {10, 0.75, 1.0, 1.5, 6.992, 0.648}, {11, 0.0, 1.0, 1.5, 2.205, 0.483},   {12, 0.577, 1.0, 1.5, 8.55, 0.556},
      {13, 0.508, 1.0, 1.5, 17.87, 0.59}, {14, 0.55, 1.0, 1.5, 3.0, 0.5},      {15, -1.0, 1.0, 1.5, 6.992, 0.648},
      {16, 0.62, 1.0, 1.5, 2.205, 0.483}, {17, 0.62, 1.0, 1.5, 2.205, 0.483},  {18, 0.63, 1.0, 1.5, 2.205, 0.483},
      {19, -1.0, 1.0, 2.5, 2.205, 0.483}, {20, 0.542, 1.0, 1.5, 21.15, 0.627}, {21, 0.0, 1.0, 1.5, 2.205, 0.483},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const WeirType& w : types) {
      of::WeirDefaults& d = of::weir_defaults();
      EXPECT_EQ((std::vector<double>{d.at(1, w.code), d.at(2, w.code), d.at(3, w.code), d.at(4, w.code),
                                     d.at(5, w.code)}),
                (std::vector<double>{w.coefficient, w.t2, w.t3, w.t4, w.t5}))
          << "code " << w.code << ", pass " << pass;
    }
    of::init_hazard_tables();
  }
}

}  // namespace
}  // namespace kivran::testing
