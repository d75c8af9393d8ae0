#pragma once
// The fixture of the 1D reader tests: console captured, the 1D module data and the GIS
// layers fresh, a scratch model folder, and a way to run a path that must end the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "control_passes/block_grammar.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "gis_hooks.h"
#include "gis_objects/empty_templates.h"
#include "network_reader/network_tables.h"
#include "network_reader/table_links.h"

namespace kivran::testing {

namespace fs = std::filesystem;
namespace nr = kivran::network_reader;

class NetworkReaderTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    control_passes::scenario_event_slots().reset();
    nr::one_d_settings().reset();
    nr::one_d_switches().reset();
    nr::network_1d().reset();
    nr::bc_sizing().reset();
    nr::reporting_locations().reset();
    nr::table_links().reset();
    nr::operating_controls().reset();
  }
  void TearDown() override {
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }

  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Opens the main control file as the 1D passes read it.
  void open_main(const fs::path& p, bool one_d_only = false) {
    nr::OneDSettings& s = nr::one_d_settings();
    s.main_control_file = p.string();
    s.one_d_only = one_d_only;
    s.current_folder = p.parent_path().string() + "/";
    core::open_unit(s.main_unit, "I ", s.main_control_file, 0);
  }
  void select_scenario(int slot, const std::string& name) {
    auto& slots = control_passes::scenario_event_slots();
    slots.name(slot) = name;
    slots.is_selected(slot) = true;
  }
  // Runs a path that must end the run; the console text it wrote comes back.
  std::string ends(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
};

// The same with the run's messages layer open, read back with ogrinfo (blank when ogrinfo
// is not installed).
class NetworkMessagesTest : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    install_gis_hooks();
    gis_objects::write_empty_gis_file("messages", path("run"), "", "P", ".mif", 0, layer_);
    gis::messages_layer_state().messages_layer_id = layer_;
    gis::messages_layer_state().check_messages_layer_id = layer_;
  }
  void TearDown() override {
    gis::remove_gis_message_hooks();
    NetworkReaderTest::TearDown();
  }
  std::string messages_layer() {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    if (!have_program("ogrinfo")) return {};
    return program_output("ogrinfo -ro -al -q -geom=YES '" + path("run_messages.mif") + "' 2>&1");
  }
  int layer_ = 0;
};

}  // namespace kivran::testing
