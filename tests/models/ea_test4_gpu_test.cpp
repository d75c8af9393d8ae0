// examples/ea_test4 on GPU hardware through the program, with the stand-in driver bound by
// the test setting: two stand-in devices take the floodplain's two slabs, with peer access,
// their contexts, memory plans and modules in the solver's log, the start state formed on
// them; the first step, whose device kernels this build does not hold yet, ends the run
// with its numbered error instead of computing on the host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivran/real.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

ModelRun run_on_gpu() {
  const fs::path dir = scratch_dir() / "ea_test4";
  fs::copy(data_dir() / ".." / ".." / "examples" / "ea_test4", dir, fs::copy_options::recursive);
  std::string control = read_text(dir / "ea_test4.kcf");
  const std::string cpu = "Hardware == CPU\nCPU Threads == 4\n";
  const std::size_t at = control.find(cpu);
  EXPECT_NE(at, std::string::npos);
  // Devices 1 and 2 of the stand-in's three take double precision too.
  control.replace(at, cpu.size(), "Hardware == GPU\nGPU Device IDs == 1 2\n");
  write_text(dir / "gpu.kcf", control);
  const std::string env = "KIVRAN_CUDA_DRIVER='" + std::string(KIVRAN_CUDA_STAND_IN) + "' XDG_DATA_HOME='" +
                          (dir.parent_path() / "user_data").string() + "'";
  return run_model_in(dir, "gpu.kcf", "-b -nmb", env);
}

TEST(EaTest4OnGpu, TwoDevicesSetUpAndTheFirstStepEndsWithItsNumber) {
  const ModelRun r = run_on_gpu();
  EXPECT_NE(r.status, 0);
  const auto console = r.console_lines();
  EXPECT_NE(line_starting(console, "VELIX: ERROR 3999: device kernel gpu_evaluateModel is not built into this library"),
            "");
  const auto log = r.lines("gpu.velix.klf");
  const std::string module = sizeof(kivran::real) == 8 ? "kernels_nDP.ptx" : "kernels_nSP.ptx";
  for (const std::string& line : std::vector<std::string>{
           "Device 1 total GPU memory = 1024 Mb, free memory = 1024 Mb",
        "Device 2 total GPU memory = 8192 Mb, free memory = 8192 Mb", "peer to peer access dev 1 to dev 2 possible",
        "peer to peer access estabilished", "Loading module " + module + " for thread 0 ...",
        "Loading module " + module + " for thread 1 ...", "nxExternal_[0] = 54", "nxExternal_[1] = 54",
        "ERROR 3999: device kernel gpu_evaluateModel is not built into this library"})
    EXPECT_NE(line_starting(log, line), "") << line;
  // Nothing ran on the host's threads in the devices' place.
  EXPECT_EQ(line_starting(log, "Beginning CPU memory allocations"), "");
}

}  // namespace
}  // namespace kivran::testing
