/*
 * Prepares the 1D nodes and channels for the first time step, in stages that hand results on
 * through the shared state. Look-up rows are reset, nodes are tied to their 2D domains, region
 * inflows are divided, and starting levels are settled last. The thread between the stages is
 * bc_type: linking marks SX nodes in it, the mark becomes a level boundary, and the inflow sharing
 * then passes such nodes over. link_nodes and share_qt_inflows report bad nodes and return a flag,
 * so a stage finishes its checks before connection_setup ends the run.
 */
#include "network_hydraulics/connection_setup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cell_selection/qt_mesh.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "geometry_control/kgc_state.h"
#include "gis_objects/check_layers.h"
#include "network_hydraulics/jolda_links.h"
#include "network_hydraulics/network_state.h"
#include "network_hydraulics/node_storage.h"
#include "network_reader/network_tables.h"
#include "time_step/link_flows.h"

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;

constexpr char kQtStyle[] = "    Symbol (49,255,24,\"MapInfo Symbols\",257,0)";

// Node numbers count from 1. Zero, negative numbers and numbers past the reader's list give null,
// so callers must test the result before using it.
const nr::Node1d* node_record(std::int32_t n) {
  const nr::Network1d& net = nr::network_1d();
  return n >= 1 && static_cast<std::size_t>(n) <= net.nodes.size() ? &core::at1(net.nodes, n) : nullptr;
}
std::string node_id(std::int32_t n) {
  const nr::Node1d* node = node_record(n);
  return node != nullptr ? std::string(core::trim(node->id)) : std::string();
}
// A node without a reader record still gets its message, posted with kNoLocation in place of
// coordinates.
void node_message(std::int32_t n, const std::string& text) {
  const nr::Node1d* node = node_record(n);
  core::post_message(0, text, {}, {}, node != nullptr ? node->x : core::kNoLocation,
                     node != nullptr ? node->y : core::kNoLocation);
}
std::string num(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }
void progress(const JoldaState& s, const std::string& text) {
  core::write_console_and_log(s.log_unit, "");
  core::write_console_and_log(s.log_unit, text);
}
[[noreturn]] void errors_found() {
  core::post_message(0, "ERRORS found.");
  gis::gisExits();
}

// With the wet test a bottom of 10.0 and an empty depth of 0.05 give 10.05. Without it the
// threshold lies far below real levels, so depth plays no part.
double hx_threshold(const JoldaState& s, std::int32_t n, bool wet) {
  return wet ? core::at1(s.node_bottom, n) + s.empty_depth : -99999.0;
}

// The plan area of node n's SX cells in `domain`: `count` cells of the domain's size, or on
// the quadtree's mesh the cells' own areas (a refined level's cells are smaller).
double sx_plan_area(std::int32_t n, double count, std::int32_t domain) {
  if (geometry_control::kgc_run_settings().solver_select == 3) {
    const cell_selection::QtModel& q = cell_selection::qt_model();
    double area = 0.0;
    bool found = false;
    for (const cell_selection::QtSxEntry& x : q.sx) {
      // The sign of the entry's node number is ignored, and entries whose cell number falls
      // outside the mesh are skipped before the cell is read.
      if (std::abs(x.node) != n || x.cell < 1 || static_cast<std::size_t>(x.cell) > q.cells.size()) continue;
      const double size = q.cell(x.cell).size;
      area += size * size;
      found = true;
    }
    // Matching cells of size 10 and 5 give 100 + 25 = 125. With no match the uniform estimate
    // below is used instead.
    if (found) return area;
  }
  const time_step::LinkSettings cells = time_step::link_settings_from_run(domain);
  // Three cells of 10 by 10 give 300; a negative count is taken as zero.
  return std::max(count, 0.0) * static_cast<double>(cells.dx * cells.dy);
}

// Node kinds during the set-up: 3 a level taken from an SX link, 4 a further temporary kind;
// both end as level boundaries.
constexpr std::int32_t kSxLevel = 3, kTemporary = 4;

// Steps of the links: SX levels, HX flows, the first exchanges. Returns the error flag.
bool link_nodes(JoldaState& s, HeadSolveData& h, bool wet) {
  bool error = false;
  const std::int32_t nn = s.node_count();
  progress(s, "Creating and checking 1D HX conditions from 2D SX connections...");
  // Domain 0 means no link, both here and in hedtry, so links from an earlier set-up must be
  // cleared before the queries are made.
  std::fill(s.node_sx_domain.begin(), s.node_sx_domain.end(), 0);
  std::fill(s.node_sx_area.begin(), s.node_sx_area.end(), 0.0);
  std::fill(h.sx_level.begin(), h.sx_level.end(), -99999.0);
  std::fill(s.node_hx_domains.begin(), s.node_hx_domains.end(), std::array<std::int32_t, 2>{0, 0});
  for (std::int32_t n = 1; n <= nn; ++n) {
    const LinkQuery q = sx_query(n);
    std::int32_t& kind = core::at1(h.bc_type, n);
    if (q.count >= 2) {
      node_message(n, "ERROR 1281 - 1D node \"" + node_id(n) +
                          "\" is connected to more than one 2D domain via a 2D SX link");
      error = true;
    } else if (q.count == 1 && (kind == 1 || kind == 2) && q.value > -100000.0) {
      node_message(n, "ERROR 1282 - Trying to assign a 1D HX condition to JOLDA node " + node_id(n) +
                          " which is already a " + (kind == 1 ? "H" : "Q") + " boundary.");
      error = true;
    } else if (q.count == 1) {
      // A value below -100000 carries no level: the node keeps its kind and is still solved, but
      // its domain and area are recorded all the same.
      if (q.value >= -100000.0) {
        kind = kSxLevel;
        // The level may not start below the bed: an SX level of 9.8 over a bottom of 10.0 gives
        // 10.0.
        core::at1(s.node_level, n) = std::max(q.value, core::at1(s.node_bottom, n));
      }
      // Current and previous start equal, so hedtry's weighting between the two begins without a
      // jump.
      core::at1(h.sx_level, n) = core::at1(h.sx_level_prev, n) = q.value;
      core::at1(s.node_sx_domain, n) = q.domains[0];
      core::at1(s.node_sx_area, n) = sx_plan_area(n, q.cells, q.domains[0]);
    }
  }

  progress(s, "Creating and checking 1D QX links from 2D HX connections...");
  // This loop must follow the SX loop, because it tells SX nodes apart by the kSxLevel mark set
  // there.
  for (std::int32_t n = 1; n <= nn; ++n) {
    const LinkQuery q = hx_query(n);
    if (q.count == 0) continue;
    std::array<double, 2>& flow = core::at1(h.qx_flow, n);
    std::array<double, 2>& prev = core::at1(h.qx_flow_prev, n);
    const std::int32_t kind = core::at1(h.bc_type, n);
    if (q.count >= 3) {
      node_message(n, "ERROR 1283 - 1D node \"" + node_id(n) +
                          "\" is connected to more than two 2D domains via a 2D HX link");
      error = true;
    } else if (kind == kSxLevel) {
      // A node whose level its SX cells set still sets its HX cells' level and takes in what
      // they pass it, which the head solve hands on to the SX cells.
      core::at1(s.node_hx_domains, n) = q.domains;
      flow = prev = {0.0, 0.0};
    } else if (kind == 1) {
      // This is a notice only: the error flag stays as it was and the run goes on.
      node_message(n, "CHECK 1284 - Connecting a 1D H boundary to 2D HX link.");
      core::at1(s.node_hx_domains, n) = q.domains;
      flow = prev = {0.0, 0.0};
      const JoldaLinkService& link = jolda_link_service();
      core::need(link.mark_hx_entries, "Marking a 1D H boundary's HX cells is")(n, 1, q.domains[0]);
    } else {
      core::at1(s.node_hx_domains, n) = q.domains;
      if (q.count == 1) {
        flow[0] = prev[0] = q.value;
      } else {
        // Slot k of the flows belongs to slot k of node_hx_domains, and hedtry reads them as
        // pairs. With two domains the general query's value goes in the second slot, and the first
        // domain is asked for by name.
        flow[1] = prev[1] = q.value;
        flow[0] = prev[0] = hx_query(n, q.domains[0]).value;
      }
    }
  }
  // Runs for all nodes, including those with domain 0, and needs the domains recorded by the SX
  // loop. It also runs when errors were found, since the caller acts on the flag only after the
  // return.
  for (std::int32_t n = 1; n <= nn; ++n)
    link_flow_exchange(n, core::at1(s.node_sx_domain, n),
                       node_net_inflow(s, n, s.channel_velocity, s.channel_area), -1.0, 0.0);

  progress(s, "Checking 1D QX boundaries and initialising 2D HX connections...");
  // Unused domain slots hold 0 and are passed over. The level handed across is never below the
  // node's bottom.
  for (std::int32_t n = 1; n <= nn; ++n)
    for (const std::int32_t d : core::at1(s.node_hx_domains, n))
      if (d != 0)
        link_level_exchange(n, d, std::max(core::at1(s.node_level, n), core::at1(s.node_bottom, n)),
                            hx_threshold(s, n, wet));
  return error;
}

bool qualifies(std::int32_t kind, char filter, std::int32_t cls) {
  // Level boundaries cannot take a share. SX nodes already carry kind 1 by the time this is asked,
  // so they are refused here too.
  if (kind != 0 && kind != 2) return false;
  // The filter is matched against node_class: class 11 passes both C and P, class 10 both O and P,
  // class 2 only C and class 0 only O. A blank accepts each class, and an unknown letter accepts
  // none.
  switch (filter) {
    case ' ':
      return true;
    case 'C':
    case 'c':
      return cls == 2 || cls == 11;
    case 'O':
    case 'o':
      return cls == 0 || cls == 10;
    case 'P':
    case 'p':
      return cls == 10 || cls == 11;
    default:
      return false;
  }
}

// Removes reference k of a node's list: the later ones move up, the last becomes 0.
void remove_reference(HeadSolveData& h, std::size_t i, std::size_t k) {
  // Both indices count from 0. References and filters must move together, since slot k of one
  // qualifies slot k of the other.
  auto& refs = h.qt_refs[i];
  auto& filters = h.qt_filters[i];
  // Removing slot 0 of 4, 7, 0 leaves 7, 0, 0. Closing the gap matters because readers of the list
  // stop at the first 0.
  for (std::size_t j = k; j + 1 < refs.size(); ++j) {
    refs[j] = refs[j + 1];
    filters[j] = filters[j + 1];
  }
  refs.back() = 0;
  filters.back() = ' ';
}

void write_qt_check(const JoldaState& s, const HeadSolveData& h, std::int32_t r,
                    const std::vector<std::int32_t>& nodes, const HeadCurve& c) {
  const std::int32_t count = static_cast<std::int32_t>(nodes.size());
  const int unit = s.start.check_csv_unit;
  if (unit > 0) {
    std::string line = "\"QT Boundary Region " + num(r) + " assigned to " + num(count) + " nodes: ";
    for (const std::int32_t n : nodes) line += node_id(n) + "  ";
    core::write_unit_line(unit, "");
    core::write_unit_line(unit, line + "\"");
    core::write_unit_line(unit, "\"No.\",\"Time (h)\",\"Total Q\",\"Node Q\"");
    // The curve has already been divided when this is called, so the total is rebuilt from the
    // share: 4 nodes at 2.5 print 10.0 and 2.5.
    for (std::int32_t k = 1; k <= c.rows(); ++k)
      core::write_unit_line(unit, core::edit_i(k, 6) + "," + core::edit_f(core::at1(c.x, k), 12, 3) + "," +
                                      core::edit_f(count * static_cast<double>(core::at1(c.v, k)), 15, 3) +
                                      "," + core::edit_f(core::at1(c.v, k), 15, 4));
  }
  if (s.start.check_layer > 0) {
    const std::string name =
        static_cast<std::size_t>(r) <= h.qt_region_names.size() ? core::at1(h.qt_region_names, r) : "";
    std::int32_t k = 0;
    for (const std::int32_t n : nodes) {
      const nr::Node1d* node = node_record(n);
      const std::string record = "\"QT\",\"" + std::string(c.spline ? "S" : "") + "\",\"" + name + "\",\"" +
                                 num(++k) + " of " + num(count) + " nodes within QT region (#" + num(r) +
                                 ")\"";
      gis_objects::write_check_point(s.start.check_layer, node != nullptr ? node->x : 0.0,
                                     node != nullptr ? node->y : 0.0, record, kQtStyle);
    }
  }
}

// The QT regions' inflows shared equally among their qualifying nodes. Returns the error flag.
bool share_qt_inflows(JoldaState& s, HeadSolveData& h) {
  bool error = false;
  const std::int32_t nn = s.node_count();
  std::vector<std::int32_t>& classes = h.node_class;
  classes.assign(static_cast<std::size_t>(nn), 0);
  // Classes are worked out for all nodes before any sharing, because a region's loop looks ahead
  // to nodes with higher numbers.
  for (std::int32_t n = 1; n <= nn; ++n) core::at1(classes, n) = node_class(s, h, n);
  progress(s, "Assigning and distributing any 1D QT region inflows...");
  std::vector<std::int32_t> members;
  for (std::int32_t i = 1; i <= nn; ++i) {
    for (std::size_t k = 0; k < core::at1(h.qt_refs, i).size(); ++k) {
      const std::int32_t ref = core::at1(h.qt_refs, i)[k];
      if (ref == 0) break;
      // The sign steers the loop: a negative entry -r starts the handling of region r, while a
      // positive entry is only visited from there. A 0 ends the list.
      if (ref > 0) continue;
      const std::int32_t r = -ref;
      members.clear();
      std::int32_t count = 0;
      if (!qualifies(core::at1(h.bc_type, i), core::at1(h.qt_filters, i)[k], core::at1(classes, i))) {
        // Removal moves the next reference into slot k, so k steps back to have it examined. At k
        // = 0 the unsigned index wraps round and the loop's increment brings it back to 0.
        remove_reference(h, core::index0(i), k--);
      } else {
        count = 1;
        members.push_back(i);
      }
      for (std::int32_t j = 1; j <= nn; ++j) {
        if (j == i) continue;
        auto& refs = core::at1(h.qt_refs, j);
        // A node that lists r twice is counted twice, which fits hedtry, where the series is added
        // once per positive entry.
        for (std::size_t m = 0; m < refs.size() && refs[m] != 0; ++m) {
          if (refs[m] != r) continue;
          if (qualifies(core::at1(h.bc_type, j), core::at1(h.qt_filters, j)[m], core::at1(classes, j))) {
            ++count;
            members.push_back(j);
          } else {
            remove_reference(h, core::index0(j), m--);
          }
        }
      }
      core::write_console_and_log(
          s.log_unit,
          "Found" + core::edit_i(count, 5) + " 1D nodes to distribute inflow assigned to Node " + node_id(i));
      // Leaving here avoids dividing by zero, and carrying on with the loop lets other regions
      // report their errors in the same run.
      if (count == 0) {
        node_message(
            i,
            "ERROR 1286 - All 1D nodes within 1D QT region to be assigned a flow are a H boundary or a "
            "2D SX link.");
        error = true;
        continue;
      }
      if (static_cast<std::size_t>(r) > h.boundaries.flow_series.size()) continue;
      // The stored series itself is changed: 12 shared by 4 nodes becomes 3. All four columns that
      // curve_at hands to the look-up are scaled together, as scaling v alone would mix divided
      // and undivided numbers. A second pass over the same region would divide again.
      HeadCurve& c = core::at1(h.boundaries.flow_series, r);
      for (auto* col : {&c.v, &c.b, &c.c, &c.d})
        for (real& x : *col) x /= static_cast<real>(count);
      if (s.start.check_files) write_qt_check(s, h, r, members, c);
    }
  }
  return error;
}

void initial_state(JoldaState& s, HeadSolveData& h, ResultsSampling& r) {
  const std::size_t nc = static_cast<std::size_t>(s.channel_count());
  r.channel_regime.assign(nc, {' ', ' '});
  s.channel_velocity_predictor = s.channel_velocity;
  // This comes before the bed check below, so a substituted level that lies under a node's bed is
  // still raised.
  if (s.start.zero_iwl) {
    core::write_console_and_log(
        s.log_unit,
        "Setting 1D zero initial water levels (IWL) to " +
            std::string(core::trim(core::real_to_text(static_cast<real>(s.start.zero_iwl_level)))) +
            " based on the water level boundary at the simulation start.");
    // A level within 0.0001 of zero counts as not given: 0.00005 is replaced, 0.0002 is kept. A
    // level truly meant to be 0 is replaced as well.
    for (double& level : s.node_level)
      if (std::fabs(level) < 0.0001) level = s.start.zero_iwl_level;
  }
  for (std::int32_t n = 1; n <= s.node_count(); ++n) {
    const std::size_t i = core::index0(n);
    h.limiter_state[i] = 0;
    h.error_count[i] = 0;
    h.status[i] = {' ', ' '};
    // A level exactly at the bottom counts as empty too. The mark goes in the second status
    // character; the first is where hedtry notes limiting and warnings.
    if (s.node_level[i] <= s.node_bottom[i]) {
      s.node_level[i] = s.node_bottom[i];
      h.status[i][1] = 'E';
    }
    // The limit starts at its cap, and hedtry's final form adapts it from there.
    h.head_limit[i] = h.head_limit_cap;
  }
  // Copied only after the levels are settled, so predictor and node level start the first step
  // equal.
  s.node_level_predictor = s.node_level;
  if (s.start.mass_balance_output) {
    for (NodeStorage& st : h.storage) {
      // Volumes add up by trapezium from 0 at the lowest row: levels 0, 1, 3 with areas 10, 20, 20
      // give 0, 15, 55. stored_volume later starts from these row volumes.
      st.volume.assign(st.level.size(), real(0));
      for (std::size_t k = 1; k < st.level.size(); ++k)
        st.volume[k] =
            st.volume[k - 1] + (st.level[k] - st.level[k - 1]) * (st.area[k - 1] + st.area[k]) / real(2);
    }
    node_channel_storage(h, s.node_level, 1);
  }
  // hedtry looks the storage area up again when a node's level change reaches this size and was
  // not limited.
  h.reevaluation_threshold = 0.1;
  s.g = h.g = gravity(s.start.us_units);
  s.level_coefficient = s.start.us_units ? 0.2619196819395857 : 0.3192754284070505;
}

}  // namespace

std::int32_t node_class(const JoldaState& s, const HeadSolveData& h, std::int32_t node) {
  // Starting from true means a node without channels ends as class 2.
  bool all_closed = true, flagged = false;
  // The list is flat with a fixed number of slots per node: with 10 slots, node 3 starts at index
  // 20.
  const std::size_t first = core::index0(node) * static_cast<std::size_t>(s.max_channels_per_node);
  for (std::int32_t k = 0; k < s.max_channels_per_node; ++k) {
    const std::int32_t c = s.node_channel_list[first + static_cast<std::size_t>(k)];
    // Empty slots are skipped rather than ending the search, so channels after a gap still count.
    if (c <= 0) continue;
    const bool flag = core::at1(h.channel_closed, c);
    const std::int32_t type = core::at1(h.channel_type_code, c);
    flagged = flagged || flag;
    // One channel that is neither flagged nor of type 2, 3 or 7 settles this as false. A flagged
    // channel beside one of type 0 gives 10, beside one of type 3 gives 11; types 2 and 3 without
    // a flag give 2.
    all_closed = all_closed && (flag || type == 2 || type == 3 || type == 7);
  }
  if (flagged) return all_closed ? 11 : 10;
  return all_closed ? 2 : 0;
}

void connection_setup(JoldaState& s, HeadSolveData& h, ResultsSampling& r, bool hx_wet_test) {
  // Every table's look-ups start again from their first row.
  for (NodeStorage& st : h.storage) st.cached_row = 1;
  for (auto* curves : {&h.boundaries.level_series, &h.boundaries.level_of_flow, &h.boundaries.flow_series,
                       &h.boundaries.flow_of_level})
    for (HeadCurve& c : *curves) c.cached_row = 1;
  for (AppendedInflow& a : h.appended_inflows) a.curve.cached_row = 1;
  // This value in the time slots tells external_value that nothing has been handed over yet, so no
  // external level or flow is applied.
  std::fill(s.node_x1d_values.begin(), s.node_x1d_values.end(),
            std::array<double, 4>{-99999.0, -99999.0, -99999.0, -99999.0});

  // With explicit links the SX and HX queries are skipped altogether: only the listed nodes
  // exchange flow, with domain 1, and bc_type is left alone.
  if (s.explicit_links) {
    for (const std::int32_t n : s.linked_nodes)
      link_flow_exchange(n, 1, node_net_inflow(s, n, s.channel_velocity, s.channel_area), 1.0,
                         core::at1(s.node_plan_area, n));
  } else if (link_nodes(s, h, hx_wet_test)) {
    errors_found();
  }
  // The SX mark is needed only while link_nodes runs. hedtry knows kinds 1 and 2, and leaves kind
  // 1 out of the network volume.
  for (std::int32_t& kind : h.bc_type)
    if (kind == kSxLevel) kind = 1;

  if (s.start.engine_solves) {
    for (std::int32_t& kind : h.bc_type)
      if (kind == kTemporary) kind = 1;
    // Only closed channels and the culvert and bridge kinds can run full.
    const nr::Network1d& net = nr::network_1d();
    // Channels that cannot fill, or that lie beyond the reader's list, keep -1.
    r.channel_full_area.assign(static_cast<std::size_t>(s.channel_count()), -1.0);
    for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
      const std::int32_t type = core::at1(h.channel_type_code, c);
      const bool can_fill =
          core::at1(h.channel_closed, c) || type == 1 || type == 2 || type == 3 || type == 7 || type == 22;
      if (!can_fill || static_cast<std::size_t>(c) > net.channels.size()) continue;
      const nr::Channel1d& ch = core::at1(net.channels, c);
      // A closed open channel is full at its section's top.
      const std::int32_t top = ch.section.rows();
      core::at1(r.channel_full_area, c) =
          core::at1(h.channel_closed, c) && top >= 1 && ch.section.columns.size() > nr::kSectionArea
              ? static_cast<double>(core::at1(ch.section.columns[nr::kSectionArea], top))
              : ch.culvert_full_area;
    }
    progress(s, "Determining closed and open nodes...");
    const bool error = share_qt_inflows(s, h);
    // The unit is closed before the error exit, so the check output written so far is finished
    // even when the run ends here. Setting it to 0 stops later writes to a closed unit.
    int unit = s.start.check_csv_unit;
    if (unit > 0) core::close_unit(unit);
    s.start.check_csv_unit = 0;
    if (error) errors_found();
    if (s.start.check_layer > 0) gis::gisCloseLayer(s.start.check_layer);
  }
  // Must come last: it clamps and copies node levels that link_nodes may have set from SX cells.
  initial_state(s, h, r);
}

void connection_setup_phase(JoldaState& s, bool hx_wet_test) {
  connection_setup(s, head_solve_data(), results_sampling(), hx_wet_test);
}

}  // namespace kivran::network_hydraulics
