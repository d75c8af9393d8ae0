#pragma once
// The grid solver's run as one loop for the host and the devices: the stages after an
// accepted step's verdict, and the passes of a slab between plot-output times. Where the
// host runs a stage on its own cells and a device slab launches the stage's kernel, the
// slab's `Launch` says which (velix_step.cpp and velix_device_step.cpp hold the two); the
// order of the stages, the team's barriers and the hand-overs are written here once.
// Private to the library.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_outputs.h"
#include "velix_pipes.h"
#include "velix_state.h"
#include "velix_step.h"
#include "velix_team.h"

namespace kivran::velix::stepping {

// The next step's length and sources, by one thread at the barrier before the step (the
// slabs' flood counts are in); false when the team takes no further step.
inline bool prepare_next_step(Model& m, bool running, bool graphs) {
  RunState& r = m.run;
  if (!(std::fabs(r.stopTime - r.t) > 1e-6 && running)) return false;
  choose_dt(r);
  r.attempts = 0;
  if (m.uniformShearStressGraph) {
    double pair[2];
    evaluate_vector_graph(*m.uniformShearStressGraph, r.t + 0.5 * r.dt, pair);
    for (Slab& o : m.slabs) o.uniformShearStress = {static_cast<real>(pair[0]), static_cast<real>(pair[1])};
  }
  if (graphs) distribute_sources(m, r.t + 0.5 * r.dt);
  return true;
}

// The accepted step's totals and run table row, by one thread at the barrier after every
// slab's step.
inline void close_accepted_step(Model& m, bool adaptive) {
  RunState& r = m.run;
  if (adaptive) ++r.attempts;
  if (take_state_sums(m) > 0) r.tMaxUpdated = r.t;
  add_pipe_network_type0_volumes(m);
  add_step_totals(m);
  if (std::fabs(r.t - r.stopTime) < 1e-6) r.t = r.stopTime;
  write_run_table_row(m);
}

// Accepts or rejects the trial state of slab s; 0 accepted, 1 repeat (the same on every
// slab). `Launch` runs on the slab's own buffers: update_mannings, update_mixing_length,
// resync (the roughness and mixing length after an update), sync (a halo exchange),
// post_process, maxima, add_material_losses and add_rain.
template <class Launch>
int evaluate_step_with(Model& m, int s, Launch& launch) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  RunState& r = m.run;
  // Every slab's control numbers are final here, and nobody writes them again
  // before the verdict is out.
  team_barrier_then([&] { judge_step(m); });
  if (r.repeatFlag) return 1;
  if (!m.evalGroupValue.empty()) calculate_evaluation_groups(m, s);
  update_boundary_tables(m, s, r.t + 0.5 * r.dt);
  bool resync = false;
  if (!(m.switches & sw::kManningsLayer) && (m.depthVaryingMaterials || (m.switches & sw::kSgsManningsN))) {
    launch.update_mannings(sl);
    resync = true;
  }
  if (m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2) {
    launch.update_mixing_length(sl);
    resync = true;
  }
  if (resync) launch.resync(m, s);
  launch.post_process(m, sl);
  note_wet_cells(s, sl.ui[0]);
  // Nothing below writes ui or f: the caller's barrier after the step takes their
  // sums (take_state_sums) before the next step writes them.
  launch.maxima(m, sl);
  if (m.switches & sw::kInfiltration) {
    if (m.switches & sw::kGroundwater) {
      // Interflow reads the soil store across the slab boundary.
      launch.sync(m, s, {&Slab::ci});
      stage_interflow(m, sl);
      launch.sync(m, s, {&Slab::phi2ci, &Slab::phi4ci});
    }
    stage_update_infiltration(m, sl, r.dt);
    // A full soil returns water to the surface: the halos must see it.
    if (m.switches & sw::kGroundwater) launch.sync(m, s, {&Slab::h, &Slab::hy});
  }
  if (m.switches & sw::kMaterialLosses) launch.add_material_losses(sl);
  if (m.switches & sw::kCumulativeRain) launch.add_rain(sl, r.dt);
  if (m.switches & sw::kVarFormLoss) stage_variable_form_loss(m, sl);
  if (m.switches & sw::kVarZ) stage_variable_z(m, s, r.t);
  return 0;
}

// The passes of slab s up to *tEnd, one a plot-output interval: the steps of a pass, the
// plot-output sample at its end. prepare_step and finish_step run on one thread at the
// team's barriers (another: whether the team takes another step, set by prepare_step).
// `Launch` gives the slab's stages: count_sources (the flood counts of the state the
// step starts from), step_sources (the step's sources), attempt (one attempt at the
// step) and extract_plot_output.
template <class Launch, class Prepare, class Finish>
void run_slab_passes(Model& m, int s, Launch& launch, const double* tEnd, double* poValues, const double* dtRun,
                     int* err, std::atomic<bool>& cont, const bool& another, Prepare& prepare_step,
                     Finish& finish_step) {
  RunState& r = m.run;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  if (std::fabs(*tEnd - r.t) <= 1e-6) return;
  do {
    if (!cont.load()) break;
    const std::uint32_t stepsAtEntry = r.iStep;
    // The first step's flood counts, from the state it starts from; later steps'
    // are counted as the step before ends.
    launch.count_sources(m, s);
    team_barrier_then(prepare_step);
    while (another) {
      // Rainfall, infiltration, pipe networks and SX sources join here.
      launch.step_sources(m, s);
      if (!attempt_step(m, s, launch.attempt, err)) {
        // Every slab stops here: the verdicts are the team's.
        cont = false;
        team_barrier();
        break;
      }
      // The next step's flood counts: nothing changes the state before it starts.
      launch.count_sources(m, s);
      team_barrier_then([&] {
        finish_step();
        prepare_step();
      });
    }
    // Plot-output sampling at the end of each pass.
    const bool due = std::fabs(r.t - r.nextPlotOutputTime) < 1e-6;
    const bool sample = due && r.plotOutputCount < m.nPlotOutputTimes && m.npoPoints > 0;
    if (sample) launch.extract_plot_output(m, sl);
    team_barrier();
    if (due && s == 0) {
      if (sample) store_plot_output(m, r.plotOutputCount, poValues);
      if (r.plotOutputCount < m.nPlotOutputTimes) record_pipe_network_samples(m);
      if (r.plotOutputCount < m.nPlotOutputTimes) ++r.plotOutputCount;
      // An interval that does not advance would hold the loop on one time for ever.
      r.nextPlotOutputTime += r.plotOutputInterval > 0.0 ? r.plotOutputInterval : 1e37;
      r.stopTime = std::min(r.nextPlotOutputTime, *tEnd);
    }
    if (*dtRun < 0 && r.iStep > stepsAtEntry) cont = false;
    team_barrier();
  } while (std::fabs(*tEnd - r.t) > 1e-6);
}

}  // namespace kivran::velix::stepping
