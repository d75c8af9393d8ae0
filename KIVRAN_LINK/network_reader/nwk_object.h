#pragma once
// One object of a 1d_nwk or 1d_pit layer as the network reader holds it while it turns the
// object into a channel: its vertices, label point and attributes in the network layout (a
// pit is rewritten into this layout), and the type flags decoded from its Type attribute.
// The reader reads every layer twice, counting then storing; the structure steps below run
// on this record in both passes and store into the channel table in the second.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::network_reader {

inline constexpr int kNwkMandatoryAttributes = 20;
inline constexpr int kPitMandatoryAttributes = 10;
inline constexpr int kNwkExtraAttributes = 10;
inline constexpr double kNwkInvertUnset = -99998.0;  // an invert below this is unset

// The attributes of the network layout, by position: 20 mandatory, then 10 extra.
struct NwkAttributes {
  std::string id;          // 1, 36 characters; blank only for pit points
  std::string type;        // 2, 8 characters, as read
  std::string ignore;      // 3, 1 character
  std::string ucs;         // 4, 1 character
  real len_or_ana = 0;     // 5
  real n_or_n_f = 0;       // 6
  real us_invert = 0;      // 7
  real ds_invert = 0;      // 8
  real form_loss = 0;      // 9
  std::string p_blockage;  // 10, 50 characters: a percent or a blockage category
  std::string inlet_type;  // 11, 256 characters
  std::string conn_2d;     // 12, 50 characters
  std::int32_t conn_no = 0;  // 13
  real width_or_dia = 0;     // 14
  real height_or_wf = 0;     // 15
  std::int32_t number_of = 0;  // 16
  real height_cont = 0;        // 17
  real width_cont = 0;         // 18
  real entry_loss = 0;         // 19
  real exit_loss = 0;          // 20
  std::string es1, es2;        // 21, 22 (read, not used by the reader)
  std::array<real, 8> en{};    // 23-30: eN1 .. eN8
};

// The current object. Messages about it are written at its label point.
struct NwkObject {
  std::vector<double> x, y;  // vertices, first upstream, last downstream
  double label_x = 0.0, label_y = 0.0;
  std::int32_t orientation = 0;
  double length = 0.0;          // the digitised length of a line
  bool point = false;           // a point object (a pit)
  std::int32_t layer_kind = 1;  // 1 network layer, 2 pit layer
  std::int32_t extra_count = 0;  // extra attributes read: 0 or 10
  bool from_pit_layer = false;
  NwkAttributes a;
  // What a pit layer's record adds beside the network layout.
  real pit_count = real(1);  // number of pits
  std::int32_t virtual_pipe_network = 0;
  // The layer file's folder: the matrix and variable-weir files a channel names are read
  // relative to it.
  std::string layer_folder;
};

// The type flags of the current object (decoded from the upper-cased Type text).
struct NwkTypeFlags {
  bool b = false, c = false, g = false, i = false, m = false, q = false, r = false, s = false;
  bool w = false;  // the letter W or any weir code
  bool v = false;  // W and the letter V
  bool pf = false, df = false;
  bool o = false;  // operated
  bool p = false;  // pump
  bool rg = false, sg = false, sp = false, bb = false;
  std::int32_t weir_code = 0;       // 12-20 for the weir labels, 0 for none
  std::int32_t gate_weir_code = 0;  // RG/SG: where the weir-token search ended, 21 for none
  bool weir_over_top = false;
  bool pump() const { return p && !pf; }   // the pump flag the checks use
  bool r_flag() const { return r || pf; }  // the R flag the checks use
};

// Removes the first occurrence of `token` (2 or 4 characters, trailing blanks ignored, case
// ignored) from the 8-character `type`, closing up and blank-filling; false when absent.
bool take_type_token(std::string& type, std::string token);

// The type flags of a Type text under a 1D defaults year (tokens of 2013 on looked for only
// from that year).
NwkTypeFlags decode_nwk_type(const std::string& type, std::int32_t defaults_year);

// The structure steps of one channel object.
// Both passes: the dimension checks of its type (ERRORs set `error` and reading goes on).
void check_structure_dimensions(const NwkObject& obj, const NwkTypeFlags& f, bool& error);
// Both passes: the blockage of a 1d_nwk object in percent (messages of stored data in the
// reading pass only).
real read_blockage(const NwkObject& obj, const NwkTypeFlags& f, bool reading_pass, bool& error);
// Counting pass: raises `largest_table` by the rows this object's structure or matrix table
// will need, and counts the tables to reserve.
void size_structure_tables(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t& largest_table,
                           bool& error);
// Reading pass: the structure data of channel `channel` (network_1d().channel(channel)):
// length, losses, slope, barrels, culvert and weir rows, structure section tables, cross-
// section and BG line assignment, matrices, ogee, operated and failure channels.
void store_structure_data(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel,
                          real blockage_percent, bool& error);
// Reading pass: the note of a weir with its own width that was given a section: CHECK 1156
// for a cross-section line's table, 1157 a processed-section file's, 1158 a link channel's,
// 1159 a ULMA river model file's.
void note_weir_section(const NwkObject& obj, const NwkTypeFlags& f, int number);

}  // namespace kivran::network_reader
