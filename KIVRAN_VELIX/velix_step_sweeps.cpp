// The sweeps of a step: a slab alone takes each stage (or all stages of a step) in one
// sweep down its rows, and the slabs of a team sweep their own rows each, handing their
// neighbours the rows they share stage by stage; a slab far wetter than the team's mean
// lends its sweep's rows to the threads of the others.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include "kivran/module_reset.h"
#include "velix_links.h"
#include "velix_stages.h"
#include "velix_step.h"
#include "velix_step_shared.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix::stepping {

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

// Whether a slab alone takes a whole step in one sweep. The mass balance's sums go row
// by row (each row's stages in their order), so they do not hold the step to a sweep a
// stage.
bool step_sweeps_on(const Model& m) { return stepSweeps.load(std::memory_order_relaxed); }

bool sweeps_stages(const Model& m, int s) {
  return stageSweeps.load(std::memory_order_relaxed) && m.slabs.size() == 1 && !shares_rows(s) &&
         !transport_on(m.slabs[static_cast<std::size_t>(s)]);
}

struct StageSweep {
  double time, dtMassBalance;
  bool derivedFirst;     // the derived fields of the state, at the lead row
  ControlMaxima* after;  // when given, the derived fields of the new state and their control numbers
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
    add_hx_stage_inflows(sl, lo, hi, w.dtMassBalance);
    // The volume sums go with each row's cells into the row's own sums, as in the
    // separate pass.
    pass_rows(lender, lo, hi,
              [&](int r0, int r1) { stage_derivatives(sl, r0, r1, dt, wShear, true, flows, w.dtMassBalance); });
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
  EdgeCount readyBelow, readyAbove;     // the rows the neighbours copy, by stage
  EdgeCount copiedBelow, copiedAbove;   // the neighbours' rows copied into the halos
  EdgeCount fluxesReady, fluxesCopied;  // row 2's fluxes; the slab above's row 2 fluxes copied
  std::uint32_t stages = 0;             // stages swept so far, by the slab's own thread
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
  Flags haloBelow_{}, haloAbove_{}, fluxesIn_{}, combinedBelow_{}, combinedAbove_{}, readyBelow_{},
      readyAbove_{};
  std::array<Span, kMostStages> combined_{};
};

void reset_edge_counts() {
  for (SlabEdgeCounts& c : edgeCounts) {
    for (EdgeCount* e :
         {&c.readyBelow, &c.readyAbove, &c.copiedBelow, &c.copiedAbove, &c.fluxesReady, &c.fluxesCopied})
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
// volume sums of the mass balance are a row's own, which its stages reach in their
// order either way. In a team, each slab sweeps its own rows (see SlabEdges).
template <class Edges, class... Combines>
void sweep_step_with(Model& m, int s, Edges& edges, bool down, SweptStage<Combines>&... stages) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const auto t0 = Clock::now();
  const double dt = m.run.dt, dtStar = m.run.dtStar, targetN = m.run.targetN;
  const SweepRows span{sl.k.nx, sweep_rows(sl), down};
  const int lender = Edges::kTeam && slabLends[static_cast<std::size_t>(s)].on ? s : -1;
  double* flows = (m.switches & sw::kMassBalance) != 0 ? sl.rowFlows.data() : nullptr;
  constexpr int kStages = sizeof...(Combines);
  std::array<int, kStages> lead{};
  std::array<double, kStages> wShear{};
  {
    int k = 0, behind = 0;
    // The next stage's lead row trails this stage's combine by two rows.
    ((lead[static_cast<std::size_t>(k)] = behind,
      wShear[static_cast<std::size_t>(k)] = shear_weight(m, stages.w.time),
      behind += SweepLags(stages.w).combine + 2, ++k),
     ...);
  }
  int rows = 0;
  {
    int k = 0;
    ((rows = std::max(rows, sl.k.nx + lead[static_cast<std::size_t>(k)] + SweepLags(stages.w).last(stages.w)),
      ++k),
     ...);
  }
  for (int r = 0; r < rows; r += span.per) {
    int k = 0;
    ((sweep_group(sl, stages.w, k + 1, edges, span, dt, wShear[static_cast<std::size_t>(k)], dtStar, targetN,
                  r - lead[static_cast<std::size_t>(k)], flows, stages.combine, lender),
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

// The first-order step of a slab alone: the combine two rows behind the derivatives.
void sweep_first_order(Model& m, int s, const StageCombine& c) {
  const double t = m.run.t, dt = m.run.dt;
  sweep_stage(m, s, StageSweep{t + 0.5 * dt, dt, false, nullptr}, c);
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
