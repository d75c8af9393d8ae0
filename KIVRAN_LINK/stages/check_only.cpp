/*
 * Brings a run that only tested its input to a close. end_test_run_message first settles the
 * result files, then writes the summary, the shared simulations log and the closing sentence, and
 * only then closes the GIS layers, the advection-dispersion module and the copy list. Waiting for
 * the user and freeing the console come last, because the earlier steps may still print.
 * write_run_times and check_only_log_line build text from the run's records and can be used on
 * their own.
 */
#include "stages/check_only.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/run_options.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "map_output/xmdf_output_file.h"
#include "output_formats/netcdf_check.h"
#include "module_runs/ad_module_run.h"
#include "stages/end_of_run.h"
#include "stages/setup_s1.h"
#include "run_state/summaries.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

namespace {

// Three letters per month without separators, so a month counted from 0 starts at three times its
// number: 2 gives position 6, "Mar".
constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::size_t kComputerNameColumns = 20;

std::string two(int v) { return std::string(core::trim(core::int_to_text_zero_padded(v, 2))); }

// Setting a clock returns the one it replaces, so the first call fetches the run's clock and the
// second puts it back. Nothing that reads the time may come between them.
std::tm local_now() {
  // The run's logs read one replaceable clock; take it without changing it.
  const control_passes::LocalClock clock = control_passes::set_local_clock(nullptr);
  control_passes::set_local_clock(clock);
  return clock().fields;
}

void console_then_log(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

}  // namespace

void write_run_times(int unit) {
  const std::vector<std::string> lines = rs::run_time_lines(rs::stage_one_record().run_start_second);
  for (const std::string& l : lines) core::console_line(l);
  // Unit 6 is skipped along with numbers below 1; the console has had the lines already.
  if (unit >= 1 && unit != 6)
    for (const std::string& l : lines) core::write_unit_line(unit, l);
}

std::string check_only_log_line(const std::tm& t, std::string_view computer_name, std::string_view build_text,
                                bool copied, std::string_view simulation_name,
                                std::string_view control_file_path, std::string_view log_file_path) {
  // The clamp keeps the position within the 36 letters of kMonths; a month outside 0 to 11 would
  // otherwise give a wrong or failing substr.
  const auto month = static_cast<std::size_t>(std::clamp(t.tm_mon, 0, 11));
  std::string line = std::string(core::trim(core::int_to_text_zero_padded(t.tm_year + 1900, 4))) + "-" +
                     std::string(kMonths.substr(month * 3, 3)) + "-" + two(t.tm_mday) + " " + two(t.tm_hour) + ":" +
                     two(t.tm_min);
  // Cut or padded to exactly 20 columns so that the fields after it line up: a name of 8
  // characters gets 12 blanks.
  line += "  " + core::pad(computer_name.substr(0, std::min(computer_name.size(), kComputerNameColumns)),
                           kComputerNameColumns);
  line += "   " + std::string(core::trim(build_text)) + std::string(37, ' ');
  line += copied ? "   Copied OK: " : "   Tested OK: ";
  line += std::string(core::trim(simulation_name));
  line += "   " + core::file_name_part(control_file_path) + "   \"" + std::string(core::trim(log_file_path)) + "\"";
  return line;
}

namespace {

// Takes the unit by reference and leaves it at -1, so a second call on the same unit does nothing.
// Zero and negative numbers count as not open.
void close_if_open(int& unit) {
  if (unit > 0) core::close_unit(unit);
  unit = -1;
}

// The result files that a check-only run created, left as their readers open them: each
// netCDF raster closed on its definitions, each XMDF file with its root group, the grid and
// mesh files that got a header kept, and those that would hold no step at all (the .dat,
// .tmo and Blue Kenue files a time step starts) not left behind.
void close_check_only_result_files() {
  for (control_passes::ZoneOutputRecord& zone : control_passes::zone_outputs().zones) {
    control_passes::MapOutputState& st = zone.state;
    for (control_passes::NcMapRecord* nc : {&st.nc, &st.cc}) {
      if (nc->ncid < 1) continue;
      // Noted while the id still belongs to this file; after nc_close the library may give the
      // same number to another one.
      control_passes::note_netcdf_kept(nc->ncid);
      if (const int status = nc_close(nc->ncid); status != 0) output_formats::netcdf_check(status, "nf90_close");
      // Zero marks the record as closed, which the test at the top of the loop then skips.
      nc->ncid = 0;
    }
    if (zone.settings.format[control_passes::kSlotXmdf] && !core::exit_state().copy_mode && !st.xmdf_file.empty()) {
      // The root group is named after the file without its last extension: "run_a.xmdf" gives
      // "run_a". A name without a dot is used whole, as rfind then returns npos.
      const std::string name = core::file_name_part(st.xmdf_file);
      map_output::write_xmdf_root_only(st.xmdf_file, name.substr(0, name.rfind('.')));
    }
    // Entry 0 of the .dat units is the zone's mesh, which a check-only run writes whole.
    for (std::size_t k = 1; k < st.dat_units.size(); ++k) close_if_open(st.dat_units[k]);
    for (control_passes::UnitPair& p : st.kgo_units)
      for (int& unit : p) close_if_open(unit);
    for (control_passes::UnitPair& p : st.tmo_units)
      for (int& unit : p) close_if_open(unit);
    for (int& unit : st.t3_units) close_if_open(unit);
  }
  // Comes after the loop, so that the units are closed and the kept netCDF files noted before
  // anything unwritten is dropped.
  control_passes::drop_unwritten_map_files();
}

}  // namespace

void end_test_run_message() {
  close_check_only_result_files();
  // The summary file says the model was tested, whichever scheme set it up.
  rs::SummaryFileInput tested;
  tested.status_word = "TESTED";
  rs::write_summary_file(tested);
  core::ExitState& x = core::exit_state();
  const int log = control_passes::run_logs().log_unit;
  const control_passes::ControlFileRun& run = control_passes::control_file_run();

  const std::tm now = local_now();
  // The log's name is joined directly to the folder, so control_folder has to end with its own
  // separator.
  core::append_shared_line(run.control_folder + "_ KIVRAN Simulations.log",
                           check_only_log_line(now, run.host_name, control_passes::build_identity().build_text,
                                               x.copy_mode, control_passes::simulation_naming().simulation_name,
                                               run.control_file, control_passes::run_logs().log_file_name));

  const std::string sentence =
      x.copy_mode ? "-c option specified: Testing of input and copy made of input files to: \"" +
                        std::string(core::trim(x.copy_root)) + "\""
                  : std::string("-t option specified: Testing of input only.");
  core::console_line();
  core::console_line(sentence);
  core::write_unit_line(log, "");
  core::write_unit_line(log, sentence);

  bool closed = false;
  gis::gisCloseAllLayers(closed);
  // The advection-dispersion module closes its own messages layer and files.
  const commands::ControlSettings& cs = commands::control_settings();
  // Runs over each 2D domain once the module is on, whether or not that domain uses it. The empty
  // WorkspaceRefs passes null arrays, so this path has no workspace data to offer.
  if (cs.modules.ad_active)
    for (std::int32_t d = 1; d <= cs.domains.two_d_domain_count; ++d)
      module_runs::ad_finalise_domain(d, cs.domains.two_d_domain_count, rs::WorkspaceRefs{});

  // A zero unit only prints a message and the closing goes on, while a failed close is logged and
  // ends the run here. After a good close the unit is zeroed, so it no longer names a closed file.
  if (x.copy_list_only) {
    if (x.copy_list_unit == 0) {
      core::console_line();
      core::console_line("Should not be here [radez_logfu = 0], please contact " + std::string(core::kSupportContact));
    } else if (!core::close_unit_file(x.copy_list_unit)) {
      console_then_log(log, "");
      console_then_log(log, "ERROR 0719 - Unable to close copy list file.");
      core::gis_exits();
    } else {
      x.copy_list_unit = 0;
    }
  }

  const rs::CallerFlags& f = rs::caller_flags();
  // Any one of these flags skips the wait, since a batch run or a hosted one may have nobody to
  // answer it.
  if (!core::run_options().batch_mode && !f.zq_host && !f.px3_host && !f.no_console) {
    if (x.message_box_mode) {
      const std::string name(core::trim(x.program_name));
      std::string text = "Input Data for " + name + " Simulation " + std::string(core::trim(x.simulation_name));
      if (x.copy_mode)
        text += " Tested and Copied OK to:\r\r" + std::string(core::trim(x.copy_root)) +
                "\r\rPress OK to Close Simulation Window";
      else
        text += " Tested OK\r\rPress OK to Close Simulation Window";
      // Asks again until the answer is OK, so dismissing the box in another way brings it back.
      while (core::message_box(text, name, core::kBoxOkInformation) != core::kAnswerOk) {
      }
    } else {
      core::press_enter("Press Enter to Close Simulation Window");
    }
  }
  // Reached with or without the prompt, and kept last because the text above still needs the
  // console.
  core::free_console();
}

}  // namespace kivran::stages
