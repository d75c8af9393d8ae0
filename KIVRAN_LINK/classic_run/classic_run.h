#pragma once
// The classic scheme's time loop on the engine's side: each 2D domain bound to its fields
// (those set-up stage 3 left in the workspace or beside it), the run's settings in the
// solver's terms, the scheduler started, and one half step.
//
// What the run reads of set-up's records it takes as arguments when it starts, in three
// calls: `begin_classic_run` with what set-up counted and linked of every domain (the
// schedule is checked before any domain is bound), `add_classic_domain` with each domain's
// start state and fields in turn, and `finish_classic_run` with the boundary records.

#include <array>
#include <cstdint>
#include <span>
#include <memory>
#include <vector>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/init_2d.h"
#include "classic_solver/cell_face_flags.h"
#include "classic_solver/classic_domain.h"
#include "classic_solver/domain_driver.h"
#include "classic_solver/half_step.h"
#include "classic_solver/nesting.h"
#include "core/large_pages.h"
#include "kivran/real.h"
#include "classic_run/classic_boundaries.h"
#include "classic_run/classic_domain_grids.h"

namespace kivran::classic_run {

// What set-up counted and linked of one domain, read before any domain is bound.
struct ClassicDomainSetup {
  // The sizing scans found boundary entries, source areas, rainfall gauges, rainfall layers
  // or global rainfall for the domain.
  bool boundary_inputs = false;
  bool wind_wave = false;  // its boundaries give wind or waves
  std::int32_t variable_z_points = 0;
  bool infiltration = false;  // its layout holds soils
  bool fc_input = false;      // its geometry gave flow constrictions
  // The boundary slots the reader filled for the domain; null when it gave none.
  const boundaries_2d::BcSlots* bc_slots = nullptr;
  // A nested domain's parent, ring and parent cells (parent 0 for a domain not nested).
  classic_solver::NestLink nest;
  bool nested = false;
};

// What set-up left of the run as a whole, beside each domain's record.
struct ClassicRunSetup {
  std::vector<ClassicDomainSetup> domains;  // [domain - 1], one for each of classic_domain_count()
  bool any_wind_wave = false;               // some domain's boundaries give wind or waves
  bool one_d = false;                       // a 1D network or 1D/2D linkage is run
  std::int32_t one_d_steps_in_largest_2d = 0;
  real water_density = real(1000);
};

// Domain d's start state and fields, as the run binds them; the domain is current.
struct ClassicDomainBinding {
  boundaries_2d::Init2dDomain* start = nullptr;  // the start state set-up built (kept for the run)
  ClassicDomainGrids* grids = nullptr;           // what the input checks filled (kept for the run)
  // Its fields of the workspace field table.
  std::span<real> h1, xs, stu, stv, stu0, stv0, stu1, stv1;
  std::span<std::int32_t> uline_count, uline_cells, vline_count, vline_cells;
  classic_solver::CellFaceSettings<real> face_settings;
  bool has_links = false;           // it links to the 1D network or to other 2D domains
  classic_solver::UserSlices user;  // the user routine set's slices, when the run has one
};

// Storage the solver needs beyond set-up's fields (friction table segments, the face flags'
// copy, factors no set-up step gives), kept for each domain for the run. The grids start as
// zeros that take memory only where written: those of features a model does not use
// (boundary factors, wall friction, explicit forcing, control states, the segments of
// materials without a depth table) take none.
struct ClassicDomainStorage {
  // A plane each, apart: in one block, the large pages of the planes the run writes backed
  // the zeros of the planes beside them too.
  std::array<core::ZeroedArray<real>, 14> reals;
  core::ZeroedArray<classic_solver::Flag> flags;  // a byte each: two planes, uwet0 and iwet
  core::ZeroedArray<std::uint8_t> segments;
};

struct ClassicRun {
  std::vector<classic_solver::ClassicDomain<real>> domains;
  std::vector<std::unique_ptr<ClassicDomainStorage>> storage;
  std::unique_ptr<classic_solver::ClassicDomainsDriver> driver;
  const real* workspace = nullptr;  // the A array the domains are bound to
  ClassicRunSetup setup;            // what set-up left, from the run's start
  classic_solver::HalfStepStart start;
};
ClassicRun& current_run();
void reset_classic_run();

// The number of 2D domains the classic run steps.
int classic_domain_count();

// The classic solver's record of domain d (the current domain) over its fields; storage the
// solver needs beyond the table's fields is kept in `owned`.
classic_solver::ClassicDomain<real> bind_classic_domain(int domain, const ClassicDomainBinding& b,
                                                        ClassicDomainStorage& owned);

// The scheduler's start from the run's settings and what set-up left (begin_classic_run's).
classic_solver::HalfStepStart classic_run_settings();

// The run's start: the settings in the scheduler's terms and the schedule checked (a
// schedule that lets a domain lag the clock ends the run).
void begin_classic_run(ClassicRunSetup setup);
// Domain d (the next, the current domain) bound to its fields, with its 1D/2D link lists.
void add_classic_domain(int domain, const ClassicDomainBinding& b);
// Nested domains joined to their parents, the boundary step, the scheduler, clock and
// counters started, for the run over the workspace A array `workspace`.
void finish_classic_run(ClassicBoundaryInputs in, const real* workspace);

// Once the last step is taken, before the end of the run writes its outputs: what only the
// steps read goes (the sweeps' rows, the run's own planes but the control states, which the
// final maps and the route cut-offs read), its views in the domains emptied with it.
void release_classic_step_storage();

// True once the run has started over the workspace A array `workspace`.
bool classic_run_started(const real* workspace);
// One half step of the started run; returns its time.
real classic_run_half_step(std::int32_t half_step_index, std::int32_t& stop);

// The domain's 1D/2D link lists (time_step::domain_links) from the cells the boundary reader
// linked (`slots`, null for a domain without links), on its grid of nx by ny cells whose beds
// `dc` holds as depths below datum; the classic scheme and the grid solver exchange through
// the same lists.
void take_link_lists(int domain, int nx, int ny, std::span<const real> dc, const boundaries_2d::BcSlots* slots);

}  // namespace kivran::classic_run
