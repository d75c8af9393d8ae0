/*
 * Posts set-up messages through the core, ending the run after a fatal one, and writes a log line
 * only when the unit is positive and known to the core.
 */
#include "run_state/workspace_services.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/units.h"

namespace kivran::run_state {

void s2_fatal(std::string_view line1, std::string_view line2) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

void s2_warning(std::string_view line1, std::string_view line2) { core::post_message(1, line1, line2); }

void s2_log_line(int log_unit, std::string_view text) {
  if (log_unit > 0)
    if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line(text);
}

}  // namespace kivran::run_state
