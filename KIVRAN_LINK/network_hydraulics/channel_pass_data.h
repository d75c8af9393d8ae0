#pragma once
// What the channel passes and level updates of the 2013 structure routines read and keep
// beside the step's state: the channels' kinds, section tables, structure records and flags
// as the set-up leaves them, the geometry each level update refreshes for the next channel
// pass, the range counters and the pass settings. Node storage curves, boundary kinds and
// check codes are the head solve's (head_solve_data()).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/network_inputs.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/network_tables.h"
#include "network_setup/structure_flow_2013.h"
#include "structure_hydraulics/structure_rules.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

// A channel's section table in the look-up's column order (storage width, flow width, area,
// perimeter, n), each with its segment slopes (and the cubic terms when fitted).
struct SectionTable {
  std::vector<real> level;
  std::array<std::vector<real>, 5> v, b, c, d;
  std::vector<real> extra;  // a further column: a breaching weir's inverts
  bool spline = false;
  std::int32_t cached_row = 1;
  std::int32_t rows() const { return static_cast<std::int32_t>(level.size()); }
  // Level column and the five columns; slopes are formed here, the fit is linear.
  void set_linear(std::vector<real> levels, const std::array<std::vector<real>, 5>& columns);
  // The segment slopes again after the columns were changed in place (linear tables).
  void refit();
  structure_hydraulics::SectionProps at(double x, std::int32_t& above, bool area_extension);
};

enum class ManholeApproach { a, b, c };
enum class SChannelApproach { pre_2004, a, b };

struct PassSettings {
  double g = 9.81;
  double k = 1.0, k2 = 1.0;  // the Manning conversion and its square
  double c1 = 1.0 / 3.1320919526731650;  // k / sqrt(g): the level update's friction coefficient
  double hmin = 0.001;
  double froude_check = 1.0;
  bool froude_depth_adjustment = true;
  bool momentum_pre_2003 = false;  // "MOMENTUM EQUATION == PRE 2003-08-AD"
  SChannelApproach s_approach = SChannelApproach::b;
  bool manholes_on = false;
  ManholeApproach manhole_approach = ManholeApproach::c;
  double table_range_factor = 10.0;
  double empty_depth = 0.001;
  double gradient_blend_exponent = 13.0;
  bool bb_full_area = false;
  bool control_level_at_bed = false, control_level_damped = false;
  structure_hydraulics::RuleSettings rules;
  bool culvert_method_a = false, culvert_method_e = true;
};
// The settings from the 1D options (metric or US customary by the options' units).
PassSettings pass_settings_from_options();

// A node's manhole, by role.
struct Manhole {
  std::int32_t shape = -1;     // -1 R, -2 C, -3 J
  std::int32_t approach = 0;   // 0 none, 1 fixed, 2 Engelund, 3 Melbourne Water
  double km = 0.0, ke = 0.0, kmax = 0.0, width = 1.0, level_limit = 99999.0;
};

struct ChannelPassData {
  PassSettings set;
  // Per node.
  std::vector<std::string> node_id;
  std::vector<double> node_x, node_y;
  std::vector<std::array<char, 2>> node_status;
  std::vector<std::int32_t> node_range_count;
  std::vector<Manhole> node_manhole;
  std::vector<std::int32_t> level_update_nodes;  // the nodes the level update checks
  // Per channel: what the set-up gives.
  std::vector<std::string> channel_id;
  std::vector<double> channel_x, channel_y;
  std::vector<std::int32_t> type_code;
  std::vector<SectionTable> section;
  // g_term: a G channel's gradient term, 0. With it 0 the momentum update's depth term is the
  // convective acceleration V^2 (A2 - A1) / (A L) of a steady flow along the channel, which is
  // all a gradient channel carries beyond the plain channel's terms.
  std::vector<double> length, slope, form_loss, g_term, invert1, invert2;
  std::vector<std::int32_t> s_state;  // 0 not an S channel; 1/3 normal flow, 2/4 upstream control
  std::vector<bool> is_g, one_way, adjust_losses, variable_geometry, at_pit;
  std::vector<std::int32_t> inline_us, inline_ds;
  std::vector<std::array<bool, 3>> manhole_flags;  // entrance at end 1, exit at end 2, takes part
  std::vector<double> manhole_angles;              // 2 x max_channels_per_node per channel
  std::vector<std::int32_t> control_index;         // into operating_controls(), 0 none
  std::vector<std::array<real, 4>> loss_coefficients;  // the structure-loss row of the channel
  std::vector<std::array<real, 8>> variable_geometry_record;  // of an erodible channel
  // Structure records by the pass that reads them (data by kind; the passes fill the levels).
  std::vector<MethodFCall> structure_f;
  std::vector<network_setup::Conchn2Call> structure_2013;
  std::vector<structure_hydraulics::CulvertCarry> culvert_carry;
  std::vector<structure_hydraulics::CulvertInput> culvert;  // the barrel of each culvert
  std::vector<FlowMatrixCopy> matrices;  // an M or QO channel's, empty for the others
  // Per channel: kept by the level update and the channel pass.
  std::vector<std::int32_t> ds_end;
  std::vector<double> min_ds_level;
  std::vector<double> momentum_area, storage_width, flow_width, perimeter, n_or_cd, friction_factor;
  std::vector<double> flow;
  std::vector<std::array<char, 2>> regime;
  std::vector<std::array<real, 3>> losses;  // the loss coefficients the structure terms used
  std::vector<std::int32_t> range_count;
  std::vector<real> limit;
  std::vector<std::int32_t> limit_sign;
  std::vector<std::int32_t> channel_order;  // the channels the passes visit, in order
  // A depth-discharge pit drawing on SX cells: its draw fixed at the current 2D exchange (NaN
  // before the first), which its cells are sent for the next, its cells' level when that draw
  // was fixed and its flow over the current exchange (what its cells were sent for it); and per
  // domain the start and length (s) of the last exchange and whether one opens at the current
  // pass.
  std::vector<double> pit_draw, pit_level, pit_flow;
  std::vector<double> exchange_start, exchange_length;
  std::vector<bool> exchange_opened;
  // Copies of the levels and flows for the operating controls' variables, kept to reuse.
  std::vector<real> scratch_levels, scratch_flows;

  std::int32_t max_channels_per_node = 0;
  // Every array at its size with its neutral value; the lists in network order.
  void allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node);
  void reset() { *this = ChannelPassData{}; }
};
ChannelPassData& channel_pass_data();

// The structure data of one channel's method F call (weir row, barrels, curves, bridge loss
// and coefficients, matrix) from its set-up inputs; the call's views reach into `matrix` and
// structure_curves().
void set_structure_call_data(const ChannelStructureInputs& in, std::int32_t channel, FlowMatrixCopy& matrix,
                             MethodFCall& f);

// The passes' data at run start from the network the set-up built (its finished section
// tables, types, flags, manholes and controls), beside the step's state loaded from it.
void load_channel_pass_data(const network_reader::Network1d& net, const JoldaState& s, ChannelPassData& p);

}  // namespace kivran::network_hydraulics
