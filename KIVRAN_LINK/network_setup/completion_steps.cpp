#include "network_setup/completion_steps.h"

#include "core/not_available.h"

namespace kivran::network_setup {

namespace nr = network_reader;

namespace {

void missing_pit_levels(nr::Network1d&, std::int32_t, int, bool&) {
  core::not_available("The 1D pit level checks are");
}
void missing_node_levels(nr::Network1d&, std::int32_t, int, bool&) {
  core::not_available("The 1D node bed level checks are");
}
void missing_groups(nr::Network1d&, int, std::int32_t&) { core::not_available("1D structure groups are"); }
void missing_primary(nr::Network1d&, int) { core::not_available("1D primary channels are"); }
void missing_inverts(nr::Network1d&, int) { core::not_available("The 1D structure invert checks are"); }
void missing_section_tables(nr::Network1d&, bool, const UnitLabels&, int) {
  core::not_available("The 1D section table checks are");
}
void missing_properties(nr::Network1d&, int, bool&) { core::not_available("The 1D channel property listing is"); }
void missing_special(nr::Network1d&, int, bool&) { core::not_available("The 1D special channel reader is"); }
// The check layers only draw the finished network for viewing: a build without them loses
// nothing the run needs.
void skip_check_layers(nr::Network1d&, int, bool) {}

// Module data: none (the installed steps stay: start-up installs them once for the process;
// tests put the defaults back with reset).
CompletionSteps g_steps = [] {
  CompletionSteps s{};
  s.reset();
  return s;
}();

}  // namespace

void CompletionSteps::reset() {
  check_pit_levels = &missing_pit_levels;
  check_node_levels = &missing_node_levels;
  setup_structure_groups = &missing_groups;
  set_primary_channels = &missing_primary;
  check_structure_inverts = &missing_inverts;
  check_section_tables = &missing_section_tables;
  list_channel_properties = &missing_properties;
  read_special_channels = &missing_special;
  write_nwk_check_layers = &skip_check_layers;
}

CompletionSteps& completion_steps() { return g_steps; }

}  // namespace kivran::network_setup
