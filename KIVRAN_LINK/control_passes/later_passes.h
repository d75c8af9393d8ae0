#pragma once
// The later readings of the control-file tree, which read the interpreter's settings and so
// live with the interpreter: set-up stage s2 sizes the plot output with the sizing scan,
// set-up stage 3 reads pass 2 once per 2D domain and pass 3 once. The interpreter installs
// them at start-up; a stage that needs one that is not installed ends the run.

#include "core/service_records.h"
#include "gis_objects/bc_cell_picker.h"

namespace kivran::control_passes {

struct LaterPasses {
  // The cells of the plot-output objects' vertices are those of the domain's picker.
  void (*prescan)(int control_unit, int log_unit, int domain, int n_domains,
                  gis_objects::BcCellPicker& picker) = nullptr;
  void (*pass2)(int control_unit, int log_unit, int domain, int n_domains,
                gis_objects::BcCellPicker& picker) = nullptr;
  void (*pass3)(int control_unit, int log_unit) = nullptr;
};
LaterPasses& later_passes();
KIVRAN_SERVICES(later_passes, prescan, pass2, pass3)

}  // namespace kivran::control_passes
