#pragma once
// The names of the GUX .dat map output datasets: each type's code and the 40-character
// dataset name. The bytes of the files are written by core/gux_dat_file, which the
// morphology module's bed-change file shares: the header and each time step's head and
// activity flags (the map-output driver), the values (the mesh-point writers and the 1D
// water-level lines) and the end card (end of run).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/gux_dat_file.h"

namespace kivran::map_output {

using core::kDatEndCard;
using core::kDatNameLength;
using core::kDatStepCard;

// The 4-character code of a type in the dataset name ("h", "Dep", "Vel", ...); blank past 100.
std::string dat_type_code(int type);
// Types 3, 4, 16 and 56 are vector datasets.
bool dat_type_is_vector(int type);
// The 40-character dataset name: the code padded to 4 (a hazard's 8-character label in its
// place), a blank, the simulation name; cut or padded to 40.
std::string dat_dataset_name(std::string_view code, std::string_view simulation);

// The bytes of the file, which every writer of a .dat file shares.
using core::flush_map_unit;
using core::write_dat_end;
using core::write_dat_flags;
using core::write_dat_header;
using core::write_dat_step_head;
using core::write_dat_values;
using core::write_map_bytes;

}  // namespace kivran::map_output
