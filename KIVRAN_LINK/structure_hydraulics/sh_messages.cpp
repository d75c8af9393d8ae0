/*
 * Puts up to three text lines into the shared message record and hands them to the messages layer
 * with a location; the fatal variants then end the run through gisExits. The number helpers return
 * trimmed text for use inside such lines, and the log helper repeats a console line in the 1D log.
 */
#include "structure_hydraulics/sh_messages.h"

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_messages_layer.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {

void sh_message(int blank_lines, double x, double y, std::string_view line1, std::string_view line2,
                std::string_view line3) {
  core::MessageRecord& rec = core::message_record();
  // All three lines are set on each call, so an omitted one, empty by default, clears what an
  // earlier message left.
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  rec.line(3) = std::string(line3);
  double at_y = y;
  gis::gisWriteMessage(blank_lines, x, at_y);
}

void sh_fatal(int blank_lines, double x, double y, std::string_view line1, std::string_view line2) {
  sh_message(blank_lines, x, y, line1, line2);
  gis::gisExits();
}

void sh_contact_fatal(std::string_view text) {
  core::console_line(std::string(text) + " " + std::string(core::kSupportContact));
  gis::gisExits();
}

std::string int_text(long long v) { return std::string(core::trim(core::int8_to_text(v))); }
std::string real_text(real v) { return std::string(core::trim(core::real_to_text(v))); }

void console_and_log_1d(std::string_view text) {
  core::console_line(text);
  core::write_unit_line(structure_settings().log_unit_1d, text);
}

}  // namespace kivran::structure_hydraulics
