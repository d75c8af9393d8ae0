/*
 * Runs the 1D option pass, then settles the options that depend on one another or on the main
 * control file. jolda_option_pass feeds control-file lines to the option table and merges the
 * check-file choice; finish_jolda_options applies the output-interval rules, reconciles the time
 * step and writes the echo. The functions share the single nr::jolda_options() object, so order
 * matters: later ones read what earlier ones left there. Combinations that cannot run post an
 * ERROR and end the run through core::gis_exits().
 */
#include "network_setup/jolda_option_checks.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

// The records are scanned in order and the switch can change on the way. With 1D check files on,
// modes {0, -1} clear the switch first and leave the second record unset, while {-1, 0} give the
// first record mode 3 and the tags before the switch goes off.
void merge_check_file_choice(std::span<CheckFileRecord> records) {
  nr::JoldaOptions& o = nr::jolda_options();
  if (o.level.pre(2013)) return;
  for (CheckFileRecord& r : records) {
    if (r.mode == kCheckModeUnset) {
      if (o.check_files_on) {
        r.mode = kCheckModeIncludedOnly;
        r.include_list = std::string(kOneDCheckTags);
      }
    } else if (r.mode > 0) {
      o.check_files_on = true;
      return;
    } else if (r.mode == kCheckModeNone) {
      o.check_files_on = false;
    }
  }
}

void check_interpolation_needs_inverts(bool network_present) {
  const nr::JoldaOptions& o = nr::jolda_options();
  if (!network_present || !o.interpolate_xs || o.apply_all_inverts) return;
  core::post_message(0, "ERROR 1297 - Cannot use the interpolate cross-sections feature with \"Apply All Inverts == "
                        "OFF\".");
  core::gis_exits();
}

namespace {
[[noreturn]] void stop(std::string_view text) {
  core::post_message(0, text);
  core::gis_exits();
}
}  // namespace

void apply_output_interval_rules(OutputIntervalCall& c) {
  nr::JoldaOptions& o = nr::jolda_options();
  if (c.solver_select == 2) o.output_times_as_2d = true;
  if (o.output_times_as_2d) {
    o.output_start = c.ts_start;
    if (c.ts_interval > 0.0) {
      // The main control file gives seconds and the options hold hours, so 900 becomes 0.25.
      o.output_interval = c.ts_interval / 3600.0;
    } else {
      // A negative interval means none was given. Solver 2 has been forced onto the 2D times
      // above, so it cannot go on without one.
      if (o.output_interval < 0.0 && c.solver_select == 2)
        stop("ERROR 0046 - Must specify Time Series Output Interval == (or 1D Output Interval ==) if using VELIX "
             "solver.");
      if (c.reveal_1d_nodes) {
        if (!o.level.pre(2017)) stop("ERROR 0046 - Need to specify Time Series Output Interval ==, if using Reveal 1D Nodes ==.");
        core::post_message(0, "WARNING 0046 - Recommend specifying Time Series Output Interval ==, if using Reveal 1D "
                              "Nodes ==.");
      }
    }
  } else if (c.ts_netcdf) {
    core::post_message(0, "WARNING 0046 - NetCDF timeseries requires that Time Series Output Interval matches JOLDA "
                          "Output Interval.");
    c.ts_netcdf = false;
  }
}

void set_wll_points() {
  nr::JoldaOptions& o = nr::jolda_options();
  if (o.wll_method_a) {
    // One additional point gives 2 * 1 + 3 = 5 points. Method B clears the additional points and
    // leaves wll_points as it was.
    o.wll_points = 2 * o.wll_additional_points + 3;
  } else {
    o.wll_additional_points = 0;
  }
}

void apply_default_output_interval(bool automatic_nodes_only) {
  nr::JoldaOptions& o = nr::jolda_options();
  // A zero interval counts as given; only a negative one beyond the small margin is replaced.
  if (o.output_interval >= -1e-5) return;
  if (!automatic_nodes_only) {
    if (!o.level.pre(2013)) stop("ERROR 0046 - 1D Output Interval ==, or Time Series Output Interval ==, not specified.");
    core::post_message(0, "WARNING 0046 - 1D Output Interval not specified.  Defaulting to every timestep.");
  }
  // Seconds to hours: a step of 1.8 becomes 0.0005. finish_jolda_options stores the reconciled
  // step, so it has to run before this.
  o.output_interval = o.timestep / 3600.0;
}

std::string mb1d_header_line() {
  static constexpr std::string_view kFields[] = {
      "H V In",     "H V Out",    "Q V In",      "Q V Out",     "QR V In",    "QR V Out",   "X1DH V In",
      "X1DH V Out", "X1DQ V In",  "X1DQ V Out",  "SX2D V In",   "SX2D V Out", "HX2D V In",  "HX2D V Out",
      "Q2D V In",   "Q2D V Out",  "Vol In-Out",  "dVol",        "Vol Err",    "Q ME (%)",   "Total Vol",
      "Cum Vol I+O", "Cum Vol Err", "Cum ME (%)", "Cum Q ME (%)"};
  std::string line = "\"Time (h) \",\"All 1D Domains:\"";
  for (std::string_view f : kFields) line += ",\"" + core::pad(f, 12) + "\"";
  return line;
}

int open_mb1d_file(bool mass_balance_output) {
  if (!mass_balance_output) return 0;
  int unit = 0;
  core::open_unit(unit, "O ", nr::jolda_options().output_base + "_MB1D.csv", 0);
  core::write_unit_line(unit, mb1d_header_line());
  return unit;
}

}  // namespace kivran::network_setup

#include "network_reader/jcf_pass.h"
#include "network_setup/jolda_option_table.h"

namespace kivran::network_setup {

void jolda_option_pass(std::span<CheckFileRecord> records, bool suppress_check_files) {
  network_reader::JcfPassHandler handler;
  handler.command = [suppress_check_files](const network_reader::JcfLine& l) {
    apply_jolda_option(l.command, l.value, l.line, {l.folder, suppress_check_files});
  };
  network_reader::run_rewound_jcf_pass(handler);
  // Merged only after the walk, because a later line can still turn check files on or off.
  merge_check_file_choice(records);
}

}  // namespace kivran::network_setup

namespace kivran::network_setup {

TimestepResult finish_jolda_options(bool network_present, bool output_on, TimestepCall step,
                                    OutputIntervalCall& interval, int output_zone_count) {
  if (output_on) apply_output_interval_rules(interval);
  if (network_present) core::post_message(2, "JOLDA Final Control Commands are:");
  network_reader::JoldaOptions& o = network_reader::jolda_options();
  // The step read in the pass and the defaults level overwrite whatever the caller put in `step`.
  step.specified = o.timestep;
  step.level = o.level;
  const TimestepResult r = reconcile_1d_timestep(step);
  o.timestep = r.timestep;
  o.iterations = r.iterations;
  if (network_present) write_echo_groups(jolda_option_echo(output_zone_count));
  return r;
}

}  // namespace kivran::network_setup
