/*
 * Builds the working data of the channel passes at run start and keeps the shared copy that a
 * module reset empties. Loading clears the record, takes the settings from the options, sizes the
 * arrays, loads the shared structure curves, then copies the nodes and lastly the channels. Each
 * channel gets its section table first, as the pump area and the culvert barrel are read from it.
 * Its flow matrix is copied before the structure records, which refer to it. Channel and node
 * numbers count from 1, the arrays from 0.
 */
#include "network_hydraulics/channel_pass_data.h"

#include <cmath>
#include <limits>

#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/network_inputs.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"

namespace kivran::network_hydraulics {

namespace {

ChannelPassData g_data;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_data.reset(); });

}  // namespace

// Each column needs at least as many values as there are levels, since the slopes are formed over
// all the rows. The look-up's cached row goes back to 1 because a row kept from a longer table
// could lie beyond the new one.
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

// Row r holds the slope towards row r + 1, so the last row keeps the 0 it was given. Two equal
// levels also get 0 instead of a division by zero. Levels 10 and 12 with widths 4 and 7 give 1.5.
// Only b is rewritten, so on a fitted table this would replace the fitted terms while c and d
// stayed.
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
  // The column references are formed again at each call, so columns changed in place or
  // reallocated are picked up.
  for (std::size_t k = 0; k < 5; ++k) cols[k] = {v[k], b[k], c[k], d[k]};
  return structure_hydraulics::table_props_at_level(x, cached_row, level, cols, rows(), above, spline,
                                                    area_extension);
}

// Settings not assigned here, such as the gradient blend exponent and the control level flags,
// keep the defaults of PassSettings.
PassSettings pass_settings_from_options() {
  const network_reader::JoldaOptions& o = network_reader::jolda_options();
  PassSettings s;
  const bool us = o.level.us_units;
  s.g = us ? 32.18497499673 : 9.81;
  s.k = us ? 1.48591758623519 : 1.0;
  s.k2 = us ? 2.207951073083014 : 1.0;
  // Needs g and k in the chosen units first: about 0.319 in metric units and 0.262 in US units.
  s.c1 = s.k / std::sqrt(s.g);
  s.hmin = us ? 0.003280833333 : 0.001;
  s.empty_depth = s.hmin;
  // A negative option value counts as 0.
  s.froude_check = std::max(o.froude_check, 0.0);
  s.froude_depth_adjustment = o.froude_depth_adjustment;
  s.momentum_pre_2003 = !o.current_momentum;
  // The pre 2004 choice wins over a when both are set; b applies when neither is.
  s.s_approach = o.s_channel_pre2004 ? SChannelApproach::pre_2004
                 : o.s_channel_a     ? SChannelApproach::a
                                     : SChannelApproach::b;
  s.manholes_on = o.manholes_in_use || network_reader::one_d_switches().manholes_on;
  // Here c wins over b, and a is what remains when neither is set.
  s.manhole_approach = o.manhole_c ? ManholeApproach::c : o.manhole_b ? ManholeApproach::b : ManholeApproach::a;
  s.table_range_factor = o.depth_limit_factor;
  s.bb_full_area = o.bridge_enforce_hbw;
  s.rules = network_setup::rule_settings_from_options();
  s.culvert_method_a = o.culvert_a;
  s.culvert_method_e = o.culvert_e;
  return s;
}

// Negative counts are taken as 0 and give empty arrays. Earlier contents are overwritten, so this
// must run before any node or channel is loaded.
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
  // The list holds node numbers from 1, not array positions.
  for (std::size_t k = 0; k < n; ++k) level_update_nodes[k] = static_cast<std::int32_t>(k + 1);
  channel_id.assign(c, "");
  // NaN keeps "not fixed yet" apart from a real draw of 0.
  pit_draw.assign(c, std::numeric_limits<double>::quiet_NaN());
  pit_level.assign(c, std::numeric_limits<double>::quiet_NaN());
  pit_flow.assign(c, std::numeric_limits<double>::quiet_NaN());
  // These lists are per domain, so they are emptied here and not sized by the channel count.
  exchange_start.clear();
  exchange_length.clear();
  exchange_opened.clear();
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
  matrices.assign(c, FlowMatrixCopy{});
  ds_end.assign(c, 2);
  min_ds_level.assign(c, -99999.0);
  for (auto* v : {&momentum_area, &storage_width, &flow_width, &perimeter, &n_or_cd, &friction_factor, &flow})
    v->assign(c, 0.0);
  regime.assign(c, {' ', ' '});
  losses.assign(c, {});
  range_count.assign(c, 0);
  limit.assign(c, real(0.1));
  limit_sign.assign(c, 0);
  channel_order.resize(c);
  for (std::size_t k = 0; k < c; ++k) channel_order[k] = static_cast<std::int32_t>(k + 1);
}

ChannelPassData& channel_pass_data() { return g_data; }

namespace {

// A finished section table (flow width, area, perimeter, n, storage width, each with its fit)
// in the look-up's column order.
SectionTable section_of(const network_reader::LevelTable1d& t) {
  SectionTable out;
  // The empty table returned here has no rows. The loading tests for that, to give a pit its inlet
  // section and to pass over the pump area and culvert data.
  if (t.rows() < 2 || t.columns.size() < 5) return out;
  // Entry k is the source column for look-up column k: the storage width comes from source 4 into
  // column 0, the area from source 1 into column 2.
  constexpr std::array<std::size_t, 5> kFrom = {4, 0, 1, 2, 3};
  std::array<std::vector<real>, 5> cols;
  for (std::size_t k = 0; k < 5; ++k) cols[k] = t.columns[kFrom[k]];
  out.set_linear(t.level, cols);
  if (!t.spline) return out;
  // A fitted table keeps its cubic terms (the area then integrates the storage width).
  for (std::size_t k = 0; k < 5; ++k) {
    // The fits lie in threes by source column, not by look-up column: the area, source 1, has fits
    // 3, 4 and 5 for b, c and d. A column whose three are not all there keeps its linear slopes.
    const std::size_t f = 3 * kFrom[k];
    if (t.fits.size() < f + 3) continue;
    out.b[k] = t.fits[f];
    out.c[k] = t.fits[f + 1];
    out.d[k] = t.fits[f + 2];
  }
  out.spline = true;
  return out;
}

// A pit whose flow comes from its depth-flow curve has no section of its own; the step
// measures the depth over its inlet level and takes its inlet's width.
SectionTable pit_inlet_section(const network_reader::Channel1d& ch) {
  const real z = ch.us_invert > real(-99998) ? ch.us_invert : real(0);
  // The lower bound keeps the two levels apart and the area above zero for a pit with no width.
  const real w = std::max(ch.structure_width, real(0.001));
  SectionTable out;
  // A square opening as high as it is wide: a width of 2 gives area 4 and perimeter 6 (bed and two
  // sides) at the top row. The roughness is 0.
  out.set_linear({z, z + w}, {std::vector<real>{w, w}, {w, w}, {0, w * w}, {w, 3 * w}, {0, 0}});
  return out;
}

// Values at or below -99998 mark an entry that was not given: -99999 becomes 0, while a true level
// of -5 is kept. NaN also fails the comparison and gives 0.
double or_zero(real v) { return v > real(-99998) ? static_cast<double>(v) : 0.0; }

// An irregular culvert's barrel: its section table as the look-up reads it, with its fits.
structure_hydraulics::BarrelTable barrel_of(SectionTable& t) {
  namespace sh = structure_hydraulics;
  sh::BarrelTable b;
  b.level = t.level;
  b.width = t.v[sh::kStorageWidth];
  b.flow_width = t.v[sh::kFlowWidth];
  b.area = t.v[sh::kFlowArea];
  b.perimeter = t.v[sh::kPerimeter];
  b.rows = t.rows();
  // The barrel points at the table's own cached row, so the table must stay at its address while
  // the barrel is in use. Resizing the section array after loading would leave this pointer
  // dangling.
  b.row = &t.cached_row;
  b.spline = t.spline;
  for (std::size_t k = 0; k < 5; ++k) b.fitted[k] = {t.v[k], t.b[k], t.c[k], t.d[k]};
  b.has_fitted = true;
  return b;
}

// The structure data that do not depend on the section table.
void take_structure_inputs(const ChannelStructureInputs& in, std::size_t i, ChannelPassData& p) {
  p.inline_us[i] = in.inline_us;
  p.inline_ds[i] = in.inline_ds;
  const auto per = static_cast<std::size_t>(p.max_channels_per_node);
  // Angles are stored by channel, then end, then position. With 10 per node, channel index 3,
  // second end, position 4 is entry (3 * 2 + 1) * 10 + 4 = 74. Angles beyond the room per node are
  // dropped.
  for (std::size_t e = 0; e < 2; ++e)
    for (std::size_t k = 0; k < per && k < in.angles[e].size(); ++k) p.manhole_angles[(i * 2 + e) * per + k] = in.angles[e][k];
  p.loss_coefficients[i] = in.culvert_coef;
  if (in.has_vargeo) p.variable_geometry_record[i] = in.vargeo;
  const auto c = static_cast<std::int32_t>(i + 1);
  MethodFCall& f = p.structure_f[i];
  // Must come before the 2013 record is filled, which takes its curve, bridge values and matrix
  // from this one.
  set_structure_call_data(in, c, p.matrices[i], f);
  network_setup::Conchn2Call& k = p.structure_2013[i];
  k.weir = in.weir;
  k.barrels = in.barrels;
  k.area_factor = in.width_units * in.units;
  // Curve numbers count from 1; 0 or a number past the pit curves leaves the record without a
  // curve.
  if (in.curve >= 1 && in.curve <= structure_curves().pit_curves) {
    k.pump_curve = f.depth_discharge.table;
    k.depth_discharge = depth_discharge_of(f);
  }
  if (structure_curves().bridge_loss(c) != nullptr) k.deck.loss = f.bridge_loss;
  if (i < structure_curves().bridge_coef.size()) {
    k.bridge_factor = f.bridge[0];
    k.deck.c2 = f.bridge[1];
    k.deck.c3 = f.bridge[2];
    k.deck.kp = f.bridge[3];
  }
  if (!p.matrices[i].flow.empty()) k.matrix = f.matrix;
}

}  // namespace

// The structure curves must be loaded and the matrix filled beforehand, and neither may be
// reallocated while the call is in use.
void set_structure_call_data(const ChannelStructureInputs& in, std::int32_t channel, FlowMatrixCopy& matrix,
                             MethodFCall& f) {
  f.weir = in.weir;
  f.barrels = in.barrels;
  f.u1 = in.width_units;
  f.u2 = in.units;
  const StructureCurves& curves = structure_curves();
  f.pump_curves = std::span<const structure_hydraulics::CurveRef>(curves.refs).first(static_cast<std::size_t>(curves.pit_curves));
  if (in.curve >= 1 && in.curve <= curves.pit_curves) {
    const auto j = core::index0(in.curve);
    f.structure_index = in.curve;
    f.depth_discharge.table = curves.refs[j];
    // A curve without a flow area does not cap the channel's.
    f.depth_discharge.max_area = curves.flow_area[j] > 0 ? curves.flow_area[j] : real(99999);
    // The orifice widths may be fewer than the curves; a curve without one keeps the record's
    // default.
    if (j < curves.orifice_width.size()) f.depth_discharge.orifice_width = curves.orifice_width[j];
  }
  // A depth-discharge channel or pit measures its flow area over its own width.
  if (in.width > 0) f.B = in.width;
  f.depth_discharge.outlet_pipe = in.outlet_pipe;
  f.depth_discharge.pipe_w = in.outlet_width;
  f.depth_discharge.pipe_d = in.outlet_depth;
  if (const structure_hydraulics::CurveRef* loss = curves.bridge_loss(channel)) f.bridge_loss = *loss;
  const auto i = core::index0(channel);
  if (i < curves.bridge_coef.size()) f.bridge = curves.bridge_coef[i];
  if (!matrix.flow.empty()) f.matrix = matrix.table();
}

void load_channel_pass_data(const network_reader::Network1d& net, const JoldaState& s, ChannelPassData& p) {
  p.reset();
  p.set = pass_settings_from_options();
  p.allocate(s.node_count(), s.channel_count(), s.max_channels_per_node);
  // Must precede the channel loop, where the structure records take references to these curves.
  load_structure_curves(net, structure_curves());
  for (std::int32_t n = 1; n <= s.node_count(); ++n) {
    const network_reader::Node1d& node = core::at1(net.nodes, n);
    const auto i = core::index0(n);
    p.node_id[i] = node.id;
    p.node_x[i] = node.x;
    p.node_y[i] = node.y;
    Manhole& m = p.node_manhole[i];
    const network_reader::ManholeRecord& r = node.manhole;
    m.shape = r.ints[0];
    m.approach = r.ints[1];
    m.km = r.reals[0];
    m.ke = r.reals[1];
    m.kmax = r.reals[2];
    // A width of 0 or less would be no usable size, so 1 stands in for it.
    m.width = r.reals[3] > 0.0 ? r.reals[3] : 1.0;
    // Only an exact 0 means no limit, replaced by a level too high to be reached; a negative limit
    // is kept as given.
    m.level_limit = r.reals[5] != 0.0 ? r.reals[5] : 99999.0;
  }
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const network_reader::Channel1d& ch = core::at1(net.channels, c);
    const auto i = core::index0(c);
    p.channel_id[i] = ch.id;
    p.channel_x[i] = ch.x;
    p.channel_y[i] = ch.y;
    p.type_code[i] = ch.kind;
    p.section[i] = section_of(ch.section);
    // Only a pit without a usable table of its own gets the inlet section.
    if (p.section[i].v[0].empty() && ch.pit_channel) p.section[i] = pit_inlet_section(ch);
    p.length[i] = or_zero(ch.length);
    p.slope[i] = or_zero(ch.slope);
    p.form_loss[i] = or_zero(ch.form_loss);
    p.invert1[i] = or_zero(ch.us_invert);
    p.invert2[i] = or_zero(ch.ds_invert);
    p.s_state[i] = ch.sloping_mode;
    p.is_g[i] = ch.is_gradient;
    p.one_way[i] = ch.flag_u;
    p.adjust_losses[i] = ch.adjust_flag;
    p.variable_geometry[i] = ch.variable_geometry || ch.flag_v;
    p.at_pit[i] = ch.pit_channel;
    p.manhole_flags[i] = ch.mh_link;
    p.control_index[i] = ch.oc_number;
    const ChannelStructureInputs in = channel_structure_inputs(net, c);
    // The matrix has to be in place first, as the structure records refer to it only when it is
    // not empty.
    copy_flow_matrix(ch, p.matrices[i]);
    take_structure_inputs(in, i, p);
    const SectionTable& t = p.section[i];
    // Whatever a channel needs without a section table must be set above this line; the pump area,
    // roughness and culvert data below read its first two rows.
    if (t.rows() < 2) continue;
    // A pump discharges through row 2 of its area column.
    p.structure_f[i].pump_area = t.v[2][1];
    p.structure_2013[i].pump_area = t.v[2][1];
    p.n_or_cd[i] = t.v[4].front();
    structure_hydraulics::CulvertInput& k = p.culvert[i];
    // The first two levels of the table serve as the barrel's invert and obvert.
    k.mid_invert = t.level[0];
    k.mid_obvert = t.level[1];
    k.width = t.v[0].front();
    k.length = static_cast<real>(p.length[i]);
    k.slope = static_cast<real>(p.slope[i]);
    // The channel's own roughness counts only when given and above 0; otherwise the first row of
    // the table supplies it.
    k.manning_n = or_zero(ch.manning_n) > 0.0 ? ch.manning_n : t.v[4].front();
    k.barrels = std::max(ch.barrels, 1);
    k.loss_adjust = ch.adjust_flag;
    k.one_way = ch.flag_u;
    // Every kind but 2 and 3 gets R, including channels that are no culverts.
    k.type = ch.kind == 2 ? "C" : ch.kind == 3 ? "I" : "R";
    if (ch.kind == 3) k.table = barrel_of(p.section[i]);
    // Its end nodes' classes, as the run start found them.
    const std::vector<std::int32_t>& classes = head_solve_data().node_class;
    // A node number outside the class list, or a list still empty, gives class 0.
    const auto class_of = [&](std::int32_t n) {
      return n >= 1 && static_cast<std::size_t>(n) <= classes.size() ? core::at1(classes, n) : 0;
    };
    k.inlet_code1 = class_of(ch.us_node);
    k.inlet_code2 = class_of(ch.ds_node);
    // Comes last so that a culvert record replaces the barrel count set above; its count is taken
    // as it stands, without the minimum of 1.
    if (in.has_culvert) {
      k.coef = in.culvert_coef;
      k.barrels = in.barrels;
    }
  }
}

}  // namespace kivran::network_hydraulics
