// The phases of the 1D set-up that walk the control files for their layers and tables: pit
// curves, operating controls, connectors, nodes, WLLs, table links, channels (once, and again
// for nodes and pits with a pit search distance), WLL points and initial water levels; and
// the steps between them on the channel table (types and flags, automatic WLLs).

#include "network_reader/layer_phases.h"

#include <algorithm>
#include <cmath>

#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/jolda_counts.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "network_reader/table_links.h"
#include "network_reader/wll_layer.h"

namespace kivran::network_reader {

namespace {

int log_unit() { return one_d_settings().log_unit; }
void both(std::string_view text) { core::write_console_and_log(log_unit(), text); }
bool contains(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// A pass over the whole control-file tree with one handler of commands.
void walk(const std::function<void(const JcfLine&)>& on_command) {
  JcfPassHandler handler;
  handler.command = on_command;
  run_rewound_jcf_pass(handler);
}

// The folder travels with the command line, so the same file name in two control files of
// different folders gives two different paths.
std::string layer_file(const JcfLine& l) { return core::path_join(l.folder, l.value); }

// The network and pit layer commands that both channel readings share.
bool is_network_or_pit(const JcfLine& l, bool& pit) {
  // The pit flag is written even when the result is false, so callers may look at it only after a
  // true result.
  pit = core::is_read_gis_command(l.command, "PIT");
  return pit || core::is_read_gis_command(l.command, "NETWORK");
}

// Shared by phases 3 and 4, which differ here just in the value of second. The kind and the layer
// count are set before the reader runs, so during the call they already describe the layer being
// read: 2 for a pit layer, 1 for a network layer.
void read_network_layer(const JcfLine& l, bool pit, bool second) {
  Network1d& net = network_1d();
  net.nwk_layer_kind = pit ? 2 : 1;
  ++net.nwk_layer_count;
  need(phase_services().read_element_data, "The 1D network layer reader is")(log_unit(), layer_file(l), second,
                                                                                 net.setup_error);
}

}  // namespace

// Rebuilds the stored pit curves from nothing. The check unit and the curve count live outside the
// walk, so they carry over from one database to the next instead of starting again for each
// command.
std::int32_t pit_database_pass() {
  Network1d& net = network_1d();
  int curves = 0;
  int check_unit = -1;
  net.pit_curves.clear();
  walk([&](const JcfLine& l) {
    if (!contains(l.command, "PIT INLET DATABASE") && !contains(l.command, "DEPTH DISCHARGE DATABASE")) return;
    need(phase_services().read_pit_inlet_tables, "The pit inlet database reader is")(log_unit(), layer_file(l),
                                                                                        check_unit, curves);
  });
  // The unit is still -1 when no check file was opened, and closing must wait until the last
  // database has been read.
  if (check_unit > 0) core::close_unit(check_unit);
  return curves;
}

std::int32_t operating_control_pass() {
  walk([](const JcfLine& l) {
    if (!contains(l.command, "READ OPERATING CONTROL")) return;
    need(phase_services().read_operating_controls, "The operating-control reader is")(log_unit(), l,
                                                                                         network_1d().setup_error);
  });
  // This is the size of the whole list, not the number added by this walk, and nothing here
  // empties the list first.
  return static_cast<std::int32_t>(operating_controls().definitions.size());
}

void connector_pass() {
  both("Process any 1D connectors...");
  Network1d& net = network_1d();
  // The counts and the lists are reset together, before the walk, because the reader is called
  // once per network layer and its results add up over all of them.
  net.connector_count = net.channel_end_count = 0;
  net.connectors.clear();
  net.channel_ends.clear();
  walk([](const JcfLine& l) {
    if (!core::is_read_gis_command(l.command, "NETWORK")) return;
    need(phase_services().read_connectors, "The 1D connector reader is")(log_unit(), layer_file(l),
                                                                            network_1d().setup_error);
  });
}

void node_manhole_pass() {
  Network1d& net = network_1d();
  both("Process any 1D nodes and manholes...");
  // The layer count is shared with the channel phases, which also set it back to zero before their
  // own walks. It is meaningful only for the walk that ran last.
  net.nwk_layer_count = 0;
  net.read_node_count = 0;
  walk([&net](const JcfLine& l) {
    if (!core::is_read_gis_command(l.command, "NETWORK") && !core::is_read_gis_command(l.command, "MANHOLE") &&
        !core::is_read_gis_command(l.command, "NODE"))
      return;
    ++net.nwk_layer_count;
    // The two flags tell the reader which command brought the layer; for a plain network layer
    // both are false.
    need(phase_services().read_nodes, "The 1D node and manhole reader is")(
        log_unit(), layer_file(l), contains(l.command, "MANHOLE"), contains(l.command, "NODE"), net.setup_error);
  });
}

void wll_phase() {
  core::console_line("Process any 1D WLLs...");
  core::write_unit_line(log_unit(), "Process any 1D WLLS...");
  Network1d& net = network_1d();
  const bool method_a = one_d_switches().wll_method_a;
  // The tables take the WLLs that stage 1 counted, the automatic ones after them.
  const JoldaCounts& counts = jolda_counts();
  // Sizing must come before the walk, since the layer reader fills these tables. The points per
  // WLL take the larger of the counted maximum and the option: a counted maximum of 12 with an
  // option of 20 gives room for 20.
  wll_tables().size(counts.wll_count, std::max(counts.max_wll_points, jolda_options().wll_points),
                    counts.wll_layer_count, counts.wll_region_count);
  net.wll_layer_wlls = counts.wll_layer_count;
  walk([&](const JcfLine& l) {
    // A WLL point layer is read once the WLLs exist.
    if (!core::is_read_gis_command(l.command, "WLL") || contains(l.command, "POINT")) return;
    need(phase_services().read_wll_layer, "The WLL layer reader is")(log_unit(), layer_file(l), method_a,
                                                                        net.setup_error);
  });
}

void tabular_phase() {
  Network1d& net = network_1d();
  both("Process any 1D tabular data...");
  int xsl = 0;
  // The check layer is opened once, ahead of the walk, and its number is handed to every
  // table-link read. If the check file is not wanted or cross sections are not interpolated, xsl
  // stays 0 and the close at the end is skipped.
  if (gis_objects::check_file_wanted("<XSL>", 0) && one_d_switches().interpolate_cross_sections)
    gis_objects::write_files("xsl", jolda_options().check_prefix, "_check", "L", one_d_settings().gis_extension,
                             log_unit(), xsl);
  net.table_link_layer_count = 0;
  // Links from an earlier run would otherwise stay in front of the new ones.
  table_links().entries.clear();
  walk([&](const JcfLine& l) {
    if (!core::is_read_gis_command(l.command, "TABLE LINK")) return;
    ++net.table_link_layer_count;
    need(phase_services().read_table_links, "The table-link layer reader is")(log_unit(), layer_file(l), xsl,
                                                                                 net.setup_error);
  });
  if (xsl > 0) gis::gisCloseLayer(xsl);
}

void channel_phase() {
  Network1d& net = network_1d();
  both("Process any 1D channels...");
  // Everything the channel walk builds up is put back to its starting value first. The node
  // entries themselves are kept, with just their channel counts cleared, so this phase relies on
  // the nodes having been read already.
  for (Node1d& n : net.nodes) n.channel_count = 0;
  net.trim_xz_profile = false;
  net.wll_count = net.wll_layer_wlls;  // automatic WLLs follow those read from layers
  net.virtual_pipe_count_read = 0;
  net.nwk_layer_count = 0;
  net.channel_count = 0;
  net.virtual_pits.clear();
  walk([&net](const JcfLine& l) {
    bool pit = false;
    // The branches are tried in this order and at most one acts on a command. The two database
    // names are cut to 1000 characters, and a later command replaces the name from an earlier one.
    if (contains(l.command, "XS DATABASE")) {
      net.xs_database_file = core::path_join(l.folder, l.value).substr(0, 1000);
    } else if (contains(l.command, "M11 NETWORK")) {
      net.m11_network_file = core::path_join(l.folder, l.value).substr(0, 1000);
    } else if (is_network_or_pit(l, pit)) {
      read_network_layer(l, pit, false);
    } else if (contains(l.command, "TRIM XZ PROFILE")) {
      // The switch changes at the point of the walk where the command stands, so layers read
      // before it see the former value. A value with neither word leaves the switch as it was.
      if (contains(l.value, "ON"))
        net.trim_xz_profile = true;
      else if (contains(l.value, "OFF"))
        net.trim_xz_profile = false;
    }
  });
}

void second_channel_pass() {
  Network1d& net = network_1d();
  // Layer numbering starts again at 1 for this walk, but the channel count and the channels from
  // phase 3 are kept.
  net.nwk_layer_count = 0;
  walk([&net](const JcfLine& l) {
    bool pit = false;
    if (contains(l.command, "PIT SEARCH DISTANCE")) {
      const std::vector<std::string> items = core::free_form_items(l.value);
      real d = 0;
      // An empty value or a first item that is not a number stops the run. Items after the first
      // are ignored, so a value of "5 abc" sets the distance to 5.
      if (items.empty() || !core::text_to_real(items.front(), d)) {
        core::post_message(1, "ERROR 1267 - Reading following line:", l.line);
        core::gis_exits();
      }
      // The distance is stored when its line is reached, so it is in place for layers further on
      // in the walk, while earlier layers have been read under the former setting.
      jolda_options().pit_search_distance = static_cast<double>(d);
      both("Setting Pit Search Distance to " + std::string(core::trim(core::real_to_text_precise(d))) + "m or ft.");
    } else if (is_network_or_pit(l, pit)) {
      write_phase_marker(4, true);
      read_network_layer(l, pit, true);
      write_phase_marker(4, false);
    }
  });
}

// Decoding covers all channels in one call and reports through a single flag, so the run stops
// here once, before later phases use the types.
void channel_flag_check() {
  both("Checking for invalid or incompatible Channel Types/Flags...");
  bool error = false;
  need(phase_services().decode_channel_type_flags, "The channel type decoding is")(error);
  if (error) {
    core::post_message(1, "ERRORS were found in Channel Flags.");
    core::gis_exits();
  }
  both("...Channel Types/Flags OK.");
}

void wll_processing() {
  Network1d& net = network_1d();
  // Both switches must be on; otherwise no automatic WLLs are created and the count stays as the
  // channel phase left it.
  if (!one_d_switches().defaults_2008_08 || !one_d_switches().wll_in_use) return;
  const JoldaOptions& o = jolda_options();
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const Channel1d& ch = net.channel(c);
    if (ch.pit_channel) continue;
    // With the option set, kinds 11 to 20 inclusive are passed over. Without it they go on to the
    // creation call with a blank shape.
    if (o.wll_no_weirs && ch.kind >= 11 && ch.kind <= 20) continue;
    char shape = ' ';
    bool culvert = false;
    // Only kinds 7, 2 and 5 get a shape letter and follow the culvert option: kind 7 gives 'R',
    // kind 5 gives 'C', and kind 1 keeps ' ' with culvert false.
    if (ch.kind == 7 || ch.kind == 2 || ch.kind == 5) {
      shape = ch.kind == 7 ? 'R' : 'C';
      culvert = o.wll_auto_culverts;
    }
    const double length = polyline_length(ch.vertex_x, ch.vertex_y);
    need(phase_services().create_wlls, "The automatic WLL creation is")(c, shape, culvert, length,
                                                                           net.setup_error);
  }
}

void create_wll_points() {
  both("Create 1D WLL points...");
  need(phase_services().write_wll_check_layer, "The WLL check layer is")(log_unit(), one_d_switches().wll_method_a,
                                                                            network_1d().setup_error);
}

// Picks up the point layers that phase 1 passed over. They need the WLLs from the layers and from
// the automatic creation to exist, so this phase comes after both.
void user_wll_points() {
  both("Process any 1D user specified WLL points...");
  walk([](const JcfLine& l) {
    if (!core::is_read_gis_command(l.command, "WLL POINT")) return;
    need(phase_services().read_wll_points, "The WLL point reader is")(
        log_unit(), layer_file(l), one_d_switches().wll_method_a, network_1d().setup_error);
  });
}

// Called once for each control-file command during phase 12. It matches against the full line,
// unlike the other phases, which match the command part, and it returns without effect for lines
// that are not about initial water levels.
void iwl_command(const JcfLine& l) {
  Network1d& net = network_1d();
  if (core::is_read_gis_command(l.line, "IWL")) {
    need(phase_services().read_iwl_points, "The initial-water-level layer reader is")(log_unit(), layer_file(l),
                                                                                         net.setup_error);
    return;
  }
  if (!contains(l.line, "SET IWL")) return;
  // AUTO is tested before the value is parsed as a number, since the word would otherwise end in
  // the error below.
  if (contains(l.value, "AUTO")) {
    one_d_switches().auto_iwl = true;
    return;
  }
  const std::vector<std::string> items = core::free_form_items(l.value);
  real level = 0;
  if (items.empty() || !core::text_to_real(items.front(), level)) {
    core::post_message(1, "ERROR 1267 - Reading following line:", l.line);
    core::gis_exits();
  }
  // Overwrites the head of every node, including heads set by earlier lines, so the order of the
  // lines in the control files matters. A value of 2.5 is logged with three decimals, as 2.500.
  for (Node1d& n : net.nodes) n.head = static_cast<double>(level);
  both("...Set IWL to" + core::edit_f(static_cast<double>(level), 8, 3) + " at all nodes");
}

}  // namespace kivran::network_reader
