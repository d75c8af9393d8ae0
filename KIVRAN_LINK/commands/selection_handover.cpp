// The check-file and output-file selections of the control file handed to the control-file
// passes, which answer every writer's question whether to write a file.

#include "commands/control_settings.h"
#include "commands/interpreter.h"
#include "control_passes/output_selection.h"

namespace kivran::commands {

void publish_output_selections() {
  const ControlSettings& cs = control_settings();
  // One check-file record per output zone, zone 0 the whole model.
  std::vector<control_passes::OutputSelection>& check = control_passes::check_file_selections();
  check.assign(cs.zones.size(), control_passes::OutputSelection{});
  for (std::size_t z = 0; z < cs.zones.size(); ++z) {
    const OutputZone& zone = cs.zones[z];
    check[z].mode = zone.check_file_mode;
    check[z].exclude_list = zone.check_file_exclude;
    check[z].include_list = zone.check_file_include;
  }
  control_passes::OutputSelection& ts = control_passes::ts_output_selection();
  ts.mode = cs.files.output_file_mode;
  ts.exclude_list = cs.files.output_file_exclude;
  ts.include_list = cs.files.output_file_include;
}

}  // namespace kivran::commands
