#include "network_setup/completion_steps.h"
// Module data: the steps record, whose reset puts back this folder's own checks.

#include "kivran/module_reset.h"
#include "network_setup/bed_level_checks.h"
#include "network_setup/structure_groups.h"

namespace kivran::network_setup {
namespace {

CompletionSteps own_steps() {
  CompletionSteps s;
  s.check_pit_levels = &check_pit_levels;
  s.check_node_levels = &check_node_levels;
  s.setup_structure_groups = &setup_structure_groups;
  s.set_primary_channels = &set_primary_channels;
  s.check_structure_inverts = &check_structure_inverts;
  return s;
}

CompletionSteps g_steps = own_steps();
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_steps.reset(); });

}  // namespace

void CompletionSteps::reset() { *this = own_steps(); }

CompletionSteps& completion_steps() { return g_steps; }

}  // namespace kivran::network_setup
