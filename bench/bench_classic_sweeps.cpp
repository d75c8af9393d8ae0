// The classic scheme's cost per cell: a wet square domain of n x n cells, 2 m deep over a
// gently rolling bed with a standing slope of the water, stepped by a U and a V half step
// (one full step) per iteration, on one core and on several threads (the second argument;
// timed by the clock on the wall, their processor time beside it). Cells per second counts
// each cell once per full step.
//
// `--steps=N [--size=n] [--case=wet|rough|rough_plain|rough_a] [--lanes=0] [--threads=n]` runs
// N full steps instead and prints a checksum of every field the sweeps write: the wet n x n domain
// (1000 by default), or a small rough basin that takes the branches the wet domain never
// takes (a wetting front from a level boundary, null cells, a dry island, a bed drop, a crest
// and a slot, walls, decks and width factors, a flow boundary and nested faces, wind, rain
// and Coriolis), in METHOD B, in METHOD B with plain faces (no walls, decks or width factors)
// or in METHOD A; `--lanes=0` takes the METHOD B sweeps over plain faces a face at a time,
// and `--threads=n` on n threads, either of which must give the same checksum. `--dump=FILE` writes the fields after the steps; `--compare=FILE`
// reads those of another build (the code before) and reports how far this one is from
// them: the largest level difference over the wet cells as a fraction of the depth there,
// held to 1e-9 in double and 1e-4 in single, the largest velocity difference, and the
// cells and faces whose wet flags differ. The exit status is 3 when the levels are out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "classic_solver/tests/sweep_basin.h"

namespace {

using kivran::real;
using Basin = kivran::testing::Basin<real>;

std::unique_ptr<Basin> wet_basin(int n) {
  auto b = std::make_unique<Basin>(n, n, real(5), [](int i, int j) {
    return real(0.2) * std::sin(real(0.05) * real(i)) * std::cos(real(0.03) * real(j));
  });
  b->s.dt = real(2);
  b->s.visc_c0 = real(0.1);
  b->fill([](int i, int j) { return real(2) + real(0.001) * real(i - j); });
  b->keep_face_flows();  // as a run keeps them, for the volume books
  return b;
}

std::unique_ptr<Basin> rough_basin(bool method_b, bool plain) {
  const int n = 96;
  auto z = [](int i, int j) -> real {
    if (i >= 40 && i <= 46 && j >= 30 && j <= 34) return std::numeric_limits<real>::quiet_NaN();
    if (i >= 60 && i <= 64 && j >= 50 && j <= 53) return real(5);
    if (j == 96 && i >= 50 && i <= 80) return std::numeric_limits<real>::quiet_NaN();
    const real drop = j > 60 ? real(0.8) : real(0);
    return real(0.02) * real(96 - j) + real(0.3) * std::sin(real(0.2) * real(i)) * std::cos(real(0.15) * real(j)) -
           drop;
  };
  auto b = std::make_unique<Basin>(n, n, real(5), z);
  Basin& w = *b;
  w.s.method_b = method_b;
  w.s.extrapolate_heads = !method_b;
  w.s.dt = real(1);
  w.s.visc_c0 = real(0.1);
  w.s.visc_c1 = real(0.2);
  w.s.boundary_viscosity = true;
  w.s.beta = real(1.5);
  w.s.omega = real(0.5);
  w.s.coriolis = real(1e-4);
  w.s.wind_wave = true;
  w.s.ramp_z0 = real(0.01);
  w.s.ramp_dz = real(0.1);
  w.s.plain_face = plain;
  for (int i = 1; i <= n; ++i) w.hbc[w.at(i, 1)] = w.hmark[w.at(i, 1)] = kivran::classic_solver::kFlagTrue;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const std::size_t c = w.at(i, j);
      w.qsrc[c] = real(1e-5);
      w.tauu[c] = real(2e-4);
      w.tauv[c] = real(-1e-4);
      if (i <= 12) w.wru[c] = w.wrv[c] = real(2);
      if (i >= 20 && i <= 28 && j >= 70 && j <= 80) w.dmu[c] = w.dmv[c] = real(0.4);
      if (i >= 80) w.wfu[c] = w.wfv[c] = real(0.8);
      if (j == 20) w.du[c] -= real(0.3);  // a crest above both cells
      if (j == 40) w.du[c] += real(0.3);  // a slot below both cells
    }
  // A flow boundary on the cells beside the null cells of the last column, and faces a
  // parent domain gives beyond them.
  for (int i = 51; i <= 79; ++i) {
    if (i <= 69)
      w.fbc[w.at(i, 95)] = kivran::classic_solver::kFlagTrue;
    else
      w.nestu[w.at(i, 95)] = kivran::classic_solver::kFlagTrue;
    w.du[w.at(i, 95)] = w.dc[w.at(i, 95)];  // the face at the cell's own bed
  }
  auto boundary = [z](int i) { return z(i, 1) + real(1.2); };
  w.fill([&](int i, int j) {
    if (j <= 30) return z(i, 1) + real(1);
    return j >= 90 && i >= 48 && i <= 82 ? z(i, j) + real(0.5) : real(-100);
  });
  w.boundaries = [boundary](Basin& d, bool) {
    for (int i = 1; i <= d.rows; ++i) d.set_level(i, 1, boundary(i));
    for (int i = 51; i <= 79; ++i) d.u1[d.at(i, 95)] = d.u2[d.at(i, 95)] = i <= 69 ? real(-0.2) : real(0.1);
  };
  b->keep_face_flows();  // as a run keeps them, for the volume books
  return b;
}

void BM_SweepsWetDomain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::unique_ptr<Basin> b = wet_basin(n);
  b->threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (!b->step()) state.SkipWithError("fields refused");
    benchmark::DoNotOptimize(b->h2.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_SweepsWetDomain)
    ->ArgNames({"n", "threads"})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_SweepsWetDomain)
    ->ArgNames({"n", "threads"})
    ->Args({1000, 15})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// A city at 2 m cells: 4,000 x 4,000 cells (some 5 GB in single, 10 GB in double).
BENCHMARK(BM_SweepsWetDomain)
    ->ArgNames({"n", "threads"})
    ->Args({4000, 15})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(10.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// FNV-1a over the bytes of each field.
template <class V>
void hash_into(std::uint64_t& h, const V& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  for (std::size_t k = 0; k < v.size() * sizeof(v[0]); ++k) h = (h ^ p[k]) * 0x100000001b3ULL;
}

// The fields the sweeps write, in a fixed order: those of the build's real, then the flags.
template <class B>
auto real_fields(B& b) {
  return std::array{&b.h1, &b.h2, &b.u1, &b.u2, &b.v1, &b.v2, &b.xs, &b.fru, &b.frv, &b.ctlu, &b.ctlv, &b.ssu, &b.ssv};
}
// The flags as dumps and checksums hold them: 4 bytes each, whatever the field's own type.
template <class V>
Basin::Field<std::int32_t> widened(const V& v) {
  return Basin::Field<std::int32_t>(v.begin(), v.end());
}
template <class B>
std::array<Basin::Field<std::int32_t>, 11> flag_fields(const B& b) {
  return {widened(b.cwet), widened(b.cdry), widened(b.cact), widened(b.iwet), widened(b.uwet), widened(b.vwet),
          widened(b.uwet0), widened(b.uline_n), widened(b.uline_c), widened(b.vline_n), widened(b.vline_c)};
}

constexpr char kDumpTag[8] = {'K', 'C', 'S', 'W', 'E', 'E', 'P', '1'};

bool dump_fields(const Basin& b, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const std::int32_t head[3] = {static_cast<std::int32_t>(sizeof(real)), b.g.nx, b.g.ny};
  bool ok = std::fwrite(kDumpTag, 1, sizeof(kDumpTag), f) == sizeof(kDumpTag) && std::fwrite(head, sizeof(head), 1, f) == 1;
  for (const auto* v : real_fields(b)) ok = ok && std::fwrite(v->data(), sizeof(real), v->size(), f) == v->size();
  for (const auto& v : flag_fields(b)) ok = ok && std::fwrite(v.data(), sizeof(std::int32_t), v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

// How far this build's fields are from the dump of another build of the same case.
int compare_fields(const Basin& b, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 2;
  }
  char tag[sizeof(kDumpTag)];
  std::int32_t head[3];
  bool ok = std::fread(tag, 1, sizeof(tag), f) == sizeof(tag) && std::fread(head, sizeof(head), 1, f) == 1 &&
            std::memcmp(tag, kDumpTag, sizeof(tag)) == 0 && head[0] == static_cast<std::int32_t>(sizeof(real)) &&
            head[1] == b.g.nx && head[2] == b.g.ny;
  Basin::Field<real> ref_r[13];
  Basin::Field<std::int32_t> ref_i[11];
  const auto rf = real_fields(b);
  const auto ff = flag_fields(b);
  for (std::size_t k = 0; ok && k < rf.size(); ++k) {
    ref_r[k].resize(rf[k]->size());
    ok = std::fread(ref_r[k].data(), sizeof(real), ref_r[k].size(), f) == ref_r[k].size();
  }
  for (std::size_t k = 0; ok && k < ff.size(); ++k) {
    ref_i[k].resize(ff[k].size());
    ok = std::fread(ref_i[k].data(), sizeof(std::int32_t), ref_i[k].size(), f) == ref_i[k].size();
  }
  std::fclose(f);
  if (!ok) {
    std::fprintf(stderr, "%s is not a dump of this case in this precision\n", path.c_str());
    return 2;
  }
  namespace cs = kivran::classic_solver;
  const Basin::Field<real>& h_ref = ref_r[1];
  const Basin::Field<std::int32_t>& wet_ref = ref_i[0];
  double level = 0, speed = 0, top_speed = 0;
  std::size_t worst = 0;
  int cells = 0, faces = 0;
  for (std::size_t c = 0; c < b.h2.size(); ++c) {
    if (cs::flag_set(wet_ref[c]) != cs::flag_set(b.cwet[c])) ++cells;
    if (cs::flag_set(ref_i[4][c]) != cs::flag_set(b.uwet[c])) ++faces;
    if (cs::flag_set(ref_i[5][c]) != cs::flag_set(b.vwet[c])) ++faces;
    top_speed = std::max({top_speed, std::fabs(double(ref_r[3][c])), std::fabs(double(ref_r[5][c]))});
    speed = std::max({speed, std::fabs(double(b.u2[c]) - double(ref_r[3][c])),
                      std::fabs(double(b.v2[c]) - double(ref_r[5][c]))});
    if (!cs::flag_set(wet_ref[c])) continue;
    const double depth = double(h_ref[c]) + double(b.dc[c]);
    const double d = std::fabs(double(b.h2[c]) - double(h_ref[c])) / std::max(depth, 1e-3);
    if (!(d <= level)) level = d, worst = c;
  }
  const double tol = sizeof(real) == 8 ? 1e-9 : 1e-4;
  const int wi = static_cast<int>(worst % static_cast<std::size_t>(b.g.nx)) + 1 - 2;
  const int wj = static_cast<int>(worst / static_cast<std::size_t>(b.g.nx)) + 1 - 2;
  std::printf("levels within %.3g of the depth (at cell %d, %d; tolerance %.0e), velocities within %.3g m/s of "
              "%.3g, wet flags differing: %d cells, %d faces: %s\n",
              level, wi, wj, tol, speed, top_speed, cells, faces, level <= tol ? "within" : "OUT");
  return level <= tol ? 0 : 3;
}

int run_steps(std::string_view which, int n, int steps, bool lanes, int threads, const std::string& dump,
              const std::string& compare) {
  std::unique_ptr<Basin> b;
  if (which == "wet")
    b = wet_basin(n);
  else if (which == "rough" || which == "rough_plain" || which == "rough_a")
    b = rough_basin(which != "rough_a", which == "rough_plain");
  else {
    std::fprintf(stderr, "unknown case\n");
    return 2;
  }
  b->s.lanes = lanes;
  b->threads(threads);
  for (int k = 0; k < steps; ++k)
    if (!b->step()) {
      std::fprintf(stderr, "fields refused\n");
      return 1;
    }
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto* v : {&b->h1, &b->h2, &b->u1, &b->u2, &b->v1, &b->v2, &b->xs, &b->fru, &b->frv, &b->ctlu, &b->ctlv,
                        &b->ssu, &b->ssv, &b->qfu, &b->qfv})
    hash_into(h, *v);
  for (const auto& v : flag_fields(*b)) hash_into(h, v);
  int wet = 0;
  bool finite = true;
  for (std::size_t c = 0; c < b->h2.size(); ++c) {
    wet += kivran::classic_solver::flag_set(b->cwet[c]) ? 1 : 0;
    finite = finite && std::isfinite(b->h2[c]) && std::isfinite(b->u2[c]) && std::isfinite(b->v2[c]);
  }
  const auto& c = b->counters;
  std::printf("%s size %d steps %d checksum %016llx wet %d%s counts %d %d %d %d %d\n", std::string(which).c_str(),
              b->rows, steps, static_cast<unsigned long long>(h), wet, finite ? "" : " NOT FINITE",
              c.neg_depth_count, c.fo_count, c.cs_count_1, c.cs_count_2, c.limit_count_3);
  if (!dump.empty() && !dump_fields(*b, dump)) {
    std::fprintf(stderr, "cannot write %s\n", dump.c_str());
    return 2;
  }
  return compare.empty() ? 0 : compare_fields(*b, compare);
}

bool int_flag(std::string_view arg, std::string_view name, int& out) {
  if (!arg.starts_with(name)) return false;
  arg.remove_prefix(name.size());
  return std::from_chars(arg.data(), arg.data() + arg.size(), out).ec == std::errc{};
}

}  // namespace

int main(int argc, char** argv) {
  int steps = 0, size = 1000, lanes = 1, threads = 1;
  std::string_view which = "wet";
  std::string dump, compare;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (a.starts_with("--case=")) {
      which = a.substr(7);
      continue;
    }
    if (a.starts_with("--dump=") || a.starts_with("--compare=")) {
      (a[2] == 'd' ? dump : compare) = std::string(a.substr(a.find('=') + 1));
      continue;
    }
    if (!int_flag(a, "--steps=", steps) && !int_flag(a, "--size=", size) && !int_flag(a, "--lanes=", lanes) &&
        !int_flag(a, "--threads=", threads) &&
        (a.starts_with("--steps") || a.starts_with("--size") || a.starts_with("--case") || a.starts_with("--lanes") ||
         a.starts_with("--threads"))) {
      std::fprintf(stderr, "bad argument %s\n", argv[k]);
      return 2;
    }
  }
  if (steps > 0) return run_steps(which, size, steps, lanes != 0, threads, dump, compare);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
