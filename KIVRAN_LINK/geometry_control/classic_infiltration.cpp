/*
 * Prints the Green-Ampt warning with the last correction to eight decimals, padded to 16
 * characters; the caller then carries on.
 */
#include "geometry_control/classic_infiltration.h"

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::geometry_control {

void report_green_ampt_not_converged(double last_correction) {
  core::console_line("WARNING 2302 - Green Ampt solution may not have converged [" +
                     core::pad_left(core::format_fixed(last_correction, 8), 16) + "].");
}

}  // namespace kivran::geometry_control
