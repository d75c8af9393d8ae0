#pragma once
// Set-up stage 3's initial data of a 2D domain: the domain's start state built from the grids
// its geometry step bound in the workspace, the boundary slots its .kbc filled, the run's
// materials and settings. Grids the workspace does not hold (flow state, flags, stresses) get
// storage of their own, kept per domain from stage 1 to stage 2 and for the rest of the run.

#include <span>
#include <vector>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/init_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "run_state/workspace_refs.h"

namespace kivran::domain_binding {

// The run's settings in the start state's terms.
boundaries_2d::Init2dSettings init_2d_settings();

// The materials file's materials (n-versus-depth tables as reciprocals of n, as held).
std::vector<boundaries_2d::Material> init_2d_materials();

// The interpolation tables of one kind of boundary slot; `coefficients` receives the storage
// of their coefficients and must outlive the tables.
std::vector<boundaries_2d::InterpTable> init_2d_tables(const std::vector<boundaries_2d::BcSlot>& slots,
                                                       std::vector<std::vector<real>>& coefficients);

// The geometry grids the start state of domain d (the current domain) is built on: its
// initial water levels are its water levels.
const geometry_control::KgcGrids& start_state_geometry(int domain);

// The start state of domain d (the current domain) as stage 1 and 2 work on it; built on the
// first call and kept; stage 1 of init_domain_2d_data builds it afresh (domain 1 also
// clears the run-wide lists).
boundaries_2d::Init2dDomain& init_2d_domain(int domain, const run_state::Workspace5& w);

// The hook stage 3 calls: stage 1 or 2 of the current domain's start state.
void init_domain_2d_data(int domain, int stage, const run_state::Workspace5& w);

// Keeps the flow constrictions and variable Z shape points the geometry control file of
// `domain` gave (a legacy geometry file gives none), and how its Zpts are to be completed at
// the 2D start; the geometry step calls it once the domain's file is read. detailed: a
// legacy file gave all four bed points.
void keep_domain_geometry_tables(int domain, bool from_control_file, bool detailed = false);
void reset_domain_geometry_tables();

// Domain d's variable Z shape points as its geometry control file left them.
std::vector<geometry_control::VarZRow> domain_variable_z_rows(int domain);
// The domain's variable Z shapes triggered from the 1D network tied to their nodes and
// controls and drawn on the variable Z check layer (the domain current); `errors` is set on
// a trigger that cannot be tied. Nothing is done for a domain without shapes.
void check_domain_varz_triggers(int domain, bool& errors);
// Its layered flow constriction sides.
std::vector<geometry_control::LfcRow> domain_layered_fc_rows(int domain);

// Forgets every domain's start state (a new run).
void reset_init_2d_domains();

// Domain d's start-state level grid, where pass 2 sets the levels it reads (empty before the
// start state has its grids).
std::span<real> initial_level_grid(int domain);

// Once the grid solver's run is set up, the start state keeps only what its hand-over and the
// run read (the cells' codes, beds, materials and levels, the faces' form losses and weir
// factors): the grids the classic scheme would step from go.
void release_classic_start_state();

// Once set-up's checks are written, the classic scheme's start state drops the grids only
// they read: the bridge decks' losses and the flow-constriction indicators (and the cells'
// null-code flags where a start state was given them). The step reads none of them.
void release_start_state_checks();

// Once set-up has read and scaled them, a classic domain whose weir factors are one value at
// every face keeps that value alone: its two grids are handed back and their readers take
// the value in their place.
void release_uniform_weir_factors(const run_state::Workspace5& w);

}  // namespace kivran::domain_binding
