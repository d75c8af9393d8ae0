// External 1D scheme layers and 1D link options; cyclone, wind and wave commands. The layers
// are read by the readers of their own subsystems, reached through InterfaceHooks.

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_chain.h"
#include "core/commands.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace {

InterfaceSettings& ifs() { return control_settings().interface; }

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
using core::trimmed;

// A reader that reported errors has written its own messages; the run stops with one line
// that sends the user to them.
void stop_if_reader_failed(bool error) {
  if (error) fatal_message("ERRORS were found.  Search .klf file or view _messages layer.");
}

// A model that needs a reader this build lacks is stopped, never run without its layer.
[[noreturn]] void reader_missing(std::string_view what) {
  core::not_available(what, "Line = " + trimmed(interpreter_state().line));
}

// The first `n` items of a free-form list (blanks or commas between items, a slash ends it)
// as reals; the option error when there are fewer or one cannot be read.
std::vector<real> read_reals(std::string_view value, std::size_t n) {
  std::vector<real> out;
  std::string_view rest = value.substr(0, value.find('/'));
  while (out.size() < n) {
    const std::size_t start = rest.find_first_not_of(" \t,");
    if (start == std::string_view::npos) option_error();
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \t,"), rest.size());
    out.push_back(read_real(rest.substr(0, end)));
    rest.remove_prefix(end);
  }
  return out;
}

// ---- external 1D scheme layers ---------------------------------------------------------------

void x1d_layer(const CommandText& t) {
  const int log_unit = interpreter_state().log_unit;
  constexpr std::string_view kCounting = "Counting number of external 1D nodes and/or channels for allocating memory...";
  echo("");
  if (log_unit > 0) core::write_unit_line(log_unit, "");
  console_and_log(kCounting);

  const std::string layer = joined_name(t.value);
  const InterfaceHooks& hooks = interface_hooks();
  if (hooks.read_x1d_nodes == nullptr || hooks.read_x1d_channels == nullptr)
    reader_missing("External 1D scheme node and channel layers are");
  InterfaceSettings& s = ifs();
  const std::string& folder = first_pass_view().control_folder();
  bool error = false;
  hooks.read_x1d_nodes(log_unit, layer, folder, s.x1d_count, error);
  hooks.read_x1d_channels(log_unit, layer, folder, s.x1d_count, error);
  stop_if_reader_failed(error);
}

// WLL points are read by a later control-file pass.
void wll_layer(const CommandText& t) {
  if (has(t.command, "POINT")) return;
  const InterfaceHooks& hooks = interface_hooks();
  if (hooks.read_wll_layer == nullptr)
    reader_missing("External 1D WLL layers are");
  InterfaceSettings& s = ifs();
  bool error = false;
  hooks.read_wll_layer(interpreter_state().log_unit, trimmed(t.value), first_pass_view().control_folder(),
                       s.wll_line_count, s.max_wll_points, s.wll_region_count, error);
  s.wll_present = s.wll_line_count > 0;
  stop_if_reader_failed(error);
}

void ulma_link_approach(const CommandText& t) {
  const int i = option_index(t.value, {"METHOD A", "METHOD B"});
  ifs().ulma_link_approach = i;
  echo(i == 1 ? "METHOD A" : "METHOD B");
}

void assign_flow_to_upstream_1d_node(const CommandText& t) {
  ifs().assign_flow_to_upstream_1d_node = on_off(t.value);
}

// ---- cyclone, wind and wave ------------------------------------------------------------------

void cyclone_track(const CommandText& t) {
  echo("counting number of cyclone track points for allocating memory");
  const std::string layer = joined_name(t.value);
  const InterfaceHooks& hooks = interface_hooks();
  if (hooks.read_cyclone_track == nullptr)
    reader_missing("Cyclone track layers are");
  InterfaceSettings& s = ifs();
  bool error = false;
  hooks.read_cyclone_track(interpreter_state().log_unit, layer, first_pass_view().control_folder(),
                           s.cyclone_track_point_count, error);
  stop_if_reader_failed(error);
  s.cyclone = true;
  s.cyclone_no_pressure = has(t.command, "NO PRESSURE");
  s.cyclone_no_wind = has(t.command, "NO WIND");
}

// The grids themselves are read by a later pass.
void gridded_rainfall(const CommandText&) { ifs().gridded_rainfall = true; }

void density_of_air(const CommandText& t) { ifs().density_of_air = read_real(t.value); }
void density_of_water(const CommandText& t) { ifs().density_of_water = read_real(t.value); }

// A negative lower depth is raised to 0; the range never drops to 0, since the stresses are
// divided by it.
void wind_wave_shallow_depths(const CommandText& t) {
  const std::vector<real> depths = read_reals(t.value, 2);
  InterfaceSettings& s = ifs();
  s.wind_wave_shallow_depth_lower = std::max(depths[0], real(0.0));
  s.wind_wave_shallow_depth_upper = depths[1];
  s.wind_wave_shallow_depth_range = std::max(real(0.001), depths[1] - s.wind_wave_shallow_depth_lower);
}

void apply_wind_stresses(const CommandText&) {
  fatal_message(
      "ERROR 2377 - Apply Wind Stresses command is redundant as of Build 2009-05-AL.  Please refer to manual.");
}

void start_wind_output(const CommandText& t) {
  OutputTimingSettings& o = control_settings().output_timing;
  o.wind_output_start = read_real(t.value);
  echo("set to" + core::edit_f_whole(o.wind_output_start, 10, 3) + " hours");
}

void wind_output_interval(const CommandText& t) {
  OutputTimingSettings& o = control_settings().output_timing;
  o.wind_output_interval = read_real(t.value);
  echo("set to" + core::edit_f_whole(o.wind_output_interval, 10, 3) + " seconds");
}

void wave_radiation_stresses(const CommandText& t) {
  const bool on = on_off(t.value);
  ifs().wave_radiation_stresses_code = on ? 1 : 0;
  echo(on ? "switched on" : "switched off");
}

void wave_period(const CommandText& t) {
  ifs().wave_period = read_real(t.value);
  echo("set to" + core::edit_f_whole(ifs().wave_period, 10, 3) + " seconds");
}

// The eight names of an external scheme's network layer are synonyms, as are the four of its
// WLL layer.
constexpr CommandRule kExternal1dRules[] = {
    {"X1D NODE", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS X1D Nodes"},
    {"X1D NETWORK", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS X1D Network"},
    {"ULMA NODE", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS ULMA Nodes"},
    {"ZQ NODE", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS ZQ Nodes"},
    {"ULMA NETWORK", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS ULMA Network"},
    {"ZQ NETWORK", MatchKind::read_gis, {}, {}, x1d_layer, "Read MI ZQ Network"},
    {"PX3 NODE", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS PX3 Nodes"},
    {"PX3 NETWORK", MatchKind::read_gis, {}, {}, x1d_layer, "Read GIS PX3 Network"},
    {"X1D WLL", MatchKind::read_gis, {}, {}, wll_layer, "Read GIS X1D WLL"},
    {"ULMA WLL", MatchKind::read_gis, {}, {}, wll_layer, "Read GIS ULMA WLL"},
    {"ZQ WLL", MatchKind::read_gis, {}, {}, wll_layer, "Read MI ZQ WLL Points"},
    {"PX3 WLL", MatchKind::read_gis, {}, {}, wll_layer, "Read GIS PX3 WLL"},
    {"ULMA LINK APPROACH", MatchKind::contains, {}, {}, ulma_link_approach, "ULMA Link Approach"},
    {"ASSIGN FLOW TO UPSTREAM 1D NODE", MatchKind::contains, {}, {}, assign_flow_to_upstream_1d_node,
     "Assign Flow to Upstream 1D Node"},
};

constexpr CommandRule kWindRules[] = {
    {"CYCLONE", MatchKind::read_gis, {}, {}, cyclone_track, "Read GIS Cyclone No Pressure"},
    {"HURRICANE", MatchKind::read_gis, {}, {}, cyclone_track, "Read MI Hurricane"},
    {"READ GRID", MatchKind::contains, "RF", {}, gridded_rainfall, "Read Grid RF"},
    {"DENSITY OF AIR", MatchKind::contains, {}, {}, density_of_air, "Density of Air"},
    {"DENSITY OF WATER", MatchKind::contains, {}, {}, density_of_water, "Density of Water"},
    {"WIND/WAVE SHALLOW DEPTHS", MatchKind::contains, {}, {}, wind_wave_shallow_depths, "Wind/Wave Shallow Depths"},
    {"APPLY WIND STRESSES", MatchKind::contains, {}, {}, apply_wind_stresses, "Apply Wind Stresses"},
    {"START WIND OUTPUT AT TIME", MatchKind::contains, {}, {}, start_wind_output, "Start Wind Output at Time"},
    {"WIND OUTPUT INTERVAL", MatchKind::contains, {}, {}, wind_output_interval, "Wind Output Interval"},
    {"APPLY WAVE RADIATION STRESSES", MatchKind::contains, {}, {}, wave_radiation_stresses,
     "Apply Wave Radiation Stresses"},
    {"WAVE PERIOD", MatchKind::contains, {}, {}, wave_period, "Wave Period"},
};

}  // namespace

std::span<const CommandRule> external_1d_rules() { return kExternal1dRules; }
std::span<const CommandRule> wind_rules() { return kWindRules; }

InterfaceHooks& interface_hooks() {
  static InterfaceHooks hooks;
  return hooks;
}
void reset_interface_hooks() { interface_hooks() = InterfaceHooks{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_interface_hooks);

}  // namespace kivran::commands
