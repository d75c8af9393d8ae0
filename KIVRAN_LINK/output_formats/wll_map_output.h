#pragma once
// The 1D network's results on the map output: water-level lines (WLLs) drawn across the
// channels are mesh points, the strips between neighbouring lines mesh elements, appended
// after the 2D domains' points and elements of every map output dataset, in the XMDF file
// and the .dat file alike. Three actions: 1 computes the vertex results from the node and
// channel results, 2 appends the element activity flags, 3 the vertex values of one type.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "map_output/map_output_services.h"

namespace kivran::output_formats {

using map_output::WllMesh;
using map_output::WllResultSet;

// The channel quantity at a WLL between channel ends c1 and c2 (1-based; below 1 invalid).
double wll_channel_value(std::int32_t c1, std::int32_t c2, double fraction, std::span<const double> a);

// One element of the WLL mesh: 3 or 4 corners, each a WLL and a vertex (1-based).
struct WllElement {
  std::array<std::pair<int, int>, 4> corner{};
  int n = 3;
};
// The strips between neighbouring WLLs (1D domain by 1D domain; vertex by vertex with
// METHOD A, by the shorter diagonal otherwise), then the joining elements, in the order the
// mesh writer emits them.
std::vector<WllElement> wll_elements(const WllMesh& m);

// Action 1: vertex levels, depths, velocities (and times, energies) of every attached WLL;
// `level_range` takes each line's level.
void wll_compute(const WllResultSet& set, bool statistic, WllMesh& m, std::array<double, 2>& level_range);

// Action 2: the element flags of output type `map_type` into m.flag_buffer; their count.
std::int32_t wll_element_flags(int map_type, WllMesh& m);
// Action 2 written: to the .dat unit (1 or more) and as an activity portion of the XMDF
// dataset (1 or more) at `start`, which advances by the count.
void wll_write_flags(int map_type, int dat_unit, std::int32_t dataset, std::int32_t activity_step,
                     std::int32_t& start, WllMesh& m);

// One output type's values on the WLLs, as the mesh-point writer hands them on.
struct WllTypeCall {
  int map_type = 1;
  int dat_unit = -1;
  std::int32_t dataset = -1;
  std::int32_t step_id = 0;
  int kind = 0;                 // 0 temporal, 1 maximum, -1 minimum
  bool time_of_peak_level = false;  // the dataset is the time of the peak water level
  bool time_of_peak_velocity = false;  // ... of the peak velocity
};
// Action 3: the values into m.value_buffer, written to the .dat unit and as an XMDF portion
// at `start` (which advances); `lo` and `hi` take each value (vectors: their magnitude).
void xmdf_wll_values(const WllTypeCall& call, std::int32_t& start, float& lo, float& hi,
                     std::array<double, 2>& level_range, WllMesh& m);

// Picks the result set of `kind` and performs `action` (1, 2 or 3).
void xmdf_wll_action(int kind, int dat_unit, std::int32_t dataset, int action, int map_type,
                     std::int32_t& start_index, std::int32_t step_id, WllMesh& m);

}  // namespace kivran::output_formats
