#pragma once
// What the 1D listings and check layers share in reading the network: the rows of a
// channel's height table, the value of one row, and the items in output order.

#include <cstdint>
#include <span>
#include <vector>

#include "core/numbers.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

// The rows of a channel's height table: its stated row count, else its levels.
inline std::int32_t hw_row_count(const network_reader::Channel1d& c) {
  return c.hw_rows > 0 ? c.hw_rows : static_cast<std::int32_t>(c.hw_level.size());
}

// Row `r` (1-based) of a channel column; 0 past its end.
inline double hw_row(const std::vector<real>& v, std::int32_t r) {
  return r >= 1 && static_cast<std::size_t>(r) <= v.size() ? static_cast<double>(core::at1(v, r)) : 0.0;
}

// The item at each of the n output positions: the given order, table order past its end.
inline std::vector<std::int32_t> output_positions(std::span<const std::int32_t> order, std::size_t n) {
  std::vector<std::int32_t> p;
  p.reserve(n);
  for (std::size_t k = 0; k < n; ++k) p.push_back(k < order.size() ? order[k] : static_cast<std::int32_t>(k + 1));
  return p;
}

}  // namespace kivran::network_outputs
