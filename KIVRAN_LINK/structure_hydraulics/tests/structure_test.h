#pragma once
// Base fixture of this folder's tests: the run settings back to their defaults, the throwing
// exit prompt off, and a messages layer for the located messages the readers write.

#include <string>

#include "core/exit_state.h"
#include "core_services_test.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_messages_layer.h"
#include "gis_hooks.h"
#include "gis_objects/empty_templates.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {

class StructureTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    structure_hydraulics::structure_settings().reset();
    install_gis_hooks();
    gis_objects::write_empty_gis_file("messages", path("run"), "", "P", ".mif", 0, layer_);
    gis::messages_layer_state().messages_layer_id = layer_;
    gis::messages_layer_state().check_messages_layer_id = layer_;
  }
  void TearDown() override {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    gis::messages_layer_state().reset();
    gis::remove_gis_message_hooks();
    structure_hydraulics::structure_settings().reset();
    CoreServicesTest::TearDown();
  }
  int layer_ = 0;
};

}  // namespace kivran::testing
