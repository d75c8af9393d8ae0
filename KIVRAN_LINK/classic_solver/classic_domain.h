#pragma once
// One 2D domain as the classic half step works on it: its grid, its fields (views of the
// workspace, bound by the stage that starts the run), its settings and the optional steps
// it takes; and the entry points through which the half step reaches the work that other
// parts of the engine own (each step's boundary values and variable beds, wind, the 2D
// restart file, the 1D step, the 1D/2D links and the mass-balance account). A missing entry
// point that a model needs ends the run with a numbered message.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classic_solver/bed_friction.h"
#include "classic_solver/chezy.h"
#include "classic_solver/face_values.h"
#include "classic_solver/nesting.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_fields.h"
#include "core/service_records.h"
#include "geometry_control/classic_infiltration.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

// The fields the step update and the Chezy recalculation use beyond the sweeps' own (the
// few the sweeps only read are repeated here writable, over the same storage).
template <class T>
struct StepFields {
  std::span<const std::int32_t> material;  // three planes: cells, U faces, V faces
  std::span<T> mc;                         // bed-resistance value of each cell
  std::span<T> nuc, nuu, nuv;              // eddy-viscosity base values: cells, U faces, V faces
  std::span<T> qlnk;                       // the link inflow pair of each cell (two planes)
  std::span<T> stu, stv;                   // surface stress now
  std::span<T> stu0, stv0, stu1, stv1;     // the stress grids before and after now
  std::span<std::uint8_t> cache_cu, cache_v;  // friction table segments: cells and U faces, V faces
  std::span<const T> ks, wave_height;      // roughness height and wave height of each cell
};

// What the step update does for this domain.
template <class T>
struct StepSettings {
  bool wind = false;             // wind boundaries or a cyclone: wind in place of stress grids
  bool external_stress = false;  // stress grids in time
  bool varying_friction = false; // some material re-evaluated with the flow each step
  FrictionSettings<T> friction;
  FaceRule face_rule;
  std::vector<T> material_faces;  // the face value of each material id, id 1 first
  std::vector<FrictionMaterial<T>> materials;
  T stability_factor = T(0);      // p
  T stability_cutoff = T(0);      // c
  bool stability_method_a = false;
  bool negative_depth_method_b = true;
  bool velocity_viscosity = false;
  bool smagorinsky = true;
  bool viscosity_method_b = true;
  bool boundary_treatment_b = false;
  T cell_size = T(1);
  bool boundaries = false;       // boundary entries or rainfall: each step's values are set
  int variable_z_points = 0;     // variable Z shape points of the domain
  bool chezy_recalculation = false;
  ChezySettings<T> chezy;
};

// The soils of a domain that models infiltration: each cell's soil (its place in the soils
// table), the four planes of its infiltration state (capacity, cumulative depth, rate, Horton
// count), the soils and the impervious fraction of each material id (id 1 first).
template <class T>
struct InfiltrationInputs {
  std::span<const std::int32_t> soil;
  std::array<std::span<T>, 4> state;
  std::vector<geometry_control::SoilInfiltration<T>> soils;
  std::vector<T> impervious;
  geometry_control::InfiltrationSettings<T> settings;  // the half step is set at each call
};

// The domain's slices of the integer, real and logical workspace kept for the user routine
// set of the hazard formula library.
struct UserSlices {
  std::span<std::int32_t> ints, logicals;
  std::span<real> reals;
};

// The external stress grids' place in time: the index of the grid ahead (1-based) and the
// times of the grids before and after now. Kept per domain, so every domain loads each grid.
struct StressClock {
  int index = 1;
  double previous_time = 0.0, next_time = 0.0;  // hours
  bool new_grid = false;                        // a grid was loaded in this step
};

template <class T>
struct ClassicDomain {
  int number = 1;
  int domain_count = 1;
  std::string name;
  SolverGrid g;
  SweepFields<T> f;
  StepFields<T> x;
  SweepSettings<T> s;
  StepSettings<T> step;
  SweepSteps steps;
  SweepServices services;
  SweepOrder<T> order;
  double time_hours = 0.0;  // the time of the half step being taken
  double step_seconds = 0.0;  // the step being taken (s.dt holds it in the run's precision)
  bool u_sweep = true;      // the direction of the sweep being taken
  StressClock stress;
  InfiltrationInputs<T> infiltration;
  UserSlices user;
  void* owner = nullptr;    // the set-up's record of the domain (its boundary tables, its slices)
  // Nesting: a nested domain's ring and its parent; a parent's nested domains.
  NestLink nest;
  ClassicDomain* parent_domain = nullptr;
  std::vector<ClassicDomain*> children;
};

// The 1D step's call, once per half step when the model has a 1D network.
struct JoldaStepCall {
  bool start_of_run = false;  // run start's call, before the first half step
  bool first_half = true;
  bool last_half = false;
  bool restart_request = false;
  std::string restart_file;   // blank on odd half steps
  double restart_time = 0.0;  // hours
  std::span<const std::int32_t> stepped;  // per domain, 4-byte logicals
  std::span<const double> sub_step_fraction;
  int n_domains = 0;
};

// Work of other parts that the half step reaches through these pointers, installed at
// start-up; each gets the domain made current (geometry_control::kdinit_2d_domain).
struct ClassicEntryPoints {
  // The boundary values (with sources and rainfall) of the domain's time level being set:
  // u_level true sets H1, U1, V1 before a U sweep, false sets H2, V2, U2 at a V sweep's start.
  void (*set_boundaries)(ClassicDomain<real>& d, bool u_level) = nullptr;
  // Variable Z shapes of the time level being set.
  void (*set_variable_z)(ClassicDomain<real>& d, bool u_level) = nullptr;
  // Wind on the domain at its time.
  void (*interp_wind)(ClassicDomain<real>& d) = nullptr;
  // The domain's 2D restart file records.
  void (*write_restart_2d)(ClassicDomain<real>& d, int n_domains) = nullptr;
  // The 1D network over the half step; returns 1 when the network became unstable.
  int (*jolda_step)(const JoldaStepCall& call) = nullptr;
  // The mass-balance account of a domain's half step: u_order after its U half step.
  void (*mass_balance)(ClassicDomain<real>& d, bool u_order) = nullptr;
  // The mass-balance corrector inside a sweep (of direction d.u_sweep), after its level solve.
  void (*mass_balance_corrector)(ClassicDomain<real>& d) = nullptr;
  // The 1D/2D links of a sweep (of direction d.u_sweep): before its solves the linked cells
  // take their levels and sources, after them they leave their flows and levels for the 1D
  // step.
  void (*link_flows)(ClassicDomain<real>& d, bool before_solve) = nullptr;
  // The morphology module's share of a sweep (of direction d.u_sweep), before its solves.
  void (*morphology)(ClassicDomain<real>& d) = nullptr;
  // The advection-dispersion module's step of a sweep (of direction d.u_sweep), before its
  // solves.
  void (*advection_dispersion)(ClassicDomain<real>& d) = nullptr;
};
ClassicEntryPoints& classic_entry_points();
KIVRAN_SERVICES(classic_entry_points, set_boundaries, set_variable_z, interp_wind, write_restart_2d,
                jolda_step, mass_balance, mass_balance_corrector, link_flows, morphology, advection_dispersion)

}  // namespace kivran::classic_solver
