#pragma once
// Special channels: bridges, weir-type structures, culverts and variable-geometry channels,
// whose hydraulics need data beyond the channel record. Stage 1 only sizes the bridge tables;
// the network set-up counts them by kind, reads the old fixed-field records of the temporary
// control-channel file, gives bridges without a loss table a default one and checks that
// every special channel got its data.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::network_outputs {

struct SpecialChannel {
  std::string id;
  std::int32_t type_code = 0;  // index of the channel type letters
  std::string type_text;       // the type letters and flags as entered
  bool variable_geometry = false;
  bool adjust_flag = false;
  double form_loss = 0.0;
  std::vector<double> hw_level;  // the height-width table's levels, invert first
  double x = 0.0, y = 0.0;
};

struct BridgeEntry {
  std::int32_t channel = 0;
  std::int32_t n_points = 0;  // negative for an entry made without a table
  bool spline = false;
  double inverse_factor = 1.0, entrance_loss = 0.0, exit_loss = 0.0, deck_term = 0.0;
  std::vector<double> levels, losses;  // max_bridge_table_points rows
  std::vector<real> slope, c1, c2;
};
struct WeirEntry {
  std::int32_t channel = 0;
  std::array<double, 12> c{};
};
struct CulvertEntry {
  std::int32_t channel = 0;
  std::int32_t n_barrels = 1;
  std::array<double, 4> c{};  // height and width contraction, entrance loss, exit term
};
struct VgEntry {
  std::int32_t channel = 0;
  std::array<double, 8> v{};
};

struct SpecialChannelTables {
  std::vector<BridgeEntry> bridges;
  std::vector<WeirEntry> weirs;
  std::vector<CulvertEntry> culverts;
  std::vector<VgEntry> vgs;
  std::int32_t n_bridge_channels = 0, n_weir_channels = 0, n_culvert_channels = 0, n_vg_channels = 0;
  std::int32_t n_bridge_entries = 0, n_weir_entries = 0, n_culvert_entries = 0;
  std::int32_t max_bridge_table_points = 3;
  // An entry of max_bridge_table_points rows (1-based).
  BridgeEntry& bridge(std::int32_t e);
  WeirEntry& weir(std::int32_t e);
  CulvertEntry& culvert(std::int32_t e);
  VgEntry& vg(std::int32_t e);
};

struct SpecialChannelCall {
  int log_unit = 0;
  std::span<SpecialChannel> channels;
  SpecialChannelTables* tables = nullptr;
  bool temporary_file = false;  // the network reader wrote old fixed-field records
  int temporary_unit = 0;       // zeroed once the file is closed
  bool counting = false;
  bool error = false;
};

// Counting or checking mode, by `counting`.
void list_channel_properties(SpecialChannelCall& call);

// Stage 1's use: no records, the bridge tables sized for at least three points.
void count_special_channels(int log_unit, bool& error, std::int32_t& max_bridge_table_points);

}  // namespace kivran::network_outputs
