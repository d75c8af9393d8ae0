// The dye channel of ad_flume on the grid solver (velix.kcf: 400 by 6 cells of 5 m, the
// level held at both ends, a dye let in at the west end at 100 g/m3 over a start field of
// 5 g/m3) run for its hour on GPU hardware, with the stand-in driver bound by the test
// setting, on two stand-in devices with peer access between them and without: the mass file
// and every map (depths, levels and the dye's concentration, ASC) are the CPU run's byte
// for byte, run in the same folder so that the files name the same paths.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const char* const kCpu = "Hardware == CPU\nCPU Threads == 1\n";

void set_hardware(const fs::path& dir, const std::string& hardware) {
  std::string control = read_text(data_dir() / "ad_flume" / "velix.kcf");
  const std::size_t at = control.find(kCpu);
  ASSERT_NE(at, std::string::npos);
  control.replace(at, std::string(kCpu).size(), hardware);
  write_text(dir / "velix.kcf", control);
}

// The mass file and the maps of a run, by name.
std::map<std::string, std::string> results(const fs::path& dir) {
  std::map<std::string, std::string> out;
  out["velix_ADmass.csv"] = read_text(dir / "velix_ADmass.csv");
  for (const auto& e : fs::directory_iterator(dir / "grids"))
    out["grids/" + e.path().filename().string()] = read_text(e.path());
  return out;
}

std::string stand_in(const fs::path& dir) {
  return "KIVRAN_CUDA_DRIVER='" + std::string(KIVRAN_CUDA_STAND_IN) + "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5,7.5" +
         " XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "'";
}

TEST(AdChannelOnGpu, TwoDevicesEndWithTheCpuRunsMassFileAndMaps) {
  const fs::path dir = scratch_dir() / "ad_flume_devices";
  fs::copy(data_dir() / "ad_flume", dir, fs::copy_options::recursive);
  const ModelRun cpuRun = run_model_in(dir, "velix.kcf", "-b -nmb", stand_in(dir));
  ASSERT_TRUE(finished_clean(cpuRun));
  const std::map<std::string, std::string> cpu = results(dir);
  // The start row by hand (see ad_flume_test.cpp): 198 columns of 30 m x 10 m x 2 m at
  // 5 g/m3 and the west column under its 2.05 m at 100 g/m3, 0.6555 tonne; the dye maps
  // at the start, half an hour and the hour.
  const std::vector<std::string> mass = cpuRun.lines("velix_ADmass.csv");
  ASSERT_GE(mass.size(), 3u);
  EXPECT_NEAR(std::stod(csv_cells(mass[1])[1]), 0.6555, 0.0001) << mass[1];
  for (const char* map : {"grids/velix_Dye_000_00.asc", "grids/velix_Dye_000_30.asc", "grids/velix_Dye_001_00.asc"})
    EXPECT_EQ(cpu.count(map), 1u) << map;
  EXPECT_NE(cpu.at("grids/velix_Dye_000_30.asc"), cpu.at("grids/velix_Dye_000_00.asc"));
  const std::string module = sizeof(kivran::real) == 8 ? "kernels_nDP.ptx" : "kernels_nSP.ptx";
  for (const bool peer : {true, false}) {
    set_hardware(dir, std::string("Hardware == GPU\nGPU Device IDs == 0 1\nGPU Peer to Peer Access == ") +
                          (peer ? "ENABLED" : "DISABLED") + "\n");
    fs::remove_all(dir / "grids");
    fs::remove(dir / "velix_ADmass.csv");
    const ModelRun r = run_model_in(dir, "velix.kcf", "-b -nmb", stand_in(dir));
    ASSERT_TRUE(finished_clean(r)) << "peer " << peer;
    const std::map<std::string, std::string> gpu = results(dir);
    ASSERT_EQ(gpu.size(), cpu.size()) << "peer " << peer;
    for (const auto& [name, text] : cpu) {
      ASSERT_EQ(gpu.count(name), 1u) << name;
      EXPECT_TRUE(gpu.at(name) == text) << name << ", peer " << peer;
    }
    // The run went through both devices.
    const auto log = r.lines("velix.velix.klf");
    for (int d = 0; d < 2; ++d)
      EXPECT_NE(line_starting(log, "Loading module " + module + " for thread " + std::to_string(d) + " ..."), "");
    EXPECT_EQ(line_starting(log, "Beginning CPU memory allocations"), "");
    EXPECT_EQ(line_starting(log, "peer to peer access estabilished") != "", peer);
  }
}

}  // namespace
}  // namespace kivran::testing
