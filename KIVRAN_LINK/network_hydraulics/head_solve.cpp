#include "network_hydraulics/head_solve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/jolda_phase_defaults.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/table_lookups.h"
#include "time_step/mass_balance.h"

namespace kivran::network_hydraulics {

namespace {

namespace sh = kivran::structure_hydraulics;

HeadSolveData g_data;
HeadLinkQueries g_queries = own_head_link_queries();

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_data.reset();
  g_queries.reset();
});

// The inflow and outflow volumes are booked by the 1D account's kinds, inflow at 2k and
// outflow at 2k + 1.
enum Kind : int {
  kImposed = time_step::k1DHead,
  kSx = time_step::k1DSx2D,
  kFlowBoundary = time_step::k1DFlow,
  kQt = time_step::k1DFlowQR,
  kAppended = time_step::k1DFlowQ2D,
  kQx = time_step::k1DHx2D,
  kExternalFlow = time_step::k1DOutsideQ,
  kExternalLevel = time_step::k1DOutsideH,
  kKinds = time_step::k1DKinds
};

std::string fixed(double v, int w, int d) { return core::edit_f(v, w, d); }

double curve_at(HeadCurve& c, double x) {
  std::int32_t above = 0;
  return sh::table_values_at_level(x, c.cached_row, c.x, {c.v, c.b, c.c, c.d}, c.rows(), above, c.spline, false);
}

// A boundary value ramped in from zero over `ramp` hours from the run start.
double ramped(double x, double hours, double t0, double ramp) {
  if (ramp > 0.0 && hours - t0 < ramp) return x * 0.5 * (1.0 - std::cos(3.14159265 * (hours - t0) / ramp));
  return x;
}

[[noreturn]] void entry_beyond_kinds(const char* kind) {
  core::write_console_and_log(0, std::string("HOW DID WE GET HERE - ") + kind + " - auto_detect_hx_qx?");
  gis::gisExits();
}

// Entry k of a boundary's curves: first its series against time, then its curves against the
// other value (`other`), each ramped in from the run's start.
double curve_entry(const HeadSolveData& h, std::vector<HeadCurve>& series, std::vector<HeadCurve>& of_other,
                   std::int32_t k, double hours, double other, const char* kind) {
  const auto n = static_cast<std::int32_t>(series.size());
  if (k <= n) {
    HeadCurve& c = core::at1(series, k);
    return ramped(curve_at(c, hours), hours, h.run_start_hours, c.ramp_hours);
  }
  if (k <= n + static_cast<std::int32_t>(of_other.size())) {
    HeadCurve& c = core::at1(of_other, k - n);
    return ramped(curve_at(c, other), hours, h.run_start_hours, c.ramp_hours);
  }
  entry_beyond_kinds(kind);
}

double entry_level(HeadSolveData& h, std::int32_t k, double seconds, double hours, double inflow) {
  HeadBoundaries& b = h.boundaries;
  const auto k1 = static_cast<std::int32_t>(b.harmonic.size());
  if (k <= k1) {
    const HarmonicLevel& a = core::at1(b.harmonic, k);
    return a.a0 + ramped(a.a1 * std::sin(a.w1 * seconds) + a.a2 * std::sin(a.w2 * seconds + a.phase), hours,
                         h.run_start_hours, a.ramp_hours);
  }
  return curve_entry(h, b.level_series, b.level_of_flow, k - k1, hours, inflow, "HEAD");
}

double entry_flow(HeadSolveData& h, std::int32_t k, double hours, double level) {
  HeadBoundaries& b = h.boundaries;
  const auto k1 = static_cast<std::int32_t>(b.constant_flow.size());
  if (k <= k1) {
    const ConstantFlow& c = core::at1(b.constant_flow, k);
    return ramped(c.q, hours, h.run_start_hours, c.ramp_hours);
  }
  return curve_entry(h, b.flow_series, b.flow_of_level, k - k1, hours, level, "FLOW");
}

// The message's time text is formed here only: the step itself allocates nothing.
void negative_depth(std::int32_t n, double hours, double level, double bed, double dh, int iteration) {
  const std::string time_text = core::hours_to_hhmmss(static_cast<real>(hours));
  network_reader::Network1d& net = network_reader::network_1d();
  const std::string id = n <= static_cast<std::int32_t>(net.nodes.size()) ? std::string(core::trim(net.node(n).id)) : "";
  std::string text = "WARNING 1991 - " + core::str_adjustl_trim(time_text) + ": Negative depth at Node " + id + ": " +
                     " y =" + fixed(level - bed, 7, 2) + "  Bed =" + fixed(bed, 7, 2);
  text += iteration > 0 ? "  Iter =" + std::to_string(iteration % 10) : "  dh =" + fixed(dh, 6, 2);
  const double x = n <= static_cast<std::int32_t>(net.nodes.size()) ? net.node(n).x : 0.0;
  const double y = n <= static_cast<std::int32_t>(net.nodes.size()) ? net.node(n).y : 0.0;
  core::post_message(-2, text, {}, {}, x, y);
}

// The volume a node's storage table holds at `level`: the volume of the row the area lookup
// leaves cached, and the trapezium from it to the level.
double stored_volume(NodeStorage& st, double level) {
  std::int32_t above = 0;
  const double a_h = sh::table_values_at_level(level, st.cached_row, st.level, {st.area, st.area_b, st.area_c, st.area_d},
                                               st.rows(), above, st.spline, false);
  const std::size_t r = core::index0(st.cached_row);
  const double v_r = r < st.volume.size() ? static_cast<double>(st.volume[r]) : 0.0;
  return v_r + (level - st.level[r]) * 0.5 * (a_h + st.area[r]);
}

}  // namespace

void HeadSolveData::allocate(std::int32_t nodes, std::int32_t channels, std::int32_t domains) {
  const auto n = static_cast<std::size_t>(std::max(nodes, 0));
  const auto c = static_cast<std::size_t>(std::max(channels, 0));
  storage.assign(n, NodeStorage{});
  bc_type.assign(n, 0);
  bc_entries.assign(n, {});
  check_code.assign(n, 0);
  node_class.assign(n, 0);
  sx_level.assign(n, -99999.0);
  sx_level_prev.assign(n, -99999.0);
  qx_flow.assign(n, {0.0, 0.0});
  qx_flow_prev.assign(n, {0.0, 0.0});
  qt_refs.assign(n, {});
  std::array<char, kNodeListLength> blank;
  blank.fill(' ');
  qt_filters.assign(n, blank);
  extra_inflow_index.assign(n, 0);
  sink_inflow.assign(n, 0.0);
  head_limit.assign(n, head_limit_cap);
  limiter_state.assign(n, 0);
  status.assign(n, {' ', ' '});
  for (auto* v : {&energy_level, &error_rate, &error_volume, &throughput, &linked_volume, &manhole_through,
                  &net_inflow, &link_error_rate})
    v->assign(n, 0.0);
  error_count.assign(n, 0);
  level_held.assign(n, true);
  engine.assign(n, 1);
  update_order.resize(n);
  for (std::size_t k = 0; k < n; ++k) update_order[k] = static_cast<std::int32_t>(k + 1);
  channel_type_code.assign(c, 0);
  channel_at_pit.assign(c, false);
  channel_closed.assign(c, false);
  booked_flow.assign(c, 0.0);
  domain_refresh.assign(static_cast<std::size_t>(std::max(domains, 0)), true);
  domain_weight.assign(static_cast<std::size_t>(std::max(domains, 0)), 1.0);
  reader_node_count = nodes;
}

HeadSolveData& head_solve_data() { return g_data; }
HeadLinkQueries& head_link_queries() { return g_queries; }
void HeadLinkQueries::reset() { *this = own_head_link_queries(); }

bool external_value(const std::array<double, 4>& v, double hours, bool warn, const char* what, double& value) {
  const double y1 = v[0], y2 = v[1], t1 = v[2], t2 = v[3];
  // Until the scheme has handed over two values there is no interval to interpolate in: the
  // newest value alone, and none before the first (the stores start at -99999).
  if (t2 <= -99999.0) return false;
  if (t1 <= -99999.0 || t2 <= t1) {
    value = y2;
    return true;
  }
  const double tau = hours - t1, span = t2 - t1;
  if ((tau < 0.0 || tau > span) && warn) {
    const std::string line = std::string(what) + fixed(tau, 12, 8) + fixed(span, 12, 8);
    core::write_console_and_log(network_reader::one_d_settings().log_unit, line);
  }
  value = y1 + (y2 - y1) * tau / span;
  return true;
}

void hedtry(JoldaState& s, HeadSolveData& h, const PhaseForm& f, std::int32_t& warnings) {
  const bool final = f.final;
  const double dt = f.dt, seconds = f.time, hours = f.time / 3600.0;
  // The flow's time level and the other one.
  const std::vector<double>& v_flow = final ? s.channel_velocity : s.channel_velocity_predictor;
  const std::vector<double>& v_other = final ? s.channel_velocity_predictor : s.channel_velocity;
  const std::vector<double>& a_flow = s.channel_area;
  const std::vector<double>& a_other = final ? s.channel_area_prev : s.channel_area;
  std::vector<double>& new_level = final ? s.node_level : s.node_level_predictor;
  const bool book = final && h.mass_balance_on;
  h.network_volume = 0.0;

  for (const std::int32_t n : h.update_order) {
    const std::size_t i = core::index0(n);
    std::array<char, 2>& status = h.status[i];
    status = {' ', ' '};
    NodeStorage& st = h.storage[i];
    const double bed = st.level.front(), top = st.level.back();
    const double full_level = bed + h.depth_limit_factor * (top - bed);
    const double old_level = s.node_level[i];
    if (h.manholes_on) h.manhole_through[i] = 0.0;
    if (final && i < h.link_error_rate.size()) h.link_error_rate[i] = 0.0;
    std::array<double, 2 * kKinds> sums{};
    const auto add = [&](Kind k, double q) { sums[static_cast<std::size_t>(2 * k + (q >= 0.0 ? 0 : 1))] += std::fabs(q); };
    double channel_in = 0.0, channel_out = 0.0;
    // What holding the level at the bed adds to the node's storage beyond what its flows
    // brought: booked under the imposed levels, as for a node held at its bed.
    double bed_added = 0.0;

    // Channels: the net inflow and the flow-weighted velocity head of each group.
    double inflow = 0.0;
    std::array<double, 2> group_flow{}, group_v2q{};
    for (std::int32_t k = 0; k < s.max_channels_per_node; ++k) {
      const std::int32_t c = s.node_channel_list[i * static_cast<std::size_t>(s.max_channels_per_node) +
                                                 static_cast<std::size_t>(k)];
      if (c <= 0) continue;
      const double sign = core::at1(s.channel_us_node, c) == n ? -1.0 : 1.0;
      const double vq = core::at1(v_flow, c) * core::at1(a_flow, c);
      double q = 0.0;
      if (final) {
        // A channel the pass holds to one flow over the step (a drawing pit) books that flow.
        const bool held =
            core::index0(c) < s.channel_held_flow.size() && std::isfinite(core::at1(s.channel_held_flow, c));
        q = held ? sign * core::at1(s.channel_held_flow, c)
                 : sign * 0.5 * (vq + core::at1(v_other, c) * core::at1(a_other, c));
        // Kept in both forms: the next step's first channel pass reads it for the manhole
        // losses, which a through discharge of 0 would turn into a full exit loss.
        if (h.manholes_on) h.manhole_through[i] += std::max(0.0, -q);
      } else {
        q = sign * vq;
        if (h.manholes_on) h.manhole_through[i] += std::max(0.0, -q);
        if (!core::at1(h.channel_at_pit, c)) {
          const std::size_t g = core::at1(h.channel_type_code, c) <= 0 ? 0 : 1;
          group_flow[g] += std::fabs(vq);
          group_v2q[g] += core::at1(v_flow, c) * core::at1(v_flow, c) * std::fabs(vq);
        }
      }
      inflow += q;
      if (core::index0(c) < h.booked_flow.size()) core::at1(h.booked_flow, c) = sign * q;
      (q >= 0.0 ? channel_in : channel_out) += std::fabs(q);
    }
    double velocity_head = 0.0;
    if (group_flow[0] > 0.001)
      velocity_head = group_v2q[0] / group_flow[0] * 0.5 / h.g;
    else if (group_flow[1] > 0.001)
      velocity_head = group_v2q[1] / group_flow[1] * 0.5 / h.g;

    // Imposed levels, the first that applies.
    enum class Imposed { none, held, sx, external, boundary } imposed = Imposed::none;
    double level = 0.0;
    if (h.check_code[i] == 12) {
      imposed = Imposed::held;
      level = bed;
    }
    const std::int32_t sx = s.node_sx_domain[i];
    if (imposed == Imposed::none && h.auto_hx_qx && sx >= 1) {
      if (core::at1(h.domain_refresh, sx)) {
        h.sx_level_prev[i] = h.sx_level[i];
        h.sx_level[i] = core::need(g_queries.sx_level, "The 1D/2D level query is")(n, sx);
      }
      if (h.sx_level[i] >= -100000.0) {
        imposed = Imposed::sx;
        level = std::max(
            h.sx_level_prev[i] + (h.sx_level[i] - h.sx_level_prev[i]) * core::at1(h.domain_weight, sx), bed);
      }
    }
    double external = 0.0;
    if (imposed == Imposed::none && s.node_x1d_kind[i] == 1 &&
        external_value(s.node_x1d_values[i], hours, h.x1d_warnings,
                       "x1D-JOLDA: External 1D level interpolation outside times.", external)) {
      imposed = Imposed::external;
      level = std::max(external, bed);
    }

    // What the node's HX cells bring it, booked as the link's.
    const auto hx_inflow = [&] {
      double in = 0.0;
      for (std::size_t k = 0; k < 2; ++k) {
        const std::int32_t e = s.node_hx_domains[i][k];
        if (e == 0) continue;
        if (core::at1(h.domain_refresh, e)) {
          h.qx_flow_prev[i][k] = h.qx_flow[i][k];
          h.qx_flow[i][k] = core::need(g_queries.qx_flow, "The 1D/2D flow query is")(n, e);
        }
        const double q = h.exchange_average_flows
                             ? h.qx_flow[i][k]
                             : h.qx_flow_prev[i][k] +
                                   (h.qx_flow[i][k] - h.qx_flow_prev[i][k]) * core::at1(h.domain_weight, e);
        inflow += q;
        in += q;
        add(kQx, q);
        if (book) h.linked_volume[i] += dt * q;
        if (final && i < h.link_error_rate.size()) h.link_error_rate[i] += h.qx_flow[i][k] - q;
      }
      return in;
    };
    // A node whose level its SX cells set passes its HX inflow on to them with its channels'
    // flow: the SX link takes out of the network what the HX link brought in. A node held at
    // its bed or at an external scheme's level takes it in too, and its imposed level takes it
    // out (the external scheme with the channels' flow).
    double sx_hx = 0.0, x1d_hx = 0.0;
    if (imposed == Imposed::sx && h.auto_hx_qx) {
      sx_hx = hx_inflow();
      if (sx_hx != 0.0) add(kSx, -sx_hx);
    } else if ((imposed == Imposed::held || imposed == Imposed::external) && h.auto_hx_qx) {
      const double q = hx_inflow();
      if (imposed == Imposed::external) x1d_hx = q;
    }
    if (i < s.node_sx_hx_inflow.size()) s.node_sx_hx_inflow[i] = sx_hx;
    if (i < s.node_x1d_hx_inflow.size()) s.node_x1d_hx_inflow[i] = x1d_hx;

    double dh = 0.0, dh_continuity = 0.0;
    if (imposed == Imposed::none) {
      // Linked and external inflows.
      if (h.auto_hx_qx) hx_inflow();
      if (s.node_x1d_kind[i] == 2 &&
          external_value(s.node_x1d_values[i], hours, h.x1d_warnings,
                         "x1D-JOLDA: External 1D flow interpolation outside times.", external)) {
        inflow += external;
        add(kExternalFlow, external);
      }
      if (h.extra_inflow_index[i] >= 1) {
        const double q = core::at1(h.extra_inflow, h.extra_inflow_index[i]);
        inflow += q;
        add(kFlowBoundary, q);
      }
      if (i < h.sink_inflow.size() && h.sink_inflow[i] != 0.0) {
        inflow += h.sink_inflow[i];
        add(kAppended, h.sink_inflow[i]);
      }
      if (h.bc_type[i] == 1) {
        double sum = 0.0;
        for (const std::int32_t k : h.bc_entries[i])
          if (k > 0) sum += entry_level(h, k, seconds, hours, inflow);
        imposed = Imposed::boundary;
        level = std::max(sum, bed);
      }
    }
    if (imposed == Imposed::none) {
      // Further inflows.
      if (n > h.reader_node_count) {
        for (AppendedInflow& a : h.appended_inflows)
          if (a.node == n) {
            const double q = curve_at(a.curve, hours);
            inflow += q;
            add(kAppended, q);
          }
      } else {
        if (h.bc_type[i] == 2)
          for (const std::int32_t k : h.bc_entries[i])
            if (k > 0) {
              const double q = entry_flow(h, k, hours, s.node_level[i]);
              inflow += q;
              add(kFlowBoundary, q);
            }
        for (const std::int32_t r : h.qt_refs[i]) {
          if (r <= 0) break;
          const double q = curve_at(core::at1(h.boundaries.flow_series, r), hours);
          inflow += q;
          add(kQt, q);
        }
      }
      const double plan_area = s.node_plan_area[i];
      dh = inflow * dt / plan_area;
      dh_continuity = dh;
      // The head-change limiter: learns only in the final form.
      bool limited = false;
      if (h.head_limit_on) {
        double lim = h.head_limit[i];
        if (final) {
          std::int32_t& state = h.limiter_state[i];
          const double grow = std::min(h.head_creep * lim, h.head_limit_cap);
          const double shrink = std::max(lim / h.head_creep, h.head_limit_floor);
          if (state == 1) {
            if (dh > lim) lim = grow;
            else if (dh < -lim) lim = shrink;
          } else if (state == -1) {
            if (dh < -lim) lim = grow;
            else if (dh > lim) lim = shrink;
          }
          h.head_limit[i] = lim;
          state = std::fabs(dh) < lim ? 0 : (dh < 0.0 ? -1 : 1);
        }
        const double clipped = std::clamp(dh, -lim, lim);
        if (std::fabs(clipped - dh) > 1e-5) {
          status[0] = 'L';
          limited = true;
        }
        dh = clipped;
      }
      double trial = old_level + dh;
      level = std::max(trial, bed);
      bool warned = false;
      if (final && trial < bed - 0.1) {
        negative_depth(n, hours, trial, bed, dh, 0);
        warned = true;
      }
      if (std::fabs(dh) >= h.reevaluation_threshold && !limited) {
        const int passes = final ? 5 : 1;
        for (int k = 1; k <= passes; ++k) {
          std::int32_t above = 0;
          const double a1 = sh::table_values_at_level(level, st.cached_row, st.level,
                                                      {st.area, st.area_b, st.area_c, st.area_d}, st.rows(), above,
                                                      st.spline, false);
          dh = 3.0 * inflow * dt / (2.0 * plan_area + a1);
          dh_continuity = dh;
          trial = old_level + dh;
          level = std::max(trial, bed);
          if (trial < bed - 0.1) {
            negative_depth(n, hours, trial, bed, dh, k);
            warned = true;
          }
        }
      }
      if (warned) {
        ++warnings;
        status[0] = '*';
      }
      if (book) {
        // What the limiter holds back is water the node did not store: it counts as error.
        const double error = ((level - old_level) - dh_continuity) * plan_area;
        h.error_rate[i] = error / dt;
        h.error_volume[i] += error;
        if (std::fabs(error / dt) > h.mass_balance_test_limit) ++h.error_count[i];
        if (level > trial && h.engine[i] == 1)
          bed_added = stored_volume(st, level) - stored_volume(st, old_level) - inflow * dt;
      }
    } else {
      if (final) h.error_rate[i] = 0.0;
      if (h.manholes_on && imposed != Imposed::sx) h.manhole_through[i] = channel_in;
      if (book) {
        // What the channels bring to the node the imposed level takes out of the network, and
        // what they take from it the imposed level puts in.
        const Kind k = imposed == Imposed::sx ? kSx : imposed == Imposed::external ? kExternalLevel : kImposed;
        sums[static_cast<std::size_t>(2 * k)] += channel_out;
        sums[static_cast<std::size_t>(2 * k + 1)] += channel_in;
        // So too for what its HX cells and, at a level boundary, an external scheme's flow
        // bring it (an SX level has taken its HX inflow on already).
        const auto mirror = [&](Kind from) {
          sums[static_cast<std::size_t>(2 * k)] += sums[static_cast<std::size_t>(2 * from + 1)];
          sums[static_cast<std::size_t>(2 * k + 1)] += sums[static_cast<std::size_t>(2 * from)];
        };
        if (imposed != Imposed::sx) mirror(kQx);
        if (imposed == Imposed::boundary) mirror(kExternalFlow);
      }
    }
    new_level[i] = level;
    if (i < h.level_held.size()) h.level_held[i] = imposed != Imposed::none;
    if (i < h.net_inflow.size()) h.net_inflow[i] = inflow;

    if (book) {
      // Channels count once: directly, or through the imposed level they were booked under.
      double passed = imposed == Imposed::none ? channel_in + channel_out : 0.0;
      for (const double v : sums) passed += v;
      h.throughput[i] += 0.5 * dt * passed;
      // Into each of the account's report sets.
      for (time_step::Volumes1D& set : time_step::mass_balance_ledger_1d().sets) {
        for (int k = 0; k < kKinds; ++k) {
          set.in[static_cast<std::size_t>(k)] += sums[static_cast<std::size_t>(2 * k)] * dt;
          set.out[static_cast<std::size_t>(k)] += sums[static_cast<std::size_t>(2 * k + 1)] * dt;
        }
        (bed_added >= 0.0 ? set.in : set.out)[kImposed] += std::fabs(bed_added);
      }
      // The nodes whose storage the account started from: this engine's, not level boundaries.
      if (h.engine[i] == 1 && h.bc_type[i] != 1) h.network_volume += stored_volume(st, level);
    }
    if (level <= bed + s.empty_depth) status[1] = 'E';
    if (level > full_level) status[1] = 'F';
    h.energy_level[i] = level + velocity_head;
  }
  // The account's storage now, against which its next report measures the change.
  if (book) time_step::set_1d_storage(h.network_volume);
}

void head_solve_phase(JoldaState& s, const PhaseForm& f, std::int32_t& warnings) {
  hedtry(s, head_solve_data(), f, warnings);
}

}  // namespace kivran::network_hydraulics
