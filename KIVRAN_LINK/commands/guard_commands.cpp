// Calibration points, input caches, mesh parts and whole-model output; the version guard;
// array limits, the 1D/2D link index and the lines that this reading accepts unchanged.

#include <algorithm>

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/prompts.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"

namespace kivran::commands {

namespace {

// For lines whose work is done by the first pass or that need none. Without a rule that leads
// here, this reading would have no handler for them.
void accepted(const CommandText&) {}

void switched(bool on) { echo(on ? "switched on" : "switched off"); }

// ---- calibration points, caches, mesh parts, whole-model output -----------------------------

void calibration_points_file(const CommandText& t) {
  CacheSettings& c = control_settings().caches;
  // Counted before the limit is tested, so the number shown on the console includes the file that
  // may be ignored just below.
  ++c.calibration_points_file_count;
  core::console_line();
  console_and_log("Number of Calibration Point Files = " + std::to_string(c.calibration_points_file_count));
  if (c.calibration_points_file_count > kMaxCalibrationFiles) {
    post_numbered_message("WARNING 2068 - Exceeded limit of " + std::to_string(kMaxCalibrationFiles) +
                          " calibration points MI files.  File ignored.");
    core::pause_simulation();
    // Puts the count back to the limit so that it still equals the number of names stored. With a
    // limit of N, file N+1 raises the count to N+1, is reported, and leaves it at N for the next
    // line.
    c.calibration_points_file_count = kMaxCalibrationFiles;
    return;
  }
  const std::string name = joined_name(t.value);
  // The count doubles as the slot, counted from one: the first file goes to slot 1. The limit test
  // above keeps it within the slots in use.
  at1(c.calibration_points_file, static_cast<std::size_t>(c.calibration_points_file_count)) = name;
  echo("number" + core::pad_left(std::to_string(c.calibration_points_file_count), 2) + " set as " + name);
  // Opened once to prove it can be read; the output stages read it later.
  int id = gis::OpenGIS(name, "", "I ", false);
  // The kind can be looked up only for a positive id, so that test comes first. A layer opened as
  // kKindMapInfo stops the run, as the points are accepted in MIF/MID form only.
  if (id > 0 && gis::gis_layer_table()[id].kind != gis::kKindMapInfo)
    fatal_message("ERROR 2451 - Calibration Points MI File(s) must be in MIF/MID format for this build.");
  // The probe gives its layer back at once; the later stages work from the stored name and not
  // from this id. An id of zero or less has nothing to close.
  if (id > 0) gis::gisCloseLayer(id);
}

void xf_files_boundaries(const CommandText& t) {
  // Changes the boundary flag alone and leaves the general XF flag as it is. No echo is written.
  control_settings().caches.xf_files_boundaries = on_off(t.value);
  publish_reader_settings();
}

void xf_files(const CommandText& t) {
  CacheSettings& c = control_settings().caches;
  // One key serves two commands. Only the form with these words takes text, which is cut to 80
  // characters; the other form expects ON or OFF.
  if (core::str_contains_nocase(t.command, "INCLUDE IN FILENAME")) {
    c.xf_files_include_in_filename = core::str_adjustl_trim(t.value).substr(0, 80);
    echo("set to " + c.xf_files_include_in_filename);
  } else {
    c.xf_files = on_off(t.value);
    // The general switch also sets the boundary flag, so the order of lines matters. XF Files ==
    // OFF followed by XF Files Boundaries == ON leaves boundaries on; in the reverse order both
    // end up off.
    c.xf_files_boundaries = c.xf_files;
    switched(c.xf_files);
  }
  // Both forms reach this call, after their settings are stored, so the reader gets the new text
  // or flags.
  publish_reader_settings();
}

void meshparts(const CommandText& t) {
  control_settings().caches.meshparts = on_off(t.value);
  switched(control_settings().caches.meshparts);
}

void map_output_entire_model(const CommandText& t) {
  // The accessor returns a reference, so the assignment writes to the setting itself.
  control_settings().map_output_entire_model() = on_off(t.value);
  switched(control_settings().map_output_entire_model());
}

// ---- version guard -----------------------------------------------------------------------------

[[noreturn]] void wrong_identity(std::string_view message, std::string_view running, std::string_view given) {
  echo("incorrect");
  core::MessageRecord& rec = core::message_record();
  // The second detail line must be filled in before fatal_message, which does not return. The
  // message then shows the running identity and the specified one together.
  rec.detail(2) = "Specified = " + std::string(given);
  fatal_message(message, "Running = " + std::string(running));
}

void check_identity(const CommandText& t, std::string_view running, bool passes, std::string_view message) {
  // The caller decides whether the identities agree, because the direction of the comparison
  // differs between the commands. A mismatch ends the run here, so the echo of a correct identity
  // is reached only on a match.
  if (!passes) wrong_identity(message, running, core::str_adjustl_trim(t.value));
  echo("correct [" + std::string(running) + "].");
}

void model_build(const CommandText& t) {
  const std::string running(core::trim(first_pass_view().build_identifier()));
  // The running build has to contain the given text, so a part of the identifier is enough. A
  // running build of X-12-AB would accept 12-AB, but not the longer X-12-AB-C.
  check_identity(t, running, core::str_contains_nocase(running, core::str_adjustl_trim(t.value)),
                 "ERROR 0011 - KIVRAN Build different to that specified by \"Model KIVRAN Build ==\".");
}

void model_release(const CommandText& t) {
  const std::string running(core::trim(first_pass_view().release_code()));
  // The other way round from the build test: the value has to contain the running release. One
  // line can therefore name several releases, and the run goes on if the running one is among
  // them.
  check_identity(t, running, core::str_contains_nocase(t.value, running),
                 "ERROR 0012 - KIVRAN Release different to that specified by \"Model KIVRAN Release ==\".");
}

void model_platform(const CommandText& t) {
  const std::string running(core::trim(first_pass_view().platform_code()));
  // As for the release, the value may list several platforms and needs to contain the running one.
  check_identity(t, running, core::str_contains_nocase(t.value, running),
                 "ERROR 0013 - Operating platform different to that specified by \"Model Platform ==\".");
}

void model_precision(const CommandText& t) {
  const bool want_double = option_index(t.value, {"DOUBLE", "SINGLE"}) == 1;
  echo(want_double ? "set to DOUBLE" : "set to SINGLE");
  // The precision is fixed when the program is built, so the command can only confirm it and
  // cannot change it. DOUBLE needs a real of 8 bytes and SINGLE one of 4; with an 8-byte real,
  // SINGLE stops at the second test.
  if (want_double && sizeof(real) != 8)
    fatal_message("ERROR 2219 - Trying to run a double precision model with a KIVRAN single precision .exe.");
  if (!want_double && sizeof(real) != 4)
    fatal_message("ERROR 2219 - Trying to run a single precision model with a KIVRAN double precision .exe.");
}

// ---- array limits and the 1D/2D link index ------------------------------------------------------

void maximum_points(const CommandText& t) {
  // The value is a request with a floor: 250, zero or a negative number gives 1000, while 5000 is
  // kept. No echo is written, so a raised limit is not reported here. The vertex limit below works
  // alike.
  control_settings().limits.maximum_points = std::max(read_int(t.value), 1000);
}
void maximum_vertices(const CommandText& t) {
  control_settings().limits.maximum_vertices = std::max(read_int(t.value), 1000);
}
void maximum_1d_channels(const CommandText& t) {
  // The floor is 2 for this limit and for the linked cells below, so a value of 0 or 1 is stored
  // as 2.
  control_settings().limits.maximum_1d_channels = std::max(read_int(t.value), 2);
}
void maximum_2d_cells_linked(const CommandText& t) {
  control_settings().limits.maximum_2d_cells_linked_to_1d_node = std::max(read_int(t.value), 2);
}
void index_1d2d_link(const CommandText& t) {
  control_settings().limits.index_1d2d_link = on_off(t.value);
  switched(control_settings().limits.index_1d2d_link);
}

// Both BOUNDAR rows must stand before XF FILE, which is part of their commands and would otherwise
// take them. The stem is cut short so that it fits BOUNDARY and BOUNDARIES, with one row each for
// FILE and FILES.
constexpr CommandRule kCacheRules[] = {
    {"CALIBRATION POINTS MI FILE", MatchKind::contains, {}, {}, calibration_points_file,
     "Calibration Points MI File"},
    {"XF FILE BOUNDAR", MatchKind::contains, {}, {}, xf_files_boundaries, "XF File Boundary"},
    {"XF FILES BOUNDAR", MatchKind::contains, {}, {}, xf_files_boundaries, "XF Files Boundaries"},
    {"XF FILE", MatchKind::contains, {}, {}, xf_files, "XF Files Include in Filename"},
    {"MESHPART", MatchKind::contains, {}, {}, meshparts, "Meshparts"},
    {"MAP OUTPUT ENTIRE MODEL", MatchKind::contains, {}, {}, map_output_entire_model, "Map Output Entire Model"},
};

// The four guard commands are checked again on this reading against what the first pass found. The
// other rows only keep their lines from going unrecognised, as their settings are already in
// place.
constexpr CommandRule kVersionRules[] = {
    {"MODEL KIVRAN BUILD", MatchKind::contains, {}, {}, model_build, "Model KIVRAN Build"},
    {"MODEL KIVRAN RELEASE", MatchKind::contains, {}, {}, model_release, "Model KIVRAN Release"},
    {"MODEL PLATFORM", MatchKind::contains, {}, {}, model_platform, "Model Platform"},
    {"MODEL PRECISION", MatchKind::contains, {}, {}, model_precision, "Model Precision"},
    // The first pass defines events, scenarios, output zones and variables.
    {"MODEL EVENT", MatchKind::contains, {}, {}, accepted, "Model Events"},
    {"MODEL SCENARIO", MatchKind::contains, {}, {}, accepted, "Model Scenarios"},
    {"MODEL OUTPUT ZONE", MatchKind::contains, {}, {}, accepted, "Model Output Zones"},
    {"SET VARIABLE", MatchKind::contains, {}, {}, accepted, "Set Variable"},
    // The first pass switches the user routine set of the hazard library on or off.
    {"USER DEFINED", MatchKind::contains, {}, {}, accepted, "User Defined"},
};

// Only the last five rows change a setting. MAXIMUM 1D CHANNEL is left in the singular so that it
// matches the plural as well.
constexpr CommandRule kLimitRules[] = {
    {"DEFAULTS", MatchKind::contains, {}, {}, accepted, "Defaults"},
    {"I WOULD RATHER BE OUTSIDE", MatchKind::contains, {}, {}, accepted, "I Would Rather Be Outside"},
    {"UD NUMBER ARRAYS", MatchKind::contains, {}, {}, accepted, "UD Number Arrays"},
    // The first pass reads the counts from this spelling too.
    {"UD NUMBER OF ARRAYS", MatchKind::contains, {}, {}, accepted, "UD Number of Arrays"},
    {"MAXIMUM POINTS", MatchKind::contains, {}, {}, maximum_points, "Maximum Points"},
    {"MAXIMUM VERTICES", MatchKind::contains, {}, {}, maximum_vertices, "Maximum Vertices"},
    {"MAXIMUM 1D CHANNEL", MatchKind::contains, {}, {}, maximum_1d_channels, "Maximum 1D Channels"},
    {"MAXIMUM 2D CELLS LINKED TO A 1D NODE", MatchKind::contains, {}, {}, maximum_2d_cells_linked,
     "Maximum 2D Cells Linked to a 1D Node"},
    {"INDEX 1D2D LINK", MatchKind::contains, {}, {}, index_1d2d_link, "Index 1D2D Links"},
};

}  // namespace

std::span<const CommandRule> cache_rules() { return kCacheRules; }
std::span<const CommandRule> version_rules() { return kVersionRules; }
std::span<const CommandRule> limit_rules() { return kLimitRules; }

}  // namespace kivran::commands
