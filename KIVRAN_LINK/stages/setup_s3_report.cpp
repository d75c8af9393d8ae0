#include "stages/setup_s3_report.h"

#include <algorithm>
#include <limits>

#include "classic_solver/sweep_team.h"
#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis_objects/domain_2d.h"
#include "stages/end_of_run.h"
#include "run_state/summaries.h"

namespace kivran::stages {
namespace {

// Counts beyond a 4-byte integer are reported at its largest value rather than wrapped.
std::int32_t clamp32(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void fill_run_report(std::int64_t total_cells, std::int64_t active_cells, bool one_d_active) {
  namespace cp = control_passes;
  const commands::ControlSettings& cs = commands::control_settings();
  const cp::ControlFileRun& run = cp::control_file_run();
  const cp::RunLogs& logs = cp::run_logs();

  run_state::RunReportData& r = run_state::run_report_data();
  r.solver_select = cs.solver_select;
  r.legacy_gpu_solver = cs.solver.gpu_solver;
  r.computer_name = run.host_name;
  r.build_text = cp::build_identity().build_text;
  r.control_file = run.control_file;
  r.log_file = logs.log_file_name;
  r.simulation_name = cp::simulation_naming().simulation_name;
  r.summary_file_name = logs.summary_file_name;
  r.length_unit = cp::unit_constants().us_customary ? "ft" : "m";
  r.start_time = static_cast<double>(cs.times.start_time);
  r.end_time = static_cast<double>(cs.times.end_time);
  r.one_d_active = one_d_active;
  r.total_cells = clamp32(total_cells);
  r.active_cells = clamp32(active_cells);
  r.mass_balance_output = cs.series_display.mass_balance_output;
  // The hardware the solver library is handed: its threads, or its devices. The classic
  // scheme's sweeps take a team of the run's threads as large as the largest domain calls for
  // (its cells inside the ring of two that every sweep leaves).
  r.gpu_hardware = cs.solver.hardware_gpu || cs.solver.gpu_solver;
  r.cpu_threads = std::max(cs.solver.cpu_threads, 1);
  if (r.is_classic()) {
    long cells = 0;
    for (const gis_objects::Domain2D& d : gis_objects::domains_2d().list)
      cells = std::max(cells, static_cast<long>(std::max(d.nx - 4, 0)) * static_cast<long>(std::max(d.ny - 4, 0)));
    r.cpu_threads = classic_solver::team_threads_for(cells, r.cpu_threads);
  }
  r.gpu_device_ids.clear();
  for (int k = 0; k < std::clamp(cs.solver.gpu_device_count, 0, static_cast<int>(cs.solver.gpu_device_ids.size())); ++k)
    r.gpu_device_ids.push_back(cs.solver.gpu_device_ids[static_cast<std::size_t>(k)]);
  // The domains the set-up built, each with its own cell size.
  const std::vector<gis_objects::Domain2D>& built = gis_objects::domains_2d().list;
  const int n_domains =
      std::clamp(std::max(cs.domains.two_d_domain_count, static_cast<int>(built.size())), 0, static_cast<int>(commands::kMaxDomains));
  r.domain_time_steps.clear();
  r.domain_cell_sizes.clear();
  // A quadtree model is one domain however many levels its mesh has: its base cells'.
  const int reported = cs.solver_select == 3 ? std::min(n_domains, 1) : n_domains;
  for (int d = 1; d <= reported; ++d) {
    const real step = core::at1(cs.times.domain_timestep, static_cast<std::size_t>(d));
    r.domain_time_steps.push_back(static_cast<double>(step > 0 ? step : cs.times.timestep));
    if (static_cast<std::size_t>(d) <= built.size()) r.domain_cell_sizes.push_back(built[static_cast<std::size_t>(d - 1)].cell_a);
  }

  run_state::EndOfRunSettings& e = run_state::end_of_run_settings();
  e.n_domains = n_domains;
  e.auto_terminate = cs.series_display.auto_terminate;
  e.ad_module = cs.modules.ad_active;
  e.folder_simulations_log = run.control_folder + "_ KIVRAN Simulations.log";
  // The run's line went to the global log only when it could be written at start-up.
  e.all_simulations_log = logs.global_log_skipped ? std::string() : logs.global_log_name;
}

}  // namespace kivran::stages
