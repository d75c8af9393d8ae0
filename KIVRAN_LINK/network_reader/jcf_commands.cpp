/*
 * Sorts one control-file command into accepted, ignored or fatal by comparing it with four
 * constant word lists. The first three lists, each matched in its own way, hold commands that are
 * good in every model; the fourth is consulted only when they all miss. Nothing is interpreted or
 * stored here: the caller gets a yes or no, and the messages carry the line's text.
 */
#include "network_reader/jcf_commands.h"

#include <array>
#include <string>

#include "core/commands.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/text.h"

namespace kivran::network_reader {

namespace {

// Matched by containment. "CREATE NODE" and "ZERO SKEW ANGLE" are options of the 1D option
// interpreter too, so they are known here ("CREATE NODES" contains the first).
constexpr std::string_view kKeywords[] = {
    "START 1D DOMAIN", "END 1D DOMAIN", "APPLY ALL INVERTS", "BRIDGE FLOW", "BRIDGE PRESSURE FLOW",
    "BRIDGE ZERO COEFFICIENT", "CONVEYANCE CALCULATION", "CREATE NODE", "CSV FORMAT", "CSV TIME",
    "CSV MAXIMUM NUMBER COLUMN", "CULVERT FLOW", "CULVERT CRITICAL H/D", "CULVERT ADD DYNAMIC HEAD",
    "CULVERT ZERO COEFFICIENT", "ZERO CULVERT COEFFICIENT", "DEPTH DISCHARGE DATABASE", "DEPTH LIMIT FACTOR",
    "JOLDA CONTROL FILE", "FLOW AREA", "FLOW CALCULATION", "FROUDE CHECK", "FROUDE DEPTH ADJUSTMENT",
    "HEAD CALCULATION", "HEAD RATE CREEP FACTOR", "HEAD RATE LIMIT MINIMUM", "HEAD RATE LIMIT",
    "INTERPOLATE CROSS-SECTION", "INTERPOLATE CULVERT INVERT", "MANHOLES AT ALL CULVERT JUNCTIONS",
    "MANHOLE DEFAULT LOSS APPROACH", "MANHOLE DEFAULT TYPE", "MANHOLE APPROACH", "MANHOLE DEFAULT SIDE CLEARANCE",
    "MANHOLE MINIMUM DIMENSION", "MANHOLE DEFAULT C EXIT COEFFICIENT", "MANHOLE DEFAULT R EXIT COEFFICIENT",
    "MANHOLE K MAXIMUM BEND/DROP", "Manhole K Maximum Outlet Pipe Entrance", "MASS BALANCE TEST LIMIT",
    "MINIMUM NA", "MINIMUM CHANNEL CONVEYANCE LENGTH", "MINIMUM CHANNEL STORAGE LENGTH", "M CHANNEL APPROACH",
    "MODEL EVENT", "MODEL OUTPUT ZONE", "MODEL SCENARIO", "MOMENTUM EQUATION", "ORDER OUTPUT",
    "OUTPUT DATA TYPE", "OUTPUT FOLDER", "OUTPUT INTERVAL", "OUTPUT TIMES SAME AS 2D", "READ FILE",
    "READ OPERATING CONTROLS FILE", "PAUSE", "PIT CHANNEL OFFSET", "PIT DEFAULT 2D CONNECTION",
    "PIT DEFAULT ROAD CROSSFALL", "PIT DEFAULT EXTRAPOLATE Q CURVE", "PIT INLET DATABASE", "PIT NO 1D CONNECTION",
    "PIT SEARCH DISTANCE", "REPORTING LOCATION", "S CHANNEL APPROACH", "START OUTPUT",
    "STORAGE ABOVE STRUCTURE OBVERT", "STRUCTURE LOSSES APPROACH", "STRUCTURE LOSSES", "STRUCTURE ROUTINE",
    "STRUCTURE FLOW LEVEL", "TAPER CLOSED NA TABLE", "TIMESTEP", "VEL RATE CREEP FACTOR",
    "VEL RATE LIMIT MINIMUM", "VEL RATE LIMIT", "VELTRY_UL", "WEIR FLOW", "WLL ADDITIONAL POINT",
    "WLL ADJUST XS WIDTH", "WLL APPROACH", "WLL AUTOMATIC", "WLL NO WEIR", "WLLP INTERPOLATE BED",
    "WLL VERTICAL OFFSET", "WRITE CSV ONLINE", "WRITE CHECK FILE", "WRITE MI CHECK FILE",
    "JOF CHANNEL/NODE FORMAT", "BC DATABASE", "EVENT FILE", "DEFINE EVENT", "DEFINE OUTPUT ZONE", "END DEFINE",
    "IF EVENT", "IF SCENARIO", "ELSE", "END IF", "BC EVENT SOURCE", "BC EVENT NAME", "BC EVENT TEXT", "JB DATA",
    "TRIM XZ PROFILE", "XS DATABASE", "M11 NETWORK", "SET IWL", "BG DATA", "VG DATA", "CS DATA", "NA DATA",
    "ZERO SKEW ANGLE"};

// Matched on the command's first two characters only.
constexpr std::string_view kCodes[] = {"RD", "HS", "HT", "HQ", "HX", "QC", "QT", "QH",
                                                     "QX", "RF", "BG", "CV", "VG", "WR", "CS", "NA"};

// Matched after "Read GIS " or "Read MI ".
constexpr std::string_view kLayerWords[] = {"BC",  "NODE", "NETWORK", "PIT",
                                                         "MANHOLE", "IWL", "WLL", "TABLE LINK"};

// Valid only in a model without a 2D domain.
constexpr std::string_view kOneDOnly[] = {
    "CHECK MI SAVE DATE", "CHECK MI SAVE EXT",   "DEFAULTS",   "END TIME",       "LOG FOLDER",
    "MASS BALANCE OUTPUT", "PROJECTION CHECK",   "PROJECTION", "READ MATERIALS FILE", "SNAP TOLERANCE",
    "START TIME",          "WRITE EMPTY MI FILES", "USER DEFINED HAZARD FILE"};

// The word may stand anywhere in the command, ignoring case, so a short entry such as "ELSE" or
// "PAUSE" accepts every command that contains it. Check a new short word against the 1D-only list
// too, since a match among the general keywords wins.
bool any_contained(std::string_view command, auto const& words) {
  for (std::string_view w : words)
    if (core::str_contains_nocase(command, w)) return true;
  return false;
}

bool one_d_command(std::string_view command) {
  if (any_contained(command, kKeywords)) return true;
  // Text after the two characters is not looked at: "QT Curve" passes on "QT", while "Read File"
  // has "Re" and does not match "RD".
  if (command.size() >= 2)
    for (std::string_view code : kCodes)
      if (core::iequals(command.substr(0, 2), code)) return true;
  for (std::string_view w : kLayerWords)
    if (core::is_read_gis_command(command, w)) return true;
  return false;
}

// These sizes pin the lists: adding or removing an entry stops the build until the number here is
// changed with it.
static_assert(std::size(kKeywords) == 111);
static_assert(std::size(kCodes) == 16 && std::size(kLayerWords) == 8 && std::size(kOneDOnly) == 13);

}  // namespace

// The order of the tests matters: a command that matches both the general lists and the 1D-only
// list is accepted in any model, without the warning.
bool check_jcf_command(std::string_view command_in, std::string_view line, bool one_d_only) {
  const std::string_view command = core::trim(command_in);
  // A blank command skips both matches and so reaches ERROR 1289, which ends the run; callers must
  // pass command lines only.
  if (!command.empty() && one_d_command(command)) return true;
  // "Start Time" matches none of the general lists and is found here: true when `one_d_only` is
  // set, otherwise WARNING 1288 and false, and the run goes on.
  if (!command.empty() && any_contained(command, kOneDOnly)) {
    if (one_d_only) return true;
    core::post_message(1, core::trim(line),
                       "WARNING 1288 - Above command is only applicable for 1D only models.  Line ignored.");
    return false;
  }
  core::post_message(1, core::trim(line), "ERROR 1289 - JOLDA command in above line is unrecognisable.");
  // No value is returned after this call, so the function relies on it never coming back; the
  // message has to be posted before it.
  core::gis_exits();
}

}  // namespace kivran::network_reader
