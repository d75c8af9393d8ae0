#include "stages/jolda_wiring.h"

#include <algorithm>
#include <string>

#include "grid_solver_coupling/coupling_step.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_install.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/network_state.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::stages {

namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;

// The callers' negative-depth warning counter.
std::int32_t g_warnings = 0;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_warnings = 0; });

void load_state(int n_domains) {
  nh::load_jolda_state(nr::network_1d(), nr::jolda_options(), std::max(n_domains, 1),
                       nr::results_1d().max_records, nh::jolda_state(), nh::head_solve_data());
  nh::jolda_state().log_unit = nr::one_d_settings().log_unit;
  nh::jolda_state().start.us_units = nr::one_d_settings().us_units;
}

}  // namespace

int classic_jolda_step(const classic_solver::JoldaStepCall& call) {
  nh::JoldaCall c;
  if (call.start_of_run) {
    load_state(call.n_domains);
    c.run_start = true;
    c.run_start_time = nr::jolda_options().start_time;
    return nh::jolda_step(nh::jolda_state(), c, g_warnings);
  }
  // Which domains hold new values, and the weight of the new value at this call.
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < call.stepped.size()) h.domain_refresh[d] = (call.stepped[d] & 1) != 0;
    if (d < call.sub_step_fraction.size()) h.domain_weight[d] = call.sub_step_fraction[d];
  }
  c.predictor = call.first_half;
  c.write_restart = !call.first_half && call.restart_request;
  c.restart_file = call.restart_file;
  c.restart_time = call.restart_time;
  return nh::jolda_step(nh::jolda_state(), c, g_warnings);
}

int coupling_jolda_step(bool, bool, bool predictor, double dt, bool restart_request,
                        const std::string& name_1d, double last_restart) {
  const grid_solver_coupling::CouplingRun& r = grid_solver_coupling::coupling_run();
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < r.new_2d.size()) h.domain_refresh[d] = r.new_2d[d];
    if (d < r.weights_2d.size()) h.domain_weight[d] = r.weights_2d[d];
  }
  nh::JoldaCall c;
  c.predictor = predictor;
  c.caller_step = dt;
  c.write_restart = !predictor && restart_request;
  c.restart_file = name_1d;
  c.restart_time = last_restart;
  return nh::jolda_step(nh::jolda_state(), c, g_warnings);
}

void install_jolda_step() {
  nh::install_jolda_phases();
  classic_solver::classic_entry_points().jolda_step = &classic_jolda_step;
  grid_solver_coupling::coupling_step_services().jolda_step = &coupling_jolda_step;
}

}  // namespace kivran::stages
