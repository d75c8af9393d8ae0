/*
 * Exchanges flows and water levels between the mesh's SX and HX boundary entries and one linked
 * node per call. The collect and flow switches choose among four paths: gather HX flows, gather
 * the SX level, spread a flow over the SX cells, or hand a level to the HX entries. The link state
 * runs parallel to the mesh's SX and HX lists, so an entry number addresses both, and its size is
 * matched to the mesh before a path runs. The lists in the call name the entries that belong to
 * the node.
 */
#include "quadtree_results/qt_link_exchange.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "kivran/export.h"
#include "kivran/module_reset.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;

QtLinkState& qt_link_state() {
  static QtLinkState s;
  return s;
}

namespace {

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { qt_link_state().reset(); });

// Levels at or below this count as dry, which includes the -99999 that collect_level returns when
// it finds no level.
constexpr double kDry = -99998.0;

[[noreturn]] void impossible(const std::string& what) {
  core::console_line("Should not be here" + what + gis::support_request());
  core::gis_exits();
}

// The node a stored number stands for in the call's numbering.
std::int32_t mapped(const QtLinkCall& c, std::int32_t n) {
  if (!c.external) return n;
  // With an offset of 100, stored number 103 reads the third place of the map. Numbers that fall
  // outside the map become 0.
  const std::int32_t k = n - c.map_offset;
  if (k <= 0 || static_cast<std::size_t>(k) > c.node_map.size()) return 0;
  return core::at1(c.node_map, k);
}

void check_node(const QtLinkCall& c, std::int32_t stored, const char* tag) {
  const std::int32_t m = mapped(c, stored);
  // A mismatch is reported on the console and the exchange carries on.
  if (m == c.node) return;
  core::console_line(std::string("Should not be here ") + tag + " [" + std::to_string(m) + "]" + gis::support_request());
  core::console_line("[" + std::to_string(c.node) + "]");
}

template <class T>
T& entry(std::vector<T>& v, std::int32_t k) {
  // Entry numbers count from 1, as in the mesh's own lists.
  return core::at1(v, k);
}

double cell_size(int mesh_cell) { return qt_model().cell(mesh_cell).size; }

void collect_flow(QtLinkCall& c, const QtLinkSettings& s) {
  const cell_selection::QtModel& q = qt_model();
  QtLinkState& st = qt_link_state();
  c.found = false;
  double sum = 0;
  const char* tags[3] = {"[ihx<>ino]", "[ihx0<>ino]", "[ihxq<>ino]"};
  auto stored = [&](int list, std::int32_t k) {
    const cell_selection::QtHxEntry& h = core::at1(q.hx, k);
    return list == 0 ? h.node_a : list == 1 ? h.node_b : entry(st.hx, k).flow_node;
  };
  // Split calls use lists 0 and 1, the two end nodes of an entry; the others use list 2, where an
  // entry's whole flow belongs to its flow_node.
  const bool split = !c.external && (s.distribute_hx || (s.distribute_2d2d && c.node > s.regular_nodes));
  for (int list = split ? 0 : 2; list <= (split ? 1 : 2); ++list) {
    for (const std::int32_t k : c.hx_lists[static_cast<std::size_t>(list)]) {
      check_node(c, stored(list, k), tags[list]);
      const double w = core::at1(q.hx, k).weight, flow = entry(st.hx, k).q;
      // The weight is the share of the second node: a flow of 10 with weight 0.3 gives 7 to node_a
      // and 3 to node_b, so the two calls together keep the full flow.
      sum += list == 0 && split ? (1 - w) * flow : list == 1 ? w * flow : flow;
      c.found = true;
    }
  }
  // The three lists are read in step, up to the end of the shortest.
  const std::size_t n = std::min({c.inflow_nodes.size(), c.inflow_active.size(), c.inflow_flows.size()});
  for (std::size_t k = 0; k < n; ++k) {
    if (mapped(c, c.inflow_nodes[k]) != c.node || c.inflow_active[k] != kTrue4) continue;
    sum += c.inflow_flows[k];
    c.found = true;
  }
  // Added to what the caller passed in, whereas collect_level overwrites value2.
  c.value2 += sum;
  if (c.value1 > 0 && !c.found)
    core::write_console_and_log(s.log_unit,
                                "JOLDA Node " + std::string(core::trim(c.node_id)) + " does not exist at HX BC");
}

// A cell's speed from the flows through its sides: each direction's non-zero side flows
// averaged, over the cell's width and depth. A cell without depth has none.
double side_speed(const QtSxLinkState& x, double size, double skew, const QtLinkSettings& s) {
  if (x.depth <= 0 || size <= 0) return 0;
  auto pair = [&](int a) {
    const double p = x.exchange[static_cast<std::size_t>(a - 1)], r = x.exchange[static_cast<std::size_t>(a)];
    // Sides without flow do not dilute the mean: flows of 4 and 0 give 4, flows of 4 and 2 give 3.
    // With size 10 and depth 0.5, a flow of 3 makes a speed of 0.6.
    const int n = (p != 0) + (r != 0);
    return n == 0 ? 0.0 : (p + r) / n;
  };
  const double vx = pair(5) / (size * x.depth), vy = pair(7) / (size * x.depth);
  if (s.sx_losses != 2) return std::hypot(vx, vy);
  // A positive skew projects the two components onto that direction; otherwise the full speed is
  // scaled by the cosine, which at zero skew leaves it unchanged.
  return skew > 0 ? vx * std::cos(skew) + vy * std::sin(skew) : std::hypot(vx, vy) * std::cos(skew);
}

void collect_level(QtLinkCall& c, const QtLinkSettings& s) {
  const cell_selection::QtModel& q = qt_model();
  QtLinkState& st = qt_link_state();
  c.found = false;
  if (s.sx_outflow_sum) {
    // Cleared for each call, so that marks from the previous node cannot pass for this group's
    // cells.
    st.cell_node.assign(q.cells.size(), -1);
    c.outflow = {0, 0, 0};
  }
  // Stays null when the node has no place in the velocity list, and the later uses test for that.
  double* velocity = c.node >= 1 && static_cast<std::size_t>(c.node) <= c.node_velocity.size()
                         ? &c.node_velocity[static_cast<std::size_t>(c.node - 1)]
                         : nullptr;
  const double skew = c.node >= 1 && static_cast<std::size_t>(c.node) <= c.node_skew.size()
                          ? c.node_skew[static_cast<std::size_t>(c.node - 1)]
                          : 0.0;
  st.cell_speed.resize(q.sx.size(), 0.0);
  if (s.sx_losses > 0) {
    if (velocity != nullptr) *velocity = 0;
    for (const std::int32_t k : c.sx_list) entry(st.cell_speed, k) = 0;
  }
  for (const std::int32_t k : c.sx_list) {
    const cell_selection::QtSxEntry& x = core::at1(q.sx, k);
    check_node(c, std::abs(x.node), "[isx<>ino]");
    c.found = true;
    c.value1 += 1;
    // The whole group is marked before the outflow loop below, which asks whether a neighbour
    // belongs to the same node.
    if (s.sx_outflow_sum) core::at1(st.cell_node, x.cell) = x.node;
  }
  if (c.sx_list.empty()) return;
  double area = 0, lowest = 99999.0;
  if (s.sx_head_distribution) {
    for (const std::int32_t k : c.sx_list) {
      const QtSxLinkState& x = entry(st.sx, k);
      if (x.level <= kDry) continue;
      const double a = cell_size(core::at1(q.sx, k).cell);
      // Despite its name this sums depth times cell area, a volume, so deeper and larger cells
      // count for more.
      area += x.depth * a * a;
      lowest = std::min(lowest, x.level);
    }
  }
  const bool weighted = s.sx_head_distribution && area > 0.0001;
  double result = 0, wet = 0;
  for (const std::int32_t k : c.sx_list) {
    const cell_selection::QtSxEntry& e = core::at1(q.sx, k);
    const QtSxLinkState& x = entry(st.sx, k);
    if (mapped(c, e.node) < 0) {
      // A negative node number ends the call with this value as the level, before any averaging.
      c.value2 = -100001.0;
      return;
    }
    if (x.level <= kDry) continue;
    const double size = cell_size(e.cell);
    double speed = 0;
    if (s.sx_head_adjustment || s.sx_losses > 0) {
      speed = side_speed(x, size, skew, s);
      entry(st.cell_speed, k) = speed;
      if (s.sx_losses > 0 && velocity != nullptr) {
        if (s.sx_losses_velocity == 1) *velocity += speed * size * size * x.depth;
        if (s.sx_losses_velocity == 2) *velocity = std::max(*velocity, speed);
      }
    }
    if (weighted) {
      // The speed head v²/(2g) is added to the level when the adjustment is on.
      const double level = x.level + (s.sx_head_adjustment ? speed * speed / (2 * s.g) : 0.0);
      // Two cells of size 10 with depths 1 and 3 and levels 5.0 and 5.4 have volumes of 100 and
      // 300, giving 5.3; a plain mean would give 5.2.
      result += size * size * x.depth * level / area;
    } else {
      result += x.level;
      wet += 1;
    }
    if (!s.sx_outflow_sum) continue;
    // Outflow over the group's edge: sides below the level into cells of another node.
    const cell_selection::QtCellFaces& cell = q.faces_of(e.cell);
    for (int slot = 0; slot < 8; ++slot) {
      const bool u = slot < 4;
      const int f = u ? cell.u[static_cast<std::size_t>(slot)] : cell.v[static_cast<std::size_t>(slot - 4)];
      if (f < 0) continue;
      const cell_selection::QtFaceCells face = q.face_cells(u, static_cast<std::size_t>(f));
      // The first two slots of each direction look across to the face's cell_a, the last two to
      // its cell_b; a negative cell means there is nothing on that side.
      const int other = (slot % 4) < 2 ? face.cell_a : face.cell_b;
      if (other < 0) continue;
      const std::vector<double>& z = u ? q.zu : q.zv;
      const double zf = static_cast<std::size_t>(f) < z.size() ? z[static_cast<std::size_t>(f)] : 0.0;
      // A side counts if the level stands above its face by more than the wet depth and the
      // neighbour is not marked with this node.
      if (zf + s.wet_depth >= x.level || st.cell_node[static_cast<std::size_t>(other)] == e.node) continue;
      // Two slots share one side flow, so each adds half: slots 0 and 1 read entry 4, slots 6 and
      // 7 read entry 7.
      c.outflow[0] += 0.5 * x.exchange[static_cast<std::size_t>(4 + slot / 2)];
    }
  }
  if (!s.sx_head_distribution) {
    result = wet > 0 ? result / wet : -99999.0;
  } else if (area <= 0.0001) {
    // With almost no volume the lowest level found stands in for the weighted mean; if no cell had
    // a level, the starting 99999 is still there and the dry value is returned.
    result = lowest < 99998.0 ? lowest : -99999.0;
  }
  c.value2 = result;
  if (velocity != nullptr) {
    const double divisor = s.sx_head_distribution ? area : wet;
    // A divisor near zero gives a speed of 0 and avoids the division; the largest speed of mode 2
    // is kept undivided.
    if (s.sx_losses == 0 || divisor < 0.0001)
      *velocity = 0;
    else if (s.sx_losses_velocity == 1)
      *velocity /= divisor;
  }
}

void distribute_flow(QtLinkCall& c, const QtLinkSettings& s) {
  const cell_selection::QtModel& q = qt_model();
  QtLinkState& st = qt_link_state();
  // Runs in step with sx_list, so it is indexed by position in the list and not by entry number.
  std::vector<double> w;  // the weights of this call
  double total = 0;
  for (const std::int32_t k : c.sx_list) {
    const cell_selection::QtSxEntry& e = core::at1(q.sx, k);
    c.found = true;
    const double a = cell_size(e.cell);
    w.push_back(entry(st.sx, k).weight);
    total += s.sx_negative_nodes && e.node < 0 ? 1.0 : w.back() * a * a;
  }
  if (c.sx_list.empty()) {
    if (c.value2 > 0)
      core::write_console_and_log(
          s.log_unit, "ERROR 2133 - Node " + std::string(core::trim(c.node_id)) + " does not exist at SX BC");
    return;
  }
  auto area_weights = [&](auto weight_of) {
    total = 0;
    for (std::size_t n = 0; n < c.sx_list.size(); ++n) {
      const double a = cell_size(core::at1(q.sx, c.sx_list[n]).cell);
      w[n] = weight_of(n);
      total += w[n] * a * a;
    }
  };
  if (total < 0.0001) {
    // By depth below the lowest bed plus the wet depth; none below it (no wet depth): by area.
    double lowest = 9.0e29;
    for (const std::int32_t k : c.sx_list) lowest = std::min(lowest, core::at1(q.sx, k).zc);
    // With a wet depth of 0.1 and beds at 10.0 and 10.05, equal cells get weights 0.1 and 0.05, so
    // the lower one takes two thirds.
    area_weights([&](std::size_t n) {
      return std::max(lowest + s.wet_depth - core::at1(q.sx, c.sx_list[n]).zc, 0.0);
    });
    if (total <= 0) area_weights([](std::size_t) { return 1.0; });
  }
  for (std::size_t n = 0; n < c.sx_list.size(); ++n) {
    const std::int32_t k = c.sx_list[n];
    const cell_selection::QtSxEntry& e = core::at1(q.sx, k);
    if (mapped(c, std::abs(e.node)) != c.node) continue;
    if (!c.external && s.sx_storage_approach == 1) impossible(", SXS_1D_NA option untested");
    const double a = cell_size(e.cell);
    // Normally a share of weight times area: a flow of 6 over two equal cells with weights 1 and 2
    // gives 2 and 4. In an external call a cell with a negative node takes one plain unit of the
    // total, matching the 1.0 it added above.
    entry(st.sx, k).inflow = c.external && e.node < 0 && s.sx_negative_nodes ? c.value1 / total
                                                                               : w[n] * a * a * c.value1 / total;
  }
}

void distribute_level(QtLinkCall& c) {
  QtLinkState& st = qt_link_state();
  // An HX entry lies between two nodes, and each list fills one end, so both levels are current
  // only after the calls for both nodes.
  for (const std::int32_t k : c.hx_lists[0]) entry(st.hx, k).level_a = c.value1;
  for (const std::int32_t k : c.hx_lists[1]) entry(st.hx, k).level_b = c.value1;
}

}  // namespace

void size_link_state() {
  const cell_selection::QtModel& q = qt_model();
  QtLinkState& st = qt_link_state();
  const std::size_t had = st.hx.size();
  st.sx.resize(q.sx.size());
  st.hx.resize(q.hx.size());
  // Just the added entries start with node_a as their flow node; existing ones keep the node they
  // were given.
  for (std::size_t k = had; k < st.hx.size(); ++k) st.hx[k].flow_node = q.hx[k].node_a;
  st.cell_speed.resize(q.sx.size(), 0.0);
}

void ortis_link_exchange(QtLinkCall& c, const QtLinkSettings& s) {
  // The entry lists come from the indexing, so a call without it ends the run.
  if (!c.indexing) impossible(" [link_indexing]");
  const cell_selection::QtModel& q = qt_model();
  // The paths below address the state by mesh entry number, so both lists must match the mesh in
  // length first.
  if (qt_link_state().sx.size() != q.sx.size() || qt_link_state().hx.size() != q.hx.size()) size_link_state();
  if (c.collect && c.flow) return collect_flow(c, s);
  if (c.collect) return collect_level(c, s);
  if (c.flow) return distribute_flow(c, s);
  distribute_level(c);
}

}  // namespace kivran::quadtree_results
