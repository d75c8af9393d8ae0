#include "network_setup/jolda_timestep.h"

#include <cmath>
#include <string>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::network_setup {

namespace {

constexpr double kStepTolerance = 1e-4;

std::string r(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

}  // namespace

std::int32_t whole_steps(double span, double step) {
  const double q = span / step;
  const auto n = static_cast<std::int32_t>(q);
  if (span - n * step < kStepTolerance) return static_cast<std::int32_t>(std::lround(q));
  return n + 1;
}

TimestepResult reconcile_1d_timestep(const TimestepCall& c) {
  TimestepResult out;
  double step = c.specified;
  if (c.solver_select != 1) {
    if (c.gpu_solver) {
      out.timestep = step;
      return out;
    }
    if (step < 1e-7) {
      step = 0.5 * c.smallest_2d;
      core::post_message(1, "Maximum 1D Timestep == " + r(step) +
                                "  ! 1D maximum timestep not specified - set to half the starting 2D timestep.");
    } else {
      core::post_message(1, "Maximum 1D Timestep = " + r(step));
    }
    out.timestep = step;
    return out;
  }
  if (step < 1e-7) {
    step = c.smallest_2d / static_cast<double>(std::max<std::int32_t>(c.link_iterations, 1));
    core::post_message(1, "1D Timestep == " + r(step) +
                              "  ! set to the smallest timestep of the 2D domains divided by Number 2D2D Link "
                              "Iterations == " +
                              std::string(core::trim(core::int_to_text(c.link_iterations))));
  } else if (step > c.smallest_2d) {
    core::post_message(0, "WARNING 1298 - 1D timestep must be less than or equal to smallest timestep from the 2D domains",
                       "1D timestep reset to smallest 2D timestep of " + r(c.smallest_2d) + " seconds.");
    step = c.smallest_2d;
  }
  const bool current = !c.level.pre(2016);  // PRE 2017 and newer
  if (current) step = c.smallest_2d / whole_steps(c.smallest_2d, step);
  out.iterations = whole_steps(c.largest_2d, step);
  if (!current) step = c.largest_2d / out.iterations;
  out.timestep = step;

  core::post_message(1,
                     "Specified 1D Timestep = " + r(c.specified) + "   Minimum 2D Timestep = " + r(c.smallest_2d) +
                         "   Maximum 2D Timestep = " + r(c.largest_2d) +
                         "   Iterations = " + std::string(core::trim(core::int_to_text(out.iterations))) + "   Adopted 1D Timestep = " + r(step),
                     "Timestep (1D) == " + r(step));

  if (current) {
    // Measured against the nearest multiple: the quotient of two steps that divide exactly
    // can fall a hair below the whole number in doubles (1.2 / 0.2).
    bool bad = false;
    for (std::size_t d = 0; d < c.domain_timesteps.size(); ++d) {
      const double t = c.domain_timesteps[d];
      if (std::abs(t - step * std::round(t / step)) <= kStepTolerance) continue;
      const std::string n = std::string(core::trim(core::int_to_text(static_cast<std::int32_t>(d + 1))));
      core::post_message(0, "ERROR 1299 - 1D timestep is not a multiple of timestep for Domain " + n + ".",
                         "1D Timestep = " + r(step), "2D Timestep Domain " + n + " = " + r(t));
      bad = true;
    }
    if (bad) core::gis_exits();
  }
  return out;
}

}  // namespace kivran::network_setup
