#pragma once
// The quadtree library outside the regular pulls: the restart file loaded at the start of a
// run, the report of the cells where the library corrected its time step for instabilities,
// and the release of the library's model and mesh at the very end.

#include <cstdint>
#include <string>

#include "kivran/real.h"

namespace kivran::quadtree_coupling {

struct OrtisRestartState {
  double time_step = 0;      // the step stored in the file the run started from
  bool load_bed = false;     // take the file's bed elevations
  void reset() { *this = OrtisRestartState{}; }
};
OrtisRestartState& ortis_restart_state();

// Loads the library's restart file at `time_h`; a file the library refuses, or one of
// another mesh, ends the run with ERROR 2671.
void ortis_load_restart(const std::string& name, double time_h, int log_unit);

// WARNING 2550 at each cell the library corrected, and the total; returns the total.
std::int64_t ortis_instability_report(int log_unit);

// The library's model (its state arrays and tables) released once every result and maximum
// is pulled, before the final files are assembled; its mesh stays for the mesh queries of
// those files. ortis_finalise releases both at the very end (a second release is harmless).
void ortis_release_solver();
void ortis_finalise();

// The maxima the library tracked, received into the mesh's fields at the end of the run.
void ortis_receive_tracked_maximums(int log_unit, int sgs_depth_method);

}  // namespace kivran::quadtree_coupling
