#pragma once
// Fixture of the geometry control reader tests: a 5 by 4 domain of 10 m cells (rows along
// the first index), its grids, fresh reader settings and fatal paths that throw.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "control_passes/block_grammar.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"

namespace kivran::testing {

namespace gc = kivran::geometry_control;

class KgcTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::gis_layer_table().reset();
    gis::tracked_layer_list().reset();
    gis::workspace_files().reset();
    gis::input_tracking_settings().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 5, 4);
    gc::kgc_run_settings().reset();
    gc::kgc_run_settings().bed_resistance_interrogate = false;
    gc::kgc_run_settings().materials_file_given = true;
    gc::kgc_run_state().reset();
    gc::kgc_services().reset();
    gc::xf_cache_state().reset();
    control_passes::scenario_event_slots().reset();
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
  }

  gc::KgcGrids& g() { return store_->grids(); }

  // Writes a .kgc into the scratch folder and reads it.
  void run_kgc(const std::string& text, const std::string& name = "test.kgc") {
    std::ofstream(path(name)) << text;
    run_file(path(name));
  }
  void run_file(const std::string& file) {
    gc::kgc_run_settings().kgc_file_name[1] = file;
    gc::kdrdgcf(g(), 0);
  }
  // Runs a path that must end the run; returns the console text it wrote.
  std::string fatal(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
  // Elevation of a padded element (grids hold it negated).
  static double elev(const gc::RealGrid& z, int i, int j) { return -static_cast<double>(z(i, j)); }

  std::unique_ptr<gc::KgcGridStore> store_;
};

}  // namespace kivran::testing
