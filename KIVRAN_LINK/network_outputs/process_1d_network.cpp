/*
 * Sizes the 1D network before its arrays are allocated, by going through the control file again
 * and again and counting what the layers hold. Each step gives scan() a handler that picks its own
 * commands and passes the line to a reader from stage_one_readers(). Handlers and readers share
 * StageOneTables, the scratch network, and JoldaCounts, the sizes handed back to the caller.
 * process_1d_network fixes the order of the steps, which matters because later ones use the marks
 * and counts left by earlier ones. Faults found on the way set t.error, and
 * network_totals_and_pit_checks ends the run on it.
 */
#include "network_outputs/process_1d_network.h"

#include <algorithm>
#include <cmath>

#include "boundary_database/bc_1d_services.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/snapping.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_messages_layer.h"
#include "kivran/module_reset.h"
#include "network_outputs/connector_count.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_outputs/special_channels.h"
#include "network_outputs/stage_one_layer_readers.h"
#include "network_reader/bc_sizing_pass.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/pit_reach.h"
#include "network_reader/storage_tables.h"
#include "network_setup/jolda_setup_s1.h"

namespace kivran::network_outputs {

namespace {

namespace nr = kivran::network_reader;
using core::str_contains_nocase;
using nr::JcfLine;
using nr::JoldaCounts;

// Finds the word anywhere in the text, in either case. has("PF", "P") is therefore true, and
// callers with overlapping words must rule the longer one out themselves.
bool has(std::string_view text, std::string_view word) { return str_contains_nocase(text, word); }

int log_unit() { return nr::one_d_settings().log_unit; }

// Console first, then the same text in the 1D log; an empty line first when asked.
void both(std::string_view text, bool blank_first = false) {
  if (blank_first) core::write_console_and_log(log_unit(), "");
  core::write_console_and_log(log_unit(), text);
}

std::string n_text(std::int32_t n) { return std::string(core::trim(core::int_to_text(n))); }

// Coincidence within the snap tolerance in 8-byte reals, whatever the build's real: the
// tolerance is a thousandth of the coordinates' units.
bool same_point(double x1, double y1, double x2, double y2) {
  return core::snaps(x1, y1, x2, y2, nr::one_d_settings().snap_tolerance);
}

// One complete pass over the control file for one handler. The lambda holds references to t and
// sizes, which is sound because the handler object does not outlive this function.
void scan(void (*on_command)(const JcfLine&, StageOneTables&, JoldaCounts&), StageOneTables& t,
          JoldaCounts& sizes) {
  nr::JcfPassHandler h;
  h.policy = nr::JcfScanPolicy::counting;
  h.command = [&](const JcfLine& line) { on_command(line, t, sizes); };
  nr::run_rewound_jcf_pass(h);
}

void call_reader(StageOneReaders::LayerCounter reader, std::string_view what, const JcfLine& line,
                 StageOneTables& t, JoldaCounts& sizes) {
  // The reader is a replaceable pointer, so it goes through core::need before it is called,
  // together with the text that names the step.
  core::need(reader, what)(line, t, sizes);
}

// Pit inlet databases. The reader's own largest curve, carried from one database to
// the next.
std::int32_t g_pit_reader_largest = 0;
// The installed readers stay: start-up installs them once for the whole process.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_pit_reader_largest = 0; });
// Reads one database in counting mode. PitInletCall is built afresh for each command, so the
// running count and the largest curve are copied in before the reading and back out after it;
// otherwise the totals would cover the last database alone.
void pit_inlet_command(const JcfLine& line, StageOneTables&, JoldaCounts& sizes) {
  if (!has(line.command, "PIT INLET DATABASE") && !has(line.command, "DEPTH DISCHARGE DATABASE")) return;
  core::startup_timer_stage("Start Read Pit Inlet database");
  PitInletCall call;
  call.log_unit = log_unit();
  call.database_file = line.value;
  call.folder = line.folder;
  call.largest_curve = g_pit_reader_largest;
  call.curve_count = sizes.pit_inlet_curve_count;
  call.counting = true;
  read_pit_inlet_tables(call);
  g_pit_reader_largest = call.largest_curve;
  sizes.pit_inlet_curve_count = call.curve_count;
  sizes.max_pit_inlet_curve_points = std::max(sizes.max_pit_inlet_curve_points, g_pit_reader_largest);
  core::startup_timer_stage("End Read Pit Inlet database");
}

void pit_inlet_step(StageOneTables& t, JoldaCounts& sizes) {
  // The three totals start from zero here because the command handler only ever adds to them or
  // raises them. A second run in the same process would otherwise include the curves of the first.
  sizes.pit_inlet_curve_count = 0;
  sizes.max_pit_inlet_curve_points = 0;
  g_pit_reader_largest = 0;
  scan(&pit_inlet_command, t, sizes);
  both("Found a total of " + n_text(sizes.pit_inlet_curve_count) + " pit entry or depth-discharge curves.", true);
}

// Connectors of every network layer, and the label size from the layers' extent.
void connector_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  if (!core::is_read_gis_command(line.command, "NETWORK")) return;
  nr::OneDSettings& s = nr::one_d_settings();
  // Names beyond kMaxNetworkLayerNames are not kept, but their layers are still read for
  // connectors below.
  if (static_cast<int>(s.network_layer_names.size()) < kMaxNetworkLayerNames)
    s.network_layer_names.push_back(core::file_stem(core::trim(line.value)));
  core::startup_timer_stage("Start Read Channel Connectors");
  call_reader(stage_one_readers().read_1d_connectors, "Reading 1D connectors is", line, t, sizes);
  core::startup_timer_stage("End Read Channel Connectors");
}

void connector_step(StageOneTables& t, JoldaCounts& sizes) {
  nr::OneDSettings& s = nr::one_d_settings();
  s.network_layer_names.clear();
  // The limits start the wrong way round, so the first y value met can lower one and raise the
  // other. If nothing is met, low_y stays above high_y and the test after the scan leaves the
  // label sizes as they were.
  t.low_y = 9.0e29;
  t.high_y = -9.0e29;
  scan(&connector_command, t, sizes);
  if (t.low_y < t.high_y) {
    // Labels are a hundredth of the layers' north-south extent, held between 2 and 50. An extent
    // of 1500 gives 15, and one of 100 would give 1 and is raised to 2. The label width is 100
    // times the height, 1500 in the first case.
    const double size = std::clamp((t.high_y - t.low_y) / 100.0, 2.0, 50.0);
    gis::MessagesLayerState& m = gis::messages_layer_state();
    m.label_height = size;
    m.label_width = 100.0 * size;
    s.label_size_1d = size;
    s.label_length_1d = 100.0 * size;
  }
}

// Connectors digitised against each other or from one point.
void check_connectors(StageOneTables& t) {
  both("Checking connectors...", true);
  core::startup_timer_stage("Start Checking connectors");
  // Records the fault and carries on, so every bad pair is listed in one run. The stop comes
  // later, at the first stop_on_error() of network_totals_and_pit_checks.
  auto report = [&](std::string_view text, double x, double y) {
    core::post_message(1, text, {}, {}, x, y);
    t.error = true;
  };
  constexpr std::string_view kDirection =
      "ERROR 1241 - 1D Connectors not digitised correctly - check directions of lines.";
  const std::int32_t n = t.connector_count;
  // Visits each pair once, with j above i, so both start-to-end directions have to be tested
  // inside. Two connectors that end at the same point are accepted; a shared start or a start on
  // another's end is not.
  for (std::int32_t i = 1; i < n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      const StageOneLine& a = t.connector(i);
      const StageOneLine& b = t.connector(j);
      if (same_point(a.x[0], a.y[0], b.x[1], b.y[1])) report(kDirection, a.x[0], a.y[0]);
      if (same_point(a.x[1], a.y[1], b.x[0], b.y[0])) report(kDirection, a.x[1], a.y[1]);
      if (same_point(a.x[0], a.y[0], b.x[0], b.y[0]))
        report("ERROR 1242 - More than one 1D Connector starting from same point.", a.x[0], a.y[0]);
    }
  }
  core::startup_timer_stage("End Checking connectors");
}

// Channel ends on a connector's start go to its end, where the network joins them.
void move_channel_ends(StageOneTables& t) {
  // Rewrites the scratch channel ends in place. With a connector from (0,0) to (5,0), a channel
  // end at (0,0) becomes (5,0), so a search for nearby ends finds it where the network is joined.
  both("Moving any channel ends snapped to connectors...", true);
  core::startup_timer_stage("Start Moving any channel ends snapped to connectors");
  // Connectors are taken in table order, and an end moved by one is compared again with those
  // after it. check_connectors() reports chains of connectors beforehand.
  for (std::int32_t k = 1; k <= t.connector_count; ++k) {
    const StageOneLine& c = t.connector(k);
    for (std::int32_t m = 1; m <= t.channel_end_count; ++m) {
      StageOneLine& e = t.channel_end(m);
      for (std::size_t end : {std::size_t{0}, std::size_t{1}}) {
        if (!same_point(e.x[end], e.y[end], c.x[0], c.y[0])) continue;
        e.x[end] = c.x[1];
        e.y[end] = c.y[1];
      }
    }
  }
  core::startup_timer_stage("End Moving any channel ends snapped to connectors");
}

// Nodes, pits and manholes.
void node_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  const std::string& c = line.command;
  if (!core::is_read_gis_command(c, "NETWORK") && !core::is_read_gis_command(c, "MANHOLE") &&
      !core::is_read_gis_command(c, "NODE"))
    return;
  // One reader serves the three layer types and learns from these two flags which it has, so they
  // must be set before the call. Both are set again for each line, and a flag does not carry over
  // from the layer before.
  t.manhole_layer = has(c, "MANHOLE");
  t.node_layer = has(c, "NODE");
  // Set at the first manhole layer and not cleared here, so it tells later stages that at least
  // one such layer was named.
  if (t.manhole_layer) nr::one_d_settings().manholes_read = true;
  core::startup_timer_stage("Start Jolda Read Nodes (Stage 1)");
  call_reader(stage_one_readers().jordmi_nodes, "Reading 1D nodes is", line, t, sizes);
  core::startup_timer_stage("End Jolda Read Nodes (Stage 1)");
}

// Water-level lines (their elevation points are read later).
void wll_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  if (!core::is_read_gis_command(line.command, "WLL") || has(line.command, "POINT")) return;
  core::startup_timer_stage("Start Jolda Read WLL (Stage 1)");
  call_reader(stage_one_readers().read_wll_layer, "Reading water-level lines is", line, t, sizes);
  core::startup_timer_stage("End Jolda Read WLL (Stage 1)");
}

// Table links.
void table_link_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  if (!core::is_read_gis_command(line.command, "TABLE LINK")) return;
  core::startup_timer_stage("Start Jolda Read Table Links (Stage 1)");
  call_reader(stage_one_readers().read_table_links, "Reading table links is", line, t, sizes);
  core::startup_timer_stage("End Jolda Read Table Links (Stage 1)");
}

void table_link_step(StageOneTables& t, JoldaCounts& sizes) {
  // Counts restart here, while the text width starts at 4 so that it cannot end up narrower than
  // that if the reader just raises it.
  sizes.table_link_count = 0;
  sizes.max_table_link_vertices = 0;
  sizes.table_link_text_width = 4;
  scan(&table_link_command, t, sizes);
  both("Allocating temporary memory for a total of " + n_text(sizes.table_link_count) +
           " table link objects.  Maximum number of line vertices is " + n_text(sizes.max_table_link_vertices),
       true);
  // Raised to 1 after the message has shown the true figure, so that a model without table links
  // still gets a usable array dimension.
  sizes.max_table_link_vertices = std::max(sizes.max_table_link_vertices, 1);
}

// Channels, and the pits' search for channel ends once every line is known.
bool network_or_pit(const std::string& c, std::int32_t& kind) {
  const bool pit = core::is_read_gis_command(c, "PIT");
  if (!pit && !core::is_read_gis_command(c, "NETWORK")) return false;
  kind = pit ? 2 : 1;
  return true;
}

// Handles the first channel pass. Lines come in file order, so a setting made here holds for the
// layers named after it and not for those before.
void channel_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  const std::string& c = line.command;
  nr::OneDSettings& s = nr::one_d_settings();
  nr::Network1d& net = nr::network_1d();
  std::int32_t kind = 1;
  if (has(c, "XS DATABASE")) {
    // A relative name is joined to the folder of the control file line that gives it. When the
    // command occurs twice, the later line replaces the earlier one.
    net.xs_database_file = core::path_join(line.folder, core::trim(line.value));
  } else if (has(c, "M11 NETWORK")) {
    net.m11_network_file = core::path_join(line.folder, core::trim(line.value));
  } else if (network_or_pit(c, kind)) {
    // The reader takes the layer kind and the pass from shared state and not from its arguments,
    // so both are set before each call.
    s.network_layer_kind = kind;
    t.pit_search_pass = false;
    core::startup_timer_stage("Start Jolda Read Channels (Stage 1)");
    call_reader(stage_one_readers().read_1d_element_data, "Reading 1D channels is", line, t, sizes);
    core::startup_timer_stage("End Jolda Read Channels (Stage 1)");
  } else if (has(c, "TRIM XZ PROFILE")) {
    // A value with neither ON nor OFF in it leaves the setting alone.
    if (has(line.value, "ON"))
      s.trim_xz_profile = true;
    else if (has(line.value, "OFF"))
      s.trim_xz_profile = false;
  }
}

void pit_search_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  std::int32_t kind = 1;
  if (has(line.command, "PIT SEARCH DISTANCE")) {
    const std::vector<std::string> items = core::free_form_items(line.value);
    double distance = 0.0;
    // Just the first item of the value is used. An empty or unreadable distance ends the run at
    // once through gis_exits, unlike the network faults that are collected in t.error.
    if (items.empty() || !core::text_to_real8(items.front(), distance)) {
      core::post_message(1, "ERROR 1267 - Reading following line:", core::trim_right(line.line));
      core::gis_exits();
    }
    nr::jolda_options().pit_search_distance = distance;
    both("Setting Pit Search Distance to " + std::string(core::trim(core::real_to_text_precise(distance))) + "m.");
  } else if (network_or_pit(line.command, kind)) {
    nr::one_d_settings().network_layer_kind = kind;
    // Sends the same reader over the same layers a second time, now to look for channel ends near
    // the pits. The distance in force is the one from the last PIT SEARCH DISTANCE line above the
    // layer.
    t.pit_search_pass = true;
    core::startup_timer_stage("Start Jolda S1 Read Channels (pit_search)");
    call_reader(stage_one_readers().read_1d_element_data, "Reading 1D channels is", line, t, sizes);
    core::startup_timer_stage("End Jolda S1 Read Channels (pit_search) ");
  }
}

void channel_step(StageOneTables& t, JoldaCounts& sizes) {
  nr::one_d_settings().trim_xz_profile = false;
  // Clears just what the channel pass fills in. Positions, IDs and 2D connections from the node
  // pass must survive, because the channels are matched against those nodes.
  for (StageOneNode& n : t.nodes) n.channel_ends = n.pit_code = 0;
  for (StageOneChannel& c : t.channels) {
    c.pit = false;
    c.pit_link = 0;
  }
  // start_snaps is counted afresh during this step, and a value above 1 becomes ERROR 1243 in
  // network_totals_and_pit_checks.
  for (StageOneLine& k : t.connectors) k.start_snaps = 0;
  t.auto_wll_count = t.auto_wll_max_points = 0;
  t.m_channel_pass_count = 0;
  t.further = {};
  sizes.max_line_vertices = 0;
  sizes.m_channel_count = sizes.m_matrix_cols = sizes.m_matrix_rows = 1;
  scan(&channel_command, t, sizes);
  // Pits can search just when every channel line is known, and a pit layer may stand above a
  // network layer in the file. That is why this is a second pass and not part of the first.
  if (nr::jolda_options().pit_search_on) scan(&pit_search_command, t, sizes);
  // Replaces the 1 set before the scans with the number actually counted, which may be 0.
  sizes.m_channel_count = t.m_channel_pass_count;
  both("Found " + n_text(sizes.m_channel_count) + " user-defined M channels.  Largest flow matrix is " +
           n_text(sizes.m_matrix_rows) + " rows by " + n_text(sizes.m_matrix_cols) + " cols.",
       true);
}

// Reporting locations.
void rl_command(const JcfLine& line, StageOneTables& t, JoldaCounts& sizes) {
  if (!core::is_read_gis_command(line.command, "REPORTING LOCATION")) return;
  call_reader(stage_one_readers().check_1d2d_links, "Reading reporting locations is", line, t, sizes);
}

void rl_step(StageOneTables& t, JoldaCounts& sizes) {
  both("Counting Reporting Locations...", true);
  core::write_console_and_log(log_unit(), "");
  core::startup_timer_stage("Start Counting Reporting Locations");
  // The three counters are points, lines and regions, in that order, and are copied out to their
  // named sizes after the scan.
  t.rl = {};
  scan(&rl_command, t, sizes);
  sizes.rl_point_count = t.rl[0];
  sizes.rl_line_count = t.rl[1];
  sizes.rl_region_count = t.rl[2];
  both("Found " + n_text(sizes.rl_point_count) + " Reporting Location Points.", true);
  both("Found " + n_text(sizes.rl_line_count) + " Reporting Location Lines.", true);
  both("Found " + n_text(sizes.rl_region_count) + " Reporting Location Regions.", true);
  core::startup_timer_stage("End Counting Reporting Locations");
}

// The most channel ends at one node.
void channels_at_nodes(StageOneTables& t, JoldaCounts& sizes) {
  // Node 1 is looked at before the loop, so the capacity test is needed for a scratch table
  // without room for a node. With 2, 5 and 3 ends at three nodes the result is 5. It must follow
  // the totals step, which sets network_node_count.
  std::int32_t most = t.node_capacity() > 0 ? t.node(1).channel_ends : 0;
  for (std::int32_t n = 2; n <= sizes.network_node_count; ++n) most = std::max(most, t.node(n).channel_ends);
  sizes.channels_per_node = most;
  both("Allocating space for a maximum of " + n_text(most) + " channels connected to a node", true);
}

void rewind_source() {
  if (core::UnitFile* f = core::unit_file(nr::one_d_settings().main_unit)) f->rewind();
}

// The largest section, nodal-area, boundary and bridge tables; the section and storage table
// finishing, in its sizing mode, reports the largest table the earlier steps found.
void table_sizes(JoldaCounts& sizes) {
  const nr::JoldaOptions& o = nr::jolda_options();
  bool special_error = false;
  // Each search reads the one control unit from its top and leaves it somewhere further down, so a
  // rewind goes before each of them. The last rewind in this function leaves the unit at its start
  // for whoever reads it next.
  rewind_source();
  both("Looking for any JOLDA CS tables...", true);
  // The first argument chooses the table type, false for CS and true for NA, and the largest size
  // comes back through the second.
  nr::set_node_storage_sizing(false, sizes.channel_table_length, special_error);
  rewind_source();
  both("Looking for any JOLDA NA tables...", true);
  nr::set_node_storage_sizing(true, sizes.na_table_length, special_error);
  // The NA size must also hold tables built from the base points, with one extra row, or three
  // when closed tables are tapered. If the largest table found has 10 rows and the base is 12
  // points, the size becomes 13, or 15 with tapering.
  sizes.na_table_length =
      std::max(sizes.na_table_length, sizes.na_table_base_points + (o.taper_closed_na ? 3 : 1));
  both("...Set maximum NA table size to" + core::edit_i(sizes.na_table_length, 4));
  rewind_source();
  both("Determining JOLDA boundary condition table sizes...", true);
  bool bc_error = false;
  nr::read_1d_control_file(log_unit(), bc_error);
  // Refers to the shared sizing record, which is copied after the control file has been read and
  // not before.
  const nr::BcSizing& bc = nr::bc_sizing();
  sizes.head_bc_fixed_count = bc.hs;
  sizes.head_bc_time_count = bc.ht;
  sizes.head_time_points = bc.ht_max;
  sizes.head_bc_flow_count = bc.hq;
  sizes.head_flow_points = bc.hq_max;
  sizes.flow_bc_fixed_count = bc.qs;
  sizes.hydrograph_count = bc.qt;
  sizes.hydrograph_points = bc.qt_max;
  sizes.flow_bc_head_count = bc.qh;
  sizes.flow_head_points = bc.qh_max;
  rewind_source();
  count_special_channels(log_unit(), !o.routines_2013, special_error, sizes.max_bridge_table_points);
  // The flag was handed to the CS, NA and special-channel searches in turn and is tested once
  // here, so faults from the three are reported before the run stops.
  if (special_error) boundary_database::jolda_abort("Special channel error, see output");
  both("Allocating space for a maximum bridge table of" + core::edit_i(sizes.max_bridge_table_points, 4) +
           " points",
       true);
  rewind_source();
}

}  // namespace

// A negative capacity becomes an empty table, because a cast straight to size_t would ask for an
// enormous one. The tables do not grow here, so the capacities limit how many objects stage one
// can hold.
StageOneTables::StageOneTables(std::int32_t node_capacity, std::int32_t channel_capacity,
                               std::int32_t connector_capacity, std::int32_t channel_end_capacity)
    : nodes(static_cast<std::size_t>(std::max(node_capacity, 0))),
      channels(static_cast<std::size_t>(std::max(channel_capacity, 0))),
      connectors(static_cast<std::size_t>(std::max(connector_capacity, 0))),
      channel_ends(static_cast<std::size_t>(std::max(channel_end_capacity, 0))) {}

namespace {

StageOneReaders own_stage_one_readers() {
  StageOneReaders r;
  r.read_1d_connectors = &count_1d_connectors;
  r.jordmi_nodes = &count_1d_nodes;
  r.read_wll_layer = &count_wll_layer;
  r.read_table_links = &count_table_links;
  r.read_1d_element_data = &count_1d_element_data;
  r.check_1d2d_links = &count_reporting_locations;
  return r;
}

}  // namespace

// Returns a reference to one set for the whole process, so a caller can exchange a reader and
// later steps will use it. The set is filled with this module's own counting readers on the first
// call.
StageOneReaders& stage_one_readers() {
  static StageOneReaders r = own_stage_one_readers();
  return r;
}

// Undoes such exchanges by putting the module's own six readers back.
void StageOneReaders::reset() { *this = own_stage_one_readers(); }

// Builds the names of a pit and its upstream node from the node the pit stands on. "Pit12.1" gives
// "Pit12.P" and "Pit12.0"; an ID without an extension, "Pit12", gives "Pit12:P" and "Pit12:0".
PitIds pit_ids_from_node(const std::string& node_id) {
  const std::string id(core::trim_right(node_id));
  const std::string ext = core::file_extension_lower(id);
  const std::size_t length = id.size();
  // Normally the extension is cut off. Above 34 characters exactly two are cut instead, which
  // makes room for the two-character ending: a 36-character ID keeps 34 and comes out at 36 again.
  const std::size_t cut = length > 34 ? 2 : ext.size();
  const std::string stem = length > cut ? id.substr(0, length - cut) : std::string();
  if (ext == ".1") return {stem + ".P", stem + ".0"};
  return {stem + ":P", stem + ":0"};
}

std::string virtual_pipe_node_id(const std::string& node_id) {
  std::string id(core::trim_right(node_id));
  // An ID that already has the mark is returned as it is, so marking a node again adds nothing.
  // "P7" becomes "P7.2", and a longer result is cut to kIdLength characters.
  if (core::file_extension_lower(id) == ".2") return id;
  id += ".2";
  if (id.size() > static_cast<std::size_t>(nr::kIdLength)) id.resize(static_cast<std::size_t>(nr::kIdLength));
  return id;
}

std::int32_t StructureCounts::max_control_channels() const {
  // Weirs, gates and spillways are counted together, as are culverts and Q channels, and the
  // largest group gives the size. Three weirs and one sluice gate make 4, two culverts and one Q
  // channel make 3, and three pumps make 3, so the answer is 4.
  return std::max({m_channels, pumps, variable_geometry, weirs + radial_gates + sluice_gates + spillways, bridges,
                   culverts + q_channels});
}

// Sorts channels by the letters found in their type text. The letters may stand anywhere in it, so
// one channel can add to more than one count.
StructureCounts count_structures(std::span<const StageOneChannel> channels) {
  StructureCounts s;
  for (const StageOneChannel& c : channels) {
    const std::string_view t = c.type;
    auto in = [&](std::string_view w) { return has(t, w) ? 1 : 0; };
    s.bridges += in("B");
    // R means a culvert unless it is part of RG, a radial gate. In the same way PF counts here and
    // is kept out of the pumps below.
    s.culverts += in("C") + in("I") + in("PF") + (in("R") && !in("RG") ? 1 : 0);
    s.m_channels += in("M");
    s.pumps += in("P") && !in("PF") ? 1 : 0;
    s.q_channels += in("Q");
    s.radial_gates += in("RG");
    s.sluice_gates += in("SG");
    s.spillways += in("SP");
    s.weirs += in("W") + in("DF");
    s.variable_geometry += in("V");
  }
  return s;
}

// Turns the scratch tables into final totals and settles how each pit reaches the network. It
// needs the node and channel passes to be finished, and its loops build on each other: links
// first, then the IDs that depend on them, then the structure counts.
void network_totals_and_pit_checks(StageOneTables& t, JoldaCounts& sizes) {
  const nr::JoldaOptions& o = nr::jolda_options();
  // Called after a loop and not inside it, so the user sees all faults of one sort before the run
  // ends.
  auto stop_on_error = [&] {
    if (t.error) boundary_database::jolda_abort("ERRORS found.");
  };
  // A connector's start takes one channel only.
  both("Checking start of connectors are not snapped to more than one channel...", true);
  for (std::int32_t k = 1; k <= t.connector_count; ++k) {
    const StageOneLine& c = t.connector(k);
    if (c.start_snaps <= 1) continue;
    core::post_message(
        1, "ERROR 1243 - More than one channel snapped to start of connector - check direction of connector.", {},
        {}, c.x[0], c.y[0]);
    t.error = true;
  }
  // Water-level lines: those of the layers and the automatic ones.
  sizes.wll_layer_count = sizes.wll_count;
  sizes.max_wll_points = std::max(sizes.max_wll_points, t.auto_wll_max_points);
  // Added after the layers' own number was saved above. Four lines from layers and six automatic
  // ones leave wll_layer_count at 4 and wll_count at 10.
  sizes.wll_count += t.auto_wll_count;
  nr::JoldaOptions& options = nr::jolda_options();
  if (options.wll_layers && sizes.wll_count < 2) {
    core::post_message(1, "WARNING 1245 - Less than a total of two WLLs found/created.");
    // A single line gives nothing to interpolate between, so the option is switched off in the
    // shared settings and the run goes on after the warning.
    options.wll_layers = false;
  }
  stop_on_error();
  // Totals.
  both("Allocating space for a total of " + n_text(t.node_count) + " nodes, " + n_text(t.channel_count) +
           " channels and " + n_text(t.connector_count) + " connectors.",
       true);
  sizes.channel_count = t.channel_count;
  sizes.network_channel_count = t.channel_count;
  sizes.network_node_count = t.node_count;
  // External nodes are numbered after those of the network. With 120 network nodes and 5 external
  // ones the next number is 121 and node_count is 125; the output count is 125 when 1D nodes are
  // revealed and 120 when not.
  sizes.next_node_number = t.node_count + 1;
  sizes.node_count = t.node_count + sizes.external_node_count;
  sizes.output_node_count = nr::one_d_settings().reveal_1d_nodes ? sizes.node_count : t.node_count;
  sizes.connector_count = t.connector_count;
  sizes.channel_end_count = t.channel_end_count;
  // A pit alone at its node reaches the network only through a virtual pipe.
  const bool older_defaults = o.level.pre(2017);
  for (std::int32_t i = 1; i <= t.channel_count; ++i) {
    StageOneChannel& c = t.channel(i);
    // The pit's own end is one of the ends counted at its downstream node, so a count of exactly 1
    // means that no other channel meets it there.
    if (!c.pit || c.ds_node < 1 || t.node(c.ds_node).channel_ends != 1) continue;
    StageOneNode& us = t.node(c.us_node);
    StageOneNode& ds = t.node(c.ds_node);
    const std::string id(core::trim_right(c.id));
    const nr::PitReach reach = nr::pit_reach(c.pit_link, o.pit_virtual_pipe, us.pit_code, ds.pit_code);
    if (reach == nr::PitReach::kVirtualPipe) {
      // Stored on the channel because the ID loop below and later stages recognise the virtual
      // pipe by this value.
      c.pit_link = kPitVirtualPipeLink;
      core::post_message(0, "CHECK 1625 - Could not find any channel ends for Pit " + id +
                                ". 1D virtual pipe connection assumed.",
                         "To treat as an ERROR use PIT NO 1D CONNECTION == ERROR.", {}, ds.x, ds.y);
    } else if (reach == nr::PitReach::kNone) {
      // The same finding is a warning with defaults from before 2017 and an error otherwise. The
      // word in the message and the setting of t.error depend on the same flag and must stay in
      // step.
      core::post_message(1,
                         std::string(older_defaults ? "WARNING" : "ERROR") + " 1626 - Pit " + id +
                             " not connected to a 1D network.",
                         "To treat as connected to a virtual pipe use PIT NO 1D CONNECTION == VIRTUAL PIPE.", {},
                         ds.x, ds.y);
      if (!older_defaults) t.error = true;
    }
  }
  stop_on_error();
  // Pits without an ID take one from their node; a virtual pipe marks the node's ID.
  for (std::int32_t i = 1; i <= sizes.channel_count; ++i) {
    StageOneChannel& c = t.channel(i);
    if (c.ds_node < 1) continue;
    StageOneNode& ds = t.node(c.ds_node);
    // This marker stands in the ID of a pit that was given none. Such a pit can be named just from
    // a node it is joined to, so one with a link value other than 0, a virtual pipe included, is
    // an error.
    if (c.id.find("$$PIT$$") != std::string::npos) {
      if (c.pit_link != 0) {
        core::post_message(0, "ERROR 1627 - Unconnected Pit has a blank ID.", {}, {}, ds.x, ds.y);
        t.error = true;
        continue;
      }
      // A pit at node "N4.1" becomes "N4.P" and its upstream node is renamed "N4.0", while the
      // downstream node keeps its ID.
      const PitIds ids = pit_ids_from_node(ds.id);
      c.id = ids.pit;
      if (c.us_node >= 1) t.node(c.us_node).id = ids.upstream;
    } else if (c.pit_link == kPitVirtualPipeLink) {
      ds.id = virtual_pipe_node_id(ds.id);
    }
  }
  stop_on_error();
  // Structure counts, which size the control-channel tables.
  const StructureCounts s =
      count_structures(std::span<const StageOneChannel>(t.channels.data(), static_cast<std::size_t>(
                                                                               std::max(sizes.channel_count, 0))));
  // Every control type gets tables of this one size, so it has to be the largest group and not the
  // sum of them.
  sizes.max_control_channels = s.max_control_channels();
  sizes.controlled_channel_count = sizes.max_control_channels;
  sizes.operational_channel_count = t.operational_channel_count;
  const std::vector<std::string> lines = {
      "Number of culverts and culvert pits: " + n_text(s.culverts),
      "Number of Q pits and Q channels: " + n_text(s.q_channels),
      "Number of bridges: " + n_text(s.bridges),
      "Number of weirs and weir pits: " + n_text(s.weirs),
      "Number of variable geometry channels: " + n_text(s.variable_geometry),
      "Number of M channels: " + n_text(s.m_channels),
      "Number of pumps: " + n_text(s.pumps),
      "Number of radial gates: " + n_text(s.radial_gates),
      "Number of sluice gates: " + n_text(s.sluice_gates),
      "Number of spillways: " + n_text(s.spillways),
      "Number of operational channels: " + n_text(t.operational_channel_count),
      "Maximum number of control channels of any type: " + n_text(sizes.max_control_channels),
  };
  // The whole list goes to the console first and then to the log, each line after an empty one, so
  // the two outputs stay in one piece.
  for (const std::string& l : lines) {
    core::console_line();
    core::console_line(l);
  }
  for (const std::string& l : lines) {
    core::write_unit_line(log_unit(), "");
    core::write_unit_line(log_unit(), l);
  }
}

// Runs the steps in the order their data needs. Connectors come first because channel ends may be
// moved along them, nodes come before the channels that attach to them, and the totals come before
// the steps that loop over the final counts.
void process_1d_network(StageOneTables& t, JoldaCounts& sizes) {
  // The scratch nodes start blank, because channel_step() later clears just the channel marks and
  // would leave old IDs and positions in place.
  for (StageOneNode& n : t.nodes) n = StageOneNode{};
  t.error = false;
  pit_inlet_step(t, sizes);
  connector_step(t, sizes);
  check_connectors(t);
  // Follows check_connectors(), which has looked for reversed lines by then, and comes before the
  // channel step with its pit search. Without the pit search the ends stay where they were
  // digitised.
  if (nr::jolda_options().pit_search_on) move_channel_ends(t);
  sizes.na_table_length = 0;
  scan(&node_command, t, sizes);
  sizes.wll_count = sizes.wll_region_count = 0;
  // Three points are the least a water-level line is given; the scans raise this for longer ones.
  sizes.max_wll_points = 3;
  scan(&wll_command, t, sizes);
  table_link_step(t, sizes);
  channel_step(t, sizes);
  rl_step(t, sizes);
  network_totals_and_pit_checks(t, sizes);
  channels_at_nodes(t, sizes);
  table_sizes(sizes);
  std::vector<nr::OneDSettings::StageOneNodeLink>& links = nr::one_d_settings().stage_one_nodes;
  links.clear();
  for (std::int32_t n = 1; n <= t.node_count; ++n) {
    const StageOneNode& s = t.node(n);
    // Added in node order, so node n is at [n-1] of the list that outlives the scratch tables. The
    // last value is the pit code, or the inlet mark when the code is 0.
    links.push_back({s.x, s.y, s.conn_2d, s.pit_code != 0 ? s.pit_code : s.pit_inlet_mark});
  }
}

void process_1d_network_stage_one(std::span<double> temporary, JoldaCounts& counts) {
  // The temporary storage is four sections of one size; each scratch table takes one.
  const auto section = static_cast<std::int32_t>(std::max<std::size_t>(temporary.size(), 1) / 4);
  // Just the length of the temporary storage is used, as a limit on the tables; its contents are
  // neither read nor written. A length of 4000 gives 1000 entries to each table, and an empty span
  // gives none. The tables end with this function, so results must be in counts or the shared
  // settings by then.
  StageOneTables t(section, section, section, section);
  process_1d_network(t, counts);
}

}  // namespace kivran::network_outputs
