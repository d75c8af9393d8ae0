#pragma once
// The structure terms of the channel velocity pass under "CULVERT FLOW == METHOD F": for one
// non-open channel and the current node levels, its velocity, flow area, regime code, the
// level difference used, the coefficients reported and the state of its operating control.
// Culverts go to the newer scheme's barrel routine; the structure rules are those shared
// with the nodal pass of the other 2013 culvert methods.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kivran/real.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/structure_rules.h"

namespace kivran::network_hydraulics {

struct MethodFCall {
  const structure_hydraulics::RuleSettings* set = nullptr;
  real k2 = 1;               // the square of the Manning conversion
  real min_depth = real(0.001);  // hmin of a pump's inlet
  real time_step = 0, time_step_1d = 0;
  std::int32_t type_code = 0;
  real H1 = 0, H2 = 0;       // node levels
  real zb = 0, zo = 0;       // rows 1 and 2 of the level column: invert and obvert
  real zs = 0;               // the section table's top level (a BB deck soffit)
  real top_area = 0;         // area at that row
  real L = 0, F = 1;         // length, friction factor
  real B = 0;                // width; written with an operated weir's width
  real n = 0;                // Manning's n or the gate coefficient
  real K = 0;                // the loss value
  real prev_velocity = 0;    // V0
  real A = 0;                // in: the flow area at the current levels; out
  real A_prev = 0;           // the previous step's area
  real v_up = 0, v_dn = 0;   // approach and departure velocities
  real fe = 1, fx = 1;       // the two end adjustment factors
  real z1 = 0;               // invert at end 1
  real node_bed1 = 0;
  real u1 = 1, u2 = 1;       // area multipliers of a structure; u2 written by a pump on its curve
  real open_fraction = 1;
  real plan_area1 = 1, plan_area2 = 1;
  std::int32_t barrels = 1;
  structure_hydraulics::StorageFeedback feedback;  // the end nodes' answer to the flow
  network_reader::OperatingControl* control = nullptr;
  // Structure data by kind.
  structure_hydraulics::WeirRow weir;
  std::array<real, 4> bridge{};            // c1 .. c4
  structure_hydraulics::CurveRef bridge_loss;
  structure_hydraulics::MatrixTable matrix;
  // The depth-discharge curve with its pit outlet, orifice and area cap; its invert and
  // width are the call's zb and B (depth_discharge_of).
  structure_hydraulics::DepthDischarge depth_discharge;
  std::span<const structure_hydraulics::CurveRef> pump_curves;  // by structure index
  std::int32_t structure_index = 1;        // written by a pump control
  real pump_area = 0;                      // row 2 of the area column
  // Culverts.
  structure_hydraulics::CulvertInput culvert;
  structure_hydraulics::CulvertCarry* culvert_carry = nullptr;
  // In and out.
  real limit = real(0.1);
  std::int32_t direction = 0;
  // Out.
  real V = 0, dH = 0;
  std::string regime = "  ";
  std::array<double, 3> losses_used{};
};

// The loss a culvert's routine takes, as a head per unit squared velocity, from the loss K of a
// manhole's entrance under manhole approach method A: there the manhole's part of K (all but the
// channel's own form loss kf, already a head per unit squared velocity) is a coefficient of the
// velocity head. None is left when the entrance took it all (K = 0).
inline double method_a_entrance_loss(double K, double kf, double g) { return K > 0.0 ? kf + (K - kf) * 0.5 / g : 0.0; }

// The depth-discharge curve of a channel or pit, as its call carries it.
structure_hydraulics::DepthDischarge depth_discharge_of(const MethodFCall& c);

void conchn_2_method_f(MethodFCall& c);

}  // namespace kivran::network_hydraulics
