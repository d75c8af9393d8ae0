// The end of a run in a scratch folder: every report names the same end, every file is
// flushed and closed, and outputs the model needs but this build lacks end the run plainly.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cell_selection/qt_mesh.h"
#include "control_passes/first_pass.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/tests/console_capture.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "stages/end_of_run.h"
#include "stages/setup_s1.h"
#include "run_wiring.h"

// With C linkage the linker matches this declaration by name alone, so a parameter added, dropped
// or retyped in the definition would still link and then misread its arguments. Keep the two lists
// equal by hand.
extern "C" void KIVRAN_S5(void*, void*, void*, void*, std::int32_t*, void*, void*, void*, void*,
                          std::int32_t*, kivran::real*, std::int32_t*, kivran::logical4*, double*, char*,
                          kivran::logical4*, std::size_t);

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

// Binary mode hands back the bytes as they lie on disk, which the size and whole-text comparisons
// need. A file that can't be opened gives an empty string, so a search for an expected text fails,
// while a check that a text is absent would pass.
std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both clocks stand still, so the times in the reports can be compared as text: 5400 s of CPU time
// appears in the folder's record as 1:30:00.
std::int64_t fixed_second() { return 1'800'000'000; }
double fixed_cpu() { return 5400.0; }

class EndOfRun : public CoreIoTest {
 protected:
  // The records reset here belong to the process and would carry over from one test to the next.
  // Resets come before assignments, because a later reset would wipe the names and times just
  // filled in.
  void SetUp() override {
    CoreIoTest::SetUp();
    core::reset_run_options();
    core::run_options().batch_mode = true;
    core::run_state().reset();
    control_passes::zone_outputs().reset();
    control_passes::run_logs().reset();
    stages::reset_end_of_run_services();
    rs::end_of_run_settings().reset();
    // A GIS log unit left by an earlier test would be a unit this test reopens.
    gis::gis_settings().reset();
    gis::messages_layer_state().reset();
    rs::stage_one_record().reset();
    // Thirty minutes before the fixed clock: 1800 s of elapsed time, which the folder's record
    // shows as 0:30:00 CT.
    rs::stage_one_record().run_start_second = fixed_second() - 1800;
    rs::run_clocks() = {&fixed_second, &fixed_cpu};
    rs::RunReportData& r = rs::run_report_data();
    r.reset();
    r.control_file = path("M01.kcf");
    r.log_file = path("M01.klf");
    r.simulation_name = "M01";
    r.summary_file_name = path("M01.ksf");
    r.computer_name = "HOST";
    r.build_text = "2026-03-AA-iDP-w64";
    rs::end_of_run_settings().folder_simulations_log = path("_ KIVRAN Simulations.log");
    // open_unit puts the unit number in log_, and the message channel needs that number before a
    // message can reach the .klf. The opening line lets a test see that the end of the run kept
    // what the log already held.
    core::open_unit(log_, "O ", path("M01.klf"), 0);
    core::message_channels().log_unit = log_;
    core::write_unit_line(log_, "opening line");
  }
  void TearDown() override {
    // The clocks are process-wide, so they go back to the real ones here; otherwise later tests
    // would run at the frozen time.
    rs::reset_run_clocks();
    CoreIoTest::TearDown();
  }
  // Ends the run with an almost empty workspace. The logical cells are real storage because the
  // end of the run writes the interrupt's cell, the second of them; the other arrays can stay null
  // for the cases tested here.
  void run(bool stop) {
    logical4 none[4] = {};
    rs::PassThrough pass{};
    stages::kivran_s5(pass, {nullptr, nullptr, none, nullptr, nullptr, 4}, stop);
  }
  int log_ = 0;
};

TEST_F(EndOfRun, StopFlagReportsUnstableEverywhereAndClosesEveryFile) {
  // The user had also interrupted the run: instability still wins.
  core::run_state().stop_requested = true;
  core::exit_state().skip_unit_closing = true;
  int open_unit = 0;
  // Nothing in the test closes this unit. Reading its row back after the run checks that the end
  // of the run flushes units it did not open itself.
  core::open_unit(open_unit, "O ", path("left_open.csv"), 0);
  core::write_unit_line(open_unit, "buffered row");
  run(true);

  const std::string log = read_file(path("M01.klf"));
  EXPECT_NE(log.find("opening line"), std::string::npos);
  // The middle line is as wide as the rules around it: 2 marks, 4 blanks, 19 letters of text, 4
  // blanks and 2 marks make 31.
  EXPECT_NE(log.find(std::string(31, '!') + "\n!!    Simulation UNSTABLE    !!\n" + std::string(31, '!')),
            std::string::npos);
  EXPECT_NE(log.find("\nSimulation UNSTABLE\n"), std::string::npos);
  EXPECT_NE(log.find("No maximums to write."), std::string::npos);
  EXPECT_NE(log.find("No PO output to write."), std::string::npos);
  EXPECT_EQ(log.find("No KIVRAN 1D output to write."), std::string::npos);  // console only
  EXPECT_NE(
      log.find("Input File ............ " + path("M01.kcf") + "\nSimulation Log File ... " + path("M01.klf")),
      std::string::npos);
  EXPECT_NE(read_file(path("M01.ksf")).find("Simulation Status == UNSTABLE\n"), std::string::npos);

  const std::string record = read_file(path("_ KIVRAN Simulations.log"));
  // The line is compared whole, column blanks and line end included, so a change of width or order
  // in the record shows up here. No mass balance was set, hence the words in its column.
  EXPECT_NE(
      record.find(
          "  HOST                   2026-03-AA-iDP-w64      1:30:00 CPUx1        0:30:00 CT    UNSTABLE: M01"
          "     Mass balance not tracked.   M01.kcf   \"" +
          path("M01.klf") + "\"\n"),
      std::string::npos)
      << record;

  // Every unit was flushed and closed, whatever the interrupt answer asked of an early exit.
  EXPECT_EQ(read_file(path("left_open.csv")), "buffered row\n");
  EXPECT_EQ(core::unit_file(log_), nullptr);
  // A channel that kept the old number would send later messages to a closed unit, or into
  // whichever file was given that number next.
  EXPECT_EQ(core::message_channels().log_unit, 0);
  EXPECT_NE(out().find("No KIVRAN 1D output to write."), std::string::npos);
  EXPECT_NE(out().find("Simulation UNSTABLE"), std::string::npos);
}

TEST_F(EndOfRun, ExportReadsTheStopFlagOnItsLowestBit) {
  std::int32_t one = 1;
  logical4 stop = 3;  // any value with the lowest bit set is true
  // The names and times in the reports come from the process-wide records that SetUp filled, so
  // the workspace pointers can be null in this call.
  KIVRAN_S5(nullptr, nullptr, nullptr, nullptr, &one, nullptr, nullptr, nullptr, nullptr, &one, nullptr,
            nullptr, nullptr, nullptr, nullptr, &stop, 4);
  EXPECT_NE(read_file(path("M01.ksf")).find("Simulation Status == UNSTABLE\n"), std::string::npos);
}

TEST_F(EndOfRun, ConsoleSummaryEqualsTheLogCopy) {
  run(false);
  const std::string log = read_file(path("M01.klf"));
  const std::string rule(109, '_');
  const std::size_t first = log.find(rule);
  ASSERT_NE(first, std::string::npos);
  const std::size_t last = log.rfind(rule);
  // Cuts the summary from the start of the first rule to the end of the last one. Were there a
  // single rule in the log, the block would be that rule alone and the check for the status line
  // would fail.
  const std::string block = log.substr(first, last + rule.size() - first);
  EXPECT_NE(block.find("Simulation FINISHED\n"), std::string::npos);
  EXPECT_NE(out().find(block), std::string::npos);
}

TEST_F(EndOfRun, AutoTerminateBeatsAnEndAfterMaximumsPeriod) {
  core::run_state().auto_terminated = true;
  rs::end_of_run_settings().end_after_maximums_hours = 2.0;
  run(false);
  // The same end is worded differently in each place: mixed case in the log's frame, capitals in
  // the summary file, and "Auto Terminated" in the folder's record. A change to one wording leaves
  // the other two to be looked at.
  EXPECT_NE(read_file(path("M01.klf")).find("--    Simulation FINISHED at Auto Terminate       --"),
            std::string::npos);
  EXPECT_NE(read_file(path("M01.ksf")).find("Simulation Status == FINISHED AT AUTO TERMINATE\n"),
            std::string::npos);
  EXPECT_NE(read_file(path("_ KIVRAN Simulations.log")).find(" Auto Terminated: M01"), std::string::npos);
}

// A run the user stopped says INTERRUPTED in every report and tells the program, whose exit
// status reads the interrupt's cell of the logical workspace (L(2)).
TEST_F(EndOfRun, AnInterruptedRunSaysSoEverywhereAndTellsTheProgram) {
  core::run_state().stop_requested = true;
  logical4 l[4] = {};
  rs::PassThrough pass{};
  stages::kivran_s5(pass, {nullptr, nullptr, l, nullptr, nullptr, 4}, false);
  EXPECT_TRUE(is_true(l[1]));
  const std::string log = read_file(path("M01.klf"));
  // The longer text has 22 letters, which leaves 5 blanks inside the 31 columns: 2 go before it
  // and 3 after.
  EXPECT_NE(log.find(std::string(31, '*') + "\n**  Simulation INTERRUPTED   **\n" + std::string(31, '*')),
            std::string::npos);
  EXPECT_NE(log.find("\nSimulation INTERRUPTED\n"), std::string::npos);
  EXPECT_NE(read_file(path("M01.ksf")).find("Simulation Status == INTERRUPTED\n"), std::string::npos);
  EXPECT_NE(read_file(path("_ KIVRAN Simulations.log")).find(" CT Interrupted: M01"), std::string::npos);

  // A run that was not stopped leaves the cell clear.
  core::run_state().stop_requested = false;
  // The first end closed the log and cleared its channel, so the second needs a log opened and
  // connected again, as in SetUp.
  core::open_unit(log_, "O ", path("M01.klf"), 0);
  core::message_channels().log_unit = log_;
  // Set to true first, so the check below shows that the end of the run clears the cell and does
  // not merely leave it alone.
  l[1] = kTrue4;
  stages::kivran_s5(pass, {nullptr, nullptr, l, nullptr, nullptr, 4}, false);
  EXPECT_FALSE(is_true(l[1]));
}

// Stopped during set-up, the run has no time loop to leave: it ends where it is, with the
// same reports, every file closed and status 1.
TEST_F(EndOfRun, AnInterruptDuringSetUpEndsTheRunWithItsReports) {
  control_passes::ControlFileRun& run = control_passes::control_file_run();
  // Set-up keeps these names in records of its own. They repeat what SetUp put in the report data,
  // so the expected files are the same whichever record a report is built from.
  run.control_file = path("M01.kcf");
  run.control_folder = path("");
  run.host_name = "HOST";
  control_passes::run_logs().log_file_name = path("M01.klf");
  control_passes::run_logs().summary_file_name = path("M01.ksf");
  control_passes::simulation_naming().simulation_name = "M01";
  core::run_state().stage = core::RunStage::kSetup3;
  core::run_state().stop_requested = true;
  int left_open = 0;
  core::open_unit(left_open, "O ", path("M01_check.csv"), 0);
  core::write_unit_line(left_open, "buffered row");

  // The helper returns the status and the test goes on in the same process, which the later checks
  // of the captured console and the unit table rely on.
  EXPECT_EQ(exit_status([] { stages::end_interrupted_run(); }), 1);
  const std::string log = read_file(path("M01.klf"));
  EXPECT_NE(log.find("Set-up interrupted: the model is not run."), std::string::npos) << log;
  EXPECT_NE(log.find("**  Simulation INTERRUPTED   **"), std::string::npos);
  EXPECT_NE(log.find("\nSimulation INTERRUPTED\n"), std::string::npos);
  EXPECT_NE(out().find("\nSimulation INTERRUPTED\n"), std::string::npos);
  EXPECT_NE(read_file(path("M01.ksf")).find("Simulation Status == INTERRUPTED\n"), std::string::npos);
  const std::string record = read_file(path("_ KIVRAN Simulations.log"));
  EXPECT_NE(record.find("  HOST  "), std::string::npos) << record;
  EXPECT_NE(record.find(" CT Interrupted: M01"), std::string::npos) << record;
  EXPECT_EQ(read_file(path("M01_check.csv")), "buffered row\n");
  EXPECT_EQ(core::unit_file(left_open), nullptr);
}

// The recorder is a free function with no object of its own, so what it sees is kept here. A test
// must clear the list before it runs.
std::vector<double> g_map_times;
void record_map_output(double time, bool, bool, bool, double, void*, void*, void*, void*, void*, void*,
                       const rs::WorkspaceRefs&) {
  g_map_times.push_back(time);
}

TEST_F(EndOfRun, FinalMaximaAndMinimaGoThroughTheMapOutput) {
  control_passes::zone_outputs().zones.resize(1);
  control_passes::zone_outputs().zones[0].settings.maxima = true;
  control_passes::zone_outputs().zones[0].settings.minima = true;
  // Without the map output in this build the run ends with its message.
  rs::end_of_run_services().write_map_output = nullptr;
  EXPECT_EQ(exit_status([&] { run(false); }), 1);
  EXPECT_NE(out().find("ERROR 0090 - The map output is not available in this build."), std::string::npos);

  g_map_times.clear();
  // Opened and connected as in SetUp, so that the second end of the run starts with a log whatever
  // the failed one left.
  core::open_unit(log_, "O ", path("M01.klf"), 0);
  core::message_channels().log_unit = log_;
  rs::end_of_run_services().write_map_output = &record_map_output;
  run(false);
  // One call for each of the two settings, in this order. The time handed over is a marker and not
  // a model time; its sign tells the two calls apart.
  EXPECT_EQ(g_map_times, (std::vector<double>{99999.0, -99999.0}));
}

// A quadtree run releases its model at the end, all but the pre-processing's nesting
// polygons, which that step releases itself.
TEST_F(EndOfRun, QuadtreeRunReleasesItsModel) {
  install_run_services_on_console();
  rs::run_report_data().solver_select = 3;
  cell_selection::QtModel& q = cell_selection::qt_model();
  q.cells.resize(4);
  // The one nesting entry must outlive the release, so its size is checked after the run along
  // with the emptied cells.
  q.nesting.resize(1);
  run(false);
  EXPECT_NE(out().find("Releasing VELIX Quadtree Memory...\nDeallocating Quadtree memory.\n"
                       "... Finished deallocating Quadtree memory."),
            std::string::npos)
      << out();
  EXPECT_TRUE(q.cells.empty());
  EXPECT_EQ(q.nesting.size(), 1u);
  // The log's closing line has two blanks before "memory", the console's has one. The texts are
  // compared exactly, so the two can't share one string.
  EXPECT_NE(read_file(path("M01.klf"))
                .find("Deallocating Quadtree memory.\n... Finished deallocating Quadtree  memory."),
            std::string::npos);
  // The nesting entry is still held by the process-wide model, which SetUp does not reset, so the
  // test clears it before the next one starts.
  q.reset();
  stages::reset_end_of_run_services();
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The .dat end card is the four bytes of 210, with no record markers around it.
TEST_F(EndOfRun, DatFilesEndWithTheFourByteEndCard) {
  control_passes::ZoneOutputs& z = control_passes::zone_outputs();
  z.zones.resize(1);
  control_passes::ZoneOutputRecord& zone = z.zones[0];
  zone.settings.format[control_passes::kSlotDat] = true;
  zone.settings.maxima = false;
  // The other slots hold -1, so slot 1, filled below, is the one that names an open unit.
  zone.state.dat_units.fill(-1);
  int unit = 0;
  core::open_unit(unit, "BO", path("M01_h.dat"), 0);
  core::unit_file(unit)->write_bytes("abcd", 4);
  zone.state.dat_units[1] = unit;
  run(false);
  const std::string bytes = read_file(path("M01_h.dat"));
  // Four bytes of "abcd" and four of the card make 8. A 4-byte marker on each side of the card
  // would make it 16.
  ASSERT_EQ(bytes.size(), 8u);
  std::int32_t card = 0;
  // Copied byte by byte because an address inside a string need not be aligned for a 32-bit
  // integer. The value is read in the machine's own byte order.
  std::memcpy(&card, bytes.data() + 4, 4);
  EXPECT_EQ(card, 210);
  EXPECT_EQ(zone.state.dat_units[1], 0);  // closed
}

}  // namespace
}  // namespace kivran::testing
