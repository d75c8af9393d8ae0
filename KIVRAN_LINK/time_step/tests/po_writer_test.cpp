// The plot-output time-series files of two domains, against golden files (the same for both
// precisions): two-line and single headers, same-named flow lines summed into one column,
// the integral flow as a volume at the final call, the maxima and minima file, the per-type
// files and their plot-control lines; and the writer's failures.

#include <gtest/gtest.h>

#include "fatal_capture.h"
#include "commands/control_settings.h"
#include "commands/series_display_settings.h"
#include "core/paths.h"
#include "po_test_support.h"

namespace kivran::testing {
namespace {

// The plot-control target of a per-type file, as the plot-control file names it.
std::string target(const std::string& code) { return core::path_native_separators(".\\csv\\run1_2d_" + code + ".csv"); }

class PoWriter : public PoWriterTest {
 protected:
  // Domain 1: a gauge, "Q1" and "q1" (summed), an integral flow, a reporting level, a level
  // of the partner type, and a velocity without a last cell; domain 2: a gauge and a volume.
  void two_domains() {
    domains({{po_entry(10, 4, 4, 4, 4, "Gauge A"), po_entry(30, 3, 4, 4, 4, "Q1"), po_entry(30, 3, 6, 5, 6, "q1"),
              po_entry(35, 3, 5, 4, 5, "QI1"), po_entry(18, 5, 5, 5, 5, "RL"), po_entry(15, 6, 3, 6, 5, "H15"),
              po_entry(20, 4, 7, 0, 7, "NoEnd")},
             {po_entry(10, 3, 3, 3, 3, "Gauge B"), po_entry(52, 4, 4, 4, 4, "Vol")}},
            5, 1.0, 60.0);
    samples(1, 1, {10.5, 10.75, 11});
    samples(1, 2, {-60, -61, -62});
    samples(1, 3, {-120, -121, -122});
    samples(1, 4, {2, 4, 6});
    samples(1, 5, {7.25, 7.5, 7.75});
    samples(1, 6, {9, 9.5, 9.25});
    samples(1, 7, {1, 2, 3});
    samples(2, 1, {20, 20.5, 21});
    samples(2, 2, {1000, 1500, 1250});
    for (int d : {1, 2})
      for (int row = 1; row <= 3; ++row) ts::po_run().po[static_cast<std::size_t>(d - 1)].at(row, 0) = real(1);
    extremes(1, 1, 11.5, 1.25, 10.25, 1.0);
    extremes(1, 2, -175, 1.5, -190, 1.75);
    extremes(2, 2, 1600, 1.0625, 900, 1.125);
    ts::po_run().count = 3;
  }
};

TEST_F(PoWriter, TwoDomainsInRunAndAtTheEnd) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;  // csv files only
  two_domains();
  open_plot_control();
  write(true);
  expect_golden("run1_PO.csv", "po/in_run_PO.csv");
  expect_golden("plot/csv/run1_2d_QI.csv", "po/in_run_2d_QI.csv");
  const std::vector<std::string> kpc{"Format Version == 2",
                                     "",
                                     "2D Point Water Level [3] == " + target("H"),
                                     "2D Line Flow [1] == " + target("Q"),
                                     "2D Line Integral Flow [1] == " + target("QI"),
                                     "2D Point Velocity [0] == " + target("V"),
                                     "2D Region Volume [1] == " + target("VL")};
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run1_POMM.csv"));
  // the reporting level has a column but no file of its own; no "<TS>" layer is wanted
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot/csv/run1_2d_H#.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot/gis"));
  EXPECT_EQ(ts::po_run().first_new, 4);
  EXPECT_EQ(ts::po_run().type_list, (std::vector<std::int32_t>{10, 30, 30, 35, 18, 15, 20, 10, 52}));
  ts::close_plot_control_file();
  EXPECT_EQ(read_lines(dir_ / "plot/run1.kpc"), kpc);

  settings.single_header = true;
  settings.time_unit = commands::kCsvSeconds;
  write(false);
  expect_golden("run1_PO.csv", "po/final_PO.csv");
  expect_golden("run1_POMM.csv", "po/final_POMM.csv");
  expect_golden("plot/csv/run1_2d_H.csv", "po/final_2d_H.csv");
  expect_golden("plot/csv/run1_2d_QI.csv", "po/final_2d_QI.csv");
  // "q1"'s rows were added once, at the first write; the plot-control file is left alone
  EXPECT_EQ(read_lines(dir_ / "plot/run1.kpc"), kpc);
}

// The type list 10, 15, 10: the file of code H (holding both types) twice, one plot-control
// line for the pair; the list is the same afterwards.
TEST_F(PoWriter, RepeatedAndPartnerTypesGetOneLine) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;
  domains({{po_entry(10, 4, 4, 4, 4, "A"), po_entry(15, 3, 3, 3, 5, "B")}}, 3, 0.0, 300.0);
  ts::po_run().type_list = {10, 15, 10};
  ts::po_run().count = 1;
  open_plot_control();
  write(true);
  ts::close_plot_control_file();
  EXPECT_EQ(read_lines(dir_ / "plot/run1.kpc"),
            (std::vector<std::string>{"Format Version == 2", "", "2D Point Water Level [2] == " + target("H")}));
  EXPECT_EQ(ts::po_run().type_list, (std::vector<std::int32_t>{10, 15, 10}));
  EXPECT_EQ(read_lines(dir_ / "plot/csv/run1_2d_H.csv")[0],
            "\"run1 [model/run1.kcf]\",\"Time (h)\",\"H A [run1]\",\"H B [run1]\"");
}

// The plot-control lines by time-series format: csv files, netCDF only (the target NONE,
// the count of exactly that type), or neither (no lines at all).
TEST_F(PoWriter, PlotControlLinesByFormat) {
  struct Case {
    bool csv, nc;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{true, false, {"", "2D Point Water Level [2] == " + target("H")}},
                        Case{false, true, {"", "2D Point Water Level [1] == NONE"}}, Case{false, false, {}}}) {
    control_passes::ts_output_selection().mode = control_passes::kSelectNone;
    domains({{po_entry(10, 4, 4, 4, 4, "A"), po_entry(15, 3, 3, 3, 5, "B")}}, 3, 0.0, 300.0);
    ts::po_run().count = 1;
    settings.csv = c.csv;
    settings.nc = c.nc;
    open_plot_control();
    write(true);
    ts::close_plot_control_file();
    std::vector<std::string> expected{"Format Version == 2"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(read_lines(dir_ / "plot/run1.kpc"), expected) << c.csv << c.nc;
    EXPECT_EQ(std::filesystem::exists(dir_ / "plot/csv/run1_2d_H.csv"), c.csv);
    std::filesystem::remove_all(dir_ / "plot");
  }
}

TEST_F(PoWriter, TimeColumnUnits) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;
  struct Case {
    std::int32_t unit;
    const char* header;
    const char* row3;
  };
  for (const Case& c : {Case{commands::kCsvSeconds, "Time (s)", "         3720.00"},
                        Case{commands::kCsvMinutes, "Time (min)", "         62.0000"},
                        Case{commands::kCsvHours, "Time (h)", "        1.033333"},
                        Case{commands::kCsvDays, "Time (days)", "    36526.043056"}}) {
    domains({{po_entry(10, 4, 4, 4, 4, "A")}}, 4, 1.0, 60.0);
    ts::po_run().count = 3;
    settings.single_header = true;
    settings.time_unit = c.unit;
    settings.excel_start = 36526.0;
    write(true);
    const std::vector<std::string> lines = read_lines(dir_ / "run1_PO.csv");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string("\"run1 [model/run1.kcf]\",\"") + c.header + "\",\"H A [run1]\"");
    EXPECT_EQ(lines[3], std::string(",") + c.row3 + ",          0.0000");
    EXPECT_EQ(lines[4], "");
  }
}

// With adaptive classic steps (a Courant number above 0.0001) each row shows its own
// stored time; the grid solver's rows keep the regular times.
TEST_F(PoWriter, AdaptiveClassicStepsWriteEachRowsOwnTime) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;
  commands::ControlSettings& cs = commands::control_settings();
  const commands::ControlSettings kept = cs;
  cs.times.maximum_courant_number = real(0.8);
  cs.series_display.csv_time_unit = commands::kCsvSeconds;
  cs.series_display.po_approach = 1;
  for (std::int32_t solver : {1, 2}) {
    cs.solver_select = solver;
    const ts::PoWriterSettings from_run = ts::po_writer_settings_from_run();
    EXPECT_EQ(from_run.stored_times, solver == 1);
    EXPECT_EQ(from_run.time_unit, commands::kCsvSeconds);
    EXPECT_FALSE(from_run.method_b);
    domains({{po_entry(10, 4, 4, 4, 4, "A")}}, 4, 1.0, 60.0);
    for (int row = 1; row <= 3; ++row)
      ts::po_run().po[0].at(row, 0) = static_cast<real>(std::vector<double>{1.0, 1.02, 1.05}[row - 1]);
    ts::po_run().count = 3;
    settings.stored_times = from_run.stored_times;
    settings.time_unit = from_run.time_unit;
    write(true);
    const std::vector<std::string> lines = read_lines(dir_ / "run1_PO.csv");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].substr(0, 17), solver == 1 ? ",         3780.00" : ",         3720.00") << solver;
  }
  cs = kept;
}

// One stored sample and no written location (the only one has no last cell): the lines
// hold their leading cells alone, the data line the file's own path and the time.
TEST_F(PoWriter, OneSampleAndNoWrittenLocation) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;
  domains({{po_entry(10, 4, 4, 0, 4, "A")}}, 3, 0.5, 60.0);
  ts::po_run().count = 1;
  write(true);
  EXPECT_EQ(written("run1_PO.csv"),
            "\"run1\",\"Location\"\n\"model/run1.kcf\",\"Time\"\n\"<scratch>/run1_PO.csv\",        0.500000\n\n");
  EXPECT_EQ(read_lines(dir_ / "plot/csv/run1_2d_H.csv"),
            (std::vector<std::string>{"\"run1 [model/run1.kcf]\",\"Time (h)\"", "           1,        0.500000", ""}));
}

TEST_F(PoWriter, PendingPlotControlFileWithoutAUnitEndsTheRun) {
  control_passes::ts_output_selection().mode = control_passes::kSelectNone;
  domains({{po_entry(10, 4, 4, 4, 4, "A")}}, 3, 0.0, 60.0);
  ts::po_run().count = 1;
  ts::po_run().kpc.pending = true;
  const std::string text = fatal_console_text(out_, [&] { write(true); });
  EXPECT_NE(text.find("Should not be here [fplot1]"), std::string::npos) << text;
  int unused = 0;
  const std::string job = fatal_console_text(out_, [&] { ts::kdwrpof_gis(7, 1, 0, 1, true, 0, unused); });
  EXPECT_NE(job.find("should not be here - kdwrpof_gis"), std::string::npos) << job;
}

}  // namespace
}  // namespace kivran::testing
