#pragma once
// Per-slab passes of the scheme. Each touches only its slab, allocates nothing and
// throws nothing; the passes that take a range of rows may run on any thread.

#include <array>
#include <atomic>
#include <cstdint>

#include "velix_state.h"

namespace kivran::velix {

// Dry blocks of faces and cells take a shortcut in stage_derivatives and
// stage_derived that gives the same bits as the full routines (on by default). Off,
// every block takes the full routines: the tests compare the two.
void set_dry_block_shortcuts(bool on);

// Faces whose neighbourhood holds sealed cells but no boundary cell take a vector
// routine in stage_derivatives that gives the same bits as the general one (on by
// default). Off, they take the general routine: the tests compare the two.
void set_sealed_face_routine(bool on);

// Open blocks whose stencils are all wet and flowing take the open routine without its
// per-lane tests in stage_derivatives, with the same bits (on by default). Off, they
// keep the tests: the tests compare the two.
void set_full_block_routine(bool on);

// Wu's and Prandtl's eddy viscosities in stage_derived go as vector loops, with the
// same bits as the routine a cell at a time (on by default). Off, that routine: the
// tests compare the two.
void set_vector_viscosity(bool on);

// The marks of the face and cell passes' blocks, formed once from the slab's codes
// (after they are in place, before a run) and read by stage_derivatives and
// stage_derived. Off (set_stored_marks(false)), the passes form each block's marks
// as they go, with the same outcome: the tests compare the two.
void form_block_marks(Slab& sl);
void set_stored_marks(bool on);

// Whether lanes [j0, j0 + n) of block slot `slot` of row i (the slot's lanes from column
// 2 + slot * kMarkLanes) are all open, their 5 x 5 neighbourhoods all ordinary cells, by
// the stored marks; false where none stand for the slab's codes.
bool block_open(const Slab& sl, int i, int slot, int j0, int n);

// A slab alone takes each stage of a step in one sweep down its rows (on by default,
// the same bits as separate passes; the tests compare the two).
void set_stage_sweeps(bool on);
// Where the stages sweep, a slab alone takes all stages of
// a step in one sweep, each stage some rows behind the one before (on by default,
// the same bits as a sweep a stage; the tests compare the two).
void set_step_sweeps(bool on);
// Where a slab alone sweeps a step, the slabs of a team sweep each step too, each its
// own rows, handing its neighbours the rows they share stage by stage (on by default,
// the same bits as separate passes; the tests compare the two).
void set_slab_sweeps(bool on);
// How many neighbouring slabs each thread of a team carries: 0 (the default) lets the
// run choose by the slabs' sizes, 1 gives every slab a thread of its own.
void set_slabs_per_thread(int slabs);
// The team's cap on its threads from the window of its run just ended: threads is
// the team's thread count and slabs the slab count, wallSeconds the window's time,
// and computeSeconds the slabs' compute in it (summed). A team that ran slower than
// its compute would on one thread twice over tries half the threads; a trial is
// kept only if the parallelism obtained (compute over wall) rose by a fifth, else
// the cap goes back, and such trials then wait longer each time. A capped team tries
// twice the threads now and then, waiting longer after each trial that fails.
// Windows of fewer than p.minSteps steps or p.minSeconds seconds are not judged:
// false, and nothing changes.
bool pace_team(TeamPace& p, int threads, int slabs, double wallSeconds, double computeSeconds,
               std::uint32_t steps);
// Rows a sweep takes at a time: 0 (the default) sizes the groups to a core's cache;
// the tests take a few rows, so that the passes of a group lag each other.
void set_sweep_rows(int rows);

// Time derivatives from the slab's current state, of the stored rows
// [row_begin, row_end) (computed rows only). A row's results depend on no other
// row's, so any thread may take any rows, in any order, once the state and
// derived fields (halos included) are final. The cells give hDot and, when flows is
// given (kFlowKinds a row, as Slab::rowFlows), add the source and boundary volumes over
// dtMassBalance to their rows' sums, cell by cell in column order; the faces give uDot
// and vDot, and with cells set the cells' hDot too, row by row with the faces (and their
// volumes where flows is given).
void stage_derivative_cells(Slab& sl, int row_begin, int row_end, double dtMassBalance, double* flows);
void stage_derivatives(Slab& sl, int row_begin, int row_end, double dt, double wShear, bool cells,
                       double* flows = nullptr, double dtMassBalance = 0.0);

// The cells' volume sums go in the cells' vector loop (on by default), with the same
// sums as the loop that takes the cells one by one. Off, that loop: the tests compare
// the two.
void set_vector_accounts(bool on);

// The three state fields h, u, v of one role (state, step-start copy, accumulator).
using Fields3 = std::array<RealField*, 3>;

// Active cells (see ActiveCells): a stage computes only the cells that it may change,
// with the same bits as computing every cell (on by default). Off, every stage computes
// every cell: the tests compare the two.
void set_active_cells(bool on);
bool active_cells_enabled();
// Forms the slab's active cells anew, as after any change to its fields from outside
// the stages: every cell of its own rows live (so the next stage computes it and forms
// its bits), the two rows beyond each end and the sources from the fields. allowed:
// whether the model's features let a stage leave cells out; allocate: whether the masks
// may be sized here (never within a step: where they are not sized the slab computes
// every cell).
void reset_active_cells(Slab& sl, bool allowed, bool allocate);
// The live bits of the two rows beyond each end of the slab's own rows (below, above
// or both), from their state and derived fields (after a halo exchange).
void note_border_live(Slab& sl, bool below = true, bool above = true);
// The slab's source bits, from the rates of its cells (after the step's sources are set).
void note_sources(Slab& sl);

// The combines below form the new state of the stored rows [row_begin, row_end);
// a row's results depend only on its own cells. The overloads without rows take
// every stored row. Where the slab leaves out cells (see ActiveCells), they take only
// the cells that the stage computes, and form the live bits of the slab's own rows
// among them in the same pass: a cell at rest has its new state equal to its copies,
// the roles of which each combine names.

// out = in + c * xDot (cells not sealed). When derive is set, hy is formed from
// the new h in the same pass. A cell at rest has out equal to in, and to also where
// given.
void stage_combine(Slab& sl, const Fields3& out, const Fields3& in, real c, bool derive, int row_begin,
                   int row_end, const Fields3* also = nullptr);
// x = (a * x0 + b * x) + c * xDot (cells not sealed), then hy; at rest x equals x0.
void stage_combine2(Slab& sl, const Fields3& x, const Fields3& x0, real a, real b, real c, int row_begin,
                    int row_end);
// acc += c1 * xDot and x = x0 + c2 * xDot in one pass (fourth-order stages); at rest
// x equals x0 and acc.
void stage_combine_rk(Slab& sl, const Fields3& acc, real c1, const Fields3& x, const Fields3& x0, real c2,
                      bool derive, int row_begin, int row_end);

// The first fourth-order stage from the step-start state x: x0 = x and
// acc = x + c1 * xDot, x = x + c2 * xDot, in one pass over x (same results as the
// copies followed by stage_combine_rk).
void stage_combine_rk_start(Slab& sl, const Fields3& acc, real c1, const Fields3& x, const Fields3& x0,
                            real c2, int row_begin, int row_end);

inline void stage_combine(Slab& sl, const Fields3& out, const Fields3& in, real c, bool derive) {
  stage_combine(sl, out, in, c, derive, 0, sl.k.nx);
}
inline void stage_combine2(Slab& sl, const Fields3& x, const Fields3& x0, real a, real b, real c) {
  stage_combine2(sl, x, x0, a, b, c, 0, sl.k.nx);
}
inline void stage_combine_rk(Slab& sl, const Fields3& acc, real c1, const Fields3& x, const Fields3& x0, real c2,
                             bool derive) {
  stage_combine_rk(sl, acc, c1, x, x0, c2, derive, 0, sl.k.nx);
}
inline void stage_combine_rk_start(Slab& sl, const Fields3& acc, real c1, const Fields3& x, const Fields3& x0,
                                   real c2) {
  stage_combine_rk_start(sl, acc, c1, x, x0, c2, 0, sl.k.nx);
}

// hy from h (all stored rows, cells not sealed) and the reverse.
void stage_h_to_hy(Slab& sl, int row_begin, int row_end);
void stage_hy_to_h(Slab& sl);
// Whether an open cell's depth is not what its hy gives back: the water of a cell still
// below the wet depth (its hy is the dry depth), or a sub-grid conversion that does not
// return the depth's bits.
bool depths_beyond_hy(const Slab& sl);

// The largest control numbers of a trial state and whether a NaN was met, raised by
// any number of threads at once (maxima do not depend on the order).
struct ControlMaxima {
  std::atomic<std::uint32_t> Nu{0}, Nc{0}, Nd{0};
  std::atomic<bool> nanSeen{false};
  void merge(bool nan, std::uint32_t nu, std::uint32_t nc, std::uint32_t nd);
  // ui[0..2] raised to these maxima; ui[0] becomes the NaN marker after a NaN.
  void fold_into(std::array<std::uint32_t, 4>& ui) const;
};

// Eddy viscosity, face fluxes and, when ui is given, the control numbers of the
// stored rows [row_begin, row_end) (as for the derivatives, rows are independent).
// Fluxes go from row 2 to row nx - 3, and from row 1 too with lowerHaloFluxes (a
// slab with a neighbour below: its two halo rows below hold the state they read);
// control numbers from row 2 to row nx - 3.
void stage_derived(Slab& sl, int row_begin, int row_end, double dtStar, double targetN, ControlMaxima* ui,
                   bool lowerHaloFluxes = false);
// The depths' roots of the Wu and Prandtl friction velocities, out[q] =
// kern::depth_root6(x[q]) to the bit for q in [0, count), as a vector loop built for
// each vector width, by fused multiply-adds where the processor has them
// (kern::depth_roots6); x holds singles' values.
void depth_roots6(const double* x, double* out, int count);

// Concentrations Ck and Cb of the ordinary cells from the densities (all stored rows).
void stage_concentrations(Slab& sl);
// Tracer gradients, then the face fluxes of k and of the tracer (dt bounds the
// dispersion). Runs after stage_derived.
void stage_transport_fluxes(Slab& sl, double dt);
// Time derivatives kDot and bDot of the ordinary cells.
void stage_transport_derivatives(Slab& sl);

// Boundary levels, maxima, smallest time step and the slab's amounts, row by row
// (Slab::rowAmounts). Without volume (no run table row needs it), a slab that leaves
// out the cells at rest leaves out its stored volume too (volumeLeft;
// stage_stored_volume gives it, with the same bits, from the state) and the rows whose
// every cell is at rest, which change no other figure: the stored volume is the one
// sum that takes every cell, in order.
// With tracked, where post_process_takes_maxima, it takes the tracked maxima and the
// thresholds' exceedance of the step (row_maxima) too, each row once the rows beside it
// are done.
void stage_post_process(Slab& sl, const Model& m, double t, double targetN, bool volume = true,
                        bool tracked = false);
// Whether the post-process takes the tracked maxima (host slabs without sub-grid
// storage); else process_maxima does, after it.
bool post_process_takes_maxima(const Slab& sl);
// The stored volumes of the slab's rows as its post-process sums them, where that left
// them out.
void stage_stored_volume(Slab& sl);
// Sizes the slab's row accounts (Slab::rowAmounts and rowFlows) to its rows.
void size_row_accounts(Slab& sl);

// Manning's n of the faces from their materials, and the mixing length.
void stage_update_mannings(Slab& sl, const MaterialType* mats);
void stage_update_mixing_length(Slab& sl);

// Net boundary inflow and depth/velocity sums of boundary cells, in fixed point.
void stage_boundary_sums(Slab& sl, int nGraphs, const std::array<double, 3>& scale);

}  // namespace kivran::velix
