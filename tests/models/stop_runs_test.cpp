// Runs that a user, a batch scheduler, the file system or other runs get in the way of
// (stop_runs/): the dam break of dam_channel/ set to run for 1000 hours on each scheme, a run
// that never ends by itself in a test.
//
// - Ctrl-C (SIGINT) or a scheduler's SIGTERM during the time loop ends the run after its step
//   or exchange (the fast engine's after its run to the next output time), with its final
//   outputs written and closed: the maximum depth in the reservoir is its start depth of 1 m
//   (water at 11 m on a bed at 10 m, which the break only lowers), in the ASC maxima and the
//   XMDF file's, and the .dat files end with their end record (210). Every report says
//   INTERRUPTED (FEWS's diagnostics file too, for a run given a FEWS input file) and the exit
//   status is 1: a stopped run is no success to a scheduler.
// - Stopped during a long set-up pass (sub-grid sampling of a fine raster), the run ends at
//   once with the same reports and leaves no cache, whole or half-written.
// - An XMDF output file deleted during the run ends it at the next output time when the run
//   checks the file, even when deleted between the check and the opening; without the
//   check, the opening is retried, and SIGTERM ends the wait.
// - Sixteen runs started at once on an account without a simulations-log folder each leave
//   their line in the shared logs.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// A run that has not ended this long after the signal has not obeyed it; the runs end well
// inside a second or two of it.
constexpr double kObeyedWithin = 20.0;
// How long a run may take to reach the point where a test acts on it.
constexpr double kReachedWithin = 60.0;

fs::path model_copy(const std::string& name) {
  const fs::path dir = scratch_dir() / name;
  fs::copy(data_dir() / "stop_runs", dir, fs::copy_options::recursive);
  return dir;
}

// How many lines of `file` hold `text`.
int lines_with(const fs::path& file, const std::string& text) {
  int n = 0;
  for (const std::string& line : read_lines(file)) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The user's simulations log of the runs' fresh account (under their own data folder).
fs::path all_simulations_log(const fs::path& user_data) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(user_data, ec))
    if (e.path().filename() == "_ All KIVRAN Simulations.log") return e.path();
  return {};
}

// INTERRUPTED in the banner of the console and the log, the run summary of both, the summary
// file and both simulations logs.
void expect_interrupted_everywhere(const ModelRun& r, const std::string& name) {
  const std::string banner = std::string(31, '*') + "\n**  Simulation INTERRUPTED   **\n" + std::string(31, '*');
  EXPECT_NE(r.console.find(banner), std::string::npos);
  EXPECT_NE(r.console.find("\nSimulation INTERRUPTED\n"), std::string::npos);
  EXPECT_EQ(r.console.find("Simulation FINISHED"), std::string::npos);
  const std::string log = r.text(name + ".klf");
  EXPECT_NE(log.find(banner), std::string::npos);
  EXPECT_NE(log.find("\nSimulation INTERRUPTED\n"), std::string::npos);
  EXPECT_NE(r.text(name + ".ksf").find("Simulation Status == INTERRUPTED\n"), std::string::npos);
  EXPECT_EQ(lines_with(r.file("_ KIVRAN Simulations.log"), " CT Interrupted: " + name + " "), 1);
  const fs::path all = all_simulations_log(r.dir.parent_path() / "user_data");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(lines_with(all, " CT Interrupted: " + name + " "), 1);
}

std::string console_tail(const ModelRun& r) {
  return r.console.substr(r.console.size() > 4000 ? r.console.size() - 4000 : 0);
}

// Sends `signal` (none: 0) and waits for the run's end: within kObeyedWithin, with status 1.
ModelRun ended_after(BackgroundRun& b, int signal) {
  if (signal != 0) b.send(signal);
  double waited = 0;
  ModelRun r = b.finish(kObeyedWithin, &waited);
  EXPECT_LT(waited, kObeyedWithin);
  EXPECT_EQ(r.status, 1) << console_tail(r);
  return r;
}

struct StopCase {
  const char* scheme;  // the control file's name
  int signal;
  const char* switches;
  const char* stop_line;  // what the run says when it takes the signal
  bool device = false;    // on a stand-in device (the fast engine)
};

// The run's environment with the stand-in driver bound, one device, running the GPU
// library's host-built kernels.
std::string device_environment(const fs::path& dir) {
  return "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "' KIVRAN_CUDA_DRIVER='" +
         KIVRAN_CUDA_STAND_IN + "' KIVRAN_CUDA_HOST_KERNELS='" + KIVRAN_GPU_HOST_KERNELS +
         "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5";
}

class StopRuns : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRuns, ASignalInTheTimeLoopEndsTheRunWithItsOutputsAndStatus) {
  const StopCase& c = GetParam();
  const std::string name = c.scheme;
  const fs::path dir = model_copy(name);
  // Run as FEWS runs it, with its input file, so the run keeps FEWS's diagnostics file too.
  const std::string control = read_text(dir / (name + ".kcf"));
  std::ofstream(dir / (name + ".kcf")) << "FEWS Input File == fews_run.csv\n" << control;
  BackgroundRun b = start_model_in(dir, name + ".kcf", c.switches, c.device ? device_environment(dir) : "");
  // The first map output is written inside the time loop.
  ASSERT_TRUE(b.wait_for_console("Finished writing ASC grid.", kReachedWithin)) << b.console_so_far();
  const ModelRun r = ended_after(b, c.signal);
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(c.stop_line), std::string::npos);
  expect_interrupted_everywhere(r, name);
  EXPECT_NE(r.text(name + "_diagnostics.xml").find("\n    <Simulation Status>INTERRUPTED</Simulation Status>\n"),
            std::string::npos)
      << r.text(name + "_diagnostics.xml");

  // The final outputs: the maxima of the run so far, every file closed.
  const AscGrid d_max = read_asc(r.file("grids/" + name + "_d_Max.asc"));
  EXPECT_NEAR(d_max.at(102.5, 7.5), 1.0, 1e-3);
  EXPECT_EQ(last_dat_record(r.file(name + "_d.dat")), 210);
  if (have_program("h5dump")) {
    const std::vector<double> peak = h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Maximums/Depth/Values");
    ASSERT_FALSE(peak.empty());
    EXPECT_NEAR(*std::max_element(peak.begin(), peak.end()), 1.0, 1e-3);
    EXPECT_GE(h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Temporal/Depth/Times").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, StopRuns,
    ::testing::Values(StopCase{"classic", SIGTERM, "-b -nmb", "Interrupted by User..."},
                      StopCase{"grid", SIGTERM, "-b -nmb", "Interrupted by User..."},
                      StopCase{"qt", SIGTERM, "-b -nmb", "Interrupted by User..."},
                      StopCase{"fast", SIGTERM, "-b -nmb", "GPU simulation interrupted by User.", true},
                      // With nq nothing is asked, even in message-box mode.
                      StopCase{"grid", SIGINT, "-b -nq", "Simulation stopped by user using Ctrl-C."}),
    [](const ::testing::TestParamInfo<StopCase>& i) {
      return std::string(i.param.scheme) + (i.param.signal == SIGINT ? "_ctrl_c_nq" : "_sigterm");
    });

// A plane of 500 m by 500 m on a raster of 0.5 m cells, sampled onto 10 m cells: a sampling
// pass of many seconds. Stopped in it, the run ends there.
TEST(StopRunsSetUp, AStopDuringSubGridSamplingEndsTheRunAtOnceAndLeavesNoCache) {
  const fs::path dir = model_copy("sampling");
  constexpr int kN = 1000;
  {
    std::vector<float> z(static_cast<std::size_t>(kN) * kN);
    for (int r = 0; r < kN; ++r)
      for (int c = 0; c < kN; ++c) z[static_cast<std::size_t>(r) * kN + c] = 10.0f + 0.001f * static_cast<float>(c);
    std::ofstream(dir / "ground.flt", std::ios::binary)
        .write(reinterpret_cast<const char*>(z.data()), static_cast<std::streamsize>(z.size() * sizeof(float)));
    std::ofstream(dir / "ground.hdr") << "ncols " << kN << "\nnrows " << kN
                                      << "\nxllcorner 0\nyllcorner 0\ncellsize 0.5\nNODATA_value -9999\n"
                                         "byteorder LSBFIRST\n";
    std::ofstream(dir / "plane.kgc") << "Origin == 0 0\nOrientation Angle == 0\nCell Size == 10\n"
                                        "Grid Size (X,Y) == 500, 500\nSet Code == 1\nSet Zpt == 15\nSet Mat == 1\n"
                                        "Read Grid Zpt == ground.flt\n";
    std::ofstream(dir / "sampling.kcf") << "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\n"
                                           "CPU Threads == 1\nSGS Approach == Method B\nStart Time == 0\n"
                                           "End Time == 1000\nTimestep == 5\nMap Output Format == ASC\n"
                                           "Map Output Data Types == d\nMap Output Interval == 900\n"
                                           "Geometry Control File == plane.kgc\nBC Control File == channel.kbc\n"
                                           "Read Materials File == materials.csv\n";
  }
  BackgroundRun b = start_model_in(dir, "sampling.kcf", "-b -nmb");
  ASSERT_TRUE(b.wait_for_console("Interpolating SGS elevations from external grid...", kReachedWithin))
      << b.console_so_far();
  const ModelRun r = ended_after(b, SIGTERM);
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.text("sampling.klf").find("Set-up interrupted: the model is not run."), std::string::npos);
  expect_interrupted_everywhere(r, "sampling");
  // Neither the sampling's cache nor this run's unfinished copy of it is left.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    const std::string f = e.path().filename().string();
    EXPECT_FALSE(f.ends_with(".part") || f.ends_with(".xf4") || f.ends_with(".xf8")) << e.path();
  }
}

// "XMDF Check File Status == ON" looks at the file before each output time: one deleted
// during the run ends it at the next output time, on every scheme.
struct XmdfCase {
  const char* scheme;
  bool device;
};
class DeletedXmdf : public ::testing::TestWithParam<XmdfCase> {};

TEST_P(DeletedXmdf, ACheckedFileDeletedDuringTheRunEndsItAtTheNextOutput) {
  const std::string scheme = GetParam().scheme;
  const std::string name = scheme + "_check";
  const fs::path dir = model_copy(name);
  std::ofstream(dir / (name + ".kcf")) << "XMDF Check File Status == ON\nRead File == " << scheme << ".kcf\n";
  BackgroundRun b = start_model_in(dir, name + ".kcf", "-b -nmb", GetParam().device ? device_environment(dir) : "");
  ASSERT_TRUE(b.wait_for_console("Finished writing ASC grid.", kReachedWithin)) << b.console_so_far();
  fs::remove(dir / (name + ".xmdf"));
  // The next output is 30 s of model time on: moments of the run's time.
  const ModelRun r = ended_after(b, 0);
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("ERROR 2422 - Could not open XMDF output file.\nXMDF does not exist any more!\n"),
            std::string::npos);
  // Not retried: the file will not come back by waiting.
  EXPECT_EQ(r.console.find("Retry XMDF file operation"), std::string::npos);
}

// The same file deleted in the moment between the check and the opening (by another run or
// a user: tests/support/other_run.cpp deletes it there, loaded into the program): the run
// ends just the same at that output time, not waiting without end for a file that is gone.
TEST_P(DeletedXmdf, AFileDeletedBetweenTheCheckAndTheOpeningEndsTheRunToo) {
  const std::string scheme = GetParam().scheme;
  const std::string name = scheme + "_check";
  const fs::path dir = model_copy(name);
  std::ofstream(dir / (name + ".kcf")) << "XMDF Check File Status == ON\nRead File == " << scheme << ".kcf\n";
  const fs::path xmdf = dir / (name + ".xmdf"), log = dir.parent_path() / "other_run.log";
  const std::string env = (GetParam().device ? device_environment(dir)
                                             : "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "'") +
                          other_run_environment(log, {}, xmdf);
  BackgroundRun b = start_model_in(dir, name + ".kcf", "-b -nmb", env);
  const ModelRun r = ended_after(b, 0);
  EXPECT_EQ(read_text(log), "deleted before its opening: " + xmdf.string() + "\n");
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("ERROR 2422 - Could not open XMDF output file.\nXMDF does not exist any more!\n"),
            std::string::npos);
  EXPECT_EQ(r.console.find("Retry XMDF file operation"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DeletedXmdf,
                         ::testing::Values(XmdfCase{"classic", false}, XmdfCase{"grid", false}, XmdfCase{"qt", false},
                                           XmdfCase{"fast", true}),
                         [](const ::testing::TestParamInfo<XmdfCase>& i) { return std::string(i.param.scheme); });

// Without the check the opening of a deleted file is retried without end, as a locked file's
// is; the scheduler's SIGTERM ends the wait and the run, whose .dat files are closed whole.
TEST(StopRunsRetry, SigtermDuringAnOutputsRetryWaitEndsTheRun) {
  const fs::path dir = model_copy("classic");
  BackgroundRun b = start_model_in(dir, "classic.kcf", "-b -nmb");
  ASSERT_TRUE(b.wait_for_console("Finished writing ASC grid.", kReachedWithin)) << b.console_so_far();
  fs::remove(dir / "classic.xmdf");
  ASSERT_TRUE(b.wait_for_console("Retry XMDF file operation in 2 seconds (Attempt 2)...", kReachedWithin))
      << b.console_so_far();
  const ModelRun r = ended_after(b, SIGTERM);
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("Run interrupted while waiting to retry an output"), std::string::npos);
  expect_interrupted_everywhere(r, "classic");
  EXPECT_EQ(last_dat_record(r.file("classic_d.dat")), 210);
  // A run not driven by FEWS keeps no diagnostics file.
  EXPECT_FALSE(fs::exists(r.file("classic_diagnostics.xml")));
}

// Sixteen check-only runs started at the same moment on an account whose simulations-log
// folder does not exist yet: each makes or finds the folder and its line arrives whole in
// the user's log and in the model folder's (a start line each, and a "Tested OK" line).
TEST(StopRunsShared, SixteenRunsStartedAtOnceEachLeaveTheirLine) {
  const fs::path dir = model_copy("sixteen");
  constexpr int kRuns = 16;
  std::vector<BackgroundRun> runs;
  for (int k = 1; k <= kRuns; ++k) {
    const std::string name = "run" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    std::ofstream(dir / (name + ".kcf")) << "Read File == classic.kcf\n";
  }
  // All held at the start until the last is ready, then let go together.
  const fs::path gate = dir.parent_path() / "go";
  for (int k = 1; k <= kRuns; ++k) {
    const std::string name = "run" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    runs.push_back(start_model_in(dir, name + ".kcf", "-b -nmb -t", "", name + "_console.txt", gate));
  }
  std::ofstream(gate) << "go";
  for (BackgroundRun& b : runs) {
    const ModelRun& r = b.finish(120);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("CHECK 0623"), std::string::npos) << r.console;
  }
  const fs::path all = all_simulations_log(dir.parent_path() / "user_data");
  ASSERT_FALSE(all.empty());
  const std::vector<std::string> user = read_lines(all);
  const std::vector<std::string> folder = read_lines(dir / "_ KIVRAN Simulations.log");
  EXPECT_EQ(user.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(folder.size(), static_cast<std::size_t>(2 * kRuns));
  for (int k = 1; k <= kRuns; ++k) {
    const std::string name = "run" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    const std::string tail = "   " + name + ".kcf   \"" + (dir / (name + ".klf")).string() + "\"";
    int started = 0, tested = 0, in_user = 0;
    for (const std::string& l : folder) {
      if (!l.ends_with(tail)) continue;
      started += l.find(" Started: " + name + " ") != std::string::npos ? 1 : 0;
      tested += l.find(" Tested OK: " + name + " ") != std::string::npos ? 1 : 0;
    }
    for (const std::string& l : user) in_user += l.ends_with(tail) && l.find(" Started: " + name + " ") != std::string::npos;
    EXPECT_EQ(started, 1) << name;
    EXPECT_EQ(tested, 1) << name;
    EXPECT_EQ(in_user, 1) << name;
  }
}

}  // namespace
}  // namespace kivran::testing
