/*
 * Runs the later set-up steps of the 1D network, each a function without arguments that announces
 * itself on the console and in the log. A step either tests the stored channels itself or hands
 * the work to a function held in phase_services(). They share the network from network_1d():
 * faults are added to its setup_error flag and never cleared here, and only some steps call
 * stop_on_setup_error(), so the faults of several steps can be listed before a stop. Steps that
 * rewind the main unit do so just before their service runs.
 */
#include "network_reader/table_phases.h"

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"

namespace kivran::network_reader {

namespace {

int log_unit() { return one_d_settings().log_unit; }
void both(std::string_view text) { core::write_console_and_log(log_unit(), text); }
using core::trimmed;
// Leaves the unit alone when its number has no file behind it.
void rewind_main() {
  if (core::UnitFile* f = core::unit_file(one_d_settings().main_unit)) f->rewind();
}

// Kinds whose Manning's n is not a channel's own (bridges, M and P channels, RG, SG and SP,
// weirs, BB, Q channels and pits).
bool n_not_tested(std::int32_t kind) {
  // Kinds 2, 3, 6, 7 and 21, those above 26, and zero or negative kinds give false, so their n is
  // tested.
  return kind == 1 || kind == 4 || kind == 5 || (kind >= 8 && kind <= 20) || (kind >= 22 && kind <= 26);
}

}  // namespace

void interpolate_sections_phase() {
  both("Interpolate any missing 1D cross-sections and culvert inverts...");
  // One of the three switches is enough; with none set the heading is still printed and the
  // service is not needed.
  if (one_d_switches().interpolate_cross_sections || jolda_options().interpolate_culvert_inverts ||
      one_d_settings().ad_module_active)
    need(phase_services().interpolate_sections, "The cross-section interpolation is")();
}

void check_mannings() {
  Network1d& net = network_1d();
  both("Checking for invalid Manning's n values...");
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const Channel1d& ch = net.channel(c);
    if (n_not_tested(ch.kind)) continue;
    const std::string n = trimmed(core::real_to_text(ch.manning_n));
    // An n of 0 or less is an error, while one such as 0.005 or 0.6 is only warned about; 0.01 and
    // 0.5 themselves pass. The loop goes on after an error so that one run lists every bad
    // channel.
    if (ch.manning_n <= 0) {
      core::post_message(1, "ERROR 1261 - Invalid Manning's n value of " + n + " assigned to channel " + trimmed(ch.id),
                         {}, {}, ch.x, ch.y);
      net.setup_error = true;
    } else if (ch.manning_n < real(0.01) || ch.manning_n > real(0.5)) {
      core::post_message(1,
                         "WARNING 1262 - Manning's n value of " + n + " for channel " + trimmed(ch.id) +
                             " is unusually low or high.",
                         {}, {}, ch.x, ch.y);
    }
  }
  both("...Finished.");
}

void check_manholes() {
  both("Checking manholes...");
  need(phase_services().setup_manholes, "The manhole set-up is")(network_1d().setup_error);
  both("...Finished.");
  stop_on_setup_error();
}

void check_cs_tables() {
  Network1d& net = network_1d();
  both("Checking cross-section properties (CS) tables...");
  bool error = false;
  // The service also finishes the nodal tables, where its first argument is true. Its result goes
  // to a local flag and is then or-ed in, so a fault from an earlier step is kept.
  need(phase_services().set_node_storage, "The section and storage table finishing is")(false, "Sections", error);
  net.setup_error = net.setup_error || error;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const Channel1d& ch = net.channel(c);
    if (ch.bed_flow_area > real(1.0))
      core::post_message(1, "WARNING 1264 - Non-zero flow area at bed level may cause problems - Channel: " +
                                trimmed(ch.id),
                         {}, {}, ch.x, ch.y);
  }
  stop_on_setup_error();
  both("...Finished.");
}

void na_tables_phase() {
  Network1d& net = network_1d();
  both("Reading/Calculating nodal storage (NA) tables...");
  rewind_main();
  bool error = false;
  need(phase_services().set_node_storage, "The section and storage table finishing is")(true, "Node Tables", error);
  net.setup_error = net.setup_error || error;
  stop_on_setup_error();
  both("...Finished.");
}

void check_channel_lengths() {
  Network1d& net = network_1d();
  both("Checking for invalid channel lengths...");
  bool bad = false;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const Channel1d& ch = net.channel(c);
    const std::int32_t k = ch.kind;
    // Other kinds may have no length. A negative length fails the test below just as zero does.
    const bool needs_length = (k >= -4 && k <= -1) || k == 2 || k == 3 || k == 7;
    if (!needs_length || ch.length > 0.0) continue;
    core::post_message(1, "ERROR 1265 - Zero channel length, channel " + trimmed(ch.id), {}, {}, ch.x, ch.y);
    bad = true;
  }
  both("...Finished.");
  // The exit waits until the loop has named every faulty channel.
  if (!bad) return;
  core::post_message(1, "Error in channel lengths, see output");
  core::gis_exits();
}

void wll_points_on_sections() {
  core::write_separator_line(log_unit());
  need(phase_services().write_wll_check_layers, "The WLL point elevations are")();
}

void read_boundaries() {
  both("Reading boundary condition data...");
  rewind_main();
  need(phase_services().read_1d_bcs, "The 1D boundary reader is")();
  both("...Finished reading boundary condition data.");
}

void check_boundaries() {
  Network1d& net = network_1d();
  both("Checking boundary condition data...");
  bool error = false;
  need(phase_services().check_1d_bcs, "The 1D boundary check is")(error);
  both("...Finished checking boundary condition data.");
  net.setup_error = net.setup_error || error;
}

void structures_phase() {
  Network1d& net = network_1d();
  rewind_main();
  // Zeroed before the service runs, so a count from an earlier set-up is not carried into this
  // one.
  net.structure_count = 0;
  bool error = false;
  need(phase_services().structures, "The 1D structure set-up is")(one_d_switches().structure_routine_2013,
                                                                     one_d_switches().free_form_1d_input, error);
  both("...Finished.");
  net.setup_error = net.setup_error || error;
}

}  // namespace kivran::network_reader
