#pragma once
// Each half step's boundary values of a domain of the classic time loop: the boundaries its
// .kbc and its start state left (the reader's slots with the interpolation coefficients the
// start state prepared, the source-area cells, the stream orders, the materials' losses) in
// the boundary step's own tables, and the entry point that imposes them on the level a
// half step computes. QT lines applied to their own cells (flag "A") enter those cells as a
// source, their flow shared equally among them (a cell whose level the solve holds passes
// its share to the computed cell beside it).
//
// Kinds whose tables are not yet carried over end the run with a numbered message when the
// loop starts, so no boundary of a model is ever silently left out.
//
// The variable Z shape points of a domain move its beds at the start of each half step in
// the same way: the points its geometry control file gave, each with its state.

#include <cstdint>
#include <span>
#include <vector>

#include "boundaries_2d/auto_hq.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/init_2d.h"
#include "classic_solver/boundary_values.h"
#include "classic_solver/classic_domain.h"
#include "classic_solver/variable_z.h"
#include "core/large_pages.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// What a domain's boundary step keeps between half steps: its tables (remembered segments,
// smoothed flows, fired triggers) and the fields no workspace slice gives (zeros that take
// memory only where rain falls); the stream orders of its source areas (a view of the
// source-area regions' grid, which set-up keeps for the run); and its variable Z shape
// points with their states.
struct ClassicBoundaryStore {
  classic_solver::BoundaryTables tables;
  classic_solver::BoundarySettings settings;
  core::ZeroedArray<real> rfgrid, rfout, rfloss;
  std::span<const std::int32_t> strm;
  std::vector<classic_solver::VarZPoint> varz;
  std::vector<std::int32_t> varz_states;
};

// What the boundary step and the account read of set-up's records, handed over at the run's
// start: each domain's boundary slots as the boundary reader filled them and the HQ curves
// the set-up checks drew (both index domain - 1, kept by set-up for the whole run), each
// domain's variable Z shape points as its geometry control file left them, the materials
// of the start state and the defaults year of its settings.
struct ClassicBoundaryInputs {
  const std::vector<boundaries_2d::BcSlots>* bc_slots = nullptr;
  const std::vector<boundaries_2d::HqCells>* hq_cells = nullptr;
  std::vector<std::vector<classic_solver::VarZPoint>> variable_z;  // [domain - 1]
  std::vector<boundaries_2d::Material> materials;
  std::int32_t defaults_year = 0;
};

// Domain d's boundary step from what set-up left; the domain is current and `d` bound.
void bind_classic_boundaries(int domain, const classic_solver::ClassicDomain<real>& d,
                             const ClassicBoundaryInputs& in, ClassicBoundaryStore& out);

// The run start: every domain that takes boundary values or has variable Z shape points
// bound (each made current first), and the rainfall grid sequence started when the model
// has one; `in` is kept for the run.
void start_classic_boundaries(std::vector<classic_solver::ClassicDomain<real>>& domains, ClassicBoundaryInputs in);

// Domain d's boundary slots as the run's start handed them over; null before the start or
// for a domain the boundary reader gave none.
const boundaries_2d::BcSlots* classic_bc_slots(int domain);

// The entry point of the half step: domain d's boundary values at its time on level 1
// (u_level) or level 2.
void set_classic_boundaries(classic_solver::ClassicDomain<real>& d, bool u_level);

// The entry point of the variable Z shapes: domain d's points at its time, on level 1
// (u_level) or level 2 as the level being set.
void set_classic_variable_z(classic_solver::ClassicDomain<real>& d, bool u_level);
// What variable Z shapes triggered by the 1D network wait on: the network's node levels and
// its operating controls' states, as they stand (both schemes read them).
classic_solver::VarZTriggerInputs network_varz_inputs();

// Domain d's boundary step as the half steps leave it (its HQ floors for the restart file);
// null for a domain that takes no boundary values.
const ClassicBoundaryStore* classic_boundary_store(int domain);

// What the SH and SD boundaries of every domain whose SC line ends on a 1D node send it over
// the half step last set, m3/s, into `per_node` (node n at n - 1; cleared first, nodes beyond
// it passed over).
void classic_sink_node_flows(std::vector<double>& per_node);

// Forgets every domain's boundary step (a new run).
void reset_classic_boundaries();

}  // namespace kivran::classic_run
