#pragma once
// Fixture for set-up stage 3's geometry and mesh steps: a model sized by stages 1 and s2 with
// the installed wiring, the geometry reader's records and the mesh writer's state fresh.

#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_writer.h"
#include "setup_s2_test_support.h"
#include "stages/setup_s3.h"
#include "run_wiring.h"

namespace kivran::testing {

class Stage3GeometryTest : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    reset_geometry_records();
    packaging::mesh_writer_state().reset();
    install_run_services_on_console();
  }
  void TearDown() override {
    stages::s3_services().reset();
    output_formats::output_zone_cells().reset();
    geometry_control::kgc_services().reset();
    geometry_control::kgc_layer_services().reset();
    geometry_control::kgc_layer_state().reset();
    SetupS2Test::TearDown();
  }
};

}  // namespace kivran::testing
