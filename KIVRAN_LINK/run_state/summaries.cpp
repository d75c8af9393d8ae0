/*
 * Turns a run's report data into text: how the run ended, the simulation summary, the mass-balance
 * part of the simulations-log line and the summary file. choose_run_end settles the end,
 * run_end_status supplies its wording, and mass_balance_peaks works through the recorded series
 * for figures that the summary and the log line take as input. The report data, the clocks and the
 * solver statistics hook are shared by the whole process and go back to their defaults with the
 * module resets. write_summary_file works on the shared report data, while the other builders are
 * handed theirs.
 */
#include "run_state/summaries.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::run_state {
namespace {

using core::trim;

constexpr std::size_t kRuleWidth = 109;

// Each row must stand at the position of its RunEnd value less one: run_end_status indexes the
// table directly and does not look at the first field.
const std::array<RunEndStatus, 6> kEnds = {{
    {RunEnd::kUnstable, "!!    Simulation UNSTABLE    !!", '!', "UNSTABLE", 7, "    UNSTABLE: ", " UNSTABLE",
     true},
    {RunEnd::kInterrupted, "**  Simulation INTERRUPTED   **", '*', "INTERRUPTED", 12,
     " Interrupted: ", " INTERRUPTED", true},
    {RunEnd::kEndAfterMaximums, "--    Simulation FINISHED at End After Maximums   --", '-',
     "FINISHED AT END AFTER MAXIMUMS", 9, " Reached Max: ", " FINISHED AT END AFTER MAXIMUMS", false},
    {RunEnd::kAutoTerminate, "--    Simulation FINISHED at Auto Terminate       --", '-',
     "FINISHED AT AUTO TERMINATE", 11, " Auto Terminated: ", " FINISHED AT AUTO TERMINATE", false},
    {RunEnd::kEndTime, "--    Simulation FINISHED at End Time   --", '-', "FINISHED AT END TIME", 10,
     "    Finished: ", " FINISHED AT END TIME", true},
    {RunEnd::kFinished, "--    Simulation FINISHED    --", '-', "FINISHED", 8, "    Finished: ", " FINISHED",
     false},
}};

std::string t(std::string_view s) { return std::string(trim(s)); }
std::string i_text(std::int64_t v) { return t(core::int8_to_text(v)); }
// r_text and dec pass the value through real, while dec8 hands the double on unchanged.
std::string r_text(double v) { return t(core::real_to_text(static_cast<real>(v))); }
std::string dec(double v, int d) { return t(core::real_to_text_decimals(static_cast<real>(v), d)); }
std::string dec8(double v, int d) { return t(core::real_to_text_decimals_2(v, d)); }

// Pads on the left only; a text already wider than the field comes back whole, so callers that
// need a fixed width must check the length first.
std::string right(std::string_view s, std::size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

std::int64_t system_second() { return static_cast<std::int64_t>(std::time(nullptr)); }
// CPU time of the whole process, summed over its threads, so a run on several threads can show
// more CPU time than clock time.
double system_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// While this is null, the summary file uses the counters already in the report data.
SolverRunStats g_solver_stats = nullptr;

std::string list_text(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) out += (k ? ", " : "") + items[k];
  return out;
}

// Every s-th record from the first; n records, ceil(n / s) values.
template <class T>
std::string sampled_list(std::span<const T> v, std::int32_t n, std::int32_t s) {
  // With n = 7 and s = 3 this takes records 1, 4 and 7. The step s must be at least 1, or the loop
  // would not end.
  std::vector<std::string> items;
  for (std::int32_t j = 1; j <= n; j += s) items.push_back(dec8(static_cast<double>(v[j - 1]), 1));
  return list_text(items);
}

// The value of largest magnitude in each window of s records (the first on ties).
std::string window_peaks(std::span<const real> v, std::int32_t n, std::int32_t s) {
  // The sign is kept: a window of -0.4, 0.3 and 0.4 gives -0.4, since a later value must be
  // strictly larger in size to replace it. The last window is cut off at record n.
  std::vector<std::string> items;
  for (std::int32_t first = 1; first <= n; first += s) {
    double best = 0.0;
    for (std::int32_t j = first; j <= std::min(n, first + s - 1); ++j) {
      const double x = static_cast<double>(v[j - 1]);
      if (std::fabs(x) > std::fabs(best)) best = x;
    }
    items.push_back(dec8(best, 1));
  }
  return list_text(items);
}

// n records limited to what every series holds, so a short series never reads past its end.
std::int32_t usable_records(const MassBalanceSeries& s, std::int32_t n) {
  // A negative count becomes 0 before the conversion to an unsigned size, which would otherwise
  // turn it into a huge number.
  std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  for (std::size_t len : {s.cme.size(), s.dv.size(), s.ddv.size(), s.qi.size(), s.qo.size()})
    m = std::min(m, len);
  return static_cast<std::int32_t>(m);
}

std::string message_count_line(std::string_view label, int total, int in_layer) {
  std::string count = i_text(total);
  // The total has a field of six characters to keep the lines aligned; 1234567 would show as six
  // asterisks. The number in the brackets is printed in full.
  count = count.size() > 6 ? std::string(6, '*') : right(count, 6);
  return std::string(label) + count + "  [" + i_text(total - in_layer) + " not in _messages layer]";
}

}  // namespace

// The first condition that holds decides, so an unstable run is reported as such even when it was
// also interrupted or had reached its maximums. kEndTime is given only when an end after maximums
// was asked for (hours above 0) but the run went on without reaching it.
RunEnd choose_run_end(bool stop_flag, bool interrupted, bool reached_end_after_maximums, bool auto_terminated,
                      double end_after_maximums_hours) {
  if (stop_flag) return RunEnd::kUnstable;
  if (interrupted) return RunEnd::kInterrupted;
  if (reached_end_after_maximums) return RunEnd::kEndAfterMaximums;
  if (auto_terminated) return RunEnd::kAutoTerminate;
  if (end_after_maximums_hours > 0.0) return RunEnd::kEndTime;
  return RunEnd::kFinished;
}

// There is no range check, so the value must be one of those in the table.
const RunEndStatus& run_end_status(RunEnd end) { return kEnds[static_cast<std::size_t>(end) - 1]; }

RunReportData& run_report_data() {
  static RunReportData data;
  return data;
}

// The times in the reports are read through these two pointers, so replacing them changes what
// now_second and process_cpu_seconds return everywhere.
RunClocks& run_clocks() {
  static RunClocks clocks{&system_second, &system_cpu_seconds};
  return clocks;
}
void reset_run_clocks() { run_clocks() = RunClocks{&system_second, &system_cpu_seconds}; }

// Dropping the hook matters as much as clearing the data: otherwise the next summary file would
// call the statistics reader set for an earlier run.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  run_report_data().reset();
  reset_run_clocks();
  g_solver_stats = nullptr;
});

std::int64_t now_second() { return run_clocks().wall_second(); }
double process_cpu_seconds() { return run_clocks().cpu_seconds(); }

// Halves round away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
std::int64_t nint(double value) { return std::llround(value); }

// A number too wide for its field becomes asterisks, so the columns keep their place: with width 8
// and 2 decimals, 12.5 is padded to eight characters, while 123456.78 needs nine and is starred
// out.
std::string fixed_field(double value, int width, int decimals) {
  const std::string s = core::format_fixed(value, decimals);
  const auto w = static_cast<std::size_t>(width);
  return s.size() > w ? std::string(w, '*') : right(s, w);
}

// Needs two passes, because the 5% threshold depends on the largest flow of the whole series,
// which is known only after the first.
MassBalancePeaks mass_balance_peaks(const MassBalanceSeries& s, std::int32_t n_records, double start_hours,
                                    double interval_seconds) {
  MassBalancePeaks p;
  const std::int32_t n = usable_records(s, n_records);
  double peak_flow = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) peak_flow = std::max(peak_flow, s.qi[j - 1] + s.qo[j - 1]);
  // With a largest Qi + Qo of 200 the threshold is 10. With no flow it is 0, and as the test below
  // is strict, no record passes and the 5% peaks keep their starting values.
  p.significant_flow = 0.05 * peak_flow;
  for (std::int32_t j = 1; j <= n; ++j) {
    // Record j stands at the end of its interval: from a start at 2 h with 60 s intervals, record
    // 30 is at 2.5 h.
    const double time = start_hours + j * interval_seconds / 3600.0;
    const double dv = s.dv[j - 1], ddv = s.ddv[j - 1], cme = static_cast<double>(s.cme[j - 1]);
    if (s.qi[j - 1] + s.qo[j - 1] > p.significant_flow) {
      // Strict comparisons keep the time of the first record that reaches a peak. The dV peaks are
      // kept apart by sign, whereas ddV and CME are compared by size and stored with their sign.
      if (dv > p.peak_dv_5) p.peak_dv_5 = dv, p.time_peak_dv_5 = time;
      if (dv < p.min_dv_5) p.min_dv_5 = dv, p.time_min_dv_5 = time;
      if (std::fabs(ddv) > std::fabs(p.peak_ddv_5)) p.peak_ddv_5 = ddv, p.time_peak_ddv_5 = time;
      if (std::fabs(cme) > std::fabs(p.peak_cme_5)) p.peak_cme_5 = cme, p.time_peak_cme_5 = time;
    }
    // The whole-run peaks stand outside the flow test, so records with little flow count here too.
    if (dv > p.peak_dv_whole) p.peak_dv_whole = dv, p.time_peak_dv_whole = time;
    if (dv < p.min_dv_whole) p.min_dv_whole = dv, p.time_min_dv_whole = time;
  }
  // The larger swing in either direction, the divisor for the ddV percentages: a highest dV of 120
  // and a lowest of -150 give 150.
  p.max_abs_dv_whole = std::max(p.peak_dv_whole, std::fabs(p.min_dv_whole));
  p.max_abs_dv_5 = std::max(p.peak_dv_5, std::fabs(p.min_dv_5));
  return p;
}

// Both signs are dropped, so a ddV of -3 against a dV of 150 gives 2%. A run without any change in
// volume gives 0 rather than a division by zero.
double ddv_percent(double ddv, double max_abs_dv) {
  return max_abs_dv == 0.0 ? 0.0 : std::fabs(ddv) / std::fabs(max_abs_dv) * 100.0;
}

// pCME and the ddV of pddV come from the report's totals; the figures ending in 5, and both ddV
// divisors, come from the series peaks. The two ddV percentages are rounded to whole numbers.
std::string simulations_log_mass_balance(const RunReportData& r, const MassBalancePeaks& p) {
  const RunVolumeTotals& v = r.totals;
  return "   fCME = " + dec(v.final_cme_classic, 2) + "%  pCME = " + dec(v.peak_cme, 2) +
         "%  pCME5 = " + dec(p.peak_cme_5, 2) +
         "%  pddV = " + i_text(nint(ddv_percent(v.peak_ddv, p.max_abs_dv_whole))) +
         "%  pddV5 = " + i_text(nint(ddv_percent(p.peak_ddv_5, p.max_abs_dv_5))) + "%";
}

std::string cpu_time_line(double cpu_hours) {
  return "CPU Time:   " + core::hours_to_hhmmss(static_cast<real>(cpu_hours)) + "  [" + r_text(cpu_hours) + " h]";
}

std::string clock_time_line(double clock_hours) {
  return "Clock Time: " + core::hours_to_hhmmss(static_cast<real>(clock_hours)) + "  [" + r_text(clock_hours) + " h]";
}

// The clock time is measured from run_start_second in whole seconds, while the CPU figure is the
// clock's full reading with no start value taken off.
std::vector<std::string> run_time_lines(std::int64_t run_start_second) {
  const double cpu = process_cpu_seconds() / 3600.0;
  const double clock = static_cast<double>(now_second() - run_start_second) / 3600.0;
  return {cpu_time_line(cpu), clock_time_line(clock)};
}

// Both pointers in the input must be set, as they are followed at once. The report data is only
// read here, so the solver counters must be up to date before the call.
std::vector<std::string> run_summary_lines(const RunSummaryInput& in) {
  const RunReportData& r = *in.data;
  const MassBalancePeaks& p = *in.peaks;
  const std::string unit = t(r.length_unit);
  const std::string rule(kRuleWidth, '_');
  std::vector<std::string> out = {"", rule, rule, "", "SIMULATION SUMMARY", ""};
  auto add = [&](std::string line) { out.push_back(std::move(line)); };
  add("Input File: " + t(r.control_file));
  add("Log File:   " + t(r.log_file));
  add("");
  add("Start Time (h): " + r_text(r.start_time));
  add("End Time (h):   " + r_text(r.end_time));
  if (r.is_classic()) add("Computational Steps (based on largest 2D timestep): " + i_text(r.classic_steps));
  for (std::string& line : run_time_lines(in.run_start_second)) add(std::move(line));
  add("");
  add("Simulation " + std::string(run_end_status(in.end).status_word));
  add("");
  if (r.one_d_active) add("Classic 1D Negative Depths: " + i_text(r.negative_depths_1d));
  if (r.is_classic()) {
    add("Classic 2D Negative Depths: " + i_text(r.negative_depths_2d));
  } else if (r.solver_select == 2 && !r.legacy_gpu_solver) {
    // Reached only for solver 2 without the legacy GPU solver; other non-classic runs print no
    // counters here.
    add("VELIX HCN Repeated Timesteps: " + i_text(r.hcn_repeats) +
        "  ! HCN is High Control Numbers, eg. Courant Number exceedance");
    add("VELIX NaN Repeated Timesteps: " + i_text(r.nan_repeats) +
        "  ! NaN - Not a Number means an instability occurred");
    add("VELIX NaN WARNING 2550: " + i_text(r.nan_warnings));
  }
  add("");
  add(message_count_line("WARNINGs prior to simulation:", r.prior.warnings, r.prior.warnings_in_layer));
  add(message_count_line("WARNINGs during simulation:  ", in.during.warnings, in.during.warnings_in_layer));
  add(message_count_line("CHECKs prior to simulation:  ", r.prior.checks, r.prior.checks_in_layer));
  add(message_count_line("CHECKs during simulation:    ", in.during.checks, in.during.checks_in_layer));
  add("");

  // The entry e picks one set of volume totals: 2 for the classic scheme, 0 for the grid solver.
  // The percentage comes from the caller because the two branches guard against a zero divisor
  // differently.
  auto volume_lines = [&](int e, double percent) {
    const RunVolumeTotals& v = r.totals;
    add("Volume at Start (" + unit + "3):  " + i_text(nint(v.volume_start[e])));
    add("Volume at End (" + unit + "3):    " + i_text(nint(v.volume_end[e])));
    add("Total Volume In (" + unit + "3):  " + i_text(nint(v.volume_in[e])));
    add("Total Volume Out (" + unit + "3): " + i_text(nint(v.volume_out[e])));
    add("Volume Error (" + unit + "3):     " + i_text(nint(v.volume_error[e])) + " or " + dec(percent, 1) +
        "% of Volume In + Out");
  };
  const RunVolumeTotals& v = r.totals;
  // Tested before the output switch, so a legacy run gets no line about mass balance output being
  // off.
  if (r.legacy_gpu_solver) {
    // The legacy solver keeps no mass balance of its own.
  } else if (!r.mass_balance_output) {
    add("No mass balance summary available as Mass Balance Output == OFF");
  } else if (r.is_classic()) {
    add("Peak Flow In (" + unit + "3/s):   " + dec8(v.peak_qi, 1) + " at Time " + dec(v.time_peak_qi, 2));
    add("Peak Flow Out (" + unit + "3/s):  " + dec8(v.peak_qo, 1) + " at Time " + dec(v.time_peak_qo, 2));
    // With no flow in or out at all there is no error to relate; 0 rather than a division by zero.
    const double through = v.volume_in[2] + v.volume_out[2];
    // An error of -5 with 600 in and 400 out gives -0.5%.
    volume_lines(2, through == 0.0 ? 0.0 : v.volume_error[2] / through * 100.0);
    add("Final Cumulative ME:   " + dec(v.final_cme_classic, 2) + "%");
    add("");
    add(std::string(28, ' ') + right("Whole Simulation", 24) + right("   Qi+Qo > 5%", 22));
    // Each entry is 12 + 3 + 8 + 1 = 24 characters wide, which matches the first column heading; a
    // change to one width must be carried through to the others.
    auto at = [](double value, double time) {
      return fixed_field(value, 12, 1) + " at" + fixed_field(time, 8, 2) + "h";
    };
    add("Peak +ve dV (" + unit + "3):           " + at(p.peak_dv_whole, p.time_peak_dv_whole) +
        at(p.peak_dv_5, p.time_peak_dv_5));
    add("Peak -ve dV (" + unit + "3):           " + at(p.min_dv_whole, p.time_min_dv_whole) +
        at(p.min_dv_5, p.time_min_dv_5));
    add("Peak ddV over one timestep: " + at(v.peak_ddv, v.time_peak_ddv) +
        at(p.peak_ddv_5, p.time_peak_ddv_5));
    // The percentage has no time, so twelve blanks fill it up to the same 24 characters (11 + 1 +
    // 12).
    auto pct = [](double x) { return fixed_field(x, 11, 1) + "%" + std::string(12, ' '); };
    add("Peak ddV as a % of peak dV: " + pct(ddv_percent(v.peak_ddv, p.max_abs_dv_whole)) +
        pct(ddv_percent(p.peak_ddv_5, p.max_abs_dv_5)));
    // Again 24 characters: 11 + 4 + 8 + 1.
    auto cme = [](double x, double time) {
      return fixed_field(x, 11, 2) + "% at" + fixed_field(time, 8, 2) + "h";
    };
    add("Peak Cumulative ME:         " + cme(v.peak_cme, v.time_peak_cme) +
        cme(p.peak_cme_5, p.time_peak_cme_5));
  } else {
    // The floor of 0.001 stands in for the zero test of the classic branch: a run without flow and
    // without error gives 0%.
    volume_lines(0, v.volume_error[0] / std::max(v.volume_in[0] + v.volume_out[0], 0.001) * 100.0);
    add("Final Cumulative ME:   " + dec(v.final_cme_solver, 2) + "%");
  }
  add(rule);
  return out;
}

// Returns the hook itself by reference, so a caller can change it as well as read it.
SolverRunStats& solver_stats_reader() { return g_solver_stats; }

// Hands back the previous hook, so that a caller can put it back afterwards.
SolverRunStats set_solver_run_stats(SolverRunStats fn) {
  const SolverRunStats previous = g_solver_stats;
  g_solver_stats = fn;
  return previous;
}

// Takes the report data as changeable because the step count, and whatever the statistics hook
// updates, are written into it before the lines are made.
std::vector<std::string> summary_file_lines(RunReportData& r, const SummaryFileInput& in) {
  const bool solver = !r.is_classic() && !r.legacy_gpu_solver;
  // Must come before the first line is built, so that the step, repeat and warning counts printed
  // below are the refreshed ones.
  if (solver && g_solver_stats != nullptr) g_solver_stats(false, r);
  // Without the grid solver the number of mass balance records serves as the number of completed
  // steps.
  if (!solver) r.completed_steps = r.mb_records;

  std::vector<std::string> out;
  auto add = [&](std::string line) { out.push_back(std::move(line)); };
  add("KIVRAN Control File == \"" + t(r.control_file) + "\"");
  add("KIVRAN Log File == \"" + t(r.log_file) + "\"");
  add("KIVRAN Build == " + t(r.build_text));
  std::string ids;
  for (std::int32_t id : r.gpu_device_ids) ids += i_text(id) + " ";
  if (r.is_classic()) {
    add("Solution Scheme == Classic");
    add("Hardware == CPU");
  } else if (r.legacy_gpu_solver) {
    add("Solution Scheme == GPU 2016-03 Solver");
    add("Hardware == GPU");
    add("GPU Device IDs == " + ids);
  } else {
    add("Solution Scheme == VELIX");
    if (r.gpu_hardware) {
      add("Hardware == GPU");
      add("GPU Device IDs == " + ids);
    } else {
      add("Hardware == CPU");
      add("CPU Threads == " + i_text(r.cpu_threads));
    }
  }
  add("Computer Name == " + t(r.computer_name));
  // A start test ends here with its identification lines and the success line; progress, counters
  // and volumes are left out.
  if (trim(in.status_word) == "TESTED") {
    add("Simulation Start Test == SUCCESSFUL");
    return out;
  }
  const double now = in.current_time;
  add("");
  add("Simulation Status == " + t(in.status_word));
  add("Simulation Time (h) == " + r_text(now));
  add("Simulation Start Time (h) == " + r_text(r.start_time));
  add("Simulation End Time (h) == " + r_text(r.end_time));
  add("");
  const double span = r.end_time - r.start_time;
  // A run whose end is its start is complete as soon as it has started.
  const double fraction = span != 0.0 ? (now - r.start_time) / span : (now >= r.end_time ? 1.0 : 0.0);
  // At 2.5 h of a run from 0 to 10 h this prints 25. The clamp keeps a time before the start or
  // past the end within 0 to 100.
  add("Percentage Complete (%) == " + i_text(std::clamp<std::int64_t>(nint(fraction * 100.0), 0, 100)));
  add("Completed Computational Steps == " + i_text(r.completed_steps));
  add("");
  const double clock = static_cast<double>(now_second() - in.run_start_second) / 3600.0;
  add("CPU Time (h) == " + r_text(process_cpu_seconds() / 3600.0));
  add("Clock Time (h) == " + r_text(clock));
  // Waits until more than 0.1 h has been simulated. The test on the fraction also prevents a
  // division by zero.
  if (now > r.start_time + 0.1 && fraction > 0.0) {
    // The elapsed clock time over the fraction estimates the whole run: 0.5 h at 25% makes 2 h, so
    // 1.5 h remain. Once the fraction passes 1 the result would be negative, hence the floor at 0.
    add("Approximate Clock Time Remaining (h) == " + r_text(std::max(0.0, clock / fraction - clock)));
  } else {
    add("Approximate Clock Time Remaining (h) ==  ! Calculating...");
  }
  add("");
  if (r.one_d_active) add("Classic 1D Negative Depths == " + i_text(r.negative_depths_1d));
  if (r.is_classic()) {
    add("Classic 2D Negative Depths == " + i_text(r.negative_depths_2d));
  } else if (!r.legacy_gpu_solver) {
    add("VELIX HCN Repeated Timesteps == " + i_text(r.hcn_repeats) +
        "  ! HCN is High Control Numbers, eg. Courant Number exceedance");
    add("VELIX NaN Repeated Timesteps == " + i_text(r.nan_repeats) +
        "  ! NaN - Not a Number means an instability occurred");
    add("VELIX NaN WARNING 2550 == " + i_text(r.nan_warnings));
  }
  add("WARNINGs Prior to Simulation == " + i_text(r.prior.warnings));
  add("WARNINGs During Simulation == " + i_text(in.during.warnings));
  add("CHECKs Prior to Simulation == " + i_text(r.prior.checks));
  add("CHECKs During Simulation == " + i_text(in.during.checks));

  if (r.mass_balance_output && !r.legacy_gpu_solver) {
    // Entry 0 of the volumes is used here for every scheme, whereas the run summary takes entry 2
    // for a classic run.
    const RunVolumeTotals& v = r.totals;
    const std::string unit = t(r.length_unit);
    add("");
    add("Volume at Start (" + unit + "3) == " + i_text(nint(v.volume_start[0])));
    add("Volume at End (" + unit + "3) == " + i_text(nint(v.volume_end[0])));
    add("Total Volume In (" + unit + "3) == " + i_text(nint(v.volume_in[0])));
    add("Total Volume Out (" + unit + "3) == " + i_text(nint(v.volume_out[0])));
    add("Volume Error (" + unit + "3) == " + i_text(nint(v.volume_error[0])));
    add("Volume Error (%) == " +
        dec(v.volume_error[0] / std::max(v.volume_in[0] + v.volume_out[0], 0.001) * 100.0, 2) +
        "  ! % of Volume In + Out");
    // One limit for all the lists and for the printed count, so they agree even when a series is
    // shorter than the record count.
    const std::int32_t n = usable_records(in.series, r.mb_records);
    // The series every s-th record: the grid solver's volumes, the classic solver's flows.
    auto series = [&](std::int32_t s, double final_cme, double interval, const std::string& in_out) {
      add("Cumulative Mass Error [ME] (%) == " + dec(final_cme, 2));
      add("");
      add("Summary Output Interval (s) == " + r_text(s * interval));
      // Rounds up to the length of the sampled lists: 250 records at every third give 84 values.
      add("Number Summary Values == " + i_text((n + s - 1) / s));
      add(in_out + " In Values [Qi]  == " + sampled_list(in.series.qi, n, s));
      add(in_out + " Out Values [Qo] == " + sampled_list(in.series.qo, n, s));
      add("Change in Volume Values [dV] == " + sampled_list(in.series.dv, n, s));
    };
    if (solver) {
      // A step of 1 writes out every record of the grid solver.
      series(1, v.final_cme_solver, r.solver_mb_interval, "Volume");
      add("Mass Error Values [ME] (%) == " + sampled_list(in.series.cme, n, 1));
    } else {
      // Thins the lists to about a hundred values at most: a capacity of 502 gives 500 / 100 + 1 =
      // 6, so 500 records become 84 values. Using the capacity instead of the records so far keeps
      // the step from growing as the run goes on. The max covers capacities below 2.
      const std::int32_t s = std::max(r.mb_record_capacity - 2, 0) / 100 + 1;
      series(s, v.final_cme_classic, r.classic_series_interval, "Flow");
      // Takes window peaks instead of samples, so that a short spike in the error between two
      // sampled records still shows. Value k covers the records from the k-th sample up to the
      // next one.
      add("Cumulative Mass Error Values [CME] (%) == " + window_peaks(in.series.cme, n, s));
    }
  }
  add("");
  add("Number KIVRAN 1D Nodes == " + i_text(r.n_1d_nodes));
  add("Number KIVRAN 1D Channels == " + i_text(r.n_1d_channels));
  add("");
  add("Active 2D Cells == " + i_text(r.active_cells));
  add("Total 2D Cells == " + i_text(r.total_cells));
  add("Inactive 2D Cells == " + i_text(r.total_cells - r.active_cells));
  add("Number 2D Domains == " + i_text(static_cast<std::int64_t>(r.domain_cell_sizes.size())));
  std::vector<std::string> sizes, steps;
  for (double x : r.domain_cell_sizes) sizes.push_back(r_text(x));
  for (double x : r.domain_time_steps) steps.push_back(r_text(x));
  add("2D Domain Cell Sizes == " + list_text(sizes));
  if (!r.is_classic()) {
    // The grid solver's time step varies, so one value stands for all domains; the classic scheme
    // lists a step for each.
    add("2D Domain Timestep == " + dec(r.solver_time_step, 3) + " ! Variable");
  } else {
    add("2D Domain Timestep(s) == " + list_text(steps));
  }
  add("");
  add("First Start Map Output (h) == " + r_text(r.first_map_output_start));
  add("Shortest Map Output Interval (s) == " + r_text(r.shortest_map_output_interval));
  return out;
}

void write_summary_file(const SummaryFileInput& in) {
  RunReportData& r = run_report_data();
  if (trim(r.summary_file_name).empty()) return;  // no run named it (a stage tested alone)
  // The lines are complete before the file is opened, so the statistics hook has finished by then.
  const std::vector<std::string> lines = summary_file_lines(r, in);
  core::ExitState& x = core::exit_state();
  // Tracing to console and log is off while the file is opened, written and closed.
  x.trace_console = false;
  x.trace_log = false;
  int unit = 0;
  core::open_unit(unit, "O ", r.summary_file_name, 0);
  for (const std::string& line : lines) core::write_unit_line(unit, line);
  core::close_unit(unit);
  // Goes back to the saved settings, not to the values found on entry, so a caller's temporary
  // change to the trace switches does not survive this call.
  x.trace_console = x.trace_console_saved;
  x.trace_log = x.trace_log_saved;
}

}  // namespace kivran::run_state
