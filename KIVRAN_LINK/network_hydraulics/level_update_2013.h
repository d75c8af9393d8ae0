#pragma once
// The level updates of the 2013 structure routines: after each head solve, every listed node
// is checked (a level that is not a number, a level far above its storage curve) and given
// its plan area; operating controls are evaluated and their structures moved; each channel
// gets its representative level and, from it, the geometry the next channel pass uses. The
// pass of "CULVERT FLOW == METHOD F" also raises the lower end of its N culverts to a control
// level and gives them their own circular and rectangular geometry.

#include <cstdint>

#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"

namespace kivran::network_hydraulics {

enum class LevelUpdateKind { routines_2013, method_f };

// The lower-end control level of the sloping open channels (and, under method F, the N
// culverts CN, IN and RN): channel_min_ds_level and channel_ds_end of every listed channel.
void channel_control_levels(LevelUpdateKind kind, const JoldaState& s, ChannelPassData& p,
                            std::span<const double> node_level);

// One level update. `status` in: 1 a predictor pass (no range tests, no "F"/"E" letters);
// out: 1 when a level is not a number or a node or channel has gone out of range for the
// tenth time, else 0.
void level_update_2013(LevelUpdateKind kind, JoldaState& s, ChannelPassData& p, HeadSolveData& h,
                       const PhaseForm& f, std::int32_t& status);

inline void conset(JoldaState& s, ChannelPassData& p, HeadSolveData& h, const PhaseForm& f, std::int32_t& status) {
  level_update_2013(LevelUpdateKind::routines_2013, s, p, h, f, status);
}
inline void conset_oc(JoldaState& s, ChannelPassData& p, HeadSolveData& h, const PhaseForm& f,
                      std::int32_t& status) {
  level_update_2013(LevelUpdateKind::method_f, s, p, h, f, status);
}

}  // namespace kivran::network_hydraulics
