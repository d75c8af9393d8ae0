#pragma once
// write_map_output: the one routine through which every 2D map output of a run is made. It
// walks the output zones, the 2D domains and the map output type codes and has each
// zone's due formats written; between output times it keeps the running statistics.

#include "map_output/map_writers.h"

namespace kivran::map_output {

// `call.time` below -9e28 is an initialise-only call: the first-call set-up, nothing else.
void write_map_output(const MapCall& call);

// The output unit factor of every type for the run's output units mode (all 1.0 for mode 0).
void set_output_unit_factors();

// The working domain d's fields with the map output's own corner and velocity planes.
MapDomainInput map_domain_input(int d);

}  // namespace kivran::map_output
