// A TIN sampled for sub-grid sampling: the input is a .tin file, read onto a 5 by 4 grid
// turned 30 degrees whose elements hold sub-grid records (Method B, 2 m samples on 10 m
// cells), then turned into sub-grid parameters and stored into the domain, as Read TIN Zpt
// does; ADD on for every other input byte count, so both the replace and the shift paths run.

#include <string>

#include "commands/control_settings.h"
#include "elevation/tin_sgs.h"
#include "fuzz_support.h"
#include "geometry_control/kgc_layer_state.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_tin_sampling.h"
#include "subgrid_sampling/sgs_update.h"
#include "tin_support.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace el = kivran::elevation;
namespace sg = kivran::subgrid_sampling;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("tin_sgs");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("surface.tin");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kivran::commands::reset_control_settings();
    kivran::commands::control_settings().extras.sgs = true;
    kivran::commands::control_settings().extras.sgs_approach = sg::kMethodB;
    kf::TinGrids t(file, 30, 5, 4);
    gc::kgc_layer_state().sgs_tin_sample_distance[1] = 2.0;
    gc::kgc_layer_state().sgs_tin_pending = true;
    sg::sgs_state().reset();
    el::tin_sgs_state().reset();
    el::tin_sgs_services().sample_tin = &sg::sgs_sample_tin;
    std::int64_t reals = 0, ints = 0;
    sg::sgs_allocate_coefficients(0, t.args.nx, t.args.ny, reals, ints);
    sg::sgs_init_domain_arrays(1, 5);
    for (const gc::RealGrid* z : {&t.store->grids().zc, &t.store->grids().zu, &t.store->grids().zv, &t.store->grids().zh})
      z->fill(-5);
    el::TinReadArgs& a = t.args;
    a.sgs_on = true;
    a.opt_add = size % 2 == 1;
    el::read_tin_surface(a);
    std::vector<gc::XfPoint> records;
    sg::tin_to_sgs_param(1, 0, &records);
    sg::SgsUpdateCall u;
    u.grids = &t.store->grids();
    u.add = a.opt_add;
    sg::sgs_update_values(u);
    sg::sgs_free_temp_arrays();
    sg::sgs_deallocate(0, 1);
  });
  return 0;
}
