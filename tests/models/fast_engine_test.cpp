// The fast engine through the program: a model handed to the GPU library is refused, with
// its numbered message and a failed run, where the library cannot run it; on GPU hardware
// the runs go to stand-in devices (the stand-in driver bound in place of the real one,
// running the library's host-built kernels), where the sloping channel settles on Manning's
// normal depth, and every result file equals, byte for byte, that of the same set-up handed
// to the library on its CPU hardware by the harness program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct Refused {
  const char* control_file;
  const char* message;
  bool handed_over;  // the refusal comes after the hand-over began
};

// The library's refusals, after the hand-over announced itself, and the set-up's refusals of
// what the GPU solver cannot take, before it: the defaults before 2017 (so the library never
// sees the earlier defaults' forms) and a bed that changes during the run.
TEST(FastEngine, RefusalsEndTheRunWithTheirMessages) {
  const Refused cases[] = {
      // A machine without a usable device, after the boundaries passed their check.
      {"gpu.kcf", "ERROR 2785 - No GPU devices found, enabled or compatible.", true},
      // A flow-against-level line is no boundary the library runs.
      {"gpu_qc.kcf", "ERROR 2441 - 2D QC boundaries not yet supported for GPU Solver.", true},
      // The library tracks one hazard maximum.
      {"gpu_hazards.kcf", "ERROR 2311 - Can not specify both \"Z0\" and \"ZUK0\" outputs for the GPU solver.", true},
      {"gpu_pre2016.kcf", "ERROR 2484 - Defaults of \"PRE 2017\" or earlier are not valid with VELIX solver.", false},
      {"gpu_varz.kcf", "ERROR 2320 - Read GIS Variable Z Shape commands not supported in GPU solver.", false},
      // The library samples points alone: a flow line of cells would read nothing.
      {"gpu_po_method_a.kcf",
       "ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support PO lines of cells (water level or depth lines, or "
       "flow lines with \"PO Approach == METHOD A\").",
       false},
  };
  for (const Refused& c : cases) {
    const ModelRun r = run_model("fast_engine", c.control_file, "-b -nmb");
    EXPECT_EQ(r.status, 1) << c.control_file;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << c.control_file << ":\n" << r.console;
    EXPECT_EQ(r.console.find("Checking boundary data to be sent...") != std::string::npos, c.handed_over)
        << c.control_file;
  }
}

// The run's environment with the stand-in driver bound, its devices of the compute
// capabilities listed, running the library's host-built kernels.
std::string stand_in_environment(const fs::path& dir, const std::string& capabilities) {
  return "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "' KIVRAN_CUDA_DRIVER='" +
         KIVRAN_CUDA_STAND_IN + "' KIVRAN_CUDA_HOST_KERNELS='" + KIVRAN_GPU_HOST_KERNELS +
         "' KIVRAN_CUDA_STAND_IN_DEVICES=" + capabilities;
}

// The console program on GPU hardware with `devices` stand-in devices of compute capability
// 7.5 (-pu0 .. -pu<devices - 1>), the model copied into `dir` (by default a fresh scratch copy).
ModelRun on_devices(const std::string& control_file, int devices, fs::path dir = {}) {
  if (dir.empty()) {
    dir = scratch_dir() / "fast_engine";
    fs::copy(data_dir() / "fast_engine", dir, fs::copy_options::recursive);
  }
  std::string switches = "-b -nmb";
  for (int k = 0; k < devices; ++k) switches += " -pu" + std::to_string(k);
  ModelRun r = run_model_in(dir, control_file, switches, stand_in_environment(dir, "7.5,7.5,7.5"));
  // The devices asked for were found and taken.
  EXPECT_NE(r.console.find("Found 3 usable GPU devices."), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("GPU memory initialised and graphics card is compatible with GPU solver."),
            std::string::npos);
  EXPECT_NE(r.console.find("GPU: Device " + std::to_string(devices - 1) + " selected"), std::string::npos);
  return r;
}

// The devices asked for with -pu against those the library can use: a device it skips
// (compute capability 1.2 cannot hold double values) is refused; more devices than it found
// are cut to those it found, and the run goes on.
TEST(FastEngine, DeviceChoiceOnTheStandIn) {
  struct Case {
    const char* capabilities;
    const char* switches;
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"1.2,7.5", "-b -nmb -pu0", 1,
       "ERROR 2440 - GPU Graphics card is incompatible with solver or error in initialisation occurred."},
      {"1.2,7.5", "-b -nmb -pu1", 0, "Found 1 usable GPU devices."},
      {"7.5,7.5,7.5", "-b -nmb -pu0 -pu1 -pu2 -pu3", 0,
       "WARNING 2784 - Reducing requested number of GPU devices (4) down to available number of devices (3)."},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir() / "fast_engine";
    fs::copy(data_dir() / "fast_engine", dir, fs::copy_options::recursive);
    const ModelRun r = run_model_in(dir, "closed.kcf", c.switches, stand_in_environment(dir, c.capabilities));
    EXPECT_EQ(r.status, c.status) << c.switches << "\n" << r.console;
    EXPECT_NE(r.console.find(c.line), std::string::npos) << c.switches;
    // A run that went on holds the source area's inflow.
    if (c.status == 0) {
      const std::size_t at = r.console.rfind("Vol:");
      ASSERT_NE(at, std::string::npos);
      EXPECT_NEAR(std::atof(r.console.c_str() + at + 4), 43200.0, 43.2) << c.switches;
    }
  }
}

// The value of a grid at a map point, as an outside reader sees it.
double grid_value(const fs::path& grid, double x, double y) {
  const std::string cmd = "gdallocationinfo -valonly -geoloc '" + grid.string() + "' " + std::to_string(x) + " " +
                          std::to_string(y) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[128] = {};
  const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return n > 0 ? std::atof(buf) : -1.0;
}

// The mean of a grid's cells, as gdalinfo's statistics give it.
double grid_mean(const fs::path& grid) {
  const std::string cmd = "gdalinfo -stats '" + grid.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  pclose(p);
  const std::size_t at = text.find("STATISTICS_MEAN=");
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 16);
}

// 60 m3/s over a channel 60 m wide, Manning's n 0.03, bed slope 1 in 1000.
constexpr double kNormalDepth = 0.969;

TEST(FastEngine, ChannelSettlesOnNormalDepth) {
  const ModelRun r = on_devices("channel.kcf", 1);
  ASSERT_EQ(r.status, 0) << r.console;
  // Without a 1D network nothing of it is handed over.
  EXPECT_EQ(r.console.find("Initialising 1D data for GPU..."), std::string::npos);
  // Depths along the channel after an hour, up, mid and down stream.
  const fs::path d = r.dir / "grids" / "channel_d_001_00.asc";
  for (double x : {105.0, 205.0, 305.0}) {
    EXPECT_NEAR(grid_value(d, x, 35.0), kNormalDepth, 0.01 * kNormalDepth) << "x = " << x;
    // The speed carries the unit flow, 1 m2/s.
    EXPECT_NEAR(grid_value(r.dir / "grids" / "channel_V_001_00.asc", x, 35.0) * kNormalDepth, 1.0, 0.01) << x;
  }
  // The volume line of the last output: 240 cells of 100 m2 at the normal depth, each
  // counted less the wet/dry depth.
  const std::size_t at = r.console.rfind("Vol:");
  ASSERT_NE(at, std::string::npos);
  const double volume = std::atof(r.console.c_str() + at + 4);
  EXPECT_NEAR(volume, 24000.0 * (kNormalDepth - 0.0019), 0.01 * 24000.0 * kNormalDepth);
}

// The same channel on a material whose n follows a depth table, 0.02 at 0.5 m to 0.05 at
// 2 m: between the two points n = 0.02 + 0.02 (d - 0.5), and Manning's d^(5/3) sqrt(S) / n = q
// gives by hand the normal depth 0.949 m, where n is 0.0290 (three tenths of the way up
// the table). An n read from the table's other end (0.0410 at that depth) would hold the
// water at 1.112 m.
TEST(FastEngine, ChannelOnADepthTableOfNSettlesOnItsNormalDepth) {
  const double n_at = [] {
    const double d = 0.949;
    return 0.02 + (d - 0.5) / (2.0 - 0.5) * (0.05 - 0.02);
  }();
  ASSERT_NEAR(std::pow(0.949, 5.0 / 3.0) * std::sqrt(0.001) / n_at, 1.0, 0.001);
  const ModelRun r = on_devices("channel_n_depth.kcf", 2);
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path d = r.dir / "grids" / "channel_n_depth_d_001_00.asc";
  for (double x : {105.0, 205.0, 305.0}) {
    EXPECT_NEAR(grid_value(d, x, 35.0), 0.949, 0.01 * 0.949) << "x = " << x;
    EXPECT_NEAR(grid_value(r.dir / "grids" / "channel_n_depth_V_001_00.asc", x, 35.0) * 0.949, 1.0, 0.015) << x;
  }
}

// Rained on from grids, the closed channel holds all the rain: 30 mm over 24000 m2. The
// grid that starts at 0.1 h ends the library's first segment there, between two outputs;
// the rainfall maps show the last grid's rate and the depth of both.
TEST(FastEngine, ClosedChannelKeepsItsGriddedRain) {
  const ModelRun r = on_devices("closed_rain.kcf", 2);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("GPU Solver at time       0.100"), std::string::npos);
  const std::size_t at = r.console.rfind("Vol:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::atof(r.console.c_str() + at + 4), 720.0, 0.001 * 720.0);
  // The rainfall maps: none at the start; at 0.2 h the rate of the second grid, 200 mm/h,
  // and the total of both, 30 mm.
  const fs::path g = r.dir / "grids";
  EXPECT_NEAR(grid_value(g / "closed_rain_RFR_000_00.asc", 205.0, 35.0), 0.0, 1e-6);
  EXPECT_NEAR(grid_value(g / "closed_rain_RFC_000_00.asc", 205.0, 35.0), 0.0, 1e-6);
  EXPECT_NEAR(grid_value(g / "closed_rain_RFR_000_12.asc", 205.0, 35.0), 200.0, 1e-3);
  EXPECT_NEAR(grid_value(g / "closed_rain_RFC_000_12.asc", 205.0, 35.0), 30.0, 1e-3);
}

// Closed at its foot, the dry channel holds all that its source area gave: 60 m3/s for 0.2 h.
TEST(FastEngine, ClosedChannelKeepsItsInflow) {
  const ModelRun r = on_devices("closed.kcf", 3);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::size_t at = r.console.rfind("Vol:");
  ASSERT_NE(at, std::string::npos);
  const double volume = std::atof(r.console.c_str() + at + 4);
  EXPECT_NEAR(volume, 60.0 * 720.0, 0.001 * 60.0 * 720.0);
  // Every cell is wet by then, the water deepest at the closed foot.
  EXPECT_NE(r.console.find("Wet:         240"), std::string::npos);
  const fs::path d = r.dir / "grids" / "closed_d_000_12.asc";
  EXPECT_GT(grid_value(d, 395.0, 35.0), grid_value(d, 5.0, 35.0));
}

// What the library gathered over the run reaches the engine's files: the plot-output series
// at the mid point and across the line, the maxima and the Z0 hazard maximum.
TEST(FastEngine, SeriesAndMaximaReachTheFiles) {
  const ModelRun r = on_devices("channel_po.kcf", 2);
  ASSERT_EQ(r.status, 0) << r.console;
  // No instability: a total of 0 and no pointer to the locations.
  EXPECT_NE(r.console.find("Total number of NaNs (instabilities) causing a timestep correction was 0."),
            std::string::npos);
  EXPECT_EQ(r.console.find("To see locations search for WARNING 2550"), std::string::npos);
  // Seven of the eight times the run allows were recorded (0 to 1 h every 10 minutes).
  EXPECT_NE(r.console.find("Processing GPU PO.  Number of GPU PO times = 7 (8)"), std::string::npos);
  // A hazard the library cannot track is passed over, and the run goes on.
  EXPECT_NE(r.console.find("WARNING 2311 - Only Hazard Method \"Z0\" or \"ZUK0\" are compatible with GPU solver."),
            std::string::npos);
  EXPECT_NE(r.console.find("Ignored: ZAEM1"), std::string::npos);
  // The 2016 and later defaults leave the library's historical eddy viscosity off.
  EXPECT_EQ(r.console.find("historical (0.6.8 and earlier) eddie viscosity"), std::string::npos);
  // Time, mid level, mid speed, integral flow and flow across the line.
  const std::vector<std::vector<double>> rows = po_rows(r.lines("channel_po_PO.csv"));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_DOUBLE_EQ(rows[0][0], 0.0);
  EXPECT_NEAR(rows[6][0], 1.0, 1e-5);
  // At the start the level is the initial water level.
  EXPECT_NEAR(rows[0][1], 10.8, 1e-4);
  // The mid cell's bed is 10.195 m: the level is the normal depth above it.
  const double bed = 10.195, level = bed + kNormalDepth;
  EXPECT_NEAR(rows[6][1], level, 0.01 * kNormalDepth);
  EXPECT_NEAR(rows[6][2] * kNormalDepth, 1.0, 0.01);
  EXPECT_NEAR(rows[6][4], 60.0, 0.3);
  // The maxima, read back as grids: the level settles at its highest, Z0 is the unit flow.
  const fs::path g = r.dir / "grids";
  EXPECT_NEAR(grid_value(g / "channel_po_h_Max.asc", 205.0, 35.0), level, 0.01 * kNormalDepth);
  EXPECT_NEAR(grid_value(g / "channel_po_Z0_Max.asc", 205.0, 35.0), 1.0, 0.01);
  EXPECT_GE(grid_value(g / "channel_po_V_Max.asc", 205.0, 35.0), grid_value(g / "channel_po_V_001_00.asc", 205.0, 35.0));
  // The level is highest at the end of the hour.
  EXPECT_NEAR(grid_value(g / "channel_po_TMax_h.asc", 205.0, 35.0), 1.0, 0.02);
}

// A water-level line on the fast engine reports the mean level of the cells it crosses, as
// a structure's level line does: the line runs down the channel's middle row over the cells
// centred at x = 155 to 255 m, whose beds average the bed of the mid cell at 205 m, so on the
// uniform flow it stands at the mid point's level throughout.
TEST(FastEngine, ALevelLineReportsTheMeanLevelOfItsCells) {
  const ModelRun r = on_devices("gpu_po_line.kcf", 1);
  ASSERT_EQ(r.status, 0) << r.console;
  // Time, mid level, mid speed, integral flow, flow, the line's level.
  const std::vector<std::vector<double>> rows = po_rows(r.lines("gpu_po_line_PO.csv"));
  ASSERT_EQ(rows.size(), 7u);
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    EXPECT_NEAR(row[5], row[1], 2e-4) << "time " << row[0];
  }
  EXPECT_NEAR(rows[6][5], 10.195 + kNormalDepth, 0.01 * kNormalDepth);
}

// Smoothing twice after each of the two pulls, and once more twice over the maximum levels:
// a "WL Check" line for every pass. The smoothed channel still runs at its normal depth; the
// library is told to use its historical eddy viscosity.
TEST(FastEngine, SmoothedLevelsAreCheckedPassByPass) {
  const ModelRun r = on_devices("channel_smooth.kcf", 3);
  ASSERT_EQ(r.status, 0) << r.console;
  int checks = 0;
  for (const std::string& line : r.console_lines())
    if (line.rfind("WL Check: Cells = ", 0) == 0 && line.find("  Average = ") != std::string::npos &&
        line.find("  Max = ") != std::string::npos && line.find("  Min = ") != std::string::npos)
      ++checks;
  EXPECT_EQ(checks, 6);
  EXPECT_NE(r.console.find("GPU: Using historical (0.6.8 and earlier) eddie viscosity calculation"), std::string::npos);
  EXPECT_NEAR(grid_value(r.dir / "grids" / "channel_smooth_d_001_00.asc", 205.0, 35.0), kNormalDepth,
              0.01 * kNormalDepth);
}

// The virtual pipe's pits, computed by the library, become the 1D results: the inlet pit
// in the channel at its normal depth takes 0.2 m3/s per metre of depth (the grate's curve),
// and the outlet gives it back; each pit's level at its inlet node, 10 m lower at its other.
TEST(FastEngine, PitSeriesBecomeTheOneDResults) {
  const ModelRun r = on_devices("channel_pits.kcf", 2);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Initialising 1D data for GPU..."), std::string::npos);
  EXPECT_NE(r.console.find("Sending 1 1D depth-discharge curves to GPU..."), std::string::npos);
  // Time, then the inlet's and the outlet's flows, every ten minutes.
  const std::vector<std::vector<double>> q = po_rows(r.lines("plot/csv/channel_pits_1d_Q.csv"));
  ASSERT_EQ(q.size(), 6u);  // the reader leaves out the header and the first record, at 0 h
  const double taken = 0.2 * kNormalDepth;
  EXPECT_NEAR(q.back()[1], 1.0, 1e-5);
  EXPECT_NEAR(-q.back()[2], taken, 0.02 * taken);
  EXPECT_NEAR(q.back()[3], taken, 0.02 * taken);
  // Levels: the inlet's two nodes, then the outlet's; beds 10.295 m and 10.095 m.
  const std::vector<std::vector<double>> h = po_rows(r.lines("plot/csv/channel_pits_1d_H.csv"));
  ASSERT_FALSE(h.empty());
  for (const std::vector<double>& row : h) {
    ASSERT_EQ(row.size(), 6u);
    EXPECT_NEAR(row[3], row[2] - 10.0, 1e-3) << row[1];
    EXPECT_NEAR(row[5], row[4] - 10.0, 1e-3) << row[1];
  }
  EXPECT_NEAR(h.back()[2], 10.295 + kNormalDepth, 0.01 * kNormalDepth);
  EXPECT_NEAR(h.back()[4], 10.095 + kNormalDepth, 0.01 * kNormalDepth);
}

// The basin of 20 by 10 cells: its fixed-level cells hold 5.5 m throughout, and at the end
// the flow across its middle carries the source area's 2 m3/s, the point inflow's 1 m3/s
// and the rain on its east half less the continuing loss, (20 - 2) mm/h over 10000 m2, west
// to the fixed level. West of the middle a drain (an SH boundary whose curve takes the
// level less 5 m in m3/s) takes water out of the model: the gauge at its cell reads the
// level it runs at, and the flow across x = 30 m is the middle's, with the rain on the 70
// cells between, less the drain's flow at that level.
TEST(FastEngine, BasinHoldsItsFixedLevelAndCarriesItsInflows) {
  const ModelRun r = on_devices("basin/basin.kcf", 3);
  ASSERT_EQ(r.status, 0) << r.console;
  // The Manning's n that falls with depth and the soil's losses reach the library.
  EXPECT_NE(r.console.find("depth dependent mannings n"), std::string::npos);
  EXPECT_NE(r.console.find("GPU: Adding soil number   1, infiltrationType = 1"), std::string::npos);
  // The drain has no connection to give its water back.
  EXPECT_NE(r.console.find("CHECK 2098 - Could not find a SC connection snapped to SH or SD boundary."),
            std::string::npos);
  // Time; the fixed-level cell's level; the mid point's level and speed; the flow across the
  // middle; the drain cell's depth and gauge level; the flow across x = 30 m.
  const std::vector<std::vector<double>> rows = po_rows(r.lines("basin/basin_PO.csv"));
  ASSERT_EQ(rows.size(), 7u);
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 8u);
    EXPECT_NEAR(row[1], 5.5, 1e-4) << "t = " << row[0];
    // The gauge is the level over the cell's bed at 5 m, not the bed itself.
    EXPECT_NEAR(row[6], 5.0 + row[5], 1e-4) << "t = " << row[0];
  }
  EXPECT_NEAR(rows.front()[6], 5.5, 1e-4);
  const std::vector<double>& end = rows.back();
  const double inflow = 2.0 + 1.0 + 0.018 * 10000.0 / 3600.0;
  // Without the loss it would be 0.2 % more.
  EXPECT_NEAR(-end[4], inflow, 0.0015 * inflow);
  // The drain draws its cell down a little, to about 5.485 m, where it takes 0.485 m3/s.
  const double level = end[6], drained = level - 5.0;
  EXPECT_NEAR(level, 5.485, 0.003);
  EXPECT_NEAR(-end[7], -end[4] + 0.018 * 7000.0 / 3600.0 - drained, 0.002 * inflow);
  // The volume line: the depth map's mean over the 200 cells of 100 m2, each counted less the
  // wet/dry depth.
  const std::size_t at = r.console.rfind("Vol:");
  ASSERT_NE(at, std::string::npos);
  const double mean_depth = grid_mean(r.dir / "basin" / "grids" / "basin_d_001_00.asc");
  EXPECT_NEAR(std::atof(r.console.c_str() + at + 4), 20000.0 * (mean_depth - 0.0019), 0.001 * 10000.0);
}

// The UK hazard rating the library tracks follows the engine's settings: D*(V+0.5)+DF with a
// debris factor of 1 (conservative land use, deeper than 0.75 m), the same as the map output
// gives at its own times. In the settled channel V*D is the unit flow, 1 m2/s.
TEST(FastEngine, UkHazardMaximumFollowsTheEngineSettings) {
  const ModelRun r = on_devices("channel_uk.kcf", 1);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Transferring UK hazard settings..."), std::string::npos);
  const double rating = 1.0 + 0.5 * kNormalDepth + 1.0;
  const fs::path g = r.dir / "grids";
  EXPECT_NEAR(grid_value(g / "channel_uk_ZUK0_Max.asc", 205.0, 35.0), rating, 0.005 * rating);
  EXPECT_NEAR(grid_value(g / "channel_uk_ZUK0_001_00.asc", 205.0, 35.0), rating, 0.005 * rating);
}

// Every grid and every series file a run wrote (the .asc and .csv files below its folder),
// by their paths within it, each with the folder's own path taken out of its text.
std::map<std::string, std::string> result_files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".asc" && ext != ".csv")) continue;
    std::string text = read_text(e.path());
    const std::string folder = dir.string();
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.erase(at, folder.size());
    out[fs::relative(e.path(), dir).string()] = text;
  }
  return out;
}

// The same model on one, two and three stand-in devices writes the same grids, plot-output
// series, maxima and 1D results as the CPU hardware of the library: the devices' slabs and
// their halo rows leave no trace.
class FastEngineDevices : public ::testing::TestWithParam<const char*> {};

TEST_P(FastEngineDevices, ResultsEqualTheCpuHardwareByteForByte) {
  const fs::path base = scratch_dir();
  auto copy = [&](const std::string& name) {
    const fs::path dir = base / name / "fast_engine";
    fs::create_directories(dir.parent_path());
    fs::copy(data_dir() / "fast_engine", dir, fs::copy_options::recursive);
    return dir;
  };
  const fs::path cpu = copy("cpu");
  const ModelRun reference =
      run_model_in(cpu, GetParam(), "-b -nmb", "XDG_DATA_HOME='" + (base / "user_data").string() + "'",
                   KIVRAN_FAST_ENGINE_HARNESS);
  ASSERT_EQ(reference.status, 0) << reference.console;
  EXPECT_NE(reference.console.find("CPU memory initialised."), std::string::npos);
  const std::map<std::string, std::string> expected = result_files(cpu);
  // The maxima are among the files compared.
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                          [](const auto& f) { return f.first.find("_Max.asc") != std::string::npos; }));
  for (int devices = 1; devices <= 3; ++devices) {
    const fs::path dir = copy("devices_" + std::to_string(devices));
    const ModelRun r = on_devices(GetParam(), devices, dir);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::map<std::string, std::string> got = result_files(dir);
    ASSERT_EQ(got.size(), expected.size()) << devices << " devices";
    for (const auto& [name, text] : expected) {
      const auto it = got.find(name);
      ASSERT_NE(it, got.end()) << name << " on " << devices << " devices";
      EXPECT_TRUE(it->second == text) << name << " differs on " << devices << " devices";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FastEngineDevices,
                         ::testing::Values("channel.kcf", "channel_po.kcf", "channel_pits.kcf", "channel_smooth.kcf",
                                           "channel_uk.kcf", "closed.kcf", "closed_rain.kcf", "basin/basin.kcf"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return fs::path(i.param).stem().string();
                         });

}  // namespace
}  // namespace kivran::testing
