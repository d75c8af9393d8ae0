/*
 * Builds and steps the nodes that tie 2D domains together along link lines, and those fed by QT
 * lines. Set-up gathers link cells from the boundary slots, has the storage tables built in two
 * passes over the domains, and copies them into one shared node record. From there the nodes go
 * one of two ways: an active 1D network receives their tables and steps them itself, or the half
 * step here does. That step collects flows from the domains, changes the node's volume, finds the
 * level from its table and hands the level back. Volume and level are kept consistent through a
 * pair of inverse table functions.
 */
#include "stages/links_2d2d_run.h"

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
#include "stages/bc_reader_adapter.h"
#include "stages/init_2d_adapter.h"
#include "stages/setup_s3.h"
#include "time_step/link_flows.h"
#include "time_step/mass_balance.h"

namespace kivran::stages {

namespace {

namespace b2 = kivran::boundaries_2d;
namespace cs = kivran::classic_solver;
namespace ts = kivran::time_step;

constexpr int kTableCapacity = map_output::kMinHiddenNodeTableCapacity;

// Takes the domain's number counted from 1 and gives the trimmed name for messages; label_of gives
// the same name at a fixed width of 12 for the timer stages.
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

// Collects the cells of link kinds 1 and 2 from both slot groups into parallel lists, where one
// index describes one cell. A domain number outside the slot table gives empty lists, which the
// view reports as having no link cells.
LinkCellLists link_cells_of(int domain, b2::Init2dDomain& d) {
  LinkCellLists l;
  const std::vector<b2::BcSlots>& all = domain_bc_slots();
  if (domain < 1 || static_cast<std::size_t>(domain) > all.size()) return l;
  const b2::BcSlots& slots = all[static_cast<std::size_t>(domain - 1)];
  for (b2::BcKind k : {b2::kHX, b2::kQtHx})
    for (const b2::BcSlot& s : slots[k]) {
      if (s.link_kind != 1 && s.link_kind != 2) continue;
      l.kind.push_back(s.link_kind);
      l.primary.push_back(s.node1);
      l.secondary.push_back(s.node2);
      l.on_secondary.push_back(0);  // a cell's own node is the one with the larger share
      l.i.push_back(s.i);
      l.j.push_back(s.j);
      l.weight.push_back(static_cast<double>(s.factor));
      // A kind 1 node is listed once, with the factor of the first cell that names it. If node 7
      // comes with 0.8 and later with 0.5, the list keeps 0.8.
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
  // A global level set for the domain wins over the cells. Otherwise the mean runs over the listed
  // cells, so a cell listed twice counts twice, and indices beyond the level grid are left out.
  // With no usable cell the result is 0, which avoids a division by zero.
  const std::map<int, real>& global = geometry_control::kgc_run_state().global_iwl;
  if (const auto it = global.find(domain); it != global.end()) return static_cast<double>(it->second);
  double sum = 0;
  int n = 0;
  for (std::size_t k = 0; k < l.i.size(); ++k) {
    const std::size_t at = d.g.at(l.i[k], l.j[k]);
    if (at < d.grids.h.size()) {
      sum += static_cast<double>(d.grids.h[at]);
      ++n;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// Mode A (the flow the node's cells give it) or D (its level to its cells) over one domain.
void exchange(int domain, const HiddenNode& node, int number, bool collect, double& value, double threshold) {
  // Selects the domain before its links are summed. When collecting, both numbers start at zero
  // and the resulting flow is returned through value. When giving, the node's head and the
  // threshold go in and value is left untouched, which is why those callers pass a dummy.
  geometry_control::kdinit_2d_domain(domain);
  const ts::LinkNodeCall call{false, number, node.id};
  const ts::LinkFields none;
  bool found = false;
  double in = collect ? 0.0 : node.head;
  double out = collect ? 0.0 : threshold;
  ts::sum_2d_link_flows(true, collect, collect, call, in, out, ts::domain_links(domain), ts::link_run().external,
                        none, found, ts::link_settings_from_run(domain));
  if (collect) value = out;
}

double total_volume() {
  // Counts link-line nodes alone. A node that is just fed by a QT line is left out, in keeping
  // with its place outside the 1D account.
  double v = 0;
  for (const HiddenNode& n : hidden_nodes().nodes)
    if (n.linked_2d2d) v += n.volume;
  return v;
}

// Each QT line's table, flow against time, goes to the node the line was given. A table
// shared with an earlier line of the domain is that line's.
void feed_nodes_from_qt_lines(HiddenNodes& hn) {
  const std::vector<b2::BcSlots>& all = domain_bc_slots();
  for (std::size_t d = 0; d < all.size(); ++d) {
    const std::vector<b2::BcSlot>& lines = all[d][b2::kQtHx];
    for (const b2::BcSlot& q : lines) {
      // Turns the model-wide node number into an index of this list. Lines whose node lies outside
      // the list are skipped.
      const int k = q.node1 - hn.first;
      if (k < 0 || static_cast<std::size_t>(k) >= hn.nodes.size()) continue;
      // A negative row count points to another line of the same domain, counted from 1: -3 means
      // the third line, at index 2.
      const b2::BcTable* t = &q.table;
      if (t->rows < 0 && static_cast<std::size_t>(-t->rows) <= lines.size())
        t = &lines[static_cast<std::size_t>(-t->rows - 1)].table;
      HiddenNode& n = hn.nodes[static_cast<std::size_t>(k)];
      // The shortest of the row count and the two columns sets the length, so time and flow stay
      // paired. No rows leaves the node unfed. The curve is assigned, not added, so a later line
      // on the same node replaces the earlier one.
      const std::size_t rows = std::min({static_cast<std::size_t>(std::max(t->rows, 0)), t->t.size(), t->v1.size()});
      n.inflow = cs::BcCurve{};
      n.inflow.x.assign(t->t.begin(), t->t.begin() + static_cast<std::ptrdiff_t>(rows));
      n.inflow.y.assign(t->v1.begin(), t->v1.begin() + static_cast<std::ptrdiff_t>(rows));
      n.fed = rows > 0;
      n.fed_domain = static_cast<int>(d) + 1;
      hn.any_fed = hn.any_fed || n.fed;
    }
  }
}

// The network steps the nodes it generated as its own: each takes the table of its link
// cells, its start level, and its name from the network.
void hand_tables_to_network(const HiddenNodes& hn) {
  network_reader::Network1d& net = network_reader::network_1d();
  for (std::size_t k = 0; k < hn.nodes.size(); ++k) {
    const int number = hn.first + static_cast<int>(k);
    // Node numbers rise with k, so once one lies past the network's last node the remaining ones
    // do too and the loop can stop.
    if (number < 1 || number > net.total_node_count || static_cast<std::size_t>(number) > net.nodes.size()) break;
    const HiddenNode& n = hn.nodes[k];
    network_reader::Node1d& node = net.node(number);
    // Without a table the network's node keeps the storage, bed level and head it already has.
    if (n.level.empty()) continue;
    network_reader::LevelTable1d& t = node.storage;
    t.flags = "NA";
    t.level.assign(n.level.begin(), n.level.end());
    // The area becomes the table's single column beside the levels. Fits and the spline flag
    // belonged to the earlier table, so they are cleared along with it.
    t.columns = {std::vector<real>(n.area.begin(), n.area.end())};
    t.fits.clear();
    t.spline = false;
    t.done = -1;
    node.bed_level = t.level.front();
    // A 1D restart has given the node its level already.
    if (!network_reader::one_d_settings().restart_1d_requested) node.head = n.head;
  }
}

}  // namespace

// The record is created on first use, so it is ready for whichever static initialiser or reset
// callback asks for it first.
HiddenNodes& hidden_nodes() {
  static HiddenNodes h;
  return h;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { hidden_nodes().reset(); });

bool model_has_2d2d_links() {
  for (const b2::BcSlots& s : domain_bc_slots())
    for (const b2::BcSlot& c : s[b2::kHX])
      if (c.link_kind == 2) return true;
  return false;
}

bool model_has_node_qt_lines() {
  for (const b2::BcSlots& s : domain_bc_slots())
    if (!s[b2::kQtHx].empty()) return true;
  return false;
}

bool hidden_nodes_step() {
  // Where the network steps, it carries the nodes it generated with its own.
  if (one_d_active()) return false;
  // Having nodes is not enough: at least one link-line cell or one feeding QT line must exist,
  // otherwise there is nothing to move.
  const HiddenNodes& h = hidden_nodes();
  return (h.any_2d2d || h.any_fed) && !h.nodes.empty();
}

// Adds up the segments below h, with area varying linearly between levels. For levels 10 and 12
// with areas 100 and 300, h = 11 gives t = 0.5 and 1 * (100 + 0.5 * 0.5 * 200) = 150. At or below
// the first level, or without a table, the volume is 0.
double table_volume(const HiddenNode& n, double h) {
  if (n.level.empty() || h <= n.level.front()) return 0.0;
  double v = 0;
  for (std::size_t k = 1; k < n.level.size(); ++k) {
    const double z0 = n.level[k - 1], z1 = n.level[k];
    const double a0 = n.area[k - 1], a1 = n.area[k];
    const double top = std::min(h, z1);
    if (top <= z0) break;
    // Two equal levels make a segment without height; t is set to 0 there to avoid dividing by
    // zero.
    const double t = z1 > z0 ? (top - z0) / (z1 - z0) : 0.0;
    v += (top - z0) * (a0 + 0.5 * t * (a1 - a0));
    if (h <= z1) return v;
  }
  // Above the table's top the top area holds on.
  return v + (h - n.level.back()) * n.area.back();
}

// The inverse of table_volume: it walks up the segments until the one that holds the remaining
// volume, then solves for the height inside it. The two must keep the same area rule, or a node's
// level would drift from its volume.
double table_level(const HiddenNode& n, double v) {
  if (n.level.empty()) return 0.0;
  if (v <= 0.0) return n.level.front();
  double held = 0;
  for (std::size_t k = 1; k < n.level.size(); ++k) {
    const double z0 = n.level[k - 1], z1 = n.level[k];
    const double a0 = n.area[k - 1], a1 = n.area[k];
    const double seg = (z1 - z0) * 0.5 * (a0 + a1);
    // At this point held is below v, so a segment without height adds nothing and cannot pass this
    // test. That keeps d above zero in the division below.
    if (held + seg >= v) {
      // Within the segment the area grows linearly: solve a0 x + (a1 - a0) x^2 / (2 d) = rest.
      const double rest = v - held, d = z1 - z0, s = (a1 - a0) / d;
      // With a nearly constant area the quadratic formula would divide by almost zero, so the
      // height is simply volume over area. A zero area gives the segment's bottom.
      if (std::fabs(s) < 1e-12) return z0 + (a0 > 0 ? rest / a0 : 0.0);
      // For areas 100 and 300 over a height of 2, s = 100; a rest of 150 gives (-100 + sqrt(10000
      // + 30000)) / 100 = 1. The floor under the root and the clamp keep rounding from giving an
      // invalid root or a level outside the segment.
      const double x = (-a0 + std::sqrt(std::max(0.0, a0 * a0 + 2.0 * s * rest))) / s;
      return z0 + std::clamp(x, 0.0, d);
    }
    held += seg;
  }
  const double top = n.area.back();
  // Continues above the table with the top area, as table_volume does. With levels 10 and 12 and
  // areas 100 and 300, the table holds 400, so a volume of 700 gives 12 + 300 / 300 = 13.
  return n.level.back() + (top > 0 ? (v - held) / top : 0.0);
}

void setup_domain_2d2d_links(int log_unit, const Workspace5& w, bool& /*errors*/) {
  const commands::ControlSettings& c = commands::control_settings();
  const int n_domains = std::max(c.domains.two_d_domain_count, 1);
  const b2::BcReaderContext& x = b2::bc_reader_context();
  HiddenNodes& hn = hidden_nodes();
  // Drops the nodes of an earlier set-up first, because the flags and the list below are built
  // anew and any_fed is only ever switched on.
  hn.reset();
  hn.any_2d2d = model_has_2d2d_links();
  hn.first = x.virtual_node_base + 1;
  const int count = x.virtual_nodes;
  const int last = hn.first + count - 1;
  // The work arrays cover node numbers from 1 up to the last node, so node n sits at index n - 1.
  // With a base of 20 and 3 nodes they hold 23 entries and the first node is at index 20. In the
  // table arrays a node owns a row of kTableCapacity values.
  const auto nodes = static_cast<std::size_t>(std::max(last, 0));
  const std::size_t cells = nodes * static_cast<std::size_t>(kTableCapacity);
  std::vector<double> level(cells), area(cells), c1(cells), c2(cells), c3(cells), initial(nodes), xs(nodes), ys(nodes);
  std::vector<std::int32_t> points(nodes), spline(nodes);
  hn.nodes.resize(static_cast<std::size_t>(std::max(count, 0)));
  const bool announce = hn.any_2d2d;
  for (int k = 0; k < count; ++k) {
    HiddenNode& n = hn.nodes[static_cast<std::size_t>(k)];
    // The id counts from 1 within the generated nodes, while hn.first + k is the node's number in
    // the whole model.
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
  // The chosen method is held to 1 to 4 and the stability factor to at least 0.001, so a zero or
  // negative setting does not reach the table set-up.
  run.method = std::clamp<int>(c.iterations.link_2d2d_approach, 1, 4);
  run.global_stability_factor = std::max(static_cast<double>(c.iterations.link_2d2d_global_stability_factor), 0.001);
  run.from_restart = c.interface.read_restart;
  run.n_domains = n_domains;
  std::vector<LinkCellLists> lists(static_cast<std::size_t>(n_domains));
  // The first pass finishes for all domains before the second begins, because a node's storage can
  // take in cells from several domains.
  for (const bool first : {true, false}) {
    for (int d = 1; d <= n_domains; ++d) {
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
        // The cell lists are gathered in the first pass and kept in lists, where the second pass
        // and the linked-node search below find them again.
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
    // Holding the point count to the row size keeps the copies below from reading into the next
    // node's row.
    const int p = std::clamp<int>(points[at], 0, kTableCapacity);
    n.level.assign(level.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity),
                   level.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity + static_cast<std::size_t>(p)));
    n.area.assign(area.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity),
                  area.begin() + static_cast<std::ptrdiff_t>(at * kTableCapacity + static_cast<std::size_t>(p)));
    // The start head is raised to the lowest table level if it lies below it, and the volume is
    // then taken from that head so that the two agree.
    n.head = std::max(initial[at], n.level.empty() ? initial[at] : n.level.front());
    n.volume = table_volume(n, n.head);
    // Either of a cell's two nodes makes the link, but just for kind 2 cells; a node tied to kind
    // 1 cells alone stays unmarked.
    for (const LinkCellLists& l : lists)
      for (std::size_t m = 0; m < l.kind.size(); ++m)
        if (l.kind[m] == 2 && (l.primary[m] == hn.first + k || l.secondary[m] == hn.first + k)) n.linked_2d2d = true;
  }
  // The QT feed needs the node list and its first number, and the hand-over needs the finished
  // tables and heads, so both come after the loop.
  feed_nodes_from_qt_lines(hn);
  hand_tables_to_network(hn);
}

void hidden_nodes_start(std::vector<cs::ClassicDomain<real>>& domains) {
  HiddenNodes& hn = hidden_nodes();
  // Works the volumes out again from the heads as they stand at the start, so that the first half
  // step adds its gains to a matching volume.
  for (HiddenNode& n : hn.nodes) n.volume = table_volume(n, n.head);
  for (std::size_t k = 0; k < hn.nodes.size(); ++k) {
    const HiddenNode& n = hn.nodes[k];
    if (!n.linked_2d2d && !n.fed) continue;
    // Hands the start level to every domain. The threshold is the lowest table level, or the head
    // itself where the node has no table.
    double unused = 0;
    for (int d = 1; d <= static_cast<int>(domains.size()); ++d)
      exchange(d, n, hn.first + static_cast<int>(k), false, unused, n.level.empty() ? n.head : n.level.front());
  }
  if (commands::control_settings().series_display.mass_balance_output) ts::start_1d_account(total_volume());
}

// For a node, the flows of the stepped domains are summed before its level changes, so domains
// sharing it receive one common new level. The level is then handed to all domains, including
// those that did not step this time.
void step_hidden_nodes(std::vector<cs::ClassicDomain<real>>& domains, const cs::JoldaStepCall& call) {
  HiddenNodes& hn = hidden_nodes();
  ts::Volumes1D booked;
  for (std::size_t k = 0; k < hn.nodes.size(); ++k) {
    HiddenNode& n = hn.nodes[k];
    if (!n.linked_2d2d && !n.fed) continue;
    const int number = hn.first + static_cast<int>(k);
    // What each domain that swept gave the node over its half step, and the QT line's flow
    // over the half step of its domain. A QT line's node stands outside the 1D account: the
    // 2D account books what its cells take as a level boundary's inflow.
    double gained = 0;
    for (int d = 1; d <= static_cast<int>(domains.size()); ++d) {
      const std::size_t s = static_cast<std::size_t>(d - 1);
      if (s >= call.stepped.size() || (call.stepped[s] & 1) == 0) continue;
      const double half = static_cast<double>(domains[s].s.dt) / 2.0;
      double q = 0;
      exchange(d, n, number, true, q, 0.0);
      const double v = q * half;
      gained += v;
      // Positive volume enters the node. A flow of 2 with a step of 10 gives 2 * 5 = 10 booked as
      // in; a flow of -2 books 10 as out, since both sides are kept as positive amounts.
      if (n.linked_2d2d) (v >= 0 ? booked.in : booked.out)[ts::k1DHx2D] += std::fabs(v);
      if (n.fed && n.fed_domain == d)
        gained += static_cast<double>(n.inflow.at(static_cast<real>(domains[s].time_hours))) * half;
    }
    // A node cannot hold less than nothing: 30 held and a gain of -50 leaves 0, and an empty node
    // with a table then stands at its first level.
    n.volume = std::max(0.0, n.volume + gained);
    n.head = table_level(n, n.volume);
    for (int d = 1; d <= static_cast<int>(domains.size()); ++d) {
      double unused = 0;
      exchange(d, n, number, false, unused, n.level.empty() ? n.head : n.level.front());
    }
  }
  if (commands::control_settings().series_display.mass_balance_output) {
    ts::book_1d_volumes(booked);
    ts::set_1d_storage(total_volume());
  }
  // The exchanges have changed which domain is selected; this leaves the current number one past
  // the last domain.
  geometry_control::domains_2d().current = static_cast<int>(domains.size()) + 1;
}

void forget_2d2d_link_nodes() { hidden_nodes().reset(); }

}  // namespace kivran::stages
