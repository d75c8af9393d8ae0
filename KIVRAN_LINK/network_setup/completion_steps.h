#pragma once
// The steps of the 1D set-up's completion stage: the bed-level checks, the structure groups
// and primary channels of this folder, and the section-table checks, the special-channel
// reading and listing and the network check layers of the 1D outputs. A step reached without
// its body ends the run with ERROR 0090, except the network check layers, which only draw
// what the run already holds and are passed over when missing.

#include <cstdint>
#include <string>

#include "core/service_records.h"
#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// Column-heading labels of the run's units: "(m)", "(m/s)", "(m2)" in metric runs.
struct UnitLabels {
  std::string length_label = "(m)";
  std::string velocity_label = "(m/s)";
  std::string area_label = "(m2)";
};

struct CompletionSteps {
  // Pit entries against the channel beds at their nodes (1 .. n_nodes) and pits connected
  // as they may be; `error` is raised on an ERROR, and the stage stops the run after it.
  void (*check_pit_levels)(network_reader::Network1d& net, std::int32_t n_nodes, int log_unit,
                           bool& error) = nullptr;
  // Node beds against the channel inverts at every channel end; `error` as above.
  void (*check_node_levels)(network_reader::Network1d& net, std::int32_t n_nodes, int log_unit,
                            bool& error) = nullptr;
  // Structures joining the same two nodes gathered into groups; their number kept.
  void (*setup_structure_groups)(network_reader::Network1d& net, int log_unit,
                                 std::int32_t& group_count) = nullptr;
  // Every channel's primary upstream and downstream channel.
  void (*set_primary_channels)(network_reader::Network1d& net, int log_unit) = nullptr;
  // Structures against the beds of their primary channels, weir heights not given filled.
  void (*check_structure_inverts)(network_reader::Network1d& net, int log_unit) = nullptr;
  // Channel (node_mode false) or node storage (true) tables checked and listed; each
  // channel's flow area at the top of its section into culvert_full_area.
  void (*check_section_tables)(network_reader::Network1d& net, bool node_mode, const UnitLabels& labels,
                               int log_unit) = nullptr;
  // Channel properties listed under the 2013 structure routines; `error` raised on an ERROR.
  void (*list_channel_properties)(network_reader::Network1d& net, int log_unit, bool& error) = nullptr;
  // Special channels read from the temporary file and listed; `error` raised on an ERROR.
  void (*read_special_channels)(network_reader::Network1d& net, int log_unit, bool& error) = nullptr;
  // Network check layers, told whether the stage found an error.
  void (*write_nwk_check_layers)(network_reader::Network1d& net, int log_unit, bool stage_error) = nullptr;
  // Back to this folder's own checks (the first five), the 1D outputs' steps unset.
  void reset();
};
// The completion stage's steps: this folder's own checks from the start (a test may stand in
// for any); the listings, section tables and check layers of the 1D outputs installed at
// start-up.
CompletionSteps& completion_steps();
KIVRAN_SERVICES(completion_steps, check_pit_levels, check_node_levels, setup_structure_groups,
                set_primary_channels, check_structure_inverts, check_section_tables, list_channel_properties,
                read_special_channels, write_nwk_check_layers)

}  // namespace kivran::network_setup
