/*
 * Reads the early settings of a control file into one shared record, g_settings, and passes them
 * on to the GIS modules. start_settings_scan clears a few values, read_first_pass_setting is then
 * called for each command line, and finish_settings_scan derives what depends on the whole set.
 * Commands are matched by a table searched in order, whose handlers receive the line, the control
 * folder, the simulation name and the log unit in a Context. Some handlers also write elsewhere at
 * once, such as the drive letters, the unit constants and the model projection. A value that a
 * handler rejects goes to standard_command_error, which does not return.
 */
#include "control_passes/first_pass_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>

#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis/gis_workspace.h"
#include "gis/mif_header.h"
#include "gis/prj_projection.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/empty_templates.h"
#include "core/run_options.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

using core::console_line;
using core::str_contains_nocase;

// Keeps its values between scans except for the few that start_settings_scan clears; the
// registered module reset clears the whole record.
FirstPassSettings g_settings;

// Used when the program-data folder is not known.
constexpr std::string_view kFallbackProgramData = "C:\\ProgramData";

using core::trimmed;

// A case-insensitive search for a word anywhere in the text, not a whole-word comparison. Wherever
// one keyword contains another, the longer one therefore has to be tested first.
bool has(std::string_view text, std::string_view word) { return str_contains_nocase(text, word); }

// Holds a reference and views into the caller's data, so it is good only for the duration of one
// handler call and must not be stored.
struct Context {
  const CommandLine& line;
  std::string_view folder;
  std::string_view simulation_name;
  int log_unit;
  const std::string& v() const { return line.value; }
  // Being noreturn, it lets handlers end an if chain with it and use the chosen value afterwards
  // without a further check.
  [[noreturn]] void bad_value() const { standard_command_error(line.raw); }
  void say(std::string_view text) const { core::write_console_and_log(log_unit, text); }
};

// Lowers the defaults to those of an earlier release and switches off the legacy options that go
// with it. "PRE 2011", for example, gives level 2010 and clears legacy[0] and legacy[1]. Switches
// cleared by one Defaults line are not turned on again by a later one, while the level is simply
// overwritten.
void defaults(const Context& c) {
  struct Level {
    std::string_view text;
    std::int32_t level;
    int cleared;  // L1..Ln cleared
    bool l7;
  };
  // Tested in this order, so "PRE 2020-10-AB" is found before the "PRE 2020-10" it contains.
  static constexpr Level kLevels[] = {
      {"PRE 2020-10-AB", 202010, 0, false}, {"PRE 2020-10", 202001, 0, false},
      {"PRE 2020-01", 2017, 0, false},      {"PRE 2017", 2016, 0, false},
      {"PRE 2016", 2013, 0, false},         {"PRE 2013", 2012, 0, false},
      {"PRE 2012", 2011, 1, false},         {"PRE 2011", 2010, 2, false},
      {"PRE 2010-10", 2009, 3, false},      {"PRE 2008-08", 2007, 4, false},
      {"PRE 2007-07", 2006, 5, false},      {"PRE 2006-06", 2005, 6, true},
      {"PRE 2006-03-AB", 2005, 6, false},
  };
  for (const Level& l : kLevels) {
    if (!has(c.v(), l.text)) continue;
    g_settings.defaults_level = l.level;
    for (int k = 0; k < l.cleared; ++k) g_settings.legacy[static_cast<std::size_t>(k)] = false;
    if (l.l7) g_settings.legacy[kLegacySwitches - 1] = true;
    return;
  }
  c.bad_value();
}

// The value is "model" or "model | output". The output code stays 0 when both use the same system,
// and becomes 1 for a metric model with English output or 2 for an English model with metric
// output. "METRIC | ENGLISH" thus gives 1.
void units(const Context& c) {
  UnitConstants& u = unit_constants();
  // Cleared first so that a second Units line without an output part does not keep the output
  // choice of the first.
  g_settings.output_units_code = 0;
  const std::string model = core::get_field(c.v(), '|', 1);
  const std::string output = core::get_field(c.v(), '|', 2);
  auto english = [](std::string_view t) {
    return has(t, "ENGLISH") || has(t, "IMPERIAL") || has(t, "US CUSTOMARY");
  };
  if (has(model, "METRIC")) {
    u.us_customary = false;
    console_line("Metric units specified.");
  } else if (english(model)) {
    u.us_customary = true;
    console_line("English units specified.");
  } else {
    c.bad_value();
  }
  // An absent output part is allowed and means the model's own units; a part that is present but
  // not recognised is rejected.
  if (!core::str_is_blank(output)) {
    if (has(output, "METRIC")) {
      console_line("Metric units specified for output.");
      if (u.us_customary) g_settings.output_units_code = 2;
    } else if (english(output)) {
      console_line("English units specified for output.");
      if (!u.us_customary) g_settings.output_units_code = 1;
    } else {
      c.bad_value();
    }
  }
  // Must come after us_customary is set, because the gravity, Manning and other constants are
  // derived from that flag.
  set_us_units();
}

// Accepts either a .mif file, from which the first line containing CoordSys is taken, or the
// projection text itself. A literal projection line may contain dots, but its ending is neither
// .mif nor .prj, so it falls through to the last branch.
void mi_projection(const Context& c) {
  const std::string ext = core::file_extension_lower(c.v());
  std::string text;
  if (ext == ".mif") {
    const std::string path = core::path_join(c.folder, c.v());
    console_line("GIS Projection being extracted from " + path);
    int unit = 0;
    core::open_unit(unit, "I ", path, 0);
    for (;;) {
      std::string record;
      core::UnitFile* f = core::unit_file(unit);
      if (f == nullptr || !f->read_line(record)) {
        // The unit is closed before the fatal message, since that path never reaches the close
        // after the loop.
        core::close_unit(unit);
        fatal_message("ERROR 2104 - CoordSys line could not be found in \"MI Projection\" .mif file.",
                      "File = " + path);
      }
      if (has(record, "CoordSys")) {
        text = trimmed(record);
        break;
      }
    }
    core::close_unit(unit);
  } else if (ext == ".prj") {
    fatal_message("ERROR 2104 - \"MI Projection\" command does not support Shapefile projection (.prj) file as input.",
                  "File = " + c.v());
  } else {
    text = c.v();
  }
  console_line("MI Projection: " + text);
  // Only typed text can fail this test, because the .mif branch leaves its loop only with a
  // CoordSys line. It is just a warning: the text is stored all the same.
  if (!has(text, "CoordSys")) {
    core::post_message(1,
                       "WARNING 2104 - \"CoordSys\" text could not be found in projection defined with the \"MI "
                       "Projection\" command.");
  }
  g_settings.mi_projection = text;
}

// Naming the shapefile is enough: "gis/zone.shp" is read as "gis/zone.prj". Only the first line of
// the .prj file is used, and a blank first line counts as a failure.
void shp_projection(const Context& c) {
  std::string value = c.v();
  if (core::file_extension_lower(value) == ".shp") value = core::path_without_extension(value) + ".prj";
  const std::string path = core::path_join(c.folder, value);
  console_line("GIS Projection being extracted from " + path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  std::string record;
  core::UnitFile* f = core::unit_file(unit);
  // The result is kept in a flag so that the unit is closed on both paths before a failure is
  // reported.
  const bool read = f != nullptr && f->read_line(record) && !core::str_is_blank(record);
  core::close_unit(unit);
  if (!read) {
    fatal_message("ERROR 2104 - CoordSys line could not be found in \"SHP Projection\" .prj file.", "File = " + path);
  }
  g_settings.shp_projection = trimmed(record);
  console_line("SHP Projection: " + g_settings.shp_projection);
  // Parsed into the model projection right away, unlike the projection text, which reaches the GIS
  // modules through hand_settings_to_gis.
  gis::prjReadProjection(g_settings.shp_projection, gis::gis_settings().model_projection);
}

// Takes integer, real and logical counts in that order: "2, 4, 1" sets 2, 4 and 1. Numbers after
// the third are ignored, a value without numbers sets all three to 0, and one or two numbers are
// rejected.
void ud_number_of_arrays(const Context& c) {
  const int n = core::count_numbers_in_text(c.v());
  if (n >= 3) {
    std::int32_t counts[3] = {0, 0, 0};
    // Items are separated by blanks, tabs or commas.
    std::string list = c.v();
    for (char& ch : list)
      if (ch == ',' || ch == '\t') ch = ' ';
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
      pos = list.find_first_not_of(' ', pos);
      const std::size_t end = list.find(' ', pos);
      std::int64_t value = 0;
      // The npos test must stay first, as substr throws when the start lies past the end. The
      // parse test is still needed because the number count does not prove that the first three
      // items are integers.
      if (pos == std::string::npos || !core::parse_int(list.substr(pos, end - pos), value)) c.bad_value();
      counts[k] = static_cast<std::int32_t>(value);
      // After the last item the end is npos; the next search then also finds nothing and the item
      // is rejected rather than read out of range.
      pos = end;
    }
    g_settings.ud_integer_arrays = counts[0];
    g_settings.ud_real_arrays = counts[1];
    g_settings.ud_logical_arrays = counts[2];
  } else if (n == 0) {
    g_settings.ud_integer_arrays = g_settings.ud_real_arrays = g_settings.ud_logical_arrays = 0;
  } else {
    c.bad_value();
  }
  console_line("Number of UD Integer Arrays = " + std::to_string(g_settings.ud_integer_arrays));
  console_line("Number of UD Real Arrays    = " + std::to_string(g_settings.ud_real_arrays));
  console_line("Number of UD Logical Arrays = " + std::to_string(g_settings.ud_logical_arrays));
}

// The extension and its format code are always set together here, so that the two cannot disagree.
void set_gis_format(std::string_view extension) {
  g_settings.gis_output_extension = std::string(extension);
  g_settings.gis_format_code = gis::gisCheckFileFormat(extension, false);
}

// Ends the run from inside the settings scan, so commands further down the file have no effect.
// Without a format after the "|", the projections read so far decide: MI Projection gives .mif,
// otherwise SHP Projection gives .shp, and with neither it is .mif.
void write_empty_gis(const Context& c) {
  const std::string folder = core::path_ensure_separator(core::path_join(c.folder, core::get_field(c.v(), '|', 1)));
  const std::string format = core::get_field(c.v(), '|', 2);
  std::string ext;
  if (core::str_is_blank(format)) {
    ext = !core::str_is_blank(g_settings.mi_projection) ? ".mif"
          : !core::str_is_blank(g_settings.shp_projection) ? ".shp"
                                                             : ".mif";
  } else if (has(format, "SHP")) {
    ext = ".shp";
  } else if (has(format, "MI")) {
    ext = ".mif";
  } else {
    c.bad_value();
  }
  set_gis_format(ext);
  // The scan is not finished at this point, so the projection and format are handed over here,
  // before the writers start.
  hand_settings_to_gis();
  gis_objects::write_empty_gis_files(c.log_unit, folder + "2d", ext);
  gis_objects::write_empty_1d_gis_files(folder + "1d", ext);
  c.say("Empty 1D and 2D GIS files written.  Simulation stopping.");
  if (core::exit_state().message_box_mode) {
    core::message_box("Empty Template GIS Files Created", "KIVRAN", core::kBoxOkInformation);
  }
  // Stopping here is the intended outcome of the command, hence an exit code of 0.
  core::exit_state().exit_code = 0;
  core::exit_with_code(0);
}

// Builds the path prefix for check files. Include and Exclude forms of the command, and the values
// ALL and NONE, leave the prefix as it is.
void check_file_prefix(const Context& c) {
  if (has(c.line.command, "EXCLUDE") || has(c.line.command, "INCLUDE")) return;
  const std::string v = trimmed(c.v());
  if (core::iequals(v, "ALL") || core::iequals(v, "NONE")) return;
  // The command-line option against check files overrides any folder given in the file, and an
  // empty prefix is what both cases leave behind.
  if (core::str_upper(v).starts_with("OFF") || core::run_options().no_check_files) {
    g_settings.check_file_prefix.clear();
    return;
  }
  // A blank value gives the simulation name alone, and a value ending in a separator is a folder
  // that gets the name added: "check/" with simulation run1 ends in "check/run1". Anything else,
  // such as "check/a", is already a full prefix and gets no name. The blank test also keeps back()
  // off an empty string.
  std::string joined = core::str_is_blank(v) ? std::string() : core::path_join(c.folder, v);
  if (core::str_is_blank(joined))
    joined = std::string(c.simulation_name);
  else if (core::is_separator(joined.back()))
    joined += std::string(c.simulation_name);
  g_settings.check_file_prefix = core::path_join(c.folder, joined);
}

void stderr_level(const Context& c) {
  // The command-line switch wins, so the value in the file is not even checked for validity in
  // that case.
  if (core::run_options().stderr_given) {
    console_line("Ignoring \"stderr Reporting Level\" command in .kcf, input switch has priority.");
    return;
  }
  static constexpr std::pair<std::string_view, int> kLevels[] = {
      {"NONE", 0}, {"CHECK", 1}, {"WARNING", 2}, {"ERROR", 3}};
  for (const auto& [word, level] : kLevels) {
    if (!has(c.v(), word)) continue;
    core::message_channels().stderr_level = level;
    console_line("set to " + core::str_lower(word));
    return;
  }
  c.bad_value();
}

using Handler = std::function<void(const Context&)>;

// One row of the command table: the handler runs when the command contains either keyword.
struct Entry {
  std::string_view keyword;
  std::string_view alternative;  // a second keyword with the same effect, or blank
  Handler handle;
};

// Rows are tried from the top and the first match wins, so a keyword contained in another has to
// stand below it. "MI PROJECTION CHECK IGNORE BOUND" contains both "MI PROJECTION CHECK" and "MI
// PROJECTION", and "SIMULATIONS LOG FOLDER" contains "LOG FOLDER". Moving the shorter ones up
// would send those commands to the wrong handler. The table is built once, on the first call.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> table = {
      {"DEFAULTS", {}, defaults},
      {"SIMULATIONS LOG FOLDER", {},
       [](const Context& c) {
         g_settings.simulations_log_folder_given = true;
         if (has(c.v(), "DO NOT USE")) {
           // Kept as plain text and not joined to the control folder, so that the phrase can still
           // be recognised as an instruction instead of a path.
           g_settings.simulations_log_folder = c.v();
           return;
         }
         g_settings.simulations_log_folder = core::path_ensure_separator(core::path_join(c.folder, c.v()));
       }},
      {"LOG FOLDER", {},
       [](const Context& c) {
         g_settings.log_folder = core::path_ensure_separator(core::path_join(c.folder, c.v()));
         // The log base path is derived from the folder, so it must be rebuilt at once or it would
         // still point to the earlier one.
         update_log_base_path(c.folder, c.simulation_name);
       }},
      {"INPUT DRIVE", {},
       [](const Context& c) {
         const std::string v = core::str_upper(core::trim(c.v()));
         // Only the first letter counts, so "d:" gives D. A blank stands for no letter, the same
         // value that start_settings_scan sets.
         core::exit_state().input_drive_letter = v.empty() ? ' ' : v[0];
         console_line("Input files redirected to " + std::string(1, core::exit_state().input_drive_letter) +
                      ": drive");
       }},
      {"OUTPUT DRIVE", {},
       [](const Context& c) {
         core::ExitState& x = core::exit_state();
         if (core::run_options().output_drive_given) {
           console_line("Ignoring \"Output Drive\" command in .kcf, input switch has priority.");
         } else {
           const std::string v = core::str_upper(core::trim(c.v()));
           x.output_drive_letter = v.empty() ? ' ' : v[0];
         }
         // Reports the letter in force, whether it came from this command or from the command
         // line.
         console_line("Output redirected to " + std::string(1, x.output_drive_letter) + ": drive");
       }},
      {"UNITS", {}, units},
      {"MI PROJECTION CHECK IGNORE BOUND", "GIS PROJECTION CHECK IGNORE BOUND",
       [](const Context& c) {
         // Any value without ON turns the option off; no value is rejected here.
         g_settings.projection_ignore_bounds = has(c.v(), "ON");
         c.say(g_settings.projection_ignore_bounds ? "GIS Projection Check Ignore Bounds == set to ON"
                                                   : "GIS Projection Check Ignore Bounds == set to OFF");
       }},
      {"MI PROJECTION CHECK", "GIS PROJECTION CHECK",
       [](const Context& c) {
         if (has(c.v(), "ERROR")) {
           g_settings.projection_check_error = true;
           c.say("GIS Projection Check == set to ERROR");
         } else if (has(c.v(), "WARNING")) {
           g_settings.projection_check_error = false;
           c.say("GIS Projection Check == set to WARNING");
         } else {
           c.bad_value();
         }
       }},
      {"MI PROJECTION", {}, mi_projection},
      {"GIS PROJECT PATH FORMAT", "SHP PROJECTION CHECK METHOD", [](const Context&) {}},
      {"SHP PROJECTION", {}, shp_projection},
      {"FEWS GEODATUM", {}, [](const Context&) {}},
      {"USER DEFINED", {},
       [](const Context& c) {
         if (has(c.v(), "ON")) {
           g_settings.user_defined_routines = true;
           console_line("User Defined Routines Activated");
         } else if (has(c.v(), "OFF")) {
           g_settings.user_defined_routines = false;
           console_line("User Defined Routines Deactivated");
         } else {
           c.bad_value();
         }
       }},
      {"UD NUMBER OF ARRAYS", {}, ud_number_of_arrays},
      {"GIS FORMAT", {},
       [](const Context& c) {
         if (has(c.v(), "SHP"))
           set_gis_format(".shp");
         else if (has(c.v(), "MI"))
           set_gis_format(".mif");
         else
           c.bad_value();
         // Tells finish_settings_scan to keep this format instead of inferring one from the
         // projections.
         g_settings.gis_format_given = true;
       }},
      {"GRID FORMAT", {},
       [](const Context& c) {
         if (has(c.v(), "ASC"))
           g_settings.grid_format = 1;
         else if (has(c.v(), "FLT"))
           g_settings.grid_format = 2;
         else
           c.bad_value();
       }},
      {"WRITE EMPTY GIS FILE", "WRITE EMPTY MI FILE", write_empty_gis},
      {"CHECK MI SAVE DATE", {},
       [](const Context& c) {
         // The two flags make three states: ERROR sets both, WARNING sets the check alone and OFF
         // clears both, so an error flag without the check does not arise here.
         if (has(c.v(), "ERROR")) {
           g_settings.save_date_check = g_settings.save_date_error = true;
           console_line("set to ERROR");
         } else if (has(c.v(), "WARNING")) {
           g_settings.save_date_check = true;
           g_settings.save_date_error = false;
           console_line("set to WARNING");
         } else if (has(c.v(), "OFF")) {
           g_settings.save_date_check = g_settings.save_date_error = false;
           console_line("set to OFF");
         } else {
           c.bad_value();
         }
       }},
      {"WRITE MI CHECK FILE", "WRITE CHECK FILE", check_file_prefix},
      {"FORCE FILE IO DISPLAY", {},
       [](const Context& c) {
         if (has(c.v(), "ON")) {
           g_settings.file_io_display = true;
           console_line("switched on");
         } else if (has(c.v(), "LOG")) {
           g_settings.file_io_display = g_settings.file_io_log = true;
         } else if (has(c.v(), "OFF")) {
           g_settings.file_io_display = false;
           console_line("switched off");
         } else {
           c.bad_value();
         }
       }},
      {"CHECK MI SAVE EXT", {},
       [](const Context& c) {
         const std::string v = trimmed(c.v());
         // The extension is stored with its dot, whichever way it was typed: "tab" and ".tab" both
         // give ".tab".
         g_settings.save_extension = v.starts_with('.') ? v : "." + v;
       }},
      {"SET ROUTE CUT OFF VALUE", {},
       [](const Context& c) {
         // The list stays as text, with the count of its numbers kept beside it, so both have to
         // be updated together.
         g_settings.route_cutoff_values = core::str_adjustl_trim(c.v());
         g_settings.n_route_cutoff_values = core::count_numbers_in_text(c.v());
       }},
      {"SET ROUTE CUT OFF TYPE", {},
       [](const Context& c) { g_settings.route_cutoff_type = core::str_adjustl_trim(c.v()); }},
      {"COMMAND LINE PROCESSING", {},
       [](const Context& c) {
         // "PRE 2016" contains "2016" and so has to be tested first. Other values leave the
         // setting unchanged without an error.
         if (has(c.v(), "PRE 2016"))
           g_settings.command_line_processing = 2013;
         else if (has(c.v(), "2016"))
           g_settings.command_line_processing = 2016;
       }},
      {"FEWS INPUT FILE", {},
       [](const Context& c) {
         g_settings.fews_input = true;
         g_settings.fews_input_file = core::path_join(c.folder, c.v());
       }},
      {"STDERR REPORTING LEVEL", {}, stderr_level},
  };
  return table;
}

}  // namespace

FirstPassSettings& first_pass_settings() { return g_settings; }

// Registers the reset at program start; the constant itself is not used.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_settings.reset(); });

namespace {

// The first of the environment variables that is set and not blank, "" when none is.
std::string first_set(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

// The name of the account the run is under, "" when the account database has none.
std::string account_user_name() {
  // Looks up the effective user, not the one who logged in. The record belongs to the C library
  // and may be overwritten by a later lookup, so the name is copied into a string at once.
  const passwd* account = ::getpwuid(::geteuid());
  return account != nullptr && account->pw_name != nullptr ? std::string(account->pw_name) : std::string();
}

}  // namespace

// Returns a folder per user under the program-data location. With only HOME=/home/u1 and USER=u1
// set, it comes to /home/u1/.local/share/KIVRAN/log/u1. PROGRAMDATA or XDG_DATA_HOME, if set,
// replaces the part before KIVRAN. Warnings are added to the caller's list instead of being
// posted, because no log is open yet.
std::string default_simulations_log_folder(std::vector<std::string>& held) {
  // Windows names the folders of program data and the user; Linux has its own names for both.
  std::string folder = first_set({"PROGRAMDATA", "XDG_DATA_HOME"});
  if (folder.empty()) {
    const std::string home = first_set({"HOME"});
    if (!home.empty()) folder = core::path_join(core::path_join(home, ".local"), "share");
  }
  // A missing location is not fatal: the fixed folder takes its place and the user name is still
  // added.
  if (folder.empty()) {
    held.emplace_back("WARNING 0621 - Unable to get program data location, from environment variable.");
    folder = std::string(kFallbackProgramData);
  }
  folder = core::path_join(core::path_join(folder, "KIVRAN"), "log");
  std::string user = first_set({"USERNAME", "USER"});
  if (user.empty()) user = account_user_name();
  if (user.empty()) {
    held.emplace_back("WARNING 0621 - Unable to get username, supressing default simulation log folder");
    // The same phrase that the Simulations Log Folder command accepts, here used because a folder
    // without a user name would be shared.
    return "Do not use";
  }
  return core::path_join(folder, user);
}

// Call it before the first command of a scan, since it would discard values already read. It
// leaves the remaining settings alone, including the log folders that kdsetup_s1 fills in
// beforehand.
void start_settings_scan() {
  core::exit_state().input_drive_letter = ' ';
  // A drive letter from the command line has to survive the reset, because the Output Drive
  // command is ignored in that case.
  if (!core::run_options().output_drive_given) core::exit_state().output_drive_letter = ' ';
  g_settings.ud_integer_arrays = g_settings.ud_real_arrays = g_settings.ud_logical_arrays = 0;
  g_settings.route_cutoff_values.clear();
  g_settings.n_route_cutoff_values = 1;
}

// Runs at most one handler per line and returns true if there was one. False means that the
// command is not an early setting, which is not an error. The control folder is the base for
// relative paths in the value.
bool read_first_pass_setting(const CommandLine& line, std::string_view control_folder,
                             std::string_view simulation_name, int log_unit) {
  const Context c{line, control_folder, simulation_name, log_unit};
  for (const Entry& e : entries()) {
    if (has(line.command, e.keyword) || (!e.alternative.empty() && has(line.command, e.alternative))) {
      e.handle(c);
      return true;
    }
  }
  return false;
}

// Both results depend on settings that may come in any order in the file, so they are worked out
// once the last line has been read.
void finish_settings_scan() {
  set_strict_command_syntax(g_settings.defaults_level, g_settings.command_line_processing);
  set_gis_format(gis_output_extension_for(g_settings.gis_output_extension, g_settings.gis_format_given,
                                          g_settings.mi_projection, g_settings.shp_projection));
}

bool set_strict_command_syntax(std::int32_t defaults_level, std::int32_t command_line_processing) {
  // Both settings must reach 2016. "PRE 2017" gives level 2016 and can still be strict, whereas
  // "PRE 2016" gives 2013 and cannot, whatever the command-line processing says.
  const bool strict = defaults_level >= 2016 && command_line_processing >= 2016;
  core::reader_settings().strict_command_syntax = strict;
  return strict;
}

// A format given by command comes first, then .mif if an MI projection is set, then .shp if an SHP
// projection is set. With none of these the extension passed in is kept. With both projections and
// no format, the answer is therefore .mif.
std::string gis_output_extension_for(std::string_view extension, bool format_given, std::string_view mi_projection,
                                     std::string_view shp_projection) {
  if (format_given) return std::string(extension);
  if (!core::str_is_blank(mi_projection)) return ".mif";
  if (!core::str_is_blank(shp_projection)) return ".shp";
  return std::string(extension);
}

void update_log_base_path(std::string_view control_folder, std::string_view simulation_name) {
  // The name is appended directly, so the log folder must already end with a separator: "/m/log/"
  // and run1 give "/m/log/run1". Without it, the name would merge with the last folder.
  g_settings.log_base_path = core::path_join(control_folder, g_settings.log_folder + std::string(simulation_name));
}

// Several GIS modules keep their own records of the same settings, and this fills all of them in
// one place. It passes on the values as they stand at the call, so it belongs after the last
// change to them. A new setting shared by these modules has to be added for each record that uses
// it.
void hand_settings_to_gis() {
  const FirstPassSettings& s = g_settings;
  gis::GisSettings& g = gis::gis_settings();
  g.mi_projection_text = s.mi_projection;
  g.gis_coordsys_line = s.mi_projection;
  g.projection_check_error = s.projection_check_error;
  g.projection_ignore_bounds = s.projection_ignore_bounds;
  g.shp_projection_text = s.shp_projection;
  g.output_projection_text = s.shp_projection;
  g.gis_projection_text = s.shp_projection;
  g.mi_save_date_check = s.save_date_check;
  g.mi_save_date_error = s.save_date_error;
  g.mi_save_date_extension = s.save_extension;

  gis_objects::OutputSettings& o = gis_objects::output_settings();
  o.gis_output_extension = s.gis_output_extension;
  // Every extension other than ".shp" counts as MapInfo here, including an empty one.
  o.gis_output_format = s.gis_output_extension == ".shp" ? gis_objects::kFormatShapefile : gis_objects::kFormatMapInfo;
  gis_objects::MifRunSettings& m = gis_objects::mif_run_settings();
  m.mi_projection = s.mi_projection;
  // The normalised form is kept beside the text as given, and must be derived again whenever that
  // text changes.
  m.mi_projection_normalised = gis::mif_normalise_coordsys(s.mi_projection);
  m.projection_check_error = s.projection_check_error;
  m.save_date_check = s.save_date_check;
  m.save_date_error = s.save_date_error;
  m.save_date_extension = s.save_extension;

  gis::WorkspaceFiles& w = gis::workspace_files();
  w.output_extension = s.gis_output_extension;
  // The MI projection takes precedence when both are set, the same preference as in
  // gis_output_extension_for.
  w.projection_text = s.mi_projection.empty() ? s.shp_projection : s.mi_projection;
  w.table_extension = s.save_extension;
}

}  // namespace kivran::control_passes
