/*
 * Holds the one record the legacy channel pass and level update share, and runs each phase over
 * it. Settings come from the 1D options first, because sizing the record copies the starting
 * velocity limit out of them. Sizing then reads the set-up's network once and leaves each channel
 * with its starting state, structure inputs, flow matrix and views of the stored curves. Both
 * phases fetch the record through the same check, so whichever runs first prepares it. The record
 * holds pointers into its own arrays and into the shared curves, so neither may be resized
 * afterwards.
 */
#include "network_hydraulics/legacy_variant.h"

#include <cmath>

#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/head_solve.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_setup/structure_flow_2013.h"

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;

LegacyVariantData g_data;

// The initialiser registers the reset as a side effect at start-up; the bool exists only to make
// that happen.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_data.reset(); });

// A run whose record was not sized by its set-up takes the network's sizes and the 1D options
// on its first call.
LegacyVariantData& ready(const JoldaState& s) {
  LegacyVariantData& d = g_data;
  // Only the two sizes are compared. A change in either rebuilds everything and drops the carried
  // regimes and limits, while another network of equal size keeps the old record unless the module
  // reset or an explicit allocate comes first.
  if (d.ds_end.size() != static_cast<std::size_t>(s.channel_count()) ||
      d.node_range_count.size() != static_cast<std::size_t>(s.node_count())) {
    d.set = legacy_variant_settings(nr::jolda_options(), head_solve_data().g, s.clock.dt);
    d.allocate(s.node_count(), s.channel_count(), s.max_channels_per_node);
  }
  return d;
}

// A stored curve as a flow or loss table: its two columns, fit, cached segment and spline flag.
template <class Table>
Table& view_curve(StructureCurves& curves, std::size_t j, std::span<const real> Table::*x,
                  std::span<const real> Table::*y, Table& t) {
  // The table views the curve's storage and copies no points. The cached segment is shared too, so
  // channels on the same curve move one another's search start.
  t.*x = curves.x[j];
  t.*y = curves.y[j];
  t.b = curves.b[j];
  t.c = curves.c[j];
  t.d = curves.d[j];
  t.rows = static_cast<std::int32_t>(curves.x[j].size());
  t.row = &curves.segment[j];
  t.spline = curves.spline[j];
  return t;
}

}  // namespace

// With the defaults this is 1 / sqrt(9.81), about 0.319.
double LegacyVariantSettings::c1() const { return manning_k / std::sqrt(g); }

LegacyVariantSettings legacy_variant_settings(const nr::JoldaOptions& o, double g, double full_step) {
  LegacyVariantSettings s;
  const bool feet = o.length_unit == "ft";
  s.g = g;
  s.manning_k = feet ? 1.486 : 1.0;
  s.table_range_factor = o.depth_limit_factor;
  s.min_depth = feet ? 0.003280833333 : 0.001;
  s.froude_check = o.froude_check;
  s.froude_depth_adjustment = o.froude_depth_adjustment;
  s.momentum_storage_width = !o.current_momentum;
  // The flags are tested in order of precedence: the pre-2004 form wins over A, and B is what
  // remains when neither is set.
  s.s_channel_approach = o.s_channel_pre2004 ? 'P' : o.s_channel_a ? 'A' : 'B';
  s.manhole_approach = o.manhole_c ? 'C' : o.manhole_b ? 'B' : 'A';
  s.manholes_on = o.manholes_in_use || nr::one_d_switches().manholes_on;
  s.velocity_limit = o.vel_limit;
  s.structures = legacy_structure_settings(o, static_cast<real>(g), static_cast<real>(full_step));
  s.rules = network_setup::rule_settings_from_options();
  // Overwrites the g that came with the rule settings, so the newer rules and the legacy terms
  // work with the same gravity.
  s.rules.g = static_cast<real>(g);
  return s;
}

void LegacyVariantData::allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node) {
  const auto c = static_cast<std::size_t>(std::max(channels, 0));
  ds_end.assign(c, 2);
  // So low that raising an end to it changes nothing until a level update has stored a real level.
  min_ds_level.assign(c, -99999.0);
  s_state.assign(c, 0);
  for (auto* v :
       {&momentum_area, &storage_width, &flow_width, &perimeter, &n_or_cd, &friction_factor, &g_term})
    v->assign(c, 0.0);
  range_count.assign(c, 0);
  table_row.assign(c, 1);
  LegacyStructureCarry carry;
  carry.limit = static_cast<real>(set.velocity_limit);
  structure.assign(c, carry);
  vargeo_record.assign(c, {});
  tables.assign(c, {});
  flow_tables.assign(c, {});
  loss_tables.assign(c, {});
  inputs.assign(c, {});
  matrices.assign(c, {});
  newer.assign(c, {});
  inline_us.assign(c, 0);
  inline_ds.assign(c, 0);
  manhole_angles.assign(c, {});
  node_range_count.assign(static_cast<std::size_t>(std::max(nodes, 0)), 0);
  nr::Network1d& net = nr::network_1d();
  const auto per = static_cast<std::size_t>(std::max(channels_per_node > 0 ? channels_per_node : net.max_channels_per_node, 0));
  StructureCurves& curves = structure_curves();
  load_structure_curves(net, curves);
  for (std::int32_t k = 1; k <= channels && k <= static_cast<std::int32_t>(net.channels.size()); ++k) {
    const nr::Channel1d& ch = net.channel(k);
    const std::size_t i = core::index0(k);
    s_state[i] = ch.sloping_mode > 0 ? ch.sloping_mode : 0;
    // The downstream-control iteration of the first update reads the previous update's n.
    const std::vector<real>* n =
        ch.section.columns.size() > nr::kSectionN ? &ch.section.columns[nr::kSectionN] : nullptr;
    n_or_cd[i] = n != nullptr && !n->empty() && n->front() > 0 ? static_cast<double>(n->front())
                                                               : static_cast<double>(ch.manning_n);
    // Channels past the network's own count get only the S state and starting n set above; their
    // structure data stay empty.
    if (k > net.channel_count) continue;
    const ChannelStructureInputs& in = inputs[i] = channel_structure_inputs(net, k);
    inline_us[i] = in.inline_us;
    inline_ds[i] = in.inline_ds;
    // Both lists side by side, each over a node's positions.
    manhole_angles[i].assign(2 * per, 0.0);
    // With 4 positions per node the second list starts at index 4, so its position 2 is index 5.
    // Surplus angles are dropped and absent ones stay 0.
    for (std::size_t e = 0; e < 2; ++e)
      for (std::size_t p = 0; p < per && p < in.angles[e].size(); ++p) manhole_angles[i][e * per + p] = in.angles[e][p];
    if (in.has_vargeo) vargeo_record[i] = in.vargeo;
    copy_flow_matrix(ch, matrices[i]);
    if (takes_newer_rules(ch.kind)) {
      // The matrix is copied first because the call data are built from it.
      set_structure_call_data(in, k, matrices[i], newer[i]);
      // A pump discharges through row 2 of its area column.
      const std::vector<real>* area =
          ch.section.columns.size() > nr::kSectionArea ? &ch.section.columns[nr::kSectionArea] : nullptr;
      if (area != nullptr && area->size() >= 2) newer[i].pump_area = (*area)[1];
    }
    if (in.curve >= 1 && in.curve <= curves.pit_curves) {
      const auto j = core::index0(in.curve);
      HeadFlowTable& q = view_curve(curves, j, &HeadFlowTable::head, &HeadFlowTable::flow, flow_tables[i]);
      // A flow area of zero or less means none was given, and a large bound takes its place.
      q.max_area = curves.flow_area[j] > 0 ? curves.flow_area[j] : real(99999);
      q.width = ch.structure_width;
      q.orifice_factor = curves.orifice_factor[j];
      // Points at the element of flow_tables just filled, which is why that array has its full
      // size before the loop.
      tables[i].flow = &q;
    }
    if (k <= static_cast<std::int32_t>(curves.bridge_curve.size()) && curves.bridge_curve[i] > 0) {
      const auto j = core::index0(curves.bridge_curve[i]);
      tables[i].loss = &view_curve(curves, j, &LossTable::level, &LossTable::loss, loss_tables[i]);
    }
    if (i < curves.bridge_coef.size()) tables[i].structure_coefficient = curves.bridge_coef[i][0];
  }
}

LegacyVariantData& legacy_variant_data() { return g_data; }

// Code 11 falls between the ranges and so stays with the legacy terms.
bool takes_newer_rules(std::int32_t type_code) {
  return type_code == 5 || (type_code >= 8 && type_code <= 10) || (type_code >= 12 && type_code <= 20) ||
         type_code == 25 || type_code == 26;
}

std::string legacy_type_text(std::int32_t type_code) {
  // G and S channels are ordinary channels with their flags.
  if (type_code >= -3 && type_code <= 0) return "  ";
  std::string t(nr::channel_type_letters(type_code));
  // Pads a one-letter type with a blank, as the phases compare two characters.
  t.resize(2, ' ');
  return t;
}

void legacy_channel_phase(JoldaState& s, const PhaseForm& f) { legacy_channel_pass(s, ready(s), f); }

void legacy_level_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status) {
  conset_legacy(s, ready(s), f, status);
}

}  // namespace kivran::network_hydraulics
