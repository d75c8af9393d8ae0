// Cost of one step's plot-output values on a 400 x 600 wet domain: 200 flow lines of 150
// faces, 50 regions of 400 cells and 2000 point objects, each record shared by three
// entries, with and without the tracking of extremes (which also merges same-named lines).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classic_run/plot_values.h"

namespace {

using kivran::real;
namespace cr = kivran::classic_run;
namespace kc = kivran::commands;
namespace cell_selection = kivran::cell_selection;

// The object has to stay where it was built: state.table holds the address of its own table
// member, so a copied or moved Model would still point at the source's table.
struct Model {
  static constexpr int kNx = 400, kNy = 600;
  std::vector<real> h, dc, u, v, du, dv, su, sv, storage;
  std::vector<kivran::logical4> wet, flags;
  std::vector<std::int8_t> u_wet, v_wet;  // the classic run's face flags, a byte each
  std::vector<kc::PoEntry> objects;
  std::vector<kc::FlowlineRecord> records;
  std::vector<cell_selection::PoRegionLocation> regions;
  std::vector<cr::PoFlowSums> sums;
  cr::PoValueTable table;
  cr::PoDomainState state;
  cr::PoGrid grid;

  Model() {
    const std::size_t n = static_cast<std::size_t>(kNx) * kNy;
    for (auto* a : {&h, &dc, &u, &v, &du, &dv, &su, &sv}) a->assign(n, real(0.5));
    storage.assign(n, real(1));
    wet.assign(n, kivran::kTrue4);
    for (auto* a : {&u_wet, &v_wet}) a->assign(n, static_cast<std::int8_t>(kivran::kTrue4));
    flags.assign(n, kivran::kFalse4);
    auto entry = [](int type, int i1, int j1, const std::string& name) {
      kc::PoEntry e;
      e.type = type;
      e.i1 = i1;
      e.j1 = j1;
      e.name = name;
      return e;
    };
    // Line r runs along j at i = 3 + r, so the lines cover i 4 to 203 and j 3 to 152, inside the
    // 400 x 600 grid. Kinds 1 and 2 alternate, 75 elements of each.
    for (int r = 1; r <= 200; ++r) {
      kc::FlowlineRecord rec;
      for (int k = 0; k < 150; ++k) {
        kc::FlowlineElement el;
        el.kind = k % 2 == 0 ? 1 : 2;
        el.i = 3 + r;
        el.j = 3 + k;
        el.u_flow = el.v_flow = el.u_area = el.v_area = 1;
        rec.elements.push_back(el);
      }
      rec.n_elements = static_cast<int>(rec.elements.size());
      records.push_back(rec);
      for (int type : {30, 36, 26}) objects.push_back(entry(type, r, 0, "Line" + std::to_string(r % 50)));
    }
    for (int r = 1; r <= 50; ++r) {
      cell_selection::PoRegionLocation region;
      // A 20 x 20 block of cells. Regions start 5 cells apart in i, so neighbours share 15
      // columns; the last one ends at i = 279.
      for (int k = 0; k < 400; ++k)
        region.cells.push_back({10 + r * 5 + k / 20, 300 + k % 20, cell_selection::kPoLevelCell, 0, 0, 0});
      regions.push_back(region);
      for (int type : {52, 53, 54}) objects.push_back(entry(type, r, 0, ""));
    }
    for (int p = 0; p < 2000; ++p) objects.push_back(entry(p % 2 == 0 ? 10 : 20, 3 + p % 390, 3 + p % 590, ""));
    sums.resize(records.size());
    // Sized after the last entry is added: 600 line, 150 region and 2000 point entries make 2750.
    table.resize(10, static_cast<int>(objects.size()));
    state.objects = objects;
    state.records = records;
    state.regions = regions;
    state.sums = sums;
    state.table = &table;
    grid.nx = kNx;
    grid.ny = kNy;
    grid.h = h;
    grid.dc = dc;
    grid.wet = wet;
    grid.u = u;
    grid.v = v;
    grid.du = du;
    grid.dv = dv;
    grid.u_wet = u_wet;
    grid.v_wet = v_wet;
    grid.su = su;
    grid.sv = sv;
    // One all-false array serves as the flow flags and both exclusions.
    grid.flow_flag = flags;
    grid.far_exclusion = flags;
    grid.near_exclusion = flags;
    grid.storage = storage;
  }
};

void BM_PlotValues(benchmark::State& state) {
  Model m;
  const bool tracking = state.range(0) != 0;
  cr::PoRunSettings s;
  for (auto _ : state) {
    // Time moves on before each call, so no two iterations compute the same instant.
    s.time += 0.01;
    cr::calc_po_values(m.grid, s, m.state, tracking, 1);
    benchmark::DoNotOptimize(m.table.values.data());
  }
}
// Argument 0 runs without the tracking of extremes, 1 with it.
BENCHMARK(BM_PlotValues)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
