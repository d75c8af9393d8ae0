#pragma once
// The grids a TIN is read onto by the TIN targets: a current domain of 10 m cells and the
// geometry grids over it, with the reading arguments for one file.

#include <memory>
#include <string>

#include "elevation/tin_surface.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"

namespace kivran::fuzz {

struct TinGrids {
  std::unique_ptr<geometry_control::KgcGridStore> store;
  elevation::TinReadArgs args;

  TinGrids(const std::string& file, double angle_degrees, int rows, int cols) {
    namespace gc = geometry_control;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, angle_degrees, 10, rows, cols);
    gc::kgc_run_state().reset();
    gc::kgc_layer_state().reset();
    store = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    const gc::KgcGrids& g = store->grids();
    args.tin_file = file;
    args.on_grids(g);
  }
};

}  // namespace kivran::fuzz
