#pragma once
// The channel passes of the 2013 structure routines: every listed channel's new velocity and
// discharge from the node levels. Open channels advance their momentum equation (S channels
// may switch to upstream control and take the normal-flow velocity); structures and culverts
// take theirs from the structure terms, with the losses of the manholes at the node where the
// flow enters and the node where it leaves. The method F pass hands structures to
// conchn_2_method_f, the other to conchn_2.

#include <array>
#include <cstdint>

#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"

namespace kivran::network_hydraulics {

// The pass of "CULVERT FLOW == METHOD F". f.dt is the interval of the level change, f.dt2
// the step of this pass; f.final marks the corrector.
void channel_velocity_pass(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f);
// The pass of the other 2013 culvert methods.
void manhole_losses(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f);

// What a structure channel hands its structure terms beside the levels: the loss value K, the
// approach and departure velocities with their end factors, the loss coefficients (height and
// width contraction, entry loss, exit coefficient) with the manholes' entry and exit words,
// and whether a manhole's entrance or exit loss applies.
struct StructureLosses {
  double K = 0.0;
  double v_up = 0.0, v_dn = 0.0, fe = 1.0, fx = 1.0;
  std::array<real, 4> coef{};
  bool entrance = false, exit = false;
};
// Those of channel `channel` in the pass of form f (both passes share them).
StructureLosses structure_losses(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f,
                                 std::int32_t channel);

// Both passes and both level updates over the module records: the 2013 and method F
// variants' phases of the 1D step.
void manhole_loss_phase(JoldaState& s, const PhaseForm& f);
void channel_velocity_phase(JoldaState& s, const PhaseForm& f);
void level_update_2013_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status);
void level_update_oc_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status);

}  // namespace kivran::network_hydraulics
