#include "gridded_inputs/rainfall_excess.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"

namespace kivran::gridded_inputs {

void rainfall_excess(real initial_loss, real continuing_loss, std::int32_t n, std::span<real> depths,
                     std::span<real> times, std::span<real> losses) {
  const auto rows = static_cast<std::size_t>(std::max<std::int32_t>(n, 0));
  if (rows < 2 || depths.size() < rows || times.size() < rows || losses.size() < rows) {
    // Nothing to place the first time against: the table stays as given.
    if (rows >= 1 && !depths.empty() && depths[0] != real(0))
      core::post_message(1, "WARNING 1049 - First rainfall value must be zero.");
    return;
  }
  if (depths[0] != real(0)) core::post_message(1, "WARNING 1049 - First rainfall value must be zero.");
  if (continuing_loss >= real(0)) std::fill_n(losses.begin(), rows, continuing_loss);
  real left = initial_loss;
  for (std::size_t k = 1; k < rows; ++k) {
    const real r = depths[k];
    const real dt = times[k] - times[k - 1];
    const real q = losses[k];
    real excess = 0;
    if (left > real(0)) {
      left -= r;
      // The continuing loss acts only on the part of the interval after the initial loss is met.
      if (left < real(0)) excess = std::max(std::abs(left) - q * dt * std::abs(left) / r, real(0));
    } else {
      excess = std::max(r - q * dt, real(0));
    }
    depths[k] = excess;
  }
  const real t1 = times[0], t2 = times[1];
  for (std::size_t k = rows - 1; k >= 1; --k) times[k] = (times[k] + times[k - 1]) / real(2);
  times[0] = t1 - (t2 - t1) / real(2);
}

}  // namespace kivran::gridded_inputs
