// Quadtree models run through the console program on GPU hardware with the stand-in CUDA
// driver bound (the test-only setting KIVRAN_CUDA_DRIVER): the solver library then runs
// every stage as a kernel of its device-code module (the host build of the same kernels,
// which the stand-in runs), and the run must end where the CPU run ends, step for step and
// value for value.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// Three quadtree models, each run on CPU hardware and on a stand-in device: the sloping
// channel (a level boundary, plot-output and reporting locations, a maximum field and its
// time), the floodplain (an inflow hydrograph over its region, mixing-length viscosity, the
// mass balance account) and the creek whose banks exchange with its 1D channels through HX
// cells.
TEST(QtGpu, AStandInDeviceRunEndsWithTheCpuRunsResults) {
  struct Case {
    const char *model, *cpu, *gpu, *name, *results;
    std::vector<std::string> tables;  // result tables, by the CPU run's names
    int maps;
    std::size_t rows;  // of the first table
  };
  const Case cases[] = {
      {"qt_po", "po.kcf", "po_gpu.kcf", "po", "", {"po_PO.csv"}, 17, 14},
      {"qt_floodplain", "short.kcf", "short_gpu.kcf", "short", "", {"short_MB.csv", "short_MB_VELIX.csv"}, 3, 4},
      {"one_d_creek",
       "model/low_qt.kcf",
       "model/low_qt_gpu.kcf",
       "low_qt",
       "model/results/",
       {"low_qt_MB.csv", "low_qt_MB_VELIX.csv", "low_qt_1d_MB.csv", "plot/csv/low_qt_1d_H.csv"},
       9,
       61}};
  ASSERT_TRUE(fs::exists(stand_in_driver())) << stand_in_driver();
  const fs::path scratch = scratch_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const ModelRun cpu = run_in(scratch, c.model, "cpu", c.cpu, "");
    ASSERT_TRUE(finished_clean(cpu));
    const ModelRun gpu = run_in(scratch, c.model, "gpu", c.gpu, stand_in_driver().string());
    ASSERT_TRUE(finished_clean(gpu));
    // The run took the device branch: the device listed, the module loaded, no driver error.
    EXPECT_NE(gpu.console.find("VELIX: Hardware option = GPU"), std::string::npos);
    EXPECT_NE(gpu.console.find("VELIX: Requested device 2 found in available device list"), std::string::npos);
    EXPECT_NE(gpu.console.find(std::string("VELIX: Loading module ORTIS_kernels_n") + kModelPrecision + ".ptx ..."),
              std::string::npos);
    EXPECT_EQ(gpu.console.find("CUDA Driver API error"), std::string::npos);
    EXPECT_NE(cpu.console.find("VELIX: Hardware option = CPU"), std::string::npos);
    // The same steps, and every result row and map the same to the last digit.
    const std::string steps = line_starting(cpu.console_lines(), "Run Finished ..... Steps completed: ");
    EXPECT_FALSE(steps.empty());
    EXPECT_EQ(steps, line_starting(gpu.console_lines(), "Run Finished ..... Steps completed: "));
    const std::string prefix = std::string(c.name) + "_", gpuPrefix = std::string(c.name) + "_gpu_";
    const std::string results = c.results;
    // A table's or map's name in the GPU run's results.
    auto gpu_name = [&](const std::string& file) {
      const std::size_t at = file.rfind(prefix);
      return file.substr(0, at) + gpuPrefix + file.substr(at + prefix.size());
    };
    for (const std::string& table : c.tables) {
      SCOPED_TRACE(table);
      const std::vector<std::string> a = rows_of(cpu, results + table), b = rows_of(gpu, results + gpu_name(table));
      if (&table == &c.tables.front()) EXPECT_EQ(a.size(), c.rows);
      EXPECT_EQ(a, b);
    }
    int maps = 0;
    for (const auto& entry : fs::directory_iterator(cpu.file(results + "grids"))) {
      const std::string name = entry.path().filename().string();
      // The run's own maps (the folder may hold others).
      if (entry.path().extension() != ".asc" || name.rfind(prefix, 0) != 0 || name.rfind(gpuPrefix, 0) == 0) continue;
      SCOPED_TRACE(name);
      const std::string other = results + "grids/" + gpu_name(name);
      ASSERT_TRUE(gpu.has(other));
      EXPECT_TRUE(cpu.text(results + "grids/" + name) == gpu.text(other));
      ++maps;
    }
    EXPECT_EQ(maps, c.maps);
  }
}

}  // namespace
}  // namespace kivran::testing
