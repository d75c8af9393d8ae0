// examples/ea_test4 on GPU hardware through the program, with the stand-in driver bound by
// the test setting: the floodplain filled through its breach for the whole five hours on
// one, two and three stand-in devices (peer access between them) ends with the gauges'
// series and the restart files of the CPU run, byte for byte, run in the same folder so
// that the files name the same paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivran/real.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

const char* const kCpu = "Hardware == CPU\nCPU Threads == 4\n";

// The example's copy in a folder of its own, writing the library's restart files at
// 2.5 h and at the end, on the hardware given (the CPU lines replaced).
fs::path example_copy(const std::string& name) {
  const fs::path dir = scratch_dir() / name;
  fs::copy(data_dir() / ".." / ".." / "examples" / "ea_test4", dir, fs::copy_options::recursive);
  return dir;
}

void set_hardware(const fs::path& dir, const std::string& hardware) {
  std::string control = read_text(data_dir() / ".." / ".." / "examples" / "ea_test4" / "ea_test4.kcf");
  const std::size_t at = control.find(kCpu);
  ASSERT_NE(at, std::string::npos);
  control.replace(at, std::string(kCpu).size(), hardware);
  control += "Write Restart File at Time == 2.5\nWrite Restart File Interval == 2.5\n";
  write_text(dir / "ea_test4.kcf", control);
}

struct Outcome {
  std::string po, restartHalf, restartEnd;
};

Outcome outcome(const ModelRun& r) {
  return {r.text("ea_test4_PO.csv"), r.text("krf/ea_test4_002_30_00.krf"), r.text("krf/ea_test4_005_00_00.krf")};
}

std::string stand_in(const fs::path& dir) {
  return "KIVRAN_CUDA_DRIVER='" + std::string(KIVRAN_CUDA_STAND_IN) + "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5,7.5,7.5 " +
         "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "'";
}

TEST(EaTest4OnGpu, OneTwoAndThreeDevicesEndWithTheCpuRunsSeriesAndRestartBytes) {
  const fs::path dir = example_copy("ea_test4_devices");
  set_hardware(dir, kCpu);
  const ModelRun cpuRun = run_model_in(dir, "ea_test4.kcf", "-b -nmb", stand_in(dir));
  ASSERT_EQ(cpuRun.status, 0) << cpuRun.console;
  const Outcome cpu = outcome(cpuRun);
  // The gauges every minute for five hours, and two whole restart files.
  ASSERT_EQ(cpuRun.lines("ea_test4_PO.csv").size(), 3u + 301u);
  ASSERT_GT(cpu.restartEnd.size(), 100000u);
  ASSERT_NE(cpu.restartHalf, cpu.restartEnd);
  const std::string module = sizeof(kivran::real) == 8 ? "kernels_nDP.ptx" : "kernels_nSP.ptx";
  for (const std::string ids : {"0", "0 1", "0 1 2"}) {
    set_hardware(dir, "Hardware == GPU\nGPU Device IDs == " + ids + "\n");
    for (const char* f : {"ea_test4_PO.csv", "krf/ea_test4_002_30_00.krf", "krf/ea_test4_005_00_00.krf"})
      fs::remove(dir / f);
    const ModelRun r = run_model_in(dir, "ea_test4.kcf", "-b -nmb", stand_in(dir));
    ASSERT_EQ(r.status, 0) << ids << "\n" << r.console;
    const Outcome gpu = outcome(r);
    EXPECT_TRUE(gpu.po == cpu.po) << ids;
    EXPECT_TRUE(gpu.restartHalf == cpu.restartHalf) << ids;
    EXPECT_TRUE(gpu.restartEnd == cpu.restartEnd) << ids;
    // The run went through the devices: one module and context a device, none of the
    // host threads' allocations.
    const auto log = r.lines("ea_test4.velix.klf");
    const int devices = static_cast<int>((ids.size() + 1) / 2);
    for (int d = 0; d < devices; ++d)
      EXPECT_NE(line_starting(log, "Loading module " + module + " for thread " + std::to_string(d) + " ..."), "")
          << ids;
    if (devices > 1) EXPECT_NE(line_starting(log, "peer to peer access estabilished"), "") << ids;
    EXPECT_EQ(line_starting(log, "Beginning CPU memory allocations"), "") << ids;
  }
}

}  // namespace
}  // namespace kivran::testing
