// Cost of one transport step of the advection-dispersion module, through its exports, on a
// wet domain of 1000 by 1000 cells of 10 m: 2 m of water at 0.5 m/s along j with three
// constituents (a slug, a uniform field and a decaying one). The module is started and the
// domain set up and read from small files written to a scratch folder, as the engine would.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ad_exports.h"

namespace {

namespace fs = std::filesystem;
using kivran::logical4;
using kivran::real;

// Times repeated KDAD_CALCS calls on one domain that lives as long as the process. The Domain
// constructor writes the input files, starts the module, gets sizes and offsets from
// KDAD_SETUP_S2, allocates the work arrays from them and hands these to KDAD_RDINPF. It then lays
// down the slug and makes one initial call, before timing begins. This order matters because the
// later stages use what the earlier ones produced. The work arrays go into every call, so a step
// starts from whatever the last one left in them.
constexpr std::int32_t kCells = 1000, kPadded = kCells + 4;

// Members are initialised in declaration order, so n has to stay first: the plane vectors take
// their length from it, 1004 * 1004 = 1,008,016 elements with the border included.
struct Domain {
  std::size_t n = static_cast<std::size_t>(kPadded) * kPadded;
  fs::path dir = fs::temp_directory_path() / "kivran_bench_ad_step";
  std::vector<logical4> wet, flags;
  std::vector<real> h, u, v, zero, sa, sx, friction;
  // One allocation holds three tables of 3 * KDAD_DOMAIN_ROWS values each; KDAD_RDINPF receives
  // their starts as t, t + 3 * KDAD_DOMAIN_ROWS and t + 6 * KDAD_DOMAIN_ROWS.
  std::vector<real> a, tables = std::vector<real>(3 * KDAD_DOMAIN_ROWS * 3, real(0));
  std::vector<std::int32_t> ia;
  std::vector<logical4> l;
  std::vector<double> d;
  std::vector<char> c;

  // The temporary stream closes at the end of the statement, so the text is written out before a
  // later module call opens the file.
  void file(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  Domain() : wet(n, 0), flags(n, 0), h(n, real(2)), u(n, real(0.5)), v(n, real(0)), zero(n, real(0)), sa(n, 0),
             sx(2 * n, 0), friction(n, real(1) / (real(0.03) * real(0.03))) {
    fs::create_directories(dir);
    file("model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\n");
    // Slug has an initial condition of 0 and gets its concentration from the band set further
    // down, while Salt starts at 35 and Dye at 10 with a decay rate of 1.
    file("global.csv",
         "Name,Heat Name,Decay Rate,Settling Rate,Longitudinal Dispersion Coefficient,Transverse Dispersion "
         "Coefficient,Initial Condition,Minimum,Maximum,Minimum Dispersion\n"
         "Slug,,0,0,5.93,0.5,0,0,100,0\nSalt,,0,0,5.93,0.5,35,0,100,0\nDye,,1,0,5.93,0.5,10,0,100,0\n");
    file("ad_bc.csv", "Name,Source,Column 1,Column 2\n");
    file("model.kbc", "! no boundaries\n");
    const std::string control = path("model.kcf"), name = "model", base = path("model"), none, ext4 = ".tab",
                      gis = ".mif", adcf = path("model.adcf"), kbc = path("model.kbc");
    const logical4 off = 0, on = -1;
    const std::int32_t events = 0, width = static_cast<std::int32_t>(sizeof(real)), scheme = 1;
    // Arguments go by address, and the string lengths follow by value in the order of the strings,
    // so an unused setting is an empty string passed with length 0.
    KDAD_INITIALISE_S1(control.data(), name.data(), base.data(), &off, ext4.data(), &off, none.data(), none.data(),
                       none.data(), &on, none.data(), none.data(), none.data(), &events, &width, gis.data(),
                       none.data(), &off, &scheme, control.size(), name.size(), base.size(), ext4.size(), none.size(),
                       none.size(), none.size(), none.size(), none.size(), none.size(), gis.size(), none.size());
    std::vector<std::int64_t> offsets(2 * KDAD_DOMAIN_ROWS, 0), mass(KDAD_DOMAIN_ROWS * 10, 0);
    // The five counters in next start at 1; their values after KDAD_SETUP_S2 size a, ia, l, d and
    // c.
    std::int64_t next[5] = {1, 1, 1, 1, 1}, bc[5] = {0, 0, 0, 0, 0};
    std::int32_t count = 0, b = 0, p = 0, s = 0, unit = 0;
    const std::int32_t domain = 1, domains = 1, nx = kPadded, ny = kPadded, three = 3, cells = kCells, zero_i = 0;
    const real cell = real(10), angle = real(0), depth = real(0.002);
    const double x0 = 0, y0 = 0, mx = 0, my = 0;
    real divisor = 0;
    std::string word(8, ' ');
    logical4 write_mass = 0;
    KDAD_SETUP_S2(&on, adcf.data(), &domain, &domains, kbc.data(), none.data(), none.data(), none.data(), &nx, &ny,
                  &three, &three, &cells, &cells, &zero_i, &zero_i, &cell, &cell, &angle, &x0, &y0, &zero_i, &zero_i,
                  offsets.data(), &domain, &count, &mx, &my, mass.data(), &bc[0], &bc[1], &b, &p, &s, &bc[2], &bc[3],
                  &bc[4], &divisor, word.data(), &write_mass, &unit, &next[0], &next[1], &next[2], &next[3],
                  &next[4], adcf.size(), kbc.size(), none.size(), none.size(), none.size(), word.size());
    a.assign(static_cast<std::size_t>(next[0]), real(0));
    ia.assign(static_cast<std::size_t>(next[1]), 0);
    l.assign(static_cast<std::size_t>(next[2]), 0);
    d.assign(static_cast<std::size_t>(next[3]), 0.0);
    // An element of c is four characters wide, hence the factor here and the length 4 that ends
    // the KDAD_RDINPF and KDAD_CALCS argument lists.
    c.assign(static_cast<std::size_t>(4 * next[4]), ' ');
    real* t = tables.data();
    KDAD_RDINPF(adcf.data(), &domain, &domains, kbc.data(), &nx, &ny, &three, &three, &cells, &cells, &zero_i,
                &zero_i, &cell, &cell, &angle, &x0, &y0, &depth, t, t + 3 * KDAD_DOMAIN_ROWS,
                t + 6 * KDAD_DOMAIN_ROWS, a.data(), ia.data(), l.data(), d.data(), c.data(), adcf.size(), kbc.size(),
                4);
    // Only indices 3 to 1002 become wet; the two-cell border on each side keeps its 0.
    for (std::int32_t j = 3; j <= kCells + 2; ++j)
      for (std::int32_t i = 3; i <= kCells + 2; ++i) wet[at(i, j)] = -1;
    // The slug: 100 over a band of columns.
    real* slug = a.data() + (offsets[0] - 1);
    // offsets[0] counts from 1, which is why 1 is taken off above. The band covers j 400 to 499
    // across the full width, 100 * 1000 = 100,000 cells.
    for (std::int32_t j = 400; j < 500; ++j)
      for (std::int32_t i = 3; i <= kCells + 2; ++i) slug[at(i, j)] = real(100);
    call(true);
  }
  // Maps indices counted from 1 to a plane position with i running fastest: (1, 1) gives 0 and (3,
  // 3) gives 2 + 2 * 1004 = 2010.
  static std::size_t at(std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * kPadded;
  }
  void call(bool initial) {
    const logical4 first = initial ? -1 : 0, stage1 = 0;
    const std::int32_t nx = kPadded, ny = kPadded, last = kCells + 2, zero_i = 0, none = -1, domain = 1;
    const real cell = real(10), t = real(1), dt = real(2), nil = real(0);
    char text[36] = {};
    KDAD_CALCS(&first, &stage1, wet.data(), flags.data(), flags.data(), &nil, sa.data(), sx.data(), h.data(),
               u.data(), v.data(), zero.data(), zero.data(), zero.data(), zero.data(), friction.data(), &nil, &nx,
               &ny, &last, &last, &cell, &cell, &t, &dt, &zero_i, &nil, &zero_i, &nil, &zero_i, &nil, &zero_i,
               &zero_i, &zero_i, &zero_i, text, &none, &zero_i, a.data(), ia.data(), l.data(), d.data(), c.data(),
               &domain, sizeof text, 4);
  }
};

void BM_AdStep(benchmark::State& state) {
  // The library may enter this function several times while it settles the iteration count; being
  // static, the domain is set up once, outside the timed loop.
  static Domain dom;
  for (auto _ : state) {
    dom.call(false);
    benchmark::DoNotOptimize(dom.a.data());
  }
  // Counts the 1,000,000 inner cells per step, without the border; kIsRate divides the total by
  // the elapsed time.
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCells * kCells,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
