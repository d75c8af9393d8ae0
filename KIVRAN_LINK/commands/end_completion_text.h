#pragma once
// Shared by the last sections of the end stage: log lines, fixed-width numbers.

#include <string>
#include <string_view>

#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/real.h"

namespace kivran::commands {

// Lines of the settings list, which go to the simulation log only.
struct EndStageText {
  int log_unit = 0;
  void log(std::string_view text = {}) const { core::write_unit_line(log_unit, text); }
};

inline std::string trimmed_real(real value) { return std::string(core::trim(core::real_to_text(value))); }
inline std::string trimmed_int(std::int32_t value) { return std::string(core::trim(core::int_to_text(value))); }

// The smallest time step of the 2D domains as the time section adopted them.
real smallest_domain_timestep(const ControlSettings& cs);

}  // namespace kivran::commands
