#pragma once
// A ready-made sample lattice of the working grid, read from a ".xf4", ".xf8" or ".xft" file:
// a header that must match the grid and its sample frequency, then the lattice's rows. The
// samples that are not the file's null value go to the lattice list for the store.

#include <string>

namespace kivran::subgrid_preprocessing {

// Reads `file` (already absolute) into the lattice list, or ends the run.
void read_xf_sgs_zpts(const std::string& file, int log_unit);

}  // namespace kivran::subgrid_preprocessing
