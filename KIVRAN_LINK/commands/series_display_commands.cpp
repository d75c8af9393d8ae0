// Time-series, CSV and mass-balance output; screen and log display, plot output, initial
// water level layers and automatic termination.

#include <string>
#include <vector>

#include "commands/command_chain.h"
#include "core/commands.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

SeriesDisplaySettings& sd() { return control_settings().series_display; }

std::string switched(bool on) { return on ? "switched on" : "switched off"; }
std::string integer_text(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }
std::string precise_text(real v) {
  return std::string(core::trim(core::real_to_text_precise(static_cast<double>(v))));
}

// ---- time series and CSV files -------------------------------------------------------------

// A command that names formats replaces the formats of any earlier one; the layout words may
// stand with them or alone.
void time_series_output_format(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  const bool csv = core::str_contains_nocase(t.value, "CSV");
  const bool jof = core::str_contains_nocase(t.value, "JOF");
  const bool nc = core::str_contains_nocase(t.value, "NC");
  if (csv || jof || nc) {
    s.time_series_output_format_given = true;
    s.time_series_output_csv = csv;
    s.time_series_output_jof = jof;
    s.time_series_output_nc = nc;
  }
  if (core::str_contains_nocase(t.value, "PRE 2013"))
    s.time_series_output_2013 = false;
  else if (core::str_contains_nocase(t.value, "2013"))
    s.time_series_output_2013 = true;
  else if (!(csv || jof || nc))
    option_error();
}

void time_series_output_interval(const CommandText& t) {
  OutputTimingSettings& o = control_settings().output_timing;
  o.time_series_output_interval = read_real(t.value);
  o.time_series_output_interval_given = true;
  echo("set to" + core::edit_f_whole(o.time_series_output_interval, 10, 3) + " seconds");
}

void time_series_null_value(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  if (core::str_contains_nocase(t.value, "PRE 2017") || core::str_contains_nocase(t.value, "CELL ELEVATION")) {
    s.time_series_null_mode = 0;
    return;
  }
  s.time_series_null_value = read_real(t.value);
  s.time_series_null_mode = 1;
}

void csv_time(const CommandText& t) {
  static constexpr CsvTimeUnit kUnits[] = {kCsvDays, kCsvHours, kCsvMinutes, kCsvSeconds};
  static constexpr std::string_view kEchoes[] = {"set to days", "set to hours", "set to minutes", "set to seconds"};
  const int i = option_index(t.value, {"DAY", "HOUR", "MINUTE", "SECOND"}) - 1;
  sd().csv_time_unit = kUnits[i];
  echo(kEchoes[i]);
}

void csv_header_line(const CommandText& t) {
  option_index(t.value, {"SINGLE"});
  sd().csv_header_single_line = true;
}

void csv_maximum_number_columns(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  if (core::str_contains_nocase(t.value, "UNLIMITED")) {
    s.csv_maximum_number_columns = kCsvColumnsUnlimited;
    return;
  }
  const std::int32_t n = read_int(t.value);
  echo("set to " + integer_text(n) + " columns");
  s.csv_maximum_number_columns = n > 0 ? n : kCsvColumnsUnlimited;
}

void excel_start_date(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.excel_start_date = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.excel_start_date, 10, 3) + " days from 1900");
}

// ---- mass balance ----------------------------------------------------------------------------

void mass_balance_corrector_iterations(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.mass_balance_corrector_iterations = read_int(t.value);
  echo("set to" + core::pad_left(std::to_string(s.mass_balance_corrector_iterations), 4));
}

void mass_balance_corrector_limit(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.mass_balance_corrector_limit = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.mass_balance_corrector_limit, 10, 3) + " m");
}

void mass_balance_corrector_factor(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.mass_balance_corrector_factor = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.mass_balance_corrector_factor, 10, 3) + " m");
}

void mass_balance_corrector(const CommandText& t) {
  sd().mass_balance_corrector = on_off(t.value);
  echo(switched(sd().mass_balance_corrector));
}

void wave_front(const CommandText& t) {
  const bool b = option_index(t.value, {"METHOD B", "METHOD A"}) == 1;
  sd().wave_front_method_b = b;
  echo(b ? "set to Method B" : "set to Method A");
}

void c2wf(const CommandText& t) {
  sd().c2wf = read_real(t.value);
  echo("set to" + core::edit_f_whole(sd().c2wf, 6, 3));
}

void mass_balance_output_interval(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.mass_balance_output_interval = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.mass_balance_output_interval, 10, 3) + " seconds");
}

void mass_balance_output(const CommandText& t) {
  sd().mass_balance_output = on_off(t.value);
  echo(switched(sd().mass_balance_output));
}

// ---- display -------------------------------------------------------------------------------------

void display_water_level(const CommandText& t) {
  const std::vector<real> xy = read_reals(t.value, 2);
  SeriesDisplaySettings& s = sd();
  s.display_water_level_domain = domain_of_command();
  s.display_water_level = true;
  s.display_water_level_x = xy[0];
  s.display_water_level_y = xy[1];
  echo("Display Water Level at == " + precise_text(xy[0]) + ", " + precise_text(xy[1]));
}

void screen_log_display_interval(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.screen_log_display_interval = read_int(t.value);
  s.display_interval_given = true;
  echo("set to every " + integer_text(s.screen_log_display_interval) + " timesteps");
}

void ksf_update_interval(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  s.ksf_update_interval = read_int(t.value);
  echo("set to every " + integer_text(s.ksf_update_interval) + " secs");
}

void already_processed(const CommandText&) { echo("already processed"); }

// ---- plot output and layers read by later passes ---------------------------------------------

void write_po_online(const CommandText& t) {
  sd().write_po_online = on_off(t.value);
  echo(switched(sd().write_po_online));
}

void po_approach(const CommandText& t) {
  const bool b = option_index(t.value, {"METHOD B", "METHOD A"}) == 1;
  sd().po_approach = b ? 2 : 1;
  echo(b ? "set to METHOD B" : "set to METHOD A");
}

void read_later(const CommandText&) { echo("to be read later on"); }
void read_long_profiles_later(const CommandText& t) {
  sd().long_profiles_read = true;
  read_later(t);
}

// ---- automatic termination -------------------------------------------------------------------

// A layer switches automatic termination on; the SET form also honours OFF, so that a
// scenario or an override file can switch it off again.
void auto_terminate(const CommandText& t) {
  SeriesDisplaySettings& s = sd();
  const bool off = !core::is_read_gis_command(t.command, "Auto Terminate") &&
                   core::str_contains_nocase(t.value, "OFF");
  s.auto_terminate = !off;
  echo(off ? "Disabling Auto Terminate feature." : "Enabling Auto Terminate feature.");
}

void auto_terminate_dv_value_tolerance(const CommandText& t) {
  sd().auto_terminate_dv_value_tolerance = read_real(t.value);
}
void auto_terminate_dv_cell_tolerance(const CommandText& t) {
  sd().auto_terminate_dv_cell_tolerance = read_real(t.value);
}
void auto_terminate_wet_cell_tolerance(const CommandText& t) {
  sd().auto_terminate_wet_cell_tolerance = read_real(t.value);
}

constexpr CommandRule kSeriesRules[] = {
    {"TIME SERIES OUTPUT FORMAT", MatchKind::contains, {}, {}, time_series_output_format,
     "Time Series Output Format"},
    {"TIME SERIES OUTPUT INTERVAL", MatchKind::contains, {}, {}, time_series_output_interval,
     "Time Series Output Interval"},
    {"TIME SERIES NULL VALUE", MatchKind::contains, {}, {}, time_series_null_value, "Time Series Null Value"},
    {"CSV TIME", MatchKind::contains, {}, {}, csv_time, "CSV Time"},
    {"CSV HEADER LINE", MatchKind::contains, {}, {}, csv_header_line, "CSV Header Line"},
    {"CSV MAXIMUM NUMBER COLUMN", MatchKind::contains, {}, {}, csv_maximum_number_columns,
     "CSV Maximum Number Columns"},
    {"EXCEL START DATE", MatchKind::contains, {}, {}, excel_start_date, "Excel Start Date"},
    {"MASS BALANCE CORRECTOR ITERATION", MatchKind::contains, {}, {}, mass_balance_corrector_iterations,
     "Mass Balance Corrector Iterations"},
    {"MASS BALANCE CORRECTOR LIMIT", MatchKind::contains, {}, {}, mass_balance_corrector_limit,
     "Mass Balance Corrector Limit"},
    {"MASS BALANCE CORRECTOR FACTOR", MatchKind::contains, {}, {}, mass_balance_corrector_factor,
     "Mass Balance Corrector Factor"},
    {"MASS BALANCE CORRECTOR", MatchKind::contains, {}, {}, mass_balance_corrector, "Mass Balance Corrector"},
    {"WAVE FRONT", MatchKind::contains, {}, {}, wave_front, "Wave Front"},
    {"C2WF", MatchKind::contains, {}, {}, c2wf, "C2WF"},
    {"MASS BALANCE OUTPUT INTERVAL", MatchKind::contains, {}, {}, mass_balance_output_interval,
     "Mass Balance Output Interval"},
    {"MASS BALANCE OUTPUT", MatchKind::contains, {}, {}, mass_balance_output, "Mass Balance Output"},
};

// The IF / ELSE / END IF tests that stand among these commands are the block family's, which
// the chain tests earlier.
constexpr CommandRule kDisplayRules[] = {
    {"DISPLAY WATER LEVEL", MatchKind::contains, {}, {}, display_water_level, "Display Water Level"},
    {"SCREEN/LOG DISPLAY INTERVAL", MatchKind::contains, {}, {}, screen_log_display_interval,
     "Screen/Log Display Interval"},
    {"KSF UPDATE INTERVAL", MatchKind::contains, {}, {}, ksf_update_interval, "KSF Update Interval"},
    {"FORCE FILE IO DISPLAY", MatchKind::contains, {}, {}, already_processed, "Force File IO Display"},
    {"WRITE PO ONLINE", MatchKind::contains, {}, {}, write_po_online, "Write PO Online"},
    {"PO APPROACH", MatchKind::contains, {}, {}, po_approach, "PO Approach"},
    {"PO", MatchKind::read_gis, {}, {}, read_later, "Read GIS PO"},
    {"LP", MatchKind::read_gis, {}, {}, read_long_profiles_later, "Read GIS LP"},
    {"GLO", MatchKind::read_gis, {}, {}, read_later, "Read GIS GLO"},
    {"IWL", MatchKind::read_gis, {}, {}, read_later, "Read GIS IWL"},
    {"SET IWL", MatchKind::contains, {}, {}, read_later, "Set IWL"},
    {"Auto Terminate", MatchKind::read_gis, {}, {}, auto_terminate, "Read GIS Auto Terminate"},
    {"SET Auto Terminate", MatchKind::contains, {}, {}, auto_terminate, "Set Auto Terminate"},
    {"Auto Terminate dv Value Tolerance", MatchKind::contains, {}, {}, auto_terminate_dv_value_tolerance,
     "Auto Terminate dV Value Tolerance"},
    {"Auto Terminate dv Cell Tolerance", MatchKind::contains, {}, {}, auto_terminate_dv_cell_tolerance,
     "Auto Terminate dV Cell Tolerance"},
    {"Auto Terminate Wet Cell Tolerance", MatchKind::contains, {}, {}, auto_terminate_wet_cell_tolerance,
     "Auto Terminate Wet Cell Tolerance"},
    {"REPORTING LOCATION", MatchKind::read_gis, {}, {}, read_later, "Read GIS Reporting Location"},
};

}  // namespace

std::span<const CommandRule> series_rules() { return kSeriesRules; }
std::span<const CommandRule> display_rules() { return kDisplayRules; }

void reset_series_display_commands() {
  ControlSettings& cs = control_settings();
  const FirstPassView view = first_pass_view();
  const int level = view.defaults_level();

  cs.output_timing.time_series_output_interval = real(-1.0);
  cs.output_timing.time_series_output_interval_given = false;

  // The build defaults (mass-balance output and its interval, the display interval) are kept.
  SeriesDisplaySettings& s = cs.series_display;
  const SeriesDisplaySettings kept = s;
  s = SeriesDisplaySettings{};
  s.mass_balance_output = kept.mass_balance_output;
  s.mass_balance_output_interval = kept.mass_balance_output_interval;
  s.screen_log_display_interval = kept.screen_log_display_interval;

  s.time_series_output_2013 = level >= 2013;
  const bool before_2012 = level < 2012;  // "PRE 2012" and older
  s.csv_maximum_number_columns = before_2012 ? 250 : kCsvColumnsUnlimited;
  s.wave_front_method_b = !before_2012;
  s.c2wf = before_2012 ? real(0.5) : real(1.0);
  s.mass_balance_corrector_limit = view.units_us() ? real(0.03280833333) : real(0.01);
  s.po_approach = level >= 2013 ? 2 : 1;
}

}  // namespace kivran::commands
