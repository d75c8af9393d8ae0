/*
 * Builds level-area tables for the nodes generated along 2D link lines and hands them to the 1D
 * network as storage nodes. The set-up routine collects each domain's link cells from its boundary
 * slots, passes them twice through the table builder in map_output, then cuts each node's share
 * out of the flat work arrays. The results stay in one process-wide record, which a module reset
 * clears. The boundary slots and the generated nodes' count and coordinates must be in place
 * before set-up runs, because the arrays are sized and numbered from them.
 */
#include "domain_binding/links_2d2d_run.h"

#include <algorithm>
#include <cmath>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/init_2d.h"
#include "commands/control_settings.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "kivran/module_reset.h"
#include "map_output/hidden_node_tables.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_state/workspace_refs.h"

namespace kivran::domain_binding {

namespace {

namespace b2 = kivran::boundaries_2d;

// Fixed row length of the flat table arrays: each node owns this many entries, whether its table
// fills them or not.
constexpr int kTableCapacity = map_output::kMinHiddenNodeTableCapacity;

std::string name_of(int d) {
  return std::string(core::trim(core::at1(commands::control_settings().domains.two_d_domain_name,
                                          static_cast<std::size_t>(d))));
}
std::string label_of(int d) {
  return core::pad(core::at1(commands::control_settings().domains.two_d_domain_name, static_cast<std::size_t>(d)), 12);
}

// A domain's link-line cells (and the cells of converted QT lines, which name their node
// the same way) as the table passes read them.
struct LinkCellLists {
  // Entry k of the cell lists describes one link cell, so they must grow together. kind1_nodes and
  // kind1_factor pair up only with each other and are shorter when cells share a node.
  std::vector<std::int32_t> kind, primary, secondary, on_secondary, i, j, kind1_nodes;
  std::vector<double> weight, kind1_factor, bed;
  map_output::DomainLinkCells view(const b2::Init2dDomain& d) {
    map_output::DomainLinkCells c;
    c.has_link_cells = !kind.empty();
    c.kind = kind, c.primary_node = primary, c.secondary_node = secondary, c.on_secondary = on_secondary;
    c.cell_i = i, c.cell_j = j, c.weight = weight;
    c.kind1_nodes = kind1_nodes, c.kind1_factor = kind1_factor;
    c.bed_depth = bed;
    c.dim_i = d.g.nx;
    c.name = core::pad(d.name, 12);
    return c;
  }
};

LinkCellLists link_cells_of(int domain, b2::Init2dDomain& d) {
  LinkCellLists l;
  const std::vector<b2::BcSlots>& all = domain_bc_slots();
  // A domain without boundary slots gives empty lists, which the view reports as having no link
  // cells.
  if (domain < 1 || static_cast<std::size_t>(domain) > all.size()) return l;
  const b2::BcSlots& slots = all[static_cast<std::size_t>(domain - 1)];
  for (b2::BcKind k : {b2::kHX, b2::kQtHx})
    for (const b2::BcSlot& s : slots[k]) {
      // Slots of any other link kind name no node for these tables.
      if (s.link_kind != 1 && s.link_kind != 2) continue;
      l.kind.push_back(s.link_kind);
      l.primary.push_back(s.node1);
      l.secondary.push_back(s.node2);
      l.on_secondary.push_back(0);  // a cell's own node is the one with the larger share
      l.i.push_back(s.i);
      l.j.push_back(s.j);
      l.weight.push_back(static_cast<double>(s.factor));
      // Each kind 1 node is listed once, with the factor of the first cell that names it: cells of
      // node 41 with factors 0.5 and then 0.8 leave 0.5.
      if (s.link_kind == 1 &&
          std::find(l.kind1_nodes.begin(), l.kind1_nodes.end(), s.node1) == l.kind1_nodes.end()) {
        l.kind1_nodes.push_back(s.node1);
        l.kind1_factor.push_back(static_cast<double>(s.factor));
      }
    }
  l.bed.assign(d.grids.zc.begin(), d.grids.zc.end());
  return l;
}

// The level a domain starts its link-line cells from: its global initial water level, or
// the mean start level of those cells.
double start_level_of(int domain, b2::Init2dDomain& d, const LinkCellLists& l) {
  const std::map<int, real>& global = geometry_control::kgc_run_state().global_iwl;
  // A global level wins outright; the cells are then not looked at.
  if (const auto it = global.find(domain); it != global.end()) return static_cast<double>(it->second);
  double sum = 0;
  int n = 0;
  for (std::size_t k = 0; k < l.i.size(); ++k) {
    const std::size_t at = d.g.at(l.i[k], l.j[k]);
    // Cells outside the level grid are left out of both sum and count, so they do not pull the
    // mean down. Levels 1.0, 1.0 and 2.5 give 1.5; with no usable cell the result is 0.
    if (at < d.grids.h.size()) {
      sum += static_cast<double>(d.grids.h[at]);
      ++n;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// The network steps the nodes it generated as its own: each takes the table of its link
// cells, its start level, and its name from the network.
void hand_tables_to_network(const HiddenNodes& hn) {
  network_reader::Network1d& net = network_reader::network_1d();
  for (std::size_t k = 0; k < hn.nodes.size(); ++k) {
    const int number = hn.first + static_cast<int>(k);
    // Numbers rise with k, so once one lies beyond the network no later one can fit.
    if (number < 1 || number > net.total_node_count || static_cast<std::size_t>(number) > net.nodes.size()) break;
    const HiddenNode& n = hn.nodes[k];
    // A node without a table keeps what the network holds; the hand-over reads the first level and
    // so needs at least one.
    if (!n.level.empty()) give_node_its_table(net.node(number), n);
  }
}

}  // namespace

// Replaces the node's storage table as a whole. The caller must pass a node whose level list is
// not empty, since its first level becomes the bed level.
void give_node_its_table(network_reader::Node1d& node, const HiddenNode& n) {
  network_reader::LevelTable1d& t = node.storage;
  t.flags = "NA";
  t.level.assign(n.level.begin(), n.level.end());
  t.columns = {std::vector<real>(n.area.begin(), n.area.end())};
  // Fits belong to the table they were made from and would not match the new levels.
  t.fits.clear();
  t.spline = false;
  t.done = -1;
  node.bed_level = t.level.front();
  // A 1D restart has given the node its level already.
  if (!network_reader::one_d_settings().restart_1d_requested) node.head = n.head;
}

HiddenNodes& hidden_nodes() {
  // Built on first use, so other static initialisers can call this in any order.
  static HiddenNodes h;
  return h;
}

// The constant exists only so that its initialiser registers the reset at program start.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { hidden_nodes().reset(); });

// Only kind 2 cells count. A model with kind 1 cells alone still gets its tables; set-up merely
// leaves out the progress messages.
bool model_has_2d2d_links() {
  for (const b2::BcSlots& s : domain_bc_slots())
    for (const b2::BcSlot& c : s[b2::kHX])
      if (c.link_kind == 2) return true;
  return false;
}

// One converted QT slot in any domain is enough, whatever its link kind.
bool model_has_node_qt_lines() {
  for (const b2::BcSlots& s : domain_bc_slots())
    if (!s[b2::kQtHx].empty()) return true;
  return false;
}

void setup_domain_2d2d_links(int log_unit, const run_state::Workspace5& w, bool& /*errors*/) {
  const commands::ControlSettings& c = commands::control_settings();
  const int n_domains = std::max(c.domains.two_d_domain_count, 1);
  const b2::BcReaderContext& x = b2::bc_reader_context();
  HiddenNodes& hn = hidden_nodes();
  // Clearing first lets set-up be run again without nodes left from an earlier call.
  hn.reset();
  hn.first = x.virtual_node_base + 1;
  const int count = x.virtual_nodes;
  const int last = hn.first + count - 1;
  // The arrays are indexed by node number less one, so they also span the nodes before the
  // generated ones. With a base of 40 and 3 generated nodes, first is 41, last is 43, and entries
  // 40 to 42 are used.
  const auto nodes = static_cast<std::size_t>(std::max(last, 0));
  const std::size_t cells = nodes * static_cast<std::size_t>(kTableCapacity);
  std::vector<double> level(cells), area(cells), c1(cells), c2(cells), c3(cells), initial(nodes), xs(nodes), ys(nodes);
  std::vector<std::int32_t> points(nodes), spline(nodes);
  hn.nodes.resize(static_cast<std::size_t>(std::max(count, 0)));
  const bool announce = model_has_2d2d_links();
  for (int k = 0; k < count; ++k) {
    HiddenNode& n = hn.nodes[static_cast<std::size_t>(k)];
    // Generated ids count from 1, separately from the network number: node 41 in that example
    // takes id 1.
    n.id = network_reader::generated_node_id(k + 1);
    if (static_cast<std::size_t>(k) < x.virtual_xy.size()) {
      n.x = x.virtual_xy[static_cast<std::size_t>(k)].first;
      n.y = x.virtual_xy[static_cast<std::size_t>(k)].second;
    }
    xs[static_cast<std::size_t>(hn.first - 1 + k)] = n.x;
    ys[static_cast<std::size_t>(hn.first - 1 + k)] = n.y;
  }
  map_output::HiddenNodeArrays a;
  a.table_capacity = kTableCapacity;
  a.level = level, a.area = area, a.points = points, a.coeff = {c1, c2, c3}, a.spline = spline;
  a.initial_level = initial, a.x = xs, a.y = ys;
  map_output::HiddenNodeRun run;
  run.first_hidden_node = hn.first;
  run.hidden_node_count = count;
  // Settings outside 1 to 4 are pulled to the nearer end: 0 becomes 1 and 7 becomes 4.
  run.method = std::clamp<int>(c.iterations.link_2d2d_approach, 1, 4);
  // The floor keeps a zero or negative factor from reaching the table builder.
  run.global_stability_factor = std::max(static_cast<double>(c.iterations.link_2d2d_global_stability_factor), 0.001);
  run.from_restart = c.interface.read_restart;
  run.n_domains = n_domains;
  std::vector<LinkCellLists> lists(static_cast<std::size_t>(n_domains));
  // The first pass finishes for every domain before the second starts, so keep this loop outside
  // the domain loop. Cell lists are gathered in the first pass and reused in the second.
  for (const bool first : {true, false}) {
    for (int d = 1; d <= n_domains; ++d) {
      // The domain must be made current before its start state is fetched, as that state is built
      // on the current domain's grids.
      geometry_control::kdinit_2d_domain(d);
      b2::Init2dDomain& dom = init_2d_domain(d, w);
      LinkCellLists& l = lists[static_cast<std::size_t>(d - 1)];
      if (first) {
        if (announce) {
          core::write_separator_line(log_unit);
          core::write_console_and_log(log_unit, "");
          core::write_console_and_log(log_unit, name_of(d) + ": Initialising any 2D2D link data");
          core::startup_timer_stage("Initialising any 2D2D link data " + label_of(d));
        }
        l = link_cells_of(d, dom);
      }
      map_output::DomainLinkCells v = l.view(dom);
      v.initial_water_level = start_level_of(d, dom, l);
      run.domain = d;
      map_output::setup_2d2d_links(first, v, run, a);
      if (!first && announce) {
        core::write_console_and_log(log_unit, name_of(d) + ": Finished setting up any 2D2D link data");
        core::startup_timer_stage("Finished Initialising any 2D2D link data " + label_of(d));
      }
    }
  }
  // The tables as the nodes keep them, and each node's start.
  for (int k = 0; k < count; ++k) {
    HiddenNode& n = hn.nodes[static_cast<std::size_t>(k)];
    const std::size_t at = static_cast<std::size_t>(hn.first - 1 + k);
    // The point count is held within one row, so the copy cannot run into the next node's entries.
    const int p = std::clamp<int>(points[at], 0, kTableCapacity);
    // With at = 40 and p = 5, this takes five entries starting at 40 times the capacity. The
    // fitted coefficients are not kept.
    n.level.assign(level.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity),
                   level.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity + static_cast<std::size_t>(p)));
    n.area.assign(area.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity),
                  area.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity + static_cast<std::size_t>(p)));
    // The head never starts below the table's first level: an initial 1.2 with a first level of
    // 1.5 gives 1.5. Without a table the initial level stands.
    n.head = std::max(initial[at], n.level.empty() ? initial[at] : n.level.front());
  }
  hand_tables_to_network(hn);
}

// Clears only the record kept here; tables already handed to the network stay with its nodes.
void forget_2d2d_link_nodes() { hidden_nodes().reset(); }

}  // namespace kivran::domain_binding
