#pragma once
// The stages' entry points that a test may stand in for, and those of subsystems not built
// yet. An entry point that is empty costs nothing while the model does not need it; a model
// that does need it ends the run with a numbered message rather than a silently wrong
// workspace.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/setup_s2.h"
#include "run_state/stage_one_record.h"
#include "run_state/stage_services_record.h"

namespace kivran::stages {

// The stages' own entry points (from the start and after this call).
void reset_stage_services();

}  // namespace kivran::stages
