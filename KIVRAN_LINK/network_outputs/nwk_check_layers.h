#pragma once
// The 1D network as the set-up understood it, as check layers: channels (nwk_C), nodes
// (nwk_N), initial levels (iwl), node and channel-end inverts, hydraulic properties at the
// top of each section (hydprop), manholes (mhc) and pits (pit_A); and the 1D nodes and
// channels added to the plot-output layers and list when the set-up has opened them.
// Everything is read; nothing of the network changes.

#include <cstdint>
#include <span>
#include <string>

#include "network_outputs/special_channels.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

// A node's manhole as the layers show it, from its manhole record: integers 1 and 2 are the
// shape (-1 rectangular, -2 circular, -3 junction) and the loss approach (0 or -1 none, 1 FX,
// 2 EN, 3 MW); reals 1 to 7 are K fixed, Km, K bend maximum, flow width, flow length, soffit
// and surface area.
struct ManholeView {
  std::int32_t shape = 0, loss_approach = 0;
  double k_fixed = 0.0, km = 0.0, k_bend_max = 0.0, flow_width = 0.0, flow_length = 0.0;
  double soffit = 0.0, surface_area = 0.0;
  bool present() const { return loss_approach > 0; }
};
ManholeView manhole_of(const network_reader::Node1d& node);

struct VirtualPipeRecord {
  std::int32_t network_id = 0;
  double max_flow = 0.0, surcharge_index = 0.0, flow_factor = 0.0;
};

struct NwkCheckLayersCall {
  int log_unit = 0;
  bool wanted = true;  // 1D check files are wanted, or the output approach is not PRE 2016
  std::span<const network_reader::Node1d> nodes;
  std::span<const network_reader::Channel1d> channels;
  const SpecialChannelTables* tables = nullptr;
  std::span<const VirtualPipeRecord> virtual_pipes;       // by vp_index, 1-based
  std::span<const network_reader::NwkLineEnds> connectors;
  std::span<const std::int32_t> node_output_order, channel_output_order;  // empty: table order
  std::span<const std::string> curve_names;               // 1-based by curve_index
  double g = 9.81;
  bool manholes_read = false;
  std::string check_prefix;
  std::string gis_extension = ".mif";
  // The set-up's plot-output point and line layers and list file; 0 when not open.
  int plot_point_layer = 0, plot_line_layer = 0, plot_list_unit = 0;
};

void write_nwk_check_layers(const NwkCheckLayersCall& call);

}  // namespace kivran::network_outputs
