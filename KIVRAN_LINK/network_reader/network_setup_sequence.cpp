/*
 * Runs the 1D network set-up as a fixed sequence of phases over the shared node and channel
 * tables. setup_1d_network() either reads the whole network or only makes room for the generated
 * nodes, then names those nodes, takes in a restart and finishes the channels. Bodies held in
 * g_bodies do much of the work, while progress goes to the start-up timer as start and end
 * markers. Passes report input errors through setup_error, which stop_on_setup_error() tests
 * between steps, so a later phase can rely on what earlier ones stored.
 */
#include "network_reader/network_setup_sequence.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "network_reader/network_phases.h"
#include "network_reader/network_tables.h"
#include "network_reader/restart_1d.h"

namespace kivran::network_reader {

namespace {

SetupPhaseBodies g_bodies = own_setup_phase_bodies();
// Registered during static initialisation, so a module reset drops any installed bodies and puts
// the set-up's own back.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_bodies.reset(); });

// Indexed by phase number: the blank entry 0 keeps phase 1 at index 1, so phase 13 gives "Start
// Process Network" and "End Process Network". The index is not range-checked, so callers must pass
// a number from 0 to 30.
constexpr std::array<std::string_view, kSetupPhases + 1> kPhaseNames = {
    "",
    "Process any 1D WLLs",
    "Process 1D tabular data",
    "Process 1D channels",
    "Read Channels (Stage 2)",
    "Checking Channel Flags",
    "WLL Processing",
    "Setting any unconnected pits",
    "Assign IDs to connected pits",
    "Check for any NA tables",
    "Create 1D WLL points",
    "Process user 1D WLL points",
    "Process 1D IWL",
    "Process Network",
    "Process OC",
    "Process JODLA RL",
    "Interpolate XS",
    "Checking Mannings",
    "Checking manholes",
    "Checking CS tables",
    "Read/Calc NA Tables",
    "checking channel lengths",
    "WLLp after cross-sections",
    "reading JODLA boundary data",
    "checking JODLA boundary data",
    "JOLDA structures",
    "special channel data",
    "assign pit data",
    "VPO connections",
    "JOLDA ordering",
    "checking self snapping channels"};

// What each missing body is called in its ERROR 0090.
constexpr std::array<std::string_view, kSetupPhases + 1> kPhaseWork = {
    "",
    "The 1D water-level-line pass is",
    "The 1D table-link pass is",
    "The 1D channel pass is",
    "The second 1D channel pass is",
    "The 1D channel flag check is",
    "The 1D water-level-line processing is",
    "The unconnected-pit set-up is",
    "The connected-pit IDs are",
    "The nodal-area table check is",
    "The 1D water-level-line points are",
    "The user 1D water-level-line points are",
    "The 1D initial-water-level commands are",
    "",
    "",
    "The reporting-location layer reader is",
    "The cross-section interpolation is",
    "The Manning's n check is",
    "The manhole check is",
    "The CS table check is",
    "The nodal-area tables are",
    "The channel length check is",
    "The water-level-line points after cross-sections are",
    "The 1D boundary data reader is",
    "The 1D boundary data check is",
    "The 1D structures are",
    "The special channel data are",
    "The pit data assignment is",
    "The VPO connections are"};

using core::need;

void separator() { core::write_separator_line(one_d_settings().log_unit); }

// A phase of another folder: its markers around its body.
void run_phase(int n, bool work = true) {
  write_phase_marker(n, true);
  // With work false both markers are still written, so the timer lists the phase, but the body is
  // neither looked up nor required. That lets a run without the feature pass a phase whose body is
  // not installed.
  if (work) need(g_bodies.body(n), kPhaseWork[static_cast<std::size_t>(n)])();
  write_phase_marker(n, false);
}

// Gives every node entry, up to the capacity, the default manhole record, with the type and the
// bend/drop limit taken from the 1D settings. It has to run before the node and manhole pass,
// because it overwrites whatever the records hold.
void reset_manholes() {
  const OneDSettings& s = one_d_settings();
  for (Node1d& node : network_1d().nodes) {
    node.manhole.ints = {s.manhole_default_type, -1};
    node.manhole.reals = {0.0, -1.0, s.manhole_k_maximum_bend_drop, 0.0, 0.0, 99999.0, 0.0, 0.0};
  }
}

void start_full_read(int& saved_unit) {
  Network1d& net = network_1d();
  OneDSettings& s = one_d_settings();
  OneDSwitches& sw = one_d_switches();
  // The caller keeps the main control file's unit here and puts it back at the end of full_read(),
  // so a pass may change main_unit in between.
  saved_unit = s.main_unit;
  const std::string scratch_name = s.base_name + "_cnch.tmp";
  sw.free_form_1d_input = true;
  // Rebuilds both tables from the capacities already stored, so anything in them is lost; this
  // must come before the first pass that stores a node or channel.
  net.allocate(net.node_capacity, net.channel_capacity, net.max_channels_per_node);
  net.setup_error = false;
  net.found_nodes = net.found_channels = 0;
  net.virtual_pipe_count_read = 0;
  net.xs_database_file.clear();
  net.m11_network_file.clear();
  try {
    // One blank entry per channel of capacity, with a negative capacity taken as zero. The list
    // serves only the look-ups of the phases up to 15 and is freed before phase 16.
    net.temporary_ids.assign(static_cast<std::size_t>(std::max(net.channel_capacity, 0)), std::string());
  } catch (const std::bad_alloc&) {
    core::post_message(1, "ERROR 0184 - Unable to allocate temporay memory for 1D initialisation speed-up.");
    core::gis_exits();
  }
  if (!sw.defaults_2008_08) core::open_unit(net.scratch_channel_unit, "O ", scratch_name, 0);
}

void full_read() {
  Network1d& net = network_1d();
  // Held by reference, so a switch that a pass changes is seen by the tests further down, such as
  // the one on free_form_1d_input before phase 22.
  OneDSwitches& sw = one_d_switches();
  int saved_unit = 0;
  start_full_read(saved_unit);

  separator();
  const std::int32_t curves = need(g_bodies.pit_database_pass, "The pit inlet and depth-discharge database pass is")();
  core::write_console_and_log(one_d_settings().log_unit,
                              "Stored a total of " + std::to_string(curves) + " pit entry and depth discharge curves.");
  stop_on_setup_error();

  separator();
  need(g_bodies.init_operating_controls, "The operating controls are")();
  // The count returned here decides later whether the control references of phase 14 are resolved
  // at all.
  net.oc_count = need(g_bodies.operating_control_pass, "The operating-control pass is")();
  stop_on_setup_error();

  separator();
  need(g_bodies.connector_pass, "The 1D connector pass is")();
  stop_on_setup_error();

  // Stage 1 counted the nodes of every network, node and manhole layer, so they are read
  // whether or not manholes are on; only the manhole records wait on it.
  if (sw.manholes_on) reset_manholes();
  separator();
  need(g_bodies.node_manhole_pass, "The 1D node and manhole pass is")();
  stop_on_setup_error();

  separator();
  run_phase(1, sw.wll_in_use);
  stop_on_setup_error();
  separator();
  run_phase(2, net.table_link_count > 0);
  stop_on_setup_error();
  separator();
  run_phase(3);
  stop_on_setup_error();
  if (sw.pit_search_distance_given) {
    separator();
    // Called directly and not through run_phase(), as 4 is not among kPhaseBodyNumbers and body(4)
    // would throw.
    need(g_bodies.second_channel_pass, kPhaseWork[4])();
    stop_on_setup_error();
  }
  run_phase(5);  // ends the run itself on errors
  // Phase 6 needs both switches for its body to run, yet its markers appear either way; phases 10
  // and 11 below leave no markers when water-level lines are off.
  run_phase(6, sw.defaults_2008_08 && sw.wll_in_use);
  stop_on_setup_error();
  for (int p : {7, 8, 9}) run_phase(p);
  if (sw.wll_in_use) {
    run_phase(10);
    run_phase(11);
  }
  process_iwl_phase();
  process_network_phase();
  if (net.oc_count > 0) resolve_oc_references();
  stop_on_setup_error();
  if (net.rl_sizes[0] > 0 || net.rl_sizes[1] > 0 || net.rl_sizes[2] > 0) process_reporting_locations();
  stop_on_setup_error();
  // Puts the main control file back at its start for whoever reads it next; a unit with no open
  // file is skipped.
  if (core::UnitFile* f = core::unit_file(one_d_settings().main_unit)) f->rewind();
  net.temporary_ids.clear();
  // clear() alone would keep the capacity, so the request to shrink is what can give the memory
  // back before the remaining phases.
  net.temporary_ids.shrink_to_fit();
  for (int p : {16, 17}) run_phase(p);
  if (sw.manholes_on) run_phase(18);
  for (int p : {19, 20, 21}) run_phase(p);
  if (sw.free_form_1d_input && sw.wll_in_use) run_phase(22);
  for (int p : {23, 24, 25}) run_phase(p);
  stop_on_setup_error();
  one_d_settings().main_unit = saved_unit;
}

}  // namespace

SetupPhaseBodies& setup_phase_bodies() { return g_bodies; }
void SetupPhaseBodies::reset() { *this = own_setup_phase_bodies(); }

PhaseBody& SetupPhaseBodies::body(int n) {
  // Turns a phase number into its position in the list: 16 is the eleventh number, so it gives
  // index 10. A number that is not listed gives the list's length, and at() then throws instead of
  // returning another phase's body.
  const auto k = std::find(kPhaseBodyNumbers.begin(), kPhaseBodyNumbers.end(), n) - kPhaseBodyNumbers.begin();
  return phase.at(static_cast<std::size_t>(k));
}

std::string phase_marker(int phase, bool start) {
  return std::string(start ? "Start " : "End ") + std::string(kPhaseNames[static_cast<std::size_t>(phase)]);
}

void write_phase_marker(int phase, bool start) { core::startup_timer_stage(phase_marker(phase, start)); }

void stop_on_setup_error() {
  // The flag is only read here; start_full_read() clears it, so an error set by any later pass
  // stays until the next check.
  if (!network_1d().setup_error) return;
  core::post_message(1, "ERRORS found in 1D input data.", "View _messages layer or search through .klf file.");
  core::gis_exits();
}

void name_generated_nodes() {
  Network1d& net = network_1d();
  // Zero means that no nodes were generated. With 120 nodes read and 3 generated, nodes 121 to 123
  // become ZZ00000001 to ZZ00000003.
  if (net.first_generated_node < 1) return;
  for (std::int32_t n = net.first_generated_node; n <= net.total_node_count; ++n)
    net.node(n).id = generated_node_id(n - net.first_generated_node + 1);
}

std::string generated_node_id(std::int32_t k) {
  return "ZZ" + std::string(core::trim(core::int_to_text_zero_padded(k, 8)));
}

void set_roughness_heights(bool us_units) {
  Network1d& net = network_1d();
  // The constant carries the length unit, so the flag must match the units of the model. In metric
  // units n = 0.03 gives 350.22 x 0.3^6, about 0.255.
  const real c = us_units ? real(1149.0) : real(350.22);
  for (std::int32_t k = 1; k <= net.channel_count; ++k) {
    Channel1d& ch = net.channel(k);
    ch.roughness_height = c * static_cast<real>(std::pow(real(10) * ch.manning_n, real(6)));
  }
}

namespace {

// Without a network to read, tables not made yet hold the generated nodes alone: they stand
// after the (no) nodes read, and their places are those the boundary files give them later.
void start_short_read() {
  Network1d& net = network_1d();
  // Tables that already hold entries are left untouched, counts included.
  if (!net.nodes.empty()) return;
  net.allocate(net.node_capacity, net.channel_capacity, net.max_channels_per_node);
  net.read_node_count = 0;
  net.channel_count = 0;
  // With the read count at zero the generated nodes are numbered from 1: five of them give a first
  // number of 1 and a total of 5.
  note_found_network(net);
}

}  // namespace

void setup_1d_network() {
  const OneDSwitches& sw = one_d_switches();
  Network1d& net = network_1d();
  if (sw.full_network_read)
    full_read();
  else
    start_short_read();
  // Both paths have set the node counts by now, and the generated nodes get their IDs before the
  // restart is read and before the ordering of IDs.
  name_generated_nodes();
  if (one_d_settings().restart_1d_requested) read_1d_restart();
  if (sw.full_network_read) {
    set_roughness_heights(one_d_settings().us_units);
    run_phase(26);
    stop_on_setup_error();
    if (sw.defaults_2008_08) {
      run_phase(27);
      stop_on_setup_error();
    }
    run_phase(28);
    stop_on_setup_error();
  }
  // Ordering also applies after a short read, when the tables may hold generated nodes alone; the
  // self-snap check below needs a full read.
  if (sw.order_ids || sw.virtual_pipes_on) order_network_ids();
  if (sw.full_network_read) {
    check_self_snapping_channels();
    stop_on_setup_error();
  }
  net.temporary_ids.clear();
}

}  // namespace kivran::network_reader
