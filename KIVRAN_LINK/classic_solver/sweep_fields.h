#pragma once
// What a sweep of the classic scheme works on: the current domain's fields (slices of the
// workspace, F(i, j) with the first index fastest on the padded grid), the run's settings,
// the row vectors every line shares, the half-step counters, and the services a sweep calls
// at fixed points (nesting, 1D/2D links, modules, infiltration, boundaries).

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classic_solver/fc_face_factors.h"
#include "classic_solver/line_lists.h"
#include "classic_solver/line_solver.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_team.h"
#include "core/large_pages.h"

namespace kivran::classic_solver {

// The domain's fields. Face fields are per face: U face (i, j) between cells (i, j) and
// (i, j+1), V face (i, j) between (i, j) and (i+1, j). Flags are a byte each (Flag).
template <class T>
struct SweepFields {
  std::span<const std::int32_t> code;
  std::span<const T> dh, dc, du, dv;  // bed depths below datum
  std::span<T> h1, h2, u1, u2, v1, v2, xs;
  std::span<T> hcarry;  // per cell, the rest of its level that the rounding of h kept back
  std::span<T> qsrc;
  std::span<const T> qlnk;  // two planes of nx * ny: the link inflow pair of each cell
  std::span<const T> stor;
  std::span<const T> nuu, nuv;
  std::span<const T> nuc;  // per-cell viscosity base (METHOD A with velocity-dependent viscosity)
  std::span<std::int32_t> cwet;
  std::span<Flag> uwet, vwet;
  std::span<Flag> hbc, cdry, cact, iwet, uwet0;
  std::span<const Flag> hmark;  // boundary cells that become HBC again when they rewet
  std::span<const Flag> fbc;
  std::span<const Flag> nestu, nestv, cnull;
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
  T wcf_uniform = T(0);           // every face's weir factor where wcfu and wcfv are empty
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
  // METHOD B over plain faces solves bands of lines side by side; off, a face at a time
  // through the general routines (the same bits, at a slower pace).
  bool lanes = true;
  // The threads the METHOD B sweeps over plain faces take (the run's CPU threads); the bits
  // are the same for any number. At most the row vectors' (RowVectors::size_for).
  int threads = 1;
  // The cells of a domain for each thread of a team (see kTeamCells).
  long team_cells = kTeamCells;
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
  std::int32_t flags;   // which neighbour faces across the lines count; the face's segment
};

// The same for every face of the domain (zeros on small pages, written only where a face is
// solved, now or before), one array a term in the grid's order (ubar and nu in
// the cross lines' order, as CrossPivots), with the terms of each sum that the passes do not
// renew added already: the diagonal b0 + fric, the right-hand side's d0 + ex + coriolis -
// gradient.
template <class T>
struct CrossTermFields {
  template <class E>
  using Field = kivran::core::ZeroedArray<E>;
  Field<T> a, c, b, d, ubar, nu;
  Field<std::uint8_t> flags;  // seven bits: the neighbours that count, solved, continues, limited
  void size_for(std::size_t cells) {
    for (auto* v : {&a, &c, &b, &d, &ubar, &nu}) *v = kivran::core::small_page_zeros<T>(cells);
    flags = kivran::core::small_page_zeros<std::uint8_t>(cells);
  }
  // At cell i, on its cross line at `line`.
  void set(std::size_t i, std::size_t line, const CrossTerms<T>& t) {
    a[i] = t.a, c[i] = t.c, b[i] = t.b0 + t.fric, d[i] = t.d0 + t.ex + t.coriolis - t.gradient;
    ubar[line] = t.ubar, nu[line] = t.nu, flags[i] = static_cast<std::uint8_t>(t.flags);
  }
};

// A team's rows of the cross lines' systems but for their right-hand sides, with the inverse
// pivots of their solves: none of these depends on the velocities a pass solves, so the team
// finds them apart from the passes, every line's at once, for the one thread that solves the
// lines in turn (one thread alone finds a line's as it solves it). Line b's position a at
// (b - 1) na + a - 1. The outer coefficients a and c are the same for an upward and a
// downward pass (only the diagonal is not): a second set keeps its inverse pivots w alone
// (with_rows false).
template <class T>
struct CrossPivots {
  template <class E>
  using Field = kivran::core::ZeroedArray<E>;
  Field<T> a, c, w;
  void size_for(std::size_t cells, bool with_rows = true) {
    for (auto* v : {&a, &c}) *v = kivran::core::small_page_zeros<T>(with_rows ? cells : 0);
    w = kivran::core::small_page_zeros<T>(cells);
  }
  bool fits(std::size_t cells, bool with_rows = true) const {
    return (!with_rows || (a.size() >= cells && c.size() >= cells)) && w.size() >= cells;
  }
};

// A pass's right-hand sides over the cross lines, line by line as the pivots, found by a team
// before the pass: all but the terms that wait for the velocities the pass has just solved on
// the lines before, and which of those terms each row takes (`code`), so that the one thread
// that solves the lines in turn only combines them (and, at the few rows beside a given face,
// takes that face's velocity). `v`: the cross velocities line by line, the pass's own as it
// solves them.
template <class T>
struct CrossRhs {
  template <class E>
  using Field = kivran::core::ZeroedArray<E>;
  Field<T> base, other, partner, v;
  Field<std::uint8_t> code;
  void size_for(std::size_t cells) {
    for (auto* f : {&base, &other, &partner, &v}) *f = kivran::core::small_page_zeros<T>(cells);
    code = kivran::core::small_page_zeros<std::uint8_t>(cells);
  }
  bool fits(std::size_t cells) const { return v.size() >= cells && code.size() >= cells; }
};

// Lines a sweep visits together, position by position, where its lines cross the grid's
// fastest index: each cache line read then serves them all.
inline constexpr int kSweepBand = 64;

// The momentum step's results at one face of a main line, found for a band of lines before
// their level solves: R, P and Q, and what it takes to find them again.
template <class T>
struct MainTerms {
  T qm, rm, pm, ipm;  // ipm: 1/P
  T fr_before;  // the face's friction coefficient before the step
  std::uint8_t flags;
};

// The lines the METHOD B sweeps over plain faces solve side by side, one vector lane a line.
inline constexpr int kLaneBand = 16;

// Their momentum results (as MainTerms, one array a term) and level systems: the systems
// position by position with the lines side by side; the results so too where the lines cross
// the grid's fastest index, else line by line.
template <class T>
struct LaneBand {
  std::vector<T> qm, rm, pm, ipm, fr0, depth;
  std::vector<std::int32_t> flags, seg;  // a word a face: the loops that fill them run in lanes of T
  std::vector<T> a, b, c, d;
  // The flows of each cell's faces above (fb, fcl, fcr) and, at a segment's first cell, below
  // (bb, bcl, bcr) as sweep_k::FaceFlow has them, and the weights of the end cells' changes
  // beyond a segment's first and last cells.
  std::vector<T> fb, fcl, fcr, bb, bcl, bcr, alpha_first, alpha_last;
  void size_for(std::size_t positions) {
    const std::size_t n = static_cast<std::size_t>(kLaneBand) * positions;
    for (auto* v : {&qm, &rm, &pm, &ipm, &fr0, &depth, &a, &b, &c, &d, &fb, &fcl, &fcr, &bb, &bcl, &bcr, &alpha_first,
                    &alpha_last})
      v->assign(n, T(0));
    flags.assign(n, 0);
    seg.assign(n, 0);
  }
};

// A face whose depth vanished in the velocity update, to be reported once the lines are done.
template <class T>
struct VanishedFace {
  int a, b;  // line and position
  T depth;
};

// The work vectors of one thread: the line system, the solver's work and the momentum step's
// R, P (and 1/P) and Q, indexed by position along a line; the momentum results of a band of
// lines, and the band that the METHOD B sweeps over plain faces solve side by side.
template <class T>
struct LineRows {
  std::vector<T> a, b, c, d, x, w, r, rm, pm, ipm, qm;
  // The flow of each position's +b face: fb + fcl x(own) + fcr x(beyond) (sweep_k::FaceFlow);
  // the lines side by side keep their first cells' faces below in bb, bcl and bcr, and the
  // weights of the ends' changes beyond, as LaneBand; q_up and q_dn: a run of cells' cross
  // flows above and below.
  std::vector<T> fb, fcl, fcr, bb, bcl, bcr, alpha_first, alpha_last, q_up, q_dn;
  std::vector<MainTerms<T>, kivran::core::LargePageAllocator<MainTerms<T>>> main;
  LaneBand<T> lanes;
  // with_main: the band of the face-at-a-time routines (one thread's only).
  void size_for(std::size_t positions, bool with_main) {
    for (auto* v : {&a, &b, &c, &d, &x, &w, &r, &rm, &pm, &ipm, &qm, &fb, &fcl, &fcr, &bb, &bcl, &bcr, &alpha_first,
                    &alpha_last, &q_up, &q_dn})
      v->assign(positions, T(0));
    main.assign(with_main ? static_cast<std::size_t>(kSweepBand) * positions : 0, MainTerms<T>{});
    lanes.size_for(positions);
  }
  // The positions of a line in the band's arrays.
  std::size_t lanes_positions() const { return lanes.flags.size() / static_cast<std::size_t>(kLaneBand); }
};

// The main lines a team keeps the start state of, for a window of `lines` lines: those of the
// bands of every thread but the first, from the first of the second thread's bands on.
inline int kept_band_lines(int lines, int team) {
  if (lines < 1 || team < 2) return 0;
  const int bands = (lines - 1) / kLaneBand + 1;
  return lines - kLaneBand * band_share(bands, 1, team);
}

// The most of them for a window of at most `lines` lines and a team of at most `threads`.
inline int most_kept_band_lines(int lines, int threads) {
  int most = 0;
  for (int l = 1; l <= lines; ++l)
    for (int n = 2; n <= threads; ++n) most = std::max(most, kept_band_lines(l, n));
  return most;
}

// What a sweep works in: the cross terms of every face of the domain and the lines' rows of
// each thread. With several threads, the state each band of main lines after the first
// thread's starts from, so that a band that started from a guess about the band before can be
// solved again; each band's counts and each line's vanished faces are kept apart until the
// lines are done, so that they are the same whatever thread took them.
template <class T>
struct RowVectors {
  template <class E>
  using Field = std::vector<E, kivran::core::LargePageAllocator<E>>;
  CrossTermFields<T> cross;
  // When threaded, the rows and inverse pivots of a team's first pass, found before it, and
  // the inverse pivots of its second, found while the first is solved (its rows are the
  // first's).
  std::array<CrossPivots<T>, 2> pivots;
  CrossRhs<T> rhs;  // when threaded
  std::vector<LineRows<T>> lines;
  // The kept start state, line by line from the first kept line on, a line's positions in
  // turn (RowVectors::kept_at): the levels with the rest of their rounding, the along faces'
  // velocities, friction, control and stress, and open flags (RowVectors::kept and
  // kept_flags; their kept flows are none at a band's start).
  kivran::core::ZeroedArray<Flag> wet0;  // the along faces' open flags before the main lines
  // A band's last two lines' as the band after it read them: line a at (a % 2) positions on.
  Field<Flag> wet_seen;
  std::vector<SweepCounters> band_counts;
  // A line's from [(line - 1) * positions] on: room for every face of every line, zeros that
  // take memory only where a face vanishes.
  kivran::core::ZeroedArray<VanishedFace<T>> vanished;
  std::vector<int> vanished_count;        // a line's at [line - 1]
  long bands_again = 0;                   // bands solved again since the start
  std::vector<long> team_count;           // a count of each thread of a team
  static std::size_t positions(const SolverGrid& g) { return static_cast<std::size_t>(std::max(g.nx, g.ny)) + 2; }
  static std::size_t bands(const SolverGrid& g) { return positions(g) / static_cast<std::size_t>(kLaneBand) + 1; }
  // The cells of kept start state for a team of at most `threads`, in either direction.
  static std::size_t kept_cells(const SolverGrid& g, int threads) {
    const auto along = [&](int lines, int positions) {
      return static_cast<std::size_t>(most_kept_band_lines(lines, threads)) * static_cast<std::size_t>(positions);
    };
    return threads > 1 ? std::max(along(g.nx, g.ny), along(g.ny, g.nx)) : 0;
  }
  // Where the kept start state holds line a's position b, from kept line `first` on, with
  // `positions` positions a line.
  static std::size_t kept_at(int a, int b, int first, int positions) {
    return static_cast<std::size_t>(a - first) * static_cast<std::size_t>(positions) + static_cast<std::size_t>(b - 1);
  }
  // The kept start state, one array a field. The main lines read neither the cross lines'
  // pivots nor their right-hand sides, and the next cross passes find them again before they
  // read them, so the kept state takes their room: a field's at most kept_cells, the open
  // flags a byte each (their values are 0 and kFlagTrue).
  enum class Kept { h, carry, v, fr, ctl, ss };
  T* kept(Kept k) {
    switch (k) {
      case Kept::h: return rhs.base.data();
      case Kept::carry: return rhs.other.data();
      case Kept::v: return rhs.partner.data();
      case Kept::fr: return rhs.v.data();
      case Kept::ctl: return pivots[0].a.data();
      case Kept::ss: break;
    }
    return pivots[0].c.data();
  }
  std::uint8_t* kept_flags() { return rhs.code.data(); }
  // The room each of them has.
  std::size_t kept_room() const { return std::min({rhs.v.size(), rhs.code.size(), pivots[0].a.size()}); }
  // threads: the most the sweeps take (the run's CPU threads).
  void size_for(const SolverGrid& g, int threads = 1) {
    const std::size_t n = positions(g);
    cross.size_for(g.cells());
    pivots[0].size_for(threads > 1 ? g.cells() : 0);
    pivots[1].size_for(threads > 1 ? g.cells() : 0, false);
    rhs.size_for(threads > 1 ? g.cells() : 0);
    lines.resize(static_cast<std::size_t>(std::max(threads, 1)));
    for (std::size_t t = 0; t < lines.size(); ++t) lines[t].size_for(n, t == 0);
    wet0 = kivran::core::small_page_zeros<Flag>(threads > 1 ? g.cells() : 0);
    wet_seen.assign(threads > 1 ? 2 * n : 0, 0);
    band_counts.assign(bands(g), SweepCounters{});
    vanished = kivran::core::small_page_zeros<VanishedFace<T>>(n * n);
    vanished_count.assign(n, 0);
    team_count.assign(lines.size(), 0);
  }
  // The threads sized for.
  int threads() const { return static_cast<int>(lines.size()); }
  bool fits(const SolverGrid& g) const {
    const std::size_t n = positions(g);
    return !lines.empty() && lines[0].rm.size() >= n && cross.flags.size() >= g.cells() &&
           (lines.size() < 2 || (pivots[0].fits(g.cells()) && pivots[1].fits(g.cells(), false) && rhs.fits(g.cells()))) &&
           lines[0].main.size() >= static_cast<std::size_t>(kSweepBand) * n &&
           lines[0].lanes.flags.size() >= static_cast<std::size_t>(kLaneBand) * n &&
           band_counts.size() >= bands(g) && vanished_count.size() >= n && vanished.size() >= n * n &&
           (lines.size() < 2 || (kept_room() >= kept_cells(g, threads()) && wet0.size() >= g.cells() &&
                                 wet_seen.size() >= 2 * n));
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
