#pragma once
// The 1D network's own water level lines in the output mesh, behind the 2D cells.

#include "packaging/mesh_writer.h"

namespace kivran::packaging {

// Joins each WLL of the model's own 1D network to the next downstream one with triangles.
// A network without WLLs adds nothing to the mesh; one with WLLs ends with ERROR 0090
// while their triangles are not built.
void write_own_wll_2dm(int log_unit, bool external, const MeshRunSettings& run, MeshWriterState& st);

}  // namespace kivran::packaging
