// Speed of the grid solver through the library's C interface, on one thread and
// on all threads (OMP_NUM_THREADS caps "all"; one slab per thread):
// - BM_Step: cell updates per second on a fully wet 1000 x 1000 grid;
// - BM_StepTenthWet: the same grid with a tenth of its cells wet (a round basin)
//   and the rest dry high ground, in the same figures as BM_Step; each with the
//   checksum of the state after 20 steps of a fresh model (equal checksums:
//   bit-identical results);
// - BM_Floodplain: time to solution of a flat 1000 m x 2000 m floodplain (n 0.05,
//   closed walls) filling through a 20 m breach, with cell-steps per second and a
//   checksum of the final state (equal checksums: bit-identical results); the
//   ragged variant seals a meandering band along each long side, so that the rows
//   end at walls of varying offset, as a real model's active area does;
// - BM_Valley: time to solution of a sloping river valley 5 km long and 1 km wide
//   (10 m cells) with a meandering channel, an embankment and a spur, fed with
//   300 m3/s at its top end for five hours: its sides stay dry and its floodplain
//   wets part of the way; the wet fraction at each hour and the checksum.
// - BM_FloodplainAsRun: the floodplain of examples/ea_test4 with the options the
//   program hands over for it (see program_options), run to each minute as the
//   program runs it; BM_ValleyAsRun: the valley with the options the program hands
//   over for a terrain model of its kind. Beside the state's checksum each gives one
//   of the outputs a modeller reads (the volume account, the maxima, the plot output).
// The routine floodplain and valley runs stop after the first hour on 10 m cells;
// the full five-hour runs are registered by --full:
//   bench_velix_SP --full --benchmark_filter='Floodplain|Valley'
// Against another build whose results may differ within the scheme's precision (see
// save_and_compare): one run of it with BENCH_VELIX_SAVE=DIR, then this one's with
// BENCH_VELIX_AGAINST=DIR reports the largest depth and velocity differences.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kivran/solver_options.h"
#include "velix_exports.h"

namespace {

using kivran::real;
constexpr int kN = 1004;
// Read before any model sets the thread count of later parallel regions.
const int kAllThreads = omp_get_max_threads();  // 1000 x 1000 computed cells inside the two padding rings

// Runs the model on from t to tEnd: the library hands back control every few seconds
// of wall time. Returns the error code. po: the plot-output series the library fills, a
// row of every plot-output time for each of its points (none without points).
int run_to(double& t, double tEnd, double* po = nullptr) {
  int err = 0;
  double none[4] = {};
  while (err == 0 && std::fabs(t - tEnd) > 1e-9) {
    double to = tEnd, tMax = 0, dtRun = 0;
    velixRunModel(&to, po != nullptr ? po : none, &tMax, &dtRun, &err);
    t = to;
  }
  return err;
}

struct RunStats {
  int counts[4] = {0, 0, 0, 0};  // steps, repeats (two kinds), wet cells
  double stats[16] = {}, loads[64] = {};
};
RunStats run_stats() {
  RunStats r;
  velixRunStats(r.counts, r.stats, r.loads);
  return r;
}

// The final depths and velocities of an nx x ny grid.
struct Pulled {
  std::vector<real> h, u, v;
};
Pulled pull_state(int nx, int ny) {
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  Pulled p{std::vector<real>(cells), std::vector<real>(cells), std::vector<real>(cells)};
  velixPullhuv(p.h.data(), p.u.data(), p.v.data());
  return p;
}

// FNV-1a over the bits of the final depths and velocities.
std::uint64_t checksum(const Pulled& p) {
  std::uint64_t x = 1469598103934665603ull;
  for (const std::vector<real>* g : {&p.h, &p.u, &p.v})
    for (real r : *g) {
      unsigned char bytes[sizeof(real)];
      std::memcpy(bytes, &r, sizeof r);
      for (unsigned char b : bytes) x = (x ^ b) * 1099511628211ull;
    }
  return x;
}

// Where results move within the scheme's precision, a checksum against another build
// gives way to a tolerance: BENCH_VELIX_SAVE names a folder that takes each case's
// final depths and velocities (a file a case, named by key), and BENCH_VELIX_AGAINST a
// folder of such files from another build, against which each case reports its largest
// difference of depth, and so of level (max_dh_m), and of velocity (max_dvel_ms); -1
// where that build has no file of the case or of this precision.
void save_and_compare(benchmark::State& state, const std::string& key, const Pulled& p) {
  const std::string name = key + (sizeof(real) == 8 ? "_DP.bin" : "_SP.bin");
  if (const char* dir = std::getenv("BENCH_VELIX_SAVE")) {
    if (std::FILE* out = std::fopen((std::string(dir) + "/" + name).c_str(), "wb")) {
      for (const std::vector<real>* g : {&p.h, &p.u, &p.v}) std::fwrite(g->data(), sizeof(real), g->size(), out);
      std::fclose(out);
    }
  }
  const char* dir = std::getenv("BENCH_VELIX_AGAINST");
  if (!dir) return;
  double dh = -1, dvel = -1;
  if (std::FILE* in = std::fopen((std::string(dir) + "/" + name).c_str(), "rb")) {
    Pulled ref{std::vector<real>(p.h.size()), std::vector<real>(p.u.size()), std::vector<real>(p.v.size())};
    bool whole = true;
    for (std::vector<real>* g : {&ref.h, &ref.u, &ref.v})
      whole = whole && std::fread(g->data(), sizeof(real), g->size(), in) == g->size();
    whole = whole && std::fgetc(in) == EOF;
    std::fclose(in);
    if (whole) {
      auto largest = [](const std::vector<real>& a, const std::vector<real>& b) {
        double d = 0;
        for (std::size_t e = 0; e < a.size(); ++e)
          d = std::max(d, std::fabs(static_cast<double>(a[e]) - static_cast<double>(b[e])));
        return d;
      };
      dh = largest(p.h, ref.h);
      dvel = std::max(largest(p.u, ref.u), largest(p.v, ref.v));
    }
  }
  state.counters["max_dh_m"] = dh;
  state.counters["max_dvel_ms"] = dvel;
}

// The checksum of the final state, with its comparison against another build's.
std::uint64_t final_checksum(benchmark::State& state, const std::string& key, int nx, int ny) {
  const Pulled p = pull_state(nx, ny);
  save_and_compare(state, key, p);
  return checksum(p);
}

// A case's key: its kind and arguments.
std::string case_key(const benchmark::State& state, const char* kind, int args) {
  std::string key = kind;
  for (int a = 0; a < args; ++a) {
    char part[24];
    std::snprintf(part, sizeof part, "_%lld", static_cast<long long>(state.range(a)));
    key.append(part);
  }
  return key;
}

using Options = kivran::solver_options::GridOptions<real>;

// The library's model start with the options as the engine writes them.
void initialise_model(const Options& o, int* err) {
  kivran::solver_options::IntSlots ints;
  kivran::solver_options::RealSlots<real> reals;
  kivran::solver_options::encode(o, ints, reals);
  velixInitialiseModel(ints.data(), reals.data(), err);
}

// A gently tilted water surface over a rough bed, so every face carries flow; with
// tenthWet, only a round basin of a tenth of the cells holds water, and the dry
// ground around it stands 2 m above its bed, above any level the water reaches.
void build_model(int threads, int scheme, bool tenthWet = false) {
  velixFinalise();
  int err = 0, hw = 1, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(threads), 0);
  std::vector<double> weights(static_cast<std::size_t>(threads), 1.0);
  velixSetHardware(&hw, &threads, &peer, ids.data(), weights.data(), &err);
  Options o{};
  o.ny = kN;
  o.nx = kN;
  o.spatial_scheme = 3;
  o.temporal_scheme = scheme;
  o.timestep_repeats = 4;
  o.spatial_order = 2;
  o.wet_dry_depth = real(0.002);
  o.viscosity_1 = real(0.5);  // Smagorinsky coefficient and a small constant viscosity
  o.viscosity_2 = real(0.05);
  o.cell_dy = o.cell_dx = real(5);
  o.timestep = real(0.1);
  o.control_number_factor = real(1);
  o.boundary_viscosity_factor = real(1);
  o.water_density = real(1000);
  o.wind_wave_depth_2 = real(0.1);
  o.timestep_maximum = real(10);
  o.global_weir_factor = real(1);
  initialise_model(o, &err);
  const std::size_t cells = static_cast<std::size_t>(kN) * kN;
  std::vector<real> zc(cells, 0), h(cells), u(cells, 0), v(cells, 0), n(cells, real(0.03));
  std::vector<int> codes(cells, 0);
  const double radius = 1000.0 * std::sqrt(0.1 / M_PI);  // in cells
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      const std::size_t e = static_cast<std::size_t>(i) * kN + static_cast<std::size_t>(j);
      h[e] = real(1) + real(0.01) * static_cast<real>(i + j) / static_cast<real>(2 * kN);
      if (tenthWet && std::hypot(i - 0.5 * (kN - 1), j - 0.5 * (kN - 1)) > radius) {
        zc[e] = real(2);
        h[e] = o.wet_dry_depth / real(2);  // the least initial depth the library takes
      }
    }
  auto check = [&err](const char* what) {
    if (err != 0) std::fprintf(stderr, "model set-up failed at %s with %d\n", what, err);
  };
  velixSetzhuv(zc.data(), zc.data(), zc.data(), zc.data(), h.data(), u.data(), v.data(), &err);
  check("velixSetzhuv");
  velixSetActiveLayer(codes.data(), &err);
  velixSetManningsNLayer(n.data(), n.data(), &err);
  velixPreRun(zc.data(), &err);
  check("velixPreRun");
}

// The checksum of the state after a few steps of a fresh model, outside the timing: the
// timed loop's step count varies from run to run.
std::uint64_t step_checksum(benchmark::State& state, int threads, int scheme, bool tenthWet) {
  build_model(threads, scheme, tenthWet);
  double t = 0.0;
  for (int k = 0; k < 20; ++k) {
    double tEnd = t + 1000.0, tMax = 0, dtRun = -1.0, po = 0;
    int err = 0;
    velixRunModel(&tEnd, &po, &tMax, &dtRun, &err);
    t = tEnd;
  }
  const std::uint64_t sum = final_checksum(state, case_key(state, tenthWet ? "StepTenthWet" : "Step", 2), kN, kN);
  velixFinalise();
  return sum;
}

void step_bench(benchmark::State& state, bool tenthWet) {
  const int threads = static_cast<int>(state.range(0)) > 0 ? static_cast<int>(state.range(0)) : kAllThreads;
  const int scheme = static_cast<int>(state.range(1));
  build_model(threads, scheme, tenthWet);
  double t = 0.0;
  for (auto _ : state) {
    double tEnd = t + 1000.0, tMax = 0, dtRun = -1.0, po = 0;
    int err = 0;
    velixRunModel(&tEnd, &po, &tMax, &dtRun, &err);
    t = tEnd;
    if (err != 0) state.SkipWithError("step failed");
  }
  const double updates = 1000.0 * 1000.0 * static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["cell_updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["per_thread"] = benchmark::Counter(updates / threads, benchmark::Counter::kIsRate);
  state.counters["wet_fraction"] = static_cast<double>(run_stats().counts[3]) / (1000.0 * 1000.0);
  velixFinalise();
  char label[64];
  std::snprintf(label, sizeof label, "checksum %016llx (20 steps)",
                static_cast<unsigned long long>(step_checksum(state, threads, scheme, tenthWet)));
  state.SetLabel(label);
}

void BM_Step(benchmark::State& state) { step_bench(state, false); }
void BM_StepTenthWet(benchmark::State& state) { step_bench(state, true); }

// The floodplain: x along the 2000 m side, y along the 1000 m side, two sealed
// rings around the computed cells; the breach is the middle 20 m of the wall at x = 0.
struct Floodplain {
  int nx = 0, ny = 0;  // stored rows and columns, rings included
  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  std::size_t computed() const { return static_cast<std::size_t>(nx - 4) * static_cast<std::size_t>(ny - 4); }
};

// The plot-output times of five hours of minutes, and five spare; the program's gauges
// give the library 18 points (a level, a speed and a depth at each of six).
constexpr int kAsRunPoTimes = 5 + 300, kAsRunPoPoints = 18;

// The options the program hands over for a model of cell size `cell` run from its
// control file with the defaults (as the library's log of examples/ea_test4 echoes
// them): the Wu viscosity (7, 0) with its mixing length, method B for the viscosity,
// the boundaries, the friction depth and the dry faces' inertia, a wet depth of 2 mm,
// NaN counting, maxima, the volume account, a plot output each minute, hydrograph
// indexing and the water's density.
void program_options(Options& o, double cell, real density) {
  o.display_interval = 10;
  o.nan_count = o.store_maximums = o.hydrograph_indexing = o.mass_balance = 1;
  o.plot_output_times = kAsRunPoTimes;
  o.viscosity_formulation = 1;
  o.viscosity_approach = o.boundary_approach = o.mannings_depth_approach = 1;
  o.sgs_infiltration_approach = 2;
  o.sgs_negative_rain_approach = 1;
  o.scalar_maxima = o.vector_maxima = 1;  // the level maximum and the velocity maximum the program tracks
  o.dry_face_inertia_approach = 1;
  o.wet_dry_depth = real(0.002);
  o.viscosity_1 = real(7);
  o.viscosity_2 = real(0);
  o.timestep = real(0.5);
  o.timestep_minimum = real(0.1);
  o.sa_minimum_depth = real(0.002);
  o.plot_output_interval = real(60);
  o.water_density = density;
  o.wind_wave_depth_1 = real(0.2);
  o.wind_wave_depth_2 = real(1);
  o.nu_limit = o.nc_limit = real(1);
  o.nd_limit = real(0.3);
  o.sgs_min_area_ratio = real(0.01);
  o.max_velocity_cutoff_depth = real(0.1);
  o.timestep_maximum = static_cast<real>(cell / std::sqrt(9.81 * 0.002));
  o.weir_c1 = real(0.3);
  o.weir_c2 = real(0.78);
  o.wu_mannings_limit = real(99);
}

// The maxima the program tracks (those of the level and of the velocity), and its
// gauges at the cells (i, j): a level, a speed and a depth at each.
void add_program_outputs(const std::vector<std::pair<int, int>>& gauges) {
  int err = 0;
  int descriptor[64] = {};
  real params[64] = {};
  velixAddScalarMaximum(descriptor, params, &err);
  velixAddVectorMaximum(descriptor, params, &err);
  std::vector<int> pi, pj, pt;
  for (const auto& [i, j] : gauges)
    for (const int type : {10, 20, 16}) {
      pi.push_back(i);
      pj.push_back(j);
      pt.push_back(type);
    }
  int points = static_cast<int>(pt.size());
  velixAddPlotOutput(&points, pi.data(), pj.data(), pt.data(), &err);
  if (err != 0) std::fprintf(stderr, "outputs failed with %d\n", err);
}

// FNV-1a over the bits of what a run with the program's options leaves a modeller: the
// volume account's totals and the stored volume, the maxima with their times, the
// smallest steps, the NaN counts and the plot output po (times x points).
std::uint64_t outputs_checksum(int nx, int ny, const std::vector<double>& po) {
  std::uint64_t x = 1469598103934665603ull;
  auto add = [&x](const void* p, std::size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t q = 0; q < bytes; ++q) x = (x ^ b[q]) * 1099511628211ull;
  };
  const RunStats r = run_stats();
  add(r.stats, 9 * sizeof(double));
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  std::vector<real> a(cells, 0), b(cells, 0), c(cells, 0);
  std::vector<int> counts(cells, 0);
  auto fields = [&](int n) {
    add(a.data(), cells * sizeof(real));
    if (n > 1) add(b.data(), cells * sizeof(real));
    if (n > 2) add(c.data(), cells * sizeof(real));
  };
  velixGetMaximums(a.data(), b.data());
  fields(2);
  velixPulldtMin(a.data());
  fields(1);
  velixGetNanCount(counts.data());
  add(counts.data(), cells * sizeof(int));
  int one = 1;
  velixGetScalarMaximum(&one, a.data(), b.data());
  fields(2);
  velixGetVectorMaximum(&one, a.data(), b.data(), c.data());
  fields(3);
  add(po.data(), po.size() * sizeof(double));
  return x;
}

// The label of a run: the checksum of its state, and with the program's options that of
// its outputs.
void set_checksum_label(benchmark::State& state, std::uint64_t sum, bool asRun, std::uint64_t outputs) {
  char label[80];
  if (asRun)
    std::snprintf(label, sizeof label, "checksum %016llx outputs %016llx", static_cast<unsigned long long>(sum),
                  static_cast<unsigned long long>(outputs));
  else
    std::snprintf(label, sizeof label, "checksum %016llx", static_cast<unsigned long long>(sum));
  state.SetLabel(label);
}

// A fresh library on the given threads with the options of a flood run on f's grid:
// the fourth-order scheme in time, second order in space, adaptive steps, a wet depth
// of 0.2 mm, and inflows that stay on their cells however deep the water around.
// With asRun, the options the program hands over (program_options) with the water's
// density: sea water for examples/ea_test4, whose control file asks for it
// (build_floodplain then sends the inflow as the program sends its source area: spread
// over the flooded cells around the breach in proportion to their depth, through an
// index layer; the material table and layers, the tracked level and velocity maxima and
// the six gauges). BENCH_VELIX_LOG names a log file for the library there. Returns the
// wet depth.
real initialise_flood(const Floodplain& f, double cell, int threads, bool asRun = false,
                      real density = real(1025)) {
  velixFinalise();
  if (const char* log = asRun ? std::getenv("BENCH_VELIX_LOG") : nullptr) velixSetLogFilename(log, std::strlen(log));
  int err = 0, hw = 1, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(threads), 0);
  std::vector<double> weights(static_cast<std::size_t>(threads), 1.0);
  velixSetHardware(&hw, &threads, &peer, ids.data(), weights.data(), &err);
  Options o{};
  o.ny = f.ny;
  o.nx = f.nx;
  o.spatial_scheme = 3;
  o.temporal_scheme = 4;           // fourth-order temporal scheme
  o.timestep_repeats = 10;         // step repeats
  o.spatial_order = 2;             // second-order spatial scheme
  o.adaptive = 1;                  // adaptive step
  o.wet_dry_depth = real(0.0002);  // wet/dry depth
  o.viscosity_1 = real(0.5);       // Smagorinsky coefficient and a small constant viscosity
  o.viscosity_2 = real(0.05);
  o.cell_dy = o.cell_dx = static_cast<real>(cell);
  o.timestep = real(1);
  o.control_number_factor = real(1);
  o.sa_minimum_depth = real(1e6);  // saMinimumDepth: no cell around an inflow is counted as flooded
  o.boundary_viscosity_factor = real(1);
  o.water_density = real(1000);
  o.wind_wave_depth_2 = real(0.1);
  o.timestep_maximum = real(100);
  o.global_weir_factor = real(1);
  if (asRun) program_options(o, cell, density);
  initialise_model(o, &err);
  if (err != 0) std::fprintf(stderr, "initialisation failed with %d\n", err);
  return o.wet_dry_depth;
}

Floodplain build_floodplain(double cell, int threads, bool ragged, bool asRun = false) {
  Floodplain f;
  f.nx = static_cast<int>(std::lround(2000.0 / cell)) + 4;
  f.ny = static_cast<int>(std::lround(1000.0 / cell)) + 4;
  const real wet = initialise_flood(f, cell, threads, asRun);
  int err = 0;
  int type = asRun ? 34 : 31, interp = 2, points = 5, trigger = 0, direction = 0;
  real triggerValue = 0;
  // 20 m3/s at most, given as a rate per unit area of one cell.
  const real peak = static_cast<real>(20.0 / (cell * cell));
  real t[5] = {0, 300, 3600, 14400, 18000}, q[5] = {0, 0, peak, peak, 0};
  velixAddHydrograph(&type, &interp, &points, t, q, &trigger, &direction, &triggerValue, &err);
  std::vector<real> zero(f.cells(), 0), n(f.cells(), real(0.05));
  std::vector<int> codes(f.cells(), 0), order(f.cells(), 0);
  if (ragged)
    for (int i = 2; i < f.nx - 2; ++i) {
      // Sealed bands 20-140 m wide along the two long sides, of periods 370 m and 530 m.
      const double y = (i - 2 + 0.5) * cell;
      const double left = 80.0 + 60.0 * std::sin(2.0 * M_PI * y / 370.0);
      const double right = 80.0 + 60.0 * std::cos(2.0 * M_PI * y / 530.0);
      for (int j = 2; j < f.ny - 2; ++j) {
        const double x = (j - 2 + 0.5) * cell;
        if (x < left || x > 1000.0 - right) codes[static_cast<std::size_t>(i * f.ny + j)] = 255;
      }
    }
  // The program sends the dry depth a tenth of a millimetre below the wet depth.
  std::vector<real> h(f.cells(), asRun ? static_cast<real>(static_cast<double>(wet) - 0.0001) : real(0));
  velixSetzhuv(zero.data(), zero.data(), zero.data(), zero.data(), h.data(), zero.data(), zero.data(), &err);
  velixSetActiveLayer(codes.data(), &err);
  if (asRun) {
    // The program sends its material table and every cell's and face's material, the
    // maxima it tracks and its six gauges along the breach's axis, 50 to 800 m from the
    // wall.
    real fi = 0, mn = real(0.05), ks = 0, kappa = 0, il = 0, cl = 0;
    std::vector<real> depths(128, 0), ns(128, 0);
    velixAddMaterialType(&fi, &mn, &ks, &kappa, &il, &cl, depths.data(), ns.data(), &err);
    std::vector<int> ids(f.cells(), 1);
    velixSetMaterialIdLayer(ids.data(), ids.data(), ids.data(), &err);
    std::vector<std::pair<int, int>> gauges;
    for (const double x : {50.0, 100.0, 200.0, 300.0, 400.0, 800.0})
      gauges.emplace_back(2 + static_cast<int>(x / cell), 2 + static_cast<int>(490.0 / cell));
    add_program_outputs(gauges);
  } else {
    velixSetManningsNLayer(n.data(), n.data(), &err);
  }
  const int breach = static_cast<int>(std::lround(20.0 / cell));
  const int j0 = 2 + (f.ny - 4 - breach) / 2;
  for (int j = j0; j < j0 + breach; ++j) order[static_cast<std::size_t>(2 * f.ny + j)] = 1;
  if (asRun)
    velixAddHydrographMap(order.data(), &err);
  else
    velixSetStreamOrder(order.data(), &err);
  velixPreRun(zero.data(), &err);
  if (err != 0) std::fprintf(stderr, "floodplain set-up failed with %d\n", err);
  return f;
}

// asRun: with the program's options, and run to each minute as the program runs it
// to each of its time-series outputs.
void floodplain(benchmark::State& state, bool asRun) {
  const double cell = static_cast<double>(state.range(0));
  const int threads = static_cast<int>(state.range(1)) > 0 ? static_cast<int>(state.range(1)) : kAllThreads;
  const double tEnd = static_cast<double>(state.range(2));
  std::uint64_t steps = 0, sum = 0, outputs = 0;
  double volume = 0, imbalance = 1;
  Floodplain f;
  std::vector<double> po(static_cast<std::size_t>(kAsRunPoPoints) * kAsRunPoTimes, 0.0);
  for (auto _ : state) {
    state.PauseTiming();
    f = build_floodplain(cell, threads, state.range(3) != 0, asRun);
    state.ResumeTiming();
    double t = 0;
    int err = 0;
    for (double to = asRun ? 60.0 : tEnd; err == 0; to = std::min(to + 60.0, tEnd)) {
      err = run_to(t, to, asRun ? po.data() : nullptr);
      if (to >= tEnd) break;
    }
    if (err != 0) {
      std::fprintf(stderr, "the run failed at %g s with %d\n", t, err);
      state.SkipWithError("run failed");
      break;  // the timer may not be paused after a skip
    }
    state.PauseTiming();
    const RunStats r = run_stats();
    steps += static_cast<std::uint64_t>(r.counts[0]);
    volume = r.stats[0];
    // The busiest thread's share of the derivative work (its own slab's rows and
    // those it took from others) against an even share.
    imbalance = *std::max_element(r.loads, r.loads + threads) * threads;
    sum = final_checksum(state, case_key(state, asRun ? "FloodplainAsRun" : "Floodplain", 4), f.nx, f.ny);
    if (asRun) outputs = outputs_checksum(f.nx, f.ny, po);
    velixFinalise();
    state.ResumeTiming();
  }
  const double cellSteps = static_cast<double>(f.computed()) * static_cast<double>(steps);
  state.counters["threads"] = threads;
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["cell_steps_per_s"] = benchmark::Counter(cellSteps, benchmark::Counter::kIsRate);
  state.counters["volume_m3"] = volume;
  state.counters["imbalance"] = imbalance;
  set_checksum_label(state, sum, asRun, outputs);
}

void BM_Floodplain(benchmark::State& state) { floodplain(state, false); }
void BM_FloodplainAsRun(benchmark::State& state) { floodplain(state, true); }

// The valley: x down the valley along the rows (500 rows of 100 cells at 10 m), y
// across it. The bed falls 1 in 1000 along x; its floodplain rises 1 in 250 each way
// from the valley's axis, and its sides rise 1 in 20 beyond 350 m from it. A channel
// 50 m wide and 3 m deep, of parabolic section, meanders about the axis (amplitude
// 250 m, wavelength 1.8 km); an embankment 1.5 m high follows its outer side for a
// kilometre, and a spur 2 m high reaches in from one side. The inflow enters the
// channel cells of the top three rows; the bottom row is a slope boundary.
struct Valley {
  Floodplain grid;
  std::vector<real> zc, n;
  std::vector<int> codes, order;
};

Valley valley_terrain() {
  constexpr double cell = 10.0;
  Valley v;
  v.grid.nx = 500 + 4;
  v.grid.ny = 100 + 4;
  const std::size_t cells = v.grid.cells();
  v.zc.assign(cells, 0);
  v.n.assign(cells, real(0.05));
  v.codes.assign(cells, 0);
  v.order.assign(cells, 0);
  for (int i = 0; i < v.grid.nx; ++i)
    for (int j = 0; j < v.grid.ny; ++j) {
      const std::size_t e = static_cast<std::size_t>(i) * static_cast<std::size_t>(v.grid.ny) +
                            static_cast<std::size_t>(j);
      const double x = (i - 2 + 0.5) * cell, y = (j - 2 + 0.5) * cell;
      const double axis = std::fabs(y - 500.0);
      double z = 10.0 - 0.001 * x + 0.004 * axis + 0.05 * std::max(axis - 350.0, 0.0);
      const double centre = 500.0 + 250.0 * std::sin(2.0 * M_PI * x / 1800.0);
      const double d = y - centre;
      if (x > 1500.0 && x < 2500.0 && d > 60.0 && d < 80.0) z += 1.5;            // embankment
      if (x > 3400.0 && x < 3440.0 && y < 350.0 && std::fabs(d) > 40.0) z += 2.0;  // spur
      if (std::fabs(d) < 25.0) {
        z -= 3.0 * (1.0 - (d / 25.0) * (d / 25.0));
        v.n[e] = real(0.035);
        if (i >= 2 && i <= 4) v.order[e] = 1;
      }
      v.zc[e] = static_cast<real>(z);
      if (i == v.grid.nx - 3) v.codes[e] = 1;
    }
  return v;
}

// With asRun, the options the program hands over for a terrain model of its kind (see
// program_options, fresh water): its two materials by id (channel and floodplain, each
// face taking the rougher of its two cells'), the inflow as the program sends a source
// area (type 34 through an index layer over the channel cells of the top three rows,
// spread over its flooded cells by depth), dry cells a tenth of a millimetre below the
// wet depth, the level and velocity maxima and six gauges down the valley's axis.
void build_valley(int threads, bool asRun = false) {
  const Valley v = valley_terrain();
  const Floodplain& f = v.grid;
  const real wet = initialise_flood(f, 10.0, threads, asRun, real(1000));
  int err = 0;
  // 300 m3/s from half an hour on, given as a rate per unit area of one cell.
  int type = asRun ? 34 : 31, interp = 2, points = 4, trigger = 0, direction = 0;
  real triggerValue = 0;
  const real peak = static_cast<real>(300.0 / 100.0);
  real t[4] = {0, 1800, 18000, 36000}, q[4] = {0, peak, peak, peak};
  velixAddHydrograph(&type, &interp, &points, t, q, &trigger, &direction, &triggerValue, &err);
  int slopeType = 3, slopePoints = 2;
  real st[2] = {0, real(1e6)}, slope[2] = {real(0.001), real(0.001)};
  velixAddBoundaryLevelgraph(&slopeType, &interp, &slopePoints, st, slope, &trigger, &direction, &triggerValue,
                             &err);
  // Face elevations: the higher of the two cells.
  // Dry cells start at the least depth the library takes (the program sends them a tenth
  // of a millimetre below the wet depth).
  const real dry = asRun ? static_cast<real>(static_cast<double>(wet) - 0.0001) : wet / real(2);
  std::vector<real> zu(v.zc), zvv(v.zc), zh(v.zc), h(f.cells(), dry), zero(f.cells(), 0), n(v.n), nv(v.n);
  // Material 1 the floodplain, 2 the channel: of a face, the rougher of its cells'.
  auto material = [&](std::size_t e) { return v.n[e] < real(0.05) ? 2 : 1; };
  std::vector<int> cellIds(f.cells()), uIds(f.cells()), vIds(f.cells());
  for (int i = 0; i < f.nx; ++i)
    for (int j = 0; j < f.ny; ++j) {
      const std::size_t e = static_cast<std::size_t>(i * f.ny + j);
      const std::size_t up = static_cast<std::size_t>(std::min(i + 1, f.nx - 1) * f.ny + j);
      const std::size_t right = static_cast<std::size_t>(i * f.ny + std::min(j + 1, f.ny - 1));
      zu[e] = std::max(v.zc[e], v.zc[up]);
      zvv[e] = std::max(v.zc[e], v.zc[right]);
      zh[e] = std::max(zu[e], zvv[e]);
      n[e] = std::max(v.n[e], v.n[up]);
      nv[e] = std::max(v.n[e], v.n[right]);
      cellIds[e] = material(e);
      uIds[e] = std::min(material(e), material(up));
      vIds[e] = std::min(material(e), material(right));
    }
  std::vector<real> zc(v.zc);
  std::vector<int> codes(v.codes), order(v.order);
  auto check = [&err](const char* what) {
    if (err != 0) std::fprintf(stderr, "valley set-up failed at %s with %d\n", what, err);
  };
  velixSetzhuv(zc.data(), zu.data(), zvv.data(), zh.data(), h.data(), zero.data(), zero.data(), &err);
  check("velixSetzhuv");
  velixSetActiveLayer(codes.data(), &err);
  check("velixSetActiveLayer");
  if (asRun) {
    for (const real mn : {real(0.05), real(0.035)}) {
      real fi = 0, n0 = mn, ks = 0, kappa = 0, il = 0, cl = 0;
      std::vector<real> depths(128, 0), ns(128, 0);
      velixAddMaterialType(&fi, &n0, &ks, &kappa, &il, &cl, depths.data(), ns.data(), &err);
    }
    velixSetMaterialIdLayer(cellIds.data(), uIds.data(), vIds.data(), &err);
    check("velixSetMaterialIdLayer");
    // Six gauges down the valley's axis, 500 m to 4.5 km from its top.
    std::vector<std::pair<int, int>> gauges;
    for (const double x : {500.0, 1000.0, 2000.0, 3000.0, 4000.0, 4500.0})
      gauges.emplace_back(2 + static_cast<int>(x / 10.0), 2 + 50);
    add_program_outputs(gauges);
    velixAddHydrographMap(order.data(), &err);
    check("velixAddHydrographMap");
  } else {
    velixSetManningsNLayer(n.data(), nv.data(), &err);
    check("velixSetManningsNLayer");
    velixSetStreamOrder(order.data(), &err);
    check("velixSetStreamOrder");
  }
  velixPreRun(zc.data(), &err);
  check("velixPreRun");
}

// asRun: with the program's options, and run to each minute as the program runs it to
// each of its time-series outputs.
void valley(benchmark::State& state, bool asRun) {
  const int threads = static_cast<int>(state.range(0)) > 0 ? static_cast<int>(state.range(0)) : kAllThreads;
  const double tEnd = static_cast<double>(state.range(1));
  const Valley terrain = valley_terrain();
  std::size_t active = 0;  // ordinary cells inside the two rings
  for (int i = 2; i < terrain.grid.nx - 2; ++i)
    for (int j = 2; j < terrain.grid.ny - 2; ++j)
      active += terrain.codes[static_cast<std::size_t>(i * terrain.grid.ny + j)] == 0 ? 1 : 0;
  std::uint64_t steps = 0, sum = 0, outputs = 0;
  std::vector<double> wet;
  std::vector<double> po(static_cast<std::size_t>(kAsRunPoPoints) * kAsRunPoTimes, 0.0);
  for (auto _ : state) {
    state.PauseTiming();
    build_valley(threads, asRun);
    wet.clear();
    state.ResumeTiming();
    // Hour by hour, for the wet fraction (minute by minute within each hour as run).
    int err = 0;
    double t = 0;
    for (double hour = 3600; err == 0 && hour <= tEnd + 1e-9; hour += 3600) {
      for (double to = asRun ? t + 60.0 : hour; err == 0; to = std::min(to + 60.0, hour)) {
        err = run_to(t, to, asRun ? po.data() : nullptr);
        if (to >= hour) break;
      }
      state.PauseTiming();
      wet.push_back(static_cast<double>(run_stats().counts[3]) / static_cast<double>(active));
      state.ResumeTiming();
    }
    if (err != 0) state.SkipWithError("run failed");
    state.PauseTiming();
    steps += static_cast<std::uint64_t>(run_stats().counts[0]);
    sum = final_checksum(state, case_key(state, asRun ? "ValleyAsRun" : "Valley", 2), terrain.grid.nx,
                         terrain.grid.ny);
    if (asRun) outputs = outputs_checksum(terrain.grid.nx, terrain.grid.ny, po);
    velixFinalise();
    state.ResumeTiming();
  }
  state.counters["threads"] = threads;
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  double mean = 0;
  for (std::size_t k = 0; k < wet.size(); ++k) {
    state.counters["wet_" + std::to_string(k + 1) + "h"] = wet[k];
    mean += wet[k] / static_cast<double>(wet.size());
  }
  state.counters["wet_mean"] = mean;
  set_checksum_label(state, sum, asRun, outputs);
}

void BM_Valley(benchmark::State& state) { valley(state, false); }
void BM_ValleyAsRun(benchmark::State& state) { valley(state, true); }

}  // namespace

// Arguments: cell size (m), threads (0 = all), end time (s), ragged sides (1). One
// run per figure.
BENCHMARK(BM_Floodplain)
    ->Args({10, 1, 3600, 0})
    ->Args({10, 0, 3600, 0})
    ->Args({10, 1, 3600, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: threads (0 = all), end time (s). One run per figure.
BENCHMARK(BM_Valley)->Args({1, 3600})->Args({0, 3600})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ValleyAsRun)->Args({1, 3600})->Args({0, 3600})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Arguments: threads (0 = all the run time offers), temporal scheme.
void step_args(benchmark::internal::Benchmark* b) {
  b->Args({1, 1})->Args({0, 1})->Args({1, 4})->Args({0, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Step)->Apply(step_args);
BENCHMARK(BM_StepTenthWet)->Apply(step_args);

int main(int argc, char** argv) {
  // --full adds the five-hour floodplain and valley runs (minutes each on one thread).
  std::vector<char*> args;
  bool full = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--full")
      full = true;
    else
      args.push_back(argv[i]);
  }
  if (full)
    benchmark::RegisterBenchmark("BM_FloodplainFull", BM_Floodplain)
        ->Args({10, 1, 18000, 0})
        ->Args({10, 0, 18000, 0})
        ->Args({5, 1, 18000, 0})
        ->Args({5, 0, 18000, 0})
        ->Args({10, 1, 18000, 1})
        ->Args({10, 0, 18000, 1})
        // 20 m cells (100 rows of 50) on 14 slabs of about 7 rows, against one thread.
        ->Args({20, 1, 18000, 0})
        ->Args({20, 14, 18000, 0})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  // examples/ea_test4 as the program runs it from its control file (20 m cells, five
  // hours) and at 5 m cells, on one thread and on 15: bench/floodplain_vs_program.sh sets
  // the program's own run beside these.
  if (full)
    benchmark::RegisterBenchmark("BM_FloodplainAsRun", BM_FloodplainAsRun)
        ->Args({20, 1, 18000, 0})
        ->Args({20, 15, 18000, 0})
        ->Args({20, 4, 18000, 0})
        ->Args({5, 1, 18000, 0})
        ->Args({5, 15, 18000, 0})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  // The valley's five hours, plain and with the program's options.
  using Case = void (*)(benchmark::State&);
  for (auto [name, fn] : {std::pair<const char*, Case>{"BM_ValleyFull", BM_Valley},
                          std::pair<const char*, Case>{"BM_ValleyAsRunFull", BM_ValleyAsRun}})
    if (full)
      benchmark::RegisterBenchmark(name, fn)
          ->Args({1, 18000})
          ->Args({0, 18000})
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
