// Projection and GIS options, included files, control files, folders and the selection of
// check files and output files.

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::commands {

// Commands that another pass reads.
void processed_elsewhere(const CommandText&) { echo("processed elsewhere"); }

namespace {

// Has no effect and no echo. It gives a rule a handler to name when a line must be recognised but
// changes nothing here.
void accepted(const CommandText&) {}

void gis_project_path_format(const CommandText& t) {
  GisOptions& g = control_settings().gis;
  // option_index counts the choices from one, so RELATIVE is 2 and gives true. The next line
  // copies the result, so this one command sets the form of the layer path together with that of
  // the project path.
  g.gis_project_path_relative = option_index(t.value, {"ABSOLUTE", "RELATIVE"}) == 2;
  g.gis_layer_path_relative = g.gis_project_path_relative;
}

void shp_projection_check_method(const CommandText& t) {
  // Stored as the position in the list, 1 for SIMPLE and 2 for PARSED, so the order of the words
  // fixes the meaning of the number.
  control_settings().gis.shp_projection_check_method = option_index(t.value, {"SIMPLE", "PARSED"});
}

void fews_geodatum(const CommandText& t) {
  GisOptions& g = control_settings().gis;
  // The text is trimmed first and then cut to 100 characters. A shorter text passes unchanged, and
  // an empty one is stored empty with the given flag still set.
  g.fews_geodatum = core::str_adjustl_trim(t.value).substr(0, 100);
  g.fews_geodatum_given = true;
}

void projection_output_name(const CommandText& t) {
  // One is taken off the position so that NONE is stored as 0, UNIQUE as 1 and PROJECTION as 2.
  control_settings().gis.projection_output_name =
      option_index(t.value, {"NONE", "UNIQUE", "PROJECTION"}) - 1;
}

void snap_tolerance(const CommandText& t) {
  const real v = read_real(t.value);
  control_settings().gis.snap_tolerance = v;
  echo("set to" + core::edit_f_whole(v, 10, 4) + " m");
}

// ---- files -------------------------------------------------------------------------------

void read_file(const CommandText& t) {
  // The READ FILE and EVENT FILE rules share this handler. The second argument tells the walker
  // which of them it was, judged from the command text and not from the file name.
  interpreter_state().walker.include(t, core::str_contains_nocase(t.command, "EVENT FILE"));
}

void bc_control_file(const CommandText& t) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  // Each 2D domain has its own slot, counted from one. A second line for the same domain replaces
  // the name stored by the first.
  at1(control_settings().files.bc_control_file, d) = joined_name(t.value);
  echo_file_set(t.value);
}

void one_d_control_file(const CommandText&) {
  // The value is not used: the presence of the command is enough to turn the linkage on, and no
  // file name is stored here.
  control_settings().domains.linkage_1d2d = true;
  echo("1D/2D linkage activated");
}

void geometry_control_file(const CommandText& t) {
  FileSettings& files = control_settings().files;
  const std::string name = joined_name(t.value);
  at1(files.geometry_control_file, static_cast<std::size_t>(domain_of_command())) = name;
  // The extension is compared in lower case, so MODEL.KGF and model.kgf both clear the flag. The
  // names are kept per domain but this flag is one for the run, so it reflects the line read last.
  files.uses_geometry_control_file = core::file_extension_lower(name) != ".kgf";
  echo_file_set(t.value);
  // A .kgf file is accepted for domain 1 only. For domain 2 or higher the run stops here, after
  // the name has been stored and echoed.
  if (!files.uses_geometry_control_file && domain_of_command() > 1)
    fatal_message("ERROR 2105 - Multiple 2D domains not available if using .kgf file(s).");
}

// The selection modes after an EXCLUDE or INCLUDE list is added.
std::int32_t with_exclude(std::int32_t mode) { return mode == kFilesOnly ? kFilesOnlyExcept : kFilesAllExcept; }
// Combines a new INCLUDE list with the mode in force. After an EXCLUDE, kFilesAllExcept becomes
// kFilesOnlyExcept so that both lists count; from kFilesAll or an unset mode the result is
// kFilesOnly. with_exclude mirrors this, taking kFilesOnly to kFilesOnlyExcept.
std::int32_t with_include(std::int32_t mode) { return mode == kFilesAllExcept ? kFilesOnlyExcept : kFilesOnly; }

void write_check_file(const CommandText& t) {
  // The lists are built up in the interpreter state, while the mode starts from that of the
  // current output zone. The zone receives the results at the end, so the zone must have been
  // selected before this line is read.
  InterpreterState& st = interpreter_state();
  OutputZone& zone = control_settings().zone(st.current_output_zone);
  const bool no_check_files = core::run_options().no_check_files;
  std::string value = t.value;
  std::int32_t mode = zone.check_file_mode;
  // When check files are suppressed for the run, the EXCLUDE, INCLUDE and ALL branches are all
  // skipped. Such a line then reaches the last branch, which sets kFilesNone, so no control file
  // can turn the files back on through these words.
  if (!no_check_files && core::str_contains_nocase(t.command, "EXCLUDE")) {
    mode = with_exclude(mode);
    // The parsed list replaces the earlier exclude list instead of adding to it. The include list
    // is left alone, which lets one EXCLUDE line and one INCLUDE line work together.
    st.check_file_exclude_working = parse_name_list(value);
  } else if (!no_check_files && core::str_contains_nocase(t.command, "INCLUDE")) {
    mode = with_include(mode);
    st.check_file_include_working = parse_name_list(value);
  } else if (!no_check_files && core::str_contains_nocase(t.command, "ALL")) {
    mode = kFilesAll;
    st.check_file_exclude_working.clear();
    st.check_file_include_working.clear();
  } else if (core::str_contains_nocase(t.command, "NONE")) {
    mode = kFilesNone;
  } else {
    // The plain form carries its option in the value. OFF gives kFilesNone; other text only turns
    // an unset mode into kFilesAll, so a selection already made by EXCLUDE or INCLUDE stays in
    // force.
    st.check_file_option = core::str_adjustl_trim(t.value);
    if (core::str_equal_nocase(st.check_file_option, "OFF") || no_check_files)
      mode = kFilesNone;
    else if (zone.check_file_mode == kFilesUnset)
      mode = kFilesAll;
  }
  // The three zone fields are written on every path. NONE or a plain option therefore changes at
  // most the mode, and the lists gathered so far go to the zone with it.
  zone.check_file_mode = mode;
  zone.check_file_exclude = st.check_file_exclude_working;
  zone.check_file_include = st.check_file_include_working;
}

void write_x1d_check_file(const CommandText& t) {
  FileSettings& files = control_settings().files;
  if (core::str_contains_nocase(t.value, "ON")) {
    files.write_x1d_check_files = true;
  } else if (core::str_contains_nocase(t.value, "OFF") || core::run_options().no_check_files) {
    // A value with neither ON nor OFF counts as off when check files are suppressed for the run;
    // otherwise it is refused as an unknown option.
    files.write_x1d_check_files = false;
  } else {
    option_error();
  }
  echo(files.write_x1d_check_files ? "switched on" : "switched off");
}

void verbose(const CommandText& t) {
  FileSettings& f = control_settings().files;
  static constexpr struct {
    bool on, not_low, high;
    std::string_view echo;
  } kLevels[] = {{true, true, false, "switched ON"},
                 {false, true, false, "switched OFF"},
                 {false, false, false, "set to LOW"},
                 {true, true, true, "set to HIGH"}};
  // The rows stand in the order of the words given to option_index, so both must change together.
  // LOW clears all three flags, while OFF keeps not_low set: HIGH, for example, is position 4 and
  // picks the row at index 3.
  const auto& level = kLevels[option_index(t.value, {"ON", "OFF", "LOW", "HIGH"}) - 1];
  f.verbose_on = level.on;
  f.verbose_not_low = level.not_low;
  f.verbose_high = level.high;
  // Takes no arguments, so the flags have to be stored before this call for the new level to be
  // passed on.
  publish_reader_settings();
  echo(level.echo);
}

void output_folder(const CommandText& t) {
  const std::string folder = joined_name(t.value);
  control_settings().files.output_folder = folder;
  // The folder is kept twice, for the run and for the output zone that is current now. Other zones
  // keep the folder they had.
  control_settings().zone(interpreter_state().current_output_zone).zone_output_folder = folder;
  echo("set as " + folder);
}

void output_file(const CommandText& t) {
  FileSettings& f = control_settings().files;
  std::string value = t.value;
  // The choice is made by words in the command, as the value holds the list of names. Unlike the
  // check files, this selection is a single one for the run and not one per output zone.
  switch (option_index(t.command, {"EXCLUDE", "INCLUDE", "ALL", "NONE"})) {
    case 1:
      // An earlier INCLUDE is respected: kFilesOnly turns into kFilesOnlyExcept and its include
      // list stays, while the new names replace the previous exclude list.
      f.output_file_mode = with_exclude(f.output_file_mode);
      f.output_file_exclude = parse_name_list(value);
      break;
    case 2:
      f.output_file_mode = with_include(f.output_file_mode);
      f.output_file_include = parse_name_list(value);
      break;
    case 3:
      f.output_file_mode = kFilesAll;
      f.output_file_exclude.clear();
      f.output_file_include.clear();
      break;
    default:
      // Position 4, NONE, lands here. Only the mode changes; the two lists are kept.
      f.output_file_mode = kFilesNone;
  }
}

void stop(const CommandText&) {
  core::console_line();
  core::console_line("STOPPED BY USER");
  core::console_line();
  // The notice is written before this call, so that the user sees why the run is ending.
  gis::gisExits();
}

void bc_database(const CommandText& t) {
  control_settings().files.bc_database_file = joined_name(t.value);
  echo("set as " + control_settings().files.bc_database_file);
}

// The keys are matched as parts of the command in table order, so a longer key must stand before a
// shorter one that it contains. If SHP PROJECTION came before SHP PROJECTION CHECK METHOD, it
// would take that command and the method would not be stored.
constexpr CommandRule kProjectionRules[] = {
    {"MI PROJECTION CHECK", MatchKind::contains, {}, {}, processed_elsewhere, "MI Projection Check"},
    {"GIS PROJECTION CHECK", MatchKind::contains, {}, {}, processed_elsewhere, "GIS Projection Check"},
    {"MI PROJECTION", MatchKind::contains, {}, {}, processed_elsewhere, "MI Projection"},
    {"GIS PROJECT PATH FORMAT", MatchKind::contains, {}, {}, gis_project_path_format, "GIS Project Path Format"},
    {"SHP PROJECTION CHECK METHOD", MatchKind::contains, {}, {}, shp_projection_check_method,
     "SHP Projection Check Method"},
    {"SHP PROJECTION", MatchKind::contains, {}, {}, processed_elsewhere, "SHP Projection"},
    {"FEWS GEODATUM", MatchKind::contains, {}, {}, fews_geodatum, "FEWS Geodatum"},
    {"PROJECTION OUTPUT NAME", MatchKind::contains, {}, {}, projection_output_name, "Projection Output Name"},
    {"GIS FORMAT", MatchKind::contains, {}, {}, processed_elsewhere, "GIS Format"},
    {"GRID FORMAT", MatchKind::contains, {}, {}, processed_elsewhere, "Grid Format"},
    {"SNAP TOLERANCE", MatchKind::contains, {}, {}, snap_tolerance, "Snap Tolerance"},
    {"UNITS", MatchKind::contains, {}, {}, processed_elsewhere, "Units"},
};

// Keys are kept short so that they cover longer forms too: WRITE CHECK FILE also matches WRITE
// CHECK FILES EXCLUDE, and the handler looks for the remaining word itself. The last text in a row
// is the spelling for display and takes no part in choosing the handler shown there.
constexpr CommandRule kFileRules[] = {
    {"READ FILE", MatchKind::contains, {}, {}, read_file, "Read File"},
    {"EVENT FILE", MatchKind::contains, {}, {}, read_file, "Event File"},
    {"WRITE EMPTY MI FILES", MatchKind::contains, {}, {}, accepted, "Write Empty MI Files"},
    {"BC CONTROL FILE", MatchKind::contains, {}, {}, bc_control_file, "BC Control File"},
    {"JOLDA CONTROL FILE", MatchKind::contains, {}, {}, one_d_control_file, "JOLDA Control File"},
    {"GEOMETRY CONTROL FILE", MatchKind::contains, {}, {}, geometry_control_file, "Geometry Control File"},
    {"WRITE MI CHECK FILE", MatchKind::contains, {}, {}, write_check_file, "Write MI Check Files"},
    {"WRITE CHECK FILE", MatchKind::contains, {}, {}, write_check_file, "Write Check Files Exclude"},
    {"WRITE X1D CHECK FILE", MatchKind::contains, {}, {}, write_x1d_check_file, "Write X1D Check Files"},
    {"VERBOSE", MatchKind::contains, {}, {}, verbose, "Verbose"},
    {"OUTPUT FOLDER", MatchKind::contains, {}, {}, output_folder, "Output Folder"},
    {"OUTPUT FILE", MatchKind::contains, {}, {}, output_file, "Output Files Include"},
    {"INPUT DRIVE", MatchKind::contains, {}, {}, processed_elsewhere, "Input Drive"},
    {"OUTPUT DRIVE", MatchKind::contains, {}, {}, processed_elsewhere, "Output Drive"},
    {"LOG FOLDER", MatchKind::contains, {}, {}, processed_elsewhere, "Log Folder"},
    {"CHECK MI SAVE DATE", MatchKind::contains, {}, {}, processed_elsewhere, "Check MI Save Date"},
    {"CHECK MI SAVE EXT", MatchKind::contains, {}, {}, processed_elsewhere, "Check MI Save Ext"},
    {"STOP", MatchKind::contains, {}, {}, stop, "Stop"},
    {"BC DATABASE", MatchKind::contains, {}, {}, bc_database, "BC Database"},
};

}  // namespace

// The span refers to a constexpr table at namespace scope, which lives as long as the program, so
// the caller may keep it without copying the rules.
std::span<const CommandRule> projection_rules() { return kProjectionRules; }
std::span<const CommandRule> file_rules() { return kFileRules; }

}  // namespace kivran::commands
