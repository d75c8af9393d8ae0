#pragma once
// What the files of a step (velix_step.cpp, velix_step_halos.cpp and
// velix_step_sweeps.cpp) share: the blocks of rows that a team's threads take, a
// stage's combine, the halo exchanges and reductions over the slabs, and the sweeps'
// entry points. Private to the library.

#include <algorithm>
#include <array>
#include <cstdint>

#include "velix_stages.h"
#include "velix_state.h"
#include "velix_step.h"
#include "velix_team.h"

namespace kivran::velix::stepping {

inline void barrier() { team_barrier(); }

// Rows per shared block: enough to make a block's fixed costs small, few enough
// that the blocks of a busy slab spread over the waiting threads. A slab that
// shares nothing takes its rows in one block.
constexpr int kRowsPerBlock = 2;

inline int rows_per_block(int s, int first, int end) {
  return shares_rows(s) ? kRowsPerBlock : std::max(1, end - first);
}

inline int row_blocks(int first, int end, int per) { return std::max(0, (end - first + per - 1) / per); }

// The thread's share of the derivative work, for the load figures of the run stats
// (less the seconds it waited meanwhile).
void add_compute_time(Model& m, Clock::time_point since, double waited = 0.0);

using Fields3 = std::array<RealField*, 3>;
inline Fields3 state(Slab& sl) { return {&sl.h, &sl.u, &sl.v}; }
inline Fields3 start(Slab& sl) { return {&sl.h0, &sl.u0, &sl.v0}; }
inline Fields3 accumulator(Slab& sl) { return {&sl.h_, &sl.u_, &sl.v_}; }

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

// Halo exchanges and reductions over the slabs (velix_step_halos.cpp).
// Slab s reaches its next exchange: its rows that the exchange reads are final.
std::uint32_t reach_exchange(int s);
RealField::pointer field_row(RealField& f, std::size_t pitch, int r);
// Sums (or maxima) of the slabs' blocks, in slab order: the same on every slab.
std::array<std::uint32_t, 4> slabs_ui(const Model& m, bool maximum);
// The slabs' f (ui's sums) into slab s's fReduced and iReduced, between two barriers.
void reduce_f(Model& m, int s, std::size_t count);
void reduce_i(Model& m, int s);
// Completes a derived-field exchange left by post_update, for slab s.
void complete_pending_halo(Model& m, int s, PendingHalo halo);

// The sweeps (velix_step_sweeps.cpp).
// Whether a slab alone takes its stages in sweeps, and whether the slabs of a team sweep
// each step.
bool sweeps_stages(const Model& m, int s);
bool team_sweeps(const Model& m);
// The sweeping team's counts at the slabs' shared rows start anew with every team.
void reset_edge_counts();
// The fourth- and second-order steps of a sweeping slab, and the first-order one of a
// slab alone.
void attempt_rk4_swept(Model& m, int s, ControlMaxima& maxima);
void attempt_rk2_swept(Model& m, int s, ControlMaxima& maxima);
void sweep_first_order(Model& m, int s, const StageCombine& c);
// Which slabs lend their sweep's rows in the coming steps, from the slabs' wet cells
// (one thread, at the barrier after the post-processes).
void note_lending(const Model& m, std::uint64_t wetCells);

}  // namespace kivran::velix::stepping
