#pragma once
// Run settings that the check-layer and template writers read: the run's GIS output
// format and extension, the check-file filter, the MapInfo settings of the direct
// .mif/.mid path, and the plain records of a 2D domain that the writers draw in.
// The control-file passes fill them before any layer is written; tests set them directly.

#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"

namespace kivran::gis_objects {

inline constexpr int kFormatMapInfo = 1;
inline constexpr int kFormatShapefile = 2;

struct OutputSettings {
  int gis_output_format = kFormatMapInfo;     // 1 MapInfo, 2 shapefile
  std::string gis_output_extension = ".mif";  // ".mif" or ".shp"
  void reset() { *this = OutputSettings{}; }
};
OutputSettings& output_settings();

// The check-file filter of the control file: true when the check file with the tag
// ("<1D_TO_2D>", "<WLLO>" ...) is to be written. Every check file is wanted until the
// control-file passes install their filter.
using CheckFileFilter = bool (*)(std::string_view tag, int record);
CheckFileFilter set_check_file_filter(CheckFileFilter fn);  // returns the previous one
CheckFileFilter& check_file_filter();
KIVRAN_SERVICE_HOOK(check_file_filter)
bool check_file_wanted(std::string_view tag, int record);

// MapInfo settings of layers that are written or read line by line outside the layer table.
inline constexpr int kMaxWorkspaceLayers = 1000;
struct MifRunSettings {
  std::string mi_projection;             // the "MI PROJECTION" CoordSys line; blank when none
  std::string mi_projection_normalised;  // its comparison form
  bool projection_check_error = true;
  bool save_date_check = false;
  bool save_date_error = false;
  std::string save_date_extension;       // "CHECK MI SAVE EXT"
  int workspace_unit = 0;                // MapInfo workspace of input layers; <= 0 none
  std::vector<std::string> workspace_layers;  // listed layers, paths without extension
  int log_unit = 0;
  std::string main_control_file;         // templates are looked for beside it
  void reset() { *this = MifRunSettings{}; }
};
MifRunSettings& mif_run_settings();

// Where a 2D grid lies in the world and its padded size. A point at grid position (p, q),
// measured in cells along the first and second grid index from the origin corner (padded
// position (2, 2)), lies at X = x0 + a*q - b*p, Y = y0 + a*p + b*q.
struct GridPlacement {
  double x0 = 0.0, y0 = 0.0;
  double angle = 0.0;       // orientation, radians
  double a = 1.0, b = 0.0;  // grid step components: a = cell_a*cos, b = cell_a*sin
  double cell_a = 1.0;      // cell width along the second index (j)
  double cell_b = 1.0;      // cell width along the first index (i)
  int nx = 0, ny = 0;       // padded rows (first index, leading dimension) and columns

  // World position of grid position (p, q). The order of the operations is fixed: every
  // caller gets the same bits for one point.
  double world_x(double p, double q) const { return (x0 - p * b) + q * a; }
  double world_y(double p, double q) const { return (p * a + y0) + q * b; }
};

// The current 2D domain as the writers use it.
struct DomainFrame : GridPlacement {
  int number = 1;      // current domain
  int n_domains = 1;
  std::string name;    // 12 characters in records
  int first_row = 1, last_row = 0, first_col = 1, last_col = 0;  // active window, padded
  double wet_dry_depth = 0.0;

  // Unpadded cell (i, j) lies in the active window.
  bool cell_in_window(int i, int j) const {
    return i + 2 >= first_row && i + 2 <= last_row && j + 2 >= first_col && j + 2 <= last_col;
  }
};

}  // namespace kivran::gis_objects
