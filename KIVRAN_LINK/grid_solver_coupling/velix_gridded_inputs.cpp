#include "grid_solver_coupling/velix_gridded_inputs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "classic_solver/stress_grids.h"
#include "control_passes/run_logs.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gridded_inputs/gauge_records.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "kivran/module_reset.h"
#include "time_step/rainfall_grid.h"

namespace kivran::grid_solver_coupling {

namespace {

GriddedInputState g_state;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

void report(int err) {
  if (err == 0) return;
  core::post_message(1, "ERROR 2980 - VELIX terminated the simulation with an ERROR.",
                     "VELIX\tERROR Code (see velix.klf) = " + std::string(core::trim(core::int_to_text(err))));
}

classic_solver::StressGridPair frames(GriddedInputState& g) { return {g.stu0, g.stv0, g.stu1, g.stv1}; }

// The first grid time of the rainfall sequence after `time_h` (a time within two seconds
// before a grid's counts as that grid's, as the sequence itself takes it), or -1 when the
// last grid stays in force from there. Each grid's rain falls over the interval that ends at
// its time, so every run target must stop there: a target past it would spread the grid's
// rate over time that belongs to the next.
double next_rainfall_change(double time_h) {
  const time_step::RainfallGridState& s = time_step::rainfall_grid_state();
  constexpr double kWindow = 2.0 / 3600.0;
  if (s.rf_grid_source == time_step::kRainfallGridMetDesk) {
    const double d = s.rf_fixed_interval;
    return d > 0 ? (std::floor((time_h + kWindow) / d) + 1.0) * d : -1.0;
  }
  const std::vector<double>& times =
      s.rf_grid_source == time_step::kRainfallGridNetcdf ? s.rf_nc_times : s.rf_list_times;
  for (const double t : times)
    if (t > time_h + kWindow) return t;
  return -1.0;
}

}  // namespace

GriddedInputState& gridded_input_state() { return g_state; }

void start_velix_gridded_inputs(int ni, int nj, double start_h) {
  GriddedInputState& g = g_state;
  g.reset();
  g.ni = ni, g.nj = nj;
  const std::size_t n = static_cast<std::size_t>(std::max(ni, 0)) * static_cast<std::size_t>(std::max(nj, 0));
  CouplingRun& r = coupling_run();
  if (r.rain_on) {
    g.rain.assign(n, real(0));
    time_step::start_rainfall_grids();
    r.next_rain = std::max(next_rainfall_change(start_h - 1.0 / 3600.0), start_h);
  }
  if (r.stress_on) {
    for (auto* f : {&g.stu0, &g.stv0, &g.stu1, &g.stv1}) f->assign(n, real(0));
    classic_solver::update_tau_grids(start_h, true, gridded_inputs::stress_state().stress_times, g.stress, frames(g),
                                     classic_solver::stress_grid_loader(control_passes::run_logs().log_unit));
    r.stress_time = g.stress.next_time;
  }
}

int velix_send_gridded_inputs(double time_s, bool both_frames) {
  GriddedInputState& g = g_state;
  CouplingRun& r = coupling_run();
  SolverExchange& x = solver_exchange();
  const int log = control_passes::run_logs().log_unit;
  int err = 0;
  if (r.rain_on && !g.rain.empty()) {
    // The grid in force up to the target: its rain falls over the interval that ends there.
    const double at = (time_s - 1.0) / 3600.0;
    time_step::rainfall_grid(log, at, g.rain, r.next_rain, true);
    // The sequence learns its next time only from a call close before it; a target between
    // grid times (an output time) must still stop at the next one.
    if (const double next = next_rainfall_change(at); next > 0) r.next_rain = next;
    if (time_step::rainfall_grid_state().rf_new_grid && x.set_gridded_rainfall != nullptr) {
      x.set_gridded_rainfall(g.rain.data(), &err);
      report(err);
    }
  }
  if (r.stress_on && !g.stu0.empty()) {
    g.stress.new_grid = false;
    classic_solver::update_tau_grids(time_s / 3600.0, false, gridded_inputs::stress_state().stress_times, g.stress,
                                     frames(g), classic_solver::stress_grid_loader(log));
    r.stress_time = g.stress.next_time;
    auto send = [&](double t_h, std::vector<real>& tx, std::vector<real>& ty) {
      if (x.set_gridded_shear_stress == nullptr) return;
      real t = static_cast<real>(t_h * 3600.0);
      x.set_gridded_shear_stress(&t, tx.data(), ty.data(), &err);
      report(err);
    };
    if (both_frames) {
      send(g.stress.previous_time, g.stu0, g.stv0);
      send(g.stress.next_time, g.stu1, g.stv1);
    } else if (g.stress.new_grid) {
      send(g.stress.next_time, g.stu1, g.stv1);
    }
  }
  return err;
}

}  // namespace kivran::grid_solver_coupling
