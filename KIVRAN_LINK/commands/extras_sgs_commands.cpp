// Sub-grid sampling: the switch and its methods, check outputs, depth outputs, infiltration
// and rainfall treatment, map extents, sample frequencies, and the interpolation of
// high-resolution outputs.

#include <vector>

#include "commands/extras_commands.h"
#include "core/numbers.h"
#include "core/text.h"
#include "output_formats/map_type_list.h"

namespace kivran::commands {

namespace {

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string switched(bool on) { return on ? "switched on" : "switched off"; }

constexpr std::string_view kMethodWords[] = {"METHOD A", "METHOD B", "METHOD C"};

// The 1-based method letter of the value; 0 when none of the first `n` is there.
int method_of(std::string_view value, int n) {
  for (int i = 0; i < n; ++i)
    if (has(value, kMethodWords[i])) return i + 1;
  return 0;
}

void sgs_approach(const CommandText& t) {
  ExtrasSettings& x = extras();
  const int m = method_of(t.value, 3);
  if (m == 0) fatal_lines("ERROR 3503 - Unrecognised SGS Approach");
  x.sgs = true;
  x.sgs_approach = m == 3 ? 12 : m;
  if (m == 3) {
    x.sgs_material = true;
    x.sgs_material_approach = 2;
  }
  echo(kMethodWords[m - 1]);
}

void sgs_z_shape_line_approach(const CommandText& t) {
  const int m = method_of(t.value, 2);
  if (m == 0) fatal_lines("ERROR 3512 - Unrecognised SGS Z Shape Line Approach");
  extras().sgs_z_shape_line_approach = m;
  echo(kMethodWords[m - 1]);
}

void sgs_sx_z_flag_approach(const CommandText& t) {
  const int m = method_of(t.value, 2);
  if (m == 0) fatal_lines("ERROR 3513 - Unrecognised SGS SX Z Flag Approach");
  extras().sgs_sx_z_flag_approach = m;
  echo(kMethodWords[m - 1]);
}

// ON alone switches the file on; the two further words add the extended output.
void sgs_check_file(const CommandText& t) {
  ExtrasSettings& x = extras();
  if (has(t.value, "ON")) {
    x.sgs_check_file = true;
  } else if (has(t.value, "HOOPLA") || has(t.value, "KELVO")) {
    x.sgs_check_file = true;
    x.sgs_check_file_extended = true;
  } else {
    x.sgs_check_file = false;
  }
  echo(switched(x.sgs_check_file));
}

void sgs_zpt_max_min_approach(const CommandText& t) {
  static constexpr std::string_view kWords[] = {"IGNORE", "MINIMUM", "MEDIAN", "CENTRE"};
  for (int i = 0; i < 4; ++i) {
    if (!has(t.value, kWords[i])) continue;
    extras().sgs_zpt_max_min_approach = i;
    echo(kWords[i]);
    return;
  }
  fatal_lines("ERROR 3514 - Unrecognised SGS MAX/MIN Approach");
}

void sgs_minimum_cell_area_ratio(const CommandText& t) {
  ExtrasSettings& x = extras();
  real ratio = read_real(t.value);
  if (ratio < real(0.01)) {
    post_lines("CHECK 3515 - SGS Minimum Cell Area Ratio < 0.01, setting to 0.01");
    ratio = real(0.01);
  } else if (ratio > real(1.0)) {
    post_lines("CHECK 3515 - SGS Minimum Cell Area Ratio > 1.0, setting to 1.0");
    ratio = real(1.0);
  }
  x.sgs_minimum_cell_area_ratio = ratio;
  echo("set to " + core::edit_f_whole(ratio, 6, 3));
  if (ratio >= real(0.5)) post_lines("WARNING 3515 - SGS Minimum Cell Area Ratio > 0.5.");
}

void sgs_radius_approach(const CommandText& t) {
  ExtrasSettings& x = extras();
  if (has(t.value, "RESISTANCE"))
    x.sgs_radius_approach = 0;
  else if (has(t.value, "HYDRAULIC"))
    x.sgs_radius_approach = 1;
  else
    fatal_lines("ERROR 3516 - Unrecognised SGS Radius Approach");
  x.sgs_radius_approach_given = true;
  echo(x.sgs_radius_approach == 0 ? "using Resistance Radius" : "using Hydraulic Radius");
}

// The percentile after the bar of "PERC | 20", in per cent, as a fraction. A value without
// exactly one number is refused rather than leaving an unusable percentile behind, and a
// percentile above 99.9 per cent is bounded to 99.9 so that a cell is never asked for more
// than its wettest sample.
real read_percentile(std::string_view value, std::string_view echo_text, std::string_view above_warning) {
  std::string text = core::get_field(value, '|', 2);
  text = std::string(core::trim(text.substr(0, 64)));
  if (core::count_numbers_in_text(text) != 1) option_error();
  real percentile = read_real(text);
  echo(std::string(echo_text) + core::edit_f_whole(percentile, 6, 2));
  percentile /= real(100.0);
  if (percentile > real(0.999)) {
    post_lines(above_warning);
    percentile = real(0.999);
  }
  return percentile;
}

void sgs_depth_output(const CommandText& t) {
  struct Option {
    std::string_view word, alias, echo;
    std::int32_t mode;
  };
  static constexpr Option kOptions[] = {
      {"EXACT", {}, "EXACT", kSgsDepthExact},
      {"CELL AVERAGE", "CELL AVG", "CELL AVERAGE", kSgsDepthCellAverage},
      {"MEAN", {}, "AVERAGE", kSgsDepthMean},
      {"MEDIAN", {}, "MEDIAN", kSgsDepthMedian},
      {"MINIMUM", {}, "MINIMUM", kSgsDepthMinimum},
      {"PERC", {}, {}, kSgsDepthPercentile},
  };
  ExtrasSettings& x = extras();
  for (const Option& o : kOptions) {
    if (!has(t.value, o.word) && (o.alias.empty() || !has(t.value, o.alias))) continue;
    x.sgs_depth_interpolation_mode = o.mode;
    control_settings().map_output.map_cutoff_sgs_mode = o.mode;
    x.sgs_depth_output_factor = real(1.0);
    if (o.mode != kSgsDepthPercentile) {
      echo(o.echo);
      return;
    }
    x.sgs_depth_interpolation_percentile =
        read_percentile(t.value, "read SGS Depth Output Percentile value of ",
                        "WARNING 3511 - SGS Map Output Percentage greater than 99.9, using 99.9");
    if (x.sgs_depth_interpolation_percentile <= real(0.0)) {
      x.sgs_depth_interpolation_percentile = real(0.0);
      x.sgs_depth_interpolation_mode = kSgsDepthMinimum;
      control_settings().map_output.map_cutoff_sgs_mode = kSgsDepthMinimum;
      post_lines("WARNING 3511 - SGS Map Output Percentage less than 0. Using 0.0 (cell minimum elevation).");
    }
    return;
  }
  fatal_lines("ERROR 3514 - Unrecognised SGS Depth Output option");
}

void sgs_velocity_based_output(const CommandText& t) {
  const bool cell_average = option_index(t.value, {"CELL AVERAGE DEPTH", "SGS DEPTH OUTPUT"}) == 1;
  extras().sgs_velocity_output_cell_average_depth = cell_average;
  echo(cell_average ? "CELL AVERAGE DEPTH" : "SGS DEPTH OUTPUT");
}

// The older form of the depth output command: it sets only the depth mode.
void sgs_depth_interpolation_approach(const CommandText& t) {
  ExtrasSettings& x = extras();
  post_lines(
      "WARNING 3530 - \"SGS Depth Interpolation Approach\" command has been replaced by \"SGS Depth Output\" command "
      "as of 2020-10-AB release. Please replace the command.");
  x.sgs_depth_interpolation_given = true;
  struct Option {
    std::string_view word, alias, echo;
    std::int32_t mode;
  };
  static constexpr Option kOptions[] = {
      {"EXACT", {}, "EXACT", kSgsDepthExact},       {"AVERAGE", "AVG", "MEAN", kSgsDepthMean},
      {"MEAN", {}, "MEAN", kSgsDepthMean},          {"MEDIAN", {}, "MEDIAN", kSgsDepthMedian},
      {"MINIMUM", {}, "MINIMUM", kSgsDepthMinimum}, {"PERC", {}, {}, kSgsDepthPercentile},
  };
  for (const Option& o : kOptions) {
    if (!has(t.value, o.word) && (o.alias.empty() || !has(t.value, o.alias))) continue;
    if (o.word == "AVERAGE")
      post_lines(
          "WARNING 3530 - \"SGS Depth Interpolation Approach == AVERAGE\" has been replaced by \"SGS Depth Output == "
          "MEAN\" command as of 2020-10-AB release. Please replace the command.");
    x.sgs_depth_interpolation_mode = o.mode;
    x.sgs_depth_output_factor = real(1.0);
    if (o.mode != kSgsDepthPercentile) {
      echo(o.echo);
      return;
    }
    x.sgs_depth_interpolation_percentile =
        read_percentile(t.value, "read SGS Depth Interpolation Percentile value of ",
                        "WARNING 3511 - SGS Map Cutoff Percentage greater than 99.9, using 99.9");
    if (x.sgs_depth_interpolation_percentile <= real(0.0)) {
      x.sgs_depth_interpolation_percentile = real(0.0);
      control_settings().map_output.map_cutoff_sgs_mode = kSgsDepthMinimum;
      post_lines("WARNING 3511 - SGS Map Cutoff Percentage less than 0. Using 0.0 (cell minimum elevation).");
    }
    return;
  }
  fatal_lines("ERROR 3514 - Unrecognised SGS Depth Interpolation Approach");
}

// ON / OFF warnings; any other word leaves the switch as it was.
void on_off_warning(std::string_view value, bool& flag) {
  if (has(value, "ON")) {
    flag = true;
    echo("turned ON");
  } else if (has(value, "OFF")) {
    flag = false;
    echo("turned OFF");
  }
}

void sgs_face_elevation_warning(const CommandText& t) { on_off_warning(t.value, extras().sgs_face_elevation_warning); }
void sgs_partial_grid_update_warning(const CommandText& t) {
  on_off_warning(t.value, extras().sgs_partial_grid_update_warning);
}

void sgs_infiltration_approach(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to total area", "set to wetted area", "set to auto"};
  const int i = option_index(t.value, {"TOTAL AREA", "WETTED AREA", "AUTO"}) - 1;
  extras().sgs_infiltration_approach = i;
  echo(kEchoes[i]);
}

void sgs_negative_rainfall_approach(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to total area", "set to wetted area"};
  const int i = option_index(t.value, {"TOTAL AREA", "WETTED AREA"}) - 1;
  extras().sgs_negative_rainfall_approach = i;
  echo(kEchoes[i]);
}

// "SGS Map Extent Full == h d" / "SGS Map Extent Trim == ALL": the types listed get the mode
// of the command, every other type the other mode.
void sgs_map_extent(const CommandText& t) {
  ExtrasSettings& x = extras();
  std::int32_t mode = 0;
  if (has(t.command, "FULL"))
    mode = kSgsExtentFull;
  else if (has(t.command, "TRIM"))
    mode = kSgsExtentTrim;
  else
    option_error();
  x.sgs_map_extent_mode = mode;
  if (has(t.value, "ALL")) {
    echo("setting for all output types");
    x.sgs_map_extent_all = true;
    x.sgs_map_extent.fill(mode);
    return;
  }
  x.sgs_map_extent_all = false;
  x.sgs_map_extent.fill(mode == kSgsExtentFull ? kSgsExtentTrim : kSgsExtentFull);
  const auto listed = output_formats::parse_map_output_types(t.value);
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i]) x.sgs_map_extent[i] = mode;
}

// "4,2,1": the frequencies of quadtree levels 1, 2, 3; deeper levels keep theirs.
void sgs_sample_frequency(const CommandText& t) {
  static constexpr std::string_view kInvalid =
      "ERROR 3537 - Invalid SGS sample frequency. Input value is not a positive integer number";
  const int n = core::count_numbers_in_text(t.value);
  if (n <= 0) fatal_lines(kInvalid);
  if (n > kMaxSgsSampleLevels)
    fatal_lines("ERROR 3537 - Exceeded limit of Quadtree SGS sample frequencies.", "Requested = " + integer_text(n),
                "Limit = " + integer_text(kMaxSgsSampleLevels));
  std::vector<std::int32_t> frequencies;
  for (int i = 1; i <= n; ++i) {
    const std::string field = std::string(core::trim(core::get_field(t.value, ',', i).substr(0, 64)));
    if (!core::str_is_digits(field)) fatal_lines(kInvalid);
    const std::int32_t f = read_int(field);
    if (f == 0) fatal_lines(kInvalid);
    frequencies.push_back(f);
  }
  for (std::size_t i = 0; i < frequencies.size(); ++i) extras().sgs_sample_frequency[i] = frequencies[i];
}

void sgs_material(const CommandText& t) {
  ExtrasSettings& x = extras();
  switch (option_index(t.value, {"ON", "ORIGINAL", "OFF"})) {
    case 1:
      x.sgs_material = true;
      x.sgs_material_approach = 2;
      break;
    case 2:
      x.sgs_material = true;
      x.sgs_material_approach = 1;
      break;
    default:
      x.sgs_material = false;
  }
  echo(switched(x.sgs_material));
}

void sgs_breakline_detection_delta(const CommandText& t) {
  ExtrasSettings& x = extras();
  x.sgs_breakline_detection_delta = read_real(t.value);
  echo("read SGS breakline detection delta value of " +
       core::edit_f_whole(x.sgs_breakline_detection_delta, 6, 3));
  if (x.sgs_breakline_detection_delta < real(0.0001)) {
    post_lines("WARNING 3538 - SGS Breakline Detection Delta <=0. Disabling Check.");
    x.sgs_breakline_detection_delta = real(-1.0);
  } else {
    x.sgs_breakline_detection = true;
  }
}

void hr_interpolation_approach(const CommandText& t) {
  const int m = method_of(t.value, 3);
  if (m == 0) option_error();
  control_settings().map_output.hr_interpolation_approach = m;
  echo(kMethodWords[m - 1]);
}

void sgs_switch(const CommandText& t) {
  ExtrasSettings& x = extras();
  const bool on = has(t.value, "ON");
  x.sgs = on;
  x.sgs_check_file = on;
  if (on) x.sgs_switched_on = true;
  echo(switched(on));
}

constexpr CommandRule kSgsRules[] = {
    {"SGS APPROACH", MatchKind::contains, {}, {}, sgs_approach, "SGS Approach"},
    {"SGS Z SHAPE LINE APPROACH", MatchKind::contains, {}, {}, sgs_z_shape_line_approach,
     "SGS Z Shape Line Approach"},
    {"SGS SX Z FLAG APPROACH", MatchKind::contains, {}, {}, sgs_sx_z_flag_approach, "SGS SX Z Flag Approach"},
    {"SGS CHECK FILE", MatchKind::contains, {}, {}, sgs_check_file, "SGS Check File"},
    {"SGS Zpt MAX/MIN APPROACH", MatchKind::contains, {}, {}, sgs_zpt_max_min_approach, "SGS Zpt Max/Min Approach"},
    {"SGS Minimum Cell Area Ratio", MatchKind::contains, {}, {}, sgs_minimum_cell_area_ratio,
     "SGS Minimum Cell Area Ratio"},
    {"SGS RADIUS APPROACH", MatchKind::contains, {}, {}, sgs_radius_approach, "SGS Radius Approach"},
    {"SGS DEPTH OUTPUT", MatchKind::contains, {}, {}, sgs_depth_output, "SGS Depth Output"},
    {"SGS VELOCITY BASED OUTPUT", MatchKind::contains, {}, {}, sgs_velocity_based_output,
     "SGS Velocity Based Output"},
    {"SGS DEPTH INTERPOLATION APPROACH", MatchKind::contains, {}, {}, sgs_depth_interpolation_approach,
     "SGS Depth Interpolation Approach"},
    {"SGS FACE ELEVATION WARNING", MatchKind::contains, {}, {}, sgs_face_elevation_warning,
     "SGS Face Elevation Warning"},
    {"SGS INFILTRATION APPROACH", MatchKind::contains, {}, {}, sgs_infiltration_approach, "SGS Infiltration Approach"},
    {"SGS NEGATIVE RAINFALL APPROACH", MatchKind::contains, {}, {}, sgs_negative_rainfall_approach,
     "SGS Negative Rainfall Approach"},
    {"SGS PARTIAL GRID UPDATE WARNING", MatchKind::contains, {}, {}, sgs_partial_grid_update_warning,
     "SGS Partial Grid Update Warning"},
    {"SGS MAP EXTENT", MatchKind::contains, {}, {}, sgs_map_extent, "SGS Map Extent Trim"},
    {"SGS SAMPLE FREQUENCY", MatchKind::contains, {}, {}, sgs_sample_frequency, "SGS Sample Frequency"},
    {"SGS MATERIAL", MatchKind::contains, {}, {}, sgs_material, "SGS Material"},
    {"SGS BREAKLINE DETECTION DELTA", MatchKind::contains, {}, {}, sgs_breakline_detection_delta,
     "SGS Breakline Detection Delta"},
    {"HR INTERPOLATION APPROACH", MatchKind::contains, {}, {}, hr_interpolation_approach, "HR Interpolation Approach"},
    {"SGS", MatchKind::equal, {}, {}, sgs_switch, "SGS"},
};

}  // namespace

std::span<const CommandRule> sgs_rules() { return kSgsRules; }

void reset_sgs_commands() {
  ExtrasSettings& x = extras();
  x.sgs = false;
  x.sgs_approach = 2;
  x.sgs_material = false;
  x.sgs_z_shape_line_approach = 2;
  x.sgs_sx_z_flag_approach = 2;
  x.sgs_check_file = false;
  x.sgs_check_file_extended = false;
  x.sgs_zpt_max_min_approach = 1;
  x.sgs_minimum_cell_area_ratio = real(0.01);
  x.sgs_radius_approach = 0;
  x.sgs_depth_interpolation_mode = kSgsDepthExact;
    x.sgs_depth_output_factor = real(1.0);
  x.sgs_face_elevation_warning = false;
  x.sgs_infiltration_approach = 2;
  x.sgs_negative_rainfall_approach = 1;
  x.sgs_partial_grid_update_warning = false;
  x.sgs_map_extent_mode = kSgsExtentFull;
  x.sgs_map_extent = default_sgs_map_extent();
  x.sgs_sample_frequency = default_sgs_sample_frequency();
}

}  // namespace kivran::commands
