// Quadtree models run through the console program on GPU hardware with the stand-in CUDA
// driver bound (the test-only setting KIVRAN_CUDA_DRIVER): the solver library then runs
// every stage as a kernel of its device-code module (the host build of the same kernels,
// which the stand-in runs), and the run must end where the CPU run ends, step for step and
// value for value.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The stand-in driver of the console program's build.
fs::path stand_in_driver() {
  return fs::path(KIVRAN_PROGRAM).parent_path().parent_path() / "platform_layers" / "cuda" /
         "libkivran_cuda_stand_in.so";
}

// Runs a control file of a model in a folder of its own under the test's folder.
ModelRun run_in(const fs::path& scratch, const std::string& model, const std::string& folder, const std::string& kcf,
                const std::string& driver) {
  const fs::path dir = scratch / folder / model;
  fs::create_directories(dir.parent_path());
  fs::copy(data_dir() / model, dir, fs::copy_options::recursive);
  std::string env = "XDG_DATA_HOME='" + (scratch / "user_data").string() + "'";
  if (!driver.empty()) env += " KIVRAN_CUDA_DRIVER='" + driver + "'";
  return run_model_in(dir, kcf, "-b -nmb", env);
}

// The rows of a result table from its second line on, from their second field on (the
// first names the run's files).
std::vector<std::string> rows_of(const ModelRun& r, const std::string& file) {
  std::vector<std::string> rows;
  const std::vector<std::string> lines = r.lines(file);
  for (std::size_t k = 1; k < lines.size(); ++k)
    rows.push_back(lines[k].substr(std::min(lines[k].find(','), lines[k].size())));
  return rows;
}

// Quadtree models, each run on CPU hardware and on a stand-in device: the sloping channel (a
// level boundary, plot-output and reporting locations, a maximum field and its time), the
// floodplain (an inflow hydrograph over its region, mixing-length viscosity, the mass
// balance account; and with a hazard category mapped and tracked), the creek whose banks
// exchange with its 1D channels through HX cells, and the creek whose pit and 1D network
// are linked to the mesh. Every result table and map of the CPU run has its twin from the
// device run, the same to the last digit.
struct GpuCase {
  const char *model, *cpu, *gpu, *name;
  int files;  // result tables and maps the CPU run writes, counted from its folder
};
const GpuCase kGpuCases[] = {{"qt_po", "po.kcf", "po_gpu.kcf", "po", 29},
                             {"qt_floodplain", "short.kcf", "short_gpu.kcf", "short", 6},
                             {"qt_floodplain", "hazard.kcf", "hazard_gpu.kcf", "hazard", 15},
                             {"one_d_creek", "model/low_qt.kcf", "model/low_qt_gpu.kcf", "low_qt", 27},
                             {"qt_links", "links.kcf", "links_gpu.kcf", "links", 37}};

class QtGpu : public ::testing::TestWithParam<GpuCase> {};

TEST_P(QtGpu, AStandInDeviceRunEndsWithTheCpuRunsResults) {
  const GpuCase& c = GetParam();
  ASSERT_TRUE(fs::exists(stand_in_driver())) << stand_in_driver();
  const fs::path scratch = scratch_dir();
  const std::string folder = std::string(c.model) + "_" + c.name;
  const ModelRun cpu = run_in(scratch, c.model, folder + "_cpu", c.cpu, "");
  ASSERT_TRUE(finished_clean(cpu));
  const ModelRun gpu = run_in(scratch, c.model, folder + "_gpu", c.gpu, stand_in_driver().string());
  ASSERT_TRUE(finished_clean(gpu));
  // The run took the device branch: the device listed, the module loaded, no driver error.
  EXPECT_NE(gpu.console.find("VELIX: Hardware option = GPU"), std::string::npos);
  EXPECT_NE(gpu.console.find("VELIX: Requested device 2 found in available device list"), std::string::npos);
  EXPECT_NE(gpu.console.find(std::string("VELIX: Loading module ORTIS_kernels_n") + kModelPrecision + ".ptx ..."),
            std::string::npos);
  EXPECT_EQ(gpu.console.find("CUDA Driver API error"), std::string::npos);
  EXPECT_NE(cpu.console.find("VELIX: Hardware option = CPU"), std::string::npos);
  // The same steps.
  const std::string steps = line_starting(cpu.console_lines(), "Run Finished ..... Steps completed: ");
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(steps, line_starting(gpu.console_lines(), "Run Finished ..... Steps completed: "));
  // Every result table (rows from the second line, fields from the second, as the first
  // names the run) and every map of the run, beside the control file or below it; the
  // check files and the model's own reference files are inputs read back, not results.
  const std::string prefix = std::string(c.name) + "_", gpuPrefix = std::string(c.name) + "_gpu_";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cpu.dir)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), cpu.dir);
    const std::string name = rel.filename().string(), top = rel.begin()->string();
    const std::string ext = rel.extension().string();
    if ((ext != ".csv" && ext != ".asc") || name.rfind(prefix, 0) != 0 || name.rfind(gpuPrefix, 0) == 0 ||
        name.find("_messages") != std::string::npos || name.find("_check") != std::string::npos ||
        top == "expected")
      continue;
    const std::string other = (rel.parent_path() / (gpuPrefix + name.substr(prefix.size()))).string();
    SCOPED_TRACE(rel.string());
    ASSERT_TRUE(gpu.has(other));
    if (ext == ".asc")
      EXPECT_TRUE(cpu.text(rel.string()) == gpu.text(other));
    else
      EXPECT_EQ(rows_of(cpu, rel.string()), rows_of(gpu, other));
    ++files;
  }
  EXPECT_EQ(files, c.files);
  // The channel's plot output at every 300 s of its hour.
  if (std::string(c.name) == "po") EXPECT_EQ(rows_of(cpu, "po_PO.csv").size(), 14u);
}

INSTANTIATE_TEST_SUITE_P(Models, QtGpu, ::testing::ValuesIn(kGpuCases),
                         [](const ::testing::TestParamInfo<GpuCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
