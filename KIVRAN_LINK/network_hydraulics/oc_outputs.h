#pragma once
// The state of every operating control at the 1D output times: one record of the result
// store holds, for each controlled channel in output order, its state code, the values of its
// control's variables and the geometry the control sets (the columns of the operating-control
// results file, which reads the record back in the same order).

#include <cstdint>
#include <span>

#include "network_reader/operating_controls.h"
#include "network_reader/results_1d.h"

namespace kivran::network_hydraulics {

// The values a control stores after its state and variables: weir height and width; the
// gate opening of a sluice, spillway or prescribed-flow channel; a culvert's gate height
// (vertical gates) or width (horizontal gates); nothing for a pump; a pipe's orifice diameter,
// or height and width; a breach's depth, top width, bottom width, intact and failed
// fractions. -1 for a kind that has no record.
std::int32_t oc_geometry_count(const network_reader::OperatingControl& d);

// Values per record over the listed channels; `control_of_channel`[c - 1] is channel c's
// control (0 for none).
std::int32_t oc_record_length(std::span<const std::int32_t> control_of_channel,
                              std::span<const std::int32_t> channels);

// Sizes the store's operating-control series for the run: the count of definitions and the
// record length over the channels in output order.
void start_oc_results(std::span<const std::int32_t> control_of_channel, network_reader::Results1d& out);

// Writes record `record` (1-based) of the operating-control series for the listed channels.
// A control of a kind that has no record ends the run.
void OC_store_output(std::span<const std::int32_t> control_of_channel, std::span<const std::int32_t> channels,
                     std::int32_t record, network_reader::Results1d& out);

}  // namespace kivran::network_hydraulics
