// The grid solver's restart file, loaded through the library's C interface into a small
// model that has most kinds of record (maxima, a threshold, tracked maxima). The seed is
// the file the model saves itself. A refused file is an error code, not a crash.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "tests/velix_model.h"

namespace kf = kivran::fuzz;
using namespace velix_test;

namespace {
kf::Harness* harness = nullptr;

int build_model() {
  static ModelSetup s;
  s.nx = 10;
  s.ny = 8;
  s.timestep = 0.0625;
  s.maxima = true;
  s.nutC = 0.01;
  s.terrain([](int i, int j) {
    const real z = real(0.125) * static_cast<real>((i * 3 + j * 5) % 5);
    return std::pair<real, real>{z, i < 5 ? real(1.5) - z : real(0.25)};
  });
  s.options = [](velix_test::Options& o) {
    o.time_cutoffs = 1;
    o.scalar_maxima = 1;
    o.vector_maxima = 1;
    o.time_of_maximum = 1;
  };
  // No log file unless asked for: a line per input would fill the disk over a long run.
  if (const char* log = std::getenv("KIVRAN_FUZZ_LOG")) s.logFile = log;
  if (int err = initialise(s)) return err;
  std::array<int, 64> d{};
  std::array<real, 64> p{};
  d[0] = 101;
  int err = 0;
  velixAddScalarMaximum(d.data(), p.data(), &err);
  d[0] = 0;
  velixAddVectorMaximum(d.data(), p.data(), &err);
  int field = 0;
  real threshold = real(0.3);
  velixHazardUserSpecifiedHazardThresholds(&field, &threshold, &err);
  if (err) return err;
  if (int e = load_state(s)) return e;
  return pre_run(s);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("velix_restart");
  if (const int err = build_model()) {
    std::fprintf(stderr, "the fuzz model could not be built: error %d\n", err);
    std::abort();
  }
  // KIVRAN_FUZZ_SAVE_SEED=<file> writes the model's own restart file there (the seed).
  if (const char* seed = std::getenv("KIVRAN_FUZZ_SAVE_SEED")) {
    std::string name = seed;
    int err = -1;
    velixSaveRestartFile(name.data(), &err, name.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name = harness->path("input.rst");
  kf::Harness::write(name, std::string_view(reinterpret_cast<const char*>(data), size));
  int ny = 0, nx = 0, elevations = size % 2 == 0 ? 1 : 0, err = 0;
  double time = 0;
  real dt_star = 0;
  velixLoadRestartFile(name.data(), &ny, &nx, &time, &dt_star, &elevations, &err, name.size());
  return 0;
}
