#pragma once
// The half-step scheduler's driver over the classic domains of a run: a domain made current,
// its Courant limit, Chezy coefficients, sources, step update and METHOD B sweeps, and the
// entry points of the restart file, the 1D step and the mass balance.

#include <string>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "classic_solver/half_step.h"
#include "classic_solver/sweep_fields.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

class ClassicDomainsDriver : public HalfStepDriver {
 public:
  // The domains must outlive the driver and keep their places: their sweeps' services point
  // at them. `method_b`: the METHOD B sweeps (the run's wave-front choice).
  ClassicDomainsDriver(std::vector<ClassicDomain<real>>& domains, bool method_b, int log_unit,
                       std::string length_unit);

  int domain_count() const override { return static_cast<int>(domains_.size()); }
  void make_current(int k) override;
  void courant_limit(int k, real courant, real growth, double& step) override;
  void recalculate_chezy(int k) override;
  void reset_sources(int k) override;
  void step_update(int k, double hours, double step_seconds, std::int32_t& wet_cells) override;
  void sweep(int k, bool u_sweep, double hours, double step_seconds, std::int32_t& stop, SweepCounters& counters,
             const std::string& time_text) override;
  void write_restart(int k) override;
  int jolda_step(const JoldaStepCall& call) override;
  void mass_balance(int k, bool u_order) override;

  // Once the last step is taken: the sweeps' rows handed back (a sweep after the release
  // sizes them again).
  void release_step_storage();

 private:
  ClassicDomain<real>& at(int k) { return domains_[static_cast<std::size_t>(k - 1)]; }
  std::vector<ClassicDomain<real>>& domains_;
  bool method_b_;
  int log_unit_;
  std::string length_unit_;
  RowVectors<real> rows_;
  SolverGrid largest_;  // the rows' size: the largest domain's grid, and its team's threads
  int threads_ = 1;
  bool rows_sized_ = false;
};

// The sweeps' services of a domain that the half step supplies: the V sweep's boundary
// values and variable beds, and the mass-balance corrector, through the entry points.
void set_domain_services(ClassicDomain<real>& d);

}  // namespace kivran::classic_solver
