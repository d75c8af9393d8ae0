#pragma once
// The KMO files of the whole model from the map output's fields: the classic scheme's cells
// handed over as they stand, an external solver's values and the end-of-run statistics as
// the derived grids of a type with a status per cell of the output window.

#include <cstdint>
#include <span>

#include "map_output/map_state.h"

namespace kivran::map_output {

// One type at an output time, for the working domain.
void write_kmo_output_time(int type, double time, const MapDomainInput& in, std::span<const float> value,
                           std::span<const float> value_2);
// One type of a final pass from its derived grids and wet mask (1 wet: has a value).
void write_kmo_statistic(int type, double time, const MapDomainInput& in, std::span<const std::uint8_t> mask,
                         std::span<const float> value, std::span<const float> value_2);
// The classic scheme's cells of a type in the final minima call.
void write_kmo_final_cells(int type, double time, const MapDomainInput& in);

}  // namespace kivran::map_output
