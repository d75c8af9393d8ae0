#pragma once
// A classic domain over a test basin: the sweeps' fields of the basin and, beside them, the
// step update's own, in vectors of the basin's grid.

#include <cstdint>
#include <functional>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "classic_solver/domain_driver.h"
#include "classic_solver/tests/sweep_basin.h"

namespace kivran::testing {

struct BasinDomain {
  Basin<real> b;
  std::vector<std::int32_t> material;
  std::vector<real> mc, stu0, stv0, stu1, stv1, ks, wave_height;
  std::vector<std::uint8_t> cache_cu, cache_v;
  cs::ClassicDomain<real> d;

  BasinDomain(int rows, int cols, real cell, const std::function<real(int, int)>& bed)
      : b(rows, cols, cell, bed) {
    const std::size_t n = b.g.cells();
    material.assign(3 * n, 1);
    for (auto* v : {&mc, &stu0, &stv0, &stu1, &stv1, &ks, &wave_height}) v->assign(n, real(0));
    cache_cu.assign(n, 1);
    cache_v.assign(n, 1);
  }
  // The domain record over the basin's fields as they stand (call after fill()).
  cs::ClassicDomain<real>& bind() {
    d.g = b.g;
    d.name = "Basin";
    d.f = b.fields();
    d.s = b.s;
    d.steps = b.steps;
    d.x.material = material;
    d.x.mc = mc;
    d.x.nuc = b.nuc;
    d.x.nuu = b.nuu;
    d.x.nuv = b.nuv;
    d.x.qlnk = b.qlnk;
    d.x.stu = b.stu;
    d.x.stv = b.stv;
    d.x.stu0 = stu0, d.x.stv0 = stv0, d.x.stu1 = stu1, d.x.stv1 = stv1;
    d.x.cache_cu = cache_cu;
    d.x.cache_v = cache_v;
    d.x.ks = ks;
    d.x.wave_height = wave_height;
    d.step.cell_size = b.s.dx;
    return d;
  }
};

// Installs entry points for a test and puts the build's back when it ends.
struct ScopedEntryPoints {
  explicit ScopedEntryPoints(const cs::ClassicEntryPoints& e) : saved(cs::classic_entry_points()) {
    cs::classic_entry_points() = e;
  }
  ~ScopedEntryPoints() { cs::classic_entry_points() = saved; }
  cs::ClassicEntryPoints saved;
};

}  // namespace kivran::testing
