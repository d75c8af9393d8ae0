/*
 * Hands one gathered model to the grid solver library, step by step, and in a test run finishes
 * with the library's pre-run and stops the process. The exported entry builds the model and passes
 * it down; each later step reads what earlier ones left in it, so gathering a table comes before
 * sending it. Subsystems above this one are reached through the table of entry points: a missing
 * one ends the run where the step depends on it, and is skipped where it only reports or stores.
 */
#include "grid_solver_coupling/velix_initialise.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/not_available.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"
#include "kivran/module_reset.h"

namespace kivran::grid_solver_coupling {

namespace {
CouplingServices g_services;
std::int32_t g_device_count = 0;
// The flag exists only so that the registration runs during static initialisation; a module reset
// zeroes the device count and leaves the entry points installed.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_device_count = 0; });

using core::need;

void separator_and_times() {
  const int unit = control_passes::run_logs().log_unit;
  core::write_separator_line(unit);
  if (g_services.write_run_times) g_services.write_run_times(unit);
}

}  // namespace

// The table of entry points is wiring, installed again at every start-up.
CouplingServices& coupling_services() { return g_services; }
std::int32_t& velix_device_count() { return g_device_count; }
void set_velix_device_count(std::int32_t count) { g_device_count = count; }

void velix_initialise_model(VelixModel& m) {
  VelixSettings& s = m.settings;
  VelixDomain& d = m.domain;
  if (s.n_domains > 1) {
    core::post_message(1, "SORRY - Multiple 2D domains not yet supported for VELIX Solver.");
    gis::gisExits();
  }
  m.carried_timestep = real(-1.0);
  if (s.n_domains == 1) {
    // Four bytes a cell over 1000: a padded grid of 1000 by 500 cells reports 2000 Kb.
    const std::int64_t kb = static_cast<std::int64_t>(static_cast<std::int32_t>(d.ni * d.nj) / 250);
    both("Allocating " + std::string(core::trim(core::int8_to_text(kb))) + "Kb memory for temporary VELIX arrays Stage 1...");
    std::vector<std::int32_t> active;
    const BcFlags flags = velix_check_bc(m, active);
    velix_send_model(m, flags);
    separator_and_times();
    // The tracer boundaries must be in the model before the boundaries go out, because their
    // graphs are sent paired with them.
    if (s.ad_on) need(g_services.gather_ad_boundaries, "The advection-dispersion module's boundary tables are")(m);
    velix_send_bc(m, flags, active);
    if (s.sgs) {
      need(g_services.gather_sgs_tables, "The sub-grid tables are")(m);
      // Runs on the gathered tables before they are sent, and only for approach 2.
      if (s.sgs_approach == 2)
        need(g_services.sgs_check_face_min_elevation, "The sub-grid face check is")(
            control_passes::run_logs().log_unit);
      velix_send_sgs_data(m);
      if (s.sgs_material) velix_send_sgs_mannings_n(m);
    }
  }
  // Virtual pipe pits reach their cells through SX cells, with or without a linked network.
  if (s.linked_1d || s.virtual_pipes) need(g_services.gather_1d_links, "The 1D network's links are")(m);
  // Must come before the SX cells are sent: it settles which of them the pits take, and only the
  // rest go as plain connections.
  velix_init_virtual_pipes(m);
  if (s.linked_1d) {
    // Either the count or a non-empty list is enough to end the run under storage approach 1.
    if ((s.sx_count > 0 || !d.sx.empty()) && s.sx_storage_approach == 1) {
      core::post_message(1, "Should not be here [velix_send_SX - SXS_1D_NA]. Please contact " +
                                std::string(core::kSupportContact) + ".");
      gis::gisExits();
    }
    velix_send_sx(m);
    velix_send_hx(m);
  }
  if (s.ad_on) {
    need(g_services.kdad_start, "The advection-dispersion module's start step is")(m);
    velix_send_tracer_start(m);
  }
  if (s.spatial_weir_factors) velix_send_spatial_wrf(m);
  if (s.sgs && s.sgs_depth_output >= 2 && s.sgs_depth_output <= 5) velix_send_zadj(m);
  // The library fills every plot-output point at each of its plot-output times.
  coupling_run().po_values.assign(
      std::max<std::size_t>(static_cast<std::size_t>(std::max(coupling_run().po_rows, 0)) *
                                static_cast<std::size_t>(std::max(s.plot_output_times + 5, 1)),
                            1),
      0.0);
  const int unit = control_passes::run_logs().log_unit;
  core::write_separator_line(unit);
  if (g_services.write_run_times) g_services.write_run_times(unit);
  core::write_separator_line(unit);
  if (!s.test_run) return;
  // A test run ends after the pre-run; a pre-run the library refused is no test passed. The
  // library holds the model by now: the grids set-up assembled it in go before its pre-run
  // works, as a run's go before its first step.
  if (g_services.store_results) g_services.store_results(m, nullptr);
  // The library gets the elevations with the opposite sign, flipped in place because the span
  // views the grid itself; the second loop restores them before the error code is looked at.
  for (real& z : d.zc) z = -z;
  int err = 0;
  solver_exchange().pre_run(d.zc.data(), &err);
  for (real& z : d.zc) z = -z;
  if (err != 0) {
    // Set first, since the check below does not return on an error.
    core::exit_state().exit_code = 1;
    check_code(err, "ERROR 2440 - Problem with the VELIX pre-run.");
  }
  need(g_services.end_test_run_message, "The end of a test run is")();
  core::stop_process(0);
}

// The model lives only for this call, so results reach the workspace through the store step at the
// end. A test run never gets that far: it stores with a null workspace and stops inside the
// hand-over.
void velix_initialise(real* a, std::int32_t* ia, kivran::logical4* l, double* dd, char* c) {
  VelixModel m;
  const int domain = 1;
  need(g_services.gather_model, "The grid solver's model gathering is")(domain, a, ia, l, dd, c, m);
  velix_initialise_model(m);
  if (g_services.store_results) g_services.store_results(m, a);
}

}  // namespace kivran::grid_solver_coupling
