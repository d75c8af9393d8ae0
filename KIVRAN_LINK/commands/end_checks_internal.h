#pragma once
// What the first two sections of the end stage share: messages of up to two lines and three
// details, and the fixed-field echo of times and steps.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "kivran/real.h"

namespace kivran::commands::end_checks_detail {

using core::trimmed;
inline std::string number_text(real v) { return trimmed(core::real_to_text(v)); }

// A message through the messages layer (which also counts it); the run goes on.
inline void message(std::string_view line1, std::string_view line2 = {},
                    std::initializer_list<std::string_view> details = {}, int blank_lines = 1) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  int i = 0;
  for (std::string_view d : details)
    if (i < 3) rec.detail(++i) = std::string(d);
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(blank_lines, gis::gis_settings().default_message_x, y);
}

// The same message, then the end of the run.
[[noreturn]] inline void fatal(std::string_view line1, std::string_view line2 = {},
                               std::initializer_list<std::string_view> details = {}) {
  message(line1, line2, details);
  gis::gisExits();
}

}  // namespace kivran::commands::end_checks_detail
