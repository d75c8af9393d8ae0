#pragma once
// The flow rules of the 1D structures that both structure-terms routines of the newer scheme
// use: weirs, gates, the free spillway, bridges, flow matrices, depth-discharge tables,
// pumps, the gated rectangular culvert and the velocity limiter. A call works on one
// explicit StructureWork record (levels, heads, the weir row in use, regime and reported
// coefficients) that the caller builds afresh for each structure, so nothing one structure
// computed can leak into the next. Each rule returns the speed |V|; the caller signs it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/curve_interp.h"
#include "core/numbers.h"
#include "kivran/real.h"
#include "structure_hydraulics/culvert_flow.h"

namespace kivran::structure_hydraulics {

// The weir codes of the channel types.
enum WeirCode : std::int32_t {
  kWeirWB = 12,
  kWeirWC = 13,
  kWeirWD = 14,
  kWeirWO = 15,
  kWeirWR = 16,
  kWeirUnused = 17,
  kWeirWT = 18,
  kWeirWV = 19,
  kWeirWW = 20,
  kWeirLoss = 21,
};

// Two thirds of root two: the broad-crested weir constant of every weir formula.
inline constexpr double kWeirConstant = 0.942809;
inline constexpr double kCubicFeetToCubicMetres = 0.028317016;  // the survey foot
inline constexpr double kFeetPerMetre = 3.280833333;

// The options and constants the rules read; the structure-terms routines fill it from the
// 1D options of the run.
struct RuleSettings {
  real g = real(9.81);
  bool us_units = false;
  bool weir_flow_b = false;  // "WEIR FLOW" METHOD B: the cosine submergence of W weirs
  bool weir_flow_c = true;   // "WEIR FLOW" METHOD C: the storage-corrected WW speed
  bool bridge_flow_b = true;
  bool bridge_pressure_b = false, enforce_hbw = false;
  bool m_channel_b = true;
  real vel_creep = real(1.2), vel_limit_minimum = real(0.0001);
  // The levels that count as a change: 1 mm (metric) or its foot equivalent.
  real small_depth() const { return us_units ? real(0.003280833333) : real(0.001); }
};

// A channel's row of the weir table, words 1 to 12.
struct WeirRow {
  std::array<real, 12> w{};
  real word(int k) const { return core::at1(w, k); }
  real& word(int k) { return core::at1(w, k); }
};

struct StructureWork {
  real H1 = 0, H2 = 0;  // the end levels, raised to the invert or crest once flow is possible
  real Hh = 0, Hl = 0;  // the higher and the lower
  real dH = 0;          // the head difference a rule used
  real h1 = 0, h2 = 0;  // heads above the crest, upstream and downstream
  real E1 = 0, E2 = 0;  // their energy heads
  real v_up = 0, v_dn = 0;  // approach and departure velocities in the flow direction
  // The weir row in use.
  real C = 0, C_adj = 1, Ex = real(1.5), P = 0, Kh = 0, Sa = 0, Sb = 0;
  std::int32_t weir_type = 0;
  std::string regime = "  ";
  std::array<real, 2> reported{};  // coefficient, reduction factor
  void flag(char c) { regime[1] = c; }
};

// What a rule needs of its channel and pass beside the work record.
struct RuleFrame {
  const RuleSettings* set = nullptr;
  real area_factor = 1;    // multiplies the area a rule returns
  real prev_velocity = 0;  // V of the last iteration
  real time_step = 0;      // of this pass, seconds
  real plan_area_high = 1;  // surface area of the node on the higher side
  real loss_k = 0;          // the channel's loss term (B bridge K0, loss weir kx)
  real end_up = 0, end_dn = 0;  // the caller's two end values, oriented with the flow
  bool wo_design_head = true;   // a WO weir's word 6 is a design head
  const RuleSettings& s() const { return *set; }
};

// A curve the rules look up: flow against head, loss against level.
struct CurveRef {
  core::CurveView<real> cv;
  int* seg = nullptr;
  bool spline = false;
  // The value at x; beyond is set when x lies at or past the last point.
  real at(real x, bool* beyond = nullptr) const;
  real last_x() const { return cv.n > 0 ? core::at1(cv.x, cv.n) : real(0); }
  real last_y() const { return cv.n > 0 ? core::at1(cv.y, cv.n) : real(0); }
};

// Starts a record for the end levels; false, with the dry flag "E", when neither level
// reaches zc + 1e-4. Otherwise raises both to zc, orders them and turns the two approach
// velocities into the flow direction.
bool start_structure(StructureWork& w, real H1, real H2, real zc, real u1, real u2);
// Heads above a crest and their energy heads.
void set_heads(StructureWork& w, real crest, real g);
// The weir row's coefficients and the weir code used by weir_flow.
void load_weir(StructureWork& w, const WeirRow& row, std::int32_t weir_type);

// Villemonte factor (1 - r^Sa)^Sb, r = min(E2/E1, 1); flags "S" above 0.9, "T" above 0.7.
real submergence_factor(StructureWork& w);

// The weir discharge of the loaded weir code over width b. Writes the area A (times the
// frame's area factor; a WW weir keeps the A it is given) and the speed V.
real weir_flow(StructureWork& w, const RuleFrame& f, real b, real& A, real& V);

// The speed of a weir whose flow draws down the node behind it within the step: the root of
// V = sqrt(K (head + V_prev A dt / (2 c))) corrected for the storage c it empties.
real storage_corrected_speed(real head, real K, real A, real dt, real plan_area, real v_prev);

// The plain W weir (the original weir): crest zc, coefficient C, flow area A.
real plain_weir_speed(StructureWork& w, const RuleFrame& f, real zc, real C, real A);

struct GateCall {
  bool radial = false;    // RG; SG otherwise
  std::int32_t method = 1;  // 1 orifice, 2 radial gate with its angle
  real gate_cd = 0;       // the free orifice coefficient
  real submerged_cd = real(0.8);
  real opening = 0;       // gate opening above the sill
  real angle = 0;         // degrees (RG)
};
// A gate without a control: method 1, its own coefficient and opening, submerged Cd 0.8.
inline GateCall fixed_gate(bool radial, real cd, real opening) {
  GateCall g;
  g.radial = radial;
  g.gate_cd = cd;
  g.opening = opening;
  return g;
}
// Sluice and radial gates over sill zc: weir flow "W" when that passes less than the gate,
// else free, transitional "T" or submerged "S" orifice flow. Writes A.
real gate_flow(StructureWork& w, const RuleFrame& f, const GateCall& g, const WeirRow& row, real zc, real b,
               real& A);

// An uncontrolled spillway: the weir row's C, Ex, Sa, Sb over crest zc. Writes A.
real spillway_free(StructureWork& w, const RuleFrame& f, const WeirRow& row, real zc, real b, real& A);

// B bridge: loss curve at the lower level, the pier factor c1. The area is not changed.
real bridge_b(StructureWork& w, const RuleFrame& f, const CurveRef& loss, real zc, real c1);

struct DeckBridge {
  CurveRef loss;           // loss against level, read at the higher level
  real c2 = 0, c3 = 0;     // expansion and contraction terms of the end values
  real kp = 1;             // pressure-flow loss coefficient
  real soffit = 0;         // deck soffit level
  real free_area = 0;      // flow area at the current levels
  real pressure_area = 0;  // area at the deck
};
// BB bridge with deck: free, orifice "O" and submerged-deck "P" flow. Writes A for the
// pressure-flow method B; leaves it otherwise.
real bridge_bb(StructureWork& w, const RuleFrame& f, const DeckBridge& d, real zc, real& A);

// A two-way table: discharges and areas over two level axes. Element (i2, i1) (row on axis
// 2, column on axis 1) is at (i2 - 1) * n1 + (i1 - 1).
struct MatrixTable {
  std::span<const real> axis1, axis2;
  std::int32_t n1 = 0, n2 = 0;
  std::int32_t* row1 = nullptr;
  std::int32_t* row2 = nullptr;
  std::span<const real> flow, area;
};
// The cell of the table that brackets x1 on axis 1 and x2 on axis 2: its first column i1 and
// row i2, and the fractions across it (0 below an axis, 1 above it). `beyond` holds per axis
// -1 below, 1 above, else 0.
struct MatrixCell {
  std::int32_t i1 = 1, i2 = 1;
  real t1 = 0, t2 = 0;
  std::array<std::int32_t, 2> beyond{};
  // The value of `grid` at column i1 + dc, row i2 + dr.
  real at(const MatrixTable& t, std::span<const real> grid, std::int32_t dc, std::int32_t dr) const {
    return grid[static_cast<std::size_t>((i2 + dr - 1) * t.n1 + (i1 + dc - 1))];
  }
};
MatrixCell matrix_cell(const MatrixTable& t, real x1, real x2);

// Flow and area at x1 on axis 1 and x2 on axis 2 (flags "E" below and "F" above an axis).
void matrix_flow(StructureWork& w, const MatrixTable& t, real x1, real x2, real& Q, real& A);

// The speed Q / A of the same look-up (0 where the table gives no area).
real matrix_speed(StructureWork& w, const MatrixTable& t, real x1, real x2, real& A);
// An M channel: the table at the two end levels; needs "M CHANNEL APPROACH" METHOD B.
real matrix_channel_speed(StructureWork& w, const RuleFrame& f, const MatrixTable& t, real& A);

struct DepthDischarge {
  CurveRef table;           // discharge against head
  real zc = 0;              // invert
  bool outlet_pipe = false;  // a pit's outlet of width pipe_w and depth pipe_d
  real pipe_w = 0, pipe_d = 0;
  real orifice_width = 0;   // flow above the table through an orifice when >= 0.001
  real width = 0, max_area = 0;
};
// QC, QP and VPI channels without a control. Writes A (times the frame's area factor).
real depth_discharge_flow(StructureWork& w, const RuleFrame& f, const DepthDischarge& d, real& A);
// The rule's flow against its head (a pit's: the head across it, else the level over the
// invert, unsubmerged), before the area factor, and its slope dQ/dhead there (a centred
// difference of 0.1 mm, one-sided at a head under that).
real depth_discharge_at(const DepthDischarge& d, real head, real g);
real depth_discharge_slope(const DepthDischarge& d, real head, real g);

struct PumpCall {
  bool controlled = false;
  std::int32_t operation = 1;  // control: 1 run, 0 stop once the discharge is spent
  std::int32_t capacity = 2;   // control: 1 constant flow, 2 pump curve
  real control_value = 0;      // control: the present discharge, or the curve's speed fraction
  real area = 0;               // the area the pump discharges through
  real area_factor = 1;        // multiplies the area of a pump on its curve
  CurveRef curve;              // flow against head
  real H1 = 0, H2 = 0;         // the two end levels
  real inlet_bed = 0;          // bed of the inlet node
  real min_depth = real(0.001);
  real inlet_full = 0;         // the inlet level at which the pump intake is covered
};
struct PumpResult {
  real velocity = 0, area = 0;
  std::int32_t state = 0;  // 1 off, 8 constant, 10 dry, 11 below soffit, 14 on its curve; 0 uncontrolled
};
// Off "X", dry "D", intake uncovered "B", constant flow "C", on its curve "V". Velocity is
// positive from the inlet.
PumpResult pump_flow(StructureWork& w, const PumpCall& p);

// A rectangular culvert under a gate: full area Af, gate area Ag, hydraulic radius R,
// Manning's n, length L, k2 the square of the Manning conversion. Signed by dH; 0 when the
// gate area is below 1e-4.
real gated_culvert_velocity(real cd, real g, real dH, real full_area, real gate_area, real R, real n, real L,
                            real k2);

// An N channel: sqrt(g dH / (L k)).
real n_channel_speed(real g, real dH, real L, real k);

struct LimiterCall {
  real reference = 0;       // the velocity the change is measured from
  real time_step = 0;       // of this pass
  real time_step_1d = 0;    // the full 1D step: the limit adapts only on a full-step pass
  real creep = real(1.2), minimum = real(0.0001);
  real flag_threshold = real(0.001);
};
// The limiter's call on a pass of the run's settings.
LimiterCall limiter_call(const RuleSettings& s, real reference, real time_step, real time_step_1d);

// What the levels at a structure's two end nodes do within a pass while its flow changes.
// A structure's flow follows its end levels at once (a culvert, weir or bridge has no
// inertia of its own), and the head solve that follows moves those levels by the flow over
// the pass: a node whose plan area is small for the structure's rate dQ/dH overshoots and
// the flow swings about its steady value (taken at the levels of the pass, once
// dt dQ/dH / A passes about 4). The flow is therefore taken at the levels its own flow leaves
// at its free ends over the pass, linearised (backward in time):
//   Q = Q(H) + dQ/dH1 dH1 + dQ/dH2 dH2, dH1 = tau (I1 - Q) / A1, dH2 = tau (I2 + Q) / A2,
// I the rest of each node's net inflow (its other channels, boundaries and links, as the last
// head solve took them) and tau the pass's half step:
//   Q = (Q(H) + k1 I1 - k2 I2) / (1 + k1 + k2), k1 = tau dQ/dH1 / A1, k2 = -tau dQ/dH2 / A2.
// A steady flow is unchanged, a small k leaves the structure's own flow, and every k decays.
// An end whose level is held (a level boundary, an SX link's 2D level) gives no feedback:
// its area is 0.
struct StorageFeedback {
  real tau = 0;                   // s; 0: no feedback
  real area1 = 0, area2 = 0;      // the plan areas of the free end nodes, m2; 0: held
  real inflow1 = 0, inflow2 = 0;  // I1, I2: m3/s
};
// The level step of the slopes dQ/dH the feedback reads (a difference of the structure's
// flow at the level raised by it).
inline constexpr real kFeedbackLevelStep = real(0.005);
// Whether the feedback has a free end to act on.
inline bool feedback_on(const StorageFeedback& f) { return f.tau > 0 && (f.area1 > 0 || f.area2 > 0); }
// The flow over the pass from the structure's flow q at the current levels and its flows
// q1 and q2 with node 1's and node 2's level raised by kFeedbackLevelStep (read only where
// that end is free).
real storage_relaxed_flow(const StorageFeedback& f, real q, real q1, real q2);
// The velocity over the pass of a structure whose rule gave V over the flow area A, its
// flows at the raised levels from flow_at(dh1, dh2); V itself without a free end or area.
template <class FlowAt>
real storage_relaxed_velocity(const StorageFeedback& f, real V, real A, FlowAt&& flow_at) {
  if (!feedback_on(f) || A <= real(0.001)) return V;
  const real q1 = f.area1 > 0 ? flow_at(kFeedbackLevelStep, real(0)) : real(0);
  const real q2 = f.area2 > 0 ? flow_at(real(0), kFeedbackLevelStep) : real(0);
  return storage_relaxed_flow(f, V * A, q1, q2) / A;
}
// A structure call with its end levels raised by dh1 and dh2 and its culvert carry copied
// into `carry`, so that evaluating it moves nothing of the call's state.
template <class Call>
Call raised_call(const Call& c, CulvertCarry& carry, real dh1, real dh2) {
  Call p = c;
  if (c.culvert_carry != nullptr) {
    carry = *c.culvert_carry;
    p.culvert_carry = &carry;
  }
  p.H1 += dh1;
  p.H2 += dh2;
  return p;
}

// The stop of a combination the 1D checks exclude: "Should not be here [place] - please
// contact" and the end of the run.
[[noreturn]] void structure_not_here(std::string_view place);

// Clamps V to reference +- lim (first regime letter "L" when that moved it by more than the
// threshold). On full steps lim grows by the creep factor while the change keeps its sign
// beyond it and shrinks (not below the minimum) when it reverses; sigma is the last sign.
void limit_velocity(const LimiterCall& c, real& V, real& lim, std::int32_t& sigma, std::string& regime);

}  // namespace kivran::structure_hydraulics
