#pragma once
// Structure terms of the legacy channel pass: the new velocity of one channel that is not an
// ordinary channel (culverts by the chosen method, normal-flow channels, weirs, flow-table
// channels, matrix channels and bridges), then the limit on its change from one step to the next.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"
#include "network_reader/jolda_options.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/structure_rules.h"

namespace kivran::network_hydraulics {

struct LegacyStructureSettings {
  char culvert_method = 'E';   // "CULVERT FLOW" A to E
  bool weir_method_b = false;  // "WEIR FLOW" METHOD B
  bool bridge_method_b = true;  // "BRIDGE FLOW" METHOD B
  bool matrix_method_b = true;  // "M CHANNEL APPROACH" METHOD B
  std::int32_t bridge_loss_row = 1;  // the bridge loss tables' row read by method A
  real g = real(9.81);
  real full_step = 0;  // the 1D step; a pass of at least 0.9 of it adapts the limit
  real limit_minimum = real(0.0001);
  real creep = real(1.2);
  real limit_flag_threshold = real(0.001);
  std::int32_t switch5 = 0, switch6 = 0;
};
// The settings as the 1D options give them (US customary thresholds when the 1D units are feet).
LegacyStructureSettings legacy_structure_settings(const network_reader::JoldaOptions& o, real g,
                                                  real full_step);

// A flow-table channel's table: flow by head, with its orifice continuation and flow area.
struct HeadFlowTable {
  std::span<const real> head, flow, b, c, d;  // d, c empty: linear
  std::int32_t rows = 0;
  std::int32_t* row = nullptr;
  bool spline = false;
  real max_area = 0, width = 0, orifice_factor = 1;
};

// A bridge's loss coefficients by level.
struct LossTable {
  std::span<const real> level, loss, b, c, d;  // d, c empty: linear
  std::int32_t rows = 0;
  std::int32_t* row = nullptr;
  bool spline = false;
};

struct LegacyStructureChannel {
  std::string_view type = "  ";
  std::int32_t control_mode = 0;
  bool adjust_losses = false;
  real h1 = 0, h2 = 0;                        // node levels
  structure_hydraulics::BarrelTable section;  // level(1) is the bed, crest or invert
  real friction_factor = 0, length = 0, width = 0, slope = 0, manning_n = 0;
  real loss_k = 0, extra_loss = 0;
  std::array<real, 4> coef{};  // height and width contraction, entry loss, exit coefficient
  real entry_factor = 1, exit_factor = 1;
  std::int32_t barrels = 1;
  real plan_area_1 = 1, plan_area_2 = 1;
  real area_prev = 0;  // the second channel area
  real velocity = 0;   // in
  real dt = 0;         // of the pass
  bool one_way = false;
  std::int32_t node_kind_1 = 0, node_kind_2 = 0;
  real weir_coefficient = 1;
  std::array<real, 2> area_multipliers{1, 1};  // a flow-table channel's, by direction
  const HeadFlowTable* flow_table = nullptr;
  real structure_coefficient = 1;  // a bridge's
  const LossTable* loss_table = nullptr;
  // A matrix channel's flows and areas: axis 1 the clipped level at node 1, axis 2 at node 2.
  const structure_hydraulics::MatrixTable* matrix = nullptr;
};

// What the terms carry per channel between calls and write back.
struct LegacyStructureCarry {
  real area = 0;  // the channel area: out for culverts and flow tables
  real dh = 0;    // head difference: in for "N", out for the others
  std::string regime = "  ";
  real limit = real(0.1);
  std::int32_t limit_sign = 0;
  structure_hydraulics::CulvertCarry culvert;
  std::array<real, 3> losses_used{};
};

// Returns the new velocity, positive from node 1 to node 2.
real legacy_structure_terms(const LegacyStructureChannel& ch, LegacyStructureCarry& carry,
                            const LegacyStructureSettings& set);

}  // namespace kivran::network_hydraulics
