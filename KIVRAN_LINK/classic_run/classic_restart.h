#pragma once
// The classic time loop's 2D restart files: each domain's fields as the half steps left them
// written when a restart falls due, named from the run's output stem.

#include <cstdint>
#include <span>

#include "classic_solver/classic_domain.h"
#include "classic_solver/restart_file.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// The run's restart file settings from the control file.
classic_solver::RestartFileSettings restart_file_settings();

// The half step's entry point: domain d of n written to the restart file now due.
void write_classic_restart(classic_solver::ClassicDomain<real>& d, int n_domains);

}  // namespace kivran::classic_run
