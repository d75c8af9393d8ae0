#include "gridded_inputs/gridded_common.h"

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::gridded_inputs {

bool verbose() { return commands::control_settings().files.verbose_on; }

void write_both(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

void grid_fatal(std::string_view line1, std::string_view detail1, std::string_view detail2) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!detail1.empty()) rec.detail(1) = std::string(detail1);
  if (!detail2.empty()) rec.detail(2) = std::string(detail2);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}

void should_not_be_here(std::string_view tag, int log_unit) {
  write_both(log_unit, "Should not be here " + std::string(tag));
  core::gis_exits();
}

void console_countdown(std::int64_t n) { core::console_text(core::pad_left(std::to_string(n), 8)); }

std::string int_text(std::int64_t n) { return std::string(core::trim(core::int8_to_text(n))); }
std::string real_text(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string precise_text(double v) { return std::string(core::trim(core::real_to_text_precise(v))); }

}  // namespace kivran::gridded_inputs
