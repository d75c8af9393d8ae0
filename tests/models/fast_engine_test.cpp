// The fast engine through the program: a model handed to the GPU library is refused, with
// its numbered message and a failed run, where the library cannot run it; on a machine
// without a device, the harness program runs the same set-up on the library's CPU hardware,
// and the sloping channel settles on Manning's normal depth.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct Refused {
  const char* control_file;
  const char* message;
};

TEST(FastEngine, RefusalsEndTheRunWithTheirMessages) {
  const Refused cases[] = {
      // A machine without a usable device, after the boundaries passed their check.
      {"gpu.kcf", "ERROR 2785 - No GPU devices found, enabled or compatible."},
      // A flow-against-level line is no boundary the library runs.
      {"gpu_qc.kcf", "ERROR 2441 - 2D QC boundaries not yet supported for GPU Solver."},
  };
  for (const Refused& c : cases) {
    const ModelRun r = run_model("fast_engine", c.control_file, "-b -nmb");
    EXPECT_EQ(r.status, 1) << c.control_file;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << c.control_file << ":\n" << r.console;
    // The hand-over announced itself before the refusal.
    EXPECT_NE(r.console.find("Checking boundary data to be sent..."), std::string::npos) << c.control_file;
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

// 60 m3/s over a channel 60 m wide, Manning's n 0.03, bed slope 1 in 1000.
constexpr double kNormalDepth = 0.969;

TEST(FastEngine, ChannelSettlesOnNormalDepth) {
  const ModelRun r = run_model("fast_engine", "channel.kcf", "-b -nmb", "", KIVRAN_FAST_ENGINE_HARNESS);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("CPU memory initialised."), std::string::npos);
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

// Closed at its foot, the dry channel holds all that its source area gave: 60 m3/s for 0.2 h.
TEST(FastEngine, ClosedChannelKeepsItsInflow) {
  const ModelRun r = run_model("fast_engine", "closed.kcf", "-b -nmb", "", KIVRAN_FAST_ENGINE_HARNESS);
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

}  // namespace
}  // namespace kivran::testing
