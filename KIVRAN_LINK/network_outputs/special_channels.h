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
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

struct ListingCall;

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
  // Coefficient 1 before the set-up folds Cadj into it: what the listing shows as C (exc g).
  double given_c = 0.0;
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
  bool values_finished = false;  // finish_special_channel_values has run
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
  const ListingCall* listing = nullptr;  // set: the listing mode
  bool original = false;                 // the older routine, for STRUCTURE ROUTINE other than 2013
};

// The listing mode when `listing` is set, else counting or checking mode, by `counting`.
void list_channel_properties(SpecialChannelCall& call);

// The settings of a dam failure's operating control that its two listing rows show.
struct DamFailureRows {
  std::int32_t intact_type = 0, failed_type = 0;  // type codes of the intact and failed structure
  double intact_crest_offset = 0.0;
  double failed_top_width = 0.0, cd_failed = 0.0, cf_failed = 0.0, ex_failed = 0.0;
  double sa_failed = 0.0, sb_failed = 0.0;
};

// What the listing of the special channels reads. Nothing here is changed by it.
struct ListingCall {
  int unit = 0;  // the 1D text results file; nothing is written when it is not open
  std::span<network_reader::Channel1d> channels;
  std::span<const network_reader::Node1d> nodes;
  SpecialChannelTables* tables = nullptr;
  std::span<const std::int32_t> channel_output_order;  // channel at each position; empty: table order
  int channel_id_width = 12;
  double g = 9.81;
  std::string title;                                  // the 1D title, 80 characters
  std::span<const std::string> curve_names;           // pump and pit inlet curves, 1-based by index
  std::span<const DamFailureRows> dam_failures;       // by channel index, 1-based
  bool original = false;  // the older routine's listing: B bridges, W factors, culverts and Q pits
};

// The values that the weir, culvert and check-layer descriptions of the set-up used to leave
// behind when they were written: a weir-type coefficient folded with Cadj, a V-notch weir's
// coefficient and term from its angle, a culvert's full area over all its barrels, and the
// culvert value of C, I and R channels cleared. Made once; a second call changes nothing.
void finish_special_channel_values(SpecialChannelTables& tables, std::span<network_reader::Channel1d> channels);

// The special channel listing of the 1D text results file: the heading, bridges, weirs, dam
// failures, variable geometry, culverts, Q pits and pumps. Finishes the values first when
// that has not been done, so the run gets them whether or not the file is written.
void write_special_channel_listing(const ListingCall& call);

// The checking mode's view of the network's channels, and the adjust flags it set taken
// back into them.
std::vector<SpecialChannel> special_channel_views(std::span<const network_reader::Channel1d> channels);
void take_adjust_flags(std::span<const SpecialChannel> views, std::span<network_reader::Channel1d> channels);

// The older special-channel routine, used when the structure routines are not those of 2013:
// counting, reading (B bridges without a table get the default one; the first count that
// differs from its channels ends it) or listing, as `call` selects; the listing reads only.
void read_special_channels(SpecialChannelCall& call);

// Stage 1's use: no records, the bridge tables sized for at least three points, by the
// older routine (`original`) or by the channel property listing.
void count_special_channels(int log_unit, bool original, bool& error, std::int32_t& max_bridge_table_points);

}  // namespace kivran::network_outputs
