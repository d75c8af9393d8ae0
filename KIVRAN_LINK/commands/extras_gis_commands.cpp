// GIS vector grid objects, netCDF, mesh, WRR and XMDF output options, and the reaction to GIS
// objects that the readers ignore or do not support.

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "commands/extras_commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// The place (from 1) of the first of `words` the value holds, tried in order; none of them
// ends the run with `missing`.
int word_index(std::string_view value, std::initializer_list<std::string_view> words,
               std::string_view missing) {
  int i = 0;
  for (std::string_view w : words) {
    ++i;
    if (has(value, w)) return i;
  }
  fatal_lines(missing);
}

// The vector outputs a command names through its text ("V GIS ...", "TAU GIS ..."); none
// named: all four. The blank after each letter is part of the test.
std::vector<std::size_t> named_vector_outputs(std::string_view command) {
  static constexpr std::pair<std::string_view, GisVectorOutput> kNames[] = {
      {"V GIS ", kVectorV}, {"Q GIS ", kVectorQ}, {"W GIS ", kVectorW}, {"TAU GIS ", kVectorTau}};
  for (const auto& [name, output] : kNames)
    if (core::ifind(command, name) != std::string_view::npos) return {output};
  return {kVectorV, kVectorQ, kVectorW, kVectorTau};
}

template <class T>
void set_named(std::array<T, kGisVectorOutputs>& a, std::string_view command, T value) {
  for (std::size_t i : named_vector_outputs(command)) a[i] = value;
}

void gis_grid_vector_type(const CommandText& t) {
  const std::int32_t type =
      word_index(t.value, {"POINT", "REGION"},
                 "ERROR 2502 - Expecting either \"POINT\" or \"REGION\" for \"GIS GRID VECTOR TYPE == \"");
  set_named(extras().gis_grid_vector_type, t.command, type);
}

void gis_grid_vector_direction(const CommandText& t) {
  const std::int32_t direction = word_index(
      t.value, {"ANGLE", "BEARING", "VERBOSE"},
      "ERROR 2503 - Expecting either \"ANGLE\", \"BEARING\" or \"VERBOSE\" for \"GIS GRID VECTOR DIRECTION == \"");
  set_named(extras().gis_grid_vector_direction, t.command, direction);
}

float read_real4(std::string_view value) {
  float v = 0.0f;
  if (!core::text_to_real4(value, v)) option_error();
  return v;
}

void gis_grid_vector_sf(const CommandText& t) {
  set_named(extras().gis_grid_vector_scale_factor, t.command, read_real4(t.value));
}
void gis_grid_vector_ttf(const CommandText& t) {
  set_named(extras().gis_grid_vector_ttf, t.command, read_real4(t.value));
}

// netCDF and XMDF compression: the same rules, their own texts. NONE is tested before ON,
// which it contains.
struct CompressionTexts {
  std::string_view off, on, too_high, too_low;
};
void compression(std::string_view value, bool& on, std::int32_t& level, const CompressionTexts& texts) {
  if (has(value, "NONE") || has(value, "OFF")) {
    on = false;
    echo(texts.off);
    core::console_line("set to: " + integer_text(level));
    return;
  }
  if (has(value, "ON")) {
    on = true;
    level = 1;
    echo(texts.on);
    core::console_line("set to: " + integer_text(level));
    return;
  }
  const std::int32_t n = read_int(value);
  if (n > 9) fatal_lines(texts.too_high);
  if (n < -1) fatal_lines(texts.too_low);
  on = true;
  level = n;
  echo("set to: " + integer_text(level));
}

void netcdf_output_compression(const CommandText& t) {
  ExtrasSettings& x = extras();
  compression(t.value, x.netcdf_output_compression, x.netcdf_output_compression_level,
              {"NETCDF compression off.", "NETCDF compression on.",
               "ERROR 2711 - Maximum NETCDF Compression Level is 9",
               "ERROR 2711 - Minimum NETCDF Compression Level is -1 (uncompressed)"});
}

void xmdf_output_compression(const CommandText& t) {
  ExtrasSettings& x = extras();
  compression(t.value, x.xmdf_output_compression, x.xmdf_output_compression_level,
              {"XMDF compression off.", "XMDF compression on.", "ERROR 2504 - Maximum XMDF Compression Level is 9",
               "ERROR 2504 - Minimum XMDF Compression Level is -1 (uncompressed)"});
}

void netcdf_output_start_date(const CommandText& t) {
  ExtrasSettings& x = extras();
  if (has(t.value, "NONE") || has(t.value, "OFF")) {
    x.netcdf_output_start_date.clear();
    echo("Start date suppressed.");
    return;
  }
  x.netcdf_output_start_date = std::string(core::trim(core::str_adjustl_trim(t.value).substr(0, 40)));
  echo("Set to: " + x.netcdf_output_start_date);
}

void netcdf_output_direction(const CommandText& t) {
  if (has(t.value, "BEARING")) {
    extras().netcdf_output_direction = 2;
    echo("set to bearing");
  } else if (has(t.value, "ANGLE")) {
    extras().netcdf_output_direction = 1;
    echo("set to angle");
  } else {
    fatal_lines("ERROR 2712 - Expecting either \"ANGLE\" or \"BEARING\" for \"NETCDF OUTPUT DIRECTION == \"");
  }
}

void netcdf_output_time_unit(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to hour", "set to minute", "set to day"};
  const int unit = word_index(
      t.value, {"HOUR", "MIN", "DAY"},
      "ERROR 2713 - Expecting either \"HOUR\", \"MIN\" or \"DAY\" for \"NETCDF OUTPUT TIME UNIT == \"");
  extras().netcdf_output_time_unit = unit;
  echo(kEchoes[unit - 1]);
}

// Any word but GENERIC keeps the FEWS flavour.
void netcdf_output_format(const CommandText& t) {
  const bool generic = !has(t.value, "FEWS") && has(t.value, "GENERIC");
  extras().netcdf_output_format = generic ? 1 : 2;
  echo(generic ? "set to generic" : "set to FEWS format");
}

// A date in the yyyy-mm-dd form or the first part of it; the fields not given keep their
// values.
void blue_kenue_start_date(const CommandText& t) {
  std::string value(t.value);
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '/' || c == '-'; }, ',');
  const int n = core::count_numbers_in_text(value);
  if (n <= 0)
    fatal_lines("ERROR 2510 - Expecting date in Isodate 8601 \"yyyy-mm-dd\" format or part thereof.");
  if (n > 3)
    post_lines("WARNING 2511 - Expecting date in Isodate 8601 \"yyyy-mm-dd\" format or part thereof.",
               "   Ignoring reading additional arguments.");
  const std::vector<std::string> items = list_items(value);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::min(n, 3)), items.size());
  std::array<std::int32_t, 3> date = extras().bluekenue_start_date;
  for (std::size_t i = 0; i < count; ++i) date[i] = read_int(items[i]);
  extras().bluekenue_start_date = date;
}

void wrr_write_method(const CommandText& t) {
  const bool fast = has(t.value, "FAST");
  extras().wrr_write_method = fast ? 1 : 2;
  echo(fast ? "set to fast method" : "set to large method");
}

// Any other word leaves the status check as it was.
void xmdf_check_file_status(const CommandText& t) {
  if (has(t.value, "OFF")) {
    extras().xmdf_check_file_status = false;
    echo("set to off.");
  } else if (has(t.value, "ON")) {
    extras().xmdf_check_file_status = true;
    echo("set to on.");
  }
}

void gis_supported_object_ignored(const CommandText& t) {
  const int reaction = word_index(
      t.value, {"WARNING", "ERROR"},
      "ERROR 2505 - Expecting either \"ERROR\" or \"WARNING\" for \"GIS SUPPORTED OBJECT IGNORED == \"");
  extras().gis_supported_object_ignored_error = reaction == 2;
  echo(extras().gis_supported_object_ignored_error ? "set to error" : "set to warning");
}

// "WARNING | 2": the reaction, then the checking level after the bar. A level that is not
// exactly 0, 1 or 2 falls back to 1 with a note, so that "10" cannot switch the checks off.
void gis_unsupported_object(const CommandText& t) {
  ExtrasSettings& x = extras();
  const std::string level_text = core::get_field(t.value, '|', 2);
  x.gis_unsupported_object_error =
      word_index(
          t.value, {"WARNING", "ERROR"},
          "ERROR 2506 - Expecting either \"ERROR\" or \"WARNING\" for \"GIS UNSUPPORTED OBJECT == \"") == 2;
  echo(x.gis_unsupported_object_error ? "set to error" : "set to warning");
  if (level_text == "0" || level_text == "1" || level_text == "2") {
    x.gis_unsupported_object_level = level_text[0] - '0';
  } else {
    post_lines("CHECK 2507 - Defaulting to \"GIS UNSUPPORTED OBJECT ==  level 1\"");
    x.gis_unsupported_object_level = 1;
  }
  core::console_line("      Checking level set to " + integer_text(x.gis_unsupported_object_level));
}

constexpr CommandRule kGisGridRules[] = {
    {"GIS GRID VECTOR TYPE", MatchKind::contains, {}, {}, gis_grid_vector_type, "TAU GIS Grid Vector Type"},
    {"GIS GRID VECTOR DIRECTION", MatchKind::contains, {}, {}, gis_grid_vector_direction,
     "V GIS Grid Vector Direction"},
    {"GIS GRID VECTOR SF", MatchKind::contains, {}, {}, gis_grid_vector_sf, "Q GIS Grid Vector SF"},
    {"GIS GRID VECTOR TTF", MatchKind::contains, {}, {}, gis_grid_vector_ttf, "GIS Grid Vector TTF"},
    {"NETCDF OUTPUT COMPRESSION", MatchKind::contains, {}, {}, netcdf_output_compression,
     "NetCDF Output Compression"},
    {"NETCDF OUTPUT START DATE", MatchKind::contains, {}, {}, netcdf_output_start_date, "NetCDF Output Start Date"},
    {"NETCDF OUTPUT DIRECTION", MatchKind::contains, {}, {}, netcdf_output_direction, "NetCDF Output Direction"},
    {"NETCDF OUTPUT TIME UNIT", MatchKind::contains, {}, {}, netcdf_output_time_unit, "NetCDF Output Time Unit"},
    {"NETCDF OUTPUT FORMAT", MatchKind::contains, {}, {}, netcdf_output_format, "NetCDF Output Format"},
    {"BLUE KENUE START DATE", MatchKind::contains, {}, {}, blue_kenue_start_date, "Blue Kenue Start Date"},
    {"WRR WRITE METHOD", MatchKind::contains, {}, {}, wrr_write_method, "WRR Write Method"},
    {"XMDF OUTPUT COMPRESSION", MatchKind::contains, {}, {}, xmdf_output_compression, "XMDF Output Compression"},
    {"XMDF CHECK FILE STATUS", MatchKind::contains, {}, {}, xmdf_check_file_status, "XMDF Check File Status"},
    {"GIS SUPPORTED OBJECT IGNORED", MatchKind::contains, {}, {}, gis_supported_object_ignored,
     "GIS Supported Object Ignored"},
    {"GIS UNSUPPORTED OBJECT", MatchKind::contains, {}, {}, gis_unsupported_object, "GIS Unsupported Object"},
};

}  // namespace

// The late solver commands that come right after these (forward slash, command line) join
// the span here. Module data: none (the span is made once and never changed).
std::span<const CommandRule> gis_grid_rules() {
  static const std::vector<CommandRule> rules = [] {
    std::vector<CommandRule> all(std::begin(kGisGridRules), std::end(kGisGridRules));
    const std::span<const CommandRule> late = elsewhere_after_gis_rules();
    all.insert(all.end(), late.begin(), late.end());
    return all;
  }();
  return rules;
}

void reset_gis_grid_commands() {
  ExtrasSettings& x = extras();
  x.netcdf_output_start_date = std::string(kNetcdfDefaultStartDate);
  x.xmdf_output_compression = true;
  x.xmdf_output_compression_level = 1;
  x.xmdf_check_file_status = false;
  x.gis_unsupported_object_error = true;
  x.gis_unsupported_object_level = 1;
}

}  // namespace kivran::commands
