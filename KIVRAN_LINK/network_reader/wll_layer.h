#pragma once
// Water level lines (WLLs) and WLL regions from the 1D WLL layers. One reader counts them in
// stage 1 (how many, and how many points the longest WLL splits into) and stores them in the
// set-up, so both walk the same objects under the same rules.

#include <cstdint>
#include <string>
#include <vector>

#include "gis_objects/wll_points.h"

namespace kivran::network_reader {

// A WLL region: at most four corners.
struct WllRegion {
  std::int32_t corners = 0;
  std::vector<double> x, y;
};

// The extent of the WLLs that split into points at their dMin.
struct WllExtent {
  double x_min = 9.0e29, y_min = 9.0e29, x_max = -9.0e29, y_max = -9.0e29;
  void widen(double x, double y);
  bool empty() const { return x_min > x_max; }
};

struct WllTables {
  // WLL i: its vertex count in n_points, its vertices in x and y, its dMin in point_value(i, 1).
  gis_objects::WllSet lines;
  std::int32_t total = 0;    // WLLs of the layers, as counted in stage 1
  std::int32_t running = 0;  // stored so far
  std::vector<WllRegion> regions;
  std::int32_t region_total = 0;
  WllExtent extent;  // run-wide, widened by the counting
  // Room for `wlls` WLLs of up to `max_points` points, and their totals.
  void size(std::int32_t wlls, std::int32_t max_points, std::int32_t layer_wlls, std::int32_t layer_regions);
  void reset() { *this = WllTables{}; }
};
WllTables& wll_tables();
// The WLLs of an external 1D scheme, read by the control-file passes; the run-wide extent
// stays in wll_tables().
WllTables& x1d_wll_tables();

struct WllCounts {
  std::int32_t wlls = 0, regions = 0;
  std::int32_t max_points = 3;  // of the longest WLL once split at its dMin
};

struct WllLayerCall {
  int log_unit = 0;
  std::string file;  // already joined to its control file's folder
  bool method_a = false;
  bool counting = false;
  WllCounts* counts = nullptr;  // counting only
  WllTables* tables = nullptr;  // reading: where the WLLs go (the network's own when null)
};
void read_wll_layer(WllLayerCall& call, bool& error);

// The points a Method B WLL splits into: max(n, 3) plus, per segment, the whole number of
// dMin steps in its length less a millimetre.
std::int32_t wll_point_count(const std::vector<double>& x, const std::vector<double>& y, double d_min);

// Automatic WLLs: the slots a channel line reserves (2n - 1 for n vertices, none for a line
// shorter than 2), each WLL of kAutomaticWllPoints points.
inline constexpr std::int32_t kAutomaticWllPoints = 5;
inline constexpr double kAutomaticWllMinLength = 2.0;
std::int32_t automatic_wll_slots(std::int32_t n_vertices, double length);
// The length along a polyline.
double polyline_length(const std::vector<double>& x, const std::vector<double>& y);

// The set-up's reading of one WLL layer.
void read_wll_layer_file(int log_unit, const std::string& file, bool method_a, bool& error);

}  // namespace kivran::network_reader
