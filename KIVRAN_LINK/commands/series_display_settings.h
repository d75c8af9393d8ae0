#pragma once
// Run settings: time-series, CSV and mass-balance output; screen and log display, plot
// output, automatic termination. The time-series interval itself lives with the other output
// times in OutputTimingSettings.

#include <cstdint>
#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

// Units of the time column of CSV files.
enum CsvTimeUnit : std::int32_t {
  kCsvDays = 0,
  kCsvHours = 1,
  kCsvSeconds = 2,
  kCsvMinutes = 3,
};

// A CSV file with this many columns is never split.
inline constexpr std::int32_t kCsvColumnsUnlimited = 2147483645;

struct SeriesDisplaySettings {
  // ---- time series (plot output) and CSV files ----
  bool time_series_output_format_given = false;
  bool time_series_output_csv = false;
  bool time_series_output_jof = false;
  bool time_series_output_nc = false;
  bool time_series_output_2013 = true;  // false: the older layout
  std::int32_t time_series_null_mode = 0;  // 0 dry cells report their elevation, 1 the null value
  real time_series_null_value = real(-99999.0);
  std::int32_t csv_time_unit = kCsvHours;
  bool csv_header_single_line = false;
  std::int32_t csv_maximum_number_columns = kCsvColumnsUnlimited;
  real excel_start_date = real(0.0);  // days from 1900

  // ---- mass balance ----
  std::int32_t mass_balance_corrector_iterations = 1;
  real mass_balance_corrector_limit = real(0.01);  // length
  real mass_balance_corrector_factor = real(1.0);
  bool mass_balance_corrector = false;
  bool wave_front_method_b = true;  // false: Method A
  real c2wf = real(1.0);
  // Build defaults: the command reset leaves these two alone.
  real mass_balance_output_interval = real(-1.0);  // seconds; -1 until the end stage completes it
  bool mass_balance_output = true;

  // ---- display ----
  bool display_water_level = false;
  real display_water_level_x = real(0.0);
  real display_water_level_y = real(0.0);
  std::int32_t display_water_level_domain = 0;
  // Set at program start, not by the command reset.
  std::int32_t screen_log_display_interval = 1;
  bool display_interval_given = false;  // the end stage chooses an interval when it was not
  std::int32_t ksf_update_interval = 60;  // seconds between rewrites of the summary file

  // ---- plot output ----
  bool write_po_online = false;
  bool long_profiles_read = false;  // a "Read GIS LP" command was met
  std::int32_t po_approach = 2;  // 1 METHOD A, 2 METHOD B

  // ---- automatic termination ----
  bool auto_terminate = false;
  real auto_terminate_dv_value_tolerance = real(0.0);
  real auto_terminate_dv_cell_tolerance = real(0.0);
  real auto_terminate_wet_cell_tolerance = real(0.0);
};

}  // namespace kivran::commands
