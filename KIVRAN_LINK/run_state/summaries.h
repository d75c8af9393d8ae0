#pragma once
// The reports of how a run went: how it ended (one decision that every report shares), the
// mass-balance peak statistics of the classic scheme, the SIMULATION SUMMARY block of the
// log and console, and the simulation summary file (.ksf) that is rewritten at the start,
// during and at the end of a run.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::run_state {

// ---- how the run ended ------------------------------------------------------------------

enum class RunEnd : int {
  kUnstable = 1,
  kInterrupted = 2,
  kEndAfterMaximums = 3,
  kAutoTerminate = 4,
  kEndTime = 5,
  kFinished = 6,
};

struct RunEndStatus {
  RunEnd end = RunEnd::kFinished;
  std::string_view banner_middle;
  char rule_char = '-';
  std::string_view status_word;
  int xml_code = 8;
  std::string_view log_prefix;
  std::string_view box_title;
  bool warning_icon = false;
  std::string rule() const { return std::string(banner_middle.size(), rule_char); }
};

// The first condition that holds wins, in the order of RunEnd.
RunEnd choose_run_end(bool stop_flag, bool interrupted, bool reached_end_after_maximums, bool auto_terminated,
                      double end_after_maximums_hours);
const RunEndStatus& run_end_status(RunEnd end);

// ---- what the reports read ------------------------------------------------------------------

// The five per-record series of the mass balance, record j at index j - 1.
struct MassBalanceSeries {
  std::span<const real> cme;    // cumulative mass error, %
  std::span<const double> dv;   // change in volume over the record
  std::span<const double> ddv;  // change of dV from the previous calculation
  std::span<const double> qi;   // flow in
  std::span<const double> qo;   // flow out
};

// The time-step stages' run totals; each volume has one entry per mass-balance kind.
struct RunVolumeTotals {
  std::array<double, 3> volume_start{}, volume_end{}, volume_in{}, volume_out{}, volume_error{};
  double final_cme_classic = 0.0;
  double final_cme_solver = 0.0;
  double peak_qi = 0.0, time_peak_qi = 0.0;
  double peak_qo = 0.0, time_peak_qo = 0.0;
  double peak_ddv = 0.0, time_peak_ddv = 0.0;
  double peak_cme = 0.0, time_peak_cme = 0.0;
};

// Message totals of one period, and how many reached the messages layer.
struct PeriodCounts {
  int warnings = 0, warnings_in_layer = 0;
  int checks = 0, checks_in_layer = 0;
};

// Run-wide values that earlier stages fill and the end-of-run reports read.
struct RunReportData {
  std::int32_t solver_select = 1;  // 1 classic, 2 grid solver, 3 quadtree solver
  bool legacy_gpu_solver = false;
  bool gpu_hardware = false;
  std::vector<std::int32_t> gpu_device_ids;
  std::int32_t cpu_threads = 1;
  std::string computer_name;
  std::string build_text;
  std::string control_file;
  std::string log_file;
  std::string simulation_name;
  std::string summary_file_name;  // base path + ".ksf"
  bool mass_balance_output = false;
  std::string length_unit = "m";
  double start_time = 0.0;  // hours
  double end_time = 0.0;    // hours, as recorded at run start
  std::int32_t completed_steps = 0;
  std::int32_t classic_steps = 0;  // computational steps of the classic scheme
  std::int32_t negative_depths_1d = 0, negative_depths_2d = 0;
  std::int32_t hcn_repeats = 0, nan_repeats = 0, nan_warnings = 0;
  bool one_d_active = false;  // 1D/2D linkage or a 1D network is run
  std::int32_t n_1d_nodes = 0, n_1d_channels = 0;
  std::int32_t active_cells = 0, total_cells = 0;
  std::vector<double> domain_cell_sizes;
  std::vector<double> domain_time_steps;
  double solver_time_step = 0.0;
  double first_map_output_start = 0.0;
  double shortest_map_output_interval = 0.0;
  std::int32_t mb_records = 0;           // records of the series so far
  std::int32_t mb_record_capacity = 0;   // records the series have room for
  double classic_series_interval = 0.0;  // seconds
  double solver_mb_interval = 0.0;       // seconds
  PeriodCounts prior;                    // up to the end of set-up
  RunVolumeTotals totals;
  bool is_classic() const { return solver_select != 2 && solver_select != 3; }
  void reset() { *this = RunReportData{}; }
};
RunReportData& run_report_data();

// Clocks the reports read; replaceable so that tests see fixed times.
struct RunClocks {
  std::int64_t (*wall_second)() = nullptr;  // seconds since 1970
  double (*cpu_seconds)() = nullptr;        // processor time of the process
};
RunClocks& run_clocks();
KIVRAN_SERVICES(run_clocks, wall_second, cpu_seconds)
void reset_run_clocks();
std::int64_t now_second();
double process_cpu_seconds();

// Right-aligned fixed-point field of `width` characters; asterisks when it does not fit.
std::string fixed_field(double value, int width, int decimals);
// Nearest whole number, halves away from zero.
std::int64_t nint(double value);

// ---- mass-balance peaks ------------------------------------------------------------------

struct MassBalancePeaks {
  double significant_flow = 0.0;
  double peak_dv_whole = 0.0, time_peak_dv_whole = 0.0;
  double min_dv_whole = 0.0, time_min_dv_whole = 0.0;
  double peak_dv_5 = 0.0, time_peak_dv_5 = 0.0;
  double min_dv_5 = 0.0, time_min_dv_5 = 0.0;
  double peak_ddv_5 = 0.0, time_peak_ddv_5 = 0.0;
  double peak_cme_5 = 0.0, time_peak_cme_5 = 0.0;
  double max_abs_dv_whole = 0.0, max_abs_dv_5 = 0.0;
};

// Peaks over the first n records; record j belongs to start + j * interval / 3600 hours.
MassBalancePeaks mass_balance_peaks(const MassBalanceSeries& s, std::int32_t n, double start_hours,
                                    double interval_seconds);

// |ddV| as a percentage of the largest |dV|; 0 when there was no change of volume.
double ddv_percent(double ddv, double max_abs_dv);

// The classic mass-balance text of a simulations-log record ("   fCME = ...%").
std::string simulations_log_mass_balance(const RunReportData& r, const MassBalancePeaks& p);

// ---- the SIMULATION SUMMARY block --------------------------------------------------------

struct RunSummaryInput {
  const RunReportData* data = nullptr;
  const MassBalancePeaks* peaks = nullptr;
  RunEnd end = RunEnd::kFinished;
  PeriodCounts during;
  std::int64_t run_start_second = 0;
};
std::vector<std::string> run_summary_lines(const RunSummaryInput& in);
// The CPU and clock time lines as at now.
// The two time lines ("CPU Time:   ...", "Clock Time: ...") of the given hours, and of the run
// so far from its start second.
std::string cpu_time_line(double cpu_hours);
std::string clock_time_line(double clock_hours);
std::vector<std::string> run_time_lines(std::int64_t run_start_second);

// ---- the simulation summary file -----------------------------------------------------------

// Pulls the grid and quadtree solvers' statistics into the series, totals and counts.
using SolverRunStats = void (*)(bool write, RunReportData& data);
SolverRunStats set_solver_run_stats(SolverRunStats fn);  // returns the previous one
SolverRunStats& solver_stats_reader();
KIVRAN_SERVICE_HOOK(solver_stats_reader)

struct SummaryFileInput {
  std::string_view status_word;
  MassBalanceSeries series;
  double current_time = 0.0;  // hours
  std::int64_t run_start_second = 0;
  PeriodCounts during;
};
std::vector<std::string> summary_file_lines(RunReportData& data, const SummaryFileInput& in);
// Rewrites the .ksf of run_report_data(); the file traces are off while it is written.
void write_summary_file(const SummaryFileInput& in);

}  // namespace kivran::run_state
