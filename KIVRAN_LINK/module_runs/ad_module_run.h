#pragma once
// The engine's side of the advection-dispersion library: its records turned into the
// argument lists of the library's exports, at each point of the run that calls the module,
// and what the module returned kept for the run's later stages.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "commands/end_stage.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "run_state/workspace_refs.h"

namespace kivran::module_runs {

// What set-up returned of each AD domain ([d - 1]), and the engine's coefficient tables
// (element (d, c) at (d - 1) + (c - 1) * 100).
struct AdLink {
  struct Domain {
    bool on = false;
    std::int64_t conc = 0, name_cells = 0;
    std::int32_t count = 0;
    std::vector<std::int64_t> mass_now;  // per constituent
    std::int64_t bc_type = 0, bc_first_slot = 0, bc_times = 0, bc_values = 0, bc_points = 0;
    std::int32_t bc_count = 0, bc_max_points = 0, bc_slot_count = 0;
    // Cells per mass table: the padded grid's with the mass balance on, else 1. The module
    // takes the tables last, four of them from the last constituent's mass grid on.
    std::int64_t mass_cells = 0;
  };
  std::vector<Domain> domains;
  real mass_divisor = real(1);
  std::string mass_unit_word;
  bool write_mass = false;
  std::int32_t mass_unit = 0;  // the module's own unit, not one of the engine's
  // The module's mass file, and the engine's unit on it once the engine writes its rows (the
  // grid solver's tracer mass): the module keeps its files in a unit table of its own.
  std::string mass_file;
  int mass_rows_unit = 0;
  std::vector<real> long_disp, trans_disp, min_dispersion;
  // The run's workspace arrays, from stage 3 on.
  run_state::Workspace5 w;
  // Per domain [d - 1], sized at its first step: the cells of its boundary lines, its wet
  // cells and the friction as the module reads it (1/n^2).
  std::vector<std::vector<logical4>> line_cells, wet;
  std::vector<std::vector<real>> friction;
  // Per domain [d - 1], built at its first step from the 1D/2D links: each SX cell's node
  // and cell, and for every node the node upstream of it (-1: none).
  struct Exchange {
    bool built = false;
    std::vector<std::int32_t> node, i, j, upstream;
  };
  std::vector<Exchange> exchange;
};
AdLink& ad_link();

// The module's start, at the end of the first control-file pass.
void ad_start(const commands::EndStageServices::ModuleStart& start,
              const commands::EndStageServices::AdStart& ad);
// A domain's constituents, counted from its control file.
void ad_scan_for_constituents(const std::string& control_file, int domain, int& count,
                              std::vector<std::string>& names, bool& mass_balance);
// Domain d's slices behind the engine's own; next: the five running offsets.
void ad_setup_s2(int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]);
// Stage 3: every AD domain's constituents and boundaries, the check layer, the module's
// second start.
void initialise_ad(const run_state::Workspace5& w);
// The domain made current.
void ad_domain_current(std::int32_t* domain);
// The module's start-of-run call on a classic domain, and its share of each sweep.
void ad_run_start(int domain);
void ad_sweep(classic_solver::ClassicDomain<real>& d);
// The grid solver's hand-over: the tracer boundaries from the module's slots, and the
// start-of-run call that leaves the start concentrations in model.domain.ad_start.
void gather_ad_boundaries(grid_solver_coupling::VelixModel& model);
void kdad_start(grid_solver_coupling::VelixModel& model);
// The concentrations of domain d's constituents, one plane each (empty: none).
std::span<const real> ad_concentrations(int domain, std::size_t cells);
// Its constituents' mass grids (the mass in each cell after the last step, in the mass
// file's unit) when the module keeps them (its mass balance on); else none.
std::vector<std::span<const real>> ad_masses(int domain, std::size_t cells);
// The end of the run, domain by domain.
void ad_finalise_domain(std::int32_t domain, std::int32_t n_domains, const run_state::WorkspaceRefs& w);

}  // namespace kivran::module_runs
