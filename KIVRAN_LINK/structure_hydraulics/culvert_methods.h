#pragma once
// The culvert routines beside CULVET and culvert_flow_c: the inlet and outlet control pieces
// that work on one shared working record, the legacy channel pass's methods B/C and D, and the
// 2013 scheme's routine with and without the blocked inlet. All take the input and carry
// records of culvert_flow.h; the result's regime letter is in regime[1] (the first character
// is the caller's, returned blank).

#include <cstdint>
#include <string>

#include "kivran/real.h"
#include "structure_hydraulics/culvert_flow.h"

namespace kivran::structure_hydraulics {

// The working record a culvert evaluation fills before it calls the inlet and outlet pieces;
// the pieces read it and write back regime, loss_sum and (table barrels) width. One record for
// the whole engine: culvert evaluations run one at a time.
struct CulvertState {
  real head_us = 0;  // upstream head above the upstream invert
  real head_ds = 0;  // downstream head above the downstream invert
  real width = 0;    // rectangular width; a table barrel's outlet area over its depth
  real height = 0;   // barrel height (diameter)
  bool is_rectangular = false;
  real slope = 0;  // 0 for a culvert shorter than 0.01
  real gravity = real(9.81);
  real head_us_total = 0;    // slope * length + head_us
  real friction_factor = 0;  // length * n^2 / Manning conversion^2
  real loss_sum = 0;         // velocity-head coefficients of the last velocity
  real min_depth = real(0.001);
  real crit_depth_us = 0;  // 2 head_us / 3
  real extra_loss = 0;     // added to the friction term per unit squared velocity
  real depth_us = 0;       // upstream water depth above the upstream invert
  real depth_ds = 0;
  real submergence_ratio = real(1.2);
  bool is_circular = false;
  std::string regime = "? ";
  // The barrel's section table when neither shape flag is set.
  BarrelTable table;

  void reset() { *this = CulvertState{}; }
};
CulvertState& culvert_state();

// Inlet-control capacity of the barrel in culvert_state(): regime A (weir) or B (orifice) into
// regime[0], the inlet flow area, velocity and flow.
void culvert_inlet_control(real height_contraction, real width_contraction, real& area, real& velocity,
                           real& flow, bool zero_length);

// Part-full barrel under outlet control (regimes D, C, H, J). vel_in, vel_out: in, the inlet and
// outlet section velocities of the previous evaluation; out, the new ones; vel the barrel
// velocity. inlet_mode 2: the inlet runs full. not_converged -1 when no outlet-control result
// stands (then area and velocity are those of the tailwater solution, or untouched for a
// zero-length culvert).
void culvert_outlet_control(real& vel_in, real& vel_out, real& vel, real entry_loss, real exit_coef,
                            real& depth_in, real& area, real& velocity, real& flow, std::int32_t inlet_mode,
                            real length, bool zero_length, std::int32_t& not_converged);

// The 2013 scheme's culvert routine (CULVERT FLOW METHOD E); culvert_flow_b applies the inlet
// open fraction in.shape_modifier (negative -f: open fraction f) to inlet control.
CulvertResult culvert_flow_a(const CulvertInput& in, CulvertCarry& carry);
CulvertResult culvert_flow_b(const CulvertInput& in, CulvertCarry& carry);

// The legacy channel pass's culvert methods, circular or rectangular barrels: D, and B or C
// (C with the settings' adverse-slope-only drop term). reported: Ke, the added loss, 1 - cx.
CulvertResult culvert_method_d(const CulvertInput& in, CulvertCarry& carry);
CulvertResult culvert_method_bc(const CulvertInput& in, CulvertCarry& carry);

}  // namespace kivran::structure_hydraulics
