#pragma once
// The time-series netCDF file (_TS.nc): the 1D results at nodes, channels and structures,
// the 2D plot-output series and the reporting-location series on one time axis. Set-up
// creates the file with its dimensions, attributes and variables and writes the time axis
// and the names; the series are written whole at the end of the run.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_formats/ts_netcdf_names.h"

namespace kivran::output_formats {

inline constexpr int kTsNameLength = 32;
inline constexpr int kTsNotDefined = -1;

// One plot-output entry as the file sees it.
struct PoLocation {
  std::int32_t type = 0;  // plot-output type code
  bool skip = false;
  std::int32_t count = 0;  // cells or faces; entries below 1 are not written
  std::string name;        // the first 32 characters are written
  std::vector<double> series;  // one value per output time (needed by the final write only)
};

// A quadtree plot-output object: each of its type codes that a kind gathers is one location.
struct QtPoObject {
  std::string name;
  std::vector<std::int32_t> types;
  std::vector<std::vector<double>> series;  // [type index]: one value per output time
};

// The plot output of the run, domain after domain (or the quadtree objects).
struct TsPoInputs {
  bool quadtree = false;
  std::vector<std::vector<PoLocation>> domains;  // [domain - 1]
  std::vector<QtPoObject> objects;
};

// The module state of the run's one file.
struct TsNcFile {
  int ncid = 0;
  int dim_time = kTsNotDefined, dim_char = kTsNotDefined, dim_node = kTsNotDefined,
      dim_channel = kTsNotDefined, dim_structure = kTsNotDefined, dim_loss = kTsNotDefined,
      dim_regime = kTsNotDefined;
  std::array<int, kTsRlTypes + 1> dim_rl{};
  std::array<int, kTs2dKinds + 1> dim_po{};
  int var_time = kTsNotDefined, var_node_names = kTsNotDefined, var_channel_names = kTsNotDefined,
      var_loss_names = kTsNotDefined;
  std::array<int, kTs1dKinds + 1> var_1d{};
  std::array<int, kTs2dKinds + 1> var_2d{}, var_2d_names{};
  std::array<int, kTsRlTypes + 1> var_rl{}, var_rl_names{};
  std::int32_t n_times = 0;
  std::int32_t n_nodes = 0, n_channels = 0, n_structures = 0;  // from the 1D set-up
  std::string file_name;
  std::string time_unit = "hours";  // "hours", "minutes" or "days"
  std::string reference_time;       // 40 characters; blank: none
  float fill_value = -99999.0f;
  void reset();
};
TsNcFile& ts_nc_file();

// 1 when the text holds "CSV", else 2 for "JOF", else 3 for "NC", else 0.
int ts_format_keyword(std::string_view text);
// The 1D kind flags of the three format records from their type lists and the time-series
// output selection's tags.
void set_ts_output_flags();

// The locations of each 2D kind; a kind with any becomes active.
void ts_nc_count_po(const TsPoInputs& po);
// Creates the file (netCDF-4, replacing one of the same name) with its dimensions,
// attributes and variables.
void ts_nc_create(int log_unit, std::int32_t rl_points, std::int32_t rl_lines, std::int32_t rl_regions,
                  std::string_view simulation_name, std::string_view build_text, int deflate_level,
                  std::span<const std::int32_t> channel_element_codes);
// The time axis from the series' start (hours) and interval (seconds); the file is flushed.
void ts_nc_write_time(int log_unit, double start_hours, double interval_s);
// The node and channel names (IDs cut to 32 characters), where their variables exist.
void ts_nc_write_1d_names(std::span<const std::string> node_ids, std::span<const std::string> channel_ids);
// The name variable of every active 2D kind.
void ts_nc_write_names(const TsPoInputs& po);
// The series of every active 2D kind.
void ts_nc_write_final(const TsPoInputs& po);
// Closes the file.
void ts_nc_close();

// Whole-variable writers. Real: n_locations rows of n_times values, time fastest. Text:
// n texts, each cut or blank-padded to `width`. Three-dimensional text: n2 x n1 texts.
void ts_nc_put_real(int ncid, int varid, std::size_t n_times, std::size_t n_locations, std::span<const float> data,
                    std::string_view label);
void ts_nc_put_text(int ncid, int varid, std::size_t width, std::span<const std::string> texts, std::string_view label);
void ts_nc_put_text3(int ncid, int varid, std::size_t width, std::size_t n1, std::size_t n2,
                     std::span<const std::string> texts, std::string_view label);

}  // namespace kivran::output_formats
