#pragma once
// The Method C sample store of the grid solver's working grid: the sample frequencies of
// the levels, the store's memory estimate, its allocation and its release in two steps.

#include <cstdint>

#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

using kivran::real;

// The Method C sample store itself.
inline subgrid_sampling::SgsSampleStore& mc_sample_store() { return subgrid_sampling::sgs_state().c_store; }

// Checks and corrects the frequencies of levels 1..n_levels (odd, 3 to 127; an unset level
// takes the one below it) and derives the corner frequencies; ERROR 3531 without level 1's.
void sgs_check_sample_frequency(int log_unit, int n_levels = 1);
// The quadtree level being sampled (1 for the grid solver).
int& sgs_current_level();
// Level `level`'s frequencies made the working ones (and the lattice lookup's counts); with
// no level, those of the level being sampled.
void sgs_set_level_frequency(int level);
void sgs_set_level_frequency();
// The store's reals and integers for an nx by ny padded grid at the working frequencies.
void sgs_estimate_memory(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                         std::int64_t& integers);
// Frequency check, estimate and the store over the nx by ny padded grid of domain 1.
void sgs_allocate_elevations(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                             std::int64_t& integers);
// The store made afresh for quadtree level `level`'s nx by ny padded grid at the level's
// frequencies (checked beforehand for every level); the previous level's samples released.
void sgs_allocate_level_elevations(int log_unit, int level, std::int64_t nx, std::int64_t ny);
// Set-up stage 2's sub-grid allocation: the coefficient records and, under Method C, the
// sample store; non-zero on a failed coefficient allocation.
int sgs_allocate(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals, std::int64_t& integers);
// The corner store and the material grid, once the parameters exist.
void sgs_release_elevations_partial(int log_unit);
// The cell and face stores and the breakline deltas.
void sgs_release_elevations(int log_unit);
// Set-up stage 3's release once every domain is pre-processed.
void sgs_release_after_setup();

}  // namespace kivran::subgrid_preprocessing
