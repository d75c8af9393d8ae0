#pragma once
// Ordering of ID lists with a duplicate check (the 1D network set-up's IDs).

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::core {

// Text IDs: fills `keys` with the normalised IDs in sorted order and `order` with the
// 1-based positions; duplicates are reported (ERROR 1370) and end the run.
void aorder(int log_unit, const std::vector<std::string>& ids, std::vector<std::string>& keys,
            std::span<std::int32_t> order, bool return_order, std::string_view label, int digits,
            bool located, std::span<const double> x, std::span<const double> y);
void iorder(int log_unit, std::span<const std::int32_t> ids, std::span<std::int32_t> order,
            bool return_order, std::string_view label);
void rorder(int log_unit, std::span<const real> values, std::span<real> sorted,
            std::span<std::int32_t> order, bool return_order, std::string_view label);

}  // namespace kivran::core
