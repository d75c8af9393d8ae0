/*
 * Holds the one settings record, built on first use, and registers a reset that restores it in
 * place.
 */
#include "commands/control_settings.h"

#include "kivran/module_reset.h"

namespace kivran::commands {

ControlSettings& control_settings() {
  static ControlSettings settings = [] {
    ControlSettings s;
    s.map_output_entire_model() = true;
    return s;
  }();
  return settings;
}

void reset_control_settings() {
  ControlSettings& s = control_settings();
  s = ControlSettings{};
  // A fresh record has this switch off, so it must follow the assignment.
  s.map_output_entire_model() = true;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_control_settings);

}  // namespace kivran::commands
