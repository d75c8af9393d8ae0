#pragma once
// The restart file of a quadtree run: the model time, the step controller, the cell and
// face state with the tracked maxima and exceedance times, written so that a model loaded
// from it continues as the run that wrote it would have.

#include <cstddef>
#include <cstdint>

#include "kivran/real.h"

namespace kivran::ortis {

void save_restart_file(const char* name, std::size_t length, std::int32_t* error);
// Reads a file written by a model of the same mesh and switches, after pre-run; the counts
// receive the file's, time and dtStar the model's after the call; the elevations are taken
// only when loadZ is not 0.
void load_restart_file(const char* name, std::size_t length, std::int32_t* nCells, std::int32_t* nUFaces,
                       std::int32_t* nVFaces, real* time, real* dtStar, const std::int32_t* loadZ,
                       std::int32_t* error);

}  // namespace kivran::ortis
