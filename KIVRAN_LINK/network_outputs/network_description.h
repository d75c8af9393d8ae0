#pragma once
// The finished 1D network described for results viewers and for the reader of the text
// results file: the channel and node information files beside the time series, the
// channel, primary-channel and node tables of the .jof, and the references to the 1D
// result files (a block of the plot control file, or a 1D info file of its own).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

// What a channel shows in both descriptions, from its section table and stored terms.
struct ChannelDerived {
  double us_invert = 0, ds_invert = 0;
  std::array<double, 4> obverts{};  // LBUS, RBUS, LBDS, RBDS
  double form_loss = 0;
  double blockage = 0;  // percent
};
ChannelDerived channel_derived(const network_reader::Channel1d& ch, double gravity);

// An ID right-aligned in `width` characters, or its first `width` characters.
std::string id_field(std::string_view id, int width);

struct DescriptionCall {
  network_reader::Network1d* net = nullptr;
  std::span<const std::int32_t> channel_order, node_order;  // numbers in output order
  std::int32_t channel_count = 0, reported_nodes = 0;
  int jof_unit = 0;         // the text results file, 0 when none
  int lc = 12, ln = 12;     // channel and node ID widths of its tables
  double gravity = 9.81;
  bool pre_2007_07 = false;  // an unset invert is a WARNING only
  std::span<const std::int32_t> bc_kind;  // per node: 1 head, 2 flow (empty: none)
  std::string title;                      // 80 characters
  std::string length_label = "(m)";
};

// The largest trimmed channel and node ID lengths, never below 12.
void full_id_widths(const network_reader::Network1d& net, std::int32_t n_channels, std::int32_t n_nodes, int& lc,
                    int& ln);

// Every channel in order: its type upper-cased, its row of the results file's channel table
// (heading first) and of the channel information file (`csv_unit`, 0 for none), and the
// unset-invert check, which raises `error` as an ERROR.
void write_channel_pass(const DescriptionCall& call, int csv_unit, bool& error);
// The channel information file's first line.
inline constexpr std::string_view kChannelInfoHeader =
    "No,Channel,US Node,DS Node,US Channel,DS Channel,Flags,Length,Form Loss,n or Cd,pSlope,US Invert,DS Invert,"
    "LBUS Obvert,RBUS Obvert,LBDS Obvert,RBDS Obvert,pBlockage";
inline constexpr std::string_view kNodeInfoHeader = "No,Node,Bed Level,Top Level,nChannels,Channels";
// The primary upstream and downstream channel of every channel that is not a pit.
void write_primary_table(const DescriptionCall& call);
// The node information file's rows (`csv_unit`, 0 for none) and the node table.
void write_node_pass(const DescriptionCall& call, int csv_unit);

struct ReferenceCall {
  int kpc_unit = 0;         // the plot control file, open when positive
  std::string plot_folder;  // its folder, ending in a separator
  std::string run_name, output_base;
  bool ts_csv = true, ts_2013 = true, link_nodes_only = false, us_units = false;
  bool type_e = false, type_a = false;  // energy levels and flow areas are written
  std::int32_t reported_nodes = 0, channels = 0;
  std::array<std::int32_t, 3> rl_counts{};  // reporting-location points, lines, regions
};
// Writes the references and sets `csv_prefix` (folder and name of the 1D CSV files); false
// when neither a plot control file nor an info file takes them (prefix unchanged).
bool write_result_references(const ReferenceCall& call, std::string& csv_prefix);

}  // namespace kivran::network_outputs
