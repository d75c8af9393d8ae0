// The forcing and link stages on stand-in devices: after a few steps of a model run on
// the host (its state then pushed to every slab's device), each device stage gives the
// host stage's bits on every slab, on 1, 2 and 3 devices with peer access on and off:
// rain (graph and gridded) and material losses, every infiltration method with the
// soil store's interflow and the residual capacity, SX sources and depths, HX inflows
// and levels on a slab seam, variable form loss and variable elevations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "cuda_driver.h"
#include "kivran_testing.h"
#include "stand_in_cuda.h"
#include "velix_api.h"
#include "velix_device.h"
#include "velix_device_forcing.h"
#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_model.h"
#include "velix_team.h"

using namespace velix_test;
namespace kt = kivran::testing;
namespace vx = kivran::velix;

namespace {

struct DeviceCase {
  int devices;
  bool peer;
};

std::string case_name(const DeviceCase& c) {
  return std::to_string(c.devices) + (c.peer ? "Peer" : "Buffered");
}

class DeviceForcing : public ::testing::Test {
 protected:
  void SetUp() override {
    velixFinalise();
    ASSERT_TRUE(kivran::cuda::Driver::instance().bind(VELIX_FAKE_DRIVER));
    driver.reset();
  }
  void TearDown() override {
    velixFinalise();
    driver.reset();
    kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  }
  // n devices of capability 7.5, peer access possible as the case says; GPU hardware
  // on them, then the model's initialisation.
  int initialise_on_gpu(ModelSetup& s, const DeviceCase& c) {
    const std::vector<int> major(static_cast<std::size_t>(c.devices), 7), minor(major.size(), 5);
    const std::vector<std::size_t> bytes(major.size(), std::size_t(1) << 30);
    driver.devices(c.devices, major.data(), minor.data(), bytes.data());
    driver.module(1, 22800);
    driver.peer_access(c.peer);
    log = (kt::scratch_dir() / "m.velix.klf").string();
    velixSetLogFilename(log.c_str(), log.size());
    int found = 0, err = 0;
    velixCheckGPUs(&found);
    int hw = 2, count = c.devices, p = c.peer ? 1 : 0;
    std::vector<int> ids(major.size());
    for (int i = 0; i < c.devices; ++i) ids[static_cast<std::size_t>(i)] = i;
    std::vector<double> w(ids.size(), 1.0);
    velixSetHardware(&hw, &count, &p, ids.data(), w.data(), &err);
    if (err) return err;
    Options o = options_of(s);
    if (s.options) s.options(o);
    initialise_model(o, &err);
    return err;
  }
  // Runs fn with every slab's device set aside: the host stages on the host fields.
  static void on_host(const std::function<void()>& fn) {
    vx::Model& m = vx::model();
    for (vx::Slab& sl : m.slabs) sl.device.on = false;
    m.hardware = 1;
    fn();
    m.hardware = 2;
    for (vx::Slab& sl : m.slabs) sl.device.on = true;
  }
  // A few steps on the host up to time t, then the state on every slab's device.
  static void host_steps(double t) {
    on_host([t] { EXPECT_EQ(run_to(t).err, 0); });
    for (vx::Slab& sl : vx::model().slabs) {
      vx::attach_forcing_fields(sl);
      vx::push_all_to_device(sl);
    }
  }
  // Each slab's thread at once, as the run's team.
  static void team(const std::function<void(int)>& fn) {
    const int n = static_cast<int>(vx::model().slabs.size());
    std::vector<std::thread> threads;
    for (int s = 0; s < n; ++s)
      threads.emplace_back([&, s] {
        vx::teamSize = n;
        fn(s);
        vx::teamSize = 0;
      });
    for (std::thread& t : threads) t.join();
  }
  // Whether a host field equals its device buffer bit for bit (the host copy kept).
  template <class V>
  static bool device_equals_host(vx::Slab& sl, V& field) {
    if (field.empty()) return true;
    const std::vector<typename V::value_type> host(field.begin(), field.end());
    vx::pull_from_device(sl, field.data());
    const bool same = std::memcmp(host.data(), field.data(), host.size() * sizeof(host[0])) == 0;
    std::copy(host.begin(), host.end(), field.begin());
    return same;
  }
  // The launches of a kernel since launch `from`: their grids and blocks.
  std::vector<std::vector<unsigned>> launches(const std::string& kernel, int from = 0) {
    std::vector<std::vector<unsigned>> out;
    for (int i = from; i < driver.launch_count(); ++i) {
      std::string name;
      unsigned grid[3], block[3];
      driver.launch(i, name, grid, block);
      if (name == kernel) out.push_back({grid[0], grid[1], block[0], block[1]});
    }
    return out;
  }
  // Every launch of a cell kernel is 8 x 8 over the slab; of a point kernel one block.
  void expect_geometry(const std::string& kernel, bool cells, int from) {
    const auto got = launches(kernel, from);
    EXPECT_FALSE(got.empty()) << kernel;
    for (const auto& g : got) {
      EXPECT_EQ(g[2], 8u) << kernel;
      EXPECT_EQ(g[3], 8u) << kernel;
      if (cells) {
        EXPECT_EQ(g[0], 2u) << kernel;  // nyPadded 16
      } else {
        EXPECT_EQ(g[0], 1u) << kernel;
        EXPECT_EQ(g[1], 1u) << kernel;
      }
    }
  }

  kivran::cuda::StandIn driver{VELIX_FAKE_DRIVER};
  std::string log;
};

// A sloping 23 x 13 grid (19 interior columns: slabs of 19, 9 + 10 or 6 + 6 + 7; nyPadded
// 16), wet and dry cells at random, a few sealed cells.
ModelSetup sloping(unsigned seed) {
  ModelSetup s;
  s.nx = 23;
  s.ny = 13;
  s.dx = 2.0;
  s.timestep = 0.25;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> any(0.0, 1.0);
  s.terrain([&](int i, int j) {
    const double bed = 0.03 * i + 0.02 * (j % 4);
    const double d = any(rng);
    return std::pair{bed, d < 0.25 ? 0.001 : 0.01 + 0.4 * d};
  });
  s.n.assign(s.cells(), real(0.03));
  s.codes.assign(s.cells(), 0);
  for (std::size_t e = 40; e < s.cells(); e += 37) s.codes[e] = 255;
  return s;
}

int add_hydrograph(int type, std::vector<real> t, std::vector<real> q) {
  int err = 0, n = static_cast<int>(t.size()), interpolation = 2, trigger = 0, direction = 0;
  real value = 0;
  velixAddHydrograph(&type, &interpolation, &n, t.data(), q.data(), &trigger, &direction, &value, &err);
  return err;
}

// Sub-grid storage curves on every third cell (through (0.4, 0.9)), none on the rest.
int add_curves(const ModelSetup& s) {
  std::vector<real> c1(s.cells(), 0), c2(s.cells(), 0), c3(s.cells(), 0), c4(s.cells(), 0), none(s.cells(), 0);
  for (std::size_t e = 0; e < s.cells(); e += 3) {
    c1[e] = real(0.4);
    c2[e] = static_cast<real>(std::log(0.9) - 0.05 * std::log(0.4) / 5.0);
    c3[e] = real(0.05);
    c4[e] = real(0.02);
  }
  real* f = none.data();
  int err = 0;
  velixSetSGSData(c1.data(), c2.data(), c3.data(), c4.data(), f, f, f, f, f, f, f, f, f, f, f, f, f, f, &err);
  return err;
}

// ---------------------------------------------------------------------------
// Rain and the soil store.

struct SoilCase {
  const char* name;
  int approach;      // SGS infiltration approach: total, wetted, automatic
  int negative;      // negative rain over the total (0) or the wetted area (1)
  bool impervious;   // the initial loss scaled by the material's pervious share
  bool dryingB;      // the wet depth left on the surface while it rains
  bool gridded;      // gridded rain beside the graphs, negative on some cells
  bool curves;       // sub-grid storage curves
};

class DeviceSoils : public DeviceForcing,
                    public ::testing::WithParamInterface<std::tuple<SoilCase, DeviceCase>> {};

// Rain through index layers with weights (a rising storm and an evaporation), material
// losses of three materials (one impervious) and none, four soils (none, initial and
// continuing loss, Horton, Green-Ampt) and none, capacities small and unlimited, with
// groundwater advection: the rain and loss rates, the infiltration rates, the soil-store
// fluxes, the updated store, time and depths, and the pulled soil state are the host's.
TEST_P(DeviceSoils, RainInfiltrationAndTheSoilStoreKeepTheHostBits) {
  const auto [p, c] = GetParam();
  ModelSetup s = sloping(41);
  s.options = [p = p](Options& o) {
    o.infiltration = 1;  // infiltration
    o.gridded_rain = p.gridded ? 1 : 0;
    o.hydrograph_indexing = o.hydrograph_weighting = 1;  // hydrograph index layers and weights
    o.material_losses = 1;                               // material losses
    o.soil_impervious = p.impervious ? 1 : 0;
    o.sgs = p.curves ? 1 : 0;
    o.sgs_infiltration_approach = p.approach;
    o.sgs_negative_rain_approach = p.negative;
    o.infiltration_drying_approach = p.dryingB ? 1 : 0;
    o.groundwater_advection = 1;  // groundwater advection
    o.soil_negative_rain_factor = real(0.5);
  };
  ASSERT_EQ(initialise_on_gpu(s, c), 0);
  int err = 0;
  const std::array<std::array<real, 8>, 4> soils = {{{real(0.003)},
                                                     {real(0.001), real(2e-5), 0, 0, 0, real(1e-4)},
                                                     {0, real(5e-5), real(1e-5), real(30), 0, real(2e-4)},
                                                     {0, real(1e-5), real(0.1), real(0.3), real(0.2), real(5e-5)}}};
  for (int type = 0; type < 4; ++type) {
    std::array<real, 8> params = soils[static_cast<std::size_t>(type)];
    velixAddSoilType(&type, params.data(), &err);
    ASSERT_EQ(err, 0);
  }
  std::vector<real> table(8, 0);
  for (auto [P, IL, CL] : {std::array<real, 3>{real(0.2), real(0.002), real(1e-6)}, {real(1), 0, 0},
                           {0, real(0.01), real(2e-5)}}) {
    real n = real(0.03), zero = 0;
    velixAddMaterialType(&P, &n, &zero, &zero, &IL, &CL, table.data(), table.data(), &err);
    ASSERT_EQ(err, 0);
  }
  std::vector<int> material(s.cells()), soil(s.cells()), first(s.cells()), second(s.cells());
  std::vector<real> capacity(s.cells()), w1(s.cells()), w2(s.cells()), gridded(s.cells());
  for (std::size_t e = 0; e < s.cells(); ++e) {
    material[e] = static_cast<int>(e % 4);  // 0: none
    soil[e] = static_cast<int>((e / 2) % 5);
    capacity[e] = e % 3 == 0 ? real(99999) : real(0.002);
    first[e] = 1;
    second[e] = e % 2 ? 2 : 0;
    w1[e] = e % 2 ? real(0.75) : real(1);
    w2[e] = real(0.25);
    gridded[e] = e % 5 == 0 ? real(-1e-4) : real(3e-5);
  }
  velixSetMaterialIdLayer(material.data(), material.data(), material.data(), &err);
  velixSetSoilIdLayer(soil.data(), &err);
  velixSetSoilCapacity(capacity.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(add_hydrograph(11, {0, 10}, {real(2e-5), real(6e-5)}), 0);
  ASSERT_EQ(add_hydrograph(12, {0, 10}, {real(-1e-6), real(-1e-6)}), 0);
  velixAddHydrographMap(first.data(), &err);
  velixAddHydrographWeights(w1.data(), &err);
  velixAddHydrographMap(second.data(), &err);
  velixAddHydrographWeights(w2.data(), &err);
  ASSERT_EQ(err, 0);
  if (p.gridded) velixSetGriddedRainfall(gridded.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  if (p.curves) {
    ASSERT_EQ(add_curves(s), 0);
  }
  ASSERT_EQ(pre_run(s), 0);
  host_steps(2.0);
  vx::Model& m = vx::model();
  const real dt = static_cast<real>(m.run.dt);
  const int from = driver.launch_count();
  // The device stages of a step and of its evaluation, slab by slab, then the host's.
  for (vx::Slab& sl : m.slabs) {
    vx::device_stage_rainfall(m, sl, dt);
    vx::device_stage_infiltration(m, sl, dt);
    vx::device_stage_interflow(m, sl);
    vx::device_stage_update_infiltration(m, sl, m.run.dt);
  }
  on_host([&] {
    for (int q = 0; q < static_cast<int>(m.slabs.size()); ++q) {
      vx::Slab& sl = m.slabs[static_cast<std::size_t>(q)];
      vx::stage_step_sources(m, q);
      vx::stage_interflow(m, sl);
      vx::stage_update_infiltration(m, sl, m.run.dt);
    }
  });
  int raining = 0, drawn = 0, soaking = 0, flowing = 0;
  for (vx::Slab& sl : m.slabs) {
    for (auto* f : {&sl.rf, &sl.dml, &sl.ir, &sl.phi2ci, &sl.phi4ci, &sl.ci, &sl.cwt, &sl.h, &sl.hy})
      EXPECT_TRUE(device_equals_host(sl, *f)) << "slab " << (&sl - m.slabs.data()) << " field "
                                              << (f - &sl.rf);
    for (std::size_t e = 0; e < sl.rf.size(); ++e) {
      raining += sl.rf[e] > 0;
      drawn += sl.rf[e] < 0;
      soaking += sl.ir[e] > 0;
      flowing += sl.phi2ci[e] != 0 || sl.phi4ci[e] != 0;
    }
  }
  // A real test: rain reaches the surface, the soil takes it and moves it, and the
  // gridded rain is negative on some cells.
  EXPECT_GT(raining, 50);
  EXPECT_GT(soaking, 20);
  EXPECT_GT(flowing, 20);
  if (p.gridded) {
    EXPECT_GT(drawn, 0);
  }
  // The soil state pulled from the devices is the host's.
  std::vector<real> ci(s.cells()), sc(s.cells()), ir(s.cells()), ciHost(s.cells()), scHost(s.cells()),
      irHost(s.cells());
  velixPullciscir(ci.data(), sc.data(), ir.data());
  on_host([&] { velixPullciscir(ciHost.data(), scHost.data(), irHost.data()); });
  EXPECT_EQ(std::memcmp(ci.data(), ciHost.data(), ci.size() * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(sc.data(), scHost.data(), sc.size() * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(ir.data(), irHost.data(), ir.size() * sizeof(real)), 0);
  EXPECT_EQ(sc[s.at(5, 4)], real(99999));  // 5 x 13 + 4 = 69: unlimited
  for (const char* kernel : {"gpu_calcRF", "gpu_calcInfiltration", "gpu_calcInterflow", "gpu_updateInfiltration",
                             "gpu_calcResidualSoilCapacity"})
    expect_geometry(kernel, true, from);
}

const DeviceCase kDeviceCases[] = {{1, false}, {2, true}, {2, false}, {3, true}, {3, false}};

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceSoils,
    ::testing::Combine(::testing::Values(SoilCase{"TotalAreaGraphRain", 0, 0, false, false, false, false},
                                         SoilCase{"WettedAreaGriddedCurves", 1, 1, true, true, true, true},
                                         SoilCase{"AutomaticGridded", 2, 0, false, true, true, false}),
                       ::testing::ValuesIn(kDeviceCases)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + case_name(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// Link cells and variable form loss.

struct LinkCase {
  const char* name;
  bool methodB;  // boundary approach B (velocity head of HX levels), Manning depth approach B
  bool curves;   // sub-grid storage curves
};

class DeviceLinks : public DeviceForcing,
                    public ::testing::WithParamInterface<std::tuple<LinkCase, DeviceCase>> {};

// 1-based (row along ny, column along nx) points on both sides of the slab seams of two
// and three slabs (columns 11 | 12 of two, 8 | 9 and 14 | 15 of three), off the
// diagonal, one off the grid, two SX points on one cell, pits draining across a seam: the
// SX and pit sources and tracer, the SX depths, fluxes and concentrations and the depths
// the pipe networks read, the HX
// inflows and the HX depths set from levels (one below its bed, one not smoothed, one
// with fx = 1), halos included, and the faces of every variable form-loss kind are the
// host's.
TEST_P(DeviceLinks, LinkCellsAndFormLossKeepTheHostBits) {
  const auto [p, c] = GetParam();
  ModelSetup s = sloping(43);
  s.options = [p = p](Options& o) {
    o.area_width_loss = 1;  // area, width and form loss layers
    o.tracer = 1;           // tracer
    o.sgs = p.curves ? 1 : 0;
    o.boundary_approach = o.mannings_depth_approach = p.methodB ? 1 : 0;
  };
  ASSERT_EQ(initialise_on_gpu(s, c), 0);
  int err = 0;
  std::vector<int> sxI{5, 5, 9, 4, 7, 11, 2, 6, 10}, sxJ{8, 8, 11, 12, 14, 15, 10, 3, 9};
  std::vector<int> sxNode(sxI.size(), 1);
  int nSx = static_cast<int>(sxI.size());
  velixAddSx(&nSx, sxI.data(), sxJ.data(), sxNode.data(), &err);
  ASSERT_EQ(err, 0);
  std::vector<int> hxI{6, 6, 10, 10, 4, 4, 8}, hxJ{8, 9, 11, 12, 14, 15, 6}, hxNode(hxI.size(), 1),
      hxType{1, 0, 1, 1, 0, 1, 0};
  std::vector<real> fx{real(0.3), 0, real(-0.4), real(1), real(0.2), real(0.5), real(0.3)},
      fy{real(0.2), 0, real(0.5), real(0.3), real(-1), real(0.4), real(0.6)};
  int nHx = static_cast<int>(hxI.size());
  velixAddHx(&nHx, hxI.data(), hxJ.data(), hxNode.data(), hxType.data(), fx.data(), fy.data(), &err);
  ASSERT_EQ(err, 0);
  // Form-loss objects (column along nx, row along ny, 1-based): three layers of every
  // rule on u- and v-faces, a pipe, on both sides of the seams.
  std::vector<int> fcM{8, 9, 11, 12, 14, 15, 5, 20}, fcN{4, 6, 8, 3, 10, 5, 7, 11}, fcType{3, 13, 23, 33, 40, 5, 103, 25};
  std::vector<real> fcH, fcA, fcF;
  for (std::size_t q = 0; q < fcM.size(); ++q) {
    const real b = real(0.05) * static_cast<real>(q);
    fcH.insert(fcH.end(), {real(0.05) + b, real(0.15) + b, real(0.3) + b});
    fcA.insert(fcA.end(), {real(1), real(0.4), real(0.7)});
    fcF.insert(fcF.end(), {real(0.2), real(0.6), real(1.1)});
  }
  int nFc = static_cast<int>(fcM.size());
  velixAddVarFormLossCoeff(&nFc, fcM.data(), fcN.data(), fcType.data(), fcH.data(), fcA.data(), fcF.data(), &err);
  ASSERT_EQ(err, 0);
  // Pits draining by a curve into source cells, pit and source on either side of a seam.
  real pitDepth[2] = {0, real(0.5)}, pitFlow[2] = {real(0.002), real(0.004)}, width = 0;
  int points = 2, pits = 3;
  velixAddPitDischargeCurve(&points, pitDepth, pitFlow, &width, &err);
  std::vector<int> pitI{5, 9, 4}, pitJ{8, 12, 15}, pitCurve{1, 1, 1}, srcI{7, 3, 10}, srcJ{9, 11, 14};
  velixAddPipeNetworksType0(&pits, pitI.data(), pitJ.data(), pitCurve.data(), srcI.data(), srcJ.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  if (p.curves) {
    ASSERT_EQ(add_curves(s), 0);
  }
  ASSERT_EQ(pre_run(s), 0);
  std::vector<real> flow{real(0.2), real(-0.05), real(0.3), real(-0.5), real(0.1), 0, real(0.4), real(-0.1),
                         real(0.25)};
  std::vector<real> conc{1, 2, 3, 4, 5, 6, 7, 8, 9};
  velixPushSxSources(flow.data(), conc.data());
  host_steps(1.0);
  vx::Model& m = vx::model();
  // Concentrations to take away with the outflows, the same on both sides.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(0.5, 2.0);
  for (vx::Slab& sl : m.slabs) {
    ASSERT_FALSE(sl.Cb.empty());
    ASSERT_FALSE(sl.Sb.empty());
    for (real& x : sl.Cb) x = static_cast<real>(any(rng));
    vx::push_to_device(sl, sl.Cb.data());
  }
  const int from = driver.launch_count();
  const std::size_t N = sxI.size(), H = hxI.size();
  // The pulls first, from the devices and from the host.
  std::vector<real> depth(N), faces(4 * N), tracer(N), depthHost(N), facesHost(4 * N), tracerHost(N);
  std::vector<real> inflow(H), inflowHost(H);
  velixPullSxDepths(depth.data(), faces.data(), tracer.data());
  velixPullHxSources(inflow.data());
  on_host([&] {
    velixPullSxDepths(depthHost.data(), facesHost.data(), tracerHost.data());
    velixPullHxSources(inflowHost.data());
  });
  EXPECT_EQ(std::memcmp(depth.data(), depthHost.data(), N * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(faces.data(), facesHost.data(), 4 * N * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(tracer.data(), tracerHost.data(), N * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(inflow.data(), inflowHost.data(), H * sizeof(real)), 0);
  EXPECT_EQ(depth[6], real(0));  // off the grid
  EXPECT_GT(depth[0], real(0));
  EXPECT_NE(inflow[0], real(0));
  // The depths a pipe network reads of the same points, slab by slab.
  for (vx::Slab& sl : m.slabs) {
    std::vector<double> d(N, -1.0), dHost(N, -2.0);
    std::vector<std::int32_t> rows(N), cols(N);
    for (std::size_t k = 0; k < N; ++k) {
      rows[k] = sxI[k] - 1;
      cols[k] = sxJ[k] - 1;
    }
    vx::extract_link_depths(sl, static_cast<int>(N), rows.data(), cols.data(), d.data());
    on_host([&] { vx::extract_link_depths(sl, static_cast<int>(N), rows.data(), cols.data(), dHost.data()); });
    EXPECT_EQ(std::memcmp(d.data(), dHost.data(), N * sizeof(double)), 0);
  }
  // Then the stages that write: sources, levels and form losses.
  std::vector<real> level(H);
  for (std::size_t k = 0; k < H; ++k) level[k] = s.zc[static_cast<std::size_t>((hxJ[k] - 1) * s.ny + hxI[k] - 1)] + real(0.3);
  level[4] -= real(0.5);  // below the bed
  team([&](int q) { vx::stage_link_sources(m, q, m.run.t); });
  velixPushHxLevels(level.data());
  for (vx::Slab& sl : m.slabs) vx::stage_variable_form_loss(m, sl);
  on_host([&] {
    team([&](int q) { vx::stage_link_sources(m, q, m.run.t); });
    velixPushHxLevels(level.data());
    for (vx::Slab& sl : m.slabs) vx::stage_variable_form_loss(m, sl);
  });
  int sources = 0, dryHx = 0, faced = 0;
  for (vx::Slab& sl : m.slabs) {
    const auto d = &sl - m.slabs.data();
    for (auto* f : {&sl.sx, &sl.Sb, &sl.h, &sl.hy, &sl.uFlowWidth, &sl.vFlowWidth, &sl.uFormLoss, &sl.vFormLoss})
      EXPECT_TRUE(device_equals_host(sl, *f)) << "slab " << d << " field " << (f - &sl.sx);
    for (std::size_t e = 0; e < sl.sx.size(); ++e) {
      sources += sl.sx[e] != 0;
      faced += sl.uFormLoss[e] != 0 || sl.vFormLoss[e] != 0;
      dryHx += sl.hy[e] == sl.k.dry && (sl.a[e] & 0xFF) == 253;
    }
  }
  // Six SX cells with a flow, two pits beside them (the third shares an SX cell) and the
  // three source cells.
  EXPECT_EQ(sources, 11);
  EXPECT_GE(dryHx, 1);
  EXPECT_GE(faced, 4);
  for (const char* kernel : {"gpu_extractSxDepths", "gpu_calcSxSources", "gpu_extractHxSources", "gpu_setHxLevels",
                             "gpu_calcVarFC"})
    expect_geometry(kernel, false, from);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceLinks,
                         ::testing::Combine(::testing::Values(LinkCase{"MethodA", false, false},
                                                              LinkCase{"MethodBCurves", true, true}),
                                            ::testing::ValuesIn(kDeviceCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  case_name(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Variable elevations.

class DeviceShapes : public DeviceForcing, public ::testing::WithParamInterface<DeviceCase> {};

// Five shapes, one of each trigger (time, the point's level, the level difference across
// its face, a trigger cell in another slab) and each elevation (centre, u- and v-face,
// corner), a lowering that recovers, a raise re-armed by its second trigger and one
// whose base does not match the grid: called by every slab's thread at each time from
// t = 1.05 s to 3.05 s, the elevations on the devices are the host's at every call.
TEST_P(DeviceShapes, VariableElevationsKeepTheHostBits) {
  const DeviceCase c = GetParam();
  ModelSetup s = sloping(47);
  ASSERT_EQ(initialise_on_gpu(s, c), 0);
  std::vector<real> zu, zv, zh;
  face_elevations(s, zu, zv, zh);
  // Each: 1-based columns along nx (point, first trigger cell), rows along ny (point,
  // trigger kind or the trigger cell's row), kind, triggers, shape, timing and (z0, dz).
  struct Shape {
    int col, triggerCol, row, trigger, kind, triggers, shape;
    std::array<real, 4> tv;
    real dz;
    real offset;  // z0 - the elevation the grid holds
  };
  const std::vector<Shape> shapes = {
      {9, 0, 5, 0, 2, 0, 2, {real(1.2), real(2.0), 0, 0}, real(0.3), 0},
      {10, 0, 7, 0, 3, 0, 1, {real(1.1), real(1.6), real(0.2), real(0.5)}, real(-0.2), 0},
      {13, 0, 6, -1, 14, 1, 2, {0, real(0.5), 0, 0}, real(0.1), 0},
      {15, 5, 8, 4, 1, 2, 1, {0, real(0.4), 0, 0}, real(0.05), 0},
      {12, 0, 9, -2, 13, 1, 1, {0, real(0.3), 0, 0}, real(-0.1), real(0.2)}};
  std::vector<int> mm, nn, type;
  std::vector<real> tv, z;
  for (const Shape& q : shapes) {
    mm.insert(mm.end(), {q.col, q.triggerCol, 0});
    nn.insert(nn.end(), {q.row, q.trigger, 0});
    type.insert(type.end(), {q.kind, q.triggers, q.shape});
    tv.insert(tv.end(), q.tv.begin(), q.tv.end());
    const std::size_t e = s.at(q.col - 1, q.row - 1);
    const real grid = q.kind == 1 ? zh[e] : q.kind == 2 ? s.zc[e] : (q.kind % 10 == 3 ? zu[e] : zv[e]);
    z.insert(z.end(), {grid + q.offset, q.dz});
  }
  int n = static_cast<int>(shapes.size()), err = 0;
  velixAddVarZ(&n, mm.data(), nn.data(), type.data(), tv.data(), z.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  host_steps(1.0);
  vx::Model& m = vx::model();
  // The state both sides start from.
  const std::vector<vx::VarZPoint> start = m.forcing.varZ;
  using Member = vx::RealField vx::Slab::*;
  const std::vector<Member> fields = {&vx::Slab::zc, &vx::Slab::zu, &vx::Slab::zv, &vx::Slab::zh, &vx::Slab::hy};
  std::vector<std::vector<vx::RealField>> saved(m.slabs.size());
  for (std::size_t d = 0; d < m.slabs.size(); ++d)
    for (Member f : fields) saved[d].push_back(m.slabs[d].*f);
  // The elevations of every slab after each call, from the devices or from the host.
  auto sequence = [&](bool device) {
    std::vector<std::vector<real>> record;
    for (int call = 0; call <= 8; ++call) {
      const double t = 1.05 + 0.25 * call;
      team([&](int q) { vx::stage_variable_z(m, q, t); });
      for (vx::Slab& sl : m.slabs)
        for (Member f : {&vx::Slab::zc, &vx::Slab::zu, &vx::Slab::zv, &vx::Slab::zh}) {
          if (device) vx::pull_from_device(sl, (sl.*f).data());
          record.emplace_back((sl.*f).begin(), (sl.*f).end());
        }
    }
    return record;
  };
  const int from = driver.launch_count();
  const auto onDevices = sequence(true);
  const std::vector<vx::VarZPoint> deviceEnd = m.forcing.varZ;
  m.forcing.varZ = start;
  for (std::size_t d = 0; d < m.slabs.size(); ++d)
    for (std::size_t q = 0; q < fields.size(); ++q) m.slabs[d].*fields[q] = saved[d][q];
  std::vector<std::vector<real>> onHost;
  on_host([&] { onHost = sequence(false); });
  ASSERT_EQ(onDevices.size(), onHost.size());
  for (std::size_t r = 0; r < onHost.size(); ++r)
    EXPECT_EQ(std::memcmp(onDevices[r].data(), onHost[r].data(), onHost[r].size() * sizeof(real)), 0)
        << "record " << r;
  // The shapes moved: the time-triggered centre reached z0 + dz, the lowering came back
  // up, the level-triggered raise finished, and the mismatched base was forced.
  const auto& end = m.forcing.varZ;
  EXPECT_GT(end[0].t[0], 1e36);
  EXPECT_GT(end[1].t[0], 1e36);
  EXPECT_GT(end[2].t[0], 1e36);
  EXPECT_EQ(end[3].type[1], 0);  // both triggers taken
  for (std::size_t k = 0; k < end.size(); ++k) {
    EXPECT_EQ(std::memcmp(&end[k].z, &deviceEnd[k].z, sizeof end[k].z), 0) << "shape " << k;
    EXPECT_EQ(std::memcmp(&end[k].t, &deviceEnd[k].t, sizeof end[k].t), 0) << "shape " << k;
  }
  expect_geometry("gpu_calcVarZ", false, from);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceShapes, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
