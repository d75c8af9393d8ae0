/*
 * Writes one console line for a cell on the wave branch: its new C, then i and j.
 */
#include "classic_solver/chezy.h"

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::classic_solver {

void report_wave_chezy(double c, int i, int j) {
  core::console_line(" Setting chezy c= " + core::format_shortest(c) + " " + std::to_string(i) + " " +
                     std::to_string(j));
}

}  // namespace kivran::classic_solver
