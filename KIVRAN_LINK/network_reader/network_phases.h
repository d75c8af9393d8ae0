#pragma once
// Phases of the 1D set-up that work on the finished tables: the initial-water-level pass
// frame and the count check, the network phase, the operating-control references, the
// reporting locations, the ID ordering and the self-snap check.

namespace kivran::network_reader {

void process_iwl_phase();          // phase 12
void process_network_phase();      // phase 13
void resolve_oc_references();      // phase 14
void process_reporting_locations();  // phase 15
void order_network_ids();          // phase 29
void check_self_snapping_channels();  // phase 30

}  // namespace kivran::network_reader
