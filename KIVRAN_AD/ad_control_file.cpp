/*
 * Turns the text of a domain's control file into settings, a constituent list and output files. An
 * early scan collects names and the mass-balance switch through its arguments and writes nothing
 * to the shared state. The full read then resets the switches in ad_state(), fills them from the
 * command lines, and loads the Global Database once both mandatory database commands have been
 * seen. Opening the outputs and echoing the settings work from that same state, so they must come
 * after the full read. Problems in the text either stop the run or give a warning and carry on,
 * depending on the command.
 */
#include "ad_control_file.h"

#include <algorithm>
#include <cmath>

#include "ad_constituents.h"
#include "ad_files.h"
#include "ad_state.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/mif_freeform.h"

namespace kivran::ad {

namespace {

using core::str_contains_nocase;

// A containment test, not equality: a command matches when the word occurs anywhere in it. Where
// one command's words include another's, the longer one has to be tested first.
bool has(std::string_view text, std::string_view word) { return str_contains_nocase(text, word); }

// Declared as not returning, so callers may go on as if the value had been valid; fatal must
// therefore never come back here.
[[noreturn]] void bad_line(const CommandLine& c) {
  fatal("ERROR 4001 - Reading following line in AD Control File:", c.line);
}

// "ON" or "OFF"; anything else turns the switch on after WARNING 4012.
void on_off(const CommandLine& c, bool& setting, std::string_view title) {
  if (has(c.value, "ON")) {
    setting = true;
  } else if (has(c.value, "OFF")) {
    setting = false;
  } else {
    warning("WARNING 4012 - Expecting \"On\" or \"Off\" after " + std::string(title) + " ==", "Turning on.");
    setting = true;
  }
}

// Unlike on_off, text with neither word ends the run with the offending line shown, so there is no
// fallback value.
void on_off_strict(const CommandLine& c, bool& setting) {
  if (has(c.value, "ON"))
    setting = true;
  else if (has(c.value, "OFF"))
    setting = false;
  else
    bad_line(c);
}

// Decimals by magnitude with the trailing zeros kept: 0.05 -> "0.05000", -99 -> "-99.00".
std::string magnitude_text(real v) {
  const double a = std::fabs(static_cast<double>(v));
  // Each limit belongs to the next band: exactly 1 gets three decimals and exactly 10 gets two.
  // Zero falls in the smallest band and gets six, and from 1000 upwards there are none.
  const int decimals = a < 0.01 ? 6 : a < 0.1 ? 5 : a < 1 ? 4 : a < 10 ? 3 : a < 100 ? 2 : a < 1000 ? 1 : 0;
  return core::trimmed(core::real_to_text_decimals(v, decimals));
}

std::string on_off_text(bool on) { return on ? "ON  ! [ {OFF} | ON ]" : "OFF  ! [ {OFF} | ON ]"; }

}  // namespace

void scan_for_constituents(const std::string& control_file, int& count, std::vector<std::string>& names,
                           bool& mass_balance) {
  count = 0;
  names.clear();
  const std::string file = core::trimmed(control_file);
  core::console_line("Processing adcf: " + file);
  if (!input_exists(file)) fatal("ERROR 3696 - Mandatory AD driver file does not exist. Exiting.");
  const std::string folder = core::path_folder(file);
  const std::vector<CommandLine> lines = read_command_lines(file);
  // There is no break here, so with several valid lines the last one decides, whereas the database
  // search below stops at its first match.
  for (const CommandLine& c : lines) {
    if (!has(c.command, "MASS BALANCE")) continue;
    if (has(c.value, "ON"))
      mass_balance = true;
    else if (has(c.value, "OFF"))
      mass_balance = false;
  }
  std::string database;
  for (const CommandLine& c : lines)
    if (has(c.command, "AD GLOBAL DATABASE")) {
      database = core::path_join(folder, c.value);
      break;
    }
  // Without a database line the scan ends quietly with a count of zero and no names;
  // read_control_file is where that absence is fatal.
  if (database.empty()) return;
  core::console_line();
  core::console_line("Looking in : " + database);
  core::console_line();
  const std::vector<std::string> rows = read_text_lines(database);
  // Starts at 1 because the first line is taken as the header, whatever it holds. A file of a
  // header, a "!" line and two data rows gives a count of 2.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    if (is_comment_or_blank(rows[k])) continue;
    // One item is asked for, the name; the numeric columns are not examined in this scan.
    const gis::FreeformItems items = gis::freeform_items(rows[k], 1);
    if (items.malformed || items.items.empty()) {
      core::console_line("ERROR 4001 - Reading following line in AD Global Database File:");
      core::console_line(rows[k]);
      fatal_plain();
    }
    ++count;
    // A missing first item becomes an empty name but is still counted, so count and names.size()
    // stay equal.
    names.push_back(core::trimmed(items.items[0].value_or(std::string())));
  }
}

void read_control_file(const std::string& control_file) {
  AdState& st = ad_state();
  const std::string file = core::trimmed(control_file);
  if (!input_exists(file)) fatal("ERROR 3696 - Mandatory AD driver file does not exist. Exiting.");
  // Settings pass: every switch but the verbose one and the SA depth starts from its default.
  st.switches = Switches{};
  bool global = false, bc = false;
  const std::vector<CommandLine> lines = read_command_lines(file);
  // The first matching branch takes the line, so the order of the tests matters. A command that
  // matches none is passed over without a message.
  for (const CommandLine& c : lines) {
    const std::string& k = c.command;
    if (has(k, "AD GLOBAL DATABASE")) {
      global = true;
    } else if (has(k, "AD BC DATABASE")) {
      bc = true;
    } else if (has(k, "WRITE CFL")) {
      on_off(c, st.switches.write_cfl, "WRITE CFL");
    } else if (has(k, "WRITE MASS UNIT")) {
      // This branch has to precede "WRITE MASS", which "WRITE MASS UNIT" also contains. In the
      // same way "KILOGRAM" contains "GRAM", so code 2 is tried before code 3.
      if (has(c.value, "TONNE"))
        st.switches.mass_unit_code = 1;
      else if (has(c.value, "KG") || has(c.value, "KILOGRAM"))
        st.switches.mass_unit_code = 2;
      else if (has(c.value, "GRAM"))
        st.switches.mass_unit_code = 3;
      else
        bad_line(c);
    } else if (has(k, "WRITE MASS")) {
      on_off(c, st.switches.write_mass, "WRITE MASS");
    } else if (has(k, "WRITE ITERATIONS")) {
      on_off(c, st.switches.write_iterations, "WRITE ITERATIONS");
    } else if (has(k, "VERBOSE")) {
      on_off_strict(c, st.verbose);
    } else if (has(k, "OVERLAPPING SA ERROR")) {
      on_off_strict(c, st.switches.overlapping_sa_error);
    } else if (has(k, "MASS BALANCE")) {
      on_off(c, st.switches.mass_balance, "Mass Balance");
    } else if (has(k, "SA Minimum Ambient Concentration Depth")) {
      // Parsed into a local first, so the stored depth changes only after a successful conversion.
      real v = 0;
      if (!core::text_to_real(core::trimmed(c.value), v)) bad_line(c);
      st.sa_min_ambient_depth = v;
    } else if (has(k, "IF SCENARIO") || has(k, "IF EVENT")) {
      fatal("ERROR 4026 - \"If Scenario\" / \"If Event\" not yet currently supported in KIVRAN-AD control file "
            "(.adcf).");
    } else if (has(k, "AD CALCULATION FREQUENCY")) {
      // An unknown option only warns and leaves the frequency as it was: the default from the
      // reset, or the value of an earlier valid line.
      if (has(c.value, "Stage 1"))
        st.switches.calc_frequency = 1;
      else if (has(c.value, "Stage 2"))
        st.switches.calc_frequency = 2;
      else if (has(c.value, "Both"))
        st.switches.calc_frequency = 3;
      else
        warning("WARNING 4012 - Unexpected \"AD Calculation Frequency == \" option.");
    }
  }
  if (!global) fatal("ERROR 4296 - Mandatory AD GLOBAL DATABASE flag not present in AD control file. Exiting.");
  if (!bc) fatal("ERROR 4297 - Mandatory AD BC DATABASE flag not present in AD control file. Exiting.");
  both_blank("AD Control file successfully checked for integrity.");
  both("");

  // Database pass.
  const std::string folder = core::path_folder(file);
  // Only the first database line is used. The check on the global flag above guarantees that one
  // exists, so the path is set before the load below.
  for (const CommandLine& c : lines) {
    if (!has(c.command, "AD GLOBAL DATABASE")) continue;
    st.global_database = core::path_join(folder, c.value);
    both_blank("Setting AD Global Database to: " + st.global_database);
    both("");
    // Counting also checks the header, so a wrong header is met before any row is loaded.
    st.constituent_count = count_global_database(st.global_database);
    break;
  }
  load_global_database(st.global_database, file);
}

void open_outputs() {
  AdState& st = ad_state();
  // The divisor is the number of grams in one output unit: 2,500 g is 2.5 with code 2 and 0.0025
  // with the default. The unit words are padded with blanks to eight characters each, so keep that
  // width when changing one.
  switch (st.switches.mass_unit_code) {
    case 2:
      st.mass_divisor = real(1000.0);
      st.mass_unit_word = "kilogram";
      break;
    case 3:
      st.mass_divisor = real(1.0);
      st.mass_unit_word = "gram    ";
      break;
    default:
      st.mass_divisor = real(1000000.0);
      st.mass_unit_word = "tonne   ";
      break;
  }
  // One file each for every domain that asks for it.
  if (st.switches.write_mass && st.mass_csv_unit <= 0)
    core::open_unit(st.mass_csv_unit, "O ", core::trimmed(st.log_base) + "_ADmass.csv", 1);
  // A unit number above zero means the file is already open, so later domains share it and the
  // column header is written once.
  if (st.switches.write_cfl && st.cfl_csv_unit <= 0) {
    core::open_unit(st.cfl_csv_unit, "O ", core::trimmed(st.log_base) + "_ADcfl.csv", 1);
    core::write_unit_line(st.cfl_csv_unit,
                          "time (hrs),Constituent Name,Max_CFL_u,Max_CFL_v,Max_Peclet_u,Max_Peclet_v,Max_sum_u,"
                          "Max_sum_v,Max_Disp_x,Max_Disp_y,Num_Iterations");
  }
}

void echo_settings(int log_unit) {
  AdState& st = ad_state();
  const std::string rule = "!" + std::string(79, '_');
  auto put = [&](std::string_view title, std::string_view value) {
    core::write_unit_line(log_unit, std::string(title) + " == " + std::string(value));
  };
  core::write_unit_line(log_unit, "");
  core::write_unit_line(log_unit, rule);
  put("Solution Method", "UTOPIA  ! [ {UTOPIA} | MACHO | COSMIC ]");
  if (st.switches.write_mass) {
    put("Write Mass", "ON  ! [ {OFF} | ON ]");
    static constexpr const char* kUnits[] = {"Tonne  ! [ Gram | Kg | {Tonne} ]", "Kg     ! [ Gram | Kg | {Tonne} ]",
                                             "Gram   ! [ Gram | Kg | {Tonne} ]"};
    static constexpr real kDivisors[] = {real(1000000.0), real(1000.0), real(1.0)};
    // Codes 1 to 3 become indices 0 to 2 into both tables, which must stay in the same order; the
    // clamp keeps other codes within them.
    const int k = std::clamp(st.switches.mass_unit_code, 1, 3) - 1;
    put("Write Mass Unit", kUnits[k]);
    // More than an echo: this sets the divisor again, and only when mass output is on. The values
    // must agree with those in open_outputs.
    st.mass_divisor = kDivisors[k];
  } else {
    put("Write Mass", "OFF  ! [ {OFF} | ON ]");
  }
  put("Write CFL", on_off_text(st.switches.write_cfl));
  put("Write Iterations", on_off_text(st.switches.write_iterations));
  put("Verbose", on_off_text(st.verbose));
  put("SA Minimum Ambient Concentration Depth", magnitude_text(st.sa_min_ambient_depth));
  core::write_unit_line(log_unit, rule);
  core::write_unit_line(log_unit, "");
}

}  // namespace kivran::ad
