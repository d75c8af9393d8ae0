/*
 * Keeps one set of run statistics for the whole program and turns it into output at each
 * mass-balance time. A fetch fills the raw figures from the solver library; a reporting call
 * differences them against the previous record, writes the CSV line, fills the 2D ledger entry,
 * then takes the whole-model balance from the mass-balance writer for the tracking series and the
 * progress line. Releasing the library freezes the figures, so later reports work from the last
 * fetch.
 */
#include "grid_solver_coupling/solver_run_stats.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"
#include "kivran/module_reset.h"
#include "time_step/mass_balance.h"

namespace kivran::grid_solver_coupling {

namespace {
SolverRunStats g_stats;
// Exists for its initialiser, which registers the reset at start-up; g_stats is defined above it
// and so is constructed first.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_stats.reset(); });

// Nearest integer, halves away from zero.
std::int64_t nint(double x) { return static_cast<std::int64_t>(std::llround(x)); }

std::string pct(double x) { return core::edit_f(x, 5, 1) + "%"; }

void fetch() {
  SolverRunStats& s = g_stats;
  if (s.library_released) return;
  // These slots carry the requested cell's indices into the call and are read as counts after it.
  s.counts[0] = s.requested_i;
  s.counts[1] = s.requested_j;
  SolverExchange& x = stepping_exchange();
  if (x.run_stats == nullptr) return;
  if (s.device_loads.size() < 16) s.device_loads.resize(16, 0.0);
  x.run_stats(s.counts.data(), s.raw.data(), s.device_loads.data());
}

}  // namespace

SolverRunStats& solver_run_stats() { return g_stats; }

void release_solver_library() {
  SolverRunStats& s = g_stats;
  if (s.library_released) return;
  // Must come before the flag is set, since fetch returns at once when it is.
  fetch();
  s.library_released = true;
  if (solver_exchange().finalise != nullptr) solver_exchange().finalise();
}

std::string scaled_volume(double v) {
  // Keeps the value inside the 64-bit integer range before it is rounded.
  const double limited = std::clamp(v, -2e18, 2e18);
  std::int64_t n = nint(limited);
  char scale = ' ';
  // Each division truncates, and the scale moves up only while more than five digits remain:
  // 123999 gives 123 with ', 99999999 stays 99999 with ', and 100000000 becomes 100 with ".
  if (std::llabs(n) > 99999) {
    std::int64_t k = n / 1000;
    scale = '\'';
    if (std::llabs(k) > 99999) {
      k = n / 1000000;
      scale = '"';
      if (std::llabs(k) > 99999) {
        k = n / 1000000000;
        scale = '^';
      }
    }
    n = k;
  }
  return core::edit_i(n, 6) + std::string(1, scale);
}

void write_solver_run_stats(int mode, double t) {
  SolverRunStats& s = g_stats;
  if (mode < 0 || mode > 3) {
    core::console_line("Should not be here [iw]. Please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  fetch();
  if (mode != 1 || s.mb_unit <= 0) return;
  const std::array<double, 20>& R = s.raw;
  std::array<double, 20>& C = s.period;
  // The period record measured from the previous record (the run's start state first).
  std::string rec = core::edit_f(t, 14, 3);
  // Entries not differenced below, such as 9 and 10, keep their fetched value.
  C = R;
  C[0] = R[0] - s.previous[0];
  for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15}) C[k] = R[k] - s.previous[k];
  // Moves on only when a record is written, so a fetch in another mode takes nothing out of the
  // next period.
  s.previous = R;
  const double in = C[1] + C[3] + C[5] + C[7] + C[12] + C[14];
  const double out = C[2] + C[4] + C[6] + C[8] + C[13] + C[15];
  // Storage gained less net inflow: a gain of 90 with 100 in and 5 out gives -5, which is -4.762 %
  // of the 105 that passed through.
  const double v_err = C[0] - in + out;
  const double q_me = in + out > 1 ? v_err / (in + out) * 100.0 : 0.0;
  rec += "," + core::edit_i(s.counts[0], 12) + "," + core::edit_i(s.counts[1], 10) + "," + core::edit_i(s.counts[2], 10);
  for (double v : {C[9], C[10] / 3600.0, C[3], C[4], C[5], C[6], C[7], C[8], C[1], C[2], C[12], C[13], C[14], C[15],
                   in - out, C[0], v_err, R[0]})
    rec += "," + core::format_general(v, 14, 7);
  rec += "," + core::edit_f(q_me, 10, 3);
  core::write_unit_line(s.mb_unit, rec);
  // The 2D side of the model's account.
  time_step::Ledger2DEntry& e = time_step::mass_balance_ledger_2d().entries[0];
  time_step::Volumes2D& v = e.sets[0];
  // Clears what the last record left, so volumes not set below are zero.
  v = time_step::Volumes2D{};
  v.ss_in = C[1], v.ss_out = C[2], v.h_in = C[3], v.h_out = C[4];
  v.hx_in = {C[5], C[7]}, v.hx_out = {C[6], C[8]};
  v.sx_in = {C[12], C[14]}, v.sx_out = {C[13], C[15]};
  v.dvol = C[0], v.v_io = in - out, v.v_in_out = in + out, v.v_err = v_err;
  e.total_v = R[0];
  s.cum_v_err += v_err;
  s.cum_in_out += in + out;
  e.cum_v_error = s.cum_v_err;
  e.cum_v_in_out = s.cum_in_out;
  const time_step::MassBalanceResult mb = time_step::write_mass_balance_line(s.mb_combined_unit, s.mb_1d_unit, 1, t);
  // Measured against the larger of total throughput and present volume: an error of 5 with 200
  // through and 1000 stored is 0.5 %.
  const double denominator = std::max(s.cum_in_out, R[0]);
  const double ce = denominator > 1 ? s.cum_v_err / denominator * 100.0 : 0.0;
  // Tracking entries; once full, the last is overwritten.
  int index = 0;
  if (s.count + 1 > s.capacity) {
    if (!s.warned) {
      core::MessageRecord& m = core::message_record();
      core::post_message(0,
                         "WARNING 2239 - Mass balance tracking time-series records exceeded allocated limit of " +
                             std::string(core::trim(core::int_to_text(s.capacity))) + ". Please contact " +
                             std::string(core::kSupportContact) + ".",
                         "If running VELIX adaptive timestepping, can be caused by excessively small timesteps.", {},
                         m.msg_x, m.msg_y);
      s.warned = true;
    }
    s.count = s.capacity;
    index = s.capacity;
  } else {
    // The index is one-based; with a capacity of zero it stays 0 and put stores nothing.
    index = ++s.count;
  }
  auto put = [&](auto& series, double value) {
    using T = typename std::decay_t<decltype(series)>::value_type;
    // A series grows to full capacity on its first entry, with zeros in the slots still to come.
    if (series.size() < static_cast<std::size_t>(s.capacity)) series.resize(static_cast<std::size_t>(s.capacity), T(0));
    if (index >= 1) core::at1(series, index) = static_cast<T>(value);
  };
  put(s.cme, mb.cum_me);
  put(s.dv, mb.dvol);
  put(s.verr, v_err);
  put(s.vin, mb.tot_vol_in);
  put(s.vout, mb.tot_vol_out);
  s.tracking_value = mb.cum_me;
  // The progress line.
  const std::string clock = core::hours_to_hhmmss(static_cast<real>(t));
  std::string line = "SIM: " + clock.substr(clock.size() >= 10 ? clock.size() - 10 : 0) + "    -d" +
                     core::edit_i(s.neg_1d_max, 3) + core::edit_i(s.neg_sx_max, 3);
  s.elapsed = core::wall_clock_seconds() - s.wall_start;
  // Avoids dividing by zero when no wall time has passed.
  const double span = s.elapsed > 0 ? s.elapsed : 1.0;
  // 0D is what 1D and 2D leave over. Their sum is rounded once, so shares of 10.6 and 20.6 print
  // as 69, 11 and 21, which add to 101.
  line = std::string(core::trim(line)) + "    0D" + core::edit_i(100 - nint((s.wall_1d + s.wall_2d) / span * 100), 3) +
         "%  1D" + core::edit_i(nint(s.wall_1d / span * 100), 3) + "%  2D" + core::edit_i(nint(s.wall_2d / span * 100), 3) +
         "%";
  line += "    CE" + pct(mb.cum_me) + pct(mb.cum_me_1d) + pct(ce) + "    Vi" + scaled_volume(mb.tot_vol_in) + " Vo" +
          scaled_volume(mb.tot_vol_out) + " dV" + scaled_volume(mb.dvol);
  both(std::string(core::trim(line)), false);
  if (s.n_devices > 1) {
    // Loads are shown against the busiest device: 40 and 80 print as 50.0% and 100.0%.
    double top = 0;
    for (int k = 0; k < s.n_devices && k < static_cast<int>(s.device_loads.size()); ++k)
      top = std::max(top, s.device_loads[static_cast<std::size_t>(k)]);
    std::string loads = "Relative device loads: ";
    for (int k = 0; k < s.n_devices && k < static_cast<int>(s.device_loads.size()); ++k)
      loads += core::edit_f(top > 0 ? s.device_loads[static_cast<std::size_t>(k)] / top * 100.0 : 0.0, 6, 1) + "%";
    both(loads, false);
  }
  // Cleared once printed, so the next line shows the largest counts since this one.
  s.neg_1d_max = 0;
  s.neg_sx_max = 0;
}

}  // namespace kivran::grid_solver_coupling
