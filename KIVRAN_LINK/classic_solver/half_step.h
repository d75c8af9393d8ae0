#pragma once
// The half-step scheduler of the classic scheme. An outer step (one main-domain step) is cut
// into 2 x n_sub_steps half steps of the finest domain; a domain of step ratio r is due on
// 2r of them, alternating its U and V sweeps, and its step update runs before each of its U
// sweeps. One call takes one half step: the clock and run-end tests, the Chezy trigger, the
// source reset, the updates and sweeps of the due domains, the fold of the half-step
// counters, the restart and pause triggers of the outer step's last half step, the 1D step,
// the mass balance and the flip of each due domain's sweep direction.
//
// What is done to a domain goes through a driver, so the schedule is the same whoever
// holds the domains.

#include <cstdint>
#include <string>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "classic_solver/half_step_clock.h"
#include "classic_solver/sweep_fields.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

// Domain k's place in the outer step.
struct DomainStepping {
  std::int32_t ratio = 1;        // the domain's own steps in one outer step
  double time_step = 1.0;        // seconds; the adaptive clock renews it
  std::int32_t sweep_selector = 1;  // 1: the next half step is a U sweep, 2: a V sweep
  std::int32_t progress_count = 0;  // calls since the domain's half step began, this one included
  double progress = 0.0;            // the share of the domain's half step done at the end of the call
  std::int32_t sub_step_count = 0;  // the same count, for the 1D exchange
  double sub_step_fraction = 0.0;
  bool stepped = false;          // the domain swept in this call
  std::int32_t parent = 0;       // the domain feeding this one's boundary, 0 for none
};

// The largest of each half-step counter since the step start last showed them.
struct HalfStepMaxima {
  std::int32_t neg_depth = 0, wet_cells = 0, fo = 0, cs_1 = 0, cs_2 = 0, limit_3 = 0;
  void reset() { *this = HalfStepMaxima{}; }
};

struct HalfStepRun {
  std::vector<DomainStepping> domains;
  std::int32_t n_sub_steps = 1;
  bool chezy_recalculation = false;
  std::int32_t chezy_interval = 0;
  std::int32_t chezy_recalc_counter = 0;
  bool source_reset = false;
  bool mass_balance_output = false;
  bool has_1d = false;
  int log_unit = 0;
  SweepCounters counters;  // of the current half step
  std::int32_t wet_cell_count = 0;
  HalfStepMaxima maxima;
  std::int32_t neg_depth_total = 0;
  HalfStepClock clock;
  bool started = false;
  std::vector<std::int32_t> stepped_flags;  // the 1D step's view of the domains
  std::vector<double> fractions;
};
HalfStepRun& half_step_run();

// What the scheduler does to domain k (1-based); the domain is made current first.
class HalfStepDriver {
 public:
  virtual ~HalfStepDriver() = default;
  virtual int domain_count() const = 0;
  virtual void make_current(int k) = 0;
  // The Courant-limited step of domain k, from `step` (seconds).
  virtual void courant_limit(int k, real courant, real growth, double& step) = 0;
  virtual void recalculate_chezy(int k) = 0;
  virtual void reset_sources(int k) = 0;
  // The domain's step update and sweeps at `hours`, with its step `step_seconds`.
  virtual void step_update(int k, double hours, double step_seconds, std::int32_t& wet_cells) = 0;
  virtual void sweep(int k, bool u_sweep, double hours, double step_seconds, std::int32_t& stop,
                     SweepCounters& counters, const std::string& time_text) = 0;
  virtual void write_restart(int k) = 0;
  // 1 when the 1D network became unstable.
  virtual int jolda_step(const JoldaStepCall& call) = 0;
  virtual void mass_balance(int k, bool u_order) = 0;
};

// The run's start: the domains' ratios and steps, the counters and their maxima, the Chezy
// counter and the clock (half-step count 0, the step in hours from the smallest step).
struct HalfStepStart {
  std::vector<DomainStepping> domains;  // ratio, time_step and parent of each domain
  std::int32_t n_sub_steps = 1;
  bool chezy_recalculation = false;
  std::int32_t chezy_interval = 0;
  bool source_reset = false, mass_balance_output = false, has_1d = false;
  int log_unit = 0;
  ClockSettings clock;
};
void start_half_step_run(HalfStepRun& run, const HalfStepStart& s);

// A schedule that would let a domain fall behind the clock ends the run before the first
// step: a step ratio that does not divide the sub-steps (ERROR 2247), or the adaptive clock
// with more than one sub-step (ERROR 2248). `names` gives each domain's name.
void check_schedule(const HalfStepStart& s, const std::vector<std::string>& names);

// Each outer step starts with a U half step of every domain.
void start_outer_step(HalfStepRun& run);

// True when a domain of `ratio` is due on half step `index` of an outer step of
// `n_sub_steps`: (index - 1) x ratio a whole multiple of n_sub_steps.
inline bool domain_due(std::int32_t index, std::int32_t ratio, std::int32_t n_sub_steps) {
  return (static_cast<std::int64_t>(index - 1) * ratio) % n_sub_steps == 0;
}

// A 1D step's status 1 (unstable) as ERROR 2203 and the stop flag raised: true. Any other
// status: false, the flag left as it was.
bool report_1d_unstable(int status, std::int32_t& stop);

// One half step; returns the time for the caller's loop (the model time, or the end time
// plus a step when the run is to end after this outer step). `stop` is raised by a 1D
// instability or by the sweeps; it is not tested inside the call.
double classic_half_step(HalfStepRun& run, HalfStepDriver& d, std::int32_t index, std::int32_t& stop);

}  // namespace kivran::classic_solver
