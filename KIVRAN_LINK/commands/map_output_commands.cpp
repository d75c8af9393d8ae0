// Map output formats, data types, grid options, maxima, map output timing, cut-off depths,
// the output zone layer and hazard options.

#include <algorithm>
#include <vector>

#include "commands/command_chain.h"
#include "control_passes/first_pass_settings.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::commands {

namespace {

// Limits two stored texts: the data-type list and the file name of the output zone layer.
constexpr std::size_t kTypesLength = 1000;
constexpr std::size_t kNumberFieldLength = 64;
// Length of the US survey foot in metres, matching the factor 3.280833333 behind the defaults in
// feet.
constexpr real kFeetToMetres = real(0.30480061);

// Finds the word anywhere in the text, even inside another word. Many tests below depend on their
// order for this reason.
bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string as_text(real v) { return std::string(core::trim(core::real_to_text(v))); }
std::string precise_text(real v) { return std::string(core::trim(core::real_to_text_precise(v))); }
std::string on_off_echo(bool on) { return on ? "switched on" : "switched off"; }

// Model-wide values, whichever zone is open. Handlers whose setting also exists per zone write it
// here and to current_zone().
MapOutputSettings& settings() { return control_settings().map_output; }
// Zone 0, the whole model, unless a zone definition is open. The reference points into
// control_settings, so writing through it changes the zone itself.
ZoneMapOutput& current_zone() { return control_settings().zone(interpreter_state().current_output_zone).map; }
std::string current_line() { return std::string(core::trim(interpreter_state().line)); }

// The text after the first "|" of a value, up to a further "|".
std::string number_after_bar(std::string_view value) {
  // For "PERC | 10" this is the part holding 10. Callers count the numbers in it before they read
  // it.
  std::string field = core::get_field(value, '|', 2);
  if (field.size() > kNumberFieldLength) field.resize(kNumberFieldLength);
  return field;
}

// The slots that a format code addresses: all for 0, else the one.
template <class Fn>
void for_slots(ZoneMapOutput& zone, int code, Fn&& fn) {
  if (code == kFormatAll) {
    for (MapOutputRequest& slot : zone.requests) fn(slot);
  } else {
    // The checked access throws for a code beyond the slots instead of writing outside the array.
    fn(zone.requests.at(static_cast<std::size_t>(code)));
  }
}

// ---- formats, data types and grid output options -------------------------------------------

void map_output_format(const CommandText& t) {
  MapOutputSettings& s = settings();
  MapFormatFlags& f = s.formats;
  // The flags are rebuilt from nothing, so a second format command replaces the first instead of
  // adding to it. Only hr_grid_output is carried over.
  const bool hr_grid = f.hr_grid_output;
  f = MapFormatFlags{};
  f.map_output_xmdf = false;
  f.map_output_group_1 = false;
  f.hr_grid_output = hr_grid;

  // A working copy, because high_res removes words from it.
  std::string value = t.value;
  if (has(value, "GUX")) {
    if (has(value, "WITH LAND CELLS"))
      fatal_lines("SORRY - The GUX WITH LAND CELLS option is no longer supported.", "Line = " + current_line());
    // Has to be known before the next line, where CORNERS ONLY counts only together with HIGH RES.
    // "GUX HIGH RES CORNERS ONLY" sets both the high and low flags here; the high one is dropped
    // further down, leaving low resolution.
    f.gux_high_res = has(value, "HIGH RES");
    f.gux_low_res = has(value, "LOW RES") || (has(value, "CORNERS ONLY") && f.gux_high_res);
    f.gux_medium_res = has(value, "MEDIUM RES") || has(value, "TRIANGLE");
    // Tested before the high flag is dropped, so medium combined with either of the other
    // resolutions is refused.
    if (f.gux_medium_res && (f.gux_high_res || f.gux_low_res))
      fatal_lines("ERROR 0044 - Can only specify one GUX Map Output Format resolution per output zone.",
                  "Line = " + current_line());
    if (f.gux_low_res) f.gux_high_res = false;
    echo("set to GUX without land cells included");
  }
  // Medium resolution counts as plain. With high or low resolution, XMDF and DAT on their own do
  // not turn on output group 1.
  const bool plain = !f.gux_high_res && !f.gux_low_res;

  // Groups are cumulative and are never turned off here: a highest group of 3 fills groups 1 to 3
  // and leaves 4 as it was. "T3 NC" therefore ends with all four on, in whichever order the two
  // are handled.
  auto groups = [&f](int highest) {
    f.map_output_group_1 = true;
    f.map_output_group_2 = highest >= 2 || f.map_output_group_2;
    f.map_output_group_3 = highest >= 3 || f.map_output_group_3;
    f.map_output_group_4 = highest >= 4 || f.map_output_group_4;
  };
  // A high-resolution word is taken out of the value once found, so that the plain grid
  // words it contains do not match it again.
  auto high_res = [&](std::string_view word, bool& flag, std::string_view text) {
    if (!has(value, word)) return;
    flag = true;
    f.hr_grid_output = true;
    // Raises 0 to 1 but keeps a higher approach that is already set.
    s.hr_interpolation_approach = std::max(s.hr_interpolation_approach, 1);
    groups(4);
    echo(text);
    value = core::str_replace_first_nocase(value, word, "");
  };

  // A grid or mesh format found in the value: its flag, the highest output group it fills
  // and its echo.
  auto format = [&](bool found, bool& flag, int highest, std::string_view text) {
    if (!found) return;
    flag = true;
    groups(highest);
    echo(text);
  };

  // XMDF and DAT assign group 1 outright and may set it to false, so they are handled before the
  // formats that call groups(). Afterwards they could switch off a group that another format
  // needs.
  if (has(value, "XMDF")) {
    f.map_output_xmdf = true;
    f.map_output_group_1 = plain;
    echo(" using XMDF format");
  }
  if (has(value, "DAT")) {
    f.map_output_dat = true;
    f.map_output_group_1 = plain;
    echo(" using DAT format");
  }
  // TMO output is written for the whole model only.
  if (!interpreter_state().in_zone_definition && has(value, "TMO")) {
    f.map_output_tmo = true;
    f.map_output_group_2 = true;
    echo(" using TMO format");
  }
  format(has(value, "T3") || has(value, "BLUEKENUE"), f.map_output_t3, 3, " using BlueKenue T3 format");
  format(has(value, "WRB") || has(value, "WATERRIDE"), f.map_output_wrb, 3, " using waterRIDE WRB format");
  format(has(value, "WRR"), f.map_output_wrr, 4, " using waterRIDE WRR format");
  format(has(value, "WRC"), f.map_output_wrc, 3, " using waterRIDE WRC format");
  if (has(value, "GRID")) {
    // The word GRID stands for the grid format found by the first pass: 1 gives ASC and 2 gives
    // FLT.
    const int grid_format = control_passes::first_pass_settings().grid_format;
    groups(4);
    if (grid_format == 1) {
      f.map_output_asc = true;
      echo(" using ASC format");
    } else if (grid_format == 2) {
      f.map_output_flt = true;
      echo(" using FLT format");
    }
  }
  // The two high-resolution words go before ASC and FLT. "HRASC" contains "ASC" and would
  // otherwise select the plain grid as well; "HRASC ASC" still selects both, since only the first
  // occurrence is removed.
  high_res("HRASC", f.map_output_hrasc, " using HRASC format");
  high_res("HRFLT", f.map_output_hrflt, " using HRFLT format");
  format(has(value, "ASC"), f.map_output_asc, 4, " using ASC format");
  format(has(value, "FLT"), f.map_output_flt, 4, " using FLT format");
  format(has(value, "KGO"), f.map_output_kgo, 4, " using KGO format");
  format(has(value, "GIS"), f.map_output_gis, 2, " using GIS format");
  format(has(value, "NC"), f.map_output_nc, 4, " using netcdf .nc format");
  if (has(value, "CC")) {
    f.map_output_cc = true;
    f.map_output_group_2 = true;
    echo(" using cell centred .nc format");
  }
  if (has(value, "RMA2")) {
    core::console_line("SORRY - Map Output Format == RMA2 is not supported anymore.");
    gis::gisExits();
  }

  const bool any_format = f.map_output_xmdf || f.map_output_dat || f.map_output_tmo || f.map_output_t3 ||
                          f.map_output_wrb || f.map_output_wrr || f.map_output_wrc || f.map_output_asc ||
                          f.map_output_flt || f.map_output_hrasc || f.map_output_hrflt || f.map_output_kgo ||
                          f.map_output_gis || f.map_output_nc;
  // The default depends on the level: XMDF from 2016 on, DAT before. GUX and CC do not count as
  // formats in this test. A GRID value with a grid format other than 1 or 2 can also arrive here,
  // which is why groups 3 and 4 are cleared again.
  if (!any_format) {
    if (first_pass_view().defaults_level() >= 2016)
      f.map_output_xmdf = true;
    else
      f.map_output_dat = true;
    f.map_output_group_1 = plain;
    f.map_output_group_3 = false;
    f.map_output_group_4 = false;
  }
  // Medium resolution needs groups 1 and 2 whatever the other words have chosen, so this follows
  // the default branch.
  if (f.gux_medium_res) {
    f.map_output_group_1 = true;
    f.map_output_group_2 = true;
  }
  // The zone gets its own copy. Without this line the choice would reach just the model-wide flags
  // and not the zone being defined.
  current_zone().formats = f;
}

void map_output_data_types(const CommandText& t) {
  std::string types = core::str_adjustl_trim(t.value);
  // Cut before the echo, so the console shows exactly what is stored.
  if (types.size() > kTypesLength) types.resize(kTypesLength);
  echo("set to " + types);
  // The format word stands in front of the keyword; the keyword itself holds "DAT".
  const int code = map_format_code(core::str_replace_first_nocase(t.command, "MAP OUTPUT DATA TYPES", ""));
  // Without a format word the list goes to the slots of all formats, otherwise to one slot. The
  // last command wins: a general line after an ASC line overwrites the ASC list too.
  for_slots(current_zone(), code, [&types](MapOutputRequest& slot) { slot.types = types; });
}

void map_output_corner_interpolation(const CommandText& t) {
  static constexpr std::string_view kMethods[] = {"METHOD A", "METHOD B", "METHOD C"};
  // The index counts from 1 and is stored that way; "Method B" stores 2 and echoes kMethods[1].
  const int m = option_index(t.value, {kMethods[0], kMethods[1], kMethods[2]});
  settings().map_output_corner_interpolation = m;
  echo(kMethods[m - 1]);
}

void hr_thin_z_line_output_adjust(const CommandText& t) {
  MapOutputSettings& s = settings();
  if (option_index(t.value, {"OFF", "ON"}) == 1) {
    s.hr_thin_z_line_output_adjust = false;
    echo("OFF");
    return;
  }
  s.hr_thin_z_line_output_adjust = true;
  echo("ON");
  // ON needs a second word. If neither CELL SIDE nor ALIGN is present, option_index ends the run.
  const int how = option_index(t.value, {"CELL SIDE", "ALIGN"});
  s.hr_thin_z_line_output_align = how == 2;
  echo(how == 1 ? "CELL SIDES" : "ALIGN");
}

void velix_map_output_interpolation(const CommandText& t) {
  // Called for its check alone: any other value ends the run, so the result is not needed.
  option_index(t.value, {"Pre 2020-10-AB"});
  settings().velix_map_output_interpolation = false;
  echo("Pre 2020-10-AB");
}

void map_output_vector_dry_zpt(const CommandText& t) {
  // The code itself is stored: 1 is ON and 2 is OFF, the reverse of map_cutoff_vector below.
  const int code = option_index(t.value, {"ON", "OFF"});
  settings().map_output_vector_dry_zpt = code;
  echo(code == 1 ? "ON" : "OFF");
}

void map_cutoff_vector(const CommandText& t) {
  // Here 1 is OFF and 2 is ON. reset_map_output_commands relies on the same codes, so the word
  // order must not be changed on its own.
  const int code = option_index(t.value, {"OFF", "ON"});
  settings().map_cutoff_vector = code;
  echo(code == 1 ? "OFF" : "ON");
}

void hr_grid_output_cell_size(const CommandText& t) {
  const real size = read_real(t.value);
  settings().hr_grid_output_cell_size = size;
  // The zone keeps its own pair of sizes, set together just as whole_model_map_output does. The
  // plain grid cell size has no such zone copy.
  ZoneMapOutput& zone = current_zone();
  zone.hr_cell_size = size;
  zone.hr_cell_size_2 = size;
  echo("set to " + precise_text(size));
}

void hr_grid_output_use_face_elevation(const CommandText& t) {
  const bool on = on_off(t.value);
  settings().hr_grid_output_use_face_elevation = on;
  echo(on ? "ON" : "OFF");
}

void grid_output_cell_size(const CommandText& t) {
  const real size = read_real(t.value);
  settings().grid_output_cell_size = size;
  settings().grid_output_cell_size_2 = size;
  echo("set to " + precise_text(size));
}

void grid_output_origin(const CommandText& t) {
  const bool model = option_index(t.value, {"MODEL ORIGIN", "AUTO"}) == 1;
  settings().grid_output_origin_model = model;
  echo(model ? "set to model origin" : "set to AUTOMATIC");
}

// ---- maxima, time of cut-off and map output timing -------------------------------------------

void zero_negative_depths(const CommandText& t) {
  const bool on = on_off(t.value);
  settings().zero_negative_depths = on;
  echo(on_off_echo(on));
}

void maximums_and_minimums_time_series(const CommandText& t) {
  const bool on = on_off(t.value);
  settings().maximums_and_minimums_time_series = on;
  echo(on_off_echo(on));
}

void maximums_and_minimums_only_for_grid(const CommandText& t) {
  const bool on = on_off(t.value);
  settings().maximums_and_minimums_only_for_grid = on;
  current_zone().maxima_only_for_grid = on;
  echo(on_off_echo(on));
}

void maximums_and_minimums(const CommandText& t) {
  MapOutputSettings& s = settings();
  // The word ONLY contains ON, so "MAXIMUMS ONLY" is accepted without a separate ON and gives mode
  // 1. A plain "ON" gives mode 2, maxima and minima, and "OFF" gives 0.
  if (option_index(t.value, {"ON", "OFF"}) == 1) {
    s.maximums_mode = has(t.value, "MAXIMUMS ONLY") ? 1 : 2;
    echo(s.maximums_mode == 1 ? "set to maximums only" : "set to maximums and minimums");
  } else {
    s.maximums_mode = 0;
    echo("switched off");
  }
  ZoneMapOutput& zone = current_zone();
  // Must express the modes as whole_model_map_output does: maxima for 1 and 2, minima for 2 alone.
  zone.maxima = s.maximums_mode == 1 || s.maximums_mode == 2;
  zone.minima = s.maximums_mode == 2;
}

void maximums_approach(const CommandText& t) {
  const bool method_a = option_index(t.value, {"METHOD B", "METHOD A"}) == 2;
  settings().maximums_approach_method_a = method_a;
  echo(method_a ? "set to Method A" : "set to Method B");
}

void maximum_velocity_cutoff_depth(const CommandText& t) {
  MapOutputSettings& s = settings();
  s.maximum_velocity_cutoff_depth = read_real(t.value);
  // The value alone cannot show whether a command set it, because the reset already puts a default
  // there.
  s.maximum_velocity_cutoff_depth_given = true;
  echo("set to " + as_text(s.maximum_velocity_cutoff_depth));
}

void time_output_cutoff(const CommandText& t) {
  MapOutputSettings& s = settings();
  // The quantity is read from the command, not the value. HAZARD is tested before the single
  // letter Z, which it contains. A command with none of these words leaves the kind as it was.
  if (has(t.command, "DEPTH")) {
    s.time_output_cutoff_kind = -1;
  } else if (has(t.command, "HAZARD") || has(t.command, "VxD")) {
    s.time_output_cutoff_kind = 100;
  } else if (has(t.command, "Z")) {
    const int hazard = output_formats::hazard_type_from_label(t.command);
    // A negative hazard type marks an unknown label and brings the sum below 100, which the next
    // test catches.
    s.time_output_cutoff_kind = 100 + hazard;
    if (s.time_output_cutoff_kind < 100)
      fatal_lines("ERROR 2379 - Type of Time Output Cutoff (eg. Depth or Hazard) not recognised.",
                  "Text = " + std::string(core::trim(t.command)));
  }

  const int n = core::count_numbers_in_text(t.value);
  // Zero or a negative count means the value is not a list of numbers, so it must be MAX or OFF.
  // An empty value matches neither and ends the run.
  if (n <= 0) {
    const int word = option_index(t.value, {"MAX", "OFF"});
    s.time_output_cutoff = word == 1;
    // For MAX the cutoff stays on with no depths, so the flag and the count have to be read
    // together.
    s.time_output_cutoff_count = 0;
    echo(word == 1 ? "set to Maximum Times only" : "switched off");
    return;
  }
  // Checked before the copy, because the values go into an array of fixed size.
  if (n > kMaxTimeOutputCutoffs)
    fatal_lines("ERROR 2372 - Exceeded limit of time output cutoff depths.", "Requested = " + std::to_string(n),
                "Limit = " + std::to_string(kMaxTimeOutputCutoffs));
  const std::vector<real> values = read_reals(t.value, n);
  // Entries past the first n keep their old values, and the count says how many are valid. "0.1
  // 0.3" writes two entries and sets the count to 2.
  std::copy(values.begin(), values.end(), s.time_output_cutoff_values.begin());
  s.time_output_cutoff = true;
  s.time_output_cutoff_count = n;
}

void time_output_corner_interpolation(const CommandText& t) {
  MapOutputSettings& s = settings();
  // Stored from 0: WET is 0 and needs no number, while VALUE is 1 and START is 2. Those two
  // require exactly one number after the bar, so "VALUE | 0.05" stores mode 1 and 0.05.
  const int mode = option_index(t.value, {"WET", "VALUE", "START"}) - 1;
  s.time_output_corner_interpolation = mode;
  if (mode == 0) return;
  const std::string number = number_after_bar(t.value);
  if (core::count_numbers_in_text(number) != 1) option_error();
  s.time_output_corner_value = read_real(number);
}

void maximums_track_time(const CommandText& t) {
  const bool on = on_off(t.value);
  // Stored as 2 for on and 1 for off, not as 1 and 0, with a second field kept equal.
  settings().maximums_track_time = on ? 2 : 1;
  settings().maximums_track_time_2 = settings().maximums_track_time;
  echo(on_off_echo(on));
}

void maximums_start_track_time(const CommandText& t) {
  MapOutputSettings& s = settings();
  s.maximums_start_track_time_given = true;
  s.maximums_start_track_time = read_real(t.value);
  echo("set to " + as_text(s.maximums_start_track_time));
}

void start_map_output(const CommandText& t) {
  const real hours = read_real(t.value);
  settings().map_output_start = hours;
  echo("set to" + core::edit_f_whole(hours, 10, 3) + " hours");
  // The model-wide value above takes the latest command whatever its format, but the zone's slots
  // are chosen by format: "XMDF Start Map Output" changes the XMDF slot alone.
  for_slots(current_zone(), map_format_code(t.command), [hours](MapOutputRequest& slot) { slot.start = hours; });
}

void end_map_output(const CommandText& t) {
  const real hours = read_real(t.value);
  settings().map_output_end = hours;
  echo("set to" + core::edit_f_whole(hours, 10, 3) + " hours");
  for_slots(current_zone(), map_format_code(t.command), [hours](MapOutputRequest& slot) { slot.end = hours; });
}

void map_output_interval(const CommandText& t) {
  const real seconds = read_real(t.value);
  settings().map_output_interval = seconds;
  // Zero, negative and tiny intervals switch the addressed slots off. A later command with a
  // usable interval switches them on again, because active is set on every call.
  const bool active = seconds >= real(0.00001);
  for_slots(current_zone(), map_format_code(t.command), [seconds, active](MapOutputRequest& slot) {
    slot.interval = seconds;
    slot.active = active;
  });
  echo(active ? "set to" + core::edit_f_whole(seconds, 10, 3) + " seconds" : std::string("turned off"));
}

// ---- cut-off depths, output zone layer and hazard options -------------------------------------

void map_cutoff_depth(const CommandText& t) {
  MapOutputSettings& s = settings();
  s.map_cutoff_depth = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.map_cutoff_depth, 6, 2) + " m");
}

// The older form of the sub-grid depth output command.
void map_cutoff_sgs(const CommandText& t) {
  MapOutputSettings& s = settings();
  post_numbered_message(
      "WARNING 3530 - \"Map Cutoff SGS\" command has been replaced by \"SGS Depth Output\" command as of "
      "2020-10-AB release. Please replace the command.");
  s.map_cutoff_sgs_given = true;

  // Codes: 1 minimum, 2 exact, 3 mean, 4 MED, 5 percentage. AVERAGE and MEAN share code 3 and
  // differ only in the extra warning.
  int mode = 0;
  if (has(t.value, "MIN")) {
    mode = 1;
  } else if (has(t.value, "AVG") || has(t.value, "AVERAGE")) {
    post_numbered_message(
        "WARNING 3530 - \"Map Cutoff SGS == AVERAGE\" has been replaced by \"SGS Depth Output == MEAN\" command "
        "as of 2020-10-AB release. Please replace the command.");
    mode = 3;
  } else if (has(t.value, "MEAN")) {
    mode = 3;
  } else if (has(t.value, "MED")) {
    mode = 4;
  } else if (has(t.value, "PERC")) {
    mode = 5;
  } else if (has(t.value, "EXACT")) {
    mode = 2;
  } else {
    fatal_lines("ERROR 3510 - Map Cutoff SGS == approach not recognised.",
                "Text = " + std::string(core::trim(t.command)));
  }
  s.map_cutoff_sgs_mode = mode;

  // A count below zero means characters that belong to no number: unreadable, not absent.
  const std::string number = number_after_bar(t.value);
  const int n = core::count_numbers_in_text(number);
  if (n == 0) {
    // Without a number the value is 0, whatever an earlier command left there.
    s.map_cutoff_sgs_value = real(0.0);
  } else if (n == 1) {
    s.map_cutoff_sgs_value = read_real(number);
    echo("read SGS cutoff value of " + core::edit_f_whole(s.map_cutoff_sgs_value, 6, 2));
  } else {
    option_error();
  }

  // The limits apply to percentages alone. "PERC | 95" becomes 0.95 and is kept, and 100 becomes
  // 1.0 and is lowered to 0.999. With no number the value is 0, so the mode changes to 1, the cell
  // minimum.
  if (mode != 5) return;
  s.map_cutoff_sgs_value /= real(100.0);
  if (s.map_cutoff_sgs_value <= real(0.0)) {
    post_numbered_message("WARNING 3511 - SGS Map Cutoff Percentage less than 0. Using 0.0 (cell minimum elevation).");
    s.map_cutoff_sgs_value = real(0.0);
    s.map_cutoff_sgs_mode = 1;
  } else if (s.map_cutoff_sgs_value > real(0.999)) {
    post_numbered_message("WARNING 3511 - SGS Map Cutoff Percentage greater than 99.9, using 99.9");
    s.map_cutoff_sgs_value = real(0.999);
  }
}

void pit_surcharge_cca_cutoff_depth(const CommandText& t) {
  settings().pit_surcharge_cca_cutoff_depth = read_real(t.value);
}

void output_zone_layer(const CommandText& t) {
  // Cut after joining, so the limit covers the folder as well as the name. The result belongs to
  // the zone open at this line.
  std::string name = joined_name(t.value);
  if (name.size() > kTypesLength) name.resize(kTypesLength);
  current_zone().gis_file = name;
  echo("to be based on: " + name);
}

void bss_cutoff_depth(const CommandText& t) {
  MapOutputSettings& s = settings();
  s.bss_cutoff_depth = read_real(t.value);
  echo("set to" + core::edit_f_whole(s.bss_cutoff_depth, 6, 2) + " m");
}

// The hazard options live with the formulas that read them.
void zp_hazard_cutoff_depth(const CommandText& t) {
  output_formats::HazardSettings& h = output_formats::hazard_settings();
  const int n = core::count_numbers_in_text(t.value);
  // Either one depth for all three entries or one for each; two numbers are refused.
  if (n != 1 && n != 3) option_error();
  const std::vector<real> values = read_reals(t.value, n);
  if (n == 1) {
    h.zp_cutoff_depths.fill(static_cast<double>(values[0]));
    echo("set to" + core::edit_f_whole(values[0], 6, 3));
  } else {
    // The echo that follows shows the depths as written, as the conversion comes after both
    // branches. In US units a depth of 1 is echoed as 1 but stored as 0.30480061.
    for (std::size_t k = 0; k < 3; ++k) h.zp_cutoff_depths[k] = static_cast<double>(values[k]);
    echo("set to" + core::edit_f_whole(values[0], 8, 3) + core::edit_f_whole(values[1], 8, 3) +
         core::edit_f_whole(values[2], 8, 3));
  }
  // The hazard formulas work in metres.
  if (first_pass_view().units_us())
    for (double& depth : h.zp_cutoff_depths) depth *= static_cast<double>(kFeetToMetres);
}

void uk_hazard_formula(const CommandText& t) {
  // Stored from 1, unlike the land use below, which is stored from 0 with NOT SET as 0 and
  // CONSERVATIVE as 4.
  output_formats::hazard_settings().uk_formula = option_index(t.value, {"D*(V+1.5)", "D*(V+0.5)+DF"});
}

void uk_hazard_debris_factor(const CommandText& t) {
  const real factor = read_real(t.value);
  output_formats::hazard_settings().uk_debris_factor = static_cast<double>(factor);
  echo("set to " + as_text(factor));
}

void uk_hazard_land_use(const CommandText& t) {
  output_formats::hazard_settings().uk_land_use =
      option_index(t.value, {"NOT SET", "PASTURE", "WOODLAND", "URBAN", "CONSERVATIVE"}) - 1;
}

void output_approach(const CommandText& t) {
  settings().output_approach_2016 = option_index(t.value, {"PRE 2016", "DEFAULT 2016"}) == 2;
}

// ---- the chain -----------------------------------------------------------------------------

constexpr CommandRule kMapFormatRules[] = {
    {"MAP OUTPUT FORMAT", MatchKind::contains, {}, {}, map_output_format, "Map Output Format"},
    {"MAP OUTPUT DATA TYPES", MatchKind::contains, {}, {}, map_output_data_types, "ASC Map Output Data Types"},
    {"MAP OUTPUT CORNER INTERPOLATION", MatchKind::contains, {}, {}, map_output_corner_interpolation,
     "Map Output Corner Interpolation"},
    {"HR THIN Z LINE OUTPUT ADJUST", MatchKind::contains, {}, {}, hr_thin_z_line_output_adjust,
     "HR Thin Z Line Output Adjust"},
    {"VELIX MAP OUTPUT INTERPOLATION", MatchKind::contains, {}, {}, velix_map_output_interpolation,
     "VELIX Map Output Interpolation"},
    {"MAP OUTPUT VECTOR DRY ZPT", MatchKind::contains, {}, {}, map_output_vector_dry_zpt, "Map Output Vector Dry Zpt"},
    {"MAP CUTOFF VECTOR", MatchKind::contains, {}, {}, map_cutoff_vector, "Map Cutoff Vector"},
    {"HR GRID OUTPUT CELL SIZE", MatchKind::contains, {}, {}, hr_grid_output_cell_size, "HR Grid Output Cell Size"},
    {"HR GRID OUTPUT USE FACE ELEVATION", MatchKind::contains, {}, {}, hr_grid_output_use_face_elevation,
     "HR Grid Output Use Face Elevation"},
    {"GRID OUTPUT CELL SIZE", MatchKind::contains, {}, {}, grid_output_cell_size, "Grid Output Cell Size"},
    {"GRID OUTPUT ORIGIN", MatchKind::contains, {}, {}, grid_output_origin, "Grid Output Origin"},
};

// The keys are matched by containment, so the two longer MAXIMUMS AND MINIMUMS keys stand ahead of
// the short one they include. Behind it, a search from the top would give their lines to
// maximums_and_minimums.
constexpr CommandRule kMapTimingRules[] = {
    {"ZERO NEGATIVE DEPTHS", MatchKind::contains, {}, {}, zero_negative_depths, "Zero Negative Depths"},
    {"MAXIMUMS AND MINIMUMS TIME SERIES", MatchKind::contains, {}, {}, maximums_and_minimums_time_series,
     "Maximums and Minimums Time Series"},
    {"MAXIMUMS AND MINIMUMS ONLY FOR GRID", MatchKind::contains, {}, {}, maximums_and_minimums_only_for_grid,
     "Maximums and Minimums Only for Grid"},
    {"MAXIMUMS AND MINIMUMS", MatchKind::contains, {}, {}, maximums_and_minimums, "Maximums and Minimums"},
    {"MAXIMUMS APPROACH", MatchKind::contains, {}, {}, maximums_approach, "Maximums Approach"},
    {"MAXIMUM VELOCITY CUTOFF DEPTH", MatchKind::contains, {}, {}, maximum_velocity_cutoff_depth,
     "Maximum Velocity Cutoff Depth"},
    {"TIME OUTPUT CUTOFF", MatchKind::contains, {}, {}, time_output_cutoff, "Time Output Cutoff Depths"},
    {"TIME OUTPUT CORNER INTERPOLATION", MatchKind::contains, {}, {}, time_output_corner_interpolation,
     "Time Output Corner Interpolation"},
    {"MAXIMUMS TRACK TIME", MatchKind::contains, {}, {}, maximums_track_time, "Maximums Track Time"},
    {"MAXIMUMS START TRACK TIME", MatchKind::contains, {}, {}, maximums_start_track_time,
     "Maximums Start Track Time"},
    {"START MAP OUTPUT", MatchKind::contains, {}, {}, start_map_output, "XMDF Start Map Output"},
    {"END MAP OUTPUT", MatchKind::contains, {}, {}, end_map_output, "End Map Output"},
    {"MAP OUTPUT INTERVAL", MatchKind::contains, {}, {}, map_output_interval, "ASC Map Output Interval"},
};

// OUTPUT ZONE is matched as a Read GIS command; the other keys here are looked for within the
// command text.
constexpr CommandRule kCutoffRules[] = {
    {"MAP CUTOFF DEPTH", MatchKind::contains, {}, {}, map_cutoff_depth, "Map Cutoff Depth"},
    {"MAP CUTOFF SGS", MatchKind::contains, {}, {}, map_cutoff_sgs, "Map Cutoff SGS"},
    {"PIT SURCHARGE CCA CUTOFF DEPTH", MatchKind::contains, {}, {}, pit_surcharge_cca_cutoff_depth,
     "Pit Surcharge CCA Cutoff Depth"},
    {"OUTPUT ZONE", MatchKind::read_gis, {}, {}, output_zone_layer, "Read GIS Output Zone"},
    {"BSS CUTOFF DEPTH", MatchKind::contains, {}, {}, bss_cutoff_depth, "BSS Cutoff Depth"},
    {"ZP HAZARD CUTOFF DEPTH", MatchKind::contains, {}, {}, zp_hazard_cutoff_depth, "ZP Hazard Cutoff Depth"},
    {"UK HAZARD FORMULA", MatchKind::contains, {}, {}, uk_hazard_formula, "UK Hazard Formula"},
    {"UK HAZARD DEBRIS FACTOR", MatchKind::contains, {}, {}, uk_hazard_debris_factor, "UK Hazard Debris Factor"},
    {"UK HAZARD LAND USE", MatchKind::contains, {}, {}, uk_hazard_land_use, "UK Hazard Land Use"},
    {"OUTPUT APPROACH", MatchKind::contains, {}, {}, output_approach, "Output Approach"},
};

}  // namespace

// The spans refer to constexpr arrays with static storage, so they stay valid for the whole run.
// In the format table the HR GRID OUTPUT CELL SIZE rule stands before GRID OUTPUT CELL SIZE, which
// it contains.
std::span<const CommandRule> map_format_rules() { return kMapFormatRules; }
std::span<const CommandRule> map_timing_rules() { return kMapTimingRules; }
std::span<const CommandRule> cutoff_rules() { return kCutoffRules; }

int map_format_code(std::string_view command) {
  // The first word found decides. A command holding DATA would match here, so
  // map_output_data_types removes its keyword before calling.
  if (has(command, "DAT")) return kFormatDat;
  if (has(command, "XMDF")) return kFormatXmdf;
  if (has(command, "TMO")) return kFormatTmo;
  if (has(command, "GRID")) {
    const int grid_format = control_passes::first_pass_settings().grid_format;
    // An unset or other grid format addresses all slots, the same as a command without a format
    // word.
    return grid_format == 1 ? kFormatAsc : grid_format == 2 ? kFormatFlt : kFormatAll;
  }
  // The HR words are tested before ASC and FLT, which they contain; the other way round, "HRASC"
  // would address the ASC slot.
  if (has(command, "HRASC")) return kFormatHrasc;
  if (has(command, "HRFLT")) return kFormatHrflt;
  if (has(command, "ASC")) return kFormatAsc;
  if (has(command, "FLT")) return kFormatFlt;
  if (has(command, "GIS")) return kFormatGis;
  if (has(command, "BLUEKENUE") || has(command, "T3")) return kFormatT3;
  if (has(command, "WATERRIDE") || has(command, "WRB")) return kFormatWrb;
  if (has(command, "WRR")) return kFormatWrr;
  if (has(command, "KGO")) return kFormatKgo;
  if (has(command, "NC")) return kFormatNc;
  return kFormatAll;
}

ZoneMapOutput whole_model_map_output(const MapOutputSettings& s) {
  ZoneMapOutput zone;
  zone.formats = s.formats;
  // Each slot starts equal to the template, so the template must be complete before this is
  // called; kdsetup calls it after the reset.
  zone.requests.fill(s.request_template);
  zone.hr_cell_size = s.hr_grid_output_cell_size;
  zone.hr_cell_size_2 = s.hr_grid_output_cell_size;
  zone.maxima = s.maximums_mode == 1 || s.maximums_mode == 2;
  zone.minima = s.maximums_mode == 2;
  zone.maxima_only_for_grid = s.maximums_and_minimums_only_for_grid;
  return zone;
}

void start_zone_map_output(ZoneMapOutput& zone, const ZoneMapOutput& whole_model, const MapOutputSettings& s) {
  zone.formats = whole_model.formats;
  // The fill comes first, as it would overwrite slot 0. That slot alone is inherited: commands
  // without a format word write to it as well, so it carries the general settings. Settings given
  // for one format of the whole model are not passed on to the zone.
  zone.requests.fill(s.request_template);
  zone.requests[0] = whole_model.requests[0];
  zone.hr_cell_size = whole_model.hr_cell_size;
  zone.hr_cell_size_2 = whole_model.hr_cell_size_2;
  zone.maxima = whole_model.maxima;
  zone.minima = whole_model.minima;
  zone.maxima_only_for_grid = whole_model.maxima_only_for_grid;
}

void reset_map_output_commands() {
  MapOutputSettings& s = control_settings().map_output;
  const FirstPassView view = first_pass_view();
  const int level = view.defaults_level();
  const bool us = view.units_us();
  // The default depth of 0.1 m, given in feet for US units, so that it is the same depth in either
  // system.
  const real tenth_of_metre = us ? real(0.3280833333) : real(0.1);
  // Model-wide output switch that set-up reads; it keeps the build's default.
  const bool output_approach_2016 = s.output_approach_2016;
  s = MapOutputSettings{};
  s.output_approach_2016 = output_approach_2016;
  output_formats::hazard_settings().reset_options();

  // Exactly one of the two is on, following the same 2016 limit as the default in
  // map_output_format.
  s.formats.map_output_dat = level < 2016;
  s.formats.map_output_xmdf = level >= 2016;
  // Method A before 2013 and Method C from then on, in the codes map_output_corner_interpolation
  // stores.
  s.map_output_corner_interpolation = level < 2013 ? 1 : 3;
  s.map_cutoff_vector = level < 202010 ? 1 : 2;

  s.maximums_and_minimums_time_series = level > 2011;  // off with PRE 2012 and older
  // Older levels keep maxima on as well: end-after-maximums and the maxima outputs rely on it.
  s.maximums_mode = 1;
  s.maximum_velocity_cutoff_depth = level <= 2009 ? real(99999.0) : tenth_of_metre;  // PRE 2010-10
  // Fills the whole array although the count sets how many entries are used.
  s.time_output_cutoff_values.fill(tenth_of_metre);
  s.map_output_start = level < 2013 ? real(0.0) : kOpenStart;
  // Copied after the start has its level-dependent value. Later Start and End commands change the
  // slots and the model-wide values but not this template, so the format slots of a new zone begin
  // with the times set here.
  s.request_template.start = s.map_output_start;
  s.request_template.end = s.map_output_end;

  s.bss_cutoff_depth = tenth_of_metre;
}

}  // namespace kivran::commands
