// Grid-solver models of tests/models run through the console program on GPU hardware, with
// the stand-in driver bound by the test setting (KIVRAN_CUDA_DRIVER and the stand-in's
// devices from KIVRAN_CUDA_STAND_IN_DEVICES): on two and three devices, halo rows copied
// between the devices directly (peer access) and through the host, every result a
// modeller reads (tables, maps, mass balance, plot output, check files, 1D results, NetCDF
// and XMDF as their readers show them) is the CPU run's, byte for byte. Each run is made in
// the same folder as the CPU run, so the files name the same paths, and each meets the
// folder as the CPU run met it: the model's own files, an hour old, and none of the files
// an earlier run wrote. A cache a run writes (of a grid, a TIN or a 1D csv table) is thus
// newer than its source whenever the run is made, and read by the run's later reads alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

std::string stand_in(const fs::path& dir) {
  return "KIVRAN_CUDA_DRIVER='" + std::string(KIVRAN_CUDA_STAND_IN) + "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5,7.5,7.5 " +
         "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "'";
}

// What an outside reader prints of a file, run in the model's folder on its relative path.
std::string reader_dump(const fs::path& dir, const std::string& tool, const std::string& rel) {
  const std::string cmd = "cd '" + dir.string() + "' && " + tool + " '" + rel + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The run's logs and timings, which name the hardware and the clock: not results.
bool run_log(const std::string& rel) {
  const std::string name = fs::path(rel).filename().string(), ext = fs::path(rel).extension().string();
  return ext == ".klf" || ext == ".ksf" || name == "_ KIVRAN Simulations.log" ||
         (name.size() > 10 && name.substr(name.size() - 10) == "_stats.txt");
}

// Every result file of the model's folder that was not there before the run, by its
// relative path: bytes, or for NetCDF and XMDF what ncdump and h5dump read from them (the
// HDF5 library stamps the XMDF file with the time it was written).
using Results = std::map<std::string, std::string>;
Results results_of(const fs::path& dir, const std::vector<std::string>& inputs) {
  Results out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), dir).string();
    if (std::find(inputs.begin(), inputs.end(), rel) != inputs.end() || run_log(rel)) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".nc")
      out[rel] = reader_dump(dir, "ncdump", rel);
    else if (ext == ".xmdf")
      out[rel] = reader_dump(dir, "h5dump", rel);
    else
      out[rel] = read_text(entry.path());
  }
  return out;
}

void remove_results(const fs::path& dir, const std::vector<std::string>& inputs) {
  std::vector<fs::path> made;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() &&
        std::find(inputs.begin(), inputs.end(), fs::relative(entry.path(), dir).string()) == inputs.end())
      made.push_back(entry.path());
  for (const fs::path& f : made) fs::remove(f);
}

// A model's copy in the given folder; its files, listed into inputs, are not results. The
// copies are dated an hour back: a cache written in the CPU run, made at once, must be as
// current against its source as one written in a device run made seconds later.
void copy_model(const fs::path& dir, const std::string& model, std::vector<std::string>& inputs) {
  fs::create_directories(dir.parent_path());
  fs::copy(data_dir() / model, dir, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) {
      inputs.push_back(fs::relative(entry.path(), dir).string());
      fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(1));
    }
}

// The control file with its hardware line replaced and the case's lines added.
void write_control(const fs::path& file, const std::string& original, const std::string& hardware,
                   const std::string& extra) {
  std::string text = original;
  const std::string cpu = "Hardware == CPU\n";
  const std::size_t at = text.find(cpu);
  ASSERT_NE(at, std::string::npos) << file;
  text.replace(at, cpu.size(), hardware);
  write_text(file, text + extra);
}

// The device-code module of the build's precision.
std::string module_file() { return sizeof(kivran::real) == 8 ? "kernels_nDP.ptx" : "kernels_nSP.ptx"; }

// A run that ended as a clean run does (the 1D network's checks may name the ERROR a
// check could be made into).
::testing::AssertionResult finished(const ModelRun& r) {
  if (r.status == 0 && !line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit status " << r.status << "\n" << r.console;
}

std::vector<std::string> velix_log(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 10 && name.substr(name.size() - 10) == ".velix.klf") return read_lines(entry.path());
  }
  return {};
}

// A model, its control file (below the model's folder), lines added to the copy of the
// control file, a line of another of its files replaced in the copy, the count of result
// files its CPU run writes (the caches of its 1D csv tables among them), and the most
// slabs its grid gives (a slab needs four rows of its own; the library warns and takes
// fewer slabs than devices for a narrower grid).
struct DeviceCase {
  const char *name, *model, *control, *extra;
  const char *editFile, *editFrom, *editTo;
  int files, slabs;
};

// Together: rainfall from a graph on every cell with a source-area inflow, level and
// stage-discharge boundaries and plot output, under each of the three temporal schemes;
// gridded rainfall; Horton and initial/continuing-loss soils (depth, cumulative
// infiltration, infiltration rate and source maps), on cells of 25 m in place of 100 m so
// that the basin spans three slabs; a culvert of the 1D network linked through SX cells,
// alone, with a virtual pipe, and with variable Z over its pond; virtual pipes between
// basins; a creek whose banks exchange with its 1D channels through HX cells; a 1D control
// structure on a well curve; variable form loss; variable Z of a trench; evaluation
// groups; maxima, hazard maps and the times above two depths, written as ASCII grids,
// NetCDF and XMDF; sub-grid sampling from a TIN (method B) and of a wall (method C); wind
// stress; a drain whose SC line hands its water to a 1D node.
const DeviceCase kCases[] = {
    {"rain_graph", "grid_solver", "model.kcf", "", nullptr, nullptr, nullptr, 65, 2},
    {"scheme_1", "grid_solver", "model.kcf", "Temporal Scheme == 1\n", nullptr, nullptr, nullptr, 65, 2},
    {"scheme_2", "grid_solver", "model.kcf", "Temporal Scheme == 2\n", nullptr, nullptr, nullptr, 65, 2},
    {"gridded_rain", "velix_grid_rain", "model.kcf", "", nullptr, nullptr, nullptr, 16, 3},
    {"horton_soil", "soil_maps", "velix_horton.kcf", "", "basin.kgc", "Cell Size == 100", "Cell Size == 25", 33, 3},
    {"loss_soil", "soil_maps", "velix_loss.kcf", "", "basin.kgc", "Cell Size == 100", "Cell Size == 25", 33, 3},
    {"sx_culvert", "velix_culvert", "grid.kcf", "", nullptr, nullptr, nullptr, 51, 3},
    {"sx_culvert_virtual_pipe", "velix_culvert", "vp_grid.kcf", "", nullptr, nullptr, nullptr, 51, 3},
    {"sx_culvert_variable_z", "velix_culvert", "vz_grid.kcf", "", nullptr, nullptr, nullptr, 56, 3},
    {"virtual_pipes", "velix_virtual_pipe", "grid.kcf", "", nullptr, nullptr, nullptr, 49, 3},
    {"hx_creek", "one_d_creek", "model/low_grid.kcf", "", nullptr, nullptr, nullptr, 58, 3},
    {"well_curve", "one_d_controls", "model/well_curve_grid.kcf", "", nullptr, nullptr, nullptr, 97, 2},
    {"form_loss", "velix_form_loss", "model.kcf", "", nullptr, nullptr, nullptr, 22, 3},
    {"variable_z", "velix_vz_width", "model.kcf", "", nullptr, nullptr, nullptr, 23, 2},
    {"evaluation_groups", "velix_sloping_bed", "groups_grid.kcf", "", nullptr, nullptr, nullptr, 29, 3},
    {"maxima_hazard", "breach", "breach.kcf",
     "Map Output Data Types == h d V Z0 ZUK0\nTime Output Cutoff Depth == 0.05 0.2\n", nullptr, nullptr, nullptr,
     73, 3},
    {"sub_grid_tin", "sgs_channel", "tin_b.kcf", "", nullptr, nullptr, nullptr, 47, 3},
    {"sub_grid_wall", "sgs_wall", "wall.kcf", "", nullptr, nullptr, nullptr, 30, 2},
    {"wind_stress", "wind_setup", "stress_grid.kcf", "", nullptr, nullptr, nullptr, 18, 3},
    {"drain_to_node", "sd_links", "node_grid.kcf", "", nullptr, nullptr, nullptr, 55, 2},
};

class VelixGpuModels : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(VelixGpuModels, TwoAndThreeDevicesWithAndWithoutPeerAccessWriteTheCpuRunsResults) {
  const DeviceCase& c = GetParam();
  const fs::path dir = scratch_dir() / c.name / c.model;
  std::vector<std::string> inputs;
  copy_model(dir, c.model, inputs);
  if (c.editFile) {
    std::string text = read_text(dir / c.editFile);
    const std::size_t at = text.find(c.editFrom);
    ASSERT_NE(at, std::string::npos) << c.editFile;
    write_text(dir / c.editFile, text.replace(at, std::string(c.editFrom).size(), c.editTo));
  }
  const fs::path control = dir / c.control;
  const fs::path runDir = control.parent_path();
  const std::string original = read_text(control), kcf = control.filename().string();

  write_control(control, original, "Hardware == CPU\n", c.extra);
  const ModelRun cpuRun = run_model_in(runDir, kcf, "-b -nmb", stand_in(dir));
  ASSERT_TRUE(finished(cpuRun));
  const Results cpu = results_of(dir, inputs);
  EXPECT_EQ(static_cast<int>(cpu.size()), c.files);
  const std::string module = module_file();

  struct Devices {
    const char* ids;
    bool peer;
  };
  for (const Devices d : {Devices{"0 1", true}, Devices{"0 1", false}, Devices{"0 1 2", true}, Devices{"0 1 2", false}}) {
    const std::string label = std::string(d.ids) + (d.peer ? " peer" : " host");
    SCOPED_TRACE(label);
    remove_results(dir, inputs);
    write_control(control, original,
                  "Hardware == GPU\nGPU Device IDs == " + std::string(d.ids) + "\n" +
                      (d.peer ? "" : "GPU Peer to Peer Access == DISABLED\n"),
                  c.extra);
    const ModelRun r = run_model_in(runDir, kcf, "-b -nmb", stand_in(dir));
    ASSERT_TRUE(finished(r));
    EXPECT_EQ(line_starting(cpuRun.console_lines(), "Run Finished ..... Steps completed: "),
              line_starting(r.console_lines(), "Run Finished ..... Steps completed: "));
    // The run went through the devices: a module and context a device, the halo rows
    // moved as asked, none of the host threads' allocations.
    const std::vector<std::string> log = velix_log(dir);
    const int slabs = std::min(static_cast<int>((std::string(d.ids).size() + 1) / 2), c.slabs);
    for (int k = 0; k <= slabs; ++k)
      EXPECT_EQ(line_starting(log, "Loading module " + module + " for thread " + std::to_string(k) + " ...") != "",
                k < slabs)
          << k;
    EXPECT_EQ(line_starting(log, "peer to peer access estabilished") != "", d.peer);
    EXPECT_EQ(line_starting(log, "    allocating GPU synchronisation buffers") != "", !d.peer);
    EXPECT_EQ(line_starting(log, "Beginning CPU memory allocations"), "");
    const Results gpu = results_of(dir, inputs);
    for (const auto& [rel, text] : cpu) {
      const auto it = gpu.find(rel);
      if (it == gpu.end()) {
        ADD_FAILURE() << rel << " not written";
        continue;
      }
      EXPECT_TRUE(it->second == text) << rel;
    }
    for (const auto& [rel, text] : gpu) EXPECT_TRUE(cpu.count(rel)) << rel << " written by the device run only";
  }
}

INSTANTIATE_TEST_SUITE_P(Models, VelixGpuModels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

// The run that writes its restart file at 2.5 h and the run continued from that file to
// 5 h, both on three devices: the restart files, the continued run's results and its own
// restart file are the CPU runs', byte for byte.
TEST(VelixGpuRestart, ARunContinuedOnThreeDevicesFromTheirRestartFileWritesTheCpuRunsResults) {
  const fs::path dir = scratch_dir() / "velix_restart";
  std::vector<std::string> inputs;
  copy_model(dir, "velix_restart", inputs);
  const std::string full = read_text(dir / "full.kcf"), continued = read_text(dir / "continued.kcf");
  auto run_both = [&](const std::string& hardware) {
    write_control(dir / "full.kcf", full, hardware, "");
    write_control(dir / "continued.kcf", continued, hardware, "");
    for (const char* kcf : {"full.kcf", "continued.kcf"}) {
      const ModelRun r = run_model_in(dir, kcf, "-b -nmb", stand_in(dir));
      EXPECT_TRUE(finished(r)) << kcf;
    }
    return results_of(dir, inputs);
  };
  const Results cpu = run_both("Hardware == CPU\n");
  ASSERT_TRUE(cpu.count("krf/full_002_30_00.krf"));
  ASSERT_TRUE(cpu.count("krf/continued_005_00_00.krf"));
  remove_results(dir, inputs);
  const Results gpu = run_both("Hardware == GPU\nGPU Device IDs == 0 1 2\n");
  const std::string third = "Loading module " + module_file() + " for thread 2 ...";
  EXPECT_EQ(line_starting(velix_log(dir), third), third);
  ASSERT_EQ(gpu.size(), cpu.size());
  for (const auto& [rel, text] : cpu) {
    const auto it = gpu.find(rel);
    ASSERT_NE(it, gpu.end()) << rel;
    EXPECT_TRUE(it->second == text) << rel;
  }
}

// A run on devices that stops at an input error (its restart file is missing) ends as the
// CPU run ends: the same numbered error, the same exit status, and no crash as the program
// exits with the model's device memory still held.
TEST(VelixGpuRestart, AMissingRestartFileEndsTheDeviceRunAsItEndsTheCpuRun) {
  const fs::path dir = scratch_dir() / "velix_restart";
  std::vector<std::string> inputs;
  copy_model(dir, "velix_restart", inputs);
  const std::string continued = read_text(dir / "continued.kcf");
  const std::string error = "ERROR 2671 - Failed to initialise VELIX restart file: ";
  write_control(dir / "continued.kcf", continued, "Hardware == CPU\n", "");
  const ModelRun cpu = run_model_in(dir, "continued.kcf", "-b -nmb", stand_in(dir));
  ASSERT_NE(cpu.status, 0);
  ASSERT_NE(cpu.console.find(error), std::string::npos) << cpu.console;
  for (const char* ids : {"0", "0 1", "0 1 2"}) {
    write_control(dir / "continued.kcf", continued, "Hardware == GPU\nGPU Device IDs == " + std::string(ids) + "\n",
                  "");
    const ModelRun gpu = run_model_in(dir, "continued.kcf", "-b -nmb", stand_in(dir));
    EXPECT_EQ(gpu.status, cpu.status) << ids << "\n" << gpu.console;
    EXPECT_NE(gpu.console.find(error), std::string::npos) << ids;
    EXPECT_EQ(gpu.console.find("malloc"), std::string::npos) << ids << "\n" << gpu.console;
  }
}

}  // namespace
}  // namespace kivran::testing
