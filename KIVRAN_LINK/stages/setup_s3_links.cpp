/*
 * Ties 2D boundary cells to the nodes of 1D networks. HX and SX links are gathered from the
 * domains' boundary slots or from the quadtree mesh and passed to the link index and to the node
 * cell layers. Water level lines of an external scheme are counted, read, snapped and checked
 * here, with one shared table behind all but the counting. A host's outside scheme is checked
 * through a replaceable table of function pointers that starts with this code's own steps. Link
 * indexing makes two passes over the domains, with the allocation between them. The module reset
 * restores the static state.
 */
#include "stages/setup_s3_links.h"

#include <algorithm>
#include <new>

#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "control_passes/run_logs.h"
#include "network_reader/network_tables.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/domain_2d.h"
#include "network_outputs/mm_layers.h"
#include "network_setup/link_index.h"
#include "network_setup/node_cell_collection.h"
#include "network_setup/connectors_1d.h"
#include "network_setup/x1d_scheme_checks.h"
#include "network_setup/structure_settings_fill.h"
#include "network_outputs/x1d_links.h"
#include "network_outputs/auto_wlls.h"
#include "network_outputs/wll_point_layer.h"
#include "network_reader/wll_layer.h"
#include "network_reader/x1d_channels.h"
#include "gis_objects/wll_points.h"
#include "commands/pass3.h"
#include "commands/interface_settings.h"
#include "control_passes/first_pass_settings.h"
#include "commands/control_settings.h"
#include "domain_binding/bc_reader_adapter.h"
#include "stages/end_of_run.h"
#include "classic_run/link_exchange.h"
#include "stages/stage_services.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

namespace {

// One unit number for each exchange file; 0 means not open, which is what close_exchange_files
// tests for.
std::array<int, 4> g_units{};
std::vector<network_setup::DomainLinkCells> g_node_cells;  // gathered before each cell layer

// Registered during static initialisation; the constant exists only to make that call happen. The
// hook forgets the unit numbers but closes nothing.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  outside_link_services().reset();
  g_units = {};
  g_node_cells.clear();
});

using core::need;

void both(int log, std::string_view text) { core::write_console_and_log(log, text); }
void blank_both(int log, std::string_view text) {
  both(log, "");
  both(log, text);
}

// One domain's HX node columns and SX list from its boundary slots, for the link index.
struct SlotLists {
  // Three parallel columns with one row per HX link: first node, second node and the node taking
  // the flow. Every push must add to all three, or later rows would pair nodes of different links.
  std::array<std::vector<std::int32_t>, 3> hx;
  std::vector<std::int32_t> sx;
  network_setup::DomainLinkLists view() const { return {{hx[0], hx[1], hx[2]}, sx}; }
};

// A domain number below 1 selects the quadtree mesh. A domain beyond the slot list gives empty
// lists, which reads as no links. Callers take view() of the returned temporary inside the call
// that uses it, so the lists last until that call ends.
SlotLists slot_lists(int domain) {
  SlotLists l;
  if (domain < 1) {
    // The quadtree mesh's link cells: an HX cell's main node feeds it and takes its flow,
    // the other node of its stretch takes the weighted share; an SX cell keeps its signed node.
    const cell_selection::QtModel& q = cell_selection::qt_model();
    // An entry with nodes 7 and 9 becomes the row 7, 9, 7: the main node stands in both the first
    // column and the flow column.
    for (const cell_selection::QtHxEntry& h : q.hx) {
      l.hx[0].push_back(h.node_a);
      l.hx[1].push_back(h.node_b);
      l.hx[2].push_back(h.node_a);
    }
    for (const cell_selection::QtSxEntry& x : q.sx) l.sx.push_back(x.node);
    return l;
  }
  const std::vector<boundaries_2d::BcSlots>& all = domain_binding::domain_bc_slots();
  if (static_cast<std::size_t>(domain) > all.size()) return l;
  const boundaries_2d::BcSlots& s = all[static_cast<std::size_t>(domain - 1)];
  // A converted QT line's cells are no link (they take the line's flow themselves): the rows
  // count the HX links in the order the run's link lists hold them.
  for (const boundaries_2d::BcSlot& h : s[boundaries_2d::kHX]) {
    if (boundaries_2d::qt_line_cell(h)) continue;
    l.hx[0].push_back(h.node1);
    l.hx[1].push_back(h.node2);
    l.hx[2].push_back(h.flow_node);
  }
  for (const boundaries_2d::BcSlot& x : s[boundaries_2d::kSX]) l.sx.push_back(x.node1);
  return l;
}

// Every node the network steps, those generated for the boundary lines included.
std::int32_t index_nodes() { return std::max(network_reader::network_1d().total_node_count, 0); }

// Every domain's cells linked to 1D nodes, as (node, i, j) entries: an HX cell belongs to
// the nodes whose levels it takes (both line ends), an SX cell to its node.
// The quadtree's linked cells, level by level: a level's cell (i, j) is (i + 2, j + 2) on
// the padded numbering the collection draws from.
std::vector<network_setup::DomainLinkCells> mesh_link_cells() {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  std::vector<network_setup::DomainLinkCells> out;
  // One list per level, in level order and including levels without links, so that level n can be
  // found as the n-th list below.
  for (const cell_selection::QtLevel& l : q.levels) out.push_back({l.x0, l.y0, l.r, l.s, {}});
  // Drops an entry with no positive node, a cell number outside the mesh or a level outside the
  // list. The loops below can therefore pass nodes on without testing them.
  const auto add = [&](int cell, int node) {
    if (node <= 0 || cell < 1 || cell > static_cast<int>(q.cells.size())) return;
    const cell_selection::QtCell& c = q.cell(cell);
    if (c.level < 1 || c.level > static_cast<int>(out.size())) return;
    // Level 2's cell (5, 3) is stored as (7, 5) in the second list.
    core::at1(out, c.level).entries.push_back({node, c.i + 2, c.j + 2});
  };
  for (const cell_selection::QtHxEntry& h : q.hx) {
    add(h.cell, h.node_a);
    // When both ends are the same node the cell is added once, so it does not appear twice in that
    // node's collection.
    if (h.node_b != h.node_a) add(h.cell, h.node_b);
  }
  // The sign of an SX node plays no part in which cells belong to it, so -14 and 14 both file the
  // cell under node 14. A node of 0 is rejected by add.
  for (const cell_selection::QtSxEntry& x : q.sx) add(x.cell, std::abs(x.node));
  return out;
}

// Solver choice 3 takes its cells from the mesh; otherwise they come from the boundary slots, one
// list per domain.
std::vector<network_setup::DomainLinkCells> node_link_cells() {
  if (commands::control_settings().solver_select == 3) return mesh_link_cells();
  std::vector<network_setup::DomainLinkCells> out;
  const std::vector<boundaries_2d::BcSlots>& all = domain_binding::domain_bc_slots();
  const std::vector<gis_objects::Domain2D>& doms = gis_objects::domains_2d().list;
  // Stops at the shorter of the two lists, since each domain needs both its slots and its
  // placement on the map.
  for (std::size_t d = 0; d < all.size() && d < doms.size(); ++d) {
    network_setup::DomainLinkCells c{doms[d].x0, doms[d].y0, doms[d].a, doms[d].b, {}};
    for (const boundaries_2d::BcSlot& h : all[d][boundaries_2d::kHX]) {
      if (h.node1 > 0) c.entries.push_back({h.node1, h.i, h.j});
      if (h.node2 > 0 && h.node2 != h.node1) c.entries.push_back({h.node2, h.i, h.j});
    }
    for (const boundaries_2d::BcSlot& x : all[d][boundaries_2d::kSX])
      if (x.node1 != 0) c.entries.push_back({std::abs(x.node1), x.i, x.j});
    // Pushed even when the domain has no linked cells, so that a list's position keeps matching
    // its domain.
    out.push_back(std::move(c));
  }
  return out;
}
int run_log() { return control_passes::run_logs().log_unit; }

}  // namespace

namespace {

// The external scheme's WLLs are read under Method B: every WLL carries its dMin.
constexpr bool kX1dWllMethodA = false;

// The external WLL table, sized from the first pass's counts before its first layer is read.
network_reader::WllTables& sized_x1d_wlls() {
  // Sizes the table only while it is untouched, with all three counters at zero. Later calls
  // return it as it is, so reading a second layer does not wipe the lines of the first. The first
  // pass must have stored its counts in the settings before the first call.
  network_reader::WllTables& t = network_reader::x1d_wll_tables();
  const commands::InterfaceSettings& s = commands::control_settings().interface;
  if (t.total == 0 && t.running == 0 && t.lines.n_wll == 0) {
    t.size(s.wll_line_count, s.max_wll_points, s.wll_line_count, s.wll_region_count);
    t.lines.n_wll = s.wll_line_count;
  }
  return t;
}

// The points of the external WLLs in use.
std::int32_t x1d_wll_points() {
  // Only lines with a positive upstream node count. Lines of 5, 4 and 6 points with upstream nodes
  // 12, 0 and 8 give 11. The bounds follow the arrays' real sizes, so a table not yet sized gives
  // 0.
  const gis_objects::WllSet& w = network_reader::x1d_wll_tables().lines;
  std::int32_t n = 0;
  for (int i = 1; i <= w.n_wll && i <= static_cast<int>(w.n_points.size()); ++i)
    if (w.us_node.size() >= static_cast<std::size_t>(i) && w.us_node[static_cast<std::size_t>(i - 1)] > 0)
      n += w.n_points[static_cast<std::size_t>(i - 1)];
  return n;
}

}  // namespace

// Handles one channel at a time. The length comes from the channel's own vertices, so x and y must
// run along it in order and be of equal number.
void snap_x1d_wlls(std::int32_t channel, std::span<const double> x, std::span<const double> y, std::int32_t us_node,
                   std::int32_t ds_node) {
  network_reader::WllTables& t = sized_x1d_wlls();
  network_outputs::WllChannel ch;
  ch.channel = channel;
  ch.length = network_reader::polyline_length(std::vector<double>(x.begin(), x.end()),
                                              std::vector<double>(y.begin(), y.end()));
  ch.x = x;
  ch.y = y;
  ch.us_node = us_node;
  ch.ds_node = ds_node;
  // The snap tolerance is the one set for the 1D network, so external channels are matched with
  // the same reach.
  network_outputs::CreateWllsCall call;
  call.snap_tolerance = network_reader::one_d_settings().snap_tolerance;
  std::int32_t in_use = t.running;
  std::int32_t max_points = t.lines.max_points;
  bool error = false;
  network_outputs::create_wlls(ch, call, t.lines, in_use, max_points, error);
}

void count_x1d_wll_layer(int log_unit, const std::string& value, const std::string& folder, std::int32_t& lines,
                         std::int32_t& max_points, std::int32_t& regions, bool& error) {
  // Starts from the caller's totals and is copied back after the read, whether or not an error was
  // raised. The member order is lines, regions, points, unlike the parameter order above.
  network_reader::WllCounts counts{lines, regions, max_points};
  network_reader::WllLayerCall call;
  call.log_unit = log_unit;
  call.file = core::path_join(folder, value);
  call.method_a = kX1dWllMethodA;
  // A counting read is given no table. Its results are what the table is later sized from, so it
  // must not call sized_x1d_wlls.
  call.counting = true;
  call.counts = &counts;
  network_reader::read_wll_layer(call, error);
  lines = counts.wlls;
  regions = counts.regions;
  max_points = counts.max_points;
}

// The second read of a layer, now storing into the shared table. It belongs after the counting of
// every layer, because the table takes its size at the first call.
void read_x1d_wll_layer(int log_unit, const std::string& value, const std::string& folder, bool& error) {
  network_reader::WllLayerCall call;
  call.log_unit = log_unit;
  call.file = core::path_join(folder, value);
  call.method_a = kX1dWllMethodA;
  call.tables = &sized_x1d_wlls();
  network_reader::read_wll_layer(call, error);
}

void write_x1d_wll_check_layer(int log_unit, bool& error) {
  const network_setup::X1dScheme& x = network_setup::x1d_scheme();
  gis_objects::WllCheckInput in;
  in.log_unit = log_unit;
  in.external = true;
  in.node_ids.assign(x.nodes.name.begin(), x.nodes.name.end());
  in.channel_ids.assign(x.channels.id.begin(), x.channels.id.end());
  in.method_a = kX1dWllMethodA;
  in.prefix = control_passes::first_pass_settings().check_file_prefix;
  // An error raised earlier is handed on as checks_only. This function reads the flag and does not
  // set it.
  in.checks_only = error;
  gis_objects::write_wll_check_layer(in, sized_x1d_wlls().lines);
}

// The structure materials are filled before the points are read. The file name is copied, so the
// caller's value stays unchanged.
void read_x1d_wll_points(int log_unit, const std::string& value, const std::string& folder, bool& error) {
  std::string file = value;
  network_setup::fill_structure_materials();
  network_outputs::read_wll_points(log_unit, file, folder, sized_x1d_wlls().lines, kX1dWllMethodA, error);
}

// Must run before write_node_cells, which draws on this stored list and does not gather anything
// itself. If links change in between, the list has to be prepared again.
void prepare_node_cells() { g_node_cells = node_link_cells(); }

// Writes one node's cells to the given layer and returns the count reported by the writer,
// starting from 0.
std::int32_t write_node_cells(int layer, std::int32_t node) {
  std::int32_t n = 0;
  network_setup::write_node_cell_collection(node, layer, gis::gis_layer_table()[layer].kind, n, g_node_cells);
  return n;
}

namespace {

// The maxima are read back from the link index, not worked out for this domain alone. They
// overwrite the caller's values, so after a loop the caller holds what the index reported last.
void fill_domain_link_index(int domain, const rs::Workspace5&, std::int32_t& max_hx, std::int32_t& max_sx) {
  network_setup::fill_link_index(index_nodes(), slot_lists(domain).view());
  max_hx = network_setup::link_index().max_hx_per_node;
  max_sx = network_setup::link_index().max_sx_per_node;
}

void alloc_link_index(int n_domains) { network_setup::alloc_hx_sx_link_index(run_log(), index_nodes(), n_domains); }

// Only the row number is raised to 1. slot_lists still receives the original 0, since that is what
// selects the mesh.
void check_domain_link_limits(int domain, const rs::Workspace5&) {
  // The quadtree mesh's rows go to domain 1.
  network_setup::check_link_limits(index_nodes(), std::max(domain, 1), slot_lists(domain).view());
}

void alloc_x1d_index(std::int32_t n) { network_setup::alloc_x1d_link_index(run_log(), n); }

// The counts decide which outside checks run. The line points are those in use, so a model whose
// lines have no upstream node reports 0 and does not reach the water-level-line step.
OutsideModelCounts x1d_model_counts() {
  const network_setup::X1dScheme& x = network_setup::x1d_scheme();
  OutsideModelCounts m;
  m.nodes = x.nodes.count;
  m.channels = x.channels.count;
  m.wll_points = x1d_wll_points();
  m.has_1d_domain = commands::control_settings().domains.linkage_1d2d;
  return m;
}

// The scratch argument is unnamed because this check needs none; it stays in the signature for the
// service table. With fewer than three arrays in the block the value pointer is null, so nothing
// is read past its end.
void check_host_channels(const OutsideScheme& x, std::span<double>, bool& errors) {
  // The host's one value per channel comes third of its water-level-line block.
  const double* value = x.wll_arrays.size() > 2 ? static_cast<const double*>(x.wll_arrays[2]) : nullptr;
  network_setup::check_x1d_channels(run_log(), network_setup::host_channel_list(x.channel_ids, x.channel_count, value),
                                    errors);
}

// The host's node arrays arrive untyped and are read as doubles, so a host must supply them in
// that form.
void check_host_nodes(const OutsideScheme& x, std::span<double>, bool& errors) {
  network_setup::check_x1d_nodes(
      run_log(),
      network_setup::host_node_list(x.node_ids, x.node_count, static_cast<const double*>(x.nodes_a),
                                    static_cast<const double*>(x.nodes_b), x.node_links, x.node_ints,
                                    static_cast<const double*>(x.node_values)),
      errors);
}

// Works from the checked node list and not from the host's raw node names, so the node check has
// to come first, as it does in outside_scheme_checks.
void link_host_nodes(const OutsideScheme& x, std::vector<std::int32_t>& link_kinds, const rs::Workspace5&) {
  const network_setup::X1dItems& p = network_setup::x1d_scheme().checked_nodes;
  // Only ever grows the list: a longer one keeps its size and its existing entries, and new
  // entries start at 0.
  if (link_kinds.size() < p.id.size()) link_kinds.resize(p.id.size(), 0);
  // A missing link array or a negative node count gives a length of 0, so the linking step sees an
  // empty span and not a null pointer with a length.
  const std::size_t slots = x.node_links != nullptr ? static_cast<std::size_t>(std::max(x.node_count, 0)) : 0;
  network_outputs::link_x1d_to_network(run_log(), {p.external, p.x, p.y, p.id}, {x.node_links, slots}, link_kinds);
}

// An external network's water-level lines take their elevations from its channels'
// cross-sections, which the host hands over only in arrays whose layout is its own: they are
// not read, so a model that draws such lines stops with its reason rather than taking beds of
// no known section.
void refuse_x1d_wll_elevations(const OutsideScheme&, std::int32_t wll_points, bool& wll_errors) {
  // Posts the message and raises the flag but does not end the run here; control goes back to the
  // caller, which receives wll_errors.
  core::post_message(1, "ERROR 2200 - Water level lines of the external 1D scheme need its cross-sections, which "
                        "the host program does not pass in a layout this engine reads.",
                     "Number of external WLL points = " + std::to_string(wll_points));
  wll_errors = true;
}

// The default for every step this code supplies. A new member of the service table needs its entry
// here as well, since reset rebuilds the table from this function.
OutsideLinkServices own_outside_link_services() {
  OutsideLinkServices s;
  s.model_counts = &x1d_model_counts;
  s.write_wll_check_layers = &refuse_x1d_wll_elevations;
  s.check_channels = &check_host_channels;
  s.check_nodes = &check_host_nodes;
  s.alloc_x1d_link_index = &alloc_x1d_index;
  s.link_x1d_to_network = &link_host_nodes;
  s.reset_link_counts = &network_setup::reset_link_counts;
  s.fill_link_index = &fill_domain_link_index;
  s.alloc_hx_sx_link_index = &alloc_link_index;
  s.check_link_limits = &check_domain_link_limits;
  return s;
}

}  // namespace

// Built on first use and returned by reference, so a caller can replace single steps. Replacements
// last until the module reset puts the defaults back.
OutsideLinkServices& outside_link_services() {
  static OutsideLinkServices s = own_outside_link_services();
  return s;
}

void OutsideLinkServices::reset() { *this = own_outside_link_services(); }

std::array<int, 4>& exchange_file_units() { return g_units; }

// Checks channels, then nodes, then links the nodes, and ends with the water level lines. Channel
// and node faults go to errors, line faults to wll_errors, so the caller can tell them apart.
void outside_scheme_checks(const OutsideScheme& x, std::vector<std::int32_t>& link_kinds, const rs::Workspace5& w,
                           bool ulma_host, bool& errors, bool& wll_errors) {
  const OutsideLinkServices& svc = outside_link_services();
  const OutsideModelCounts m = need(svc.model_counts, "The outside 1D scheme's model counts are")();
  // One buffer serves both checks, so it takes the largest need. With 9 line points, 3 channels
  // and 12 nodes the candidates are 5, 3, 12 and 1, giving 12. The final 1 keeps it from being
  // empty.
  const std::size_t size = static_cast<std::size_t>(
      std::max({m.wll_points / 2 + 1, m.channels, m.nodes, std::int32_t{1}}));
  std::vector<double> scratch;
  // A failed allocation ends the run with a numbered message and does not leave as an exception.
  try {
    scratch.resize(size);
  } catch (const std::bad_alloc&) {
    core::post_message(1, "ERROR 2201 - Could not allocate temporary external 1D network memory (RAM).");
    gis::gisExits();
  }
  need(svc.check_channels, "The outside channel check is")(x, scratch, errors);
  if (x.node_count >= 1) {
    // The index is allocated before the node check and only when there are nodes, so a scheme
    // without nodes skips both.
    need(svc.alloc_x1d_link_index, "The outside node link index is")(x.node_count);
    need(svc.check_nodes, "The outside node check is")(x, scratch, errors);
  }
  scratch = {};
  // Cleared whether or not linking follows, so kinds left from an earlier call cannot be taken for
  // this one's.
  std::fill(link_kinds.begin(), link_kinds.end(), 0);
  if (ulma_host) {
    // The host's own link array is zeroed only after the node check, which is handed that same
    // array. Clearing it earlier would hide the host's values from the check.
    if (x.node_links != nullptr)
      std::fill(x.node_links, x.node_links + std::max(x.node_count, std::int32_t{0}), 0);
    if (m.has_1d_domain)
      need(svc.link_x1d_to_network, "Linking outside nodes to the 1D network is")(x, link_kinds, w);
  }
  if (m.wll_points >= 1)
    need(svc.write_wll_check_layers, "The outside water-level-line check is")(x, m.wll_points, wll_errors);
}

// Works in two passes because the index is allocated only after every domain has been filled. The
// counters are reset first, so a repeated call starts afresh.
void index_hx_sx_links(int log, const rs::Workspace5& w, int n_domains, bool quadtree,
                       std::span<const std::string> domain_names, void (*make_current)(int)) {
  blank_both(log, "Indexing HX and SX cells connectivity to 1D nodes...");
  const OutsideLinkServices& svc = outside_link_services();
  need(svc.reset_link_counts, "The HX/SX link index is")();
  auto fill = need(svc.fill_link_index, "The HX/SX link index is");
  std::int32_t max_hx = 0;
  std::int32_t max_sx = 0;
  // The mesh is handled as a whole in one pass and is passed on as domain 0, the number slot_lists
  // takes as the mesh.
  const int passes = quadtree ? 1 : n_domains;
  for (int d = 1; d <= passes; ++d) {
    // The per-domain steps may rely on the current domain, so it is switched before each fill and
    // again in the second pass. The mesh has no domain to switch to.
    if (!quadtree && make_current != nullptr) make_current(d);
    fill(quadtree ? 0 : d, w, max_hx, max_sx);
  }
  const std::string hx = "Maximum number HX cells linked to a 1D node = " + std::to_string(max_hx);
  const std::string sx = "Maximum number SX cells linked to a 1D node = " + std::to_string(max_sx);
  core::console_line(hx);
  core::console_line(sx);
  core::write_unit_line(log, hx);
  core::write_unit_line(log, sx);
  // Must stand between the loops: it follows the last fill, and the limit checks below come after
  // the allocation.
  need(svc.alloc_hx_sx_link_index, "The HX/SX link index is")(n_domains);
  auto limits = need(svc.check_link_limits, "The HX/SX link index is");
  for (int d = 1; d <= passes; ++d) {
    const std::size_t k = static_cast<std::size_t>(d - 1);
    // A domain without a name in the list is shown by its number, so a short list affects only the
    // log text.
    const std::string name = k < domain_names.size() ? domain_names[k] : std::to_string(d);
    if (!quadtree && make_current != nullptr) make_current(d);
    both(log, name + ": Indexing HX and SX cells...");
    limits(quadtree ? 0 : d, w);
  }
  both(log, "Finished indexing HX and SX cells connectivity to 1D nodes.");
}

// The file names are built on the check file prefix, or on the simulation name when the prefix is
// blank.
void open_exchange_files(const std::string& check_prefix, const std::string& simulation_name) {
  const std::string base = core::str_is_blank(check_prefix) ? simulation_name : check_prefix;
  const std::array<std::string, 4> names = classic_run::link_check_file_names(base);
  // Closes any files left open by an earlier call; otherwise their unit numbers would be
  // overwritten below and could no longer be closed from here.
  close_exchange_files();
  for (std::size_t k = 0; k < 4; ++k) core::open_unit(g_units[k], "O ", names[k], 0);
}

// Copies the unit numbers as they stand, so it belongs after open_exchange_files. The context does
// not follow a later open or close and would need attaching again.
void attach_exchange_files(classic_run::LinkContext& ctx) {
  // Both lists follow the order of the exchanges.
  for (std::size_t k = 0; k < g_units.size(); ++k) ctx.check[k].unit = g_units[k];
}

// Setting the units to 0 afterwards makes a second call do nothing, which is why
// open_exchange_files can call this unconditionally.
void close_exchange_files() {
  for (int& u : g_units)
    if (u > 0) core::close_unit(u);
  g_units.fill(0);
}

}  // namespace kivran::stages
