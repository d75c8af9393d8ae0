#include "stages/stage_services.h"

#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/messages.h"
#include "kivran/module_reset.h"

namespace kivran::stages {

StageServices& stage_services() {
  static StageServices services;
  return services;
}

void reset_stage_services() { stage_services() = StageServices{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_stage_services);

void service_not_available(std::string_view what) { core::not_available(what); }

}  // namespace kivran::stages
