// Runs of one model that share its folder (stop_runs/, the dam break of dam_channel/ cut to
// 72 s): each run's .kcf reads the one model and sends its outputs into subfolders that no
// run has made yet (results with its plot, plot/gis and restart folders, log, check), and
// the bed's raster gets its cache in the xf folder beside it on the first run's reading.
//
// - Beside "another run" (tests/support/other_run.cpp, loaded into the program), every
//   folder the run makes under the shared one is there already, and every opening that
//   fails for a missing folder finds it made just after: the moments a burst of runs meets
//   now and again, here every time, on each scheme and in each shared folder.
// - Eight runs started at once, on each scheme, all end clean with every file whole.
//
// What a modeller checks, for every run: exit status 0 and its finish line, the maximum
// depth in the reservoir of 1 m (water at 11 m on the bed of 10 m, which the break only
// lowers) in the ASC maxima, the .dat file closed with its end record, the restart file, the
// check layers, the plot-output layers and the run's start and finish lines in both
// simulations logs.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The dam break's length of run: 144 steps of 0.5 s, map output every 30 s.
constexpr double kEndHours = 0.02;

struct Scheme {
  const char* name;  // its control file in stop_runs/
  bool device;       // on a stand-in device (the fast engine)
  bool restart;      // writes a restart file (the fast engine keeps none)
};

constexpr Scheme kSchemes[] = {
    {"classic", false, true}, {"grid", false, true}, {"qt", false, true}, {"fast", true, false}};

// The model's copy: each scheme's control file run to kEndHours, the bed read from a raster
// (flat at 10 m, as the geometry set it) so that the first run to read it caches it.
fs::path model_copy(const std::string& folder) {
  const fs::path dir = scratch_dir() / folder;
  fs::copy(data_dir() / "stop_runs", dir, fs::copy_options::recursive);
  std::ofstream bed(dir / "bed.asc");
  bed << "ncols 142\nnrows 5\nxllcorner -5\nyllcorner -5\ncellsize 5\nNODATA_value -9999\n";
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 142; ++c) bed << "10" << (c + 1 < 142 ? ' ' : '\n');
  bed.close();
  // Older than any cache of it, whatever second the run falls in.
  fs::last_write_time(dir / "bed.asc", fs::file_time_type::clock::now() - std::chrono::hours(1));
  for (const char* kgc : {"channel.kgc", "qt.kgc"}) std::ofstream(dir / kgc, std::ios::app) << "Read Grid Zpt == bed.asc\n";
  return dir;
}

// A run's control file: the scheme's model, every output into its own folder.
void write_run(const fs::path& dir, const std::string& run, const Scheme& s) {
  const std::string model = read_text(dir / (std::string(s.name) + ".kcf"));
  std::ofstream(dir / (run + ".kcf")) << "Output Folder == results\\\nLog Folder == log\\\nWrite Check Files == check\\\n"
                                      << (s.restart ? "Write Restart File at Time == 0.01\n" : "") << model
                                      << "End Time == " << kEndHours << "\n";
}

// The variables of the runs: the user's folder, two threads, the stand-in device of the fast
// engine, and "another run" making the folders under `other_run_under` when given.
std::string environment(const fs::path& dir, const Scheme& s, const fs::path& other_run_under = {}) {
  std::string env = "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "' OMP_NUM_THREADS=2";
  if (s.device)
    env += std::string(" KIVRAN_CUDA_DRIVER='") + KIVRAN_CUDA_STAND_IN + "' KIVRAN_CUDA_HOST_KERNELS='" +
           KIVRAN_GPU_HOST_KERNELS + "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5";
  if (!other_run_under.empty()) env += other_run_environment(dir.parent_path() / "other_run.log", other_run_under);
  return env;
}

int lines_with(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The user's simulations log under the runs' own data folder.
std::vector<std::string> user_log(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir.parent_path() / "user_data", ec))
    if (e.path().filename() == "_ All KIVRAN Simulations.log") return read_lines(e.path());
  return {};
}

// Everything a modeller looks at after the run `run` of scheme `s`.
void expect_whole_run(const ModelRun& r, const std::string& run, const Scheme& s) {
  SCOPED_TRACE(run);
  EXPECT_TRUE(finished_clean(r));
  const fs::path max = r.file("results/grids/" + run + "_d_Max.asc");
  ASSERT_TRUE(fs::exists(max)) << r.console;
  EXPECT_NEAR(read_asc(max).at(102.5, 7.5), 1.0, 1e-3);
  EXPECT_EQ(last_dat_record(r.file("results/" + run + "_d.dat")), 210);
  if (s.restart) {
    bool restart = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r.file("results/krf"), ec))
      restart = restart || (e.path().filename().string().starts_with(run + "_") && fs::file_size(e.path()) > 0);
    EXPECT_TRUE(restart);
  }
  EXPECT_GT(fs::file_size(r.file("check/" + run + "_zpt_check.mif")), 0u);
  EXPECT_TRUE(fs::exists(r.file("results/plot/gis/" + run + "_PLOT_P.mif")));
  EXPECT_NE(r.text("log/" + run + ".klf").find("Simulation FINISHED"), std::string::npos);
  const std::vector<std::string> folder_log = r.lines("_ KIVRAN Simulations.log");
  EXPECT_EQ(lines_with(folder_log, " Started: " + run + " "), 1);
  EXPECT_EQ(lines_with(folder_log, " Finished: " + run + " "), 1);
  const std::vector<std::string> user = user_log(r.dir);
  EXPECT_EQ(lines_with(user, " Started: " + run + " "), 1);
  EXPECT_EQ(lines_with(user, " Finished: " + run + " "), 1);
}

struct OtherRunCase {
  Scheme scheme;
  const char* shared;  // the folder the other run makes things in, under the model's
};

class BesideAnotherRun : public ::testing::TestWithParam<OtherRunCase> {};

TEST_P(BesideAnotherRun, TheRunEndsCleanWithEveryFileWhole) {
  const OtherRunCase& c = GetParam();
  const fs::path dir = model_copy("model");
  write_run(dir, "run", c.scheme);
  const ModelRun r = run_model_in(dir, "run.kcf", "-b -nmb", environment(dir, c.scheme, dir / c.shared));
  expect_whole_run(r, "run", c.scheme);
  EXPECT_EQ(r.console.find("Can't Open"), std::string::npos);
  // The other run was there: it made the shared folder (and any below it) before this run.
  int made = 0;
  for (const std::string& l : read_lines(dir.parent_path() / "other_run.log"))
    made += l.ends_with(" " + (dir / c.shared).string()) ? 1 : 0;
  EXPECT_EQ(made, 1) << read_text(dir.parent_path() / "other_run.log");
}

std::vector<OtherRunCase> other_run_cases() {
  std::vector<OtherRunCase> out;
  for (const Scheme& s : kSchemes)
    for (const char* shared : {"results", "results/plot", "results/krf", "log", "check", "xf"})
      if (s.restart || std::string(shared) != "results/krf") out.push_back({s, shared});
  return out;
}

INSTANTIATE_TEST_SUITE_P(SchemesAndFolders, BesideAnotherRun, ::testing::ValuesIn(other_run_cases()),
                         [](const ::testing::TestParamInfo<OtherRunCase>& i) {
                           std::string folder = i.param.shared;
                           for (char& ch : folder)
                             if (ch == '/') ch = '_';
                           return std::string(i.param.scheme.name) + "_" + folder;
                         });

class RunsAtOnce : public ::testing::TestWithParam<Scheme> {};

// Eight runs let go together: each makes or finds every shared folder, the cache is made by
// one while others read it, and every run's files are whole and its lines logged.
TEST_P(RunsAtOnce, EightRunsStartedTogetherEachEndCleanWithTheirFiles) {
  const Scheme& s = GetParam();
  const fs::path dir = model_copy("eight");
  constexpr int kRuns = 8;
  const fs::path gate = dir.parent_path() / "go";
  std::vector<BackgroundRun> runs;
  for (int k = 1; k <= kRuns; ++k) write_run(dir, "run" + std::to_string(k), s);
  for (int k = 1; k <= kRuns; ++k) {
    const std::string run = "run" + std::to_string(k);
    runs.push_back(start_model_in(dir, run + ".kcf", "-b -nmb", environment(dir, s), run + "_console.txt", gate));
  }
  std::ofstream(gate) << "go";
  for (int k = 1; k <= kRuns; ++k) expect_whole_run(runs[k - 1].finish(300), "run" + std::to_string(k), s);
  EXPECT_EQ(user_log(dir).size(), static_cast<std::size_t>(2 * kRuns));
  EXPECT_EQ(read_lines(dir / "_ KIVRAN Simulations.log").size(), static_cast<std::size_t>(2 * kRuns));
  // One cache, whole, and no run's unfinished copy of it.
  std::vector<std::string> cached;
  for (const auto& e : fs::directory_iterator(dir / "xf")) cached.push_back(e.path().filename().string());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_TRUE(cached[0].starts_with("bed.asc.")) << cached[0];
}

INSTANTIATE_TEST_SUITE_P(Schemes, RunsAtOnce, ::testing::ValuesIn(kSchemes),
                         [](const ::testing::TestParamInfo<Scheme>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
