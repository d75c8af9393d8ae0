/*
 * Connects the set-up sequence to the functions that do its work, through two tables of function
 * pointers. The services table is one shared object, handed out by reference so that its entries
 * can be changed, and a module reset rebuilds it. The phase table is built afresh on every call
 * and returned by value, so changing one copy leaves later ones untouched.
 */
#include "network_reader/phase_services.h"

#include "kivran/module_reset.h"
#include "network_reader/layer_phases.h"
#include "network_reader/node_reader.h"
#include "network_reader/network_setup_sequence.h"
#include "core/not_available.h"
#include "network_reader/nwk_layer_reader.h"
#include "network_reader/pit_phases.h"
#include "network_reader/reporting_location_layer.h"
#include "network_reader/storage_tables.h"
#include "network_reader/table_links.h"
#include "network_reader/wll_layer.h"
#include "network_reader/table_phases.h"

namespace kivran::network_reader {

namespace {

PhaseServices own_phase_services() {
  PhaseServices s;
  s.read_element_data = &read_element_data_into_network;
  s.read_table_links = &read_table_link_layer;
  s.read_wll_layer = &read_wll_layer_file;
  s.read_nodes = &read_nodes_into_network;
  s.set_node_storage = &set_node_storage;
  return s;
}

PhaseServices g_services = own_phase_services();
// Exists for its side effect of registering the reset during static initialisation. It stands
// after g_services, so the table is already built when the reset is registered.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

}  // namespace

PhaseServices& phase_services() { return g_services; }
void PhaseServices::reset() { *this = own_phase_services(); }

SetupPhaseBodies own_setup_phase_bodies() {
  SetupPhaseBodies b;
  b.pit_database_pass = &pit_database_pass;
  // The variant without arguments takes its start time from the operating-control table, so that
  // time must be stored there before this entry is called.
  b.init_operating_controls = &init_operating_controls_at_start;
  b.operating_control_pass = &operating_control_pass;
  b.connector_pass = &connector_pass;
  b.node_manhole_pass = &node_manhole_pass;
  b.second_channel_pass = &second_channel_pass;
  b.iwl_command = &iwl_command;
  b.body(1) = &wll_phase;
  b.body(2) = &tabular_phase;
  b.body(3) = &channel_phase;
  b.body(5) = &channel_flag_check;
  b.body(6) = &wll_processing;
  b.body(7) = &set_unconnected_pits;
  b.body(8) = &assign_pit_ids;
  b.body(9) = &check_na_tables;
  b.body(10) = &create_wll_points;
  b.body(11) = &user_wll_points;
  // The number selects the slot, not the order of these assignments. Slots 4 and 12 to 15 are not
  // assigned here and keep what SetupPhaseBodies starts with.
  b.body(16) = &interpolate_sections_phase;
  b.body(17) = &check_mannings;
  b.body(18) = &check_manholes;
  b.body(19) = &check_cs_tables;
  b.body(20) = &na_tables_phase;
  b.body(21) = &check_channel_lengths;
  b.body(22) = &wll_points_on_sections;
  b.body(23) = &read_boundaries;
  b.body(24) = &check_boundaries;
  b.body(25) = &structures_phase;
  b.body(26) = &special_channel_data;
  b.body(27) = &assign_pit_data;
  b.body(28) = &connect_vpos;
  b.read_reporting_locations = &read_reporting_location_layer;
  return b;
}

}  // namespace kivran::network_reader
