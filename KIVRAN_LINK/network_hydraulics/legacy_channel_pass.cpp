#include <algorithm>
#include <cmath>

#include "core/not_available.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/legacy_section.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

std::size_t at(std::int32_t n) { return static_cast<std::size_t>(n - 1); }

struct PassLevels {
  const std::vector<double>& current;
  const std::vector<double>& reference;
};

// The structure's own coefficients: height and width contraction, entry loss, exit coefficient.
std::array<real, 4> structure_coefficients(const nr::Channel1d& ch) {
  nr::StructureTables& st = nr::structure_tables();
  if (ch.culvert_row < 1 || ch.culvert_row > static_cast<std::int32_t>(st.culverts.size())) return {};
  const nr::CulvertParameterRow& r = st.culvert(ch.culvert_row);
  return {r.height_contraction, r.width_contraction, r.entry_loss, r.exit_factor};
}

real weir_coefficient(const nr::Channel1d& ch) {
  nr::StructureTables& st = nr::structure_tables();
  if (ch.weir_row < 1 || ch.weir_row > static_cast<std::int32_t>(st.weirs.size())) return 1;
  return st.weir(ch.weir_row).at(1);
}

// Step 8 of the pass: the structure's data and the terms' new velocity.
real structure_velocity(JoldaState& s, LegacyVariantData& d, std::int32_t c, const PassLevels& lv, double dh,
                        double dt) {
  const std::size_t k = at(c);
  nr::Network1d& net = nr::network_1d();
  const nr::Channel1d& ch = net.channel(c);
  const LegacyVariantSettings& set = d.set;
  const double v = s.channel_velocity[k];
  if (set.manholes_on && ch.mh_link[2] && std::fabs(v) > 1e-4)
    core::not_available("The manhole losses of the original structure routine are");
  const std::string type = legacy_type_text(ch.kind);
  const std::int32_t n1 = s.channel_us_node[k], n2 = s.channel_ds_node[k];
  const LegacySection section(ch.section);
  LegacyStructureChannel in;
  in.type = type;
  in.adjust_losses = ch.adjust_flag;
  in.h1 = static_cast<real>(lv.current[at(n1)]);
  in.h2 = static_cast<real>(lv.current[at(n2)]);
  in.section = section.barrel(&d.table_row[k]);
  in.friction_factor = static_cast<real>(d.friction_factor[k]);
  in.length = ch.length;
  const std::vector<real>& fw = ch.section.columns[nr::kSectionFlowWidth];
  in.width = fw.empty() ? real(0) : fw.front();
  in.slope = ch.slope;
  in.manning_n = ch.manning_n;
  in.loss_k = ch.form_loss > real(-99998) ? ch.form_loss : real(0);
  in.coef = structure_coefficients(ch);
  in.barrels = std::max(ch.barrels, 1);
  in.plan_area_1 = static_cast<real>(s.node_plan_area[at(n1)]);
  in.plan_area_2 = static_cast<real>(s.node_plan_area[at(n2)]);
  in.area_prev = static_cast<real>(s.channel_area_prev[k]);
  in.velocity = static_cast<real>(v);
  in.dt = static_cast<real>(dt);
  in.one_way = ch.flag_u;
  in.weir_coefficient = weir_coefficient(ch);
  if (fw.size() >= 2) in.area_multipliers = {fw[0], fw[1]};
  const LegacyChannelTables& t = d.tables[k];
  in.flow_table = t.flow;
  in.loss_table = t.loss;
  in.structure_coefficient = t.structure_coefficient;
  sh::MatrixTable matrix;
  if (!d.matrices[k].flow.empty()) {
    matrix = d.matrices[k].table();
    in.matrix = &matrix;
  }
  LegacyStructureCarry& carry = d.structure[k];
  carry.area = static_cast<real>(s.channel_area[k]);
  carry.dh = static_cast<real>(dh);
  const real vn = legacy_structure_terms(in, carry, set.structures);
  s.channel_area[k] = carry.area;
  return vn;
}

// Step 9: a sloping channel whose normal flow cannot be driven from downstream runs at its
// normal velocity over the control depth at its upstream end.
void regime_check(JoldaState& s, LegacyVariantData& d, std::int32_t c, double hu, double hd, bool raised,
                  double& vnew) {
  const std::size_t k = at(c);
  const nr::Channel1d& ch = nr::network_1d().channel(c);
  const LegacyVariantSettings& set = d.set;
  std::int32_t& state = d.s_state[k];
  std::string& regime = d.structure[k].regime;
  const double zb = ch.section.level.front(), a = std::fabs(0.5 * ch.slope * ch.length);
  const std::int32_t e = d.ds_end[k];
  if (ch.slope * (2 * e - 3) <= 0.0) {
    state = state < 3 ? 1 : 3;
    regime[1] = 'A';
    return;
  }
  const double y = hu - a;
  if (y - zb < set.min_depth) {
    regime = "SE";
    vnew = 0.0;
    s.channel_area[k] = 0.001;
    return;
  }
  const LegacySection section(ch.section);
  std::int32_t above = 0;
  const sh::SectionProps p = section.props(y, d.table_row[k], above, true);
  const double radius = p.area / p.perimeter;
  const double vn = set.manning_k * std::pow(radius, 2.0 / 3.0) * std::sqrt(std::fabs(ch.slope)) / p.n;
  const double qn = p.area * vn, froude = vn / std::sqrt(set.g * p.area / p.perimeter);
  double rho = 1.0;
  if (set.froude_depth_adjustment) {
    const double m = std::max(hd + a - zb, 1e-4);
    if (m > y - zb) rho = (y - zb) / m;
  }
  const double qd = vnew * d.momentum_area[k];
  const double steep = p.n * p.n * set.g / (std::pow(radius, 0.333333) * set.manning_k * set.manning_k) *
                       rho * set.froude_check * set.froude_check;
  const bool upstream =
      (qd >= qn && (std::fabs(ch.slope) > steep || state >= 3)) || (set.s_channel_approach == 'P' && raised);
  if (!upstream) {
    state = state < 3 ? 1 : 3;
    return;
  }
  state = state < 3 ? 2 : 4;
  regime[1] = raised ? 'D' : froude > 1.0 ? 'S' : froude > 0.5 ? 'T' : 'N';
  vnew = vn;
  s.channel_area[k] = std::max(p.area, 0.001);
}

}  // namespace

void legacy_channel_pass(JoldaState& s, LegacyVariantData& d, const PhaseForm& f) {
  const bool corrector = f.final;
  const double dt = f.dt2, half = f.dt;
  const PassLevels lv{corrector ? s.node_level_predictor : s.node_level,
                      corrector ? s.node_level : s.node_level_predictor};
  std::vector<double>& out = corrector ? s.channel_velocity : s.channel_velocity_predictor;
  nr::Network1d& net = nr::network_1d();
  const LegacyVariantSettings& set = d.set;

  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const std::size_t k = at(c);
    const nr::Channel1d& ch = net.channel(c);
    std::string& regime = d.structure[k].regime;
    regime = "  ";
    const std::string type = legacy_type_text(ch.kind);
    const double v0 = s.channel_velocity[k];
    const double vt = corrector ? s.channel_velocity_predictor[k] : v0;
    double vnew = 0.0;
    if (type != "  " && type != "N ") {
      vnew = structure_velocity(s, d, c, lv, 0.0, dt);
    } else {
      const std::int32_t n1 = s.channel_us_node[k], n2 = s.channel_ds_node[k], e = d.ds_end[k];
      const std::int32_t node_d = e == 2 ? n2 : n1, node_u = e == 2 ? n1 : n2;
      double hd = lv.current[at(node_d)];
      const double hu = lv.current[at(node_u)];
      bool raised = false;
      if (hd < d.min_ds_level[k]) {
        hd = d.min_ds_level[k];
        if (d.s_state[k] <= 0) {
          regime[1] = ch.is_gradient ? '#' : '*';
        } else {
          raised = true;
          regime[1] = set.s_channel_approach == 'A' ? '#' : '*';
        }
      }
      const double dh = (hu - hd) * (2 * e - 3);
      const double a = std::fabs(0.5 * ch.slope * ch.length);
      const double zb = ch.section.level.front();
      const double node_bed = s.node_bottom[at(hu >= hd ? n1 : n2)];
      const bool dry = std::max(hu, hd) < set.min_depth + node_bed ||
                       ((ch.is_gradient || d.s_state[k] > 0) ? hu <= zb + a : 2.0 * zb >= hu + hd);
      if (dry) {
        regime = " E";
        vnew = 0.0;
      } else {
        if (type == "N ") {
          vnew = structure_velocity(s, d, c, lv, dh, dt);
        } else {
          const double bm = set.momentum_storage_width ? d.storage_width[k] : d.flow_width[k];
          const double level_change =
              (lv.current[at(n1)] - lv.reference[at(n1)]) + (lv.current[at(n2)] - lv.reference[at(n2)]);
          const double term = bm / d.momentum_area[k] * level_change / half * 0.5 * vt;
          const double g_term = dt * (set.g * dh / ch.length + term);
          const double beta =
              ch.is_gradient
                  ? (d.g_term[k] - (dh - ch.slope * ch.length) * d.storage_width[k] / s.channel_area[k]) /
                        ch.length
                  : 0.0;
          vnew = (v0 + g_term) / (1.0 + dt * (std::fabs(v0) * d.friction_factor[k] - v0 * beta));
        }
        if (d.s_state[k] > 0) regime_check(s, d, c, hu, hd, raised, vnew);
      }
    }
    if (ch.flag_u && vnew < 0.0) {
      vnew = 0.0;
      regime = " U";
    }
    out[k] = vnew;
  }
}

}  // namespace kivran::network_hydraulics
