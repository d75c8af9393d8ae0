#include "grid_solver_coupling/coupling_step.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/not_available.h"
#include "core/exit_state.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "grid_solver_coupling/velix_handover.h"
#include "kivran/module_reset.h"

namespace kivran::grid_solver_coupling {

namespace {
CouplingRun g_run;

void write_run_time_line_now(double since_start, double wall_1d, double wall_2d) {
  core::write_run_time_line(g_run.t, since_start, wall_1d, wall_2d);
}

CouplingStepServices own_step_services() {
  CouplingStepServices s;
  s.pause_prompt = &core::pause_simulation;
  s.write_run_time_line = &write_run_time_line_now;
  return s;
}

CouplingStepServices g_services = own_step_services();
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_run.reset();
  g_services.reset();
});

constexpr double kReached = 0.001;  // s: a target this close counts as reached
constexpr double kSameStep = 1e-6;  // s: an advance this close to the 1D step is that step

std::string itxt(int v) { return std::string(core::trim(core::int_to_text(v))); }

std::int64_t time_of_day_second() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The earliest of the next output and the events due after t (the mass-balance time among
// them unless left out).
double target_of(CouplingRun& r, bool with_mass_balance = true) {
  // An event time within a rounding of the time reached is the one just reached: the
  // exchanges arrive at it as a sum of steps, a hair short of the hours times 3600, and
  // taken as still ahead it would be a target of no advance for ever (the last rainfall
  // grid's time, which no later grid time replaces).
  const double now = 3600.0 * r.t + kReached;
  const auto ahead = [&](double hours) { return 3600.0 * hours > now; };
  double b = r.next_write_time;
  if (r.rain_on && ahead(r.next_rain)) b = std::min(b, r.next_rain);
  double T = 3600.0 * b;
  if (r.restart_on) T = std::min(T, 3600.0 * r.restart_time);
  if (r.stress_on && ahead(r.stress_time)) T = std::min(T, 3600.0 * r.stress_time);
  if (r.pause_on) T = std::min(T, 3600.0 * r.next_pause);
  if (r.sample_times_on && ahead(r.next_sample)) T = std::min(T, 3600.0 * r.next_sample);
  // The mass-balance records stand at their own interval, as the run summary states it, not
  // at whichever output came next.
  if (with_mass_balance && r.mb_on && r.mb_interval > 0 && ahead(r.mb_next)) T = std::min(T, 3600.0 * r.mb_next);
  // The library stops at the control file's end time; the guard past it only lets the main
  // loop see that the run is over.
  T = std::min(T, 3600.0 * (r.end_time - r.guard_step));
  return T;
}

// Steps 5.6 and 6.8: the statistics record when the mass-balance time has come.
void mass_balance_due(CouplingRun& r, double advance, bool direct, real* a, std::int32_t* ia, double* d) {
  // The run's end closes the account even between mass-balance times, so that the records
  // hold the whole run.
  const bool at_end = r.t >= r.end_time - r.guard_step - kReached / 3600.0 && r.mb_interval > 0 &&
                      r.mb_next - r.mb_interval < r.t - kReached / 3600.0;
  if (!r.mb_on || !(r.mb_next < r.t + advance / 7200.0 || at_end)) return;
  // One record for the times passed: the next is the first still ahead, so that a call that
  // made no progress writes no second record of the same time.
  r.mb_next += r.mb_interval;
  while (r.mb_interval > 0 && r.mb_next < r.t + 0.5 * r.guard_step) r.mb_next += r.mb_interval;
  SolverRunStats& s = solver_run_stats();
  if (r.host && !direct && ia != nullptr) s.requested_i = ia[1], s.requested_j = ia[2];
  write_solver_run_stats(1, r.t);
  if (r.host) {
    if (ia != nullptr) ia[4] = s.counts[3];
    if (a != nullptr) a[0] = static_cast<real>(s.raw[11]);
    if (!direct) {
      if (a != nullptr) a[1] = static_cast<real>(s.tracking_value);
      if (d != nullptr) {
        const auto& C = s.period;
        d[0] = C[1] + C[3] + C[5] + C[7];
        d[1] = C[2] + C[4] + C[6] + C[8];
        d[2] = C[0] - s.c0_at_start;
      }
    }
  }
  s.elapsed = core::wall_clock_seconds() - s.wall_start;
  if (direct) s.wall_1d = 0;
  if (g_services.write_run_time_line) g_services.write_run_time_line(s.elapsed, s.wall_1d, s.wall_2d);
}

// Step 6.13: the 1D network over the exchange's advance a in m sub-steps; false when it
// became unstable (the stop flag is then set).
bool step_1d(CouplingRun& r, int n, double a, logical4& stop) {
  int m = 1;
  double dt1 = a;
  // The targets are hours times 3600, so an exchange that ends on one can pass the 1D step by
  // a rounding: that is the step itself, not two half steps.
  if (n == 1 && a > r.time_step_1d + kSameStep && r.time_step_1d > 0) {
    m = static_cast<int>(a / r.time_step_1d) + 1;
    dt1 = a / m;
  }
  if (dt1 < 1e-6) {
    core::post_message(0, "WARNING 3992 - VELIX Solver timestep close to zero - skipping 1D calculations." +
                              core::edit_f(a, 10, 6) + core::edit_f(r.solver_time, 12, 4) + core::edit_f(r.target, 12, 4));
    return true;
  }
  core::need(g_services.jolda_step, "The 1D network's step on the grid solver is");
  SolverRunStats& s = solver_run_stats();
  const double w0 = core::wall_clock_seconds();
  r.new_2d.resize(static_cast<std::size_t>(std::max(r.n_domains, 1)), false);
  r.weights_2d.resize(r.new_2d.size(), 0.0);
  auto unstable = [&](int status) {
    if (status != 1) return false;
    core::post_message(2, "ERROR 2203 - 1D KIVRAN (JOLDA) domain unstable.");
    stop = kTrue4;
    return true;
  };
  for (int k = 1; k <= m; ++k) {
    std::fill(r.weights_2d.begin(), r.weights_2d.end(), (2.0 * k - 1.0) / (2.0 * m));
    if (unstable(g_services.jolda_step(false, false, true, dt1, false, r.restart_1d, 0.0))) return false;
    std::fill(r.new_2d.begin(), r.new_2d.end(), false);
    std::fill(r.weights_2d.begin(), r.weights_2d.end(), static_cast<double>(k) / m);
    const int status =
        g_services.jolda_step(false, false, false, dt1, r.restart_1d_request, r.restart_1d, r.restart_time - r.restart_interval);
    r.restart_1d_request = false;
    if (unstable(status)) return false;
  }
  s.wall_1d += core::wall_clock_seconds() - w0;
  return true;
}

}  // namespace

CouplingRun& coupling_run() { return g_run; }
CouplingStepServices& coupling_step_services() { return g_services; }
void CouplingStepServices::reset() { *this = own_step_services(); }

void write_running_summary_if_due(CouplingRun& r, double advance) {
  if (r.summary_interval <= 0) return;
  const std::int64_t now = time_of_day_second();
  if (now - r.last_summary_second <= r.summary_interval) return;
  r.last_advance = advance;
  core::need(g_services.write_summary_file, "The run's summary file is")("RUNNING");
  r.last_summary_second = now;
}

void build_restart_names(CouplingRun& r, double t) {
  const std::string base(core::trim(r.restart_base));
  if (!r.restart_include_time) {
    r.restart_2d = base;
    return;
  }
  std::string text = core::time_to_text(t, "HHHH:MM:SS", '_');
  if (r.end_time < 999.9 && text.size() >= 12) text = text.substr(3, 9);
  const std::string stem = core::path_folder(base) + "krf/" + core::file_stem(base) + "_" + std::string(core::trim(text));
  r.restart_2d = core::path_native_separators(stem + ".krf");
  r.restart_1d = core::path_native_separators(stem + ".jrf");
}

int velix_run_to_time(CouplingRun& r, double& advance) {
  SolverExchange& x = stepping_exchange();
  double t_max = 0;
  int err = 0;
  if (r.po_values.empty()) r.po_values.assign(1, 0.0);
  x.run_model(&r.solver_time, r.po_values.data(), &t_max, &advance, &err);
  if (err != 0)
    core::post_message(1, "ERROR 2980 - VELIX terminated the simulation with an ERROR.",
                       "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
  r.last_max_rise = t_max / 3600.0;
  return err;
}

void velix_write_restart(const std::string& name) {
  const std::string n(core::trim(name));
  // The opener makes the folders the library's writer expects.
  int unit = 0;
  core::open_unit(unit, "O ", n, 0);
  core::close_unit(unit);
  std::string buf = n;
  int err = 0;
  stepping_exchange().save_restart(buf.data(), &err, buf.size());
  if (err != 0) {
    core::post_message(1, "ERROR 2670 - Failed to write VELIX restart file: " + n,
                       "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
    gis::gisExits();
  }
  both("VELIX Restart file written: " + n, false);
}

// The evaluation groups' values pulled from the library after an exchange and handed on.
void update_evaluation_groups(CouplingRun& r) {
  if (r.eval_groups >= 1) {
    r.group_values.assign(static_cast<std::size_t>(r.eval_groups), real(0));
    r.group_ints.assign(static_cast<std::size_t>(r.eval_groups), 0);
    stepping_exchange().pull_eval_groups(r.group_values.data(), r.group_ints.data());
    if (g_services.update_groups) g_services.update_groups(r.group_values, r.group_ints, r.solver_time);
  } else if (g_services.update_groups) {
    // Without groups the update still runs: the network's structure maxima follow it.
    r.group_values.clear();
    r.group_ints.clear();
    g_services.update_groups(r.group_values, r.group_ints, r.solver_time);
  }
}

// The end of a call: a stall across calls, the pulls, the time handed back, the restart
// files, the next pause and the interrupt, or the report of a run that stopped.
void finish_call(CouplingRun& r, double& t_arg, double t_before, double advance, bool finish_only,
                 logical4& stop, logical4& done) {
  // A second call in a row that ends where the last began cannot reach the target.
  // The library holds at the end of the simulation (its last plot-output time): the run is
  // complete there, not stalled, and the loop ends on the guarded end time.
  const bool at_end = r.solver_time >= 3600.0 * (r.end_time - r.guard_step) - kReached;
  if (!is_true(stop) && !is_true(done) && !(r.solver_time > t_before) && !at_end) {
    if (++r.stalled_calls >= 2) {
      core::post_message(1, "ERROR 2982 - VELIX Solver did not advance the simulation from time " +
                                core::format_shortest(r.solver_time) + " s.");
      stop = kTrue4;
    }
  } else {
    r.stalled_calls = 0;
  }
  if (!finish_only && g_services.end_of_call_pulls) g_services.end_of_call_pulls();
  r.t = r.solver_time / 3600.0;
  if (r.eam_period > 0 && r.t >= r.eam_start && r.t - r.last_max_rise > r.eam_period) {
    r.terminated = true;
    r.termination_time = r.t;
    t_arg = r.end_time + r.guard_step;
  } else {
    t_arg = at_end && !(r.solver_time > t_before) ? r.end_time : r.t;
  }
  if (!is_true(stop)) {
    if (r.restart_on && r.restart_time < r.t + 0.5 * r.guard_step) {
      r.restart_time = r.t;
      build_restart_names(r, r.t);
      velix_write_restart(r.restart_2d);
      r.restart_1d_request = true;
      if (r.restart_interval > 0.001)
        r.restart_time += r.restart_interval;
      else
        r.restart_on = false;
    }
    if (r.pause_on && r.next_pause < r.t + 0.5 * r.guard_step) r.pause_request = true;
    if (r.interrupt && !is_true(done)) {
      done = kTrue4;
      core::post_message(0, "VELIX simulation interrupted by User.");
    }
    r.last_advance = advance;
  } else {
    const std::string when = core::need(g_services.time_text, "The time-step display is")();
    core::post_message(1, "ERROR 2980 - VELIX simulation unstable or terminated with an ERROR after time " +
                              std::string(core::trim(when)) + ".");
  }
}

void solver_s4c(double& t_arg, real* a, std::int32_t* ia, logical4* l, double* d, logical4& stop, logical4& done) {
  CouplingRun& r = g_run;
  SolverRunStats& s = solver_run_stats();
  const int log = control_passes::run_logs().log_unit;
  // The pause asked for at the end of the last call.
  if (r.pause_request) {
    both("Creating a simulation pause at time " + core::edit_f(r.t, 12, 3), false);
    if (g_services.pause_prompt) g_services.pause_prompt();
    if (r.pause_interval > 0.001) r.next_pause += r.pause_interval;
    else r.pause_on = false;
    r.pause_request = false;
  }
  const double T = r.target = target_of(r);
  double advance = 0;
  bool exchanged = false, host_step_taken = false;
  const double t_before = r.solver_time;
  auto gridded = [&](double time_s) {
    if (!(r.rain_on || r.stress_on)) return 0;
    return core::need(g_services.send_gridded_inputs, "Gridded rainfall and stress on the grid solver are")(
        time_s, false);
  };
  const bool direct = !r.host && !r.has_1d && r.eval_groups < 1;
  bool finish_only = false;
  if (direct) {
    // One run call to the target.
    both("VELIX Solver at time" + core::edit_f(r.t, 12, 3), false);
    const double w0 = core::wall_clock_seconds();
    gridded(T);
    bool ran = false;
    while (!is_true(stop) && r.solver_time < T - kReached) {
      ran = true;
      const double from = r.solver_time;
      r.solver_time = T;
      if (velix_run_to_time(r, advance) != 0) {
        r.next_write_time = r.solver_time / 3600.0;
        stop = kTrue4;
        break;
      }
      if (!(r.solver_time > from)) {
        // A library that reports no progress would hold the loop here for ever.
        core::post_message(1, "ERROR 2982 - VELIX Solver did not advance the simulation from time " +
                                  core::format_shortest(from) + " s.");
        stop = kTrue4;
        break;
      }
      // The library returns within seconds however far the target: a stop asked for in
      // between ends the run where it stands.
      if (core::poll_user_interrupt()) {
        r.interrupt = true;
        break;
      }
    }
    if (!ran) r.solver_time = T;
    s.wall_2d += core::wall_clock_seconds() - w0;
    r.t = r.solver_time / 3600.0;
    mass_balance_due(r, advance, true, a, ia, d);
  } else {
    // Exchanges with the 1D network, the host and the evaluation groups.
    const bool host_single = r.host && l != nullptr && is_true(l[15]);
    const double host_target = host_single && a != nullptr ? 3600.0 * t_arg + a[14] : 0.0;
    int still = 0;  // exchanges in a row that advanced nothing
    // The rainfall grid in force up to the target, as on the direct path: the target never
    // passes a grid time, so one grid serves every exchange of this call (the sends after
    // each exchange then only confirm it).
    const bool send_failed = !(r.solver_time >= T - kReached) && !host_single && gridded(T) != 0;
    if (send_failed) {
      r.next_write_time = r.solver_time / 3600.0;
      stop = kTrue4;
    }
    if (!(r.solver_time >= T - kReached) && !send_failed) {
      while (!is_true(done)) {
        if (host_step_taken) break;
        exchanged = true;
        if (r.has_1d) {
          core::need(g_services.push_links, "The 1D/2D link exchange on the grid solver is")();
        }
        const double w0 = core::wall_clock_seconds();
        int n = 0, err = 0;
        double ea = 0;
        const double a15 = a != nullptr ? static_cast<double>(a[14]) : 0.0;
        double limit = 0;
        if (!r.host) limit = r.has_1d ? r.time_step_1d : std::max(a15, 0.5 * r.time_step_2d);
        else {
          limit = std::max(a15, 0.5 * r.time_step_2d);
          if (r.has_1d && r.time_step_1d < limit) limit = r.time_step_1d;
        }
        if (host_single) {
          r.solver_time = host_target;
          advance = 0;
          err = velix_run_to_time(r, advance);
          n = 1, ea = advance;
        } else if (limit <= 0) {
          // A step limit of nothing would repeat the exchange without end.
          core::post_message(1, "ERROR 2981 - VELIX coupling step limit of " +
                                    core::format_shortest(limit) +
                                    " s cannot advance the simulation.",
                             "Check the 1D and 2D time steps.");
          stop = kTrue4;
          break;
        } else {
          // A mass-balance time that no other event shares stops the library for its record,
          // not the exchange: the exchange goes on towards the end of the network's step, so
          // that the network's steps (and what a pump or a control makes of them) are those of
          // a run without the record. When the time is not one of the library's plot-output
          // times, the library shortened its last step to stop there: that step is then no
          // measure of the next, and the exchange goes on to the end of the network's step.
          const double from = r.solver_time;
          const bool record_only = !r.host && r.has_1d && target_of(r, false) > T + kReached;
          const bool cut_short =
              !(r.sample_interval > 0) ||
              std::fabs(std::remainder(T - 3600.0 * r.next_sample, 3600.0 * r.sample_interval)) > kReached;
          double Tx = T;
          for (;;) {
            r.solver_time = Tx;
            double step = -1;
            err = velix_run_to_time(r, step);
            if (err != 0) break;
            if (r.sync_1d == 1) {
              n = 1, ea = step;
              break;
            }
            if (step < 1e-6) {
              n = std::max(n, 1);
              break;
            }
            ++n;
            ea += step;
            if (record_only && Tx == T && !(r.solver_time < T - kReached) && ea < limit - kSameStep &&
                n < r.max_steps_per_exchange) {
              r.t = r.solver_time / 3600.0;
              mass_balance_due(r, step, false, a, ia, d);
              Tx = cut_short ? std::min(target_of(r), from + limit) : target_of(r);
              if (!(Tx > r.solver_time + kReached)) break;
              if (cut_short) continue;
            }
            if (n >= r.max_steps_per_exchange || ea + step >= limit) break;
          }
        }
        // 6.5
        s.wall_2d += core::wall_clock_seconds() - w0;
        if (err != 0) {
          r.next_write_time = r.solver_time / 3600.0;
          stop = kTrue4;
          break;
        }
        // 6.6
        if (gridded(r.solver_time) != 0) {
          r.next_write_time = r.solver_time / 3600.0;
          stop = kTrue4;
          break;
        }
        // 6.7-6.8
        r.t = r.solver_time / 3600.0;
        advance = ea;
        // The run's last record waits for the network's step over the last exchange (6.13), or
        // what the network booked over it would never reach the account.
        const bool last = r.has_1d && !(r.solver_time < 3600.0 * (r.end_time - r.guard_step) - kReached);
        if (!last) mass_balance_due(r, ea, false, a, ia, d);
        // 6.9
        write_running_summary_if_due(r, ea);
        // 6.11
        if (r.has_1d) {
          r.exchange_advance = ea;
          core::need(g_services.pull_links, "The 1D/2D link exchange on the grid solver is")();
          if (!r.new_2d.empty()) r.new_2d[0] = true;
        }
        // 6.12
        s.neg_sx_max = std::max(s.neg_sx_max, r.neg_sx);
        r.neg_sx_total += r.neg_sx;
        if (a != nullptr) a[16] = static_cast<real>(ea);
        r.neg_sx = 0;
        // 6.13
        if (r.has_1d && !step_1d(r, n, ea, stop)) return;
        if (last) mass_balance_due(r, ea, false, a, ia, d);
        // 6.14
        update_evaluation_groups(r);
        // 6.15
        if (!r.interrupt) r.interrupt = core::poll_user_interrupt();
        if (r.interrupt) {
          done = kTrue4;
          core::post_message(0, "VELIX Solver simulation interrupted by user.");
        }
        // 6.16
        if (r.host) {
          if (l != nullptr) l[16] = to_logical4(r.solver_time < T - kReached && !is_true(done));
          host_step_taken = true;
        }
        // An exchange that moved nothing, twice in a row, would never reach the target.
        if (ea <= 0 && !host_single) {
          if (++still >= 2) {
            core::post_message(1, "ERROR 2982 - VELIX Solver did not advance the simulation from time " +
                                      core::format_shortest(r.solver_time) + " s.");
            stop = kTrue4;
            break;
          }
        } else {
          still = 0;
        }
        if (!(r.solver_time < T - kReached)) break;
      }
    }
    if (!exchanged && r.solver_time < 3600.0 * (r.end_time - r.guard_step) - kReached) {
      core::post_message(1, "Should not be here [tE=" + core::real_to_text_precise(r.solver_time) +
                                ",tN=" + core::real_to_text_precise(T) + (is_true(done) ? "  T" : "  F") +
                                (exchanged ? "  T" : "  F") + "]. Please contact " + std::string(core::kSupportContact) + ".");
      r.trace_output_timing = true;
    }
    if (host_step_taken && r.solver_time < T - kReached && !is_true(done) && !is_true(stop)) finish_only = true;
  }
  finish_call(r, t_arg, t_before, advance, finish_only, stop, done);
  (void)log;
}

}  // namespace kivran::grid_solver_coupling
