#include "output_formats/weir_defaults.h"

#include "kivran/module_reset.h"

namespace kivran::output_formats {

namespace {

WeirDefaults g_defaults;

struct TypeDefaults {
  int code;
  double coefficient, table3, table4, table5;  // a negative table value keeps the common one
};
constexpr double kKeep = -99999.0;

// SP, W, WB, WC, WD, WO, WR, --, WT, WV, WW. W and the unused code keep a coefficient of 0:
// a W channel always gives its own.
constexpr TypeDefaults kTypes[] = {
    {10, 0.75, kKeep, 6.992, 0.648}, {11, kKeep, kKeep, kKeep, kKeep}, {12, 0.577, kKeep, 8.55, 0.556},
    {13, 0.508, kKeep, 17.87, 0.59}, {14, 0.55, kKeep, 3.0, 0.5},      {15, -1.0, kKeep, 6.992, 0.648},
    {16, 0.62, kKeep, kKeep, kKeep}, {17, 0.62, kKeep, kKeep, kKeep},  {18, 0.63, kKeep, kKeep, kKeep},
    {19, -1.0, 2.5, kKeep, kKeep},   {20, 0.542, kKeep, 21.15, 0.627},
};

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_defaults = WeirDefaults{}; });

}  // namespace

WeirDefaults& weir_defaults() { return g_defaults; }

void init_hazard_tables() {
  WeirDefaults& d = g_defaults;
  for (int code = kFirstWeirCode; code <= kLastWeirCode; ++code) {
    d.at(2, code) = 1.0;
    d.at(3, code) = 1.5;
    d.at(4, code) = 2.205;
    d.at(5, code) = 0.483;
  }
  for (const TypeDefaults& t : kTypes) {
    if (t.coefficient != kKeep) d.at(1, t.code) = t.coefficient;
    if (t.table3 != kKeep) d.at(3, t.code) = t.table3;
    if (t.table4 != kKeep) d.at(4, t.code) = t.table4;
    if (t.table5 != kKeep) d.at(5, t.code) = t.table5;
  }
}

}  // namespace kivran::output_formats
