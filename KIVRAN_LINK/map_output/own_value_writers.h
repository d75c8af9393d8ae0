#pragma once
// The map output's own writers: the netCDF time axis and cell-centred values, the KMO values,
// and the end-of-run maxima and minima passes over the driver's zones, domains and per-domain
// writer.

#include <cstdint>
#include <span>

#include "map_output/final_output_writers.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {

void nc_add_time(NcRasterFile& file, double time);
void nc_cc_values(int type, const MapCall& call, const TimePass& pass, const MapDomainInput& in,
                  std::span<const std::uint8_t> mask, std::span<const float> value, std::span<const float> value_2);
void kmo_values(int type, const MapCall& call, const TimePass& pass, const MapDomainInput& in,
                std::span<const float> value, std::span<const float> value_2);
// The end-of-run call of the driver.
void final_outputs(const MapCall& call);
// The time of the end-of-run call in hand.
double final_call_time();

// The final passes' writers of this folder: what final_output_writers() holds from the start
// and after a reset (a test may replace any of them with a stand-in).
FinalOutputWriters own_final_output_writers();

}  // namespace kivran::map_output
