#pragma once
// The default coefficients of each weir type, filled once before the 1D network is read; a
// weir channel that gives none of its own takes them.

#include <array>

namespace kivran::output_formats {

inline constexpr int kFirstWeirCode = 10, kLastWeirCode = 21;

// Five tables of the weir types 10 ("SP") to 21: the discharge coefficient, then the further
// parameters of the weir hydraulics.
struct WeirDefaults {
  std::array<std::array<double, kLastWeirCode - kFirstWeirCode + 1>, 5> tables{};
  // Table t (1-5) at weir code (10-21).
  double& at(int table, int code) {
    return tables[static_cast<std::size_t>(table - 1)][static_cast<std::size_t>(code - kFirstWeirCode)];
  }
};
WeirDefaults& weir_defaults();

// Fills the tables; calling it again gives the same tables.
void init_hazard_tables();

}  // namespace kivran::output_formats
