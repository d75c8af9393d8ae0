#pragma once
// The readers and table routines that the set-up's phases call: the layer readers, the WLL
// routines, the channel type decoding, the special-table check, the storage tables,
// manholes, boundaries and structures. This folder's own are there from the start (and after
// reset(); a test may stand in for any); start-up installs those of the later 1D folders; a
// phase that reaches one that is missing ends the set-up with ERROR 0090.

#include <string>

#include "core/service_records.h"
#include "network_reader/jcf_pass.h"
#include "core/not_available.h"

namespace kivran::network_reader {

struct PhaseServices {
  // Layers. The network reader takes network_1d().nwk_layer_kind and counts into nwk_layer_count.
  void (*read_element_data)(int log_unit, const std::string& file, bool second_reading, bool& error) = nullptr;
  void (*read_table_links)(int log_unit, const std::string& file, int xsl_layer, bool& error) = nullptr;
  void (*read_wll_layer)(int log_unit, const std::string& file, bool method_a, bool& error) = nullptr;
  void (*read_wll_points)(int log_unit, const std::string& file, bool method_a, bool& error) = nullptr;
  void (*read_iwl_points)(int log_unit, const std::string& file, bool& error) = nullptr;
  void (*read_pit_inlet_tables)(int log_unit, const std::string& file, int& check_unit, int& curves) = nullptr;
  void (*read_operating_controls)(int log_unit, const JcfLine& line, bool& error) = nullptr;
  void (*read_connectors)(int log_unit, const std::string& file, bool& error) = nullptr;
  void (*read_nodes)(int log_unit, const std::string& file, bool manhole, bool node, bool& error) = nullptr;
  // WLLs.
  void (*write_wll_check_layer)(int log_unit, bool method_a, bool& error) = nullptr;
  void (*create_wlls)(int channel, char shape, bool culvert, double length, bool& error) = nullptr;
  void (*write_wll_check_layers)() = nullptr;
  // Channels and tables.
  void (*decode_channel_type_flags)(bool& error) = nullptr;
  void (*check_special_tables)(bool routine_2013, bool& error) = nullptr;
  void (*interpolate_sections)() = nullptr;
  void (*set_node_storage)(bool na_tables, const std::string& kind_label, bool& error) = nullptr;
  void (*setup_manholes)(bool& error) = nullptr;
  void (*read_1d_bcs)() = nullptr;
  void (*check_1d_bcs)(bool& error) = nullptr;
  void (*structures)(bool routine_2013, bool free_form, bool& error) = nullptr;
  // Back to this folder's own, the others unset.
  void reset();
};
PhaseServices& phase_services();
KIVRAN_SERVICES(phase_services, read_element_data, read_table_links, read_wll_layer, read_wll_points,
                read_iwl_points, read_pit_inlet_tables, read_operating_controls, read_connectors, read_nodes,
                write_wll_check_layer, create_wlls, write_wll_check_layers, decode_channel_type_flags,
                check_special_tables, interpolate_sections, set_node_storage, setup_manholes, read_1d_bcs,
                check_1d_bcs, structures)

using core::need;

}  // namespace kivran::network_reader
