// A step of the run: the halo exchanges, the reductions over the slabs, the graphs and
// boundary tables, the derived fields after a change of the state, the temporal
// schemes' stages (in passes shared by the team, or swept down a slab alone), the
// step's evaluation and the sums after it.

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
#include "velix_step.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix::stepping {

namespace {

inline void barrier() { team_barrier(); }

}  // namespace


// Halo exchanges wait only on the two neighbouring slabs. Each slab counts the
// exchanges it has reached; a slab copies its halo rows once both neighbours have
// reached the same exchange, so their rows are final. A field exchanged at one
// exchange is next written by its owner only after the following exchange (or a
// team barrier), and a neighbour reaches the following exchange only after its
// copy: so no rows change under a copy. Every slab makes the same exchanges in the
// same order. The derived fields' exchange within a step is completed later, by the
// derivatives that read them (see PendingHalo), under the same rule.
struct alignas(64) HaloCount {
  std::atomic<std::uint32_t> reached{0};
};
std::array<HaloCount, kMaxSlabs> haloCounts;

void reset_edge_counts();

void reset_halo_counts() {
  for (HaloCount& c : haloCounts) c.reached.store(0, std::memory_order_relaxed);
  reset_edge_counts();
}

// Slab s reaches its next exchange: its rows that the exchange reads are final.
std::uint32_t reach_exchange(int s) {
  std::atomic<std::uint32_t>& mine = haloCounts[static_cast<std::size_t>(s)].reached;
  const std::uint32_t exchange = mine.load(std::memory_order_relaxed) + 1;
  mine.store(exchange, std::memory_order_release);
  mine.notify_all();
  return exchange;
}

RealField::pointer field_row(RealField& f, std::size_t pitch, int r) {
  return f.data() + static_cast<std::size_t>(r) * pitch;
}

// Refreshes the two halo rows on each side of slab s from its neighbours.
void sync_fields(Model& m, int s, std::initializer_list<Member> fields) {
  const int N = static_cast<int>(m.slabs.size());
  if (N < 2) return;
  const std::uint32_t exchange = reach_exchange(s);
  if (s > 0) wait_reached(haloCounts[static_cast<std::size_t>(s - 1)].reached, exchange);
  if (s < N - 1) wait_reached(haloCounts[static_cast<std::size_t>(s + 1)].reached, exchange);
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded);
  const std::size_t ny = static_cast<std::size_t>(m.ny);
  auto row = [pitch](RealField& f, int r) { return field_row(f, pitch, r); };
  for (Member f : fields) {
    if ((sl.*f).empty()) continue;
    if (s > 0) {
      Slab& lo = m.slabs[static_cast<std::size_t>(s - 1)];
      std::copy_n(row(lo.*f, lo.nxExternal - 4), ny, row(sl.*f, 0));
      std::copy_n(row(lo.*f, lo.nxExternal - 3), ny, row(sl.*f, 1));
    }
    if (s < N - 1) {
      Slab& hi = m.slabs[static_cast<std::size_t>(s + 1)];
      std::copy_n(row(hi.*f, 2), ny, row(sl.*f, sl.nxExternal - 2));
      std::copy_n(row(hi.*f, 3), ny, row(sl.*f, sl.nxExternal - 1));
    }
  }
}

// Sums (or maxima) of the slabs' blocks, in slab order: the same on every slab.
std::array<std::uint32_t, 4> slabs_ui(const Model& m, bool maximum) {
  std::array<std::uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = 0;
    for (const Slab& o : m.slabs) v = maximum ? std::max(v, o.ui[i]) : v + o.ui[i];
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

float slabs_f(const Model& m, std::size_t i) {
  float v = 0;
  for (const Slab& o : m.slabs) v += o.f[i];
  return v;
}

// The total of one kind of a row account (field, of kinds a row) over every slab's own
// rows, in the grid's row order: the same for any split into slabs.
double rows_total(const Model& m, std::vector<double> Slab::*field, int kinds, int kind) {
  double v = 0;
  for (const Slab& o : m.slabs) {
    const std::vector<double>& rows = o.*field;
    const std::size_t K = static_cast<std::size_t>(kinds);
    for (int i = 2; i <= o.k.nx - 3 && static_cast<std::size_t>(i + 1) * K <= rows.size(); ++i)
      v += rows[static_cast<std::size_t>(i) * K + static_cast<std::size_t>(kind)];
  }
  return v;
}

// The same into slab s's copy; the caller holds the barriers around it.
void gather_f(Model& m, int s, std::size_t count) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  for (std::size_t i = 0; i < count; ++i) sl.fReduced[i] = slabs_f(m, i);
}

void reduce_f(Model& m, int s, std::size_t count) {
  barrier();
  gather_f(m, s, count);
  barrier();
}

void reduce_i(Model& m, int s) {
  barrier();
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  for (std::size_t i = 0; i < sl.iblk.size(); ++i) {
    std::int64_t v = 0;
    for (const Slab& o : m.slabs) v += o.iblk[i];
    sl.iReduced[i] = v;
  }
  barrier();
}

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

// Rows per shared block: enough to make a block's fixed costs small, few enough
// that the blocks of a busy slab spread over the waiting threads. A slab that
// shares nothing takes its rows in one block.
constexpr int kRowsPerBlock = 2;

int rows_per_block(int s, int first, int end) {
  return shares_rows(s) ? kRowsPerBlock : std::max(1, end - first);
}

int row_blocks(int first, int end, int per) { return std::max(0, (end - first + per - 1) / per); }

// The thread's share of the derivative work, for the load figures of the run stats
// (less the seconds it waited meanwhile).
void add_compute_time(Model& m, Clock::time_point since, double waited = 0.0) {
  const int t = teamSlab >= 0 ? teamSlab : 0;
  if (static_cast<std::size_t>(t) < m.slabs.size())
    m.slabs[static_cast<std::size_t>(t)].computeSeconds += elapsed_ms(since) / 1000.0 - waited;
}

struct DerivedRows {
  Slab* sl;
  double dtStar, targetN;
  ControlMaxima* maxima;
  int first, end, per;
  bool lowerHaloFluxes = false;
};

void derived_block(void* p, int b) {
  const DerivedRows& t = *static_cast<const DerivedRows*>(p);
  const int r0 = t.first + b * t.per;
  stage_derived(*t.sl, r0, std::min(r0 + t.per, t.end), t.dtStar, t.targetN, t.maxima, t.lowerHaloFluxes);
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
  bool cells;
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
  stage_derivatives(*t.sl, r0, r1, t.dt, t.wShear, t.cells);
  add_compute_time(*t.m, t0);
  if (t.combine) release_combines(t, b);
}

// Whether the derivatives of a stage may fetch the derived fields they need from
// the neighbours themselves: in a team of slabs, with no transported densities and
// no bed shear of a non-Newtonian flow (those have halo fields of their own). A slab
// then forms the fluxes of its lower halo row itself (from the state of its two
// halo rows below); the only derived values it needs from a neighbour are the
// fluxes of its upper halo row, which only the derivatives of its last row read,
// so the wait for the slab above comes after the rest of its derivatives.
bool derivatives_fetch_halos(const Model& m, const Slab& sl) {
  return m.slabs.size() > 1 && !transport_on(sl) && m.k.turbulenceModel != 3;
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

// Completes the exchange for slab s: waits until both neighbours have reached it
// (so they have copied the state rows of the exchange before, which the combines of
// slab s's first and last blocks overwrite), then copies the fluxes of slab s + 1's
// first own row into slab s's upper halo row. Slab s + 1 writes them next only after
// the next exchange, which slab s reaches after its derivatives.
void complete_pending_halo(Model& m, int s, PendingHalo halo) {
  const int N = static_cast<int>(m.slabs.size());
  if (halo.exchange == 0) return;
  if (s > 0) wait_reached(haloCounts[static_cast<std::size_t>(s - 1)].reached, halo.exchange);
  if (s >= N - 1) return;
  wait_reached(haloCounts[static_cast<std::size_t>(s + 1)].reached, halo.exchange);
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  Slab& hi = m.slabs[static_cast<std::size_t>(s + 1)];
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded), ny = static_cast<std::size_t>(m.ny);
  for (Member f : {&Slab::phi2, &Slab::phi4})
    std::copy_n(field_row(hi.*f, pitch, 2), ny, field_row(sl.*f, pitch, sl.nxExternal - 2));
}

// After a change of the state: halos, hy of the halos, derived fields and their
// halos; with leaveHalos (and derivatives_fetch_halos), the derived fields' halos
// are left to the derivatives that follow.
PendingHalo post_update(Model& m, int s, bool all_hy, bool evaluate, bool leaveHalos) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const int nx = sl.nxExternal;
  if (all_hy) stage_h_to_hy(sl, 0, nx);
  if (m.slabs.size() > 1) {
    sync_fields(m, s, {&Slab::h, &Slab::u, &Slab::v, &Slab::kt, &Slab::b});
    stage_h_to_hy(sl, 0, 2);
    stage_h_to_hy(sl, nx - 2, nx);
  }
  note_border_live(sl);
  const bool leave = leaveHalos && derivatives_fetch_halos(m, sl);
  stage_concentrations(sl);
  ControlMaxima maxima;
  DerivedRows rows{&sl, m.run.dtStar, m.run.targetN, evaluate ? &maxima : nullptr, 1, nx - 1, 0, leave && s > 0};
  rows.per = rows_per_block(s, rows.first, rows.end);
  share_blocks(s, row_blocks(rows.first, rows.end, rows.per), derived_block, &rows);
  if (evaluate) {
    sl.ui = {};
    maxima.fold_into(sl.ui);
  }
  stage_transport_fluxes(sl, m.run.dt > 0.0 ? m.run.dt : m.run.dtStar);
  if (leave) return {reach_exchange(s)};
  if (m.slabs.size() > 1) {
    sync_fields(
        m, s, {&Slab::nut, &Slab::phi2, &Slab::phi4, &Slab::phi2k, &Slab::phi4k, &Slab::phi2b, &Slab::phi4b});
    if (m.k.turbulenceModel == 3) sync_fields(m, s, {&Slab::taup});
  }
  return {};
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
    stage_post_process(sl, model, r.t, r.targetN, tableRow);
  }
  void maxima(const Model& model, Slab& sl) const { process_maxima(model, sl, model.run.t, model.run.dt); }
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

using Fields3 = std::array<RealField*, 3>;
Fields3 state(Slab& sl) { return {&sl.h, &sl.u, &sl.v}; }
Fields3 start(Slab& sl) { return {&sl.h0, &sl.u0, &sl.v0}; }
Fields3 accumulator(Slab& sl) { return {&sl.h_, &sl.u_, &sl.v_}; }

// The combine of one stage of a step over rows [r0, r1): stage 1 to 4 of the
// fourth-order step (kind 4), 1 or 2 of the second-order step (kind 2), or the
// first-order step (kind 1), whose new state goes to the spare fields. The last
// fourth-order combine names the step-start copy too, for the live bits.
struct StageCombine {
  Slab* sl;
  int kind, stage;
  real rdt;
  void operator()(int r0, int r1) const {
    Slab& l = *sl;
    const Fields3 acc = accumulator(l), x = state(l), x0 = start(l);
    const real sixth = rdt / real(6), third = rdt / real(3), half = real(0.5) * rdt;
    if (kind == 1) {
      stage_combine(l, x0, x, rdt, true, r0, r1);
      return;
    }
    if (kind == 2) {
      if (stage == 1)
        stage_combine(l, x, x0, rdt, true, r0, r1);
      else
        stage_combine2(l, x, x0, real(0.5), real(0.5), half, r0, r1);
      return;
    }
    if (stage == 1)
      stage_combine_rk_start(l, acc, sixth, x, x0, half, r0, r1);
    else if (stage == 2)
      stage_combine_rk(l, acc, third, x, x0, half, true, r0, r1);
    else if (stage == 3)
      stage_combine_rk(l, acc, third, x, x0, rdt, true, r0, r1);
    else
      stage_combine(l, x, acc, sixth, true, r0, r1, &x0);
  }
};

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
  // The volume sums go cell by cell in row order, on the slab's own thread.
  if (massBalance) {
    const auto t0 = Clock::now();
    stage_derivative_cells(sl, 0, sl.k.nx, dtMassBalance, sl.rowFlows.data());
    add_compute_time(m, t0);
  }
  DerivativeRows rows{&m, &sl, m.run.dt, shear_weight(m, time), !massBalance, 2, sl.k.nx - 2, 0};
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

// A slab alone (no halos to exchange, no rows to share, no transported densities)
// takes each stage of a step in one sweep down its rows: the derived fields of row
// r, the derivatives of row r - 1 (they read the derived fields up to one row on),
// the combine of row r - 3 (the derivatives read the state up to two rows away, the
// derived fields of row i read it from row i - 1 to i + 2: a row's state may change
// only once both have passed it) and, closing a step, the derived fields of the new
// state two rows behind the combine. Every row sees the same inputs as in separate
// passes, so the results keep their bits; each row's data is used again while it is
// still in cache rather than read back from memory once a pass.
std::atomic<bool> stageSweeps{true};

// Rows a sweep's passes take at a time: as many as keep the rows in flight (the
// group and the few rows the passes lag each other), about kSweepFields fields of
// them, within kSweepBytes, so that they stay in a core's own cache. More rows a
// group spread each pass's set-up further; on the floodplain benchmark anything
// from 16 to 64 rows gave about the same times.
std::atomic<int> sweepRows{0};  // > 0: rows a group, set by the tests
constexpr std::size_t kSweepBytes = std::size_t{1} << 20;
constexpr std::size_t kSweepFields = 24;

int sweep_rows(const Slab& sl) {
  const int fixed = sweepRows.load(std::memory_order_relaxed);
  if (fixed > 0) return fixed;
  const std::size_t row = static_cast<std::size_t>(sl.k.nyPadded) * sizeof(real) * kSweepFields;
  return static_cast<int>(std::clamp<std::size_t>(kSweepBytes / std::max<std::size_t>(row, 1), 4, 64));
}

std::atomic<bool> stepSweeps{true};

// Whether a slab alone takes a whole step in one sweep: not with the mass balance,
// whose sums go stage by stage.
bool step_sweeps_on(const Model& m) {
  return stepSweeps.load(std::memory_order_relaxed) && (m.switches & sw::kMassBalance) == 0;
}

bool sweeps_stages(const Model& m, int s) {
  return stageSweeps.load(std::memory_order_relaxed) && m.slabs.size() == 1 && !shares_rows(s) &&
         !transport_on(m.slabs[static_cast<std::size_t>(s)]);
}

struct StageSweep {
  double time, dtMassBalance;
  bool derivedFirst;            // the derived fields of the state, at the lead row
  ControlMaxima* after;         // when given, the derived fields of the new state and their control numbers
};

// How far behind its lead row each pass of a stage's sweep runs.
struct SweepLags {
  int derivatives, combine, after;
  explicit SweepLags(const StageSweep& w)
      : derivatives(w.derivedFirst ? 1 : 0), combine(derivatives + 2), after(combine + 2) {}
  int last(const StageSweep& w) const { return w.after ? after : combine; }
};

// What a sweep does at the rows next to a neighbouring slab: nothing for a slab alone
// (see SlabEdges for a slab in a team). k counts the stages of the step from 1; the
// derived fields of the new state after the last stage count as stage K + 1.
struct NoEdges {
  static constexpr bool kTeam = false;
  void before_derived(int, int, int) {}
  void after_derived(int, int, int) {}
  void before_derivatives(int, int, int) {}
  void before_combine(int, int, int) {}
  void after_combine(int, int, int) {}
  double waited() const { return 0.0; }
};

// The rows [lo, hi) of a pass that runs lag rows behind the lead row r of a sweep of
// per rows a group, cut to the slab's nx rows; a sweep down the slab counts its rows
// from the top. False when none are left.
struct SweepRows {
  int nx, per;
  bool down;
  bool operator()(int r, int lag, int& lo, int& hi) const {
    const int a = std::clamp(r - lag, 0, nx), b = std::clamp(r - lag + per, 0, nx);
    lo = down ? nx - b : a;
    hi = down ? nx - a : b;
    return lo < hi;
  }
};

// Which slabs lend the rows of their sweeps to the team in the coming step: a slab
// that its last step left with well over the team's mean of wet cells. Its sweep's
// passes then go out in blocks of rows (share_blocks), which the threads of lighter
// slabs take while they wait on their neighbours or at the team's barriers; a block's
// rows are independent of the pass's other rows, so who computes it never shows in
// the results. The slabs of an evenly wet team sweep alone, each row in its own
// core's cache. Set by one thread at the barrier after the post-processes
// (take_state_sums), read by each slab's thread in the steps after.
struct alignas(64) SlabLends {
  bool on = false;
};
std::array<SlabLends, kMaxSlabs> slabLends;
// A slab lends with more than half this many times the team's mean of wet cells.
constexpr std::uint64_t kLendAboveMeanTimes2 = 3;

void note_lending(const Model& m, std::uint64_t wetCells) {
  const std::size_t N = std::min(m.slabs.size(), slabLends.size());
  // A team on one thread has nobody to lend to.
  const bool helpers = m.teamThreads > 1;
  const bool othersOnly = rowSharing.load(std::memory_order_relaxed) == RowSharing::kOthersOnly;
  for (std::size_t s = 0; s < N; ++s) {
    const std::uint64_t mine = m.slabs[s].ui[0];
    slabLends[s].on =
        helpers && N > 1 && mine > 0 && (othersOnly || 2 * mine * N > kLendAboveMeanTimes2 * wetCells);
  }
}

// The rows [lo, hi) of one pass of a sweep by f(r0, r1): at once, or in blocks of
// rows that the team may take when slab lender (>= 0) lends its rows.
template <class F>
void pass_rows(int lender, int lo, int hi, const F& f) {
  const int blocks = row_blocks(lo, hi, kRowsPerBlock);
  if (lender < 0 || blocks < 2) {
    f(lo, hi);
    return;
  }
  struct Task {
    const F* f;
    int lender, lo, hi;
  } task{&f, lender, lo, hi};
  share_blocks(
      lender, blocks,
      [](void* p, int b) {
        const Task& t = *static_cast<const Task*>(p);
        const auto t0 = Clock::now();
        const int r0 = t.lo + b * kRowsPerBlock;
        (*t.f)(r0, std::min(r0 + kRowsPerBlock, t.hi));
        // The lender's own blocks count in its sweep's time.
        if (teamSlab != t.lender) add_compute_time(model(), t0);
      },
      &task);
}

// One group of rows of a stage's sweep: the passes of the rows that lie the lags
// behind the lead row r. Rows outside the slab are left out, and so are the halo
// rows of a neighbour's side from the combine. The lags serve a sweep either way:
// the derived fields of row i read the state of rows i - 1 .. i + 2 and the
// derivatives rows i - 2 .. i + 2, so two rows of lag cover either direction.
template <class Edges, class Combine>
void sweep_group(Slab& sl, const StageSweep& w, int k, Edges& edges, const SweepRows& span, double dt,
                 double wShear, double dtStar, double targetN, int r, double* flows, Combine& combine,
                 int lender = -1) {
  const SweepLags lag(w);
  int lo = 0, hi = 0;
  if (w.derivedFirst && span(r, 0, lo, hi)) {
    edges.before_derived(k, lo, hi);
    pass_rows(lender, lo, hi, [&](int r0, int r1) {
      stage_derived(sl, r0, r1, dtStar, targetN, nullptr, sl.neighbourBelow);
    });
    edges.after_derived(k, lo, hi);
  }
  if (span(r, lag.derivatives, lo, hi)) {
    edges.before_derivatives(k, lo, hi);
    // The volume sums go cell by cell in row order, as in the separate pass.
    if (flows) {
      stage_derivative_cells(sl, lo, hi, w.dtMassBalance, flows);
      stage_derivatives(sl, lo, hi, dt, wShear, false);
    } else {
      pass_rows(lender, lo, hi, [&](int r0, int r1) { stage_derivatives(sl, r0, r1, dt, wShear, true); });
    }
  }
  if (span(r, lag.combine, lo, hi)) {
    lo = std::max(lo, sl.neighbourBelow ? 2 : 0);
    hi = std::min(hi, sl.neighbourAbove ? sl.k.nx - 2 : sl.k.nx);
    if (lo < hi) {
      edges.before_combine(k, lo, hi);
      pass_rows(lender, lo, hi, combine);
      edges.after_combine(k, lo, hi);
    }
  }
  if (w.after && span(r, lag.after, lo, hi)) {
    edges.before_derived(k + 1, lo, hi);
    pass_rows(lender, lo, hi, [&](int r0, int r1) { stage_derived(sl, r0, r1, dtStar, targetN, w.after); });
  }
}

template <class Combine>
void sweep_stage(Model& m, int s, const StageSweep& w, Combine&& combine) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const auto t0 = Clock::now();
  const bool massBalance = (m.switches & sw::kMassBalance) != 0;
  const double dt = m.run.dt, wShear = shear_weight(m, w.time);
  const int rows = sl.k.nx + SweepLags(w).last(w);
  const SweepRows span{sl.k.nx, sweep_rows(sl), false};
  NoEdges edges;
  for (int r = 0; r < rows; r += span.per)
    sweep_group(sl, w, 1, edges, span, dt, wShear, m.run.dtStar, m.run.targetN, r,
                massBalance ? sl.rowFlows.data() : nullptr, combine);
  add_compute_time(m, t0);
}

// A stage of a step taken in one sweep: its sweep and its combine.
template <class Combine>
struct SweptStage {
  StageSweep w;
  Combine combine;
};
template <class Combine>
SweptStage(StageSweep, Combine) -> SweptStage<Combine>;

// A team of slabs sweeps a step too, each slab its own rows, the even slabs up and the
// odd ones down: two neighbours then start their sweeps at the rows they share, or end
// them there, side by side, and each hands the other the rows of a stage as its sweep
// passes them, while the other's sweep is at the same rows. A slab waits only on its two
// neighbours, never on a chain of slabs. At a neighbour's side, for stage k:
//  - the combine of its two rows there (rows 2, 3 below, nx - 4, nx - 3 above) waits
//    until the neighbour has copied those rows of stage k - 1, then says they are ready;
//  - before stage k + 1 (or the derived fields of the new state) reads the halo rows,
//    the slab copies the neighbour's ready rows of stage k into them, with their hy and
//    live bits, and says so;
//  - below, the derived fields of stage k (whose fluxes of row 2 the slab below reads as
//    its upper halo's) say when row 2 is done, and wait to write it again until the
//    slab below has copied it; above, the derivatives of row nx - 3 first copy the
//    fluxes of the slab above's row 2 into row nx - 2.
// Each slab's copy comes at the point of the stages where post_update takes it in
// separate passes, so every row sees the same inputs and the results keep their bits.
// Every count below grows by one a stage: a wait is for the neighbour's count to reach
// the stage's number, which both slabs reach in the same order (a slab's waits at one
// side come in the order of the stages and their passes, and each waits for an earlier
// pass of the neighbour: no two slabs can wait on each other).
struct alignas(64) EdgeCount {
  std::atomic<std::uint32_t> n{0};
};
struct SlabEdgeCounts {
  EdgeCount readyBelow, readyAbove;    // the rows the neighbours copy, by stage
  EdgeCount copiedBelow, copiedAbove;  // the neighbours' rows copied into the halos
  EdgeCount fluxesReady, fluxesCopied; // row 2's fluxes; the slab above's row 2 fluxes copied
  std::uint32_t stages = 0;            // stages swept so far, by the slab's own thread
};
std::array<SlabEdgeCounts, kMaxSlabs> edgeCounts;

void say(EdgeCount& c, std::uint32_t v) {
  c.n.store(v, std::memory_order_release);
  c.n.notify_all();
}

class SlabEdges {
 public:
  static constexpr bool kTeam = true;
  SlabEdges(Model& m, int s, int stages)
      : m_(m),
        sl_(m.slabs[static_cast<std::size_t>(s)]),
        me_(edgeCounts[static_cast<std::size_t>(s)]),
        below_(sl_.neighbourBelow ? &edgeCounts[static_cast<std::size_t>(s - 1)] : nullptr),
        above_(sl_.neighbourAbove ? &edgeCounts[static_cast<std::size_t>(s + 1)] : nullptr),
        lowerSlab_(sl_.neighbourBelow ? &m.slabs[static_cast<std::size_t>(s - 1)] : nullptr),
        upperSlab_(sl_.neighbourAbove ? &m.slabs[static_cast<std::size_t>(s + 1)] : nullptr),
        nx_(sl_.k.nx),
        base_(me_.stages),
        stages_(stages) {}
  ~SlabEdges() { me_.stages = base_ + static_cast<std::uint32_t>(stages_); }
  // Seconds spent waiting on the neighbours, which are no compute of the slab's.
  double waited() const { return waited_; }
  SlabEdges(const SlabEdges&) = delete;
  SlabEdges& operator=(const SlabEdges&) = delete;

  void before_derived(int k, int lo, int hi) {
    if (k < 2) return;
    // The derived fields of rows 1 .. nx - 2: those of rows 1, 2 read the lower halo,
    // those from row nx - 4 the upper.
    halos(k - 1, lo <= 2 && hi > 1, lo <= nx_ - 2 && hi > nx_ - 4);
    // Row 2's fluxes of stage k - 1 stay until the slab below has them.
    if (below_ && k > 2 && lo <= 2 && hi > 2) wait_for(below_->fluxesCopied, k - 1);
  }
  void after_derived(int k, int lo, int hi) {
    if (below_ && lo <= 2 && hi > 2) say(me_.fluxesReady, number(k));
  }
  void before_derivatives(int k, int lo, int hi) {
    if (k < 2) return;
    // The derivatives of rows 2 .. nx - 3: those of rows 2, 3 read the lower halo,
    // those from row nx - 4 the upper.
    halos(k - 1, lo <= 3 && hi > 2, lo <= nx_ - 3 && hi > nx_ - 4);
    if (above_ && hi > nx_ - 3 && !flag(fluxesIn_, k)) {
      wait_for(above_->fluxesReady, k);
      const std::size_t pitch = static_cast<std::size_t>(m_.nyPadded), ny = static_cast<std::size_t>(m_.ny);
      for (Member f : {&Slab::phi2, &Slab::phi4})
        std::copy_n(field_row(upperSlab_->*f, pitch, 2), ny, field_row(sl_.*f, pitch, nx_ - 2));
      say(me_.fluxesCopied, number(k));
    }
  }
  // The rows a neighbour copies take stage k only once it has stage k - 1's.
  void before_combine(int k, int lo, int hi) {
    if (k < 2) return;
    if (below_ && lo < 4 && !flag(combinedBelow_, k)) wait_for(below_->copiedAbove, k - 1);
    if (above_ && hi > nx_ - 4 && !flag(combinedAbove_, k)) wait_for(above_->copiedBelow, k - 1);
  }
  void after_combine(int k, int lo, int hi) {
    Span& c = combined_[static_cast<std::size_t>(k)];
    c.lo = std::min(c.lo, lo);
    c.hi = std::max(c.hi, hi);
    if (below_ && c.lo <= 2 && c.hi >= 4 && !flag(readyBelow_, k)) say(me_.readyBelow, number(k));
    if (above_ && c.lo <= nx_ - 4 && c.hi >= nx_ - 2 && !flag(readyAbove_, k)) say(me_.readyAbove, number(k));
  }

 private:
  static constexpr int kMostStages = 6;
  struct Span {
    int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
  };
  using Flags = std::array<bool, kMostStages>;

  std::uint32_t number(int k) const { return base_ + static_cast<std::uint32_t>(k); }
  void wait_for(const EdgeCount& c, int k) {
    const std::uint32_t target = number(k);
    if (static_cast<std::int32_t>(c.n.load(std::memory_order_acquire) - target) >= 0) return;
    const auto t0 = Clock::now();
    wait_reached(c.n, target);
    waited_ += elapsed_ms(t0) / 1000.0;
  }
  // Sets flag k; whether it was set.
  static bool flag(Flags& f, int k) {
    const bool was = f[static_cast<std::size_t>(k)];
    f[static_cast<std::size_t>(k)] = true;
    return was;
  }

  // The halo rows of the sides a pass reads take the neighbours' state of stage j. Only
  // a pass that reads them may wait for them: a neighbour's stage j rows come only as
  // its sweep passes them.
  void halos(int j, bool readsBelow, bool readsAbove) {
    const std::size_t pitch = static_cast<std::size_t>(m_.nyPadded), ny = static_cast<std::size_t>(m_.ny);
    constexpr std::array<Member, 5> kState{&Slab::h, &Slab::u, &Slab::v, &Slab::kt, &Slab::b};
    if (below_ && readsBelow && !flag(haloBelow_, j)) {
      wait_for(below_->readyAbove, j);
      const int top = lowerSlab_->nxExternal;
      for (Member f : kState) {
        if ((sl_.*f).empty()) continue;
        std::copy_n(field_row(lowerSlab_->*f, pitch, top - 4), ny, field_row(sl_.*f, pitch, 0));
        std::copy_n(field_row(lowerSlab_->*f, pitch, top - 3), ny, field_row(sl_.*f, pitch, 1));
      }
      stage_h_to_hy(sl_, 0, 2);
      note_border_live(sl_, true, false);
      say(me_.copiedBelow, number(j));
    }
    if (above_ && readsAbove && !flag(haloAbove_, j)) {
      wait_for(above_->readyBelow, j);
      for (Member f : kState) {
        if ((sl_.*f).empty()) continue;
        std::copy_n(field_row(upperSlab_->*f, pitch, 2), ny, field_row(sl_.*f, pitch, nx_ - 2));
        std::copy_n(field_row(upperSlab_->*f, pitch, 3), ny, field_row(sl_.*f, pitch, nx_ - 1));
      }
      stage_h_to_hy(sl_, nx_ - 2, nx_);
      note_border_live(sl_, false, true);
      say(me_.copiedAbove, number(j));
    }
  }

  Model& m_;
  Slab& sl_;
  SlabEdgeCounts& me_;
  SlabEdgeCounts* below_;
  SlabEdgeCounts* above_;
  Slab* lowerSlab_;
  Slab* upperSlab_;
  int nx_;
  std::uint32_t base_;
  int stages_;
  double waited_ = 0.0;
  Flags haloBelow_{}, haloAbove_{}, fluxesIn_{}, combinedBelow_{}, combinedAbove_{}, readyBelow_{}, readyAbove_{};
  std::array<Span, kMostStages> combined_{};
};

void reset_edge_counts() {
  for (SlabEdgeCounts& c : edgeCounts) {
    for (EdgeCount* e : {&c.readyBelow, &c.readyAbove, &c.copiedBelow, &c.copiedAbove, &c.fluxesReady, &c.fluxesCopied})
      e->n.store(0, std::memory_order_relaxed);
    c.stages = 0;
  }
}

std::atomic<bool> slabSweeps{true};

// Whether the slabs of a team sweep each step (the same for every slab of the team):
// as a slab alone does, with the derived fields' halos fetched by the stages (see
// derivatives_fetch_halos), on host slabs of at least four rows each.
bool team_sweeps(const Model& m) {
  if (!slabSweeps.load(std::memory_order_relaxed) || !stageSweeps.load(std::memory_order_relaxed) ||
      !step_sweeps_on(m) || m.slabs.size() < 2 || m.slabs.size() > static_cast<std::size_t>(kMaxSlabs) ||
      m.k.turbulenceModel == 3)
    return false;
  for (const Slab& o : m.slabs)
    if (o.device.on || transport_on(o) || o.k.nx < 8) return false;
  return true;
}

// All stages of a step in one sweep down the rows, each stage some rows behind the
// one before: a stage's derived fields at its lead row read the state up to two rows
// past the group, which the stage before has combined by then, and it writes no row
// that a pass of the stage before has still to read. So every row sees what it sees
// when the stages sweep one after another, and the results keep their bits; but each
// row's fields come into a core's cache once a step rather than once a stage. The
// volume sums of the mass balance go in the order of whole stages, so with them on
// the stages sweep one after another. In a team, each slab sweeps its own rows (see
// SlabEdges).
template <class Edges, class... Combines>
void sweep_step_with(Model& m, int s, Edges& edges, bool down, SweptStage<Combines>&... stages) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const auto t0 = Clock::now();
  const double dt = m.run.dt, dtStar = m.run.dtStar, targetN = m.run.targetN;
  const SweepRows span{sl.k.nx, sweep_rows(sl), down};
  const int lender = Edges::kTeam && slabLends[static_cast<std::size_t>(s)].on ? s : -1;
  constexpr int kStages = sizeof...(Combines);
  std::array<int, kStages> lead{};
  std::array<double, kStages> wShear{};
  {
    int k = 0, behind = 0;
    // The next stage's lead row trails this stage's combine by two rows.
    ((lead[static_cast<std::size_t>(k)] = behind, wShear[static_cast<std::size_t>(k)] = shear_weight(m, stages.w.time),
      behind += SweepLags(stages.w).combine + 2, ++k),
     ...);
  }
  int rows = 0;
  {
    int k = 0;
    ((rows = std::max(rows, sl.k.nx + lead[static_cast<std::size_t>(k)] + SweepLags(stages.w).last(stages.w)), ++k),
     ...);
  }
  for (int r = 0; r < rows; r += span.per) {
    int k = 0;
    ((sweep_group(sl, stages.w, k + 1, edges, span, dt, wShear[static_cast<std::size_t>(k)], dtStar, targetN,
                  r - lead[static_cast<std::size_t>(k)], nullptr, stages.combine, lender),
      ++k),
     ...);
  }
  add_compute_time(m, t0, edges.waited());
}

template <class... Combines>
void sweep_step(Model& m, int s, SweptStage<Combines>&... stages) {
  if (m.slabs.size() > 1) {
    SlabEdges edges(m, s, sizeof...(Combines));
    sweep_step_with(m, s, edges, s % 2 == 1, stages...);
    return;
  }
  NoEdges edges;
  sweep_step_with(m, s, edges, false, stages...);
}

// The fourth-order step of a slab alone (see sweeps_stages).
void attempt_rk4_swept(Model& m, int s, ControlMaxima& maxima) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const double t = m.run.t, dt = m.run.dt;
  const real rdt = static_cast<real>(dt);
  SweptStage s1{StageSweep{t, dt / 6.0, false, nullptr}, StageCombine{&sl, 4, 1, rdt}};
  SweptStage s2{StageSweep{t + 0.5 * dt, dt / 3.0, true, nullptr}, StageCombine{&sl, 4, 2, rdt}};
  SweptStage s3{StageSweep{t + 0.5 * dt, dt / 3.0, true, nullptr}, StageCombine{&sl, 4, 3, rdt}};
  SweptStage s4{StageSweep{t + dt, dt / 6.0, true, &maxima}, StageCombine{&sl, 4, 4, rdt}};
  if (step_sweeps_on(m)) {
    sweep_step(m, s, s1, s2, s3, s4);
    return;
  }
  sweep_stage(m, s, s1.w, s1.combine);
  sweep_stage(m, s, s2.w, s2.combine);
  sweep_stage(m, s, s3.w, s3.combine);
  sweep_stage(m, s, s4.w, s4.combine);
}

// The second-order step of a slab alone.
void attempt_rk2_swept(Model& m, int s, ControlMaxima& maxima) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const double t = m.run.t, dt = m.run.dt;
  const real rdt = static_cast<real>(dt);
  const Fields3 x = state(sl), x0 = start(sl);
  for (int f = 0; f < 3; ++f) *x0[f] = *x[f];
  SweptStage s1{StageSweep{t, 0.5 * dt, false, nullptr}, StageCombine{&sl, 2, 1, rdt}};
  SweptStage s2{StageSweep{t + dt, 0.5 * dt, true, &maxima}, StageCombine{&sl, 2, 2, rdt}};
  if (step_sweeps_on(m)) {
    sweep_step(m, s, s1, s2);
    return;
  }
  sweep_stage(m, s, s1.w, s1.combine);
  sweep_stage(m, s, s2.w, s2.combine);
}

void begin_attempt(Model& m, Slab& sl) {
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
      sweep_stage(m, s, StageSweep{t + 0.5 * dt, dt, false, nullptr}, c);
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

// The switches the tests turn.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  stageSweeps = true;
  stepSweeps = true;
  slabSweeps = true;
  sweepRows = 0;
  slabLends.fill(SlabLends{});
});

}  // namespace kivran::velix::stepping

namespace kivran::velix {

void set_stage_sweeps(bool on) { stepping::stageSweeps.store(on, std::memory_order_relaxed); }
void set_step_sweeps(bool on) { stepping::stepSweeps.store(on, std::memory_order_relaxed); }
void set_slab_sweeps(bool on) { stepping::slabSweeps.store(on, std::memory_order_relaxed); }
void set_sweep_rows(int rows) { stepping::sweepRows.store(std::max(rows, 0), std::memory_order_relaxed); }

}  // namespace kivran::velix
