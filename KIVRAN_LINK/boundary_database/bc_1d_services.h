#pragma once
// Services of other parts of the engine that the 1D boundary reader and the plot detail
// reader call: the table routines, the automatic initial water level, rainfall losses and the
// 1D abort. Start-up installs them; a service that is needed but not installed ends the run
// with a numbered message naming it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::boundary_database {

struct Bc1dServices {
  // Prepares a table's coefficient columns (slope, c1, c2); clears `spline` for short tables.
  void (*interp_table)(std::span<const real> x, std::span<const real> y, std::span<real> slope, std::span<real> c1,
                       std::span<real> c2, std::span<real> work, std::int32_t n, bool& spline) = nullptr;
  // The value of a prepared table at x, searching from segment `hint`.
  real (*interp_curve)(real x, int& hint, std::span<const real> xs, std::span<const real> ys,
                       std::span<const real> slope, std::span<const real> c1, std::span<const real> c2,
                       std::int32_t n, bool spline) = nullptr;
  void (*set_auto_iwl)(real level) = nullptr;
  // Initial and continuing losses on depths per interval; moves times to interval middles.
  void (*check_rainfall_start)(real initial_loss, real continuing_loss, std::int32_t n, std::span<real> depths,
                               std::span<real> times, std::span<real> losses) = nullptr;
  // Writes the text as an error and ends the run.
  void (*jolda_abort)(std::string_view text) = nullptr;
  void reset() { *this = Bc1dServices{}; }
};
Bc1dServices& bc_1d_services();

// Ends the run: "ERROR 1018 - Not available in this build: " and the service's name.
[[noreturn]] void missing_service(std::string_view name);
// The 1D abort through its hook; without one, the 1D fatal exit of structure_hydraulics.
[[noreturn]] void jolda_abort(std::string_view text);

}  // namespace kivran::boundary_database
