#pragma once
// The map output in the run: the stages' entry point of write_map_output, which hands the
// map output the run's settings and zones at its first call and each call's due formats,
// the working domain's fields of the classic scheme, and the grid writer over the model's
// output mesh.

namespace kivran::stages {

void install_map_output();

}  // namespace kivran::stages
