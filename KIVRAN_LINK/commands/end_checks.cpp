// End stage, first two sections: checks and solver consistency; time window, time steps
// and map output timing.

#include "commands/end_stage.h"

namespace kivran::commands {

void end_stage_checks(EndStageContext&) {}
void end_stage_times(EndStageContext&) {}

}  // namespace kivran::commands
