// How a run ended, the mass-balance peaks and the summary file, on hand-checked series.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_state/summaries.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

// Members stand in the parameter order of choose_run_end. The table fills them by position, and
// four neighbouring bools would still compile if two were swapped.
struct EndCase {
  bool stop, interrupted, reached_max, auto_terminated;
  double end_after_max;
  // The decision the five inputs above must lead to.
  rs::RunEnd expected;
};

class RunEndPrecedence : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEndPrecedence, FirstConditionThatHoldsWins) {
  const EndCase c = GetParam();
  EXPECT_EQ(rs::choose_run_end(c.stop, c.interrupted, c.reached_max, c.auto_terminated, c.end_after_max),
            c.expected);
}

// Each of the first five rows clears the leading flag of the row before and leaves the later ones
// set, so swapping two conditions in the decision fails a row. The last two rows differ only in
// the hours: with no flag set, 5.0 gives kEndTime and 0.0 gives kFinished.
INSTANTIATE_TEST_SUITE_P(Table, RunEndPrecedence,
                         ::testing::Values(EndCase{true, true, true, true, 5.0, rs::RunEnd::kUnstable},
                                           EndCase{false, true, true, true, 5.0, rs::RunEnd::kInterrupted},
                                           EndCase{false, false, true, true, 5.0, rs::RunEnd::kEndAfterMaximums},
                                           EndCase{false, false, false, true, 5.0, rs::RunEnd::kAutoTerminate},
                                           EndCase{false, false, false, false, 5.0, rs::RunEnd::kEndTime},
                                           EndCase{false, false, false, false, 0.0, rs::RunEnd::kFinished}));

TEST(RunEndStatusTable, EachEndCarriesItsOwnReports) {
  struct Row {
    rs::RunEnd end;
    // Expected length of the rule line, which rule() derives from the size of banner_middle, so a
    // change to the banner text changes this number.
    std::size_t rule;
    std::string word, prefix;
    int xml;
    bool warning;
  };
  // kEndTime and kFinished share a log prefix and are told apart by XML code (10 and 8), icon and
  // status word. The prefixes pad to 14 characters, except the auto-terminate one, which takes 18.
  const std::vector<Row> rows = {
      {rs::RunEnd::kUnstable, 31, "UNSTABLE", "    UNSTABLE: ", 7, true},
      {rs::RunEnd::kInterrupted, 31, "INTERRUPTED", " Interrupted: ", 12, true},
      {rs::RunEnd::kEndAfterMaximums, 52, "FINISHED AT END AFTER MAXIMUMS", " Reached Max: ", 9, false},
      {rs::RunEnd::kAutoTerminate, 52, "FINISHED AT AUTO TERMINATE", " Auto Terminated: ", 11, false},
      {rs::RunEnd::kEndTime, 42, "FINISHED AT END TIME", "    Finished: ", 10, true},
      {rs::RunEnd::kFinished, 31, "FINISHED", "    Finished: ", 8, false},
  };
  for (const Row& row : rows) {
    const rs::RunEndStatus& s = rs::run_end_status(row.end);
    EXPECT_EQ(s.rule().size(), row.rule) << row.word;
    EXPECT_EQ(s.status_word, row.word);
    EXPECT_EQ(s.log_prefix, row.prefix);
    EXPECT_EQ(s.xml_code, row.xml);
    EXPECT_EQ(s.warning_icon, row.warning);
    // The box title is the status word after one space for all six ends, so the two must be
    // changed together.
    EXPECT_EQ(" " + row.word, s.box_title);
  }
  // The size check in the loop would pass with any rule character, so the character itself is
  // checked here for two ends.
  EXPECT_EQ(rs::run_end_status(rs::RunEnd::kUnstable).rule(), std::string(31, '!'));
  EXPECT_EQ(rs::run_end_status(rs::RunEnd::kInterrupted).rule(), std::string(31, '*'));
}

// A synthetic run of six records at 0.5 h intervals from 1 h. Qi + Qo peaks at 100, so the
// significant flow is 5: record 2 (exactly 5) and record 6 (1) are not significant.
struct Series {
  std::vector<real> cme = {real(0.5), real(-3), real(2), real(-3), real(1), real(9)};
  // The +30 at records 4 and 5 is a deliberate tie, while the extremes +50 and -80 sit on the two
  // records without significant flow, which makes the whole-run and significant columns differ.
  std::vector<double> dv = {1, 50, -20, 30, 30, -80};
  // Among the significant records -7 (record 3) ties in size with +7 (record 5). The comparison is
  // by absolute value and the earlier record stays.
  std::vector<double> ddv = {0, 9, -7, 4, 7, 50};
  // The peak needs both flows: record 4 gives 90 + 10 = 100. From Qi alone the limit would be 4.5,
  // and record 2 with its flow of 5 would wrongly count.
  std::vector<double> qi = {10, 5, 60, 90, 20, 1};
  std::vector<double> qo = {0, 0, 0, 10, 0, 0};
  // Returns spans into the vectors above, so the Series must outlive the view and its vectors must
  // not be resized meanwhile.
  rs::MassBalanceSeries view() const { return {cme, dv, ddv, qi, qo}; }
};

TEST(MassBalancePeaks, WholeRunAndSignificantFlowColumns) {
  const Series s;
  // Record j falls at 1 + j * 1800 / 3600 hours, so record 1 is at 1.5 h and record 6 at 4.0 h.
  const rs::MassBalancePeaks p = rs::mass_balance_peaks(s.view(), 6, 1.0, 1800.0);
  EXPECT_DOUBLE_EQ(p.significant_flow, 5.0);
  // Whole run: +50 at record 2, -80 at record 6.
  EXPECT_DOUBLE_EQ(p.peak_dv_whole, 50.0);
  EXPECT_DOUBLE_EQ(p.time_peak_dv_whole, 2.0);
  EXPECT_DOUBLE_EQ(p.min_dv_whole, -80.0);
  EXPECT_DOUBLE_EQ(p.time_min_dv_whole, 4.0);
  // Significant records 1, 3, 4, 5: the tie of +30 keeps record 4; ddV -7 keeps its sign.
  EXPECT_DOUBLE_EQ(p.peak_dv_5, 30.0);
  EXPECT_DOUBLE_EQ(p.time_peak_dv_5, 3.0);
  EXPECT_DOUBLE_EQ(p.min_dv_5, -20.0);
  EXPECT_DOUBLE_EQ(p.time_min_dv_5, 2.5);
  EXPECT_DOUBLE_EQ(p.peak_ddv_5, -7.0);
  EXPECT_DOUBLE_EQ(p.time_peak_ddv_5, 2.5);
  EXPECT_DOUBLE_EQ(p.peak_cme_5, -3.0);
  EXPECT_DOUBLE_EQ(p.time_peak_cme_5, 3.0);
  // The larger of peak and negated minimum: max(50, 80) and max(30, 20). These are the divisors
  // that ddv_percent takes.
  EXPECT_DOUBLE_EQ(p.max_abs_dv_whole, 80.0);
  EXPECT_DOUBLE_EQ(p.max_abs_dv_5, 30.0);
}

TEST(MassBalancePeaks, NoRecordsAndShortSeriesStayAtZero) {
  const Series s;
  const rs::MassBalancePeaks none = rs::mass_balance_peaks(s.view(), 0, 1.0, 1800.0);
  EXPECT_EQ(none.max_abs_dv_whole, 0.0);
  EXPECT_EQ(none.time_peak_cme_5, 0.0);
  // With no change of volume the percentage is 0 rather than a division by zero.
  EXPECT_EQ(rs::ddv_percent(12.0, none.max_abs_dv_whole), 0.0);
  // A record count beyond the series reads only what is there.
  const rs::MassBalancePeaks all = rs::mass_balance_peaks(s.view(), 1000, 1.0, 1800.0);
  EXPECT_DOUBLE_EQ(all.min_dv_whole, -80.0);
}

// A classic run, since solver_select keeps its default of 1. Its volumes sit in the third entry of
// each array, and the whole-run ddV and CME peaks are set by hand to match record 6 of Series.
rs::RunReportData classic_run() {
  rs::RunReportData r;
  r.control_file = "/m/runs/M01.kcf";
  r.log_file = "/m/log/M01.klf";
  r.build_text = "2026-03-AA-iDP-w64";
  r.computer_name = "HOST";
  r.mass_balance_output = true;
  r.start_time = 1.0;
  r.end_time = 4.0;
  r.classic_steps = 120;
  r.classic_series_interval = 1800.0;
  r.mb_records = 6;
  r.mb_record_capacity = 8;
  // The half is there for rounding: the report must print 1001, where rounding halves to even
  // would give 1000.
  r.totals.volume_start = {0, 0, 1000.5};
  r.totals.volume_in = {0, 0, 300};
  r.totals.volume_out = {0, 0, 100};
  r.totals.volume_error = {0, 0, -2};
  r.totals.peak_ddv = 50;
  r.totals.time_peak_ddv = 4;
  r.totals.peak_cme = 9;
  r.totals.time_peak_cme = 4;
  r.domain_cell_sizes = {5.0};
  r.domain_time_steps = {2.5};
  return r;
}

// Collects the lines that begin with the prefix. Callers take at(0), which throws when nothing
// matched, so a missing line fails the test instead of reading past the end.
std::vector<std::string> find_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> hits;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) hits.push_back(l);
  return hits;
}

TEST(RunSummaryBlock, ClassicMassBalanceColumnsLineUp) {
  const Series s;
  const rs::RunReportData r = classic_run();
  const rs::MassBalancePeaks p = rs::mass_balance_peaks(s.view(), 6, 1.0, 1800.0);
  // The input holds only pointers to the run data and the peaks, so both must be named objects
  // that outlive the call.
  const std::vector<std::string> lines = rs::run_summary_lines({&r, &p, rs::RunEnd::kUnstable, {}, 0});
  EXPECT_EQ(lines.front(), "");
  EXPECT_EQ(lines[1], std::string(109, '_'));
  EXPECT_EQ(lines.back(), std::string(109, '_'));
  EXPECT_EQ(find_prefix(lines, "Simulation ").at(0), "Simulation UNSTABLE");
  EXPECT_EQ(find_prefix(lines, "Volume at Start (m3):  ").at(0), "Volume at Start (m3):  1001");
  // -2 over 300 + 100 gives -0.5%.
  EXPECT_EQ(find_prefix(lines, "Volume Error").at(0),
            "Volume Error (m3):     -2 or -0.5% of Volume In + Out");
  EXPECT_EQ(find_prefix(lines, "WARNINGs prior").at(0),
            "WARNINGs prior to simulation:     0  [0 not in _messages layer]");
  EXPECT_EQ(find_prefix(lines, "Peak +ve dV").at(0),
            "Peak +ve dV (m3):                   50.0 at    2.00h        30.0 at    3.00h");
  // The left column comes from the run totals and the right one from the peaks, as
  // MassBalancePeaks has no whole-run ddV.
  EXPECT_EQ(find_prefix(lines, "Peak ddV over").at(0),
            "Peak ddV over one timestep:         50.0 at    4.00h        -7.0 at    2.50h");
  // 50 / 80 = 62.5% and |-7| / 30 = 23.3%; the sign is dropped here though the line above keeps
  // it.
  EXPECT_EQ(find_prefix(lines, "Peak ddV as").at(0),
            "Peak ddV as a % of peak dV:        62.5%                   23.3%            ");
  EXPECT_EQ(find_prefix(lines, "Peak Cumulative ME:").at(0),
            "Peak Cumulative ME:                9.00% at    4.00h      -3.00% at    3.00h");
  // The log record rounds the same percentages to whole numbers, 62.5 going up to 63.
  EXPECT_EQ(rs::simulations_log_mass_balance(r, p),
            "   fCME = 0.00%  pCME = 9.00%  pCME5 = -3.00%  pddV = 63%  pddV5 = 23%");
}

TEST(RunSummaryBlock, MassBalanceOffAndSolverWithoutFlow) {
  const rs::MassBalancePeaks p;
  rs::RunReportData r = classic_run();
  r.mass_balance_output = false;
  EXPECT_EQ(find_prefix(rs::run_summary_lines({&r, &p, rs::RunEnd::kFinished, {}, 0}), "No mass balance").size(), 1u);
  r = classic_run();
  r.solver_select = 2;
  // The grid solver reads the first entry, not the classic third one, which still holds -2. So
  // 0.005 / 0.001 gives 500.0% while the volume itself rounds to 0.
  r.totals.volume_error[0] = 0.005;
  // No flow in or out: the percentage is taken over 0.001.
  EXPECT_EQ(find_prefix(rs::run_summary_lines({&r, &p, rs::RunEnd::kFinished, {}, 0}), "Volume Error").at(0),
            "Volume Error (m3):     0 or 500.0% of Volume In + Out");
}

TEST(SummaryFile, ClassicListsSampleByRecordCapacity) {
  // Capacity 250 gives a step of 3: records 1, 4, ..., 250, and a last window of one record.
  std::vector<real> cme(250, real(0));
  std::vector<double> flat(250, 0.0), qi(250, 0.0);
  // Each flow equals its record number, so the printed list shows directly which records were
  // sampled.
  for (int j = 1; j <= 250; ++j) qi[j - 1] = j;
  // Record 249 is not a sampled one, so -7.5 can appear in the list only if the error takes the
  // largest size in its window, sign kept.
  cme[248] = real(-7.5);  // record 249, in window 83 with 247 and 248
  cme[249] = real(2.25);  // record 250 alone in window 84
  rs::RunReportData r = classic_run();
  r.mb_records = 250;
  r.mb_record_capacity = 250;
  const std::vector<std::string> lines =
      rs::summary_file_lines(r, {"RUNNING", {cme, flat, flat, qi, flat}, 2.0, 0, {}});
  // 83 full windows of 3 cover 249 records and the last record makes the 84th. The interval below
  // is 3 * 1800 s.
  EXPECT_EQ(find_prefix(lines, "Number Summary Values == ").at(0), "Number Summary Values == 84");
  EXPECT_EQ(find_prefix(lines, "Summary Output Interval (s) == ").at(0),
            "Summary Output Interval (s) == 5400.");
  const std::string flows = find_prefix(lines, "Flow In Values [Qi]  == ").at(0);
  EXPECT_EQ(flows.substr(0, 40), "Flow In Values [Qi]  == 1.0, 4.0, 7.0, 1");
  EXPECT_TRUE(flows.ends_with(", 247.0, 250.0"));
  EXPECT_TRUE(find_prefix(lines, "Cumulative Mass Error Values").at(0).ends_with(", -7.5, 2.3"));
  // The count follows the 250 records here, not the 120 in classic_steps.
  EXPECT_EQ(find_prefix(lines, "Completed Computational Steps == ").at(0),
            "Completed Computational Steps == 250");
  // (2 - 1) / (4 - 1) hours is 33.3%, printed as 33.
  EXPECT_EQ(find_prefix(lines, "Percentage Complete (%) == ").at(0), "Percentage Complete (%) == 33");
}

TEST(SummaryFile, ProgressLinesAtTheirLimits) {
  rs::RunReportData r = classic_run();
  r.mass_balance_output = false;
  // Captures r by reference, so the change to end_time further down reaches later calls.
  auto line = [&](double now, const std::string& prefix) {
    return find_prefix(rs::summary_file_lines(r, {"RUNNING", {}, now, 0, {}}), prefix).at(0);
  };
  EXPECT_EQ(line(1.1, "Approximate"), "Approximate Clock Time Remaining (h) ==  ! Calculating...");
  // Unclamped, 9 h would give 267% and 0 h would give -33%.
  EXPECT_EQ(line(9.0, "Percentage"), "Percentage Complete (%) == 100");
  EXPECT_EQ(line(0.0, "Percentage"), "Percentage Complete (%) == 0");
  r.end_time = r.start_time;  // no span to divide by
  EXPECT_EQ(line(1.0, "Percentage"), "Percentage Complete (%) == 100");
  // Before the first record every list line ends after its " == ".
  r = classic_run();
  // The fresh classic_run() has mass balance output on again, so the lists are written, only
  // without values.
  r.mb_records = 0;
  const std::vector<std::string> lines = rs::summary_file_lines(r, {"STARTED", {}, 1.0, 0, {}});
  EXPECT_EQ(find_prefix(lines, "Number Summary Values == ").at(0), "Number Summary Values == 0");
  EXPECT_EQ(find_prefix(lines, "Flow Out Values [Qo] == ").at(0), "Flow Out Values [Qo] == ");
}

TEST(SummaryFile, TestedFormStopsAfterTheStartTest) {
  rs::RunReportData r = classic_run();
  const std::vector<std::string> lines = rs::summary_file_lines(r, {"TESTED", {}, 0.0, 0, {}});
  const std::vector<std::string> expected = {"KIVRAN Control File == \"/m/runs/M01.kcf\"",
                                             "KIVRAN Log File == \"/m/log/M01.klf\"",
                                             "KIVRAN Build == 2026-03-AA-iDP-w64",
                                             "Solution Scheme == Classic",
                                             "Hardware == CPU",
                                             "Computer Name == HOST",
                                             "Simulation Start Test == SUCCESSFUL"};
  // Comparing the whole vector also fixes the order of the lines and proves that nothing follows
  // the start test, even though the run data holds six records.
  EXPECT_EQ(lines, expected);
}

TEST(RunTimes, FixedFieldOverflowsInTheSummaries) {
  // The number needs eight characters with its decimal, so the field fills with asterisks at its
  // exact width instead of growing and shifting the columns.
  EXPECT_EQ(rs::fixed_field(123456.0, 4, 1), "****");
}

}  // namespace
}  // namespace kivran::testing
