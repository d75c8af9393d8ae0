#include "network_reader/operating_controls.h"

namespace kivran::network_reader {

double* OperatingControl::actual_value_of_source(std::int32_t source) {
  switch (source) {
    case 51: return &actual_value_3();
    case 61: return &actual_value_1();
    case 62: return &actual_value_2();
    default: return nullptr;
  }
}

void init_operating_controls(double start_time) {
  OperatingControls& t = operating_controls();
  t.definitions.clear();
  t.start_time = start_time;
}

void init_operating_controls_at_start() { init_operating_controls(operating_controls().start_time); }

OperatingControl& add_operating_control() {
  OperatingControls& t = operating_controls();
  OperatingControl& d = t.definitions.emplace_back();
  d.last_change_time = t.start_time;
  return d;
}

void fill_unset_oc_parameter(OperatingControl& d, int k, double value) {
  if (d.default_settings.parameter(k) < -99998.0) d.default_settings.parameter(k) = value;
  for (OcBlock& b : d.blocks)
    if (b.settings.parameter(k) < -99998.0) b.settings.parameter(k) = value;
}

void fill_unset_oc_mode(OperatingControl& d, int k, std::int32_t value) {
  if (d.default_settings.mode(k) == kOcUnsetInt) d.default_settings.mode(k) = value;
  for (OcBlock& b : d.blocks)
    if (b.settings.mode(k) == kOcUnsetInt) b.settings.mode(k) = value;
}

}  // namespace kivran::network_reader
