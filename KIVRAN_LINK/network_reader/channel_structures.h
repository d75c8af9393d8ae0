#pragma once
// The structure data a channel object leaves behind: the culvert and weir parameter rows,
// the flow and area matrices of M and QO channels, the time tables of variable weirs and the
// private operating-control copies of operated, pipe-failure and breach channels. The network
// layer reader fills them in its reading pass (its counting pass only sizes them); the
// structure flow terms and the 1D time step read them for the rest of the run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "core/numbers.h"
#include "kivran/real.h"
#include "network_reader/network_tables.h"
#include "network_reader/nwk_object.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::network_reader {

inline constexpr int kWeirParameters = 12;
inline constexpr int kMaxOperatedChannels = 1000;
inline constexpr double kStructureZero = 0.0001;  // a structure dimension below this is zero
inline constexpr double kVariableWeirNotTriggered = 9e29;

// One culvert (C, R or I) channel's coefficients.
struct CulvertParameterRow {
  std::int32_t channel = 0;
  std::int32_t barrels = 1;
  real height_contraction = 0, width_contraction = 0;
  real entry_loss = 0;
  real exit_factor = 0;  // 1 - Exit_Loss
};

// One weir-like (W, RG, SG, SP, DF) channel's twelve values. Elements count from 1:
// 1 coefficient, 2 height factor, 4 width factor (exponent), 5 weir height, 6 ogee design
// head, 7 and 8 side coefficients a and b, 9 weir code; 3 and 10-12 the operated values.
struct WeirParameterRow {
  std::int32_t channel = 0;
  std::array<real, kWeirParameters> e{};
  real& at(int k) { return core::at1(e, k); }
  real at(int k) const { return core::at1(e, k); }
};

// An M channel's flow against its two end depths, or a QO channel's flow against the
// upstream head (rows) and the opening (columns); the areas beside the flows.
struct FlowMatrix {
  std::int32_t channel = 0;
  std::string type;  // "M" or "QO"
  real multiplier = 1;
  real crest = 0;
  std::vector<real> y1;              // columns
  std::vector<real> y2;              // rows
  std::vector<std::vector<real>> q;  // q[r - 1][c - 1]
  std::vector<std::vector<real>> area;
  std::int32_t rows() const { return static_cast<std::int32_t>(y2.size()); }
  std::int32_t cols() const { return static_cast<std::int32_t>(y1.size()); }
};

// A weir whose bed moves with time once the upstream level passes its trigger.
struct VariableWeir {
  std::int32_t channel = 0;
  real crest = 0;
  real trigger_level = 0;
  double trigger_time = kVariableWeirNotTriggered;
  std::vector<std::array<real, 4>> rows;  // time, bed level, bed width, side slope
};

// The private copy of an operating-control definition that one channel runs on.
struct OperatedChannel {
  std::int32_t channel = 0;
  OperatingControl control;
};

struct StructureTables {
  std::vector<CulvertParameterRow> culverts;
  std::vector<WeirParameterRow> weirs;
  std::vector<FlowMatrix> matrices;
  std::vector<VariableWeir> variable_weirs;
  std::vector<OperatedChannel> operated;
  // What the counting pass found, to size the reading pass's tables.
  std::int32_t matrix_channels_counted = 0;
  std::int32_t largest_matrix_rows = 0, largest_matrix_cols = 0, largest_matrix = 0;
  std::int32_t largest_variable_weir = 0;
  std::int32_t operated_counted = 0;
  // A channel read again under its ID finds its rows again (0 when it has none).
  std::int32_t culvert_row_of(std::int32_t channel) const;
  std::int32_t weir_row_of(std::int32_t channel) const;
  CulvertParameterRow& culvert(std::int32_t k) { return core::at1(culverts, k); }
  WeirParameterRow& weir(std::int32_t k) { return core::at1(weirs, k); }
  void reset() { *this = StructureTables{}; }
};
StructureTables& structure_tables();

// The table-link lines a channel took (entries of table_links()): its midway, upstream-end
// and downstream-end cross-section lines and its BG line (0 for none), its section (a line's
// table; negative: interpolated from its midway line), and the end sections of a channel
// interpolated between its ends.
struct ChannelSectionLines {
  std::int32_t midway = 0, upstream = 0, downstream = 0, bg = 0;
  std::int32_t section = 0;
  std::int32_t upstream_section = 0, downstream_section = 0;
  std::array<real, 2> upstream_values{}, downstream_values{};
};

// A bridge channel's tables.
struct BridgeEntry {
  std::int32_t channel = 0;
  structure_hydraulics::TaTable bg, lc;
  bool lc_present = false;
};

struct SectionLines {
  std::vector<ChannelSectionLines> channels;  // by channel index, grown on use
  std::vector<BridgeEntry> bridges;
  std::int32_t bridge_channels_counted = 0;  // the bridges of the counting pass
  ChannelSectionLines& of(std::int32_t channel);
  void reset() { *this = SectionLines{}; }
};
SectionLines& section_lines();

// The cross-section and BG lines of table_links() that meet channel `channel`, chosen by
// priority (the number of their table layer) and bound to it, with the bridge tables of a B
// or BB channel (reading pass).
void assign_section_lines(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool& error);

// What the structure steps take from higher folders: the blockage matrix's unblocked fraction
// of a culvert (from its pBlockage text and record). Installed at start-up; ERROR 0090 while
// missing.
struct StructureServices {
  real (*set_culvert_blockage)(const std::string& p_blockage, const NwkObject& obj) = nullptr;
  void reset() { *this = StructureServices{}; }
};
StructureServices& structure_services();
KIVRAN_SERVICES(structure_services, set_culvert_blockage)

// The automatic weir channel over a culvert or bridge: channel `weir` (the structure's
// index + 1, whose ID, type, nodes and storage flag the reader has set) completed from the
// structure channel `structure` once that has its section table, and from the object's eN1 to
// eN4. Writes its length, orientation, label point, four vertices, section rows, the
// unblocked fraction over the first eN3 of height, and `crest`, the level of its first row,
// which is both its inverts. The layer reader calls it after the structure's own data.
void complete_weir_over_top(Network1d& net, const NwkObject& obj, const NwkTypeFlags& f, std::int32_t structure,
                            std::int32_t weir, bool& error);

// The section table a channel's own attributes or an outside source gave it (hw_level with
// its widths and areas) made its section, whose flags (the section source) are the table's
// code: "ORIG" stays only on channels whose section is still to come from cross-sections.
// Nothing changes for a channel without such rows.
void take_own_section(Channel1d& ch);

// The two area multipliers of a structure, u1 and u2: rows 1 and 2 of its flow-width column
// (its width and its number of like units) as the structure store keeps them in
// `width_multiplier` and `n_units`; for one not given 1 and its number of barrels.
std::array<real, 2> area_multipliers(const Channel1d& ch);

// The ogee coefficient of a WO weir row (element 1 holds Height_Cont on entry), with its
// note at the object.
void ogee_weir_coefficient(const NwkObject& obj, WeirParameterRow& row, bool& error);

// M and QO channels' matrix files and variable weirs' time tables, in either pass. The
// counting pass records the largest sizes; the reading pass stores, checks and lists them.
void read_flow_matrix(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool reading_pass);
void read_variable_weir(const NwkObject& obj, std::int32_t channel, bool reading_pass);

// Binds an O, PF or DF channel to a private copy of its operating-control definition.
void bind_operating_control(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool& error);

}  // namespace kivran::network_reader
