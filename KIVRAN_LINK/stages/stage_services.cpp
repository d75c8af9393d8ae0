#include "stages/stage_services.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "kivran/module_reset.h"

namespace kivran::stages {

StageServices& stage_services() {
  static StageServices services;
  return services;
}

void reset_stage_services() { stage_services() = StageServices{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_stage_services);

void service_not_available(std::string_view what) {
  core::post_message(1, "ERROR 0090 - " + std::string(what) + " not available in this build.");
  core::gis_exits();
}

}  // namespace kivran::stages
