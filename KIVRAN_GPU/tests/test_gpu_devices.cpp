// Models on GPU hardware, on stand-in devices that run the host build of the library's
// device code: the same model through the exports on one, two and three devices keeps the
// CPU path's state bits at every step, for each temporal scheme and spatial order; the
// launches' geometry; each slab's fields on its own device; and the set-up's refusals, each
// leaving no context or device memory behind.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gpu_fixture.h"
#include "gpu_device.h"
#include "gpu_model.h"

extern "C" {
void gpuRunModel(real*, real*, real*, real*, I*);
void gpuPullzhuv(real*, real*, real*, real*);
void gpuGetMaximums(real*, real*, real*, real*);
void gpuGetHazardMaximums(real*, real*, real*);
void gpuGetHazardExceedance(I*, real*, real*);
void gpuHazardUserSpecifiedDepthThresholds(real*, I*);
void gpuPullciscir(real*, real*, real*);
void gpuAddExternalSources(I*, I*, I*, I*);
void gpuPushExternalSourcesQ(real*);
void gpuSaveRestartFile(const char*, I*, std::size_t);
void gpuLoadRestartFile(const char*, std::uint32_t*, std::uint32_t*, real*, real*, I*, std::size_t);
}

namespace gpu_test {
namespace {

// 21 positions (padded to 32) by 17 rows of 4 m: a dam break down a tilted, bumpy bed, a
// wall of inactive cells across the seam rows, a water-level boundary (graph 1) on the last
// owned row and a slope boundary (graph 2) along the last position, steady rain, one
// material. Three slabs own rows 2-6, 7-11 and 12-14; two own 2-8 and 9-14.
constexpr int kY = 21, kX = 17, kPoints = 8, kTimes = 5;
constexpr real kDt = real(0.1);

struct Outcome {
  std::vector<std::vector<real>> steps;  // z h u v after every step
  std::vector<real> maxima, plot, infiltration;
  real target = 0;
};

struct Case {
  int scheme, order;
  bool adaptive;
  // Every source besides the rain: infiltration (Horton, an initial loss, a soil capacity),
  // gridded rain, an area inflow spread by depth over its cells, external sources on the
  // seam rows, cell area and face width layers with variable constrictions across the seams,
  // two moving bed levels and an evaluation group.
  bool sources = false;
};

class GpuDevices : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_EQ(driver.host_kernels(GPU_HOST_KERNELS), 0);
  }
  std::size_t at(int row, int pos) const { return static_cast<std::size_t>(row * kY + pos); }

  Options options(const Case& c) const {
    Options o(kY, kX);
    o.i[5] = c.scheme, o.i[8] = c.order, o.i[10] = c.adaptive ? 1 : 0, o.i[7] = 10;
    o.i[9] = 1;   // NaN counts
    o.i[11] = 1;  // maxima
    o.i[19] = 2;  // hazard with its speed and depth
    o.i[20] = 1;  // one depth threshold
    o.i[22] = kTimes;
    o.r[1] = real(0.25), o.r[2] = real(0.01);  // eddy viscosity
    o.r[3] = 4, o.r[4] = 4, o.r[6] = kDt, o.r[7] = real(0.6), o.r[8] = real(20);
    o.r[10] = real(0.2), o.r[11] = real(0.4);
    if (c.sources) o.i[12] = 1, o.i[13] = 1, o.i[14] = 1, o.i[17] = 1;
    return o;
  }

  // The model built through the exports on hardware 1 (CPU) or on the stand-in's devices.
  void build(const Case& c, const std::vector<I>& devices, real start = 0, int plotTimes = kTimes) {
    if (devices.empty()) {
      ASSERT_EQ(hardware(1), 0);
    } else {
      ASSERT_EQ(hardware(2, devices), 0) << text();
    }
    Options o = options(c);
    o.r[5] = start, o.r[10] = std::max(o.r[10], start), o.i[22] = plotTimes;
    ASSERT_EQ(initialise(o), 0) << text();
    I err = -1, ht = 1, hq = 2, lin = 2, two = 2, none = -1, dir = 0;
    real t[2] = {0, real(1e6)}, level[2] = {real(0.9), real(0.9)}, slope[2] = {real(0.02), real(0.02)}, f = 0;
    gpuAddBoundaryLevelgraph(&ht, &lin, &two, t, level, &none, &dir, &f, &err);
    ASSERT_EQ(err, 0) << text();
    gpuAddBoundaryLevelgraph(&hq, &lin, &two, t, slope, &none, &dir, &f, &err);
    ASSERT_EQ(err, 0) << text();
    I rain = 11;
    real q[2] = {real(50.0 / 3.6e6), real(50.0 / 3.6e6)};
    gpuAddHydrograph(&rain, &lin, &two, t, q, &none, &dir, &f, &err);
    ASSERT_EQ(err, 0) << text();
    if (c.sources) {
      I area = 34;
      real inflow[2] = {real(0.5), real(2)};
      gpuAddHydrograph(&area, &lin, &two, t, inflow, &none, &dir, &f, &err);
      ASSERT_EQ(err, 0) << text();
      std::vector<I> map(kY * kX, 1);
      for (int r = 9; r < kX; ++r)
        for (int p = 0; p < 8; ++p) map[at(r, p)] = 2;
      gpuAddHydrographMap(map.data(), &err);
      ASSERT_EQ(err, 0) << text();
    }
    std::vector<I> codes(kY * kX, 0);
    for (int r : {6, 7, 8}) codes[at(r, 14)] = 255;
    for (int p = 5; p <= 9; ++p) codes[at(kX - 3, p)] = 1;
    for (int r = 9; r <= 12; ++r) codes[at(r, kY - 3)] = 2;
    gpuSetActiveLayer(codes.data(), &err);
    ASSERT_EQ(err, 0) << text();
    real fi = 0, n = real(0.03), ks = 0, kappa = 0, hTable[8] = {}, nTable[8] = {};
    gpuAddMaterialType(&fi, &n, &ks, &kappa, hTable, nTable, &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<I> ids(kY * kX, 1);
    gpuSetMaterialIdLayer(ids.data(), &err);
    ASSERT_EQ(err, 0) << text();
    if (c.sources) add_sources();
    real threshold = real(0.05);
    gpuHazardUserSpecifiedDepthThresholds(&threshold, &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<real> z(kY * kX), h(kY * kX), u(kY * kX, 0), v(kY * kX, 0);
    for (int r = 0; r < kX; ++r)
      for (int p = 0; p < kY; ++p) {
        const std::size_t k = at(r, p);
        z[k] = real(0.03 * r + 0.15 * std::sin(0.7 * p) * std::cos(0.4 * r));
        h[k] = r < 8 ? real(1.4) - z[k] : real(0.0005);
        if (r < 8 && p > 10) u[k] = real(0.2), v[k] = real(-0.1);
      }
    gpuSetzhuv(z.data(), h.data(), u.data(), v.data(), &err);
    ASSERT_EQ(err, 0) << text();
    // Points on the rows either side of each seam: each reported once, by its owner.
    I np = kPoints, columns[kPoints] = {5, 10, 5, 10, 12, 12, 8, 8}, rows[kPoints] = {6, 7, 8, 9, 11, 12, 6, 12},
      types[kPoints] = {10, 20, 31, 32, 23, 24, 25, 31};
    gpuAddPlotOutput(&np, columns, rows, types, &err);
    ASSERT_EQ(err, 0) << text();
    gpuPreRun(z.data(), &err);
    ASSERT_EQ(err, 0) << text();
    if (c.sources) {
      real flows[3] = {real(0.4), real(-0.05), real(0.3)};
      gpuPushExternalSourcesQ(flows);
    }
  }

  void add_sources() {
    I err = -1, horton = 2, one = 1;
    real param[8] = {real(0.004), real(4e-5), real(8e-6), real(0.002), 0, 0, 0, 0};
    gpuAddSoilType(&horton, param, &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<I> soils(kY * kX, 1);
    for (int p = 0; p < 6; ++p) soils[at(10, p)] = 0;
    gpuSetSoilIdLayer(soils.data(), &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<real> capacity(kY * kX, real(99999));
    for (int r = 4; r < 12; ++r) capacity[at(r, 6)] = real(0.006);
    gpuSetSoilCapacity(capacity.data(), &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<real> rate(kY * kX), area(kY * kX, 1), wu(kY * kX, 1), wv(kY * kX, 1);
    for (int r = 0; r < kX; ++r)
      for (int p = 0; p < kY; ++p) {
        rate[at(r, p)] = real((r + p) % 3 == 0 ? 2e-5 : -1e-6);
        if ((r * 7 + p) % 5 == 0) area[at(r, p)] = real(0.55);
        if (p == 4) wu[at(r, p)] = real(0.4);
        if (r == 7) wv[at(r, p)] = real(0.7);
      }
    gpuSetGriddedRainfall(rate.data(), &err);
    ASSERT_EQ(err, 0) << text();
    gpuSetStorageReductionFactor(area.data(), &err);
    ASSERT_EQ(err, 0) << text();
    gpuSetFlowConstrictionFactors(wu.data(), wv.data(), &err);
    ASSERT_EQ(err, 0) << text();
    // Constrictions on the rows next to every seam (1-based rows 7 to 10).
    I nfc = 4, fcRows[4] = {7, 8, 9, 10}, fcCols[4] = {11, 11, 12, 12}, fcTypes[4] = {3, 14, 13, 4};
    real depths[12] = {real(0.1), real(0.3), real(0.6), real(0.1), real(0.3), real(0.6),
                       real(0.2), real(0.4), real(0.8), real(0.05), real(0.2), real(0.5)},
         widths[12] = {real(0.3), real(0.5), real(0.8), real(0.3), real(0.5), real(0.8),
                       real(0.2), real(0.6), real(0.9), real(0.4), real(0.5), real(0.7)},
         losses[12] = {real(0.5), real(0.3), real(0.2), real(0.5), real(0.3), real(0.2),
                       real(1), real(0.5), real(0.1), real(0.2), real(0.2), real(0.2)};
    gpuAddVarFormLossCoeff(&nfc, fcRows, fcCols, fcTypes, depths, widths, losses, &err);
    ASSERT_EQ(err, 0) << text();
    // A bed lowered on a schedule in the first slab; one raised when the water at its own
    // cell, in the last slab, rises past 0.3 m above datum.
    I nz = 2, zRows[6] = {5, 0, 0, 14, 0, 0}, zCols[6] = {6, 0, 0, 10, -1, 0}, kinds[4] = {1, 1, 13, 1};
    real triggers[8] = {real(0.5), real(2), 0, 0, real(0.3), real(1.5), 0, 0},
         elevations[4] = {real(0.1), real(-0.2), real(0.4), real(0.25)};
    gpuAddVarZ(&nz, zRows, zCols, kinds, triggers, elevations, &err);
    ASSERT_EQ(err, 0) << text();
    I ns = 3, sCols[3] = {5, 15, 9}, sRows[3] = {8, 9, 13};
    gpuAddExternalSources(&ns, sCols, sRows, &err);
    ASSERT_EQ(err, 0) << text();
    I ne = 4, mode = 3, eCols[4] = {5, 6, 9, 15}, eRows[4] = {7, 8, 9, 13}, eTypes[4] = {2, 10, 31, 33};
    gpuAddEvaluationGroup(&ne, &mode, eCols, eRows, eTypes, &err);
    ASSERT_EQ(err, 0) << text();
    (void)one;
  }

  Outcome run(const Case& c, const std::vector<I>& devices, int steps) {
    Outcome out;
    build(c, devices);
    if (HasFatalFailure()) return out;
    out.plot.assign(kPoints * kTimes, real(0));
    const std::size_t n = kY * kX;
    auto pull = [&] {
      std::vector<real> s(4 * n, real(0));
      gpuPullzhuv(s.data(), s.data() + n, s.data() + 2 * n, s.data() + 3 * n);
      out.steps.push_back(std::move(s));
    };
    for (int k = 1; k <= steps; ++k) {
      // Fixed steps one call each; adaptive steps in spans of five target steps.
      real end = real(k) * (c.adaptive ? 5 * kDt : kDt), tlm = -1, target = -1;
      I err = -1;
      gpuRunModel(&end, out.plot.data(), &tlm, &target, &err);
      EXPECT_EQ(err, 0) << text();
      out.target = target;
      pull();
    }
    out.maxima.assign(9 * n, real(0));
    real* m = out.maxima.data();
    gpuGetMaximums(m, m + n, m + 2 * n, m + 3 * n);
    gpuGetHazardMaximums(m + 4 * n, m + 5 * n, m + 6 * n);
    I first = 0;
    gpuGetHazardExceedance(&first, m + 7 * n, m + 8 * n);
    if (c.sources) {
      out.infiltration.assign(3 * n, real(0));
      real* i = out.infiltration.data();
      gpuPullciscir(i, i + n, i + 2 * n);
    }
    gpuFinalise();
    return out;
  }
};

// The first step (1-based) and cell where two runs' state bits differ; 0 when none.
std::string first_difference(const Outcome& a, const Outcome& b) {
  if (a.steps.size() != b.steps.size()) return "step counts differ";
  for (std::size_t s = 0; s < a.steps.size(); ++s)
    if (std::memcmp(a.steps[s].data(), b.steps[s].data(), sizeof(real) * a.steps[s].size()) != 0)
      for (std::size_t k = 0; k < a.steps[s].size(); ++k)
        if (std::memcmp(&a.steps[s][k], &b.steps[s][k], sizeof(real)) != 0) {
          char text[160];
          std::snprintf(text, sizeof text, "step %zu, field %zu, row %zu, position %zu: %.17g against %.17g", s + 1,
                        k / (kY * kX), (k % (kY * kX)) / kY, k % kY, static_cast<double>(a.steps[s][k]),
                        static_cast<double>(b.steps[s][k]));
          return text;
        }
  return "";
}

TEST_F(GpuDevices, OneTwoAndThreeDevicesKeepTheCpuBitsAtEveryStep) {
  devices({7, 7, 7}, {5, 5, 5});
  ASSERT_EQ(check_gpus(), 3);
  const Case cases[] = {{1, 1, false},       {1, 2, false},       {2, 1, false},      {2, 2, false},
                        {4, 1, false},       {4, 2, false},       {2, 2, true},       {1, 1, false, true},
                        {2, 2, false, true}, {4, 2, false, true}, {2, 2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << ", order " << c.order
                                    << (c.adaptive ? ", adaptive" : ", fixed") << (c.sources ? ", sources" : ""));
    const int steps = c.adaptive ? 8 : 40;
    const Outcome cpu = run(c, {}, steps);
    ASSERT_FALSE(HasFatalFailure());
    // The dam break reaches the seams and the boundaries within the run.
    const std::size_t n = kY * kX;
    EXPECT_GT(cpu.steps.back()[n + at(9, 8)], real(0.01));
    if (c.sources && !c.adaptive) {
      // The moving beds have moved: one lowered to 0.1 - 0.2 by its end at 2 s, one raised
      // from 0.4 by 0.25 over 1.5 s from its trigger at the first step; water infiltrated.
      EXPECT_NEAR(static_cast<double>(cpu.steps.back()[at(4, 5)]), -0.1, 1e-6);
      EXPECT_NEAR(static_cast<double>(cpu.steps.back()[at(13, 9)]), 0.65, 1e-6);
      EXPECT_GT(*std::max_element(cpu.infiltration.begin(), cpu.infiltration.begin() + n), real(0.001));
    }
    for (const std::vector<I>& ids : {std::vector<I>{0}, std::vector<I>{0, 1}, std::vector<I>{2, 0, 1}}) {
      SCOPED_TRACE(testing::Message() << ids.size() << " devices");
      const Outcome gpu = run(c, ids, steps);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_EQ(first_difference(cpu, gpu), "");
      EXPECT_EQ(std::memcmp(cpu.maxima.data(), gpu.maxima.data(), sizeof(real) * cpu.maxima.size()), 0);
      EXPECT_EQ(cpu.plot, gpu.plot);
      EXPECT_EQ(cpu.infiltration, gpu.infiltration);
      EXPECT_EQ(cpu.target, gpu.target);
      EXPECT_EQ(driver.live_contexts(), 0);
      EXPECT_EQ(driver.live_allocations(), 0);
    }
  }
}

// A restart file written from three devices continues on the CPU, and one written on the
// CPU continues on three devices, each with the bits of the run that was not stopped.
TEST_F(GpuDevices, RestartFilesMoveBetweenDevicesAndTheCpuBitForBit) {
  devices({7, 7, 7}, {5, 5, 5});
  ASSERT_EQ(check_gpus(), 3);
  const Case c{2, 2, false};
  const std::size_t n = kY * kX;
  const std::string file = (dir / "m.rst").string();
  auto steps = [&](int from, int to, std::vector<real>* last) {
    std::vector<real> plot(kPoints * kTimes, 0);
    for (int k = from; k <= to; ++k) {
      real end = real(k) * kDt, tlm, target;
      I err = -1;
      gpuRunModel(&end, plot.data(), &tlm, &target, &err);
      ASSERT_EQ(err, 0) << text();
    }
    if (!last) return;
    last->assign(4 * n, real(0));
    gpuPullzhuv(last->data(), last->data() + n, last->data() + 2 * n, last->data() + 3 * n);
  };
  for (const std::vector<I>& writer : {std::vector<I>{0, 1, 2}, std::vector<I>{}}) {
    const std::vector<I> reader = writer.empty() ? std::vector<I>{0, 1, 2} : std::vector<I>{};
    SCOPED_TRACE(writer.empty() ? "written on the CPU" : "written on three devices");
    std::vector<real> whole, resumed;
    // No plot output times: a resumed model takes its own from its start, and a plot output
    // time off the calls' times splits a step there, so the step lengths would differ.
    build(c, writer, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    steps(1, 12, nullptr);
    I err = -1;
    gpuSaveRestartFile(file.data(), &err, file.size());
    ASSERT_EQ(err, 0) << text();
    steps(13, 25, &whole);
    gpuFinalise();
    build(c, reader, real(12) * kDt, 0);
    ASSERT_FALSE(HasFatalFailure());
    std::uint32_t ny = 0, nx = 0;
    real t = -1, dt = -1;
    gpuLoadRestartFile(file.data(), &ny, &nx, &t, &dt, &err, file.size());
    ASSERT_EQ(err, 0) << text();
    EXPECT_NEAR(static_cast<double>(t), 1.2, 1e-6);
    steps(13, 25, &resumed);
    gpuFinalise();
    EXPECT_EQ(first_difference(Outcome{{whole}, {}, {}, {}, 0}, Outcome{{resumed}, {}, {}, {}, 0}), "");
  }
}

// The module the library loads from memory: its name line, then (where the build had nvcc)
// PTX for sm_75 with an entry for every kernel the library looks up.
TEST(GpuDeviceCode, TheLibraryCarriesItsModule) {
  const std::string image = kg::kivran_gpu_module_image;
  const std::string first = std::string("// module KIVRAN_GPU_n") + (kDouble ? "DP" : "SP") + "\n";
  ASSERT_EQ(image.substr(0, first.size()), first);
#if GPU_DEVICE_CODE
  EXPECT_NE(image.find(".target sm_75"), std::string::npos);
  for (const char* kernel : {"gpu_vectorCombine1Coeff", "gpu_calcDerivsSpatial03", "gpu_evaluateModel",
                             "gpu_postProcessStep", "gpu_countFloodCells", "gpu_extractpoData"})
    EXPECT_NE(image.find(std::string(".entry ") + kernel + "("), std::string::npos) << kernel;
  EXPECT_NE(image.find(kDouble ? ".const .align 8 .f64 dc_g;" : ".const .align 4 .f32 dc_g;"), std::string::npos);
#else
  EXPECT_EQ(image, first);
#endif
}

TEST_F(GpuDevices, LaunchesCoverEachSlabIn16By16BlocksAndPointListsInOne) {
  devices({7, 7, 7}, {5, 5, 5});
  ASSERT_EQ(check_gpus(), 3);
  const Case c{2, 2, false};
  for (const std::vector<I>& ids : {std::vector<I>{0}, std::vector<I>{2, 0, 1}}) {
    build(c, ids);
    ASSERT_FALSE(HasFatalFailure());
    // Each slab's fields on its own device.
    const auto& s = state();
    for (int d = 0; d < s.nDevices; ++d)
      for (kg::Field f : {kg::fh, kg::fu, kg::fv, kg::fhDot, kg::fdataReductionBlock, kg::fpoValues})
        EXPECT_EQ(driver.allocation_device(reinterpret_cast<unsigned long long>(s.fields[d][f])), ids[d]);
    const int before = driver.launch_count();
    real end = kDt, tlm, target;
    I err = -1;
    std::vector<real> plot(kPoints * kTimes, 0);
    gpuRunModel(&end, plot.data(), &tlm, &target, &err);
    ASSERT_EQ(err, 0) << text();
    const int slabs = static_cast<int>(ids.size());
    int derivs = 0, points = 0;
    for (int k = before; k < driver.launch_count(); ++k) {
      std::string name;
      unsigned grid[3], block[3];
      ASSERT_EQ(driver.launch(k, name, grid, block), 0);
      EXPECT_EQ(std::vector<unsigned>(block, block + 3), (std::vector<unsigned>{16, 16, 1})) << name;
      const bool pointList = name == "gpu_extractpoData" || name == "gpu_calcVarFC" || name == "gpu_calcVarZ" ||
                             name == "gpu_extractPitH" || name == "gpu_calcDerivsAddPointSources" ||
                             name == "gpu_extractEvaluationGroupData";
      if (pointList) {
        ++points;
        EXPECT_EQ(std::vector<unsigned>(grid, grid + 3), (std::vector<unsigned>{1, 1, 1})) << name;
      } else {
        // 32 padded positions in two blocks; 17 rows in two (one slab), 9 and 7 in one.
        const unsigned rowBlocks = slabs == 1 ? 2u : 1u;
        EXPECT_EQ(std::vector<unsigned>(grid, grid + 3), (std::vector<unsigned>{2, rowBlocks, 1})) << name;
      }
      derivs += name == "gpu_calcDerivsSpatial03";
    }
    // Two derivative stages of the second-order scheme on every slab; the plot output due at
    // 0.2 s is not yet extracted.
    EXPECT_EQ(derivs, 2 * slabs);
    EXPECT_EQ(points, 0);
    gpuFinalise();
  }
}

TEST_F(GpuDevices, RefusedSetUpsLeaveNoContextOrDeviceMemory) {
  struct Refusal {
    const char* name;
    std::function<void(const kivran::cuda::StandIn&)> inject;
    std::vector<std::string> lines;  // the last lines of the log
    bool keepsDevices;               // the hardware choice stands (a refusal before any field)
  } refusals[] = {
      {"second device cannot be selected", [](const auto& d) { d.fail_call("cuCtxCreate_v2", 2, 101); },
       {"Selecting deviceId 1", "ERROR: Cannot select device 1 for unknown reason"}, true},
      {"device code cannot load", [](const auto& d) { d.module(0, 0); },
       {"Selecting deviceId 0", "ERROR: The device code of this library cannot be loaded on device 0 (CUDA driver error 1)"},
       false},
      {"a field cannot be had", [](const auto& d) { d.fail_allocation(5); },
       {"    allocating a, z, h, u, v ...", "ERROR: Memory allocation failure - base memory for any temporal scheme"},
       false},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    devices({7, 7}, {5, 5});
    ASSERT_EQ(driver.host_kernels(GPU_HOST_KERNELS), 0);
    ASSERT_EQ(check_gpus(), 2);
    ASSERT_EQ(hardware(2, {0, 1}), 0);
    r.inject(driver);
    mark();
    EXPECT_EQ(initialise(Options(kY, kX)), 1);
    const auto l = lines();
    ASSERT_GE(l.size(), r.lines.size());
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<std::ptrdiff_t>(r.lines.size()), l.end()), r.lines);
    EXPECT_EQ(driver.live_contexts(), 0);
    EXPECT_EQ(driver.live_allocations(), 0);
    EXPECT_EQ(state().liveAllocations, 0);
    EXPECT_EQ(state().nDevices, r.keepsDevices ? 2 : 0);
    gpuFinalise();
  }
  // A device that cannot say its free memory skips the check and the model is built.
  devices({7}, {5});
  ASSERT_EQ(check_gpus(), 1);
  ASSERT_EQ(hardware(2, {0}), 0);
  driver.fail_call("cuMemGetInfo_v2", 1, 1);
  mark();
  EXPECT_EQ(initialise(Options(kY, kX)), 0) << text();
  EXPECT_TRUE(logged("Warning: Call to cudaMemGetInfo has failed."));
  EXPECT_TRUE(logged("Skipping model memory requirements check."));
  EXPECT_TRUE(logged("Beginning GPU memory allocations ..."));
  EXPECT_FALSE(logged("Beginning CPU memory allocations ..."));
  gpuFinalise();
  EXPECT_EQ(driver.live_contexts(), 0);
  EXPECT_EQ(driver.live_allocations(), 0);
}

TEST_F(GpuDevices, MemoryBeyondTheFreeMemoryIsRefusedWithItsAdvice) {
  // 12 by 9 on one device: 9 stored rows of 16, 144 cells of 64 bytes (double) at first order.
  struct Advice {
    const char* name;
    std::function<void(Options&)> set;
    std::vector<std::string> lines;
  } cases[] = {
      {"first order, no maxima", [](Options&) {}, {"Memory requirements may be halved by changing to single precision"}},
      {"maxima", [](Options& o) { o.i[11] = 1; },
       {"Memory requirements may be reduced by:", "   - not storing maximum fields",
        "Memory requirements may be halved by changing to single precision"}},
      {"second order with maxima", [](Options& o) { o.i[11] = 1, o.i[5] = 2; },
       {"Memory requirements may be reduced by:", "   - reducing temporal scheme order", "   - not storing maximum fields",
        "Memory requirements may be halved by changing to single precision"}},
  };
  for (const Advice& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    c.set(o);
    devices({7}, {5});
    ASSERT_EQ(check_gpus(), 1);
    ASSERT_EQ(hardware(2, {0}), 0);
    const std::size_t need = 144 * kg::memory_per_cell([&] {
      kg::GpuModelState s;
      s.switches = o.i[11] ? kg::kStoreMaxima : 0u;
      s.temporalScheme = o.i[5];
      return s;
    }());
    // Just enough passes; a byte less is refused before any field is made.
    driver.free_memory(need);
    EXPECT_EQ(initialise(o), 0) << text();
    gpuFinalise();
    ASSERT_EQ(hardware(2, {0}), 0);
    driver.free_memory(need - 1);
    mark();
    EXPECT_EQ(initialise(o), 1);
    auto l = lines();
    std::vector<std::string> want = {"Required memory = 0 Mb", "ERROR: Required memory exceeds available GPU memory"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    ASSERT_GE(l.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<std::ptrdiff_t>(want.size()), l.end()), want);
    EXPECT_EQ(driver.live_allocations(), 0);
    EXPECT_EQ(driver.live_contexts(), 0);
    gpuFinalise();
  }
}

}  // namespace
}  // namespace gpu_test
