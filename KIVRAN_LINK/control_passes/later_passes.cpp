#include "control_passes/later_passes.h"

namespace kivran::control_passes {

LaterPasses& later_passes() {
  static LaterPasses p;
  return p;
}

}  // namespace kivran::control_passes
