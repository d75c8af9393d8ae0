#pragma once
// What a sweep of the classic scheme works on: the current domain's fields (slices of the
// workspace, F(i, j) with the first index fastest on the padded grid), the run's settings,
// the row vectors every line shares, the half-step counters, and the services a sweep calls
// at fixed points (nesting, 1D/2D links, modules, infiltration, boundaries).

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classic_solver/fc_face_factors.h"
#include "classic_solver/line_lists.h"
#include "classic_solver/line_solver.h"
#include "classic_solver/solver_grid.h"
#include "core/large_pages.h"

namespace kivran::classic_solver {

// The domain's fields. Face fields are per face: U face (i, j) between cells (i, j) and
// (i, j+1), V face (i, j) between (i, j) and (i+1, j). Flags are 4-byte logicals.
template <class T>
struct SweepFields {
  std::span<const std::int32_t> code;
  std::span<const T> dh, dc, du, dv;  // bed depths below datum
  std::span<T> h1, h2, u1, u2, v1, v2, xs;
  std::span<T> qsrc;
  std::span<const T> qlnk;  // two planes of nx * ny: the link inflow pair of each cell
  std::span<const T> stor;
  std::span<const T> nuu, nuv;
  std::span<const T> nuc;  // per-cell viscosity base (METHOD A with velocity-dependent viscosity)
  std::span<std::int32_t> cwet, hbc, cdry, cact, iwet, uwet, vwet, uwet0;
  std::span<const std::int32_t> hmark;  // boundary cells that become HBC again when they rewet
  std::span<const std::int32_t> nestu, nestv, fbc, cnull;
  std::span<const std::int32_t> row_count, row_cells;
  LineList ulines, vlines;
  std::span<const T> bf1, bf2;  // boundary factors of the level solves along j and along i
  std::span<T> upu, upv;        // upwind blending
  std::span<T> fru, frv;        // friction coefficient in use (1/n^2)
  std::span<T> frtu, frtv;      // target friction coefficient
  std::span<T> frdu, frdv;      // friction divisors
  std::span<const T> wru, wrv;  // wall friction
  std::span<T> dmu, dmv;        // depth caps
  std::span<T> flu, flv;        // form losses
  std::span<T> wfu, wfv;        // width factors
  std::span<const T> exu, exv;  // explicit forcing
  std::span<const T> tauu, tauv;  // wind and wave stress
  std::span<const T> stu, stv;    // surface stress
  std::span<T> ssu, ssv;          // the surface stress term last computed at each face
  std::span<const T> wcfu, wcfv;  // upstream-control (weir) factors
  std::span<T> ctlu, ctlv;        // control state of each face
  // The flow (m3/s, towards the higher index) that the continuity of the last half step took
  // through each face, for the books of the cells whose level is imposed (empty: not kept).
  std::span<T> qfu, qfv;
  // Flow constrictions and bed layers (empty when the domain has none).
  std::span<const LayeredFcItem<T>> layered_fc;
  std::span<const FcFaceItem<T>> fc;
  std::span<const T> bed_layer;  // per-cell thickness read by the face depth limits
  std::span<const BoundaryCell> boundary_cells;
};

// Run and domain settings read by the sweeps.
template <class T>
struct SweepSettings {
  T dt = T(1);             // the domain's time step, seconds
  T dx = T(1), dy = T(1);  // spacing along j and along i
  T g = T(9.81);
  T coriolis = T(0);       // f, from the latitude
  T kappa = T(0.8);        // free-overfall factor
  T visc_c1 = T(0), visc_c0 = T(0);
  bool boundary_viscosity = false;
  T beta = T(1);
  T k_friction = T(1);     // friction unit factor
  bool wind_wave = false, surface_stress = false;
  T ramp_z0 = T(0), ramp_dz = T(0);  // wind and wave ramp depths
  T rho = T(1000);
  T stress_unit = T(1);    // 0.03108095003694478 in US customary units
  bool plain_face = true;  // faces without wall friction, depth caps or width factors
  T omega = T(1);          // friction relaxation
  T deck_cd = T(0.8);
  T froude_cw = T(1);
  bool froude_depth_adjustment = false;
  T weir_cw = T(2.906667);
  bool shallow_limit_on = false;
  T shallow_limit = T(0);
  T negative_depth_value = T(-0.1);  // z-
  bool negative_depth_warnings = false;
  bool source_reset = true;
  bool level_checks = false;
  T instability_level = T(99999);
  bool oblique_method_2 = false;
  bool mass_balance_corrector = false;
  bool fc_bed_layers = false;  // the two bed-layer settings of the domain, both on
  // The wet/dry test and the face flags.
  T wet_dry_depth = T(0.002);
  T side_wet_dry_depth = T(0.001);
  bool wd_side_checks = false;
  bool wetting_method_b = true;  // the wet flags of the pass start cleared over the whole grid
  CellFaceSettings<T> flags;
  // The form of the sweeps: METHOD B (the wave-front form) assumes the settings of
  // "Wetting and Drying == ON METHOD B"; METHOD A tests each of these where it is used.
  bool method_b = true;
  bool wetting_drying = true;
  bool chezy = false;
  bool extrapolate_heads = false;
  bool oblique_method_1 = true;
  bool free_overfall = true;
  bool weirs = true;
  bool velocity_viscosity = false;
  bool viscosity_method_b = true;
  bool supercritical = true;
  bool cell_side_method_b = true;
};

// Events of one half step, gathered and cleared by the half-step driver.
struct SweepCounters {
  int neg_depth_count = 0;  // vanished faces below the negative-depth value
  int fo_count = 0;         // slope-limited faces (free overfall)
  int cs_count_1 = 0;       // sill-controlled faces
  int cs_count_2 = 0;       // weir-controlled faces
  int limit_count_3 = 0;    // deck-flow faces
};

// What the cross-momentum solve keeps of a face between its two passes: its line system
// but for the terms across the lines (which read the neighbour lines' velocities, renewed by
// each pass), kept as the separate terms of the sums they enter.
template <class T>
struct CrossTerms {
  T a, c;               // the line system's outer coefficients
  T b0, fric;           // the diagonal before and after the terms across the lines
  T d0, ex, coriolis, gradient;  // the right-hand side's terms, in their order
  T ubar, nu;
  std::uint8_t flags;   // which neighbour faces across the lines count; the face's segment
};

// Lines a sweep visits together, position by position, where its lines cross the grid's
// fastest index: each cache line read then serves them all.
inline constexpr int kSweepBand = 64;

// The momentum step's results at one face of a main line, found for a band of lines before
// their level solves: R, P and Q, and what it takes to find them again.
template <class T>
struct MainTerms {
  T qm, rm, pm;
  T fr_before;  // the face's friction coefficient before the step
  std::uint8_t flags;
};

// The ten work vectors every line shares: the line system, the solver's work and the
// momentum step's R, P and Q. Indexed by position along a line. Beside them, the cross
// terms of every face of the domain, line by line, and the momentum results of a band of
// lines.
template <class T>
struct RowVectors {
  std::vector<T> a, b, c, d, x, w, r, rm, pm, qm;
  std::vector<T> fb, fcl, fcr;  // the flow of each position's +b face: fb + fcl x(own) + fcr x(beyond)
  std::vector<CrossTerms<T>, kivran::LargePageAllocator<CrossTerms<T>>> cross;
  std::vector<MainTerms<T>, kivran::LargePageAllocator<MainTerms<T>>> main;
  static std::size_t positions(const SolverGrid& g) { return static_cast<std::size_t>(std::max(g.nx, g.ny)) + 2; }
  void size_for(const SolverGrid& g) {
    const std::size_t n = positions(g);
    for (auto* v : {&a, &b, &c, &d, &x, &w, &r, &rm, &pm, &qm, &fb, &fcl, &fcr}) v->assign(n, T(0));
    cross.assign(g.cells(), CrossTerms<T>{});
    main.assign(static_cast<std::size_t>(kSweepBand) * n, MainTerms<T>{});
  }
  bool fits(const SolverGrid& g) const {
    return rm.size() >= positions(g) && fcr.size() >= positions(g) && cross.size() >= g.cells() &&
           main.size() >= static_cast<std::size_t>(kSweepBand) * positions(g);
  }
};

// The services a sweep calls at fixed points. Each gets `context`. A step the settings ask
// for whose service is missing ends the run with a numbered message.
struct SweepServices {
  void* context = nullptr;
  void (*from_parent)(void*) = nullptr;          // a nested domain takes its boundary from its parent
  void (*from_children)(void*) = nullptr;        // a parent takes its children's values
  void (*link_flows_before)(void*) = nullptr;    // 1D/2D links before the solves
  void (*morphology)(void*) = nullptr;
  void (*advection_dispersion)(void*) = nullptr;
  void (*infiltration)(void*) = nullptr;
  void (*user_routines)(void*) = nullptr;
  void (*mass_balance_corrector)(void*) = nullptr;
  void (*link_flows_after)(void*) = nullptr;     // 1D/2D links with the new results
  void (*to_parent)(void*) = nullptr;            // a nested domain returns its results
  void (*boundary_update)(void*) = nullptr;      // each step's boundary values (V sweep)
  void (*variable_z)(void*) = nullptr;           // variable Z shapes (V sweep)
};

// A step the run asks for whose service this build lacks: ERROR 0090 and the end.
[[noreturn]] void sweep_service_missing(std::string_view what);

// Which of the optional steps this domain and run take.
struct SweepSteps {
  bool has_parent = false, has_children = false, has_links = false;
  bool morphology = false, advection_dispersion = false, infiltration = false, user_routines = false;
  bool boundaries = false, variable_z = false;
};

// Texts of the sweep's messages.
struct SweepText {
  std::string_view time_text;    // the current time, 12 characters
  std::string_view length_unit;  // "m", "ft"
  std::string_view domain_name;
};

}  // namespace kivran::classic_solver
