#pragma once
// What the sizing scans count of each domain and of the whole model.

#include <array>
#include <cstdint>
#include <string>

#include "run_state/workspace.h"

namespace kivran::run_state {

inline constexpr int kMaxObjectLayers = 20;
inline constexpr int kMaxRoutes = 10000;

struct DomainCounts {
  std::int32_t variable_z_zpt_count = 0, fc_side_count = 0, layered_fc_side_count = 0, sgs_zshape_zpt_count = 0;
  std::int32_t po_location_count = 0, lp_segment_count = 0, max_lp_segment_cells = 1;
  std::int32_t po_line_count = 0, max_po_object_cells = 1, max_po_line_cells = 1;
  bool stream = false;
  bool wind_wave = false;
  // The boundary file reads rainfall layers (not source-area ones), or a global rainfall
  // boundary: either may need rainfall values per cell.
  bool rainfall_layers = false, global_rainfall = false;
  BcSizeRecord bc;
};

// Run-wide results of the scans, gathered over all domains.
struct ScanRunState {
  std::int32_t route_count = 0;
  std::int64_t route_cell_total = 0, max_route_cells = 0;
  std::int32_t max_route_cutoff_values = 0;
  std::int32_t object_layer_count = 0;
  std::int64_t object_record_total = 0;
  std::array<std::string, kMaxObjectLayers> object_layer_files{};
  std::array<std::int64_t, kMaxObjectLayers> object_layer_first{}, object_layer_total{};
  std::int32_t max_bc_table_length = 2;
  bool sa_inputs_present = false;
  bool wind_wave_bcs_present = false;
  bool time_series_output = false;
  void reset() { *this = ScanRunState{}; }
};
ScanRunState& scan_run_state();

}  // namespace kivran::run_state
