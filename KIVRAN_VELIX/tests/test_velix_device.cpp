// The device set-up of a GPU model on the stand-in driver: contexts, memory plan, module,
// constants and the device buffers behind the fields, read back through the library's
// log, the stand-in's records and the exports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "cuda_driver.h"
#include "kivran_testing.h"
#include "stand_in_cuda.h"
#include "velix_api.h"
#include "velix_device.h"
#include "velix_model.h"
#include "velix_stages.h"
#include "velix_step.h"
#include "velix_team.h"

using namespace velix_test;
namespace kt = kivran::testing;
namespace fs = std::filesystem;
using cuda_ptrs = std::array<kivran::cuda::DevicePtr, 3>;

namespace {

constexpr bool kDouble = sizeof(real) == 8;
const char* const kModule = kDouble ? "kernels_nDP.ptx" : "kernels_nSP.ptx";

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
int count_of(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

class VelixDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    velixFinalise();
    ASSERT_TRUE(kivran::cuda::Driver::instance().bind(VELIX_FAKE_DRIVER));
    driver.reset();
    dir = kt::scratch_dir();
    log = (dir / "m.velix.klf").string();
  }
  void TearDown() override {
    velixFinalise();
    driver.reset();
    // The next test finds no driver, as on this machine.
    kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  }
  // n devices of capability 7.5 and the given total memory; the module loads and has the
  // library's version unless a test says otherwise.
  void devices(int n, std::size_t total = std::size_t(1) << 30) {
    const std::vector<int> major(static_cast<std::size_t>(n), 7), minor(static_cast<std::size_t>(n), 5);
    const std::vector<std::size_t> bytes(static_cast<std::size_t>(n), total);
    driver.devices(n, major.data(), minor.data(), bytes.data());
    driver.module(1, 22800);
    contextsBefore = driver.live_contexts();
    allocationsBefore = driver.live_allocations();
  }
  // GPU hardware on devices 0 .. n-1, then the model's initialisation; returns its code.
  int initialise_on_gpu(ModelSetup& s, int n, bool peer) {
    velixSetLogFilename(log.c_str(), log.size());
    int found = 0, err = 0;
    velixCheckGPUs(&found);
    EXPECT_EQ(found, n);
    int hw = 2, count = n, p = peer ? 1 : 0;
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i;
    std::vector<double> w(static_cast<std::size_t>(n), 1.0);
    velixSetHardware(&hw, &count, &p, ids.data(), w.data(), &err);
    EXPECT_EQ(err, 0);
    Options o = options_of(s);
    if (s.options) s.options(o);
    initialise_model(o, &err);
    return err;
  }
  std::vector<std::string> lines() const { return kt::read_lines(log); }

  kivran::cuda::StandIn driver{VELIX_FAKE_DRIVER};
  fs::path dir;
  std::string log;
  int contextsBefore = 0, allocationsBefore = 0;
};

struct SlabCase {
  int devices;
  bool peerAllowed;   // the hardware choice allows peer access
  bool peerPossible;  // the devices can reach each other
};

class VelixDeviceSlabs : public VelixDevice, public ::testing::WithParamInterface<SlabCase> {};

// Each slab gets a context on its own device, its memory plan in the log, its own module
// with the constants and its own slab width, and device buffers on its device; peer
// access is set up only where it is allowed and possible; finalise gives everything back.
TEST_P(VelixDeviceSlabs, ContextsPlanModulesAndBuffersPerSlab) {
  const SlabCase c = GetParam();
  devices(c.devices);
  driver.peer_access(c.peerPossible);
  ModelSetup s;
  s.nx = 24;  // 20 interior columns
  s.ny = 12;  // nyPadded 16
  s.nanCount = true;
  s.flat(1.0);
  ASSERT_EQ(initialise_on_gpu(s, c.devices, c.peerAllowed), 0);
  const auto l = lines();
  // 140 bytes of fields every model has, 4 of the NaN counter and 24 of one stage's
  // derivatives in double precision; 64 + 12, 4 and 12 in single, whose reals take half.
  const std::size_t perCell = kDouble ? 168 : 92;
  EXPECT_EQ(kivran::velix::bytes_per_cell(kivran::velix::model()), perCell);
  const auto& m = kivran::velix::model();
  ASSERT_EQ(static_cast<int>(m.slabs.size()), c.devices);
  for (int d = 0; d < c.devices; ++d) {
    const auto& sl = m.slabs[static_cast<std::size_t>(d)];
    EXPECT_TRUE(has(l, "Device " + std::to_string(d) + " total GPU memory = 1024 Mb, free memory = 1024 Mb"));
    EXPECT_TRUE(has(l, "Loading module " + std::string(kModule) + " for thread " + std::to_string(d) + " ..."));
    EXPECT_TRUE(has(l, "Beginning GPU memory allocations for squential device " + std::to_string(d) + " ..."));
    EXPECT_TRUE(has(l, "nxExternal_[" + std::to_string(d) + "] = " + std::to_string(sl.nxExternal)));
    // The slab's module holds the slab's own width and the model's constants.
    int nx = 0;
    EXPECT_EQ(driver.module_global(d, "dc_nx", &nx, sizeof nx), sl.device.device);
    EXPECT_EQ(nx, sl.nxExternal);
    int ny = 0, padded = 0;
    driver.module_global(d, "dc_ny", &ny, sizeof ny);
    driver.module_global(d, "dc_nyPadded", &padded, sizeof padded);
    EXPECT_EQ(ny, 12);
    EXPECT_EQ(padded, 16);
    real g = 0;
    driver.module_global(d, "dc_g", &g, sizeof g);
    EXPECT_EQ(g, sl.k.g);
    // The published address of zc is the device buffer behind the slab's zc, on its device.
    unsigned long long zc = 0;
    driver.module_global(d, "dc_zc", &zc, sizeof zc);
    EXPECT_NE(zc, 0u);
    EXPECT_EQ(driver.allocation_device(zc), d);
    // Without peer access two device buffers carry the halo columns through the host.
    const int halo = m.peerAccessEnabled ? 0 : 2;
    EXPECT_EQ(sl.device.haloHostSend.size(), halo ? 10u * 16u * sizeof(real) : 0u);
    EXPECT_EQ(driver.live_allocations(d), static_cast<int>(sl.device.buffers.size()) + halo);
    EXPECT_GE(sl.device.buffers.size(), 24u);
    // A field whose feature is off keeps a null address.
    unsigned long long tracer = 1;
    EXPECT_EQ(driver.module_global(d, "dc_Cb", &tracer, sizeof tracer), d);
    EXPECT_EQ(tracer, 0u);
  }
  EXPECT_EQ(count_of(l, "Required memory = 0 Mb"), c.devices);
  EXPECT_EQ(driver.modules_loaded(), c.devices);
  EXPECT_EQ(driver.live_contexts() - contextsBefore, c.devices);
  EXPECT_EQ(count_of(l, "Beginning CPU memory allocations"), 0);
  const bool peered = c.devices > 1 && c.peerAllowed && c.peerPossible;
  EXPECT_EQ(has(l, "peer to peer access estabilished"), peered);
  EXPECT_EQ(count_of(l, "    allocating GPU synchronisation buffers ..."), peered ? 0 : c.devices);
  EXPECT_EQ(m.peerAccessEnabled, peered);
  // Every neighbour pair asked both ways when peer access is allowed.
  const int asked = c.peerAllowed && c.devices > 1 ? 2 * (c.devices - 1) : 0;
  EXPECT_EQ(count_of(l, "peer to peer access dev "), asked);
  if (asked > 0 && !c.peerPossible) {
    EXPECT_TRUE(has(l, "peer to peer access dev 1 to dev 0 not possible"));
  }
  if (peered) {
    EXPECT_TRUE(has(l, "peer to peer access dev 0 to dev 1 possible"));
  }
  EXPECT_EQ(driver.peer_enabled(), peered ? 2 * (c.devices - 1) : 0);
  velixFinalise();
  EXPECT_EQ(driver.live_contexts(), contextsBefore);
  EXPECT_EQ(driver.live_allocations(), allocationsBefore);
}

INSTANTIATE_TEST_SUITE_P(Devices, VelixDeviceSlabs,
                         ::testing::Values(SlabCase{1, true, true}, SlabCase{2, true, true},
                                           SlabCase{2, true, false}, SlabCase{2, false, true},
                                           SlabCase{3, true, true}, SlabCase{3, true, false},
                                           SlabCase{3, false, false}));

struct FailureCase {
  const char* what;
  std::size_t total, freeBytes;  // device memory
  int moduleFound, moduleVersion;
  const char* failCall;  // a driver call that fails at its first use, or null
  int code;
  const char* line;  // a line of the log ("" none)
};

class VelixDeviceFailures : public VelixDevice, public ::testing::WithParamInterface<FailureCase> {};

// Each refusal of a GPU set-up with its code and line, on two devices; the model is left
// uninitialised and every context and buffer the set-up got is given back.
TEST_P(VelixDeviceFailures, RefusedWithItsCodeAndReleased) {
  const FailureCase c = GetParam();
  devices(2, c.total);
  if (c.freeBytes) driver.free_memory(c.freeBytes);
  driver.module(c.moduleFound, c.moduleVersion);
  if (c.failCall) driver.fail_call(c.failCall, 1, 999);
  ModelSetup s;
  s.flat(1.0);
  EXPECT_EQ(initialise_on_gpu(s, 2, true), c.code) << c.what;
  const auto l = lines();
  if (*c.line) {
    EXPECT_TRUE(has(l, c.line)) << c.what;
  }
  if (c.code == 0) velixFinalise();
  EXPECT_EQ(driver.live_contexts(), contextsBefore) << c.what;
  EXPECT_EQ(driver.live_allocations(), allocationsBefore) << c.what;
  if (c.code != 0) {
    EXPECT_FALSE(kivran::velix::model().initialised) << c.what;
    int err = 0, layer = 0;
    velixSetActiveLayer(&layer, &err);
    EXPECT_EQ(err, 3999);
  }
}

const std::string kMemoryLine = "ERROR 3017: Required memory exceeds available GPU memory";
INSTANTIATE_TEST_SUITE_P(
    Refusals, VelixDeviceFailures,
    ::testing::Values(
        // 12 x 12 cells of two slabs of 8 stored columns and 16 rows: 128 cells a slab.
        FailureCase{"total below the plan", 2048, 0, 1, 22800, nullptr, 3017, kMemoryLine.c_str()},
        FailureCase{"free memory below the plan passes", std::size_t(1) << 30, 1024, 1, 22800, nullptr, 0,
                    "Device 0 total GPU memory = 1024 Mb, free memory = 0 Mb"},
        FailureCase{"module not loadable", std::size_t(1) << 30, 0, 0, 22800, nullptr, 3002,
                    "ERROR 3002: Non-CUDA_SUCCESS code returned (0301)"},
        FailureCase{"module of another version", std::size_t(1) << 30, 0, 1, 22700, nullptr, 3999,
                    "ERROR 3999: ptx file version mismatch"},
        FailureCase{"no context", std::size_t(1) << 30, 0, 1, 22800, "cuCtxCreate_v2", 3002,
                    "ERROR 3002: Check that you have the correct NVIDIA driver installed"},
        FailureCase{"a device buffer refused", std::size_t(1) << 30, 0, 1, 22800, "cuMemAlloc_v2", 3018,
                    "ERROR 3018: Memory allocation failure - device field zc"}));

// Devices that cannot reach each other take their halo columns through host buffers; a
// refused one ends the set-up with the synchronisation buffers' line.
TEST_F(VelixDevice, ARefusedHaloBufferEndsTheSetUp) {
  devices(2);
  driver.peer_access(false);
  driver.fail_call("cuMemAlloc_v2", 2, 2);
  ModelSetup s;
  s.flat(1.0);
  EXPECT_EQ(initialise_on_gpu(s, 2, true), 3018);
  const auto l = lines();
  EXPECT_TRUE(has(l, "peer to peer access dev 0 to dev 1 not possible"));
  EXPECT_TRUE(has(l, "ERROR 3018: Memory allocation failure - GPU synchronisation buffers"));
  EXPECT_EQ(driver.live_contexts(), contextsBefore);
  EXPECT_EQ(driver.live_allocations(), allocationsBefore);
}

// A driver call that fails outside the checked steps is reported on the console with its
// code and the set-up goes on.
TEST_F(VelixDevice, AFailingLookupIsReportedAndTheSetUpGoesOn) {
  devices(2);
  driver.fail_call("cuModuleGetFunction", 5, 500);
  ModelSetup s;
  s.flat(1.0);
  ::testing::internal::CaptureStdout();
  const int err = initialise_on_gpu(s, 2, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, 0);
  EXPECT_NE(out.find("CUDA Driver API error = 0500 from file <velix_device.cpp>, line "), std::string::npos) << out;
  EXPECT_TRUE(kivran::velix::model().initialised);
}

// The module is looked for beside the running program, whatever the working folder.
TEST_F(VelixDevice, ModuleFoundBesideTheProgramFromAnyFolder) {
  devices(1);
  driver.module(-1, 22800);  // the file must exist
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / kModule;
  EXPECT_EQ(kivran::velix::module_path(), beside.string());
  const bool made = !fs::exists(beside);
  if (made) std::ofstream(beside) << "// stand-in module\n";
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  ModelSetup s;
  s.flat(1.0);
  const int err = initialise_on_gpu(s, 1, false);
  fs::current_path(here);
  if (made) fs::remove(beside);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(driver.modules_loaded(), 1);
}

// Inputs set through the exports reach the device buffers and come back from them bit for
// bit: the host copies are spoilt in between, so the pull can only read the device.
TEST_F(VelixDevice, InputsGoThroughTheDeviceBuffersBitForBit) {
  devices(2);
  ModelSetup s;
  s.nx = 16;
  s.ny = 9;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> depth(0.0, 3.0), speed(-2.0, 2.0);
  s.zc.assign(s.cells(), 0);
  s.h.resize(s.cells());
  s.u.resize(s.cells());
  s.v.resize(s.cells());
  for (std::size_t i = 0; i < s.cells(); ++i) {
    s.h[i] = static_cast<real>(depth(rng));
    s.u[i] = static_cast<real>(speed(rng));
    s.v[i] = static_cast<real>(speed(rng));
  }
  ASSERT_EQ(initialise_on_gpu(s, 2, false), 0);
  ASSERT_EQ(load_state(s), 0);
  for (auto& sl : kivran::velix::model().slabs)
    for (auto* f : {&sl.h, &sl.u, &sl.v}) std::fill(f->begin(), f->end(), real(-99));
  std::vector<real> h(s.cells()), hy(s.cells()), u(s.cells()), v(s.cells());
  velixPullhuv(hy.data(), u.data(), v.data());
  velixPullhAve(h.data());
  // The pull fills the interior columns 2 .. nx-3 from the slabs.
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 0; j < s.ny; ++j) {
      const std::size_t p = s.at(i, j);
      EXPECT_EQ(std::memcmp(&h[p], &s.h[p], sizeof(real)), 0) << i << "," << j;
      EXPECT_EQ(std::memcmp(&u[p], &s.u[p], sizeof(real)), 0) << i << "," << j;
      EXPECT_EQ(std::memcmp(&v[p], &s.v[p], sizeof(real)), 0) << i << "," << j;
    }
}

// On two devices the log carries the device, slab and memory lines a CPU run's lacks, and
// the run of a tracer model goes through the devices' kernels, the tracer's fluxes among
// them, rather than ending with an error (the steps' table checks its bits).
TEST_F(VelixDevice, AGpuRunLogsItsDevicesAndRunsTheTracerOnThem) {
  ModelSetup s;
  s.flat(1.0);
  s.logFile = log;
  s.options = [](Options& o) { o.tracer = 1; };
  ASSERT_EQ(build(s), 0);
  const auto cpu = lines();
  EXPECT_EQ(count_of(cpu, "Device "), 0);
  EXPECT_EQ(count_of(cpu, "Required memory"), 0);
  EXPECT_EQ(count_of(cpu, "Beginning CPU memory allocations for thread 0"), 1);
  velixFinalise();
  fs::remove(log);
  devices(2);
  ASSERT_EQ(initialise_on_gpu(s, 2, true), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  const RunResult r = run_to(1.0);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.dtRun, 1.0);
  const auto gpu = lines();
  EXPECT_EQ(count_of(gpu, "Device "), 2 + 2);  // listed, then their memory
  EXPECT_EQ(count_of(gpu, "Required memory = "), 2);
  EXPECT_EQ(count_of(gpu, "Loading module "), 2);
  EXPECT_EQ(count_of(gpu, "ERROR"), 0);
  int fluxes = 0;
  for (int i = 0; i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    fluxes += name == "gpu_calcPhi2Phi4";
  }
  EXPECT_GT(fluxes, 2);
}

// A model of sub-grid cell curves on part of its cells (a curve through (0.4, 0.9) on every
// third cell, none on the rest; faces without curves), at random depths with some sealed
// cells: initialised on the given hardware (devices 0 for CPU) with its state, curves and
// codes handed over, then pre-run; returns the pre-run's code.
int sgs_model(ModelSetup& s, int devices, bool peer, const std::function<int(ModelSetup&, int, bool)>& gpu) {
  s.nx = 21;  // 17 interior rows: slabs of 5, 6 and 6
  s.ny = 11;  // nyPadded 16
  s.options = [](Options& o) { o.sgs = 1; };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> depth(0.0, 1.2);
  s.zc.assign(s.cells(), 0);
  s.h.resize(s.cells());
  for (real& h : s.h) {
    const double x = depth(rng);
    h = static_cast<real>(x < 0.1 ? 0.001 : x);  // dry at half the wet depth, or wet
  }
  s.u.assign(s.cells(), 0);
  s.v.assign(s.cells(), 0);
  int err = devices == 0 ? initialise(s) : gpu(s, devices, peer);
  if (err) return err;
  std::vector<real> zu, zv, zh;
  face_elevations(s, zu, zv, zh);
  velixSetzhuv(s.zc.data(), zu.data(), zv.data(), zh.data(), s.h.data(), s.u.data(), s.v.data(), &err);
  if (err) return err;
  std::vector<real> c1(s.cells(), 0), c2(s.cells(), 0), c3(s.cells(), 0), c4(s.cells(), 0), none(s.cells(), 0);
  for (std::size_t e = 0; e < s.cells(); e += 3) {
    c1[e] = real(0.4);
    c2[e] = static_cast<real>(std::log(0.9) - 0.05 * std::log(0.4) / 5.0);
    c3[e] = real(0.05);
    c4[e] = real(0.02);
  }
  real* f = none.data();
  velixSetSGSData(c1.data(), c2.data(), c3.data(), c4.data(), f, f, f, f, f, f, f, f, f, f, f, f, f, f, &err);
  if (err) return err;
  std::vector<int> codes(s.cells(), 0);
  for (std::size_t e = 7; e < s.cells(); e += 13) codes[e] = 255;
  velixSetActiveLayer(codes.data(), &err);
  if (err) return err;
  return pre_run(s);
}

struct KernelCase {
  int devices;
  bool peer;
};
class VelixDeviceKernels : public VelixDevice, public ::testing::WithParamInterface<KernelCase> {};

// The pre-run's depths of a sub-grid model formed on the devices (one conversion a slab)
// are the CPU run's bit for bit; then each of the combination and conversion kernels on
// every slab gives the bits of the host arithmetic over the same fields, sealed cells
// left as the kernels' rules say, with the launch geometry of a cell kernel.
TEST_P(VelixDeviceKernels, ConversionsAndCombinationsKeepTheHostBits) {
  const KernelCase c = GetParam();
  ModelSetup cpuModel;
  ASSERT_EQ(sgs_model(cpuModel, 0, false, nullptr), 0);
  const Fields cpu = pull(cpuModel);
  std::vector<std::vector<real>> cpuH;
  for (const auto& sl : kivran::velix::model().slabs) cpuH.emplace_back(sl.h.begin(), sl.h.end());
  velixFinalise();
  devices(c.devices);
  ModelSetup s;
  const auto gpu = [this](ModelSetup& m, int n, bool peer) { return initialise_on_gpu(m, n, peer); };
  ASSERT_EQ(sgs_model(s, c.devices, c.peer, gpu), 0);
  const Fields dev = pull(s);
  EXPECT_TRUE(std::memcmp(cpu.h.data(), dev.h.data(), cpu.h.size() * sizeof(real)) == 0);
  ASSERT_EQ(driver.launch_count(), c.devices);
  auto& m = kivran::velix::model();
  // One launch a slab, in whatever order the slabs came: 8 x 8 blocks over 2 columns of
  // blocks and each slab's rows (its own and its halos) in rows of blocks.
  std::vector<std::vector<unsigned>> launched, want;
  for (int d = 0; d < c.devices; ++d) {
    const auto& sl = m.slabs[static_cast<std::size_t>(d)];
    want.push_back({2, static_cast<unsigned>(sl.k.nx + 7) / 8, 1, 8, 8, 1});
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(d, name, grid, block);
    EXPECT_EQ(name, "gpu_calc_hy2h");
    launched.push_back({grid[0], grid[1], grid[2], block[0], block[1], block[2]});
  }
  std::sort(launched.begin(), launched.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(launched, want);
  if (c.devices == 1) {
    const auto& sl = m.slabs[0];
    EXPECT_TRUE(std::memcmp(cpuH[0].data(), sl.h.data(), sl.h.size() * sizeof(real)) == 0);
  }
  // Each kernel on each slab against the host arithmetic, from random fields.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> any(-0.2, 1.5);
  for (int d = 0; d < c.devices; ++d) {
    auto& sl = m.slabs[static_cast<std::size_t>(d)];
    const std::size_t n = sl.h.size();
    using kivran::velix::device_address;
    auto fill = [&](auto& field) {
      for (auto& x : field) x = static_cast<real>(any(rng));
      kivran::velix::push_to_device(sl, field.data());
    };
    auto bits = [](const auto& a, const std::vector<real>& b) {
      return std::memcmp(a.data(), b.data(), b.size() * sizeof(real)) == 0;
    };
    auto sealed = [&](std::size_t e) { return (sl.a[e] & 0xFF) == 255; };
    auto stored = [&](std::size_t e) { return static_cast<int>(e % 16) < sl.k.ny; };
    // hy from h: the CPU stage on the same h.
    fill(sl.h);
    fill(sl.hy);
    kivran::velix::device_h_to_hy(sl, device_address(sl, sl.h.data()));
    kivran::velix::pull_from_device(sl, sl.hy.data());
    const std::vector<real> deviceHy(sl.hy.begin(), sl.hy.end());
    kivran::velix::stage_h_to_hy(sl, 0, sl.k.nx);
    EXPECT_TRUE(bits(sl.hy, deviceHy)) << "slab " << d;
    // h from hy: the CPU stage on the same hy.
    kivran::velix::push_to_device(sl, sl.hy.data());
    kivran::velix::device_hy_to_h(sl, device_address(sl, sl.h.data()));
    kivran::velix::pull_from_device(sl, sl.h.data());
    const std::vector<real> deviceH(sl.h.begin(), sl.h.end());
    kivran::velix::stage_hy_to_h(sl);
    EXPECT_TRUE(bits(sl.h, deviceH)) << "slab " << d;
    // Three-field combinations into the step-start copies; sealed cells keep theirs.
    fill(sl.u);
    fill(sl.v);
    for (auto* f : {&sl.h0, &sl.u0, &sl.v0, &sl.hDot, &sl.uDot, &sl.vDot}) fill(*f);
    const std::vector<real> before(sl.h0.begin(), sl.h0.end());
    const cuda_ptrs x = {device_address(sl, sl.h.data()), device_address(sl, sl.u.data()),
                         device_address(sl, sl.v.data())};
    const cuda_ptrs y = {device_address(sl, sl.hDot.data()), device_address(sl, sl.uDot.data()),
                         device_address(sl, sl.vDot.data())};
    const cuda_ptrs out = {device_address(sl, sl.h0.data()), device_address(sl, sl.u0.data()),
                           device_address(sl, sl.v0.data())};
    const real a = real(0.75), b = real(0.25), k = real(0.125);
    kivran::velix::device_combine2_3(sl, a, b, x.data(), y.data(), out.data());
    kivran::velix::pull_from_device(sl, sl.h0.data());
    std::vector<real> want(before);
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e) && !sealed(e)) want[e] = a * sl.h[e] + b * sl.hDot[e];
    EXPECT_TRUE(bits(sl.h0, want)) << "slab " << d;
    kivran::velix::device_combine1_3(sl, k, x.data(), y.data(), out.data());
    kivran::velix::pull_from_device(sl, sl.v0.data());
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e) && !sealed(e)) want[e] = sl.v[e] + k * sl.vDot[e];
    for (std::size_t e = 0; e < n; ++e)
      if (!(stored(e) && !sealed(e))) want[e] = sl.v0[e];
    EXPECT_TRUE(bits(sl.v0, want)) << "slab " << d;
    // Single-field ones write sealed cells too, never the padding.
    fill(sl.u0);
    const std::vector<real> padded(sl.u0.begin(), sl.u0.end());
    kivran::velix::device_combine2(sl, a, b, x[1], y[1], out[1]);
    kivran::velix::pull_from_device(sl, sl.u0.data());
    want = padded;
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e)) want[e] = a * sl.u[e] + b * sl.uDot[e];
    EXPECT_TRUE(bits(sl.u0, want)) << "slab " << d;
    kivran::velix::device_combine1(sl, k, x[1], y[1], out[1]);
    kivran::velix::pull_from_device(sl, sl.u0.data());
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e)) want[e] = sl.u[e] + k * sl.uDot[e];
    EXPECT_TRUE(bits(sl.u0, want)) << "slab " << d;
    kivran::velix::device_vector_set(sl, real(-3), out[1]);
    kivran::velix::pull_from_device(sl, sl.u0.data());
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e)) want[e] = real(-3);
    EXPECT_TRUE(bits(sl.u0, want)) << "slab " << d;
    // Concentration of the ordinary wet cells (0 where dry), and the areal density back.
    fill(sl.hy);
    kivran::velix::push_to_device(sl, sl.a.data());
    kivran::velix::device_concentration(sl, x[0], y[1], out[2]);
    kivran::velix::pull_from_device(sl, sl.v0.data());
    want.assign(sl.v0.begin(), sl.v0.end());
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e) && (sl.a[e] & 0xFF) == 0)
        want[e] = sl.hy[e] > sl.k.wet ? sl.uDot[e] / sl.h[e] : real(0);
    kivran::velix::device_areal_density(sl, x[0], out[2], out[0]);
    kivran::velix::pull_from_device(sl, sl.h0.data());
    std::vector<real> density(sl.h0.begin(), sl.h0.end());
    bool same = bits(sl.v0, want);
    for (std::size_t e = 0; e < n; ++e)
      if (stored(e) && !sealed(e)) same = same && density[e] == sl.h[e] * want[e];
    EXPECT_TRUE(same) << "slab " << d;
  }
  velixFinalise();
  EXPECT_EQ(driver.live_contexts(), contextsBefore);
}

// The derived fields of a moving state on each slab's device (eddy viscosity from the
// strain, the non-Newtonian bed-friction rate, the fluxes of every face) are those the
// CPU's derived-field stage forms from the same state, bit for bit, on a bed of slopes
// with wet and dry cells and sealed ones.
TEST_P(VelixDeviceKernels, DerivedFieldsKeepTheHostBits) {
  const KernelCase c = GetParam();
  // Formulation 0 (Smagorinsky), then 3 (non-Newtonian, with its bed-friction rate).
  for (const int formulation : {0, 3}) {
    devices(c.devices);
    ModelSetup s;
    s.nx = 21;
    s.ny = 13;
    s.nutM = 0.3;
    s.nutC = formulation == 3 ? 1.0 : 0.01;
    s.options = [formulation](Options& o) { o.viscosity_formulation = formulation; };
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    s.terrain([&](int i, int j) {
      const double bed = 0.05 * i + 0.1 * std::sin(0.7 * j);
      const double d = any(rng);
      return std::pair{bed, d < 0.25 ? 0.001 : d};
    });
    s.u.resize(s.cells());
    s.v.resize(s.cells());
    for (real& x : s.u) x = static_cast<real>(2.0 * any(rng) - 1.0);
    for (real& x : s.v) x = static_cast<real>(2.0 * any(rng) - 1.0);
    s.codes.assign(s.cells(), 0);
    for (std::size_t e = 5; e < s.cells(); e += 17) s.codes[e] = 255;
    ASSERT_EQ(initialise_on_gpu(s, c.devices, c.peer), 0);
    ASSERT_EQ(load_state(s), 0);
    ASSERT_EQ(pre_run(s), 0);
    auto& m = kivran::velix::model();
    const real dt = real(0.05);
    int flowing = 0, rates = 0;
    for (int d = 0; d < c.devices; ++d) {
      auto& sl = m.slabs[static_cast<std::size_t>(d)];
      // A fresh start for both: the fields the stage writes spoilt, the same on both sides.
      for (auto* f : {&sl.nut, &sl.phi2, &sl.phi4}) std::fill(f->begin(), f->end(), real(-7));
      ASSERT_EQ(sl.taup.empty(), formulation != 3);
      for (real& x : sl.taup) x = real(1);
      for (auto* f : {&sl.h, &sl.hy, &sl.u, &sl.v, &sl.nut, &sl.phi2, &sl.phi4, &sl.taup})
        kivran::velix::push_to_device(sl, f->data());
      using kivran::velix::device_address;
      const auto h = device_address(sl, sl.h.data()), u = device_address(sl, sl.u.data()),
                 v = device_address(sl, sl.v.data());
      kivran::velix::device_nut(sl, h, u, v);
      if (formulation == 3) kivran::velix::device_tau_bed(sl, h, u, v);
      kivran::velix::device_fluxes(sl, h, u, v, dt);
      kivran::velix::stage_derived(sl, 0, sl.k.nx, dt, 0.9, nullptr, d > 0);
      for (auto* f : {&sl.nut, &sl.phi2, &sl.phi4, &sl.taup}) {
        if (f->empty()) continue;
        const std::vector<real> host(f->begin(), f->end());
        kivran::velix::pull_from_device(sl, f->data());
        EXPECT_TRUE(std::memcmp(host.data(), f->data(), host.size() * sizeof(real)) == 0) << "slab " << d;
        for (real x : host) (f == &sl.taup ? rates : flowing) += x != real(0) && x != real(-7) && x != real(1);
      }
    }
    // A real test: on the 17 x 9 computed cells, cells and faces carry something, and
    // the non-Newtonian cells that move take a rate of their own.
    EXPECT_GT(flowing, 17 * 9) << "formulation " << formulation;
    EXPECT_GT(rates, formulation == 3 ? 17 * 9 / 2 : -1);
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(driver.launch_count() - 1, name, grid, block);
    EXPECT_EQ(name, "gpu_calcPhi2Phi4");
    EXPECT_EQ((std::vector<unsigned>{grid[0], block[0], block[1]}), (std::vector<unsigned>{2, 8, 8}));
    velixFinalise();
  }
}

// A moving state with two level graphs, one of time and one of the net inflow its cells
// take: the pre-run's boundary statistics from the devices' fixed-order sums are the
// CPU run's (integer totals, scales, the tables they give), their float totals the
// partials added in a fixed order.
TEST_P(VelixDeviceKernels, BoundarySumsGiveTheHostStatistics) {
  const KernelCase c = GetParam();
  struct Outcome {
    std::vector<std::int64_t> totals;
    std::array<double, 3> scale;
    std::array<real, 256> data1, data2;
    std::vector<float> floats;
  };
  auto run = [&](int n) {
    ModelSetup s;
    s.nx = 22;
    s.ny = 14;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    s.terrain([&](int, int) { return std::pair{0.0, 0.05 + any(rng)}; });
    s.u.resize(s.cells());
    s.v.resize(s.cells());
    for (real& x : s.u) x = static_cast<real>(2.0 * any(rng) - 1.0);
    for (real& x : s.v) x = static_cast<real>(2.0 * any(rng) - 1.0);
    s.codes.assign(s.cells(), 0);
    for (int j = 2; j < s.ny - 2; ++j) s.codes[s.at(2, j)] = 1;
    for (int i = 3; i < s.nx - 2; ++i) s.codes[s.at(i, s.ny - 3)] = 2;
    EXPECT_EQ(n == 0 ? initialise(s) : initialise_on_gpu(s, n, c.peer), 0);
    int err = 0, interpolation = 2, points = 2, trigger = 0, direction = 0;
    real value = 0, t[2] = {0, 100}, level[2] = {real(0.5), real(1.5)};
    for (int kind : {1, 2}) {
      velixAddBoundaryLevelgraph(&kind, &interpolation, &points, t, level, &trigger, &direction, &value, &err);
      EXPECT_EQ(err, 0);
    }
    EXPECT_EQ(load_state(s), 0);
    EXPECT_EQ(pre_run(s), 0);
    const auto& m = kivran::velix::model();
    Outcome o{std::vector<std::int64_t>(m.slabs[0].iReduced), m.run.boundaryScale, m.boundaryData1, m.boundaryData2,
              std::vector<float>(m.slabs[0].fReduced)};
    velixFinalise();
    return o;
  };
  const Outcome cpu = run(0);
  devices(c.devices);
  const Outcome gpu = run(c.devices);
  EXPECT_EQ(gpu.totals, cpu.totals);
  EXPECT_NE(cpu.totals[3], 0);
  EXPECT_NE(cpu.totals[8], 0);
  EXPECT_EQ(gpu.scale, cpu.scale);
  EXPECT_TRUE(std::memcmp(gpu.data1.data(), cpu.data1.data(), sizeof cpu.data1) == 0);
  EXPECT_TRUE(std::memcmp(gpu.data2.data(), cpu.data2.data(), sizeof cpu.data2) == 0);
  EXPECT_NE(cpu.data2[2], real(0));
  // Float totals: the same sums in another order, within a float's rounding.
  for (std::size_t i = 3; i < 9; ++i) EXPECT_NEAR(gpu.floats[i], cpu.floats[i], 1e-4 * (1 + std::fabs(cpu.floats[i])));
  // The sums took one block of 32 threads on every slab.
  bool found = false;
  for (int i = 0; i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    if (name != "gpu_calcBoundaryRMSVelocities") continue;
    found = true;
    EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}), (std::vector<unsigned>{1, 1, 32, 1}));
  }
  EXPECT_TRUE(found);
}

// Mixing lengths spread from the walls one cell a call, on each slab's device as on the
// host, over a few calls: the same lengths and last lengths bit for bit.
TEST_P(VelixDeviceKernels, MixingLengthsSpreadAsOnTheHost) {
  const KernelCase c = GetParam();
  devices(c.devices);
  ModelSetup s;
  s.nx = 21;
  s.ny = 15;
  s.nutM = 0.1;
  s.options = [](Options& o) { o.viscosity_formulation = 1; };
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> any(0.0, 3.0);
  s.terrain([&](int, int) {
    const double d = any(rng);
    return std::pair{0.0, d < 0.3 ? 0.001 : d};
  });
  s.codes.assign(s.cells(), 0);
  for (int i = 6; i < 15; ++i) s.codes[s.at(i, 7)] = 255;  // a wall across the slabs
  ASSERT_EQ(initialise_on_gpu(s, c.devices, c.peer), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  auto& m = kivran::velix::model();
  for (int call = 0; call < 3; ++call)
    for (auto& sl : m.slabs) {
      kivran::velix::device_update_mixing_length(sl);
      kivran::velix::stage_update_mixing_length(sl);
      for (auto* f : {&sl.Lm, &sl.Lm0}) {
        const std::vector<real> host(f->begin(), f->end());
        kivran::velix::pull_from_device(sl, f->data());
        EXPECT_TRUE(std::memcmp(host.data(), f->data(), host.size() * sizeof(real)) == 0) << "call " << call;
      }
    }
  // The wall's neighbours took half a cell.
  const auto& sl = m.slabs[0];
  EXPECT_EQ(sl.Lm[7 + 8 * 16 - 16 * sl.externalOffset + 1], real(0.5));
}

// Manning's n of the faces at their depths on each slab's device, from a log-law material,
// a depth table and a constant one (the log law and the table held within 10 % of the
// last n), over a few updates as the depths change: the host stage's bits.
TEST_P(VelixDeviceKernels, ManningsNFromMaterialsAsOnTheHost) {
  const KernelCase c = GetParam();
  devices(c.devices);
  ModelSetup s;
  s.nx = 21;
  s.ny = 15;
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> any(0.0, 1.0);
  s.terrain([&](int i, int j) { return std::pair{0.02 * i - 0.01 * j, 0.05 + 1.5 * any(rng)}; });
  s.u.resize(s.cells());
  s.v.resize(s.cells());
  for (real& x : s.u) x = static_cast<real>(any(rng) - 0.5);
  for (real& x : s.v) x = static_cast<real>(any(rng) - 0.5);
  ASSERT_EQ(initialise_on_gpu(s, c.devices, c.peer), 0);
  real fi = 0, zero = 0, n1 = real(0.035), nTable = -1, lower = real(0.02), ks = real(0.05), kappa = real(0.4);
  real depths[8] = {0.1, 0.5, 1, 0, 0, 0, 0, 0}, values[8] = {0.1, 0.06, 0.03, 0, 0, 0, 0, 0};
  int err = 0;
  velixAddMaterialType(&fi, &n1, &zero, &zero, &zero, &zero, depths, values, &err);
  velixAddMaterialType(&fi, &nTable, &zero, &zero, &zero, &zero, depths, values, &err);
  velixAddMaterialType(&fi, &lower, &ks, &kappa, &zero, &zero, depths, values, &err);
  ASSERT_EQ(err, 0);
  std::vector<int> cell(s.cells()), uFace(s.cells()), vFace(s.cells());
  for (std::size_t e = 0; e < s.cells(); ++e) {
    cell[e] = 1;
    uFace[e] = 1 + static_cast<int>(e % 3);
    vFace[e] = 1 + static_cast<int>((e / 3) % 3);
  }
  velixSetMaterialIdLayer(cell.data(), uFace.data(), vFace.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  auto& m = kivran::velix::model();
  int moved = 0;
  for (int update = 0; update < 3; ++update)
    for (auto& sl : m.slabs) {
      for (real& x : sl.h) x = static_cast<real>(x * (0.7 + 0.6 * any(rng)));
      kivran::velix::stage_h_to_hy(sl, 0, sl.k.nx);
      for (auto* f : {&sl.h, &sl.hy}) kivran::velix::push_to_device(sl, f->data());
      const std::vector<real> before(sl.mnu.begin(), sl.mnu.end());
      kivran::velix::device_update_mannings(sl);
      kivran::velix::stage_update_mannings(sl, m.materialTypes.data());
      for (std::size_t e = 0; e < before.size(); ++e) moved += before[e] != sl.mnu[e];
      for (auto* f : {&sl.mnu, &sl.mnv}) {
        const std::vector<real> host(f->begin(), f->end());
        kivran::velix::pull_from_device(sl, f->data());
        EXPECT_TRUE(std::memcmp(host.data(), f->data(), host.size() * sizeof(real)) == 0) << "update " << update;
      }
    }
  EXPECT_GT(moved, 100);
}

INSTANTIATE_TEST_SUITE_P(Devices, VelixDeviceKernels,
                         ::testing::Values(KernelCase{1, false}, KernelCase{2, true}, KernelCase{2, false},
                                           KernelCase{3, true}, KernelCase{3, false}));

struct HaloCase {
  int devices;
  bool peer;  // allowed and possible: the direct path
};
class VelixDeviceHalos : public VelixDevice, public ::testing::WithParamInterface<HaloCase> {};

// The halo rows of device slabs from their neighbours' own rows, directly with peer access
// or through the host without it: four fields with an unused one among them, random
// values a slab; the domain's own edge rows and the padding columns are never written,
// the copies take one thread a column in blocks of 256.
TEST_P(VelixDeviceHalos, HaloRowsComeFromTheNeighboursOwnRows) {
  const HaloCase c = GetParam();
  devices(c.devices);
  driver.peer_access(c.peer);
  ModelSetup s;
  s.nx = 23;  // 19 interior rows
  s.ny = 13;  // nyPadded 16: three padding columns
  s.flat(1.0);
  ASSERT_EQ(initialise_on_gpu(s, c.devices, c.peer), 0);
  auto& m = kivran::velix::model();
  ASSERT_EQ(m.peerAccessEnabled, c.peer);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-5.0, 5.0);
  using Member = kivran::velix::stepping::Member;
  const std::vector<Member> fields = {&kivran::velix::Slab::h, &kivran::velix::Slab::u, &kivran::velix::Slab::v};
  for (auto& sl : m.slabs)
    for (Member f : fields) {
      for (real& x : sl.*f) x = static_cast<real>(any(rng));
      kivran::velix::push_to_device(sl, (sl.*f).data());
    }
  ASSERT_TRUE(m.slabs[0].Cb.empty());  // the unused slot
  // What the exchange gives: the host fields with the halos copied across.
  const std::size_t pitch = 16, ny = 13;
  std::vector<std::vector<std::vector<real>>> want(m.slabs.size());
  for (std::size_t d = 0; d < m.slabs.size(); ++d)
    for (Member f : fields) want[d].emplace_back((m.slabs[d].*f).begin(), (m.slabs[d].*f).end());
  for (std::size_t d = 0; d < m.slabs.size(); ++d)
    for (std::size_t q = 0; q < fields.size(); ++q)
      for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t r = 0; r < 2; ++r) {
          const auto& sl = m.slabs[d];
          const std::size_t nx = static_cast<std::size_t>(sl.nxExternal);
          if (d > 0) {
            const auto& lo = m.slabs[d - 1];
            want[d][q][r * pitch + j] = (lo.*fields[q])[(static_cast<std::size_t>(lo.nxExternal) - 4 + r) * pitch + j];
          }
          if (d + 1 < m.slabs.size())
            want[d][q][(nx - 2 + r) * pitch + j] = (m.slabs[d + 1].*fields[q])[(2 + r) * pitch + j];
        }
  const int launchesBefore = driver.launch_count();
  std::vector<std::thread> team;
  for (int d = 0; d < c.devices; ++d)
    team.emplace_back([&, d] {
      kivran::velix::teamSize = c.devices;
      kivran::velix::stepping::sync_fields_on_devices(
          m, d, {&kivran::velix::Slab::h, &kivran::velix::Slab::Cb, &kivran::velix::Slab::u, &kivran::velix::Slab::v});
      kivran::velix::teamSize = 0;
    });
  for (std::thread& t : team) t.join();
  for (std::size_t d = 0; d < m.slabs.size(); ++d)
    for (std::size_t q = 0; q < fields.size(); ++q) {
      auto& sl = m.slabs[d];
      auto& f = sl.*fields[q];
      kivran::velix::pull_from_device(sl, f.data());
      EXPECT_TRUE(std::memcmp(f.data(), want[d][q].data(), f.size() * sizeof(real)) == 0)
          << "slab " << d << " field " << q;
    }
  // Direct: a low copy on every slab but the first, a high one on every slab but the
  // last; through the host: a pack and an unpack a slab.
  const int copies = c.peer ? 2 * (c.devices - 1) : 2 * c.devices;
  ASSERT_EQ(driver.launch_count() - launchesBefore, copies);
  for (int i = launchesBefore; i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    EXPECT_EQ(name.rfind(c.peer ? "gpu_kernelCpy" : "gpu_", 0), 0u) << name;
    EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}), (std::vector<unsigned>{1, 1, 256, 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, VelixDeviceHalos,
                         ::testing::Values(HaloCase{2, true}, HaloCase{2, false}, HaloCase{3, true},
                                           HaloCase{3, false}));

// The boundary tables the run forms on the host reach every slab's device copy, whose
// address the slab's module holds: at the pre-run, and each time the tables are formed
// anew (here at t = 50 s of a level graph rising from 0.5 m to 1.5 m over 100 s).
TEST_F(VelixDevice, BoundaryTablesReachEveryDevice) {
  for (const bool peer : {true, false}) {
    devices(3);
    ModelSetup s;
    s.nx = 20;
    s.flat(1.0);
    s.codes.assign(s.cells(), 0);
    for (int j = 2; j < s.ny - 2; ++j) s.codes[s.at(2, j)] = 1;
    ASSERT_EQ(initialise_on_gpu(s, 3, peer), 0);
    int err = 0, kind = 1, interpolation = 2, n = 2, trigger = 0, direction = 0;
    real value = 0, t[2] = {0, 100}, level[2] = {real(0.5), real(1.5)};
    velixAddBoundaryLevelgraph(&kind, &interpolation, &n, t, level, &trigger, &direction, &value, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(load_state(s), 0);
    ASSERT_EQ(pre_run(s), 0);
    auto& m = kivran::velix::model();
    // The slabs load their modules at once: the module of device d by its device.
    auto device_table = [&](int d, const char* name, std::size_t bytes) {
      unsigned long long at = 0;
      for (int q = 0; q < driver.modules_loaded(); ++q) {
        unsigned long long here = 0;
        if (driver.module_global(q, name, &here, sizeof here) == d) at = here;
      }
      EXPECT_EQ(driver.allocation_device(at), d);
      std::vector<unsigned char> copy(bytes);
      if (at) std::memcpy(copy.data(), reinterpret_cast<const void*>(at), bytes);
      return copy;
    };
    auto same = [&](int d) {
      bool ok = true;
      for (const auto& table : kivran::velix::boundary_tables(m)) {
        const auto copy = device_table(d, table.name, table.bytes);
        ok = ok && std::memcmp(copy.data(), table.data, table.bytes) == 0;
      }
      return ok;
    };
    EXPECT_EQ(m.boundaryTypes[1], 1);
    EXPECT_NEAR(m.boundaryData1[1], 0.50025, 1e-6);  // at the middle of the first step
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(same(d)) << "slab " << d;
    std::vector<std::thread> team;
    for (int d = 0; d < 3; ++d)
      team.emplace_back([&, d] {
        kivran::velix::teamSize = 3;
        kivran::velix::stepping::update_boundary_tables(m, d, 50.0);
        kivran::velix::teamSize = 0;
      });
    for (std::thread& th : team) th.join();
    EXPECT_EQ(m.boundaryData1[1], real(1.0));
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(same(d)) << "slab " << d;
    velixFinalise();
    EXPECT_EQ(driver.live_allocations(), allocationsBefore);
  }
}

// The stand-in's launches: a kernel with a host build runs once a block with its
// arguments, and every launch is recorded with its name, grid and block.
void count_block(const unsigned* grid, const unsigned*, const unsigned* at, void** arguments) {
  int* blocks = *static_cast<int**>(arguments[0]);
  blocks[at[1] * grid[0] + at[0]] += 1;
}
TEST_F(VelixDevice, TheStandInRunsAHostKernelBlockByBlock) {
  devices(1);
  driver.register_kernel("gpu_vectorSet", &count_block);
  kivran::cuda::Driver& drv = kivran::cuda::Driver::instance();
  kivran::cuda::Context context = nullptr;
  kivran::cuda::Module module = nullptr;
  kivran::cuda::Function set = nullptr, other = nullptr;
  ASSERT_EQ(drv.context_create(&context, 0, 0), 0);
  ASSERT_EQ(drv.module_load_data(&module, "// image"), 0);
  ASSERT_EQ(drv.module_function(&set, module, "gpu_vectorSet"), 0);
  ASSERT_EQ(drv.module_function(&other, module, "gpu_calcRF"), 0);
  std::vector<int> blocks(6, 0);
  int* data = blocks.data();
  void* arguments[] = {&data};
  EXPECT_EQ(drv.launch(set, 3, 2, 1, 8, 8, 1, 0, nullptr, arguments, nullptr), 0);
  EXPECT_EQ(drv.launch(other, 1, 1, 1, 256, 1, 1, 0, nullptr, arguments, nullptr), 0);
  EXPECT_EQ(blocks, std::vector<int>(6, 1));
  ASSERT_EQ(driver.launch_count(), 2);
  std::string name;
  unsigned grid[3], block[3];
  driver.launch(0, name, grid, block);
  EXPECT_EQ(name, "gpu_vectorSet");
  EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}), (std::vector<unsigned>{3, 2, 8, 8}));
  driver.launch(1, name, grid, block);
  EXPECT_EQ(name, "gpu_calcRF");
  EXPECT_EQ(block[0], 256u);
  EXPECT_EQ(drv.module_unload(module), 0);
  EXPECT_EQ(drv.context_destroy(context), 0);
}


// ---------------------------------------------------------------------------
// The step on devices: a model stepped on the stand-in devices keeps the CPU run's state
// and figures bit for bit after every step.

struct StepScheme {
  int scheme;
  bool adaptive;
  // 1: sub-grid cell curves and the Wu viscosity; 2: a non-Newtonian flow; 3: a tracer
  // with dispersion, dye coming in with the source area's water and through the boundary;
  // 4: transported k (viscosity formulation 2)
  int variant = 0;
};

// A sloping valley 18 rows by 10 columns of 1 m cells, part wet and moving, part dry, with
// a few sealed cells; a level boundary along its last row (a graph of time) and a source
// area (SA_DEFAULT, 0.05 to 0.4 m3/s) on two stream cells of its first rows; the mass
// balance, maxima and the smallest time step on. Fixed steps of 0.05 s, or adaptive ones
// from 0.5 s, which the first steps must repeat (celerity numbers near 1.6).
ModelSetup valley(const StepScheme& c, int slabs) {
  ModelSetup s;
  s.nx = 22;  // 18 interior rows: 6 a slab on three devices
  s.ny = 14;  // nyPadded 16
  s.slabs = slabs;
  s.scheme = c.scheme;
  s.order = 2;
  s.adaptive = c.adaptive;
  s.timestep = c.adaptive ? 0.5 : 0.05;
  s.repeats = 6;
  s.massBalance = true;
  s.maxima = true;
  s.nutM = 0.3;
  s.nutC = 0.01;
  s.displayInterval = 1;
  const int variant = c.variant;
  if (variant == 2) s.nutC = 1.0;
  s.options = [variant](Options& o) {
    o.nan_count = 1;  // NaN counts
    if (variant == 1) {
      o.sgs = 1;
      o.viscosity_formulation = 1;
      o.viscosity_approach = 1;
      o.viscosity_1 = real(7);
      o.viscosity_2 = real(0.1);
    }
    if (variant == 2) o.viscosity_formulation = 3;
    if (variant == 3) {
      o.tracer = 1;
      o.ad_kl = real(2);
      o.ad_kt = real(0.5);
      o.ad_dw = real(0.05);
    }
    if (variant == 4) {
      o.viscosity_formulation = 2;
      o.viscosity_1 = real(0.5);
    }
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> any(0.0, 1.0);
  s.terrain([&](int i, int j) {
    const double bed = 0.6 - 0.03 * i + 0.05 * std::fabs(j - 6.5);
    const double level = 0.9 - 0.01 * i;
    return std::pair{bed, std::max(level - bed, 0.0)};
  });
  s.u.resize(s.cells());
  s.v.resize(s.cells());
  for (std::size_t e = 0; e < s.cells(); ++e) {
    const bool wet = s.h[e] > real(0.002);
    s.u[e] = wet ? static_cast<real>(0.4 * any(rng) - 0.1) : real(0);
    s.v[e] = wet ? static_cast<real>(0.2 * any(rng) - 0.1) : real(0);
  }
  s.codes.assign(s.cells(), 0);
  for (std::size_t e = 40; e < s.cells(); e += 29) s.codes[e] = 255;
  for (int j = 3; j < s.ny - 3; ++j) s.codes[s.at(s.nx - 3, j)] = 1;
  return s;
}

struct StepState {
  Fields f;
  Stats st;
  std::vector<real> Cb, Ck, Lm;  // the transported quantities' concentrations, with the tracer or k
  std::vector<real> hx;          // with HX cells, their mean inflows since the levels were pushed
};

bool tracer_on(const ModelSetup& s) {
  Options o{};
  if (s.options) s.options(o);
  return o.tracer == 1;
}
bool k_on(const ModelSetup& s) {
  Options o{};
  if (s.options) s.options(o);
  return o.viscosity_formulation == 2;
}

// The valley initialised by init (CPU or devices), then `steps` single steps; the state
// and run statistics after each; with hx, two HX cells beside the slabs' seams, their level
// pushed once.
std::vector<StepState> step_valley(ModelSetup& s, const std::function<int(ModelSetup&)>& init, int steps,
                                   bool hx = false) {
  std::vector<StepState> out;
  EXPECT_EQ(init(s), 0);
  int err = 0, interpolation = 2, trigger = 0, direction = 0;
  int type = 31, n = 3;
  real value = 0, t[3] = {0, 1, 100}, q[3] = {real(0.05), real(0.4), real(0.4)};
  velixAddHydrograph(&type, &interpolation, &n, t, q, &trigger, &direction, &value, &err);
  int kind = 1, points = 2;
  real lt[2] = {0, 10}, level[2] = {real(0.62), real(0.3)};
  velixAddBoundaryLevelgraph(&kind, &interpolation, &points, lt, level, &trigger, &direction, &value, &err);
  EXPECT_EQ(err, 0);
  // Row along ny then column along nx, 1-based: the cells (7, 5) and (14, 8).
  std::vector<int> hxRow{6, 9}, hxCol{8, 15}, hxNode{1, 1}, hxType{0, 0};
  std::vector<real> hxF{0, 0};
  int nHx = 2;
  if (hx) velixAddHx(&nHx, hxRow.data(), hxCol.data(), hxNode.data(), hxType.data(), hxF.data(), hxF.data(), &err);
  EXPECT_EQ(err, 0);
  const bool tracer = tracer_on(s), turbulence = k_on(s);
  if (tracer) {
    // Dye of 5 in the source area's water, of 2 at the boundary.
    real dye[3] = {5, 5, 5}, edge[2] = {2, 2};
    velixAddTracergraph(&type, &interpolation, &n, t, dye, &trigger, &direction, &value, &err);
    velixAddBoundaryTracergraph(&kind, &interpolation, &points, lt, edge, &trigger, &direction, &value, &err);
    EXPECT_EQ(err, 0);
  }
  EXPECT_EQ(load_state(s), 0);
  if (tracer) {
    // A patch of concentration 3 across the middle rows of the valley, 0 elsewhere.
    std::vector<real> c(s.cells(), 0);
    for (int i = 8; i <= 12; ++i)
      for (int j = 4; j <= 9; ++j) c[s.at(i, j)] = real(3);
    velixSetb(c.data(), &err);
    EXPECT_EQ(err, 0);
  }
  if (turbulence) {
    std::vector<real> k(s.cells(), real(0.002)), l(s.cells(), real(1));
    velixSetkl(k.data(), l.data(), &err);
    EXPECT_EQ(err, 0);
  }
  if (s.options) {
    Options o{};
    s.options(o);
    if (o.sgs == 1) {
      // A storage curve through (0.4, 0.9) on every third cell, none on the rest.
      std::vector<real> c1(s.cells(), 0), c2(s.cells(), 0), c3(s.cells(), 0), c4(s.cells(), 0), none(s.cells(), 0);
      for (std::size_t e = 0; e < s.cells(); e += 3) {
        c1[e] = real(0.4);
        c2[e] = static_cast<real>(std::log(0.9) - 0.05 * std::log(0.4) / 5.0);
        c3[e] = real(0.05);
        c4[e] = real(0.02);
      }
      real* f = none.data();
      velixSetSGSData(c1.data(), c2.data(), c3.data(), c4.data(), f, f, f, f, f, f, f, f, f, f, f, f, f, f, &err);
      EXPECT_EQ(err, 0);
    }
  }
  std::vector<int> streams(s.cells(), 0);
  streams[s.at(3, 6)] = streams[s.at(4, 7)] = 1;
  velixSetStreamOrder(streams.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(pre_run(s), 0);
  std::vector<real> hxLevel{real(0.45), real(0.35)};
  if (hx) velixPushHxLevels(hxLevel.data());
  for (int k = 0; k < steps; ++k) {
    const RunResult r = run_to(100.0, -1.0);
    EXPECT_EQ(r.err, 0) << "step " << k;
    out.push_back({pull(s), stats(), {}, {}, {}, {}});
    if (hx) {
      out.back().hx.assign(2, 0);
      velixPullHxExchangeInflows(out.back().hx.data());
    }
    if (tracer) {
      out.back().Cb.assign(s.cells(), 0);
      velixPullb(out.back().Cb.data());
    }
    if (turbulence) {
      out.back().Ck.assign(s.cells(), 0);
      out.back().Lm.assign(s.cells(), 0);
      velixPullkl(out.back().Ck.data(), out.back().Lm.data());
    }
  }
  return out;
}

bool same_bits(const std::vector<real>& a, const std::vector<real>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(real)) == 0);
}

std::string step_case_name(const ::testing::TestParamInfo<StepScheme>& i) {
  const char* const variant[] = {"", "SubGridWu", "NonNewtonian", "Tracer", "TransportedK"};
  return "Scheme" + std::to_string(i.param.scheme) + (i.param.adaptive ? "Adaptive" : "Fixed") +
         variant[i.param.variant];
}

class VelixDeviceSteps : public VelixDevice, public ::testing::WithParamInterface<StepScheme> {};

// Schemes 1, 2 and 4, fixed and adaptive steps, on 1, 2 and 3 stand-in devices with peer
// access on and off: after every step the levels, depths and velocities are the CPU run's
// (with as many slabs) bit for bit, and so are the stored volume, the eight mass-balance
// totals, the target step, the repeat counts and (on the plain runs, with two HX cells) the
// HX cells' mean inflows over the exchange; water flows, enters from the source area
// and leaves through the boundary; the step's kernels run in blocks of 8 x 8 over the slab.
TEST_P(VelixDeviceSteps, EveryStepKeepsTheCpuBits) {
  const StepScheme c = GetParam();
  constexpr int kSteps = 12;
  for (const auto& [n, peer] : std::vector<std::pair<int, bool>>{{1, false}, {2, true}, {2, false}, {3, true}, {3, false}}) {
    ModelSetup cpuModel = valley(c, n);
    const std::string cpuLog = (dir / "cpu.velix.klf").string();
    fs::remove(cpuLog);
    fs::remove(log);
    cpuModel.logFile = cpuLog;
    const bool hx = c.variant == 0;
    const std::vector<StepState> cpu =
        step_valley(cpuModel, [](ModelSetup& s) { return initialise(s); }, kSteps, hx);
    velixFinalise();
    devices(n);
    ModelSetup gpuModel = valley(c, n);
    const std::vector<StepState> gpu =
        step_valley(gpuModel, [&](ModelSetup& s) { return initialise_on_gpu(s, n, peer); }, kSteps, hx);
    ASSERT_EQ(gpu.size(), cpu.size());
    for (std::size_t k = 0; k < cpu.size(); ++k) {
      const std::string where = std::to_string(n) + " devices, peer " + std::to_string(peer) + ", step " +
                                std::to_string(k);
      EXPECT_TRUE(same_bits(gpu[k].f.level, cpu[k].f.level)) << where;
      EXPECT_TRUE(same_bits(gpu[k].f.h, cpu[k].f.h)) << where;
      EXPECT_TRUE(same_bits(gpu[k].f.u, cpu[k].f.u)) << where;
      EXPECT_TRUE(same_bits(gpu[k].f.v, cpu[k].f.v)) << where;
      EXPECT_EQ(gpu[k].st.stats, cpu[k].st.stats) << where;
      EXPECT_EQ(gpu[k].st.counts[2], cpu[k].st.counts[2]) << where;
      EXPECT_EQ(gpu[k].st.counts[3], cpu[k].st.counts[3]) << where;
      EXPECT_TRUE(same_bits(gpu[k].Cb, cpu[k].Cb)) << where;
      EXPECT_TRUE(same_bits(gpu[k].Ck, cpu[k].Ck)) << where;
      EXPECT_TRUE(same_bits(gpu[k].Lm, cpu[k].Lm)) << where;
      EXPECT_TRUE(same_bits(gpu[k].hx, cpu[k].hx)) << where;
    }
    if (hx) {
      EXPECT_NE(cpu.back().hx[0], real(0));
      EXPECT_NE(cpu.back().hx[1], real(0));
    }
    // The transported quantities move: the dye spreads from its patch and comes in with
    // the source area's water; k changes from its start value.
    if (c.variant == 3) {
      const std::vector<real>& Cb = cpu.back().Cb;
      EXPECT_GT(Cb[static_cast<std::size_t>(cpuModel.at(3, 6))], real(0.001)) << "dye from the source area";
      EXPECT_GT(Cb[static_cast<std::size_t>(cpuModel.at(7, 6))] + Cb[static_cast<std::size_t>(cpuModel.at(13, 6))],
                real(0)) << "dye beyond the patch";
    }
    if (c.variant == 4) {
      const std::vector<real>& Ck = cpu.back().Ck;
      EXPECT_NE(Ck[static_cast<std::size_t>(cpuModel.at(10, 6))], real(0.002));
    }
    // The run table: the same rows (step, time, control numbers, wet cells, volume, step).
    auto table = [](const std::vector<std::string>& lines) {
      std::vector<std::string> rows;
      for (const std::string& l : lines)
        if (l.rfind("  ", 0) == 0 && l.find('%') != std::string::npos) rows.push_back(l);
      return rows;
    };
    const std::vector<std::string> cpuRows = table(kt::read_lines(cpuLog));
    EXPECT_EQ(cpuRows.size(), static_cast<std::size_t>(kSteps));
    EXPECT_EQ(table(lines()), cpuRows);
    // A real test: water came in from the source area and left through the boundary, and
    // the adaptive runs repeated steps.
    const auto& last = cpu.back().st;
    EXPECT_GT(last.stats[1], 0.0);  // added by sources
    EXPECT_GT(last.stats[3] + last.stats[4], 0.0);  // through the boundary
    if (c.adaptive) {
      EXPECT_GT(last.counts[2], 0);
    }
    int stepKernels = 0;
    for (int i = 0; i < driver.launch_count(); ++i) {
      std::string name;
      unsigned grid[3], block[3];
      driver.launch(i, name, grid, block);
      if (name.rfind("gpu_calcDerivsSpatial", 0) != 0 && name != "gpu_evaluateModel" &&
          name != "gpu_postProcessStep" && name != "gpu_countFloodCells" && name != "gpu_calcSA")
        continue;
      ++stepKernels;
      const unsigned rows = 18u / static_cast<unsigned>(n) + 4;
      EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}),
                (std::vector<unsigned>{2, (rows + 7) / 8, 8, 8}))
          << name;
    }
    EXPECT_GT(stepKernels, 7 * kSteps * n);
    velixFinalise();
    driver.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, VelixDeviceSteps,
                         ::testing::Values(StepScheme{1, false}, StepScheme{2, false}, StepScheme{4, false},
                                           StepScheme{1, true}, StepScheme{2, true}, StepScheme{4, true},
                                           StepScheme{2, true, 1}, StepScheme{4, false, 2},
                                           StepScheme{1, false, 3}, StepScheme{2, false, 3}, StepScheme{4, false, 3},
                                           StepScheme{4, true, 3}, StepScheme{1, false, 4}, StepScheme{2, false, 4},
                                           StepScheme{4, true, 4}),
                         step_case_name);

// A restart file saved from the tracer valley after three steps, loaded into a fresh
// pre-run model: on two devices, as on the CPU, its next three steps go on from the loaded
// state (not from the pre-run's) and end with the CPU's levels, velocities and
// concentrations, bit for bit.
TEST_F(VelixDevice, ATracerRunRestartedOnDevicesGoesOnAsOnTheCpu) {
  const StepScheme c{2, false, 3};
  auto restarted = [&](bool gpu) {
    const std::string file = (dir / (gpu ? "gpu.krf" : "cpu.krf")).string();
    auto init = [&](ModelSetup& s) { return gpu ? initialise_on_gpu(s, 2, true) : initialise(s); };
    if (gpu) devices(2);
    ModelSetup first = valley(c, 2);
    step_valley(first, init, 3);
    std::string name = file;
    int err = -1;
    velixSaveRestartFile(name.data(), &err, name.size());
    EXPECT_EQ(err, 0);
    velixFinalise();
    if (gpu) {
      driver.reset();
      devices(2);
    }
    ModelSetup second = valley(c, 2);
    step_valley(second, init, 0);
    int ny = 0, nx = 0, elevations = 1;
    double time = 0;
    real dtStar = 0;
    velixLoadRestartFile(name.data(), &ny, &nx, &time, &dtStar, &elevations, &err, name.size());
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(time, 0.15, 1e-9);
    StepState out{pull(second), stats(), {}, {}, {}};
    out.Cb.assign(second.cells(), 0);
    velixPullb(out.Cb.data());
    std::vector<StepState> steps{out};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(run_to(100.0, -1.0).err, 0);
      steps.push_back({pull(second), stats(), std::vector<real>(second.cells(), 0), {}, {}});
      velixPullb(steps.back().Cb.data());
    }
    velixFinalise();
    if (gpu) driver.reset();
    return steps;
  };
  const std::vector<StepState> cpu = restarted(false), gpu = restarted(true);
  for (std::size_t k = 0; k < cpu.size(); ++k) {
    EXPECT_TRUE(same_bits(gpu[k].f.level, cpu[k].f.level)) << k;
    EXPECT_TRUE(same_bits(gpu[k].f.u, cpu[k].f.u)) << k;
    EXPECT_TRUE(same_bits(gpu[k].f.v, cpu[k].f.v)) << k;
    EXPECT_TRUE(same_bits(gpu[k].Cb, cpu[k].Cb)) << k;
  }
  EXPECT_FALSE(same_bits(cpu.back().Cb, cpu.front().Cb)) << "the dye moves after the restart";
}

// A NaN in the velocity of one wet cell of the start state: on 1, 2 and 3 devices, as on
// the CPU, the adaptive run repeats the step for instability, halving its target step at
// each repeat, until it has none left (3043), and counts the cell's NaNs; the fixed-step
// run stops at once as unstable. The NaN cell lies in the last slab of three.
TEST_F(VelixDevice, ANanStopsTheRunAsOnTheCpu) {
  struct Outcome {
    int err;
    std::vector<int> nans;
    Stats st;
    std::vector<std::string> repeats;
  };
  for (const bool adaptive : {true, false}) {
    for (const int n : {1, 2, 3}) {
      auto run = [&](bool gpu) {
        ModelSetup s = valley(StepScheme{2, adaptive}, n);
        s.repeats = 2;
        s.displayInterval = 0;
        const std::string file = (dir / (gpu ? "gpu.klf" : "cpu.klf")).string();
        fs::remove(file);
        s.logFile = file;
        auto init = [&](ModelSetup& m) {
          m.u[m.at(17, 6)] = std::numeric_limits<real>::quiet_NaN();
          if (!gpu) return initialise(m);
          velixFinalise();
          log = file;
          return initialise_on_gpu(m, n, true);
        };
        step_valley(s, init, 0);
        Outcome o;
        o.err = run_to(1.0).err;
        o.nans.assign(s.cells(), -1);
        velixGetNanCount(o.nans.data());
        o.st = stats();
        for (const std::string& l : kt::read_lines(file))
          if (l.rfind("Repeating step", 0) == 0 || l.rfind("ERROR", 0) == 0) o.repeats.push_back(l);
        velixFinalise();
        return o;
      };
      const Outcome cpu = run(false);
      devices(n);
      const Outcome gpu = run(true);
      const std::string where = std::to_string(n) + " devices, adaptive " + std::to_string(adaptive);
      EXPECT_EQ(cpu.err, 3043) << where;
      EXPECT_EQ(gpu.err, cpu.err) << where;
      EXPECT_EQ(gpu.nans, cpu.nans) << where;
      EXPECT_GT(cpu.nans[static_cast<std::size_t>(17 * 14 + 6)], 0) << where;
      EXPECT_EQ(gpu.st.stats, cpu.st.stats) << where;
      EXPECT_EQ(gpu.repeats, cpu.repeats) << where;
      EXPECT_EQ(cpu.repeats.size(), adaptive ? 3u + 1u : 1u) << where;
      driver.reset();
    }
  }
}

// A program run reaches the stand-in through the test-only setting, with no bind of its
// own (ctest runs this with KIVRAN_CUDA_DRIVER set, in a process of its own).
TEST(VelixDeviceSetting, TheDriverSettingBindsTheStandIn) {
  if (!std::getenv("KIVRAN_CUDA_DRIVER")) GTEST_SKIP() << "run by ctest with KIVRAN_CUDA_DRIVER";
  int found = 0;
  velixCheckGPUs(&found);
  EXPECT_EQ(found, kDouble ? 2 : 3);  // the stand-in's default devices
  EXPECT_TRUE(kivran::cuda::Driver::instance().bound());
}

}  // namespace
