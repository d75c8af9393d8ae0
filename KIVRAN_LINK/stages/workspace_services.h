#pragma once
// The few ways out of the set-up layout: numbered messages, log lines and the calls into
// the optional modules, which their subsystems install in the set-up services.

#include <cstdint>
#include <string_view>

#include "stages/workspace.h"

namespace kivran::stages {

// A numbered message and the end of the run.
[[noreturn]] void s2_fatal(std::string_view line1, std::string_view line2 = {});
// A numbered message; the run goes on.
void s2_warning(std::string_view line1, std::string_view line2 = {});
// One line to the log only.
void s2_log_line(int log_unit, std::string_view text);

// The modules append their slices of the domain at the running positions.
void s2_services_call_morphology(bool on, int domain, std::int64_t np, std::int64_t mp, WsPositions& next);
void s2_services_call_advection_dispersion(int domain, std::int64_t np, std::int64_t mp, WsPositions& next);

}  // namespace kivran::stages
