#include "network_setup/jolda_sizing.h"

#include <algorithm>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

std::int32_t output_time_count(double start, double end, double first_output, double interval) {
  if (interval <= 0.0) return 0;
  return static_cast<std::int32_t>((end - std::max(start, first_output)) / interval + 1.999);
}

JoldaDimensions jolda_dimensions(const nr::JoldaCounts& c, std::int32_t output_times) {
  JoldaDimensions d;
  d.values = c;
  nr::JoldaCounts& v = d.values;
  for (std::int32_t* n : {&v.head_bc_fixed_count, &v.head_bc_time_count, &v.head_time_points, &v.head_bc_flow_count,
                          &v.head_flow_points, &v.flow_bc_fixed_count, &v.hydrograph_count, &v.hydrograph_points,
                          &v.flow_bc_head_count, &v.flow_head_points, &v.controlled_channel_count,
                          &v.controlled_channel_points, &v.qx_bc_count, &v.hx_bc_count})
    *n = std::max(*n, 1);
  v.other_table_points = std::max(v.other_table_points, 2);
  d.output_times = output_times;
  d.longest_table = std::max({v.other_table_points, v.controlled_channel_points, v.flow_head_points,
                              v.hydrograph_points, v.head_flow_points, v.head_time_points});
  d.results_length = std::max({v.flow_head_points, v.controlled_channel_points, v.hydrograph_points,
                               v.head_flow_points, v.head_time_points, v.na_table_length, v.channel_table_length,
                               output_times});
  return d;
}

void check_jolda_counts(const nr::JoldaCounts& c) {
  const auto abort = [](const std::string& text) {
    core::post_message(0, text);
    core::gis_exits();
  };
  if (c.node_count < 1) abort("ERROR 1301 - No JOLDA nodes found.");
  if (c.channel_count < 0) abort("ERROR 1302 - Negative JOLDA channels found.  Contact " + std::string(core::kSupportContact));
  if (c.channels_per_node < 1) abort("ERROR 1303 - Invalid channels per node count.");
  if (c.channel_table_length < 1) abort("ERROR 1304 - Invalid channel table length.");
  if (c.na_table_length < 1) abort("ERROR 1305 - No NA table data specified for 1D nodes.");
}

std::string memory_line(std::string_view label, std::int64_t elements) {
  return std::string(label) + core::edit_i(elements * 4 / 1000000, 10) + " Mb";
}

namespace {
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string i(std::int64_t v, int w) { return core::edit_i(v, w); }
std::string f(double v, int w, int d) { return core::edit_f(v, w, d); }
}  // namespace

std::string jof_header(const nr::JoldaCounts& c, std::string_view build_text, bool us_units) {
  const nr::JoldaOptions& o = nr::jolda_options();
  std::string s = "\n" + std::string(core::trim(build_text)) + "\n";
  const std::string bar(54, '#');
  s += blanks(13) + bar + "\n" + blanks(13) + "#" + blanks(52) + "#\n" + blanks(13) + bar + "\n";
  s += blanks(12) + bar + "\n" + blanks(12) + "#   1D network results" + blanks(31) + "#\n" + blanks(12) + bar + "\n";
  s += "\n\n";
  s += blanks(6) + "NO." + blanks(5) + "NO." + blanks(4) + "CHAN/" + blanks(3) + "CHAN" + blanks(4) + "NODE" +
       blanks(4) + "SI/" + blanks(5) + "MODE" + blanks(5) + "I/O\n";
  s += blanks(5) + "CHANS" + blanks(3) + "NODES" + blanks(3) + "NODE" + blanks(4) + "STNS" + blanks(4) + "STNS" +
       blanks(5) + "IMP" + blanks(4) + "CODE" + blanks(4) + "CODE\n\n";
  s += i(c.channel_count, 8) + i(c.node_count, 8) + i(c.channels_per_node, 8) + i(c.channel_table_length, 8) +
       i(c.na_table_length, 8) + i(us_units ? 1 : 0, 8) + i(0, 8) + i(0, 8) + "\n";
  s += "\n\n" + blanks(5) + "HEAD BOUNDARY CONDITIONS" + i(c.head_bc_fixed_count, 8) + " FIXED/TIDAL " +
       i(c.head_bc_time_count, 8) + " HEAD VS.TIME" + i(c.head_time_points, 4) + " PTS." + i(c.head_bc_flow_count, 8) +
       " HEAD VS.FLOW" + i(c.head_flow_points, 4) + " PTS.\n";
  s += "\n" + blanks(5) + "FLOW BOUNDARY CONDITIONS" + i(c.flow_bc_fixed_count, 8) + " FIXED" + blanks(7) +
       i(c.hydrograph_count, 8) + " HYDROGRAPHS " + i(c.hydrograph_points, 4) + " PTS." + i(c.flow_bc_head_count, 8) +
       " FLOW VS.HEAD" + i(c.flow_head_points, 4) + " PTS.\n";
  s += "\n" + blanks(5) + "CONTROLLED CHANNELS" + blanks(5) + i(c.controlled_channel_count, 8) + " CHANNELS" +
       blanks(4) + i(c.controlled_channel_points, 4) + " PTS.\n\n\n";
  s += blanks(6) + "STARTING" + blanks(8) + "MAXIMUM" + blanks(9) + "TIME" + blanks(7) + "TIME OF FIRST" + blanks(3) +
       "TIME BETWEEN\n";
  s += blanks(6) + "TIME (HR)" + blanks(6) + "TIME (HR)" + blanks(5) + "STEP (SEC)" + blanks(6) + "PRINT (HR)" +
       blanks(5) + "PRINTS (HR)\n\n";
  s += f(o.start_time, 15, 2) + f(o.end_time, 15, 2) + f(o.timestep, 15, 2) + f(o.output_start, 15, 2) +
       f(o.output_interval, 15, 4) + "\n\n\n";
  s += blanks(5) + "VELOCITY RATE LIMIT" + f(o.vel_limit, 10, 4) + blanks(10) + "CREEP FACTOR" + f(o.vel_creep, 10, 4) +
       "\n\n\n";
  s += " OPERATIONS CALLED UP -\n";
  return s;
}

std::string jof_program_record() { return "\n EXPLICIT HYDRODYNAMIC PROGRAM\n"; }

std::string jof_memory_record(bool total, std::int64_t end_position) {
  return std::string(total ? "\n   TOTAL MEMORY SIZE REQUESTED (Kb) = " : "\n INITIAL MEMORY SIZE REQUESTED (Kb) = ") +
         i(end_position * 4 / 1000, 12) + "\n";
}

}  // namespace kivran::network_setup
