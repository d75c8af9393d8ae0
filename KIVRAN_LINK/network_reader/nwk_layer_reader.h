#pragma once
// The reader of the 1D network and pit layers. Each layer is read twice through the same
// steps: while counting (set-up stage 1, into scratch tables of the stage-1 capacities) and
// while storing (set-up stage 3, into network_1d()). Both apply the same acceptance rules
// and give every channel and node the same index and name; only the storing reading writes
// the fields of the channels and nodes and the messages about stored data.

#include <cstdint>
#include <string>

#include "core/service_records.h"
#include "network_reader/network_tables.h"
#include "network_reader/nwk_object.h"

namespace kivran::network_reader {

struct NwkReadCall {
  int log_unit = 0;
  std::string file;             // the layer, its name resolved already
  std::int32_t layer_kind = 1;  // 1 network layer, 2 pit layer
  bool counting = true;
  bool points_only = false;     // the sweep for pit points once every line is known
  std::int32_t layer_number = 0;
};

// What the counting keeps for the sizing beside the tables.
struct NwkCounters {
  std::int32_t tables_to_reserve = 0;  // structure section tables
  std::int32_t largest_table = 0;      // rows of the largest section table so far
  std::int32_t max_vertices = 0;       // of one channel
  std::int32_t operated_count = 0;     // channels with O, PF or DF
  bool uses_storage = false;           // some channel uses its channel storage
  std::int32_t vpo_count = 0;          // virtual pipe outlets
  std::int32_t auto_wll_count = 0;     // automatic culvert WLL slots
  std::int32_t auto_wll_max_points = 0;
};

// The structure steps a channel object goes through, called through this table so that a
// program can stand them in while the reading itself is exercised. They start as the
// network reader's own.
struct NwkStructureSteps {
  void (*check_dimensions)(const NwkObject&, const NwkTypeFlags&, bool&) = &check_structure_dimensions;
  real (*blockage)(const NwkObject&, const NwkTypeFlags&, bool, bool&) = &read_blockage;
  void (*size_tables)(const NwkObject&, const NwkTypeFlags&, std::int32_t&, bool&) = &size_structure_tables;
  void (*store)(const NwkObject&, const NwkTypeFlags&, std::int32_t, real, bool&) = &store_structure_data;
};
NwkStructureSteps& nwk_structure_steps();
KIVRAN_SERVICES(nwk_structure_steps, check_dimensions, blockage, size_tables, store)

// One layer, one reading. `net` holds the nodes and channels read so far (with their counts
// read_node_count and channel_count, and their capacities), the connectors and, with the pit
// search, the channel ends; the reading adds to them. Value faults set `error`; capacity
// and file faults end the run.
void read_1d_element_data(const NwkReadCall& call, Network1d& net, NwkCounters& counters, bool& error);

// The ID by which channels are told apart: quotes and tabs removed, left-justified, trimmed,
// upper case.
std::string normalised_channel_id(std::string_view id);
// The ID a channel names a node by in the comparison of two channels meeting there: an ID of
// digits only by its value, any other by its upper-case text.
std::string comparable_channel_id(std::string_view id);

// The reader of the set-up's reading of the network layers.
void read_element_data_into_network(int log_unit, const std::string& file, bool second_reading, bool& error);

}  // namespace kivran::network_reader
