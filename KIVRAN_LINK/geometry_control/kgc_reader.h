#pragma once
// The geometry control file reader: reads the .kgc of the working 2D domain line by line,
// through scenario and event blocks and included files, and applies each command to the
// domain's grids.

#include <span>
#include <string_view>

#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

// Reads the .kgc of the current domain (kgc_run_settings().kgc_file_name) into the grids.
void kdrdgcf(KgcGrids& grids, int log_unit);

// One entry of the command table: the first entry whose test holds takes the line.
struct KgcCommandRule {
  std::string_view name;  // the keyword that names the entry
  bool (*matches)(const KgcLine& line);
  void (*handler)(KgcContext& ctx);
};
std::span<const KgcCommandRule> kgc_command_rules();
const KgcCommandRule* find_kgc_rule(const KgcLine& line);

// Grid placement lines, read by set-up before the grids exist and passed over here.
bool is_placement_command(std::string_view command);

// Common exits of the command handlers.
[[noreturn]] void kgc_bad_parameters(const KgcContext& ctx);            // ERROR 2090
[[noreturn]] void kgc_bad_data_line(const KgcContext& ctx);             // ERROR 2091
[[noreturn]] void kgc_fatal(std::string_view line1, std::string_view detail = {});
// The value joined to the control file's folder.
std::string kgc_value_path(const KgcContext& ctx);

}  // namespace kivran::geometry_control
