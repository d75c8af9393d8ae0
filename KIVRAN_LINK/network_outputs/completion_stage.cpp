#include "network_outputs/completion_stage.h"

#include <algorithm>
#include <numeric>

#include "boundary_database/bc_1d_tables.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/report_lines.h"
#include "kivran/module_reset.h"
#include "network_outputs/bc_listing.h"
#include "network_outputs/mm_layers.h"
#include "network_outputs/network_description.h"
#include "network_reader/check_files_1d.h"
#include "network_reader/jolda_options.h"
#include "network_reader/results_1d.h"
#include "network_setup/auto_1d_nodes.h"
#include "network_setup/bed_level_checks.h"
#include "output_formats/ts_netcdf_file.h"
#include "output_formats/ts_netcdf_names.h"
#include "structure_hydraulics/structure_settings.h"
#include "time_step/po_series.h"

namespace kivran::network_outputs {

namespace nr = network_reader;
namespace ns = network_setup;

namespace {

using core::need;

CompletionState g_state;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

std::string count_text(std::int32_t n) { return std::string(core::trim(core::int_to_text(n))); }

// A progress line of the stage: an empty line, then the text, on the console and in the log.
void progress(int log_unit, std::string_view text) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, text);
}

[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line("Should not be here [" + std::string(tag) + "] - please contact " +
                     std::string(core::kSupportContact));
  core::gis_exits();
}

// The nodes of the run: read and generated (the counting of stage 1 leaves the total).
std::int32_t node_count_of(const nr::Network1d& net) {
  return std::max({net.total_node_count, net.found_nodes, net.read_node_count});
}

// The nodes and channels the 1D engine handles beside an external 2D solver.
void index_engine_items(nr::Network1d& net, std::int32_t n_nodes, bool& linkage, int log_unit) {
  CompletionState& s = g_state;
  const std::int32_t n_channels = net.channel_count;
  s.velix_node_list.assign(static_cast<std::size_t>(n_nodes), 0);
  s.velix_channel_list.assign(static_cast<std::size_t>(n_channels), 0);
  // Nodes of type code 19 or less; channels that are not virtual pipe pits.
  std::vector<std::int32_t> node_codes, pit_kinds;
  for (std::int32_t n = 1; n <= n_nodes; ++n) node_codes.push_back(net.node(n).pit_type);
  for (std::int32_t c = 1; c <= n_channels; ++c) pit_kinds.push_back(net.channel(c).vp_index);
  ns::select_below_threshold(n_channels, n_nodes, pit_kinds, node_codes, s.velix_node_list, s.velix_node_count,
                             s.velix_channel_list, s.velix_channel_count, 19);
  const std::int32_t x = s.velix_node_count, y = s.velix_channel_count;
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.solver.gpu_solver) return;
  if (cs.solver_select != 2 && cs.solver_select != 3) {
    if (x != n_nodes || y != n_channels) should_not_be_here("m_cnin");
    return;
  }
  progress(log_unit, "Indexed " + count_text(x) + " 1D nodes and " + count_text(y) + " channels for VELIX simulation.");
  core::write_console_and_log(log_unit, "VELIX Virtual Pipe system has " + count_text(n_nodes - x) + " 1D nodes and " +
                                            count_text(n_channels - y) + " pit channels.");
  nr::OneDSwitches& sw = nr::one_d_switches();
  const std::int32_t autos = ns::auto_node_list().auto_1d_node_count;
  if (x == n_nodes && y == n_channels) {
    if (sw.virtual_pipes_on) {
      progress(log_unit, "No VELIX virtual pipe pits processed - turning VELIX virtual pipes OFF.");
      sw.virtual_pipes_on = false;
    }
  } else if (autos < 1 || x != autos) {
    if (x == 0 && y == 0) {
      progress(log_unit, "Only VELIX virtual pipe pits found in 1D inputs - turning 1D/2D linking off.");
      s.link_nodes_only = false;
      linkage = false;
    }
  } else if (x < n_nodes) {
    if (s.link_nodes_only) should_not_be_here("m_nin=na1dn1");
    s.link_nodes_only = true;
    linkage = false;
  } else if (!s.link_nodes_only) {
    should_not_be_here("m_nin=na1dn2");
  }
}

// The node below a marked pit entry takes the entry's levels 10 m lower.
void lower_pit_entry_nodes(nr::Network1d& net) {
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const nr::Channel1d& ch = net.channel(c);
    if (!ch.pit_channel || ch.ds_node < 1 || ch.us_node < 1) continue;
    nr::Node1d& below = net.node(ch.ds_node);
    if (below.pit_node_marker != 1) continue;
    const std::vector<real>& up = net.node(ch.us_node).storage.level;
    if (up.empty()) continue;
    std::vector<real>& levels = below.storage.level;
    levels.resize(up.size(), real(nr::kUnset));  // the upstream node's level count
    for (std::size_t i = 0; i < up.size(); ++i) levels[i] = up[i] - real(10.0);
  }
}

// Unset top levels take the top of the node's storage table.
void fill_top_levels(nr::Network1d& net, std::int32_t n_network_nodes) {
  for (std::int32_t n = 1; n <= n_network_nodes; ++n) {
    nr::Node1d& node = net.node(n);
    if (node.storage.level.empty()) continue;
    const double top = static_cast<double>(node.storage.level.back());
    if (node.top_level < -99998.0) node.top_level = top;
    if (node.top_level_2 < -99998.0) node.top_level_2 = top;
  }
}

// Periods (hours) to angular frequencies (rad/s) and the lead (degrees) to radians.
void convert_tidal_constants(boundary_database::Bc1dTables& bcs) {
  for (int i = 0; i < bcs.used.hs && static_cast<std::size_t>(i) < bcs.hs_coef.size(); ++i) {
    std::array<real, 6>& a = bcs.hs_coef[static_cast<std::size_t>(i)];
    for (std::size_t k : {std::size_t(2), std::size_t(4)})
      if (a[k] != real(0)) a[k] = (real(3.1416) / a[k]) / real(1800.0);
    a[5] = a[5] / real(57.3);
  }
}

std::vector<std::int32_t> one_to(std::int32_t n) {
  std::vector<std::int32_t> v(static_cast<std::size_t>(std::max(n, 0)));
  std::iota(v.begin(), v.end(), 1);
  return v;
}

// An output order of the result store when it has one of the right length, else 1 .. n.
std::vector<std::int32_t> order_or_identity(const std::vector<std::int32_t>& order, std::int32_t n) {
  return static_cast<std::int32_t>(order.size()) >= n ? std::vector<std::int32_t>(order.begin(), order.begin() + n)
                                                       : one_to(n);
}

}  // namespace

CompletionState& completion_state() { return g_state; }

void write_1d_check_csv(int log_unit, bool& linkage) {
  CompletionState& s = g_state;
  nr::Network1d& net = nr::network_1d();
  nr::JoldaOptions& o = nr::jolda_options();
  ns::CompletionSteps& steps = ns::completion_steps();
  const commands::ControlSettings& cs = commands::control_settings();
  const std::int32_t n_nodes = node_count_of(net), n_channels = net.channel_count;
  const std::int32_t n_network_nodes = std::max(n_nodes - ns::auto_node_list().auto_1d_node_count, 0);
  s.reported_node_count = nr::one_d_settings().reveal_1d_nodes ? n_nodes : n_network_nodes;
  const int jof_unit = structure_hydraulics::structure_settings().results_unit_1d;

  // ID widths of the results file's tables.
  int lc = 12, ln = 12;
  if (o.jof_full_format) full_id_widths(net, n_channels, s.reported_node_count, lc, ln);
  o.id_width_channel = lc;
  o.id_width_node = ln;
  o.id_width_max = std::max(lc, ln);

  // Bed levels; either check that finds an ERROR ends the run once it has written all.
  progress(log_unit, "Checking for mismatches in 1D node/channel bed levels...");
  bool bed_error = false;
  steps.check_pit_levels(net, n_network_nodes, log_unit, bed_error);
  if (bed_error) core::gis_exits();
  steps.check_node_levels(net, n_network_nodes, log_unit, bed_error);
  if (bed_error) core::gis_exits();

  // Engine indexes.
  index_engine_items(net, n_nodes, linkage, log_unit);

  // Structure groups, primary channels and, with the 2013 routines, structure inverts.
  steps.setup_structure_groups(net, log_unit, s.structure_group_count);
  steps.set_primary_channels(net, log_unit);
  if (o.routines_2013) steps.check_structure_inverts(net, log_unit);

  // The result layers' settings: a node is wet above the 1D minimum depth, the culverts'
  // surcharge layer carries the run's cut-off depth, and a 1D model read from its 1D control
  // file alone has no 2D links to draw.
  MmLayerSettings& mm = mm_layer_settings();
  mm.wet_depth_1d = o.level.us_units ? 0.003280833333 : 0.001;
  mm.surcharge_cutoff_depth = static_cast<double>(cs.map_output.pit_surcharge_cca_cutoff_depth);
  mm.command_source_is_jcf = nr::one_d_settings().one_d_only;

  // Unit labels.
  const std::string unit(core::trim(o.length_unit.empty() ? std::string("m") : o.length_unit));
  s.labels = {"(" + unit + ")", "(" + unit + "/s)", "(" + unit + "2)"};

  // The results file starts a page.
  if (jof_unit > 0) geometry_control::next_report_column(5, 0);

  // Result file references.
  const commands::SeriesDisplaySettings& sd = cs.series_display;
  ReferenceCall ref;
  ref.kpc_unit = time_step::po_run().kpc.unit;
  ref.plot_folder = commands::run_file_names().plot_folder;
  ref.run_name = o.run_name;
  ref.output_base = o.output_base;
  ref.ts_csv = sd.time_series_output_csv;
  ref.ts_2013 = sd.time_series_output_2013;
  ref.link_nodes_only = s.link_nodes_only;
  ref.us_units = control_passes::unit_constants().us_customary;
  ref.type_e = o.result_types[1];
  ref.type_a = o.result_types[0];
  ref.reported_nodes = s.reported_node_count;
  ref.channels = n_channels;
  const nr::ReportingLocations& rl = nr::reporting_locations();
  for (std::size_t k = 0; k < 3; ++k) ref.rl_counts[k] = rl.read[k];
  write_result_references(ref, s.csv_prefix);
  // The time-series files of the run go where the references say.
  nr::OutputFileNames& names = nr::output_file_names();
  names.ts_output_folder = ref.plot_folder;
  names.simulation_name = o.run_name;
  const bool kpc_open = ref.kpc_unit > 0;
  const bool info_mode = !kpc_open && sd.time_series_output_2013 && !s.link_nodes_only;

  // The channel information file.
  int chan_unit = 0;
  if ((kpc_open && n_channels >= 1) || info_mode) core::open_unit(chan_unit, "O ", s.csv_prefix + "_1d_Chan.csv", 0);

  // The time-series netCDF file's 1D dimensions.
  if (sd.time_series_output_nc) {
    output_formats::TsNcFile& nc = output_formats::ts_nc_file();
    nc.n_nodes = s.reported_node_count;
    nc.n_channels = n_channels;
    nc.n_structures = s.structure_group_count;
    output_formats::ts_format_records()[3].active_1d = true;
  }

  // The channel pass and the primary channels.
  nr::Results1d& results = nr::results_1d();
  const std::vector<std::int32_t> channel_order = order_or_identity(results.channel_output_order, n_channels);
  const std::vector<std::int32_t> node_order = order_or_identity(results.node_output_order, s.reported_node_count);
  boundary_database::Bc1dTables& bcs = boundary_database::network_bc_tables();
  DescriptionCall d;
  d.net = &net;
  d.channel_order = channel_order;
  d.node_order = node_order;
  d.channel_count = n_channels;
  d.reported_nodes = s.reported_node_count;
  d.jof_unit = jof_unit;
  d.lc = lc;
  d.ln = ln;
  d.gravity = static_cast<double>(control_passes::unit_constants().gravity);
  d.pre_2007_07 = o.level.pre_2007_07();
  d.bc_kind = bcs.node_kind;
  d.title = s.title;
  d.length_label = s.labels.length_label;
  bool error = false;
  write_channel_pass(d, chan_unit, error);
  if (chan_unit > 0) core::close_unit(chan_unit);
  write_primary_table(d);

  // Channel section tables.
  need(steps.check_section_tables, "The 1D section table checks are")(net, false, s.labels, log_unit);

  // Pit entry nodes and top levels.
  lower_pit_entry_nodes(net);
  fill_top_levels(net, n_network_nodes);

  // The node information file and the node table.
  if (jof_unit > 0) geometry_control::next_report_column(5, 0);
  int node_unit = 0;
  if ((kpc_open && s.reported_node_count >= 1) || info_mode)
    core::open_unit(node_unit, "O ", s.csv_prefix + "_1d_Node.csv", 0);
  write_node_pass(d, node_unit);
  if (node_unit > 0) core::close_unit(node_unit);

  // Node storage tables.
  need(steps.check_section_tables, "The 1D section table checks are")(net, true, s.labels, log_unit);

  // Boundaries.
  bool bc_error = false;
  list_1d_boundaries(bcs, net, s.title, jof_unit, bc_error);
  error = error || bc_error;

  // Special channels.
  bool special_error = false;
  if (o.routines_2013)
    need(steps.list_channel_properties, "The 1D channel property listing is")(net, log_unit, special_error);
  else
    need(steps.read_special_channels, "The 1D special channel reader is")(net, log_unit, special_error);
  error = error || special_error;

  // Network check layers.
  // The check layers only draw the finished network for viewing: a build without them loses
  // nothing the run needs.
  if (steps.write_nwk_check_layers != nullptr) steps.write_nwk_check_layers(net, log_unit, error);

  // Every check has written its messages: stop on any error.
  if (error) {
    const core::MessageRecord& m = core::message_record();
    core::post_message(1, "ERRORs - Errors found in JOLDA input data.  Bailing out.", {}, {}, m.msg_x, m.msg_y);
    core::gis_exits();
  }

  // Tidal constants, identity renumbering, the table check file closed.
  convert_tidal_constants(bcs);
  s.channel_renumber_map = one_to(n_channels);
  s.node_renumber_map = one_to(n_nodes);
  int& ta_unit = structure_hydraulics::structure_settings().ta_check_unit;
  if (ta_unit > 0) core::close_unit(ta_unit);
}

}  // namespace kivran::network_outputs
