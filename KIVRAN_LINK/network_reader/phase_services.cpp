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
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

}  // namespace

PhaseServices& phase_services() { return g_services; }
void PhaseServices::reset() { *this = own_phase_services(); }

SetupPhaseBodies own_setup_phase_bodies() {
  SetupPhaseBodies b;
  b.pit_database_pass = &pit_database_pass;
  b.init_operating_controls = &init_operating_controls_at_start;
  b.operating_control_pass = &operating_control_pass;
  b.connector_pass = &connector_pass;
  b.node_manhole_pass = &node_manhole_pass;
  b.second_channel_pass = &second_channel_pass;
  b.iwl_command = &iwl_command;
  auto& p = b.phase;
  p[1] = &wll_phase;
  p[2] = &tabular_phase;
  p[3] = &channel_phase;
  p[5] = &channel_flag_check;
  p[6] = &wll_processing;
  p[7] = &set_unconnected_pits;
  p[8] = &assign_pit_ids;
  p[9] = &check_na_tables;
  p[10] = &create_wll_points;
  p[11] = &user_wll_points;
  p[16] = &interpolate_sections_phase;
  p[17] = &check_mannings;
  p[18] = &check_manholes;
  p[19] = &check_cs_tables;
  p[20] = &na_tables_phase;
  p[21] = &check_channel_lengths;
  p[22] = &wll_points_on_sections;
  p[23] = &read_boundaries;
  p[24] = &check_boundaries;
  p[25] = &structures_phase;
  p[26] = &special_channel_data;
  p[27] = &assign_pit_data;
  p[28] = &connect_vpos;
  b.read_reporting_locations = &read_reporting_location_layer;
  return b;
}

}  // namespace kivran::network_reader
