#include "stages/setup_s2.h"

namespace kivran::stages {

void kdsetup_s2(WorkspaceSizes&, StageOneWork&) {}

}  // namespace kivran::stages
