/*
 * Turns an SA or RF layer command into one template record, then stamps out a record per object
 * from it. region_layer settles the choices shared by the whole layer and stops the run on refused
 * ones. region_object copies that result and fills in what differs from object to object, so the
 * layer has to be made first.
 */
#include "boundary_database/bc_region_object.h"

#include <algorithm>
#include <string>

#include "boundary_database/bc_messages.h"
#include "core/exit_state.h"
#include "core/messages.h"

namespace kivran::boundary_database {

RegionObject region_layer(const BcLayerCommand& c, const RegionChoiceCall& call, const BcReaderRules& rules) {
  RegionObject o;
  o.gauge = c.kind == BcLayerKind::kRf;
  o.compare_values = !o.gauge && c.rf;
  o.all = c.all;
  o.sa_pit = c.pit;
  o.trigger = c.trigger;
  o.po = c.po;
  if (call.streamlines) {
    o.stream_default = true;
    if (c.stream) {
      if (call.report_stream_words) report_stream_words(c, rules);
      if (c.only && !c.ignore) o.stream_only = true;
      // ONLY together with IGNORE leaves both stream flags false.
      if (c.only || c.ignore) o.stream_default = false;
    }
    // This comes last because TRIGGER overrides whatever ONLY and IGNORE have just set.
    if (o.trigger) o.stream_default = o.stream_only = false;
  }
  if (o.gauge && rules.rf_choices_refused && c.sa_choices() > 0) {
    core::post_message(1, "ERROR 2214 - ALL, PITS, PO or TRIGGER options cannot be used for Read GIS RF.");
    core::gis_exits();
  }
  if (!o.gauge) check_sa_choices(c, rules);
  return o;
}

RegionObject region_object(const RegionObject& layer, std::string_view name, const std::array<real, 4>& values,
                           std::string_view trigger_type, std::string_view trigger_location, real trigger_value) {
  RegionObject o = layer;
  o.name = std::string(name.substr(0, std::min<std::size_t>(name.size(), 32)));
  o.values = values;
  if (o.gauge) o.values[2] = o.values[3] = real(0);
  o.trigger_type = std::string(trigger_type);
  o.trigger_location = std::string(trigger_location);
  o.trigger_value = trigger_value;
  return o;
}

}  // namespace kivran::boundary_database
