/*
 * Writes node levels and then channel velocities as text, one line per id, in one of two layouts.
 * Version 2 adds a version line and the node and channel counts, and gives more decimals. Open and
 * write failures both end at the same check, which posts ERROR 1407 after the unit is closed.
 */
#include "network_hydraulics/restart_1d_writer.h"
// Module data: none.

#include <cstdio>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"

namespace kivran::network_hydraulics {

namespace {

// The id is quoted without its trailing blanks. Version 2 puts a blank after the comma and 16
// decimals in a width of 25; the other layout has 8 decimals in 16.
std::string keyed(const std::string& id, bool version2, double value) {
  std::string line(1, '"');
  line.append(core::trim_right(id));
  line.append(version2 ? "\", " : "\",");
  line.append(version2 ? core::edit_f(value, 25, 16) : core::edit_f(value, 16, 8));
  return line;
}

std::string count(std::size_t n) { return std::string(core::trim(core::int_to_text(static_cast<std::int32_t>(n)))); }

}  // namespace

void write_1d_restart(const std::string& file, double time_hours, int version, const Restart1dState& state,
                      int log_unit) {
  // Any version number other than 2 selects the older layout.
  const bool v2 = version == 2;
  const std::string name(core::trim_right(file));
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, (v2 ? "Writing 1D Restart File (Version 2) " : "Writing 1D Restart File ") + name);
  int unit = 0;
  core::open_unit(unit, "O ", file, 0);
  core::UnitFile* f = core::unit_file(unit);
  const auto line = [&](const std::string& text) {
    // Without an open file the lines are skipped, and the null pointer later makes written false.
    if (f != nullptr) f->write_line(text);
  };
  const std::string time(core::trim(core::real_to_text_precise(time_hours)));
  if (v2) {
    line("Version 2");
    line(time);
    line("Nodes " + count(state.nodes.size()));
  } else {
    line(time);
    line("Heads");
  }
  // Levels and velocities are matched to ids by position, so each array must be at least as long
  // as its list.
  for (std::size_t n = 0; n < state.nodes.size(); ++n) line(keyed(state.nodes[n].id, v2, state.node_levels[n]));
  line(v2 ? "Channels " + count(state.channels.size()) : "Velocities");
  for (std::size_t c = 0; c < state.channels.size(); ++c)
    line(keyed(state.channels[c].id, v2, state.channel_velocities[c]));
  // A restart file cut short would restart the next run from a wrong state without a word.
  const bool written = f != nullptr && f->flush() && std::ferror(f->handle()) == 0;
  // Closed only after the flush and error test, which still need the handle.
  core::close_unit(unit);
  if (!written) {
    core::post_message(1, "ERROR 1407 - Writing 1D restart file " + name + " failed.");
    gis::gisExits();
  }
}

}  // namespace kivran::network_hydraulics
