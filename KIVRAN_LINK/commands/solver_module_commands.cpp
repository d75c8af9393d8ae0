// The control files of the advection-dispersion and morphology modules and of the quadtree
// mesh. They are only named here: the end stage starts the modules and the quadtree set-up
// reads its file, and each reports a file that cannot be opened.

#include "commands/command_chain.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

ModuleSettings& modules() { return control_settings().modules; }

// A blank name would leave the control file's folder as the module's file.
std::string file_value(const CommandText& t) {
  std::string value = core::str_adjustl_trim(t.value);
  if (value.empty()) option_error();
  return value;
}

void ad_control_file(const CommandText& t) {
  const std::string value = file_value(t);
  const auto d = static_cast<std::size_t>(domain_of_command());
  ModuleSettings& m = modules();
  at1(m.ad_control_file, d) = joined_name(value);
  at1(m.ad_domain, d) = true;
  m.ad_active = true;
  echo_file_set(value);
}

void morphology_control_file(const CommandText& t) {
  const std::string value = file_value(t);
  const auto d = static_cast<std::size_t>(domain_of_command());
  ModuleSettings& m = modules();
  at1(m.morphology_control_file, d) = joined_name(value);
  at1(m.morphology_in_domain, d) = true;
  m.morphology_active = true;
  // The bed change works through the flow-constriction machinery of every domain, with or
  // without constriction layers.
  ResistanceSettings& r = control_settings().hydraulics.resistance;
  r.fc_state.fill(0);
  r.fc_present = true;
  echo_file_set(value);
}

void quadtree_control_file(const CommandText& t) {
  const std::string value = file_value(t);
  modules().quadtree_control_file =
      core::str_contains_nocase(value, "SINGLE LEVEL") ? std::string("SINGLE LEVEL") : joined_name(value);
}

constexpr CommandRule kModuleRules[] = {
    {"AD CONTROL FILE", MatchKind::contains, {}, {}, ad_control_file, "AD Control File"},
    {"MORPHOLOGY CONTROL FILE", MatchKind::contains, {}, {}, morphology_control_file, "Morphology Control File"},
    {"QUADTREE CONTROL FILE", MatchKind::contains, {}, {}, quadtree_control_file, "Quadtree Control File"},
};

}  // namespace

std::span<const CommandRule> module_rules() { return kModuleRules; }

}  // namespace kivran::commands
