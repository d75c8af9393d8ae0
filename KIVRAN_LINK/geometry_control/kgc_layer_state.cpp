#include "geometry_control/kgc_layer_state.h"

#include "kivran/module_reset.h"

namespace kivran::geometry_control {

KgcLayerState& kgc_layer_state() {
  static KgcLayerState s;
  return s;
}

KgcLayerServices& kgc_layer_services() {
  static KgcLayerServices s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  kgc_layer_state().reset();
  kgc_layer_services().reset();
});

void reset_layer_file_state() {
  KgcLayerState& s = kgc_layer_state();
  s.varz_table.clear();
  s.fc_table.clear();
  s.lfc_table.clear();
  s.conditional_data.clear();
  s.conditional_data_allocated = false;
  s.conditional_input_read = false;
  s.conditional_input_on = false;
}

}  // namespace kivran::geometry_control
