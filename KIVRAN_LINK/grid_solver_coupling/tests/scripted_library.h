#pragma once
// A scripted stand-in for the grid solver library's run: steps of the lengths a test lists
// (the last one repeated), a time it will not pass, error codes by call, statistics to hand
// back and restart saves recorded; and a reservoir for the 1D network, whose steps are
// recorded with their lengths, switches and weights.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"

namespace kivran::testing {

struct ScriptedLibrary {
  double clock = 0;                 // s
  std::vector<double> steps{1.0};  // lengths of the accepted steps, the last repeated
  std::size_t next_step = 0;
  double stall_at = 1e30;           // the library gets no further than this
  std::vector<int> run_codes;       // code of run call k (0 after the list)
  int run_calls = 0;
  std::vector<double> advances;     // advance asked for at each call
  int save_code = 0;
  std::vector<std::string> saved;
  std::array<double, 20> stats{};
  std::array<int, 4> counts{};
  std::vector<real> groups;         // group values the pull returns
  std::vector<int> group_ints;
  // The reservoir 1D network: the lengths of its steps and whether each was the first call
  // of a sub-step, with the 2D weights at that call.
  struct Step1D {
    bool first;
    double dt;
    bool restart;
    std::string name;
  };
  std::vector<Step1D> steps_1d;
  std::vector<double> weights_1d;
  int unstable_at = -1;  // the 1D call that reports an unstable network
  double step_length() {
    const double s = steps[std::min(next_step, steps.size() - 1)];
    ++next_step;
    return s;
  }
};

inline ScriptedLibrary& scripted() {
  static ScriptedLibrary s;
  return s;
}

inline grid_solver_coupling::SolverExchange scripted_exchange() {
  grid_solver_coupling::SolverExchange x;
  x.run_model = [](double* t_end, double*, double* t_max, double* advance, int* err) {
    ScriptedLibrary& s = scripted();
    const int call = s.run_calls++;
    s.advances.push_back(*advance);
    *err = call < static_cast<int>(s.run_codes.size()) ? s.run_codes[static_cast<std::size_t>(call)] : 0;
    *t_max = 0;
    if (*err != 0) {
      *t_end = s.clock;
      return;
    }
    const double from = s.clock;
    const double limit = std::min(*t_end, s.stall_at);
    if (*advance < 0) {
      s.clock = std::min(s.clock + s.step_length(), limit);
    } else {
      while (s.clock < limit - 1e-9) s.clock = std::min(s.clock + s.step_length(), limit);
    }
    *t_end = s.clock;
    *advance = s.clock - from;
  };
  x.run_stats = [](int* counts, double* stats, double*) {
    ScriptedLibrary& s = scripted();
    for (int k = 0; k < 4; ++k) counts[k] = s.counts[static_cast<std::size_t>(k)];
    for (int k = 0; k < 20; ++k) stats[k] = s.stats[static_cast<std::size_t>(k)];
  };
  x.save_restart = [](char* name, int* err, std::size_t n) {
    scripted().saved.emplace_back(name, n);
    *err = scripted().save_code;
  };
  x.pull_eval_groups = [](real* v, int* i) {
    for (std::size_t k = 0; k < scripted().groups.size(); ++k) v[k] = scripted().groups[k];
    for (std::size_t k = 0; k < scripted().group_ints.size(); ++k) i[k] = scripted().group_ints[k];
  };
  return x;
}

inline int reservoir_1d_step(bool, bool, bool first, double dt, bool restart, const std::string& name, double) {
  ScriptedLibrary& s = scripted();
  s.steps_1d.push_back({first, dt, restart, name});
  s.weights_1d.push_back(grid_solver_coupling::coupling_run().weights_2d.empty()
                             ? -1.0
                             : grid_solver_coupling::coupling_run().weights_2d[0]);
  return static_cast<int>(s.steps_1d.size()) - 1 == s.unstable_at ? 1 : 0;
}

}  // namespace kivran::testing
