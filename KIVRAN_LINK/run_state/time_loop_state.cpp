/*
 * Holds the time loop's one record, built on first use and reset with the other modules, and
 * copies the mass balance account into the run totals.
 */
#include "run_state/time_loop_state.h"

#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "time_step/mass_balance.h"

namespace kivran::run_state {

TimeLoop& time_loop() {
  static TimeLoop loop;
  return loop;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { time_loop().reset(); });
}  // namespace

void fill_account_volumes(RunVolumeTotals& v) {
  const time_step::MassBalanceCombined& c = time_step::mass_balance_combined();
  // Bounded by the shorter of volume_start and cum_in; the single initial volume goes into each
  // entry filled.
  for (std::size_t e = 0; e < v.volume_start.size() && e < c.cum_in.size(); ++e) {
    v.volume_start[e] = c.initial_tot_vol;
    v.volume_end[e] = c.tot_vol[e];
    v.volume_in[e] = c.cum_in[e];
    v.volume_out[e] = c.cum_out[e];
    v.volume_error[e] = c.cum_err[e];
  }
}

std::string run_time_text(double hours) { return core::hours_to_hhmmss(static_cast<real>(hours)); }

}  // namespace kivran::run_state
