#include "network_hydraulics/channel_pass_data.h"

#include <cmath>

#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_hydraulics {

namespace {

ChannelPassData g_data;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_data.reset(); });

}  // namespace

void SectionTable::set_linear(std::vector<real> levels, const std::array<std::vector<real>, 5>& columns) {
  level = std::move(levels);
  const std::size_t n = level.size();
  for (std::size_t k = 0; k < 5; ++k) {
    v[k] = columns[k];
    b[k].assign(n, real(0));
    c[k].assign(n, real(0));
    d[k].assign(n, real(0));
  }
  spline = false;
  cached_row = 1;
  refit();
}

void SectionTable::refit() {
  const std::size_t n = level.size();
  for (std::size_t k = 0; k < 5; ++k)
    for (std::size_t r = 0; r + 1 < n; ++r) {
      const real dz = level[r + 1] - level[r];
      b[k][r] = dz > 0 ? (v[k][r + 1] - v[k][r]) / dz : real(0);
    }
}

structure_hydraulics::SectionProps SectionTable::at(double x, std::int32_t& above, bool area_extension) {
  std::array<structure_hydraulics::TableColumn, 5> cols;
  for (std::size_t k = 0; k < 5; ++k) cols[k] = {v[k], b[k], c[k], d[k]};
  return structure_hydraulics::table_props_at_level(x, cached_row, level, cols, rows(), above, spline,
                                                    area_extension);
}

PassSettings pass_settings_from_options() {
  const network_reader::JoldaOptions& o = network_reader::jolda_options();
  PassSettings s;
  const bool us = o.level.us_units;
  s.g = us ? 32.18497499673 : 9.81;
  s.k = us ? 1.48591758623519 : 1.0;
  s.k2 = us ? 2.207951073083014 : 1.0;
  s.c1 = s.k / std::sqrt(s.g);
  s.hmin = us ? 0.003280833333 : 0.001;
  s.empty_depth = s.hmin;
  s.froude_check = std::max(o.froude_check, 0.0);
  s.froude_depth_adjustment = o.froude_depth_adjustment;
  s.momentum_pre_2003 = !o.current_momentum;
  s.s_approach = o.s_channel_pre2004 ? SChannelApproach::pre_2004
                 : o.s_channel_a     ? SChannelApproach::a
                                     : SChannelApproach::b;
  s.manholes_on = o.manholes_in_use;
  s.manhole_approach = o.manhole_c ? ManholeApproach::c : o.manhole_b ? ManholeApproach::b : ManholeApproach::a;
  s.table_range_factor = o.depth_limit_factor;
  s.bb_full_area = o.bridge_enforce_hbw;
  s.rules = network_setup::rule_settings_from_options();
  s.culvert_method_a = o.culvert_a;
  s.culvert_method_e = o.culvert_e;
  return s;
}

void ChannelPassData::allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node) {
  const auto n = static_cast<std::size_t>(std::max(nodes, 0));
  const auto c = static_cast<std::size_t>(std::max(channels, 0));
  max_channels_per_node = std::max(channels_per_node, 0);
  node_id.assign(n, "");
  node_x.assign(n, 0.0);
  node_y.assign(n, 0.0);
  node_status.assign(n, {' ', ' '});
  node_range_count.assign(n, 0);
  node_manhole.assign(n, Manhole{});
  level_update_nodes.resize(n);
  for (std::size_t k = 0; k < n; ++k) level_update_nodes[k] = static_cast<std::int32_t>(k + 1);
  channel_id.assign(c, "");
  channel_x.assign(c, 0.0);
  channel_y.assign(c, 0.0);
  type_code.assign(c, -1);
  section.assign(c, SectionTable{});
  for (auto* v : {&length, &slope, &form_loss, &g_term, &invert1, &invert2}) v->assign(c, 0.0);
  s_state.assign(c, 0);
  for (auto* v : {&is_g, &one_way, &adjust_losses, &variable_geometry, &at_pit}) v->assign(c, false);
  inline_us.assign(c, 0);
  inline_ds.assign(c, 0);
  manhole_flags.assign(c, {false, false, false});
  manhole_angles.assign(c * 2 * static_cast<std::size_t>(max_channels_per_node), 0.0);
  control_index.assign(c, 0);
  loss_coefficients.assign(c, {});
  variable_geometry_record.assign(c, {});
  structure_f.assign(c, MethodFCall{});
  structure_2013.assign(c, network_setup::Conchn2Call{});
  culvert_carry.assign(c, structure_hydraulics::CulvertCarry{});
  culvert.assign(c, structure_hydraulics::CulvertInput{});
  ds_end.assign(c, 2);
  min_ds_level.assign(c, -99999.0);
  for (auto* v : {&momentum_area, &storage_width, &flow_width, &perimeter, &n_or_cd, &friction_factor, &flow})
    v->assign(c, 0.0);
  regime.assign(c, {' ', ' '});
  range_count.assign(c, 0);
  limit.assign(c, real(0.1));
  limit_sign.assign(c, 0);
  channel_order.resize(c);
  for (std::size_t k = 0; k < c; ++k) channel_order[k] = static_cast<std::int32_t>(k + 1);
}

ChannelPassData& channel_pass_data() { return g_data; }

}  // namespace kivran::network_hydraulics
