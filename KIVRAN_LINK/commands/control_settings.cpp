#include "commands/control_settings.h"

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
  s.map_output_entire_model() = true;
}

}  // namespace kivran::commands
