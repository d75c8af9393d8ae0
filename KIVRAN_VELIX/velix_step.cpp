// A step of the run: the time step's length, the boundary tables, the temporal schemes'
// stages in passes shared by the team (the sweeps are in velix_step_sweeps.cpp, the halo
// exchanges and the derived fields after a change of the state in velix_step_halos.cpp),
// the step's evaluation and the sums after it.

#include "velix_step.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "kivran/module_reset.h"
#include "velix_api.h"
#include "velix_fibers.h"
#include "velix_forcing.h"
#include "velix_kernel_base_k.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_outputs.h"
#include "velix_pass_loop.h"
#include "velix_pipes.h"
#include "velix_stages.h"
#include "velix_step_shared.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix::stepping {

// The time step that lands the remaining interval in whole steps near dtStar.
void choose_dt(RunState& r) {
  const double rest = r.stopTime - r.t;
  long n = 1;
  if (rest > r.dtStar) n = static_cast<long>(std::ceil(rest / r.dtStar - 0.001));
  if (n < 1) n = 1;
  r.dt = rest / static_cast<double>(n);
}

double shear_weight(const Model& m, double time) {
  const double w = (time - m.shearStressTime0) / (m.shearStressTime1 - m.shearStressTime0);
  return std::min(std::max(w, 0.0), 1.0);
}

// Boundary level tables for the coming step: the flow-dependent graphs read the
// net inflow of their boundary cells, summed in fixed point so that the total does
// not depend on the slab split.
void update_boundary_tables(Model& m, int s, double time) {
  const int B = static_cast<int>(m.boundaryLevelGraphs.size());
  if (B == 0) return;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  RunState& r = m.run;
  static std::atomic<bool> good;
  for (;;) {
    std::fill(sl.iblk.begin(), sl.iblk.end(), 0);
    std::fill(sl.f.begin(), sl.f.end(), 0.0f);
    if (sl.device.on)
      device_boundary_sums(sl, B, r.boundaryScale);
    else
      stage_boundary_sums(sl, B, r.boundaryScale);
    reduce_i(m, s);
    reduce_f(m, s, sl.f.size());
    if (s == 0) {
      bool allGood = true;
      for (int q = 0; q < 3; ++q) {
        double Iq = 0, Fq = 0;
        for (int c = 1; c <= B; ++c) {
          Iq = std::max(Iq, std::fabs(static_cast<double>(sl.iReduced[static_cast<std::size_t>(3 * c + q)])));
          Fq = std::max(Fq, std::fabs(static_cast<double>(sl.fReduced[static_cast<std::size_t>(3 * c + q)])));
        }
        double& S = r.boundaryScale[static_cast<std::size_t>(q)];
        constexpr double lo = 268435456.0, hi = 1073741824.0;  // 2^28, 2^30
        if (Fq <= 1e-12) {
          for (int c = 1; c <= B; ++c) sl.iReduced[static_cast<std::size_t>(3 * c + q)] = 0;
        } else if (0.9 * Fq < Iq * S && Iq * S < 1.1 * Fq) {
          if (Iq > hi) {
            S *= 2;
            allGood = false;
          } else if (Iq < lo) {
            S /= 2;
            allGood = false;
          }
        } else {
          bool moved = false;
          while (Fq > hi * S) {
            S *= 2;
            moved = true;
          }
          while (Fq < lo * S) {
            S /= 2;
            moved = true;
          }
          if (moved) allGood = false;
        }
      }
      good.store(allGood, std::memory_order_relaxed);
    }
    barrier();
    if (good.load(std::memory_order_relaxed)) break;
    barrier();  // every slab has read the flag before slab 0 may write it again
  }
  if (s == 0) {
    for (int c = 1; c <= B; ++c) {
      const std::size_t ci = static_cast<std::size_t>(c);
      const double x1 = static_cast<double>(sl.iReduced[3 * ci]) * r.boundaryScale[0];
      const double x2 = static_cast<double>(sl.iReduced[3 * ci + 1]) * r.boundaryScale[1];
      const double x3 = static_cast<double>(sl.iReduced[3 * ci + 2]) * r.boundaryScale[2];
      GraphRecord& g = m.boundaryLevelGraphs[ci - 1];
      m.boundaryData1[ci] = static_cast<real>(evaluate_graph(g, g.bcType == 2 ? x1 : time, m.evalGroupValue));
      m.boundaryData2[ci] = static_cast<real>(x2 > 0 ? x3 / x2 : 0.0);
      if ((m.switches & sw::kTracer) && ci - 1 < m.boundaryTracerGraphs.size())
        m.boundaryTracerData[ci] =
            static_cast<real>(evaluate_graph(m.boundaryTracerGraphs[ci - 1], time, m.evalGroupValue));
    }
  }
  barrier();
  if (sl.device.on) push_boundary_tables(m, sl);
}

// The thread's share of the derivative work, for the load figures of the run stats
// (less the seconds it waited meanwhile).
void add_compute_time(Model& m, Clock::time_point since, double waited) {
  const int t = teamSlab >= 0 ? teamSlab : 0;
  if (static_cast<std::size_t>(t) < m.slabs.size())
    m.slabs[static_cast<std::size_t>(t)].computeSeconds += elapsed_ms(since) / 1000.0 - waited;
}

// The combine of a stage, over rows r0 .. r1 - 1 of its slab.
struct RowCombine {
  void (*fn)(void* task, int r0, int r1) = nullptr;
  void* task = nullptr;
  void operator()(int r0, int r1) const { fn(task, r0, r1); }
};

template <class F>
RowCombine row_combine(F& f) {
  return {[](void* task, int r0, int r1) { (*static_cast<F*>(task))(r0, r1); }, &f};
}

// Per slab, how many of the derivative blocks that a block's combine waits for are
// done. Sized before a run (see size_pending_blocks), so no step allocates.
struct alignas(64) PendingBlocks {
  std::unique_ptr<std::atomic<std::uint8_t>[]> count;
  int size = 0;
};
std::array<PendingBlocks, kMaxSlabs> pendingBlocks;

int derivative_block_rows(const Slab& sl) { return std::max(sl.k.nx - 4, 1); }

void size_pending_blocks(const Model& m) {
  for (std::size_t s = 0; s < m.slabs.size() && s < pendingBlocks.size(); ++s) {
    const int need = row_blocks(0, derivative_block_rows(m.slabs[s]), kRowsPerBlock);
    PendingBlocks& p = pendingBlocks[s];
    if (p.size >= need) continue;
    p.count = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(need));
    p.size = need;
  }
}

struct DerivativeRows {
  Model* m;
  Slab* sl;
  double dt, wShear;
  double* flows;  // the rows' volume sums, with the mass balance
  double dtMassBalance;
  int first, end, per;
  // When given, the stage's combine, block by block as the derivatives allow, over
  // rows [combineFirst, combineEnd) in all.
  const RowCombine* combine = nullptr;
  int combineFirst = 0, combineEnd = 0;
  std::atomic<std::uint8_t>* pending = nullptr;
  int blocks = 0;
  // Which blocks share_blocks hands out: all, all but the first and the last, or the
  // first and the last.
  enum class Part { kAll, kMiddle, kEnds } part = Part::kAll;
  int block(int handed) const {
    if (part == Part::kMiddle) return handed + 1;
    if (part == Part::kEnds && handed > 0) return blocks - 1;
    return handed;
  }
};

// A block's combine writes the state of its rows, which the derivatives of the
// blocks on either side read (they read the state up to two rows away, and a shared
// block has two rows): so it runs once those blocks and its own are done, on the
// thread that finishes the last of them, which mostly still holds the block's
// derivatives in its cache. The first block's combine takes the rows below the
// derivative rows too, the last block's those above, as the whole-slab combine does.
void release_combines(const DerivativeRows& t, int b) {
  for (int c = std::max(b - 1, 0); c <= std::min(b + 1, t.blocks - 1); ++c) {
    const int need = 1 + (c > 0 ? 1 : 0) + (c < t.blocks - 1 ? 1 : 0);
    if (t.pending[c].fetch_add(1, std::memory_order_acq_rel) + 1 != need) continue;
    const int r0 = c == 0 ? t.combineFirst : t.first + c * t.per;
    const int r1 = c == t.blocks - 1 ? t.combineEnd : std::min(t.first + (c + 1) * t.per, t.end);
    (*t.combine)(r0, r1);
  }
}

void derivative_block(void* p, int handed) {
  const DerivativeRows& t = *static_cast<const DerivativeRows*>(p);
  const int b = t.block(handed);
  const auto t0 = Clock::now();
  const int r0 = t.first + b * t.per, r1 = std::min(r0 + t.per, t.end);
  stage_derivatives(*t.sl, r0, r1, t.dt, t.wShear, true, t.flows, t.dtMassBalance);
  add_compute_time(*t.m, t0);
  if (t.combine) release_combines(t, b);
}

// Whether the model's features let a stage leave out the cells it cannot change (see
// ActiveCells): not with sub-grid curves, area factors, groundwater, variable
// elevations or a tracer, and only with the Smagorinsky or the Wu viscosity (no
// transported k, no non-Newtonian bed stress). The Wu viscosity of a dry cell is nil,
// and so is its mixing length, which every step sets anew for every cell: a cell at
// rest keeps both.
bool active_cells_allowed(const Model& m) {
  constexpr std::uint32_t kBarred = sw::kSgs | sw::kAreaWidthLoss | sw::kGroundwater | sw::kVarZ | sw::kTracer;
  return (m.switches & kBarred) == 0 && (m.k.turbulenceModel == 0 || m.k.turbulenceModel == 1);
}

// Whether a step's sources may differ from the last step's: then each step forms the
// slabs' source bits anew, once they are set.
bool sources_each_step(const Model& m) {
  return distributes_sources(m) || (m.switches & (sw::kGriddedRain | sw::kAnySource)) != 0;
}

void write_history_row(Model& m, double dtStarUsed) {
  RunState& r = m.run;
  if (!m.historyFile) return;
  std::fprintf(m.historyFile, "%u,%15.3f,%g,%g,%g,%g,%g,%g\n", r.iStep, r.t, dtStarUsed, r.dt, r.maxNu,
               r.maxNc, r.maxNd, 100.0 * r.Eff);
  std::fflush(m.historyFile);
}

// Slab 0's reaction to an unstable or rejected trial: a smaller target step.
void cut_target_step(Model& m, double factor) {
  RunState& r = m.run;
  const unsigned n = r.attempts;
  r.dtStar *= std::pow(factor, static_cast<double>(n + 1));
  if (n == 0) r.targetN *= 0.9;
  choose_dt(r);
}

// The verdict on the trial state, by one thread while the team waits at the barrier
// that follows every slab's trial: the control numbers' maxima over the slabs, the
// next target step, and for an accepted step the clock. Sets repeatFlag for a trial
// to repeat (or, without adaptive steps, an unstable one).
void judge_step(Model& m) {
  RunState& r = m.run;
  const bool adaptive = (m.switches & sw::kAdaptive) != 0;
  const std::array<std::uint32_t, 4> most = slabs_ui(m, true);
  r.repeatFlag = 0;
  if (most[0] == kNanMarker) {
    if (adaptive) {
      cut_target_step(m, 0.5);
      ++r.repeatsInstability;
      log_line("Repeating step %i due to instability. Reducing target timestep to %g",
               static_cast<int>(r.iStep), r.dtStar);
    }
    r.repeatFlag = 1;
    return;
  }
  const double dtStarUsed = r.dtStar;
  const double Nu = most[0] / 65536.0, Nc = most[1] / 65536.0, Nd = most[2] / 65536.0;
  r.maxNu = Nu;
  r.maxNc = Nc;
  r.maxNd = Nd;
  if (adaptive) {
    const double rNu = Nu / (static_cast<double>(m.k.NuLimit) * r.targetN),
                 rNc = Nc / (static_cast<double>(m.k.NcLimit) * r.targetN),
                 rNd = Nd / (static_cast<double>(m.k.NdLimit) * r.targetN);
    if (rNu < 1.2 && rNc < 1.1 && rNd < 1.2) {
      const double rmax = std::max(rNu, std::max(rNc, rNd));
      r.sumDt += r.dt;
      r.sumWeightedDt += r.dt * rmax * r.dt / r.dtStar;
      r.Eff = r.sumWeightedDt / r.sumDt;
      r.dtStar = std::min(r.dtStar / std::max(rmax, 0.98), m.timestepMaximum);
    } else {
      cut_target_step(m, 0.8);
      ++r.repeatsControl;
      log_line("Repeating step %i due to high control numbers (%g %g %g). Reducing target timestep to %g",
               static_cast<int>(r.iStep), Nu, Nc, Nd, r.dtStar);
      r.repeatFlag = 1;
      return;
    }
  }
  ++r.iStep;
  r.t += r.dt;
  write_history_row(m, dtStarUsed);
  r.targetN = std::min(1.00001 * r.targetN, m.controlNumberFactor);
}

// The stages after a verdict on the host: each on the slab's own cells.
struct HostStepLaunch {
  void update_mannings(Slab& sl) const { stage_update_mannings(sl, m.materialTypes.data()); }
  void update_mixing_length(Slab& sl) const { stage_update_mixing_length(sl); }
  void resync(Model& model, int s) const { sync_fields(model, s, {&Slab::mnu, &Slab::mnv, &Slab::Lm}); }
  void sync(Model& model, int s, std::initializer_list<Member> fields) const { sync_fields(model, s, fields); }
  void post_process(Model& model, Slab& sl) const {
    const RunState& r = model.run;
    sl.ui = {};
    std::fill(sl.f.begin(), sl.f.end(), 0.0f);
    // The run table row of this step shows the stored volume; otherwise it is summed
    // only when read (settle_stored_volume).
    const bool tableRow =
        model.displayInterval > 0 && r.iStep % static_cast<std::uint32_t>(model.displayInterval) == 0;
    stage_post_process(sl, model, r.t, r.targetN, tableRow, true);
  }
  void maxima(const Model& model, Slab& sl) const {
    if (!post_process_takes_maxima(sl)) process_maxima(model, sl, model.run.t, model.run.dt);
  }
  void add_material_losses(Slab& sl) const {
    for (std::size_t e = 0; e < sl.cells; ++e) sl.cml[e] = sl.cml[e] + real(1) * sl.dml[e];
  }
  void add_rain(Slab& sl, double step) const {
    const real dt = static_cast<real>(step);
    for (std::size_t e = 0; e < sl.cells; ++e) sl.cr[e] = sl.cr[e] + dt * sl.rf[e];
  }
  const Model& m;
};

// Accepts or rejects the trial state; 0 accepted, 1 repeat (same on every slab).
int evaluate_step(Model& m, int s) {
  HostStepLaunch launch{m};
  return evaluate_step_with(m, s, launch);
}

void swap_roles(Slab& sl) {
  sl.h.swap(sl.h0);
  sl.u.swap(sl.u0);
  sl.v.swap(sl.v0);
  transport_swap(sl);
}

// The stage's derivatives and, when combine is given, its combine: block by block
// behind the derivatives (see release_combines) unless transported densities need
// every derivative first. halo: the derived-field exchange left by post_update. The
// middle blocks go first; then, with the exchange complete, the first block (whose
// combine writes the rows the slab below copied) and the last (whose last row reads
// the upper halo row's fluxes, and whose combine writes the rows the slab above
// copied).
void derivatives(Model& m, int s, double time, double dtMassBalance, const RowCombine* combine = nullptr,
                 PendingHalo halo = {}) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const bool massBalance = (m.switches & sw::kMassBalance) != 0;
  add_hx_stage_inflows(sl, 0, sl.k.nx, dtMassBalance);
  // The volume sums go with each row's cells, into the row's own sums (in column order,
  // whichever thread takes the row).
  DerivativeRows rows{&m, &sl, m.run.dt, shear_weight(m, time), massBalance ? sl.rowFlows.data() : nullptr,
                      dtMassBalance, 2, sl.k.nx - 2, 0};
  rows.per = rows_per_block(s, rows.first, rows.end);
  // The halo rows take no combine: the next exchange overwrites their state before
  // anything reads it, and the rows the neighbour copies stay the only ones written
  // under its reads.
  rows.combineFirst = sl.neighbourBelow ? 2 : 0;
  rows.combineEnd = sl.neighbourAbove ? sl.k.nx - 2 : sl.k.nx;
  const int blocks = row_blocks(rows.first, rows.end, rows.per);
  PendingBlocks& pending = pendingBlocks[static_cast<std::size_t>(s)];
  const bool behind = combine && !transport_on(sl) && blocks > 0 && blocks <= pending.size;
  if (behind) {
    rows.combine = combine;
    rows.pending = pending.count.get();
    rows.blocks = blocks;
    // Published with the pass: share_blocks hands out blocks with a release.
    for (int c = 0; c < blocks; ++c) rows.pending[c].store(0, std::memory_order_relaxed);
  }
  if (halo.exchange != 0) {
    rows.part = DerivativeRows::Part::kMiddle;
    share_blocks(s, std::max(blocks - 2, 0), derivative_block, &rows);
    complete_pending_halo(m, s, halo);
    rows.part = DerivativeRows::Part::kEnds;
    share_blocks(s, std::min(blocks, 2), derivative_block, &rows);
  } else {
    share_blocks(s, blocks, derivative_block, &rows);
  }
  const auto t0 = Clock::now();
  stage_transport_derivatives(sl);
  add_compute_time(m, t0);
  if (combine && !behind) (*combine)(rows.combineFirst, rows.combineEnd);
}

void begin_attempt(Model& m, Slab& sl) {
  begin_hx_attempt(sl);
  if (m.switches & sw::kMassBalance) std::fill(sl.rowFlows.begin(), sl.rowFlows.end(), 0.0);
}

void end_attempt_mass_balance(Model& m) {
  if (!(m.switches & sw::kMassBalance)) return;
  team_barrier_then([&] {
    for (int i = 0; i < kFlowKinds; ++i)
      m.run.stepVolumes[static_cast<std::size_t>(i)] = rows_total(m, &Slab::rowFlows, kFlowKinds, i);
  });
}

bool attempt_step(Model& m, int s, int (*attempt_once)(Model&, int), int* err) {
  RunState& r = m.run;
  if (!(m.switches & sw::kAdaptive)) {
    if (attempt_once(m, s) == 0) return true;
    if (s == 0) {
      log_line("ERROR %i: Model unstable.", kUnstable);
      *err = kUnstable;
    }
    return false;
  }
  for (;;) {
    if (static_cast<int>(r.attempts) > m.timestepRepeats) {
      if (s == 0) {
        log_line("ERROR %i: Too many consecutive failed step attempts.", kUnstable);
        *err = kUnstable;
      }
      return false;
    }
    if (attempt_once(m, s) == 0) break;
    team_barrier_then([&] { ++r.attempts; });
  }
  if (m.timestepMinimum > r.dtStar) {
    if (s == 0) {
      log_line("ERROR %i: Timestep must be >= %g", kTimestepLimits, m.timestepMinimum);
      *err = kTimestepLimits;
    }
    return false;
  }
  return true;
}

int attempt(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  RunState& r = m.run;
  const double t = r.t, dt = r.dt;
  const real rdt = static_cast<real>(dt);
  begin_attempt(m, sl);
  const bool swept = m.temporalScheme != 1 && (sweeps_stages(m, s) || team_sweeps(m));
  ControlMaxima maxima;
  if (swept) {
    if (m.temporalScheme == 2)
      attempt_rk2_swept(m, s, maxima);
    else
      attempt_rk4_swept(m, s, maxima);
  } else if (m.temporalScheme == 1) {
    // The new state is formed in the spare fields; the roles swap, and swap back
    // when the step is rejected, so the step-start state is never lost.
    StageCombine c{&sl, 1, 1, rdt};
    if (sweeps_stages(m, s)) {
      // A slab alone: the combine two rows behind the derivatives, in one sweep.
      sweep_first_order(m, s, c);
    } else {
      const RowCombine rc = row_combine(c);
      derivatives(m, s, t + 0.5 * dt, dt, &rc);
    }
    transport_combine(sl, Role::Start, Role::State, rdt);
    swap_roles(sl);
  } else if (m.temporalScheme == 2) {
    for (int f = 0; f < 3; ++f) *start(sl)[f] = *state(sl)[f];
    transport_copy(sl, Role::Start, Role::State);
    const real half = real(0.5) * rdt;
    StageCombine c1{&sl, 2, 1, rdt}, c2{&sl, 2, 2, rdt};
    const RowCombine rc1 = row_combine(c1), rc2 = row_combine(c2);
    derivatives(m, s, t, 0.5 * dt, &rc1);
    transport_combine(sl, Role::State, Role::Start, rdt);
    PendingHalo halo = post_update(m, s, false, false, true);
    derivatives(m, s, t + dt, 0.5 * dt, &rc2, halo);
    transport_combine2(sl, real(0.5), real(0.5), half);
  } else {
    // The step-start copies of h, u, v are taken in the first combine.
    transport_copy(sl, Role::Start, Role::State);
    transport_copy(sl, Role::Acc, Role::State);
    const real sixth = rdt / real(6), third = rdt / real(3), half = real(0.5) * rdt;
    StageCombine c1{&sl, 4, 1, rdt}, c2{&sl, 4, 2, rdt}, c3{&sl, 4, 3, rdt}, c4{&sl, 4, 4, rdt};
    const RowCombine rc1 = row_combine(c1), rc2 = row_combine(c2), rc3 = row_combine(c3), rc4 = row_combine(c4);
    derivatives(m, s, t, dt / 6.0, &rc1);
    transport_combine_rk(sl, sixth, half);
    PendingHalo halo = post_update(m, s, false, false, true);
    derivatives(m, s, t + 0.5 * dt, dt / 3.0, &rc2, halo);
    transport_combine_rk(sl, third, half);
    halo = post_update(m, s, false, false, true);
    derivatives(m, s, t + 0.5 * dt, dt / 3.0, &rc3, halo);
    transport_combine_rk(sl, third, rdt);
    halo = post_update(m, s, false, false, true);
    derivatives(m, s, t + dt, dt / 6.0, &rc4, halo);
    transport_combine(sl, Role::State, Role::Acc, sixth);
  }
  end_attempt_mass_balance(m);
  if (swept) {
    sl.ui = {};
    maxima.fold_into(sl.ui);
    // The derived fields of the halo rows, as after separate passes.
    if (m.slabs.size() > 1)
      sync_fields(
          m, s, {&Slab::nut, &Slab::phi2, &Slab::phi4, &Slab::phi2k, &Slab::phi4k, &Slab::phi2b, &Slab::phi4b});
  } else {
    post_update(m, s, false, true);
  }
  const int result = evaluate_step(m, s);
  if (result == 0) accept_hx_attempt(sl, dt);
  if (result != 0) {
    swap_roles(sl);
    // The trial's live bits are of its own states: every cell of the step-start state
    // is live again.
    reset_active_cells(sl, sl.activity.on, false);
    post_update(m, s, true, false);
  }
  return result;
}

// The run table row written after an accepted step at the display interval.
void write_run_table_row(Model& m) {
  RunState& r = m.run;
  if (m.displayInterval <= 0 || r.iStep % static_cast<std::uint32_t>(m.displayInterval) != 0) return;
  const bool tracer = (m.switches & sw::kTracer) != 0;
  if (r.rowsWritten % 10 == 0)
    log_line("%s%s",
             tracer ? "     iStep        time  maxNu  maxNc  maxNd         nWet      vol      tracer         "
                      " dt    Eff"
                    : "     iStep        time  maxNu  maxNc  maxNd         nWet      vol          dt    Eff",
             pipe_network_columns(m, true));
  char vol[32], trc[32], when[32];
  solvers::format_volume(r.storedVolume, vol, sizeof vol);
  solvers::format_volume(r.tracerTotal, trc, sizeof trc);
  std::snprintf(when, sizeof when, "%s", format_model_time(r.t));
  const double scale = r.dt / r.dtStar;
  if (tracer)
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %11i  %s  %s  %7.3f %5.1f%%%s", static_cast<int>(r.iStep), when,
             r.maxNu * scale, r.maxNc * scale, r.maxNd * scale, static_cast<int>(r.wetCells), vol, trc, r.dt,
             100.0 * r.Eff, pipe_network_columns(m, false));
  else
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %11i  %s  %7.3f %5.1f%%%s", static_cast<int>(r.iStep), when,
             r.maxNu * scale, r.maxNc * scale, r.maxNd * scale, static_cast<int>(r.wetCells), vol, r.dt,
             100.0 * r.Eff, pipe_network_columns(m, false));
  ++r.rowsWritten;
}

// The sums over the slabs that every slab's post-process left in ui and f (wet
// cells, volumes): by one thread, at a barrier after every slab's post-process.
// Returns how many cells raised a maximum.
std::uint32_t take_state_sums(Model& m) {
  RunState& r = m.run;
  const std::array<std::uint32_t, 4> sums = slabs_ui(m, false);
  r.wetCells = sums[0];
  note_lending(m, sums[0]);
  r.volumeStale = false;
  for (const Slab& sl : m.slabs) r.volumeStale = r.volumeStale || sl.volumeLeft;
  if (!r.volumeStale) r.storedVolume = rows_total(m, &Slab::rowAmounts, kRowAmounts, kStoredVolume);
  r.infiltratedVolume = rows_total(m, &Slab::rowAmounts, kRowAmounts, kInfiltratedVolume);
  r.tracerTotal = rows_total(m, &Slab::rowAmounts, kRowAmounts, kTracerMass);
  return sums[1];
}

void add_step_totals(Model& m) {
  RunState& r = m.run;
  if (!(m.switches & sw::kMassBalance)) return;
  for (int i = 0; i < 8; ++i)
    r.massTotals[static_cast<std::size_t>(i)] += r.stepVolumes[static_cast<std::size_t>(i)];
  add_link_totals(m);
}

// No counts sized: a fresh process's.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  for (PendingBlocks& p : pendingBlocks) {
    p.count.reset();
    p.size = 0;
  }
});

}  // namespace kivran::velix::stepping
