#pragma once
// The sizing pass over a domain's boundary control file: before any boundary array exists,
// counts the cells of every boundary type, the longest series of each, the distinct SA/RF
// names and the QT boundaries applied through HX cells, so that the full reader never
// stores more than was reserved. It stores no boundary.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_layer_walk.h"
#include "boundary_database/bc_settings_lines.h"

namespace kivran::boundary_database {

inline constexpr int kMaxScenarioDepth = 10;
inline constexpr std::size_t kHxCellCapacity = 1000000;
inline constexpr std::size_t kSaNameCapacity = 100000;

// The grid of the domain being sized (unpadded cells; i along the first index).
struct SizingGrid {
  int n_rows = 0, n_cols = 0;
  double x0 = 0, y0 = 0, angle = 0;  // radians
  double di = 1, dj = 1;             // cell sizes along i and j
  int offset_i = 0, offset_j = 0;    // of a nested domain: taken off MID/RowCol cells
};

struct SizingNode {
  double x = 0, y = 0;
  std::string connection;  // "----" for none
  int kind = 0;
};

struct SizingCall {
  int unit = 0;
  int log_unit = 0;
  int domain = 1;
  std::string folder;       // of the .kbc, for relative paths
  std::string domain_name;  // 12 characters in messages
  SizingGrid grid;
  std::vector<SizingNode> nodes;
  CellMethod method = CellMethod::kA;
  bool centre_to_centre = false;  // oblique boundary alignment
  bool line_cell_variant = false;
  bool debug_output = false;
  bool bc_regions = false;
  bool event_source_used = false;
  bool zero_before = false, zero_after = false;  // "BC Zero Flow": the zero points counted too
  double pit_offset = 0;
  bool sx_offset_by_node_kind = false;
  bool sx_offset_needs_p_flag = false;
  std::vector<std::string> scenarios;  // active names, blank when unused
  std::vector<std::string> events;
  std::size_t hx_capacity = kHxCellCapacity;
  std::size_t sa_capacity = kSaNameCapacity;
  // Accepts an unpadded node cell (reports it when it is outside); the default takes the
  // whole grid.
  std::function<bool(int i, int j, double x, double y)> cell_in_domain;
  bool stream_layer = false;  // in/out
};

struct SizingCounts {
  std::int32_t nht = 0, nhs = 0, nhq = 0, nqt = 0, nqc = 0, nvt = 0, nvc = 0, nwp = 0, nst = 0, nsh = 0,
               nsx = 0, nhx = 0, nvgt = 0;
  std::int32_t ht_series_max = 0, hs_series_max = 0, hq_series_max = 0, qt_series_max = 0, vt_series_max = 0,
               wt_series_max = 0, st_series_max = 0, sh_series_max = 0, vg_series_max = 0;
  std::int32_t hxqt_count = 0, hxqt_series_max = 0;
  std::int32_t sa_name_count = 0, sa_cells_max = 0, rf_name_count = 0;
  bool rf_layers = false, sa_rf_layers = false, global_rainfall_bc = false;
  std::int32_t pits_inside = 0, pits_outside = 0;
  std::int32_t nbc() const { return nht + nhs + nhq + nqt + nqc + nvt + nvc + nwp + nst + nsh + nsx + nhx + nvgt; }
};

// What the file sets that outlives one call: the QT-through-HX figures carried from domain
// to domain, and the settings the full reader sets again.
struct SizingState : BcFileSettings {
  std::int32_t hxqt_count = 0, hxqt_series_max = 0;
  void reset() { *this = SizingState{}; }
};
SizingState& sizing_state();

// A fixed-format record of a .kbc (a line without "==" whose first two characters are a
// record type): true, with the number of lines after it that hold its table (the times, then
// its value columns, eight numbers to a line) or, for flag F, the line that names its plot
// file. Passes that only scan the file step over those lines. False for any other line.
bool fixed_record_lines(const std::string& raw, std::int32_t& table_lines);

// One domain. Fatal faults end the run through the GIS exit.
void scan_bc_file(SizingCall& call, SizingCounts& counts);

// The header of the boundary counter rows the sizing pass and the reader print.
std::string bc_counter_header();

}  // namespace kivran::boundary_database
