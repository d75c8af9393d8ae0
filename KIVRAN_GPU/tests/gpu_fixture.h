#pragma once
// What the GPU library tests share: the calls as the engine makes them, a 12 by 9 model
// (12 cells per row, 9 rows) with valid options, and its log read back line by line.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cuda_driver.h"
#include "gpu_state.h"
#include "kivran/real.h"
#include "kivran_testing.h"
#include "stand_in_cuda.h"

using kivran::real;
using I = std::int32_t;

extern "C" {
void gpuSetLogFilename(const char*, std::size_t);
void gpuDLLVersion(I*, I*, I*);
void gpuCheckGPUs(I*);
void gpuSetHardware(I*, I*, I*, I*);
void gpuInitialiseModel(I*, real*, I*);
void gpuFinalise();
void gpuSetzhuv(real*, real*, real*, real*, I*);
void gpuSetActiveLayer(I*, I*);
void gpuSetMaterialIdLayer(I*, I*);
void gpuSetSoilIdLayer(I*, I*);
void gpuAddMaterialType(real*, real*, real*, real*, real*, real*, I*);
void gpuAddSoilType(I*, real*, I*);
void gpuSetManningsNLayer(real*, I*);
void gpuSetStorageReductionFactor(real*, I*);
void gpuSetSoilCapacity(real*, I*);
void gpuSetGriddedRainfall(real*, I*);
void gpuAddHydrograph(I*, I*, I*, real*, real*, I*, I*, real*, I*);
void gpuAddBoundaryLevelgraph(I*, I*, I*, real*, real*, I*, I*, real*, I*);
void gpuAddHydrographMap(I*, I*);
void gpuAddHydrographWeights(real*, I*);
void gpuSetStreamOrder(I*, I*);
void gpuSetFlowConstrictionFactors(real*, real*, I*);
void gpuSetFormLossCoeff(real*, I*);
void gpuSetUVFormLossCoeff(real*, real*, I*);
void gpuAddVarFormLossCoeff(I*, I*, I*, I*, real*, real*, real*, I*);
void gpuAddVarZ(I*, I*, I*, I*, real*, real*, I*);
void gpuAddPlotOutput(I*, I*, I*, I*, I*);
void gpuAddEvaluationGroup(I*, I*, I*, I*, I*, I*);
void gpuPreRun(real*, I*);
}

namespace gpu_test {

namespace fs = std::filesystem;
namespace kg = kivran::gpu;

constexpr bool kDouble = KIVRAN_DOUBLE != 0;
constexpr int kNy = 12, kNx = 9, kCells = kNy * kNx;

// The two option arrays of a valid model on CPU hardware.
struct Options {
  std::array<I, 23> i{};
  std::array<real, 14> r{};
  Options(I ny = kNy, I nx = kNx) {
    i[1] = 0, i[2] = ny, i[3] = nx, i[4] = 3, i[5] = 1, i[6] = 0, i[7] = 0, i[8] = 1;
    r = {real(0.001), 0, 0, 5, 5, 0, real(0.5), real(0.8), 10, real(0.05), 0, 60, 0, 0};
  }
};

inline std::size_t cell(int row, int position) { return static_cast<std::size_t>(row * kNy + position); }
inline bool interior(int row, int position) { return row >= 2 && row < kNx - 2 && position >= 2 && position < kNy - 2; }

class GpuTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = kivran::testing::scratch_dir();
    log = dir / "m.gpu.klf";
    const std::string name = log.string();
    gpuSetLogFilename(name.data(), name.size());
    // No real driver is asked: the device list comes from the stand-in, with no devices
    // unless a test sets them.
    ASSERT_TRUE(kivran::cuda::Driver::instance().bind(GPU_STAND_IN_DRIVER));
    driver.reset();
    no_devices();
    mark();
  }
  void TearDown() override {
    gpuFinalise();
    driver.reset();
    kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  }
  void no_devices() { driver.devices(0, nullptr, nullptr, nullptr); }
  void devices(const std::vector<int>& major, const std::vector<int>& minor) {
    driver.devices(static_cast<int>(major.size()), major.data(), minor.data(), nullptr);
  }
  I check_gpus() {
    I n = -1;
    gpuCheckGPUs(&n);
    return n;
  }
  I hardware(I option, std::vector<I> ids = {}) {
    I n = static_cast<I>(ids.size()), err = -1;
    ids.push_back(0);
    gpuSetHardware(&option, &n, ids.data(), &err);
    return err;
  }
  I initialise(Options o = Options{}) {
    I err = -1;
    gpuInitialiseModel(o.i.data(), o.r.data(), &err);
    return err;
  }
  // A model on CPU hardware with the options given; the log emptied of its lines so far.
  I cpu_model(Options o = Options{}) {
    EXPECT_EQ(hardware(1), 0);
    const I err = initialise(o);
    mark();
    return err;
  }
  // The log's lines from the last mark on.
  std::vector<std::string> lines() {
    std::vector<std::string> all = kivran::testing::read_lines(log);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(marked, all.size())), all.end()};
  }
  void mark() { marked = kivran::testing::read_lines(log).size(); }
  bool logged(const std::string& line) {
    const auto l = lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  std::string text() {
    std::string t;
    for (const auto& l : lines()) t += l + "\n";
    return t;
  }
  kg::GpuModelState& state() { return kg::gpu_state(); }

  fs::path dir, log;
  std::size_t marked = 0;
  kivran::cuda::StandIn driver{GPU_STAND_IN_DRIVER};
};

template <class T>
std::vector<T> layer(T value) {
  return std::vector<T>(kCells, value);
}

}  // namespace gpu_test
