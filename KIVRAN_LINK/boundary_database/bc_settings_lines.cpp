/*
 * Interprets the settings lines of a boundary control file and stores what they set for the
 * boundaries after them. take_bc_settings_line matches the command and passes the line to a
 * short-lived SettingsLine, which reads the value, writes to the caller's settings or rainfall
 * record and prints what the reader's rules ask for. The result tells the reader whether the line
 * was taken, was not a setting, or is a rainfall boundary it must still make. State between lines
 * lives in the caller's two records, so lines must come in file order.
 */
#include "boundary_database/bc_settings_lines.h"

#include "boundary_database/bc_messages.h"

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis_objects/lookup_routines.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

namespace {

using core::str_contains_nocase;

// One line together with the rules it is read under. It holds references to both, so it must not
// outlive them; take_bc_settings_line keeps it only for the length of a call.
class SettingsLine {
 public:
  SettingsLine(const BcReaderRules& rules, const BcSettingsLine& line) : r_(rules), l_(line) {}

  void console_and_log(const std::string& s) const { core::write_console_and_log(l_.log_unit, s); }

  [[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) const {
    core::post_message(1, line1, line2);
    gis::gisExits();
  }

  std::string quoted_line() const { return r_.quoted_line_trimmed ? core::trimmed(l_.raw) : std::string(l_.raw); }

  // The rules choose between parsing the whole value as a double and reading it through `real`,
  // which is then widened. The second way writes `out` even on failure, so callers must not carry
  // on with it after a false result; here they stop the run.
  bool number(double& out) const {
    if (!r_.numbers_as_first_item) return core::parse_real(core::str_adjustl_trim(l_.value), out);
    real r = 0;
    const bool ok = core::text_to_real(core::trim(l_.value), r);
    out = static_cast<double>(r);
    return ok;
  }

  void event(BcFileSettings& s, bool text) const {
    if (l_.event_source_used)
      stop(std::string("ERROR 0035 - Cannot use \"BC Event ") + (text ? "Text" : "Name") +
           "\" if \"BC Event Source\" has been used.");
    std::string v = core::str_adjustl_trim(l_.value);
    // Cut before it is stored and shown, so the echo gives the text that is really in use.
    if (v.size() > r_.event_width) v.resize(r_.event_width);
    (text ? s.event_text : s.event_name) = v;
    const std::string shown = (text ? "Setting BC Event Text to: " : "Setting BC Event Name to: ") + v;
    switch (r_.event_echo) {
      case BcEcho::kConsoleSpaced:
        core::console_line();
        core::console_line(shown);
        core::console_line();
        break;
      case BcEcho::kConsoleAndLog:
        console_and_log(shown);
        break;
      case BcEcho::kConsole:
        core::console_line(shown);
        break;
    }
  }

  void blank_type(BcFileSettings& s) const {
    const std::string v = core::str_adjustl_trim(l_.value);
    const bool none = str_contains_nocase(v, "NONE");
    // NONE anywhere in the value clears the type; otherwise the first two characters count, so "HQ
    // curve" gives "HQ".
    s.blank_type = none ? std::string() : v.substr(0, 2);
    // Under this rule NONE is reported too, as two blanks; otherwise clearing the type prints
    // nothing.
    if (r_.blank_type_always_shown)
      console_and_log("Setting blank type in 2d_bc to " + core::pad(s.blank_type, 2));
    else if (!none)
      console_and_log("Setting blank type in 2d_bc to " + s.blank_type);
  }

  void blank_hq_slope(BcFileSettings& s) const {
    if (str_contains_nocase(l_.value, "NONE")) {
      // Returns before the echo below, so NONE sets the slope to zero without a message.
      s.blank_hq_slope = 0;
      return;
    }
    if (!number(s.blank_hq_slope)) {
      // Each of the three outcomes ends the run; the rules only choose the message and the exit it
      // goes through.
      if (r_.slope_fault == BcSlopeFault::k2052WithLine)
        stop("ERROR 2052 - Reading Global Rainfall parameter.", "Incorrect Data = " + quoted_line());
      if (r_.slope_fault == BcSlopeFault::k2019Located)
        gis_objects::gis_error_exit(kBcDataFault);
      stop(kBcDataFault);
    }
    if (r_.slope_line)
      console_and_log("Setting zero HQ slope in 2d_bc to " +
                      core::trimmed(core::real_to_text(static_cast<real>(s.blank_hq_slope))));
  }

  void unused_connections(BcFileSettings& s) const {
    const std::string v = core::str_adjustl_trim(l_.value);
    // ERROR is looked for first, so a value with both words sets the ERROR level.
    if (str_contains_nocase(v, "ERROR")) {
      s.unused_connection_is_error = true;
      console_and_log("Setting testing of Unused (or Unsnapped) HX and SX connections to ERROR level.");
    } else if (str_contains_nocase(v, "WARNING")) {
      s.unused_connection_is_error = false;
      console_and_log("Setting testing of Unused (or Unsnapped) HX and SX connections to WARNING level.");
    } else {
      stop("ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field format.",
           "Incorrect Line = " + core::trimmed(l_.raw));
    }
  }

  BcSettingsTaken global_rainfall(GlobalRainfallParameters& g) const {
    const std::string_view cmd = l_.command;
    // Tested ahead of the parameters and on the command alone. The count kept here is what lets a
    // later parameter line be refused.
    if (str_contains_nocase(cmd, "BC")) {
      ++g.bc_count;
      return BcSettingsTaken::kGlobalRainfallBc;
    }
    // Ties a command word to the member it sets and the name used in messages, so a further
    // parameter needs only a new row.
    struct Parameter {
      const char* word;
      double GlobalRainfallParameters::*field;
      const char* name;
    };
    static constexpr Parameter kParameters[] = {
        {"AREA FACTOR", &GlobalRainfallParameters::area_factor, "Global Rainfall Area Factor"},
        {"INITIAL LOSS", &GlobalRainfallParameters::initial_loss, "Global Rainfall Initial Loss"},
        {"CONTINUING LOSS", &GlobalRainfallParameters::continuing_loss, "Global Rainfall Continuing Loss"},
    };
    for (const Parameter& p : kParameters) {
      if (!str_contains_nocase(cmd, p.word)) continue;
      // Readers that do not use these parameters still take the line, but its value is neither
      // checked nor stored.
      if (!r_.rainfall_parameters_read) return BcSettingsTaken::kYes;
      if (!number(g.*p.field))
        stop("ERROR 2052 - Reading Global Rainfall parameter.", "Incorrect Data = " + quoted_line());
      // A parameter applies to the rainfall boundaries after it, so under this rule one that
      // follows such a boundary stops the run.
      if (r_.rainfall_after_bc_refused && g.bc_count >= 1)
        stop("ERROR 2461 - \"" + std::string(p.name) + "\" applied after \"Global Rainfall BC\".");
      return BcSettingsTaken::kYes;
    }
    // Reached when the command names neither a boundary nor a known parameter; stop() does not
    // return, so no result is needed.
    stop(r_.rainfall_option_fault, quoted_line());
  }

 private:
  const BcReaderRules& r_;
  const BcSettingsLine& l_;
};

}  // namespace

// Commands are matched by the words they contain, whatever their case, and the first match wins,
// so the order of the tests is part of the behaviour.
BcSettingsTaken take_bc_settings_line(const BcReaderRules& rules, const BcSettingsLine& line,
                                      BcFileSettings& settings, GlobalRainfallParameters& rain) {
  const SettingsLine s(rules, line);
  const std::string_view cmd = line.command;
  if (str_contains_nocase(cmd, "BC DATABASE")) {
    settings.database_path = core::path_join(line.folder, core::str_adjustl_trim(line.value));
    if (rules.database_line) s.console_and_log("Setting BC Database to: " + settings.database_path);
  } else if (str_contains_nocase(cmd, "BC EVENT TEXT")) {
    s.event(settings, true);
  } else if (str_contains_nocase(cmd, "BC EVENT NAME")) {
    s.event(settings, false);
  } else if (str_contains_nocase(cmd, "BLANK BC TYPE")) {
    s.blank_type(settings);
  } else if (str_contains_nocase(cmd, "BLANK HQ SLOPE")) {
    s.blank_hq_slope(settings);
  } else if (str_contains_nocase(cmd, "GLOBAL RAINFALL")) {
    // The one branch that passes on its handler's result, since a rainfall boundary has to be told
    // apart from a plain setting.
    return s.global_rainfall(rain);
  } else if (rules.unused_connection_line && str_contains_nocase(cmd, "UNUSED HX AND SX CONNECTION")) {
    s.unused_connections(settings);
  } else {
    // An unused-connection line also ends here when the rules leave it out, and the settings stay
    // untouched.
    return BcSettingsTaken::kNo;
  }
  return BcSettingsTaken::kYes;
}

}  // namespace kivran::boundary_database
