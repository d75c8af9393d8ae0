// The frame of the end stage: its sections in order, and the services it starts.

#include "commands/end_stage.h"

#include "commands/interpreter.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

EndStageServices& end_stage_services() {
  static EndStageServices services;
  return services;
}

void reset_end_stage_services() { end_stage_services() = EndStageServices{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_end_stage_services);

void run_end_stage(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step) {
  EndStageContext ctx{control_unit, log_unit, start_time, end_time, time_step};
  publish_output_selections();
  end_stage_checks(ctx);
  end_stage_times(ctx);
  end_stage_hydraulics(ctx);
  end_stage_reports(ctx);
  end_stage_completion(ctx);
}

}  // namespace kivran::commands
