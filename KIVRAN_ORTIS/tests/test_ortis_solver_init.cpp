// Starting a quadtree run: the options refused and derived, the kernel grids, the state the
// options ask for with its start values, the GPU memory check and module, and the stages
// and copies that every later call goes through.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ortis_stages.h"
#include "ortis_state.h"
#include "solver_fixture.h"

using namespace ortis_test;
namespace ot = kivran::ortis;

namespace {

std::string initialise_capturing(Options& o, int32_t& err) {
  testing::internal::CaptureStdout();
  err = o.initialise();
  return testing::internal::GetCapturedStdout();
}

template <class T>
std::vector<T> host(const ot::StateArray& a, std::size_t n) {
  std::vector<T> v(n);
  if (a.device)
    kivran::cuda::Driver::instance().copy_to_host(v.data(), reinterpret_cast<kivran::cuda::DevicePtr>(a.p),
                                                  n * sizeof(T));
  else
    std::memcpy(v.data(), a.p, n * sizeof(T));
  return v;
}

}  // namespace

using OrtisInitialise = SolverTest;

// Each refusal: its code and line, the call leaves the library uninitialised (so a valid
// set then starts without a missing-finalise refusal).
TEST_F(OrtisInitialise, RefusalsByCodeAndLine) {
  struct Case {
    const char* what;
    void (*change)(Options&);
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {"units 2", [](Options& o) { o.units = 2; }, 3999, "ERROR 3999: Unknown units option 2\n"},
      {"temporal 2", [](Options& o) { o.temporal_scheme = 2; }, 3999,
       "ERROR 3999: Unknown VELIX Temporal Scheme == 2"},
      {"spatial 1", [](Options& o) { o.spatial_order = 1; }, 3999,
       "ERROR 3999: Unknown spatial interpolation 1"},
      {"viscosity 4", [](Options& o) { o.viscosity_formulation = 4; }, 3045,
       "ERROR 3045: Unknown viscosity formulation 4"},
      {"viscosity -1", [](Options& o) { o.viscosity_formulation = -1; }, 3045,
       "ERROR 3045: Unknown viscosity formulation -1"},
      {"sgs infiltration 3", [](Options& o) { o.sgs_infiltration_approach = 3; }, 3999,
       "ERROR 3999: SGS Infiltration Approach 3 unknown"},
      {"sgs negative rain 2", [](Options& o) { o.sgs_negative_rain_approach = 2; }, 3999,
       "ERROR 3999: SGS Negative RF Approach 2 unknown"},
      {"hazard 12", [](Options& o) { o.sgs_hazard_depth_approach = 12; }, 3999,
       "ERROR 3999: SGS hazard depth approach 12 unknown"},
      {"negative cells", [](Options& o) { o.cells = -5; }, 3999, "ERROR 3999: Number Cells must be >= 0"},
      {"negative maxima", [](Options& o) { o.scalar_maxima = -1; }, 3999,
       "ERROR 3999: Number of scalar maximum fields must be >= 0"},
      {"minimum above step", [](Options& o) { o.timestep_minimum = real(2); }, 3010,
       "ERROR 3010: Timestep Minimum must be <= Timestep"},
      {"equal shallow depths", [](Options& o) { o.wind_wave_depth_2 = o.wind_wave_depth_1; }, 3048,
       "ERROR 3048: Wind/Wave Shallow Depth 2 must be > Depth 1"},
      {"AD_kt", [](Options& o) { o.advection = 1, o.ad_kt = real(-1); }, 3049,
       "ERROR 3049: AD_kt must be >= 0.0"},
      {"AD ignored without field", [](Options& o) { o.ad_kt = real(-1); }, 0, "Wu Mannings Limit = "},
      {"tau0", [](Options& o) { o.viscosity_formulation = 3, o.tau0 = real(-1); }, 3008,
       "ERROR 3008: tau0 must be >= 0"},
      {"muLow", [](Options& o) { o.viscosity_formulation = 3, o.mu_low = real(-1); }, 3008,
       "ERROR 3008: muLow must be >= 0"},
      {"muHigh", [](Options& o) { o.viscosity_formulation = 3, o.mu_low = real(2), o.mu_high = real(1); },
       3008, "ERROR 3008: muHigh must be >= 2"},
      {"maximum below step", [](Options& o) { o.timestep_maximum = real(0.5); }, 3010,
       "ERROR 3010: Timestep Maximum must be >= Timestep"},
      {"weir factor", [](Options& o) { o.weir_c2 = real(-0.1); }, 3050,
       "ERROR 3050: VELIX Weir Factors must be >= 0"},
      {"global weir 0", [](Options& o) { o.global_weir_factor = real(0); }, 3050,
       "ERROR 3050: Global Weir Factors must be > 0"},
      {"spatial weir 2 reads global",
       [](Options& o) { o.spatial_weir_factors = 2, o.global_weir_factor = real(0); }, 3050,
       "ERROR 3050: Global Weir Factors must be > 0"},
      {"spatial weir 1 skips global",
       [](Options& o) { o.spatial_weir_factors = 1, o.global_weir_factor = real(0); }, 0,
       "VELIX has spatially varying weir factors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    c.change(o);
    int32_t err = -1;
    const std::string console = initialise_capturing(o, err);
    EXPECT_EQ(err, c.code);
    EXPECT_TRUE(has(console, c.line)) << console;
    EXPECT_EQ(ot::solver().initialised, c.code == 0);
    if (c.code != 0) EXPECT_EQ(model().a.cc_h.p, nullptr);
    ortisSolver_finalise();
  }
}

// A second start without finalise is refused and leaves the first run's state; after
// finalise a new run starts.
TEST_F(OrtisInitialise, TwiceThenFinaliseThenANewRun) {
  Options o;
  ASSERT_EQ(o.initialise(), 0);
  void* first = model().a.cc_h.p;
  Options other(9, 9, 9);
  int32_t err = -1;
  const std::string console = initialise_capturing(other, err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(has(console, "VELIX: ERROR 3999: ortisSolver_finalise() not called after previous run.\n"));
  EXPECT_EQ(model().a.cc_h.p, first);
  EXPECT_EQ(model().o.nCells, 4);
  ortisSolver_finalise();
  ortisSolver_finalise();
  EXPECT_EQ(model().a.cc_h.p, nullptr);
  EXPECT_EQ(other.initialise(), 0);
  EXPECT_EQ(model().o.nCells, 9);
}

// The values a run derives: US units, the control-number defaults, the smallest area ratio,
// the weir factors under a global factor, the hazard approach halves, no time series.
TEST_F(OrtisInitialise, DerivedValues) {
  Options o;
  o.units = 1;
  o.sgs_hazard_depth_approach = 11;
  o.nu_limit = real(0);
  o.nc_limit = real(5);
  o.sgs_min_area_ratio = real(-1);
  o.weir_c1 = real(0.8);
  o.weir_c2 = real(0);
  o.global_weir_factor = real(2);
  o.start_time = real(3725);
  int32_t err = -1;
  const std::string console = initialise_capturing(o, err);
  ASSERT_EQ(err, 0);
  const ot::Options& m = model().o;
  EXPECT_EQ(m.g, real(32.18503937007874));
  EXPECT_EQ(m.nUnitsFactor, real(0.6729843849755062));
  for (const char* line : {"Setting units to [ft s]", "Cell Wet/Dry Depth == 0.002 ft", "Density of water == 1000 slugs/ft^3",
                           "Control Number Factors == 1 1 0.3", "SGS Minimum Cell Area Ratio == 0.010000",
                           "Start Time ==    1:02:05",
                           "SGS depth approach None                    (use elevation over cell invert)",
                           "SGS velocity based output approach None    (use elevation over cell invert)"})
    EXPECT_TRUE(has(console, line)) << line;
  EXPECT_FALSE(has(console, "Start Time Series Output    =="));
  EXPECT_EQ(m.timeSeriesOutputStart, 1e37);
  EXPECT_EQ(m.timeSeriesOutputInterval, 1e37);
  EXPECT_EQ(m.SGSHazardDepthApproach, 0x10001u);
  EXPECT_NEAR(m.weirC1, 0.9, 1e-6);
  EXPECT_NEAR(m.weirC2, 0.5, 1e-6);
  EXPECT_EQ(model().shearStressTime0, 3723.0);
  EXPECT_EQ(m.dryDepthThreshold, real(0.002) - real(0.0001));
  ortisSolver_finalise();

  Options half;
  half.weir_c1 = real(0.8);
  half.global_weir_factor = real(0.5);
  half.sgs_hazard_depth_approach = 22;
  ASSERT_EQ(half.initialise(), 0);
  EXPECT_NEAR(model().o.weirC1, 0.6, 1e-6);
  EXPECT_EQ(model().o.weirC2, real(0));
  EXPECT_EQ(model().o.SGSHazardDepthApproach, 0x20002u);
  EXPECT_NE(model().a.cc_z_adj.p, nullptr);
}

// Kernel grids: 100000 cells on 40 x 40 blocks; no v-faces, a 1 x 1 grid and no v-face memory.
TEST_F(OrtisInitialise, KernelGrids) {
  Options o(100000, 7, 0);
  int32_t err = -1;
  const std::string console = initialise_capturing(o, err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(has(console, "VELIX: totalBlocks = 1563, cc_nBlocksX = 40, cc_nBlocksY = 40\n"));
  EXPECT_TRUE(has(console, "VELIX: totalBlocks = 1, uf_nBlocksX = 1, uf_nBlocksY = 1\n"));
  EXPECT_TRUE(has(console, "VELIX: totalBlocks = 0, vf_nBlocksX = 1, vf_nBlocksY = 1\n"));
  EXPECT_EQ(model().a.vf_c3.p, nullptr);
  EXPECT_EQ(model().a.vf_n.p, nullptr);
  EXPECT_NE(model().a.uf_n.p, nullptr);
}

// Which arrays exist under which options, and their start values, on CPU hardware.
TEST_F(OrtisInitialise, StateByOptions) {
  Options plain;
  ASSERT_EQ(plain.initialise(), 0);
  const ot::Arrays& a = model().a;
  EXPECT_FALSE(a.cc_h.device);
  EXPECT_EQ(host<real>(a.cc_n, 4), std::vector<real>(4, real(0.01)));
  EXPECT_EQ(host<real>(a.uf_n, 3), std::vector<real>(3, real(0.01)));
  EXPECT_EQ(host<real>(a.cc_areaFactor, 4), std::vector<real>(4, real(1)));
  for (const ot::StateArray* absent : {&a.cc_z1, &a.uf_zs[10], &a.cc_Lm0, &a.cc_taup, &a.cc_nanCounter, &a.cc_b,
                                       &a.uf_flowWidth, &a.uf_wrf, &a.cc_dtMin, &a.cc_z_adj, &a.cc_soilId})
    EXPECT_EQ(absent->p, nullptr);
  EXPECT_TRUE(model().t.cc_scalarMax.empty());
  EXPECT_TRUE(model().t.cutoffThreshold.empty());
  // On CPU hardware the driver is never asked for memory, a context or a launch.
  EXPECT_EQ(driver.allocations(), 0);
  EXPECT_EQ(driver.launches(), 0);
  EXPECT_EQ(model().context, nullptr);
  ortisSolver_finalise();

  Options all;
  for (std::int32_t* on :
       {&all.nan_count, &all.infiltration, &all.gridded_rain, &all.external_stress, &all.area_width_loss,
        &all.material_losses, &all.cumulative_rain, &all.advection, &all.minimum_dt, &all.sgs})
    *on = 1;
  all.spatial_weir_factors = 1;
  all.viscosity_formulation = 3;
  all.scalar_maxima = 2;
  all.vector_maxima = 1;
  all.time_cutoffs = 3;
  ASSERT_EQ(all.initialise(), 0);
  EXPECT_EQ(host<real>(a.cc_taup, 4), std::vector<real>(4, real(1)));
  EXPECT_EQ(a.cc_Lm0.p, nullptr);
  EXPECT_EQ(host<real>(a.cc_dtMin, 4), std::vector<real>(4, real(1e37)));
  EXPECT_EQ(host<real>(a.uf_flowWidth, 3), std::vector<real>(3, real(1)));
  EXPECT_EQ(host<real>(a.vf_wrf, 2), std::vector<real>(2, real(1)));
  EXPECT_EQ(host<std::uint32_t>(a.cc_nanCounter, 4), std::vector<std::uint32_t>(4, 0));
  for (const ot::StateArray* present : {&a.cc_z4, &a.uf_zs[10], &a.vf_zs[0], &a.cc_grf, &a.uf_tauU1, &a.cc_dml,
                                        &a.cc_cr, &a.cc_cwt, &a.cc_sb, &a.vf_phvb})
    EXPECT_NE(present->p, nullptr);
  EXPECT_EQ(model().t.cc_scalarMax.size(), 2u);
  EXPECT_EQ(model().t.cc_vectorMaxV.size(), 1u);
  EXPECT_EQ(model().t.cc_cutoffDuration.size(), 3u);
  // Without the time of maximum the time arrays have no address.
  EXPECT_EQ(model().t.cc_scalarMaxTime[1].p, nullptr);
  EXPECT_EQ(model().t.cc_vectorMaxTime[0].p, nullptr);
  EXPECT_EQ(model().t.scalarMaxTermIds.size(), 128u);
  ortisSolver_finalise();

  Options wu;
  wu.viscosity_formulation = 1;
  ASSERT_EQ(wu.initialise(), 0);
  EXPECT_NE(a.cc_Lm.p, nullptr);
  EXPECT_EQ(a.cc_taup.p, nullptr);
}

// The memory a GPU run needs, by hand from the bytes per cell and per face, in both
// precisions; a device too small by its total refuses before any allocation.
TEST_F(OrtisInitialise, GpuMemoryRequirement) {
  Options o(300000, 290000, 280000);
  o.sgs = 1;                        // sub-grid: 4R a cell, 12R a face
  o.scalar_maxima = 3;              // 3 scalar maxima: R each
  o.vector_maxima = 2;              // 2 vector maxima: 2R each
  o.time_of_maximum = 1;            // their times: R each
  o.time_cutoffs = 2;               // 2 thresholds: 2R each
  o.sgs_hazard_depth_approach = 2;  // adjusted depths: R
  o.viscosity_formulation = 1;      // mixing lengths: 2R
  const std::uint64_t R = sizeof(real);
  const std::uint64_t cell = 48 + 42 * R + 2 * R + 4 * R + 3 * R + 4 * R + 5 * R + 4 * R + R;
  const std::uint64_t face = 12 + 13 * R + 12 * R;
  const std::uint64_t mb = (570000 * face + 300000 * cell) >> 20;
  const std::string line = "VELIX: Required memory = " + std::to_string(mb) + " Mb\n";

  gpu((mb + 1) << 20);
  driver.free_memory(std::size_t(1) << 20);
  int32_t err = -1;
  std::string console = initialise_capturing(o, err);
  EXPECT_EQ(err, 0) << console;
  EXPECT_TRUE(has(console, line)) << console;
  EXPECT_TRUE(has(console, "VELIX: Device 0 total GPU memory = " + std::to_string(mb + 1) + " Mb, free memory = 1 Mb\n"));
  EXPECT_TRUE(model().a.cc_h.device);
  ortisSolver_finalise();

  gpu(mb << 20);
  EXPECT_EQ(o.initialise(), 0);
  ortisSolver_finalise();

  gpu((mb - 1) << 20);
  driver.fail_allocation(0);
  console = initialise_capturing(o, err);
  EXPECT_EQ(err, 3017);
  EXPECT_TRUE(has(console, "VELIX: ERROR 3017: Required memory exceeds available GPU memory\n"));
  EXPECT_EQ(has(console, "Memory requirements may be significantly reduced by changing to single precision"), kDouble);
  EXPECT_FALSE(has(console, "Loading module"));
  EXPECT_EQ(driver.allocations(), 0);
  EXPECT_FALSE(ot::solver().initialised);
}

// The module: looked up with its 46 kernels when found; a missing file or a context the
// driver refuses ends the call with 3002 and the driver's code.
TEST_F(OrtisInitialise, GpuModule) {
  Options o;
  gpu();
  int32_t err = -1;
  std::string console = initialise_capturing(o, err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(has(console, std::string("VELIX: Loading module ") + (kDouble ? "ORTIS_kernels_nDP.ptx" : "ORTIS_kernels_nSP.ptx") + " ...\n"));
  for (void* k : model().kernels) EXPECT_NE(k, nullptr);
  // The start values were written by kernels, not by the host.
  EXPECT_GT(driver.launches(), 0);
  ortisSolver_finalise();

  gpu();
  driver.module(0, 12300);
  console = initialise_capturing(o, err);
  EXPECT_EQ(err, 3002);
  EXPECT_TRUE(has(console, "VELIX: ERROR 3002: Non-CUDA_SUCCESS code returned (0301)\n"
                           "VELIX: Check that you have the correct NVIDIA driver installed\n"));
  EXPECT_FALSE(ot::solver().initialised);
}

// A failed allocation: 3018, the rest still allocated, nothing initialised; finalise
// releases what was given and a new run starts.
TEST_F(OrtisInitialise, AllocationFailure) {
  Options o;
  gpu();
  driver.fail_allocation(5);
  int32_t err = -1;
  const std::string console = initialise_capturing(o, err);
  EXPECT_EQ(err, 3018);
  EXPECT_TRUE(has(console, "VELIX: ERROR 3018: Memory allocation failure\n"));
  EXPECT_FALSE(ot::solver().initialised);
  EXPECT_EQ(model().a.cc_vf1.p, nullptr);  // the fifth
  EXPECT_NE(model().a.cc_vf2.p, nullptr);
  EXPECT_NE(model().a.vf_n.p, nullptr);
  ortisSolver_finalise();
  driver.fail_allocation(0);
  EXPECT_EQ(o.initialise(), 0);
  ortisSolver_finalise();

  // A start after a failed one, without finalise, replaces what the failed one left.
  gpu();
  driver.fail_allocation(3);
  EXPECT_EQ(o.initialise(), 3018);
  driver.fail_allocation(0);
  EXPECT_EQ(o.initialise(), 0);
  EXPECT_NE(model().a.cc_uf3.p, nullptr);
}

// Copies: the same bytes whatever the direction on CPU, nothing for a count of 0 or an
// unknown hardware; on GPU by direction.
TEST_F(OrtisInitialise, CopyArray) {
  const real src[3] = {1, 2, 3};
  for (int direction : {1, 0, -1}) {
    real dst[3] = {0, 0, 0};
    ot::copy_array(dst, src, 3, sizeof(real), direction);
    EXPECT_EQ(std::vector<real>(dst, dst + 3), std::vector<real>(src, src + 3));
    ot::copy_array(dst, src + 1, 0, sizeof(real), direction);
    EXPECT_EQ(dst[0], real(1));
  }
  hardware(3, 1, 0);
  real dst[3] = {0, 0, 0};
  ot::copy_array(dst, src, 3, sizeof(real), 1);
  ot::stage_vector_set_real(ot::Grid{}, 3, real(7), dst);
  EXPECT_EQ(dst[2], real(0));

  gpu();
  ot::StateArray d;
  ASSERT_TRUE(ot::alloc_array(d, 3, sizeof(real)));
  ot::copy_array(d.p, src, 3, sizeof(real), 1);
  ot::copy_array(dst, d.p, 3, sizeof(real), 5);
  EXPECT_EQ(dst[2], real(0));
  ot::copy_array(dst, d.p, 3, sizeof(real), -1);
  EXPECT_EQ(dst[2], real(3));
  ot::free_array(d);
}

// The CPU sets: every element ends at the value bit for bit (a -0 under a 0 set too), whatever
// page, thread share or place in a page it lies at, on one thread and on four; a page that
// already holds the value is not written (those pages are read-only here: a write would fault).
TEST_F(OrtisInitialise, CpuSetsWriteOnlyThePagesThatDiffer) {
  constexpr std::size_t kPage = 4096, kPages = 10, kHead = 24, kTail = 40;
  if (static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) != kPage) GTEST_SKIP() << "pages are not 4 KB";
  struct Case {
    const char* name;
    std::size_t width;
    std::uint64_t value, other;  // bit patterns of the value and of a differing element
    void (*set)(std::size_t n, std::uint64_t value, void* array);
  };
  auto bits_of = [](real v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof(real));
    return b;
  };
  auto set_real = [](std::size_t n, std::uint64_t value, void* array) {
    real v;
    std::memcpy(&v, &value, sizeof(real));
    ot::stage_vector_set_real(ot::Grid{}, n, v, array);
  };
  auto set_uint = [](std::size_t n, std::uint64_t value, void* array) {
    ot::stage_vector_set_uint(ot::Grid{}, n, static_cast<std::uint32_t>(value), array);
  };
  const Case cases[] = {{"real 7.5", sizeof(real), bits_of(real(7.5)), bits_of(real(7)), set_real},
                        {"real 0 over -0", sizeof(real), bits_of(real(0)), bits_of(real(-0.0)), set_real},
                        {"uint", 4, 0xFFFFFFFFu, 0xFFFFFFFEu, set_uint}};
  const std::size_t readOnly[] = {1, 3, 5, 8};
  for (int threads : {1, 4})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      ASSERT_EQ(hardware(1, threads, 0), 0);
      void* map = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      ASSERT_NE(map, MAP_FAILED);
      auto* bytes = static_cast<unsigned char*>(map);
      auto put = [&](std::size_t offset, std::uint64_t v) { std::memcpy(bytes + offset, &v, c.width); };
      for (std::size_t o = 0; o < kPages * kPage; o += c.width) put(o, c.value);
      const std::size_t n = (kPages * kPage - kHead - kTail) / c.width, last = kHead + (n - 1) * c.width;
      // One element differs in each writable page: the array's first and last, a page's first
      // and last, one in the middle.
      for (std::size_t o : {kHead, 3 * kPage - c.width, 4 * kPage + kPage / 2, 6 * kPage, 7 * kPage + 64, last})
        put(o, c.other);
      for (std::size_t p : readOnly) ASSERT_EQ(mprotect(bytes + p * kPage, kPage, PROT_READ), 0);
      c.set(n, c.value, bytes + kHead);
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes + kHead + k * c.width, c.width);
        wrong += v != c.value;
      }
      EXPECT_EQ(wrong, 0u);
      munmap(map, kPages * kPage);
    }
}

// A failed launch prints one driver line and leaves the array as it was.
TEST_F(OrtisInitialise, FailedLaunch) {
  Options o;
  gpu();
  ASSERT_EQ(o.initialise(), 0);
  const std::vector<real> before = host<real>(model().a.cc_n, 4);
  driver.launch_result(719);
  testing::internal::CaptureStdout();
  ot::stage_vector_set_real(model().cells, 4, real(5), model().a.cc_n.p);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(console, "CUDA Driver API error = 0719 from file <ortisSolver>, line "));
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1);
  EXPECT_EQ(host<real>(model().a.cc_n, 4), before);
}

// The weight of the later shear-stress frame, clamped, and 0 where the frames share a time
// and the model is at it.
TEST(OrtisStages, DerivativeWeight) {
  struct Case {
    double t, t0, t1, w;
  };
  const Case cases[] = {{50, 0, 100, 0.5}, {-5, 0, 100, 0}, {150, 0, 100, 1},
                        {101, 100, 100, 1}, {100, 100, 100, 0}, {99, 100, 100, 0}};
  for (const Case& c : cases) EXPECT_EQ(ot::derivative_weight(c.t, c.t0, c.t1), c.w) << c.t << " " << c.t0;
}
