#include "output_formats/weir_defaults.h"

#include "kivran/module_reset.h"

namespace kivran::output_formats {

namespace {

WeirDefaults g_weirs;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_weirs.reset(); });

constexpr double kNotSet = 1e30;  // keeps the value of the first step

struct WeirRow {
  int code;
  double cd, exponent, sub_a, sub_b;
};
// W (11) takes the coefficient of its weir factor 1 (a broad crest: 0.288 C g gives 1.7 sqrt(h) as
// its speed), so that one left blank still passes water; WO (15) and WV (19) have theirs
// computed or given.
constexpr WeirRow kRows[] = {
    {10, 0.75, kNotSet, 6.992, 0.648},  {11, 1.0, kNotSet, kNotSet, kNotSet},
    {12, 0.577, kNotSet, 8.55, 0.556},  {13, 0.508, kNotSet, 17.87, 0.59},
    {14, 0.55, kNotSet, 3.0, 0.5},      {15, -1.0, kNotSet, 6.992, 0.648},
    {16, 0.62, kNotSet, kNotSet, kNotSet}, {17, 0.62, kNotSet, kNotSet, kNotSet},
    {18, 0.63, kNotSet, kNotSet, kNotSet}, {19, -1.0, 2.5, kNotSet, kNotSet},
    {20, 0.542, kNotSet, 21.15, 0.627},
};

}  // namespace

WeirDefaults& weir_defaults() { return g_weirs; }

void init_weir_defaults() {
  WeirDefaults& w = g_weirs;
  for (int code = kFirstWeirCode; code <= kLastWeirCode; ++code) {
    w.at(2, code) = 1.0;
    w.at(3, code) = 1.5;
    w.at(4, code) = 2.205;
    w.at(5, code) = 0.483;
  }
  for (const WeirRow& r : kRows) {
    if (r.cd != kNotSet) w.at(1, r.code) = r.cd;
    if (r.exponent != kNotSet) w.at(3, r.code) = r.exponent;
    if (r.sub_a != kNotSet) w.at(4, r.code) = r.sub_a;
    if (r.sub_b != kNotSet) w.at(5, r.code) = r.sub_b;
  }
}

}  // namespace kivran::output_formats
