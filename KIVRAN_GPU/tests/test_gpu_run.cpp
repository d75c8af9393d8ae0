// Running models through the exports as the fast engine does: still water, closed basins,
// a channel at normal depth, a dam break against its analytical solution, thread counts,
// the step control, the progress table and the restart file.

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gpu_fixture.h"

extern "C" {
void gpuRunModel(real*, real*, real*, real*, I*);
void gpuPullzhuv(real*, real*, real*, real*);
void gpuGetMaximums(real*, real*, real*, real*);
void gpuGetNanCount(std::uint32_t*);
void gpuSaveRestartFile(const char*, I*, std::size_t);
void gpuLoadRestartFile(const char*, std::uint32_t*, std::uint32_t*, real*, real*, I*, std::size_t);
}

namespace gpu_test {
namespace {

// A model's layers, row after row (nx rows of ny positions).
struct Grid {
  int ny, nx;
  real dx;
  std::vector<real> z, h, u, v;
  std::vector<I> codes;
  Grid(int ny_, int nx_, real dx_) : ny(ny_), nx(nx_), dx(dx_) {
    const std::size_t n = static_cast<std::size_t>(ny * nx);
    z.assign(n, 0), h.assign(n, real(0.0005)), u.assign(n, 0), v.assign(n, 0), codes.assign(n, 0);
  }
  std::size_t at(int row, int pos) const { return static_cast<std::size_t>(row * ny + pos); }
  bool inside(int row, int pos) const { return row >= 2 && row < nx - 2 && pos >= 2 && pos < ny - 2; }
};

// Options of a model of this grid: temporal scheme, spatial order, adaptive or fixed step.
Options options(const Grid& g, int scheme, int order, bool adaptive, real dt) {
  Options o(g.ny, g.nx);
  o.i[5] = scheme, o.i[8] = order, o.i[10] = adaptive ? 1 : 0;
  o.i[7] = 10;
  o.r[3] = g.dx, o.r[4] = g.dx, o.r[6] = dt, o.r[7] = real(0.5), o.r[8] = real(20);
  return o;
}

struct State {
  std::vector<real> z, h, u, v;
};

class GpuRun : public GpuTest {
 protected:
  void TearDown() override {
    omp_set_num_threads(threads0);
    GpuTest::TearDown();
  }
  // Initialisation, layers and pre-run; n > 0 gives every active cell one material of
  // that Manning's n. `extra` adds inputs after initialisation, before the layers.
  void build(const Grid& g, Options o, real n, const std::function<void()>& extra = {}) {
    gpuFinalise();
    ASSERT_EQ(cpu_model(o), 0) << text();
    if (extra) extra();
    I err = -1;
    std::vector<I> codes = g.codes;
    gpuSetActiveLayer(codes.data(), &err);
    ASSERT_EQ(err, 0) << text();
    if (n > 0) {
      real f = 0, mn = n, ks = 0, kappa = 0, ht[8] = {}, nt[8] = {};
      gpuAddMaterialType(&f, &mn, &ks, &kappa, ht, nt, &err);
      ASSERT_EQ(err, 0) << text();
      std::vector<I> ids(g.codes.size(), 1);
      gpuSetMaterialIdLayer(ids.data(), &err);
      ASSERT_EQ(err, 0) << text();
    }
    std::vector<real> z = g.z, h = g.h, u = g.u, v = g.v;
    gpuSetzhuv(z.data(), h.data(), u.data(), v.data(), &err);
    ASSERT_EQ(err, 0) << text();
    gpuPreRun(z.data(), &err);
    ASSERT_EQ(err, 0) << text();
    mark();
  }
  I run_to(real t, real* reached = nullptr, real* target = nullptr) {
    real end = t, tlm = -1, tts = -1;
    I err = -1;
    gpuRunModel(&end, plot.data(), &tlm, &tts, &err);
    if (reached) *reached = end;
    if (target) *target = tts;
    return err;
  }
  State pull(const Grid& g) {
    const std::size_t n = static_cast<std::size_t>(g.nx * g.ny);
    State s{std::vector<real>(n, 0), std::vector<real>(n, 0), std::vector<real>(n, 0), std::vector<real>(n, 0)};
    gpuPullzhuv(s.z.data(), s.h.data(), s.u.data(), s.v.data());
    return s;
  }
  double max_speed(const Grid& g, const State& s) {
    double m = 0;
    for (int r = 2; r < g.nx - 2; ++r)
      for (int p = 2; p < g.ny - 2; ++p) {
        const std::size_t k = g.at(r, p);
        m = std::max(m, std::hypot(static_cast<double>(s.u[k]), static_cast<double>(s.v[k])));
      }
    return m;
  }
  double volume(const Grid& g, const State& s) {
    double sum = 0;
    for (int r = 2; r < g.nx - 2; ++r)
      for (int p = 2; p < g.ny - 2; ++p) sum += static_cast<double>(s.h[g.at(r, p)]);
    return sum;
  }
  std::vector<real> plot = std::vector<real>(64, real(0));
  int threads0 = omp_get_max_threads();
};

struct SchemeCase {
  int scheme, order;
};
const SchemeCase kSchemes[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 1}, {4, 2}};

// Still water over an uneven bed, wholly submerged, between walls; bed levels in 1/64 m so
// that every level h + z is exactly 2 m.
Grid lake() {
  Grid g(14, 11, real(5));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) {
      const std::size_t k = g.at(r, p);
      g.z[k] = real(std::round(64 * (0.4 * std::sin(0.9 * r) * std::cos(0.7 * p) + 0.05 * p)) / 64);
      g.h[k] = real(2) - g.z[k];
    }
  return g;
}

TEST_F(GpuRun, StillWaterOverAnUnevenBedStaysAtRestInEveryScheme) {
  const Grid g = lake();
  const double limit = kDouble ? 1e-6 : 1e-4;
  for (const SchemeCase& c : kSchemes) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " order " << c.order);
    build(g, options(g, c.scheme, c.order, false, real(0.5)), real(0.03));
    ASSERT_EQ(run_to(real(500)), 0) << text();
    EXPECT_EQ(state().iStep, 1000);
    const State s = pull(g);
    EXPECT_LT(max_speed(g, s), limit);
    double dh = 0;
    for (int r = 2; r < g.nx - 2; ++r)
      for (int p = 2; p < g.ny - 2; ++p)
        dh = std::max(dh, std::fabs(static_cast<double>(s.h[g.at(r, p)] + s.z[g.at(r, p)]) - 2.0));
    EXPECT_LT(dh, kDouble ? 1e-9 : 1e-4);
  }
}

// A hump of water sloshing in a walled basin with an inactive block in it.
Grid basin() {
  Grid g(20, 17, real(2));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) {
      const std::size_t k = g.at(r, p);
      const double d2 = (r - 6.0) * (r - 6.0) + (p - 8.0) * (p - 8.0);
      g.z[k] = real(0.02 * p);
      g.h[k] = real(1.0 + 0.4 * std::exp(-d2 / 6.0));
      if (r >= 10 && r <= 11 && p >= 12 && p <= 14) g.codes[k] = 255;
    }
  return g;
}

TEST_F(GpuRun, AWalledBasinKeepsItsVolumeInEveryScheme) {
  const Grid g = basin();
  double v0 = 0;
  for (int r = 2; r < g.nx - 2; ++r)
    for (int p = 2; p < g.ny - 2; ++p)
      if (g.codes[g.at(r, p)] == 0) v0 += static_cast<double>(g.h[g.at(r, p)]);
  for (const SchemeCase& c : kSchemes) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " order " << c.order);
    Options o = options(g, c.scheme, c.order, true, real(0.1));
    o.r[1] = real(0.1);  // eddy viscosity on
    build(g, o, real(0.02));
    ASSERT_EQ(run_to(real(60)), 0) << text();
    const State s = pull(g);
    double v = 0;
    for (int r = 2; r < g.nx - 2; ++r)
      for (int p = 2; p < g.ny - 2; ++p)
        if (g.codes[g.at(r, p)] == 0) v += static_cast<double>(s.h[g.at(r, p)]);
    EXPECT_LT(std::fabs(v - v0) / v0, kDouble ? 1e-12 : 1e-6);
    EXPECT_GT(max_speed(g, s), 0.01);  // it did move
    // The inactive block keeps what was uploaded.
    EXPECT_EQ(s.h[g.at(10, 12)], g.h[g.at(10, 12)]);
  }
}

TEST_F(GpuRun, AChannelReachesManningsNormalDepth) {
  // 400 m of channel along the rows, slope 0.001, n 0.03, 1 m2/s let in over the first
  // row and let out through a slope boundary on the last.
  const int rows = 84;
  Grid g(7, rows, real(5));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) {
      g.z[g.at(r, p)] = real(-0.001 * 5.0 * r);
      g.h[g.at(r, p)] = real(0.5);
      if (r == rows - 3) g.codes[g.at(r, p)] = 1;
    }
  std::vector<I> map(g.codes.size(), 0);
  for (int p = 0; p < g.ny; ++p) map[g.at(2, p)] = 1;
  Options o = options(g, 2, 1, true, real(0.5));
  o.i[14] = 1;
  build(g, o, real(0.03), [&] {
    I err = -1, type = 11, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, q[2] = {real(0.2), real(0.2)}, tv = 0;  // 1 m2/s over a 5 m cell
    gpuAddHydrograph(&type, &interp, &n, t, q, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0) << text();
    gpuAddHydrographMap(map.data(), &err);
    ASSERT_EQ(err, 0) << text();
    I hq = 2;
    real ts[2] = {0, real(1e6)}, slope[2] = {real(0.001), real(0.001)};
    gpuAddBoundaryLevelgraph(&hq, &interp, &n, ts, slope, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0) << text();
  });
  ASSERT_EQ(run_to(real(7200)), 0) << text();
  const State s = pull(g);
  const double normal = std::pow(0.03 / std::sqrt(0.001), 0.6);  // 0.9689 m
  for (int r : {30, 42, 60, 75}) {
    SCOPED_TRACE(r);
    EXPECT_NEAR(static_cast<double>(s.h[g.at(r, 3)]), normal, 0.01 * normal);
    EXPECT_NEAR(static_cast<double>(s.u[g.at(r, 3)] * s.h[g.at(r, 3)]), 1.0, 0.01);
  }
}

TEST_F(GpuRun, ADryBedDamBreakFollowsRittersSolution) {
  // One position wide, 400 one-metre rows; 1 m of still water behind a dam at row 202.
  Grid g(5, 404, real(1));
  for (int r = 0; r < g.nx; ++r) g.h[g.at(r, 2)] = r < 202 ? real(1) : real(0.0005);
  const double t = 20, c0 = std::sqrt(9.81);
  for (const SchemeCase& c : {SchemeCase{1, 1}, SchemeCase{2, 2}, SchemeCase{4, 2}}) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " order " << c.order);
    build(g, options(g, c.scheme, c.order, true, real(0.05)), 0);
    ASSERT_EQ(run_to(real(t)), 0) << text();
    const State s = pull(g);
    double err = 0, norm = 0;
    for (int r = 2; r < g.nx - 2; ++r) {
      const double x = r - 201.5;
      double exact = x <= -c0 * t ? 1.0 : (x >= 2 * c0 * t ? 0.0 : std::pow(2 * c0 - x / t, 2) / (9 * 9.81));
      err += std::fabs(static_cast<double>(s.h[g.at(r, 2)]) - exact);
      norm += exact;
    }
    EXPECT_LT(err / norm, 0.05);
  }
}

TEST_F(GpuRun, OneAndFourThreadsGiveTheSameBits) {
  // Large enough for the loops to be shared among threads.
  Grid g(70, 130, real(2));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) {
      const double d2 = (r - 40.0) * (r - 40.0) + (p - 30.0) * (p - 30.0);
      g.z[g.at(r, p)] = real(0.01 * r);
      g.h[g.at(r, p)] = d2 < 300 ? real(2) : real(0.0005);
    }
  for (const SchemeCase& c : {SchemeCase{1, 1}, SchemeCase{4, 2}}) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " order " << c.order);
    Options o = options(g, c.scheme, c.order, true, real(0.1));
    o.r[1] = real(0.2);
    std::vector<State> runs;
    std::vector<int> steps;
    for (int threads : {1, 4}) {
      omp_set_num_threads(threads);
      build(g, o, real(0.025));
      ASSERT_EQ(run_to(real(1)), 0) << text();
      runs.push_back(pull(g));
      steps.push_back(state().iStep);
    }
    EXPECT_EQ(steps[0], steps[1]);
    EXPECT_GT(steps[0], 5);
    for (auto f : {&State::h, &State::u, &State::v})
      EXPECT_EQ(std::memcmp((runs[0].*f).data(), (runs[1].*f).data(), sizeof(real) * (runs[0].*f).size()), 0);
  }
}

TEST_F(GpuRun, FixedStepsSplitASpanEvenlyAndWriteTheProgressTable) {
  const Grid g = lake();
  Options o = options(g, 1, 1, false, real(0.5));
  o.i[6] = 1;
  build(g, o, real(0.03));
  real target = 0;
  ASSERT_EQ(run_to(real(1.25), nullptr, &target), 0) << text();
  EXPECT_EQ(state().iStep, 3);
  EXPECT_EQ(target, real(0.5));
  // Three steps of 1.25 / 3 s; the celerity number of the deepest cell (2.171875 m) is
  // sqrt(9.81 * 2.171875) * 0.5 / 5 scaled by 0.417 / 0.5; 70 wet cells hold 117.359 m less
  // their film of 0.001 m, over 25 m2 cells: 2932 m3.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "     iStep        time  maxNu  maxNc  maxNd  maxNh         nWet      vol          dt",
                         "         1     0:00:00  0.000  0.385  0.000  0.000           70     2932       0.417",
                         "         2     0:00:01  0.000  0.385  0.000  0.000           70     2932       0.417",
                         "         3     0:00:01  0.000  0.385  0.000  0.000           70     2932       0.417",
                     }));
}

TEST_F(GpuRun, TheStepControlGivesUpAfterTheAllowedRetries) {
  Grid g(5, 40, real(1));
  for (int r = 0; r < g.nx; ++r) g.h[g.at(r, 2)] = r < 20 ? real(10) : real(0.0005);
  for (const auto& [retries, halvings] : {std::pair{0, 1}, std::pair{2, 3}}) {
    Options o = options(g, 1, 1, false, real(40));
    o.i[7] = retries;
    build(g, o, 0);
    real reached = -1, target = -1;
    EXPECT_EQ(run_to(real(400), &reached, &target), 1);
    // The first step of 40 s holds; the second cannot.
    EXPECT_EQ(reached, real(40));
    EXPECT_EQ(target, real(40) / real(1 << halvings));
    EXPECT_TRUE(logged("ERROR: Too many consecutive failed step attempts.")) << text();
    EXPECT_TRUE(logged("WARNING: Step 1 repeated due to instability. Reducing target timestep to 20")) << text();
  }
}

TEST_F(GpuRun, AnEndTimeNotAfterTheModelTimeTakesNoStep) {
  const Grid g = lake();
  build(g, options(g, 1, 1, false, real(0.5)), real(0.03));
  ASSERT_EQ(run_to(real(2)), 0);
  const int steps = state().iStep;
  real reached = -1, target = -1;
  EXPECT_EQ(run_to(real(2), &reached, &target), 0);
  EXPECT_EQ(target, real(0.5));
  EXPECT_EQ(run_to(real(1), &reached, &target), 1);
  EXPECT_EQ(reached, real(2));
  EXPECT_EQ(target, real(0.5));
  EXPECT_EQ(state().iStep, steps);
  EXPECT_EQ(run_to(real(3)), 0);
  EXPECT_EQ(state().iStep, steps + 2);
}

TEST_F(GpuRun, ARunBeforeThePreRunIsRefused) {
  ASSERT_EQ(cpu_model(), 0);
  EXPECT_EQ(run_to(real(10)), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"ERROR: Model not initialised or preRun - cannot start run"}));
}

class GpuRestart : public GpuRun {
 protected:
  Grid dam() {
    Grid g(13, 21, real(2));
    for (int r = 0; r < g.nx; ++r)
      for (int p = 0; p < g.ny; ++p) g.h[g.at(r, p)] = r < 8 && p < 7 ? real(1.5) : real(0.2);
    return g;
  }
  I save(const std::string& name) {
    I err = -1;
    gpuSaveRestartFile(name.data(), &err, name.size());
    return err;
  }
  I load(const std::string& name, real* t = nullptr, real* dt = nullptr) {
    std::uint32_t ny = 0, nx = 0;
    real tt = -1, dd = -1;
    I err = -1;
    gpuLoadRestartFile(name.data(), &ny, &nx, &tt, &dd, &err, name.size());
    if (t) *t = tt;
    if (dt) *dt = dd;
    return err;
  }
};

TEST_F(GpuRestart, ASavedModelContinuesBitForBit) {
  const Grid g = dam();
  const std::string file = (dir / "m.rst").string();
  for (const SchemeCase& c : {SchemeCase{1, 1}, SchemeCase{4, 2}}) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " order " << c.order);
    Options o = options(g, c.scheme, c.order, false, real(0.2));
    o.i[11] = 1;  // maxima
    build(g, o, real(0.03));
    ASSERT_EQ(run_to(real(10)), 0);
    ASSERT_EQ(save(file), 0) << text();
    ASSERT_EQ(run_to(real(20)), 0);
    const State whole = pull(g);
    std::vector<real> eA(g.z.size()), tA(g.z.size()), uA(g.z.size()), vA(g.z.size());
    gpuGetMaximums(uA.data(), vA.data(), eA.data(), tA.data());

    o.r[5] = o.r[10] = real(10);
    build(g, o, real(0.03));
    real t = -1, dt = -1;
    ASSERT_EQ(load(file, &t, &dt), 0) << text();
    EXPECT_EQ(t, real(10));
    EXPECT_EQ(dt, real(0.2));
    ASSERT_EQ(run_to(real(20)), 0);
    const State resumed = pull(g);
    for (auto f : {&State::h, &State::u, &State::v})
      EXPECT_EQ(std::memcmp((whole.*f).data(), (resumed.*f).data(), sizeof(real) * g.z.size()), 0);
    std::vector<real> eB(g.z.size()), tB(g.z.size()), uB(g.z.size()), vB(g.z.size());
    gpuGetMaximums(uB.data(), vB.data(), eB.data(), tB.data());
    EXPECT_EQ(std::memcmp(eA.data(), eB.data(), sizeof(real) * eA.size()), 0);
    EXPECT_EQ(std::memcmp(tA.data(), tB.data(), sizeof(real) * tA.size()), 0);
  }
}

TEST_F(GpuRestart, BlocksAModelLacksAreDroppedAndTimesFarApartKept) {
  const Grid g = dam();
  const std::string file = (dir / "m.rst").string();
  Options o = options(g, 1, 1, false, real(0.2));
  o.i[11] = 1;
  o.r[5] = o.r[10] = real(3600.4);
  build(g, o, 0);
  ASSERT_EQ(save(file), 0);
  o.i[11] = 0;
  o.r[5] = o.r[10] = real(3600);
  build(g, o, 0);
  real t = -1;
  ASSERT_EQ(load(file, &t), 0) << text();
  EXPECT_EQ(t, real(3600.4));
  int ummm = 0;
  for (const auto& l : lines()) ummm += l.rfind("   Ummm ... don't know what to do with ", 0) == 0;
  EXPECT_EQ(ummm, 4) << text();
  for (const char* f : {"uMax", "vMax", "eMax", "tMax"})
    EXPECT_TRUE(logged(std::string("   Ummm ... don't know what to do with ") + f));
  o.r[5] = o.r[10] = real(3598);
  build(g, o, 0);
  ASSERT_EQ(load(file, &t), 0);
  EXPECT_EQ(t, real(3598));
  EXPECT_TRUE(logged("WARNING: specified restart time (3598 s) not equal to model time stored in restart file "
                     "(3600.4 s)"))
      << text();
}

TEST_F(GpuRestart, FilesOfAnotherGridOrPrecisionOrCutShortAreRefused) {
  const Grid g = dam();
  const std::string file = (dir / "m.rst").string();
  build(g, options(g, 1, 1, false, real(0.2)), 0);
  ASSERT_EQ(save(file), 0);
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto write = [&](const std::string& name, const std::string& content) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  // The same model in the other precision: each scalar block 4 or 8 bytes long.
  std::string other = "KIVRAN GPU 0.6.10 Restart file.\nny=13\nnx=21\nt\n";
  if (sizeof(real) == 8) {
    const float zero = 0;
    other += std::string(reinterpret_cast<const char*>(&zero), 4) + "\ndtStar\n" +
             std::string(reinterpret_cast<const char*>(&zero), 4) + "\n";
  } else {
    const double zero = 0;
    other += std::string(reinterpret_cast<const char*>(&zero), 8) + "\ndtStar\n" +
             std::string(reinterpret_cast<const char*>(&zero), 8) + "\n";
  }
  struct Case {
    std::string name, content, line;
  } cases[] = {
      {"grid.rst", std::string("KIVRAN GPU 0.6.10 Restart file.\nny=13\nnx=22\n"), "Mismatched ny and nx in restart file."},
      {"header.rst", "not a restart file\n", "Unkown header line"},
      {"other.rst", other, "Error reading restart block t: cut short or not ended by a line feed"},
      {"short.rst", bytes.substr(0, bytes.size() - 10), "Error reading restart block v: cut short or not ended by a line feed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark();
    EXPECT_EQ(load(write(c.name, c.content)), 1);
    EXPECT_TRUE(logged(c.line)) << text();
  }
}

}  // namespace
}  // namespace gpu_test

extern "C" {
void gpuSetUKHazardFormulation(I*, I*, real*, I*);
void gpuHazardUserSpecifiedDepthThresholds(real*, I*);
void gpuGetHazardMaximums(real*, real*, real*);
void gpuGetHazardExceedance(I*, real*, real*);
}

namespace gpu_test {
namespace {

class GpuHazard : public GpuRun {
 protected:
  // A dry flat model: nothing moves.
  Grid still() { return Grid(12, 9, real(5)); }
  I uk(I formula, I landUse, real df) {
    I err = -1;
    gpuSetUKHazardFormulation(&formula, &landUse, &df, &err);
    return err;
  }
};

TEST_F(GpuHazard, RatingsOfStillWaterByFormulaAndLandUse) {
  Grid g(12, 9, real(5));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) g.h[g.at(r, p)] = p < 6 ? real(0.25) : real(0.75);
  struct Case {
    I formula, landUse;
    real df;
    double low, high;  // ratings at 0.25 m and 0.75 m
  } cases[] = {
      {1, 0, 0, 0.25 * 1.5, 0.75 * 1.5},  // d (V + 1.5)
      {2, 1, 0, 0.125, 0.375},            // pasture: both bands 0
      {2, 2, 0, 0.125, 0.875},            // woodland: 0 and 0.5
      {2, 3, 0, 0.125, 1.375},            // urban: 0 and 1
      {2, 4, 0, 0.625, 1.375},            // conservative: 0.5 and 1
      {2, 0, 7, 7.125, 7.375},            // the debris factor given
      {2, 0, 1000, 1000.125, 1000.375},   // the largest, below the land-use byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "formula " << c.formula << " land use " << c.landUse);
    Options o = options(g, 1, 1, false, real(0.5));
    o.i[19] = 2;
    build(g, o, real(0.03), [&] { ASSERT_EQ(uk(c.formula, c.landUse, c.df), 0) << text(); });
    ASSERT_EQ(run_to(real(1)), 0) << text();
    std::vector<real> uh(g.z.size(), -1), um(g.z.size(), -1), hm(g.z.size(), -1);
    gpuGetHazardMaximums(uh.data(), um.data(), hm.data());
    // A debris factor is held to 1/65.535.
    EXPECT_NEAR(static_cast<double>(uh[g.at(4, 3)]), c.low, 0.5 / 65.535 + 1e-6);
    EXPECT_NEAR(static_cast<double>(uh[g.at(4, 8)]), c.high, 0.5 / 65.535 + 1e-6);
    EXPECT_NEAR(static_cast<double>(hm[g.at(4, 8)]), 0.75, 1e-6);
    EXPECT_EQ(um[g.at(4, 8)], real(0));
    EXPECT_EQ(uh[g.at(0, 3)], real(-1));  // border rows untouched
  }
}

TEST_F(GpuHazard, SettingsAreChecked) {
  const Grid g = still();
  Options o = options(g, 1, 1, false, real(0.5));
  build(g, o, 0);
  EXPECT_EQ(uk(2, 4, 0), 1);
  EXPECT_TRUE(logged("ERROR: gpuSetUKHazardFormulation called without hazard fields requested"));
  o.i[19] = 1;
  build(g, o, 0);
  struct Case {
    I formula, landUse;
    real df;
    const char* line;
  } cases[] = {{3, 0, 0, "ERROR: gpuSetUKHazardFormulation: formulaChoice must be 1 or 2"},
               {2, 5, 0, "ERROR: gpuSetUKHazardFormulation: landUse must be in range 0 .. 4"},
               {2, 0, real(1000.5), "ERROR: gpuSetUKHazardFormulation: debrisFactor must be in range 0 .. 1000"},
               {2, 0, -1, "ERROR: gpuSetUKHazardFormulation: debrisFactor must be in range 0 .. 1000"}};
  for (const Case& c : cases) {
    mark();
    EXPECT_EQ(uk(c.formula, c.landUse, c.df), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{c.line});
  }
  real t = 1;
  I err = -1;
  gpuHazardUserSpecifiedDepthThresholds(&t, &err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("ERROR: number of user defined depth thresholds was set to zero at initialisation"));
}

TEST_F(GpuHazard, ADryCellRatesHalfUnderTheConservativeClass) {
  const Grid g = still();
  Options o = options(g, 1, 1, false, real(0.5));
  o.i[19] = 1;
  build(g, o, 0, [&] { ASSERT_EQ(uk(2, 4, 0), 0); });
  ASSERT_EQ(run_to(real(1)), 0) << text();
  std::vector<real> uh(g.z.size(), -1);
  gpuGetHazardMaximums(uh.data(), nullptr, nullptr);
  EXPECT_NEAR(static_cast<double>(uh[g.at(4, 8)]), 0.5 + 0.0005 * 0.5, 1e-6);
  // The plain product leaves it at 0 in a new model.
  o.i[19] = 1;
  build(g, o, 0);
  state().ukHazardWord = 0;
  ASSERT_EQ(run_to(real(1)), 0) << text();
  gpuGetHazardMaximums(uh.data(), nullptr, nullptr);
  EXPECT_EQ(uh[g.at(4, 8)], real(0));
}

TEST_F(GpuHazard, DepthThresholdsRecordFirstAndTotalTimeAbove) {
  // A tank filling from a steady rain of 0.1 m/h over 0.05 m of water, 0.1 / 360 m a
  // step: past 0.1026 m at the 190th step (1900 s), above it for 171 steps.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(0.05);
  Options o = options(g, 1, 1, false, real(10));
  o.i[20] = 2;
  build(g, o, 0, [&] {
    I err = -1, type = 11, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, q[2] = {real(0.1 / 3600), real(0.1 / 3600)}, tv = 0;
    gpuAddHydrograph(&type, &interp, &n, t, q, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0);
    real thresholds[2] = {real(0.1026), real(0.5)};
    gpuHazardUserSpecifiedDepthThresholds(thresholds, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_EQ(run_to(real(3600)), 0) << text();
  std::vector<real> first(g.z.size(), -1), cum(g.z.size(), -1);
  I m = 0;
  gpuGetHazardExceedance(&m, first.data(), cum.data());
  EXPECT_NEAR(static_cast<double>(first[g.at(3, 5)]), 1900, 1e-3);
  EXPECT_NEAR(static_cast<double>(cum[g.at(3, 5)]), 1710, 1e-3);
  m = 1;
  gpuGetHazardExceedance(&m, first.data(), cum.data());
  EXPECT_EQ(first[g.at(3, 5)], real(0));
  EXPECT_EQ(cum[g.at(3, 5)], real(0));
  // An index outside leaves the arrays alone.
  std::fill(first.begin(), first.end(), real(-3));
  for (I bad : {-1, 2}) {
    gpuGetHazardExceedance(&bad, first.data(), cum.data());
    EXPECT_EQ(first[g.at(3, 5)], real(-3));
  }
}

}  // namespace
}  // namespace gpu_test

extern "C" {
void gpuAddVarFormLossCoeff(I*, I*, I*, I*, real*, real*, real*, I*);
void gpuAddVarZ(I*, I*, I*, I*, real*, real*, I*);
}

namespace gpu_test {
namespace {

TEST_F(GpuRun, AVariableConstrictionFollowsTheDepth) {
  // Still water 1.5 m deep; a u-face constriction at row 5, column 8 (1-based) with layers
  // to 0.5, 1.0 and 2.0 m: 0.5 m of each of the first three layers is wet.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(1.5);
  Options o = options(g, 1, 1, false, real(0.5));
  o.i[17] = 1;
  build(g, o, real(0.03), [&] {
    I n = 1, row = 5, col = 8, type = 3, err = -1;
    real L[3] = {real(0.5), real(1.0), real(2.0)}, ad[3] = {real(0.2), real(0.5), real(0.8)},
         fl[3] = {1, real(0.5), real(0.25)};
    gpuAddVarFormLossCoeff(&n, &row, &col, &type, L, ad, fl, &err);
    ASSERT_EQ(err, 0) << text();
  });
  ASSERT_EQ(run_to(real(1)), 0) << text();
  const int c = 4 * state().nyPadded + 7;
  // Width (0.5 x 0.2 + 0.5 x 0.5 + 0.5 x 0.8) / 1.5 = 0.5; form loss 1 + 0.5 + 0.5 x 0.25.
  EXPECT_EQ(state().field<std::uint16_t>(0, kg::fuFlowWidth)[c], 32767);
  EXPECT_EQ(state().field<std::uint16_t>(0, kg::fuFormLoss)[c], 16250);
  EXPECT_EQ(state().field<std::uint16_t>(0, kg::fvFlowWidth)[c], 65535);
  EXPECT_EQ(state().field<std::uint16_t>(0, kg::fuFlowWidth)[c + 1], 65535);
}

TEST_F(GpuRun, AScheduledBedChangeRisesOverItsTimes) {
  // Row 6, column 9 (1-based) rises by 1 m from 10 s to 20 s.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(2);
  Options o = options(g, 1, 1, false, real(0.5));
  build(g, o, real(0.03), [&] {
    I n = 1, rows[3] = {6, 0, 0}, cols[3] = {9, 0, 0}, kinds[2] = {13, 0}, err = -1;
    real triggers[4] = {10, 20, 0, 0}, z[2] = {0, 1};
    gpuAddVarZ(&n, rows, cols, kinds, triggers, z, &err);
    ASSERT_EQ(err, 0) << text();
  });
  const std::size_t at = g.at(5, 8);
  ASSERT_EQ(run_to(real(15)), 0) << text();
  EXPECT_NEAR(static_cast<double>(pull(g).z[at]), 0.5, 1e-6);
  ASSERT_EQ(run_to(real(40)), 0) << text();
  const State s = pull(g);
  EXPECT_NEAR(static_cast<double>(s.z[at]), 1.0, 1e-6);
  EXPECT_EQ(s.z[g.at(5, 7)], real(0));
  EXPECT_EQ(s.z[g.at(8, 5)], real(0));
}

}  // namespace
}  // namespace gpu_test

extern "C" {
void gpuAddPlotOutput(I*, I*, I*, I*, I*);
}

namespace gpu_test {
namespace {

TEST_F(GpuRun, PlotOutputIsTakenAtItsTimesPointAfterPoint) {
  // Rain of 1 mm/s on 0.05 m of still water: depths 0.05, 0.06 and 0.07 m at 0, 10, 20 s.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(0.05);
  Options o = options(g, 1, 1, false, real(0.5));
  o.i[22] = 3, o.r[10] = 0, o.r[11] = 10;
  build(g, o, 0, [&] {
    I err = -1, type = 11, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, q[2] = {real(0.001), real(0.001)}, tv = 0;
    gpuAddHydrograph(&type, &interp, &n, t, q, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0);
    // Depth at row 3, position 7; speed at row 5, position 2; a point off the grid.
    I np = 3, cols[3] = {7, 2, 0}, rows[3] = {3, 5, 3}, types[3] = {10, 20, 10};
    gpuAddPlotOutput(&np, cols, rows, types, &err);
    ASSERT_EQ(err, 0);
  });
  std::fill(plot.begin(), plot.end(), real(-7));
  ASSERT_EQ(run_to(real(25)), 0) << text();
  const double expected[3] = {0.05, 0.06, 0.07};
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(static_cast<double>(plot[static_cast<std::size_t>(m)]), expected[m], 1e-6) << m;
  // Still water has no speed: zeros are not stored; nor is anything off the grid.
  for (std::size_t m = 3; m < 9; ++m) EXPECT_EQ(plot[m], real(-7)) << m;
  EXPECT_EQ(state().nPlotOutputsDone, 3);
  EXPECT_EQ(state().nextPlotOutputTime, real(1e37) - real(25));
}

TEST_F(GpuRun, LevelBoundaryCellsTakeTheirGraphsLevel) {
  // Row 3 (0-based 2) of a still pool is held at a level of 1.2 m, one cell at 0.1 m below
  // its bed (it gets 0.9 of the wet/dry depth).
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(1);
  for (int p = 0; p < g.ny; ++p) g.codes[g.at(2, p)] = 1;
  g.z[g.at(2, 9)] = real(0.5);
  g.h[g.at(2, 9)] = real(0.5);
  Options o = options(g, 2, 2, false, real(0.2));
  o.i[11] = 1;
  build(g, o, real(0.03), [&] {
    I err = -1, ht = 1, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, level[2] = {real(0.4), real(0.4)}, tv = 0;
    gpuAddBoundaryLevelgraph(&ht, &interp, &n, t, level, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_EQ(run_to(real(1)), 0) << text();
  const State s = pull(g);
  EXPECT_NEAR(static_cast<double>(s.h[g.at(2, 4)]), 0.4, 1e-6);
  EXPECT_NEAR(static_cast<double>(s.h[g.at(2, 9)]), 0.9 * 0.001, 1e-9);
  // The pool beside it starts to drain towards the lower level.
  EXPECT_LT(s.u[g.at(3, 4)], real(0));
  std::vector<real> um(g.z.size()), vm(g.z.size()), em(g.z.size(), -5), tm(g.z.size());
  gpuGetMaximums(um.data(), vm.data(), em.data(), tm.data());
  EXPECT_NEAR(static_cast<double>(em[g.at(4, 4)]), 1.0, 1e-3);
  EXPECT_EQ(em[g.at(0, 4)], real(-5));  // border rows untouched
  std::vector<std::uint32_t> nan(g.z.size(), 9);
  gpuGetNanCount(nan.data());
  EXPECT_EQ(nan, std::vector<std::uint32_t>(g.z.size(), 0));
}

}  // namespace
}  // namespace gpu_test

extern "C" {
void gpuPullciscir(real*, real*, real*);
}

namespace gpu_test {
namespace {

TEST_F(GpuRun, ASoilTakesWaterAtItsRateUpToItsCapacity) {
  // 0.1 m of still water over a soil taking 0.01 mm/s: after 1000 s 10 mm has gone into
  // it, leaving 40 of its 50 mm; the column with a 5 mm capacity fills and stops.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(0.1);
  Options o = options(g, 2, 1, false, real(1));
  o.i[12] = 1;
  build(g, o, 0, [&] {
    I err = -1, type = 1;
    real p[8] = {0, real(1e-5), 0, 0, 0, 0, 0, 0};
    gpuAddSoilType(&type, p, &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<I> ids(g.z.size(), 1);
    gpuSetSoilIdLayer(ids.data(), &err);
    ASSERT_EQ(err, 0) << text();
    std::vector<real> cap(g.z.size(), real(0.05));
    for (int r = 0; r < g.nx; ++r) cap[g.at(r, 7)] = real(0.005);
    gpuSetSoilCapacity(cap.data(), &err);
    ASSERT_EQ(err, 0) << text();
  });
  ASSERT_EQ(run_to(real(1000)), 0) << text();
  std::vector<real> ci(g.z.size(), -1), sc(g.z.size(), -1), ir(g.z.size(), -1);
  gpuPullciscir(ci.data(), sc.data(), ir.data());
  const std::size_t open = g.at(4, 3), full = g.at(4, 7);
  const double tol = kDouble ? 1e-9 : 1e-7;  // single: 1000 sums of 1e-5 m
  EXPECT_NEAR(static_cast<double>(ci[open]), 0.01, tol);
  EXPECT_NEAR(static_cast<double>(sc[open]), 0.04, tol);
  EXPECT_NEAR(static_cast<double>(ir[open]), 1e-5, 1e-12);
  // The small capacity: 40 % of what is left each step, so it comes within 1e-6 of full.
  EXPECT_NEAR(static_cast<double>(ci[full]), 0.005, 1e-6);
  EXPECT_LT(static_cast<double>(ir[full]), 1e-6);
  EXPECT_EQ(ci[g.at(0, 3)], real(-1));
  const State s = pull(g);
  EXPECT_NEAR(static_cast<double>(s.h[open]), 0.09, 1e-3);
}

}  // namespace
}  // namespace gpu_test

namespace gpu_test {
namespace {

TEST_F(GpuRun, AnAreaInflowWithoutStreamCellsGoesToFloodedCellsByDepth) {
  // Two flooded cells, 0.2 and 0.4 m (200 and 400 mm); the lowest cell, taken as the
  // inflow's seed, is dry and counts as 1 mm: 601 mm in all share the inflow.
  Grid g(12, 9, real(5));
  for (int r = 0; r < g.nx; ++r)
    for (int p = 0; p < g.ny; ++p) g.z[g.at(r, p)] = real(0.01 * p + 0.1 * r);
  const std::size_t a = g.at(4, 5), b = g.at(5, 8), seed = g.at(2, 2);
  g.h[a] = real(0.2), g.h[b] = real(0.4);
  const double Q = 0.601, dt = 0.5;
  build(g, options(g, 1, 1, false, real(dt)), 0, [&] {
    I err = -1, type = 34, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, q[2] = {real(Q), real(Q)}, tv = 0;
    gpuAddHydrograph(&type, &interp, &n, t, q, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_EQ(run_to(real(dt)), 0) << text();
  const State s = pull(g);
  const double tol = kDouble ? 1e-12 : 1e-6;
  EXPECT_NEAR(static_cast<double>(s.h[a]) - 0.2, 200 * Q / 601 * dt, tol);
  EXPECT_NEAR(static_cast<double>(s.h[b]) - 0.4, 400 * Q / 601 * dt, tol);
  EXPECT_NEAR(static_cast<double>(s.h[seed]) - 0.0005, 1 * Q / 601 * dt, tol);
  EXPECT_EQ(s.h[g.at(3, 3)], real(0.0005));
}

}  // namespace
}  // namespace gpu_test

extern "C" {
void gpuAddEvaluationGroup(I*, I*, I*, I*, I*, I*);
}

namespace gpu_test {
namespace {

TEST_F(GpuRun, ARainTriggeredByAnEvaluationGroupStartsWhenItFires) {
  // Rain ramping from 0 to 1 mm/s over 10 s, waiting until the higher bed of two points is
  // at least 0.3 m: a sealed block at one point stands 0.35 m high in one model, 0.2 m in the
  // other; the water around it is still.
  for (const double deep : {0.35, 0.2}) {
    SCOPED_TRACE(deep);
    Grid g(12, 9, real(5));
    for (auto& h : g.h) h = real(0.2);
    g.z[g.at(6, 3)] = real(deep);
    g.codes[g.at(6, 3)] = 255;
    build(g, options(g, 1, 1, false, real(0.5)), 0, [&] {
      I err = -1, np = 2, mode = 3, cols[2] = {3, 8}, rows[2] = {6, 4}, types[2] = {1, 1};
      gpuAddEvaluationGroup(&np, &mode, cols, rows, types, &err);
      ASSERT_EQ(err, 0);
      I type = 11, interp = 2, n = 2, trigger = 1, dir = 1;
      real t[2] = {0, 10}, q[2] = {0, real(0.001)}, tv = real(0.3);
      gpuAddHydrograph(&type, &interp, &n, t, q, &trigger, &dir, &tv, &err);
      ASSERT_EQ(err, 0);
    });
    ASSERT_EQ(run_to(real(20)), 0) << text();
    const double h = static_cast<double>(pull(g).h[g.at(3, 9)]), tol = kDouble ? 1e-9 : 1e-6;
    if (deep > 0.3) {
      // Fired at the first step's middle, 0.25 s: 5 mm over the ramp and 9.75 mm after it.
      EXPECT_NEAR(h - 0.2, 0.005 + 0.00975, tol);
    } else {
      EXPECT_NEAR(h, 0.2, tol);
    }
  }
}

}  // namespace
}  // namespace gpu_test

namespace gpu_test {
namespace {

TEST_F(GpuRun, ASlopeBoundaryCellWeighsItsNeighboursClippedVelocities) {
  // A slope boundary cell at row 2, position 5 between still water; its neighbour in the
  // next row runs at -5 m/s against a limit of 1, the one at the next position at -0.5 m/s
  // across. Weighed by their clipped speeds (1 and 0.5) the cell takes u = -1/1.5 and
  // v = -0.25/1.5; weighed unclipped (5 and 0.5) it would take u = -25/5.5, clipped to -1.
  Grid g(12, 9, real(5));
  for (auto& h : g.h) h = real(1);
  g.codes[g.at(2, 5)] = 1;
  g.u[g.at(3, 5)] = real(-5);
  g.v[g.at(2, 6)] = real(-0.5);
  Options o = options(g, 1, 1, false, real(0.01));
  o.r[8] = real(1);
  build(g, o, 0, [&] {
    I err = -1, hq = 2, interp = 2, n = 2, trigger = -1, dir = 0;
    real t[2] = {0, real(1e6)}, slope[2] = {real(0.001), real(0.001)}, tv = 0;
    gpuAddBoundaryLevelgraph(&hq, &interp, &n, t, slope, &trigger, &dir, &tv, &err);
    ASSERT_EQ(err, 0);
  });
  ASSERT_EQ(run_to(real(0.01)), 0) << text();
  const State s = pull(g);
  EXPECT_EQ(s.u[g.at(3, 5)], real(-1));
  EXPECT_NEAR(static_cast<double>(s.u[g.at(2, 5)]), -1.0 / 1.5, 0.02);
  EXPECT_NEAR(static_cast<double>(s.v[g.at(2, 5)]), -0.25 / 1.5, 0.02);
}

}  // namespace
}  // namespace gpu_test
