#pragma once
// What the 1D boundary reader reaches above its folder: the rainfall losses of the gridded
// inputs, installed at start-up. A service that is needed but missing ends the run with
// ERROR 0090 naming it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

struct Bc1dServices {
  // Initial and continuing losses on depths per interval; moves times to interval middles.
  void (*check_rainfall_start)(real initial_loss, real continuing_loss, std::int32_t n, std::span<real> depths,
                               std::span<real> times, std::span<real> losses) = nullptr;
  void reset();
};
Bc1dServices& bc_1d_services();
KIVRAN_SERVICES(bc_1d_services, check_rainfall_start)

// The 1D fatal exit of structure_hydraulics.
[[noreturn]] void jolda_abort(std::string_view text);

}  // namespace kivran::boundary_database
