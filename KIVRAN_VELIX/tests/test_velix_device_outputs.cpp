// The output stages of a GPU model on stand-in devices (tracked maxima, threshold
// exceedance, plot-output samples, evaluation groups) against the CPU stages on the same
// state, bit for bit, and the pulls of their results from the device buffers.
//
// The state comes from CPU steps of the same model: its slabs step on the host with their
// devices set aside, and the state is then pushed to the devices; each stage runs once on
// the host and once on the devices from the same fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cuda_driver.h"
#include "stand_in_cuda.h"
#include "velix_api.h"
#include "velix_device.h"
#include "velix_model.h"
#include "velix_outputs.h"

using namespace velix_test;
namespace vx = kivran::velix;

namespace {

struct Case {
  int devices;
  bool peer;
};

// A dam break on a tilted bed of 23 x 13 cells (nx x ny, nyPadded 16): the front wets
// cells in every round. The maxima, thresholds, plot-output points and groups
// are added by the test.
constexpr int kNx = 23, kNy = 13;
constexpr int kScalar = 11, kVector = 2, kThresholds = 3;

class VelixDeviceOutputs : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    velixFinalise();
    ASSERT_TRUE(kivran::cuda::Driver::instance().bind(VELIX_FAKE_DRIVER));
    driver.reset();
    const int n = GetParam().devices;
    const std::vector<int> major(static_cast<std::size_t>(n), 7), minor(static_cast<std::size_t>(n), 5);
    const std::vector<std::size_t> bytes(static_cast<std::size_t>(n), std::size_t(1) << 30);
    driver.devices(n, major.data(), minor.data(), bytes.data());
    driver.module(1, 22800);
    driver.peer_access(GetParam().peer);
  }
  void TearDown() override {
    velixFinalise();
    driver.reset();
    kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  }

  // The model on the case's devices, its outputs added, state loaded and pre-run.
  void build() {
    s.nx = kNx;
    s.ny = kNy;
    s.timestep = 0.02;
    s.maxima = true;
    s.plotTimes = 4;
    s.plotInterval = 0.1;
    s.terrain([](int i, int j) {
      const double bed = 0.02 * i + 0.03 * std::sin(0.9 * j);
      return std::pair{bed, i < 9 ? 0.8 - bed : 0.001};
    });
    s.options = [](Options& o) {
      o.time_cutoffs = kThresholds;
      o.sgs_hazard_depth_approach = 1;  // plain depths over the invert, other quantities at the average depth
      o.max_velocity_cutoff_depth = real(0.3);  // shallower cells keep the velocity of their peak level
      o.scalar_maxima = kScalar;
      o.vector_maxima = kVector;
      o.time_of_maximum = 1;  // time of maximum
    };
    int err = 0, hw = 2, count = GetParam().devices, peer = GetParam().peer ? 1 : 0, found = 0;
    velixCheckGPUs(&found);
    ASSERT_EQ(found, count);
    std::vector<int> ids(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = i;
    std::vector<double> w(ids.size(), 1.0);
    velixSetHardware(&hw, &count, &peer, ids.data(), w.data(), &err);
    ASSERT_EQ(err, 0);
    Options o = options_of(s);
    s.options(o);
    initialise_model(o, &err);
    ASSERT_EQ(err, 0);
    ASSERT_NO_FATAL_FAILURE(add_maxima());
    ASSERT_NO_FATAL_FAILURE(add_points());
    ASSERT_EQ(load_state(s), 0);
    ASSERT_EQ(pre_run(s), 0);
  }

  void add_maxima() {
    // {type, option A, option B, params}: depth, x velocity, unit flow, energy, shear and
    // stream power below a depth limit, three hazard kinds, the tracer (off: 0), an
    // unknown type.
    struct Field {
      int type, a, b;
      std::vector<real> params;
    };
    const Field scalars[kScalar] = {{0, 0, 0, {}},
                                    {1, 0, 0, {}},
                                    {3, 0, 0, {}},
                                    {9, 0, 0, {}},
                                    {23, 0, 0, {real(0.3)}},
                                    {24, 0, 0, {real(0.3)}},
                                    {101, 0, 0, {}},
                                    {110, 2, 1, {}},
                                    {161, 3, 0, {real(0.2), real(0.5), real(0.1), real(0.5), real(1), real(0.4)}},
                                    {51, 0, 0, {}},
                                    {77, 0, 0, {}}};
    int err = 0;
    for (const Field& f : scalars) {
      std::array<int, 64> d{};
      std::array<real, 64> p{};
      d[0] = f.type;
      d[1] = f.a;
      d[2] = f.b;
      std::copy(f.params.begin(), f.params.end(), p.begin());
      velixAddScalarMaximum(d.data(), p.data(), &err);
      ASSERT_EQ(err, 0);
    }
    for (int type : {0, 5}) {  // a velocity, and a type that keeps its start vectors
      std::array<int, 64> d{};
      std::array<real, 64> p{};
      d[0] = type;
      velixAddVectorMaximum(d.data(), p.data(), &err);
      ASSERT_EQ(err, 0);
    }
    // The depth itself, the unit flow (field 3) and the depth field (field 1).
    std::vector<int> field = {0, 3, 1};
    std::vector<real> threshold = {real(0.05), real(0.02), real(0.3)};
    velixHazardUserSpecifiedHazardThresholds(field.data(), threshold.data(), &err);
    ASSERT_EQ(err, 0);
  }

  // Cells off the diagonal, the two columns of every slab seam, and one outside the
  // interior; every plot-output type at each, and evaluation groups of every member type
  // and every reduction over them.
  void add_points() {
    const auto& m = vx::model();
    std::vector<std::pair<int, int>> cells = {{3, 5}, {9, 14}, {10, 4}, {6, 8}, {1, 6}};  // (row along ny, column)
    for (std::size_t q = 0; q + 1 < m.slabs.size(); ++q) {
      const auto& sl = m.slabs[q];
      const int last = sl.externalOffset + sl.nxExternal - 3;
      cells.push_back({4, last});
      cells.push_back({7, last + 1});
    }
    const int poTypes[] = {10, 14, 16, 20, 21, 22, 23, 24, 25, 31, 32, 33, 34, 40, 50, 51, 99};
    std::vector<int> rows, cols, types;
    for (const auto& [r, c] : cells)
      for (int t : poTypes) {
        rows.push_back(r);
        cols.push_back(c);
        types.push_back(t);
      }
    int n = static_cast<int>(rows.size()), err = 0;
    velixAddPlotOutput(&n, rows.data(), cols.data(), types.data(), &err);
    ASSERT_EQ(err, 0);
    nPo = n;
    std::vector<int> memberTypes;
    for (int t = 1; t <= 12; ++t) memberTypes.push_back(t);
    for (int t = 1; t <= 16; ++t) {
      memberTypes.push_back(100 + t);
      memberTypes.push_back(200 + t);
    }
    for (std::size_t g = 0; g < memberTypes.size(); ++g) {
      int k = static_cast<int>(cells.size()), kind = static_cast<int>(g % 5) + 1;
      std::vector<int> gr, gc, gt(cells.size(), memberTypes[g]);
      std::vector<real> w(cells.size(), 1), zr, depths, factors;
      for (std::size_t q = 0; q < cells.size(); ++q) {
        gr.push_back(cells[q].first);
        gc.push_back(cells[q].second);
        // Every other member above the bed: the depth less the difference.
        zr.push_back(q % 2 ? real(0.1 + 0.02 * cells[q].second) : real(-100));
        for (real x : {real(0.05), real(0.1), real(0.4)}) depths.push_back(x);
        for (real x : {real(1), real(0.8), real(0.5)}) factors.push_back(x);
      }
      velixAddEvaluationGroup(&k, &kind, gr.data(), gc.data(), w.data(), zr.data(), depths.data(), factors.data(),
                              gt.data(), &err);
      ASSERT_EQ(err, 0);
    }
    nGroups = static_cast<int>(memberTypes.size());
  }

  // Sets the devices aside (the slabs step on the host) or brings them back.
  static void on_devices(bool on) {
    auto& m = vx::model();
    m.hardware = on ? 2 : 1;
    for (auto& sl : m.slabs) sl.device.on = on;
  }

  static std::vector<vx::RealField*> outputs(vx::Slab& sl) {
    std::vector<vx::RealField*> f;
    for (auto* list : {&sl.scalarMaximum, &sl.scalarMaximumTime, &sl.vectorMaximumU, &sl.vectorMaximumV,
                       &sl.vectorMaximumTime, &sl.tFirst, &sl.tCumulative})
      for (auto& x : *list) f.push_back(&x);
    return f;
  }
  static std::vector<std::vector<real>> copy(const std::vector<vx::RealField*>& f) {
    std::vector<std::vector<real>> c;
    for (const auto* x : f) c.emplace_back(x->begin(), x->end());
    return c;
  }
  static void spoil_state(vx::Slab& sl) {
    for (auto* f : {&sl.h, &sl.hy, &sl.u, &sl.v, &sl.b, &sl.Cb, &sl.phi2, &sl.phi4, &sl.eMax})
      std::fill(f->begin(), f->end(), real(-99));
  }

  // One launch of the point kernel a slab since launch number `from`, one block of 8 x 8.
  void expect_point_launches(int from, const std::string& kernel) const {
    const int n = GetParam().devices;
    ASSERT_EQ(driver.launch_count() - from, n);
    for (int i = 0; i < n; ++i) {
      std::string name;
      unsigned grid[3], block[3];
      driver.launch(from + i, name, grid, block);
      EXPECT_EQ(name, kernel);
      EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}), (std::vector<unsigned>{1, 1, 8, 8}));
    }
  }

  kivran::cuda::StandIn driver{VELIX_FAKE_DRIVER};
  ModelSetup s;
  int nPo = 0, nGroups = 0;
};

bool same_bits(const std::vector<real>& a, const vx::RealField& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(real)) == 0;
}

// Four rounds of CPU steps; after each, the maxima stage on the host and on the devices
// from the same state and the same last maxima: every scalar and vector maximum, time,
// first time and time above of every slab bit for bit, with the host state spoilt while
// the devices run. Cells wet late take late times, dry cells keep their start values
// and nothing turns to NaN; one launch of 8 x 8 blocks a field and threshold a slab.
TEST_P(VelixDeviceOutputs, MaximaAndExceedanceKeepTheHostBits) {
  ASSERT_NO_FATAL_FAILURE(build());
  auto& m = vx::model();
  const int n = GetParam().devices;
  ASSERT_EQ(static_cast<int>(m.slabs.size()), n);
  double t = 0;
  for (int round = 1; round <= 4; ++round) {
    std::vector<std::vector<std::vector<real>>> before;
    for (auto& sl : m.slabs) before.push_back(copy(outputs(sl)));
    on_devices(false);
    t += 0.1;
    ASSERT_EQ(run_to(t).err, 0);
    on_devices(true);
    const double when = 100.0 * round, dt = 0.1;
    const int launchesBefore = driver.launch_count();
    for (std::size_t q = 0; q < m.slabs.size(); ++q) {
      auto& sl = m.slabs[q];
      auto f = outputs(sl);
      for (std::size_t x = 0; x < f.size(); ++x) std::copy(before[q][x].begin(), before[q][x].end(), f[x]->begin());
      vx::push_all_to_device(sl);
      sl.device.on = false;
      vx::process_maxima(m, sl, when, dt);
      sl.device.on = true;
      const auto cpu = copy(f);
      spoil_state(sl);
      for (auto* x : f) std::fill(x->begin(), x->end(), real(-5));
      vx::process_maxima(m, sl, when, dt);
      for (std::size_t x = 0; x < f.size(); ++x) {
        vx::pull_from_device(sl, f[x]->data());
        EXPECT_TRUE(same_bits(cpu[x], *f[x])) << "round " << round << " slab " << q << " field " << x;
        for (real v : *f[x]) ASSERT_FALSE(std::isnan(v)) << "field " << x;
      }
      vx::pull_all_from_device(sl);
    }
    // Scalar, vector and threshold launches in their order on each slab, 8 x 8 blocks
    // over the slab's stored rows.
    const int each = kScalar + kVector + kThresholds;
    ASSERT_EQ(driver.launch_count() - launchesBefore, n * each);
    for (int i = 0; i < n * each; ++i) {
      std::string name;
      unsigned grid[3], block[3];
      driver.launch(launchesBefore + i, name, grid, block);
      const int k = i % each;
      EXPECT_EQ(name, k < kScalar                ? "gpu_processScalarMaximum"
                      : k < kScalar + kVector ? "gpu_processVectorMaximum"
                                              : "gpu_postProcessHazardExceedance");
      const auto& sl = m.slabs[static_cast<std::size_t>(i / each)];
      EXPECT_EQ((std::vector<unsigned>{grid[0], grid[1], block[0], block[1]}),
                (std::vector<unsigned>{2, static_cast<unsigned>(sl.k.nx + 7) / 8, 8, 8}));
    }
  }
  // The pulls read the devices: host copies spoilt, the grids are what the host stage
  // gave (taken from the host fields before they were spoilt).
  auto pull_all = [&](bool fromHost) {
    if (fromHost) on_devices(false);
    std::vector<std::vector<real>> grids;
    for (int index = 1; index <= kScalar; ++index) {
      std::vector<real> a(s.cells(), real(-7)), b(s.cells(), real(-7));
      velixGetScalarMaximum(&index, a.data(), b.data());
      grids.push_back(a);
      grids.push_back(b);
    }
    for (int index = 1; index <= kVector; ++index) {
      std::vector<real> a(s.cells(), real(-7)), b(s.cells(), real(-7)), c(s.cells(), real(-7));
      velixGetVectorMaximum(&index, a.data(), b.data(), c.data());
      grids.insert(grids.end(), {a, b, c});
    }
    for (int index = 1; index <= kThresholds; ++index) {
      std::vector<real> a(s.cells(), real(-7)), b(s.cells(), real(-7));
      velixGetHazardExceedance(&index, a.data(), b.data());
      grids.insert(grids.end(), {a, b});
    }
    // The bed shear stress of the present state, by the arithmetic of a shear maximum.
    std::vector<real> tau(s.cells(), real(-7));
    real cutoff = real(0.3);
    velixPullBedShearStress(&cutoff, tau.data());
    grids.push_back(tau);
    if (fromHost) on_devices(true);
    return grids;
  };
  const auto host = pull_all(true);
  for (auto& sl : m.slabs) {
    spoil_state(sl);
    for (auto* f : outputs(sl)) std::fill(f->begin(), f->end(), real(-5));
  }
  const auto pulled = pull_all(false);
  ASSERT_EQ(pulled.size(), host.size());
  for (std::size_t g = 0; g < host.size(); ++g)
    EXPECT_TRUE(std::memcmp(pulled[g].data(), host[g].data(), host[g].size() * sizeof(real)) == 0) << "grid " << g;
  // A real test: a dry cell at the far end keeps the start values, and the first times
  // over the first threshold (grid 2 kScalar + 3 kVector) hold cells wet from the first
  // round and cells the front reached in a later one.
  EXPECT_EQ(host[0][s.at(kNx - 3, 6)], real(-1e37));
  EXPECT_EQ(host[1][s.at(kNx - 3, 6)], real(-1e37));
  const auto& firstTimes = host[2 * kScalar + 3 * kVector];
  bool early = false, later = false;
  for (real x : firstTimes) {
    early = early || x == real(100);
    later = later || x > real(100);
  }
  EXPECT_TRUE(early && later);
  EXPECT_GT(*std::max_element(host.back().begin(), host.back().end()), real(0));
}

// Every plot-output type at every point, on each slab's device: the values the host
// stage samples, bit for bit (the host state spoilt meanwhile), merged as the run merges
// them; each point's value from the slab that holds it, 0 outside; one block of 8 x 8 a
// slab.
TEST_P(VelixDeviceOutputs, PlotOutputSamplesKeepTheHostBits) {
  ASSERT_NO_FATAL_FAILURE(build());
  auto& m = vx::model();
  on_devices(false);
  ASSERT_EQ(run_to(0.3).err, 0);
  on_devices(true);
  std::vector<double> cpu(static_cast<std::size_t>(4 * nPo), -3.0), dev(cpu.size(), -3.0);
  const int launchesBefore = driver.launch_count();
  for (auto& sl : m.slabs) {
    vx::push_all_to_device(sl);
    sl.device.on = false;
    vx::extract_plot_output(m, sl);
    sl.device.on = true;
  }
  vx::store_plot_output(m, 1, cpu.data());
  for (auto& sl : m.slabs) {
    const std::vector<double> host = sl.poValue;
    spoil_state(sl);
    std::fill(sl.poValue.begin(), sl.poValue.end(), -4.0);
    vx::extract_plot_output(m, sl);
    EXPECT_TRUE(std::memcmp(host.data(), sl.poValue.data(), host.size() * sizeof(double)) == 0);
  }
  vx::store_plot_output(m, 1, dev.data());
  EXPECT_TRUE(std::memcmp(cpu.data(), dev.data(), cpu.size() * sizeof(double)) == 0);
  // The first cell (row 3, column 5) carries a level and a speed; the point outside the
  // interior (row 1) and the unknown type give 0.
  const auto at = [&](int cell, int type) { return dev[static_cast<std::size_t>(4 * (17 * cell + type)) + 1]; };
  EXPECT_GT(at(0, 0), 0.5);
  EXPECT_GT(at(0, 3), 0.0);
  EXPECT_EQ(at(0, 16), 0.0);
  for (int type = 0; type < 17; ++type) EXPECT_EQ(at(4, type), 0.0);
  expect_point_launches(launchesBefore, "gpu_extractpoData");
}

// Every member type of the evaluation groups, above and below their reference
// elevations, on cells off the diagonal and on the slab seams, through the pull: each
// slab's member values and every group's result and point index (sum, mean, maximum,
// minimum, an unknown reduction) are the host stage's bit for bit, the host state
// spoilt; one block of 8 x 8 a slab.
TEST_P(VelixDeviceOutputs, EvaluationGroupsKeepTheHostBits) {
  ASSERT_NO_FATAL_FAILURE(build());
  auto& m = vx::model();
  on_devices(false);
  ASSERT_EQ(run_to(0.3).err, 0);
  on_devices(true);
  for (auto& sl : m.slabs) vx::push_all_to_device(sl);
  on_devices(false);
  const std::size_t G = static_cast<std::size_t>(nGroups);
  std::vector<real> cpuValue(G, real(-5)), devValue(G, real(-5));
  std::vector<int> cpuIndex(G, -5), devIndex(G, -5);
  velixPullEvaluationGroupData(cpuValue.data(), cpuIndex.data());
  std::vector<std::vector<double>> cpuMembers;
  for (const auto& sl : m.slabs) cpuMembers.push_back(sl.slabStaging);
  on_devices(true);
  for (auto& sl : m.slabs) {
    spoil_state(sl);
    std::fill(sl.slabStaging.begin(), sl.slabStaging.end(), -4.0);
  }
  const int launchesBefore = driver.launch_count();
  velixPullEvaluationGroupData(devValue.data(), devIndex.data());
  for (std::size_t q = 0; q < m.slabs.size(); ++q)
    EXPECT_TRUE(std::memcmp(cpuMembers[q].data(), m.slabs[q].slabStaging.data(),
                            cpuMembers[q].size() * sizeof(double)) == 0)
        << "slab " << q;
  EXPECT_TRUE(std::memcmp(cpuValue.data(), devValue.data(), G * sizeof(real)) == 0);
  EXPECT_EQ(cpuIndex, devIndex);
  // A real test: some groups hold values, the maxima and minima name a member.
  int named = 0, nonzero = 0;
  for (std::size_t g = 0; g < G; ++g) {
    named += devIndex[g] > 0;
    nonzero += devValue[g] != real(0);
  }
  EXPECT_GT(named, 8);
  EXPECT_GT(nonzero, 20);
  expect_point_launches(launchesBefore, "gpu_extractEvaluationGroupData");
  // The lists' device copies go with the model.
  velixFinalise();
  EXPECT_EQ(driver.live_allocations(), 0);
  EXPECT_EQ(driver.live_contexts(), 0);
}

// The net source pull takes the soils' rate of a device slab from its device: the
// host copies spoilt, every interior cell gives the rate pushed to the device, taken
// out of the cell.
TEST_P(VelixDeviceOutputs, NetSourcePullTakesTheSoilsRateFromTheDevice) {
  s.nx = kNx;
  s.ny = kNy;
  s.flat(0.5);
  s.options = [](Options& o) { o.infiltration = 1; };
  int err = 0, hw = 2, count = GetParam().devices, peer = GetParam().peer ? 1 : 0, found = 0;
  velixCheckGPUs(&found);
  std::vector<int> ids(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = i;
  std::vector<double> w(ids.size(), 1.0);
  velixSetHardware(&hw, &count, &peer, ids.data(), w.data(), &err);
  Options o = options_of(s);
  s.options(o);
  initialise_model(o, &err);
  ASSERT_EQ(err, 0);
  for (auto& sl : vx::model().slabs) {
    for (auto* f : {&sl.rf, &sl.sa, &sl.ir}) std::fill(f->begin(), f->end(), real(0));
    std::fill(sl.ir.begin(), sl.ir.end(), real(0.25));
    for (auto* f : {&sl.rf, &sl.sa, &sl.ir}) vx::push_to_device(sl, f->data());
    std::fill(sl.ir.begin(), sl.ir.end(), real(-99));
  }
  std::vector<real> ss(s.cells(), real(-7));
  velixPullss(ss.data());
  for (int i = 2; i < kNx - 2; ++i)
    for (int j = 0; j < kNy; ++j) EXPECT_EQ(ss[s.at(i, j)], real(-0.25)) << i << "," << j;
  EXPECT_EQ(ss[s.at(1, 4)], real(-7));
}

INSTANTIATE_TEST_SUITE_P(Devices, VelixDeviceOutputs,
                         ::testing::Values(Case{1, false}, Case{2, true}, Case{2, false}, Case{3, true},
                                           Case{3, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.devices) + (info.param.peer ? "_peer" : "_host");
                         });

}  // namespace
