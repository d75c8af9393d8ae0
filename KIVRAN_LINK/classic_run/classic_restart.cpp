#include "classic_run/classic_restart.h"

#include <algorithm>
#include <string>
#include <vector>

#include "boundaries_2d/init_2d.h"
#include "classic_solver/half_step.h"
#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "classic_run/classic_boundaries.h"
#include "kivran/module_reset.h"

namespace kivran::classic_run {

namespace {

namespace cs = kivran::classic_solver;

// The restart file's unit, held from domain 1's call to the last domain's.
int& restart_unit() {
  static int unit = 0;
  return unit;
}

}  // namespace

cs::RestartFileSettings restart_file_settings() {
  const commands::ControlSettings& c = commands::control_settings();
  cs::RestartFileSettings s;
  s.version = c.interface.write_restart_file_version;
  s.time_in_name = c.interface.write_restart_include_time;
  s.default_name = std::string(core::trim(c.end_stage.output_prefix)) + ".krf";
  s.end_time = static_cast<double>(c.times.end_time);
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { restart_unit() = 0; });

void write_classic_restart(cs::ClassicDomain<real>& d, int n_domains) {
  cs::HalfStepClock& clock = cs::half_step_run().clock;
  const cs::SweepFields<real>& f = d.f;
  cs::RestartRecordFields r;
  r.h2 = f.h2, r.u2 = f.u2, r.v2 = f.v2, r.h1 = f.h1, r.u1 = f.u1, r.v1 = f.v1;
  r.fru = f.fru, r.frv = f.frv, r.frdu = f.frdu, r.frdv = f.frdv, r.upu = f.upu, r.upv = f.upv;
  r.cdry = f.cdry, r.cact = f.cact, r.cwet = f.cwet, r.uwet = f.uwet, r.vwet = f.vwet;
  // One floor per HQ boundary entry of the domain, as the reader counts them: the boundary
  // step's, else what a restart file gave at the start.
  // With the floors go the smoothed flows across the lines, so that a run continued from the
  // file takes up the same flows.
  std::vector<real> floors, flows;
  if (const auto* start = static_cast<const boundaries_2d::Init2dDomain*>(d.owner); start != nullptr) {
    floors.assign(start->bc.hq.size(), real(0));
    flows.assign(start->bc.hq.size(), real(0));
    const ClassicBoundaryStore* b = classic_boundary_store(d.number);
    for (std::size_t k = 0; k < floors.size(); ++k)
      if (b != nullptr && k < b->tables.hq.size()) {
        floors[k] = b->tables.hq[k].floor;
        flows[k] = b->tables.hq[k].flow;
      } else if (k < start->hq_restart.size()) {
        floors[k] = start->hq_restart[k];
        if (k < start->hq_flow_restart.size()) flows[k] = start->hq_flow_restart[k];
      }
  }
  r.hq_floor = floors;
  r.hq_flow = flows;
  cs::RestartWriteCall call{restart_unit()};
  call.log_unit = control_passes::run_logs().log_unit;
  call.domain = d.number;
  call.domain_count = n_domains;
  call.model_time = clock.model_time;
  call.restart_time = clock.s.restart_next_time;
  cs::write_restart_2d(call, d.g, r, restart_file_settings(), clock.s.restart_file);
  // What the levels' rounding kept back (under one digit of each level) is not in the file: it
  // is let go here, so that a run continued from the file goes on as this one does.
  std::fill(d.f.hcarry.begin(), d.f.hcarry.end(), real(0));
}

}  // namespace kivran::classic_run
