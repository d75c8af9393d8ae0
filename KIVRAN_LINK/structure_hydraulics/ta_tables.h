#pragma once
// The csv tables that 1d_ta objects point at: cross-section profiles (XZ), section property
// tables (CS, HW), bridge and loss tables (BG, LC) and nodal area tables (NA). One reader
// serves the network reader's table links and nodal areas and the element reader's channel
// tables: it checks the object's attributes, finds the columns, reads the rows (from a
// binary cache beside the csv while that is current), and derives what the file leaves out.
// A sizing call only counts rows; a reading call fills the table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::structure_hydraulics {

inline constexpr int kTaWorkRows = 10000;  // rows a cache can hold
inline constexpr std::int32_t kTaCacheKind = 201;
inline constexpr std::int32_t kTaCacheVersion = 1;

// What the reader takes from the run.
struct TaSettings {
  int log_unit = 0;                    // the 1D log
  bool xf_cache_on = false;            // keep and use binary caches of the csv tables
  std::string xf_name_tag;             // the run's cache name tag
  bool detailed_messages = true;       // the progress lines of each table
  bool floor_widths = true;            // CS/HW widths raised to 0.001 (off for pre-2011 defaults)
  bool effective_area_default = true;  // the 1D "FLOW AREA" choice for XZ without E or T
  bool stop_on_no_rows = true;         // a csv without a single data row ends the run
};

// One 1d_ta object.
struct TaObject {
  std::string source;      // the csv, already joined to the control file's folder
  std::string attributes;  // Type, Flags, Column_1..6, Z_Increment, Z_Maximum, Skew
  std::string id = "UNKNOWN";
  bool is_line = true;
  bool is_section = false;  // a section's table ("Section"), else a channel's ("Channel")
  double x = -99999.0, y = -99999.0;
  bool sizing = false;
  std::int32_t max_xz_points = 0;
  std::string channel_type;  // handed to the conveyance check
  real xs_argument = real(-1);  // handed to the section processing
};

// What a call returns; element 1 of every column at index 0.
struct TaTable {
  bool bg_lc = false, cs_hw = false, na = false, fifth = false, xz = false;
  std::string type, flags, labels[6];
  real z_increment = 0, z_maximum = 0;
  double skew = 0.0, skew_factor = 1.0;
  std::string type_flags_label;  // e.g. "XZNP", "CSA"
  std::string kind_word;         // "Node", "Section" or "Channel"
  std::string columns_text;      // the csv columns of the slots in use, "1,2,3"
  bool slot_used[6] = {true, true, false, false, false, false};
  char slot_letter[6] = {' ', ' ', ' ', ' ', ' ', ' '};
  int column[6] = {1, 2, 3, 4, 5, 6};
  bool effective_area = true;  // E / T / the run's default
  bool m_flag = false, n_flag = false, r_flag = false;
  // XZ points.
  std::vector<real> offset, xz_elevation, resistance, position;
  std::int32_t xz_count = 0;
  bool zero_resistance = false, bad_position = false;
  // Two-column and property tables.
  std::vector<real> elevation, width, flow_width, area, perimeter, resistance_factor;
  std::int32_t rows = 0;
  std::string supplied;  // letters of the property columns the file gave: A, P, F or N
  real manning_n = 0;    // the base n, in and out
  real bed_level = 0;    // from the section processing
  bool from_cache = false;
};

// The section processing and the conveyance check live with the section hydraulics; they
// are reached through these entry points, installed at start-up.
// The section processing and the conveyance check of this folder, which the services hold
// unless a caller puts others in their place.
void ta_process_xs(const TaObject& obj, TaTable& table, std::string_view name, bool& error);
void ta_check_conveyance(const TaObject& obj, const TaTable& table, std::string_view description, bool& error);

struct TaSectionServices {
  // Turns the XZ points into the property columns (name: the kind word and the ID).
  void (*process_xs)(const TaObject& obj, TaTable& table, std::string_view name, bool& error) = &ta_process_xs;
  void (*check_conveyance)(const TaObject& obj, const TaTable& table, std::string_view description,
                           bool& error) = &ta_check_conveyance;
  void reset() { *this = TaSectionServices{}; }
};
TaSectionServices& ta_section_services();
KIVRAN_SERVICES(ta_section_services, process_xs, check_conveyance)

// Caches found unusable in this run are not offered again.
struct TaCacheState {
  std::vector<std::string> rejected;
  void reset() { *this = TaCacheState{}; }
};
TaCacheState& ta_cache_state();

// Reads one table for one object; `error` is set on every input error, never cleared.
void read_1d_ta_tables(const TaObject& obj, const TaSettings& settings, TaTable& table, bool& error);

}  // namespace kivran::structure_hydraulics
