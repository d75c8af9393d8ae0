#pragma once
// The classic scheme's time loop on the engine's side: each 2D domain bound to its fields
// (those set-up stage 3 left in the workspace or beside it), the run's settings in the
// solver's terms, the scheduler started, and one half step (KIVRAN_S4C).

#include <cstdint>
#include <span>
#include <memory>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "classic_solver/domain_driver.h"
#include "classic_solver/half_step.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

// The classic solver's record of domain d over its fields; the domain is made current.
// Storage the solver needs beyond the table's fields (friction table segments, the face
// flags' copy, factors no set-up step gives) is kept in `owned`.
struct ClassicDomainStorage {
  std::vector<real> reals;
  std::vector<std::int32_t> ints;
  std::vector<std::uint8_t> segments;
};
classic_solver::ClassicDomain<real> bind_classic_domain(int domain, const Workspace5& w, ClassicDomainStorage& owned);

// The scheduler's start from the run's settings.
classic_solver::HalfStepStart classic_run_settings();

struct ClassicRun {
  std::vector<classic_solver::ClassicDomain<real>> domains;
  std::vector<std::unique_ptr<ClassicDomainStorage>> storage;
  std::unique_ptr<classic_solver::ClassicDomainsDriver> driver;
  const real* workspace = nullptr;  // the A array the domains are bound to
};
ClassicRun& classic_run();
void reset_classic_run();

// The run start of the classic scheme: the domains bound, the schedule checked (a schedule
// that lets a domain lag the clock ends the run), the scheduler, clock and counters started.
void start_classic_run(const Workspace5& w);

// The domain's 1D/2D link lists (time_step::domain_links) from the cells the boundary reader
// linked, on its grid of nx by ny cells whose beds `dc` holds as depths below datum; the
// classic scheme and the grid solver exchange through the same lists.
void take_link_lists(int domain, int nx, int ny, std::span<const real> dc);

// One half step; the run is started first when it has not been for this workspace.
void kivran_s4c(real& time, std::int32_t half_step_index, const Workspace5& w, logical4& stop);

}  // namespace kivran::stages
