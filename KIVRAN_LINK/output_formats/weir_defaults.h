#include "core/numbers.h"
#pragma once
// The default coefficients of the 1D weir types, filled once before the 1D network is read
// and copied into every weir channel that does not give its own.

#include <array>

namespace kivran::output_formats {

inline constexpr int kFirstWeirCode = 10;  // SP
inline constexpr int kLastWeirCode = 21;
inline constexpr int kWeirTables = 5;

// Five tables by weir code 10..21: 1 discharge coefficient, 2 height factor, 3 exponent,
// 4 and 5 the submergence curve's a and b.
struct WeirDefaults {
  std::array<std::array<double, kLastWeirCode - kFirstWeirCode + 1>, kWeirTables> table{};
  // 1-based table, weir code.
  double& at(int table_no, int code) {
    return core::at1(table, table_no)[static_cast<std::size_t>(code - kFirstWeirCode)];
  }
  void reset() { *this = WeirDefaults{}; }
};
WeirDefaults& weir_defaults();

void init_weir_defaults();

}  // namespace kivran::output_formats
