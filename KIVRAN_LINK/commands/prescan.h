#pragma once
// The sizing scan of the control-file tree: before the plot-output arrays are reserved it
// reads every plot-output, reporting-location, long-profile and gauge-level layer of a 2D
// domain through the very routines that later store them, in counting mode, so the space
// reserved is exactly the space that pass 2 writes.

#include <vector>

#include "commands/pass2_records.h"
#include "gis_objects/bc_cell_picker.h"

namespace kivran::commands {

struct PrescanState {
  std::vector<PlotOutputCounts> per_domain;  // [d - 1]: what domain d needs
  bool auto_initial_water_level = false;     // SET IWL == AUTO outside every domain block
  const PlotOutputCounts& counts(int domain);
  void reset() { *this = PrescanState{}; }
};
PrescanState& prescan_state();

// Counts what domain `domain` of `n_domains` needs; the main control file is rewound by the
// scan. The counts go to prescan_state() and are reported on the console and the log.
void prescan_control_files(int control_unit, int log_unit, int domain, int n_domains,
                           gis_objects::BcCellPicker& picker);

}  // namespace kivran::commands
