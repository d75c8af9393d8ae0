// Quadtree models on stand-in devices: the library's device branch launches the kernels of
// its device-code module (the host build of the same wrappers, over the element functions
// the CPU loops call), so what a GPU run leaves in its arrays must be the CPU run's bits;
// every launch has the grid of its element kind and blocks of 32 x 2 threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "ortis_fluxes_k.h"
#include "ortis_globals.h"
#include "ortis_state.h"
#include "ortis_mesh_api.h"
#include "run_fixture.h"

using namespace ortis_test;

namespace {

// A 32 m basin of 4 m cells with 2 m cells in its middle, over an uneven bed, wet but for
// a dry knoll.
std::vector<Layer> two_levels() {
  return {layer(0, 0, 4, 8, 8),
          layer(0, 0, 2, 16, 16, [](int i, int j) { return i >= 4 && i < 12 && j >= 4 && j < 12; })};
}
double bed(double x, double y) {
  const double r2 = (x - 8) * (x - 8) + (y - 24) * (y - 24);
  return 0.3 * std::sin(x / 5.0) * std::cos(y / 7.0) + 0.02 * x + (r2 < 16 ? 1.5 : 0.0);
}
double level(double x, double) { return 1.2 + 0.01 * (x - 16); }

// The bytes of a state array of n elements, in the mesh's numbering.
std::vector<unsigned char> bytes(const kivran::ortis::StateArray& a, std::size_t n, std::size_t size,
                                 Elements kind = Elements::kCells) {
  std::vector<unsigned char> b(n * size);
  kivran::ortis::take_elements(b.data(), a, n, size, kind);
  return b;
}

// What the start of a run leaves that a modeller reads back: depths, stored water, the
// maximum level and its time, and at the exchange points the depths and side flows.
struct Start {
  std::map<std::string, std::vector<unsigned char>> arrays;
  std::vector<double> sxDepths, sxFlows;
};

Start start_state(const std::vector<int32_t>& sxCells) {
  const auto& m = model();
  const std::size_t C = static_cast<std::size_t>(m.o.nCells);
  Start s;
  for (auto [name, a] : {std::pair{"cc_h", &m.a.cc_h}, {"cc_hy", &m.a.cc_hy}, {"cc_eMax", &m.a.cc_eMax},
                         {"cc_eTimeMax", &m.a.cc_eTimeMax}, {"cc_uMax", &m.a.cc_uMax}, {"cc_sx", &m.a.cc_sx}})
    s.arrays[name] = bytes(*a, C, sizeof(real));
  s.sxDepths.assign(sxCells.size(), -1);
  s.sxFlows.assign(4 * sxCells.size(), -1);
  ortisSolver_pullSxDepths(s.sxDepths.data(), s.sxFlows.data(), nullptr);
  return s;
}

// The state a step leaves, every array the next step reads or a modeller sees.
std::map<std::string, std::vector<unsigned char>> step_state(bool soils = false) {
  const auto& m = model();
  const std::size_t C = static_cast<std::size_t>(m.o.nCells), U = static_cast<std::size_t>(m.o.nUFaces),
                    V = static_cast<std::size_t>(m.o.nVFaces);
  const auto& a = m.a;
  std::map<std::string, std::vector<unsigned char>> s;
  for (auto [name, arr] : {std::pair{"cc_h", &a.cc_h}, {"cc_hy", &a.cc_hy}, {"cc_uc", &a.cc_uc}, {"cc_vc", &a.cc_vc},
                           {"cc_nut", &a.cc_nut}, {"cc_n", &a.cc_n}, {"cc_eMax", &a.cc_eMax}, {"cc_uMax", &a.cc_uMax},
                           {"cc_eTimeMax", &a.cc_eTimeMax}, {"cc_sx", &a.cc_sx}, {"cc_phuu1", &a.cc_phuu1},
                           {"cc_phvv2", &a.cc_phvv2}})
    s[name] = bytes(*arr, C, sizeof(real));
  s["cc_bc"] = bytes(a.cc_bc, C, 4);
  if (a.cc_taup.p) s["cc_taup"] = bytes(a.cc_taup, C, sizeof(real));
  for (auto [name, arr] : {std::pair{"uf_u", &a.uf_u}, {"uf_a", &a.uf_a}, {"uf_phu", &a.uf_phu}})
    s[name] = bytes(*arr, U, sizeof(real), Elements::kUFaces);
  for (auto [name, arr] : {std::pair{"vf_v", &a.vf_v}, {"vf_a", &a.vf_a}, {"vf_phv", &a.vf_phv}})
    s[name] = bytes(*arr, V, sizeof(real), Elements::kVFaces);
  s["uf_wet"] = bytes(a.uf_wet, U, 4, Elements::kUFaces);
  if (soils) {
    for (auto [name, arr] : {std::pair{"cc_ci", &a.cc_ci}, {"cc_ir", &a.cc_ir}, {"cc_cwt", &a.cc_cwt},
                             {"cc_cml", &a.cc_cml}, {"cc_dml", &a.cc_dml}, {"cc_rf", &a.cc_rf}, {"cc_sa", &a.cc_sa}})
      s[name] = bytes(*arr, C, sizeof(real));
    s["uf_interflow"] = bytes(a.uf_interflow, U, sizeof(real), Elements::kUFaces);
    s["vf_interflow"] = bytes(a.vf_interflow, V, sizeof(real), Elements::kVFaces);
    s["scalarMax"] = bytes(m.t.cc_scalarMax.at(0), C, sizeof(real));
  }
  return s;
}

// What a run's statistics say after a step: step count, time, volume and control numbers,
// then the evaluation groups' values.
std::vector<double> run_figures(const RunResult& r) {
  const auto& run = model().run;
  std::vector<double> f = {r.tEnd, r.advanced, static_cast<double>(run.iStep), run.volume,
                           static_cast<double>(run.nWet), run.maxNu, run.maxNc, run.maxNd, model().dtStar};
  std::vector<double> groups(model().t.groupSizes.size());
  std::vector<int32_t> indices(groups.size());
  if (!groups.empty()) ortisSolver_pullEvaluationGroupData(groups.data(), indices.data());
  f.insert(f.end(), groups.begin(), groups.end());
  return f;
}

// The kernels launched since the stand-in's settings that the module's host build beside
// the test program lacks: a stage whose kernel is missing would leave its arrays as they
// were on a device.
std::set<std::string> kernels_without_device_code(const kivran::cuda::StandIn& driver) {
  std::string module = (fs::read_symlink("/proc/self/exe").parent_path() / kivran::ortis::kModuleFile).string();
  module = module.substr(0, module.size() - 4) + ".host.so";
  void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << module;
  std::set<std::string> missing;
  if (!library) return missing;
  using Lookup = void* (*)(const char*);
  auto lookup = reinterpret_cast<Lookup>(dlsym(library, "standInHostKernel"));
  for (int i = 0; lookup && i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    if (!lookup(name.c_str())) missing.insert(name);
  }
  dlclose(library);
  return missing;
}

class OrtisDevice : public SolverTest {
 protected:
  // The model on the chosen hardware, with two exchange points (one at a 2 m cell); with a
  // boundary the western column of 4 m cells held at a level above the water; with soils
  // rain on every cell, material losses, an infiltrating soil whose water moves between
  // cells, and a maximum field of depth times speed; non-Newtonian, a mud of power-law
  // viscosity with a yield stress.
  Model build_on(bool onGpu, std::vector<int32_t>& sxCells, bool boundary = false, bool soils = false,
                 bool nonNewtonian = false) {
    if (onGpu)
      gpu();
    else
      EXPECT_EQ(hardware(1, 1, 0), 0);
    Options o;
    ModelSetup set;
    set.tune = [&](Options& p) {
      p.mass_balance = 1;  // mass balance
      if (nonNewtonian) {
        p.viscosity_formulation = 3;
        p.viscosity_1 = real(0.5), p.viscosity_2 = real(0.6);           // K, n
        p.tau0 = real(5), p.mu_low = real(0.01), p.mu_high = real(50);  // tau0, mu low, mu high
      }
      if (!soils) return;
      p.infiltration = 1, p.material_losses = 1,
      p.groundwater_advection = 1;  // infiltration, material losses, groundwater advection
      p.scalar_maxima = 1;          // one scalar maximum field
    };
    if (soils) set.initialLoss = 0.002, set.continuingLoss = 1e-6;
    if (boundary) set.code = [](double x, double) { return x < 4 ? 0 : -1; };
    set.inputs = [&](const ortis_test::Mesh& g) {
      sxCells = {1, static_cast<int32_t>(g.nc / 2)};
      std::vector<int32_t> cells = {sxCells[0] + 1, sxCells[1] + 1}, ids = {7, 8};
      int32_t n = 2, err = -1;
      ortisSolver_addSx(&n, cells.data(), ids.data(), &err);
      EXPECT_EQ(err, 0);
      int32_t interpolation = 2, points = 2, trigger = 0, direction = 0;
      double value = 0;
      if (boundary) {
        int32_t type = 1;
        double t[2] = {0, 1e7}, v[2] = {1.4, 1.4};
        ortisSolver_addBoundaryGraph(&type, &interpolation, &points, t, v, &trigger, &direction, &value, &err);
        EXPECT_EQ(err, 0);
        // Two evaluation groups: a cell's level and speed, and a u-face's flow and head.
        for (int32_t kindBase : {0, 100}) {
          int32_t nPoints = 2, groupType = 1;
          std::vector<int32_t> elements = {5, 40}, kinds = {kindBase + 9, kindBase + (kindBase ? 13 : 6)};
          std::vector<double> factors = {1, 2}, values(2, -1e37), d(7, 0);
          ortisSolver_addEvaluationGroup(&nPoints, &groupType, elements.data(), factors.data(), values.data(),
                                         d.data(), d.data(), kinds.data(), &err);
          EXPECT_EQ(err, 0);
        }
      }
      if (!soils) return;
      int32_t type = 11;
      double t[2] = {0, 1e7}, v[2] = {2e-5, 2e-5};
      ortisSolver_addHydroGraph(&type, &interpolation, &points, t, v, &trigger, &direction, &value, &err);
      EXPECT_EQ(err, 0);
      std::vector<int32_t> all(static_cast<std::size_t>(g.nc));
      for (int c = 0; c < g.nc; ++c) all[static_cast<std::size_t>(c)] = c + 1;
      std::vector<double> shares(all.size(), 1.0);
      int32_t nAll = g.nc;
      ortisSolver_addHydroGraphLayer(&nAll, all.data(), shares.data(), &err);
      EXPECT_EQ(err, 0);
      int32_t soilType = 1;
      double params[8] = {0.001, 3e-6, 0, 0, 0, 1e-4};
      ortisSolver_addSoilType(&soilType, params, &err);
      EXPECT_EQ(err, 0);
      std::vector<int32_t> soilIds(all.size(), 1);
      std::vector<real> capacity(all.size(), real(0.01));
      ortisSolver_setSoilIdLayer(soilIds.data(), &err);
      EXPECT_EQ(err, 0);
      ortisSolver_setSoilCapacity(capacity.data(), &err);
      EXPECT_EQ(err, 0);
      std::vector<int32_t> ids3(64, 0);
      std::vector<real> coeffs(64, 0);
      ids3[0] = 3;
      ortisSolver_addScalarMaximum(ids3.data(), coeffs.data(), &err);
      EXPECT_EQ(err, 0);
    };
    return build(two_levels(), bed, level, 0.03, o, set);
  }
};

// The start of a run on a stand-in device leaves the CPU run's bits: the stored water from
// the depths, the depths back from the stored water, the maxima and their start times, and
// the exchange points' depths.
TEST_F(OrtisDevice, StartStateIsTheCpuRunsBits) {
  std::vector<int32_t> sxCpu, sxGpu;
  Model cpu = build_on(false, sxCpu);
  ASSERT_EQ(cpu.err, 0);
  const Start a = start_state(sxCpu);
  ortisSolver_finalise();
  driver.reset();
  Model gpu = build_on(true, sxGpu);
  ASSERT_EQ(gpu.err, 0);
  ASSERT_TRUE(model().a.cc_h.device);
  const Start b = start_state(sxGpu);
  for (const auto& [name, bits] : a.arrays) EXPECT_EQ(bits, b.arrays.at(name)) << name;
  EXPECT_EQ(a.sxDepths, b.sxDepths);
  EXPECT_GT(b.sxDepths[0], 0.5);
  EXPECT_EQ(a.sxFlows, b.sxFlows);
}

// The launches of a run by name.
std::map<std::string, int> launches_by_name(const kivran::cuda::StandIn& driver) {
  std::map<std::string, int> seen;
  for (int i = 0; i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    ++seen[name];
  }
  return seen;
}

// The stages that run over the mesh's blocks on a device.
const char* const kBlockKernels[] = {
    "gpu_blockFaceDepths",     "gpu_blockCellUV",    "gpu_blockGradientsAndNut", "gpu_blockFaceFluxes",
    "gpu_blockInternalFluxes", "gpu_blockCellRates", "gpu_blockFaceRates"};

// Wet two-level models stepped one accepted step at a time: after every step the stand-in
// device holds the CPU run's bits in every array, the run's figures are the same, and every
// kernel launched has its device code. One with an inflow boundary and a point source, one
// with rain, material losses, soil water moving between the cells and a maximum field, and
// the first as a non-Newtonian flow whose bed stress follows the cells' speeds. The device
// runs by blocks of 16 and of 8 cells (the flux and rate stages one thread block a mesh
// block) and one element a thread (blocks 0), each against the CPU run by blocks of 16.
TEST_F(OrtisDevice, StepsKeepTheCpuRunsBits) {
  constexpr int kSteps = 12;
  const int defaultSize = kivran::ortis::default_block_size();
  for (const int variant : {0, 1, 2}) {
    const bool soils = variant == 1, nonNewtonian = variant == 2;
    SCOPED_TRACE(soils ? "rain and soils" : nonNewtonian ? "non-Newtonian" : "boundary and source");
    for (const int deviceBlocks : {16, 8, 0}) {
      SCOPED_TRACE("device blocks " + std::to_string(deviceBlocks));
      std::vector<std::map<std::string, std::vector<unsigned char>>> states[2];
      std::vector<std::vector<double>> figures[2];
      for (int gpuRun = 0; gpuRun < 2; ++gpuRun) {
        SCOPED_TRACE(gpuRun ? "stand-in device" : "CPU");
        kivran::ortis::default_block_size() = gpuRun ? deviceBlocks : 16;
        std::vector<int32_t> sx;
        Model md = build_on(gpuRun == 1, sx, !soils, soils, nonNewtonian);
        ASSERT_EQ(md.err, 0);
        ASSERT_EQ(model().a.cc_h.device, gpuRun == 1);
        states[gpuRun].push_back(step_state(soils));
        for (int k = 0; k < kSteps; ++k) {
          std::vector<double> flows = {0.05, -0.02};
          ortisSolver_pushSxSources(flows.data(), nullptr);
          const RunResult r = run_to(1e6, -1);
          ASSERT_EQ(r.err, 0) << r.console;
          states[gpuRun].push_back(step_state(soils));
          figures[gpuRun].push_back(run_figures(r));
        }
        kivran::ortis::default_block_size() = defaultSize;
        if (gpuRun) {
          EXPECT_TRUE(kernels_without_device_code(driver).empty());
          // By blocks every flux and rate stage launches over the blocks, and the element
          // kernels of those stages only before the blocks are on the device.
          const std::map<std::string, int> seen = launches_by_name(driver);
          for (const char* k : kBlockKernels) EXPECT_EQ(seen.count(k), deviceBlocks ? 1u : 0u) << k;
          EXPECT_EQ(seen.count("gpu_calcUFaceDerivs"), deviceBlocks ? 0u : 1u);
          EXPECT_EQ(seen.count("gpu_calcCellDerivs"), deviceBlocks ? 0u : 1u);
          if (deviceBlocks) EXPECT_GT(seen.at("gpu_foldCellBalance"), 0);
        }
        ortisSolver_finalise();
        driver.reset();
      }
      for (std::size_t k = 0; k < states[0].size(); ++k) {
        SCOPED_TRACE("after step " + std::to_string(k));
        for (const auto& [name, bits] : states[0][k]) EXPECT_TRUE(bits == states[1][k].at(name)) << name;
        if (k > 0) EXPECT_EQ(figures[0][k - 1], figures[1][k - 1]);
      }
      if (deviceBlocks != 16) continue;
      // The water moves, and with soils the soil takes some.
      EXPECT_GT(figures[0].back()[5], 0.0);
      auto values = [](const std::vector<unsigned char>& b) {
        std::vector<double> v(b.size() / sizeof(real));
        for (std::size_t k = 0; k < v.size(); ++k) {
          real x;
          std::memcpy(&x, b.data() + k * sizeof(real), sizeof x);
          v[k] = static_cast<double>(x);
        }
        return v;
      };
      EXPECT_EQ(states[0].back().count("cc_taup"), nonNewtonian ? 1u : 0u);
      if (nonNewtonian) {
        // Moving wet cells carry a bed stress ratio of their own, away from the start value of 1.
        int moved = 0;
        for (double t : values(states[0].back().at("cc_taup")))
          if (t != 1.0) {
            ++moved;
            EXPECT_GT(t, 0.0);
            EXPECT_TRUE(std::isfinite(t));
          }
        EXPECT_GT(moved, 10);
      }
      if (!soils) {
        EXPECT_GT(figures[0].back()[3], figures[0].front()[3]);
        ASSERT_EQ(figures[0].back().size(), 11u);
        EXPECT_GT(figures[0].back()[9], 1.0);  // a level and twice a speed
      }
      if (soils) {
        const auto& ci = states[0].back().at("cc_ci");
        double sum = 0;
        for (std::size_t b = 0; b < ci.size(); b += sizeof(real)) {
          real v;
          std::memcpy(&v, ci.data() + b, sizeof v);
          sum += static_cast<double>(v);
        }
        EXPECT_GT(sum, 0.0);
      }
    }
  }
}

// The bed stress ratio of one cell, as the CPU loop and the kernel compute it. With a
// Newtonian fluid (n = 1) and no yield stress the depth-mean velocity is linear in the
// stress, U = t hy / (3 K), so the interpolation between the bracketing stresses is exact:
// t = 3 K U / hy, and the ratio t / (rho hy U) = 3 K / (rho hy^2). A dry or still cell
// starts again from 1. A yield stress lowers the velocity of a stress, so it takes a
// larger one.
TEST(OrtisNonNewtonian, BedStressRatioOfOneCell) {
  namespace r = kivran::ortis::rules;
  struct Case {
    const char* name;
    double hy, uc, vc, n, tau0, want;
  };
  const double K = 0.02, rho = 1000;
  const Case cases[] = {
      {"laminar, 0.5 m deep at 0.5 m/s", 0.5, 0.3, -0.4, 1, 0, 3 * K / (rho * 0.25)},
      {"laminar, 0.2 m deep at 0.05 m/s", 0.2, 0, 0.05, 1, 0, 3 * K / (rho * 0.04)},
      {"dry", 0.0005, 0.3, 0.4, 1, 0, 1},
      {"still", 0.5, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    real hy = static_cast<real>(c.hy), uc = static_cast<real>(c.uc), vc = static_cast<real>(c.vc), taup = 1;
    kivran::ortis::Arrays a{};
    a.cc_hy.p = &hy, a.cc_uc.p = &uc, a.cc_vc.p = &vc, a.cc_taup.p = &taup;
    r::Scalars sc{};
    sc.wet = real(0.001), sc.nutM = static_cast<real>(K), sc.nutC = static_cast<real>(c.n), sc.rho = real(rho);
    r::tau_bed(r::tau_bed_pass(a, sc, static_cast<real>(c.tau0)), 0);
    EXPECT_NEAR(static_cast<double>(taup), c.want, c.want * (sizeof(real) == 8 ? 1e-9 : 1e-4));
    // The next call starts from the stress found and keeps it.
    const real first = taup;
    r::tau_bed(r::tau_bed_pass(a, sc, static_cast<real>(c.tau0)), 0);
    EXPECT_NEAR(static_cast<double>(taup), static_cast<double>(first), c.want * (sizeof(real) == 8 ? 1e-9 : 1e-4));
  }
  // A yield stress of 2 Pa under the laminar case above: the stress found gives back the
  // cell's speed within the interpolation over one 25 % bracket, and is above the
  // Newtonian stress of 0.12 Pa.
  real hy = real(0.5), uc = real(0.3), vc = real(-0.4), taup = 1;
  kivran::ortis::Arrays a{};
  a.cc_hy.p = &hy, a.cc_uc.p = &uc, a.cc_vc.p = &vc, a.cc_taup.p = &taup;
  r::Scalars sc{};
  sc.wet = real(0.001), sc.nutM = static_cast<real>(K), sc.nutC = real(1), sc.rho = real(rho);
  const r::TauBedPass p = r::tau_bed_pass(a, sc, real(2));
  r::tau_bed(p, 0);
  const double stress = static_cast<double>(taup) * rho * 0.5 * 0.5;
  EXPECT_GT(stress, 0.12);
  EXPECT_NEAR(static_cast<double>(r::non_newtonian_velocity(p, hy, static_cast<real>(stress))), 0.5, 0.02);
}

// Every global pre-run publishes is one the module holds, and the module reads back the
// model's scalars and addresses.
TEST_F(OrtisDevice, PreRunPublishesTheModelIntoTheModule) {
  std::vector<int32_t> sx;
  Model gpu = build_on(true, sx);
  ASSERT_EQ(gpu.err, 0);
  const auto& m = model();
  const int loaded = driver.modules_loaded() - 1;
  int32_t nCells = 0;
  unsigned long long h = 0, uWet = 0;
  real wet = 0;
  EXPECT_GE(driver.module_global(loaded, "dc_nCells", &nCells, 4), 0);
  EXPECT_GE(driver.module_global(loaded, "dc_cc_h", &h, 8), 0);
  EXPECT_GE(driver.module_global(loaded, "dc_uf_wet", &uWet, 8), 0);
  EXPECT_GE(driver.module_global(loaded, "dc_wetDepthThreshold", &wet, sizeof wet), 0);
  EXPECT_EQ(nCells, m.o.nCells);
  EXPECT_EQ(h, reinterpret_cast<unsigned long long>(m.a.cc_h.p));
  EXPECT_EQ(uWet, reinterpret_cast<unsigned long long>(m.a.uf_wet.p));
  EXPECT_EQ(wet, m.o.wetDepthThreshold);
  for (const std::string& name : kivran::ortis::module_global_names()) {
    unsigned long long v = 0;
    EXPECT_GE(driver.module_global(loaded, name.c_str(), &v, 1), 0) << name;
  }
}

// Launch geometry: blocks of 32 x 2 x 1 threads; cell kernels on the cell grid, list
// kernels on one block; the flux stages one block of 16 x 16 threads a mesh block of the
// two-level basin (its 4 m cells and its 2 m cells each one block), and one block more.
TEST_F(OrtisDevice, LaunchesHaveTheGridOfTheirElements) {
  std::vector<int32_t> sx;
  Model gpu = build_on(true, sx);
  ASSERT_EQ(gpu.err, 0);
  std::vector<double> d(2), f(8);
  ortisSolver_pullSxDepths(d.data(), f.data(), nullptr);
  const auto& m = model();
  ASSERT_EQ(m.deviceBlocks.host.nBlocks, 2u);
  const kivran::ortis::Grid blocks{3, 1};
  const std::map<std::string, kivran::ortis::Grid> grids = {{"gpu_calc_hy2h", m.cells},
                                                            {"gpu_calc_h2hy", m.cells},
                                                            {"gpu_blockFaceDepths", blocks},
                                                            {"gpu_blockCellUV", blocks},
                                                            {"gpu_blockGradientsAndNut", blocks},
                                                            {"gpu_blockFaceFluxes", blocks},
                                                            {"gpu_blockInternalFluxes", blocks},
                                                            {"gpu_extractSxDepths", kivran::ortis::Grid{}}};
  std::map<std::string, int> seen;
  for (int i = 0; i < driver.launch_count(); ++i) {
    std::string name;
    unsigned grid[3], block[3];
    driver.launch(i, name, grid, block);
    const bool byBlocks = name.rfind("gpu_block", 0) == 0;
    EXPECT_EQ(block[0], byBlocks ? 16u : 32u) << name;
    EXPECT_EQ(block[1], byBlocks ? 16u : 2u) << name;
    EXPECT_EQ(block[2], 1u) << name;
    EXPECT_EQ(grid[2], 1u) << name;
    ++seen[name];
    if (auto it = grids.find(name); it != grids.end()) {
      EXPECT_EQ(grid[0], it->second.x) << name;
      EXPECT_EQ(grid[1], it->second.y) << name;
    }
  }
  for (const auto& [name, g] : grids) EXPECT_GT(seen[name], 0) << name;
  // The element kernels of the flux stages are not launched by blocks.
  for (const char* k : {"gpu_calcUFaceDepth", "gpu_calcCellUV", "gpu_calcUFaceFluxes", "gpu_calcCellInternalFluxes"})
    EXPECT_EQ(seen.count(k), 0u) << k;
  // 64 threads a block cover every cell.
  EXPECT_GE(64ull * m.cells.x * m.cells.y, static_cast<unsigned long long>(m.o.nCells));
  EXPECT_GT(m.cells.x * m.cells.y, 1u);
}

}  // namespace
