// End stage, last sections: hydraulic switches and the numbered settings list; material and
// soil reports; output naming, restart and hardware completion, final checks.

#include "commands/end_stage.h"

namespace kivran::commands {

void end_stage_hydraulics(EndStageContext&) {}
void end_stage_reports(EndStageContext&) {}
void end_stage_completion(EndStageContext&) {}

}  // namespace kivran::commands
