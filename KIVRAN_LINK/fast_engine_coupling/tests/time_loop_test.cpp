// The fast engine's run calls on the recording stand-in: the pre-run once, the library run
// to each output time, the pulled fields as levels, and an unstable run stopped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core_services_test.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "fast_engine_coupling/time_loop.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/coupling_step.h"
#include "recording_gpu.h"

namespace kivran::testing {
namespace {

namespace fec = fast_engine_coupling;
namespace gsc = grid_solver_coupling;

constexpr int kNi = 6, kNj = 4;
constexpr std::size_t kCells = kNi * kNj;

std::vector<gsc::OutputEntry> g_slots;
std::vector<double> g_written;

class FastEngineLoop : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gis::reset_gis_exits_guard();
    gpu_recorder() = GpuRecorder{};
    gpu_recorder().cells = kCells;
    fec::gpu_exchange() = recording_gpu();
    control_passes::run_logs().reset();
    fec::fast_loop_state().reset();
    // No summary file is written here.
    gsc::coupling_run().summary_interval = -1;
    saved_ = fec::fast_loop_services();
    // One map output every half hour over one hour.
    g_slots = {{true, true, 0.0, 1.0, 0.5, 0.0, 0, false}};
    g_written.clear();
    fec::FastLoopServices& s = fec::fast_loop_services();
    s.read_entries = [](std::vector<gsc::OutputEntry>& e) { e = g_slots; };
    s.store_entries = [](const std::vector<gsc::OutputEntry>& e) { g_slots = e; };
    s.prepare_output = [](std::span<const real>) {};
    s.map_output = [](double t, bool) { g_written.push_back(t); };
    s.begin_call = [](real*, std::int32_t*, logical4*, double*, char*) {};
    s.run_clocks = [](double& clock_h, double& cpu_h) { clock_h = 0.5, cpu_h = 0.25; };
    for (auto* g : {&zc, &h, &u, &v}) g->assign(kCells, real(0));
    code.assign(kCells, 1);
    std::fill(zc.begin(), zc.end(), real(-10));
    std::fill(h.begin(), h.end(), real(10));
    gsc::VelixDomain& d = m.domain;
    d.ni = kNi, d.nj = kNj, d.i1 = 3, d.i2 = 4, d.j1 = 3, d.j2 = 3;
    d.zc = zc, d.h = h, d.u = u, d.v = v, d.code = code;
    m.settings.cell_size[0] = 10, m.settings.cell_size[1] = 5;
    m.settings.wet_dry_depth = 0.002;
    fec::FastLoopState& st = fec::fast_loop_state();
    // The run start sets the first target at the start time, one interval after the last.
    st.end_time = 1.0, st.next_target = 0.0, st.previous_target = -0.5;
  }
  void TearDown() override {
    fec::fast_loop_services() = saved_;
    fec::gpu_exchange() = fec::gpu_library_exchange();
    CoreServicesTest::TearDown();
  }
  // The console program's loop around the calls.
  bool run() {
    double t = 0;
    bool stop = false;
    while (!stop && t < 1.0) fec::fast_engine_step(m, t, stop, false);
    fec::fast_engine_step(m, t, stop, true);
    time = t;
    return !stop;
  }

  fec::FastLoopServices saved_;
  gsc::VelixModel m;
  std::vector<real> zc, h, u, v;
  std::vector<std::int32_t> code;
  double time = 0;
};

TEST_F(FastEngineLoop, RunsToEachOutputTimeAndPullsLevels) {
  ASSERT_TRUE(run());
  EXPECT_DOUBLE_EQ(time, 1.0);
  EXPECT_EQ(gpu_recorder().all("pre_run").size(), 1u);
  const auto runs = gpu_recorder().all("run_model");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[0]->reals[0], 1800.0);
  EXPECT_DOUBLE_EQ(runs[1]->reals[0], 3600.0);
  EXPECT_EQ(g_written, (std::vector<double>{0.0, 0.5, 1.0}));
  // Bed elevation 10 and depth 0.5 back as a level of 10.5 over a bed depth of -10.
  const std::size_t e = 2 * kNi + 2;  // cell (3, 3)
  EXPECT_DOUBLE_EQ(h[e], 10.5);
  EXPECT_DOUBLE_EQ(zc[e], -10.0);
  // Two wet cells of 50 m2, each counted at its depth less the wet/dry depth and 0.0001.
  EXPECT_NEAR(fec::fast_loop_state().run_volume, 2 * 50 * (0.5 - 0.002 + 0.0001), 1e-9);
  EXPECT_NE(out_.str().find("GPU Solver at time       0.000  GL"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Writing GPU Output at: 0:30:00  Clock Time: 0:30:00  CPU Time: 0:15:00"), std::string::npos);
}

// The console title names the devices in use after its own text, once, on GPU hardware
// alone; a run without a console of its own leaves it as it is.
TEST_F(FastEngineLoop, ConsoleTitleNamesTheDevicesInUse) {
  struct Case {
    bool gpu, own_console;
    const char* title;
  };
  const std::string before = "KIVRAN 2026-01-AA-iDP-w64      Control File: basin.kcf";
  for (const Case& c : {Case{true, true, "KIVRAN 2026-01-AA-iDP-w64      Control File: basin.kcf   GPU Devices: 0 2"},
                        Case{false, true, "KIVRAN 2026-01-AA-iDP-w64      Control File: basin.kcf"},
                        Case{true, false, "KIVRAN 2026-01-AA-iDP-w64      Control File: basin.kcf"}}) {
    fec::fast_loop_state().reset();
    fec::FastLoopState& st = fec::fast_loop_state();
    st.end_time = 1.0, st.next_target = 0.0, st.previous_target = -0.5;
    st.own_console = c.own_console;
    g_slots = {{true, true, 0.0, 1.0, 0.5, 0.0, 0, false}};
    m.settings.hardware_gpu = c.gpu;
    m.settings.gpu_devices = {0, 2};
    ASSERT_FALSE(core::set_console_title(before + "   "));
    ASSERT_TRUE(run());
    EXPECT_EQ(core::console_title(), c.title) << c.gpu << c.own_console;
  }
}

TEST_F(FastEngineLoop, AnUnstableRunStopsWhereTheLibraryReached) {
  gpu_recorder().codes["run_model"] = 1;
  gpu_recorder().reached = 900.0;
  EXPECT_FALSE(run());
  EXPECT_DOUBLE_EQ(time, 0.25);
  EXPECT_NE(out_.str().find("ERROR 2998 - GPU simulation unstable after time 0:00:00."), std::string::npos);
  // The final call writes every output at the time reached.
  EXPECT_EQ(g_written.back(), 0.25);
}

TEST_F(FastEngineLoop, ARefusedPreRunEndsTheRunAtOnce) {
  gpu_recorder().codes["pre_run"] = 1;
  const std::string text = fatal_console_text(out_, [&] { run(); });
  EXPECT_NE(text.find("ERROR 2440 - Problem with the GPU pre-run."), std::string::npos) << text;
  EXPECT_NE(text.find("Return Code = 1"), std::string::npos);
  EXPECT_TRUE(gpu_recorder().all("run_model").empty());
}

// The library's instability corrections at the end: a warning at each cell of the window
// that had any (a count outside the window is not reported) and the run's total.
TEST_F(FastEngineLoop, InstabilityCorrectionsAreReportedCellByCell) {
  gpu_recorder().nans = {{2 * kNi + 2, 3}, {2 * kNi + 3, 2}, {0, 7}};  // cells (3, 3), (4, 3), (1, 1)
  ASSERT_TRUE(run());
  const std::string text = out_.str();
  std::size_t warnings = 0;
  for (std::size_t at = text.find("WARNING 2550 - "); at != std::string::npos; at = text.find("WARNING 2550 - ", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << text;
  EXPECT_NE(text.find("WARNING 2550 - 3 instability timestep corrections recorded at cell "), std::string::npos);
  EXPECT_NE(text.find("Total number of NaNs (instabilities) causing a timestep correction was 5."), std::string::npos);
  EXPECT_NE(text.find("To see locations search for WARNING 2550 in .klf file or view _messages layer."),
            std::string::npos);
  // The library is released once, after its pulls.
  const std::vector<std::string> names = gpu_recorder().names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "finalise");
}

// The corners about a variable Z shape's cells follow the pulled beds: at a corner of the
// active window (i 3 to 5 by j 3 to 4 of a 7 by 6 grid) the one cell inside it, at an edge
// the two, within it all four. A record without its cell is passed over; the corners of no
// shape's cell keep their values.
TEST_F(FastEngineLoop, CornersOfChangingCellsTakeTheMeanOfTheirCells) {
  constexpr int ni = 7, nj = 6;
  std::vector<real> bed(ni * nj), corner(ni * nj, real(99));
  auto at = [](int i, int j) { return static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1); };
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) bed[at(i, j)] = -static_cast<real>(i + 10 * j);
  gsc::VelixDomain d;
  d.ni = ni, d.nj = nj, d.i1 = 3, d.i2 = 5, d.j1 = 3, d.j2 = 4;
  d.zc = bed, d.zh = corner;
  gsc::VelixVariableZ low, high, none;
  low.ints5[0] = 3, low.ints3[0] = 3;
  high.ints5[0] = 5, high.ints3[0] = 4;
  none.ints5[0] = 4;  // no second index
  d.variable_z = {low, none, high};
  fec::corner_update(d);
  EXPECT_DOUBLE_EQ(corner[at(2, 2)], -33.0);                  // the window's corner: cell (3, 3)
  EXPECT_DOUBLE_EQ(corner[at(2, 3)], -(33.0 + 43.0) / 2);     // its low i edge: (3, 3), (3, 4)
  EXPECT_DOUBLE_EQ(corner[at(3, 2)], -(33.0 + 34.0) / 2);     // its low j edge: (3, 3), (4, 3)
  EXPECT_DOUBLE_EQ(corner[at(3, 3)], -(33.0 + 34.0 + 43.0 + 44.0) / 4);
  EXPECT_DOUBLE_EQ(corner[at(5, 4)], -45.0);                  // the window's far corner: cell (5, 4)
  EXPECT_DOUBLE_EQ(corner[at(4, 3)], -(34.0 + 35.0 + 44.0 + 45.0) / 4);
  int changed = 0;
  for (real c : corner) changed += c != real(99);
  EXPECT_EQ(changed, 8);
  // The run keeps them in step after each pull: the pulled bed of 10 everywhere.
  std::vector<real> corners(kCells, real(0));
  m.domain.zh = corners;
  m.domain.variable_z = {low};
  ASSERT_TRUE(run());
  EXPECT_DOUBLE_EQ(corners[2 * kNi + 2], -10.0);  // corner (3, 3)
  EXPECT_DOUBLE_EQ(corners[0], 0.0);
}

}  // namespace
}  // namespace kivran::testing
