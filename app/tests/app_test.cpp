// The console program: its own switches, the memory estimate, the time loops driven through
// stand-in stages, and the built program run as a process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver.h"

namespace kivran::app {
namespace {

// A scripted engine: what each stage returns and a trace of the calls.
struct Script {
  std::int64_t sizes[5] = {20, 20, 20, 20, 1280};
  bool check_only = false;
  bool external = false;  // logical 20
  bool fast = false;      // logical 18
  real t0 = 0, t_end = 2;
  std::int32_t n_sub = 2;
  real step = 0.5;        // time advanced by each second half step or solver step
  int stop_at_call = -1;  // the stage call (counted over S4C/solver steps) that sets the stop flag
  int done_at_call = -1;
  std::vector<std::string> trace;
  int steps = 0;
};
Script* g = nullptr;

void s1(const char* tag, const char*, char*, real*, real*, real*, std::int64_t* a, std::int64_t* b,
        std::int64_t* c, std::int64_t* d, std::int64_t* e, std::size_t n, std::size_t, std::size_t) {
  g->trace.push_back("S1 " + std::string(tag, n));
  *a = g->sizes[0], *b = g->sizes[1], *c = g->sizes[2], *d = g->sizes[3], *e = g->sizes[4];
}
void s3(real*, std::int32_t*, logical4* l, double*, char* c, logical4* check, char* labels, void*, void*, void*,
        std::int32_t* pair, void*, void*, std::int32_t* two, char*, char*, void*, void*, void*, void*, void*,
        std::int32_t*, std::int32_t*, std::int32_t*, std::size_t c_len, std::size_t, std::size_t, std::size_t) {
  g->trace.push_back("S3");
  EXPECT_EQ(std::string(labels, 24), std::string("1") + std::string(11, ' ') + "2" + std::string(11, ' '));
  EXPECT_EQ(pair[0], 19);
  EXPECT_EQ(*two, 2);
  EXPECT_EQ(c_len, 4u);
  if (g->sizes[4] > 0) {
    EXPECT_EQ(std::string(c, 4), "    ");
  }
  if (g->sizes[2] >= 20) {
    l[19] = to_logical4(g->external);
    l[17] = to_logical4(g->fast);
  }
  *check = to_logical4(g->check_only);
}
void solver_init(real*, std::int32_t*, logical4*, double*, char*, std::size_t) { g->trace.push_back("SI"); }
void s4a(real* t, real* te, std::int32_t* n, real*, std::int32_t*, logical4*, double*, char*, std::size_t) {
  g->trace.push_back("S4A");
  *t = g->t0, *te = g->t_end, *n = g->n_sub;
}
void step(real* t, logical4* stop, logical4* done, const std::string& name) {
  g->trace.push_back(name);
  ++g->steps;
  *t += g->step;
  if (g->steps == g->stop_at_call) *stop = kTrue4;
  if (done != nullptr && g->steps == g->done_at_call) *done = kTrue4;
}
void s4b(void*, std::int32_t*, void*, void*, std::int32_t*, real*, std::int32_t*, logical4*, double*, char*,
         logical4*, std::size_t) {
  g->trace.push_back("S4B");
}
void s4c(real* t, std::int32_t* half, real*, std::int32_t*, logical4*, double*, char*, logical4* stop, std::size_t) {
  g->trace.push_back("S4C" + std::to_string(*half));
  ++g->steps;
  if (*half % 2 == 0) *t += g->step;
  if (g->steps == g->stop_at_call) *stop = kTrue4;
}
void solver_s4b(real*, void*, std::int32_t*, void*, void*, std::int32_t*, real*, std::int32_t*, logical4*, double*,
                char*, logical4*, logical4* done, std::size_t) {
  g->trace.push_back(is_true(*done) ? "SB*" : "SB");
}
void solver_s4c(real* t, real*, std::int32_t*, logical4*, double*, char*, logical4* stop, logical4* done,
                std::size_t) {
  step(t, stop, done, "SC");
}
void medrak_init(real*, std::int32_t*, logical4*, double*, char*, std::size_t) { g->trace.push_back("MI"); }
void medrak_s4(real* t, real*, std::int32_t*, logical4*, double*, char*, logical4* stop, logical4* done,
               std::size_t) {
  if (is_true(*done)) {
    g->trace.push_back("M*");
    return;
  }
  step(t, stop, done, "M");
}
void s4d(real*, std::int32_t*, logical4*, double*, char*, std::size_t) { g->trace.push_back("S4D"); }
void s5(void*, void*, void*, void*, std::int32_t*, void*, void*, void*, void*, std::int32_t*, real*, std::int32_t*,
        logical4*, double*, char*, logical4*, std::size_t) {
  g->trace.push_back("S5");
}

StageCalls all_calls() {
  return StageCalls{s1, s3, solver_init, s4a, s4b, s4c, solver_s4b, solver_s4c, medrak_init, medrak_s4, s4d, s5};
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override { g = &script; io.out = &out; }
  void TearDown() override { g = nullptr; }
  int run(const std::vector<std::string>& args = {}, StageCalls calls = all_calls()) {
    return run_program(args, calls, io);
  }
  Script script;
  std::ostringstream out;
  ProgramIo io;
};

TEST(ProgramSwitches, OnlyLowerCaseNcAndGuxAfterTheFirstCharacter) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;
    bool released;
  } cases[] = {
      {{}, "NONE", false},
      {{"-nc", "model.kcf"}, "NO_CONSOLE", true},
      {{"/nc"}, "NO_CONSOLE", true},
      {{"-NC"}, "NONE", false},
      {{"-nc", "-gux"}, "GUX", true},
      {{"-gux", "-nc"}, "NO_CONSOLE", true},
      {{"-ncx"}, "NO_CONSOLE", true},  // only characters 2 and 3 are compared
  };
  for (const Case& c : cases) {
    const ProgramSwitches s = read_program_switches(c.args);
    EXPECT_EQ(s.run_mode, c.mode) << joined(c.args);
    EXPECT_EQ(s.no_console, c.released) << joined(c.args);
  }
}

TEST(MemoryEstimate, EachSizeAtItsWidthInThisBuild) {
  EXPECT_EQ(memory_estimate_mb({20, 20, 20, 20, 1280}), 0);
  // 1e6 reals, 1e6 integers, nothing else: 12 Mb in the double build, 8 in the single.
  EXPECT_EQ(memory_estimate_mb({1000000, 1000000, 0, 0, 0}), kRealBytes == 8 ? 12 : 8);
  EXPECT_EQ(memory_estimate_mb({0, 0, 0, 1000000, 0}), 8);
  EXPECT_EQ(memory_estimate_mb({0, 0, 250000, 0, 249999}), 1);  // 1999996 bytes, truncated
}

TEST_F(Program, SizesAndAllocationLines) {
  script.check_only = true;
  EXPECT_EQ(run({"-nc", "-gux"}), 0);
  EXPECT_EQ(script.trace.front(), "S1 GUX         ");
  const std::string pad23 = std::string(21, ' ');
  EXPECT_NE(out.str().find("mmc  = " + pad23 + "20\nmmci = " + pad23 + "20\nmmcl = " + pad23 +
                           "20\nmmc8 = " + pad23 + "20\nmmcc = " + std::string(19, ' ') + "1280\n\nAllocating " +
                           std::string(22, ' ') + "0 Mb of dynamic memory (RAM)\n\nAllocation successful.\n"),
            std::string::npos)
      << out.str();
}

TEST_F(Program, FailedAllocationEndsWithStatusOneAndABoxUnlessNoConsole) {
  static int boxes = 0;
  boxes = 0;
  io.error_box = [](const char* text, const char* caption) {
    EXPECT_STREQ(text, "KIVRAN.exe could not allocate enough memory (RAM)");
    EXPECT_STREQ(caption, "KIVRAN");
    ++boxes;
  };
  io.may_allocate = [](std::int64_t bytes) { return bytes < 1000; };
  script.sizes[3] = 1000;  // the 8-byte array fails
  EXPECT_EQ(run(), 1);
  EXPECT_NE(out.str().find("\nKIVRAN.exe could not allocate enough memory (RAM).\n"), std::string::npos);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(joined(script.trace), "S1 NONE        ");
  EXPECT_EQ(run({"-nc"}), 1);
  EXPECT_EQ(boxes, 1);
}

TEST_F(Program, ZeroSizesGiveEmptyArrays) {
  for (auto& s : script.sizes) s = 0;
  script.check_only = true;
  EXPECT_EQ(run(), 0);
}

struct LoopCase {
  const char* name;
  bool check_only, external, fast;
  real t_end;
  std::int32_t n_sub;
  int stop_at, done_at;
  const char* trace;  // after S1 and S3
  int status;
};

class Loops : public Program, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(Loops, StageCallsAndStatus) {
  const LoopCase& c = GetParam();
  script.check_only = c.check_only;
  script.external = c.external;
  script.fast = c.fast;
  script.t_end = c.t_end;
  script.n_sub = c.n_sub;
  script.stop_at_call = c.stop_at;
  script.done_at_call = c.done_at;
  EXPECT_EQ(run(), c.status);
  std::vector<std::string> t(script.trace.begin() + 2, script.trace.end());
  EXPECT_EQ(joined(t), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    MainProgram, Loops,
    ::testing::Values(
        LoopCase{"CheckOnlyClassic", true, false, false, 2, 2, -1, -1, "", 0},
        LoopCase{"CheckOnlySolver", true, true, false, 2, 2, -1, -1, "SI", 0},
        LoopCase{"Classic", false, false, false, 1, 2, -1, -1, "S4A S4B S4C1 S4C2 S4C3 S4C4 S4D S5", 0},
        LoopCase{"ClassicNoTime", false, false, false, 0, 2, -1, -1, "S4A S4D S5", 0},
        LoopCase{"ClassicStopFirstHalf", false, false, false, 2, 2, 1, -1, "S4A S4B S4C1 S4B S4D S5", 1},
        LoopCase{"ClassicStopSecondPass", false, false, false, 2, 2, 6, -1,
                 "S4A S4B S4C1 S4C2 S4C3 S4C4 S4B S4C1 S4C2 S4B S4D S5", 1},
        // A step count below 1 still makes one pair of half steps per pass, so time advances.
        LoopCase{"ClassicZeroSubsteps", false, false, false, 1, 0, -1, -1, "S4A S4B S4C1 S4C2 S4B S4C1 S4C2 S4D S5", 0},
        LoopCase{"ClassicNegativeSubsteps", false, false, false, 0.5, -3, -1, -1, "S4A S4B S4C1 S4C2 S4D S5", 0},
        LoopCase{"Solver", false, true, false, 1, 1, -1, -1, "S4A SI SB SC SB SC SB* S4D S5", 0},
        LoopCase{"SolverNoTime", false, true, false, 0, 1, -1, -1, "S4A SI SB* S4D S5", 0},
        LoopCase{"SolverDoneEarly", false, true, false, 5, 1, -1, 1, "S4A SI SB SC SB* S4D S5", 0},
        LoopCase{"SolverStopped", false, true, false, 5, 1, 2, -1, "S4A SI SB SC SB SC SB* S4D S5", 1},
        LoopCase{"FastEngine", false, false, true, 1, 1, -1, -1, "S4A MI M M M* S4D S5", 0},
        LoopCase{"SolverBeforeFastEngine", false, true, true, 0, 1, -1, -1, "S4A SI SB* S4D S5", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, AStageMissingFromTheLibraryEndsWithAMessage) {
  StageCalls calls = all_calls();
  calls.s4a = nullptr;
  EXPECT_EQ(run({}, calls), 1);
  EXPECT_NE(out.str().find("ERROR 0090 - Run start (stage 4A) is not available in this build."), std::string::npos);
}

// The built program as a process, standard input not a terminal.
struct Result {
  int status;
  std::string out;
};
Result run_process(const std::string& args) {
  const std::string cmd = std::string("'") + KIVRAN_PROGRAM + "' " + args + " </dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int w = pclose(p);
  return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, text};
}

TEST(BuiltProgram, VersionPrintsTheBuildAndEndsWithStatusZero) {
  const Result r = run_process("-version");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(std::string("\nKIVRAN Build: Build: 2020-10-AC-") + kPrecisionTag + "-w64\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("mmc  ="), std::string::npos);
}

TEST(BuiltProgram, BadSwitchEndsWithItsMessageAndStatusOne) {
  const Result r = run_process("-nmb -z model.kcf");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("\nERROR 0051 - Invalid option [-z] specified on KIVRAN command line.\n"), std::string::npos)
      << r.out;
}

TEST(BuiltProgram, NoControlFile) {
  Result r = run_process("");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Executable: "), std::string::npos);
  EXPECT_NE(r.out.find(" [ options ] .kcf_filename"), std::string::npos) << r.out;
  // With no console nobody can read the usage: one line and status 1.
  r = run_process("-nc");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("No .kcf file specified in combination with \"-nc\" No console option."), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(" [ options ] .kcf_filename"), std::string::npos);
}

// Where an example is copied to run: a folder of this process's own, since the builds of
// several work trees may run these tests on one machine at the same time.
std::filesystem::path example_copy_dir(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("kivran_" + name + "_" + kPrecisionTag + "_" + std::to_string(::getpid()));
}

// The example model of `make demo`, copied out of the source tree, checked and run end to end:
// a check-only run ends with status 0, its summary file and the simulations-log line; the run
// ends "Run Finished" with its map output and a closed volume account.
TEST(BuiltProgram, ExampleModelChecksEndToEnd) {
  namespace fs = std::filesystem;
  const fs::path dir = example_copy_dir("demo");
  fs::remove_all(dir);
  fs::copy(fs::path(KIVRAN_EXAMPLES) / "demo_2d", dir, fs::copy_options::recursive);
  // Outputs of an earlier `make demo` in the source tree are not this run's.
  for (const char* f : {"_ KIVRAN Simulations.log", "demo.ksf", "demo.2dm"}) fs::remove(dir / f);
  fs::remove_all(dir / "check");
  const Result r = run_process("-t -b '" + (dir / "demo.kcf").string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("-t option specified: Testing of input only."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  auto read = [](const fs::path& f) {
    std::ifstream in(f);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_NE(read(dir / "_ KIVRAN Simulations.log").find("Tested OK: demo   demo.kcf"), std::string::npos);
  const std::string ksf = read(dir / "demo.ksf");
  EXPECT_NE(ksf.find("Simulation Start Test == SUCCESSFUL"), std::string::npos) << ksf;
  for (const char* layer : {"demo_grd_check.mif", "demo_zpt_check.mif", "demo_uvpt_check.mif", "demo_bcc_check.mif"})
    EXPECT_TRUE(fs::exists(dir / "check" / layer)) << layer;

  // The run itself: its maxima as grids and in the netCDF raster, and a volume account that
  // closes within 0.1 % (the last row's cumulative mass error, in percent).
  const Result run = run_process("-b '" + (dir / "demo.kcf").string() + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Run Finished"), std::string::npos) << run.out;
  for (const char* grid : {"demo_d_Max.asc", "demo_h_Max.asc", "demo_V_Max.asc"})
    EXPECT_TRUE(fs::exists(dir / "grids" / grid)) << grid;
  EXPECT_TRUE(fs::exists(dir / "demo.nc"));
  std::istringstream mb(read(dir / "demo_MB.csv"));
  std::string line, last;
  while (std::getline(mb, line))
    if (!line.empty()) last = line;
  const std::size_t cut = last.rfind(',', last.rfind(',') - 1);
  ASSERT_NE(cut, std::string::npos) << last;
  const double cum_error_percent = std::stod(last.substr(cut + 1));
  EXPECT_LT(std::abs(cum_error_percent), 0.1) << last;
  fs::remove_all(dir);
}

// The comma-separated numbers of a line, with a quoted or empty first field left out when
// `labelled`.
std::vector<double> fields(const std::string& line, bool labelled) {
  std::vector<double> v;
  std::size_t from = labelled ? line.find(',', line.rfind('"') == std::string::npos ? 0 : line.rfind('"')) + 1 : 0;
  while (from <= line.size()) {
    const std::size_t to = std::min(line.find(',', from), line.size());
    v.push_back(std::stod(line.substr(from, to - from)));
    from = to + 1;
  }
  return v;
}

// The second example of `make demo`: the flat floodplain on the grid solver, filled for five
// hours through its breach. Its volume account ends at the inflow's 285,000 m3; the gauges
// along the axis wet in the order of their distance from the breach and hold a value every
// minute.
TEST(BuiltProgram, FloodplainExampleHoldsItsInflow) {
  namespace fs = std::filesystem;
  const fs::path dir = example_copy_dir("floodplain");
  fs::remove_all(dir);
  fs::copy(fs::path(KIVRAN_EXAMPLES) / "ea_test4", dir, fs::copy_options::recursive);
  const Result run = run_process("-b '" + (dir / "ea_test4.kcf").string() + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Run Finished"), std::string::npos);
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  auto lines = [](const fs::path& f) {
    std::ifstream in(f);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const std::vector<std::string> mb = lines(dir / "ea_test4_MB_VELIX.csv");
  ASSERT_GE(mb.size(), 3u);
  const std::vector<double> last = fields(mb.back(), false);
  ASSERT_EQ(last.size(), 23u) << mb.back();
  EXPECT_NEAR(last[21], 285000.0, 1.0) << mb.back();  // Total V
  double inflow = 0;
  for (std::size_t k = 1; k < mb.size(); ++k) inflow += fields(mb[k], false)[12];  // S/RF Vol In
  EXPECT_NEAR(inflow, 285000.0, 1.0);

  // 0 to 5 h every minute after the two header lines, then the closing empty line; the
  // first time each gauge's level rises 1 cm above the dry bed.
  const std::vector<std::string> po = lines(dir / "ea_test4_PO.csv");
  ASSERT_EQ(po.size(), 2u + 301u + 1u);
  std::vector<double> arrival(6, -1.0);
  for (std::size_t k = 2; k + 1 < po.size(); ++k) {
    const std::vector<double> v = fields(po[k], true);
    ASSERT_EQ(v.size(), 13u) << po[k];
    EXPECT_NEAR(v[0], static_cast<double>(k - 2) / 60.0, 1e-5);
    for (std::size_t g = 0; g < 6; ++g)
      if (arrival[g] < 0 && v[1 + 2 * g] > 0.01) arrival[g] = v[0];
  }
  for (std::size_t g = 0; g < 6; ++g) {
    EXPECT_GT(arrival[g], 0.0) << "P" << g + 1;
    if (g > 0) EXPECT_GT(arrival[g], arrival[g - 1]) << "P" << g + 1;
  }
  const std::vector<std::string> stats = lines(dir / "ea_test4_velix_run_stats.txt");
  ASSERT_GE(stats.size(), 2u);
  EXPECT_EQ(stats[0], "Simulation Time,1D (%),2D (%),Other (%)");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivran::app
