// The late commands of the chain: files that other passes read (rainfall control, external
// stress, command-line processing, FEWS input, route cut-off, stderr level), the separator
// of output names, GPU and grid-solver switches, replacement parameters of the grid solver
// library, and the user hazard table.

#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "commands/extras_commands.h"
#include "core/line_reader.h"
#include "core/text.h"
#include "core/units.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::commands {

namespace {

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string switched(bool on) { return on ? "switched on" : "switched off"; }

// ---- files other passes read ----------------------------------------------------------------

void rainfall_control_file(const CommandText& t) {
  control_settings().interface.gridded_rainfall = true;
  processed_elsewhere(t);
}

void external_stress_file(const CommandText& t) {
  extras().external_stress_file = true;
  processed_elsewhere(t);
}

void use_forward_slash(const CommandText& t) {
  const bool on = has(t.value, "ON") || has(t.value, "TRUE");
  extras().use_forward_slash = on;
  echo(on ? "Using forward slash in output names." : "Using back slash in output names.");
}

// ---- solver switches ---------------------------------------------------------------------

void gpu_viscosity_approach(const CommandText& t) {
  extras().gpu_viscosity_approach_given = true;
  if (has(t.value, "METHOD A"))
    extras().gpu_viscosity_approach = 1;
  else if (has(t.value, "METHOD B"))
    extras().gpu_viscosity_approach = 0;
  else
    fatal_lines("ERROR 1617 - Unrecognised GPU Viscosity Approach");
}

void process_all_grid(const CommandText& t) {
  extras().process_all_grid = has(t.value, "ON");
  echo(switched(extras().process_all_grid));
}

void sx_rvp_unit_type_error(const CommandText& t) {
  extras().sx_rvp_unit_type_error = has(t.value, "ON");
  echo(extras().sx_rvp_unit_type_error ? "set to error" : "set to warning");
}

void timing_mod(const CommandText& t) {
  extras().timing_mod = has(t.value, "ON");
  echo(switched(extras().timing_mod));
}

// ---- replacement parameters of the grid solver library ----------------------------------

// A line that does not carry the access phrase is no parameter line: it goes on down the
// chain from the rule after the one that took it, as if that rule had not matched.
void continue_down_the_chain(const CommandText& t, CommandHandler self) {
  const std::vector<CommandRule>& chain = command_chain();
  std::size_t i = 0;
  while (i < chain.size() && chain[i].handler != self) ++i;
  for (++i; i < chain.size(); ++i) {
    if (rule_matches(chain[i], t.command)) {
      chain[i].handler(t);
      return;
    }
  }
  option_error();
}

template <class T>
void set_velix_parameter(const CommandText& t, std::array<VelixParameter<T>, kMaxVelixParameters>& table,
                         CommandHandler self) {
  ExtrasSettings& x = extras();
  if (!core::str_contains_nocase(t.command, x.velix_access_phrase)) {
    continue_down_the_chain(t, self);
    return;
  }
  x.velix_parameters_enabled = true;
  const int n = core::count_numbers_in_text(t.value);
  if (n < 2) fatal_lines("ERROR 2475 - Number of VELIX parameter values, expecting 2.");
  if (n > 2) post_lines("WARNING 2475 - Number of VELIX parameter values, expecting 2, found " + integer_text(n));
  const std::vector<std::string> items = list_items(t.value);
  if (items.size() < 2) option_error();
  const std::int32_t index = read_int(items[0]);
  T value{};
  if constexpr (std::is_integral_v<T>)
    value = read_int(items[1]);
  else
    value = read_real(items[1]);
  if (index < 1 || index > kMaxVelixParameters)
    fatal_lines("ERROR 2475 - Invalid parameter number, expecting the 1st number between 1 and " +
                integer_text(kMaxVelixParameters));
  VelixParameter<T>& p = at1(table, static_cast<std::size_t>(index));
  p.given = true;
  p.value = value;
}

void set_velix_iparam(const CommandText& t) { set_velix_parameter(t, extras().velix_iparam, set_velix_iparam); }
void set_velix_fparam(const CommandText& t) { set_velix_parameter(t, extras().velix_fparam, set_velix_fparam); }

// ---- the user hazard table -----------------------------------------------------------------

constexpr std::string_view kHazardReadError =
    "ERROR 2130 - Error or end of file encountered reading user defined hazard file.";

// The hazard file on a pooled unit, closed however the reading ends.
class HazardFile {
 public:
  explicit HazardFile(const std::string& name) { core::open_unit(unit_, "I ", name, 80); }
  ~HazardFile() {
    if (unit_ != 0) core::close_unit(unit_);
  }
  HazardFile(const HazardFile&) = delete;
  HazardFile& operator=(const HazardFile&) = delete;

  // The next record; false at the end of the file, which a read error also ends.
  bool next(std::string& line) {
    core::UnitFile* file = core::unit_file(unit_);
    if (file == nullptr) fatal_lines(kHazardReadError);
    if (!file->read_line(line)) {
      if (std::ferror(file->handle()) != 0) fatal_lines(kHazardReadError, "File = " + file->path());
      return false;
    }
    return true;
  }

 private:
  int unit_ = 0;
};

// Three finite numbers of a row (blanks or commas between them, anything after them
// ignored); false when a row holds fewer.
bool read_hazard_row(std::string_view line, std::array<double, 3>& row) {
  const std::vector<std::string> items = list_items(line);
  if (items.size() < 3) return false;
  for (std::size_t k = 0; k < 3; ++k)
    if (!core::text_to_real8(items[k], row[k]) || !std::isfinite(row[k])) return false;
  return true;
}

// A header line, then up to ten rows of depth, velocity and depth x velocity limits; blank
// and comment lines do not take a row.
void read_hazard_file(const CommandText& t) {
  echo("Reading User Defined Hazard File...");
  const std::string name = joined_name(t.value);
  std::array<std::array<double, 3>, output_formats::kMaxUserHazardRows> table{};
  HazardFile file(name);
  std::string line;
  if (!file.next(line)) fatal_lines(kHazardReadError, "File = " + name, "The file has no header line.");
  int i = 1;
  while (file.next(line)) {
    for (char& c : line)
      if (c == '\t') c = ' ';
    if (core::substitute_variables(line)) continue;
    line = std::string(core::trim(line));
    if (i > output_formats::kMaxUserHazardRows)
      fatal_lines("ERROR 2116 - Exceeded number of allowable User Defined Hazard categories.",
                  "Limit = " + integer_text(output_formats::kMaxUserHazardRows));
    post_lines(core::pad_left(std::to_string(i), 3) + "...Processing: " + line);
    if (!read_hazard_row(line, at1(table, static_cast<std::size_t>(i))))
      fatal_lines("ERROR 2410 - Expecting depth, velocity and depth x velocity limits in user defined hazard file.",
                  "Hazard Line = " + line, "File = " + name);
    ++i;
  }
  // The categories are the engine's own hazard formula's.
  output_formats::HazardSettings& h = output_formats::hazard_settings();
  for (std::size_t k = 0; k < table.size(); ++k) {
    h.user_depth[k] = table[k][0];
    h.user_speed[k] = table[k][1];
    h.user_depth_speed[k] = table[k][2];
  }
  h.user_categories = i;
}

// Rows 1-4 of the late commands: after the GIS object commands.
constexpr CommandRule kAfterGisRules[] = {
    {"RAINFALL CONTROL FILE", MatchKind::contains, {}, {}, rainfall_control_file, "Rainfall Control File"},
    {"EXTERNAL STRESS FILE", MatchKind::contains, {}, {}, external_stress_file, "External Stress File"},
    {"Use Forward Slash", MatchKind::contains, {}, {}, use_forward_slash, "Use Forward Slash"},
    {"COMMAND LINE PROCESSING", MatchKind::contains, {}, {}, processed_elsewhere, "Command Line Processing"},
};

// After the blockage commands.
constexpr CommandRule kAfterBlockageRules[] = {
    {"GPU VISCOSITY METHOD", MatchKind::contains, {}, {}, gpu_viscosity_approach, "GPU Viscosity Method"},
    {"GPU VISCOSITY APPROACH", MatchKind::contains, {}, {}, gpu_viscosity_approach, "GPU Viscosity Approach"},
    {"PROCESS ALL GRID", MatchKind::contains, {}, {}, process_all_grid, "Process All Grid"},
    {"FEWS INPUT FILE", MatchKind::contains, {}, {}, processed_elsewhere, "FEWS Input File"},
    {"SX RVP UNIT TYPE ERROR", MatchKind::contains, {}, {}, sx_rvp_unit_type_error, "SX RVP Unit Type Error"},
};

// After the sub-grid commands, ending the chain. The parameter lines are taken by their
// keyword; their handler asks for the access phrase.
constexpr CommandRule kLastRules[] = {
    {"TIMING MOD", MatchKind::equal, {}, {}, timing_mod, "Timing Mod"},
    {"SET ROUTE CUT OFF", MatchKind::contains, {}, {}, processed_elsewhere, "Set Route Cut Off"},
    {"SET VELIX IPARAM", MatchKind::contains, {}, {}, set_velix_iparam, "TOK LUP FEN Set VELIX iParam"},
    {"SET VELIX FPARAM", MatchKind::contains, {}, {}, set_velix_fparam, "TOK LUP FEN Set VELIX fParam"},
    {"READ HAZARD FILE", MatchKind::contains, {}, {}, read_hazard_file, "Read Hazard File"},
    {"STDERR REPORTING LEVEL", MatchKind::contains, {}, {}, processed_elsewhere, "STDERR Reporting Level"},
};

}  // namespace

std::span<const CommandRule> elsewhere_after_gis_rules() { return kAfterGisRules; }
std::span<const CommandRule> elsewhere_after_blockage_rules() { return kAfterBlockageRules; }
std::span<const CommandRule> elsewhere_rules() { return kLastRules; }

void reset_elsewhere_commands() {
  ExtrasSettings& x = extras();
  x.external_stress_file = false;
  x.gpu_viscosity_approach = 0;
  x.gpu_viscosity_approach_given = false;
  x.process_all_grid = true;
  x.sx_rvp_unit_type_error = true;
  x.velix_parameters_enabled = false;
  x.velix_iparam = {};
  x.velix_fparam = {};
}

}  // namespace kivran::commands
