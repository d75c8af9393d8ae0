#pragma once
// The flow terms of one structure channel for the nodal pass of the 2013 structure routines:
// from the two end levels, the velocity through the structure, its flow area, the regime code
// the 1D outputs show and the coefficient pair of its hydraulic state. The rules themselves
// are shared with the other 2013 pass (structure_hydraulics/structure_rules.h); this is the
// frame around them: dispatch by channel type, operated weirs, spillways and breaches, and
// the velocity limiter. Everything a call works on is in its arguments and one local
// StructureWork record.

#include <array>
#include <cstdint>
#include <string>

#include "kivran/real.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/structure_rules.h"

namespace kivran::network_setup {

// The operating control of a channel, by role; the caller reads these from the control's
// current settings and run-time values.
struct Conchn2Control {
  std::int32_t kind = 1;        // run mode (pumps), method (gates, spillways, gated culverts)
  std::int32_t sub_kind = 1;    // pumps: 1 constant flow, 2 pump curve
  std::int32_t head_kind = -99999;  // Q channels: 1 higher level, 2 difference, 3 rise to node 2
  real value = 0;          // gate opening, pump discharge or curve speed, Q-channel opening
  real opening_width = 0;  // gated culvert
  real coefficient = 0;    // Cd of a gated culvert, a pipe failure, the spillway; Cg of a gate
  real coefficient2 = 0;   // the gate's Cd of a spillway; the submerged gate Cd
  real angle = 0;          // radial gate, degrees
  real crest_offset = 0;   // weirs, spillways, breaches
  real width = 0;          // operated weir width
  real area = 0, area_factor = 1;  // pumps
  // Pipe failure: a rectangular or circular hole between two levels.
  bool circular = false;
  real height = 0, diameter = 0, level_top = 0, level_bottom = 0;
  // Breach.
  real failure_depth = 0, breach_width = 0, side_slope = 1, reference_width = 1;
  real weir_coefficient = 0, weir_exponent = real(1.5), weir_sa = 0, weir_sb = 0;
  std::int32_t weir_code = 12, remaining_weir_code = 12;
  // The intact part's coefficient, exponent and submergence exponents where its definition
  // gives them; below 0: the channel's own weir row.
  real intact_coefficient = -1, intact_exponent = -1, intact_sa = -1, intact_sb = -1;
  // In and out: the state codes of the control.
  std::int32_t state = 0, previous_state = 0;
  real failed_share = 0;  // out: the breach's share of the flow
  structure_hydraulics::MatrixTable table;  // controlled Q channels
};

// The levels, dimensions and iteration state that a structure call hands on to its culvert
// routine unchanged.
struct StructureLevels {
  real H1 = 0, H2 = 0;
  real zc = 0, zt = 0;  // crest or invert, and top
  real b = 0;           // width; written back for operated weirs
  real L = 0, n = 0;
  std::int32_t type_code = 0;
  std::int32_t barrels = 1;
  real prev_velocity = 0, prev_area = 0;
  bool blockage_method_b = false;  // the blockage matrix with loss method 1
  real open_fraction = 1;          // of the inlet, under the blockage matrix
};

// What the 2013 culvert routines are handed and give back.
struct Culvert2013Call : StructureLevels {
  // The channel's barrel (culvert row, section table, coefficients) and what its culvert
  // routine carries between calls; nullptr: a plain barrel of the levels above.
  const structure_hydraulics::CulvertInput* barrel = nullptr;
  structure_hydraulics::CulvertCarry* carry = nullptr;
  std::array<real, 4> coef{};      // height and width contraction, entry loss, exit coefficient
  real extra_loss = 0;             // the channel's loss per unit squared velocity (form loss / 2g)
  real velocity = 0, area = 0;     // out
  std::string regime = "  ";       // out
  std::array<real, 3> losses{};    // out: the entry, additional and exit loss coefficients used
};
// The 2013 culvert flow: culvert_flow_a, or culvert_flow_b under the blockage matrix, over the
// channel's barrel. Replaceable (tests).
using Culvert2013Fn = void (*)(Culvert2013Call&);
void culvert_flow_2013(Culvert2013Call& k);
void set_culvert_2013(Culvert2013Fn fn);
Culvert2013Fn culvert_2013();

struct Conchn2Call : StructureLevels {
  const structure_hydraulics::RuleSettings* set = nullptr;
  bool culvert_method_a = false, culvert_method_e = true;
  real k2 = 1;  // the square of the Manning conversion
  real u1 = 0, u2 = 0;  // approach velocities at the two ends
  Conchn2Control* control = nullptr;  // nullptr: none
  structure_hydraulics::WeirRow weir;
  // Bridges and loss weirs.
  structure_hydraulics::DeckBridge deck;  // B uses its loss curve; BB all of it
  real bridge_factor = 1;                 // B: the bridge's factor a
  real loss_k = 0;  // the loss value K: a culvert's extra loss per unit squared velocity, B: K0, loss weir: kx
  real end1 = 0, end2 = 0;                // the caller's end values r1, r2
  real resistance = 1;                    // N channels
  structure_hydraulics::MatrixTable matrix;
  structure_hydraulics::DepthDischarge depth_discharge;
  // Pumps.
  structure_hydraulics::CurveRef pump_curve;
  real pump_area = 0;
  real inlet_bed = 0, inlet_offset = 0;
  real node_bed1 = 0, node_bed2 = 0;  // pipe failures
  // Iteration state.
  real time_step = 0, time_step_1d = 0;
  real plan_area_high = 1;  // surface area of the node on the higher side
  real area_factor = 1;
  structure_hydraulics::StorageFeedback feedback;  // the end nodes' answer to the flow
  real limit = real(0.1);     // in and out
  std::int32_t direction = 0;  // in and out
  // Culverts: the channel's barrel and carry (see Culvert2013Call) and its loss coefficients.
  const structure_hydraulics::CulvertInput* culvert = nullptr;
  structure_hydraulics::CulvertCarry* culvert_carry = nullptr;
  std::array<real, 4> culvert_coef{};
};

struct Conchn2Result {
  real velocity = 0, area = 0, dH = 0;
  std::string regime = "  ";
  std::array<real, 2> reported{};
  // The losses the channel's record keeps: a culvert's entry, additional and exit loss
  // coefficients, or a structure's coefficient and factor (the third word 0).
  std::array<real, 3> losses{};
};

// One structure's flow terms. A combination the 1D checks exclude ends the run with a
// "Should not be here" line.
Conchn2Result conchn_2(Conchn2Call& c);

// The 1D options this pass reads, as rule settings.
structure_hydraulics::RuleSettings rule_settings_from_options();

}  // namespace kivran::network_setup
