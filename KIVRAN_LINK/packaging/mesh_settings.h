#pragma once
// What the output mesh asks of the run: each output zone's mesh style and whether its
// formats need the triangle stores, and the run-wide settings the mesh files carry, taken
// from the interpreted control file.

#include "packaging/mesh_writer.h"

namespace kivran::packaging {

MeshRunSettings mesh_run_settings_from_model();

}  // namespace kivran::packaging
