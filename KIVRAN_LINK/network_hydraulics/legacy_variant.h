#pragma once
// The original structure routine's phases of the 1D step: the channel pass (ordinary channels
// by a semi-implicit momentum equation, every other type through the legacy structure terms,
// then the test for upstream control) and the level update that follows each head solve (node
// plan areas and range checks, the lowest downstream level of each channel, the channel
// sections at their evaluation levels, breaching weirs, erosion and friction). Both read the
// network the set-up built, the step's state and the per-channel record below.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/legacy_structure_terms.h"
#include "network_hydraulics/network_inputs.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/jolda_options.h"
#include "structure_hydraulics/structure_rules.h"

namespace kivran::network_hydraulics {

struct LegacyVariantSettings {
  double g = 9.81;
  double manning_k = 1.0;            // 1.486 in US units
  double table_range_factor = 10.0;  // a level beyond bed + f (top - bed) is out of range
  bool control_level_at_bed = false, control_level_damped = false;
  double gradient_blend_exponent = 13.0;
  double min_depth = 0.001;  // a channel shallower than this over its bed is dry
  double froude_check = 1.0;
  bool froude_depth_adjustment = true;
  bool momentum_storage_width = false;  // "MOMENTUM EQUATION" PRE 2003-08-AD
  char s_channel_approach = 'B';        // 'P' PRE 2004-06-AA, 'A' or 'B'
  char manhole_approach = 'C';          // 'A', 'B' or 'C'
  bool manholes_on = false;
  double velocity_limit = 0.1;  // each channel's starting limit on its change of velocity
  LegacyStructureSettings structures;
  structure_hydraulics::RuleSettings rules;  // of the structure kinds the original routine lacks
  // The level-update coefficient k / sqrt(g).
  double c1() const;
};
// The settings as the 1D options give them (g, and the 1D step for the limiter).
LegacyVariantSettings legacy_variant_settings(const network_reader::JoldaOptions& o, double g,
                                              double full_step);

// A flow-table channel's or a bridge's table, as the set-up hands it over (none: the terms end
// the run with ERROR 0090 when such a channel flows).
struct LegacyChannelTables {
  const HeadFlowTable* flow = nullptr;
  const LossTable* loss = nullptr;
  real structure_coefficient = 1;
};

using LegacyMatrixCopy = FlowMatrixCopy;

// What the two phases keep per channel and node beside the step's state. Channels and nodes
// in network order, element 1 at index 0.
struct LegacyVariantData {
  LegacyVariantSettings set;
  // Per channel.
  std::vector<std::int32_t> ds_end;   // 2 when node 2 is not above node 1, else 1
  std::vector<double> min_ds_level;   // the level the downstream end is raised to
  std::vector<std::int32_t> s_state;  // <= 0 none; 1, 3 normal flow; 2, 4 upstream control
  std::vector<double> momentum_area, storage_width, flow_width, perimeter, n_or_cd, friction_factor;
  std::vector<double> g_term;  // a G channel's gradient term: 0, as the newer passes hold it
  std::vector<std::int32_t> range_count;
  std::vector<std::int32_t> table_row;          // the section table's cached row
  std::vector<LegacyStructureCarry> structure;  // the regime text, the velocity limit, culvert scratch
  std::vector<std::array<real, 8>> vargeo_record;
  std::vector<LegacyChannelTables> tables;
  std::vector<HeadFlowTable> flow_tables;  // what `tables` point at
  std::vector<LossTable> loss_tables;
  std::vector<ChannelStructureInputs> inputs;  // each channel's structure data from the set-up
  std::vector<LegacyMatrixCopy> matrices;  // empty for a channel without a flow matrix
  // The newer scheme's call of each channel whose kind the original routine lacks (its
  // structure data; the pass fills the levels).
  std::vector<MethodFCall> newer;
  // The in-line channels at node 1 and node 2 (0 none), and two lists of the angles in degrees
  // between the channel and the channel at each position of a node's connection list: the
  // first for a channel flowing in at its node 2, the second at its node 1.
  std::vector<std::int32_t> inline_us, inline_ds;
  std::vector<std::vector<double>> manhole_angles;
  // Per node.
  std::vector<std::int32_t> node_range_count;
  // The levels and flows the operating controls read at the level update.
  std::vector<real> control_levels, control_flows;

  // Every array at the network's size; S states from the channels' S flags, limits from the
  // settings, and the structure data, flow matrices and curves from the set-up's tables
  // (`channels_per_node` positions in each angle list; 0: the network's).
  void allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node = 0);
  void reset() { *this = LegacyVariantData{}; }
};
LegacyVariantData& legacy_variant_data();

// The two-character type text the phases compare: blank for ordinary, G and S channels.
std::string legacy_type_text(std::int32_t type_code);

// The structure kinds of the newer scheme that the original routine has no rule of: pumps,
// gates, spillways, the weirs WB to WW and the virtual pipe pits. Their channels take the
// newer scheme's rules under the original routine too.
bool takes_newer_rules(std::int32_t type_code);

// The level update (status in: 1 predictor pass; out: 1 when a level is not a number or has
// left its table for the tenth time).
void conset_legacy(JoldaState& s, LegacyVariantData& d, const PhaseForm& f, std::int32_t& status);

// The channel pass: the predictor form writes channel_velocity_predictor, the final form
// channel_velocity in place.
void legacy_channel_pass(JoldaState& s, LegacyVariantData& d, const PhaseForm& f);

// Both over legacy_variant_data(): the legacy variant's phases of the 1D step.
void legacy_channel_phase(JoldaState& s, const PhaseForm& f);
void legacy_level_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status);

}  // namespace kivran::network_hydraulics
