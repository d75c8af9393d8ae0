/*
 * Writes the message for one unstable cell, as text and as a point at the cell's centre, and holds
 * the run's report count. Reporting does not raise the count; the caller does.
 */
#include "classic_solver/level_check.h"

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gridded_inputs/cell_geometry.h"
#include "kivran/module_reset.h"

namespace kivran::classic_solver {

namespace {
int g_reports = 0;
}

int& instability_report_count() { return g_reports; }

// The constant's initialiser makes the registering call; its value is not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_reports = 0; });

void report_unstable_level(bool above, double threshold, double level, int i, int j, const LevelCheckText& text) {
  core::MessageRecord& m = core::message_record();
  m.line(1) = std::string(above ? "UNSTABLE 2999 - Above  " : "UNSTABLE 2999 - Below ") +
              core::format_fixed(threshold, 3) + std::string(core::trim(text.length_unit)) + " at " +
              gridded_inputs::cell_ij_text(i, j) + ".";
  m.detail(1) = "Time = " + std::string(core::trim(text.time_text));
  // An infinite level also prints as NaN, so the text does not tell the two apart.
  m.detail(2) = "Water Level = " + (std::isfinite(level) ? core::format_fixed(level, 3) : std::string("NaN"));
  m.detail(3) = "2D Domain = " + std::string(core::trim(text.domain_name));
  core::gis_write_message(0, gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j));
}

}  // namespace kivran::classic_solver
